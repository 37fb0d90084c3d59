/*
 * Keeps everything stored under scene object keys in step when records move, vanish or come back.
 * The state is reached through the pointers in SceneKeyedRefs, and a null one is skipped
 * throughout. Capture and restore copy it whole; the position map rewrites keys; the drop, collect
 * and add functions work on the entries that a test on the key accepts. Where hidden keys are
 * written, hidden_changed is called after the new set is in place. Label offsets are stored by
 * point name, so position maps leave them alone.
 */
#include "selection/scene_key_remap.h"

#include <algorithm>

SceneKeyedSnapshot capture_scene_keyed_state(const SceneKeyedRefs& r)
{
    SceneKeyedSnapshot s;
    if (r.selection)
        s.selection = *r.selection;
    if (r.buckets)
        s.buckets = *r.buckets;
    if (r.hidden)
        s.hidden = *r.hidden;
    if (r.overrides)
        s.overrides = r.overrides->entries();
    if (r.offsets)
        s.offsets = *r.offsets;
    return s;
}

// Expects the refs the snapshot was taken with: a member that was null at capture is empty in the
// snapshot, and restoring it into a live one would clear that.
void restore_scene_keyed_state(const SceneKeyedRefs& r, const SceneKeyedSnapshot& s)
{
    if (r.selection)
        *r.selection = s.selection;
    if (r.buckets)
        *r.buckets = s.buckets;
    if (r.hidden) {
        *r.hidden = s.hidden;
        if (r.hidden_changed)
            r.hidden_changed();
    }
    if (r.overrides)
        r.overrides->assign(s.overrides);
    if (r.offsets)
        *r.offsets = s.offsets;
}

namespace {

// The key after the map: itself when untouched, nothing when its record is gone.
std::optional<SceneObjectKey> mapped(const SceneObjectKey& key, const QString& kind, std::size_t at,
                                     const PositionMap& map, const std::vector<SceneObjectKey::Item>& prefix)
{
    // Keys of another kind, too short, or without a whole number at that place pass unchanged. The
    // length test must come first, as the item is read right after it.
    if (key.kind != kind || key.items.size() <= at || !std::holds_alternative<qint64>(key.items[at]))
        return key;
    // A prefix has to end before the position item. With the length test above this also keeps
    // std::equal within the key's items. With at 1 and a one-item prefix, only keys with that
    // first item are mapped.
    if (prefix.size() > at || !std::equal(prefix.begin(), prefix.end(), key.items.begin()))
        return key;
    const std::optional<qint64> to = map(std::get<qint64>(key.items[at]));
    if (!to)
        return std::nullopt;
    SceneObjectKey out = key;
    out.items[at] = *to;
    return out;
}

} // namespace

void apply_scene_position_map(const SceneKeyedRefs& r, const QString& kind, std::size_t at, const PositionMap& map,
                              const std::vector<SceneObjectKey::Item>& prefix)
{
    // Each container below is rebuilt from its old keys and then replaced, so that a shift such as
    // 2 to 1 and 1 to 0 cannot run into an entry not yet moved.
    const auto one = [&](const SceneObjectKey& k) { return mapped(k, kind, at, map, prefix); };
    if (r.selection) {
        // In pick order, and a key a window selection listed twice stays twice: the map
        // takes distinct positions to distinct ones, so it makes no new duplicate.
        std::vector<SceneObjectKey> kept;
        for (const SceneObjectKey& k : *r.selection)
            if (auto m = one(k))
                kept.push_back(std::move(*m));
        *r.selection = std::move(kept);
    }
    if (r.buckets) {
        std::vector<std::pair<SceneObjectKey, QString>> kept;
        for (const auto& [k, bucket] : *r.buckets)
            if (auto m = one(k))
                kept.emplace_back(std::move(*m), bucket);
        *r.buckets = std::move(kept);
    }
    if (r.hidden) {
        QSet<SceneObjectKey> kept;
        for (const SceneObjectKey& k : *r.hidden)
            if (auto m = one(k))
                kept.insert(std::move(*m));
        *r.hidden = std::move(kept);
        // Called even if no hidden key was altered, unlike in drop_scene_keys_where.
        if (r.hidden_changed)
            r.hidden_changed();
    }
    if (r.overrides) {
        std::vector<SceneStyleOverrideMap::Entry> kept;
        for (const auto& [k, style] : r.overrides->entries())
            if (auto m = one(k))
                kept.emplace_back(std::move(*m), style);
        r.overrides->assign(std::move(kept));
    }
}

PositionMap position_map_after_removal(std::vector<qint64> removed)
{
    std::sort(removed.begin(), removed.end());
    // A position listed twice would otherwise shift the later ones twice.
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    // The map holds its own copy of the list and may outlive this call. The shift is the number of
    // removed positions below the old one: with 2 and 5 removed, 1 stays 1, 2 is gone, 4 becomes 3
    // and 7 becomes 5.
    return [removed](qint64 old) -> std::optional<qint64> {
        const auto it = std::lower_bound(removed.begin(), removed.end(), old);
        if (it != removed.end() && *it == old)
            return std::nullopt;
        return old - static_cast<qint64>(it - removed.begin());
    };
}

void drop_scene_keys_of_kind(const SceneKeyedRefs& refs, const QString& kind)
{
    // A map that finds no record for any position drops each key it is asked about. Keys of the
    // kind whose first item is not a whole number are not asked about and stay.
    apply_scene_position_map(refs, kind, 0, [](qint64) { return std::nullopt; });
}

void drop_scene_keys_where(const SceneKeyedRefs& r, const std::function<bool(const SceneObjectKey&)>& gone,
                           bool hidden_too)
{
    if (r.selection)
        r.selection->erase(std::remove_if(r.selection->begin(), r.selection->end(), gone), r.selection->end());
    if (r.buckets)
        r.buckets->erase(std::remove_if(r.buckets->begin(), r.buckets->end(),
                                        [&](const auto& e) { return gone(e.first); }),
                         r.buckets->end());
    if (r.hidden && hidden_too) {
        QSet<SceneObjectKey> kept;
        for (const SceneObjectKey& k : *r.hidden)
            if (!gone(k))
                kept.insert(k);
        // Entries can only fall away here, so an equal size means an unchanged set, and the caches
        // are not told of a change.
        if (kept.size() != r.hidden->size()) {
            *r.hidden = std::move(kept);
            if (r.hidden_changed)
                r.hidden_changed();
        }
    }
    if (r.overrides) {
        std::vector<SceneStyleOverrideMap::Entry> kept;
        for (const auto& e : r.overrides->entries())
            if (!gone(e.first))
                kept.push_back(e);
        if (kept.size() != r.overrides->size())
            r.overrides->assign(std::move(kept));
    }
}

QSet<QString> point_names_with_keys(const SceneKeyedRefs& r, const QSet<QString>& names)
{
    QSet<QString> out;
    if (names.isEmpty())
        return out;
    // The same test as in drop_point_scene_keys; the two must change together, or this would miss
    // names whose keys that drop takes.
    const auto see = [&](const SceneObjectKey& k) {
        if ((k.kind == QLatin1String("point") || k.kind == QLatin1String("point_label")) && !k.items.empty() &&
            std::holds_alternative<QString>(k.items[0]) && names.contains(std::get<QString>(k.items[0])))
            out.insert(std::get<QString>(k.items[0]));
    };
    if (r.selection)
        std::for_each(r.selection->begin(), r.selection->end(), see);
    if (r.buckets)
        for (const auto& e : *r.buckets)
            see(e.first);
    if (r.hidden)
        std::for_each(r.hidden->begin(), r.hidden->end(), see);
    if (r.overrides)
        for (const auto& e : r.overrides->entries())
            see(e.first);
    if (r.offsets)
        for (const QString& n : names)
            if (r.offsets->contains(n))
                out.insert(n);
    return out;
}

void drop_point_scene_keys(const SceneKeyedRefs& r, const QSet<QString>& names)
{
    if (names.isEmpty())
        return;
    const auto gone = [&](const SceneObjectKey& k) {
        return (k.kind == QLatin1String("point") || k.kind == QLatin1String("point_label")) && !k.items.empty() &&
               std::holds_alternative<QString>(k.items[0]) && names.contains(std::get<QString>(k.items[0]));
    };
    // Label offsets have no scene key and are not touched by this call, so they are removed by
    // name below.
    drop_scene_keys_where(r, gone, true);
    if (r.offsets)
        for (const QString& n : names)
            r.offsets->remove(n);
}

SceneKeyedSnapshot collect_scene_keys_where(const SceneKeyedRefs& r,
                                            const std::function<bool(const SceneObjectKey&)>& mine)
{
    SceneKeyedSnapshot out;
    if (r.selection)
        for (const SceneObjectKey& k : *r.selection)
            if (mine(k))
                out.selection.push_back(k);
    if (r.buckets)
        for (const auto& e : *r.buckets)
            if (mine(e.first))
                out.buckets.push_back(e);
    if (r.hidden)
        for (const SceneObjectKey& k : *r.hidden)
            if (mine(k))
                out.hidden.insert(k);
    if (r.overrides)
        for (const auto& e : r.overrides->entries())
            if (mine(e.first))
                out.overrides.push_back(e);
    return out;
}

// Selection and bucket entries go to the end, not to their former places. Adding the same
// collection twice would list them twice, while the hidden set takes each key once.
void add_scene_keys(const SceneKeyedRefs& r, const SceneKeyedSnapshot& keys)
{
    if (r.selection)
        r.selection->insert(r.selection->end(), keys.selection.begin(), keys.selection.end());
    if (r.buckets)
        r.buckets->insert(r.buckets->end(), keys.buckets.begin(), keys.buckets.end());
    // With no hidden keys to add, the set stays as it is and hidden_changed is not called.
    if (r.hidden && !keys.hidden.isEmpty()) {
        r.hidden->unite(keys.hidden);
        if (r.hidden_changed)
            r.hidden_changed();
    }
    if (r.overrides)
        for (const auto& [key, style] : keys.overrides)
            r.overrides->set(key, style);
}
