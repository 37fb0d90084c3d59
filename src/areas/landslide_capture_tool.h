#pragma once
// Capturing a landslide: a closed contour on survey points. Two picks are the same point
// when they lie at the same place (1e-9 m), so a second survey point on the first pick
// also closes it; Finish stores three or more picks, fewer are dropped. The store is one
// undo step whose undo takes away its own record only.
#include "app/command.h"
#include "input/canvas_tool.h"
#include "model/point.h"
#include "model/symbol_records.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <vector>

inline const QString LANDSLIDE_TITLE = QStringLiteral("Оползень");

// Said after a stored landslide whose picks enclose no area: only its line is drawn.
inline const Tr3 LANDSLIDE_STORED_WITHOUT_AREA{
    "Оползень сохранён, но его контур не охватывает площади (точки на одной линии): фон и горизонтали внутри "
    "не нарисованы, показана только линия.",
    "Landslide stored, but its boundary encloses no area (the points lie on one line): the ground and the "
    "contours inside are not drawn, only its line is shown.",
    "已保存滑坡，但其邊界不包圍任何面積（各點共線）：未繪製內部底色及等高線，僅顯示其線條。"};

class LandslideAddCommand : public Command {
public:
    LandslideAddCommand(Workbench& workbench, std::vector<PointPtr> contour);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("_AddLandslide"); }

private:
    void drop_cache();

    Workbench& workbench_;
    std::vector<PointPtr> contour_;
};

// Same place within 1e-9 m in east and in north.
bool landslide_same_place(const Point& a, const Point& b);

class LandslideCaptureTool : public CanvasTool {
public:
    LandslideCaptureTool(Workbench* workbench, CanvasToolView& view) : CanvasTool(workbench, view) {}

    std::function<int(const QPoint& pos, const std::vector<QString>& items)> run_menu;
    // Run after the store was recorded.
    std::function<void()> on_created;
    // Run when the capture leaves on its own (a store, or Finish with too few picks).
    std::function<void()> on_left;

    void begin();
    void stop() override;
    // Every press is consumed; the middle button is left to the canvas (panning).
    bool press(const QMouseEvent& event) override;
    void undo_pick();
    // Three or more picks: stores them and leaves; fewer: leaves without storing.
    void finish();

    bool active() const { return active_; }
    const std::vector<PointPtr>& picks() const { return picks_; }
    std::vector<QString> menu_items() const;
    PointPtr point_at(const QPoint& pos) const;

private:
    void finalize();
    void leave();

    bool active_ = false;
    std::vector<PointPtr> picks_;
};
