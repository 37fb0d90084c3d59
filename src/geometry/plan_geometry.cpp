/*
 * Answers plane questions on plain numbers: whether points and segments touch, whether a ring
 * encloses a point, how far a point is from a segment, and where a world position falls on the
 * canvas. The segment tests combine the sign of orient2d with a bounding-box check. The ring tests
 * differ in how they read a vertex but share one edge step that flips an inside flag. Nothing here
 * keeps state, so the functions can be called in any order.
 */
#include "geometry/plan_geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>

bool on_segment2d(double ax, double ay, double bx, double by, double px, double py, double eps)
{
    // The box test is needed because orient2d is 0 along the whole infinite line: for A(0,0),
    // B(2,0), P(5,0) the area is 0, yet P lies beyond B.
    if (px < std::min(ax, bx) - eps || px > std::max(ax, bx) + eps)
        return false;
    if (py < std::min(ay, by) - eps || py > std::max(ay, by) + eps)
        return false;
    return std::abs(orient2d(ax, ay, bx, by, px, py)) <= eps;
}

bool segments_intersect2d(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                          double dy, double eps)
{
    const int s1 = sign_with_eps(orient2d(ax, ay, bx, by, cx, cy), eps);
    const int s2 = sign_with_eps(orient2d(ax, ay, bx, by, dx, dy), eps);
    const int s3 = sign_with_eps(orient2d(cx, cy, dx, dy, ax, ay), eps);
    const int s4 = sign_with_eps(orient2d(cx, cy, dx, dy, bx, by), eps);
    // A zero sign means the endpoint is on the other segment's line, so touching ends and
    // collinear overlap are settled here, before the sign comparison below.
    if (s1 == 0 && on_segment2d(ax, ay, bx, by, cx, cy, eps))
        return true;
    if (s2 == 0 && on_segment2d(ax, ay, bx, by, dx, dy, eps))
        return true;
    if (s3 == 0 && on_segment2d(cx, cy, dx, dy, ax, ay, eps))
        return true;
    if (s4 == 0 && on_segment2d(cx, cy, dx, dy, bx, by, eps))
        return true;
    // Collinear segments that lie apart have four zero signs, so both comparisons fail and the
    // result is false.
    return s1 != s2 && s3 != s4;
}

namespace {

// One edge step of the crossing test.
inline void cross_edge(double px, double py, double x1, double y1, double x2, double y2, bool& inside)
{
    // An end exactly at py counts as below the ray, so a vertex at that height is not counted
    // twice where the ring passes through it, and a horizontal edge never counts.
    if ((y1 > py) != (y2 > py)) {
        const double xc = x1 + (x2 - x1) * (py - y1) / (y2 - y1 + 1e-12);
        if (px < xc)
            inside = !inside;
    }
}

template <typename Get>
bool ring_test(double px, double py, std::size_t n, Get get)
{
    bool inside = false;
    // For the square (0,0), (2,0), (2,2), (0,2) and P(1,1), the right edge crosses at x = 2 and
    // flips the flag, the left one at x = 0 does not, so P is inside. An empty ring gives false.
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF a = get(i);
        const QPointF b = get((i + 1) % n);
        cross_edge(px, py, a.x(), a.y(), b.x(), b.y(), inside);
    }
    return inside;
}

std::optional<QPointF> mixed_xy(const MixedVertex& v)
{
    if (const PointPtr* p = std::get_if<PointPtr>(&v)) {
        if (*p)
            return QPointF((*p)->east, (*p)->north);
        return std::nullopt;
    }
    const auto& seq = std::get<std::vector<double>>(v);
    if (seq.size() >= 2)
        return QPointF(seq[0], seq[1]);
    return std::nullopt;
}

} // namespace

bool point_in_poly_east_north(double px, double py, const std::vector<PointPtr>& poly)
{
    // Each pointer must be non-null, as it is dereferenced unchecked; point_in_poly_mixed is the
    // variant that tolerates empty ones.
    return ring_test(px, py, poly.size(), [&](std::size_t i) { return QPointF(poly[i]->east, poly[i]->north); });
}

bool point_in_poly_east_north(double px, double py, const std::vector<Point>& poly)
{
    return ring_test(px, py, poly.size(), [&](std::size_t i) { return QPointF(poly[i].east, poly[i].north); });
}

bool point_in_poly_xy(double px, double py, const std::vector<QPointF>& poly)
{
    return ring_test(px, py, poly.size(), [&](std::size_t i) { return poly[i]; });
}

bool point_in_poly_mixed(double px, double py, const std::vector<MixedVertex>& poly)
{
    bool inside = false;
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto a = mixed_xy(poly[i]);
        if (!a)
            continue;
        // The next vertex is taken by index, so an unreadable vertex removes both edges that touch
        // it and its neighbours are not joined across the gap.
        const auto b = mixed_xy(poly[(i + 1) % n]);
        if (!b)
            continue; // an unreadable second vertex cannot form an edge either
        cross_edge(px, py, a->x(), a->y(), b->x(), b->y(), inside);
    }
    return inside;
}

double distance_point_to_segment2d(double px, double py, double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    if (dx == 0.0 && dy == 0.0)
        return std::hypot(px - x1, py - y1);
    double t = ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy);
    // The clamp turns the distance to the line into the distance to the segment: for (0,0)-(10,0)
    // and P(13,4), t = 1.3 becomes 1 and the result is 5.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

QPointF world_east_north_to_screen(double east, double north, double min_east, double min_north, double scale,
                                   double offset_x, double offset_y, double view_height, double padding)
{
    // North grows upwards and widget y downwards, hence the subtraction from the view height: with
    // scale 2, padding 50, no offsets and height 400, a point 10 north of min_north lands at y =
    // 330.
    return QPointF(padding + (east - min_east) * scale + offset_x,
                   view_height - (padding + (north - min_north) * scale + offset_y));
}
