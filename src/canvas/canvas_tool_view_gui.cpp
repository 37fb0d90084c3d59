/*
 * Gives the input tools their view of the canvas: an adapter that turns each request of a tool
 * into calls on the canvas, its scene, selection, paint pipeline or tool registry. The adapter
 * also owns the ModeCanvas that mode handlers work through, and the free functions at the end
 * reach both from a canvas or a workbench. Drags run in a bracket: begin_drag_frames sets the
 * fast-drag state and end_drag_frames clears it with the static background. After a change, the
 * refresh and invalidate calls drop the caches that depend on it, mostly before asking for a
 * repaint.
 */
#include "canvas/canvas_tool_view_gui.h"

#include "areas/area_tool_states.h"
#include "canvas/drawing_widget.h"
#include "canvas/mode_canvas.h"
#include "input/canvas_input_state.h"
#include "input/mode_services.h"
#include "input/tools/draw_element_commands.h"
#include "input/tools/drawing_tools_gui.h"
#include "selection/selection.h"
#include "selection/grip_snap_grid.h"
#include "canvas/paint_element_hooks.h"

#include <QTimer>

namespace {

bool is_snap_shape(const SceneObject& o)
{
    return o.shape == QLatin1String("line") || o.shape == QLatin1String("polygon") ||
           o.shape == QLatin1String("polyline");
}

// The grips of the press's objects a drag may land on. Survey points are left to the
// survey-point snap, which finds the same positions through its own index.
std::shared_ptr<const GripSnapGrid> build_grip_grid(DrawingWidget& w, const std::optional<SceneObjectKey>& grabbed)
{
    // Made before the checks so that each early return hands back an empty grid and not null.
    auto grid = std::make_shared<GripSnapGrid>();
    const SceneState state = w._build_scene_state();
    if (!state.valid)
        return grid;
    // Grips up to 20 px outside the canvas still count: for 800 x 600 the accepted range is -20 to
    // 820 across and -20 to 620 down. The control points are compared with it directly, so they
    // are screen pixels of this state.
    const QRectF view = QRectF(0, 0, state.width, state.height).adjusted(-20, -20, 20, 20);
    // A throw only ends the collecting; the grid is returned with the grips added up to then.
    try {
        const auto list = w.scene()._build_selectable_scene_objects(state);
        if (!list)
            return grid;
        for (const SceneObject& o : list->objects) {
            // The grabbed object is left out so that a drag does not snap to the object's own
            // grips, which lie right under the pointer at its start.
            if (!is_snap_shape(o) || (grabbed && o.key == *grabbed) || w.scene()._is_scene_object_deleted(o.key))
                continue;
            for (const QPointF& g : o.control_points)
                if (view.contains(g))
                    grid->add(g);
        }
    } catch (...) {
        // No grip snap for this drag.
    }
    return grid;
}

// The selection's index brought up to its keys and the draw-order buckets.
void sync_selection_index(DrawingWidget& w) { w.selection().synced(w.project().scene_object_z_orders); }

// Holds the canvas by reference, so it must not outlive it.
class DrawingWidgetToolView : public CanvasToolView {
public:
    explicit DrawingWidgetToolView(DrawingWidget& w) : w_(w), modes_(make_mode_canvas(w)) {}
    // The canvas as the mode handlers reach it, kept as long as the canvas's tools.
    ModeCanvas& modes() { return *modes_; }
    std::optional<QPointF> pick_world(const QPoint& screen_pos) override
    {
        return drawing_tools::resolve_pick_world(w_, screen_pos);
    }
    // Converts the pixel directly, whereas pick_world goes through resolve_pick_world.
    std::optional<QPointF> free_world(const QPoint& screen_pos) override
    {
        return w_._screen_to_world_east_north(QPointF(screen_pos));
    }
    void repaint() override { w_.update(); }
    std::optional<QPointF> world_to_screen(const QPointF& en) override
    {
        // The axes change places here: points are (east, north) but NorthEast takes north first,
        // so (500, 1200) becomes NorthEast{1200, 500}. The result has whole pixels, as it comes
        // from a QPoint.
        const std::optional<QPoint> p = w_.world_to_screen_coordinates(NorthEast{en.y(), en.x()});
        return p ? std::optional<QPointF>(QPointF(*p)) : std::nullopt;
    }
    QPoint pointer() const override { return w_._input().mouse_position; }
    double surface_height(const QPointF& en) override { return drawing_tools::pick_height(w_, en); }
    std::shared_ptr<DrawElementHost> draw_host() override
    {
        return drawing_tools::workbench_draw_host(w_.workbench());
    }
    bool active_tool_is(ToolId id) const override { return w_.tools().is(id); }
    Selection* selection() override { return &w_.selection(); }
    void selection_changed() override
    {
        // The index is synced before the repaint is requested, so the next paint finds it matching
        // the changed keys.
        sync_selection_index(w_);
        w_.update();
    }
    std::shared_ptr<const SceneObject> hit_test(const QPointF& screen_pos) override
    {
        return w_.scene()._find_nearest_scene_object(screen_pos);
    }
    std::vector<SceneObjectKey> keys_inside(const QRect& screen_rect) override
    {
        return w_.scene()._scene_object_keys_inside_screen_rect(screen_rect);
    }
    void window_take_selected() override { w_.scene()._window_take_selected(); }
    void start_window_pick() override
    {
        w_.zoom_window.lay(true);
        w_._update_hardware_cursor_for_modes();
    }
    // Does nothing unless a zoom window is chosen or active, so it can be called at any time. It
    // does not look at the select mode, which end_window_pick covers.
    void cancel_zoom_window() override
    {
        if (w_.zoom_window.zoom_window_mode || w_.zoom_window.zoom_window_active)
            w_.cancel_zoom_window();
    }
    // Tests the select mode in place of the active flag: a window with only zoom_window_active set
    // is left alone here.
    void end_window_pick() override
    {
        if (w_.zoom_window.zoom_window_mode || w_.zoom_window.zoom_window_select_mode)
            w_.cancel_zoom_window();
    }
    std::shared_ptr<DrawElement> draw_element_at(const QPoint& screen_pos) override
    {
        return _find_nearest_draw_element(w_, screen_pos);
    }
    std::optional<QPointF> free_world_at(const QPointF& screen_pos) override
    {
        return w_._screen_to_world_east_north(screen_pos);
    }
    std::optional<NearestSurveyPoint> nearest_survey_point(const QPointF& screen_pos, std::optional<double> radius,
                                                           const Point* exclude) override
    {
        const auto hit = w_.find_nearest_point(screen_pos, radius, exclude);
        if (!hit)
            return std::nullopt;
        return NearestSurveyPoint{hit->point, hit->distance};
    }
    double snap_radius() const override { return w_._input().snap_distance; }
    std::shared_ptr<const GripSnapGrid> drag_snap_grips(const std::optional<SceneObjectKey>& grabbed) override
    {
        return build_grip_grid(w_, grabbed);
    }
    void capture_drag_background(const std::optional<SceneObjectKey>& excluded) override
    {
        w_.scene()._capture_edit_drag_static_background(excluded);
    }
    void begin_drag_frames() override
    {
        w_.scene()._edit_drag_fast_active = true;
        w_._begin_interaction();
    }
    void end_drag_frames(bool end_interaction) override
    {
        // The fast-drag flag and the background go in either case. With end_interaction false the
        // interaction and its timer carry on, for a caller whose interaction is not over.
        w_.scene()._edit_drag_fast_active = false;
        w_.scene()._clear_edit_drag_static_background();
        if (!end_interaction)
            return;
        // Ends the interaction at once; the timer is stopped as well so that it does not fire
        // later for an interaction already ended.
        w_._interacting = false;
        if (w_._interaction_end_timer)
            w_._interaction_end_timer->stop();
    }
    void begin_interaction() override { w_._begin_interaction(); }
    void coalesced_repaint() override { w_._request_coalesced_repaint(); }
    void invalidate_contour_paths() override
    {
        try {
            w_.paint_pipeline().invalidate_contour_paths_cache();
        } catch (...) {
        }
    }
    void drop_drag_caches(bool contour_paths) override
    {
        // The two resets after this block stand outside it, so the snap index and the selectable
        // objects are dropped even when a layer or contour cache throws. With contour_paths false
        // the contour paths are kept.
        try {
            if (contour_paths)
                w_.paint_pipeline().invalidate_contour_paths_cache();
            w_._invalidate_layer_caches(false);
        } catch (...) {
        }
        w_.invalidate_snap_index();
        w_.scene()._invalidate_selectable_scene_cache();
    }
    double cliff_stroke_factor() const override { return w_.area_tool_states().cliff_stroke_factor; }
    void stop_all_tools() override { w_._deactivate_all_modes(); }
    void activate_tool(ToolId id) override
    {
        // The order matters: stopping everything after the start would end the new tool too.
        w_._deactivate_all_modes();
        w_.tools().start(id);
    }
    void deactivate_tool(ToolId id) override { w_.tools().stop(id); }
    void update_cursor() override { w_._update_hardware_cursor_for_modes(); }
    void start_pan(const QPoint& screen_pos) override { w_._start_pan(screen_pos); }
    void refresh_after_edit() override
    {
        // A throw skips the remaining steps of this block, but the repaint below is still
        // requested.
        try {
            w_._invalidate_layer_caches(true);
            w_.scene()._invalidate_selectable_scene_cache();
            sync_selection_index(w_);
            w_.paint_pipeline().invalidate_contour_paths_cache();
        } catch (...) {
        }
        w_.update();
    }
    void refresh_after_restyle() override
    {
        // Shorter than refresh_after_edit: the selection index and the contour paths are left as
        // they are.
        try {
            w_._invalidate_layer_caches(true);
            w_.scene()._invalidate_selectable_scene_cache();
        } catch (...) {
        }
        w_.update();
    }
    double survey_scale_factor() const override { return w_._survey_scale_factor(); }
    void invalidate_layer_images() override { w_._invalidate_layer_caches(false); }
    // The canvas keeps no picture of the whole scene: its layer images key on the keyed
    // state's revision, which the buckets are part of, so only the index follows them.
    void invalidate_scene_order() override { sync_selection_index(w_); }
    void set_input_method_enabled(bool enabled) override { w_.setAttribute(Qt::WA_InputMethodEnabled, enabled); }
    SceneState scene_state() const override { return w_._build_scene_state(); }
    std::shared_ptr<const SceneObject> object_of(const SceneObjectKey& key, const SceneState& state) override
    {
        return w_.scene()._get_scene_object_by_key(key, state);
    }
    std::shared_ptr<const SelectableSceneObjects> selectable_objects(const SceneState& state) override
    {
        return w_.scene()._build_selectable_scene_objects(state);
    }
    std::shared_ptr<const SelectableSceneObjectMap> selectable_map(const SceneState& state) override
    {
        return w_.scene()._get_selectable_scene_object_map(state);
    }
    std::shared_ptr<const SelectableSceneObjectMap> selectable_map_of(const SceneState& state,
                                                                      const std::vector<SceneObjectKey>& keys) override
    {
        return w_.scene()._selectable_map_for_keys(state, keys);
    }
    void invalidate_selectable_objects() override { w_.scene()._invalidate_selectable_scene_cache(); }
    void invalidate_point_snap() override { w_.invalidate_snap_index(); }
    bool dark_theme() const override { return w_._cached_dark_theme; }
    void draw_scene_objects(QPainter& painter, const SceneState& state,
                            const std::vector<std::shared_ptr<const SceneObject>>& objects,
                            bool include_hidden) override
    {
        w_.scene()._draw_scene_objects_screen(painter, &state, objects, include_hidden);
    }
    void draw_sign_transform_previews(QPainter& painter, const SceneState& state, QPointF base, QPointF target,
                                      const QString& mode, double angle_deg, double k, const QColor& color) override
    {
        // Called for its side effect, so it has to come before element_hooks() is read. If the
        // hook is still empty after that, nothing is drawn.
        w_.paint_pipeline(); // made with the signs' hooks
        if (const auto& draw = w_.element_hooks().draw_sign_transform_previews)
            draw(painter, state, base, target, mode, angle_deg, k, color);
    }

private:
    DrawingWidget& w_;
    // Declared after w_ and owned here, so references from modes() end with this view.
    std::unique_ptr<ModeCanvas> modes_;
};

} // namespace

ToolRegistry& canvas_tools(DrawingWidget& canvas) { return canvas.tools(); }

ToolRegistry& canvas_tools(ModeCanvas& canvas) { return canvas.tools(); }

const ToolRegistry& canvas_tools(const DrawingWidget& canvas) { return canvas.tools(); }

ModeCanvas& mode_canvas(DrawingWidget& canvas)
{
    // The cast is to a reference, so a view of another class throws std::bad_cast instead of
    // giving null. It works for views that make_canvas_tool_view built.
    return dynamic_cast<DrawingWidgetToolView&>(canvas.tools().view()).modes();
}

// A const canvas still gives a ModeCanvas that can be changed, which lets code holding only a
// const reference reach the modes.
ModeCanvas& mode_canvas(const DrawingWidget& canvas)
{
    return dynamic_cast<DrawingWidgetToolView&>(canvas.tools().view()).modes();
}

CanvasToolView* canvas_tool_view_of(Workbench& workbench)
{
    DrawingWidget* canvas = workbench.drawing_widget();
    // Null when the workbench has no canvas; selection_of passes that null on, so callers of
    // either must test the result.
    return canvas ? &canvas->tools().view() : nullptr;
}

Selection* selection_of(Workbench& workbench)
{
    CanvasToolView* view = canvas_tool_view_of(workbench);
    return view ? view->selection() : nullptr;
}

// The caller owns the view and has to destroy it no later than the canvas.
std::unique_ptr<CanvasToolView> make_canvas_tool_view(DrawingWidget& canvas)
{
    return std::make_unique<DrawingWidgetToolView>(canvas);
}
