#include "surface/boundary_tools_gui.h"
#include "surface/surface_tools.h"

#include "app/repeat_tool.h"
#include "app/workbench.h"
#include "canvas/mode_canvas.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "project/project.h"
#include "surface/canvas_tool_modes.h"
#include "surface/main_window_surface_host.h"

#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <map>

// When set, it receives each menu in place of the screen, so a menu can be inspected or triggered
// without being shown.
std::function<void(QMenu*)> boundary_tools_menu_hook;

void popup_boundary_tools_menu(QMenu& menu, const QPoint& pos, ModeCanvas& dw)
{
    if (boundary_tools_menu_hook) {
        boundary_tools_menu_hook(&menu);
        delete &menu;
        return;
    }
    menu.setAttribute(Qt::WA_DeleteOnClose);
    menu.popup(dw.widget().mapToGlobal(pos));
}

namespace {

using canvas_tool::status;
using canvas_tool::tr3;

// The returned function holds a reference to the canvas and must not outlive it. It builds the
// scene state anew for each point, so it follows the current view, and gives no position while
// that state is invalid.
ToScreenFn screen_of(ModeCanvas& dw)
{
    return [&dw](const Point& p) -> std::optional<QPointF> {
        const SceneState s = dw._build_scene_state();
        if (!s.valid)
            return std::nullopt;
        return s.to_screen_point(p);
    };
}

// Used by the scope pick menu whatever the theme, unlike the capture menu, which follows it.
const char* LIGHT_MENU_STYLE =
    "QMenu { background-color: #FFFFFF; color: #000000; border: 1px solid #CCCCCC; }"
    "QMenu::item { padding: 6px 20px; }"
    "QMenu::item:selected { background-color: #E1E1E1; }";

// The border colour also draws the separators. All five values go into one arg() call, so the
// placeholders are replaced in a single pass.
QString themed_menu_style(bool dark)
{
    const char* bg = dark ? "#2B2B2B" : "#FFFFFF";
    const char* fg = dark ? "#FFFFFF" : "#000000";
    const char* border = dark ? "#555555" : "#CCCCCC";
    const char* sel = dark ? "#404040" : "#E1E1E1";
    const char* dis = dark ? "#888888" : "#999999";
    return QStringLiteral("QMenu { background-color: %1; color: %2; border: 1px solid %3; }"
                          "QMenu::item { padding: 6px 20px; }"
                          "QMenu::item:selected { background-color: %4; }"
                          "QMenu::item:disabled { color: %5; }"
                          "QMenu::separator { height: 1px; background: %3; margin: 4px; }")
        .arg(QLatin1String(bg), QLatin1String(fg), QLatin1String(border), QLatin1String(sel), QLatin1String(dis));
}

// Run-time state of the scope pick that the canvas does not hold itself.
class PickState : public QObject {
public:
    // The canvas is the parent and frees this object with itself. The name is what pick_state()
    // searches for, so the two strings must stay the same.
    explicit PickState(QWidget* canvas) : QObject(canvas) { setObjectName(QStringLiteral("_tin_pick_state")); }
    // Whole selections, each saved just before a click changed it; the latest is at the back.
    std::vector<std::set<int>> undo_stack;
    // The shortcuts belong to the host window, which may delete them first; the guarded pointers
    // then read as null.
    std::vector<QPointer<QShortcut>> shortcuts;
    // Called in place of the result callback when a pick ends without handing over its result.
    std::function<void()> on_abandoned;
};

// Finds the state among the direct children of the canvas or creates it on first use, so callers
// need no null check and one canvas keeps one state across picks.
PickState& pick_state(ModeCanvas& dw)
{
    if (auto* s = dw.widget().findChild<PickState*>(QStringLiteral("_tin_pick_state"), Qt::FindDirectChildrenOnly))
        return *s;
    return *new PickState(&dw.widget());
}

// The shortcuts act across the whole application: any left behind would go on catching Enter and
// Esc after the pick.
void clear_pick_shortcuts(ModeCanvas& dw)
{
    PickState& st = pick_state(dw);
    for (auto& s : st.shortcuts)
        if (s)
            delete s.data();
    st.shortcuts.clear();
}

// Reads the size of the current selection, so it has to be called after the change it reports.
// Without a workbench there is no language to ask for and the Russian text is shown.
void pick_count_status(ModeCanvas& dw)
{
    const int n = static_cast<int>(dw.tools().get<TinBuildScopePickTool>().tin_build_contour_pick_selected.size());
    status(dw, dw.workbench() ? dw.workbench()->tr(
                                      QStringLiteral("Выбрано контуров для TIN: %1. ПКМ — меню, Enter — завершить.").arg(n),
                                      QStringLiteral("Contours selected for TIN: %1. RMB — menu, Enter — finish.").arg(n),
                                      QStringLiteral("已選 TIN 輪廓：%1。右鍵 — 菜單，Enter — 完成。").arg(n))
                                : QStringLiteral("Выбрано контуров для TIN: %1. ПКМ — меню, Enter — завершить.").arg(n));
}

} // namespace

int find_nearest_contour_index(ModeCanvas& dw, const QPoint& screen_pos)
{
    if (dw.project().completed_contours.empty() || !dw.workbench() || dw.project().points.empty())
        return -1;
    return nearest_boundary_index(dw.project().completed_contours.vec(), QPointF(screen_pos), screen_of(dw), 15.0);
}

// ---- manual capture ------------------------------------------------------------------

void enter_contour_selection_mode(ModeCanvas& dw)
{
    canvas_tool::enter(dw, ToolId::contour_selection,
                       QStringLiteral("Режим выбора контура: щелкните левой кнопкой мыши для выбора точек, правой - "
                                      "для завершения"));
    dw.tools().get<BoundaryCaptureTool>().selected_contour_points.clear();
}

void exit_contour_selection_mode(ModeCanvas& dw)
{
    dw.tools().get<BoundaryCaptureTool>().selected_contour_points.clear();
    canvas_tool::leave(dw, ToolId::contour_selection, QStringLiteral("Режим выбора контура завершен"));
}

void close_contour(ModeCanvas& dw)
{
    if (dw.tools().get<BoundaryCaptureTool>().selected_contour_points.size() < 3 || !dw.workbench())
        return;
    SurfaceHost& mw = *canvas_tool::surface_host_of(dw);
    std::vector<PointPtr> picks = dw.tools().get<BoundaryCaptureTool>().selected_contour_points;
    const bool applied = mw.execute_command(std::make_unique<CreateContourCommand>(&mw, picks));
    dw.tools().get<BoundaryCaptureTool>().selected_contour_points.clear();
    dw.tools().stop(ToolId::contour_selection);
    dw._update_hardware_cursor_for_modes();
    if (applied) {
        status(dw, QStringLiteral("Контур завершен"));
        set_last_tool_command(mw, mw.tr("Создать контур поверхности вручную", "Create boundary manually", "手動創建邊界"),
                              ToolId::contour_selection);
    }
    dw.update();
}

void remove_last_point(ModeCanvas& dw)
{
    if (dw.tools().get<BoundaryCaptureTool>().selected_contour_points.empty())
        return;
    const PointPtr p = dw.tools().get<BoundaryCaptureTool>().selected_contour_points.back();
    dw.tools().get<BoundaryCaptureTool>().selected_contour_points.pop_back();
    status(dw, QStringLiteral("Точка %1 удалена. Выбрано точек: %2")
                   .arg(p ? p->name : QString(), QString::number(dw.tools().get<BoundaryCaptureTool>().selected_contour_points.size())));
    dw.update();
}

void _press_contour_selection_mode(ModeCanvas& dw, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const auto hit = dw.find_nearest_point(event->pos());
    if (!hit || !hit->point)
        return;
    auto& picks = dw.tools().get<BoundaryCaptureTool>().selected_contour_points;
    if (picks.size() >= 3 && picks.front().get() == hit->point.get()) {
        close_contour(dw);
        return;
    }
    const bool picked = std::any_of(picks.begin(), picks.end(), [&](const PointPtr& p) { return p.get() == hit->point.get(); });
    if (picked)
        return;
    picks.push_back(hit->point);
    dw.update();
    status(dw, QStringLiteral("Выбрано точек контура: %1").arg(picks.size()));
}

void show_contour_context_menu(ModeCanvas& dw, const QPoint& pos)
{
    QMenu& menu = *new QMenu(&dw.widget());
    const bool dark = dw.workbench() && dw.workbench()->is_dark_theme();
    menu.setStyleSheet(themed_menu_style(dark));
    QAction* undo = menu.addAction(tr3(dw, "Отменить", "Undo", "撤銷"));
    undo->setEnabled(!dw.tools().get<BoundaryCaptureTool>().selected_contour_points.empty());
    QObject::connect(undo, &QAction::triggered, &dw.widget(), [&dw] { remove_last_point(dw); });
    menu.addAction(tr3(dw, "Продолжить", "Continue", "繼續"));
    menu.addSeparator();
    QAction* exit = menu.addAction(tr3(dw, "Выйти", "Exit", "退出"));
    QObject::connect(exit, &QAction::triggered, &dw.widget(), [&dw] { exit_contour_selection_mode(dw); });
    popup_boundary_tools_menu(menu, pos, dw);
}

// ---- delete mode ---------------------------------------------------------------------

void start_delete_contour_mode(ModeCanvas& dw)
{
    canvas_tool::enter(dw, ToolId::delete_contour,
                       QStringLiteral("Выберите контуры для удаления (ЛКМ), ПКМ — меню"));
    dw.tools().get<DeleteBoundaryTool>().selected_contours_for_delete.clear();
}

void stop_delete_contour_mode(ModeCanvas& dw)
{
    dw.tools().get<DeleteBoundaryTool>().selected_contours_for_delete.clear();
    canvas_tool::leave(dw, ToolId::delete_contour);
}

void _press_delete_contour_mode(ModeCanvas& dw, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dw.workbench() || dw.project().points.empty())
        return;
    const int i = find_nearest_contour_index(dw, event->pos());
    if (i < 0)
        return;
    const SurfaceBoundary& b = dw.project().completed_contours[static_cast<std::size_t>(i)];
    if (find_boundary(dw.tools().get<DeleteBoundaryTool>().selected_contours_for_delete, b) >= 0)
        return;
    dw.tools().get<DeleteBoundaryTool>().selected_contours_for_delete.push_back(b);
    status(dw, QStringLiteral("Выбрано контуров для удаления: %1").arg(dw.tools().get<DeleteBoundaryTool>().selected_contours_for_delete.size()));
    dw.update();
}

void delete_selected_contours(ModeCanvas& dw)
{
    if (dw.tools().get<DeleteBoundaryTool>().selected_contours_for_delete.empty() || !dw.workbench())
        return;
    SurfaceHost& mw = *canvas_tool::surface_host_of(dw);
    const std::vector<SurfaceBoundary> picks = dw.tools().get<DeleteBoundaryTool>().selected_contours_for_delete;
    auto cmd = std::make_unique<DeleteSelectedContoursCommand>(&mw, picks);
    const DeleteSelectedContoursCommand* raw = cmd.get();
    const bool recorded = mw.execute_command(std::move(cmd));
    // A refused TIN removal (or a failure) keeps its own message; the count would read
    // as success. The command lives on in the undo stack when it was recorded.
    const bool refused = !recorded || raw->tin_refused;
    set_last_tool_command(mw, mw.tr("Удалить контур", "Delete boundary", "刪除邊界"), ToolId::delete_contour);
    dw.refresh_view();
    const QString refusal = refused ? mw.status_text() : QString();
    stop_delete_contour_mode(dw);
    if (refused)
        mw.show_status(refusal, 8000);
    else
        status(dw, QStringLiteral("Удалено контуров: %1").arg(picks.size()));
}

void show_delete_contour_context_menu(ModeCanvas& dw, const QPoint& pos)
{
    QMenu& menu = *new QMenu(&dw.widget());
    const bool any = !dw.tools().get<DeleteBoundaryTool>().selected_contours_for_delete.empty();
    QAction* undo = menu.addAction(tr3(dw, "Отменить последний выбор", "Undo last selection", "撤銷上次選擇"));
    undo->setEnabled(any);
    QObject::connect(undo, &QAction::triggered, &dw.widget(), [&dw] {
        if (!dw.tools().get<DeleteBoundaryTool>().selected_contours_for_delete.empty())
            dw.tools().get<DeleteBoundaryTool>().selected_contours_for_delete.pop_back();
        dw.update();
    });
    menu.addAction(tr3(dw, "Продолжить выбор", "Continue selection", "繼續選擇"));
    menu.addSeparator();
    QAction* del = menu.addAction(tr3(dw, "Удалить выбранные контуры", "Delete selected contours", "刪除所選邊界"));
    del->setEnabled(any);
    QObject::connect(del, &QAction::triggered, &dw.widget(), [&dw] { delete_selected_contours(dw); });
    QAction* exit = menu.addAction(tr3(dw, "Выйти из режима", "Exit mode", "退出模式"));
    QObject::connect(exit, &QAction::triggered, &dw.widget(), [&dw] { stop_delete_contour_mode(dw); });
    popup_boundary_tools_menu(menu, pos, dw);
}

// ---- scope pick ----------------------------------------------------------------------

void start_tin_build_contour_pick(Workbench& mw, const std::vector<int>& initial, PickDoneFn on_done,
                                  std::function<void()> on_abandoned)
{
    ModeCanvas* dw = mode_canvas(mw);
    if (!dw) {
        if (on_done)
            on_done(initial);
        return;
    }
    enter_tin_build_contour_pick_mode(*dw, initial, std::move(on_done), std::move(on_abandoned));
    try {
        if (QWidget* shell = mw.dialog_parent()) {
            shell->activateWindow();
            shell->raise();
        }
        dw->widget().raise();
        dw->widget().setFocus();
    } catch (...) {
    }
    status(*dw, mw.tr("Выбор контуров для TIN: ЛКМ — контур(ы), ПКМ — меню, Enter — завершить.",
                       "TIN contour pick: LMB — contour(s), RMB — menu, Enter — finish.",
                       "TIN 輪廓：左鍵 — 輪廓，右鍵 — 菜單，Enter — 完成。"));
}

void enter_tin_build_contour_pick_mode(ModeCanvas& dw, const std::vector<int>& initial, PickDoneFn on_done,
                                       std::function<void()> on_abandoned)
{
    dw._deactivate_all_modes();
    dw.tools().start(ToolId::tin_build_contour_pick);
    dw.tools().get<TinBuildScopePickTool>().tin_build_contour_pick_selected = std::set<int>(initial.begin(), initial.end());
    PickState& st = pick_state(dw);
    st.undo_stack.clear();
    st.on_abandoned = std::move(on_abandoned);
    dw.tools().get<TinBuildScopePickTool>()._tin_build_contour_pick_done = std::move(on_done);
    dw.widget().setMouseTracking(true);
    dw._update_hardware_cursor_for_modes();
    dw.widget().grabMouse();
    clear_pick_shortcuts(dw);
    if (QWidget* host = dw.workbench() ? dw.workbench()->dialog_parent() : dw.widget().window()) {
        for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)}) {
            auto* sc = new QShortcut(QKeySequence(key), host);
            sc->setContext(Qt::ApplicationShortcut);
            QObject::connect(sc, &QShortcut::activated, &dw.widget(), [&dw] { exit_tin_build_contour_pick_mode(dw, true); });
            st.shortcuts.emplace_back(sc);
        }
    }
    dw.widget().setFocus();
    dw.update();
}

void exit_tin_build_contour_pick_mode(ModeCanvas& dw, bool invoke_callback)
{
    if (!dw.tools().is(ToolId::tin_build_contour_pick))
        return;
    dw.tools().stop(ToolId::tin_build_contour_pick);
    const std::vector<int> result(dw.tools().get<TinBuildScopePickTool>().tin_build_contour_pick_selected.begin(), dw.tools().get<TinBuildScopePickTool>().tin_build_contour_pick_selected.end());
    dw.tools().get<TinBuildScopePickTool>().tin_build_contour_pick_selected.clear();
    PickState& st = pick_state(dw);
    st.undo_stack.clear();
    PickDoneFn done = std::move(dw.tools().get<TinBuildScopePickTool>()._tin_build_contour_pick_done);
    dw.tools().get<TinBuildScopePickTool>()._tin_build_contour_pick_done = nullptr;
    std::function<void()> abandoned = std::move(st.on_abandoned);
    st.on_abandoned = nullptr;
    clear_pick_shortcuts(dw);
    if (QWidget::mouseGrabber() == &dw.widget())
        dw.widget().releaseMouse();
    dw._update_hardware_cursor_for_modes();
    dw.update();
    // Results go out on the next turn of the event loop, after the mode has ended. A pick
    // stopped by another mode, New or Close hands no result back: its dialog is told so
    // and rejects itself, and the build that waits for it ends as cancelled.
    if (invoke_callback && done)
        QTimer::singleShot(0, &dw.widget(), [done, result] { done(result); });
    else if (abandoned)
        QTimer::singleShot(0, &dw.widget(), [abandoned] { abandoned(); });
}

std::vector<int> find_contour_indices_at_screen(ModeCanvas& dw, const QPoint& screen_pos)
{
    const auto& bs = dw.project().completed_contours.vec();
    if (bs.empty())
        return {};
    if (std::optional<QPointF> en = dw._screen_to_world_east_north(QPointF(screen_pos))) {
        std::vector<std::pair<double, int>> hits;
        for (std::size_t i = 0; i < bs.size(); ++i)
            if (point_in_contour(en->x(), en->y(), bs[i]))
                hits.emplace_back(boundary_plan_area(bs[i]), static_cast<int>(i));
        if (!hits.empty()) {
            std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            std::vector<int> out;
            for (const auto& h : hits)
                out.push_back(h.second);
            return out;
        }
    }
    const SceneState s = dw._build_scene_state();
    if (!s.valid)
        return {};
    const auto d = boundary_screen_distances(bs, QPointF(screen_pos),
                                             [&s](const Point& p) { return std::optional<QPointF>(s.to_screen_point(p)); });
    std::optional<double> best;
    for (const auto& v : d)
        if (v && (!best || *v < *best))
            best = v;
    if (!best || *best > boundary_pick_radius(15.0))
        return {};
    const double limit = *best + std::max(3.0, 0.15 * *best);
    std::vector<int> out;
    for (std::size_t i = 0; i < d.size(); ++i)
        if (d[i] && *d[i] <= limit)
            out.push_back(static_cast<int>(i));
    return out;
}

bool can_undo_tin_build_contour_pick(ModeCanvas& dw) {
    return !pick_state(dw).undo_stack.empty();
}

bool undo_tin_build_contour_pick(ModeCanvas& dw)
{
    PickState& st = pick_state(dw);
    if (st.undo_stack.empty())
        return false;
    dw.tools().get<TinBuildScopePickTool>().tin_build_contour_pick_selected = st.undo_stack.back();
    st.undo_stack.pop_back();
    dw.update();
    pick_count_status(dw);
    return true;
}

bool handle_tin_build_contour_pick_mouse_press(ModeCanvas& dw, QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const std::vector<int> found = find_contour_indices_at_screen(dw, event->pos());
        if (found.empty()) {
            status(dw,
                   tr3(dw, "Контур не найден. Щёлкните внутри нужного контура.",
                       "Contour not found. Click inside the desired contour.", "未找到輪廓。請在所需輪廓內部點擊。"),
                   2000);
            return true;
        }
        auto& sel = dw.tools().get<TinBuildScopePickTool>().tin_build_contour_pick_selected;
        pick_state(dw).undo_stack.push_back(sel);
        const bool all_selected = std::all_of(found.begin(), found.end(), [&](int i) { return sel.count(i) > 0; });
        for (int i : found) {
            if (all_selected)
                sel.erase(i);
            else
                sel.insert(i);
        }
        dw.update();
        if (found.size() > 1) {
            QStringList nums;
            for (int i : found)
                nums << QString::number(i + 1);
            const QString list = nums.join(QStringLiteral(", "));
            const int n = static_cast<int>(sel.size());
            SurfaceHost* mw = canvas_tool::surface_host_of(dw);
            const QString ru = QStringLiteral("Контуры %1: %2. Всего выбрано: %3. ПКМ — меню, Enter — завершить.")
                                   .arg(list, all_selected ? QStringLiteral("сняты") : QStringLiteral("выбраны"))
                                   .arg(n);
            const QString en = QStringLiteral("Contours %1: %2. Total selected: %3. RMB — menu, Enter — finish.")
                                   .arg(list, all_selected ? QStringLiteral("deselected") : QStringLiteral("selected"))
                                   .arg(n);
            const QString zh = QStringLiteral("輪廓 %1：%2。共 %3 個。右鍵 — 菜單，Enter — 完成。")
                                   .arg(list, all_selected ? QStringLiteral("已取消") : QStringLiteral("已選"))
                                   .arg(n);
            status(dw, mw ? mw->tr(ru, en, zh) : ru);
        } else {
            pick_count_status(dw);
        }
        return true;
    }
    if (event->button() == Qt::MiddleButton) {
        dw._start_pan(event->pos());
        return true;
    }
    if (event->button() == Qt::RightButton) {
        show_tin_build_contour_pick_context_menu(dw, event->pos());
        return true;
    }
    return false;
}

void show_tin_build_contour_pick_context_menu(ModeCanvas& dw, const QPoint& pos)
{
    QMenu& menu = *new QMenu(&dw.widget());
    menu.setStyleSheet(QString::fromLatin1(LIGHT_MENU_STYLE));
    QAction* undo = menu.addAction(tr3(dw, "Отменить последний выбор", "Undo last selection", "撤銷上次選擇"));
    undo->setEnabled(can_undo_tin_build_contour_pick(dw));
    QObject::connect(undo, &QAction::triggered, &dw.widget(), [&dw] { undo_tin_build_contour_pick(dw); });
    menu.addAction(tr3(dw, "Продолжить выбор", "Continue selection", "繼續選擇"));
    QAction* finish = menu.addAction(tr3(dw, "Завершить", "Finish", "完成"));
    QObject::connect(finish, &QAction::triggered, &dw.widget(), [&dw] { exit_tin_build_contour_pick_mode(dw, true); });
    popup_boundary_tools_menu(menu, pos, dw);
}
