#pragma once
// The point snap of the transforms (and, with a smaller radius, of the drawing tools),
// and the live preview style and shape builders. The preview objects are scene objects
// in screen pixels without a key, in a dashed orange pen.
#include "transform/transform_tools.h"
#include "selection/scene_object.h"

#include <QColor>

#include <optional>
#include <vector>

// The preview pen: colour (255, 88, 0), 3 px, dashes [8, 5]; no brush.
inline const QColor _TRANSFORM_PREVIEW_COLOR{255, 88, 0};
constexpr double _TRANSFORM_PREVIEW_WIDTH = 3.0;
inline const std::vector<double> _TRANSFORM_PREVIEW_DASH{8.0, 5.0};

// Writes the preview style into `moved`; filled areas and filled circles of the source
// get a solid orange brush.
void _apply_transform_preview_pen(SceneObject& moved, const SceneObject& source_obj);
// The object shifted by (dx, dy) pixels, with the preview style; its key emptied.
std::optional<SceneObject> translated_preview_object(const SceneObject& obj, double dx, double dy);
// Turned about the base by angle_degrees (clockwise on screen, the text with it), or
// scaled about it by k (radii and text sizes within their visible limits).
std::optional<SceneObject> rotated_preview_object(const SceneObject& obj, QPointF base_screen, double angle_degrees);
std::optional<SceneObject> scaled_preview_object(const SceneObject& obj, QPointF base_screen, double k);

// The grips of a selectable list in a screen grid, in list order; the nearest grip
// within the radius and not farther than `best` (the last of equal ones).
struct GripHit {
    QPointF screen;
    double distance = 0.0;
};
std::optional<GripHit> nearest_grip(const TransformTool::GripGrid& grid, QPointF pos, double best);
