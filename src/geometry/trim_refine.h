#pragma once
// Before a trim removes anything, every place where the target crosses the boundary
// becomes a vertex of the target, so the cut ends lie on the boundary. This unit holds
// that refinement, the snapping of near-boundary vertices, the side tests that decide
// which edges a click removes, the distance helpers of the polyline trim, and the trims
// of circles, single segments and arcs (through their polyline form). m in the
// tolerances is the largest absolute coordinate involved, at least 1.
#include "geometry/boundary_spec.h"
#include "geometry/trim_primitives.h"

#include <optional>
#include <vector>

namespace edit_trim {

// No result (cannot trim), empty (the whole target goes) or the kept pieces.
using TrimPieces = std::optional<std::vector<Polyline>>;

struct PathEdge {
    std::size_t index;
    QPointF a, b;
};
// The edges in order, with the closing edge for a closed path of at least 3 points.
std::vector<PathEdge> _iter_segments(const Polyline& pts, bool closed);
// The same edges handed to f(index, start, end) without a list.
template <typename F>
void for_each_edge(const Polyline& pts, bool closed, F f)
{
    if (pts.size() < 2)
        return;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        f(i, pts[i], pts[i + 1]);
    if (closed && pts.size() >= 3)
        f(pts.size() - 1, pts.back(), pts.front());
}
// Unclamped projection parameter of p on a-b; 0 for a degenerate segment.
double _t_on_open_segment(QPointF p, QPointF a, QPointF b);
struct ChainPoint {
    QPointF point;
    std::size_t edge;
};
// Nearest point of the chain and the index of its edge (degenerate edges skipped; the
// first edge wins a tie).
std::optional<ChainPoint> _closest_point_on_chain(QPointF p, const Polyline& chain);
double _min_dist_sq_point_to_segment(double px, double py, double ax, double ay, double bx, double by);
double _min_dist_sq_point_to_chain(QPointF p, const Polyline& chain);
// To the sub-path lo..hi inclusive: infinity when hi < lo, the vertex distance at hi = lo.
double _dist_sq_click_to_vertex_chain(QPointF click, const Polyline& vertices, std::ptrdiff_t lo, std::ptrdiff_t hi);
double _min_sq_dist_to_vertices(QPointF p, const Polyline& vertices);
double _polyline_path_length(const Polyline& pts);
// The longest piece (the first on a tie); nothing for none.
std::optional<Polyline> _longest_polyline_component(const std::vector<Polyline>& pieces);
// For storages that hold exactly one segment.
std::optional<Polyline> _collapse_trim_to_longest_piece(const TrimPieces& pieces);

// a, the crossings in order, b; empty when fewer than 2 points remain.
Polyline _split_segment_at_boundary_intersections(QPointF a, QPointF b, const Polyline& chain,
                                                  const BoundarySpec* spec);
// One refinement pass; a closed path comes back ending with its first vertex again.
Polyline _refine_polyline_with_boundary_intersections(const Polyline& pts, bool closed, const Polyline& chain,
                                                      const BoundarySpec* spec);
// True when some crossing is still not a vertex.
bool _polyline_needs_more_boundary_splits(const Polyline& refined, bool closed, const Polyline& chain,
                                          const BoundarySpec* spec);
Polyline _refine_until_boundary_splits_complete(Polyline refined, bool closed, const Polyline& chain,
                                                const BoundarySpec* spec, int passes = 48);

double _vertex_snap_tol_sq(const Polyline& pts, const Polyline& chain);
Polyline _snap_polyline_vertices_to_trim_chain(const Polyline& pts, const Polyline& chain);
Polyline _snap_polyline_vertices_to_circle_ring(const Polyline& pts, double cx, double cy, double r);

// The midpoint of p-q on the click's side of the boundary edge nearest to that midpoint.
bool _midpoint_same_trim_side_as_click(QPointF p, QPointF q, const Polyline& chain, QPointF click);
// The whole edge p-q lies on the side that the click removes.
bool _polyline_edge_on_remove_side(QPointF p, QPointF q, const Polyline& chain, QPointF click,
                                   const BoundarySpec* spec);

// The polyline trim of the open path [a, b].
TrimPieces _trim_segment_world_to_boundary(QPointF a, QPointF b, const Polyline& chain, QPointF click,
                                           const BoundarySpec* spec);

// (start, end) of the arc through two end points, keeping the old direction.
std::optional<std::pair<double, double>> _arc_angles_from_polyline_endpoints(double cx, double cy, double start,
                                                                             double end, QPointF p_start,
                                                                             QPointF p_end);
// Crossings of the circle with every chain edge, merged.
Polyline _circle_chain_intersection_points(double cx, double cy, double r, const Polyline& chain);
// The counter-clockwise arc kept when the circle loses the piece between p1 and p2 that
// holds the click.
std::optional<ArcDegrees> _trim_circle_world_two_points(double cx, double cy, double r, QPointF p1, QPointF p2,
                                                        QPointF click);
std::optional<ArcDegrees> _trim_full_circle_to_arc_degrees_chain(double cx, double cy, double r,
                                                                 const Polyline& chain, QPointF click);
// The fallback trim of a drawn arc: its sampled polyline trimmed to exactly one piece.
std::optional<ArcDegrees> _trim_draw_arc_via_polyline(double cx, double cy, double r, double start, double end,
                                                      const Polyline& chain, QPointF click,
                                                      const BoundarySpec* spec);

// --- The same steps over a prebuilt boundary index (one per trim, not per edge) ---
Polyline split_segment(QPointF a, QPointF b, const BoundaryIndex& index);
Polyline refine_pass(const Polyline& pts, bool closed, const BoundaryIndex& index);
bool needs_more_splits(const Polyline& refined, bool closed, const BoundaryIndex& index);
Polyline refine_until_complete(Polyline refined, bool closed, const BoundaryIndex& index, int passes = 48);
bool edge_on_remove_side(QPointF p, QPointF q, const BoundaryIndex& index, QPointF click);

} // namespace edit_trim
