#pragma once
// The rectangle and stairs tools on the canvas: the tool switch, cursor, prompt and menu
// around the tool object (input/tools/side_figure_tool.h).
#include "input/tools/side_figure_tool.h"
#include "input/tool_switch.h"

#include <QPoint>

class DrawingWidget;
class QMouseEvent;

namespace side_tools {

struct SideTool {
    ToolId flag;
    SideFigureTool& (*tool)(DrawingWidget& w);
    void (*stop)(DrawingWidget& w);
    const Tr3* prompt; // on start
};

void start(DrawingWidget& w, const SideTool& t);
void stop(DrawingWidget& w, const SideTool& t);
bool press(DrawingWidget& w, QMouseEvent* event, const SideTool& t);
void show_menu(DrawingWidget& w, const QPoint& pos, const SideTool& t);

} // namespace side_tools
