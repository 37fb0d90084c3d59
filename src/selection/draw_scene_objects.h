#pragma once
// The scene objects of one drawing element in the current view: one for a plain element,
// one per part of an annotation mark, one more line per hatch line of a stairs polyline.
// No cache: every call reads the element as it is.
#include "model/draw_element.h"
#include "model/scene_state.h"
#include "selection/scene_object.h"

#include <QColor>
#include <QString>

#include <vector>

struct DrawSceneContext {
    const SceneState* state = nullptr;
    const SceneObjectFactory* factory = nullptr;
    QColor base;                 // black, white under the dark theme
    QString survey_scale;        // the header text
    QColor fill_color;           // the canvas background (water-edge circles of the full build)
    bool full_build = false;     // the cached list: blank texts are skipped, colours written back
};

std::vector<SceneObject> build_draw_scene_objects(const DrawElement& element, const DrawSceneContext& ctx);
