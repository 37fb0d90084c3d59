/*
 * Lengthens a segment, an open polyline or an arc until it meets a boundary, moving the end nearer
 * the click where a click is given. Lines cast a ray outwards from that end and take the first
 * hit; arcs intersect their own circle with the boundary and take the smallest angular step. The
 * boundary arrives as a chain of vertices plus an optional exact spec, and an arc or circle spec
 * replaces the chain when hits are sought. Every public function returns an empty result when
 * nothing can be extended, leaving the input as it was.
 */
#include "geometry/extend_geometry.h"

#include "geometry/trim_refine.h"

#include <algorithm>
#include <cmath>

namespace edit_trim {

namespace {

constexpr double TOL = _WORLD_TOL;
// Two hits or two ends closer than 4e-5 m are one.
constexpr double SAME_SQ = 16.0 * TOL * TOL;
constexpr double PI = 3.14159265358979323846;

double dot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }
double angle_deg(QPointF p, double cx, double cy) { return std::atan2(p.y() - cy, p.x() - cx) * 180.0 / PI; }
QPointF on_circle(double cx, double cy, double r, double deg)
{
    return {cx + r * std::cos(deg * PI / 180.0), cy + r * std::sin(deg * PI / 180.0)};
}
// Remainder in [0, 360).
double mod360(double a)
{
    // fmod keeps the sign of its first argument, so -30 stays -30 and needs the added turn to
    // become 330.
    const double m = std::fmod(a, 360.0);
    return m < 0.0 ? m + 360.0 : m;
}
// A null spec counts as not round, which sends the callers to the chain.
bool is_round(const BoundarySpec* spec)
{
    return spec && (spec->is(BoundarySpec::Kind::arc) || spec->is(BoundarySpec::Kind::circle));
}

// 0 to 2 points where two circles meet (touching circles give one).
Polyline circle_circle_intersections(double x1, double y1, double r1, double x2, double y2, double r2)
{
    const double dx = x2 - x1, dy = y2 - y1;
    const double d = std::hypot(dx, dy);
    // Rejects concentric circles, circles too far apart and one lying inside the other. The
    // negated test also catches a NaN distance.
    if (!(d > _EPS) || d > r1 + r2 + _EPS || d < std::abs(r1 - r2) - _EPS)
        return {};
    // a is the distance from the first centre, along the line of centres, to the common chord, and
    // h is half that chord. Two circles of radius 5 with centres 6 apart on the x axis give a = 3,
    // h = 4 and the points (3, 4) and (3, -4). The max keeps rounding at a touch from putting a
    // negative number under the root.
    const double a = (r1 * r1 - r2 * r2 + d * d) / (2.0 * d);
    const double h = std::sqrt(std::max(0.0, r1 * r1 - a * a));
    const QPointF mid(x1 + a * dx / d, y1 + a * dy / d);
    const QPointF off(-dy * h / d, dx * h / d);
    if (h <= _EPS)
        return {mid};
    return {mid + off, mid - off};
}

// Where the circle (cx, cy, r) meets the boundary: its exact circle or arc for those
// kinds, the chain's edges otherwise; neighbours closer than 4e-5 m merged.
Polyline circle_boundary_hits(double cx, double cy, double r, const Polyline& chain, const BoundarySpec* spec)
{
    Polyline raw;
    if (is_round(spec)) {
        for (const QPointF& p : circle_circle_intersections(cx, cy, r, spec->cx, spec->cy, spec->r))
            if (!spec->is(BoundarySpec::Kind::arc) ||
                _phi_on_arc_deg(angle_deg(p, spec->cx, spec->cy), spec->start_deg, spec->end_deg, 0.002))
                raw.push_back(p);
    } else {
        for (std::size_t i = 0; i + 1 < chain.size(); ++i)
            for (const QPointF& p : _finite_segment_circle_intersections(chain[i], chain[i + 1], cx, cy, r))
                raw.push_back(p);
    }
    // Each hit is compared with all those kept, so a crossing at a vertex shared by two edges
    // counts once, even where a closed chain ends on its first vertex.
    Polyline hits;
    for (const QPointF& p : raw)
        if (std::none_of(hits.begin(), hits.end(), [&](QPointF q) { return _dist_sq(p, q) < SAME_SQ; }))
            hits.push_back(p);
    return hits;
}

} // namespace

// Solves o + t*d = a + u*(b - a) with cross products. t counts lengths of d, not metres: from (0,
// 0) along (1, 0), the edge (5, -1) to (5, 1) gives t = 5 and u = 0.5.
std::optional<RayHit> _ray_segment_intersection(QPointF o, QPointF d, QPointF a, QPointF b)
{
    const QPointF s = b - a;
    const double den = d.x() * s.y() - d.y() * s.x();
    if (std::abs(den) < _EPS)
        return std::nullopt;
    const QPointF q = a - o;
    const double t = (q.x() * s.y() - q.y() * s.x()) / den;
    const double u = (q.x() * d.y() - q.y() * d.x()) / den;
    // A hit at the origin itself is skipped, so an end already on the boundary goes on to the next
    // crossing. The slack on u, a fraction of the edge, keeps a ray through a vertex from slipping
    // between two edges.
    if (!(t > TOL) || u < -TOL || u > 1.0 + TOL)
        return std::nullopt;
    return RayHit{t, o + t * d};
}

std::vector<RayHit> _ray_boundary_intersections(QPointF o, QPointF d, const Polyline& chain, const BoundarySpec* spec)
{
    const double dd = dot(d, d);
    if (dd < _EPS)
        return {};
    std::vector<RayHit> hits;
    if (is_round(spec)) {
        // A very long segment stands in for the ray, and projecting each hit on d recovers t in
        // the same unit as _ray_segment_intersection.
        for (const QPointF& p : _finite_segment_circle_intersections(o, o + 1e9 * d, spec->cx, spec->cy, spec->r)) {
            const double t = dot(p - o, d) / dd;
            if (!(t > TOL))
                continue;
            if (spec->is(BoundarySpec::Kind::arc) &&
                !_phi_on_arc_deg(angle_deg(p, spec->cx, spec->cy), spec->start_deg, spec->end_deg, 0.002))
                continue;
            hits.push_back({t, p});
        }
    }
    // A round boundary is met on its exact circle only: its drawn chords lie inside it.
    for (std::size_t i = 0; !is_round(spec) && i + 1 < chain.size(); ++i)
        if (const std::optional<RayHit> h = _ray_segment_intersection(o, d, chain[i], chain[i + 1]))
            hits.push_back(*h);
    // Sorting must come before the merge, which looks at the last kept hit alone. It also puts the
    // nearest crossing first, where _extend_segment_endpoint takes it.
    std::stable_sort(hits.begin(), hits.end(), [](const RayHit& x, const RayHit& y) { return x.t < y.t; });
    std::vector<RayHit> out;
    for (const RayHit& h : hits)
        if (out.empty() || _dist_sq(out.back().point, h.point) >= SAME_SQ)
            out.push_back(h);
    return out;
}

std::optional<std::pair<QPointF, QPointF>> _extend_segment_endpoint(QPointF a, QPointF b, bool extend_start,
                                                                    const Polyline& chain, const BoundarySpec* spec)
{
    // Coincident ends give no direction to extend in.
    if (_dist_sq(a, b) < TOL * TOL)
        return std::nullopt;
    const QPointF origin = extend_start ? a : b;
    // Points away from the fixed end, so hits behind the moving end have negative t and drop out.
    // The returned pair keeps the order (a, b) whichever end moved.
    const QPointF direction = extend_start ? a - b : b - a;
    const std::vector<RayHit> hits = _ray_boundary_intersections(origin, direction, chain, spec);
    if (hits.empty())
        return std::nullopt;
    if (extend_start)
        return std::make_pair(hits.front().point, b);
    return std::make_pair(a, hits.front().point);
}

std::optional<bool> _choose_polyline_end(const Polyline& points, QPointF click)
{
    if (points.size() < 2)
        return std::nullopt;
    // Equal distances choose the start.
    return _dist_sq(click, points.front()) <= _dist_sq(click, points.back());
}

std::optional<Polyline> _extend_polyline_points(const Polyline& raw, QPointF click, const Polyline& chain,
                                                const BoundarySpec* spec)
{
    Polyline pts;
    std::copy_if(raw.begin(), raw.end(), std::back_inserter(pts), finite_xy);
    // Coincident ends mean a closed path, which has no free end to extend. The size test also
    // guarantees that at_start holds a value below.
    if (pts.size() < 2 || _dist_sq(pts.front(), pts.back()) < SAME_SQ)
        return std::nullopt;
    const std::optional<bool> at_start = _choose_polyline_end(pts, click);
    const std::size_t n = pts.size();
    // The end segment alone sets the direction; the inner vertices stay as they are.
    const auto moved = *at_start ? _extend_segment_endpoint(pts[0], pts[1], true, chain, spec)
                                 : _extend_segment_endpoint(pts[n - 2], pts[n - 1], false, chain, spec);
    if (!moved)
        return std::nullopt;
    if (*at_start)
        pts.front() = moved->first;
    else
        pts.back() = moved->second;
    return pts;
}

namespace {

struct Candidate {
    bool found = false;
    double distance = 0.0;
};

// Keeps the smallest step above the tolerance. The caller passes degrees, so here TOL is 1e-5 of a
// degree, and a hit on the arc's own end is not a candidate.
void consider(Candidate& c, double distance)
{
    if (distance > TOL && (!c.found || distance < c.distance))
        c = {true, distance};
}

} // namespace

std::optional<ArcDegrees> _extend_arc_degrees_world(double cx, double cy, double r, double start, double end,
                                                    QPointF click, const Polyline& chain, const BoundarySpec* spec)
{
    const double span = end - start;
    // A zero span has no direction of travel, and the sign of the span decides ccw.
    if (!(r > TOL) || !(std::abs(span) >= 1e-9))
        return std::nullopt;
    const bool ccw = span > 0.0;
    const bool clicked_start =
        _dist_sq(click, on_circle(cx, cy, r, start)) <= _dist_sq(click, on_circle(cx, cy, r, end));
    const Polyline hits = circle_boundary_hits(cx, cy, r, chain, spec);
    if (hits.empty())
        return std::nullopt;
    Candidate back, ahead;
    for (const QPointF& p : hits) {
        const double h = angle_deg(p, cx, cy);
        // Both gaps are measured outwards from their end in the arc's own sense. For an arc from
        // 10 to 80 and a hit at 120, ahead is 40 and back is 250.
        consider(back, ccw ? mod360(start - h) : mod360(h - start));
        consider(ahead, ccw ? mod360(h - end) : mod360(end - h));
    }
    // Only the end nearer the click grows, as a line's does; the other end stays put.
    const bool move_start = clicked_start && back.found, move_end = !clicked_start && ahead.found;
    if (!move_start && !move_end)
        return std::nullopt;
    ArcDegrees out{cx, cy, r, start, end};
    // Angles are not brought back into 0 to 360, since that could flip the sign of the span and so
    // the direction. In the example above a click near the start gives -240 to 80, still
    // counter-clockwise.
    if (move_start)
        out.start_deg = ccw ? start - back.distance : start + back.distance;
    if (move_end)
        out.end_deg = ccw ? end + ahead.distance : end - ahead.distance;
    return out;
}

// Extends the sampled arc as a polyline, so the end runs straight along its last chord, then turns
// the new ends back into angles about the same centre.
std::optional<ArcDegrees> _extend_draw_arc_via_polyline(double cx, double cy, double r, double start, double end,
                                                        QPointF click, const Polyline& chain,
                                                        const BoundarySpec* spec)
{
    const Polyline samples = _build_arc_points(cx, cy, r, start, end);
    const std::optional<Polyline> grown = _extend_polyline_points(samples, click, chain, spec);
    if (!grown)
        return std::nullopt;
    const auto angles = _arc_angles_from_polyline_endpoints(cx, cy, start, end, grown->front(), grown->back());
    if (!angles)
        return std::nullopt;
    const bool at_start = *_choose_polyline_end(samples, click);
    const QPointF moved_end = on_circle(cx, cy, r, at_start ? angles->first : angles->second);
    // The straight run may meet the boundary off the circle, so the end is put back on the circle
    // and must still lie on the chain. The tolerance is 1e-4 m until coordinates pass 100,000; at
    // 6,000,000 it is 0.006 m.
    const double tol = std::max(1e-4, 1e-9 * magnitude_of({moved_end}));
    if (_min_dist_sq_point_to_chain(moved_end, chain) > tol * tol)
        return std::nullopt;
    return ArcDegrees{cx, cy, r, angles->first, angles->second};
}

} // namespace edit_trim
