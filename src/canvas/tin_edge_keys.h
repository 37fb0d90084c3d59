#pragma once
// The identity of a TIN edge (its two ends rounded to whole micrometres, the lower end
// first) and its hash, shared by the edge list's build and its patch.
#include "model/surface_records.h"

#include <QPointF>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tin_edge_keys {

// Rounded half to even as std::nearbyint rounds, without its library call (the build's
// target has no rounding instruction): adding and taking away 2^52 leaves the nearest
// integer, ties to even (the default rounding), for any magnitude below 2^52; larger
// values are whole already.
inline double nearest_integer(double x)
{
    constexpr double kTwo52 = 4503599627370496.0;
    if (!(std::abs(x) < kTwo52))
        return x;
    const double c = x < 0 ? -kTwo52 : kTwo52;
    return (x + c) - c;
}

inline std::int64_t micro(double v)
{
    const double r = nearest_integer(v * 1e6);
    if (!(std::abs(r) < 9e18))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// Asks for the corners' coordinates of a triangle some places ahead of the one read.
inline void prefetch_corners(const TinTriangle& t)
{
    for (int i = 0; i < 3; ++i)
        if (const Point* p = t.p[static_cast<std::size_t>(i)].get())
            __builtin_prefetch(&p->north);
}

inline bool complete(const TinTriangle& t) { return t.p[0] && t.p[1] && t.p[2]; }

inline QPointF end_of(const TinTriangle& t, int i) { return QPointF(t.p[i]->east, t.p[i]->north); }

using EdgeKey = std::array<std::int64_t, 4>;

// A triangle's corners in whole micrometres.
using MicroCorners = std::array<std::array<std::int64_t, 2>, 3>;

inline MicroCorners micro_corners(const TinTriangle& t)
{
    MicroCorners q;
    for (int i = 0; i < 3; ++i)
        q[static_cast<std::size_t>(i)] = {micro(t.p[i]->east), micro(t.p[i]->north)};
    return q;
}

inline void key_of_ends(const std::int64_t* a, const std::int64_t* b, EdgeKey& key, std::uint64_t& hash)
{
    const bool swap = b[0] < a[0] || (b[0] == a[0] && b[1] < a[1]);
    const std::int64_t* lo = swap ? b : a;
    const std::int64_t* hi = swap ? a : b;
    std::uint64_t h = static_cast<std::uint64_t>(lo[0]) * 0x9e3779b97f4a7c15ULL;
    h ^= static_cast<std::uint64_t>(lo[1]) * 0xc2b2ae3d27d4eb4fULL + (h >> 29);
    h ^= static_cast<std::uint64_t>(hi[0]) * 0x165667b19e3779f9ULL + (h >> 31);
    h ^= static_cast<std::uint64_t>(hi[1]) * 0x27d4eb2f165667c5ULL + (h >> 27);
    key = {lo[0], lo[1], hi[0], hi[1]};
    hash = h;
}

// Key and hash of edge i of a triangle: 0 first-second, 1 second-third, 2 third-first.
inline void edge_key(const MicroCorners& q, int i, EdgeKey& key, std::uint64_t& hash)
{
    const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>((i + 1) % 3);
    key_of_ends(q[a].data(), q[b].data(), key, hash);
}

// The key of an edge from its two ends.
inline void edge_key(const QPointF& a, const QPointF& b, EdgeKey& key, std::uint64_t& hash)
{
    const std::int64_t qa[2] = {micro(a.x()), micro(a.y())}, qb[2] = {micro(b.x()), micro(b.y())};
    key_of_ends(qa, qb, key, hash);
}

} // namespace tin_edge_keys
