/*
 * Runs the two-stage picking of a profile line and its start. Entering the mode sets the stage,
 * line and flags together; a left press at "select_line" fixes the line and moves on to
 * "select_start", where the next press settles PK0, passes everything to the workbench and stops
 * the mode. The hover preview and the picked line share the same two vectors, so the stage alone
 * tells whether the line is still provisional.
 */
#include "profile/profile_tool.h"

#include "app/menu_texts.h"
#include "app/workbench.h"
#include "profile/profile_selection.h"

#include <QMouseEvent>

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

} // namespace

std::optional<PickedLine> pick_line_element(CanvasToolView& view, const QPoint& pos)
{
    const DrawElementPtr e = view.draw_element_at(pos);
    if (!e)
        return std::nullopt;
    std::optional<ProfileLine> line = profile_line_of_element(*e);
    // An element that yields no line, or one of fewer than two points, counts as a miss, so
    // callers can rely on a first and a last point.
    if (!line || line->points.size() < 2)
        return std::nullopt;
    return PickedLine{e, std::move(*line)};
}

// Both ways into the mode pass through here, so the start point and element of an earlier run are
// dropped before the new stage counts. A loaded line therefore has no selected element.
void ProfileTool::enter(const char* stage, std::vector<QPointF> line, std::vector<bool> flags, const Tr3& prompt)
{
    begin_tool_mode(
        view(), ToolId::profile,
        [&] {
            profile_start_click_world.reset();
            profile_selected_element.reset();
            profile_stage = QString::fromLatin1(stage);
            profile_polyline_points = std::move(line);
            profile_original_flags = std::move(flags);
        },
        [&] { status(prompt); });
}

void ProfileTool::start_select_line() { enter("select_line", {}, {}, kPromptSelectLine); }

void ProfileTool::start_with_polyline(const std::vector<QPointF>& polyline_points,
                                      const std::vector<bool>& original_flags)
{
    enter("select_start", polyline_points, original_flags, kPromptLoaded);
}

void ProfileTool::stop()
{
    end_tool_mode(view(), workbench(), [this] {
        view().deactivate_tool(ToolId::profile);
        profile_stage.reset();
        profile_selected_element.reset();
        profile_polyline_points.clear();
        profile_original_flags.clear();
        profile_start_click_world.reset();
    });
}

bool ProfileTool::press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return false;
    if (at_stage("select_line"))
        pick_line(event.pos());
    else if (at_stage("select_start"))
        pick_start(event.pos());
    // A left press is consumed even when it hits nothing; the stage then stays as it was and the
    // user can press again.
    return true;
}

void ProfileTool::hover(const QPoint& pos)
{
    if (!at_stage("select_line"))
        return;
    const DrawElementPtr e = view().draw_element_at(pos);
    if (!e)
        return;
    if (std::optional<ProfileLine> line = profile_line_of_element(*e)) {
        profile_polyline_points = std::move(line->points);
        profile_original_flags = std::move(line->flags);
    }
}

bool ProfileTool::at_stage(const char* stage) const
{
    // Without a stage this is false for every name, which keeps hover and press from changing
    // anything outside the mode.
    return profile_stage && *profile_stage == QLatin1String(stage);
}

void ProfileTool::pick_line(const QPoint& pos)
{
    std::optional<PickedLine> picked = pick_line_element(view(), pos);
    if (!picked)
        return;
    // The line is taken afresh from the pressed element, replacing whatever hover last previewed.
    profile_selected_element = picked->element;
    profile_polyline_points = std::move(picked->line.points);
    profile_original_flags = std::move(picked->line.flags);
    profile_stage = QStringLiteral("select_start");
    status(kLineSelected);
    view().repaint();
}

void ProfileTool::pick_start(const QPoint& pos)
{
    const std::optional<QPointF> press = view().free_world(pos);
    if (!press)
        return; // no survey points: no ground position
    const std::optional<QPointF> pk0 = profile_start_vertex(profile_polyline_points, *press);
    if (!pk0)
        return;
    // The vertex that was found is kept and passed on, not the pressed position.
    profile_start_click_world = *pk0;
    // Copies, because stop() clears both members; the call keeps its data even if the mode ends
    // while it runs.
    const std::vector<QPointF> line = profile_polyline_points;
    const std::vector<bool> flags = profile_original_flags;
    if (Workbench* wb = workbench()) {
        try {
            wb->open_profile_settings(line, flags, *pk0);
        } catch (...) {
        }
    }
    stop();
}
