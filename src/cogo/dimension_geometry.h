#pragma once
// The builders of the two dimension kinds: picked positions (or segments and a cursor)
// in, the complete group content out. Plane (east, north) metres; the paper sizes of the
// style become metres by k. Grip editing rebuilds the same shapes from the parent with
// the line-spec and text-layout operations below.
#include "cogo/dimension_records.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

struct LineSpec {
    QPointF a;
    QPointF b;
    double width_mm = DIM_LINE_WIDTH_MM;
};

struct DimensionSegment {
    QPointF p1;
    QPointF p2;
};

// --- Aligned ---
// The midpoint of d1 and d2 moved by max(0, gap) along n.
QPointF dimension_text_above_line_world(const QPointF& d1, const QPointF& d2, const QPointF& n, double gap);
// The seven lines of an aligned dimension from its measured points (order: dimension
// line, two extension lines, four marks). arrow_half_min: the least arrow half width.
std::optional<std::vector<LineSpec>> build_aligned_dimension_line_specs(const QPointF& p1, const QPointF& p2,
                                                                        double offset, double gap, double extension,
                                                                        double mark, const QString& style,
                                                                        double arrow_half_min);
// Nothing when the positions lie closer than 1e-9; fresh ids on every call.
std::optional<DimensionGeometryBundle> make_aligned_dimension_geometry(const QPointF& p1, const QPointF& p2,
                                                                       const DimensionFormatSettings& fmt,
                                                                       const DimensionTextFormat& text_fmt, double k);

// --- Angular ---
struct AngularRays {
    QPointF vertex;
    QPointF d1, d2;
    double start_angle = 0.0;
    double end_angle = 0.0;
};
// Vertex, the rays bounding the sector that holds the cursor and the counter-clockwise
// arc between them; nothing for a segment without length or parallel lines.
std::optional<AngularRays> angular_dimension_rays(const DimensionSegment& seg1, const DimensionSegment& seg2,
                                                  const QPointF& cursor);
std::vector<LineSpec> build_angular_dimension_line_specs(double vx, double vy, const QPointF& d1, const QPointF& d2,
                                                         double start_a, double end_a, double arc_r, double gap_w,
                                                         double ext_w, double mark_w, const QString& style,
                                                         int arc_segments = ARC_APPROX_SEGMENTS,
                                                         double arrow_half_min_world = 0.0);
struct AngularTextLayout {
    QPointF anchor;
    double rotation = 0.0;  // readable
    QString align_h;
    QString align_v;
};
AngularTextLayout angular_dimension_text_layout(double vx, double vy, double start_a, double end_a, double arc_r,
                                                double text_gap_w, double text_height_w = 0.0);
QPointF angular_dimension_text_position(double vx, double vy, double start_a, double end_a, double arc_r,
                                        double text_gap_w);
// "br" when the text must be turned over to stay readable, else "bl".
QString angular_dimension_text_anchor_corner(double raw_degrees);
std::optional<DimensionGeometryBundle> make_angular_dimension_geometry(const DimensionSegment& seg1,
                                                                       const DimensionSegment& seg2,
                                                                       const QPointF& cursor,
                                                                       const DimensionFormatSettings& fmt,
                                                                       const DimensionTextFormat& text_fmt, double k);

// Angle mod 2*pi in [0, 2*pi).
double wrap_two_pi(double radians);
// One child line's data (without dim_parent_id).
DataMap dimension_line_data(const QString& id, const LineSpec& spec, const Rgb& color);
