#include "input/tool_start_gui.h"

#include "canvas/drawing_widget.h"

bool start_tool(DrawingWidget& w, ToolId id)
{
    const ToolStartFn start = tool_start_of(id);
    if (!start)
        return false;
    // The object first, so that the start resets the one the tool keeps.
    w.tools().tool_of(id);
    start(w);
    return true;
}

bool start_tool(DrawingWidget& w, ToolId id, const QString& symbol)
{
    const ToolSymbolStartFn start = tool_symbol_start_of(id);
    if (!start)
        return start_tool(w, id);
    w.tools().tool_of(id);
    start(w, symbol);
    return true;
}
