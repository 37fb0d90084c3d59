// The distinct TIN edges of the "tin_edges" cache. The identity of an edge is its two ends
// rounded to whole micrometres, the first occurrence in triangle order is kept with its
// unrounded ends. Large TINs are split by the hash of the key: each worker keeps its own
// table of a share of the edges and marks the first occurrences, and the kept edges are
// then gathered in triangle order, so the list is the one a single pass gives.
// (A triangle whose three edges belong to other workers is skipped without reading its
// points; with 8 workers about two thirds are.)
#include "canvas/paint_layers.h"
#include "canvas/tin_edge_keys.h"
#include "canvas/tin_edge_patch.h"

#include "canvas/workers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

using namespace tin_edge_keys;

void edge_keys(const MicroCorners& q, EdgeKey keys[3], std::uint64_t hashes[3])
{
    for (int i = 0; i < 3; ++i)
        edge_key(q, i, keys[i], hashes[i]);
}

// Open addressing over the keys; a slot holds the upper half of the key's hash beside an
// index into the kept keys, so that a probe reads a kept key only when that half matches
// (a table of 8-byte slots stays in cache where one of full keys did not).
class EdgeSet {
public:
    explicit EdgeSet(std::size_t expected)
    {
        std::size_t cap = 16;
        while (cap < expected * 2)
            cap <<= 1;
        table_.assign(cap, 0);
        mask_ = cap - 1;
        keys_.reserve(expected);
    }
    // True when the key was not there yet.
    bool insert(const EdgeKey& key, std::uint64_t h)
    {
        const std::uint64_t tag = h & 0xffffffff00000000ULL;
        std::size_t pos = static_cast<std::size_t>(h ^ (h >> 32)) & mask_;
        for (;;) {
            const std::uint64_t slot = table_[pos];
            if (slot == 0) {
                keys_.push_back(key);
                table_[pos] = tag | keys_.size();
                return true;
            }
            if ((slot & 0xffffffff00000000ULL) == tag && keys_[(slot & 0xffffffffULL) - 1] == key)
                return false;
            pos = (pos + 1) & mask_;
        }
    }

private:
    std::vector<std::uint64_t> table_;
    std::vector<EdgeKey> keys_;
    std::size_t mask_ = 0;
};

// Room for the corner objects and the tags of every triangle.
void start_base(const std::vector<TinTriangle>& triangles, TinEdgeBase& base)
{
    base.clear();
    const std::size_t n = triangles.size();
    base.corners.assign(n, {nullptr, nullptr, nullptr});
    base.tags.assign(3 * n, 0);
}

void keep_corners(TinEdgeBase* base, std::size_t i, const TinTriangle& t)
{
    if (base)
        base->corners[i] = {t.p[0].get(), t.p[1].get(), t.p[2].get()};
}

std::vector<TinEdge> build_serial(const std::vector<TinTriangle>& triangles, TinEdgeBase* base)
{
    std::vector<TinEdge> out;
    out.reserve(triangles.size() * 3 / 2 + 16);
    EdgeSet set(triangles.size() * 3 / 2 + 16);
    EdgeKey keys[3];
    std::uint64_t hashes[3];
    for (std::size_t n = 0; n < triangles.size(); ++n) {
        const TinTriangle& t = triangles[n];
        keep_corners(base, n, t);
        if (!complete(t))
            continue;
        edge_keys(micro_corners(t), keys, hashes);
        for (int i = 0; i < 3; ++i) {
            if (base)
                base->tags[3 * n + static_cast<std::size_t>(i)] = tag_of(hashes[i]);
            if (set.insert(keys[i], hashes[i])) {
                out.push_back({end_of(t, i), end_of(t, (i + 1) % 3)});
                if (base)
                    base->owner.push_back(static_cast<std::uint32_t>(3 * n + static_cast<std::size_t>(i)));
            }
        }
    }
    return out;
}

} // namespace

std::vector<TinEdge> build_tin_edges(const std::vector<TinTriangle>& triangles)
{
    return build_tin_edges(triangles, nullptr);
}

std::vector<TinEdge> build_tin_edges(const std::vector<TinTriangle>& triangles, TinEdgeBase* base)
{
    const std::size_t n = triangles.size();
    const int parts = n < 50000 ? 1 : canvas_worker_count();
    if (base)
        start_base(triangles, *base);
    if (parts == 1) {
        std::vector<TinEdge> out = build_serial(triangles, base);
        if (base)
            base->valid = true;
        return out;
    }
    auto chunk = [&](int p) { return std::make_pair(n * p / parts, n * (p + 1) / parts); };
    // share[3 i + k]: the worker that owns edge k of triangle i (by the key's hash), or
    // kNone for an incomplete triangle; keys are taken in parallel runs of the list.
    // The corners are read from the scattered point objects once, here: the owners below
    // take them from this array in list order.
    constexpr std::uint8_t kNone = 0xff;
    std::vector<std::uint8_t> share(3 * n, kNone);
    std::unique_ptr<MicroCorners[]> corners(new MicroCorners[n]);
    run_on_workers(parts, [&](int p) {
        const auto [b, e] = chunk(p);
        EdgeKey keys[3];
        std::uint64_t hashes[3];
        for (std::size_t i = b; i < e; ++i) {
            keep_corners(base, i, triangles[i]);
            if (!complete(triangles[i]))
                continue;
            corners[i] = micro_corners(triangles[i]);
            edge_keys(corners[i], keys, hashes);
            for (int k = 0; k < 3; ++k) {
                share[3 * i + static_cast<std::size_t>(k)] =
                    static_cast<std::uint8_t>((hashes[k] >> 40) % static_cast<std::uint64_t>(parts));
                if (base)
                    base->tags[3 * i + static_cast<std::size_t>(k)] = tag_of(hashes[k]);
            }
        }
    });
    // Each worker keeps the first occurrence of every key it owns, walking the list in
    // order; first[3 i + k] marks the kept ones.
    std::vector<std::uint8_t> first(3 * n, 0);
    run_on_workers(parts, [&](int part) {
        EdgeSet set(n * 3 / 2 / static_cast<std::size_t>(parts) + 16);
        EdgeKey key;
        std::uint64_t hash;
        const auto mine = static_cast<std::uint8_t>(part);
        for (std::size_t e = 0; e < 3 * n; ++e) {
            if (share[e] != mine)
                continue;
            edge_key(corners[e / 3], static_cast<int>(e % 3), key, hash);
            if (set.insert(key, hash))
                first[e] = 1;
        }
    });
    // Gathered in triangle order: counts per chunk, then each chunk fills its own span.
    std::vector<std::size_t> offset(static_cast<std::size_t>(parts) + 1, 0);
    run_on_workers(parts, [&](int p) {
        const auto [b, e] = chunk(p);
        offset[static_cast<std::size_t>(p) + 1] = static_cast<std::size_t>(
            std::count(first.begin() + static_cast<std::ptrdiff_t>(3 * b), first.begin() + static_cast<std::ptrdiff_t>(3 * e), 1));
    });
    for (int p = 0; p < parts; ++p)
        offset[static_cast<std::size_t>(p) + 1] += offset[static_cast<std::size_t>(p)];
    std::vector<TinEdge> out(offset.back());
    if (base)
        base->owner.resize(out.size());
    run_on_workers(parts, [&](int p) {
        const auto [b, e] = chunk(p);
        std::size_t at = offset[static_cast<std::size_t>(p)];
        for (std::size_t i = b; i < e; ++i)
            for (int k = 0; k < 3; ++k)
                if (first[3 * i + static_cast<std::size_t>(k)]) {
                    if (base)
                        base->owner[at] = static_cast<std::uint32_t>(3 * i + static_cast<std::size_t>(k));
                    out[at++] = {end_of(triangles[i], k), end_of(triangles[i], (k + 1) % 3)};
                }
    });
    if (base)
        base->valid = true;
    return out;
}
