#pragma once
// The canvas seen by its tools: picks with the drawing snap, repaints, and the window's
// drawing elements.
#include "input/canvas_tool.h"

#include <memory>

class DrawingWidget;

std::unique_ptr<CanvasToolView> make_canvas_tool_view(DrawingWidget& canvas);
