#include "geometry/offset_geometry.h"

#include "geometry/geos_raii.h"
#include "geometry/trim_primitives.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace edit_offset {

using edit_trim::_dist_sq;
using edit_trim::_WORLD_TOL;

namespace {

double cross(QPointF u, QPointF v) { return u.x() * v.y() - u.y() * v.x(); }
double dot(QPointF u, QPointF v) { return u.x() * v.x() + u.y() * v.y(); }
double norm(QPointF u) { return std::hypot(u.x(), u.y()); }

double signed_area(const Polyline& ring)
{
    double twice = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i)
        twice += cross(ring[i], ring[(i + 1) % ring.size()]);
    return twice / 2.0;
}

// The crossing of the infinite lines a1-a2 and b1-b2; nothing for (nearly) parallel
// lines, the tolerance relative to the coordinates' size.
std::optional<QPointF> _line_line_intersection(QPointF a1, QPointF a2, QPointF b1, QPointF b2)
{
    const double x1 = a1.x(), y1 = a1.y(), x2 = a2.x(), y2 = a2.y();
    const double x3 = b1.x(), y3 = b1.y(), x4 = b2.x(), y4 = b2.y();
    const double den = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    const double size = std::abs(x1) + std::abs(y1) + std::abs(x2) + std::abs(y2) + std::abs(x3) + std::abs(y3) +
                        std::abs(x4) + std::abs(y4);
    if (std::abs(den) < 1e-15 * std::max(size, 1.0))
        return std::nullopt;
    const double t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)) / den;
    return a1 + t * (a2 - a1);
}

// A vertex that only continues its neighbours' straight line (the turn's sine below
// 1e-9, going on forward) carries no corner.
bool is_straight_through(QPointF prev, QPointF at, QPointF next)
{
    const QPointF u = at - prev, v = next - at;
    return std::abs(cross(u, v)) <= 1e-9 * norm(u) * norm(v) && dot(u, v) > 0.0;
}

// Every offset edge keeps the direction of its source edge; an edge that turned round
// collapsed on the way.
bool edges_keep_direction(const Polyline& src, const Polyline& out)
{
    const std::size_t n = src.size();
    for (std::size_t i = 0; i < n; ++i)
        if (!(dot(out[(i + 1) % n] - out[i], src[(i + 1) % n] - src[i]) > 0.0))
            return false;
    return true;
}

bool all_finite(const Polyline& pts) { return std::all_of(pts.begin(), pts.end(), edit_trim::finite_xy); }

double polyline_length(const Polyline& pts)
{
    double len = 0.0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        len += norm(pts[i] - pts[i - 1]);
    return len;
}

// Where the point q projects onto the line: the segment and the fraction along it of the
// nearest point, the first of equal distances or, with `last`, the last one; and the
// squared distance.
struct Projection {
    std::size_t i = 0;
    double t = 0.0, d2 = 0.0;
};
Projection project_onto(const Polyline& line, QPointF q, bool last)
{
    std::pair<std::size_t, double> best{0, 0.0};
    double best_d = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const QPointF ab = line[i + 1] - line[i];
        const double len2 = dot(ab, ab);
        const double t = len2 > 0.0 ? std::clamp(dot(q - line[i], ab) / len2, 0.0, 1.0) : 0.0;
        const double d = _dist_sq(line[i] + t * ab, q);
        if (d < best_d || (last && d <= best_d)) {
            best_d = d;
            best = {i, t};
        }
    }
    return {best.first, best.second, best_d};
}

// The parallel curve between the source's end normals: from the start's offset point to
// the end's, dropping what GEOS leaves beyond them at sharp corners near an end (hooks
// along the end caps). The curve as it was when the ends do not fall in order.
Polyline clip_to_end_normals(const Polyline& source, Polyline curve, double d, double simplify_tolerance)
{
    if (source.size() < 2 || curve.size() < 2)
        return curve;
    std::size_t a = 0, b = source.size() - 1;
    while (a + 1 < source.size() && _dist_sq(source[a + 1], source[a]) <= 1e-18)
        ++a;
    while (b > 0 && _dist_sq(source[b - 1], source[b]) <= 1e-18)
        --b;
    if (a + 1 >= source.size() || b == 0)
        return curve;
    const QPointF start = _offset_segment(source[a], source[a + 1], d).first;
    const QPointF end = _offset_segment(source[b - 1], source[b], d).second;
    const Projection from = project_onto(curve, start, false), to = project_onto(curve, end, true);
    // A piece that does not reach an end's offset point (the rest fell apart) stays whole;
    // a simplified line's curve passes within its tolerance of them.
    const double on_curve = std::max(1e-6, 2.0 * simplify_tolerance), on_curve2 = on_curve * on_curve;
    const std::size_t i = from.i, j = to.i;
    if (from.d2 > on_curve2 || to.d2 > on_curve2 || j < i || (j == i && to.t <= from.t))
        return curve;
    Polyline out{start};
    for (std::size_t k = i + 1; k <= j; ++k)
        if (_dist_sq(curve[k], out.back()) > 1e-18)
            out.push_back(curve[k]);
    if (_dist_sq(end, out.back()) > 1e-18 || out.size() == 1)
        out.push_back(end);
    return out;
}

// A ring's copy by a mitred GEOS buffer (limit 5), for a ring the vertex offset refuses:
// the largest polygon's outline, in the source's sense, from the vertex nearest to the
// source's first one.
std::optional<Polyline> buffered_ring(const Polyline& ring, double d)
{
    const double area = signed_area(ring);
    const geos::Geom polygon = geos::polygon(ring);
    if (!polygon || area == 0.0)
        return std::nullopt;
    // A positive distance lies to the left: inside a counter-clockwise ring.
    const geos::Geom grown = geos::buffer_flat_mitre(polygon.get(), area > 0.0 ? -d : d, 8, _MITRE_LIMIT);
    if (!grown)
        return std::nullopt;
    std::vector<geos::Geom> parts = geos::explode_polygons(grown.get());
    const GEOSGeometry* largest = nullptr;
    double largest_area = 0.0;
    for (const geos::Geom& g : parts)
        if (const double a = geos::area(g.get()); a > largest_area) {
            largest = g.get();
            largest_area = a;
        }
    if (!largest)
        return std::nullopt;
    Polyline out = geos::exterior_ring(largest);
    if (out.size() > 1 && _dist_sq(out.front(), out.back()) <= _WORLD_TOL * _WORLD_TOL)
        out.pop_back();
    if (out.size() < 3)
        return std::nullopt;
    if ((signed_area(out) > 0.0) != (area > 0.0))
        std::reverse(out.begin(), out.end());
    std::size_t first = 0;
    for (std::size_t k = 1; k < out.size(); ++k)
        if (_dist_sq(out[k], ring.front()) < _dist_sq(out[first], ring.front()))
            first = k;
    std::rotate(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    return out;
}

// A line whose ends meet (within the world tolerance) is a ring: offset as one, closed
// again on the copy's first vertex. GEOS's curve of such a line is not closed.
std::optional<Polyline> offset_coinciding_ends(const Polyline& points, double d)
{
    Polyline ring(points.begin(), points.end() - 1);
    std::optional<Polyline> out = _offset_closed_polygon_vertex(ring, d);
    if (!out)
        out = buffered_ring(_simplify_ring(ring), d);
    if (!out || out->size() < 3)
        return std::nullopt;
    out->push_back(out->front());
    return out;
}

bool ends_coincide(const Polyline& points)
{
    return points.size() >= 4 && _dist_sq(points.front(), points.back()) <= _WORLD_TOL * _WORLD_TOL;
}

} // namespace

double _round_distance_01(double v) { return std::nearbyint(v * 10.0) / 10.0; }

double _signed_dist_point_segment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len2 = dot(ab, ab);
    if (len2 < 1e-18)
        return norm(p - a);
    const double t = std::clamp(dot(p - a, ab) / len2, 0.0, 1.0);
    const double dist = norm(p - (a + t * ab));
    return cross(ab, p - a) >= 0.0 ? dist : -dist;
}

double signed_distance_to_spec(const BoundarySpec& spec, QPointF p)
{
    std::optional<double> best;
    const auto consider = [&](QPointF a, QPointF b) {
        const double d = _signed_dist_point_segment(p, a, b);
        if (!best || std::abs(d) < std::abs(*best))
            best = d;
    };
    switch (spec.kind) {
    case BoundarySpec::Kind::segment:
        consider(spec.a, spec.b);
        break;
    case BoundarySpec::Kind::polyline:
        if (spec.points.size() >= 2) {
            for (std::size_t i = 0; i + 1 < spec.points.size(); ++i)
                consider(spec.points[i], spec.points[i + 1]);
            if (spec.closed)
                consider(spec.points.back(), spec.points.front());
        }
        break;
    case BoundarySpec::Kind::circle:
    case BoundarySpec::Kind::arc:
        best = norm(p - QPointF(spec.cx, spec.cy)) - spec.r;
        break;
    }
    if (!best || !std::isfinite(*best))
        return 0.0;
    const double sign = *best >= 0.0 ? 1.0 : -1.0;
    return sign * _round_distance_01(std::abs(*best));
}

std::pair<QPointF, QPointF> _offset_segment(QPointF a, QPointF b, double d)
{
    const QPointF ab = b - a;
    const double len = norm(ab);
    if (len < 1e-9)
        return {a, b};
    QPointF n(-ab.y() / len, ab.x() / len);
    if (d < 0.0)
        n = -n;
    const QPointF shift = n * std::abs(d);
    return {a + shift, b + shift};
}

Polyline _simplify_ring(const Polyline& ring)
{
    Polyline pts;
    for (const QPointF& p : ring)
        if (pts.empty() || _dist_sq(p, pts.back()) > _WORLD_TOL * _WORLD_TOL)
            pts.push_back(p);
    while (pts.size() > 1 && _dist_sq(pts.front(), pts.back()) <= _WORLD_TOL * _WORLD_TOL)
        pts.pop_back();
    // Straightness does not depend on which other straight-through vertices go, so one
    // pass over the original neighbours finds them all.
    if (pts.size() < 3)
        return pts;
    Polyline kept;
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i)
        if (!is_straight_through(pts[(i + n - 1) % n], pts[i], pts[(i + 1) % n]))
            kept.push_back(pts[i]);
    return kept;
}

std::optional<Polyline> _offset_closed_polygon_vertex(const Polyline& points, double d)
{
    if (points.size() < 3 || !std::isfinite(d))
        return std::nullopt;
    if (std::abs(d) < _ZERO_DISTANCE)
        return points;
    const Polyline src = _simplify_ring(points);
    const std::size_t n = src.size();
    if (n < 3 || !all_finite(src))
        return std::nullopt;
    std::vector<std::pair<QPointF, QPointF>> edges;
    edges.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        edges.push_back(_offset_segment(src[i], src[(i + 1) % n], d));
    Polyline out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& prev = edges[(i + n - 1) % n];
        const std::optional<QPointF> corner =
            _line_line_intersection(prev.first, prev.second, edges[i].first, edges[i].second);
        if (!corner)
            return std::nullopt;
        out.push_back(*corner);
    }
    const double area = signed_area(out);
    if (!(std::abs(area) >= 1e-10) || (area > 0.0) != (signed_area(src) > 0.0) || !edges_keep_direction(src, out))
        return std::nullopt;
    const geos::Geom polygon = geos::polygon(out);
    if (!polygon || !geos::is_valid(polygon.get()))
        return std::nullopt;
    return out;
}

std::optional<Polyline> _offset_open_curve(const Polyline& points, bool closed, double d, double simplify_tolerance)
{
    if (points.size() < 2 || std::abs(d) < _ZERO_DISTANCE)
        return points;
    Polyline line = points;
    if (closed && line.size() >= 3 && line.back() != line.front())
        line.push_back(line.front());
    geos::Geom g = geos::line_string(line);
    if (g && simplify_tolerance > 0.0)
        if (geos::Geom simple = geos::simplify(g.get(), simplify_tolerance); simple && !geos::is_empty(simple.get()))
            g = std::move(simple);
    const geos::Geom curve = g ? geos::offset_curve_mitre(g.get(), d, 8, _MITRE_LIMIT) : nullptr;
    if (!curve || geos::is_empty(curve.get()))
        return std::nullopt;
    std::vector<Polyline> parts = geos::line_strings(curve.get());
    if (parts.empty())
        return std::nullopt;
    std::size_t longest = 0;
    double longest_len = -1.0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const double len = polyline_length(parts[i]);
        if (len > longest_len) {
            longest = i;
            longest_len = len;
        }
    }
    Polyline out = std::move(parts[longest]);
    if (closed && out.size() >= 2 && _dist_sq(out.back(), out.front()) <= _WORLD_TOL * _WORLD_TOL)
        out.pop_back();
    if (!closed)
        out = clip_to_end_normals(points, std::move(out), d, simplify_tolerance);
    if (out.size() < 2)
        return std::nullopt;
    return out;
}

std::optional<BoundarySpec> offset_geometry_spec(const BoundarySpec& spec, double d, double open_tolerance)
{
    if (!std::isfinite(d))
        return std::nullopt;
    if (std::abs(d) < _ZERO_DISTANCE)
        return spec;
    switch (spec.kind) {
    case BoundarySpec::Kind::segment: {
        const auto [a, b] = _offset_segment(spec.a, spec.b, d);
        return BoundarySpec::segment(a, b);
    }
    case BoundarySpec::Kind::circle:
    case BoundarySpec::Kind::arc: {
        if (!(spec.r + d > edit_trim::_EPS))
            return std::nullopt;
        BoundarySpec out = spec;
        out.r = spec.r + d;
        return out;
    }
    case BoundarySpec::Kind::polyline: {
        std::optional<Polyline> pts;
        if (spec.closed && spec.points.size() >= 3) {
            const auto [ring, stripped] = edit_trim::_strip_closing_duplicate(spec.points);
            pts = _offset_closed_polygon_vertex(ring.size() >= 3 ? ring : spec.points, d);
        } else if (!spec.closed && ends_coincide(spec.points)) {
            pts = offset_coinciding_ends(spec.points, d);
        } else {
            pts = _offset_open_curve(spec.points, spec.closed, d, open_tolerance);
        }
        if (!pts || pts->empty())
            return std::nullopt;
        return BoundarySpec::polyline(std::move(*pts), spec.closed);
    }
    }
    return std::nullopt;
}

std::optional<Polyline> spec_to_scene_polyline_points(const BoundarySpec& spec)
{
    switch (spec.kind) {
    case BoundarySpec::Kind::segment:
        return Polyline{spec.a, spec.b};
    case BoundarySpec::Kind::polyline:
        return spec.points;
    case BoundarySpec::Kind::circle:
        return edit_trim::_build_arc_points(spec.cx, spec.cy, spec.r, 0.0, 360.0);
    case BoundarySpec::Kind::arc:
        return edit_trim::_build_arc_points(spec.cx, spec.cy, spec.r, spec.start_deg, spec.end_deg);
    }
    return std::nullopt;
}

} // namespace edit_offset
