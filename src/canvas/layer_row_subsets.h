#pragma once
// What a redraw of a few rows of the points layer has to look at: the painters cull by
// the rows themselves, but each band would walk the whole list to do so. The list is
// walked once here, on the workers, for the rows together; the bands then cull the few
// entries left in the same order, and so draw the same pixels. (The TIN's blocked list is
// picked by its blocks' boxes instead: tin_edge_list.h.)
#include "canvas/paint_layers.h"
#include "model/scene_state.h"

#include <utility>
#include <vector>

// The payload positions, ascending, of the points whose frame y lies in [top, bottom).
std::vector<std::size_t> point_entries_for_rows(const SceneState& state, const PointsPayload& points, double top,
                                                double bottom);
