#pragma once
// The window and canvas side of the dimensions: the style as the main window holds it,
// the two creation modes (Linear and Angular) with their previews, the segment pick of
// the angular mode, and the canvas hooks the painters and the selection call.
#include "app/text_font.h" // _font_supports_style
#include "canvas/canvas_types.h"
#include "cogo/dimension_geometry.h"
#include "model/data_value.h"
#include "model/scene_state.h"

#include <QPoint>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

class ModeCanvas;
struct DrawingFormatValues;
class Workbench;
class QPainter;
struct SceneObject;

// One straight edge picked for the angular dimension (world metres).
struct AngularDimensionLine {
    QPointF p1;
    QPointF p2;
    SceneObjectKey source_key;
    int edge_index = 0;
};

// --- Style among the workbench's drawing-format defaults ---
DimensionFormatSettings dimensions_format_settings(const DrawingFormatValues& values);
// Any subset of the thirteen "dim_" keys, normalised in table order; a dim_color also sets
// dim_text_color unless the same call gives one. persist writes the settings file.
void apply_dimensions_format_settings(Workbench& bench, const DataMap& values, bool persist = false);
DimensionTextFormat current_dimension_text_format_data(const Workbench& bench);
double survey_scale_k(const Workbench& bench);
std::optional<DimensionGeometryBundle> make_aligned_dimension_geometry(const Workbench& bench, const QPointF& p1,
                                                                       const QPointF& p2);
std::optional<DimensionGeometryBundle> make_angular_dimension_geometry(const Workbench& bench,
                                                                       const AngularDimensionLine& seg1,
                                                                       const AngularDimensionLine& seg2,
                                                                       const QPointF& cursor);

// --- Modes ---
namespace dimension_modes {
// The survey point within the canvas snap distance (15 px), else the cursor's world
// position; nothing without survey points.
std::optional<QPointF> resolve_pick_world(ModeCanvas& w, const QPoint& screen_pos);
} // namespace dimension_modes
void show_drawing_dimension_linear_context_menu(ModeCanvas& w, const QPoint& pos);
void show_drawing_dimension_angular_context_menu(ModeCanvas& w, const QPoint& pos);
void render_dimension_linear_preview_world(ModeCanvas& w, QPainter& painter, const SceneState& state,
                                           double survey_scale);
void render_dimension_linear_preview_screen(ModeCanvas& w, QPainter& painter, const SceneState& state,
                                            double survey_scale);
void render_dimension_angular_preview_world(ModeCanvas& w, QPainter& painter, const SceneState& state,
                                            double survey_scale);
void render_dimension_angular_preview_screen(ModeCanvas& w, QPainter& painter, const SceneState& state,
                                             double survey_scale);
void render_dimension_angular_pick_overlay(ModeCanvas& w, QPainter& painter, const SceneState& state);

// --- Segment pick ---
constexpr double PICK_TOLERANCE_PX = 22.0;
std::optional<AngularDimensionLine> pick_linear_segment(ModeCanvas& w, const QPoint& screen_pos);
inline std::optional<AngularDimensionLine> hover_linear_segment(ModeCanvas& w, const QPoint& screen_pos)
{
    return pick_linear_segment(w, screen_pos);
}
std::vector<AngularDimensionLine> collect_linear_segments_for_scene_object(ModeCanvas& w, const SceneObject& object,
                                                                           const SceneState& state);
bool same_segment(const AngularDimensionLine& a, const AngularDimensionLine& b);
