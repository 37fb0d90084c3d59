#include "input/canvas_tool_view_gui.h"

#include "canvas/drawing_widget.h"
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
    void repaint() override { w_.update(); }
    std::shared_ptr<DrawElementHost> draw_host() override
    {
        return drawing_tools::main_window_draw_host(w_.parent_window);
    }

private:
    DrawingWidget& w_;
};

} // namespace

std::unique_ptr<CanvasToolView> make_canvas_tool_view(DrawingWidget& canvas)
{
    return std::make_unique<DrawingWidgetToolView>(canvas);
}
