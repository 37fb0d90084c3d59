#pragma once
// Plane geometry under trimming and extending: the boundary chain of a spec and the
// inside test of a closed boundary, point-on-segment and segment crossings, segment and
// circle, the crossings of a segment with a boundary, arc angle arithmetic, the
// parameters where an arc meets a chain and the one-cut trim of an arc. World metres,
// degrees from east; an arc turns counter-clockwise when its end is larger than its
// start. Degenerate input gives no point, an empty list or nothing, never an error.
#include "geometry/boundary_spec.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace edit_trim {

// The finite polyline that stands for the spec in every crossing and distance test:
// a segment's two ends; a polyline's points (the first repeated once more when closed);
// an arc or circle sampled like the canvas draws it. Nothing without a spec or with
// too few points.
std::optional<Polyline> trim_boundary_chain_world(const BoundarySpec* spec);

// The chain as the canvas draws a picked trim or extend boundary: closed for a "circle"
// and a closed "polyline".
std::optional<std::pair<Polyline, bool>> trim_boundary_overlay_chain(const BoundarySpec& spec);

// Strictly-inside test of a "circle" or a closed "polyline" spec; nothing for the others.
using InsideTest = std::function<bool(double east, double north)>;
std::optional<InsideTest> closed_trim_inside_predicate(const BoundarySpec* spec);

// The point of segment a-b nearest to p; nothing for a degenerate segment.
std::optional<QPointF> nearest_on_edge(QPointF p, QPointF a, QPointF b);

// p on segment a-b: parameter within [-tol, 1 + tol] and distance at most 2 tol.
bool _point_on_open_segment(QPointF p, QPointF a, QPointF b, double tol = 1e-5);
// Crossing of segments p1-p2 and p3-p4 (ends included); nothing for parallel ones.
std::optional<QPointF> _segment_segment_intersection_open(QPointF p1, QPointF p2, QPointF p3, QPointF p4);
// The points in order without those within 2 tol of an earlier kept one.
Polyline _dedupe_xy_points(const Polyline& pts, double tol = 1e-5);
// 0 to 2 points where segment a-b meets the circle (a tangent gives one).
Polyline _finite_segment_circle_intersections(QPointF a, QPointF b, double cx, double cy, double r);
// Crossings of segment a-b with the chain's edges, merged.
Polyline _intersect_open_segment_with_chain(QPointF a, QPointF b, const Polyline& chain);
// max(0.002, m * 1e-10), m the largest absolute end coordinate (at least 1).
double _segment_tol_from_endpoints(QPointF a, QPointF b);
// The crossings of segment a-b with the boundary: the true circle or arc points for
// those kinds (for an arc that misses the segment, the chain crossings), the chain
// crossings otherwise.
Polyline _intersect_open_segment_with_trim_boundary(QPointF a, QPointF b, const Polyline& chain,
                                                    const BoundarySpec* spec);

// --- Angles (degrees) ---
double _normalize_angle_deg(double angle);
// Counter-clockwise sweep from s to e in (0, 360]; equal angles give 360.
double _ccw_span_deg(double s, double e);
bool _phi_on_ccw_arc(double phi, double s, double e);
// phi on the arc from s to e in the arc's own direction, the tolerance at the far end.
bool _phi_on_arc_deg(double phi, double s, double e, double tol = 0.002);
double _arc_angle_at_t(double s, double e, double t);
// The sample parameter i / steps nearest to (px, py); the first sample wins a tie.
double _closest_t_on_arc(double cx, double cy, double r, double s, double e, double px, double py,
                         int steps = 96);

// --- Arc samplers: two on purpose ---
// The drawing sampler: max(8, whole part of |sweep| / 5) steps, both ends included.
Polyline _build_arc_points(double cx, double cy, double r, double s, double e);
// The measuring sampler of splits: max(8, min(96, whole part of |sweep| / 5 + 1)) steps.
Polyline _sample_arc_points(double cx, double cy, double r, double s, double e);

// Sorted, merged arc parameters where the chain meets the arc.
std::vector<double> _arc_boundary_intersection_ts(double cx, double cy, double r, double s, double e,
                                                  const Polyline& chain);
// The same from the chords of `samples` equal steps.
std::vector<double> _snap_arc_boundary_intersection_ts(double cx, double cy, double r, double s, double e,
                                                       const Polyline& chain, int samples = 192);

struct ArcDegrees {
    double cx = 0.0, cy = 0.0, r = 0.0, start_deg = 0.0, end_deg = 0.0;
};
// Removes the part from the crossing nearest the click to the arc's end on the click's
// side; the direction stays. Nothing without a usable crossing or for a sliver.
std::optional<ArcDegrees> _trim_arc_degrees_world(double cx, double cy, double r, double s, double e,
                                                  const Polyline& chain, QPointF click);

// Crossings of segment a-b with the boundary, skipping chain edges whose boxes (grown by
// the tests' tolerances) miss the segment's: the same list as
// _intersect_open_segment_with_trim_boundary, made for long targets.
class BoundaryIndex {
public:
    BoundaryIndex(const Polyline& chain, const BoundarySpec* spec);
    Polyline crossings(QPointF a, QPointF b) const;
    // The same before merging, in the order the tests find them.
    Polyline raw_crossings(QPointF a, QPointF b) const;
    // False only when p lies farther than d from every chain edge's box.
    bool may_be_within(QPointF p, double d) const;
    // The nearest chain point within d of p and its edge (degenerate edges skipped, the
    // first edge on a tie): what _closest_point_on_chain gives when it lies within d.
    std::optional<std::pair<QPointF, std::size_t>> closest_within(QPointF p, double d) const;
    // Some chain edge lies within d of p.
    bool any_edge_within(QPointF p, double d) const;
    const Polyline& chain() const { return chain_; }
    const BoundarySpec* spec() const { return spec_; }

private:
    struct Box {
        double x0, y0, x1, y1;
    };
    struct CellRange {
        int x0, y0, x1, y1;
    };
    static Box target_box(QPointF a, QPointF b);
    static bool overlaps(const Box& p, const Box& q);
    void build_grid();
    CellRange cells_of(const Box& b) const;
    // Edges whose boxes meet q, ascending.
    std::vector<std::size_t> edges_near(const Box& q) const;
    template <typename Visit>
    void for_edges_near(const Box& q, Visit visit) const
    {
        for (std::size_t i : edges_near(q))
            visit(i);
    }
    const Polyline& chain_;
    const BoundarySpec* spec_;
    std::vector<Box> edge_boxes_;
    Box all_{0, 0, -1, -1};
    // A grid of cells listing the edges whose boxes meet them (long chains only).
    int cols_ = 0, rows_ = 0;
    double cw_ = 1.0, ch_ = 1.0;
    std::vector<std::vector<std::uint32_t>> cells_;
};

} // namespace edit_trim
