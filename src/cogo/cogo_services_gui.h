#pragma once
// What the eight COGO tools share: their texts, the height and names of new points, the
// command that adds a batch of points, the two light input dialogs, the light right-button
// menu and the COGO fields' reset (the menu entries start the tools through the menu tool
// table, app/menu_tool_table.h).
#include "canvas/paint_services.h"
#include "app/command.h"
#include "app/menu_texts.h"
#include "canvas/canvas_types.h"
#include "model/point.h"
#include "selection/scene_object.h"

#include <QPointF>
#include <QSize>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ModeCanvas;
class Workbench;
class QMenu;
class QDialog;
namespace cogo {
class LinearEdgeGrid;
}

// The foot of the perpendicular-to-line tool under the cursor: the foot in metres, the
// screen edge it lies on and the object of that edge.
struct CogoPerpToLinePreview {
    double foot_east = 0.0;
    double foot_north = 0.0;
    std::pair<QPointF, QPointF> segment_screen;
    SceneObject obj;
};
using CogoLineToolPick = CogoPerpToLinePreview;

// The edge grid of the perpendicular tool, built for one selectable list and view size.
struct CogoEdgeGridCache {
    std::shared_ptr<const SelectableSceneObjects> list;
    QSize size;
    std::shared_ptr<const cogo::LinearEdgeGrid> grid;
};

// Several points added as one undo step. The point format is stamped once, so redo
// appends the same points again.
class CreatePointsCommand : public Command {
public:
    CreatePointsCommand(Workbench* bench, std::vector<PointPtr> points, const QString& description);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("CreatePointsCommand"); }

    Workbench* bench;
    std::vector<PointPtr> points;

private:
    void refresh();
    bool stamped_ = false;
};

namespace cogo {

// ---- texts -----------------------------------------------------------------------------
QString tr(ModeCanvas& w, const Tr3& text);
// The text with each "{key}" replaced.
QString fill(QString text, std::initializer_list<std::pair<const char*, QString>> values);
void status(ModeCanvas& w, const QString& text, int timeout_ms = 0);
inline void status(ModeCanvas& w, const Tr3& text, int timeout_ms = 0) { status(w, tr(w, text), timeout_ms); }
void warn(ModeCanvas& w, const Tr3& title, const Tr3& text);

// ---- new points ------------------------------------------------------------------------
// The TIN height at (north, east) while a TIN exists (0.0 outside every triangle, the
// fallback when the interpolation fails), else the fallback.
double point_height_at(ModeCanvas& w, double north, double east, double fallback);
bool has_tin(ModeCanvas& w);
std::vector<QString> allocate_point_names(ModeCanvas& w, int count);
// Runs the command; true when it was applied and recorded.
bool execute(ModeCanvas& w, CommandPtr command);
// After a creation: `stop`, then the made message when it was applied, else what the
// executor reported stays on the status bar.
void finish_after_creation(ModeCanvas& w, bool applied, const std::function<void()>& stop, const QString& made);

// ---- dialogs ---------------------------------------------------------------------------
// Light, modal, run through the dialog service. Spin boxes are named "distance",
// "angle", "distance1", "distance2" and "segment_count".
struct Field {
    const char* name;
    QString label;
    double minimum, maximum, value;
};
std::optional<std::vector<double>> input_values_dialog(ModeCanvas& w, const QString& title,
                                                       const std::vector<Field>& fields);
std::optional<double> input_distance_dialog(ModeCanvas& w, const QString& title, const QString& label,
                                            double value = 10.0, double minimum = 0.01, double maximum = 100000.0);
std::optional<int> input_segment_count_dialog(ModeCanvas& w, const QString& title, const QString& label);

// ---- menu ------------------------------------------------------------------------------
extern const char* const COGO_CONTEXT_MENU_STYLE;
QMenu* new_menu(ModeCanvas& w);
void add_item(QMenu* menu, ModeCanvas& w, const Tr3& text, std::function<void()> on_trigger, bool enabled = true);
// Pops up without a modal loop (or hands the menu to the drawing tools' test hook).
void popup(QMenu* menu, ModeCanvas& w, const QPoint& pos);

// ---- state -----------------------------------------------------------------------------
void init_cogo_state(ModeCanvas& w);
// The common tail of a line tool's stop: cursor, status bar cleared, repaint.
void finish_cogo_line_tool(ModeCanvas& w);

// The point picks of a mode as (east, north).
std::vector<QPointF> pick_positions(const std::vector<DrawingPick>& picks);
PointPtr pick_point(const DrawingPick& pick);

} // namespace cogo

// The two COGO painters of the canvas's element hooks: install_cogo_paint_hooks
// (canvas/paint_services.h).
