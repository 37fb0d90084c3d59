#pragma once
// The TIN after its vertices moved in plan. While every moved vertex stays inside its old
// triangles and none of them turns over or collapses, the triangles follow their corners
// and the contours are patched over the old and new footprints. Otherwise a single vertex
// is taken out of the TIN at its old place and inserted at its new one; several have the
// boundaries that held or hold them rebuilt. Whatever ran is folded into the move's own
// undo entry.
#include "app/command.h"
#include "model/surface_records.h"
#include "selection/scene_key_remap.h"
#include "surface/contour_patch.h"
#include "surface/partial_tin_build.h"

#include <QPointF>

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class SurfaceHost;

// The TIN part of a move: the upkeep commands it ran (undone in reverse, redone in order
// from what they recorded), or, after a partial rebuild, the TIN and contours around it.
struct MovedTinUpkeep {
    std::vector<CommandPtr> steps;
    std::optional<std::vector<TinTriangle>> tin_before, tin_after;
    std::optional<std::vector<ElevationContour>> contours_before, contours_after;
    std::optional<SceneKeyedSnapshot> keyed_before, keyed_after;
    // When the triangles only followed their moved corners: those triangles and the
    // corners' places, so that undo and redo file them again in the triangle index
    // instead of dropping it for a rebuild.
    std::vector<TinTriangle> followed;
    std::vector<std::pair<PointPtr, std::pair<QPointF, QPointF>>> followed_places; // point, (before, after)
    // The points and split line records a rebuild made where the move made outlines or
    // structural lines cross: in while the new TIN is.
    BuildAdditions additions;
};

struct MovedVertex {
    PointPtr point;
    QPointF before, after; // (east, north)
};

// Runs after the vertices were moved; fills `out` with what the undo and redo need.
void keep_tin_current_after_move(SurfaceHost& w, const std::vector<MovedVertex>& moved, MovedTinUpkeep& out);
// Before the vertices go back: takes the upkeep back.
void undo_tin_upkeep(SurfaceHost& w, const MovedTinUpkeep& upkeep);
// After the vertices went to their new places again: makes the upkeep again from what it
// recorded, without searching or triangulating anew.
void redo_tin_upkeep(SurfaceHost& w, const MovedTinUpkeep& upkeep);
// Copied relief points join the TIN as created points do (a local insert, or a partial
// build where they lie in several boundaries); the steps go into `out`, not on the stack.
void keep_tin_current_after_copy(SurfaceHost& w, const std::vector<PointPtr>& added, MovedTinUpkeep& out);
// Takes the vertex out of the TIN at its old place (the hole filled again, the contours
// cut over it) and inserts it where it stands now; the local TIN commands stay on the
// undo stack.
void reinsert_moved_vertex(SurfaceHost& w, const MovedVertex& m);
// The same for several vertices, one after the other, from the TIN they were built in.
void reinsert_moved_vertices(SurfaceHost& w, const std::vector<MovedVertex>& moved);
// The vertices' places before the move, by point.
std::unordered_map<const Point*, QPointF> traced_positions_of(const std::vector<MovedVertex>& moved);
// True when the triangle (old corners to new corners) keeps its orientation and area.
bool triangle_keeps_orientation(const TriData& before, const TriData& after);
