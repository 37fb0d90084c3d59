/*
 * Lets mode code work against the abstract ModeCanvas interface while a DrawingWidget does the
 * work. The adapter holds no state beyond a reference to the widget, so each call reads or changes
 * the live widget, and edits made through one path are seen by the other. make_mode_canvas() wraps
 * a widget, canvas_widget() goes back from the interface to the widget, and mode_canvas() starts
 * from the workbench.
 */
#include "canvas/mode_canvas.h"

#include "app/workbench.h"
#include "canvas/drawing_widget.h"

namespace {

class DrawingWidgetModeCanvas : public ModeCanvas {
public:
    explicit DrawingWidgetModeCanvas(DrawingWidget& w) : w_(w) {}

    // canvas_widget() casts a ModeCanvas back to this class to get here. A dynamic_cast to a
    // reference throws std::bad_cast for another implementation, so such a canvas must not be
    // passed to it. The widget comes back mutable even from a const adapter.
    DrawingWidget& drawing_widget() const { return w_; }

    QWidget& widget() override { return w_; }
    Workbench* workbench() const override { return w_.workbench(); }
    MainWindow* parent_window() const override { return w_.parent_window; }
    Project& project() override { return w_.project(); }
    ToolRegistry& tools() override { return w_.tools(); }
    Selection& selection() override { return w_.selection(); }
    CanvasScene& scene() override { return w_.scene(); }
    CanvasInputState& _input() override { return w_._input(); }
    ElementHooks& element_hooks() override { return w_.element_hooks(); }
    AreaToolStates& area_tool_states() override { return w_.area_tool_states(); }

    SceneState _build_scene_state() const override { return w_._build_scene_state(); }
    std::optional<NorthEast> screen_to_world_coordinates(const QPointF& screen_pos) const override
    {
        return w_.screen_to_world_coordinates(screen_pos);
    }
    std::optional<QPointF> _screen_to_world_east_north(const QPointF& screen_pos) const override
    {
        return w_._screen_to_world_east_north(screen_pos);
    }
    std::optional<QPoint> world_to_screen_coordinates(const NorthEast& world) const override
    {
        return w_.world_to_screen_coordinates(world);
    }
    std::optional<PointsBounds> _get_points_bounds() const override { return w_._get_points_bounds(); }
    ViewState view_state() const override
    {
        // Filled by position: the order must follow the members of ViewState, since zoom and
        // offsets are all plain numbers and a swap could go unnoticed by the compiler.
        return {w_.width(), w_.height(), w_._scene_padding, w_.zoom_factor, w_.offset_x, w_.offset_y};
    }
    int point_size() const override { return w_.point_size; }
    bool _cached_dark_theme() const override { return w_._cached_dark_theme; }
    bool _is_layer_visible(const QString& action_name) const override { return w_._is_layer_visible(action_name); }
    double _survey_scale_factor() const override { return w_._survey_scale_factor(); }
    bool _skip_symbol_area_main_draw(const QString& kind, int area_index) override
    {
        return w_._skip_symbol_area_main_draw(kind, area_index);
    }

    void _deactivate_all_modes() override { w_._deactivate_all_modes(); }
    void _update_hardware_cursor_for_modes() override { w_._update_hardware_cursor_for_modes(); }
    void _start_pan(const QPoint& pos) override { w_._start_pan(pos); }
    bool _is_panning(const QMouseEvent* event) const override { return w_._is_panning(event); }
    void _pan_step(const QPoint& pos) override { w_._pan_step(pos); }
    void update_cursor_coordinates(const QPointF& mouse_pos) override { w_.update_cursor_coordinates(mouse_pos); }
    void _update_cursor_area(const QPoint& old_pos, const QPoint& new_pos) override
    {
        w_._update_cursor_area(old_pos, new_pos);
    }

    std::optional<NearestPoint> find_nearest_point(const QPointF& screen_pos, std::optional<double> snap_override,
                                                   const Point* exclude_point) override
    {
        // The widget answers with a hit type of its own, so the point and distance are repacked
        // into the interface's NearestPoint; no hit stays an empty optional.
        const auto hit = w_.find_nearest_point(screen_pos, snap_override, exclude_point);
        if (!hit)
            return std::nullopt;
        return NearestPoint{hit->point, hit->distance};
    }

    void update() override { w_.update(); }
    void refresh_view(bool immediate) override { w_.refresh_view(immediate); }
    void _request_coalesced_repaint() override { w_._request_coalesced_repaint(); }
    void _invalidate_layer_caches(bool invalidate_viewport_caches) override
    {
        w_._invalidate_layer_caches(invalidate_viewport_caches);
    }
    // The contour paths belong to the paint pipeline, so this call goes there and not to a method
    // of the widget.
    void invalidate_contour_paths_cache() override { w_.paint_pipeline().invalidate_contour_paths_cache(); }
    void _enter_fast_path(int ms) override { w_._enter_fast_path(ms); }

    bool edge_pick_busy() const override { return w_._edge_pick.busy; }
    bool _start_edge_pick(const QPoint& click, std::function<void(const EdgePickResult&)> on_result,
                          std::function<void(const QString&)> on_failure) override
    {
        // Both callbacks arrive by value and are moved on, which spares copying what they
        // captured; they must not be used here after this call.
        return w_._start_edge_pick(click, std::move(on_result), std::move(on_failure));
    }

private:
    // Not owned: the widget has to outlive this adapter.
    DrawingWidget& w_;
};

} // namespace

// The canvas's own entry points that still take the widget reach it here; every mode
// canvas is the canvas's own.
DrawingWidget& canvas_widget(ModeCanvas& canvas) { return dynamic_cast<DrawingWidgetModeCanvas&>(canvas).drawing_widget(); }

// The caller owns the adapter, but not the widget behind it.
std::unique_ptr<ModeCanvas> make_mode_canvas(DrawingWidget& canvas)
{
    return std::make_unique<DrawingWidgetModeCanvas>(canvas);
}

ModeCanvas* mode_canvas(Workbench& workbench)
{
    DrawingWidget* w = workbench.drawing_widget();
    // Null when the workbench has no drawing widget, so callers must test the result before use.
    return w ? &mode_canvas(*w) : nullptr;
}
