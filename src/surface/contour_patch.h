#pragma once
// Local contour patching: after a few TIN triangles changed, the contours are cut
// out of the changed area, traced again there, snapped onto exact crossing points of
// the area's outline, joined and cleaned of debris; the rest stays as it was.
#include "canvas/canvas_types.h"
#include "model/data_value.h"
#include "model/surface_records.h"

#include <array>
#include <vector>

class SurfaceHost;

// A triangle as plain numbers: (east, north, height) of each corner, copied at one moment.
struct TriData {
    std::array<std::array<double, 3>, 3> v{};
};
TriData tri_data_of(const TinTriangle& t);
std::vector<TriData> tri_data_of(const std::vector<TinTriangle>& triangles);

// The fixed tolerances of the patch (metres): merge_tol, bridge_tol, snap_max_dist,
// snap_edge_dist_max, canon_match_tol, enable_splice, tiny_fragment_len, tiny_loop_len,
// tiny_loop_diag, tiny_loop_close_dist, max_local_gap_ratio. Built afresh on every call.
using ContourPatchProfile = DataMap;
ContourPatchProfile _get_contour_patch_stable_profile();

// Replaces the contours inside the area of the old and new triangles by contours of the
// current TIN there, in place on elevation_contours: never adds or removes a level and
// never changes `elevation` or `thick`. Ends by invalidating the contour display caches
// when it ran; it neither marks the project changed nor repaints. The TIN is read as it
// is after the edit. Errors while tracing or snapping propagate to the caller.
void _patch_contours_locally(SurfaceHost& host, const std::vector<TriData>& old_tri_data,
                             const std::vector<TriData>& new_tri_data);

// The patch finds the TIN triangles around a change through a grid index of triangle
// centroids, rebuilt whenever tin_triangles is not the list it was built for. A local
// edit can keep it current instead: take the list's handle before editing, edit, then
// report the triangles taken out and put in (points as they are now).
void note_local_tin_edit(SurfaceHost& host, const ListHandle& before, const std::vector<TinTriangle>& removed,
                         const std::vector<TinTriangle>& added);
// Drops the index (after TIN vertices moved in plan without a change of the list).
void invalidate_tin_window_index();
