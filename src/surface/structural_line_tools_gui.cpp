/*
 * Runs the two canvas modes for structural lines: drawing one from picked points and deleting a
 * picked one. Each mode keeps its picks or its selection in the state of its canvas tool; presses
 * change that state, and the model changes only through a command at the end. Finish in the menu
 * builds the line, and the right button confirms a deletion. Both endings take what they need from
 * the tool state before the stop function clears it and leaves the mode.
 */
#include "surface/structural_line_tools_gui.h"
#include "surface/surface_tools.h"

#include "app/repeat_tool.h"
#include "app/workbench.h"
#include "canvas/mode_canvas.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "project/project.h"
#include "surface/boundary_tools_gui.h"
#include "surface/canvas_tool_modes.h"
#include "surface/main_window_surface_host.h"
#include "surface/structural_lines.h"

#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QWidget>

namespace {

using canvas_tool::status;
using canvas_tool::tr3;

void show_error(Workbench& mw, const QString& text)
{
    mw.show_critical(mw.tr("Ошибка", "Error", "錯誤"), text);
}

void register_create_repeat(Workbench& mw)
{
    set_last_tool_command(mw, mw.tr("Создать структурную линию", "Create structural line", "創建結構線"),
                          ToolId::struct_line, true);
}

void register_delete_repeat(Workbench& mw)
{
    // Uses the fixed Russian command name, while the create tool is registered under a translated
    // title.
    set_last_tool_command(mw, QString::fromUtf8(DELETE_STRUCTURAL_LINE_NAME), ToolId::struct_line_delete, true);
}

// Reads the count from the tool state, so it has to be called after the pick list has changed.
void picks_status(ModeCanvas& dw, bool translated)
{
    const int n = static_cast<int>(dw.tools().get<StructLineTool>().struct_line_points.size());
    status(dw, translated ? tr3(dw, "Выбрано точек: {n}", "Points selected: {n}", "已選擇點數：{n}")
                                .replace(QLatin1String("{n}"), QString::number(n))
                          : QStringLiteral("Выбрано точек: %1").arg(n));
}

void builds_line(ModeCanvas& dw, const std::vector<PointPtr>& base)
{
    SurfaceHost& host = *canvas_tool::surface_host_of(dw);
    SurfaceHost& mw = host;
    // The step follows the survey scale: a denominator of 1000 gives a point every 2 m, and 0.1 m
    // is the least.
    const double step = structural_line_step(mw.project().survey_scale);
    // Taken from the lists before the command adds the new line, so that its generated names clash
    // with none in use.
    const int n = next_structural_line_number(mw.project().structural_lines.vec(), mw.project().points.vec());
    StructuralLine rec = densify_structural_line_over(
        base, measured_points_for_structural_line(mw.project().points.vec(), mw.project().structural_lines.vec()), step,
        n);
    // The command owns the record from here. The tool is registered for repeating only afterwards,
    // so a build that throws does not register it.
    mw.execute_command(std::make_unique<_CreateSL>(&host, std::move(rec)));
    register_create_repeat(mw);
}

} // namespace

// ---- Surface menu ----------------------------------------------------------------------

bool structural_lines_to_delete(Workbench& host)
{
    // Cliff entries count: a list of cliffs only is not empty.
    if (!host.project().structural_lines.empty())
        return true;
    host.show_status(host.tr("Структурные линии отсутствуют.", "No structural lines present.", "沒有結構線。"));
    return false;
}

// ---- draw mode ---------------------------------------------------------------------------

void start_struct_line_mode(ModeCanvas& dw)
{
    canvas_tool::enter(dw, ToolId::struct_line,
                       QStringLiteral("Структурная линия: выбирайте точки (ЛКМ), ПКМ — меню"));
    // A new start begins without picks, also when an earlier drawing was left unfinished.
    dw.tools().get<StructLineTool>().struct_line_points.clear();
}

void stop_struct_line_mode(ModeCanvas& dw)
{
    // The picks are lost here, so a caller that still needs them must copy them first, as
    // finish_struct_line_build does.
    dw.tools().get<StructLineTool>().struct_line_points.clear();
    canvas_tool::leave(dw, ToolId::struct_line);
}

void _press_struct_line_active(ModeCanvas& dw, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    std::optional<ModeCanvas::NearestPoint> hit;
    // An exception must not leave the mouse handler; the press then simply adds nothing.
    try {
        hit = dw.find_nearest_point(event->pos());
    } catch (...) {
        hit.reset(); // a failed search counts as no point
    }
    if (!hit || !hit->point)
        return;
    dw.tools().get<StructLineTool>().struct_line_points.push_back(hit->point); // a repeated pick stays
    picks_status(dw, false);
    dw.update();
}

void show_struct_line_context_menu(ModeCanvas& dw, const QPoint& pos)
{
    // Continue has no handler: choosing it just closes the menu, and the mode goes on with its
    // picks.
    QMenu& menu = *new QMenu(&dw.widget());
    menu.addAction(tr3(dw, "Продолжить", "Continue", "繼續"));
    QAction* undo = menu.addAction(tr3(dw, "Отменить", "Undo", "撤銷"));
    QAction* finish = menu.addAction(tr3(dw, "Завершить", "Finish", "完成"));
    QObject::connect(undo, &QAction::triggered, &dw.widget(), [&dw] {
        // Checked when the entry is chosen, not when the menu is made: the mode may have ended by
        // then, and pop_back on an empty list is undefined.
        if (!dw.tools().is(ToolId::struct_line) || dw.tools().get<StructLineTool>().struct_line_points.empty())
            return;
        dw.tools().get<StructLineTool>().struct_line_points.pop_back();
        picks_status(dw, true);
        dw.update();
    });
    QObject::connect(finish, &QAction::triggered, &dw.widget(), [&dw] {
        if (!dw.tools().is(ToolId::struct_line))
            return;
        // Errors of the build itself are shown inside finish_struct_line_build; this catches what
        // is thrown outside that part, such as while leaving the mode, since exceptions must not
        // pass through a Qt signal.
        try {
            finish_struct_line_build(dw);
        } catch (const std::exception& e) {
            if (dw.workbench())
                show_error(*dw.workbench(), QString::fromUtf8(e.what()));
        }
    });
    popup_boundary_tools_menu(menu, pos, dw);
}

void finish_struct_line_build(ModeCanvas& dw)
{
    // A copy, because stopping the mode clears the tool's own list.
    const std::vector<PointPtr> base = dw.tools().get<StructLineTool>().struct_line_points;
    // Fewer than two picks make no segment: no line is built and no error shown, and the mode just
    // ends. A point picked twice counts as two.
    if (base.size() >= 2 && dw.workbench()) {
        try {
            builds_line(dw, base);
        } catch (const std::exception& e) {
            show_error(*dw.workbench(), QString::fromUtf8(e.what()));
        } catch (...) {
            show_error(*dw.workbench(), QStringLiteral("unknown error"));
        }
    }
    // Last, so that the executor's completion message does not stay.
    stop_struct_line_mode(dw);
}

// ---- delete mode -------------------------------------------------------------------------

void start_delete_struct_line_mode(ModeCanvas& dw)
{
    canvas_tool::enter(dw, ToolId::struct_line_delete, std::nullopt);
    // No line is chosen at the start, so a right press before any hit deletes nothing.
    dw.tools().get<DeleteStructLineTool>().struct_line_selected_index.reset();
}

void stop_delete_struct_line_mode(ModeCanvas& dw)
{
    dw.tools().get<DeleteStructLineTool>().struct_line_selected_index.reset();
    canvas_tool::leave(dw, ToolId::struct_line_delete);
}

std::optional<int> pick_struct_line_at(ModeCanvas& dw, const QPoint& screen_pos)
{
    if (!dw.workbench() || dw.project().structural_lines.empty())
        return std::nullopt;
    // The distance is measured in screen pixels, so the base points go through the view as it is
    // now; the same reach covers more ground when zoomed out.
    const SceneState state = dw._build_scene_state();
    if (!state.valid)
        return std::nullopt;
    return nearest_structural_line(
        dw.project().structural_lines.vec(), [&](const Point& p) { return state.to_screen_point(p); },
        QPointF(screen_pos));
}

void _press_struct_line_delete_active(ModeCanvas& dw, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<int> hit = pick_struct_line_at(dw, event->pos());
    if (!hit)
        return; // a miss keeps the earlier choice
    // Kept as a position in the list, not as the line itself, which is why the right press checks
    // it again.
    dw.tools().get<DeleteStructLineTool>().struct_line_selected_index = *hit;
    status(dw, QStringLiteral("Выбрана структурная линия. ПКМ — подтвердить удаление"));
    dw.update();
}

// Confirms the deletion. Without a valid choice it changes no line and only leaves the mode, so it
// also serves as cancel.
void _press_right_struct_line_delete_active(ModeCanvas& dw, QMouseEvent*)
{
    SurfaceHost* mw = canvas_tool::surface_host_of(dw);
    const std::optional<int> sel = dw.tools().get<DeleteStructLineTool>().struct_line_selected_index;
    // The list may have become shorter since the pick: position 2 is refused once only two lines
    // remain.
    const bool valid = mw && sel && *sel >= 0 && static_cast<std::size_t>(*sel) < mw->project().structural_lines.size();
    if (valid) {
        mw->execute_command(std::make_unique<DeleteStructuralLineCommand>(mw, *sel));
        register_delete_repeat(*mw);
    }
    // After the deletion the stored position would name the next line or none, so it is cleared
    // together with the mode.
    stop_delete_struct_line_mode(dw);
    // Written last, so that this text stays and not the executor's completion message.
    if (valid)
        status(dw, QStringLiteral("Структурная линия удалена"));
}
