#pragma once
// What Repeat runs after a menu entry that started a canvas tool: the entry again, found
// in the menu tool table (app/menu_tool_table.h) by the id of the tool it started.
#include "input/tool_switch.h"

class MenuStarters;
class QString;
class Workbench;

struct RepeatTool {
    MenuStarters* starters;
    ToolId tool;
    void operator()() const;
};

// Records the tool a menu entry started as the command Repeat runs again (nothing to
// repeat without the window's starters).
void set_last_tool_command(Workbench& wb, const QString& command_name, ToolId tool, bool supports_redo = false);
