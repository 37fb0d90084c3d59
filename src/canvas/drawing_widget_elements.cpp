// The canvas side of the drawing-elements layer, the height marks, the interaction
// overlays, the tool previews and the edge pick: gathers the mode fields of the canvas
// and calls the widget-free painters.
#include "canvas/drawing_widget.h"
#include "canvas/canvas_caches.h"
#include "edit/edit_tools.h"
#include "transform/transform_tools.h"
#include "input/tools/polygon_tool.h"
#include "input/tools/line_tool.h"
#include "input/tools/circle_3points_tool.h"
#include "input/tools/arc_3points_tool.h"
#include "input/tools/text_tool.h"
#include "input/tools/side_figure_tool.h"
#include "profile/profile_tool.h"
#include "input/tools/polyline_tool.h"
#include "edit/boundary_edit_tool.h"
#include "surface/surface_tools.h"
#include "input/tools/circle_center_tool.h"
#include "cogo/annotation_tools.h"
#include "selection/delete_tools.h"

#include "app/format_defaults.h"
#include "app/settings_document.h"
#include "areas/area_tool_states.h"
#include "canvas/annotation_layout.h"
#include "canvas/edge_pick_worker.h"
#include "canvas/paint_element_hooks.h"
#include "canvas/paint_elements.h"
#include "canvas/paint_marks.h"
#include "canvas/paint_overlays.h"
#include "canvas/paint_previews.h"
#include "input/canvas_input_state.h"
#include "input/mode_services.h"
#include "selection/dimension_record_keys.h"
#include "app/workbench.h"

#include <QPainter>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cmath>

// Made on first use and kept, so the addresses of its members that painters and lambdas take stay
// good while the canvas holds it.
ElementHooks& DrawingWidget::element_hooks()
{
    if (!_element_hooks)
        _element_hooks = std::make_shared<ElementHooks>();
    return *_element_hooks;
}

namespace {

double frame_k(const DrawingWidget& w)
{
    return annotation_scale_k(w._workbench ? w.project().survey_scale : QString());
}

// Decides whether the main pass leaves an element out. The order matters: an element with a
// non-empty bucket is drawn whatever the drag excludes, then the excluded keys are asked, then the
// dimension hook. Null or an exception answers false, so in doubt the element is drawn.
bool _skip_draw_element_main_draw(DrawingWidget& w, const DrawElement* element)
{
    if (!element)
        return false;
    try {
        PaintHooks& h = w.paint_hooks();
        const SceneObjectKey key = draw_key(*element);
        if (!h.scene_object_bucket(key).isEmpty())
            return false;
        if (h.is_edit_drag_background_key_excluded(key))
            return true;
        // The members of a grabbed dimension stay out of the drag's still picture too.
        const ElementHooks& eh = w.element_hooks();
        // The hook is optional; while it is unset, no element is left out on account of its
        // dimension.
        return eh.is_dimension_member_drag_excluded && eh.is_dimension_member_drag_excluded(*element);
    } catch (...) {
        return false;
    }
}

// Gathers what the element painters need from the canvas, its project and its hooks. The context
// holds pointers and lambdas that refer back to them, not copies of the elements, so it is meant
// for the paint call that builds it and must not be stored.
ElementPaintContext _element_paint_context(DrawingWidget& w, bool dark, double survey_scale)
{
    (void)dark;
    ElementPaintContext ctx;
    ctx.survey_scale = survey_scale;
    ctx.draw_switch = w._is_layer_visible(QStringLiteral("action_draw"));
    // Null without a workbench, although project() would still return an empty project; the
    // painter is told that there is no list at all.
    ctx.elements = w._workbench ? &w.project().draw_elements.vec() : nullptr;
    PaintHooks* ph = &w.paint_hooks();
    ctx.is_selected = [ph](const SceneObjectKey& k) { return ph->is_scene_object_selected(k); };
    ctx.is_drag_excluded = [ph](const SceneObjectKey& k) { return ph->is_edit_drag_background_key_excluded(k); };
    ctx.is_hidden = [ph](const SceneObjectKey& k) { return ph->is_scene_object_deleted(k); };
    // Worked out anew from the whole element list for each context, so it follows edits and style
    // overrides without any invalidation, at a cost that grows with the list.
    if (w._workbench)
        ctx.group_key = dimension_record_keys(w.project().draw_elements.vec(), w.project().scene_object_style_overrides);
    ctx.record = [&w](const SceneObjectKey& k) { return w.scene()._get_scene_style_override(k); };
    ctx.apply_pen_override = [ph](QPen& pen, const SceneObjectKey& k, double scale) {
        ph->apply_pen_override(pen, k, scale);
    };
    ElementHooks& eh = w.element_hooks();
    if (eh.draw_text_style_map)
        ctx.text_style_map = eh.draw_text_style_map;
    ctx.is_dimension_group_selected = eh.is_dimension_group_selected;
    ctx.dimension_text_dragged = eh.is_dimension_text_grip_dragged;
    ctx.skip_main_draw = [&w](const DrawElement& e) { return _skip_draw_element_main_draw(w, &e); };
    // Handed over only while the delete tool is active; otherwise picks left in that tool would
    // still be marked after a change of tool.
    if (w.tools().is(ToolId::delete_draw_element))
        ctx.picked_for_delete = eh.delete_element_picks;
    if (w.tools().is_any({ToolId::drawing_dimension_linear, ToolId::drawing_dimension_angular})) {
        ElementHooks* ehp = &eh;
        // Captured by value below: the tool active when the context is built decides which preview
        // runs, even though the lambdas are called later.
        const bool lin = w.tools().is(ToolId::drawing_dimension_linear), ang = w.tools().is(ToolId::drawing_dimension_angular);
        // World and screen parts are separate callbacks, so the painter can call each under its
        // own mapping. Each hook may be unset, and one that throws loses its own preview without
        // stopping the other elements.
        ctx.dimension_preview_world = [ehp, lin, ang, survey_scale](QPainter& p, const SceneState& s) {
            if (lin && ehp->render_dimension_linear_preview_world)
                try { ehp->render_dimension_linear_preview_world(p, s, survey_scale); } catch (...) {}
            if (ang && ehp->render_dimension_angular_preview_world)
                try { ehp->render_dimension_angular_preview_world(p, s, survey_scale); } catch (...) {}
        };
        ctx.dimension_preview_screen = [ehp, lin, ang, survey_scale](QPainter& p, const SceneState& s) {
            if (lin && ehp->render_dimension_linear_preview_screen)
                try { ehp->render_dimension_linear_preview_screen(p, s, survey_scale); } catch (...) {}
            if (ang && ehp->render_dimension_angular_preview_screen)
                try { ehp->render_dimension_angular_preview_screen(p, s, survey_scale); } catch (...) {}
        };
    }
    // These are the hooks' own lists, not copies. _draw_elevation_height_marks_layer passes the
    // same three to its painter, so marks put in through this context reach that layer.
    ctx.pending_floor = &eh.pending_floor_height_marks;
    ctx.pending_slope = &eh.pending_slope_height_marks;
    ctx.pending_water = &eh.pending_water_edge_marks;
    return ctx;
}

void _render_draw_elements(DrawingWidget& w, QPainter& painter, const SceneState& state, bool dark, double survey_scale)
{
    const ElementPaintContext ctx = _element_paint_context(w, dark, survey_scale);
    render_draw_elements(painter, state, dark, ctx);
}

// The hook brings nothing but a painter, so scene state and scale are worked out here and the
// theme is the cached one of the frame. An exception ends the fills and leaves the rest of the
// frame to go on.
void _draw_rectangle_stairs_fills(DrawingWidget& w, QPainter& painter)
{
    try {
        const SceneState state = w._build_scene_state();
        const double scale = survey_scale_denominator(w._workbench ? w.project().survey_scale : QString());
        draw_rectangle_stairs_fills(painter, state, w._cached_dark_theme, _element_paint_context(w, w._cached_dark_theme, scale));
    } catch (...) {
    }
}

// Reads the pending lists that the element pass shares through its context, so it has to run after
// that pass within a frame to show the marks of the same frame.
void _draw_elevation_height_marks_layer(DrawingWidget& w, QPainter& painter, const SceneState& state, bool dark)
{
    const double scale = survey_scale_denominator(w._workbench ? w.project().survey_scale : QString());
    const ElementPaintContext ctx = _element_paint_context(w, dark, scale);
    draw_elevation_height_marks_layer(painter, state, dark, ctx, w.element_hooks().pending_floor_height_marks,
                                      w.element_hooks().pending_slope_height_marks, w.element_hooks().pending_water_edge_marks);
}

void _draw_interactive_text_preview(DrawingWidget& w, QPainter& painter, const SceneState& state, bool dark)
{
    // Copies the tool's fields into a plain record, which keeps the painter free of tools and
    // widgets. Position, text, caret and rotation come from the same TextTool, so they belong to
    // one moment of the input.
    TextPreviewInput in;
    in.mode = w.tools().is(ToolId::drawing_text);
    in.position = w.tools().get<TextTool>().drawing_text_position;
    in.content = w.tools().get<TextTool>().drawing_text_content;
    in.stage = w.tools().get<TextTool>().drawing_text_stage;
    in.rotation = w.tools().get<TextTool>().drawing_text_rotation;
    in.cursor_index = w.tools().get<TextTool>().drawing_text_cursor_index;
    in.cursor_visible = w.tools().get<TextTool>().drawing_text_cursor_visible;
    in.preedit = drawing_text_preedit(w);
    // The style follows the current drawing formats and survey scale. Without a workbench or
    // format values the record keeps its default style and the preview is still drawn.
    if (w._workbench) {
        if (const DrawingFormatValues* f = w._workbench->format_values())
            in.style = text_style_data(*f, w.project().survey_scale);
    }
    in.mouse_position = w._input().mouse_position;
    draw_interactive_text_preview(painter, state, dark, in);
}

// The last argument is unnamed because the theme is taken from _cached_dark_theme, the one of the
// frame being painted.
void _draw_interactive_floor_height_preview(DrawingWidget& w, QPainter& painter, const SceneState& state, bool)
{
    MarkPreviewInput in;
    in.mode = w.tools().is(ToolId::annotation_floor_height);
    in.position = w.tools().get<AnnotationFloorHeightTool>().annotation_floor_height_position;
    in.content = w.tools().get<AnnotationFloorHeightTool>().annotation_floor_height_content;
    in.rotation = w.tools().get<AnnotationFloorHeightTool>().annotation_floor_height_rotation;
    in.k = frame_k(w);
    in.mouse_position = w._input().mouse_position;
    draw_interactive_floor_height_preview(painter, state, w._cached_dark_theme, in);
}

void _draw_interactive_slope_height_preview(DrawingWidget& w, QPainter& painter, const SceneState& state, bool)
{
    MarkPreviewInput in;
    in.mode = w.tools().is(ToolId::annotation_slope_height);
    in.position = w.tools().get<AnnotationSlopeHeightTool>().annotation_slope_height_position;
    in.content = w.tools().get<AnnotationSlopeHeightTool>().annotation_slope_height_content;
    in.rotation = w.tools().get<AnnotationSlopeHeightTool>().annotation_slope_height_rotation;
    in.k = frame_k(w);
    in.mouse_position = w._input().mouse_position;
    draw_interactive_slope_height_preview(painter, state, w._cached_dark_theme, in);
}

void _draw_edit_move_preview_overlay(DrawingWidget& w, QPainter& painter, const SceneState& state)
{
    // No mode is tested here: the tool is asked on each pass and decides itself what there is to
    // draw.
    w.tools().get<TransformTool>().draw_preview_overlay(painter, state);
}

void _draw_edit_offset_preview_overlay(DrawingWidget& w, QPainter& painter, const SceneState& state)
{
    w.tools().get<OffsetTool>().draw_preview_overlay(painter, state);
}

void _draw_edit_trim_boundary_overlay(DrawingWidget& w, QPainter& painter, const SceneState& state)
{
    // Shown only in the second step, when the boundary is picked and the stage is "targets". The
    // stage is tested for a value before it is dereferenced.
    const bool trim = w.tools().is(ToolId::edit_trim) && w.tools().get<TrimTool>().edit_trim_stage && *w.tools().get<TrimTool>().edit_trim_stage == QLatin1String("targets");
    const bool extend = w.tools().is(ToolId::edit_extend) && w.tools().get<ExtendTool>().edit_extend_stage && *w.tools().get<ExtendTool>().edit_extend_stage == QLatin1String("targets");
    if (!trim && !extend)
        return;
    // The early return above guarantees that one of the two is on, so a false trim means extend
    // and its boundary is the right one.
    const std::shared_ptr<BoundarySpec>& spec = trim ? w.tools().get<TrimTool>().edit_trim_boundary_spec : w.tools().get<ExtendTool>().edit_extend_boundary_spec;
    ElementHooks& eh = w.element_hooks();
    if (!spec || !state.valid || !eh.trim_boundary_chain_world)
        return;
    // The chain is computed from the spec on each paint, so the overlay follows the boundary's
    // present shape; without a chain nothing is drawn.
    const auto chain = eh.trim_boundary_chain_world(*spec);
    if (chain)
        draw_trim_boundary_chain(painter, state, chain->first, chain->second);
}

void _draw_edit_split_overlay(DrawingWidget& w, QPainter& painter, const SceneState& state)
{
    const SplitTool& split = w.tools().get<SplitTool>();
    if (!w.tools().is(ToolId::edit_split) || !state.valid || !split.edit_split_target_key)
        return;
    ElementHooks& eh = w.element_hooks();
    std::optional<QPointF> second;
    // The second point is looked for only at stage "point2". Before that, the overlay shows at
    // most the first point, and the cursor has no influence on it.
    if (split.edit_split_stage && *split.edit_split_stage == QLatin1String("point2") && eh.project_split_point) {
        bool ok = false;
        // Turns the cursor back into plan coordinates: with a scale of 2 and a shift of 100,
        // screen x 140 becomes (140 - 100) / 2 = 20. A mapping that cannot be inverted yields no
        // second point.
        const QTransform inv = state.transform().inverted(&ok);
        if (ok)
            second = eh.project_split_point(*split.edit_split_target_key, inv.map(QPointF(w._input().mouse_position)));
    }
    std::vector<QPointF> piece;
    // The piece between the cuts needs both points and the hook; otherwise it stays empty and the
    // overlay is drawn from the points alone.
    if (split.edit_split_first_point && second && eh.split_preview_path)
        piece = eh.split_preview_path(*split.edit_split_target_key, *split.edit_split_first_point, *second);
    draw_split_overlay(painter, state, split.edit_split_first_point, second, piece);
}

void _draw_edit_text_overlay(DrawingWidget& w, QPainter& painter, const SceneState& state)
{
    w.tools().get<EditTextTool>().draw_overlay(painter, state);
}

// Paints the overlays of the frame in the order of the numbered rows, so a later row lies on top
// of an earlier one. Moving a row changes what covers what.
void _draw_interaction_overlays(DrawingWidget& w, QPainter& painter, const SceneState& state, bool dark)
{
    ElementHooks& eh = w.element_hooks();
    // Swallows whatever the wrapped row throws, so the rows after it are still painted. A row
    // drawn without this wrapper passes its exception on to the caller.
    auto guarded = [](const auto& f) {
        try {
            f();
        } catch (...) {
        }
    };
    // 1. Rectangle delete.
    if (w.tools().is(ToolId::delete_rect) && w.tools().get<DeleteRectTool>().delete_rect_start && w.tools().get<DeleteRectTool>().delete_rect_end) {
        // The plan corners are optional beside the screen corners. QPointF takes east as x and
        // north as y: a corner at north 500, east 200 becomes (200, 500).
        RectDeleteOverlay r;
        r.start = w.tools().get<DeleteRectTool>().delete_rect_start;
        r.end = w.tools().get<DeleteRectTool>().delete_rect_end;
        if (w.tools().get<DeleteRectTool>().delete_rect_world_start)
            r.world_start = QPointF(w.tools().get<DeleteRectTool>().delete_rect_world_start->east, w.tools().get<DeleteRectTool>().delete_rect_world_start->north);
        if (w.tools().get<DeleteRectTool>().delete_rect_world_end)
            r.world_end = QPointF(w.tools().get<DeleteRectTool>().delete_rect_world_end->east, w.tools().get<DeleteRectTool>().delete_rect_world_end->north);
        r.points = &w.tools().get<DeleteRectTool>().delete_rect_points;
        draw_rect_delete_overlay(painter, state, dark, r);
    }
    // 2. Point-delete picks.
    if (w.tools().is(ToolId::delete_point) && !w.tools().get<DeletePointTool>().selected_points_for_delete.empty())
        draw_point_delete_picks(painter, state, w.tools().get<DeletePointTool>().selected_points_for_delete);
    // 3. Zoom window.
    if (w.zoom_window.zoom_window_active)
        w.zoom_window.draw(painter);
    // 4, 5. Area contours being captured, in drawing order.
    struct AreaRow {
        const char* kind;
        ToolId flag;
    };
    // The kind string is the key for both the capture state and the preview hook, so a new area
    // needs a row whose spelling agrees with both. The table holds constants only and can be
    // static; the active tool is asked in the loop.
    static const AreaRow rows[] = {
        {"forest", ToolId::forest_contour},
        {"sparse_forest", ToolId::sparse_forest_contour},
        {"forest_regrowth", ToolId::forest_regrowth_contour},
        {"forest_dxf", ToolId::forest_dxf_contour},
        {"bush_dxf", ToolId::bush_dxf_contour},
        {"herb_dxf", ToolId::herb_dxf_contour},
        {"garden_dxf", ToolId::garden_dxf_contour},
        {"aquatic_dxf", ToolId::aquatic_dxf_contour},
        {"surface_dxf", ToolId::surface_dxf_contour},
        {"windfall", ToolId::windfall_contour},
        {"clearcut", ToolId::clearcut_contour},
        {"grass", ToolId::grass_contour},
        {"tall_grass", ToolId::tall_grass_contour},
        {"reed", ToolId::reed_contour},
        {"bush", ToolId::bush_contour},
        {"stone", ToolId::stone_contour},
        {"gravel", ToolId::gravel_contour},
        {"boulder", ToolId::boulder_contour},
        {"talus", ToolId::talus_contour},
        {"lawn", ToolId::lawn_contour},
        {"garden", ToolId::garden_contour},
        {"bog", ToolId::bog_contour},
        {"landslide", ToolId::landslide_contour},
    };
    for (const AreaRow& row : rows) {
        if (!w.tools().is(row.flag))
            continue;
        const QString kind = QString::fromLatin1(row.kind);
        // find_capture may answer null, for instance for a kind with nothing kept. The capture
        // only decides whether there is something to show; the preview gets no more than the
        // painter and has to reach its points itself.
        const AreaCaptureState* kept = w.area_tool_states().find_capture(kind);
        if (!kept || kept->selected_points.empty())
            continue;
        const auto it = eh.area_contour_previews.find(kind);
        if (it != eh.area_contour_previews.end() && it->second)
            guarded([&] { it->second(painter); });
    }
    // 6. Structural line in progress.
    if (w.tools().is(ToolId::struct_line) && !w.tools().get<StructLineTool>().struct_line_points.empty())
        draw_struct_line_overlay(painter, state, dark, w.tools().get<StructLineTool>().struct_line_points);
    // 7. Line signs being drawn.
    const std::pair<const char*, bool> signs[] = {{"lines_networks", w.tools().is(ToolId::lines_networks_draw)},
                                                  {"lines_fences", w.tools().is(ToolId::lines_fences_draw)},
                                                  {"lines_vegetation", w.tools().is(ToolId::lines_vegetation_draw)},
                                                  {"lines_walls", w.tools().is(ToolId::lines_walls_draw)},
                                                  {"lines_railways", w.tools().is(ToolId::lines_railways_draw)}};
    // Unlike the area rows, the array is filled on each pass, because its flags are the answers
    // for the tool active at that moment.
    for (const auto& [family, on] : signs) {
        if (!on)
            continue;
        // Uses find and not the index operator, which would insert an empty entry for a family
        // that has no preview.
        const auto it = eh.line_sign_draw_previews.find(QString::fromLatin1(family));
        if (it != eh.line_sign_draw_previews.end() && it->second)
            guarded([&] { it->second(painter, state, dark); });
    }
    // 8. Edge-flip preview.
    if (w.tools().is(ToolId::edit_edge) && w.tools().get<EditEdgeTool>()._edge_preview && eh.edge_preview_ends)
        guarded([&] {
            // The hook may find no ends for the edge, and then the preview is simply left out for
            // this frame.
            if (const std::optional<EdgeFlipEnds> ends = eh.edge_preview_ends())
                draw_edge_flip_preview(painter, state, *ends);
        });
    // 9. Contour smoothing.
    if (w.tools().is(ToolId::smooth_contour_segment) && state.valid && eh.draw_smooth_seg_preview)
        guarded([&] { eh.draw_smooth_seg_preview(painter, state, dark); });
    // 10 - 12. Text and height marks being placed.
    if (w.tools().is(ToolId::drawing_text) && w.tools().get<TextTool>().drawing_text_position && w.tools().get<TextTool>().drawing_text_content)
        _draw_interactive_text_preview(w, painter, state, dark);
    if (w.tools().is(ToolId::annotation_floor_height) && w.tools().get<AnnotationFloorHeightTool>().annotation_floor_height_position && w.tools().get<AnnotationFloorHeightTool>().annotation_floor_height_content)
        _draw_interactive_floor_height_preview(w, painter, state, dark);
    // Text and floor height wait for both a position and a content. The slope mark is called as
    // soon as its tool is active, so its painter must cope with a position or content that is not
    // there yet.
    if (w.tools().is(ToolId::annotation_slope_height))
        _draw_interactive_slope_height_preview(w, painter, state, dark);
    // 13. Drawing elements picked for deletion.
    const std::vector<DrawElementPtr>* delete_picks = eh.delete_element_picks;
    // The pointer is set by install_element_paint_hooks to the picks of the delete tool, and is
    // tested because nothing else in this function ensures it.
    if (w.tools().is(ToolId::delete_draw_element) && delete_picks && !delete_picks->empty())
        draw_delete_highlight(painter, state, frame_k(w), *delete_picks);
    // 14. Selection and grips. This row and the edit previews below are drawn by other
    // subsystems too: each is guarded alone, so that a failing overlay does not take the
    // survey points and the height marks of the frame with it.
    if (!w.selection().selected_scene_object_keys.empty())
        guarded([&] { w.paint_hooks().draw_selection_layer(painter, state, w._interacting); });
    // 15 - 20. Edit previews.
    guarded([&] { _draw_edit_move_preview_overlay(w, painter, state); });
    guarded([&] { _draw_edit_offset_preview_overlay(w, painter, state); });
    guarded([&] { _draw_edit_trim_boundary_overlay(w, painter, state); });
    if (w.tools().is(ToolId::drawing_dimension_angular) && eh.render_dimension_angular_pick_overlay)
        guarded([&] { eh.render_dimension_angular_pick_overlay(painter, state); });
    guarded([&] { _draw_edit_split_overlay(w, painter, state); });
    guarded([&] { _draw_edit_text_overlay(w, painter, state); });
}

// Runs the two COGO hooks first and the drawing tools' previews last, so the previews lie on top.
// The hooks are called even without a workbench or survey points; the previews are not.
void draw_cogo_modes(DrawingWidget& w, QPainter& painter, bool dark)
{
    ElementHooks& eh = w.element_hooks();
    // The COGO painters belong to their subsystem; one failing leaves the frame going.
    try {
        if (eh.draw_cogo_modes)
            eh.draw_cogo_modes(painter, dark);
    } catch (...) {
    }
    try {
        if (eh.draw_cogo_line_tool_modes)
            eh.draw_cogo_line_tool_modes(painter, dark);
    } catch (...) {
    }
    // The canvas maps plan to screen by the extent of the survey points, so without points there
    // is no place to put a preview. Past this line has_survey_points is plainly true.
    if (!w._workbench || w.project().points.empty())
        return;
    // Collects the fields of all these tools, active or not, and a mode flag beside each group
    // says which of them count. Point lists go in by address to spare copies on each frame, so the
    // record is valid only while the tools keep those lists, here until draw_tool_previews
    // returns.
    ToolPreviewInput in;
    in.has_survey_points = true;
    in.k = frame_k(w);
    in.mouse_position = w._input().mouse_position;
    in.snap_screen = w._input()._drawing_snap_screen;
    in.snap_world = w._input()._drawing_snap_world;
    in.line_mode = w.tools().is(ToolId::drawing_line);
    in.line_points = &w.tools().get<LineTool>().drawing_line_points;
    in.polyline_mode = w.tools().is(ToolId::drawing_polyline);
    in.polyline_points = &w.tools().get<PolylineTool>().drawing_polyline_points;
    in.polyline_closed = w.tools().get<PolylineTool>().drawing_polyline_closed;
    in.circle_center_mode = w.tools().is(ToolId::drawing_circle_center);
    in.circle_center = w.tools().get<CircleCenterTool>().drawing_circle_center_point;
    in.circle_radius = w.tools().get<CircleCenterTool>().drawing_circle_center_radius;
    in.circle_3points_mode = w.tools().is(ToolId::drawing_circle_3points);
    in.circle_3points = &w.tools().get<Circle3PointsTool>().drawing_circle_3points_points;
    in.arc_3points_mode = w.tools().is(ToolId::drawing_arc_3points);
    in.arc_3points = &w.tools().get<Arc3PointsTool>().drawing_arc_3points_points;
    in.polygon_mode = w.tools().is(ToolId::drawing_polygon);
    in.polygon_points = &w.tools().get<PolygonTool>().drawing_polygon_points;
    in.rectangle_mode = w.tools().is(ToolId::drawing_rectangle);
    in.rectangle_points = &w.tools().get<RectangleTool>().drawing_rectangle_points;
    in.rectangle_width = w.tools().get<RectangleTool>().drawing_rectangle_width;
    in.rectangle_state = w.tools().get<RectangleTool>().drawing_rectangle_state;
    in.stairs_mode = w.tools().is(ToolId::drawing_stairs);
    in.stairs_points = &w.tools().get<StairsTool>().drawing_stairs_points;
    in.stairs_width = w.tools().get<StairsTool>().drawing_stairs_width;
    in.stairs_step_width = w.tools().get<StairsTool>().drawing_stairs_step_width;
    in.stairs_state = w.tools().get<StairsTool>().drawing_stairs_state;
    in.coord_cross_mode = w.tools().is(ToolId::annotation_coord_cross);
    in.grid_nodes = &w.project().grid_nodes;
    in.stationing_mode = w.tools().is(ToolId::annotation_stationing);
    in.stationing_stage = w.tools().get<AnnotationStationingTool>().annotation_stationing_stage;
    in.stationing_line = w.tools().get<AnnotationStationingTool>().annotation_stationing_line;
    in.stationing_polyline_points = &w.tools().get<AnnotationStationingTool>().annotation_stationing_polyline_points;
    in.stationing_start_point = w.tools().get<AnnotationStationingTool>().annotation_stationing_start_point;
    in.profile_mode = w.tools().is(ToolId::profile);
    in.profile_stage = w.tools().get<ProfileTool>().profile_stage;
    in.profile_polyline_points = &w.tools().get<ProfileTool>().profile_polyline_points;
    in.coord_leader_mode = w.tools().is(ToolId::annotation_coord_leader);
    in.coord_leader_point = w.tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_point;
    in.coord_leader_text_position = w.tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_text_position;
    draw_tool_previews(painter, w._build_scene_state(), in);
}

} // namespace

// Connects the painters above to the paint hooks. The lambdas hold the canvas by reference and the
// delete picks are held by address, so the hooks must not outlive the canvas or its tool. Calling
// this again just replaces the handlers with equal ones.
void install_element_paint_hooks(DrawingWidget& w, PaintHooks& h)
{
    w.element_hooks().delete_element_picks = &w.tools().get<DeleteElementTool>().picks;
    h.render_draw_elements = [&w](QPainter& p, const SceneState& s, bool dark, double survey_scale) {
        _render_draw_elements(w, p, s, dark, survey_scale);
    };
    h.skip_draw_element_main_draw = [&w](const DrawElement& e) { return _skip_draw_element_main_draw(w, &e); };
    h.draw_rectangle_stairs_fills = [&w](QPainter& p) { _draw_rectangle_stairs_fills(w, p); };
    h.draw_elevation_height_marks_layer = [&w](QPainter& p, const SceneState& s, bool dark) {
        _draw_elevation_height_marks_layer(w, p, s, dark);
    };
    h.draw_interaction_overlays = [&w](QPainter& p, const SceneState& s, bool dark) {
        _draw_interaction_overlays(w, p, s, dark);
    };
    h.draw_cogo_modes = [&w](QPainter& p, bool dark) { draw_cogo_modes(w, p, dark); };
}

// --- Edge pick ---

bool DrawingWidget::_start_edge_pick(const QPoint& click, std::function<void(const EdgePickResult&)> on_result,
                                     std::function<void(const QString&)> on_failure)
{
    // One pick at a time. A refused click reaches neither callback, so the caller learns of it
    // only from the return value.
    if (_edge_pick.busy)
        return false;
    // Used where the search runs on this thread: it accepts an empty callback and keeps an
    // exception thrown by the receiver from leaving the pick.
    auto deliver = [](const std::function<void(const EdgePickResult&)>& cb, const EdgePickResult& r) {
        try {
            if (cb)
                cb(r);
        } catch (...) {
        }
    };
    const SceneState state = _build_scene_state();
    // An invalid scene state falls back to the identity, under which plan and screen coordinates
    // are the same numbers.
    const QTransform transform = state.valid ? state.transform() : QTransform();
    std::vector<EdgePickTriangle> tris;
    std::optional<std::vector<EdgeCandidate>> candidates;
    // At least 16 pixels: a snap distance of 10 gives 16, one of 24 gives 24.
    const double tol_px = std::max(16.0, static_cast<double>(_input().snap_distance));
    try {
        if (_workbench) {
            tris.reserve(project().tin_triangles.size());
            // The corners are copied because the worker must not read the project while the
            // interface thread may edit it. Each triangle yields one entry, even with a missing
            // corner, which becomes (0, 0), so positions in the copy equal positions in the
            // project's list.
            for (const TinTriangle& t : project().tin_triangles) {
                EdgePickTriangle e;
                for (int i = 0; i < 3; ++i)
                    e[static_cast<std::size_t>(i)] = t[i] ? QPointF(t[i]->east, t[i]->north) : QPointF();
                tris.push_back(e);
            }
        }
        bool ok = false;
        const QTransform inv = transform.inverted(&ok);
        if (ok) {
            const QPointF w = inv.map(QPointF(click));
            // Screen pixels per plan unit, averaged over both axes. At 4 pixels per unit a
            // tolerance of 16 pixels becomes a search radius of 4 units. The lower bound keeps the
            // division below from dividing by zero.
            const double mean = std::max(1e-9, (std::abs(transform.m11()) + std::abs(transform.m22())) / 2.0);
            std::vector<EdgeCandidate> c = canvas_edge_grid_candidates(*this, w.x(), w.y(), tol_px / mean);
            // An empty answer is left as no candidates at all, so the search gets no list instead
            // of a list that would rule out each edge.
            if (!c.empty())
                candidates = std::move(c);
        }
    } catch (...) {
        // Inputs could not be built: search on this thread from what is there.
        deliver(on_result, pick_interior_edge(QPointF(click), transform, tris, tol_px, nullptr));
        // True because the click has been dealt with: the callback has already run by the time
        // this returns, unlike on the threaded path.
        return true;
    }

    QThread* thread = nullptr;
    EdgePickWorker* worker = nullptr;
    try {
        thread = new QThread(this);
        worker = new EdgePickWorker(QPointF(click), transform, tris, tol_px, candidates);
        // Moved before its slots are connected to run: the worker has no parent, as moveToThread
        // requires, and run is then executed on the new thread.
        worker->moveToThread(thread);
        // Marks this pick. If it is number 7 and the generation has gone on to 8 when its report
        // arrives, the result is dropped and the fields of pick 8 are left alone.
        const quint64 token = ++_edge_pick.generation;
        // Both objects can be gone when a late report arrives. A QPointer turns null with its
        // object, where a raw pointer would dangle.
        QPointer<DrawingWidget> self(this);
        QPointer<QThread> guard(thread);
        // Stops the thread first and checks the token afterwards, so the thread of an outdated
        // pick ends too, while only the current pick may reset the shared fields.
        auto finish = [self, token, guard] {
            if (guard)
                guard->quit();
            if (!self || self->_edge_pick.generation != token)
                return;
            self->_edge_pick.busy = false;
            self->_edge_pick.thread = nullptr;
            self->_edge_pick.worker = nullptr;
        };
        connect(thread, &QThread::started, worker, &EdgePickWorker::run);
        // The canvas as context object brings the call to the interface thread through the queue,
        // and the connection goes when the canvas goes.
        connect(worker, &EdgePickWorker::finished, this,
                [self, token, on_result, finish](const EdgePickResult& r) {
                    // The callback runs before finish, so the pick still counts as busy inside it:
                    // a new pick started from there is refused.
                    if (self && self->_edge_pick.generation == token && on_result) {
                        try {
                            on_result(r);
                        } catch (...) {
                        }
                    }
                    finish();
                });
        connect(worker, &EdgePickWorker::failed, this, [self, token, on_failure, finish](const QString& msg) {
            if (self && self->_edge_pick.generation == token && on_failure) {
                try {
                    on_failure(msg);
                } catch (...) {
                }
            }
            finish();
        });
        // Whichever report comes, the worker is deleted through its own event loop and the thread
        // object only after it has finished. Deleting either directly from a callback could pull
        // it away while it still runs.
        connect(worker, &EdgePickWorker::finished, worker, &QObject::deleteLater);
        connect(worker, &EdgePickWorker::failed, worker, &QObject::deleteLater);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        // A worker that never reported (the thread was stopped at exit) goes with its thread.
        connect(thread, &QThread::finished, worker, &QObject::deleteLater);
        // Set before the start, so that the canvas is already busy when the first report can
        // arrive.
        _edge_pick.thread = thread;
        _edge_pick.worker = worker;
        _edge_pick.busy = true;
        thread->start();
    } catch (...) {
        // Undoes the half-made pick, or busy would stay true and refuse each later click. Either
        // pointer may still be null, which delete accepts.
        _edge_pick.busy = false;
        _edge_pick.thread = nullptr;
        _edge_pick.worker = nullptr;
        delete worker;
        delete thread;
        // The same search, run on this thread: the interface waits for it, but the click still
        // gets its answer. Candidates are passed as a pointer, null when there are none.
        deliver(on_result, pick_interior_edge(QPointF(click), transform, tris, tol_px,
                                              candidates ? &*candidates : nullptr));
    }
    return true;
}
