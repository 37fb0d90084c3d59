/*
 * Finds where segments and arcs meet a trim boundary and cuts an arc there. A spec first becomes a
 * chain of points; crossings are then computed on the true circle or arc where the spec has one,
 * and on the chain edges otherwise. The raw crossing templates take the edge loop as a parameter,
 * so the plain functions, which visit every edge, and BoundaryIndex, which visits only nearby
 * ones, run the same tests in the same edge order, and merging comes last. Arcs are handled
 * through a parameter from 0 at the start angle to 1 at the end angle: crossings and click are
 * turned into parameters, compared, and turned back into degrees. BoundaryIndex boxes the edges
 * once in its constructor and only reads them afterwards.
 */
#include "geometry/trim_primitives.h"

#include "canvas/element_geometry.h"
#include "geometry/plan_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace edit_trim {

namespace {

// Degrees per radian: multiply to get degrees, divide to get radians.
constexpr double kDeg = 180.0 / M_PI;

QPointF arc_point(double cx, double cy, double r, double deg)
{
    const double a = deg / kDeg;
    return QPointF(cx + r * std::cos(a), cy + r * std::sin(a));
}

// The result lies in -180 to 180, not 0 to 360; the arc tests normalize differences of angles, so
// callers need not shift it.
double angle_of(QPointF p, double cx, double cy) { return std::atan2(p.y() - cy, p.x() - cx) * kDeg; }

// Sorted values without each one within `tol` of the value kept before it.
std::vector<double> sorted_merged(std::vector<double> ts, double tol)
{
    // Sorting must come first, because each value is compared only with the last one kept. With
    // tol 1e-4 the values 0, 0.00006 and 0.00012 give 0 and 0.00012: the middle one is dropped and
    // does not pull the third along.
    std::stable_sort(ts.begin(), ts.end());
    std::vector<double> out;
    for (double t : ts)
        if (out.empty() || std::abs(t - out.back()) >= tol)
            out.push_back(t);
    return out;
}

// Squared distance from p to segment a-b (a degenerate segment counts as its start).
double seg_dist_sq(QPointF p, QPointF a, QPointF b) { return _dist_sq(p, nearest_on_edge(p, a, b).value_or(a)); }

// Every chain edge, in order, for the plain tests.
struct AllEdges {
    const Polyline& chain;
    template <typename Visit>
    void operator()(Visit visit) const
    {
        // Written as i + 1 < size so that an empty chain does not wrap the unsigned count.
        for (std::size_t i = 0; i + 1 < chain.size(); ++i)
            visit(i);
    }
};

// The crossings of a-b with the chain edges that `each_edge` visits (in edge order).
template <typename EachEdge>
Polyline chain_crossings_raw(QPointF a, QPointF b, const Polyline& chain, EachEdge each_edge)
{
    Polyline out;
    each_edge([&](std::size_t i) {
        // A crossing at a shared chain vertex is found by both edges and enters twice; the callers
        // that need single points merge the list afterwards.
        if (std::optional<QPointF> x = _segment_segment_intersection_open(a, b, chain[i], chain[i + 1]))
            out.push_back(*x);
    });
    return out;
}

// The crossings of a-b with the boundary before merging: the circle points on the
// segment (on the arc for arcs); for an arc that misses the segment, the chain crossings.
template <typename EachEdge>
Polyline boundary_crossings_raw(QPointF a, QPointF b, const Polyline& chain, const BoundarySpec* spec,
                                EachEdge each_edge)
{
    if (!spec || spec->is(BoundarySpec::Kind::segment) || spec->is(BoundarySpec::Kind::polyline))
        return chain_crossings_raw(a, b, chain, each_edge);
    // At least 0.002, much wider than the default 1e-5 of the point test. A segment shorter than
    // this gets no crossing with a circle or arc, since _point_on_open_segment refuses it.
    const double tol = _segment_tol_from_endpoints(a, b);
    Polyline out;
    for (const QPointF& p : _finite_segment_circle_intersections(a, b, spec->cx, spec->cy, spec->r)) {
        if (!_point_on_open_segment(p, a, b, tol))
            continue;
        // The roots belong to the full circle, so for an arc those outside its sweep have to go.
        if (spec->is(BoundarySpec::Kind::arc) &&
            !_phi_on_arc_deg(angle_of(p, spec->cx, spec->cy), spec->start_deg, spec->end_deg))
            continue;
        out.push_back(p);
    }
    // An edge the true arc crosses takes that crossing alone: the drawn chords beside it
    // would add a stray one a few centimetres off.
    if (spec->is(BoundarySpec::Kind::arc) && out.empty())
        for (const QPointF& p : chain_crossings_raw(a, b, chain, each_edge))
            if (_point_on_open_segment(p, a, b, tol))
                out.push_back(p);
    return out;
}

// The arc parameter of a direction that lies on the arc, from its angle.
double arc_t_of_angle(double phi, double s, double e)
{
    const double span = e - s;
    // Guards the division by the span below.
    if (std::abs(span) < 1e-12)
        return 0.0;
    // Measured from the start in the arc's own direction. For a clockwise arc from 90 to 0 and phi
    // 60 the offset is 30 and t is 30 / 90, a third of the way.
    const double off = span > 0 ? _normalize_angle_deg(phi - s) : _normalize_angle_deg(s - phi);
    double t = off / std::abs(span);
    if (std::abs(span) < 0.002) // a sliver: whichever end is nearer
        t = _normalize_angle_deg(phi - s) < _normalize_angle_deg(phi - e) ? 0.0 : 1.0;
    // The arc test accepts angles slightly past the far end: on an arc from 0 to 90, phi 90.001
    // gives a t just above 1, which becomes 1.
    return std::clamp(t, 0.0, 1.0);
}

} // namespace

std::optional<Polyline> trim_boundary_chain_world(const BoundarySpec* spec)
{
    if (!spec)
        return std::nullopt;
    switch (spec->kind) {
    case BoundarySpec::Kind::segment:
        if (!finite_xy(spec->a) || !finite_xy(spec->b))
            return std::nullopt;
        return Polyline{spec->a, spec->b};
    case BoundarySpec::Kind::polyline: {
        if (spec->points.size() < 2)
            return std::nullopt;
        Polyline pts = spec->points;
        // The limit is a squared distance, so a ring whose last point lies within 1e-5 of its
        // first counts as already closed and gets no extra zero-length edge. Two points stay a
        // single edge even when marked closed.
        if (spec->closed && pts.size() >= 3 && _dist_sq(pts.back(), pts.front()) > 1e-10)
            pts.push_back(pts.front());
        return pts;
    }
    case BoundarySpec::Kind::arc:
    case BoundarySpec::Kind::circle: {
        const bool arc = spec->is(BoundarySpec::Kind::arc);
        // The negated comparison also refuses a NaN radius, which r <= _EPS would let through.
        if (!(spec->r > _EPS) || !std::isfinite(spec->r) || !std::isfinite(spec->cx) || !std::isfinite(spec->cy))
            return std::nullopt;
        if (arc && (!std::isfinite(spec->start_deg) || !std::isfinite(spec->end_deg)))
            return std::nullopt;
        // A circle is sampled as an arc from 0 to 360 degrees, so it needs no closing step of its
        // own.
        return _build_arc_points(spec->cx, spec->cy, spec->r, arc ? spec->start_deg : 0.0,
                                 arc ? spec->end_deg : 360.0);
    }
    }
    return std::nullopt;
}

std::optional<std::pair<Polyline, bool>> trim_boundary_overlay_chain(const BoundarySpec& spec)
{
    std::optional<Polyline> chain = trim_boundary_chain_world(&spec);
    if (!chain)
        return std::nullopt;
    const bool closed = spec.is(BoundarySpec::Kind::circle) || (spec.is(BoundarySpec::Kind::polyline) && spec.closed);
    return std::make_pair(std::move(*chain), closed);
}

std::optional<InsideTest> closed_trim_inside_predicate(const BoundarySpec* spec)
{
    if (!spec)
        return std::nullopt;
    if (spec->is(BoundarySpec::Kind::circle)) {
        // Copied into the test, so the returned function does not depend on the spec staying
        // alive.
        const double cx = spec->cx, cy = spec->cy, r = spec->r;
        // Taken off the squared radius, this keeps points on the outline from counting as inside.
        // At r = 100 it is 0.001, which moves the limit inward by about 0.001 / 200 = 0.000005;
        // the shift is about the same for every radius from 1 up.
        const double tol = std::max(1e-5 * std::max(r, 1.0), 1e-5);
        return InsideTest([=](double e, double n) {
            const double dx = e - cx, dy = n - cy;
            return dx * dx + dy * dy < r * r - tol;
        });
    }
    if (spec->is(BoundarySpec::Kind::polyline) && spec->closed) {
        Polyline ring;
        // Points that are not finite are left out before counting, so a ring needs three usable
        // points. The function returned below owns this filtered ring.
        for (const QPointF& p : spec->points)
            if (finite_xy(p))
                ring.push_back(p);
        if (ring.size() < 3)
            return std::nullopt;
        return InsideTest([ring = std::move(ring)](double e, double n) { return point_in_poly_xy(e, n, ring); });
    }
    return std::nullopt;
}

std::optional<QPointF> nearest_on_edge(QPointF p, QPointF a, QPointF b)
{
    const QPointF v = b - a;
    const double l2 = v.x() * v.x() + v.y() * v.y();
    // Compares the squared length, and so keeps the division below away from zero.
    if (l2 < _EPS)
        return std::nullopt;
    // The clamp turns a foot beyond an end into that end: for a = (0, 0), b = (10, 0) and p = (12,
    // 3), t is 1.2, becomes 1 and gives (10, 0).
    const double t = std::clamp(((p.x() - a.x()) * v.x() + (p.y() - a.y()) * v.y()) / l2, 0.0, 1.0);
    return a + v * t;
}

bool _point_on_open_segment(QPointF p, QPointF a, QPointF b, double tol)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double l2 = dx * dx + dy * dy;
    if (l2 < tol * tol)
        return false;
    // The slack along the segment is a share of its length, not a distance: with tol 1e-5 a
    // segment of 1000 accepts points up to 0.01 past an end. Across the segment the limit is the
    // fixed 2 tol tested below.
    const double t = ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / l2;
    if (t < -tol || t > 1.0 + tol)
        return false;
    const QPointF foot(a.x() + t * dx, a.y() + t * dy);
    return std::sqrt(_dist_sq(p, foot)) <= 2.0 * tol;
}

std::optional<QPointF> _segment_segment_intersection_open(QPointF p1, QPointF p2, QPointF p3, QPointF p4)
{
    // The line-crossing formula in coordinates relative to p1: at survey coordinates its
    // products of raw coordinates lose centimetres to cancellation.
    const double x1 = 0.0, y1 = 0.0, x2 = p2.x() - p1.x(), y2 = p2.y() - p1.y();
    const double x3 = p3.x() - p1.x(), y3 = p3.y() - p1.y(), x4 = p4.x() - p1.x(), y4 = p4.y() - p1.y();
    // The cross product of the two directions, so it shrinks with the lengths as well as with the
    // angle: very short pairs are refused like parallel ones. The negated test below also catches
    // NaN.
    const double den = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (!(std::abs(den) >= 1e-9))
        return std::nullopt;
    // With p1 as origin c12 is zero, so the crossing is p1 plus (x2, y2) * c34 / den. For p1 = (0,
    // 0), p2 = (10, 0), p3 = (4, -1), p4 = (4, 1), den is 20 and c34 is 8, giving x = 10 * 8 / 20
    // = 4.
    const double c12 = x1 * y2 - y1 * x2, c34 = x3 * y4 - y3 * x4;
    const QPointF x = p1 + QPointF((c12 * (x3 - x4) - (x1 - x2) * c34) / den, (c12 * (y3 - y4) - (y1 - y2) * c34) / den);
    // The formula crosses the endless lines; only these two tests limit the point to both
    // segments.
    if (_point_on_open_segment(x, p1, p2) && _point_on_open_segment(x, p3, p4))
        return x;
    return std::nullopt;
}

Polyline _dedupe_xy_points(const Polyline& pts, double tol)
{
    // Squared, to compare with _dist_sq. The default tol merges points up to 0.00002 apart.
    const double lim = (2.0 * tol) * (2.0 * tol);
    Polyline out;
    for (const QPointF& p : pts) {
        bool near = false;
        // Compares with every kept point, not just the last, because crossings arrive in chain
        // order and not along the segment. The cost grows with the square of the count, which
        // suits short lists.
        for (const QPointF& q : out)
            if (_dist_sq(p, q) <= lim) {
                near = true;
                break;
            }
        if (!near)
            out.push_back(p);
    }
    return out;
}

Polyline _finite_segment_circle_intersections(QPointF a, QPointF b, double cx, double cy, double r)
{
    const double fx = a.x() - cx, fy = a.y() - cy;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    // Coefficients of A t² + B t + C = 0 for the point a + t (b - a) at distance r from the
    // centre. For a = (-10, 0), b = (10, 0) and r = 5 around the origin, A = 400, B = -400 and C =
    // 75, so t is 0.25 and 0.75 and the points are (-5, 0) and (5, 0).
    const double A = dx * dx + dy * dy;
    if (!(A >= 1e-9))
        return {};
    const double B = 2.0 * (fx * dx + fy * dy);
    const double C = fx * fx + fy * fy - r * r;
    double disc = B * B - 4.0 * A * C;
    // Rounding can push a tangent slightly below zero; it is accepted here and raised to zero
    // next, so the square root stays real.
    if (!(disc >= -1e-10))
        return {};
    disc = std::max(disc, 0.0);
    const double sq = std::sqrt(disc);
    Polyline out;
    // A is positive, so the smaller root comes first and the points run from a to b.
    for (const double t : {(-B - sq) / (2.0 * A), (-B + sq) / (2.0 * A)})
        if (t >= -1e-5 && t <= 1.0 + 1e-5)
            out.emplace_back(a.x() + t * dx, a.y() + t * dy);
    // The two equal roots of a tangent become one point here.
    return _dedupe_xy_points(out);
}

Polyline _intersect_open_segment_with_chain(QPointF a, QPointF b, const Polyline& chain)
{
    return _dedupe_xy_points(chain_crossings_raw(a, b, chain, AllEdges{chain}));
}

// The fixed 0.002 holds until coordinates pass 20 million; beyond that the tolerance grows with
// them.
double _segment_tol_from_endpoints(QPointF a, QPointF b) { return std::max(0.002, magnitude_of(a, b) * 1e-10); }

Polyline _intersect_open_segment_with_trim_boundary(QPointF a, QPointF b, const Polyline& chain,
                                                    const BoundarySpec* spec)
{
    // BoundaryIndex::crossings must return this same list, so a change to the tests or their
    // tolerances also has to fit the box margins there.
    return _dedupe_xy_points(boundary_crossings_raw(a, b, chain, spec, AllEdges{chain}));
}

double _normalize_angle_deg(double angle) { return element_geometry::normalize_angle_deg(angle); }

double _ccw_span_deg(double s, double e)
{
    const double d = _normalize_angle_deg(e - s);
    // A sweep of zero is read as a full turn, so equal start and end angles mean a whole circle
    // rather than nothing.
    return d > 1e-9 ? d : 360.0;
}

bool _phi_on_ccw_arc(double phi, double s, double e) { return _normalize_angle_deg(phi - s) <= _ccw_span_deg(s, e) + 0.01; }

bool _phi_on_arc_deg(double phi, double s, double e, double tol)
{
    const double span = e - s;
    // A full turn takes every angle, whatever its start.
    if (std::abs(span) >= 360.0 - tol)
        return true;
    if (std::abs(span) < tol) {
        // A sliver: near either end, on either side of it.
        const auto near = [&](double end) {
            // The shorter way round to the end, so 359.9 counts as 0.1 away from 0. With the
            // default tol the sliver accepts 0.16 degrees on each side.
            const double d = _normalize_angle_deg(phi - end);
            return std::min(d, 360.0 - d) < 80.0 * tol;
        };
        return near(s) || near(e);
    }
    // Works across zero: from 350 to 370, phi 5 is 15 degrees past the start, within the sweep of
    // 20.
    if (span > 0)
        return _normalize_angle_deg(phi - s) <= span + tol;
    return _normalize_angle_deg(s - phi) <= -span + tol;
}

// Linear in the raw angles, so a clockwise arc (e below s) needs no case of its own and the result
// may lie outside 0 to 360.
double _arc_angle_at_t(double s, double e, double t) { return s + t * (e - s); }

double _closest_t_on_arc(double cx, double cy, double r, double s, double e, double px, double py, int steps)
{
    // Keeps the division by steps valid for zero or negative input.
    steps = std::max(steps, 1);
    const QPointF p(px, py);
    double best_t = 0.0, best = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double d = _dist_sq(arc_point(cx, cy, r, _arc_angle_at_t(s, e, t)), p);
        if (d < best) {
            best = d;
            best_t = t;
        }
    }
    return best_t;
}

Polyline _build_arc_points(double cx, double cy, double r, double s, double e)
{
    return element_geometry::build_arc_points(cx, cy, r, s, e);
}

Polyline _sample_arc_points(double cx, double cy, double r, double s, double e)
{
    // A sweep of 90 gives 19 steps, one of 10 is raised to 8, and sweeps from 475 up stay at 96.
    const int steps = std::max(8, std::min(96, static_cast<int>(std::abs(e - s) / 5.0) + 1));
    Polyline out;
    out.reserve(static_cast<std::size_t>(steps) + 1);
    for (int i = 0; i <= steps; ++i)
        out.push_back(arc_point(cx, cy, r, s + (e - s) * i / steps));
    return out;
}

std::vector<double> _arc_boundary_intersection_ts(double cx, double cy, double r, double s, double e,
                                                  const Polyline& chain)
{
    // Crossings are accepted by their angle on the arc and enter with their exact
    // parameter, so the cut lies on the true crossing.
    std::vector<double> ts;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        for (const QPointF& p : _finite_segment_circle_intersections(chain[i], chain[i + 1], cx, cy, r)) {
            const double phi = angle_of(p, cx, cy);
            if (_phi_on_arc_deg(phi, s, e))
                ts.push_back(arc_t_of_angle(phi, s, e));
        }
    // Neighbouring chain edges both report a crossing at their shared vertex; the merge leaves one
    // parameter for it.
    if (!ts.empty())
        return sorted_merged(std::move(ts), 1e-4);
    // Only without an exact crossing. The chords run slightly inside the true arc, so a chain that
    // ends just short of it from within can still cross one.
    return _snap_arc_boundary_intersection_ts(cx, cy, r, s, e, chain);
}

std::vector<double> _snap_arc_boundary_intersection_ts(double cx, double cy, double r, double s, double e,
                                                       const Polyline& chain, int samples)
{
    samples = std::max(samples, 1);
    std::vector<double> ts;
    double prev_t = 0.0;
    QPointF prev = arc_point(cx, cy, r, s);
    for (int i = 1; i <= samples; ++i) {
        const double t = static_cast<double>(i) / samples;
        const QPointF cur = arc_point(cx, cy, r, _arc_angle_at_t(s, e, t));
        // The first chain edge that crosses the chord ends the search, so each step adds at most
        // one parameter.
        for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
            const std::optional<QPointF> x = _segment_segment_intersection_open(prev, cur, chain[k], chain[k + 1]);
            if (!x)
                continue;
            const double d1 = std::sqrt(_dist_sq(prev, *x)), d2 = std::sqrt(_dist_sq(*x, cur));
            // Splits the step in proportion to the distances along the chord: with d1 = 1 and d2 =
            // 3 the parameter lies a quarter of the way from prev_t to t. The lower limit of 1e-9
            // avoids dividing by zero when both are zero.
            ts.push_back(prev_t + d1 / std::max(d1 + d2, 1e-9) * (t - prev_t));
            break;
        }
        prev = cur;
        prev_t = t;
    }
    return sorted_merged(std::move(ts), 1e-4);
}

std::optional<ArcDegrees> _trim_arc_degrees_world(double cx, double cy, double r, double s, double e,
                                                  const Polyline& chain, QPointF click)
{
    const std::vector<double> ts = _arc_boundary_intersection_ts(cx, cy, r, s, e, chain);
    if (ts.empty())
        return std::nullopt;
    // One of 97 evenly spaced samples, so the click's position is only as fine as 1/96 of the
    // sweep.
    const double tc = _closest_t_on_arc(cx, cy, r, s, e, click.x(), click.y());
    std::optional<double> cut;
    for (double t : ts) {
        const double d = std::abs(t - tc);
        // A crossing this close to the click's sample does not tell which side was clicked, so it
        // cannot be the cut.
        if (d < 0.001)
            continue;
        // The strict comparison keeps the smaller parameter when two crossings are equally far.
        if (!cut || d < std::abs(*cut - tc))
            cut = t;
    }
    if (!cut)
        return std::nullopt;
    double ns = s, ne = e;
    // One cut only, even with crossings on both sides. With crossings at 0.2 and 0.6 and a click
    // at 0.5, the cut is 0.6 and the whole part before it goes, past 0.2 as well; an arc from 0 to
    // 90 then keeps 54 to 90.
    if (tc < *cut)
        ns = _arc_angle_at_t(s, e, *cut);
    else
        ne = _arc_angle_at_t(s, e, *cut);
    if (std::abs(ne - ns) < 1e-4)
        return std::nullopt;
    return ArcDegrees{cx, cy, r, ns, ne};
}

// --- BoundaryIndex ---

BoundaryIndex::BoundaryIndex(const Polyline& chain, const BoundarySpec* spec) : chain_(chain), spec_(spec)
{
    // With no edge the box list stays empty, which the queries check before they use all_. The
    // index keeps a reference to the chain and the spec's pointer, so both must outlive it, and
    // the chain must not change, or the boxes no longer match.
    if (chain.size() < 2)
        return;
    edge_boxes_.reserve(chain.size() - 1);
    // Room for rounding at large coordinates: 0.005 at 5 million.
    const double tiny = magnitude_of(chain) * 1e-9;
    // Starts inside out, so the first edge box replaces every side.
    all_ = Box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
               -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        const QPointF p = chain[i], q = chain[i + 1];
        // A crossing lies within this of the edge: parameter margin 1e-5 of its length
        // plus a distance of 2e-5.
        const double g = 1e-5 * (std::sqrt(_dist_sq(p, q)) + 2.0) + tiny;
        const Box b{std::min(p.x(), q.x()) - g, std::min(p.y(), q.y()) - g, std::max(p.x(), q.x()) + g,
                    std::max(p.y(), q.y()) + g};
        // Pushed for every edge without exception, so a box's position is also its edge's index in
        // the chain.
        edge_boxes_.push_back(b);
        all_ = Box{std::min(all_.x0, b.x0), std::min(all_.y0, b.y0), std::max(all_.x1, b.x1), std::max(all_.y1, b.y1)};
    }
    // Has to follow the loop, since the cell size comes from the finished all_.
    build_grid();
}

void BoundaryIndex::build_grid()
{
    // Long chains only: about one edge per cell, at most 1024 cells a side.
    const std::size_t n = edge_boxes_.size();
    // Short chains leave cells_ empty, which tells edges_near to scan the boxes one by one.
    if (n <= 32)
        return;
    // The root of the edge count gives about as many cells as edges: 10000 edges make a grid of
    // 100 by 100.
    const int side = static_cast<int>(std::clamp(std::sqrt(static_cast<double>(n)), 1.0, 1024.0));
    cols_ = rows_ = side;
    cw_ = std::max((all_.x1 - all_.x0) / cols_, 1e-9);
    ch_ = std::max((all_.y1 - all_.y0) / rows_, 1e-9);
    cells_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), {});
    for (std::size_t i = 0; i < n; ++i) {
        // An edge is listed in every cell its box touches, so a query over several cells can meet
        // it repeatedly.
        const CellRange r = cells_of(edge_boxes_[i]);
        for (int cy = r.y0; cy <= r.y1; ++cy)
            for (int cx = r.x0; cx <= r.x1; ++cx)
                cells_[static_cast<std::size_t>(cy) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(cx)]
                    .push_back(static_cast<std::uint32_t>(i));
    }
}

BoundaryIndex::CellRange BoundaryIndex::cells_of(const Box& b) const
{
    // Clamped before the cast, so far-off values convert safely to int and land in a border cell.
    // Edges and queries go through this same mapping, which is why two overlapping boxes always
    // share a cell.
    const auto clamp_cell = [](double v, int n) { return static_cast<int>(std::clamp(std::floor(v), 0.0, n - 1.0)); };
    return CellRange{clamp_cell((b.x0 - all_.x0) / cw_, cols_), clamp_cell((b.y0 - all_.y0) / ch_, rows_),
                     clamp_cell((b.x1 - all_.x0) / cw_, cols_), clamp_cell((b.y1 - all_.y0) / ch_, rows_)};
}

std::vector<std::size_t> BoundaryIndex::edges_near(const Box& q) const
{
    std::vector<std::size_t> out;
    if (edge_boxes_.empty() || !overlaps(q, all_))
        return out;
    if (cells_.empty()) {
        for (std::size_t i = 0; i < edge_boxes_.size(); ++i)
            if (overlaps(q, edge_boxes_[i]))
                out.push_back(i);
        return out;
    }
    // Sharing a cell does not mean touching, so each candidate's own box is tested again below.
    const CellRange r = cells_of(q);
    for (int cy = r.y0; cy <= r.y1; ++cy)
        for (int cx = r.x0; cx <= r.x1; ++cx)
            for (std::uint32_t i :
                 cells_[static_cast<std::size_t>(cy) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(cx)])
                if (overlaps(q, edge_boxes_[i]))
                    out.push_back(i);
    // Edge order, each once: the tests' first-found rules depend on it.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::optional<std::pair<QPointF, std::size_t>> BoundaryIndex::closest_within(QPointF p, double d) const
{
    std::optional<std::pair<QPointF, std::size_t>> best;
    double best_d = d * d;
    for (std::size_t i : edges_near(Box{p.x() - d, p.y() - d, p.x() + d, p.y() + d})) {
        const std::optional<QPointF> q = nearest_on_edge(p, chain_[i], chain_[i + 1]);
        if (!q)
            continue;
        const double dd = _dist_sq(p, *q);
        // The second half lets in a first point at exactly d. After that only a strictly nearer
        // one replaces it, so the lowest edge index wins a tie; this relies on edges_near being
        // ascending.
        if (dd < best_d || (!best && dd <= best_d)) {
            best_d = dd;
            best = std::make_pair(*q, i);
        }
    }
    return best;
}

bool BoundaryIndex::any_edge_within(QPointF p, double d) const
{
    // Unlike closest_within, this counts a degenerate edge, through its start point.
    for (std::size_t i : edges_near(Box{p.x() - d, p.y() - d, p.x() + d, p.y() + d}))
        if (seg_dist_sq(p, chain_[i], chain_[i + 1]) <= d * d)
            return true;
    return false;
}

BoundaryIndex::Box BoundaryIndex::target_box(QPointF a, QPointF b)
{
    // The widest slack of the tests on the target side: the segment tolerance as a
    // parameter margin and twice it as a distance.
    const double m = magnitude_of(a, b);
    const double tol = std::max(0.002, m * 1e-10); // the segment tolerance
    // For a segment of length 100 at coordinates near 5 million: 0.002 * 102 + 0.005 = 0.209 on
    // each side. Widening the crossing tests without this margin would make the index miss
    // crossings that the plain function finds.
    const double g = tol * (std::sqrt(_dist_sq(a, b)) + 2.0) + m * 1e-9;
    return Box{std::min(a.x(), b.x()) - g, std::min(a.y(), b.y()) - g, std::max(a.x(), b.x()) + g,
               std::max(a.y(), b.y()) + g};
}

bool BoundaryIndex::overlaps(const Box& p, const Box& q)
{
    // Boxes that only touch count as overlapping, so nothing at the very limit is skipped.
    return !(p.x1 < q.x0 || p.x0 > q.x1 || p.y1 < q.y0 || p.y0 > q.y1);
}

Polyline BoundaryIndex::raw_crossings(QPointF a, QPointF b) const
{
    if (spec_ && spec_->is(BoundarySpec::Kind::circle)) // the true circle alone, no chain edges
        return boundary_crossings_raw(a, b, chain_, spec_, [](auto) {});
    const Box t = target_box(a, b);
    const bool near = !edge_boxes_.empty() && overlaps(t, all_);
    const bool round = spec_ && spec_->is(BoundarySpec::Kind::arc);
    // An arc is tested even with no edge nearby, because it bulges beyond its chords: at radius
    // 100 with steps of 5 degrees by about 0.095, where a segment can cross it without reaching an
    // edge box.
    if (!near && !round)
        return {};
    return boundary_crossings_raw(a, b, chain_, spec_, [&](auto visit) { for_edges_near(t, visit); });
}

Polyline BoundaryIndex::crossings(QPointF a, QPointF b) const
{
    Polyline raw = raw_crossings(a, b);
    // A single point or none needs no merging.
    return raw.size() < 2 ? raw : _dedupe_xy_points(raw);
}

bool BoundaryIndex::may_be_within(QPointF p, double d) const
{
    if (edge_boxes_.empty())
        return false;
    // Looks only at the box around the whole chain, so it is a cheap first filter: true does not
    // mean that an edge is near, which any_edge_within decides.
    return !(p.x() + d < all_.x0 || p.x() - d > all_.x1 || p.y() + d < all_.y0 || p.y() - d > all_.y1);
}

} // namespace edit_trim
