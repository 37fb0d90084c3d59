// The rectangle on one picked side: a closed polyline and two corner points.
#include "app/main_window.h"
#include "app/starter_services.h"
#include "canvas/drawing_widget.h"
#include "input/mode_services.h"
#include "input/tools/drawing_tools_gui.h"
#include "input/tools/side_figure_tools_gui.h"

namespace dt = drawing_tools;

namespace {

bool request_rectangle_width(DrawingWidget& w)
{
    MainWindow* mw = w.parent_window;
    if (!mw)
        return false;
    bool ok = false;
    const double v = mw->dialogs().get_double(mw, dt::tr(w, draw_text::rectangle_width_title),
                                              dt::tr(w, draw_text::rectangle_width_label), 5.0, 0.01, 100000.0, 2, &ok);
    if (!ok || !(v > 0))
        return false;
    w.drawing_rectangle_width = v;
    return true;
}

const side_tools::SideTool& rectangle_tool()
{
    static const side_tools::SideTool t{
        &DrawingWidget::drawing_rectangle_mode,
        &DrawingWidget::drawing_rectangle_points,
        &DrawingWidget::drawing_rectangle_state,
        "entering_width",
        request_rectangle_width,
        [](const DrawingWidget& w) { return w.drawing_rectangle_width.has_value(); },
        [](DrawingWidget& w) { w.drawing_rectangle_width.reset(); },
        _create_drawing_rectangle,
        stop_drawing_rectangle_mode,
        &draw_text::rectangle_prompt,
        &draw_text::rectangle_side,
        &draw_text::rectangle_cancelled,
    };
    return t;
}

} // namespace

void _create_drawing_rectangle(DrawingWidget& w)
{
    if (w.drawing_rectangle_width)
        side_tools::create_figure(w, rectangle_tool(), *w.drawing_rectangle_width,
                                  {"Создать прямоугольник", "_CreateDrawingRectangle", true, &draw_text::rectangle_made});
}

void start_drawing_rectangle_mode(DrawingWidget& w) { side_tools::start(w, rectangle_tool()); }
void stop_drawing_rectangle_mode(DrawingWidget& w) { side_tools::stop(w, rectangle_tool()); }

bool handle_drawing_rectangle_press(DrawingWidget& w, QMouseEvent* event)
{
    return side_tools::press(w, event, rectangle_tool());
}

void show_drawing_rectangle_context_menu(DrawingWidget& w, const QPoint& pos)
{
    side_tools::show_menu(w, pos, rectangle_tool());
}
