#pragma once
// Undoable edits of the TIN and the contours made on the canvas: the flip of one
// interior edge, Delete TIN inside a boundary, and the two contour smoothing commands.
#include "app/command.h"
#include "model/surface_records.h"
#include "selection/scene_key_remap.h"

#include <optional>
#include <utility>
#include <vector>

class SurfaceHost;

using EdgeEnds = std::pair<PointPtr, PointPtr>;

// Replaces the triangles at i1, i2 (the two sides of one edge) by new_t1, new_t2. A flip
// that would make edges cross, or whose contours cannot be redrawn, applies nothing
// (not recorded) and leaves its rejection on the status bar for 5 s.
class EdgeFlipCommand : public Command {
public:
    EdgeFlipCommand(SurfaceHost* main_window, int tri_index_1, int tri_index_2, TinTriangle new_tri_1,
                    TinTriangle new_tri_2, std::optional<EdgeEnds> old_edge = std::nullopt,
                    std::optional<EdgeEnds> new_edge = std::nullopt);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("EdgeFlipCommand"); }

    SurfaceHost* main_window;
    int i1, i2;
    TinTriangle new_t1, new_t2;
    std::optional<TinTriangle> old_t1, old_t2;
    std::optional<std::vector<ElevationContour>> old_elev;
    std::optional<EdgeEnds> old_edge, new_edge;
    bool applied = false;

private:
    void swap_locks(const std::optional<EdgeEnds>& unlock, const std::optional<EdgeEnds>& lock);
    // The locks as the flip found them: undo puts back exactly these, so an old edge that
    // was never locked does not become locked by the undo.
    std::optional<LockedEdgeSet> locks_before_;
    // The redraw renumbers polylines across the whole list (joins): contour keys lapse.
    SceneKeyedUndo keyed_;
};

// Redraws the contours inside the plan area of the given triangles from the current TIN
// onto the snapshot; false (contours untouched) when that cannot be built.
bool redraw_edge_flip_contours(SurfaceHost& host, const std::vector<TinTriangle>& old_triangles,
                               const std::vector<TinTriangle>& new_triangles,
                               const std::vector<ElevationContour>& snapshot);
// Joins polylines that touch end to end within tol: each polyline in list order takes the
// earliest later polyline touching one of its ends, until none does.
std::vector<Polyline2D> _join_touching_polylines(const std::vector<Polyline2D>& polylines, double tol);
// max(0.015, 0.00012 x extent of the survey points (at least 1 m)); 0.02 without points.
double _join_tol(SurfaceHost& host);
// Point names sorted as text.
LockedEdge edge_lock_of(const PointPtr& a, const PointPtr& b);

// Keeps new_tris as the TIN and regenerates the contours; undo brings back the TIN and
// the contours exactly as they were before the first execution.
class DeleteTINInContourCommand : public Command {
public:
    DeleteTINInContourCommand(SurfaceHost* main_window, std::vector<TinTriangle> new_tris);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("DeleteTINInContourCommand"); }

    SurfaceHost* main_window;
    std::vector<TinTriangle> new_tris;
    std::optional<std::vector<TinTriangle>> old_tris;
    std::optional<std::vector<ElevationContour>> old_elev;
    // Keys of the replaced contour polylines lapse; undo brings them back.
    SceneKeyedUndo keyed_;
};

// The triangles kept when the TIN inside boundary `ring` is deleted (centroid test).
std::vector<TinTriangle> triangles_outside_boundary(const std::vector<TinTriangle>& tin,
                                                    const std::vector<PointPtr>& ring);
// Regenerates the contours from the TIN by the header's interval and index step; the
// contours stay when the header values are not numbers. False when they stayed.
bool regenerate_contours_for_tin(SurfaceHost& host);

// One polyline of one level replaced.
class _SmoothContourSegmentCommand : public Command {
public:
    _SmoothContourSegmentCommand(SurfaceHost* main_window, int contour_idx, int polyline_idx, Polyline2D old_poly,
                                 Polyline2D new_poly);
    void execute() override { write(new_poly); }
    void undo() override { write(old_poly); }
    QString className() const override { return QStringLiteral("_SmoothContourSegmentCommand"); }

    SurfaceHost* main_window;
    int ci, pi;
    Polyline2D old_poly, new_poly;

private:
    void write(const Polyline2D& poly);
};

// All polylines of one level replaced.
class _SmoothContourMergeCommand : public Command {
public:
    // moved_to: the new place of each old polyline, -1 for one the edit took; the keys
    // that name the level's polylines by place follow it.
    _SmoothContourMergeCommand(SurfaceHost* main_window, int contour_idx, std::vector<Polyline2D> old_polylines,
                               std::vector<Polyline2D> new_polylines, std::vector<qint64> moved_to = {});
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("_SmoothContourMergeCommand"); }

    SurfaceHost* main_window;
    int ci;
    std::vector<Polyline2D> old_polylines, new_polylines;
    std::vector<qint64> moved_to;

private:
    void write(const std::vector<Polyline2D>& polys);
    SceneKeyedUndo keyed_;
};
