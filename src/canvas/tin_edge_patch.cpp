// The patch of the TIN edge list. An edge's entry is its key's first holder in triangle
// order, so only the keys of the triangles that went or came are looked at: the holders
// of a key are the cycle the base links them in (the TIN's adjacency across the edge),
// and a new triangle's keys are found in the base's key index. Each such key takes its
// first remaining holder; every other entry keeps its triangle, and so its place relative
// to the others. Nothing is read beyond the edit's triangles, the holders of their keys
// and those keys' entries, and only the blocks that hold them are moved.
#include "canvas/tin_edge_patch.h"

#include "canvas/list_runs.h"
#include "canvas/tin_edge_keys.h"
#include "canvas/tin_edit_journal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

using namespace tin_edge_keys;

namespace {

using Corners = std::array<const Point*, 3>;

struct KeyHash {
    std::size_t operator()(const EdgeKey& k) const
    {
        std::uint64_t h = static_cast<std::uint64_t>(k[0]) * 0x9e3779b97f4a7c15ULL;
        h ^= static_cast<std::uint64_t>(k[1]) * 0xc2b2ae3d27d4eb4fULL + (h >> 29);
        h ^= static_cast<std::uint64_t>(k[2]) * 0x165667b19e3779f9ULL + (h >> 31);
        h ^= static_cast<std::uint64_t>(k[3]) * 0x27d4eb2f165667c5ULL + (h >> 27);
        return static_cast<std::size_t>(h);
    }
};

Corners corners_of(const TinTriangle& t)
{
    return {t.p[0].get(), t.p[1].get(), t.p[2].get()};
}

QRectF box_of(const TinEdge& e)
{
    return QRectF(e.a, e.b).normalized();
}

// The labels of the triangles put in, spread between the labels of the kept triangles
// around each stretch of them (past the last kept one, a build's step apart); false when
// a gap has no room left (the list is then built again).
bool labels_of_added(const TinEdgeBase& base, const ListAlignment& al, const std::vector<MatchedRun>& runs,
                     std::vector<std::uint64_t>& labels)
{
    constexpr std::uint64_t kLast = std::uint64_t(1) << 61;
    labels.assign(al.added.size(), 0);
    std::size_t r = 0;
    for (std::size_t a = 0; a < al.added.size();) {
        while (r < runs.size() && runs[r].new_begin < al.added[a])
            ++r;
        // The stretch ends where the next kept triangle stands.
        std::size_t g = a;
        while (g < al.added.size() && (r == runs.size() || al.added[g] < runs[r].new_begin))
            ++g;
        const std::uint64_t count = g - a;
        const std::uint64_t lo = r > 0 ? base.tris[runs[r - 1].old_begin + runs[r - 1].len - 1].label : 0;
        const std::uint64_t hi = r < runs.size() ? base.tris[runs[r].old_begin].label : lo + (count + 1) * kTinLabelStep;
        const std::uint64_t step = (hi - lo) / (count + 1);
        if (step == 0 || hi >= kLast)
            return false;
        for (std::uint64_t k = 0; k < count; ++k)
            labels[a + k] = lo + step * (k + 1);
        a = g;
    }
    return true;
}

// f(k, key, hash) for each edge slot of a complete triangle.
template <typename F>
void for_each_key(const TinTriangle& t, const F& f)
{
    if (!complete(t))
        return;
    const MicroCorners q = micro_corners(t);
    for (int k = 0; k < 3; ++k) {
        EdgeKey key;
        std::uint64_t hash = 0;
        edge_key(q, k, key, hash);
        f(k, key, hash);
    }
}

// The list's entries that go (positions before, sorted here) and come (by owner code).
void apply_list_changes(TinEdgeList& list, std::vector<std::size_t>& dropped,
                        std::vector<std::pair<std::uint64_t, TinEdge>>& made, std::vector<QRectF>* damage)
{
    std::sort(dropped.begin(), dropped.end());
    if (damage)
        for (std::size_t e : dropped)
            damage->push_back(box_of(list[e]));
    list.erase_at(dropped);
    std::sort(made.begin(), made.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [code, edge] : made) {
        list.insert(code, edge);
        if (damage)
            damage->push_back(box_of(edge));
    }
}

// One key the edit touches: its entry before (owner 0 for a key new to the list) and its
// holders after.
struct KeyGroup {
    std::uint64_t old_owner = 0, hash = 0;
    std::size_t old_entry = 0;
    std::vector<std::uint64_t> holders;
};

// The patch worked out before anything is changed, then applied.
class EdgePatch {
public:
    EdgePatch(TinEdgeList& list, TinEdgeBase& base, const std::vector<TinTriangle>& triangles, const ListAlignment& al,
              const std::vector<MatchedRun>& runs, std::vector<std::uint64_t> added_labels)
        : list_(list), base_(base), triangles_(triangles), al_(al), map_(runs), labels_(std::move(added_labels))
    {
        for (std::size_t a = 0; a < al_.added.size(); ++a)
            added_of_label_.emplace(labels_[a], a);
    }

    // False when the base does not hold together (nothing was changed).
    bool work_out()
    {
        return take_removed() && take_added() && decide();
    }

    void apply(std::vector<QRectF>* damage)
    {
        apply_list_changes(list_, dropped_, made_, damage);
        apply_tin_base_delta(base_, delta());
    }

private:
    static constexpr std::size_t kLongestCycle = std::size_t(1) << 16;

    std::size_t old_position(std::uint64_t label) const
    {
        return base_.tris.partition_point([label](const TinTriRecord& r) { return r.label < label; });
    }
    // The next holder of a slot as the patch has it so far; 0 when the base has no such slot.
    std::uint64_t next_of(std::uint64_t code) const
    {
        if (const auto it = staged_.find(code); it != staged_.end())
            return it->second;
        const std::size_t i = old_position(tin_code_label(code));
        if (i >= base_.tris.size() || base_.tris[i].label != tin_code_label(code))
            return 0;
        return base_.tris[i].next[static_cast<std::size_t>(tin_code_edge(code))];
    }
    // The holders of a slot's key (its cycle), false when the cycle does not close.
    bool cycle_of(std::uint64_t code, std::vector<std::uint64_t>& out) const
    {
        out.clear();
        std::uint64_t c = code;
        do {
            out.push_back(c);
            c = next_of(c);
            if (c == 0 || out.size() > kLongestCycle)
                return false;
        } while (c != code);
        return true;
    }
    // The group of a key whose holders include `any` (any one of them), from its entry.
    bool open_group(std::uint64_t any, std::vector<std::uint64_t> holders, std::size_t& group)
    {
        if (!cycle_of(any, holders))
            return false;
        KeyGroup g;
        g.old_owner = *std::min_element(holders.begin(), holders.end());
        g.old_entry = list_.lower_bound(g.old_owner);
        if (g.old_entry >= list_.size() || list_.owner(g.old_entry) != g.old_owner)
            return false;
        EdgeKey key;
        edge_key(list_[g.old_entry].a, list_[g.old_entry].b, key, g.hash);
        g.holders = std::move(holders);
        group = groups_.size();
        groups_.push_back(std::move(g));
        return group_of_key_.emplace(key, group).second;
    }

    // Every key of a triangle that went: its other holders keep it.
    bool take_removed()
    {
        std::vector<std::uint64_t> codes;
        for (std::size_t t : al_.removed) {
            const TinTriRecord& r = base_.tris[t];
            for (int k = 0; k < 3; ++k)
                if (r.next[static_cast<std::size_t>(k)] != 0)
                    codes.push_back(tin_slot_code(r.label, k));
        }
        removed_.insert(codes.begin(), codes.end());
        std::unordered_set<std::uint64_t> seen;
        std::vector<std::uint64_t> holders;
        for (std::uint64_t c : codes) {
            if (seen.count(c))
                continue;
            std::size_t g = 0;
            if (!open_group(c, holders, g))
                return false;
            std::vector<std::uint64_t>& h = groups_[g].holders;
            seen.insert(h.begin(), h.end());
            h.erase(std::remove_if(h.begin(), h.end(), [&](std::uint64_t x) { return removed_.count(x) > 0; }), h.end());
        }
        return true;
    }

    // Every key of a triangle that came: a key the list holds (found through the index,
    // confirmed by its entry) gains a holder, any other is new.
    bool take_added()
    {
        std::vector<std::uint64_t> holders;
        for (std::size_t a = 0; a < al_.added.size(); ++a) {
            const TinTriangle& t = triangles_[al_.added[a]];
            if (!complete(t))
                continue;
            const MicroCorners q = micro_corners(t);
            for (int k = 0; k < 3; ++k) {
                EdgeKey key;
                std::uint64_t hash = 0;
                edge_key(q, k, key, hash);
                auto it = group_of_key_.find(key);
                if (it == group_of_key_.end()) {
                    const std::uint64_t owner = base_.keys.part(hash).find(hash, [&](std::uint64_t c) {
                        const std::size_t e = list_.lower_bound(c);
                        if (e >= list_.size() || list_.owner(e) != c)
                            return false;
                        EdgeKey other;
                        std::uint64_t h = 0;
                        edge_key(list_[e].a, list_[e].b, other, h);
                        return other == key;
                    });
                    std::size_t g = groups_.size();
                    if (owner != 0) {
                        if (!open_group(owner, holders, g))
                            return false;
                    } else {
                        KeyGroup fresh;
                        fresh.hash = hash;
                        groups_.push_back(std::move(fresh));
                        group_of_key_.emplace(key, g);
                    }
                    it = group_of_key_.find(key);
                }
                groups_[it->second].holders.push_back(tin_slot_code(labels_[a], k));
            }
        }
        return true;
    }

    // The triangle (in the new list) of a slot that holds a key after the edit.
    const TinTriangle* new_triangle_of(std::uint64_t code) const
    {
        const std::uint64_t label = tin_code_label(code);
        if (const auto it = added_of_label_.find(label); it != added_of_label_.end())
            return &triangles_[al_.added[it->second]];
        const std::size_t i = old_position(label);
        if (i >= base_.tris.size() || base_.tris[i].label != label)
            return nullptr;
        return &triangles_[map_.new_of(i)];
    }

    // Each key's holders linked again, and its entry moved when its first holder changed.
    bool decide()
    {
        for (const KeyGroup& g : groups_) {
            const std::vector<std::uint64_t>& h = g.holders;
            for (std::size_t i = 0; i < h.size(); ++i)
                staged_[h[i]] = h[(i + 1) % h.size()];
            const std::uint64_t owner = h.empty() ? 0 : *std::min_element(h.begin(), h.end());
            if (owner == g.old_owner)
                continue;
            if (g.old_owner != 0)
                dropped_.push_back(g.old_entry);
            if (owner != 0) {
                const TinTriangle* t = new_triangle_of(owner);
                if (!t)
                    return false;
                const int k = tin_code_edge(owner);
                made_.emplace_back(owner, TinEdge{end_of(*t, k), end_of(*t, (k + 1) % 3)});
            }
        }
        return true;
    }

    // The records follow the list: the removed out, the added in, and the links of the
    // kept holders of the touched keys; and the touched keys' owners.
    TinBaseDelta delta() const
    {
        TinBaseDelta d;
        d.removed = al_.removed;
        d.added = al_.added;
        d.added_records.resize(al_.added.size());
        for (std::size_t a = 0; a < al_.added.size(); ++a) {
            TinTriRecord& r = d.added_records[a];
            const TinTriangle& t = triangles_[al_.added[a]];
            r.corners = corners_of(t);
            r.label = labels_[a];
            if (complete(t))
                for (int k = 0; k < 3; ++k)
                    r.next[static_cast<std::size_t>(k)] = staged_.at(tin_slot_code(r.label, k));
        }
        for (const auto& [code, next] : staged_)
            if (!added_of_label_.count(tin_code_label(code)))
                d.links.emplace_back(code, next);
        for (const KeyGroup& g : groups_) {
            const std::uint64_t owner = g.holders.empty() ? 0 : *std::min_element(g.holders.begin(), g.holders.end());
            if (owner != g.old_owner)
                d.keys.push_back({g.hash, g.old_owner, owner});
        }
        return d;
    }

    TinEdgeList& list_;
    TinEdgeBase& base_;
    const std::vector<TinTriangle>& triangles_;
    const ListAlignment& al_;
    const RunMap map_;
    std::vector<std::uint64_t> labels_;
    std::unordered_map<std::uint64_t, std::size_t> added_of_label_;
    std::unordered_set<std::uint64_t> removed_;
    std::unordered_map<std::uint64_t, std::uint64_t> staged_;
    std::vector<KeyGroup> groups_;
    std::unordered_map<EdgeKey, std::size_t, KeyHash> group_of_key_;
    std::vector<std::size_t> dropped_;
    std::vector<std::pair<std::uint64_t, TinEdge>> made_;
};

// A patch made while the base is still being made (right after an Open), for an edit that
// appended what it put in: the holders of each key it touches are read from the triangles
// around it as they stood, numbered as a build numbers them. The list is patched at once
// with what the patch through the base gives, and the base is owed the same changes.
class PatchBeforeBase {
public:
    PatchBeforeBase(TinEdgeList& list, const std::vector<TinTriangle>& triangles, const TinListEdit& edit,
                    const TinEditSurroundings& around)
        : list_(list), triangles_(triangles), edit_(edit), around_(around.around)
    {
    }

    // False when the surroundings do not fit the edit or the list (nothing was changed).
    bool work_out()
    {
        return fits() && label_added() && gather() && decide();
    }

    void apply(TinEdgeBase& base, std::vector<QRectF>* damage)
    {
        apply_list_changes(list_, dropped_, made_, damage);
        TinBaseDelta d;
        d.removed = edit_.removed;
        d.added = edit_.added;
        d.added_records.resize(labels_.size());
        for (std::size_t a = 0; a < labels_.size(); ++a) {
            TinTriRecord& r = d.added_records[a];
            const TinTriangle& t = added(a);
            r.corners = corners_of(t);
            r.label = labels_[a];
            if (complete(t))
                for (int k = 0; k < 3; ++k)
                    r.next[static_cast<std::size_t>(k)] = staged_.at(tin_slot_code(r.label, k));
        }
        const std::uint64_t first_added = labels_.empty() ? ~std::uint64_t(0) : labels_.front();
        for (const auto& [code, next] : staged_)
            if (tin_code_label(code) < first_added)
                d.links.emplace_back(code, next);
        d.keys = std::move(keys_);
        base.owed.push_back(std::move(d));
    }

private:
    struct Group {
        std::uint64_t hash = 0;
        std::vector<std::uint64_t> old, gone, came; // each ascending
    };

    const TinTriangle& added(std::size_t a) const { return triangles_[triangles_.size() - labels_.size() + a]; }
    static bool finite(const TinTriangle& t)
    {
        if (!complete(t))
            return true; // holds no key
        for (const PointPtr& p : t.p)
            if (!std::isfinite(p->east) || !std::isfinite(p->north))
                return false;
        return true;
    }
    // The surrounding triangle at list position `at` before the edit, or null.
    const TinTriangle* around_at(std::size_t at) const
    {
        const auto it = std::lower_bound(around_.begin(), around_.end(), at,
                                         [](const auto& x, std::size_t v) { return x.first < v; });
        return it != around_.end() && it->first == at ? &it->second : nullptr;
    }

    // The edit took triangles of the surroundings out and appended the rest of the list;
    // the triangles around that stay are where the edit leaves them.
    bool fits()
    {
        const std::size_t n0 = edit_.before.second, nn = triangles_.size(), k = edit_.added.size();
        if (edit_.after.second != nn || k > nn || n0 < edit_.removed.size() || n0 - edit_.removed.size() + k != nn)
            return false;
        for (std::size_t a = 0; a < k; ++a)
            if (edit_.added[a] != nn - k + a)
                return false;
        for (std::size_t i = 0; i < edit_.removed.size(); ++i)
            if ((i > 0 && edit_.removed[i] <= edit_.removed[i - 1]) || edit_.removed[i] >= n0 || !around_at(edit_.removed[i]))
                return false;
        std::size_t gone = 0;
        for (std::size_t i = 0; i < around_.size(); ++i) {
            const auto& [at, t] = around_[i];
            if ((i > 0 && at <= around_[i - 1].first) || at >= n0 || !finite(t))
                return false;
            while (gone < edit_.removed.size() && edit_.removed[gone] < at)
                ++gone;
            if (gone < edit_.removed.size() && edit_.removed[gone] == at)
                continue;
            if (triangles_[at - gone].p != t.p)
                return false;
        }
        for (std::size_t a = nn - k; a < nn; ++a)
            if (!finite(triangles_[a]))
                return false;
        return true;
    }

    // As labels_of_added for a tail: a build's step apart past the last kept triangle.
    bool label_added()
    {
        constexpr std::uint64_t kLast = std::uint64_t(1) << 61;
        std::size_t kept = edit_.before.second, r = edit_.removed.size();
        while (kept > 0 && r > 0 && edit_.removed[r - 1] == kept - 1)
            --kept, --r;
        const std::uint64_t lo = kept == 0 ? 0 : tin_built_label(kept - 1);
        const std::uint64_t count = edit_.added.size();
        if (lo + (count + 1) * kTinLabelStep >= kLast)
            return false;
        for (std::uint64_t a = 0; a < count; ++a)
            labels_.push_back(lo + kTinLabelStep * (a + 1));
        return true;
    }

    Group& group_of(const EdgeKey& key, std::uint64_t hash)
    {
        auto it = group_of_key_.find(key);
        if (it == group_of_key_.end()) {
            Group g;
            g.hash = hash;
            if (const auto h = holders_.find(key); h != holders_.end())
                g.old = h->second;
            it = group_of_key_.emplace(key, groups_.size()).first;
            groups_.push_back(std::move(g));
        }
        return groups_[it->second];
    }

    // The holders before of every key around, and the keys of the triangles that went
    // and came, in the order the patch through the base meets them.
    bool gather()
    {
        for (const auto& [at, t] : around_)
            for_each_key(t, [&, at = at](int k, const EdgeKey& key, std::uint64_t) {
                holders_[key].push_back(tin_slot_code(tin_built_label(at), k));
            });
        auto each_key = [&](const TinTriangle& t, std::uint64_t label, bool went) {
            for_each_key(t, [&](int k, const EdgeKey& key, std::uint64_t hash) {
                Group& g = group_of(key, hash);
                (went ? g.gone : g.came).push_back(tin_slot_code(label, k));
            });
        };
        for (std::size_t at : edit_.removed)
            each_key(*around_at(at), tin_built_label(at), true);
        for (std::size_t a = 0; a < labels_.size(); ++a)
            each_key(added(a), labels_[a], false);
        return true;
    }

    // The triangle of a slot that holds a key after the edit.
    const TinTriangle& triangle_of(std::uint64_t code) const
    {
        const std::uint64_t label = tin_code_label(code);
        if (!labels_.empty() && label >= labels_.front())
            return added(static_cast<std::size_t>((label - labels_.front()) / kTinLabelStep));
        return *around_at(static_cast<std::size_t>(label / kTinLabelStep) - 1);
    }

    bool decide()
    {
        for (Group& g : groups_) {
            const std::uint64_t old_owner = g.old.empty() ? 0 : g.old.front();
            std::size_t entry = 0;
            if (old_owner != 0) {
                entry = list_.lower_bound(old_owner);
                if (entry >= list_.size() || list_.owner(entry) != old_owner)
                    return false;
            }
            // The cycle a build links: from the first holder to the last and down again,
            // walked from where the patch through the base opens it.
            std::vector<std::uint64_t> h;
            if (!g.old.empty()) {
                const std::uint64_t start = g.gone.empty() ? old_owner : g.gone.front();
                const auto at = std::lower_bound(g.old.begin(), g.old.end(), start);
                if (at == g.old.end() || *at != start)
                    return false;
                const std::size_t m = g.old.size(), i0 = static_cast<std::size_t>(at - g.old.begin());
                for (std::size_t j = 0; j < m; ++j) {
                    const std::uint64_t c = g.old[(i0 + m - j) % m];
                    if (!std::binary_search(g.gone.begin(), g.gone.end(), c))
                        h.push_back(c);
                }
            }
            h.insert(h.end(), g.came.begin(), g.came.end());
            for (std::size_t i = 0; i < h.size(); ++i)
                staged_[h[i]] = h[(i + 1) % h.size()];
            const std::uint64_t owner = h.empty() ? 0 : *std::min_element(h.begin(), h.end());
            if (owner == old_owner)
                continue;
            if (old_owner != 0)
                dropped_.push_back(entry);
            if (owner != 0) {
                const TinTriangle& t = triangle_of(owner);
                const int k = tin_code_edge(owner);
                made_.emplace_back(owner, TinEdge{end_of(t, k), end_of(t, (k + 1) % 3)});
            }
            keys_.push_back({g.hash, old_owner, owner});
        }
        return true;
    }

    TinEdgeList& list_;
    const std::vector<TinTriangle>& triangles_;
    const TinListEdit& edit_;
    const std::vector<std::pair<std::size_t, TinTriangle>>& around_;
    std::vector<std::uint64_t> labels_;
    std::unordered_map<EdgeKey, std::vector<std::uint64_t>, KeyHash> holders_;
    std::unordered_map<EdgeKey, std::size_t, KeyHash> group_of_key_;
    std::vector<Group> groups_;
    std::unordered_map<std::uint64_t, std::uint64_t> staged_;
    std::vector<std::size_t> dropped_;
    std::vector<std::pair<std::uint64_t, TinEdge>> made_;
    std::vector<TinBaseDelta::KeyOwner> keys_;
};

bool base_in_the_making(const TinEdgeBase& base)
{
    return base.work && base.owed.empty() &&
           !(base.making.valid() && base.making.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
}

} // namespace

void apply_tin_base_delta(TinEdgeBase& base, const TinBaseDelta& d)
{
    for (const TinBaseDelta::KeyOwner& k : d.keys) {
        if (k.from == 0)
            base.keys.part(k.hash).insert(k.hash, k.to);
        else
            base.keys.part(k.hash).replace(k.hash, k.from, k.to);
    }
    base.tris.erase_at(d.removed);
    base.tris.insert_at(d.added, d.added_records);
    for (const auto& [code, next] : d.links) {
        const std::uint64_t label = tin_code_label(code);
        const std::size_t i = base.tris.partition_point([label](const TinTriRecord& r) { return r.label < label; });
        if (i < base.tris.size() && base.tris[i].label == label)
            base.tris[i].next[static_cast<std::size_t>(tin_code_edge(code))] = next;
    }
}

bool patch_tin_edges(TinEdgeList& edges, TinEdgeBase& base, const std::vector<TinTriangle>& triangles,
                     std::vector<QRectF>* damage, const TinListEdit* edit, const TinEditSurroundings* surroundings)
{
    if (!base.valid)
        return false;
    if (edit && surroundings && base_in_the_making(base)) {
        PatchBeforeBase early(edges, triangles, *edit, *surroundings);
        if (early.work_out()) {
            early.apply(base, damage);
            return true;
        }
    }
    base.finish();
    const std::size_t on = base.tris.size(), nn = triangles.size();
    const std::size_t limit = std::max<std::size_t>(64, std::min(on, nn) / 20);
    ListAlignment al;
    std::vector<MatchedRun> runs;
    const auto eq_in = [&triangles](const auto& corners) {
        return [corners, &triangles](std::size_t i, std::size_t j) {
            const Corners& c = corners(i);
            const TinTriangle& t = triangles[j];
            return c[0] == t.p[0].get() && c[1] == t.p[1].get() && c[2] == t.p[2].get();
        };
    };
    const auto blocked = [&](std::size_t i) -> const Corners& { return base.tris[i].corners; };
    if (!(edit && alignment_of_edit(*edit, on, nn, eq_in(blocked), limit, al, runs))) {
        // No record that fits: the lists are compared, from a plain copy of the corners.
        std::vector<Corners> flat(on);
        std::size_t i = 0;
        for (const std::vector<TinTriRecord>& b : base.tris.blocks())
            for (const TinTriRecord& r : b)
                flat[i++] = r.corners;
        const auto plain = [&](std::size_t x) -> const Corners& { return flat[x]; };
        if (!align_runs(on, nn, eq_in(plain), limit, al, runs))
            return false;
    }
    if (al.removed.empty() && al.added.empty())
        return true;
    std::vector<std::uint64_t> labels;
    if (!labels_of_added(base, al, runs, labels))
        return false;
    EdgePatch patch(edges, base, triangles, al, runs, std::move(labels));
    if (!patch.work_out())
        return false;
    patch.apply(damage);
    return true;
}
