#pragma once
// Where an old and a new surface boundary overlap after a merge, both TINs and both sets
// of contours lie on top of each other: the triangles there are taken out, the region's
// points triangulated afresh, and the contour lines inside replaced by lines traced over
// the new triangles.
#include "surface/contour_patch.h"
#include "surface/tin_build_scope.h"

#include <QString>

#include <vector>

class SurfaceHost;

// Pairs the boundaries 0 ... prev_contour_count - 1 with the ones after them and rebuilds
// the overlaps; true when the TIN changed.
bool resolve_overlap_regions_after_merge(SurfaceHost& host, int prev_contour_count);

// Rebuilds the TIN inside the regions (fills their boundary_points); true when triangles
// were removed or added and the TIN was committed.
bool apply_overlap_region_entries(SurfaceHost& host, std::vector<RegionEntry>& region_entries, const QString& reason,
                                  bool update_contours);

// Cuts every contour line out of the regions grown by 0.1 m and traces the levels over
// the given triangles there, in place.
void merge_clip_contours_in_overlap(SurfaceHost& host, const std::vector<RegionEntry>& region_entries,
                                    const std::vector<TriData>& new_tri_data);

// The segment of a triangle at level z ((east, north) ends), when there is one.
std::optional<std::pair<QPointF, QPointF>> level_segment(const TriData& t, double z);
// Chains the segments of one level: each path grows at its last point, then at its
// first, by the first unused segment with an end within 0.05 m.
std::vector<Polyline2D> first_fit_chains(const std::vector<std::pair<QPointF, QPointF>>& segments);
