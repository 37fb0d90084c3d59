/*
 * Turns mouse clicks and context menu choices on a ModeCanvas into commands that delete points,
 * change a height or add a point. A start function deactivates the other modes, empties its tool's
 * stored state and enters the tool. The press handler then gathers corners, picks or a place, and
 * what must last between clicks is kept in dw.tools(), not here. Rectangle delete and height edit
 * finish after one question or dialog, while picking and creating go on until the menu or a stop
 * call ends them. Changes to the project go through the host's execute_command or its undo.
 */
#include "surface/point_tools_gui.h"
#include "surface/surface_tools.h"

#include "app/dialog_service.h"
#include "app/point_commands.h"
#include "app/repeat_tool.h"
#include "app/starter_services.h"
#include "app/workbench.h"
#include "canvas/mode_canvas.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "project/project.h"
#include "surface/boundary_tools_gui.h"
#include "surface/canvas_tool_modes.h"
#include "surface/main_window_surface_host.h"

#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStatusBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

using canvas_tool::status;
using canvas_tool::tr3;

void enter(ModeCanvas& dw, ToolId flag, const char* prompt)
{
    canvas_tool::enter(dw, flag, QString::fromUtf8(prompt));
}

// Ends a tool; keep_status leaves the message of the step just done.
void leave(ModeCanvas& dw, ToolId flag, bool keep_status = false)
{
    canvas_tool::leave(dw, flag, keep_status ? std::nullopt : std::optional<QString>(QString()));
}

// Runs a context menu: through the test seam when set, else at the position.
void run_menu(ModeCanvas& dw, QMenu& menu, const QPoint& pos)
{
    // The hook receives the filled menu in place of exec, so no popup waits for a user. Neither
    // path returns the choice: the callers learn it from the menu's triggered signal.
    if (boundary_tools_menu_hook)
        boundary_tools_menu_hook(&menu);
    else
        menu.exec(dw.widget().mapToGlobal(pos));
}

// An empty start corner is what marks the next left click as the first of the two, so this runs
// both before a new selection and after a finished one. A corner left over from an earlier run
// would turn the first click into the closing one.
void rect_reset(ModeCanvas& dw)
{
    dw.tools().get<DeleteRectTool>().delete_rect_start.reset();
    dw.tools().get<DeleteRectTool>().delete_rect_end.reset();
    dw.tools().get<DeleteRectTool>().delete_rect_world_start.reset();
    dw.tools().get<DeleteRectTool>().delete_rect_world_end.reset();
    dw.tools().get<DeleteRectTool>().delete_rect_points.clear();
}

void picks_status(ModeCanvas& dw, bool translated)
{
    const QString n = QString::number(dw.tools().get<DeletePointTool>().selected_points_for_delete.size());
    status(dw, translated ? tr3(dw, "Выбрано точек для удаления: ", "Points selected for deletion: ", "已選擇要刪除的點：") + n
                          : QStringLiteral("Выбрано точек для удаления: ") + n);
}

} // namespace

// ---- rectangle delete ----------------------------------------------------------------------

void start_delete_rect_mode(ModeCanvas& dw)
{
    dw._deactivate_all_modes();
    rect_reset(dw);
    enter(dw, ToolId::delete_rect, "Выделите прямоугольник для удаления точек (2 клика ЛКМ)");
}

void cancel_delete_rect_mode(ModeCanvas& dw)
{
    rect_reset(dw);
    leave(dw, ToolId::delete_rect);
}

void _press_delete_rect_mode(ModeCanvas& dw, QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        cancel_delete_rect_mode(dw);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->pos();
    // The conversion may yield no place. The empty value is stored all the same, and
    // finish_delete_rect_selection cancels the tool when either world corner is missing, so a
    // half-known rectangle never reaches the point search.
    const std::optional<NorthEast> w = dw.screen_to_world_coordinates(QPointF(pos));
    if (!dw.tools().get<DeleteRectTool>().delete_rect_start) {
        dw.tools().get<DeleteRectTool>().delete_rect_start = pos;
        // The end corner starts out equal to the first one, so both screen corners are set from
        // the first click on.
        dw.tools().get<DeleteRectTool>().delete_rect_end = pos;
        dw.tools().get<DeleteRectTool>().delete_rect_world_start = w;
        dw.tools().get<DeleteRectTool>().delete_rect_world_end = w;
        dw.update();
        return;
    }
    dw.tools().get<DeleteRectTool>().delete_rect_end = pos;
    dw.tools().get<DeleteRectTool>().delete_rect_world_end = w;
    finish_delete_rect_selection(dw);
}

std::vector<PointPtr> points_in_rectangle(const std::vector<PointPtr>& points, const NorthEast& a, const NorthEast& b)
{
    // Sorting the limits lets the two clicks come in either order. Corners at north 10, east 5 and
    // north 2, east 8 give north 2 to 10 and east 5 to 8, and a point exactly on north 10, east 5
    // is found. Null entries are passed over, and a NaN coordinate fails the comparisons.
    const double n0 = std::min(a.north, b.north), n1 = std::max(a.north, b.north);
    const double e0 = std::min(a.east, b.east), e1 = std::max(a.east, b.east);
    std::vector<PointPtr> found;
    for (const PointPtr& p : points)
        if (p && p->north >= n0 && p->north <= n1 && p->east >= e0 && p->east <= e1)
            found.push_back(p);
    return found;
}

void finish_delete_rect_selection(ModeCanvas& dw)
{
    SurfaceHost* mw = canvas_tool::surface_host_of(dw);
    // Both world corners are dereferenced below, so a missing one has to end the tool here.
    if (!mw || !dw.tools().get<DeleteRectTool>().delete_rect_world_start || !dw.tools().get<DeleteRectTool>().delete_rect_world_end) {
        cancel_delete_rect_mode(dw);
        return;
    }
    dw.tools().get<DeleteRectTool>().delete_rect_points = points_in_rectangle(mw->project().points.vec(), *dw.tools().get<DeleteRectTool>().delete_rect_world_start, *dw.tools().get<DeleteRectTool>().delete_rect_world_end);
    if (dw.tools().get<DeleteRectTool>().delete_rect_points.empty()) {
        mw->show_information(mw->tr("Нет точек", "No points", "沒有點"),
                                  mw->tr("В выбранном прямоугольнике нет точек.", "No points in the selected rectangle.",
                                          "所選矩形中沒有點。"));
        cancel_delete_rect_mode(dw);
        return;
    }
    // The repaint is requested once the found points are in the tool's state and before the
    // question opens.
    dw.update();
    const QString n = QString::number(dw.tools().get<DeleteRectTool>().delete_rect_points.size());
    const auto answer = mw->dialog_service()->question(mw->dialog_parent(), mw->tr("Удалить точки", "Delete points", "刪除點"),
        mw->tr(QStringLiteral("Удалить %1 выбранных точек?").arg(n), QStringLiteral("Delete %1 selected points?").arg(n),
                QStringLiteral("刪除 %1 個所選點嗎?").arg(n)));
    // Stays false when the user declines or the command reports failure, and leave then blanks the
    // status text. Only a command that succeeded keeps its message.
    bool done = false;
    if (answer == QMessageBox::Yes) {
        done = mw->execute_command(std::make_unique<DeletePointsInRectCommand>(dw.parent_window(), dw.tools().get<DeleteRectTool>().delete_rect_points));
        set_last_tool_command(*mw, QStringLiteral("Удалить точки в контуре"), ToolId::delete_rect, true);
    }
    // The reset must wait until here, because the command above is built from the point list that
    // it empties.
    rect_reset(dw);
    leave(dw, ToolId::delete_rect, done);
}

// ---- point delete --------------------------------------------------------------------------

void start_delete_point_mode(ModeCanvas& dw)
{
    dw._deactivate_all_modes();
    dw.tools().get<DeletePointTool>().selected_points_for_delete.clear();
    enter(dw, ToolId::delete_point, "Выберите точки для удаления (ЛКМ), ПКМ — меню");
}

void stop_delete_point_mode(ModeCanvas& dw)
{
    dw.tools().get<DeletePointTool>().selected_points_for_delete.clear();
    leave(dw, ToolId::delete_point);
}

void _press_delete_point_mode(ModeCanvas& dw, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The tool has its own snap distance, so a click further than that from the points is meant to
    // pick nothing and leave the list as it was.
    const auto hit = dw.find_nearest_point(QPointF(event->pos()), static_cast<double>(dw.tools().get<DeletePointTool>().snap_distance_delete_point));
    if (!hit || !hit->point)
        return;
    auto& picks = dw.tools().get<DeletePointTool>().selected_points_for_delete;
    // A point can be in the list once at most, which keeps the count in the status right and lets
    // one undo step remove exactly one point.
    if (std::find(picks.begin(), picks.end(), hit->point) != picks.end())
        return;
    picks.push_back(hit->point);
    dw.update();
    picks_status(dw, false);
}

void show_delete_point_context_menu(ModeCanvas& dw, const QPoint& pos)
{
    QMenu menu(&dw.widget());
    const bool any = !dw.tools().get<DeletePointTool>().selected_points_for_delete.empty();
    QAction* undo = menu.addAction(tr3(dw, "Отменить последний выбор", "Undo last selection", "撤銷上次選擇"));
    menu.addAction(tr3(dw, "Продолжить выбор", "Continue selection", "繼續選擇"));
    QAction* exit = menu.addAction(tr3(dw, "Выйти из режима", "Exit mode", "退出模式"));
    menu.addSeparator();
    QAction* del = menu.addAction(tr3(dw, "Удалить выбранные точки", "Delete selected points", "刪除所選點"));
    undo->setEnabled(any);
    del->setEnabled(any);
    QAction* chosen = nullptr;
    // The slot runs while run_menu is still active, so capturing the local by reference is sound.
    // If the menu closes without a choice, chosen stays null.
    QObject::connect(&menu, &QMenu::triggered, &menu, [&chosen](QAction* a) { chosen = a; });
    run_menu(dw, menu, pos);
    // The menu runs an event loop or the hook, during which the tool may have been ended, so the
    // mode is checked again before its picks are touched. "Continue" matches none of the branches
    // below and so changes nothing.
    if (!dw.tools().is(ToolId::delete_point) || !chosen)
        return;
    if (chosen == undo && any) {
        dw.tools().get<DeletePointTool>().selected_points_for_delete.pop_back();
        dw.update();
        picks_status(dw, true);
    } else if (chosen == exit) {
        stop_delete_point_mode(dw);
    } else if (chosen == del && any && dw.workbench()) {
        SurfaceHost* mw = canvas_tool::surface_host_of(dw);
        // This is a copy because stop_delete_point_mode clears the tool's list, while the count is
        // still needed for the final message.
        const std::vector<PointPtr> picks = dw.tools().get<DeletePointTool>().selected_points_for_delete;
        mw->execute_command(std::make_unique<DeleteSelectedPointsCommand>(dw.parent_window(), picks));
        set_last_tool_command(*mw, mw->tr("Удалить точку", "Delete point", "刪除點"), ToolId::delete_point, true);
        // Stopping comes before the message, since leave blanks the status text and would wipe a
        // count shown earlier.
        stop_delete_point_mode(dw);
        status(dw, tr3(dw, "Удалено точек: ", "Points deleted: ", "已刪除點數：") + QString::number(picks.size()));
    }
}

// ---- height edit ---------------------------------------------------------------------------

void start_edit_height_mode(ModeCanvas& dw)
{
    dw._deactivate_all_modes();
    dw.tools().get<EditHeightTool>().point_for_edit_height = nullptr;
    enter(dw, ToolId::edit_height, "Выберите точку для изменения высоты (ЛКМ)");
}

void stop_edit_height_mode(ModeCanvas& dw)
{
    dw.tools().get<EditHeightTool>().point_for_edit_height = nullptr;
    leave(dw, ToolId::edit_height);
}

void _press_edit_height_mode(ModeCanvas& dw, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const auto hit = dw.find_nearest_point(QPointF(event->pos()));
    if (!hit || !hit->point)
        return;
    dw.tools().get<EditHeightTool>().point_for_edit_height = hit->point;
    // The dialog ends the tool whether the user accepts or cancels, so one activation edits one
    // point at most.
    show_edit_height_dialog(dw, hit->point);
}

void show_edit_height_dialog(ModeCanvas& dw, const PointPtr& point)
{
    SurfaceHost* mw = canvas_tool::surface_host_of(dw);
    if (!mw || !point)
        return;
    // A missing height, held as NaN or infinity, is offered as 0 so that the dialog opens with a
    // usable number.
    const double current = std::isfinite(point->height) ? point->height : 0.0;
    const QString h = QString::number(current, 'f', 3);
    // The two-argument form of arg replaces both markers in one pass, so a point name that itself
    // contains "%2" is shown as it is.
    const QString label = mw->tr(QStringLiteral("Введите новую высоту для точки %1 (текущая: %2 м)").arg(point->name, h),
                                  QStringLiteral("Enter new height for point %1 (current: %2 m)").arg(point->name, h),
                                  QStringLiteral("輸入點 %1 的新高程（當前：%2 m）").arg(point->name, h));
    bool ok = false;
    const double value = mw->dialog_service()->get_double(mw->dialog_parent(), mw->tr("Изменить высоту", "Edit height", "修改高程"), label,
                                                  current, -10000.0, 10000.0, 3, &ok);
    // Cancelling leaves this false, and so does a failed command. In both cases the status text is
    // blanked on leaving the tool.
    bool done = false;
    if (ok) {
        done = mw->execute_command(std::make_unique<EditPointHeightCommand>(point, value));
        set_last_tool_command(*mw, mw->tr("Изменить высоту", "Edit height", "修改高程"), ToolId::edit_height, true);
    }
    dw.tools().get<EditHeightTool>().point_for_edit_height = nullptr;
    leave(dw, ToolId::edit_height, done);
}

// ---- point creation ------------------------------------------------------------------------

void start_create_point_mode(ModeCanvas& dw)
{
    dw._deactivate_all_modes();
    dw.tools().get<CreatePointTool>().create_points_session.clear();
    enter(dw, ToolId::create_point, "Укажите место новой точки (ЛКМ)");
}

void stop_create_point_mode(ModeCanvas& dw)
{
    dw.tools().get<CreatePointTool>().create_points_session.clear();
    leave(dw, ToolId::create_point);
}

void _press_create_point_mode(ModeCanvas& dw, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A click that has no world place creates nothing. The tool stays active after a click, so
    // further points can follow.
    if (const std::optional<NorthEast> w = dw.screen_to_world_coordinates(QPointF(event->pos())))
        create_new_point_at_coordinates(dw, w->north, w->east);
}

QString generate_unique_point_name(const std::vector<PointPtr>& points)
{
    // Signs and surrounding spaces are allowed, but names such as "A12" or "12.5" do not count.
    // With "3", " 07 " and "A12" the largest number is 7 and the new name is "8". Negative names
    // cannot lower the result, because the search starts from 0.
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    if (points.empty())
        return QStringLiteral("1");
    long long best = 0;
    for (const PointPtr& p : points) {
        if (!p || !whole.match(p->name).hasMatch())
            continue;
        bool ok = false;
        // A run of digits too long for long long passes the pattern but fails here, and is then
        // ignored.
        const long long v = p->name.trimmed().toLongLong(&ok);
        if (ok)
            best = std::max(best, v);
    }
    return QString::number(best + 1);
}

void create_new_point_at_coordinates(ModeCanvas& dw, double north, double east)
{
    SurfaceHost* mw = canvas_tool::surface_host_of(dw);
    if (!mw)
        return;
    // The height comes from the surface when there are triangles. Without them, or when
    // interpolation gives no finite value, the point gets height 0.
    double h = mw->project().tin_triangles.empty() ? 0.0 : mw->interpolate_height_from_surface(north, east);
    if (!std::isfinite(h))
        h = 0.0;
    PointPtr p = make_point(generate_unique_point_name(mw->project().points.vec()), north, east, h);
    // A failed command leaves before the session list and the status change, so both tell only of
    // points that were really created.
    if (!mw->execute_command(std::make_unique<CreatePointCommand>(dw.parent_window(), p)))
        return;
    dw.tools().get<CreatePointTool>().create_points_session.push_back(p);
    dw.update();
    status(dw, QStringLiteral("Создана точка %1: N=%2, E=%3, H=%4")
                   .arg(p->name, QString::number(north, 'f', 3), QString::number(east, 'f', 3), QString::number(h, 'f', 3)));
}

void _show_create_point_context_menu(ModeCanvas& dw, const QPoint& pos)
{
    QMenu menu(&dw.widget());
    QAction* undo = menu.addAction(tr3(dw, "Отменить", "Undo", "撤銷"));
    menu.addAction(tr3(dw, "Продолжить", "Continue", "繼續"));
    QAction* finish = menu.addAction(tr3(dw, "Завершить", "Finish", "完成"));
    QAction* chosen = nullptr;
    QObject::connect(&menu, &QMenu::triggered, &menu, [&chosen](QAction* a) { chosen = a; });
    run_menu(dw, menu, pos);
    SurfaceHost* mw = canvas_tool::surface_host_of(dw);
    if (!chosen || !mw || !dw.tools().is(ToolId::create_point))
        return;
    if (chosen == finish) {
        stop_create_point_mode(dw);
        return;
    }
    // Undo acts on the project's shared stack, so it goes ahead only if the newest command there
    // is a point creation. After some other command it does nothing, rather than take back work
    // that does not belong to this tool.
    if (chosen != undo || mw->project().undo_stack.empty()
        || !dynamic_cast<CreatePointCommand*>(mw->project().undo_stack.back().get()))
        return;
    try {
        // The newest creation may be older than this session, whose list is then empty, hence the
        // check before pop_back.
        if (!dw.tools().get<CreatePointTool>().create_points_session.empty())
            dw.tools().get<CreatePointTool>().create_points_session.pop_back();
        mw->undo_last_action();
    } catch (...) {
    }
    dw.update();
}
