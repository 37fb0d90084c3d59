#pragma once
// The canvas's interaction modes as data. A mode of a later subsystem is added as a
// row here (and its handlers in input/mode_services.h), not by editing the dispatcher.
#include "input/mode_services.h"

#include <vector>

class DrawingWidget;

using ModeFlag = bool DrawingWidget::*;

// One interaction-mode flag: its stop operation (run by the mode reset when the flag is
// set; none for flags reset by another row) and whether the pointer shows the
// crosshair with the arrow while it is set. Rows are in the order of the mode reset.
struct ModeRow {
    const char* name;
    ModeFlag flag;
    StopFn stop;
    bool cursor;
};
const std::vector<ModeRow>& mode_table();
// The mode reset over a table: each set flag's stop runs, and the flag is off afterwards
// even when its stop failed.
void deactivate_modes(DrawingWidget& w, const std::vector<ModeRow>& rows);
// The row of a flag name, or null.
const ModeRow* find_mode_row(const char* name);

// What the dispatcher does with the middle button of a row.
enum class MiddleAction { pan, none };

// One row of the press order. `handler` sees every button first (true: consumed);
// otherwise the columns apply: `left` for the left button (a handler, true when it
// consumed the press), `middle`, and `right` for the right button. A press that no
// column takes goes to the base handling. `fall_through` rows hand an unconsumed press
// on to the later rows instead.
struct PressRow {
    int number;
    const char* name;
    std::vector<ModeFlag> flags; // any of them set selects the row
    PressHandlerFn handler;
    PressHandlerFn left;
    MiddleAction middle;
    PressActionFn right;
    bool fall_through;
    bool independent; // rows 1 to 3: tested before the first-match rows
};
const std::vector<PressRow>& press_table();
// The first row of the order whose flag is set, after the independent rows; the idle
// row when none is.
const PressRow& press_row_for(const DrawingWidget& w);

// How a press was routed: the row number and what took it.
struct PressRoute {
    int row = 0;
    enum What { base, handler, left, pan, right } what = base;
};
