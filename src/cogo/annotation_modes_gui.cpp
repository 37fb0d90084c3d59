// The picking annotation modes: coordinate cross labels, coordinate leaders and
// stationing along a line. Cross labels, leaders and the stationing are executed here
// and then recorded; the marks live in cogo/annotation_marks_gui.cpp.
#include "cogo/annotation_modes_gui.h"
#include "cogo/annotation_tools.h"

#include "app/debug_log.h"
#include "app/starter_services.h"
#include "app/workbench.h"
#include "canvas/annotation_layout.h"
#include "canvas/mode_canvas.h"
#include "canvas/paint_previews.h"
#include "cogo/annotation_builders.h"
#include "cogo/annotation_commands.h"
#include "input/canvas_input_state.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "input/tools/drawing_tools_gui.h"
#include "model/point.h"
#include "profile/profile_selection.h"
#include "project/project.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <exception>

namespace dt = drawing_tools;
namespace ab = annotation_builders;

// Lets the user label grid crosses, draw coordinate leaders and station a line by picking on the
// canvas, and supplies the start, exit-menu and scale helpers that the mark modes share. A cross
// takes one press; a leader and a stationing take two, and the stationing keeps its order by a
// stage text in its tool. Picks wait in the tool objects until the builders turn them into
// elements, which enter the drawing as one command. Cross and leader modes stay on for the next
// pick, while stationing ends once its creation step returns. When this hook is set, it is called
// in place of _create_stationing.
std::function<void(ModeCanvas&)> stationing_create_hook;

namespace annotation_modes {

const Tr3 kSelectInsertionPoint{"Выберите точку вставки.", "Select insertion point.", "選擇插入點。"};

namespace {

const Tr3 kExitMode{"Выйти из режима", "Exit mode", "退出模式"};

} // namespace

// Paper-to-ground factor for the survey scale now set: a denominator of 500 gives 0.5, so a cross
// text 1 k from its node lies 0.5 m away. The project is read only when there is a workbench.
double mark_k(ModeCanvas& w)
{
    return annotation_scale_k(w.workbench() ? w.project().survey_scale : QString());
}

// The order matters: other modes are ended, the tool is started, and reset runs after both, so
// that ending a mode cannot clear what reset sets, such as the stationing stage.
void start_mode(ModeCanvas& w, ToolId flag, const std::function<void()>& reset, const Tr3& prompt)
{
    w._deactivate_all_modes();
    w.tools().start(flag);
    reset();
    w.widget().setCursor(Qt::BlankCursor);
    dt::status(w, prompt);
    w.update();
}

void show_exit_menu(ModeCanvas& w, const QPoint& pos, void (*stop)(ModeCanvas&))
{
    QMenu* menu = dt::new_menu(w);
    ModeCanvas* cw = &w;
    // The lambda copies the canvas pointer and the stop function because it may run after this
    // function has returned, when a reference to stop would dangle.
    dt::add_item(menu, w, kExitMode, [cw, stop] { stop(*cw); });
    dt::popup(menu, w, pos);
}

} // namespace annotation_modes

namespace am = annotation_modes;

namespace {

const Tr3 kCrossPrompt{"Режим координат крестов: выберите крест сетки (ЛКМ), ПКМ - меню.",
                       "Coordinate cross mode: select grid cross (LMB), RMB - menu.",
                       "坐標十字模式：選擇網格十字（左鍵），右鍵 - 菜單。"};
const Tr3 kLeaderPrompt{
    "Режим выноски координат: выберите точку (ЛКМ), затем переместите курсор для размещения подписи, ПКМ - меню.",
    "Coordinate leader mode: select point (LMB), then move cursor to place label, RMB - menu.",
    "坐標引線模式：選擇點（左鍵），然後移動光標放置標籤，右鍵 - 菜單。"};
const Tr3 kStationingPrompt{
    "Режим пикетажа: выберите линию (ЛКМ), затем конец линии для начала пикетажа, ПКМ - меню.",
    "Stationing mode: select line (LMB), then line end to start stationing, RMB - menu.",
    "里程模式：選擇線（左鍵），然後選擇線的起點開始里程，右鍵 - 菜單。"};
const Tr3 kStationingLineSelected{"Линия выбрана. Выберите конец линии для начала пикетажа.",
                                  "Line selected. Select line end to start stationing.",
                                  "已選擇線。選擇線的起點開始里程。"};

void reset_cross(ModeCanvas& w) { w.tools().get<AnnotationCoordCrossTool>().selected_grid_node.reset(); }

void reset_leader(ModeCanvas& w)
{
    w.tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_point.reset();
    w.tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_text_position.reset();
}

// With active the tool waits for a line; without it there is no stage, at_stage is false and
// presses do nothing. The picks are cleared either way, so an old line cannot meet a new start
// point.
void reset_stationing(ModeCanvas& w, bool active)
{
    if (active)
        w.tools().get<AnnotationStationingTool>().annotation_stationing_stage = QStringLiteral("select_line");
    else
        w.tools().get<AnnotationStationingTool>().annotation_stationing_stage.reset();
    w.tools().get<AnnotationStationingTool>().annotation_stationing_line.reset();
    w.tools().get<AnnotationStationingTool>().annotation_stationing_start_point.reset();
    w.tools().get<AnnotationStationingTool>().annotation_stationing_polyline_points.clear();
}

// Executes the command, then records it: one undo entry for all of its elements.
void execute_and_record(Workbench& mw, std::unique_ptr<AnnotationElementsCommand> cmd)
{
    // Run first, so a command that throws is not recorded. Recording then takes over ownership of
    // the command.
    cmd->execute();
    mw.record_manual_command(std::move(cmd));
}

bool at_stage(ModeCanvas& w, const char* stage)
{
    return w.tools().get<AnnotationStationingTool>().annotation_stationing_stage && *w.tools().get<AnnotationStationingTool>().annotation_stationing_stage == QLatin1String(stage);
}

void pick_stationing_line(ModeCanvas& w, const QPoint& pos)
{
    std::optional<PickedLine> picked = pick_line_element(w.tools().view(), pos);
    if (!picked)
        return;
    w.tools().get<AnnotationStationingTool>().annotation_stationing_line = picked->element;
    // Moved out, as picked is not used again. These points serve the start pick and the station
    // count; _create_stationing takes its points from the element itself.
    w.tools().get<AnnotationStationingTool>().annotation_stationing_polyline_points = std::move(picked->line.points);
    w.tools().get<AnnotationStationingTool>().annotation_stationing_stage = QStringLiteral("select_start");
    w._input().mouse_position = pos;
    dt::status(w, kStationingLineSelected);
    w.update();
}

const Tr3 kTooManyStations{"Слишком много пикетов (более 10 000): выберите линию короче.",
                           "Too many stations (over 10 000): select a shorter line.",
                           "里程樁過多（超過 10 000）：請選擇較短的線。"};

// A line too long for its stations is refused before anything is built: the mode goes back
// to the line pick with the reason on the status line.
bool refuse_too_many_stations(ModeCanvas& w)
{
    // The limit itself is allowed: 10000 stations pass, 10001 are refused. A line of 250 m has
    // four: the start, 100 m, 200 m and the end.
    if (ab::stationing_station_count(w.tools().get<AnnotationStationingTool>().annotation_stationing_polyline_points) <= ab::max_stations)
        return false;
    reset_stationing(w, true);
    dt::status(w, kTooManyStations);
    w.update();
    return true;
}

void report_stationing_error(ModeCanvas& w, const QString& text)
{
    // If logging throws, the warning below must still reach the user.
    try {
        debug_log(QStringLiteral("edgeflip_debug.log"),
                  QStringLiteral("\n[STATIONING_CREATE_ERROR] ") + text + QStringLiteral("\n\n"));
    } catch (...) {
    }
    if (w.workbench())
        w.workbench()->show_warning(dt::tr(w, ui_text::stationing_title), text);
}

// Second press of the stationing: finds the start vertex, checks the count, creates the stations
// and ends the mode. A press that gives no start vertex is ignored and the stage stays.
void pick_stationing_start(ModeCanvas& w, const QPoint& pos)
{
    const std::optional<QPointF> press = w._screen_to_world_east_north(QPointF(pos));
    if (!press)
        return;
    const std::optional<QPointF> start = profile_start_vertex(w.tools().get<AnnotationStationingTool>().annotation_stationing_polyline_points, *press);
    if (!start)
        return;
    if (refuse_too_many_stations(w))
        return;
    // QPointF carries east in x and north in y, but make_point takes north first: a start at x
    // 250, y 1000 becomes north 1000, east 250.
    w.tools().get<AnnotationStationingTool>().annotation_stationing_start_point = make_point(QString(), start->y(), start->x(), 0.0);
    QString error;
    // Exceptions must not pass through Qt's event loop, so whatever the creation throws is caught
    // here and shown as text.
    try {
        if (stationing_create_hook)
            stationing_create_hook(w);
        else
            _create_stationing(w);
        // Also reached when the creation returned without elements. After an exception in the
        // creation the mode stays at select_start with its line, so the start can be pressed
        // again.
        stop_annotation_stationing_mode(w);
        return;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    report_stationing_error(w, error);
}

} // namespace

// ---- coordinate crosses ------------------------------------------------------------------

std::optional<QPointF> find_nearest_grid_node(ModeCanvas& w, const QPointF& screen_pos)
{
    Workbench* mw = w.workbench();
    // The workbench is tested first, as the later tests read its project. A grid without survey
    // points gives no node.
    if (!mw || !mw->project().grid_nodes || mw->project().grid_nodes->empty() || mw->project().points.empty())
        return std::nullopt;
    const SceneState state = w._build_scene_state();
    if (!state.valid)
        return std::nullopt;
    return nearest_grid_node(state, *mw->project().grid_nodes, screen_pos, 30.0);
}

void start_annotation_coord_cross_mode(ModeCanvas& w)
{
    am::start_mode(w, ToolId::annotation_coord_cross, [&] { reset_cross(w); }, kCrossPrompt);
}

void stop_annotation_coord_cross_mode(ModeCanvas& w)
{
    dt::stop_tool(w, ToolId::annotation_coord_cross, [&] { reset_cross(w); });
}

void show_annotation_coord_cross_context_menu(ModeCanvas& w, const QPoint& pos)
{
    am::show_exit_menu(w, pos, stop_annotation_coord_cross_mode);
}

void _press_annotation_coord_cross_mode(ModeCanvas& w, QMouseEvent* event)
{
    Workbench* mw = w.workbench();
    const std::optional<QPointF> node = find_nearest_grid_node(w, QPointF(event->pos()));
    if (!mw || !node) {
        w.update();
        return;
    }
    // At k 0.5 the north text sits 0.5 m above the node and the east text 0.5 m below it. Both go
    // into one command, so one undo removes the pair.
    auto [north, east] = ab::coord_cross_pair(*node, am::mark_k(w));
    execute_and_record(*mw, _CreateAnnotationCoordCross(dt::workbench_draw_host(w.workbench()), north, east));
    w.update();
}

std::vector<DrawElementPtr> _find_related_coord_cross_elements(ModeCanvas& w, const DrawElementPtr& element)
{
    if (!w.workbench())
        return {};
    // Partners are sought at the present factor: with k 0.5 the two texts must lie 1 m apart,
    // within 0.05 m.
    return ab::coord_cross_partners_in(element, w.project().draw_elements.vec(), am::mark_k(w));
}

// ---- coordinate leader ---------------------------------------------------------------------

void start_annotation_coord_leader_mode(ModeCanvas& w)
{
    am::start_mode(w, ToolId::annotation_coord_leader, [&] { reset_leader(w); }, kLeaderPrompt);
}

void stop_annotation_coord_leader_mode(ModeCanvas& w)
{
    dt::stop_tool(w, ToolId::annotation_coord_leader, [&] { reset_leader(w); });
}

void show_annotation_coord_leader_context_menu(ModeCanvas& w, const QPoint& pos)
{
    am::show_exit_menu(w, pos, stop_annotation_coord_leader_mode);
}

void _press_annotation_coord_leader_mode(ModeCanvas& w, QMouseEvent* event)
{
    Workbench* mw = w.workbench();
    if (!mw)
        return;
    if (!w.tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_point) {
        const auto hit = w.find_nearest_point(QPointF(event->pos()));
        if (!hit || !hit->point)
            return;
        // The leader starts at the survey point's own coordinates, not at the press, which only
        // has to be near it.
        w.tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_point = QPointF(hit->point->east, hit->point->north);
        w.tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_text_position = w._screen_to_world_east_north(QPointF(event->pos()));
        w.update();
        return;
    }
    if (!w.tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_text_position)
        return;
    // Takes the label place held in the tool, not the position of this press. Built before
    // reset_leader, which empties both fields read here.
    const DrawElementPtr leader =
        ab::coord_leader_element(*w.tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_point, *w.tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_text_position);
    // Cleared first: the pending events run below may carry mouse moves.
    reset_leader(w);
    execute_and_record(*mw, _CreateAnnotationCoordLeader(dt::workbench_draw_host(w.workbench()), leader));
    // repaint draws at once, where update only queues a paint. The events run next may change the
    // mode, so no tool state is read after them.
    w.widget().repaint();
    QCoreApplication::processEvents();
    w.update();
}

// ---- stationing ------------------------------------------------------------------------------

void start_annotation_stationing_mode(ModeCanvas& w)
{
    am::start_mode(w, ToolId::annotation_stationing, [&] { reset_stationing(w, true); },
                   kStationingPrompt);
}

void stop_annotation_stationing_mode(ModeCanvas& w)
{
    dt::stop_tool(w, ToolId::annotation_stationing, [&] { reset_stationing(w, false); });
}

void show_annotation_stationing_context_menu(ModeCanvas& w, const QPoint& pos)
{
    am::show_exit_menu(w, pos, stop_annotation_stationing_mode);
}

void _press_annotation_stationing_mode(ModeCanvas& w, QMouseEvent* event)
{
    // The else matters: picking a line moves the stage to select_start, and without it the same
    // press would pick the start as well.
    if (at_stage(w, "select_line"))
        pick_stationing_line(w, event->pos());
    else if (at_stage(w, "select_start"))
        pick_stationing_start(w, event->pos());
}

// Turns the stored line and start point into recorded elements. Ending the mode and reporting
// errors are left to pick_stationing_start.
void _create_stationing(ModeCanvas& w)
{
    Workbench* mw = w.workbench();
    if (!mw || !w.tools().get<AnnotationStationingTool>().annotation_stationing_line || !w.tools().get<AnnotationStationingTool>().annotation_stationing_start_point)
        return;
    const std::optional<ProfileLine> line = profile_line_of_element(*w.tools().get<AnnotationStationingTool>().annotation_stationing_line);
    if (!line)
        return;
    const Point& s = *w.tools().get<AnnotationStationingTool>().annotation_stationing_start_point;
    std::vector<DrawElementPtr> elements =
        ab::stationing_elements(line->points, QPointF(s.east, s.north), am::mark_k(w));
    // Nothing built means nothing recorded, so undo gets no empty entry.
    if (elements.empty())
        return;
    execute_and_record(*mw, _CreateStationing(dt::workbench_draw_host(w.workbench()), std::move(elements)));
}
