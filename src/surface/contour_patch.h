#pragma once
// Local contour patching: after a few TIN triangles changed, the contours are cut
// out of the changed area, traced again there, snapped onto exact crossing points of
// the area's outline, joined and cleaned of debris; the rest stays as it was.
#include "canvas/canvas_types.h"
#include "model/data_value.h"
#include "model/model_list.h"
#include "model/surface_records.h"

#include <array>
#include <optional>
#include <utility>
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

// Replaces the contours inside the area of the old and new triangles by the level set of
// the current TIN there: the lines are cut where they cross the changed triangles, the
// TIN is traced there at every level of the contours and at the levels of the header's
// interval its new heights reach, and the pieces are joined where their ends meet. A
// level that gets its first line is added (with the index rule), a level left without
// any line is dropped. Ends by invalidating the contour display caches when it changed
// something; it neither marks the project changed nor repaints. The TIN is read as it
// is after the edit. Errors while tracing propagate to the caller.
// When `edit` is given, it receives what the patch changed (also when an error ends it).
struct ContourEdit;
void _patch_contours_locally(SurfaceHost& host, const std::vector<TriData>& old_tri_data,
                             const std::vector<TriData>& new_tri_data, ContourEdit* edit = nullptr);

// What a patch changed in the contours, enough to take it back or to make it again: for
// each level it changed, where every line after the patch stood before (-1: a new line),
// the lines that left the level and the lines that came in. Only the patched lines are
// copied.
struct ContourLevelEdit {
    std::size_t level = 0;
    std::size_t old_count = 0;
    std::vector<int> source;
    std::vector<std::pair<int, Polyline2D>> removed; // (position before, line)
    std::vector<std::pair<int, Polyline2D>> added;   // (position after, line)
};
// When the patch adds or drops levels, the whole list before and after instead.
struct ContourEdit {
    std::vector<ContourLevelEdit> levels;
    std::optional<std::vector<ElevationContour>> whole_before, whole_after;
    bool empty() const { return levels.empty() && !whole_before; }
};
// Takes the edit back on contours as it left them, or makes it again on contours as it
// found them; the list gets a new identity. False (and nothing changed) when the contours
// are not in that state.
bool undo_contour_edit(ModelList<ElevationContour>& contours, const ContourEdit& edit);
bool redo_contour_edit(ModelList<ElevationContour>& contours, const ContourEdit& edit);

// The patch finds the TIN triangles around a change through a grid index of triangle
// centroids, rebuilt whenever tin_triangles is not the list it was built for. A local
// edit can keep it current instead: take the list's handle before editing, edit, then
// report the triangles taken out and put in (points as they are now).
void note_local_tin_edit(SurfaceHost& host, const ListHandle& before, const std::vector<TinTriangle>& removed,
                         const std::vector<TinTriangle>& added);
// Drops the index (after TIN vertices moved in plan without a change of the list).
void invalidate_tin_window_index();
