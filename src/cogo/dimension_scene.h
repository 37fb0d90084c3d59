#pragma once
// A dimension in Select mode: one "dimension" object covering its child lines and its
// text, carrying the grips of the group.
#include "cogo/dimension_records.h"
#include "model/scene_state.h"
#include "selection/scene_object.h"

#include <QColor>
#include <QString>

#include <optional>

class QPainter;

// The object of one parent from its members (found by a DimensionIndex); nothing when no
// child line shows on the screen.
std::optional<SceneObject> build_dimension_scene_object(const DrawElement& parent, const DimensionMembers& members,
                                                        const SceneState& state, const QColor& base_color,
                                                        const QString& survey_scale);
// The same for a parent looked up in the list (one pass).
std::optional<SceneObject> build_dimension_scene_object(const DrawElement& parent,
                                                        const std::vector<DrawElementPtr>& draw_elements,
                                                        const SceneState& state, const QColor& base_color,
                                                        const QString& survey_scale);
// Every drawn dimension of the list, in list order of the parents: one index per call.
void append_dimension_scene_objects(const std::vector<DrawElementPtr>& draw_elements, const SceneState& state,
                                    const QColor& base_color, const QString& survey_scale,
                                    std::vector<SceneObject>& out);
// The selection overlay of a "dimension" object: every segment line and the text frame in
// the selection blue; while the text grip is dragged, the text itself highlighted.
void paint_dimension_scene_object_overlay(QPainter& painter, const SceneObject& object, bool text_dragged = false);
// Hit distance of a "dimension" object: the nearest of its segment lines and its text box.
double dimension_scene_object_distance_px(const SceneObject& object, const QPointF& click);
