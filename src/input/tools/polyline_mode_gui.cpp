// The polyline tool on the canvas: the tool switch, cursor and prompt, and the right-button
// menu; the vertices and the command are the tool's (input/tools/polyline_tool.h).
#include "app/starter_services.h"
#include "canvas/mode_canvas.h"
#include "input/tool_registry.h"
#include "input/mode_services.h"
#include "input/tools/drawing_tools_gui.h"
#include "input/tools/polyline_tool.h"

#include <QMenu>
#include <QMouseEvent>

namespace dt = drawing_tools;

namespace {

// Reached from the menu's Finish item. The tool's finish() runs the element command and then
// on_finished, so the mode ends through stop_drawing_polyline_mode.
void finish_drawing_polyline(DrawingWidget& w)
{
    // Checked before the annotation modes are stopped, so a line with one vertex leaves them
    // running.
    if (canvas_tools(w).get<PolylineTool>().drawing_polyline_points.size() < 2)
        return;
    if (canvas_tools(w).is(ToolId::annotation_stationing))
        stop_annotation_stationing_mode(mode_canvas(w));
    if (canvas_tools(w).is(ToolId::annotation_floor_height))
        stop_annotation_floor_height_mode(mode_canvas(w));
    canvas_tools(w).get<PolylineTool>().finish();
}

} // namespace

void start_drawing_polyline_mode(DrawingWidget& w)
{
    PolylineTool& tool = canvas_tools(w).get<PolylineTool>();
    // Set before the tool starts, so that a line finished by the tool itself also clears the
    // mode's flag, cursor and status bar.
    tool.on_finished = [&w] { stop_drawing_polyline_mode(w); };
    dt::start_tool(w, ToolId::drawing_polyline, [&] { tool.stop(); }, draw_text::polyline_prompt);
}

// Runs for Exit and, through on_finished, after a finished line, so it must not call finish()
// itself.
void stop_drawing_polyline_mode(DrawingWidget& w)
{
    dt::stop_tool(w, ToolId::drawing_polyline, [&] { canvas_tools(w).get<PolylineTool>().stop(); });
}

bool handle_drawing_polyline_press(DrawingWidget& w, QMouseEvent* event)
{
    if (!dt::left_press_of(w, ToolId::drawing_polyline, event))
        return false;
    return canvas_tools(w).get<PolylineTool>().press(*event);
}

void show_drawing_polyline_context_menu(DrawingWidget& w, const QPoint& pos)
{
    QMenu* menu = dt::new_menu(w);
    // The item callbacks copy this pointer and look the tool up again when triggered, so they hold
    // nothing local to this function.
    DrawingWidget* cw = &w;
    dt::add_item(menu, w, draw_text::menu_undo, [cw] { canvas_tools(*cw).get<PolylineTool>().undo_pick(); },
                 !canvas_tools(w).get<PolylineTool>().drawing_polyline_points.empty());
    menu->addSeparator();
    // Enabled state is fixed when the menu is built: with one vertex, Undo is offered but Finish
    // is greyed.
    dt::add_item(menu, w, draw_text::menu_finish, [cw] { finish_drawing_polyline(*cw); },
                 canvas_tools(w).get<PolylineTool>().drawing_polyline_points.size() >= 2);
    menu->addSeparator();
    dt::add_item(menu, w, draw_text::menu_exit, [cw] { stop_drawing_polyline_mode(*cw); });
    dt::popup(menu, w, pos);
}
