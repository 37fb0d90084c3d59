#pragma once
// Geometry of the annotation marks as every consumer reads it (coordinate leaders, floor
// and slope height marks, water-edge marks) and the dimension-text painter of the canvas.
// Positions are plane (east, north) metres; k = survey-scale denominator / 1000.
#include "model/data_value.h"
#include "model/draw_element.h"
#include "model/scene_state.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

// k of the annotation layouts: the denominator as it stands (1000 when not a number).
double annotation_scale_k(const QString& survey_scale);

// --- Coordinate leader ---
std::optional<QPointF> _coord_leader_leader_end_world(const DataMap& data);
std::optional<QPointF> _coord_leader_north_text_world(const DataMap& data, double k);
std::optional<QPointF> _coord_leader_east_text_world(const DataMap& data, double k);
std::pair<std::optional<QPointF>, std::optional<QPointF>> _coord_leader_underline_world_endpoints(const DataMap& data,
                                                                                                 double k);

// --- Floor and slope height marks ---
// The text anchor (left end of the baseline): the stored world position, else the mark
// position plus the local offset turned clockwise on screen by `rotation`.
std::optional<QPointF> _floor_slope_mark_text_world(const DataMap& data);
// The default triangle of side 1.2 k, apex down, in the mark frame (x along the text, y up).
std::vector<QPointF> floor_mark_default_triangle(double k);
// A local (x, y) of a mark turned by r degrees clockwise on screen, added to the origin.
QPointF mark_local_to_world(const QPointF& origin, const QPointF& local, double rotation_deg);

// --- Water-edge mark ---
struct WaterEdgeLayout {
    QPointF center;
    double circle_radius = 0.0;
    QPointF line_start, line_end;
    double line_length = 0.0;
    double line_gap = 0.0;
    double text_height = 0.0;
    double text_offset = 0.0;
    QPointF top_text_pos, bottom_text_pos;
    double top_text_width = 0.0;
    double bottom_text_width = 0.0;
    double text_ascent = 0.0;
    double text_descent = 0.0;
};
// Ascent and descent ratios of the reference font (italic "Arial Narrow"), measured once.
std::pair<double, double> water_edge_font_ratios();
// k here is 1 when the denominator is not above 0.
double water_edge_scale_k(const QString& survey_scale);
std::optional<WaterEdgeLayout> _compute_water_edge_layout(const DataValue* position, const QString& top_text,
                                                          const QString& bottom_text, double k,
                                                          std::pair<double, double> ratios = water_edge_font_ratios());
void _apply_water_edge_circle_radius_to_layout(WaterEdgeLayout& layout, const DataValue* radius_m);
std::optional<WaterEdgeLayout> _get_water_edge_layout_from_data(const DataMap& data, double k,
                                                                std::pair<double, double> ratios =
                                                                    water_edge_font_ratios());
// Where the two texts are drawn now (top base, bottom base): the stored text positions,
// else those of the layout; neither without a layout. Text grip drags add to this base.
std::pair<std::optional<QPointF>, std::optional<QPointF>> _water_edge_top_bottom_world(
    const DataMap& data, double k, std::pair<double, double> ratios = water_edge_font_ratios());

// --- Dimension texts ---
// Plane angle (ccw) made readable (into -90..90), negated for the screen.
double dimension_text_screen_rotation_deg(double rotation_deg);
// Draws a dimension text in screen pixels; false without position, text or mapping. In
// the dark theme a black text shows white.
bool paint_dimension_text_screen(QPainter& painter, const SceneState& state, const DataMap& data,
                                 bool selected = false, bool dark = false);
// The selection frame of a dimension text pick map ("anchor" as a pair of screen
// coordinates, "font_px", "rotation_deg", "text" and the layout keys).
void paint_dimension_text_selection_rect_screen(QPainter& painter, const DataMap& text_pick, double pad = 3.0);
// The rows' block of a dimension text relative to its anchor, unrotated.
QRectF dimension_text_block_rect(const DataMap& style, double font_px);
// The element itself for a dimension parent, else the element whose dim_id equals its
// dim_parent_id; null when there is none.
DrawElementPtr find_parent_dimension(const DrawElement& element, const std::vector<DrawElementPtr>& draw_elements);
