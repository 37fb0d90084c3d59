/*
 * Looks up a start function by tool id, has the tool's object made, then runs the start; the
 * window overloads fetch the canvas and forward.
 */
#include "input/tool_start_gui.h"

#include "canvas/mode_canvas.h"

bool start_tool(ModeCanvas& c, ToolId id)
{
    const ToolStartFn start = tool_start_of(id);
    if (!start)
        return false;
    // The object first, so that the start resets the one the tool keeps.
    c.tools().tool_of(id);
    start(c);
    return true;
}

bool start_tool(ModeCanvas& c, ToolId id, const QString& symbol)
{
    const ToolSymbolStartFn start = tool_symbol_start_of(id);
    // A tool without a symbol start ignores the symbol; the plain start may still return false.
    if (!start)
        return start_tool(c, id);
    c.tools().tool_of(id);
    start(c, symbol);
    return true;
}

bool start_tool(DrawingWidget& w, ToolId id) { return start_tool(mode_canvas(w), id); }

bool start_tool(DrawingWidget& w, ToolId id, const QString& symbol) { return start_tool(mode_canvas(w), id, symbol); }
