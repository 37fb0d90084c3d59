#pragma once
// Starting a canvas tool by its id: the one start path of the menu entries and of Repeat,
// through the start column of the factory table (input/tool_registry_gui.cpp). A tool's
// canvas start stops the active tool (the mode reset), resets the tool's object and makes
// it the active tool, then shows its cursor and prompt.
#include "input/tool_registry.h"

class DrawingWidget;
class ModeCanvas;
class QString;

// ToolStartFn and tool_start_of, the start column of the factory table:
// input/tool_registry.h.
// Starts the tool of that id, its object made on first use; false (nothing done) for an
// id without a start.
bool start_tool(ModeCanvas& canvas, ToolId id);
// The same for a tool several symbols share, with the symbol (the plain start for a tool
// that takes none).
bool start_tool(ModeCanvas& canvas, ToolId id, const QString& symbol);
// The same for the window, which holds the canvas itself.
bool start_tool(DrawingWidget& w, ToolId id);
bool start_tool(DrawingWidget& w, ToolId id, const QString& symbol);
