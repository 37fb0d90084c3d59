#pragma once
// Local TIN updates: a new relief point splits the triangle (or the two triangles) that
// hold it, a batch of points is inserted one by one with one contour patch at the end,
// and the hole left by deleted points is filled again from the surviving vertices
// around it. Each change is one undoable command that also patches the contours over
// the changed triangles.
#include "app/command.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "selection/scene_key_remap.h"
#include "surface/contour_patch.h"
#include "surface/tin_locator.h"
#include "surface/tin_window_index.h"

#include <memory>
#include <optional>
#include <vector>

class SurfaceHost;

// Replaces the triangles at `removed_indices` (ascending positions, taken when the
// command was made) by `new_triangles`, appended at the end of the list.
class LocalTINInsertCommand : public Command {
public:
    LocalTINInsertCommand(SurfaceHost* host, std::vector<int> removed_indices,
                          std::vector<TinTriangle> removed_triangles, std::vector<TinTriangle> new_triangles,
                          bool internal = true);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("LocalTINInsertCommand"); }

    SurfaceHost* main_window;
    std::vector<int> removed_indices;
    std::vector<TinTriangle> removed_triangles;
    std::vector<TinTriangle> new_triangles;
    bool internal;
    bool applied = false;
    // What the command's contour patch changed. The commands of a batch leave the contours
    // to the batch's one patch, which the last of them holds: a redo makes it again
    // instead of patching per point.
    ContourEdit contour_edit;
    bool batch_member = false;
    // Set by the single insert that checked the new edges: the TIN stays free of crossings.
    bool keeps_crossing_verdict = false;
    // Contour keys (styles, selection, hidden pieces) name polylines by position, which
    // the patch renumbers: they are dropped, and undo brings them back.
    SceneKeyedUndo keyed_;
    // What the edit did to the TIN's two indexes, and the crossing verdict it found: an
    // undo from the list the edit left takes the edit back on them instead of leaving
    // them to be built again over the whole TIN.
    TinLocator::Edit locator_edit_;
    TinWindowIndex::Edit window_edit_;
    std::optional<bool> verdict_before_;

private:
    // Undo without copying the list: from the list this command left (its new triangles
    // at the end), in place. False when the list is not in that state.
    bool undo_in_place(SurfaceHost& host);
};

// Patches the contours over triangles whose heights changed; the TIN stays as it is.
class LocalTINContourPatchCommand : public Command {
public:
    LocalTINContourPatchCommand(SurfaceHost* host, std::vector<TriData> old_tri_data, std::vector<TriData> new_tri_data);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("LocalTINContourPatchCommand"); }

    SurfaceHost* main_window;
    std::vector<TriData> old_tri_data;
    std::vector<TriData> new_tri_data;
    ContourEdit contour_edit;
    bool patched = false;
    SceneKeyedUndo keyed_; // as LocalTINInsertCommand's
};

// The state of a running batch insertion (interface thread only): contour patches are
// deferred into the two lists while `suppress_contour_patch` holds.
struct LocalTinBatchState {
    bool _suppress_contour_patch = false;
    std::optional<std::vector<TriData>> _deferred_old_tris;
    std::optional<std::vector<TriData>> _deferred_new_tris;
    // List slots the batch's inserts emptied, closed up once at its end (ascending).
    std::vector<std::size_t> _held_empty_slots;
    void reset()
    {
        _suppress_contour_patch = false;
        _deferred_old_tris.reset();
        _deferred_new_tris.reset();
        _held_empty_slots.clear();
    }
};
LocalTinBatchState& local_tin_batch_state();

// A batch of inserts that held the slots it emptied: while it ran, a locator id of a
// triangle of the TIN before it was that triangle's position (ids from `size_before` on
// are the batch's own).
struct LocalTinRun {
    bool held = false;
    std::uint64_t build = 0;
    std::size_t size_before = 0;
};

// A run of local inserts recorded as one step (a structural line's upkeep). Undo and
// redo put the TIN back or make it again in one pass over the list, in place, and
// replay the run's contour patches, instead of one pass per insert; a run that is not
// the plain removals and appends of local inserts goes step by step.
class LocalTinRunUndo {
public:
    // The TIN before the run, the TIN after it and the run's commands, oldest first.
    LocalTinRunUndo(const std::vector<TinTriangle>& before, const ModelList<TinTriangle>& after,
                    std::vector<CommandPtr> steps);
    // The same from a run that held its slots: what it took out of the TIN before is
    // read from its commands' records, and undo and redo keep the locator and the
    // centroid grid.
    LocalTinRunUndo(const LocalTinRun& run, const ModelList<TinTriangle>& after, std::vector<CommandPtr> steps);
    void undo(SurfaceHost& host);
    void redo(SurfaceHost& host);
    std::size_t size() const { return steps_.size(); }

private:
    void replay_contours(SurfaceHost& host, bool back);

    std::vector<CommandPtr> steps_;
    bool whole_ = false;              // the TIN goes in one pass
    std::vector<std::size_t> removed_at_; // positions in the TIN before, ascending
    std::vector<TinTriangle> removed_;
    std::vector<TinTriangle> added_;  // the tail of the TIN after
    // Undo as an edit of the indexes: the ids of the triangles before to live again, the
    // ids of the run's triangles to die (redo the other way round).
    TinLocator::Edit locator_undo_;
    TinWindowIndex::Edit window_undo_;
    // The first locator id the run made: undone, the entries from it on are forgotten.
    std::uint32_t first_run_id_ = 0;
};

// The local TIN command of an insert or removal (the hooks' replacement when one is set).
CommandPtr make_local_tin_command(SurfaceHost& host, std::vector<int> removed_indices,
                                  std::vector<TinTriangle> removed_triangles, std::vector<TinTriangle> new_triangles);

// Runs the command; when it applied something it is recorded (undo entry, redo cleared,
// project changed) without the executor's messages or the upkeep. False otherwise.
bool push_local_tin_command(SurfaceHost& host, CommandPtr command);

// Inserts one relief point into the triangle that holds it; true when recorded.
bool local_tin_insert_point(SurfaceHost& host, const PointPtr& new_point);
// Inserts the points in order, one undo entry each, with one contour patch at the end.
// A batch whose net new edges cross the TIN is taken back whole and the crossing
// message shown.
LocalTinRun batch_local_tin_insert_points(SurfaceHost& host, const std::vector<PointPtr>& points,
                                          const QString& debug_label = QString());
// Takes out the triangles of the deleted points and fills the hole when a filling
// covers it within the gap limit; true when the command was applied.
bool local_tin_remove_deleted_points(SurfaceHost& host, const std::vector<PointPtr>& deleted_points);

// The boundary edges of a hole ordered into a chain, and its ear-clipping triangulation.
std::vector<PointPtr> _order_ring_vertices(const std::vector<std::pair<PointPtr, PointPtr>>& edges);
std::vector<TinTriangle> _ear_clip_triangulate_ring(const std::vector<PointPtr>& ring);
double _max_local_gap_ratio();

// The triangles (positions ascending, and the triangles) that hold any of the points.
struct TrianglesOfPoints {
    std::vector<int> positions;
    std::vector<TinTriangle> triangles;
};
TrianglesOfPoints triangles_of_points(SurfaceHost& host, const std::vector<PointPtr>& points);

// After a whole TIN came in (File > Open): the locator and the window index of the local
// updates are made from it without holding up the interface, so that the first local
// edit finds them ready.
void prepare_local_tin_indexes(const ModelList<TinTriangle>& tin);
