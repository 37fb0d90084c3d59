/*
 * Runs the canvas's delete modes for relief symbols and landslides, from the start of a mode to
 * the command that removes a record. A mode is a table row found by its name; starting or stopping
 * it switches the row's tool flag, the cursor and the status prompt. A left press hands the mode
 * name, the position and a matching stop callback to the area delete chain. The chain step for a
 * relief kind picks the record under the position and executes a delete command through the
 * workbench. A pick yields a place in the kind's list, so it holds only until that list changes.
 */
#include "areas/relief_delete_gui.h"

#include "app/repeat_tool.h"
#include "app/workbench.h"
#include "areas/area_delete_chains_gui.h"
#include "areas/area_tool_states.h"
#include "areas/landslide_canvas_gui.h"
#include "areas/relief_pick.h"
#include "canvas/mode_canvas.h"
#include "input/tool_registry.h"
#include "project/project.h"

#include <QMouseEvent>
#include <QWidget>

namespace {

const Tr3 DELETE_AREA_LAST_COMMAND{"Удалить площадной знак", "Delete area symbol", "刪除面狀符號"};

// Matches the chain's step names exactly: the fortified slope is "slope_fort" here, not its enum
// name. No match means the step belongs to someone else, which is different from finding nothing
// under the cursor.
std::optional<ReliefKind> relief_kind_of_step(const QString& kind)
{
    if (kind == QLatin1String("cliff"))
        return ReliefKind::cliff;
    if (kind == QLatin1String("rock"))
        return ReliefKind::rock;
    if (kind == QLatin1String("slope"))
        return ReliefKind::slope;
    if (kind == QLatin1String("slope_fort"))
        return ReliefKind::slope_fortified;
    return std::nullopt;
}

// An empty Russian prompt marks a mode that leaves the status line alone both on start and on
// stop.
struct DeleteModeRow {
    const char* mode;
    ToolId flag;
    Tr3 prompt;
    bool hardware_cursor; // the fortified slope sets the mode cursor instead of blanking it
};

// Built on the first call and not changed afterwards, so the references row_of hands out stay
// valid.
const std::vector<DeleteModeRow>& delete_mode_rows()
{
    static const std::vector<DeleteModeRow> rows = {
        {"cliff_delete_mode", ToolId::cliff_delete,
         {"Удаление обрыва: ЛКМ — выбрать/удалить, ПКМ — выход.", "Delete cliff: LMB delete, RMB exit.",
          "刪除懸崖：左鍵刪除，右鍵退出。"},
         false},
        {"rock_delete_mode", ToolId::rock_delete,
         {"Удаление скалы: ЛКМ — удалить, ПКМ — выход.", "Delete rock: LMB delete, RMB exit.",
          "刪除岩石：左鍵刪除，右鍵退出。"},
         false},
        {"slope_delete_mode", ToolId::slope_delete,
         {"Удаление откоса: ЛКМ — удалить, ПКМ — выход.", "Delete slope: LMB delete, RMB exit.",
          "刪除坡面：左鍵刪除，右鍵退出。"},
         false},
        {"slope_fort_delete_mode", ToolId::slope_fort_delete,
         {"Удаление откоса укрепленного: ЛКМ — удалить, ПКМ — выход.", "Delete fortified slope: LMB delete, RMB exit.",
          "刪除加固坡面：左鍵刪除，右鍵退出。"},
         true},
        {"landslide_delete_mode", ToolId::landslide_delete, {"", "", ""}, false},
    };
    return rows;
}

// Compares the text, not the pointers, because a press passes bytes converted from a QString. A
// name without a row gets the first one, the cliff's.
const DeleteModeRow& row_of(const char* mode)
{
    for (const DeleteModeRow& r : delete_mode_rows())
        if (qstrcmp(r.mode, mode) == 0)
            return r;
    return delete_mode_rows().front();
}

void show_status(ModeCanvas& w, const QString& text)
{
    if (w.workbench())
        w.workbench()->show_status(text);
}

// The other modes are ended before this mode's flag is set, so that the sweep cannot take the new
// flag with it. If the sweep throws, the mode starts all the same.
void start_mode(ModeCanvas& w, const char* mode)
{
    const DeleteModeRow& r = row_of(mode);
    try {
        w._deactivate_all_modes();
    } catch (...) {
    }
    w.tools().start(r.flag);
    // Cleared here and again on stop, so a landslide picked in one run of the mode is not still
    // selected in the next.
    if (r.flag == ToolId::landslide_delete)
        w.area_tool_states().delete_pick(QStringLiteral("landslide")).selected_index = std::nullopt;
    if (r.hardware_cursor)
        w._update_hardware_cursor_for_modes();
    else
        w.widget().setCursor(Qt::BlankCursor);
    // The workbench is tested here as well as in show_status, because tr is called on it before
    // show_status runs.
    if (r.prompt.ru[0] && w.workbench())
        show_status(w, w.workbench()
                           ->tr(QString::fromUtf8(r.prompt.ru), QString::fromUtf8(r.prompt.en),
                               QString::fromUtf8(r.prompt.zh)));
    w.update();
}

void stop_mode(ModeCanvas& w, const char* mode, bool clear_status = true)
{
    const DeleteModeRow& r = row_of(mode);
    w.tools().stop(r.flag);
    if (r.flag == ToolId::landslide_delete)
        w.area_tool_states().delete_pick(QStringLiteral("landslide")).selected_index = std::nullopt;
    if (r.hardware_cursor)
        w._update_hardware_cursor_for_modes();
    else
        w.widget().setCursor(Qt::BlankCursor);
    // After a deletion the executor's "Выполнено: …" stays.
    if (clear_status && r.prompt.ru[0])
        show_status(w, QString());
    w.update();
}

} // namespace

std::optional<std::size_t> pick_relief_symbol_at(ModeCanvas& w, ReliefKind kind, const QPoint& pos)
{
    if (!w.workbench())
        return std::nullopt;
    const std::vector<ReliefSymbolRecord>& records = relief_list(w.project(), kind).vec();
    if (w._get_points_bounds())
        return pick_relief_symbol(kind, records, w._build_scene_state(), QPointF(pos));
    // Without survey points a rock is never picked; cliffs and slopes are looked for in the
    // view fitted to the edges of their own kind.
    if (kind == ReliefKind::rock)
        return std::nullopt;
    const ModeCanvas::ViewState v = w.view_state();
    const SceneState fitted = fit_state_to_relief_edges(records, v.width, v.height, v.padding, v.zoom_factor,
                                                        v.offset_x, v.offset_y);
    return pick_relief_symbol(kind, records, fitted, QPointF(pos));
}

// False covers a missing workbench, a command the executor did not accept and an exception alike;
// callers cannot tell them apart.
bool delete_relief_symbol(ModeCanvas& w, ReliefKind kind, qint64 index)
{
    if (!w.workbench())
        return false;
    Workbench& wb = *w.workbench();
    try {
        return wb.execute_command(std::make_unique<ReliefDeleteCommand>(wb, kind, index));
    } catch (...) {
        return false;
    }
}

std::optional<bool> try_relief_delete_step(ModeCanvas& w, const QString& delete_mode, const QString& kind,
                                           const QPoint& pos)
{
    // Handled before the lookup below, since the landslide has no ReliefKind and would come back
    // as a foreign step.
    if (kind == QLatin1String("landslide")) {
        const std::optional<std::size_t> index = pick_landslide_at(w, pos);
        // A miss gives an engaged false, not an empty optional.
        return index && delete_landslide_area(w, static_cast<qint64>(*index));
    }
    const std::optional<ReliefKind> relief = relief_kind_of_step(kind);
    if (!relief)
        return std::nullopt;
    const std::optional<std::size_t> index = pick_relief_symbol_at(w, *relief, pos);
    if (!index)
        return false;
    // Only the slope steps of the slope modes make the deletion repeatable.
    const bool slope = *relief == ReliefKind::slope || *relief == ReliefKind::slope_fortified;
    // The slope kind and the slope mode need not be the same one: "slope" in
    // "slope_fort_delete_mode" registers the repeat, while "cliff" in "slope_delete_mode" does
    // not.
    const bool slope_mode =
        delete_mode == QLatin1String("slope_delete_mode") || delete_mode == QLatin1String("slope_fort_delete_mode");
    return delete_relief_at_index(w, *relief, static_cast<qint64>(*index), slope && slope_mode);
}

bool delete_relief_at_index(ModeCanvas& w, ReliefKind kind, std::optional<qint64> index, bool register_repeat)
{
    if (!index || !delete_relief_symbol(w, kind, *index))
        return false;
    if (register_repeat && w.workbench()) {
        Workbench& wb = *w.workbench();
        try {
            // The same tool id is registered for every kind, not the kind's own delete flag. The
            // record is already gone at this point, so a failure to register still reports true.
            set_last_tool_command(wb,
                wb.tr(DELETE_AREA_LAST_COMMAND.ru, DELETE_AREA_LAST_COMMAND.en, DELETE_AREA_LAST_COMMAND.zh),
                ToolId::lawn_delete, true);
        } catch (...) {
            return true;
        }
    }
    w.update();
    return true;
}

// Registers the repeat, unlike a cliff deleted through a chain step.
bool _delete_cliff_at_index(ModeCanvas& w, std::optional<qint64> index)
{
    return delete_relief_at_index(w, ReliefKind::cliff, index, true);
}

bool _delete_rock_at_index(ModeCanvas& w, std::optional<qint64> index)
{
    return delete_relief_at_index(w, ReliefKind::rock, index, true);
}

void start_delete_cliff_mode(ModeCanvas& w) { start_mode(w, "cliff_delete_mode"); }
void start_delete_rock_mode(ModeCanvas& w) { start_mode(w, "rock_delete_mode"); }
void start_delete_slope_mode(ModeCanvas& w) { start_mode(w, "slope_delete_mode"); }
void start_delete_slope_fort_mode(ModeCanvas& w) { start_mode(w, "slope_fort_delete_mode"); }
void start_delete_landslide_mode(ModeCanvas& w) { start_mode(w, "landslide_delete_mode"); }
void stop_delete_cliff_mode(ModeCanvas& w) { stop_mode(w, "cliff_delete_mode"); }
void stop_delete_rock_mode(ModeCanvas& w) { stop_mode(w, "rock_delete_mode"); }
void stop_delete_slope_mode(ModeCanvas& w) { stop_mode(w, "slope_delete_mode"); }
void stop_delete_slope_fort_mode(ModeCanvas& w) { stop_mode(w, "slope_fort_delete_mode"); }
void stop_delete_landslide_mode(ModeCanvas& w) { stop_mode(w, "landslide_delete_mode"); }

// Middle button pans and keeps the mode running, right button leaves it and clears its prompt;
// buttons other than these and the left are ignored.
void _press_relief_delete_mode(ModeCanvas& w, const QString& delete_mode, QMouseEvent* e)
{
    if (!e)
        return;
    // Kept in a named variable so that the bytes outlive the lookup; the code after it uses
    // r.mode, which points into the table.
    const QByteArray mode = delete_mode.toLatin1();
    const DeleteModeRow& r = row_of(mode.constData());
    if (e->button() == Qt::MiddleButton) {
        w._start_pan(e->pos());
        return;
    }
    if (e->button() == Qt::RightButton) {
        stop_mode(w, r.mode);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // The stop after a deletion leaves the executor's status in place.
    DeleteModeStop stop = nullptr;
    // The callbacks capture nothing, so each spells out its mode name. It has to match the table
    // row, or row_of would stop the cliff mode instead.
    if (r.flag == ToolId::cliff_delete)
        stop = [](ModeCanvas& c) { stop_mode(c, "cliff_delete_mode", false); };
    else if (r.flag == ToolId::rock_delete)
        stop = [](ModeCanvas& c) { stop_mode(c, "rock_delete_mode", false); };
    else if (r.flag == ToolId::slope_delete)
        stop = [](ModeCanvas& c) { stop_mode(c, "slope_delete_mode", false); };
    else if (r.flag == ToolId::slope_fort_delete)
        stop = [](ModeCanvas& c) { stop_mode(c, "slope_fort_delete_mode", false); };
    else
        stop = [](ModeCanvas& c) { stop_mode(c, "landslide_delete_mode", false); };
    run_area_delete_chain(w, QString::fromLatin1(r.mode), e->pos(), stop);
}
