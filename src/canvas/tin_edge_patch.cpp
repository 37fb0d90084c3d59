// The patch of the TIN edge list. An edge's entry is its first occurrence in triangle
// order, so only the keys whose first occurrence may have moved are looked at again: the
// keys of entries whose triangle went, and the keys of the triangles that came. Every
// remaining triangle holding one of them is found by a scan of the kept key tags (a
// compact array, read once), and each such key takes its first holder in the new list.
// All other entries keep their triangle, and so their place relative to each other.
#include "canvas/tin_edge_patch.h"

#include "canvas/list_runs.h"
#include "canvas/tin_edge_keys.h"
#include "canvas/tin_edit_journal.h"
#include "canvas/workers.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

using namespace tin_edge_keys;

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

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

// Open addressing over a few thousand tags; 0 marks a free slot (no tag is 0).
class TagSet {
public:
    explicit TagSet(std::size_t expected)
    {
        std::size_t cap = 64;
        while (cap < expected * 4)
            cap <<= 1;
        table_.assign(cap, 0);
        mask_ = cap - 1;
    }
    void insert(std::uint32_t t)
    {
        sieve_[sieve_bit(t) >> 6] |= std::uint64_t(1) << (sieve_bit(t) & 63);
        for (std::size_t pos = spot(t);; pos = (pos + 1) & mask_) {
            if (table_[pos] == t)
                return;
            if (table_[pos] == 0) {
                table_[pos] = t;
                return;
            }
        }
    }
    bool contains(std::uint32_t t) const
    {
        // Nearly every slot of a scan is turned away by one bit of a table that stays in
        // the first-level cache.
        if (!(sieve_[sieve_bit(t) >> 6] >> (sieve_bit(t) & 63) & 1))
            return false;
        for (std::size_t pos = spot(t);; pos = (pos + 1) & mask_) {
            if (table_[pos] == t)
                return true;
            if (table_[pos] == 0)
                return false;
        }
    }

private:
    std::size_t spot(std::uint32_t t) const { return (static_cast<std::size_t>(t) * 0x9e3779b1u) & mask_; }
    static std::size_t sieve_bit(std::uint32_t t) { return (t * 0x85ebca6bu) >> 16; }
    std::vector<std::uint64_t> sieve_ = std::vector<std::uint64_t>(1024, 0);
    std::vector<std::uint32_t> table_;
    std::size_t mask_ = 0;
};

std::array<const Point*, 3> corners_of(const TinTriangle& t)
{
    return {t.p[0].get(), t.p[1].get(), t.p[2].get()};
}

QRectF box_of(const TinEdge& e)
{
    return QRectF(e.a, e.b).normalized();
}

TinEdge edge_at(const std::vector<TinTriangle>& triangles, std::size_t slot)
{
    const TinTriangle& t = triangles[slot / 3];
    const int k = static_cast<int>(slot % 3);
    return {end_of(t, k), end_of(t, (k + 1) % 3)};
}

// The keys to look at again, each with its first holder among the new triangles so far.
struct Affected {
    std::unordered_map<EdgeKey, std::size_t, KeyHash> first;  // key -> new slot (kNone)
    TagSet tags;
    explicit Affected(std::size_t expected) : tags(expected) {}
    void note(const EdgeKey& key, std::uint64_t hash, std::size_t slot)
    {
        auto [it, fresh] = first.emplace(key, slot);
        if (!fresh && slot < it->second)
            it->second = slot;
        tags.insert(tag_of(hash));
    }
};

// Old slots of kept triangles whose tag is one of the affected ones, ascending.
std::vector<std::size_t> tagged_slots(const TinEdgeBase& base, const std::vector<std::size_t>& removed,
                                      const TagSet& tags)
{
    return gather_on_workers<std::size_t>(base.corners.size(), [&](std::size_t tri, std::vector<std::size_t>& out) {
        for (std::size_t s = 3 * tri; s < 3 * tri + 3; ++s) {
            const std::uint32_t t = base.tags[s];
            if (t != 0 && tags.contains(t) && !std::binary_search(removed.begin(), removed.end(), s / 3))
                out.push_back(s);
        }
    });
}

// The tags of a triangle's three edges (0 for an incomplete one).
void tags_of(const TinTriangle& t, std::uint32_t* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = 0;
    if (!complete(t))
        return;
    EdgeKey key;
    std::uint64_t hash = 0;
    const MicroCorners q = micro_corners(t);
    for (int i = 0; i < 3; ++i) {
        edge_key(q, i, key, hash);
        out[i] = tag_of(hash);
    }
}

// The base of the new list, written into the spares and swapped in: the kept triangles'
// blocks copied on the workers, the new ones read.
void rebase(TinEdgeBase& base, const std::vector<TinTriangle>& triangles, const ListAlignment& al,
            const std::vector<MatchedRun>& runs)
{
    const std::size_t nn = triangles.size();
    size_spare(base.spare_corners, nn);
    size_spare(base.spare_tags, 3 * nn);
    std::vector<BlockCopy> blocks;
    for (const MatchedRun& r : runs)
        blocks.push_back({r.old_begin, r.new_begin, r.len});
    copy_blocks(blocks, [&](std::size_t src, std::size_t dst, std::size_t len) {
        std::copy_n(base.corners.begin() + static_cast<std::ptrdiff_t>(src), len,
                    base.spare_corners.begin() + static_cast<std::ptrdiff_t>(dst));
        std::copy_n(base.tags.begin() + static_cast<std::ptrdiff_t>(3 * src), 3 * len,
                    base.spare_tags.begin() + static_cast<std::ptrdiff_t>(3 * dst));
    });
    for (std::size_t j : al.added) {
        base.spare_corners[j] = corners_of(triangles[j]);
        tags_of(triangles[j], &base.spare_tags[3 * j]);
    }
    base.corners.swap(base.spare_corners);
    base.tags.swap(base.spare_tags);
}

// The edge list of the new TIN from the old one: the kept entries in their order, in
// blocks between the dropped ones and the made ones, with their owners moved to the new
// slots of their triangles; the made entries at their places among them.
void rebuild_entries(std::vector<TinEdge>& edges, TinEdgeBase& base, const std::vector<TinTriangle>& triangles,
                     const RunMap& map, const std::vector<std::size_t>& dropped,
                     const std::vector<std::size_t>& made, std::vector<QRectF>* damage)
{
    const std::size_t on = base.corners.size();
    // at[m]: the final place of made entry m, the kept entries before it counted by their
    // old owners (the kept triangles keep their order).
    std::vector<std::size_t> at(made.size());
    for (std::size_t m = 0; m < made.size(); ++m) {
        const std::size_t j = made[m] / 3, k = made[m] % 3;
        const std::size_t i = map.old_bound(j, on);
        const bool kept_here = i < on && map.new_of(i) == j;
        const auto bound = static_cast<std::uint32_t>(3 * i + (kept_here ? k : 0));
        const auto pos = static_cast<std::size_t>(
            std::lower_bound(base.owner.begin(), base.owner.end(), bound) - base.owner.begin());
        const auto gone = static_cast<std::size_t>(std::lower_bound(dropped.begin(), dropped.end(), pos) -
                                                   dropped.begin());
        at[m] = pos - gone + m;
    }
    // Blocks of kept entries by rank, cut where an entry is dropped or one is made.
    const std::size_t kept = edges.size() - dropped.size();
    std::vector<std::size_t> cuts = {0, kept};
    for (std::size_t d = 0; d < dropped.size(); ++d)
        cuts.push_back(dropped[d] - d);
    for (std::size_t m = 0; m < made.size(); ++m)
        cuts.push_back(at[m] - m);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<BlockCopy> blocks;
    std::size_t dd = 0, mm = 0;
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
        const std::size_t q0 = cuts[c], q1 = cuts[c + 1];
        while (dd < dropped.size() && dropped[dd] - dd <= q0)
            ++dd;
        while (mm < made.size() && at[mm] - mm <= q0)
            ++mm;
        blocks.push_back({q0 + dd, q0 + mm, q1 - q0});
    }
    size_spare(base.spare_edges, kept + made.size());
    size_spare(base.spare_owner, kept + made.size());
    const std::vector<MatchedRun>& runs = map.runs();
    copy_blocks(blocks, [&](std::size_t src, std::size_t dst, std::size_t len) {
        std::copy_n(edges.begin() + static_cast<std::ptrdiff_t>(src), len,
                    base.spare_edges.begin() + static_cast<std::ptrdiff_t>(dst));
        std::size_t r = map.run_of_old(base.owner[src] / 3);
        for (std::size_t t = 0; t < len; ++t) {
            const std::size_t s = base.owner[src + t], i = s / 3;
            while (i >= runs[r].old_begin + runs[r].len)
                ++r;
            base.spare_owner[dst + t] = static_cast<std::uint32_t>(3 * (runs[r].new_begin + (i - runs[r].old_begin)) + s % 3);
        }
    });
    for (std::size_t m = 0; m < made.size(); ++m) {
        base.spare_edges[at[m]] = edge_at(triangles, made[m]);
        base.spare_owner[at[m]] = static_cast<std::uint32_t>(made[m]);
        if (damage)
            damage->push_back(box_of(base.spare_edges[at[m]]));
    }
    edges.swap(base.spare_edges);
    base.owner.swap(base.spare_owner);
}

// The alignment an edit describes, with its unchanged stretches; false when it does not
// fit the two lists (its positions out of order or of range, or a stretch whose ends
// differ).
template <typename Eq>
bool alignment_of_edit(const TinListEdit& edit, std::size_t on, std::size_t nn, const Eq& eq, std::size_t limit,
                       ListAlignment& al, std::vector<MatchedRun>& runs)
{
    const auto ascending_below = [](const std::vector<std::size_t>& v, std::size_t n) {
        for (std::size_t k = 0; k < v.size(); ++k)
            if (v[k] >= n || (k > 0 && v[k] <= v[k - 1]))
                return false;
        return true;
    };
    if (edit.before.second != on || edit.after.second != nn || on + edit.added.size() != nn + edit.removed.size() ||
        edit.removed.size() + edit.added.size() > limit || !ascending_below(edit.removed, on) ||
        !ascending_below(edit.added, nn))
        return false;
    al.removed = edit.removed;
    al.added = edit.added;
    runs.clear();
    std::size_t i = 0, j = 0, r = 0, a = 0;
    while (i < on && j < nn) {
        if (r < al.removed.size() && al.removed[r] == i) {
            ++i, ++r;
            continue;
        }
        if (a < al.added.size() && al.added[a] == j) {
            ++j, ++a;
            continue;
        }
        const std::size_t len = std::min(r < al.removed.size() ? al.removed[r] - i : on - i,
                                         a < al.added.size() ? al.added[a] - j : nn - j);
        if (!eq(i, j) || !eq(i + len - 1, j + len - 1))
            return false;
        runs.push_back({i, j, len});
        i += len;
        j += len;
    }
    return r + (on - i) == al.removed.size() && a + (nn - j) == al.added.size();
}

} // namespace

bool patch_tin_edges(std::vector<TinEdge>& edges, TinEdgeBase& base, const std::vector<TinTriangle>& triangles,
                     std::vector<QRectF>* damage, const TinListEdit* edit)
{
    if (!base.valid || base.owner.size() != edges.size())
        return false;
    const std::size_t on = base.corners.size(), nn = triangles.size();
    const std::size_t limit = std::max<std::size_t>(64, std::min(on, nn) / 20);
    ListAlignment al;
    std::vector<MatchedRun> runs;
    const auto eq = [&](std::size_t i, std::size_t j) {
        const std::array<const Point*, 3>& c = base.corners[i];
        const TinTriangle& t = triangles[j];
        return c[0] == t.p[0].get() && c[1] == t.p[1].get() && c[2] == t.p[2].get();
    };
    if (!(edit && alignment_of_edit(*edit, on, nn, eq, limit, al, runs)) && !align_runs(on, nn, eq, limit, al, runs))
        return false;
    if (al.removed.empty() && al.added.empty())
        return true;
    const RunMap map(runs);

    Affected affected(3 * (al.removed.size() + al.added.size()) + 16);
    EdgeKey key;
    std::uint64_t hash = 0;
    std::vector<std::size_t> dropped;
    // Entries whose triangle went: their keys may live on in another triangle.
    for (std::size_t t : al.removed) {
        auto it = std::lower_bound(base.owner.begin(), base.owner.end(), static_cast<std::uint32_t>(3 * t));
        for (; it != base.owner.end() && *it < 3 * t + 3; ++it) {
            const auto e = static_cast<std::size_t>(it - base.owner.begin());
            edge_key(edges[e].a, edges[e].b, key, hash);
            affected.note(key, hash, kNone);
            dropped.push_back(e);
            if (damage)
                damage->push_back(box_of(edges[e]));
        }
    }
    for (std::size_t j : al.added) {
        if (!complete(triangles[j]))
            continue;
        const MicroCorners q = micro_corners(triangles[j]);
        for (int k = 0; k < 3; ++k) {
            edge_key(q, k, key, hash);
            affected.note(key, hash, 3 * j + static_cast<std::size_t>(k));
        }
    }
    for (std::size_t s : tagged_slots(base, al.removed, affected.tags)) {
        const std::size_t j = map.new_of(s / 3);
        const int k = static_cast<int>(s % 3);
        edge_key(micro_corners(triangles[j]), k, key, hash);
        const auto it = affected.first.find(key);
        if (it == affected.first.end())
            continue;
        it->second = std::min(it->second, 3 * j + static_cast<std::size_t>(k));
        // An entry of an affected key is made again below, at its first holder.
        const auto e = std::lower_bound(base.owner.begin(), base.owner.end(), static_cast<std::uint32_t>(s));
        if (e != base.owner.end() && *e == s) {
            const auto at = static_cast<std::size_t>(e - base.owner.begin());
            dropped.push_back(at);
            if (damage)
                damage->push_back(box_of(edges[at]));
        }
    }
    std::sort(dropped.begin(), dropped.end());
    dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());
    std::vector<std::size_t> made;
    for (const auto& [k, slot] : affected.first)
        if (slot != kNone)
            made.push_back(slot);
    std::sort(made.begin(), made.end());
    rebuild_entries(edges, base, triangles, map, dropped, made, damage);
    rebase(base, triangles, al, runs);
    return true;
}
