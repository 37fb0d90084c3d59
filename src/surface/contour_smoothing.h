#pragma once
// Geometry of the contour segment smoothing: the arc through three picks spliced into
// the display-smoothed contour, the chain that links two polylines of one level, and
// the pieces of the level swept by the bulge.
#include "model/surface_records.h"

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// The arc from a through h to b, max(8, whole part of |sweep| / 5 degrees) equal steps,
// both ends included; the polyline a, h, b when the three lie on one line.
Polyline2D smooth_seg_arc(const QPointF& a, const QPointF& h, const QPointF& b);

// Polylines i and j of a level joined through the shortest chain of end-to-end
// neighbours, with the indices of the chain; none without such a chain.
std::optional<std::pair<Polyline2D, std::set<int>>> _smooth_seg_merge_chain(const std::vector<Polyline2D>& polylines,
                                                                             int first, int second);

struct SmoothSegmentPlan {
    enum Kind { nothing, not_connected, single, merge } kind = nothing;
    Polyline2D new_poly;                 // single
    std::vector<Polyline2D> new_polylines; // merge: the whole level
    // merge: the new place of each old polyline of the level, -1 where it went into the
    // edit (its keys lapse with it)
    std::vector<qint64> moved_to;
};

// What replacing the stretch between snap points a (on polyline pa) and b (on pb) by
// the arc through h does to `level`; `smooth` is the display smoothing of one polyline.
SmoothSegmentPlan plan_smooth_segment(const std::vector<Polyline2D>& level, int pa, const QPointF& a, int pb,
                                      const QPointF& b, const QPointF& h,
                                      Polyline2D (*smooth)(const Polyline2D&, int), int iterations);

// Counts every write of the smoothing commands: they edit the contour list in place.
std::uint64_t contour_smoothing_edit_serial();
void bump_contour_smoothing_edit_serial();
