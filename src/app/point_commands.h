#pragma once
// Commands that change the survey-point list, and the situational-point helpers.
#include "app/command.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "selection/scene_key_remap.h"

#include <functional>
#include <optional>
#include <vector>

class DrawingWidget;
class MainWindow;
class Workbench;

// A situational (construction) point is drawn and labelled but kept out of every TIN.
bool is_situational_point(const Point* point);
bool is_situational_point(const PointPtr& point);
PointPtr mark_point_situational(PointPtr point);
// The points that are not situational, in their order.
std::vector<PointPtr> relief_points_for_tin(const std::vector<PointPtr>& points);
// The height that labels and outputs show: a situational point takes the TIN height
// under it when a TIN exists, every other point its stored height.
double point_display_height(const Point* point, MainWindow* main_window = nullptr,
                            DrawingWidget* drawing_widget = nullptr);
double point_display_height(const PointPtr& point, MainWindow* main_window = nullptr,
                            DrawingWidget* drawing_widget = nullptr);
// The same through the workbench: the TIN height needs its canvas.
double point_display_height(const Point* point, Workbench& bench);
// The same on a canvas over that workbench (nullptr: no canvas, the stored height).
double point_shown_height(const Point& point, Workbench* workbench);
// New records with the same vertices.
std::vector<ElevationContour> _copy_elevation_contours(const std::vector<ElevationContour>& contours);

// Appends the points to the project's point list (app/load_points_command.cpp).
class LoadPointsCommand : public Command {
public:
    LoadPointsCommand(Workbench* workbench, std::vector<PointPtr> points_to_add);
    // Through the window's workbench.
    LoadPointsCommand(MainWindow* main_window, std::vector<PointPtr> points_to_add);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("LoadPointsCommand"); }

    Workbench* workbench;
    MainWindow* main_window = nullptr;
    std::vector<PointPtr> points_to_add;
    std::vector<PointPtr> points_before;
};

// The shared part of the two delete commands. Undo puts the points back where they
// stood and takes the TIN upkeep that followed the first execution back; redo takes the
// points out again and redoes that upkeep instead of running it again. The local
// removal's commands take themselves back, so only a wider rebuild (a partial Build TIN,
// a replaced route) keeps the TIN and contours whole around it.
class _DeletePointsBase : public Command {
public:
    // name_pattern holds one "{}" for the number of points.
    _DeletePointsBase(const QString& name_pattern, MainWindow* main_window, std::vector<PointPtr> points_to_delete);
    // On any workbench (the window's surface host, a plain host).
    _DeletePointsBase(const QString& name_pattern, Workbench* bench, std::vector<PointPtr> points_to_delete);
    void execute() override;
    void undo() override;

    void _capture_before();
    // Called by the TIN upkeep before a rebuild wider than the local removal.
    void capture_tin_before_upkeep();
    // Called by the TIN upkeep after its rebuild (also when that failed): the TIN and
    // contours are kept whole only when they were kept before it.
    void capture_auto_rebuild_state();
    // The upkeep's own commands, oldest first (the local removal and the removal of
    // triangles left over), appended to those of an earlier upkeep.
    void keep_upkeep(std::vector<CommandPtr> steps);

    MainWindow* main_window = nullptr;
    // The lists, the keyed state and the canvas are reached through it.
    Workbench* bench = nullptr;
    std::vector<PointPtr> points_to_delete;
    // The points the last execution took out, with their positions before it (ascending).
    std::vector<std::size_t> removed_at;
    std::vector<PointPtr> removed_points;
    std::optional<std::vector<TinTriangle>> tin_before;
    std::optional<std::vector<ElevationContour>> elev_before;
    // The structural lines, taken when a deleted point is one of their points.
    std::optional<std::vector<StructuralLineEntry>> lines_before;
    // Their positions (in lines_before) of the lines the deletion left without a segment.
    std::vector<qint64> lines_removed;
    // The points the deletion takes out: those asked for, and the generated points of
    // the line segments it replaced.
    std::vector<PointPtr> points_leaving() const;
    std::optional<std::vector<TinTriangle>> tin_after;
    std::optional<std::vector<ElevationContour>> elev_after;
    std::vector<CommandPtr> upkeep;
    // The upkeep's changes of the structural lines the deletion straightened (the points
    // made where they now cross another line): redone before the TIN's, undone after.
    std::vector<CommandPtr> line_upkeep;
    // The canvas's keyed state (selection, buckets, hidden keys, overrides, label
    // offsets) around the upkeep, whose contour patch drops the keys of patched pieces.
    std::optional<SceneKeyedSnapshot> keyed_before;
    std::optional<SceneKeyedSnapshot> keyed_after;

private:
    void take_points_out();
    void redo_tin_state();
    void drop_triangles_of_deleted_points();
    void straighten_structural_lines();
    void put_line_points_back();
    bool executed_ = false;
    // The lines as the first execution left them, the generated points of their replaced
    // segments that left the list (with their positions at the last execution) and the
    // points made along their new segments, appended.
    std::optional<std::vector<StructuralLineEntry>> lines_after_;
    std::vector<PointPtr> line_points_out_;
    std::vector<std::size_t> line_out_at_;
    std::vector<PointPtr> line_out_taken_;
    std::vector<PointPtr> line_points_in_;
    // The triangles a redo without upkeep took out (positions ascending).
    std::vector<std::size_t> dropped_at_;
    std::vector<TinTriangle> dropped_;
};

class DeletePointsInRectCommand : public _DeletePointsBase {
public:
    DeletePointsInRectCommand(MainWindow* main_window, std::vector<PointPtr> points_to_delete);
    DeletePointsInRectCommand(Workbench* bench, std::vector<PointPtr> points_to_delete);
    QString className() const override { return QStringLiteral("DeletePointsInRectCommand"); }
};

class DeleteSelectedPointsCommand : public _DeletePointsBase {
public:
    DeleteSelectedPointsCommand(MainWindow* main_window, const std::vector<PointPtr>& points_to_delete);
    DeleteSelectedPointsCommand(Workbench* bench, const std::vector<PointPtr>& points_to_delete);
    QString className() const override { return QStringLiteral("DeleteSelectedPointsCommand"); }
};

class EditPointHeightCommand : public Command {
public:
    // Throws DataError for a height that is not a number.
    EditPointHeightCommand(PointPtr point, double new_height);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("EditPointHeightCommand"); }

    PointPtr point;
    double old_height;
    double new_height;
};

class CreatePointCommand : public Command {
public:
    CreatePointCommand(MainWindow* parent_window, PointPtr point, bool situational = false);
    CreatePointCommand(Workbench* bench, PointPtr point, bool situational = false);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("CreatePointCommand"); }

    MainWindow* parent_window = nullptr;
    Workbench* bench = nullptr;
    PointPtr point;
    bool situational;
    // Stamps the current point format on the point (the window's; none elsewhere).
    std::function<void(Point*)> stamp_format;

private:
    // The point format is stamped once, so a redo gives back the same point.
    bool stamped_ = false;
};
