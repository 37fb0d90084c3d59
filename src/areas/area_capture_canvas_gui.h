#pragma once
// The area captures on the canvas (vegetation, soils, surfaces): one capture tool per kind, started and
// stopped with the kind's flag, fed the kind's presses and menu, its picks painted as the
// capture preview. The canvas keeps only the flags (and the block families' pending and
// active symbol ids); the picks are the tool's.
#include "canvas/paint_services.h"
#include "areas/area_capture_tool.h"

#include <QPoint>
#include <QString>

class ModeCanvas;

// The capture tool of a vegetation kind on this canvas, or null for a kind that has none.
AreaCaptureTool* area_capture_tool(ModeCanvas& canvas, const QString& kind);
// Every other mode is stopped, then the capture starts with no picks. A block family
// takes the kind's pending symbol id; without one nothing happens at all (false).
bool start_area_contour_mode(ModeCanvas& canvas, const QString& kind);
// Leaves the capture and drops its picks.
void stop_area_contour_mode(ModeCanvas& canvas, const QString& kind);
// The Undo / Continue / Exit (Finish) menu at a widget position.
void show_area_contour_menu(ModeCanvas& canvas, const QString& kind, const QPoint& pos);

// The picks' previews in the interaction overlays: install_area_capture_canvas_hooks
// (canvas/paint_services.h).

// The canvas operations by kind, for the menus that start the captures.
#define TESKAR_VEGETATION_CAPTURE_KINDS(X) \
    X(forest) X(sparse_forest) X(forest_regrowth) X(windfall) X(clearcut) X(grass) X(tall_grass) X(reed) \
    X(garden) X(bush) X(lawn) X(forest_dxf) X(bush_dxf) X(herb_dxf) X(garden_dxf) X(aquatic_dxf)
#define TESKAR_SOIL_CAPTURE_KINDS(X) X(bog) X(stone) X(gravel) X(boulder) X(talus) X(surface_dxf)
#define TESKAR_DECL_START(k) void start_##k##_contour_mode(ModeCanvas& canvas);
TESKAR_VEGETATION_CAPTURE_KINDS(TESKAR_DECL_START)
TESKAR_SOIL_CAPTURE_KINDS(TESKAR_DECL_START)
#undef TESKAR_DECL_START
