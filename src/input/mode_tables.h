#pragma once
// The canvas's interaction modes as data. A mode of a later subsystem is added as a
// row here (and its handlers in input/mode_services.h), not by editing the dispatcher.
#include "input/mode_services.h"
#include "input/tool_switch.h"

#include <vector>

class DrawingWidget;
class QPoint;

// Whether an overlay (the zoom window) is laid over the active tool, and lifting it.
using OverlayFn = bool (*)(const DrawingWidget&);
using LiftFn = void (*)(DrawingWidget&);
// The zoom window's overlay: laid (input/mode_reset_table_gui.cpp).
bool zoom_window_laid(const DrawingWidget& w);

// One interaction mode: a tool, or an overlay when the tool is none; its stop operation
// (run by the mode reset when the tool is active or the overlay laid; none for modes
// reset by another row) and whether the pointer shows the crosshair with the arrow
// while it runs. Rows are in the order of the mode reset.
struct ModeRow {
    const char* name;
    ToolId tool;
    StopFn stop;
    bool cursor;
    OverlayFn overlay = nullptr;
    LiftFn lift = nullptr;
};
// The mode reset (input/mode_reset_table_gui.cpp). Whether the row's tool is active or
// its overlay laid.
bool mode_row_set(const DrawingWidget& w, const ModeRow& row);
const std::vector<ModeRow>& mode_table();
// The mode reset over a table: each set row's stop runs, and its tool is stopped (its
// overlay lifted) afterwards even when the stop failed.
void deactivate_modes(DrawingWidget& w, const std::vector<ModeRow>& rows);
// The row of a mode name, or null.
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
    std::vector<ToolId> tools; // any of them active selects the row
    PressHandlerFn handler;
    PressHandlerFn left;
    MiddleAction middle;
    PressActionFn right;
    bool fall_through;
    bool independent; // rows 1 to 3: tested before the first-match rows
    OverlayFn overlay = nullptr; // laid, it selects the row too
};
// The press order (input/press_table_gui.cpp). Whether one of the row's tools is active
// or its overlay laid.
bool press_row_set(const DrawingWidget& w, const PressRow& row);
const std::vector<PressRow>& press_table();
// The first row of the order that is set, after the independent rows; the idle
// row when none is.
const PressRow& press_row_for(const DrawingWidget& w);

// The left presses of the canvas's own rows (input/press_chain_gui.cpp): the zoom
// window's corners, the select tool's picks and the idle selection.
void zoom_window_left_press(DrawingWidget& w, const QPoint& pos);
void edit_select_left_press(DrawingWidget& w, QMouseEvent* event);
void idle_left_press(DrawingWidget& w, const QPoint& pos);
// The idle right press: the canvas's own context menu (input/canvas_context_menu_gui.cpp).
void idle_right_press(DrawingWidget& w, const QPoint& pos);

// How a press was routed: the row number and what took it.
struct PressRoute {
    int row = 0;
    enum What { base, handler, left, pan, right } what = base;
};
