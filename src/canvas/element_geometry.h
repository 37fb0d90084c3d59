#pragma once
// Arc geometry of drawing elements and the small readers of element data that the
// element painters, overlays and previews share.
#include "model/data_value.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace element_geometry {

// Centre (east, north), radius, start and end angle in degrees; ccw positive, end may lie
// outside [0, 360) and the sweep end - start may be negative (clockwise).
struct ArcGeometry {
    double cx = 0.0, cy = 0.0, radius = 0.0, start_deg = 0.0, end_deg = 0.0;
};

// Reduced into [0, 360) by a floored modulo.
double normalize_angle_deg(double angle);
// The arc that starts at p1, passes p2 and ends at p3 ((east, north)); nothing for
// collinear or repeated points.
std::optional<ArcGeometry> compute_arc_geometry(const QPointF& p1, const QPointF& p2, const QPointF& p3);
// The arc of an "arc" element: its three points when they give an arc, else the stored
// centre, radius and angles.
std::optional<ArcGeometry> arc_geometry_from_data(const DataMap& data);
// max(8, whole part of |sweep| / 5) equal steps, both ends included.
std::vector<QPointF> build_arc_points(double cx, double cy, double radius, double start_deg, double end_deg);
// An end angle turning from start_deg in the direction of the reference sweep: of
// end_deg_raw, +360 and -360 the one of the right direction with the smallest span.
double arc_end_angle_for_sweep(double start_deg, double end_deg_raw, double sweep_deg);
// Moves grip 0 (centre), 1 (start) or 2 (end) of an arc's data to (e, n). Drops
// `points` and rewrites centre, radius and angles; false (data otherwise unchanged)
// when the step would give a degenerate arc or the data hold no arc.
bool apply_arc_grip_drag(DataMap& data, int grip_idx, double e, double n);
// Circumcentre and radius through three points; nothing unless |D| > 1e-9.
std::optional<std::pair<QPointF, double>> circle_through(const QPointF& a, const QPointF& b, const QPointF& c);

// A number (integer or real); nothing for any other value or a non-finite number.
std::optional<double> number_of(const DataValue* v);
std::optional<double> number_at(const DataMap& data, const QString& key);
// (east, north) of a pair, a list of at least two numbers or a map with east and north.
std::optional<QPointF> xy_of(const DataValue* v);
std::optional<QPointF> xy_at(const DataMap& data, const QString& key);
// A pair or a list of at least two numbers only (not a point object).
std::optional<QPointF> pair_of(const DataValue* v);
// The items of a list value ("points", "hatching"); empty for anything else.
std::vector<const DataValue*> items_of(const DataValue* v);
// Text of a text value; empty for anything else.
QString text_at(const DataMap& data, const QString& key);
// The "color" (r, g, b) of a style, black when missing or unreadable; black shows
// white in the dark theme.
QColor style_colour(const DataMap& data, bool dark);
// Truth of a key under the files' rule; false when missing.
bool flag_at(const DataMap& data, const QString& key);
// A stored flag, or def when missing or not a flag-like value.
bool bool_or(const DataMap& data, const QString& key, bool def);

} // namespace element_geometry
