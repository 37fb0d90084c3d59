// The polygon tool on the canvas: the tool switch, cursor and prompt, and the right-button
// menu; the vertices and the command are the tool's (input/tools/polygon_tool.h).
#include "app/starter_services.h"
#include "input/tool_registry.h"
#include "input/mode_services.h"
#include "input/tools/drawing_tools_gui.h"
#include "input/tools/polygon_tool.h"

#include <QMenu>
#include <QMouseEvent>

namespace dt = drawing_tools;

// The menu's way to finish; a press on the first vertex reaches finish() inside the tool instead.
void _finish_drawing_polygon(DrawingWidget& w) { canvas_tools(w).get<PolygonTool>().finish(); }

void start_drawing_polygon_mode(DrawingWidget& w)
{
    PolygonTool& tool = canvas_tools(w).get<PolygonTool>();
    // Finishing has to go through the canvas stop, which hands tool.stop() on in turn. Without
    // this callback finish_with would only clear the picks and not end the mode on the canvas.
    tool.on_finished = [&w] { stop_drawing_polygon_mode(w); };
    dt::start_tool(w, ToolId::drawing_polygon, [&] { tool.stop(); }, draw_text::polygon_prompt);
}

void stop_drawing_polygon_mode(DrawingWidget& w)
{
    dt::stop_tool(w, ToolId::drawing_polygon, [&] { canvas_tools(w).get<PolygonTool>().stop(); });
}

bool handle_drawing_polygon_press(DrawingWidget& w, QMouseEvent* event)
{
    if (!dt::left_press_of(w, ToolId::drawing_polygon, event))
        return false;
    return canvas_tools(w).get<PolygonTool>().press(*event);
}

void show_drawing_polygon_context_menu(DrawingWidget& w, const QPoint& pos)
{
    QMenu* menu = dt::new_menu(w);
    // The item callbacks keep this pointer and look the tool up again on each click, so the widget
    // must still exist then.
    DrawingWidget* cw = &w;
    dt::add_item(menu, w, draw_text::menu_undo, [cw] {
        auto& picks = canvas_tools(*cw).get<PolygonTool>().drawing_polygon_points;
        // The item was enabled from the count when the menu was built, so the list is tested again
        // on the click.
        if (picks.empty())
            return;
        const QString label = dt::drop_last_pick(*cw, picks);
        // The polyline tool uses the same text and puts its closed marker in {c}; a polygon being
        // drawn has none, so {c} is emptied.
        dt::status(*cw, dt::fill(dt::tr(*cw, draw_text::removed_selected),
                                 {{"{label}", label}, {"{n}", QString::number(picks.size())}, {"{c}", QString()}}));
    }, !canvas_tools(w).get<PolygonTool>().drawing_polygon_points.empty());
    // An empty action: the picks and the mode stay as they are.
    dt::add_item(menu, w, draw_text::menu_continue, [] {});
    menu->addSeparator();
    dt::add_item(menu, w, draw_text::menu_finish, [cw] { _finish_drawing_polygon(*cw); },
                 canvas_tools(w).get<PolygonTool>().drawing_polygon_points.size() >= 3);
    menu->addSeparator();
    dt::add_item(menu, w, draw_text::menu_exit, [cw] { stop_drawing_polygon_mode(*cw); });
    dt::popup(menu, w, pos);
}
