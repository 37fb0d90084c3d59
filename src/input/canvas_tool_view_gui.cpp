/*
 * Connects the tools' abstract view to the real drawing widget by forwarding each call to the
 * widget, its input state or the drawing-tool helpers. Calls not overridden here keep the base
 * class behaviour.
 */
#include "input/canvas_tool_view_gui.h"

#include "canvas/drawing_widget.h"
#include "input/canvas_input_state.h"
#include "input/tools/draw_element_commands.h"
#include "input/tools/drawing_tools_gui.h"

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
        // Tools pass x = east, y = north, while the widget takes north first: (500, 200) becomes
        // NorthEast{200, 500}. The result is in whole pixels.
        const std::optional<QPoint> p = w_.world_to_screen_coordinates(NorthEast{en.y(), en.x()});
        return p ? std::optional<QPointF>(QPointF(*p)) : std::nullopt;
    }
    QPoint pointer() const override { return w_._input().mouse_position; }
    double surface_height(const QPointF& en) override { return drawing_tools::pick_height(w_, en); }
    std::shared_ptr<DrawElementHost> draw_host() override
    {
        return drawing_tools::workbench_draw_host(w_.workbench());
    }

private:
    // Held by reference, not owned: the canvas must outlive the view.
    DrawingWidget& w_;
};

} // namespace

std::unique_ptr<CanvasToolView> make_canvas_tool_view(DrawingWidget& canvas)
{
    return std::make_unique<DrawingWidgetToolView>(canvas);
}
