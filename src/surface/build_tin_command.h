#pragma once
// The undoable installation of a newly built TIN with its contours and grid nodes.
#include "app/command.h"
#include "model/point.h"
#include "selection/scene_key_remap.h"
#include "model/surface_records.h"
#include "surface/structural_line_splits.h"

#include <optional>
#include <vector>

class SurfaceHost;

// Delaunay TIN of the given points (callers pass the relief points). Each triangle
// lists its vertices in ascending position in `points`; exactly repeated positions
// keep the first point. *dimension receives the triangulation's dimension (below 2:
// no triangles could be made).
std::vector<TinTriangle> delaunay_tin_from_points(const std::vector<PointPtr>& points, int* dimension = nullptr);

// Coordinate-grid nodes over all points: step max(1, scale / 10) m, the extent grown
// by one step and widened to multiples of it, row by row from south to north. Empty
// without points, and when the grid would exceed MAX_GRID_NODES nodes.
constexpr std::size_t MAX_GRID_NODES = 4000000;
std::vector<GridNode> compute_grid_nodes(const std::vector<PointPtr>& points, const QString& survey_scale);

class BuildTINCommand : public Command {
public:
    BuildTINCommand(SurfaceHost* main_window, std::vector<TinTriangle> new_triangles, bool partial = false,
                    std::optional<std::vector<ElevationContour>> new_elevations = std::nullopt,
                    bool check_long_edges = false, bool warn_on_reject = true);

    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("BuildTINCommand"); }

    SurfaceHost* main_window;
    std::vector<TinTriangle> new_triangles;
    bool partial;
    std::optional<std::vector<ElevationContour>> new_elevations;
    bool check_long_edges;
    bool warn_on_reject;
    // Relief points made for this TIN (where outlines cross): in the point list while
    // the TIN is, taken out on undo.
    std::vector<PointPtr> added_points;
    // Structural lines split for this TIN (where they cross or pass a measured point):
    // the records after while the TIN is, those before on undo.
    std::vector<LineRecordChange> line_changes;
    // The caller has checked new_triangles for crossing edges (the partial build's
    // pre-check): the command does not check them again.
    bool crossings_checked = false;

    std::vector<TinTriangle> old_triangles;
    std::vector<ElevationContour> old_elev;
    // Keys of the replaced contour polylines are dropped; undo brings them back.
    SceneKeyedUndo keyed_;
    std::vector<ElevationContour> new_elev; // of a whole build (a partial one has new_elevations)
    std::optional<std::vector<GridNode>> old_grid_nodes;
    bool applied = false;
    // True once an execution replaced the grid nodes (then undo puts old_grid_nodes back).
    bool grid_nodes_replaced = false;
    // The last whole build left out contour levels beyond the cap.
    bool levels_capped = false;

private:
    void install_unchecked(SurfaceHost& host);
    bool snapshot_taken_ = false;
};

// The command name, also its identity for the status titles.
QString build_tin_command_name();
