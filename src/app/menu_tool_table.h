#pragma once
// The menu entries that start a canvas tool, as one table: the entry, its action, the
// tool it starts, what it needs, its last-command name and its status text (the Editing
// entries of these tools also run from the Editing registry, through the same rows). Every entry
// starts its tool through start_tool (input/tool_start_gui.h) and registers a Repeat
// that finds the row again by the tool's id (app/repeat_tool.h).
#include "app/menu_texts.h"
#include "app/repeat_tool.h"

#include <vector>

class MainWindow;

enum class MenuNeed { none, points, grid, elements, stationing };

struct MenuToolRow {
    void (MenuStarters::*entry)();
    const char* action; // the QAction's object name; null for the entries of a built menu
    ToolId tool;
    MenuNeed need;
    Tr3 name; // the last-command name; without one, the action's menu text
    const Tr3* status = nullptr; // shown before the start
    // Steps of the entry's own in place of the checks, the start and the repeat (Edit
    // edge: the dispatcher first).
    void (*run)(MainWindow&) = nullptr;
    // A check of the entry's own after the precondition, warning itself when it fails.
    bool (*ready)(MainWindow&) = nullptr;
    bool follows_redo = true; // whether Repeat also follows Redo
    // The entry's own action in place of the tool's start, true when it acted (Delete: a
    // selection is deleted at once, without the tool).
    bool (*instead)(MainWindow&) = nullptr;
    // For a tool several symbols share (the point and line signs, the block families),
    // the entry of one symbol in place of the other steps: the symbol's own handler, which
    // starts the tool with the symbol and records both for Repeat.
    void (*run_symbol)(MainWindow&, const QString& symbol) = nullptr;
    // Steps of the entry's own after the tool's start (a prompt in place of the start's,
    // the keyboard focus).
    void (*after_start)(MainWindow&) = nullptr;
};

const std::vector<MenuToolRow>& menu_tool_table();
// The row of a tool, or of a menu entry; null when none.
const MenuToolRow* menu_tool_row(ToolId tool);
const MenuToolRow* menu_tool_row(void (MenuStarters::*entry)());

// The row's entry: the project, the precondition and the row's own check (a warning, and
// nothing else, when one fails), the status text, the tool's start, then the repeatable
// last command; for a row of a shared tool, the entry of that symbol.
void run_menu_tool(MainWindow& w, const MenuToolRow& row, const QString& symbol = {});
