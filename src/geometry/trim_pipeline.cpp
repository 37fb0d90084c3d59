/*
 * Trims a target polyline against a boundary by removing the part that the click selects. The
 * target is first refined so that its crossings with the boundary become vertices, and every later
 * cut then runs from vertex to vertex. A boundary with an inside test goes through the region and
 * interval cuts; otherwise the polygon cut, the cut between crossings and the side test are tried
 * in that order. Each stage reports failure with an empty optional, which lets the next one try. A
 * boundary index built from the chain and spec serves refinement, crossing search and side test
 * alike.
 */
#include "geometry/trim_pipeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace edit_trim {

namespace {

// A vertex counts as on an open boundary within this (400 coincidence tolerances).
constexpr double kCrossTol = 400.0 * _WORLD_TOL;

// A cleaned side of a cut, kept with at least two points (and, when asked, a length).
void keep_piece(std::vector<Polyline>& out, const Polyline& pts, bool need_length)
{
    // Cleaning comes before counting, so a slice that collapses to one point is dropped instead of
    // becoming a piece.
    Polyline p = _dedupe_polyline_points(pts);
    if (p.size() >= 2 && (!need_length || _polyline_path_length(p) > _WORLD_TOL))
        out.push_back(std::move(p));
}

Polyline slice(const Polyline& pts, std::size_t from, std::size_t to_inclusive)
{
    // Both indices must be valid vertices with from not beyond to_inclusive; equal indices give a
    // single point, which keep_piece then discards.
    return Polyline(pts.begin() + static_cast<std::ptrdiff_t>(from),
                    pts.begin() + static_cast<std::ptrdiff_t>(to_inclusive) + 1);
}

// Snapping by boundary kind, each followed by a clean-up, one refinement pass and
// another clean-up; segments and open polylines as boundary are not snapped.
Polyline snap_to_boundary(const Polyline& refined, bool closed, const Polyline& chain, const BoundarySpec* spec,
                          const BoundaryIndex& index)
{
    if (!spec)
        return refined;
    Polyline snapped;
    if (spec->is(BoundarySpec::Kind::circle))
        snapped = _snap_polyline_vertices_to_circle_ring(refined, spec->cx, spec->cy, spec->r);
    else if ((spec->is(BoundarySpec::Kind::arc) || (spec->is(BoundarySpec::Kind::polyline) && spec->closed)) &&
             chain.size() >= 2)
        snapped = _snap_polyline_vertices_to_trim_chain(refined, chain);
    else
        return refined;
    // Snapping can bring neighbouring vertices together, so duplicates go before refinement sees
    // the edges, and again after it has added vertices.
    return _dedupe_polyline_points(refine_pass(_dedupe_polyline_points(snapped), closed, index));
}

bool on_open_boundary(QPointF p, const BoundaryIndex& index)
{
    const BoundarySpec* spec = index.spec();
    // An arc is tested by radius and sweep rather than by the index's edges, so a vertex on the
    // true curve is recognised however coarsely the chain follows it.
    if (spec && spec->is(BoundarySpec::Kind::arc)) {
        const double d = std::hypot(p.x() - spec->cx, p.y() - spec->cy);
        const double phi = std::atan2(p.y() - spec->cy, p.x() - spec->cx) * 180.0 / M_PI;
        return std::abs(d - spec->r) <= kCrossTol && _phi_on_arc_deg(phi, spec->start_deg, spec->end_deg, 0.002);
    }
    return index.any_edge_within(p, kCrossTol);
}

// Lists the vertices where the target meets the boundary, in rising order, with one entry for each
// run of vertices lying along it.
std::vector<std::size_t> crossing_indices(const Polyline& refined, const BoundaryIndex& index)
{
    std::vector<std::size_t> marks;
    for (std::size_t i = 0; i < refined.size(); ++i)
        if (on_open_boundary(refined[i], index))
            marks.push_back(i);
    std::vector<std::size_t> out;
    std::size_t k = 0;
    while (k < marks.size()) {
        std::size_t last = k;
        // Adjacent marks merge when the midpoint between them is on the boundary too, meaning the
        // target runs along it. Without the midpoint test, two separate crossings at neighbouring
        // vertices would become one.
        while (last + 1 < marks.size() && marks[last + 1] == marks[last] + 1 &&
               on_open_boundary((refined[marks[last]] + refined[marks[last + 1]]) / 2.0, index))
            ++last;
        // The middle mark stands for the run: marks 3, 4, 5 give 4, and marks 3, 4 give 3 by
        // integer division.
        out.push_back((marks[k] + marks[last]) / 2);
        k = last + 1;
    }
    return out;
}

TrimPieces closed_chunk_trim(const Polyline& refined, const std::vector<std::size_t>& xs, QPointF click)
{
    // One crossing does not divide a ring into two stretches, so there is nothing to choose
    // between.
    if (xs.size() < 2)
        return std::nullopt;
    struct Stretch {
        std::size_t from, to;
        double d;
    };
    std::optional<Stretch> best;
    for (std::size_t k = 0; k < xs.size(); ++k) {
        // The last crossing pairs with the first, so the stretch through vertex 0 is a candidate
        // as well.
        const std::size_t from = xs[k], to = xs[(k + 1) % xs.size()];
        const Polyline walk = _walk_closed_vertices(refined, from, to);
        if (walk.size() < 2)
            continue;
        const double d = _min_dist_sq_point_to_chain(click, walk);
        if (!best || d < best->d)
            best = Stretch{from, to, d};
    }
    if (!best)
        return std::nullopt;
    // What remains is the walk from the removed stretch's end round to its start. On a ring of 8
    // vertices with crossings 1 and 5 and a click near 3, the stretch 1-5 goes and 5, 6, 7, 0, 1
    // stays as one open piece.
    const Polyline rest = _dedupe_polyline_points(_walk_closed_vertices(refined, best->to, best->from));
    if (rest.size() < 2)
        return std::nullopt;
    return std::vector<Polyline>{rest};
}

// Needs at least one crossing, because the end stretches are built from the first and last entry;
// _trim_clicked_polyline_chunk checks this beforehand.
TrimPieces open_chunk_trim(const Polyline& refined, const std::vector<std::size_t>& xs, QPointF click)
{
    const std::size_t last = refined.size() - 1;
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    stretches.emplace_back(0, xs.front());
    for (std::size_t k = 0; k + 1 < xs.size(); ++k)
        stretches.emplace_back(xs[k], xs[k + 1]);
    stretches.emplace_back(xs.back(), last);
    std::size_t best = 0;
    double best_d = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        const double d = _dist_sq_click_to_vertex_chain(click, refined, static_cast<std::ptrdiff_t>(stretches[k].first),
                                                        static_cast<std::ptrdiff_t>(stretches[k].second));
        // Of equally near stretches the earlier one is removed.
        if (d < best_d) {
            best_d = d;
            best = k;
        }
    }
    const auto [lo, hi] = stretches[best];
    // The nearest stretch is the whole line, as when its sole crossing is its last vertex. Cutting
    // would leave nothing, so the caller goes on to the side test.
    if (lo == 0 && hi == last)
        return std::nullopt;
    std::vector<Polyline> out;
    // With last vertex 10, crossings 4 and 7 and a click on the middle stretch, 0-4 and 7-10 stay.
    // A click on the first stretch leaves 4-10 as one piece, not split at 7.
    if (lo > 0)
        keep_piece(out, slice(refined, 0, lo), false);
    if (hi < last)
        keep_piece(out, slice(refined, hi, last), false);
    if (out.empty())
        return std::nullopt;
    return out;
}

TrimPieces edge_side_trim(const Polyline& refined, bool closed, const BoundaryIndex& index, QPointF click)
{
    std::vector<Polyline> out;
    Polyline run;
    for_each_edge(refined, closed, [&](std::size_t, QPointF a, QPointF b) {
        // A removed edge ends the current run; kept edges collect in it until then, so each
        // unbroken run becomes one piece.
        if (edge_on_remove_side(a, b, index, click)) {
            keep_piece(out, run, false);
            run.clear();
            return;
        }
        // A new run needs its starting vertex; later edges add just their end, since they begin
        // where the previous one stopped.
        if (run.empty())
            run.push_back(a);
        run.push_back(b);
    });
    // The last run has no removed edge after it to close it, so it is stored here.
    keep_piece(out, run, false);
    if (out.empty())
        return std::nullopt;
    return out;
}

// The crossings the refinement put into a straight edge of the target go again where
// a piece runs on through them, so a trimmed line keeps its two points.
std::vector<Polyline> without_inserted_vertices(std::vector<Polyline> pieces, const Polyline& own)
{
    for (Polyline& piece : pieces) {
        Polyline out;
        out.reserve(piece.size());
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const bool interior = i > 0 && i + 1 < piece.size();
            // The distance is taken from the line between the last vertex kept and the next one,
            // so several inserted points in a row can go. The limit 1e-14 is squared, i.e. 1e-7 in
            // length. The first and last vertex of a piece stay, since a cut may end there.
            if (interior && std::find(own.begin(), own.end(), piece[i]) == own.end() &&
                _min_dist_sq_point_to_segment(piece[i].x(), piece[i].y(), out.back().x(), out.back().y(),
                                              piece[i + 1].x(), piece[i + 1].y()) < 1e-14)
                continue;
            out.push_back(piece[i]);
        }
        piece = std::move(out);
    }
    return pieces;
}

} // namespace

// Returns the pieces that remain, or nothing when no stage can cut. With keep_own_vertices the
// target is not snapped to the boundary, and the region cut receives the unrefined vertices as
// well.
TrimPieces _apply_trim_polyline_points(const Polyline& pts_raw, bool closed_hint, const Polyline& chain,
                                       QPointF click_w, const BoundarySpec* boundary_spec, bool keep_own_vertices)
{
    Polyline pts;
    pts.reserve(pts_raw.size());
    // Non-finite points are dropped first, so their neighbours become joined by an edge.
    for (const QPointF& p : pts_raw)
        if (finite_xy(p))
            pts.push_back(p);
    const auto [open_pts, stripped] = _strip_closing_duplicate(pts);
    // A target that ends on its first vertex counts as closed even without the hint. From here on
    // its closing edge is implied and not stored as a repeated point.
    const bool closed = stripped || closed_hint;
    if (open_pts.size() < 2 || !finite_xy(click_w))
        return std::nullopt;

    const BoundaryIndex index(chain, boundary_spec);
    Polyline refined = refine_until_complete(refine_pass(open_pts, closed, index), closed, index);
    if (refined.size() < 2)
        return std::nullopt;
    if (!keep_own_vertices) {
        refined = snap_to_boundary(refined, closed, chain, boundary_spec, index);
        // Snapping has moved vertices and with them the edges, so crossings must be completed
        // again before any cut relies on them.
        refined = refine_until_complete(std::move(refined), closed, index);
    }

    // With a closed boundary every path returns inside this block, so the open-boundary stages
    // below are not reached.
    if (const std::optional<InsideTest> inside = closed_trim_inside_predicate(boundary_spec)) {
        // A circle's crossings are refined vertices on the true circle, while its disc is
        // a polygon inside it: the cut goes by the refined edges, ending exactly there.
        if (boundary_spec->is(BoundarySpec::Kind::circle))
            if (TrimPieces r = _closed_boundary_interval_trim(refined, closed, click_w, *inside))
                return without_inserted_vertices(std::move(*r), open_pts);
        // This also serves a closed target on a circle, because the interval cut above refuses
        // closed targets.
        if (TrimPieces r = _region_trim_closed_boundary(refined, closed, chain, click_w, boundary_spec,
                                                        keep_own_vertices ? &open_pts : nullptr))
            return r;
        return _closed_boundary_interval_trim(refined, closed, click_w, *inside);
    }
    // The polygon cut works on the unrefined ring and the chain; if it gives nothing, the refined
    // ring goes on to the crossing search.
    if (closed)
        if (TrimPieces r = _trim_closed_target_polygon_to_open_boundary(open_pts, chain, click_w))
            return r;
    if (TrimPieces r = _trim_clicked_polyline_chunk(refined, closed, chain, click_w, boundary_spec))
        return r;
    // Last resort: each edge is judged by its side of the boundary, so no crossing vertices need
    // to have been found.
    return edge_side_trim(refined, closed, index, click_w);
}

// Classifies each edge of an open line by its midpoint, groups neighbours of equal state, and
// removes the group nearest the click on the click's own side of the boundary.
TrimPieces _closed_boundary_interval_trim(const Polyline& refined, bool closed, QPointF click_w,
                                          const InsideTest& inside_fn)
{
    if (closed || refined.size() < 2 || !inside_fn)
        return std::nullopt;
    const auto state = [&](QPointF a, QPointF b) {
        // An edge too short to judge counts as outside.
        if (_dist_sq(a, b) < _WORLD_TOL * _WORLD_TOL)
            return false;
        const QPointF m = (a + b) / 2.0;
        return inside_fn(m.x(), m.y());
    };
    // Groups of consecutive edges of one state: [first edge, last edge].
    struct Group {
        // These are edge numbers: a group of edges lo to hi covers the vertices lo to hi + 1,
        // which is why 1 is added wherever hi selects vertices.
        std::size_t lo, hi;
        bool inside;
    };
    std::vector<Group> groups;
    for (std::size_t i = 0; i + 1 < refined.size(); ++i) {
        const bool s = state(refined[i], refined[i + 1]);
        if (!groups.empty() && groups.back().inside == s)
            groups.back().hi = i;
        else
            groups.push_back({i, i, s});
    }
    // A single group means that the boundary does not divide the line.
    if (groups.size() < 2)
        return std::nullopt;
    const bool click_inside = inside_fn(click_w.x(), click_w.y());
    std::optional<Group> hit;
    double best = std::numeric_limits<double>::infinity();
    for (const Group& g : groups) {
        // A click inside can remove just an inside stretch, and a click outside just an outside
        // one, even when a stretch of the other state is nearer.
        if (g.inside != click_inside)
            continue;
        const double d = _dist_sq_click_to_vertex_chain(click_w, refined, static_cast<std::ptrdiff_t>(g.lo),
                                                        static_cast<std::ptrdiff_t>(g.hi + 1));
        if (d < best) {
            best = d;
            hit = g;
        }
    }
    if (!hit)
        return std::nullopt;
    std::vector<Polyline> out;
    // For edges out, out, in, in, out and a click inside, the group 2-3 goes and the vertices 0-2
    // and 4-5 stay. A group at an end of the line leaves a one-point slice there, which is
    // dropped.
    keep_piece(out, slice(refined, 0, hit->lo), true);
    keep_piece(out, slice(refined, hit->hi + 1, refined.size() - 1), true);
    if (out.empty())
        return std::nullopt;
    return out;
}

TrimPieces _trim_clicked_polyline_chunk(const Polyline& refined, bool closed, const Polyline& chain,
                                        QPointF click_w, const BoundarySpec* boundary_spec)
{
    if (refined.size() < 2)
        return std::nullopt;
    const std::vector<std::size_t> xs = crossing_indices(refined, BoundaryIndex(chain, boundary_spec));
    if (xs.empty())
        return std::nullopt;
    // A ring keeps one piece running round through its first vertex, whereas an open line may keep
    // a piece on either side of the cut.
    return closed ? closed_chunk_trim(refined, xs, click_w) : open_chunk_trim(refined, xs, click_w);
}

TrimPieces _trim_by_edge_sides(const Polyline& refined, bool closed, const Polyline& chain, QPointF click_w,
                               const BoundarySpec* boundary_spec)
{
    return edge_side_trim(refined, closed, BoundaryIndex(chain, boundary_spec), click_w);
}

std::vector<std::size_t> _boundary_crossing_indices(const Polyline& refined, const Polyline& chain,
                                                    const BoundarySpec* boundary_spec)
{
    return crossing_indices(refined, BoundaryIndex(chain, boundary_spec));
}

// Collects the vertices from start to end inclusive, wrapping past the last one: with 8 vertices,
// 6 to 1 gives 6, 7, 0, 1. Equal indices give one vertex, not a full round.
Polyline _walk_closed_vertices(const Polyline& refined, std::size_t start, std::size_t end)
{
    const std::size_t n = refined.size();
    // The range check also guarantees that the loop ends, since an end outside the ring would
    // never be reached.
    if (n < 2 || start >= n || end >= n)
        return {};
    Polyline out{refined[start]};
    for (std::size_t i = start; i != end;) {
        i = (i + 1) % n;
        out.push_back(refined[i]);
    }
    return out;
}

} // namespace edit_trim
