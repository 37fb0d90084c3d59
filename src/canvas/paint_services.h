#pragma once
// Operations of the other subsystems that the canvas's paint pipeline calls when it is
// made: the hook installers of the area, relief, line-sign and COGO painters, and what
// the point-sign passes ask. Each is a free function taking the canvas (the mode canvas
// where its subsystem has been moved to it) first, defined by
// its subsystem, so the canvas sees none of their headers.
#include "signs/point_place.h"

#include <vector>

class DrawingWidget;
class ModeCanvas;
class QPainter;
struct PaintHooks;
struct PointSignPlacement;
struct SceneState;

// The canvas's mode canvas, which the moved subsystems' hooks take (canvas/mode_canvas.h).
ModeCanvas& mode_canvas(DrawingWidget& canvas);

// The area captures' picks previews in the interaction overlays
// (areas/area_capture_canvas_gui.cpp).
void install_area_capture_canvas_hooks(ModeCanvas& canvas);
// The stored landslides, at rest only (areas/landslide_canvas_gui.cpp).
void paint_canvas_landslides(ModeCanvas& canvas, QPainter& painter, const SceneState& state, bool dark);
// The relief band fills, the line pass and the capture preview (areas/relief_canvas_gui.cpp).
void install_relief_paint_hooks(ModeCanvas& canvas, PaintHooks& hooks);
// The line-sign draw previews of the interaction overlays (signs/line_sign_tool_gui.cpp).
void install_line_sign_canvas_hooks(ModeCanvas& canvas);
// Fills the two COGO painters of the canvas's element hooks (cogo/cogo_previews_gui.cpp).
void install_cogo_paint_hooks(ModeCanvas& w);
// The dimension painters, previews and selection test (cogo/dimension_window_gui.cpp).
void install_dimension_hooks(ModeCanvas& canvas);
// True while Move, Copy, Rotate or Scale waits for its target point: the selected signs
// are then drawn as their previews instead of in place (signs/point_place_modes_gui.cpp).
bool point_sign_preview_hides_selection(ModeCanvas& w);
// The family's records without the selected ones while their previews are shown.
std::vector<PointSignPlacement> point_signs_shown_in_place(ModeCanvas& w, PointFamily family);
