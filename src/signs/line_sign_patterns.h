#pragma once
// Line-sign patterns drawn at map scale through a SignCanvas: the drawers of the
// utility-network, fence, plantation-strip, retaining-wall and railway signs, the helpers
// they share and the dispatcher that picks a drawer by block name.
#include "model/scene_state.h"
#include "signs/line_sign_canvas.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

// The part of a style override a line sign honours.
struct LineSignOverride {
    std::optional<QColor> color;
    std::optional<double> line_width_mm;
    bool empty() const { return !color && !line_width_mm; }
};

struct LineDrawContext {
    double k = 1.0;                 // survey-scale denominator / 1000, unfloored
    const SceneState* state = nullptr;  // null when recording
    std::optional<LineSignOverride> style;
    double view_scale() const;
};

// A record needing more marks than this is drawn as its base line.
inline constexpr double LINE_SIGN_MAX_MARKS = 2e5;

namespace line_geom {

struct Segment {
    double x0, y0, x1, y1, length, start;
};
struct Chain {
    std::vector<Segment> segments;
    double length = 0.0;
};
struct Station {
    double east = 0.0;
    double north = 0.0;
    double angle = 0.0;
};

Chain arc_segments(const std::vector<QPointF>& points);
Station point_and_angle_at(const Chain& chain, double d);
void draw_interval(SignCanvas& c, const Chain& chain, double d0, double d1);
void draw_dashed_interval(SignCanvas& c, const Chain& chain, double d0, double d1, double dash, double gap);
std::vector<std::pair<double, double>> letter_gap_intervals(double L, double P, double G);
// Offset to the left by `offset` (negative: right) with mitred corners, bevelled on right
// turns past the mitre limit.
std::vector<QPointF> offset_polyline(const std::vector<QPointF>& points, double offset, double miter_limit = 4.0);
std::vector<QPointF> chain_points(const Chain& chain);
// The on-screen rotation of a letter running at `direction_deg`: never upside down.
double letter_screen_rotation_deg(double direction_deg);
// The plan rotation (degrees, counter-clockwise) of a letter running at `direction_rad`,
// turned by half a turn where it would read upside down: what DXF and PDF letters take.
double readable_rotation_deg(double direction_rad);

} // namespace line_geom

int line_pen_width_px(const LineDrawContext& ctx, double default_mm);
double line_pen_width_pxf(const LineDrawContext& ctx, double default_mm);

using LineSignDrawer = void (*)(SignCanvas&, const std::vector<QPointF>&, const LineDrawContext&);
// The drawer of a block name, looked up in the network, fence, plantation-strip,
// retaining-wall and railway tables in turn; null for a name none of them knows.
LineSignDrawer find_line_sign_drawer(const QString& block_name);
// Default colour and width of a block name's family (network rows by name).
struct LineSignDefaultStyle {
    QColor color;
    double line_width_mm = 0.2;
};
LineSignDefaultStyle line_sign_default_style(const QString& block_name);

// Draws one sign along `points` (world east, north), with the rubber-band point appended
// when given. Returns false when nothing was drawn (no drawer, fewer than two points).
bool draw_line_sign_polyline(SignCanvas& canvas, const QString& block_name, std::vector<QPointF> points,
                             double k, bool dark, const std::optional<QPointF>& extra_vertex = std::nullopt,
                             std::optional<LineSignOverride> style = std::nullopt,
                             const SceneState* state = nullptr);
