#pragma once
// Operations of the other subsystems that the canvas's scene objects call: the line
// signs' pickable objects and selection overlays (signs/line_sign_tool_gui.cpp), and the
// frame rows that the selected point labels reach (selection/selected_label_rows.cpp, for
// the point layer's redraw of only the rows whose labels change colour,
// PaintHooks::selected_label_rows). Each is a free function taking the scene's view of the
// canvas (the rows: the scene too) first, so the scene-object files see none of
// their headers.
#include "model/scene_state.h"
#include "selection/scene_object.h"

#include <QRect>

#include <cstdint>
#include <optional>
#include <vector>

class CanvasScene;
class SceneCanvas;
class QPainter;

// One open polyline per record with two vertices, grips on every vertex.
void build_line_sign_scene_objects(const SceneCanvas& canvas, const SceneState& state, const SceneObjectFactory& factory,
                                   bool dark, std::vector<SceneObject>& out);
// The object of one key from the record as it is now (a grip drag moves its vertices).
std::optional<SceneObject> line_sign_scene_object(const SceneCanvas& canvas, const SceneState& state,
                                                  const SceneObjectKey& key, const SceneObjectFactory& factory,
                                                  bool dark);
// Selected line signs drawn again in the selection colour.
void draw_line_sign_selection_overlays(const SceneCanvas& canvas, QPainter& painter, const SceneState& state,
                                       const std::vector<SceneObjectKey>& keys);

// One flag per row of the state: rows within reach of a selected label part's glyphs
// (labels of label_px pixels). Nothing when a selected label is not in the view's list
// of selectable objects as a level text of its own, while the selection is dragged, or
// for a selection of more keys than are worth placing.
std::optional<std::vector<char>> selected_label_rows(CanvasScene& scene, const SceneCanvas& canvas, const SceneState& state,
                                                     double label_px);
// A frame box holding every pixel the selected labels draw, when the selection is a
// window's take made at this view over a point payload of that content version (empty
// for no selected label); nothing otherwise.
std::optional<QRect> selected_label_box(CanvasScene& scene, const SceneCanvas& canvas, const SceneState& state,
                                        std::uint64_t points_content);
