#include "canvas/canvas_tool_view_gui.h"

#include "canvas/drawing_widget.h"
#include "input/canvas_input_state.h"
#include "input/tools/draw_element_commands.h"
#include "input/tools/drawing_tools_gui.h"
#include "selection/canvas_selection.h"

namespace {

class DrawingWidgetToolView : public CanvasToolView {
public:
    explicit DrawingWidgetToolView(DrawingWidget& w) : w_(w) {}
    std::optional<QPointF> pick_world(const QPoint& screen_pos) override
    {
        return drawing_tools::resolve_pick_world(w_, screen_pos);
    }
    std::optional<QPointF> free_world(const QPoint& screen_pos) override
    {
        return w_._screen_to_world_east_north(QPointF(screen_pos));
    }
    void repaint() override { w_.update(); }
    std::optional<QPointF> world_to_screen(const QPointF& en) override
    {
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
        _synced_selection_index(w_);
        w_.update();
    }
    std::shared_ptr<const SceneObject> hit_test(const QPointF& screen_pos) override
    {
        return w_.scene()._find_nearest_scene_object(screen_pos);
    }
    std::optional<ControlHandle> grip_at(const QPointF& screen_pos) override
    {
        return _find_selected_control_handle(w_, screen_pos);
    }
    std::vector<SceneObjectKey> keys_inside(const QRect& screen_rect) override
    {
        return w_.scene()._scene_object_keys_inside_screen_rect(screen_rect);
    }
    void start_window_pick() override
    {
        w_.zoom_window.lay(true);
        w_._update_hardware_cursor_for_modes();
    }
    void cancel_zoom_window() override
    {
        if (w_.zoom_window.zoom_window_mode || w_.zoom_window.zoom_window_active)
            w_.cancel_zoom_window();
    }

private:
    DrawingWidget& w_;
};

} // namespace

std::unique_ptr<CanvasToolView> make_canvas_tool_view(DrawingWidget& canvas)
{
    return std::make_unique<DrawingWidgetToolView>(canvas);
}
