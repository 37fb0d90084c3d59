// The line tool: two picks, one "line" element.
#include "app/starter_services.h"
#include "canvas/drawing_widget.h"
#include "input/mode_services.h"
#include "input/tools/drawing_figures.h"
#include "input/tools/drawing_tools_gui.h"
#include "model/element_keys.h"


namespace dt = drawing_tools;
namespace df = drawing_figures;
namespace ek = element_keys;

namespace {

// The press handler passes this as its completion callback. The element is built from the widget's
// picks before finish_tool gets the mode's stop, which empties them.
void create_drawing_line(DrawingWidget& w)
{
    // p[0] and p[1] below need both picks; any other count makes nothing.
    if (w.drawing_line_points.size() != 2)
        return;
    const std::vector<QPointF> p = dt::picks_xy(w.drawing_line_points);
    const DrawElementPtr e =
        dt::new_element(w, ek::type_line, DataMap{{ek::p1, df::xy_value(p[0])}, {ek::p2, df::xy_value(p[1])}}, true);
    const bool applied = dt::run_create_command(w, e, "Создать отрезок", "_CreateDrawingLine");
    dt::finish_tool(w, applied, stop_drawing_line_mode, draw_text::line_made);
}

} // namespace

void start_drawing_line_mode(DrawingWidget& w)
{
    // The lambda is the reset handed to start_tool: a pick left from an unfinished line must not
    // become the first end of the new one.
    dt::start_tool(w, &DrawingWidget::drawing_line_mode, [&] { w.drawing_line_points.clear(); },
                   draw_text::line_prompt);
}

void stop_drawing_line_mode(DrawingWidget& w)
{
    dt::stop_tool(w, &DrawingWidget::drawing_line_mode, [&] { w.drawing_line_points.clear(); });
}

bool handle_drawing_line_press(DrawingWidget& w, QMouseEvent* event)
{
    // The count 2 must agree with the test in create_drawing_line, which would otherwise return
    // without making a line.
    return dt::press_pick_tool(w, event, &DrawingWidget::drawing_line_mode, w.drawing_line_points, 2,
                               draw_text::line_progress, create_drawing_line);
}

void show_drawing_line_context_menu(DrawingWidget& w, const QPoint& pos)
{
    dt::show_pick_menu(w, pos, w.drawing_line_points, 2, stop_drawing_line_mode);
}
