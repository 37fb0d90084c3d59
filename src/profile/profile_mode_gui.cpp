/*
 * Runs the two-stage pick of a profile line on the canvas. A start function turns the tool on at
 * "select_line" or, when the line is already known, at "select_start"; left presses then go to the
 * picker of the current stage. The stage, the line with its flags and the chosen element live in
 * the ProfileTool of the canvas's tool registry, and the helpers fetch them from there. A
 * successful second pick hands copies of the line to the profile settings and ends the mode, which
 * clears that state.
 */
#include "profile/profile_mode_gui.h"
#include "profile/profile_tool.h"

#include "app/menu_texts.h"
#include "canvas/mode_canvas.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "input/tools/drawing_tools_gui.h"
#include "model/element_keys.h"
#include "profile/profile_selection.h"
#include "surface/main_window_surface_host.h"

#include <QMenu>
#include <QMouseEvent>

namespace dt = drawing_tools;

namespace {

const Tr3 kPromptSelectLine{"Профиль: выберите линию/полилинию (ЛКМ), затем ПК0 (клик по линии). ПКМ — выход.",
                            "Profile: select a line/polyline (LMB), then pick PK0 (click on the line). RMB — exit.",
                            "縱斷面：選擇線/多段線（左鍵），然後選擇 PK0（在線上點擊）。右鍵退出。"};
const Tr3 kPromptLoaded{"Линия загружена. Выберите начальную точку профиля (ПК0) кликом по линии.",
                        "Line loaded. Click the start point of the profile (PK0) on the line.",
                        "線已載入。請在該線上點擊縱斷面起點（PK0）。"};
const Tr3 kLineSelected{"Линия выбрана. Выберите начальную точку профиля (ПК0) кликом по линии.",
                        "Line selected. Click the start point of the profile (PK0) on the line.",
                        "已選擇線。請在該線上點擊縱斷面起點（PK0）。"};
const Tr3 kExitMode{"Выйти из режима", "Exit mode", "退出模式"};

// Shared entry of both start functions. Deactivation comes first, since a later one could end the
// mode just started. The click and element of an earlier run are reset, so starting again while
// the mode is active begins afresh.
void enter_profile_mode(ModeCanvas& w, const char* stage, std::vector<QPointF> line, std::vector<bool> flags,
                        const Tr3& prompt)
{
    w._deactivate_all_modes();
    w.tools().start(ToolId::profile);
    w.tools().get<ProfileTool>().profile_start_click_world.reset();
    w.tools().get<ProfileTool>().profile_selected_element.reset();
    w.tools().get<ProfileTool>().profile_stage = QString::fromLatin1(stage);
    w.tools().get<ProfileTool>().profile_polyline_points = std::move(line);
    w.tools().get<ProfileTool>().profile_original_flags = std::move(flags);
    w._update_hardware_cursor_for_modes();
    dt::status(w.canvas(), prompt);
    w.update();
}

bool at_stage(ModeCanvas& w, const char* stage)
{
    // An unset stage matches nothing, so presses that arrive after the mode has stopped are
    // ignored.
    return w.tools().get<ProfileTool>().profile_stage && *w.tools().get<ProfileTool>().profile_stage == QLatin1String(stage);
}

void pick_profile_line(ModeCanvas& w, const QPoint& pos)
{
    // A miss leaves the stage, prompt and stored line as they are, and the user can simply click
    // again.
    std::optional<PickedLine> picked = pick_line_element(w.canvas(), pos);
    if (!picked)
        return;
    w.tools().get<ProfileTool>().profile_selected_element = picked->element;
    w.tools().get<ProfileTool>().profile_polyline_points = std::move(picked->line.points);
    w.tools().get<ProfileTool>().profile_original_flags = std::move(picked->line.flags);
    // The next press reads the stored line, so the line and flags must be in place by the time the
    // stage says "select_start".
    w.tools().get<ProfileTool>().profile_stage = QStringLiteral("select_start");
    dt::status(w.canvas(), kLineSelected);
    w.update();
}

void pick_profile_start(ModeCanvas& w, const QPoint& pos)
{
    const std::optional<QPointF> press = w._screen_to_world_east_north(QPointF(pos));
    if (!press)
        return; // no survey points: no ground position
    // The press selects an end of the line, not the spot clicked: on (0,0), (10,0), (100,0) a
    // press at (12,1) gives (0,0).
    const std::optional<QPointF> pk0 = profile_start_vertex(w.tools().get<ProfileTool>().profile_polyline_points, *press);
    if (!pk0)
        return;
    w.tools().get<ProfileTool>().profile_start_click_world = *pk0;
    // Copies, so the hand-over doesn't depend on the tool's own vectors, which stop_profile_mode
    // clears.
    const std::vector<QPointF> line = w.tools().get<ProfileTool>().profile_polyline_points;
    const std::vector<bool> flags = w.tools().get<ProfileTool>().profile_original_flags;
    if (w.parent_window()) {
        // An exception while the settings open ends here, so that the mode is still stopped below.
        try {
            surface_host(*w.parent_window()).open_profile_settings(line, flags, *pk0);
        } catch (...) {
        }
    }
    stop_profile_mode(w.canvas());
}

} // namespace

std::optional<PickedLine> pick_line_element(DrawingWidget& w_canvas, const QPoint& pos)
{
    ModeCanvas& w = mode_canvas(w_canvas);
    const DrawElementPtr e = _find_nearest_draw_element(w.canvas(), pos);
    if (!e)
        return std::nullopt;
    std::optional<ProfileLine> line = profile_line_of_element(*e);
    if (!line || line->points.size() < 2)
        return std::nullopt;
    return PickedLine{e, std::move(*line)};
}

void start_profile_select_line_mode(DrawingWidget& w_canvas)
{
    ModeCanvas& w = mode_canvas(w_canvas);
    enter_profile_mode(w, "select_line", {}, {}, kPromptSelectLine);
}

void start_profile_with_polyline(DrawingWidget& w_canvas, const std::vector<QPointF>& polyline_points,
                                 const std::vector<bool>& original_flags)
{
    ModeCanvas& w = mode_canvas(w_canvas);
    enter_profile_mode(w, "select_start", polyline_points, original_flags, kPromptLoaded);
}

// Reached after a finished pick and from the context menu. With the stage reset, at_stage fails
// for both names, and the empty status text replaces the prompt.
void stop_profile_mode(DrawingWidget& w_canvas)
{
    ModeCanvas& w = mode_canvas(w_canvas);
    w.tools().stop(ToolId::profile);
    w.tools().get<ProfileTool>().profile_stage.reset();
    w.tools().get<ProfileTool>().profile_selected_element.reset();
    w.tools().get<ProfileTool>().profile_polyline_points.clear();
    w.tools().get<ProfileTool>().profile_original_flags.clear();
    w.tools().get<ProfileTool>().profile_start_click_world.reset();
    w._update_hardware_cursor_for_modes();
    dt::status(w.canvas(), QString());
    w.update();
}

void _press_profile_mode_active(DrawingWidget& w_canvas, QMouseEvent* event)
{
    ModeCanvas& w = mode_canvas(w_canvas);
    if (event->button() != Qt::LeftButton)
        return;
    // The else matters: pick_profile_line moves the stage on to "select_start", and a second plain
    // if would take the same click as PK0 too.
    if (at_stage(w, "select_line"))
        pick_profile_line(w, event->pos());
    else if (at_stage(w, "select_start"))
        pick_profile_start(w, event->pos());
}

void show_profile_context_menu(DrawingWidget& w_canvas, const QPoint& pos)
{
    ModeCanvas& w = mode_canvas(w_canvas);
    QMenu* menu = dt::new_menu(w.canvas());
    menu->setStyleSheet(QStringLiteral("QMenu { background-color: #FFFFFF; color: #000000; border: 1px solid #CCCCCC; }"
                                       "QMenu::item { padding: 6px 20px; }"
                                       "QMenu::item:selected { background-color: #D1D1D1; color: #000000; }"));
    // The menu item may fire after this function has returned, so the lambda captures the canvas
    // pointer by value; the canvas must outlive the menu.
    ModeCanvas* cw = &w;
    dt::add_item(menu, w.canvas(), kExitMode, [cw] { stop_profile_mode(cw->canvas()); });
    dt::popup(menu, w.canvas(), pos);
}
