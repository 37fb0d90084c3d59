// The line tool on the canvas: the tool switch, the mode's cursor and prompt, and the
// right-button menu; the picks and the command are the tool's (input/tools/line_tool.h).
#include "app/starter_services.h"
#include "input/tool_registry.h"
#include "input/mode_services.h"
#include "input/tools/drawing_tools_gui.h"
#include "input/tools/line_tool.h"

namespace dt = drawing_tools;

void start_drawing_line_mode(DrawingWidget& w)
{
    LineTool& tool = canvas_tools(w).get<LineTool>();
    tool.on_finished = [&w] { stop_drawing_line_mode(w); };
    dt::start_tool(w, ToolId::drawing_line, [&] { tool.stop(); }, draw_text::line_prompt);
}

void stop_drawing_line_mode(DrawingWidget& w)
{
    dt::stop_tool(w, ToolId::drawing_line, [&] { canvas_tools(w).get<LineTool>().stop(); });
}

bool handle_drawing_line_press(DrawingWidget& w, QMouseEvent* event)
{
    if (!dt::left_press_of(w, ToolId::drawing_line, event))
        return false;
    return canvas_tools(w).get<LineTool>().press(*event);
}

void show_drawing_line_context_menu(DrawingWidget& w, const QPoint& pos)
{
    dt::show_pick_menu(w, pos, canvas_tools(w).get<LineTool>().drawing_line_points, 2, stop_drawing_line_mode);
}
