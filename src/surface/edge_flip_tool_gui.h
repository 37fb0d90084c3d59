#pragma once
// The edge flip mode of the canvas: click near an interior TIN edge, see the other
// diagonal, confirm; one flip per start.
#include "model/surface_records.h"

#include <cstdint>

class ModeCanvas;
class Workbench;

struct EdgeFlipPreview {
    PointPtr p1, p2;
    int i1 = -1, i2 = -1;
    PointPtr opp1, opp2;
    std::uint64_t tin_generation = 0; // the TIN list the indices refer to
};

void menu_surface_edit_edge(Workbench& host);
// Strictly convex quadrilateral p1, opp1, p2, opp2 (no tolerance; collinear refuses).
bool edge_flip_is_convex(const Point& p1, const Point& p2, const Point& opp1, const Point& opp2);
// Builds and runs the flip of the preview, then ends the mode.
void _apply_edge_flip_from_preview(ModeCanvas& dw);
