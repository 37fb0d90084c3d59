#pragma once
// The records that style a whole dimension ("dimension", parent) reach the painters of its
// lines and text through the key of the group each member belongs to.
#include "canvas/canvas_types.h"
#include "model/draw_element.h"

#include <functional>
#include <optional>
#include <vector>

class SceneStyleOverrideMap;

using GroupRecordKey = std::function<std::optional<SceneObjectKey>(const DrawElement&)>;

// ("dimension", parent) of a member (child line or text) of a dimension whose key has a
// record; nothing for any other element. Empty when no dimension record exists, so a
// frame without one pays nothing. The answer reflects the lists as they are now.
GroupRecordKey dimension_record_keys(const std::vector<DrawElementPtr>& draw_elements,
                                     const SceneStyleOverrideMap& overrides);
