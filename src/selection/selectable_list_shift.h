#pragma once
// A pan moves every object of the selectable list by one screen step and changes nothing
// else, so the list of the new view is the old one moved, and its key map keeps its
// positions: no label is laid out again and no key hashed again (3x10^6 objects at 10^6
// points).
#include "selection/scene_object.h"

#include <QPointF>

#include <memory>
#include <optional>

// The screen step from the view of `before` to that of `now` when the two handles differ
// in the view's offsets alone; nothing otherwise.
std::optional<QPointF> selectable_pan_step(const SceneCacheHandle& before, const SceneCacheHandle& now);

// Every screen position of the objects moved by `step` (on the workers). The pick boxes
// are moved too and widened by the rounding of the move, so that they still hold every
// click within reach.
void shift_selectable_objects(SelectableSceneObjects& list, QPointF step);

// The key map of `before` over `objects`, which hold the same keys at the same positions:
// its table is taken when nothing else holds `before`, copied otherwise.
std::shared_ptr<const SelectableSceneObjectMap> rebased_selectable_map(
    std::shared_ptr<const SelectableSceneObjectMap> before, std::shared_ptr<const SelectableSceneObjects> objects);
