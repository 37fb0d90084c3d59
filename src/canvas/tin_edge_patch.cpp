// The patch of the TIN edge list. An edge's entry is its first occurrence in triangle
// order, so only the keys whose first occurrence may have moved are looked at again: the
// keys of entries whose triangle went, and the keys of the triangles that came. Every
// remaining triangle holding one of them is found by a scan of the kept key tags (a
// compact array, read once), and each such key takes its first holder in the new list.
// All other entries keep their triangle, and so their place relative to each other.
#include "canvas/tin_edge_patch.h"

#include "canvas/tin_edge_keys.h"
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
        for (std::size_t pos = spot(t);; pos = (pos + 1) & mask_) {
            if (table_[pos] == t)
                return true;
            if (table_[pos] == 0)
                return false;
        }
    }

private:
    std::size_t spot(std::uint32_t t) const { return (static_cast<std::size_t>(t) * 0x9e3779b1u) & mask_; }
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
std::vector<std::size_t> tagged_slots(const TinEdgeBase& base, const std::vector<std::uint8_t>& gone,
                                      const TagSet& tags)
{
    const std::size_t n = base.corners.size();
    const int parts = n < 50000 ? 1 : canvas_worker_count();
    std::vector<std::vector<std::size_t>> found(static_cast<std::size_t>(parts));
    run_on_workers(parts, [&](int p) {
        const std::size_t b = n * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
        const std::size_t e = n * static_cast<std::size_t>(p + 1) / static_cast<std::size_t>(parts);
        std::vector<std::size_t>& out = found[static_cast<std::size_t>(p)];
        for (std::size_t s = 3 * b; s < 3 * e; ++s) {
            const std::uint32_t t = base.tags[s];
            if (t != 0 && tags.contains(t) && !gone[s / 3])
                out.push_back(s);
        }
    });
    std::vector<std::size_t> all;
    for (const auto& f : found)
        all.insert(all.end(), f.begin(), f.end());
    return all;
}

// The base of the new list: kept triangles closed up, new ones read.
void rebase(TinEdgeBase& base, const std::vector<TinTriangle>& triangles, const ListAlignment& al)
{
    remove_in_place(base.corners, al.removed, 1);
    remove_in_place(base.tags, al.removed, 3);
    insert_in_place(base.corners, al.added, 1,
                    [&](std::size_t k, std::array<const Point*, 3>* out) { *out = corners_of(triangles[al.added[k]]); });
    EdgeKey key;
    std::uint64_t hash = 0;
    insert_in_place(base.tags, al.added, 3, [&](std::size_t k, std::uint32_t* out) {
        const TinTriangle& t = triangles[al.added[k]];
        for (int i = 0; i < 3; ++i)
            out[i] = 0;
        if (!complete(t))
            return;
        const MicroCorners q = micro_corners(t);
        for (int i = 0; i < 3; ++i) {
            edge_key(q, i, key, hash);
            out[i] = tag_of(hash);
        }
    });
}

} // namespace

bool patch_tin_edges(std::vector<TinEdge>& edges, TinEdgeBase& base, const std::vector<TinTriangle>& triangles,
                     std::vector<QRectF>* damage)
{
    if (!base.valid || base.owner.size() != edges.size())
        return false;
    const std::size_t on = base.corners.size(), nn = triangles.size();
    const std::size_t limit = std::max<std::size_t>(64, std::min(on, nn) / 20);
    ListAlignment al;
    const auto eq = [&](std::size_t i, std::size_t j) {
        const std::array<const Point*, 3>& c = base.corners[i];
        const TinTriangle& t = triangles[j];
        return c[0] == t.p[0].get() && c[1] == t.p[1].get() && c[2] == t.p[2].get();
    };
    if (!align_lists(on, nn, eq, limit, al))
        return false;
    if (al.removed.empty() && al.added.empty())
        return true;
    std::vector<std::uint8_t> gone(on, 0);
    for (std::size_t t : al.removed)
        gone[t] = 1;

    Affected affected(3 * (al.removed.size() + al.added.size()) + 16);
    EdgeKey key;
    std::uint64_t hash = 0;
    std::vector<std::uint8_t> dropped(edges.size(), 0);
    // Entries whose triangle went: their keys may live on in another triangle.
    for (std::size_t t : al.removed) {
        auto it = std::lower_bound(base.owner.begin(), base.owner.end(), static_cast<std::uint32_t>(3 * t));
        for (; it != base.owner.end() && *it < 3 * t + 3; ++it) {
            const auto e = static_cast<std::size_t>(it - base.owner.begin());
            edge_key(edges[e].a, edges[e].b, key, hash);
            affected.note(key, hash, kNone);
            dropped[e] = 1;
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
    // Kept triangles that hold an affected key: the key's first holder may be one of them.
    {
        AlignedPositions to_new(al);
        for (std::size_t s : tagged_slots(base, gone, affected.tags)) {
            const std::size_t j = to_new.new_of(s / 3);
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
                dropped[at] = 1;
                if (damage)
                    damage->push_back(box_of(edges[at]));
            }
        }
    }
    std::vector<std::size_t> made;
    for (const auto& [k, slot] : affected.first)
        if (slot != kNone)
            made.push_back(slot);
    std::sort(made.begin(), made.end());

    // The kept entries closed up at their new slots, then the made ones put in at theirs:
    // in place, so that no list of millions is allocated again.
    {
        std::size_t w = 0;
        AlignedPositions to_new(al);
        for (std::size_t e = 0; e < edges.size(); ++e) {
            if (dropped[e])
                continue;
            const std::size_t s = base.owner[e];
            if (w != e)
                edges[w] = edges[e];
            base.owner[w] = static_cast<std::uint32_t>(3 * to_new.new_of(s / 3) + s % 3);
            ++w;
        }
        edges.resize(w);
        base.owner.resize(w);
    }
    std::vector<std::size_t> at(made.size());
    for (std::size_t m = 0; m < made.size(); ++m)
        at[m] = static_cast<std::size_t>(std::lower_bound(base.owner.begin(), base.owner.end(),
                                                          static_cast<std::uint32_t>(made[m])) -
                                         base.owner.begin()) +
                m;
    insert_in_place(edges, at, 1, [&](std::size_t m, TinEdge* out) {
        *out = edge_at(triangles, made[m]);
        if (damage)
            damage->push_back(box_of(*out));
    });
    insert_in_place(base.owner, at, 1,
                    [&](std::size_t m, std::uint32_t* out) { *out = static_cast<std::uint32_t>(made[m]); });
    rebase(base, triangles, al);
    return true;
}
