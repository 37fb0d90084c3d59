#pragma once
// The canvas seen by its tools: picks with the drawing snap, repaints, and the window's
// drawing elements.
#include "input/canvas_tool.h"

#include <memory>

class DrawingWidget;
class Selection;
class Workbench;

std::unique_ptr<CanvasToolView> make_canvas_tool_view(DrawingWidget& canvas);
// The tool view of the workbench's canvas, for the commands that update the canvas they
// ran on; null without one.
CanvasToolView* canvas_tool_view_of(Workbench& workbench);
// That canvas's selection; null without one.
Selection* selection_of(Workbench& workbench);
