#pragma once
// The coordinate geometry of the COGO tools, free of widgets: the six point
// constructions, the cursor side, the names of new points and the equal division of a
// linear object. Plan metres, (east, north) held as QPointF; angles in degrees
// counter-clockwise from east.
#include "geometry/boundary_spec.h"
#include "model/point.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace cogo {

// The cursor side of the directed base line s1 -> s2 in screen pixels (y down): true
// ("right" as seen on the plan) when (s2 - s1) x (m - s1) is positive; on the line is
// left.
bool cursor_right_of(const QPointF& s1, const QPointF& s2, const QPointF& m);

// p1 + (p3 - p2): the corner opposite p2 of the parallelogram p1, p2, p3.
QPointF fourth_point(const QPointF& p1, const QPointF& p2, const QPointF& p3);
// p2 + d along the normal of p1 -> p2 on the given side; nothing for a zero base line.
std::optional<QPointF> perpendicular_point(const QPointF& p1, const QPointF& p2, double d, bool right);
// p2 + d at the angle alpha from the direction back to p1, turned towards the given
// side; nothing for a zero base line.
std::optional<QPointF> polar_point(const QPointF& p1, const QPointF& p2, double alpha_deg, double d, bool right);
// p1 -> p2 continued beyond p2 by d; nothing for a zero base line.
std::optional<QPointF> line_point(const QPointF& p1, const QPointF& p2, double d);
// Whether circles of radius d1 about p1 and d2 about p2 meet (apart centres only).
bool circles_meet(const QPointF& p1, const QPointF& p2, double d1, double d2);
// The meeting point of the two circles on the given side of p1 -> p2 (tangent circles
// give their one point); nothing when they do not meet or the centres coincide.
std::optional<QPointF> linear_intersection_point(const QPointF& p1, const QPointF& p2, double d1, double d2,
                                                 bool right);
// The crossing of the infinite lines p1-p2 and p3-p4; nothing when |denominator| < 1e-10.
std::optional<QPointF> line_intersection_point(const QPointF& p1, const QPointF& p2, const QPointF& p3,
                                               const QPointF& p4);
// The point of segment a-b nearest to p (the parameter clamped to 0..1); a for a
// segment shorter than 1e-9.
QPointF project_point_to_segment(const QPointF& p, const QPointF& a, const QPointF& b);
// Index of the position nearest to p, the earliest of equally near ones; -1 for none.
int nearest_index(const std::vector<QPointF>& positions, const QPointF& p);

// `count` new names after the largest whole-number name of the list ("1" when none).
std::vector<QString> allocate_point_names(const std::vector<PointPtr>& points, int count);

// A sample of the division: its position and its distance along the chain.
struct ChainSample {
    QPointF xy;
    double along = 0.0;
};
struct Division {
    std::vector<ChainSample> samples;
    std::vector<QPointF> chain;
    double length = 0.0;
};
bool boundary_is_closed(const BoundarySpec& spec);
// n equal parts of the spec's chain: n points on a closed spec (the first at the chain
// start), the n - 1 inner points of an open one (its ends are not repeated); points
// within 1e-4 m of an earlier one dropped; for a chain shorter than 1e-9 m the single
// first chain point when closed, none when open; none for n < 1 or a chain of fewer
// than two points.
Division divide_boundary(const BoundarySpec& spec, int n);
std::vector<QPointF> sample_points_along_boundary(const BoundarySpec& spec, int n);

} // namespace cogo
