/*
 * Shared canvas glue driven by a SideTool record: the same start, stop, press and menu code serves
 * whichever tool the record's flag and function pointers select.
 */
#include "input/tools/side_figure_tools_gui.h"

#include "input/tools/drawing_tools_gui.h"

#include <QMouseEvent>

namespace side_tools {

namespace dt = drawing_tools;

void start(DrawingWidget& w, const SideTool& t)
{
    SideFigureTool& tool = t.tool(w);
    // Copies the stop pointer, so the callback does not depend on t after this call returns.
    tool.on_finished = [&w, stop = t.stop] { stop(w); };
    dt::start_tool(w, t.flag, [&] { tool.stop(); }, *t.prompt);
}

void stop(DrawingWidget& w, const SideTool& t)
{
    dt::stop_tool(w, t.flag, [&] { t.tool(w).stop(); });
}

bool press(DrawingWidget& w, QMouseEvent* event, const SideTool& t)
{
    if (!dt::left_press_of(w, t.flag, event))
        return false;
    return t.tool(w).press(*event);
}

void show_menu(DrawingWidget& w, const QPoint& pos, const SideTool& t)
{
    dt::show_pick_menu(w, pos, t.tool(w).picks, 2, t.stop);
}

} // namespace side_tools
