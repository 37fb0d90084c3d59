#pragma once
// Small plane predicates shared by painting, picking, TIN work and editing. Plain
// numbers, x before y (east before north in plan terms; in widget pixels, y down, the
// sense of a turn is mirrored). The tolerances are compared with orient2d values
// (areas), not with distances.
#include "model/point.h"

#include <QPointF>

#include <variant>
#include <vector>

// Twice the signed area of ABC: positive when C is left of A->B (east right, north up).
inline double orient2d(double ax, double ay, double bx, double by, double cx, double cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

inline int sign_with_eps(double value, double eps = 1e-9)
{
    if (value > eps)
        return 1;
    if (value < -eps)
        return -1;
    return 0;
}

// P on the closed segment AB: inside AB's box widened by eps and |orient2d| <= eps.
bool on_segment2d(double ax, double ay, double bx, double by, double px, double py, double eps = 1e-9);
// The closed segments AB and CD meet (touching ends and collinear overlap count).
bool segments_intersect2d(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                          double dy, double eps = 1e-9);

// Ray-crossing test over the closed ring of the vertices (last joined to first).
bool point_in_poly_east_north(double px, double py, const std::vector<PointPtr>& poly);
bool point_in_poly_east_north(double px, double py, const std::vector<Point>& poly);
bool point_in_poly_xy(double px, double py, const std::vector<QPointF>& poly);
// A vertex is either a point (east, north) or a sequence of at least two numbers (x, y).
// An edge whose first vertex is of neither kind is skipped.
using MixedVertex = std::variant<PointPtr, std::vector<double>>;
bool point_in_poly_mixed(double px, double py, const std::vector<MixedVertex>& poly);

// Distance from P to the closed segment; a zero-length segment is a point.
double distance_point_to_segment2d(double px, double py, double x1, double y1, double x2, double y2);

// The canvas mapping from loose numbers (the SceneState fields).
QPointF world_east_north_to_screen(double east, double north, double min_east, double min_north, double scale,
                                   double offset_x, double offset_y, double view_height, double padding = 50.0);
