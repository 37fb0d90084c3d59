#include "input/tool_start_gui.h"

bool start_tool(DrawingWidget& w, ToolId id)
{
    const ToolStartFn start = tool_start_of(id);
    if (!start)
        return false;
    // The object first, so that the start resets the one the tool keeps.
    canvas_tools(w).tool_of(id);
    start(w);
    return true;
}

bool start_tool(DrawingWidget& w, ToolId id, const QString& symbol)
{
    const ToolSymbolStartFn start = tool_symbol_start_of(id);
    if (!start)
        return start_tool(w, id);
    canvas_tools(w).tool_of(id);
    start(w, symbol);
    return true;
}
