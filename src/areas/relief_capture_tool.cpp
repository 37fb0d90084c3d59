/*
 * Captures a relief symbol as two edges picked one after the other, the upper and then the lower.
 * Presses and undo act on the edge that lower_ selects; the first successful Finish switches to
 * the lower edge and the second stores. Storing builds a record from both edges, generates its
 * strokes and passes it to an undoable command, after which the capture ends whether or not the
 * command was recorded. The view is told to repaint after each change, so that the preview can
 * follow.
 */
#include "areas/relief_capture_tool.h"

#include "areas/area_capture_tool.h"
#include "canvas/paint_layers.h"
#include "project/project.h"
#include "selection/grip_edit.h"

#include <QMouseEvent>

#include <cmath>
#include <limits>

namespace {

const Tr3 CLIFF_BOX_TITLE{"Обрыв", "Cliff", "懸崖"};
const Tr3 CLIFF_BOX_TEXT{"Постройте линию нижней бровки обрыва: ЛКМ — выбирать точки, ПКМ — меню "
                         "(Отменить/Продолжить/Завершить). Средняя кнопка — панорамирование.",
                         "Build the lower cliff edge: LMB to pick points, RMB menu (Undo/Continue/Finish). MMB to pan.",
                         "建立下邊緣：左鍵選點，右鍵菜單（撤銷/繼續/完成），中鍵平移。"};
const Tr3 ROCK_BOX_TITLE{"Скала", "Rock", "岩石"};
const Tr3 ROCK_BOX_TEXT{"Постройте линию нижней бровки скалы: ЛКМ — выбирать точки, ПКМ — меню "
                        "(Отменить/Продолжить/Завершить). Средняя кнопка — панорамирование.",
                        "Build the lower rock edge: LMB to pick points, RMB menu (Undo/Continue/Finish). MMB to pan.",
                        "建立下邊緣：左鍵選點，右鍵菜單（撤銷/繼續/完成），中鍵平移。"};

} // namespace

const Tr3& relief_start_prompt(ReliefKind kind)
{
    static const Tr3 cliff{"Режим Обрыв: постройте верхнюю бровку. ПКМ — меню.",
                           "Cliff mode: build upper edge. RMB — menu.", "懸崖模式：建立上邊緣。右鍵菜單。"};
    static const Tr3 rock{"Режим Скала: постройте верхнюю бровку. ПКМ — меню.",
                          "Rock mode: build upper edge. RMB — menu.", "岩石模式：建立上邊緣。右鍵菜單。"};
    static const Tr3 slope{"Режим Откос: постройте верхнюю бровку. ПКМ — меню.",
                           "Slope mode: build upper edge. RMB — menu.", "坡面模式：建立上邊緣。右鍵菜單。"};
    static const Tr3 fort{"Режим Откос укрепленный: постройте верхнюю бровку. ПКМ — меню.",
                          "Fortified slope mode: build upper edge. RMB — menu.", "加固坡面模式：建立上邊緣。右鍵菜單。"};
    // The default covers the fortified slope. The prompts are static, so the returned reference
    // stays valid after the call.
    switch (kind) {
    case ReliefKind::cliff: return cliff;
    case ReliefKind::rock: return rock;
    case ReliefKind::slope: return slope;
    default: return fort;
    }
}

void generate_relief_hachures(ReliefKind kind, ReliefSymbolRecord& record, double k, double cliff_stroke_factor)
{
    // Uses the same routine as contour editing, so a new symbol and an edited one get their
    // strokes by the same rules. The kind's key prefix tells it which symbol to build.
    grip_edit::_recompute_symbol_strokes_after_contour_edit(QString::fromLatin1(relief_kind_row(kind).key_prefix),
                                                            record, k, cliff_stroke_factor);
}

ReliefCaptureTool::ReliefCaptureTool(Workbench* workbench, CanvasToolView& view, ReliefKind kind)
    : CanvasTool(workbench, view), kind_(kind)
{
}

void ReliefCaptureTool::begin()
{
    active_ = true;
    lower_ = false;
    // stop and store leave the picks in place, so a new capture has to empty both edges itself.
    upper_.clear();
    lower_points_.clear();
    status(relief_start_prompt(kind_));
    view().repaint();
}

void ReliefCaptureTool::stop()
{
    active_ = false;
    status(QString());
    view().repaint();
}

PointPtr ReliefCaptureTool::point_at(const QPoint& pos) const
{
    return survey_point_in_reach(workbench(), pos);
}

bool ReliefCaptureTool::press(const QMouseEvent& event)
{
    if (!active_)
        return false;
    if (event.button() == Qt::RightButton) {
        const int chosen = run_menu ? run_menu(event.pos(), menu_items()) : -1;
        // The modal menu may have let another mode start.
        if (!active_)
            return true;
        // Positions in menu_items: 0 is undo and 2 is finish; 1 (continue) and -1 (no menu) leave
        // the capture as it is.
        if (chosen == 0)
            undo_pick();
        else if (chosen == 2)
            finish();
        return true;
    }
    if (event.button() != Qt::LeftButton)
        return false;
    // A press that adds nothing is not taken.
    const PointPtr p = point_at(event.pos());
    if (!p)
        return false;
    std::vector<PointPtr>& edge = lower_ ? lower_points_ : upper_;
    const bool slope = kind_ == ReliefKind::slope || kind_ == ReliefKind::slope_fortified;
    // Slopes refuse the same point twice in a row, while cliffs and rocks accept it: picking A, B,
    // B gives A, B for a slope and A, B, B for a cliff. Only the last pick is compared, so
    // returning to an earlier point is allowed.
    if (slope && !edge.empty() && edge.back() == p)
        return false;
    edge.push_back(p);
    view().repaint();
    return true;
}

void ReliefCaptureTool::undo_pick()
{
    // Only the current edge can be undone; once the lower edge has begun, the upper picks stay
    // fixed.
    std::vector<PointPtr>& edge = lower_ ? lower_points_ : upper_;
    if (edge.empty())
        return;
    edge.pop_back();
    view().repaint();
}

void ReliefCaptureTool::finish()
{
    if (!active_)
        return;
    if (!lower_) {
        // An edge needs two points to form a line. With fewer, Finish changes nothing and picking
        // goes on; the lower edge is held to the same rule below.
        if (upper_.size() < 2)
            return;
        // Switched before the box is shown, so any press or repaint from here on already belongs
        // to the lower edge.
        lower_ = true;
        status(RELIEF_LOWER_PROMPT);
        if (Workbench* wb = workbench()) {
            // Both slope kinds get the status prompt alone, without a box.
            if (kind_ == ReliefKind::cliff)
                wb->show_information(tr(CLIFF_BOX_TITLE), tr(CLIFF_BOX_TEXT));
            else if (kind_ == ReliefKind::rock)
                wb->show_information(tr(ROCK_BOX_TITLE), tr(ROCK_BOX_TEXT));
        }
        view().repaint();
        return;
    }
    if (lower_points_.size() < 2)
        return;
    store();
}

void ReliefCaptureTool::store()
{
    Workbench* wb = workbench();
    bool recorded = false;
    if (wb) {
        ReliefSymbolRecord record;
        record.upper = upper_;
        record.lower = lower_points_;
        try {
            // The strokes must be generated before the record is moved into the command. If either
            // step throws, nothing counts as recorded and on_created is not run.
            generate_relief_hachures(kind_, record, _survey_scale_factor(wb->project().survey_scale),
                                     cliff_stroke_factor);
            recorded = wb->execute_command(std::make_unique<ReliefCreateCommand>(*wb, kind_, std::move(record)));
        } catch (...) {
            recorded = false;
        }
    }
    if (recorded && on_created) {
        try {
            on_created();
        } catch (...) {
        }
    }
    // Leaves without clearing the status bar: the executor's "Выполнено: …" stays.
    active_ = false;
    view().repaint();
    // Comes last, with the tool already inactive, so a handler that starts a new capture does not
    // have it ended again by the lines above.
    if (on_left)
        on_left();
}

std::vector<QString> ReliefCaptureTool::menu_items() const
{
    // press acts on the position of the chosen item, so a change of order here needs the same
    // change there.
    return {tr(AREA_MENU_UNDO), tr(AREA_MENU_CONTINUE), tr(AREA_MENU_FINISH)};
}
