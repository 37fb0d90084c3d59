// The arc tool through three picks on the canvas: the tool switch, cursor and prompt, and
// the right-button menu; the picks and the command are the tool's
// (input/tools/arc_3points_tool.h).
#include "app/starter_services.h"
#include "input/tool_registry.h"
#include "input/mode_services.h"
#include "input/tools/arc_3points_tool.h"
#include "input/tools/drawing_tools_gui.h"

namespace dt = drawing_tools;

void _create_drawing_arc_3points(DrawingWidget& w) { canvas_tools(w).get<Arc3PointsTool>().finish(); }

void start_drawing_arc_3points_mode(DrawingWidget& w)
{
    Arc3PointsTool& tool = canvas_tools(w).get<Arc3PointsTool>();
    tool.on_finished = [&w] { stop_drawing_arc_3points_mode(w); };
    dt::start_tool(w, ToolId::drawing_arc_3points, [&] { tool.stop(); }, draw_text::arc_3points_prompt);
}

void stop_drawing_arc_3points_mode(DrawingWidget& w)
{
    dt::stop_tool(w, ToolId::drawing_arc_3points, [&] { canvas_tools(w).get<Arc3PointsTool>().stop(); });
}

bool handle_drawing_arc_3points_press(DrawingWidget& w, QMouseEvent* event)
{
    if (!dt::left_press_of(w, ToolId::drawing_arc_3points, event))
        return false;
    return canvas_tools(w).get<Arc3PointsTool>().press(*event);
}

void show_drawing_arc_3points_context_menu(DrawingWidget& w, const QPoint& pos)
{
    dt::show_pick_menu(w, pos, canvas_tools(w).get<Arc3PointsTool>().drawing_arc_3points_points, 3, stop_drawing_arc_3points_mode);
}
