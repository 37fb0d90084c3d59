#pragma once
// What the drawing-element layer, the height marks, the interaction overlays and the tool
// previews ask of the subsystems that own the modes: selection styles, dimension previews,
// COGO picks, capture previews of area and line signs, edit previews. Every entry draws
// or answers nothing until its owner fills it.
#include "canvas/canvas_types.h"
#include "canvas/paint_overlays.h"
#include "model/data_value.h"
#include "model/draw_element.h"
#include "model/scene_state.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class DrawingWidget;
class QColor;
class QPainter;
struct BoundarySpec;
struct PaintHooks;

struct ElementHooks {
    // --- Selection and style overrides ---
    // The element's data merged with the style override of its key or of one part.
    std::function<DataMap(const DrawElement&, const QString& part)> draw_text_style_map;
    std::function<bool(const DrawElement&)> is_dimension_group_selected;
    // A grip drag holds the text grip (control 0) of this dimension parent.
    std::function<bool(const DrawElement& parent)> is_dimension_text_grip_dragged;
    // A member of a dimension whose key the drag's still picture leaves out.
    std::function<bool(const DrawElement& member)> is_dimension_member_drag_excluded;

    // --- Dimension tools: lines in plane coordinates, the text on screen ---
    std::function<void(QPainter&, const SceneState&, double survey_scale)> render_dimension_linear_preview_world;
    std::function<void(QPainter&, const SceneState&, double survey_scale)> render_dimension_angular_preview_world;
    std::function<void(QPainter&, const SceneState&, double survey_scale)> render_dimension_linear_preview_screen;
    std::function<void(QPainter&, const SceneState&, double survey_scale)> render_dimension_angular_preview_screen;
    std::function<void(QPainter&, const SceneState&)> render_dimension_angular_pick_overlay;

    // --- COGO painters drawn first by the tool previews ---
    std::function<void(QPainter&, bool dark)> draw_cogo_modes;
    std::function<void(QPainter&, bool dark)> draw_cogo_line_tool_modes;

    // --- Capture previews: area kinds by kind name ("forest", ..., "landslide") and line
    //     signs by family ("lines_networks", ...) ---
    std::map<QString, std::function<void(QPainter&)>> area_contour_previews;
    std::map<QString, std::function<void(QPainter&, const SceneState&, bool dark)>> line_sign_draw_previews;
    std::function<void(QPainter&, const SceneState&, bool dark)> draw_smooth_seg_preview;

    // --- Edge flip, trim/extend, split, in-place text ---
    // Ends of the flip awaiting confirmation (_edge_preview); none without one.
    std::function<std::optional<EdgeFlipEnds>()> edge_preview_ends;
    // Finite chain of a boundary in world (east, north) and whether it is closed.
    std::function<std::optional<std::pair<std::vector<QPointF>, bool>>(const BoundarySpec&)> trim_boundary_chain_world;
    std::function<std::optional<QPointF>(const SceneObjectKey&, const QPointF& world)> project_split_point;
    std::function<std::vector<QPointF>(const SceneObjectKey&, const QPointF& first, const QPointF& second)>
        split_preview_path;
    // The selected signs where a transform would put them (the signs' own painters).
    std::function<void(QPainter&, const SceneState&, QPointF base, QPointF target, const QString& mode,
                       double angle_deg, double k, const QColor& color)>
        draw_sign_transform_previews;

    // --- The height marks met in the frame's element list, painted by the marks layer
    //     above the survey points (collected and emptied by each paint pass) ---
    std::vector<DrawElementPtr> pending_floor_height_marks;
    std::vector<DrawElementPtr> pending_slope_height_marks;
    std::vector<DrawElementPtr> pending_water_edge_marks;

    // The Delete CAD element tool's picks, highlighted while it runs: the tool is made
    // with the hooks, on the interface thread, so the layer workers never reach the
    // registry for it.
    const std::vector<DrawElementPtr>* delete_element_picks = nullptr;
};

// Puts the canvas's drawing elements, height marks, interaction overlays and tool
// previews into its paint hooks (canvas/drawing_widget_elements.cpp; called when the
// pipeline is made).
void install_element_paint_hooks(DrawingWidget& w, PaintHooks& hooks);
