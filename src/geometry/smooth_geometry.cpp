/*
 * Turns control points into a sampled curve by appending one cubic span after another to a single
 * output list. Each span starts where the previous one ended, so the list is seeded with the first
 * control point and every span adds its samples and its end. The open and closed versions differ
 * in how they find a span's outer neighbours.
 */
#include "geometry/smooth_geometry.h"

namespace edit_trim {

namespace {

QPointF bezier(QPointF p1, QPointF c1, QPointF c2, QPointF p2, double t)
{
    const double u = 1.0 - t;
    return u * u * u * p1 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p2;
}

// The samples of the span p1-p2 (p1 left out, p2 exactly last).
void append_span(Polyline& out, QPointF p0, QPointF p1, QPointF p2, QPointF p3, int n, double tension)
{
    // Both inner points use the chord between a vertex's neighbours, so adjoining spans share a
    // tangent direction there; tension 0.5 gives 1/12 of that chord.
    const QPointF c1 = p1 + (p2 - p0) * (tension / 6.0);
    const QPointF c2 = p2 - (p3 - p1) * (tension / 6.0);
    for (int j = 1; j < n; ++j)
        out.push_back(bezier(p1, c1, c2, p2, double(j) / n));
    // The end is pushed as given, not evaluated, so the curve meets the control point without
    // rounding; with n = 1 it is the span's whole output.
    out.push_back(p2);
}

} // namespace

Polyline _normalize_closed_control_points(const Polyline& pts)
{
    if (pts.size() >= 2 && _dist_sq(pts.front(), pts.back()) <= _WORLD_TOL * _WORLD_TOL)
        return Polyline(pts.begin(), pts.end() - 1);
    return pts;
}

Polyline smooth_polyline_through_control_points(const Polyline& c, int num_samples, double tension)
{
    if (c.size() < 3)
        return c;
    Polyline out{c.front()};
    const std::size_t n = c.size();
    // The first and last spans lack an outer neighbour and use their own end point in its place.
    for (std::size_t i = 0; i + 1 < n; ++i)
        append_span(out, c[i == 0 ? 0 : i - 1], c[i], c[i + 1], c[i + 2 < n ? i + 2 : i + 1], num_samples, tension);
    return _dedupe_polyline_points(out);
}

Polyline smooth_closed_polyline_through_control_points(const Polyline& control, int num_samples, double tension)
{
    const Polyline c = _normalize_closed_control_points(control);
    // Too few distinct corners for a ring: the input comes back as passed, closing duplicate
    // included.
    if (c.size() < 3)
        return control;
    const std::size_t n = c.size();
    Polyline out{c.front()};
    for (std::size_t i = 0; i < n; ++i)
        append_span(out, c[(i + n - 1) % n], c[i], c[(i + 1) % n], c[(i + 2) % n], num_samples, tension);
    return _dedupe_polyline_points(out);
}

} // namespace edit_trim
