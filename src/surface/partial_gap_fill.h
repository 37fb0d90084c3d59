#pragma once
// The ground a partial build took out and did not put back: where old triangles reached
// across the outline of the replaced area, the new triangles end at the outline and the
// old ones' outer parts would be left bare.
#include "model/point.h"
#include "model/surface_records.h"

#include "geometry/geos_raii.h"

#include <vector>

struct GapFill {
    std::vector<TinTriangle> filling; // triangles for the gaps
    double gap_area = 0;              // m2 found bare
    double bare_area = 0;             // m2 of the gaps that could not be filled
    double bare_inside_area = 0;      // m2 of those inside the replaced area
};

// Triangles covering exactly the ground of `removed` (old triangles taken out for the
// area) that `added` and the area leave bare: each gap
// is triangulated with its outline as constraints (its corners are survey points where
// old and new triangles meet at them), with the relief points inside it. `area` is the
// replaced area; removed triangles wholly inside it are passed over, and with
// `outside_only` (the added triangles tile the area) so is the area itself. A gap whose
// triangles would not cover it (a corner that is no survey point) counts as bare.
GapFill fill_removed_ground(const std::vector<TinTriangle>& removed, const std::vector<TinTriangle>& added,
                            const GEOSGeometry* area, bool outside_only,
                            const std::vector<TinTriangle>* from = nullptr);
