/*
 * Turns one click in a symbol delete mode into at most one recorded deletion. A static table maps
 * each mode name to an ordered list of kinds and group names, which is expanded and then tried
 * kind by kind: the relief step gets first refusal, then the contour pick and the deletion by
 * index. A step that finds nothing, throws or is not recorded hands over to the next one, and the
 * first success calls the mode's stop function. A second table gives the tool flag and cursor with
 * which a mode starts and stops. The two tables are joined only by strings, the kind plus
 * "_delete_mode", so a kind's spelling must agree in both.
 */
#include "areas/area_delete_chains_gui.h"

#include "app/menu_texts.h"
#include "app/repeat_tool.h"
#include "app/workbench.h"
#include "areas/area_commands.h"
#include "areas/area_menus.h"
#include "areas/area_pick.h"
#include "areas/area_tool_states.h"
#include "areas/relief_delete_gui.h"
#include "canvas/mode_canvas.h"
#include "input/canvas_input_state.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "project/project.h"

#include <QMouseEvent>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <map>

namespace {

// The kinds whose areas the chains reach here; landslide and the relief kinds keep their
// own pickers (areas/relief_delete_gui.h).
bool area_kind_deletable(const QString& kind)
{
    // A kind missing from this list gets no list from list_of, so a chain step naming it passes
    // silently, without an error, unless the relief step has handled it first.
    static const QStringList kinds = {
        "forest", "sparse_forest", "forest_regrowth", "windfall", "clearcut", "forest_dxf", "bush_dxf",
        "herb_dxf", "garden_dxf", "aquatic_dxf", "surface_dxf", "grass", "tall_grass", "reed", "lawn",
        "garden", "bog", "bush", "stone", "gravel", "boulder", "talus"};
    return kinds.contains(kind);
}

// The fewest contour vertices with which a near miss on the outline still counts as a hit;
// pick_area_of_kind_at passes it on to the contour pick.
std::size_t min_edge_vertices(const QString& kind)
{
    static const QStringList three = {"lawn", "stone", "gravel", "boulder", "talus"};
    return three.contains(kind) ? 3 : 2;
}

// Decided by the suffix alone, so "surface_dxf" counts as a block family too, although the
// "blocks" group does not contain it.
bool is_block_family(const QString& kind) { return kind.endsWith(QLatin1String("_dxf")); }

// The single gate to a kind's records for both picking and deleting. Null means no workbench, a
// kind not deletable here, or a list name the project does not know; callers must test it before
// use.
ModelList<AreaSymbolRecord>* list_of(ModeCanvas& w, const QString& kind)
{
    if (!w.workbench() || !area_kind_deletable(kind))
        return nullptr;
    // The list name is built from the kind, for example "reed" gives "reed_areas", so kinds must
    // be spelled exactly as the list names are.
    return area_list_by_attr(w.project(), kind + QStringLiteral("_areas"));
}

// An empty result means that the name is no group, and area_delete_chain then takes it as a kind.
// A group must therefore have members, and must not share its name with a kind, which it would
// hide.
const QStringList& group_steps(const QString& group)
{
    // Members are kinds, not other groups: the expansion goes one level deep, and a group name
    // placed here would be tried as a kind. The order within a group is also the order of the
    // tries, so "forest_or_block" prefers a block forest to a plain one.
    static const std::map<QString, QStringList> groups = {
        {"blocks", {"aquatic_dxf", "garden_dxf", "herb_dxf", "bush_dxf", "forest_dxf"}},
        {"forest_or_block", {"forest_dxf", "forest"}},
        {"special",
         {"forest_dxf", "garden_dxf", "aquatic_dxf", "herb_dxf", "bush_dxf", "tall_grass", "reed", "sparse_forest",
          "garden", "bog"}},
    };
    static const QStringList none;
    const auto it = groups.find(group);
    return it == groups.end() ? none : it->second;
}

// The chains of the delete modes, in the order the press tries them.
const std::map<QString, QStringList>& chains()
{
    // Where areas overlap, the order of a row decides which one the click deletes. In
    // "grass_delete_mode" a windfall under the click goes before the grass there. "surface_dxf" is
    // reached only by the rows that name it, since no group includes it.
    static const std::map<QString, QStringList> table = {
        {"landslide_delete_mode", {"windfall", "clearcut", "blocks", "forest_regrowth", "landslide", "talus", "special"}},
        {"forest_delete_mode",
         {"windfall", "clearcut", "blocks", "forest_regrowth", "forest", "talus", "grass", "stone", "gravel", "boulder",
          "bush", "lawn", "landslide", "special"}},
        {"sparse_forest_delete_mode",
         {"windfall", "clearcut", "blocks", "forest_regrowth", "sparse_forest", "talus", "grass", "stone", "gravel",
          "boulder", "bush", "lawn", "landslide", "special"}},
        {"forest_regrowth_delete_mode",
         {"windfall", "clearcut", "forest_regrowth", "talus", "forest_or_block", "grass", "stone", "gravel", "boulder",
          "bush", "lawn", "special"}},
        {"windfall_delete_mode",
         {"windfall", "talus", "blocks", "forest_regrowth", "clearcut", "forest_or_block", "grass", "bush", "stone",
          "special"}},
        {"clearcut_delete_mode",
         {"clearcut", "talus", "windfall", "blocks", "forest_regrowth", "forest_or_block", "grass", "bush", "stone",
          "special"}},
        {"grass_delete_mode", {"windfall", "clearcut", "blocks", "forest_regrowth", "grass", "tall_grass", "reed"}},
        {"garden_delete_mode",
         {"windfall", "clearcut", "blocks", "forest_regrowth", "garden", "grass", "tall_grass", "reed", "talus"}},
        {"bog_delete_mode",
         {"windfall", "clearcut", "blocks", "forest_regrowth", "bog", "grass", "tall_grass", "reed", "talus"}},
        {"tall_grass_delete_mode",
         {"windfall", "clearcut", "blocks", "forest_regrowth", "tall_grass", "grass", "reed", "talus", "bush", "stone",
          "gravel", "boulder", "lawn", "forest_or_block", "landslide"}},
        {"reed_delete_mode",
         {"windfall", "clearcut", "blocks", "forest_regrowth", "reed", "grass", "tall_grass", "talus", "bush", "stone",
          "gravel", "boulder", "lawn", "forest_or_block", "landslide", "slope", "cliff", "rock"}},
        {"bush_delete_mode",
         {"windfall", "clearcut", "blocks", "forest_regrowth", "bush", "talus", "slope", "cliff", "rock", "stone",
          "gravel", "boulder", "lawn", "grass", "forest_or_block", "landslide", "special"}},
        {"stone_delete_mode",
         {"windfall", "clearcut", "blocks", "surface_dxf", "forest_regrowth", "stone", "gravel", "boulder", "talus",
          "slope", "cliff", "rock", "lawn", "bush", "grass", "forest_or_block", "landslide", "special"}},
        {"gravel_delete_mode",
         {"windfall", "clearcut", "blocks", "surface_dxf", "forest_regrowth", "gravel", "boulder", "talus", "stone",
          "special"}},
        {"boulder_delete_mode",
         {"windfall", "clearcut", "blocks", "surface_dxf", "forest_regrowth", "boulder", "talus", "gravel", "stone",
          "special"}},
        {"talus_delete_mode",
         {"windfall", "clearcut", "blocks", "forest_regrowth", "talus", "gravel", "boulder", "slope", "cliff", "rock",
          "lawn", "bush", "grass", "forest_or_block", "landslide", "special"}},
        {"lawn_delete_mode",
         {"windfall", "clearcut", "blocks", "surface_dxf", "forest_regrowth", "lawn", "talus", "boulder", "gravel",
          "slope_fort", "slope", "cliff", "rock", "stone", "bush", "grass", "forest_or_block", "landslide",
          "special"}},
        {"cliff_delete_mode", {"windfall", "clearcut", "blocks", "forest_regrowth", "cliff", "talus", "landslide", "special"}},
        {"rock_delete_mode", {"windfall", "clearcut", "blocks", "forest_regrowth", "rock", "talus", "landslide", "special"}},
        {"slope_delete_mode",
         {"windfall", "clearcut", "blocks", "forest_regrowth", "slope_fort", "slope", "talus", "cliff", "rock", "stone",
          "bush", "grass", "lawn", "forest_or_block", "landslide", "special"}},
        {"slope_fort_delete_mode",
         {"windfall", "clearcut", "blocks", "forest_regrowth", "slope_fort", "slope", "talus", "cliff", "rock", "stone",
          "bush", "grass", "tall_grass", "reed", "lawn", "forest_or_block", "landslide"}},
    };
    return table;
}

const Tr3 DELETE_AREA_LAST_COMMAND{"Удалить площадной знак", "Delete area symbol", "刪除面狀符號"};

} // namespace

// The result is a position in the kind's whole record list, not an area key position, and holds
// only until that list changes.
std::optional<std::size_t> pick_area_of_kind_at(ModeCanvas& w, const QString& kind, const QPoint& pos)
{
    const ModelList<AreaSymbolRecord>* list = list_of(w, kind);
    if (!list || list->empty())
        return std::nullopt;
    // A pick that throws counts as no hit, so one failing kind does not keep the chain from trying
    // the rest.
    try {
        return pick_area_by_contour(*w.workbench(), list->vec(), QPointF(pos), min_edge_vertices(kind),
                                    8.0);
    } catch (...) {
        return std::nullopt;
    }
}

bool delete_area_of_kind(ModeCanvas& w, const QString& kind, qint64 index)
{
    if (!list_of(w, kind))
        return false;
    // The callback below captures this workbench and can run again on a later undo, long after
    // this function has returned; it must not capture locals or the click's data.
    Workbench& wb = *w.workbench();
    // A block family's deletion, and its undo, make the delete the repeatable last command.
    std::function<void()> repeat;
    if (is_block_family(kind))
        repeat = [&wb] {
            // The tool recorded is lawn_delete for every block family, whichever delete mode the
            // click came from.
            set_last_tool_command(wb,wb.tr(DELETE_AREA_LAST_COMMAND.ru, DELETE_AREA_LAST_COMMAND.en,
                                      DELETE_AREA_LAST_COMMAND.zh),
                                ToolId::lawn_delete, true);
        };
    // For other kinds the callback is still empty here, which equals passing none.
    if (!delete_area_by_index_with_undo(*w.workbench(), index, kind + QStringLiteral("_areas"), std::move(repeat)))
        return false;
    // Tall grass and reed fills live in every layer cache.
    if (kind == QLatin1String("tall_grass") || kind == QLatin1String("reed")) {
        // The deletion is already recorded at this point. An exception let out here would make
        // run_area_delete_chain count the step as failed and go on to delete a second area.
        try {
            w._invalidate_layer_caches(false);
        } catch (...) {
        }
        w.update();
    }
    return true;
}

// Expands each step in turn and keeps a kind at its first place only. For "windfall_delete_mode"
// the five block kinds come in through "blocks", so "forest_or_block" later adds just "forest",
// and "special" adds just tall_grass, reed, sparse_forest, garden and bog.
std::vector<QString> area_delete_chain(const QString& delete_mode)
{
    std::vector<QString> out;
    const auto it = chains().find(delete_mode);
    if (it == chains().end())
        return out;
    auto add = [&out](const QString& kind) {
        if (std::find(out.begin(), out.end(), kind) == out.end())
            out.push_back(kind);
    };
    for (const QString& step : it->second) {
        const QStringList& members = group_steps(step);
        if (members.isEmpty())
            add(step);
        for (const QString& m : members)
            add(m);
    }
    return out;
}

bool run_area_delete_chain(ModeCanvas& w, const QString& delete_mode, const QPoint& pos, DeleteModeStop stop)
{
    // A kind met again later in a chain finds what it found the first time: the expanded
    // chain without repeats tries the same kinds in the same order.
    for (const QString& kind : area_delete_chain(delete_mode)) {
        // Relief kinds and the landslide have pickers of their own; a step counts only
        // when the executor recorded its deletion.
        if (const std::optional<bool> done = try_relief_delete_step(w, delete_mode, kind, pos)) {
            // The outcome has three states: no value sends the kind on to the area pick below,
            // false means the relief step took the kind but deleted nothing, and true ends the
            // click.
            if (!*done)
                continue;
            if (stop)
                stop(w);
            return true;
        }
        const std::optional<std::size_t> index = pick_area_of_kind_at(w, kind, pos);
        if (!index)
            continue;
        bool deleted = false;
        // A throwing deletion is treated like one that was not recorded: the mode stays on and the
        // next kind is tried.
        try {
            deleted = delete_area_of_kind(w, kind, static_cast<qint64>(*index));
        } catch (...) {
            deleted = false;
        }
        if (!deleted)
            continue;
        // Stopping comes after the deletion, so a click that hits nothing leaves the mode active
        // for another try. A null stop is allowed and leaves the mode running.
        if (stop)
            stop(w);
        return true;
    }
    return false;
}

namespace {

// How a delete mode enters and leaves: the blank pointer until the next move chooses the
// mode cursor; the canvas's cross with arrow at once (gravel, boulder); or the blank pointer
// on entry and the plain cross on leaving (the forest kinds, windfall and clearcut).
enum class DeleteCursor { blank, hardware, own };

struct DeleteModeFields {
    ToolId flag;
    DeleteCursor cursor;
};

// Keyed by kind, without the "_delete_mode" suffix. The landslide, cliff, rock and slope modes
// have chains above but no entry here, so start_delete_mode and stop_delete_mode must not be
// called for them.
const std::map<QString, DeleteModeFields>& delete_modes()
{
    using C = DeleteCursor;
    static const std::map<QString, DeleteModeFields> table = {
        {"forest", {ToolId::forest_delete, C::own}},
        {"sparse_forest", {ToolId::sparse_forest_delete, C::blank}},
        {"forest_regrowth", {ToolId::forest_regrowth_delete, C::own}},
        {"windfall", {ToolId::windfall_delete, C::own}},
        {"clearcut", {ToolId::clearcut_delete, C::own}},
        {"grass", {ToolId::grass_delete, C::blank}},
        {"tall_grass", {ToolId::tall_grass_delete, C::blank}},
        {"reed", {ToolId::reed_delete, C::blank}},
        {"lawn", {ToolId::lawn_delete, C::blank}},
        {"garden", {ToolId::garden_delete, C::blank}},
        {"bog", {ToolId::bog_delete, C::blank}},
        {"bush", {ToolId::bush_delete, C::blank}},
        {"stone", {ToolId::stone_delete, C::blank}},
        {"gravel", {ToolId::gravel_delete, C::hardware}},
        {"boulder", {ToolId::boulder_delete, C::hardware}},
        {"talus", {ToolId::talus_delete, C::blank}},
    };
    return table;
}

void start_delete_mode(ModeCanvas& w, const QString& kind)
{
    // Looked up before anything changes: at() throws std::out_of_range for an unknown kind, and
    // the mode in use is then left as it was.
    const DeleteModeFields& f = delete_modes().at(kind);
    w._deactivate_all_modes();
    w.tools().start(f.flag);
    // Cleared on entry and on leaving, so that an index from an earlier use of the mode cannot
    // point into a list that has changed since.
    w.area_tool_states().delete_pick(kind).selected_index = std::nullopt;
    // Both blank and own start with the blank pointer; they differ only in stop_delete_mode.
    if (f.cursor == DeleteCursor::hardware)
        w._update_hardware_cursor_for_modes();
    else
        w.widget().setCursor(Qt::BlankCursor);
    w.update();
}

void stop_delete_mode(ModeCanvas& w, const QString& kind)
{
    const DeleteModeFields& f = delete_modes().at(kind);
    w.tools().stop(f.flag);
    w.area_tool_states().delete_pick(kind).selected_index = std::nullopt;
    switch (f.cursor) {
    case DeleteCursor::blank: w.widget().setCursor(Qt::BlankCursor); break;
    case DeleteCursor::hardware: w._update_hardware_cursor_for_modes(); break;
    case DeleteCursor::own:
        // A cursor without a pixmap means that the cross image is not there, and the plain arrow
        // takes its place.
        w.widget().setCursor(w._input()._cursor_cross.pixmap().isNull() ? QCursor(Qt::ArrowCursor) : w._input()._cursor_cross);
        break;
    }
    // The mode's prompt goes with it; what a deletion reported stays.
    if (Workbench* wb = w.workbench(); wb && wb->status_text() == delete_area_symbol_prompt(*wb))
        wb->show_status(QString());
    w.update();
}

// Ignores a null event and every button but the left. The chain's result is dropped, because a
// successful deletion has already ended the mode through stop.
void press_delete_mode(ModeCanvas& w, const QString& kind, QMouseEvent* e, DeleteModeStop stop)
{
    if (e && e->button() == Qt::LeftButton)
        run_area_delete_chain(w, kind + QStringLiteral("_delete_mode"), e->pos(), stop);
}

} // namespace

void start_delete_lawn_mode(ModeCanvas& w) {
    start_delete_mode(w, QStringLiteral("lawn"));
}
void stop_delete_lawn_mode(ModeCanvas& w) {
    stop_delete_mode(w, QStringLiteral("lawn"));
}
void _press_lawn_delete_mode(ModeCanvas& w, QMouseEvent* e)
{
    press_delete_mode(w, QStringLiteral("lawn"), e, stop_delete_lawn_mode);
}

// The kind serves both as part of the function names and, through #k, as the lookup string. A
// misspelt kind therefore still compiles, and fails only when the mode is started or stopped.
#define TESKAR_AREA_DELETE_OPS(k) \
    void start_delete_##k##_mode(ModeCanvas& w) { start_delete_mode(w, QStringLiteral(#k)); } \
    void stop_delete_##k##_mode(ModeCanvas& w) { stop_delete_mode(w, QStringLiteral(#k)); } \
    void _press_##k##_delete_mode(ModeCanvas& w, QMouseEvent* e) \
    { \
        press_delete_mode(w, QStringLiteral(#k), e, stop_delete_##k##_mode); \
    }
// A kind added to this list also needs an entry in delete_modes() and a chain in chains(); without
// the chain its mode starts, but clicks delete nothing.
TESKAR_AREA_DELETE_KINDS(TESKAR_AREA_DELETE_OPS)
#undef TESKAR_AREA_DELETE_OPS
