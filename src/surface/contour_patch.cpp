/*
 * Turns TIN triangles into plain coordinate records, passes the records from before and after a
 * surface edit to the contour patcher, and replays the resulting ContourEdit backwards or forwards
 * on the contour list. Undo and redo share one routine that checks the list against the edit
 * before changing it. The last functions pass TIN changes on to the spatial indexes, either as a
 * local edit or by dropping what they hold.
 */
#include "surface/contour_patch.h"

#include "app/debug_log.h"
#include "surface/surface_host.h"
#include "surface/surface_hooks.h"
#include "surface/tin_locator.h"
#include "surface/tin_window_index.h"

#include <utility>

TriData tri_data_of(const TinTriangle& t)
{
    TriData d;
    // A missing vertex leaves its slot as TriData initialises it, so corner k of the record still
    // matches corner k of the triangle.
    for (int k = 0; k < 3; ++k)
        if (const Point* p = t[k].get())
            d.v[static_cast<std::size_t>(k)] = {p->east, p->north, p->height};
    return d;
}

std::vector<TriData> tri_data_of(const std::vector<TinTriangle>& triangles)
{
    std::vector<TriData> out;
    out.reserve(triangles.size());
    for (const TinTriangle& t : triangles)
        out.push_back(tri_data_of(t));
    return out;
}

ContourPatchProfile _get_contour_patch_stable_profile()
{
    return ContourPatchProfile{
        {QStringLiteral("merge_tol"), DataValue(1.0)},
        {QStringLiteral("bridge_tol"), DataValue(0.05)},
        {QStringLiteral("snap_max_dist"), DataValue(1.2)},
        {QStringLiteral("snap_edge_dist_max"), DataValue(0.35)},
        {QStringLiteral("canon_match_tol"), DataValue(0.2)},
        {QStringLiteral("enable_splice"), DataValue(false)},
        {QStringLiteral("tiny_fragment_len"), DataValue(1.0)},
        {QStringLiteral("tiny_loop_len"), DataValue(6.0)},
        {QStringLiteral("tiny_loop_diag"), DataValue(2.0)},
        {QStringLiteral("tiny_loop_close_dist"), DataValue(0.05)},
        {QStringLiteral("max_local_gap_ratio"), DataValue(0.02)},
    };
}

// In contour_patch_levels.cpp.
ContourEdit _patch_level_set_locally(SurfaceHost& host, const std::vector<TriData>& old_tri_data,
                                     const std::vector<TriData>& new_tri_data);

// An installed hook replaces the built-in patch entirely and receives `edit` as given, null
// included. Without a hook the patch runs even when `edit` is null; only its record is then
// dropped.
void _patch_contours_locally(SurfaceHost& host, const std::vector<TriData>& old_tri_data,
                             const std::vector<TriData>& new_tri_data, ContourEdit* edit)
{
    if (const auto& hook = surface_hooks().patch_contours_locally) {
        hook(host, old_tri_data, new_tri_data, edit);
        return;
    }
    ContourEdit made = _patch_level_set_locally(host, old_tri_data, new_tri_data);
    if (edit)
        *edit = std::move(made);
}

namespace {

bool apply_contour_edit(ModelList<ElevationContour>& contours, const ContourEdit& edit, bool back)
{
    // With both whole lists present the per-level edits are ignored, and the only check is that
    // the level count matches the state being left.
    if (edit.whole_before && edit.whole_after) {
        const std::vector<ElevationContour>& from = back ? *edit.whole_after : *edit.whole_before;
        if (contours.size() != from.size())
            return false;
        contours = back ? *edit.whole_before : *edit.whole_after;
        return true;
    }
    // Every level is checked before any line is moved, so a refusal leaves the contours untouched.
    for (const ContourLevelEdit& e : edit.levels)
        if (e.level >= contours.size() ||
            contours[e.level].polylines.size() != (back ? e.source.size() : e.old_count))
            return false;
    for (const ContourLevelEdit& e : edit.levels) {
        std::vector<Polyline2D>& now = contours[e.level].polylines;
        std::vector<Polyline2D> out(back ? e.old_count : e.source.size());
        // `source[i]` is the old index of new line i, negative for an added one. Say A, B, C
        // became A, C, X: source is {0, 2, -1}, so undo moves A to 0 and C to 2, and `removed`
        // puts B back at 1.
        for (std::size_t i = 0; i < e.source.size(); ++i) {
            const int j = e.source[i];
            if (j >= 0)
                (back ? out[static_cast<std::size_t>(j)] : out[i]) = std::move(back ? now[i] : now[static_cast<std::size_t>(j)]);
        }
        for (const auto& [at, line] : back ? e.removed : e.added)
            out[static_cast<std::size_t>(at)] = line;
        now = std::move(out);
    }
    // A list put back or made again is a new list for the caches, as an assigned one is.
    std::vector<ElevationContour> levels;
    levels.reserve(contours.size());
    for (ElevationContour& c : contours)
        levels.push_back(std::move(c));
    contours = std::move(levels);
    return true;
}

} // namespace

bool undo_contour_edit(ModelList<ElevationContour>& contours, const ContourEdit& edit)
{
    return apply_contour_edit(contours, edit, true);
}

bool redo_contour_edit(ModelList<ElevationContour>& contours, const ContourEdit& edit)
{
    return apply_contour_edit(contours, edit, false);
}

void note_local_tin_edit(SurfaceHost& host, const ListHandle& before, const std::vector<TinTriangle>& removed,
                         const std::vector<TinTriangle>& added)
{
    // The host's triangle list is read at the time of the call, as the counterpart of `before`.
    tin_window_index().apply_edit(host.tin_triangles(), before, removed, added);
}

void invalidate_tin_window_index()
{
    tin_window_index().invalidate();
    // The locator files triangles by their boxes, which moved vertices leave as stale.
    tin_locator().invalidate();
}
