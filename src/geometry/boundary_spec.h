#pragma once
// The world geometry of one picked linear object (the boundary of Trim and Extend, the
// reference line of Offset) and the small readers of stored record geometry that the
// edit commands share. World metres, (east, north) held as QPointF (x east, y north);
// angles in degrees from east, counter-clockwise on the plan.
//
// Stored geometry comes from project files, so every reader here checks what it reads:
// a value that is not a finite number, or a stroke or circle of no known form, gives
// nothing.
#include "model/data_value.h"
#include "model/point.h"
#include "model/scene_state.h"
#include "model/symbol_records.h"

#include <QPointF>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

// The world geometry of one picked linear object in metres, a tagged record: "segment"
// (a, b), "polyline" (points, closed), "arc" (cx, cy, r, start_deg, end_deg) or "circle"
// (cx, cy, r). It is a value: it copies the geometry at the time of the pick and does not
// follow later edits of its record.
struct BoundarySpec {
    enum class Kind { segment, polyline, arc, circle };
    Kind kind = Kind::segment;
    // "segment"
    QPointF a, b;
    // "polyline": at least two vertices; closed when an edge joins the last to the first.
    std::vector<QPointF> points;
    bool closed = false;
    // "arc" and "circle". An arc runs from start_deg to end_deg: counter-clockwise when
    // end_deg > start_deg, clockwise when it is smaller; the sweep may reach 360.
    double cx = 0.0, cy = 0.0, r = 0.0;
    double start_deg = 0.0, end_deg = 0.0;

    static BoundarySpec segment(QPointF a, QPointF b);
    static BoundarySpec polyline(std::vector<QPointF> points, bool closed);
    static BoundarySpec arc(double cx, double cy, double r, double start_deg, double end_deg);
    static BoundarySpec circle(double cx, double cy, double r);

    // "segment", "polyline", "arc", "circle".
    QString kind_name() const;
    bool is(Kind k) const { return kind == k; }
    bool operator==(const BoundarySpec& o) const;
    bool operator!=(const BoundarySpec& o) const { return !(*this == o); }
};

namespace edit_trim {

// Degeneracy: a squared length, a denominator or a radius below it counts as zero.
inline constexpr double _EPS = 1e-9;
// Two points closer than this coincide (squared comparisons use 1e-10).
inline constexpr double _WORLD_TOL = 1e-5;

using Polyline = std::vector<QPointF>;

// Global, so that the canvas's edit fields (edit_trim_boundary_spec, ...) can hold it
// through a forward declaration.
using ::BoundarySpec;

// --- Small point helpers ---
inline double _dist_sq(QPointF a, QPointF b)
{
    const double dx = a.x() - b.x(), dy = a.y() - b.y();
    return dx * dx + dy * dy;
}
inline bool finite_xy(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }
// The largest absolute coordinate of the points, at least 1: the magnitude that the
// relative tolerances scale with.
double magnitude_of(std::initializer_list<QPointF> pts);
inline double magnitude_of(QPointF a, QPointF b)
{
    return std::max(std::max(std::max(1.0, std::abs(a.x())), std::max(std::abs(a.y()), std::abs(b.x()))),
                    std::abs(b.y()));
}
double magnitude_of(const Polyline& pts, double at_least = 1.0);

// The list without each point within 1e-5 m of the point kept before it (neighbours only).
Polyline _dedupe_polyline_points(const Polyline& pts);
// With at least 4 points whose last lies within 1e-5 m of the first: the list without its
// last point and true; otherwise the list as it is and false.
std::pair<Polyline, bool> _strip_closing_duplicate(const Polyline& pts);

// --- Readers of stored values ---
// (east, north) of a sequence of at least two finite numbers or of a map with finite
// "east" and "north"; of a point object its east and north.
std::optional<QPointF> _vertex_xy_tuple(const DataValue& v);
std::optional<QPointF> _vertex_xy_tuple(const PointPtr& p);
// New detached vertices: empty name, that north and east, height 0, empty annotation.
std::vector<PointPtr> _points_to_point_objs(const Polyline& pts);

// (east, north, radius) of a stored circle: a map with x, y and radius, a map with e, n
// and r (a missing radius reads 0), or a sequence of at least three numbers, tested in
// that order.
using CircleENR = std::array<double, 3>;
std::optional<CircleENR> _circle_dict_center_radius(const DataValue& v);
std::optional<CircleENR> _circle_dict_center_radius(const TalusCircle& c);
std::optional<CircleENR> _circle_dict_center_radius(const ReliefCircle& c);

// A stored stroke: a pair of points ("pair") or four numbers ("flat4"); an edit writes
// it back in the form it was read in.
enum class StrokeForm { pair, flat4 };
struct StrokeAB {
    QPointF a, b;
    StrokeForm form = StrokeForm::pair;
};
std::optional<StrokeAB> _stroke_segment_ab(const DataValue& v);
std::optional<StrokeAB> _stroke_segment_ab(const ReliefStroke& s);
DataValue _format_stroke_ab(QPointF a, QPointF b, StrokeForm form);

// The inverse of the canvas mapping: widget pixels to (east, north). Nothing without a
// valid state or with a zero scale.
std::optional<QPointF> screen_to_world_static(QPointF screen_xy, const SceneState* state);

} // namespace edit_trim
