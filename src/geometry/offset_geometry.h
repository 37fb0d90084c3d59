#pragma once
// Parallel copies of a linear object's world geometry (Editing > Offset): the signed
// distance of a cursor from the geometry in 0.1 m steps, the copy at a signed distance,
// and the world polyline that draws a geometry. Positive distances lie to the left of a
// segment's or polyline's direction and outside a circle or arc.
#include "geometry/boundary_spec.h"

#include <QPointF>

#include <optional>
#include <vector>

namespace edit_offset {

using Polyline = std::vector<QPointF>;

// Below this absolute distance a geometry stays as it is.
inline constexpr double _ZERO_DISTANCE = 1e-12;
inline constexpr double _MITRE_LIMIT = 5.0;

// v in 0.1 m steps, halves to the even step (0.25 -> 0.2, 0.35 -> 0.4, 1.25 -> 1.2).
double _round_distance_01(double v);

// The signed distance of one point from the segment a-b: the distance to the nearest
// point of the segment, positive on its left (and on the line itself).
double _signed_dist_point_segment(QPointF p, QPointF a, QPointF b);

// The cursor's signed offset distance, in 0.1 m steps: the nearest segment of a
// polyline decides (the earlier one of equal distances), circles and arcs measure
// radially against the whole circle. 0 for geometry that cannot be measured.
double signed_distance_to_spec(const BoundarySpec& spec, QPointF p);

// The segment moved by |d| along its left normal (right for d < 0); a segment shorter
// than 1e-9 stays.
std::pair<QPointF, QPointF> _offset_segment(QPointF a, QPointF b, double d);

// The ring without repeated vertices (within 1e-5 m, the closing one too) and without
// vertices on the straight continuation of their neighbours' edges.
Polyline _simplify_ring(const Polyline& ring);

// A closed polygon offset edge by edge, corners at the crossings of neighbouring offset
// edges (unlimited mitres), the vertex order of the source. Nothing when the offset
// cannot stand for the source: fewer than 3 distinct corners, parallel neighbouring
// edges, a degenerate result, an edge that collapsed and turned round, a flipped
// orientation or a result that is not a valid polygon.
std::optional<Polyline> _offset_closed_polygon_vertex(const Polyline& points, double d);

// The single-sided parallel curve of an open line through GEOS (mitre joins, limit 5);
// of several pieces the longest (the first of equal lengths). An open line's copy runs
// from the source's start normal to its end normal. A closed input is run as a ring and
// its result's repeated end dropped. Nothing when GEOS gives no line. With a
// tolerance the line is first simplified within it (a preview needs no more than the
// screen shows).
std::optional<Polyline> _offset_open_curve(const Polyline& points, bool closed, double d,
                                           double simplify_tolerance = 0.0);

// The parallel copy of a geometry at signed distance d (an open polyline whose ends meet
// within the world tolerance is offset as a ring and closed again); nothing when it
// cannot be built (an arc or circle shrunk to nothing, a polygon that fails, an empty
// curve). The tolerance goes to the curve offset of open polylines only: a polygon's copy is drawn
// as the command will make it, refusals included.
std::optional<BoundarySpec> offset_geometry_spec(const BoundarySpec& spec, double d, double open_tolerance = 0.0);

// The world points that draw a geometry: a segment's ends, a polyline's vertices (a
// closed one without a repeated first point), 72 steps round a circle, an arc sampled
// from its start to its end angle.
std::optional<Polyline> spec_to_scene_polyline_points(const BoundarySpec& spec);

} // namespace edit_offset
