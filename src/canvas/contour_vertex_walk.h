#pragma once
// The screen polyline the contour layer strokes for one smoothed contour line. At fit view
// a line has many vertices per pixel: most are left out before the stroker sees them.
#include "model/scene_state.h"

#include <QPointF>

#include <cstddef>
#include <vector>

// Each vertex mapped by SceneState::to_screen_coords, bit for bit; a vertex closer than a
// pixel on both axes to the last one kept is left out, the first and the last always kept.
// `out` is overwritten (its storage stays for the next line).
void thin_screen_vertices(const SceneState& state, const QPointF* pts, std::size_t n, std::vector<QPointF>& out);

// Leaves out the vertices that lie within tol px of the chord from the last kept vertex
// to the one tried (runs of at most 16): the first and last are kept, and fewer than 3
// vertices come back as they are. Each dropped vertex saves the stroker a join.
void drop_straight_runs(const QPointF* poly, std::size_t n, double tol, std::vector<QPointF>& out);
