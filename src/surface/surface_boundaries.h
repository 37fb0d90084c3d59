#pragma once
// Surface boundaries: closed rings of survey points inside which the TIN is built.
// Plan tests on them, the convex hull of the points, and the undoable creation and
// deletion of boundaries (deletion also removes the TIN inside the deleted rings).
#include "app/command.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "selection/scene_key_remap.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class SurfaceHost;

using SurfaceBoundary = std::vector<PointPtr>;

// Inside the closed path through the ring (even-odd), or within `radius` of its outline;
// false for fewer than 3 vertices. Orientation does not matter.
bool point_in_closed_path(double x, double y, const std::vector<QPointF>& ring, double radius = 1e-7);
// (east, north) of the boundary's points (missing points skipped).
std::vector<QPointF> boundary_ring(const SurfaceBoundary& contour);
// x east, y north; false for fewer than 3 points.
bool point_in_contour(double x, double y, const SurfaceBoundary& contour);
// Shoelace area over (east, north); 0 for fewer than 3 vertices.
double boundary_plan_area(const SurfaceBoundary& contour);

// The same boundary: the same point objects in the same order.
bool same_boundary(const SurfaceBoundary& a, const SurfaceBoundary& b);
// Position of the first equal boundary, or -1.
int find_boundary(const std::vector<SurfaceBoundary>& boundaries, const SurfaceBoundary& b);

// Counter-clockwise hull ring from the point with the smallest east (then north);
// collinear hull points stay. Empty for fewer than 3 distinct positions.
std::vector<PointPtr> compute_convex_hull_points(const std::vector<PointPtr>& points);

// Screen position of a point, or nothing.
using ToScreenFn = std::function<std::optional<QPointF>(const Point&)>;
// Smallest pixel distance from `press` to the edges of each boundary with at least 2
// points (closing edge included); nullopt for boundaries that cannot be measured.
std::vector<std::optional<double>> boundary_screen_distances(const std::vector<SurfaceBoundary>& boundaries,
                                                             const QPointF& press, const ToScreenFn& to_screen);
// The pick radius of boundary edges: max(10, 1.5 x snap distance) pixels.
double boundary_pick_radius(double snap_distance = 15.0);
// Index of the boundary whose ring passes nearest (strictly smallest, earlier on a
// tie) within the pick radius, or -1.
int nearest_boundary_index(const std::vector<SurfaceBoundary>& boundaries, const QPointF& press,
                           const ToScreenFn& to_screen, double snap_distance = 15.0);

// The point names of a boundary.
std::vector<QString> boundary_point_names(const SurfaceBoundary& contour);

// Contour regeneration after a TIN change outside a build: every level from the TIN
// with the header's interval and index step; empty without a TIN.
std::vector<ElevationContour> regenerate_contours_with_index(SurfaceHost& host);

class CreateContourCommand : public Command {
public:
    CreateContourCommand(SurfaceHost* main_window, std::vector<PointPtr> contour_points);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("CreateContourCommand"); }

    SurfaceHost* main_window;
    std::vector<PointPtr> contour_points;
    std::optional<SurfaceContourMeta> contour_data;
    // The keyed state before the undo that dropped the boundary's keys; redo puts it back.
    std::optional<SceneKeyedSnapshot> keyed_before_undo;
};

class DeleteSelectedContoursCommand : public Command {
public:
    DeleteSelectedContoursCommand(SurfaceHost* main_window, const std::vector<SurfaceBoundary>& contours_to_delete);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("DeleteSelectedContoursCommand"); }

    SurfaceHost* main_window;
    std::vector<SurfaceBoundary> contours_to_delete;
    std::vector<SurfaceBoundary> contours_before;
    std::optional<std::vector<SurfaceContourMeta>> surface_contours_before;
    bool surface_contours_taken = false;
    std::vector<TinTriangle> tin_before;
    std::vector<ElevationContour> elev_before;
    // Triangles removed by the last execution (0 when the reduced TIN was refused).
    int removed_triangles = 0;
    bool tin_refused = false;
    // Boundary keys renumbered, contour keys dropped; undo brings them back.
    SceneKeyedUndo keyed_;

private:
    void remove_tin_of_deleted_boundaries(SurfaceHost& host, const std::vector<SurfaceBoundary>& kept_boundaries);
};

QString create_contour_command_name();
