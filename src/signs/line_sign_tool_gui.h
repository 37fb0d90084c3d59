#pragma once
// The line-sign draw tools on the canvas: the five families' modes, their run handlers,
// previews, pickable objects and selection overlays.
#include "canvas/paint_services.h"
#include "selection/scene_services.h"
#include "model/scene_state.h"
#include "selection/scene_object.h"
#include "signs/line_sign_catalogs.h"
#include "signs/line_sign_tool.h"

#include <optional>
#include <vector>

class ModeCanvas;
class QPainter;

LineSignDrawTool& line_sign_tool(ModeCanvas& canvas, LineFamily family);
void start_line_sign_draw_mode(ModeCanvas& canvas, LineFamily family, const QString& symbol_id);
void stop_line_sign_draw_mode(ModeCanvas& canvas, LineFamily family);
// Finish from the right-button menu: the sign when it can be made, then the mode ends.
void finish_line_sign_draw(ModeCanvas& canvas, LineFamily family);

// The draw previews of the interaction overlays: install_line_sign_canvas_hooks
// (canvas/paint_services.h).
// Their pickable objects and selection overlays: selection/scene_services.h.

// The selected line signs where Move, Copy, Rotate or Scale would put them, in `color`.
void draw_line_sign_transform_previews(ModeCanvas& canvas, QPainter& painter, const SceneState& state,
                                       QPointF base, QPointF target, const QString& mode, double angle_deg,
                                       double scale, const QColor& color);

const SignRunHandlers& line_sign_run_handlers(LineFamily family);
