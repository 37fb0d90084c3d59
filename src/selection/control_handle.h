#pragma once
// A grip of a selected object within 12 px of the cursor: the object, the grip's index
// in its record and its screen position.
#include "selection/scene_object.h"

#include <QPointF>

#include <memory>

struct ControlHandle {
    std::shared_ptr<const SceneObject> object;
    int control_index = 0;
    QPointF screen_pos;
};
