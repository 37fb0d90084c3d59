/*
 * Turns the places where a target path meets a boundary into vertices of that path, and then
 * answers which edges lie on the clicked side. Refinement works upward: one edge is split at its
 * crossings, a pass joins the split edges into a new path, and passes repeat until a check finds
 * no crossing without a vertex near it. The side tests and the distance helpers work on plain
 * point lists and keep no state between calls. Full circles are trimmed directly by angle, while
 * drawn arcs and single segments go through the polyline trim and, for arcs, back to angles. The
 * functions that take a chain and a spec build a BoundaryIndex and pass it to their counterparts
 * that take an index.
 */
#include "geometry/trim_refine.h"

#include "geometry/trim_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace edit_trim {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDeg = 180.0 / M_PI;

// The result lies between -180 and 180 degrees, so callers add whole turns or normalize it before
// they compare angles.
double angle_of(QPointF p, double cx, double cy) { return std::atan2(p.y() - cy, p.x() - cx) * kDeg; }

// The fixed floor holds up to m = 1e6; beyond that the distance grows with the coordinates, as the
// rounding of doubles does. At m = 1e7 it is 4e-4.
double merge_distance(double m) { return std::max(4e-5, m * 4e-11); }

} // namespace

// Refinement of one target segment against a boundary index.
Polyline split_segment(QPointF a, QPointF b, const BoundaryIndex& index)
{
    const double m = magnitude_of(a, b);
    // A crossing can be this near to both ends only when a-b itself is shorter than twice this
    // distance, so the test below drops crossings on tiny segments. A crossing near just one end
    // stays a candidate.
    const double both_ends = std::max(1.2e-3, m * 8e-11);
    const double merge = merge_distance(m);
    struct Entry {
        double t;
        QPointF p;
    };
    std::vector<Entry> entries{{0.0, a}, {1.0, b}};
    for (const QPointF& x : index.raw_crossings(a, b)) {
        if (std::sqrt(_dist_sq(x, a)) < both_ends && std::sqrt(_dist_sq(x, b)) < both_ends)
            continue;
        // The crossing itself is stored, not its projection onto a-b. The clamp changes only the
        // sort key: a crossing at t = -5e-9 is sorted as 0 and so comes after a.
        const double t = _t_on_open_segment(x, a, b);
        if (t < -1e-8 || t > 1.0 + 1e-8)
            continue;
        entries.push_back({std::clamp(t, 0.0, 1.0), x});
    }
    // Equal parameters keep the entry order, so a and b come before their crossings.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& l, const Entry& r) { return l.t < r.t; });
    Polyline out;
    // Of points closer together than the merge distance, the first in order stays. A crossing just
    // before b therefore takes the place of b, while one clamped to t = 1 gives way to b.
    for (const Entry& e : entries)
        if (out.empty() || _dist_sq(e.p, out.back()) >= merge * merge)
            out.push_back(e.p);
    if (out.size() < 2)
        return {};
    return out;
}

namespace {

// Appends an edge's block, leaving out its first point when it repeats the last so far.
void append_block(Polyline& out, const QPointF* first, const QPointF* last)
{
    if (!out.empty()) {
        // The tolerance comes from the two points compared, by the same rule that split_segment
        // uses within an edge. Since consecutive edges share a vertex, this keeps the joint from
        // appearing twice.
        const double merge = merge_distance(magnitude_of(*first, out.back()));
        if (_dist_sq(*first, out.back()) < merge * merge)
            ++first;
    }
    out.insert(out.end(), first, last);
}

} // namespace

Polyline refine_pass(const Polyline& pts, bool closed, const BoundaryIndex& index)
{
    if (pts.size() < 2)
        return pts;
    Polyline out;
    out.reserve(pts.size() + 8);
    for_each_edge(pts, closed, [&](std::size_t, QPointF a, QPointF b) {
        // split_segment would lead to the same block here, because without crossings it returns
        // either a and b or nothing, and nothing is replaced by a and b below.
        if (index.raw_crossings(a, b).empty()) { // most edges: the block is the edge itself
            const QPointF edge[2] = {a, b};
            append_block(out, edge, edge + 2);
            return;
        }
        // An edge shorter than the merge distance comes back empty. Putting a and b in its place
        // keeps the path connected, and append_block then drops a if it repeats the last point.
        Polyline block = split_segment(a, b, index);
        if (block.size() < 2)
            block = {a, b};
        append_block(out, block.data(), block.data() + block.size());
    });
    return out;
}

namespace {

// The vertices of a path bucketed by cells of the completeness distance, so a crossing
// is compared with the vertices around it only.
class VertexGrid {
public:
    // The grid stores indices and a reference to the path, so the path must outlive the grid and
    // stay unchanged while it is in use. The cell size must be above zero, as coordinates are
    // divided by it.
    VertexGrid(const Polyline& pts, double cell) : pts_(pts), cell_(cell)
    {
        for (std::size_t i = 0; i < pts.size(); ++i)
            cells_[key(cell_of(pts[i].x()), cell_of(pts[i].y()))].push_back(i);
    }
    // Looks at the cell of p and its eight neighbours, which is enough only while d is not larger
    // than the cell size. With a larger d, a vertex two cells away could be missed.
    bool any_within(QPointF p, double d) const
    {
        const std::int64_t cx = cell_of(p.x()), cy = cell_of(p.y());
        for (std::int64_t i = cx - 1; i <= cx + 1; ++i)
            for (std::int64_t j = cy - 1; j <= cy + 1; ++j) {
                const auto it = cells_.find(key(i, j));
                if (it == cells_.end())
                    continue;
                for (std::size_t k : it->second)
                    if (_dist_sq(pts_[k], p) <= d * d)
                        return true;
            }
        return false;
    }

private:
    // floor keeps the cells equally wide across zero: with a cell of 1, -0.5 falls in cell -1 and
    // 0.5 in cell 0. Plain truncation would put both in cell 0.
    std::int64_t cell_of(double v) const { return static_cast<std::int64_t>(std::floor(v / cell_)); }
    // Two cells may share a key. That only adds vertices to a bucket, and the distance test in
    // any_within still decides, so a collision costs time but not correctness. The arithmetic is
    // unsigned because it is meant to wrap, which signed integers must not do.
    static std::uint64_t key(std::int64_t i, std::int64_t j)
    {
        return (static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(j);
    }
    const Polyline& pts_;
    double cell_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

} // namespace

bool needs_more_splits(const Polyline& refined, bool closed, const BoundaryIndex& index)
{
    if (refined.size() < 2 || !index.spec())
        return false;
    const double m = magnitude_of(refined);
    // ptol is a fraction of the edge, compared with the parameter t, while vtol is a distance,
    // compared with the gap between a crossing and a vertex.
    const double ptol = std::max(1e-12, m * 1e-11);
    const double vtol = std::max(1e-3, m * 3.2e-10);
    std::optional<VertexGrid> grid; // built on the first crossing that lies inside an edge
    bool more = false;
    for_each_edge(refined, closed, [&](std::size_t, QPointF a, QPointF b) {
        // for_each_edge cannot be stopped early, so once a missing split is found the remaining
        // calls return at once. Edges shorter than about 3.2e-5 are passed over, among them the
        // zero-length closing edge of a closed path that already ends on its first vertex.
        if (more || _dist_sq(a, b) < 1e-9)
            return;
        for (const QPointF& x : index.crossings(a, b)) {
            const double t = _t_on_open_segment(x, a, b);
            // A crossing at an end of the edge already has a vertex there.
            if (t <= ptol || t >= 1.0 - ptol)
                continue;
            if (!grid)
                grid.emplace(refined, vtol);
            // The grid was built with vtol as its cell size, so this search distance is within
            // what any_within can cover. Vertices of the whole path count, not just the two ends
            // of this edge.
            if (!grid->any_within(x, vtol)) {
                more = true;
                return;
            }
        }
    });
    return more;
}

// Checks before each pass, so a path that is already complete, a boundary without a spec or a pass
// count of zero returns the input unchanged. The pass count bounds the work when new crossings
// keep being reported.
Polyline refine_until_complete(Polyline refined, bool closed, const BoundaryIndex& index, int passes)
{
    for (int i = 0; i < passes; ++i) {
        if (!index.spec() || !needs_more_splits(refined, closed, index))
            break;
        Polyline next = refine_pass(refined, closed, index);
        // Leaving here keeps the path of the previous pass instead of a result too short to be a
        // path.
        if (next.size() < 2)
            break;
        refined = _dedupe_polyline_points(next);
    }
    return refined;
}

std::vector<PathEdge> _iter_segments(const Polyline& pts, bool closed)
{
    std::vector<PathEdge> out;
    // A path of n points has n - 1 edges and at most one closing edge, so n slots are enough.
    out.reserve(pts.size());
    for_each_edge(pts, closed, [&](std::size_t i, QPointF a, QPointF b) { out.push_back({i, a, b}); });
    return out;
}

double _t_on_open_segment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double l2 = d.x() * d.x() + d.y() * d.y();
    // The limit is a squared length, so it applies below about 3.2e-5. It keeps the division away
    // from zero, and crossings of such a segment all get the parameter 0.
    if (l2 < 1e-9)
        return 0.0;
    return ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / l2;
}

std::optional<ChainPoint> _closest_point_on_chain(QPointF p, const Polyline& chain)
{
    std::optional<ChainPoint> best;
    double best_d = kInf;
    // Written as i + 1 < size because size() - 1 would wrap around to a huge number for an empty
    // chain. A chain of fewer than two points gives no result.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        const std::optional<QPointF> q = nearest_on_edge(p, chain[i], chain[i + 1]);
        if (!q)
            continue;
        const double dd = _dist_sq(p, *q);
        if (dd < best_d) {
            best_d = dd;
            best = ChainPoint{*q, i};
        }
    }
    return best;
}

double _min_dist_sq_point_to_segment(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double l2 = dx * dx + dy * dy;
    if (l2 < _EPS)
        return (px - ax) * (px - ax) + (py - ay) * (py - ay);
    // Clamping moves the foot of the perpendicular to the nearer end when it falls outside the
    // segment. For p = (3, 4) and the segment (0, 0) to (10, 0), t is 0.3, the difference to p is
    // (0, -4) and the result is 16.
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / l2, 0.0, 1.0);
    const double qx = ax + t * dx - px, qy = ay + t * dy - py;
    return qx * qx + qy * qy;
}

// A chain of fewer than two points has no edge and gives infinity, even if its single point is
// near p.
double _min_dist_sq_point_to_chain(QPointF p, const Polyline& chain)
{
    double best = kInf;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        best = std::min(best, _min_dist_sq_point_to_segment(p.x(), p.y(), chain[i].x(), chain[i].y(),
                                                            chain[i + 1].x(), chain[i + 1].y()));
    return best;
}

double _dist_sq_click_to_vertex_chain(QPointF click, const Polyline& vertices, std::ptrdiff_t lo, std::ptrdiff_t hi)
{
    // The count is signed so that n - 1 becomes -1 for an empty list, which ends in the infinity
    // case. For 5 vertices, the range -2..9 is cut to 0..4.
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(vertices.size());
    lo = std::max<std::ptrdiff_t>(lo, 0);
    hi = std::min(hi, n - 1);
    if (hi < lo)
        return kInf;
    if (hi == lo)
        return _dist_sq(click, vertices[static_cast<std::size_t>(lo)]);
    double best = kInf;
    for (std::ptrdiff_t i = lo; i < hi; ++i) {
        const QPointF a = vertices[static_cast<std::size_t>(i)], b = vertices[static_cast<std::size_t>(i + 1)];
        best = std::min(best, _min_dist_sq_point_to_segment(click.x(), click.y(), a.x(), a.y(), b.x(), b.y()));
    }
    return best;
}

double _min_sq_dist_to_vertices(QPointF p, const Polyline& vertices)
{
    double best = kInf;
    for (const QPointF& v : vertices)
        best = std::min(best, _dist_sq(p, v));
    return best;
}

double _polyline_path_length(const Polyline& pts)
{
    double len = 0.0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        len += std::sqrt(_dist_sq(pts[i], pts[i + 1]));
    return len;
}

std::optional<Polyline> _longest_polyline_component(const std::vector<Polyline>& pieces)
{
    std::optional<Polyline> best;
    // Starting below zero lets a piece of length 0 be chosen when there is nothing longer.
    double best_len = -1.0;
    for (const Polyline& p : pieces) {
        const double len = _polyline_path_length(p);
        if (len > best_len) {
            best_len = len;
            best = p;
        }
    }
    return best;
}

std::optional<Polyline> _collapse_trim_to_longest_piece(const TrimPieces& pieces)
{
    // No result and an empty result both become nothing here, so a caller that must tell a failed
    // trim from a fully removed target has to look at the pieces first.
    if (!pieces || pieces->empty())
        return std::nullopt;
    if (pieces->size() == 1)
        return pieces->front();
    return _longest_polyline_component(*pieces);
}

Polyline _split_segment_at_boundary_intersections(QPointF a, QPointF b, const Polyline& chain,
                                                  const BoundarySpec* spec)
{
    // The index lives for this one call. Work on several edges against the same chain should build
    // one index and call split_segment with it.
    return split_segment(a, b, BoundaryIndex(chain, spec));
}

Polyline _refine_polyline_with_boundary_intersections(const Polyline& pts, bool closed, const Polyline& chain,
                                                      const BoundarySpec* spec)
{
    return refine_pass(pts, closed, BoundaryIndex(chain, spec));
}

bool _polyline_needs_more_boundary_splits(const Polyline& refined, bool closed, const Polyline& chain,
                                          const BoundarySpec* spec)
{
    return needs_more_splits(refined, closed, BoundaryIndex(chain, spec));
}

Polyline _refine_until_boundary_splits_complete(Polyline refined, bool closed, const Polyline& chain,
                                                const BoundarySpec* spec, int passes)
{
    return refine_until_complete(std::move(refined), closed, BoundaryIndex(chain, spec), passes);
}

double _vertex_snap_tol_sq(const Polyline& pts, const Polyline& chain)
{
    const double m = std::max(magnitude_of(pts), magnitude_of(chain));
    // The relative part takes over from m = 2.5e8. The result is squared, 6.25e-6 at the floor, to
    // be compared with _dist_sq.
    const double tol = std::max(2.5e-3, m * 1e-11);
    return tol * tol;
}

Polyline _snap_polyline_vertices_to_trim_chain(const Polyline& pts, const Polyline& chain)
{
    if (pts.empty() || chain.size() < 2)
        return pts;
    const double tol_sq = _vertex_snap_tol_sq(pts, chain);
    const BoundaryIndex index(chain, nullptr);
    Polyline out = pts;
    // Vertices move independently, and their number and order stay the same. The squared distance
    // is tested again after the search, so tol_sq has the last word whatever rounding the square
    // root brings.
    for (QPointF& p : out)
        if (const auto c = index.closest_within(p, std::sqrt(tol_sq)); c && _dist_sq(p, c->first) <= tol_sq)
            p = c->first;
    return out;
}

Polyline _snap_polyline_vertices_to_circle_ring(const Polyline& pts, double cx, double cy, double r)
{
    const double m = std::max({magnitude_of(pts), std::abs(cx), std::abs(cy), std::abs(r)});
    const double tol = std::max(3e-3, m * 1e-11);
    Polyline out = pts;
    for (QPointF& p : out) {
        const double d = std::hypot(p.x() - cx, p.y() - cy);
        // Moves the vertex along its own radius, so its angle about the centre is kept. With the
        // centre at the origin and r = 5, (3.0012, 4.0016) has d = 5.002 and becomes (3, 4). A
        // vertex at the centre has no direction and would divide by zero, hence the lower limit on
        // d.
        if (d >= 1e-9 && std::abs(d - r) <= tol)
            p = QPointF(cx + (p.x() - cx) * r / d, cy + (p.y() - cy) * r / d);
    }
    return out;
}

bool _midpoint_same_trim_side_as_click(QPointF p, QPointF q, const Polyline& chain, QPointF click)
{
    const QPointF mid = (p + q) / 2.0;
    const std::optional<ChainPoint> c = _closest_point_on_chain(mid, chain);
    if (!c)
        return false;
    // Both points are measured from the line of this one edge, the one nearest to the midpoint,
    // even if the click is nearer to another edge. For the edge (0, 0) to (10, 0) the normal is
    // (0, 1): a midpoint at (5, 2) and a click at (7, 3) have offsets 2 and 3 and match, while a
    // click at (7, -1) does not.
    const QPointF d = chain[c->edge + 1] - chain[c->edge];
    const double len2 = d.x() * d.x() + d.y() * d.y();
    if (len2 < 1e-9)
        return false;
    const double len = std::sqrt(len2);
    const QPointF n(-d.y() / len, d.x() / len);
    const auto offset = [&](QPointF v) { return (v.x() - c->point.x()) * n.x() + (v.y() - c->point.y()) * n.y(); };
    const double dc = offset(click), dm = offset(mid);
    // So close to the line the sign could be mere rounding, so no side is claimed and the answer
    // is false.
    if (std::abs(dm) < 4e-5 || std::abs(dc) < 4e-5)
        return false;
    return (dc > 0) == (dm > 0);
}

namespace {

// The remove-side decision for an edge that meets the boundary at `xs`.
bool crossed_edge_on_remove_side(QPointF p, QPointF q, const Polyline& xs, const Polyline& chain, QPointF click)
{
    if (_dist_sq(p, q) < 1e-9)
        return false;
    const double tc = _t_on_open_segment(click, p, q);
    const double m = magnitude_of(p, q);
    const double tol = std::max(8e-5, m * 1e-11);
    std::vector<std::pair<double, QPointF>> ts;
    for (const QPointF& x : xs)
        ts.emplace_back(_t_on_open_segment(x, p, q), x);
    std::vector<std::pair<double, QPointF>> sorted = ts;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    // The click projects between the outermost crossings, so the stretch between them is tested
    // instead of the whole edge. Its midpoint can lie on the other side of the boundary from the
    // midpoint of p-q.
    if (sorted.size() >= 2 && tc > sorted.front().first + tol && tc < sorted.back().first - tol)
        return _midpoint_same_trim_side_as_click(sorted.front().second, sorted.back().second, chain, click);
    // edge_on_remove_side calls this only with at least one crossing, so ts[0] exists. The search
    // runs over the unsorted list, where the first crossing reported wins a tie.
    std::size_t best = 0;
    for (std::size_t i = 1; i < ts.size(); ++i)
        if (std::abs(tc - ts[i].first) < std::abs(tc - ts[best].first))
            best = i;
    // A click that projects onto the crossing itself is on neither side of it along the edge.
    const double tn = ts[best].first;
    if (std::abs(tc - tn) < std::max(1e-6, m * 1e-12))
        return false;
    if (tn > tol && tn < 1.0 - tol)
        return _midpoint_same_trim_side_as_click(p, q, chain, click);
    // The edge ends on the boundary: removed when the click lies on the edge's side of it.
    return tc < tn ? tn >= 1.0 - tol : tn <= tol;
}

} // namespace

bool edge_on_remove_side(QPointF p, QPointF q, const BoundaryIndex& index, QPointF click)
{
    const Polyline& chain = index.chain();
    const Polyline xs = index.crossings(p, q);
    if (!xs.empty())
        return crossed_edge_on_remove_side(p, q, xs, chain, click);
    // A midpoint near the boundary with an end farther away means contact at one place, and such
    // an edge is not removed. When both ends are near too, the edge runs along the boundary and
    // goes on to the side test.
    if (index.any_edge_within((p + q) / 2.0, 8e-4) &&
        (!index.any_edge_within(p, 4e-3) || !index.any_edge_within(q, 4e-3)))
        return false; // the edge only touches the boundary
    return _midpoint_same_trim_side_as_click(p, q, chain, click);
}

bool _polyline_edge_on_remove_side(QPointF p, QPointF q, const Polyline& chain, QPointF click,
                                   const BoundarySpec* spec)
{
    return edge_on_remove_side(p, q, BoundaryIndex(chain, spec), click);
}

TrimPieces _trim_segment_world_to_boundary(QPointF a, QPointF b, const Polyline& chain, QPointF click,
                                           const BoundarySpec* spec)
{
    return _apply_trim_polyline_points({a, b}, false, chain, click, spec);
}

std::optional<std::pair<double, double>> _arc_angles_from_polyline_endpoints(double cx, double cy, double start,
                                                                             double end, QPointF p_start,
                                                                             QPointF p_end)
{
    const double ns = angle_of(p_start, cx, cy);
    double ne = angle_of(p_end, cx, cy);
    const double span = end - start;
    // A NaN would make the comparisons below false and be returned as an angle. An old span of
    // nearly zero gives no direction to keep.
    if (!std::isfinite(ns) || !std::isfinite(ne) || !std::isfinite(span) || std::abs(span) < 1e-9)
        return std::nullopt;
    // Whole turns are added until the end lies on the old direction's side of the start. Ends at
    // 170 and -170 become (170, 190) for a positive span, and ends at -170 and 170 become (-170,
    // -190) for a negative one. The returned start may differ from the old one by whole turns.
    if (span > 0)
        while (ne < ns)
            ne += 360.0;
    else
        while (ne > ns)
            ne -= 360.0;
    if (std::abs(ne - ns) < 1e-4)
        return std::nullopt;
    return std::make_pair(ns, ne);
}

Polyline _circle_chain_intersection_points(double cx, double cy, double r, const Polyline& chain)
{
    Polyline all;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        for (const QPointF& p : _finite_segment_circle_intersections(chain[i], chain[i + 1], cx, cy, r))
            all.push_back(p);
    // A circle through a chain vertex meets both edges that share it, so the same point can be
    // found twice.
    return _dedupe_xy_points(all);
}

std::optional<ArcDegrees> _trim_circle_world_two_points(double cx, double cy, double r, QPointF p1, QPointF p2,
                                                        QPointF click)
{
    const double a1 = angle_of(p1, cx, cy), a2 = angle_of(p2, cx, cy), phi = angle_of(click, cx, cy);
    // Assumes first that the arc from p1 to p2 stays, and swaps the ends if the click is on it.
    // With p1 at 0, p2 at 90 and the click at 45 degrees, the kept arc runs from 90 to 360. The
    // end is the start plus a span, so it can exceed 360.
    double s = a1, e = a1 + _ccw_span_deg(a1, a2);
    if (_phi_on_ccw_arc(phi, a1, a2)) {
        s = a2;
        e = a2 + _ccw_span_deg(a2, a1);
    }
    // Written as a negated comparison so that a NaN span is refused along with a tiny one.
    if (!(e - s >= 1e-4))
        return std::nullopt;
    return ArcDegrees{cx, cy, r, s, e};
}

std::optional<ArcDegrees> _trim_full_circle_to_arc_degrees_chain(double cx, double cy, double r,
                                                                 const Polyline& chain, QPointF click)
{
    const Polyline xs = _circle_chain_intersection_points(cx, cy, r, chain);
    if (xs.size() < 2)
        return std::nullopt;
    if (xs.size() == 2)
        return _trim_circle_world_two_points(cx, cy, r, xs[0], xs[1], click);
    // With more than two crossings, only the piece between the two neighbours around the click
    // goes. For crossings at 10, 100, 200 and 300 degrees and a click at 150, the pair is 100 and
    // 200, and the kept arc runs from 200 to 460.
    std::vector<std::pair<double, QPointF>> by_angle;
    for (const QPointF& x : xs)
        by_angle.emplace_back(_normalize_angle_deg(angle_of(x, cx, cy)), x);
    std::stable_sort(by_angle.begin(), by_angle.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    std::vector<std::pair<double, QPointF>> kept;
    // Crossings less than 0.05 degrees after the last kept one are dropped, so that a sliver
    // between two near-equal points cannot be picked as the piece to remove.
    for (const auto& a : by_angle)
        if (kept.empty() || a.first - kept.back().first >= 0.05)
            kept.push_back(a);
    const std::size_t n = kept.size();
    if (n < 2)
        return std::nullopt;
    const double phi = _normalize_angle_deg(angle_of(click, cx, cy));
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (kept[i].first - 0.01 <= phi && phi <= kept[i + 1].first + 0.01)
            return _trim_circle_world_two_points(cx, cy, r, kept[i].second, kept[i + 1].second, click);
    // The last piece runs from the largest angle through 0 to the smallest, which the loop over
    // neighbours does not cover. With crossings from 10 to 300 degrees, clicks at 350 and at 5
    // both belong to it.
    if (phi >= kept[n - 1].first - 0.01 || phi <= kept[0].first + 0.01)
        return _trim_circle_world_two_points(cx, cy, r, kept[n - 1].second, kept[0].second, click);
    return std::nullopt;
}

std::optional<ArcDegrees> _trim_draw_arc_via_polyline(double cx, double cy, double r, double start, double end,
                                                      const Polyline& chain, QPointF click,
                                                      const BoundarySpec* spec)
{
    const Polyline pts = _build_arc_points(cx, cy, r, start, end);
    if (pts.size() < 2)
        return std::nullopt;
    const TrimPieces pieces = _apply_trim_polyline_points(pts, false, chain, click, spec);
    // ArcDegrees describes a single arc, so a click that would leave two pieces, or remove the
    // whole arc, gives no result here.
    if (!pieces || pieces->size() != 1 || pieces->front().size() < 2)
        return std::nullopt;
    // Only the ends of the piece matter: centre and radius are taken over unchanged, so the
    // sampling does not flatten the arc. The old start and end supply the direction.
    const std::optional<std::pair<double, double>> angles =
        _arc_angles_from_polyline_endpoints(cx, cy, start, end, pieces->front().front(), pieces->front().back());
    if (!angles)
        return std::nullopt;
    return ArcDegrees{cx, cy, r, angles->first, angles->second};
}

} // namespace edit_trim
