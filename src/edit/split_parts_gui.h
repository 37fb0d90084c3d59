#pragma once
// Split of the single strokes and edges inside a record: hatch lines of drawing elements,
// and the upper and lower edges and hachure strokes of relief symbols.
#include "edit/edit_targets_gui.h"

#include <optional>

class Workbench;

namespace edit_split {

// (draw, id, hatch, i): stroke i is replaced in place by its pieces, in its own shape.
std::optional<edit_trim::EditSteps> hatch_split_steps(Workbench& mw, const SceneObjectKey& key, QPointF p1,
                                                      QPointF p2);
// (relief kind, si, upper|lower) and (relief kind, si, stroke, j).
std::optional<edit_trim::EditSteps> relief_split_steps(Workbench& mw, const SceneObjectKey& key, QPointF p1,
                                                       QPointF p2);

} // namespace edit_split
