/*
 * Joins two vertex paths at their nearest pair of ends, reversing one where needed, then removes
 * near-duplicate vertices and refuses a result with no real length.
 */
#include "geometry/connect_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace edit_trim {

namespace {

double dist_sq(QPointF a, QPointF b)
{
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

template <typename It>
Polyline joined(const Polyline& head, It from, It to)
{
    Polyline out = head;
    out.insert(out.end(), from, to);
    return out;
}

double length_of(const Polyline& pts)
{
    double l = 0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        l += std::sqrt(dist_sq(pts[i - 1], pts[i]));
    return l;
}

} // namespace

// The limit is four times _WORLD_TOL, compared squared.
bool is_closed_path(const Polyline& pts)
{
    return pts.size() >= 2 && dist_sq(pts.front(), pts.back()) < 16 * _WORLD_TOL * _WORLD_TOL;
}

std::optional<Polyline> _connect_points(const Polyline& a, const Polyline& b)
{
    if (a.size() < 2 || b.size() < 2)
        return std::nullopt;
    // The index doubles as the case number below, and min_element returns the first smallest, so
    // this order settles ties.
    const std::array<double, 4> d{dist_sq(a.back(), b.front()), dist_sq(a.front(), b.back()),
                                  dist_sq(a.front(), b.front()), dist_sq(a.back(), b.back())};
    const std::size_t best = std::size_t(std::min_element(d.begin(), d.end()) - d.begin());
    if (d[best] > CONNECT_END_TOL * CONNECT_END_TOL)
        return std::nullopt;
    Polyline path;
    switch (best) {
    case 0:
        // Starting at + 1 drops the second path's meeting vertex; the first path's end is kept as
        // the joint, even across a small gap.
        path = joined(a, b.begin() + 1, b.end());
        break;
    case 1:
        path = joined(b, a.begin() + 1, a.end());
        break;
    case 2:
        path = joined(Polyline(a.rbegin(), a.rend()), b.begin() + 1, b.end());
        break;
    default:
        path = joined(a, b.rbegin() + 1, b.rend());
    }
    path = _dedupe_polyline_points(path);
    // Written as a negated comparison so that a NaN length is refused too.
    if (path.size() < 2 || !(length_of(path) > _WORLD_TOL))
        return std::nullopt;
    return path;
}

} // namespace edit_trim
