#pragma once
// The relief captures on the canvas (cliff, rock, slope, fortified slope): one capture
// tool per kind, started and stopped with the kind's flag, fed its presses and menu; the
// canvas's point lists mirror the tool's picks for the preview. Also the Symbols menu's
// run handlers of the four kinds and the canvas's relief paint hooks.
#include "canvas/paint_services.h"
#include "areas/relief_capture_tool.h"

class ModeCanvas;
struct PaintHooks;

ReliefCaptureTool* relief_capture_tool(ModeCanvas& canvas, ReliefKind kind);
void start_relief_mode(ModeCanvas& canvas, ReliefKind kind);
void stop_relief_mode(ModeCanvas& canvas, ReliefKind kind);
void show_relief_menu(ModeCanvas& canvas, ReliefKind kind, const QPoint& pos);

void start_cliff_mode(ModeCanvas& canvas);
void start_rock_mode(ModeCanvas& canvas);
void start_slope_mode(ModeCanvas& canvas);
void start_slope_fortified_mode(ModeCanvas& canvas);

// The band fills, the line pass and the capture preview: install_relief_paint_hooks
// (canvas/paint_services.h).
