// The rectangle on one picked side, on the canvas: its width box; the picks, the corner
// points and the figure are the tool's (input/tools/side_figure_tool.h).
#include "app/dialog_service.h"
#include "input/tools/side_figure_tool.h"
#include "app/starter_services.h"
#include "input/tool_registry.h"
#include "input/mode_services.h"
#include "input/tools/drawing_tools_gui.h"
#include "input/tools/side_figure_tools_gui.h"

namespace dt = drawing_tools;

namespace {

std::optional<double> request_rectangle_width(DrawingWidget& w)
{
    Workbench* wb = canvas_tools(w).get<RectangleTool>().workbench();
    DialogService* dialogs = wb ? wb->dialog_service() : nullptr;
    // With no workbench or no dialog service the request ends like a cancelled box: with an empty
    // optional.
    if (!dialogs)
        return std::nullopt;
    // ok tells an accepted number from a cancelled box, which the returned value alone cannot do.
    bool ok = false;
    const double v = dialogs->get_double(wb->dialog_parent(), dt::tr(w, draw_text::rectangle_width_title),
                                         dt::tr(w, draw_text::rectangle_width_label), 5.0, 0.01, 100000.0, 2, &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

SideFigureTool& rectangle_of(DrawingWidget& w)
{
    RectangleTool& tool = canvas_tools(w).get<RectangleTool>();
    // Set again on each lookup, so the width is asked for the widget at hand. The lambda holds a
    // reference, so w must still exist when the tool calls it.
    tool.ask_width = [&w] { return request_rectangle_width(w); };
    return tool;
}

const side_tools::SideTool& rectangle_tool()
{
    // One static description serves each widget, as it holds an id, functions and the address of a
    // text, but nothing of a widget.
    static const side_tools::SideTool t{ToolId::drawing_rectangle, rectangle_of,
                                        stop_drawing_rectangle_mode, &draw_text::rectangle_prompt};
    return t;
}

} // namespace

// Goes around the state test in press(); create() still makes nothing until a width is stored and
// both picks are there.
void _create_drawing_rectangle(DrawingWidget& w) { canvas_tools(w).get<RectangleTool>().create(); }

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
