// The circle by centre on the canvas: the tool switch, cursor and prompt, the radius box
// and the right-button menu; the centre and the command are the tool's
// (input/tools/circle_center_tool.h).
#include "app/dialog_service.h"
#include "app/starter_services.h"
#include "input/tool_registry.h"
#include "input/mode_services.h"
#include "input/tools/circle_center_tool.h"
#include "input/tools/drawing_tools_gui.h"

#include <QMenu>
#include <QMouseEvent>

namespace dt = drawing_tools;

namespace {

// Returns the typed radius, or nothing when there is no workbench, no dialog service or the box is
// cancelled. CircleCenterTool::press treats all three alike and drops the centre.
std::optional<double> request_radius(DrawingWidget& w)
{
    Workbench* wb = canvas_tools(w).get<CircleCenterTool>().workbench();
    DialogService* dialogs = wb ? wb->dialog_service() : nullptr;
    if (!dialogs)
        return std::nullopt;
    bool ok = false;
    const double r = dialogs->get_double(wb->dialog_parent(), dt::tr(w, draw_text::radius_title),
                                         dt::tr(w, draw_text::radius_label), 5.0, 0.01, 100000.0, 2, &ok);
    // The flag decides, since the number alone cannot tell a cancelled box from an accepted one.
    return ok ? std::optional<double>(r) : std::nullopt;
}

} // namespace

void start_drawing_circle_center_mode(DrawingWidget& w)
{
    CircleCenterTool& tool = canvas_tools(w).get<CircleCenterTool>();
    // Both callbacks are set before the tool is started, so the first press already finds them.
    // They hold w by reference, so the window must outlive their use.
    tool.on_finished = [&w] { stop_drawing_circle_center_mode(w); };
    tool.ask_radius = [&w] { return request_radius(w); };
    dt::start_tool(w, ToolId::drawing_circle_center, [&] { tool.stop(); },
                   draw_text::circle_center_prompt);
}

void stop_drawing_circle_center_mode(DrawingWidget& w)
{
    dt::stop_tool(w, ToolId::drawing_circle_center, [&] { canvas_tools(w).get<CircleCenterTool>().stop(); });
}

bool handle_drawing_circle_center_press(DrawingWidget& w, QMouseEvent* event)
{
    // A press that is not a left one for this active tool is reported as not taken and never
    // reaches the tool object.
    if (!dt::left_press_of(w, ToolId::drawing_circle_center, event))
        return false;
    return canvas_tools(w).get<CircleCenterTool>().press(*event);
}

void show_drawing_circle_center_context_menu(DrawingWidget& w, const QPoint& pos)
{
    QMenu* menu = dt::new_menu(w);
    // The menu item copies this pointer, so its action does not depend on the parameter after the
    // function has returned.
    DrawingWidget* cw = &w;
    dt::add_item(menu, w, draw_text::menu_exit, [cw] { stop_drawing_circle_center_mode(*cw); });
    dt::popup(menu, w, pos);
}
