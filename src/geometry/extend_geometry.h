#pragma once
// Extending linear objects to a boundary: rays along a segment's own direction against
// the boundary, the end of a segment or polyline moved to the first crossing ahead, and
// arcs grown along their circle. World metres, degrees from east; unusable input gives
// nothing, never an error.
#include "geometry/boundary_spec.h"
#include "geometry/trim_primitives.h"

#include <optional>
#include <utility>
#include <vector>

namespace edit_trim {

// A crossing ahead of a ray: t in units of the direction vector, and the point.
struct RayHit {
    double t = 0.0;
    QPointF point;
};

// Ray o + t d (t > 1e-5) against segment a-b (ends included within 1e-5); nothing when
// parallel.
std::optional<RayHit> _ray_segment_intersection(QPointF origin, QPointF direction, QPointF a, QPointF b);
// Every crossing ahead with the boundary (its exact circle for arcs and circles, the
// chain's edges for the others), sorted by t, neighbours closer than 4e-5 m merged.
std::vector<RayHit> _ray_boundary_intersections(QPointF origin, QPointF direction, const Polyline& chain,
                                                const BoundarySpec* spec);
// The segment's new ends with the start (or the end) moved to the first crossing ahead.
std::optional<std::pair<QPointF, QPointF>> _extend_segment_endpoint(QPointF a, QPointF b, bool extend_start,
                                                                    const Polyline& chain, const BoundarySpec* spec);
// True for the first point (nearer or tied), false for the last; nothing for < 2 points.
std::optional<bool> _choose_polyline_end(const Polyline& points, QPointF click);
// The polyline with its end nearer the click moved to the boundary; closed ones refused.
std::optional<Polyline> _extend_polyline_points(const Polyline& points, QPointF click, const Polyline& chain,
                                                const BoundarySpec* spec);

// The arc grown along its circle to where the circle meets the boundary (an arc or
// circle boundary exactly, not its drawn chords).
std::optional<ArcDegrees> _extend_arc_degrees_world(double cx, double cy, double r, double start_deg, double end_deg,
                                                    QPointF click, const Polyline& chain, const BoundarySpec* spec);
// The arc's sampled polyline extended at its end nearer the click, turned back into
// angles. Refused unless the moved end of the arc lies on the boundary: a prolonged chord
// that meets the boundary away from the circle would end the arc off the boundary.
std::optional<ArcDegrees> _extend_draw_arc_via_polyline(double cx, double cy, double r, double start_deg,
                                                        double end_deg, QPointF click, const Polyline& chain,
                                                        const BoundarySpec* spec);

} // namespace edit_trim
