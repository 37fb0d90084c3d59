#pragma once
// The outline of the surveyed area that the sheet layout page and the print preview draw.
#include "model/point.h"

#include <QPolygonF>

#include <vector>

// The boundaries united (shared edges and nested boundaries vanish), as closed rings in
// (east, north): each exterior and hole; each boundary alone when the union cannot be
// made. Points without finite coordinates are skipped, boundaries of fewer than 3 left out.
std::vector<QPolygonF> outline_rings(const std::vector<std::vector<PointPtr>>& boundaries);
