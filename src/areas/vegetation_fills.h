#pragma once
// The block fills of the vegetation families: grid centres inside a contour (column by
// column from west to east, south to north within a column), one library block per centre.
// Pure functions of the contour, the symbol id and k (survey-scale denominator / 1000).
#include "areas/vegetation_blocks.h"
#include "model/area_fill_types.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

// Even-odd ray test over the closed ring of (east, north) pairs; the crossing abscissa is
// taken with 1e-12 added to the edge's rise, so a level edge never divides by zero.
bool fill_point_in_poly(double x, double y, const std::vector<QPointF>& contour);

// Steps in ground metres (already multiplied by k); a staggered grid shifts every odd
// column north by half the north step. Coordinates advance by repeated addition, and
// candidates up to half a step past the east and north extremes are still tested. A grid
// of more than AREA_FILL_NODE_CAP nodes gives no centre at all.
std::vector<QPointF> fill_grid_centers(const std::vector<QPointF>& contour, double step_east, double step_north,
                                       bool staggered);

// The placements of a symbol of a family over a contour at scale factor k; none when the
// symbol has no block in the family (or, forest, no pattern).
std::vector<FillBlockPlacement> vegetation_fill_placements(VegetationBlockFamily family, const QString& symbol_id,
                                                           const std::vector<QPointF>& contour, double k);

// The pick radius of one placement in ground metres at scale factor k: forest crowns 1.0 k
// (tall), 0.9 k (cut or burnt), else 0.4 k; shrubs 1.2 k; herbs, gardens and water plants
// the block's extent (block units, 1.0 when the block cannot be loaded) grown by 5 %, at
// least 0.4 k.
double vegetation_placement_pick_radius_world(VegetationBlockFamily family, const QString& symbol_id, double k,
                                              double block_background_radius = 1.0);
