#pragma once
// The cuts of Split: picks projected onto a path, an arc or a circle, and the pieces that
// remain when the part between two picks goes.
#include "geometry/boundary_spec.h"

#include <optional>
#include <utility>
#include <vector>

namespace edit_trim {

struct ArcPiece {
    double cx = 0, cy = 0, radius = 0, start_deg = 0, end_deg = 0;
};

// Position along the path and the nearest point; nothing with fewer than 2 vertices.
std::optional<std::pair<double, QPointF>> _project_point_to_polyline(QPointF pt, const Polyline& pts);
double _path_length(const Polyline& pts);
Polyline _subpath(const Polyline& pts, double s0, double s1);
// The pieces before the nearer and after the farther pick (0, 1 or 2, the one at the
// path's start first; of a ring, whose first vertex is its last, the one piece from the
// farther pick round to the nearer); nothing when the picks coincide along the path.
std::optional<std::vector<Polyline>> _split_polyline_components(const Polyline& pts, QPointF p1, QPointF p2);
// The pieces of one straight stroke from a to b, each as its two ends (0, 1 or 2);
// nothing when the picks coincide along it.
std::optional<std::vector<std::pair<QPointF, QPointF>>> _split_segment_strokes(QPointF a, QPointF b, QPointF p1,
                                                                               QPointF p2);
// The part between the two picks, or nothing when they coincide.
std::optional<Polyline> split_removed_preview_points(const Polyline& pts, QPointF p1, QPointF p2);
// Arc parameter of a direction: 0 at the start, 1 at the end; a direction outside the
// sweep counts as the nearer end by angle.
double arc_t_for_angle_clamped(double start, double end, double angle);
// The arcs that remain (0, 1 or 2, both keeping the direction); nothing when refused.
std::optional<std::vector<ArcPiece>> _split_arc_geometries(double cx, double cy, double r, double start, double end,
                                                           QPointF p1, QPointF p2);
// The arc that remains of a circle: the run counter-clockwise from p1 to p2 goes.
std::optional<ArcPiece> _split_circle_geometry(double cx, double cy, double r, QPointF p1, QPointF p2);

} // namespace edit_trim
