#pragma once
// What Repeat runs after a menu entry that started a canvas tool: the entry again, found
// in the menu tool table (app/menu_tool_table.h) by the id of the tool it started, with
// the symbol it started it for when several symbols share the tool.
#include "input/tool_switch.h"

#include <QString>

class MenuStarters;
class Workbench;

struct RepeatTool {
    MenuStarters* starters;
    ToolId tool;
    // The point or line sign, or the symbol of a block family; empty for the other tools.
    QString symbol = {};
    void operator()() const;
};

// Records the tool a menu entry started (and its symbol, for a tool several symbols
// share) as the command Repeat runs again (nothing to repeat without the window's
// starters).
void set_last_tool_command(Workbench& wb, const QString& command_name, ToolId tool, bool supports_redo = false,
                           const QString& symbol = {});
