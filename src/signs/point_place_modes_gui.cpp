// The eight point-sign place modes of the canvas and the run handlers that start them:
// one place tool per canvas, started for a catalog row through the mode switch.
#include "signs/point_place_modes_gui.h"
#include "transform/transform_tools.h"

#include "app/language.h"
#include "app/repeat_tool.h"
#include "app/workbench.h"
#include "canvas/mode_canvas.h"
#include "input/canvas_input_state.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "input/tool_start_gui.h"
#include "project/project.h"
#include "selection/selection.h"
#include "signs/point_place.h"
#include "signs/point_sign_painter.h"
#include "signs/point_sign_scene.h"

#include <QEvent>
#include <QMouseEvent>
#include <QStatusBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The tool of each family's place mode.
ToolId mode_flag(PointFamily f)
{
    // The macro pastes each family's name in front of _place, so PointFamily::roads gives
    // ToolId::roads_place. A new family therefore needs a matching ToolId as well as its entry in
    // the family list.
    switch (f) {
#define TSK_FLAG(tag) \
    case PointFamily::tag: return ToolId::tag##_place;
        TESKAR_POINT_FAMILIES(TSK_FLAG)
#undef TSK_FLAG
    }
    // Reached only for a value that no case covers; the function must still return some tool.
    return ToolId::geodetic_place;
}

PointPlaceTool& tool_of(ModeCanvas& w) { return w.tools().get<PointPlaceTool>(); }

// Ends one family's mode and forgets its row, but leaves the status text as it is.
void stop_family(ModeCanvas& w, PointFamily f)
{
    PointPlaceTool& t = tool_of(w);
    w.tools().stop(mode_flag(f));
    t.mode_symbol_id(f) = std::nullopt;
    // The canvas has one place tool for all eight families. It is ended only when it currently
    // serves this family, so stopping the roads mode does not disarm a tool begun for trees.
    if (t.family() == f)
        t.end();
    w.widget().setCursor(Qt::BlankCursor);
    w.update();
}

// Leaves the mode as a stop does and also clears the prompt that launch_place put in the status
// line. Without a workbench there is no status line to clear.
void exit_family(ModeCanvas& w, PointFamily f)
{
    stop_family(w, f);
    if (w.workbench())
        w.workbench()->show_status(QString());
}

void press_family(ModeCanvas& w, PointFamily f, QMouseEvent* e)
{
    // A double click arrives as a further press: it places nothing more.
    if (!e || e->type() == QEvent::MouseButtonDblClick || e->button() != Qt::LeftButton)
        return;
    PointPlaceTool& t = tool_of(w);
    // A press counts only while this family's mode is on and a row is remembered for it; the
    // dereference below relies on the second check.
    if (!w.tools().is(mode_flag(f)) || !t.mode_symbol_id(f))
        return;
    // Read again at each press, so a changed snap distance applies from the next click.
    t.snap_distance = w._input().snap_distance;
    // Arms the shared tool with this family's row before placing, whatever it held before. The
    // mode stays on whether or not a sign was placed, so further clicks can place more.
    t.begin(f, *t.mode_symbol_id(f));
    t.try_place_at(e->pos());
}

// Each language's text must keep the {name} marker, which launch_place replaces with the row's
// menu name.
const Tr3 kPlacePrompt{"Укажите точку съёмки для установки знака «{name}». ЛКМ — вставить, ПКМ — выйти.",
                       "Pick a survey point to place «{name}». LMB place, RMB exit.",
                       "選擇測點放置「{name}」。左鍵插入，右鍵退出。"};
const Tr3 kFreePlacePrompt{
    "Укажите положение знака «{name}». ЛКМ — вставить, при приближении к точке — прилипание. ПКМ — выйти.",
    "Pick a location for «{name}». LMB place; snaps to a survey point when close. RMB exit.",
    "指定「{name}」位置。左鍵插入，靠近測點時吸附。右鍵退出。"};

// Repeat starts the family's tool again with the same symbol (the family's symbols share
// the tool).
void launch_place(Workbench* w, PointFamily f, const QString& symbol_id)
{
    if (!w)
        return;
    // The row is looked up afresh on each run, and an id that is not in the catalog ends the
    // launch silently.
    const SignCatalogRow* row = find_sign_row(point_family_catalog(f), symbol_id);
    if (!row)
        return;
    if (!w->check_project_exists())
        return;
    // The checks come before the prompt, so a refused launch never asks the user to pick a place.
    if (refuse_sign_without_block(*w, *row))
        return;
    // Both conditions must hold for the free-place prompt: the trees family and a row marked
    // free_place.
    const Tr3& prompt = f == PointFamily::trees && row->free_place ? kFreePlacePrompt : kPlacePrompt;
    const QString language = w->settings().language;
    const QString text = choose_text(language, u(prompt.ru).replace(u("{name}"), row->menu_ru),
                                     u(prompt.en).replace(u("{name}"), row->menu_en),
                                     u(prompt.zh).replace(u("{name}"), row->menu_zh));
    w->show_status(text);
    try {
        ModeCanvas* canvas = mode_canvas(*w);
        if (!canvas)
            return;
        start_tool(*canvas, mode_flag(f), symbol_id);
        // Reached only once start_tool has returned: with no canvas, or when the start throws,
        // this launch is not recorded for repeating.
        set_last_tool_command(*w, choose_text(language, row->menu_ru, row->menu_en, row->menu_zh), mode_flag(f), true,
                              symbol_id);
    } catch (...) {
    }
}

} // namespace

void start_point_place_mode(ModeCanvas& w, PointFamily f, const QString& symbol_id)
{
    // Must come first: run later, it would also switch off the mode started below.
    w._deactivate_all_modes();
    w.tools().start(mode_flag(f));
    tool_of(w).mode_symbol_id(f) = symbol_id;
    // Arms the tool at once, so it is already active before the first press.
    tool_of(w).begin(f, symbol_id);
    w.widget().setCursor(Qt::BlankCursor);
    w.update();
}

SignRunHandlers point_place_run_handlers(PointFamily f)
{
    SignRunHandlers handlers;
    for (const SignCatalogRow& row : point_family_catalog(f)) {
        const QString id = row.symbol_id;
        // The handler keeps its own copies of the family and id, since it runs long after this
        // loop's variables are gone.
        handlers[id] = [f, id](Workbench* w) { launch_place(w, f, id); };
    }
    return handlers;
}

#define TSK_POINT_MODE(tag)                                                                          \
    void _press_##tag##_place_mode(ModeCanvas& w, QMouseEvent* e) { press_family(w, PointFamily::tag, e); } \
    void stop_##tag##_place_mode(ModeCanvas& w) { stop_family(w, PointFamily::tag); }           \
    void exit_##tag##_place_mode(ModeCanvas& w) { exit_family(w, PointFamily::tag); }
// Defines three functions per family; for hydro these are _press_hydro_place_mode,
// stop_hydro_place_mode and exit_hydro_place_mode.
TESKAR_POINT_FAMILIES(TSK_POINT_MODE)
#undef TSK_POINT_MODE

bool point_sign_preview_hides_selection(ModeCanvas& w)
{
    if (w.tools().is(ToolId::edit_mirror))
        return false;
    if (!w.tools().is(ToolId::edit_move) && !w.tools().is(ToolId::edit_copy) && !w.tools().is(ToolId::edit_rotate) && !w.tools().is(ToolId::edit_scale))
        return false;
    // True only while the transform waits for its target point; with no stage set, or at any other
    // stage, the selected signs stay visible where they are.
    return w.tools().get<TransformTool>().edit_move_stage && *w.tools().get<TransformTool>().edit_move_stage == QLatin1String("target_point");
}

std::vector<PointSignPlacement> point_signs_shown_in_place(ModeCanvas& w, PointFamily family)
{
    const ModelList<PointSignPlacement>& list = point_family_list(w.project(), family);
    if (!point_sign_preview_hides_selection(w))
        return list.vec();
    // Hidden records are matched by their index in the family's list, so the keys must be current
    // for that list. With four signs and keys for 1 and 3, signs 0 and 2 are returned in list
    // order.
    const std::vector<std::size_t> hidden =
        point_sign_indices_from_keys(point_family_tag(family), w.selection().selected_scene_object_keys);
    std::vector<PointSignPlacement> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (std::find(hidden.begin(), hidden.end(), i) == hidden.end())
            out.push_back(list[i]);
    return out;
}

void draw_point_sign_transform_previews(ModeCanvas& w, QPainter& painter, const SceneState& state, double angle,
                                        double k)
{
    // Uses the same test that hides the originals, so a preview never appears beside a sign still
    // shown in place. Both the base and the current point are needed to work out the shift.
    if (!w.workbench() || !point_sign_preview_hides_selection(w) || !w.tools().get<TransformTool>().edit_move_base_world ||
        !w.tools().get<TransformTool>().edit_move_current_world)
        return;
    const QPointF base = *w.tools().get<TransformTool>().edit_move_base_world, cur = *w.tools().get<TransformTool>().edit_move_current_world;
    // The test above let through only four tools, so what is neither scale, rotate nor copy is
    // move. These strings are the mode names preview_placement_for_transform understands.
    const QString mode = w.tools().is(ToolId::edit_scale) ? QStringLiteral("scale")
                         : w.tools().is(ToolId::edit_rotate) ? QStringLiteral("rotate")
                         : w.tools().is(ToolId::edit_copy) ? QStringLiteral("copy")
                                            : QStringLiteral("move");
    std::vector<PointSignPlacement> previews;
    for (PointFamily f : POINT_FAMILIES) {
        const ModelList<PointSignPlacement>& list = point_family_list(w.project(), f);
        // A key may name an index past the end of the list; it is skipped, not read.
        for (std::size_t i : point_sign_indices_from_keys(point_family_tag(f), w.selection().selected_scene_object_keys))
            if (i < list.size())
                previews.push_back(
                    preview_placement_for_transform(list[i], base.x(), base.y(), cur.x(), cur.y(), mode, angle, k));
    }
    // The previews of all families are gathered first and painted in one call, in family order.
    if (!previews.empty())
        paint_point_signs(painter, state, w.workbench()->is_dark_theme(), previews, w.project().survey_scale);
}
