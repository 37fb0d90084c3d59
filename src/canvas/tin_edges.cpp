// The distinct TIN edges of the "tin_edges" cache. The identity of an edge is its two ends
// rounded to whole micrometres, the first occurrence in triangle order is kept with its
// unrounded ends. Large TINs are split by the hash of the key: each worker keeps its own
// table of a share of the edges and marks the first occurrences, and the kept edges are
// then gathered in triangle order, so the list is the one a single pass gives.
// (A triangle whose three edges belong to other workers is skipped without reading its
// points; with 8 workers about two thirds are.)
#include "canvas/paint_layers.h"

#include "canvas/workers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

std::int64_t micro(double v)
{
    const double r = std::nearbyint(v * 1e6);
    if (!(std::abs(r) < 9e18))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

bool complete(const TinTriangle& t) { return t.p[0] && t.p[1] && t.p[2]; }

QPointF end_of(const TinTriangle& t, int i) { return QPointF(t.p[i]->east, t.p[i]->north); }

using EdgeKey = std::array<std::int64_t, 4>;

// A triangle's corners in whole micrometres.
using MicroCorners = std::array<std::array<std::int64_t, 2>, 3>;

MicroCorners micro_corners(const TinTriangle& t)
{
    MicroCorners q;
    for (int i = 0; i < 3; ++i)
        q[static_cast<std::size_t>(i)] = {micro(t.p[i]->east), micro(t.p[i]->north)};
    return q;
}

// Key and hash of edge i of a triangle: 0 first-second, 1 second-third, 2 third-first.
void edge_key(const MicroCorners& q, int i, EdgeKey& key, std::uint64_t& hash)
{
    const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>((i + 1) % 3);
    const bool swap = q[b][0] < q[a][0] || (q[b][0] == q[a][0] && q[b][1] < q[a][1]);
    const std::int64_t* lo = swap ? q[b].data() : q[a].data();
    const std::int64_t* hi = swap ? q[a].data() : q[b].data();
    std::uint64_t h = static_cast<std::uint64_t>(lo[0]) * 0x9e3779b97f4a7c15ULL;
    h ^= static_cast<std::uint64_t>(lo[1]) * 0xc2b2ae3d27d4eb4fULL + (h >> 29);
    h ^= static_cast<std::uint64_t>(hi[0]) * 0x165667b19e3779f9ULL + (h >> 31);
    h ^= static_cast<std::uint64_t>(hi[1]) * 0x27d4eb2f165667c5ULL + (h >> 27);
    key = {lo[0], lo[1], hi[0], hi[1]};
    hash = h;
}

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

std::vector<TinEdge> build_serial(const std::vector<TinTriangle>& triangles)
{
    std::vector<TinEdge> out;
    out.reserve(triangles.size() * 3 / 2 + 16);
    EdgeSet set(triangles.size() * 3 / 2 + 16);
    EdgeKey keys[3];
    std::uint64_t hashes[3];
    for (const TinTriangle& t : triangles) {
        if (!complete(t))
            continue;
        edge_keys(micro_corners(t), keys, hashes);
        for (int i = 0; i < 3; ++i)
            if (set.insert(keys[i], hashes[i]))
                out.push_back({end_of(t, i), end_of(t, (i + 1) % 3)});
    }
    return out;
}

} // namespace

std::vector<TinEdge> build_tin_edges(const std::vector<TinTriangle>& triangles)
{
    const std::size_t n = triangles.size();
    const int parts = n < 50000 ? 1 : canvas_worker_count();
    if (parts == 1)
        return build_serial(triangles);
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
            if (!complete(triangles[i]))
                continue;
            corners[i] = micro_corners(triangles[i]);
            edge_keys(corners[i], keys, hashes);
            for (int k = 0; k < 3; ++k)
                share[3 * i + static_cast<std::size_t>(k)] =
                    static_cast<std::uint8_t>((hashes[k] >> 40) % static_cast<std::uint64_t>(parts));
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
    run_on_workers(parts, [&](int p) {
        const auto [b, e] = chunk(p);
        std::size_t at = offset[static_cast<std::size_t>(p)];
        for (std::size_t i = b; i < e; ++i)
            for (int k = 0; k < 3; ++k)
                if (first[3 * i + static_cast<std::size_t>(k)])
                    out[at++] = {end_of(triangles[i], k), end_of(triangles[i], (k + 1) % 3)};
    });
    return out;
}
