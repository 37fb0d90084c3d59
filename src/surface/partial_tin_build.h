#pragma once
// Surface > Build TIN without the window: the triangles of a scope, the long-triangle
// filter, the re-imposed locked edges, and the installation either as a whole build or
// as a partial build merged into the existing TIN with the contours re-traced only over
// the changed footprint.
#include "model/point.h"
#include "model/surface_records.h"
#include "surface/partial_contours.h"
#include "surface/structural_line_splits.h"
#include "surface/tin_build_scope.h"

#include <functional>
#include <optional>
#include <vector>

class SurfaceHost;

// The whole new triangulation as triangles, made when first asked for; empty: none.
using FillSource = std::function<const std::vector<TinTriangle>&()>;
// The merge of a partial build: old triangles whose centroid the regions cover are
// replaced by the new triangles the regions cover; with `fill` (every triangle of the
// new triangulation) a seam where old and new differ is closed by replacing more.
PartialMerge partial_merge(SurfaceHost& host, const std::vector<RegionEntry>& regions,
                           const std::vector<TinTriangle>& new_triangles, const FillSource& fill = {});
std::vector<TinTriangle> merge_triangles_for_partial_build(SurfaceHost& host, const std::vector<RegionEntry>& regions,
                                                           const std::vector<TinTriangle>& new_triangles);
std::vector<RegionEntry> contour_redraw_regions_from_triangle_footprints(SurfaceHost& host,
                                                                         const std::vector<int>& indices,
                                                                         const std::vector<TinTriangle>& triangles);
std::vector<ElevationContour> _replace_elevation_contours_in_regions(SurfaceHost& host,
                                                                     const std::vector<RegionEntry>& regions,
                                                                     const std::vector<TinTriangle>& triangles,
                                                                     const std::vector<ElevationContour>& base);
std::vector<Polyline2D> _clip_polylines_outside(const GEOSGeometry* polygon, const std::vector<Polyline2D>& polylines);
std::vector<Polyline2D> _clip_polylines_inside(const GEOSGeometry* polygon, const std::vector<Polyline2D>& polylines,
                                               double margin = 0.0);

// True when the merged TIN was installed by the Build TIN command, which lists
// `added_points` (made for the new triangles) and keeps the structural line records of
// `line_changes` while the TIN holds them.
bool finalize_partial_tin_build(SurfaceHost& host, const std::vector<int>& indices,
                                const std::vector<TinTriangle>& new_triangles, bool check_long_edges = true,
                                bool warn_on_reject = true, const FillSource& fill = {},
                                const std::vector<PointPtr>& added_points = {},
                                const std::vector<LineRecordChange>& line_changes = {});

// A build of the boundaries `indices` as Build TIN makes it (without its messages),
// merged into the TIN as a partial build merges it; nothing when no triangle comes out,
// or the merge would leave ground inside the boundaries bare or cross kept triangles
// (old TIN beyond them may be left out). Installs nothing. `beside`, when given, runs on
// the calling thread while the crossing check runs on another, whatever the check finds:
// it must only read.
std::optional<PartialMerge> rebuild_boundaries_merge(SurfaceHost& host, const std::vector<int>& indices,
                                                     const std::function<void(const PartialMerge&)>& beside = {});

// Every boundary built again whole, as Build TIN of the whole project makes it (without
// its messages or an undo entry: the caller's command keeps the state before), the
// contours generated afresh. False when no triangle came out or the TIN was refused.
bool rebuild_all_boundaries(SurfaceHost& host);

// Side limit of the long-triangle filter: max(50, 0.3 x the diagonal of the points' box).
double long_triangle_side_limit(const std::vector<PointPtr>& relief_points);
// Flips each locked edge in where it is the diagonal of a strictly convex pair of
// triangles; at most two passes. Returns the number of flips.
int reimpose_locked_edges(std::vector<TinTriangle>& triangles, const LockedEdgeSet& locked_edges,
                          const std::vector<PointPtr>& points);

// The build after its preconditions: status texts, scope (asked through the given
// function, which answers none when cancelled), triangulation, filters and
// installation. True after a successful build. With `new_crossing_points` false no
// relief point is made where outlines cross (those made before are used): the TIN
// upkeep folds its builds into commands that keep the TIN and contours, not the points.
bool build_tin_surface(SurfaceHost& host, bool interactive,
                       const std::function<std::optional<TinBuildScope>()>& resolve_scope,
                       bool new_crossing_points = true);

// While one lives, builds that would make no crossing points make them too: for an
// upkeep that takes the build's points and line records into its own undo step
// (`take_build_additions`).
class ScopedCrossingPoints {
public:
    ScopedCrossingPoints();
    ~ScopedCrossingPoints();
    ScopedCrossingPoints(const ScopedCrossingPoints&) = delete;
    ScopedCrossingPoints& operator=(const ScopedCrossingPoints&) = delete;

private:
    bool previous_;
};

// What the Build TIN entries above `from` on the undo stack added: their new points
// and their structural line records (before, after), in order.
struct BuildAdditions {
    std::vector<PointPtr> points;
    std::vector<LineRecordChange> line_changes;
    bool empty() const { return points.empty() && line_changes.empty(); }
};
BuildAdditions take_build_additions(SurfaceHost& host, std::size_t from);
// Puts them in again (forward) or takes them out.
void apply_build_additions(SurfaceHost& host, const BuildAdditions& additions, bool forward);
