#pragma once
// The line-sign draw tools on the canvas: the five families' modes, their run handlers,
// previews, pickable objects and selection overlays.
#include "model/scene_state.h"
#include "selection/scene_object.h"
#include "signs/line_sign_catalogs.h"
#include "signs/line_sign_tool.h"

#include <optional>
#include <vector>

class DrawingWidget;
class QPainter;

LineSignDrawTool& line_sign_tool(DrawingWidget& canvas, LineFamily family);
void start_line_sign_draw_mode(DrawingWidget& canvas, LineFamily family, const QString& symbol_id);
void stop_line_sign_draw_mode(DrawingWidget& canvas, LineFamily family);
// Finish from the right-button menu: the sign when it can be made, then the mode ends.
void finish_line_sign_draw(DrawingWidget& canvas, LineFamily family);

// The draw previews of the interaction overlays.
void install_line_sign_canvas_hooks(DrawingWidget& canvas);
// One open polyline per record with two vertices, grips on every vertex.
void build_line_sign_scene_objects(DrawingWidget& canvas, const SceneState& state, const SceneObjectFactory& factory,
                                   bool dark, std::vector<SceneObject>& out);
// The object of one key from the record as it is now (a grip drag moves its vertices).
std::optional<SceneObject> line_sign_scene_object(DrawingWidget& canvas, const SceneState& state,
                                                  const SceneObjectKey& key, const SceneObjectFactory& factory,
                                                  bool dark);
// Selected line signs drawn again in the selection colour.
void draw_line_sign_selection_overlays(DrawingWidget& canvas, QPainter& painter, const SceneState& state,
                                       const std::vector<SceneObjectKey>& keys);

// The selected line signs where Move, Copy, Rotate or Scale would put them, in `color`.
void draw_line_sign_transform_previews(DrawingWidget& canvas, QPainter& painter, const SceneState& state,
                                       QPointF base, QPointF target, const QString& mode, double angle_deg,
                                       double scale, const QColor& color);

const SignRunHandlers& line_sign_run_handlers(LineFamily family);
