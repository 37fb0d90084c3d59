#pragma once
// The frame rows that the selected point labels reach, for the point layer's redraw of
// only the rows whose labels change colour (PaintHooks::selected_label_rows).
#include "model/scene_state.h"

#include <optional>
#include <vector>

class DrawingWidget;

// One flag per row of the state: rows within reach of a selected label part's glyphs
// (labels of label_px pixels). Nothing when a selected label is not in the view's list
// of selectable objects as a level text of its own, while the selection is dragged, or
// for a selection of more keys than are worth placing.
std::optional<std::vector<char>> selected_label_rows(DrawingWidget& w, const SceneState& state, double label_px);
