#pragma once
// Drawing a line sign: one tool class for the five families picks survey points (by
// identity, never the same point twice in a row) and makes one create command.
#include "input/canvas_tool.h"
#include "model/point.h"
#include "model/symbol_records.h"
#include "signs/line_sign_catalogs.h"
#include "app/command.h"

#include <QPoint>
#include <QPointF>

#include <functional>
#include <optional>
#include <vector>

class Project;
template <typename T>
class ModelList;

ModelList<LineSignRecord>& line_sign_list(Project& project, LineFamily family);

// Appends one record to its family's list; undo removes exactly that record.
class LineSignCreateCommand : public Command {
public:
    LineSignCreateCommand(Workbench& workbench, LineFamily family, LineSignRecord record);
    void execute() override;
    void undo() override;
    QString className() const override;

    const LineSignRecord& record() const { return record_; }
    std::optional<std::size_t> insert_index() const { return insert_index_; }

private:
    Workbench& workbench_;
    LineFamily family_;
    LineSignRecord record_;
    std::optional<std::size_t> insert_index_;
};

// A sign's vertices under a Move/Copy ("move", "copy", or empty), "rotate" (degrees
// counter-clockwise about the base) or "scale" (factor, at least 1e-9) preview; names kept.
std::vector<LineSignVertex> transform_vertices_for_preview(const std::vector<LineSignVertex>& vertices,
                                                           QPointF base, QPointF target, const QString& mode,
                                                           double angle_deg = 0.0, double scale = 1.0);

// The record of a catalog row through picked points, in pick order.
LineSignRecord line_sign_record_from_points(const SignCatalogRow& row, const std::vector<PointPtr>& points);

class LineSignDrawTool : public CanvasTool {
public:
    LineSignDrawTool(Workbench* workbench, CanvasToolView& view, LineFamily family);

    // The survey point a left press takes (nearest within the snap reach), or null.
    std::function<PointPtr(const QPoint& screen_pos)> nearest_point;
    // Run after a finished sign's command was recorded (the canvas registers the repeat).
    std::function<void(const SignCatalogRow&)> on_created;

    void begin(const QString& symbol_id);
    void stop() override;
    // Left presses pick; other buttons are the canvas's.
    bool press(const QMouseEvent& event) override;
    void set_preview(const std::optional<QPointF>& world);
    void undo_pick();
    // Makes the sign when there are two picks and a catalog row; true when recorded.
    bool finalize();

    LineFamily family() const { return family_; }
    const std::vector<PointPtr>& picks() const { return picks_; }
    const QString& symbol_id() const { return symbol_id_; }
    const std::optional<QPointF>& preview_world() const { return preview_world_; }
    std::vector<QPointF> pick_positions() const;

private:
    LineFamily family_;
    std::vector<PointPtr> picks_;
    QString symbol_id_;
    std::optional<QPointF> preview_world_;
};
