#include "selection/selection_index.h"

#include "model/surface_records.h"
#include "selection/scene_object_key.h"

#include <algorithm>
#include <cmath>

namespace {

bool is_label_part(const QString& part)
{
    return part == QLatin1String("name") || part == QLatin1String("height") || part == QLatin1String("desc");
}

// The name and part of a label part key; nothing for any other key.
std::optional<std::pair<QString, QString>> label_part_of(const SceneObjectKey& key)
{
    if (key.kind != QLatin1String("point_label") || key.items.size() < 2)
        return std::nullopt;
    const auto name = key_text(key, 0), part = key_text(key, 1);
    if (!name || !part || !is_label_part(*part))
        return std::nullopt;
    return std::make_pair(*name, *part);
}

// The keys of the kind, in order, are the same in both lists.
bool same_keys_of_kind(const std::vector<SceneObjectKey>& a, const std::vector<SceneObjectKey>& b,
                       const QString& kind)
{
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && a[i].kind != kind)
            ++i;
        while (j < b.size() && b[j].kind != kind)
            ++j;
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        if (!(a[i] == b[j]))
            return false;
        ++i;
        ++j;
    }
}

} // namespace

bool SelectionIndex::sync(const std::vector<SceneObjectKey>& selection, const ZOrders& z_orders)
{
    bool changed = false;
    if (selection != selection_copy_) {
        bump_changed_kinds(selection);
        selection_copy_ = selection;
        rebuild_selection();
        changed = true;
    }
    if (z_orders != z_copy_) {
        z_copy_ = z_orders;
        order_revision_ = revision_ + 1;
        z_.clear();
        z_.reserve(static_cast<int>(z_orders.size()));
        for (const auto& [key, bucket] : z_orders)
            z_.insert(key, bucket);
        changed = true;
    }
    if (changed)
        ++revision_;
    return changed;
}

void SelectionIndex::bump_changed_kinds(const std::vector<SceneObjectKey>& selection)
{
    // A handful of kinds over up to 10^6 keys, most next to a key of their own kind: a
    // short list beats hashing every key's kind.
    std::vector<QString> kinds;
    const auto note = [&kinds](const std::vector<SceneObjectKey>& list) {
        const QString* last = nullptr;
        for (const SceneObjectKey& key : list) {
            if (last && *last == key.kind)
                continue;
            if (std::find(kinds.begin(), kinds.end(), key.kind) == kinds.end())
                kinds.push_back(key.kind);
            last = &key.kind;
        }
    };
    note(selection_copy_);
    note(selection);
    const std::uint64_t next = revision_ + 1;  // the revision this change is counted as
    for (const QString& kind : kinds)
        if (!same_keys_of_kind(selection_copy_, selection, kind))
            kind_revisions_.insert(kind, next);
}

void SelectionIndex::rebuild_selection()
{
    set_.clear();
    contour_levels_.clear();
    label_part_names_.clear();
    set_.reserve(static_cast<int>(selection_copy_.size()));
    for (const SceneObjectKey& key : selection_copy_) {
        set_.insert(key);
        if (key.kind == QLatin1String("contour")) {
            const auto ci = key_int(key, 0), pi = key_int(key, 1);
            if (ci && pi)
                contour_levels_[*ci].push_back(*pi);
        } else if (const auto part = label_part_of(key)) {
            label_part_names_.insert(part->first);
        }
    }
}

bool SelectionIndex::is_selected(const SceneObjectKey& key, const std::vector<ElevationContour>* contours) const
{
    if (set_.isEmpty())
        return false;
    if (set_.contains(key))
        return true;
    if (key.kind == QLatin1String("contour")) {
        const auto ci = key_int(key, 0), pi = key_int(key, 1);
        if (!ci || !pi || !contours || *ci < 0 || *ci >= static_cast<qint64>(contours->size()))
            return false;
        const auto it = contour_levels_.constFind(*ci);
        if (it == contour_levels_.constEnd())
            return false;
        for (const qint64 pj : *it)
            if (_contour_polylines_connected((*contours)[static_cast<std::size_t>(*ci)], pj, *pi))
                return true;
        return false;
    }
    if (key.kind == QLatin1String("point_label")) {
        const auto name = key_text(key, 0);
        if (!name)
            return false;
        if (key.items.size() >= 2)
            return set_.contains(scene_key("point_label", {*name}));
        return label_part_names_.contains(*name);
    }
    return false;
}

QString SelectionIndex::bucket(const SceneObjectKey& key) const
{
    if (z_.isEmpty())
        return QString();
    const auto it = z_.constFind(key);
    if (it != z_.constEnd())
        return *it;
    if (const auto part = label_part_of(key))
        return z_.value(scene_key("point_label", {part->first}));
    return QString();
}

bool _contour_polylines_connected(const ElevationContour& level, qint64 a, qint64 b)
{
    const auto n = static_cast<qint64>(level.polylines.size());
    if (a < 0 || b < 0 || a >= n || b >= n)
        return false;
    const auto& pa = level.polylines[static_cast<std::size_t>(a)];
    const auto& pb = level.polylines[static_cast<std::size_t>(b)];
    if (pa.size() < 2 || pb.size() < 2)
        return false;
    const auto near = [](const QPointF& p, const QPointF& q) {
        return std::abs(p.x() - q.x()) <= 0.25 && std::abs(p.y() - q.y()) <= 0.25;
    };
    for (const QPointF& ea : {pa.front(), pa.back()})
        for (const QPointF& eb : {pb.front(), pb.back()})
            if (near(ea, eb))
                return true;
    return false;
}
