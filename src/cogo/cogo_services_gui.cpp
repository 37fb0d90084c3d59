/*
 * Adds batches of new points to the project as one undoable step and supplies the helpers the
 * constructions share. The dialogs, the height lookup and execute() need a workbench and return a
 * neutral result without one: no value, the given fallback or false. The result of execute() is
 * what finish_after_creation() needs to choose the closing status text. Picks, stages and typed
 * values live in the tool objects of the canvas; init_cogo_state() clears them directly, while
 * deactivate_cogo_modes() leaves the work to the stop function of each running tool.
 */
#include "cogo/cogo_services_gui.h"
#include "cogo/cogo_tools.h"

#include "app/dialog_service.h"
#include "app/format_defaults.h"
#include "app/light_theme.h"
#include "app/point_commands.h"
#include "app/runtime_bootstrap.h"
#include "app/starter_services.h"
#include "app/workbench.h"
#include "canvas/mode_canvas.h"
#include "cogo/cogo_geometry.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "input/tools/drawing_tools_gui.h"
#include "project/project.h"
#include "surface/canvas_tool_modes.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <unordered_set>

// ---- CreatePointsCommand ------------------------------------------------------------------

CreatePointsCommand::CreatePointsCommand(Workbench* b, std::vector<PointPtr> pts, const QString& description_)
    : Command(description_.isEmpty() ? QStringLiteral("Создать %1 точек").arg(pts.size()) : description_),
      bench(b), points(std::move(pts))
{
}

// Runs for the first execution and for every redo. The command keeps shared pointers to its
// points, so they survive an undo and the same objects go back into the project.
void CreatePointsCommand::execute()
{
    if (!bench)
        return;
    for (const PointPtr& p : points) {
        if (!p)
            continue;
        mark_point_situational(p);
        // Only the first run applies the current format. A redo after the user has changed that
        // format brings the points back as they were, not restyled.
        if (!stamped_)
            apply_current_point_format(*bench, p.get());
        bench->project().points.push_back(p);
    }
    // Set after the loop, not inside it; otherwise only the first point of the batch would get the
    // format.
    stamped_ = true;
    refresh();
}

// Removes the points by identity, not by position or name. Points added or reordered since then do
// not matter, and the ones that stay keep their order.
void CreatePointsCommand::undo()
{
    if (!bench)
        return;
    std::unordered_set<const Point*> mine;
    for (const PointPtr& p : points)
        mine.insert(p.get());
    std::vector<PointPtr> kept;
    ModelList<PointPtr>& list = bench->project().points;
    kept.reserve(list.size());
    for (const PointPtr& p : list)
        if (!mine.count(p.get()))
            kept.push_back(p);
    // The list is replaced in one go, and left untouched when none of the command's points is in
    // it any more.
    if (kept.size() != list.size())
        list.assign(std::move(kept));
    refresh();
}

void CreatePointsCommand::refresh()
{
    ModeCanvas* w = bench ? mode_canvas(*bench) : nullptr;
    if (!w)
        return;
    // The project has already changed at this point, so a failing view refresh must not escape and
    // make the command look failed. A plain repaint is requested instead.
    try {
        w->refresh_view();
    } catch (...) {
        w->update();
    }
}

namespace cogo {

// ---- texts -------------------------------------------------------------------------------

QString tr(ModeCanvas& w, const Tr3& text) { return drawing_tools::tr(w, text); }

QString fill(QString text, std::initializer_list<std::pair<const char*, QString>> values)
{
    return drawing_tools::fill(std::move(text), values);
}

void status(ModeCanvas& w, const QString& text, int timeout_ms) { canvas_tool::status(w, text, timeout_ms); }

void warn(ModeCanvas& w, const Tr3& title, const Tr3& text)
{
    if (w.workbench())
        w.workbench()->show_warning(tr(w, title), tr(w, text));
}

// ---- new points ----------------------------------------------------------------------------

bool has_tin(ModeCanvas& w) { return w.workbench() && !w.project().tin_triangles.empty(); }

// The order is north, then east, the reverse of the (east, north) used in QPointF picks; swapping
// them compiles without a warning.
double point_height_at(ModeCanvas& w, double north, double east, double fallback)
{
    if (!has_tin(w))
        return fallback;
    try {
        const double h = w.workbench()->interpolate_height_from_surface(north, east);
        // NaN or infinity is treated like a failed interpolation: with a fallback of 120.5 the new
        // point gets 120.5 and no invalid height reaches the project.
        return std::isfinite(h) ? h : fallback;
    } catch (...) {
        return fallback;
    }
}

// Hands the project's current points to the overload that works on a list, or an empty list
// without a workbench. The names are not reserved, so the points should be added before names are
// requested again.
std::vector<QString> allocate_point_names(ModeCanvas& w, int count)
{
    if (!w.workbench())
        return cogo::allocate_point_names(std::vector<PointPtr>{}, count);
    return cogo::allocate_point_names(w.project().points.vec(), count);
}

// Takes over the command. False covers both a missing workbench and a command the workbench did
// not accept, and callers pass it on as `applied`.
bool execute(ModeCanvas& w, CommandPtr command)
{
    return w.workbench() && w.workbench()->execute_command(std::move(command));
}

void finish_after_creation(ModeCanvas& w, bool applied, const std::function<void()>& stop, const QString& made)
{
    // Read before stop(), because stopping a tool may clear the status bar, as
    // finish_cogo_line_tool() does. Read afterwards, the executor's reason for a failure would be
    // lost.
    const QString reported = w.workbench() ? w.workbench()->status_text() : QString();
    stop();
    status(w, applied ? made : reported);
}

// ---- dialogs -------------------------------------------------------------------------------

namespace {

const char* const kDialogStyle =
    "QDialog { background-color: #f5f5f5; }"
    "QLabel { color: #222; background: transparent; }"
    // No border on spin boxes: the sheet would then draw their step buttons, without arrows.
    "QDoubleSpinBox, QSpinBox { color: #000; background-color: #fff; min-height: 24px; }"
    "QPushButton { color: #000; background-color: #e0e0e0; border: 1px solid #aaa; padding: 4px 16px;"
    " min-height: 22px; }"
    "QPushButton:hover { background-color: #d0d0d0; }";

// The dialog is the parent of the button box and deletes it. The buttons are wired here, so a
// dialog built with this box needs no further connections to close.
QDialogButtonBox* ok_cancel(QDialog& dlg)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    return buttons;
}

// Shows a finished dialog and tells whether it was accepted. A missing workbench counts as
// cancelled, so callers have a single failure path.
bool run_dialog(ModeCanvas& w, QDialog& dlg)
{
    apply_light_theme_to_window(&dlg);
    // Appended to the sheet the theme has just set, so the theme's rules stay and these win where
    // both are equally specific. The theme has to be applied first.
    dlg.setStyleSheet(dlg.styleSheet() + QString::fromUtf8(kDialogStyle));
    return w.workbench() && w.workbench()->dialog_service()->exec_dialog(&dlg) == QDialog::Accepted;
}

} // namespace

// Builds one spin box per field and returns the values in the order of the fields, which is how
// callers tell them apart. Cancelling gives no value at all, never a partial list.
std::optional<std::vector<double>> input_values_dialog(ModeCanvas& w, const QString& title,
                                                       const std::vector<Field>& fields)
{
    if (!w.workbench())
        return std::nullopt;
    // Lives on the stack and owns its widgets, so the box pointers collected below are valid only
    // until this function returns.
    QDialog dlg(w.workbench()->dialog_parent());
    dlg.setWindowTitle(title);
    dlg.setMinimumWidth(320);
    auto* column = new QVBoxLayout(&dlg);
    std::vector<QDoubleSpinBox*> boxes;
    for (const Field& f : fields) {
        column->addWidget(new QLabel(f.label, &dlg));
        auto* box = new QDoubleSpinBox(&dlg);
        box->setObjectName(QString::fromUtf8(f.name));
        // Comes before the range and the value because Qt rounds both to the number of decimals.
        // With two decimals 7.128 becomes 7.13, and a minimum of 0.001 would become 0.
        box->setDecimals(2);
        // Has to precede setValue(): a new box ends at 99.99, so a starting value of 150 would be
        // cut to that.
        box->setRange(f.minimum, f.maximum);
        box->setValue(f.value);
        box->setMinimumHeight(28);
        column->addWidget(box);
        boxes.push_back(box);
    }
    column->addWidget(ok_cancel(dlg));
    if (!run_dialog(w, dlg))
        return std::nullopt;
    std::vector<double> values;
    for (QDoubleSpinBox* b : boxes)
        values.push_back(b->value());
    return values;
}

std::optional<double> input_distance_dialog(ModeCanvas& w, const QString& title, const QString& label,
                                            double value, double minimum, double maximum)
{
    const auto v = input_values_dialog(w, title, {{"distance", label, minimum, maximum, value}});
    if (!v)
        return std::nullopt;
    // One field was passed, so an accepted dialog returns exactly one value and front() is valid.
    return v->front();
}

std::optional<int> input_segment_count_dialog(ModeCanvas& w, const QString& title, const QString& label)
{
    if (!w.workbench())
        return std::nullopt;
    QDialog dlg(w.workbench()->dialog_parent());
    dlg.setWindowTitle(title);
    auto* column = new QVBoxLayout(&dlg);
    column->setContentsMargins(12, 12, 12, 12);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    row->addWidget(new QLabel(label, &dlg));
    auto* box = new QSpinBox(&dlg);
    box->setObjectName(QStringLiteral("segment_count"));
    // One part is allowed as the lowest count, so callers never receive zero or a negative number
    // to divide by. The box starts at 2, the smallest count that really splits an object.
    box->setRange(1, 999);
    box->setValue(2);
    box->setMinimumHeight(28);
    // Sized for the widest number the range allows, plus 28 px around it. Raising the maximum
    // above three digits means changing this text as well.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("999")) + 28);
    row->addWidget(box);
    column->addLayout(row);
    auto* buttons = ok_cancel(dlg);
    auto* button_row = new QHBoxLayout();
    button_row->setContentsMargins(0, 6, 0, 0);
    button_row->addStretch(1);
    button_row->addWidget(buttons);
    column->addLayout(button_row);
    // Ties the dialog to the size its contents need, so the user cannot resize it and no minimum
    // width is set.
    column->setSizeConstraint(QLayout::SetFixedSize);
    if (!run_dialog(w, dlg))
        return std::nullopt;
    return box->value();
}

// ---- menu ------------------------------------------------------------------------------------

const char* const COGO_CONTEXT_MENU_STYLE =
    "QMenu { background-color: #FFFFFF; color: #000000; border: 1px solid #CCCCCC; }"
    "QMenu::item { background-color: #FFFFFF; color: #000000; padding: 6px 20px; }"
    "QMenu::item:selected { background-color: #E1E1E1; color: #000000; }"
    "QMenu::item:disabled { color: #999999; }"
    "QMenu::separator { height: 1px; background: #CCCCCC; margin: 4px 0px; }";

// The canvas widget becomes the parent, so the menu is deleted with it at the latest. The menu
// gets its own sheet and palette, which keeps it light whatever the application theme.
QMenu* new_menu(ModeCanvas& w)
{
    auto* menu = new QMenu(&w.widget());
    menu->setStyleSheet(QString::fromUtf8(COGO_CONTEXT_MENU_STYLE));
    menu->setPalette(get_light_palette());
    return menu;
}

void add_item(QMenu* menu, ModeCanvas& w, const Tr3& text, std::function<void()> on_trigger, bool enabled)
{
    drawing_tools::add_item(menu, w, text, std::move(on_trigger), enabled);
}

void popup(QMenu* menu, ModeCanvas& w, const QPoint& pos) { drawing_tools::popup(menu, w, pos); }

// ---- state -----------------------------------------------------------------------------------

void init_cogo_state(ModeCanvas& w)
{
    // The stage every staged construction returns to; the previews compare these same strings. The
    // tools are switched off directly, without their stop functions, so this touches neither the
    // cursor nor the status bar. The edge grid of the perpendicular-to-line tool is left in place.
    const QString picking = QStringLiteral("selecting_points");
    w.tools().stop(ToolId::cogo_4th);
    w.tools().get<Cogo4thTool>().selected_cogo_points.clear();
    w.tools().stop(ToolId::cogo_perpendicular);
    w.tools().get<CogoPerpendicularTool>().cogo_perpendicular_points.clear();
    w.tools().get<CogoPerpendicularTool>().cogo_perpendicular_distance.reset();
    w.tools().get<CogoPerpendicularTool>().cogo_perpendicular_state = picking;
    w.tools().stop(ToolId::cogo_polar);
    w.tools().get<CogoPolarTool>().cogo_polar_points.clear();
    w.tools().get<CogoPolarTool>().cogo_polar_angle.reset();
    w.tools().get<CogoPolarTool>().cogo_polar_distance.reset();
    w.tools().get<CogoPolarTool>().cogo_polar_state = picking;
    w.tools().stop(ToolId::cogo_line);
    w.tools().get<CogoLineTool>().cogo_line_points.clear();
    w.tools().get<CogoLineTool>().cogo_line_distance.reset();
    w.tools().get<CogoLineTool>().cogo_line_state = picking;
    w.tools().stop(ToolId::cogo_linear_intersection);
    w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_points.clear();
    w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_distance1.reset();
    w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_distance2.reset();
    w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_state = picking;
    w.tools().stop(ToolId::cogo_line_intersection);
    w.tools().get<CogoLineIntersectionTool>().cogo_line_intersection_points.clear();
    w.tools().get<CogoLineIntersectionTool>().cogo_line_intersection_state = picking;
    w.tools().stop(ToolId::cogo_divide_equal);
    // The two line tools keep their stage in an optional, so an inactive tool has no stage at all
    // instead of a first one. The picked object or base point is released along with it.
    w.tools().get<CogoDivideEqualTool>().cogo_divide_equal_stage.reset();
    w.tools().get<CogoDivideEqualTool>().cogo_divide_equal_selected_obj.reset();
    w.tools().stop(ToolId::cogo_perp_to_line);
    w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_stage.reset();
    w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_base_point.reset();
    w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_preview.reset();
}

void finish_cogo_line_tool(ModeCanvas& w)
{
    w._update_hardware_cursor_for_modes();
    status(w, QString());
    w.update();
}

std::vector<QPointF> pick_positions(const std::vector<DrawingPick>& picks)
{
    return drawing_tools::picks_xy(picks);
}

// A pick holds either a survey point or bare coordinates. The second kind gives null, so callers
// must test the result before using it.
PointPtr pick_point(const DrawingPick& pick)
{
    const PointPtr* p = std::get_if<PointPtr>(&pick);
    return p ? *p : nullptr;
}

} // namespace cogo

// ---- the mode reset's COGO row ------------------------------------------------------------------

void stop_cogo_4th_mode(ModeCanvas& w);
void stop_cogo_perpendicular_mode(ModeCanvas& w);
void stop_cogo_polar_mode(ModeCanvas& w);
void stop_cogo_line_mode(ModeCanvas& w);
void stop_cogo_linear_intersection_mode(ModeCanvas& w);
void stop_cogo_line_intersection_mode(ModeCanvas& w);

void deactivate_cogo_modes(ModeCanvas& w)
{
    // Pairs each tool with the function that ends it properly. A new tool needs a row here, or a
    // mode reset would leave it running.
    const std::pair<ToolId, void (*)(ModeCanvas&)> stops[] = {
        {ToolId::cogo_4th, stop_cogo_4th_mode},
        {ToolId::cogo_perpendicular, stop_cogo_perpendicular_mode},
        {ToolId::cogo_polar, stop_cogo_polar_mode},
        {ToolId::cogo_line, stop_cogo_line_mode},
        {ToolId::cogo_linear_intersection, stop_cogo_linear_intersection_mode},
        {ToolId::cogo_line_intersection, stop_cogo_line_intersection_mode},
        {ToolId::cogo_divide_equal, cogo_divide_equal_stop_mode},
        {ToolId::cogo_perp_to_line, cogo_perp_to_line_stop_mode},
    };
    // Only a running tool is stopped. Calling the stop function of an idle one could clear a
    // status message or reset a cursor that belongs to another mode.
    for (const auto& [flag, stop] : stops)
        if (w.tools().is(flag))
            stop(w);
}
