/*
 * Carries the canvas work the drawing tools share: snapping, starting and stopping a mode,
 * collecting picks, running the create command and building context menus. A mouse move in a
 * drawing mode stores the snap in the canvas's input state, and the drawn cursor, the status
 * coordinates and cursor_world_pick read it from there; a press runs its own search at the pressed
 * pixel. Once press_pick_tool has enough picks it calls the tool's create function, and
 * new_element, run_create_command and finish_tool serve the steps after that. Many helpers come in
 * pairs, where the DrawingWidget overload only forwards to the ModeCanvas one.
 */
#include "input/tools/drawing_tools_gui.h"
#include "input/tools/side_figure_tool.h"
#include "input/tools/polyline_tool.h"
#include "input/tools/polygon_tool.h"
#include "input/tools/line_tool.h"
#include "input/tools/circle_center_tool.h"
#include "input/tools/circle_3points_tool.h"
#include "input/tools/arc_3points_tool.h"

#include "input/canvas_tool.h"

#include "app/format_defaults.h"
#include "canvas/mode_canvas.h"
#include "input/tool_registry.h"
#include "selection/canvas_scene.h"
#include "selection/delete_tools.h"
#include "edit/edit_tools.h"
#include "input/canvas_input_state.h"
#include "transform/transform_tools.h"
#include "input/mode_services.h"
#include "input/tools/draw_element_commands.h"
#include "input/tools/drawing_figures.h"
#include "model/numbers.h"
#include "surface/canvas_tool_modes.h"
#include "surface/main_window_surface_host.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace drawing_tools {

namespace df = drawing_figures;

// When set, popup() passes the finished menu to this hook instead of showing it and deletes the
// menu right after, so the hook must not keep the pointer.
std::function<void(QMenu*)> menu_hook;

namespace {

// The drawing elements' commands see the project and the canvas through the workbench.
class WorkbenchDrawHost : public DrawElementHost {
public:
    // The pointer is borrowed and dereferenced without a test, so it must be non-null and outlive
    // every command that holds this host. The project and the canvas are looked up again on each
    // call, so an undo acts on whatever the workbench holds at that time.
    explicit WorkbenchDrawHost(Workbench* bench) : bench_(bench) {}
    ModelList<DrawElementPtr>& draw_elements() override { return bench_->project().draw_elements; }
    void set_project_dirty() override { bench_->project().project_dirty = true; }
    void repaint() override
    {
        // A workbench may have no canvas; the model change then stands without a repaint.
        if (ModeCanvas* canvas = mode_canvas(*bench_))
            canvas->update();
    }
    void forget_delete_pick(const DrawElement* element) override
    {
        if (ModeCanvas* canvas = mode_canvas(*bench_))
            canvas->tools().get<DeleteElementTool>().forget(element);
    }

private:
    Workbench* bench_;
};

// Rounds to the nearest pixel where a plain int cast would cut off: 10.6 gives 11, not 10. In the
// default rounding mode halves go to the even number, so 2.5 gives 2 and 3.5 gives 4.
QPoint whole_pixels(const QPointF& p)
{
    return QPoint(int(std::nearbyint(p.x())), int(std::nearbyint(p.y())));
}

} // namespace

// Each call makes a new host. It holds nothing but the workbench pointer, so commands need not
// share one.
std::shared_ptr<DrawElementHost> workbench_draw_host(Workbench* workbench)
{
    return std::make_shared<WorkbenchDrawHost>(workbench);
}


// Decides which modes get the snapping mouse move; the text tool is not among them. A new tool
// that snaps has to be added here, and also in drawing_preview_needs_repaint if it draws a figure
// that follows the pointer.
bool is_drawing_primitive_mode(const DrawingWidget& w)
{
    ModeCanvas& c = mode_canvas(w);
    return c.tools().is(ToolId::drawing_line) || c.tools().is(ToolId::drawing_polyline) || c.tools().is(ToolId::drawing_circle_center) ||
           c.tools().is(ToolId::drawing_circle_3points) || c.tools().is(ToolId::drawing_arc_3points) || c.tools().is(ToolId::drawing_rectangle) ||
           c.tools().is(ToolId::drawing_stairs) || c.tools().is(ToolId::drawing_polygon);
}

// The transforms' snap with the drawing radius: survey points and the grips of the
// visible objects; survey points alone should that search fail.
std::optional<DrawingSnap> find_drawing_snap(DrawingWidget& w, const QPoint& screen_pos)
{
    ModeCanvas& c = mode_canvas(w);
    // A zero or negative setting falls back to a radius of 5; a setting of 8 is used as it is.
    const double radius = c._input().drawing_snap_distance > 0 ? c._input().drawing_snap_distance : 5.0;
    try {
        const auto cand = c.tools().get<TransformTool>().find_snap_candidate(QPointF(screen_pos), radius);
        // An empty result is a valid answer, so the survey point search below is not tried then;
        // it runs only when this search throws.
        if (!cand)
            return std::nullopt;
        return DrawingSnap{cand->world, cand->screen};
    } catch (...) {
    }
    const auto hit = c.find_nearest_point(QPointF(screen_pos), radius);
    // A hit can carry a null point when nothing lies within the radius, as SnapHit does, so the
    // optional and the pointer are both tested.
    if (!hit || !hit->point)
        return std::nullopt;
    return DrawingSnap{QPointF(hit->point->east, hit->point->north), QPointF(screen_pos)};
}

// Searches afresh at the given pixel and ignores the stored snap, so a press is right even if no
// mouse move came before it. The result has east in x and north in y.
std::optional<QPointF> resolve_pick_world(DrawingWidget& w, const QPoint& screen_pos)
{
    ModeCanvas& c = mode_canvas(w);
    if (const auto snap = find_drawing_snap(w, screen_pos))
        return snap->world;
    return c._screen_to_world_east_north(QPointF(screen_pos));
}

// Sets or clears the screen and world halves together. Readers test only the half they use, so the
// two must never get out of step.
void update_drawing_snap(DrawingWidget& w, const QPoint& screen_pos)
{
    ModeCanvas& c = mode_canvas(w);
    if (const auto snap = find_drawing_snap(w, screen_pos)) {
        c._input()._drawing_snap_screen = QPointF(whole_pixels(snap->screen));
        c._input()._drawing_snap_world = snap->world;
    } else {
        clear_drawing_snap(w);
    }
}

QPoint drawing_cursor_qpoint(const DrawingWidget& w)
{
    ModeCanvas& c = mode_canvas(w);
    if (c._input()._drawing_snap_screen)
        return whole_pixels(*c._input()._drawing_snap_screen);
    return c._input().mouse_position;
}

std::optional<QPointF> cursor_world_pick(DrawingWidget& w)
{
    ModeCanvas& c = mode_canvas(w);
    // Uses the snap the last mouse move stored, without a new search. The world half is not
    // rounded to pixels, so the pick keeps the exact coordinates of the snapped point.
    if (c._input()._drawing_snap_world)
        return c._input()._drawing_snap_world;
    return c._screen_to_world_east_north(QPointF(c._input().mouse_position));
}

void update_drawing_status_coords(DrawingWidget& w, const QPoint& screen_pos)
{
    ModeCanvas& c = mode_canvas(w);
    Workbench* mw = c.workbench();
    if (!mw)
        return;
    if (!c._input()._drawing_snap_world) {
        c.update_cursor_coordinates(QPointF(screen_pos));
        return;
    }
    const QPointF en = *c._input()._drawing_snap_world;
    try {
        // North goes first in this call, while the pair keeps east in x, hence y before x.
        mw->show_cursor_coordinates(en.y(), en.x());
    } catch (...) {
    }
}

// Falls back to 0.0 without a workbench, when the interpolation throws and when it gives no finite
// number, so callers can store the result without testing it.
double pick_height(DrawingWidget& w, const QPointF& pick)
{
    ModeCanvas& c = mode_canvas(w);
    if (!c.workbench())
        return 0.0;
    try {
        const double h = c.workbench()->interpolate_height_from_surface(pick.y(), pick.x());
        return std::isfinite(h) ? h : 0.0;
    } catch (...) {
        return 0.0;
    }
}

// True while a figure hangs on the pointer, so a move must redraw more than the cursor's
// surroundings. A line needs one pick for that, a circle or arc through three points needs two:
// with one pick there is no curve to show yet. Each is() test stands before its get<T>(), so the
// short circuit keeps this from making objects for tools that are not active.
bool drawing_preview_needs_repaint(const DrawingWidget& w)
{
    ModeCanvas& c = mode_canvas(w);
    // The rectangle and the stairs follow the pointer while the side is being chosen, or once both
    // picks and all sizes are known. With two picks and no width yet there is nothing to preview.
    const auto side = [](const QString& state, std::size_t picks, bool values) {
        return state == QLatin1String("selecting_side") || (picks == 2 && values);
    };
    return (c.tools().is(ToolId::drawing_line) && !c.tools().get<LineTool>().drawing_line_points.empty()) ||
           (c.tools().is(ToolId::drawing_polyline) && !c.tools().get<PolylineTool>().drawing_polyline_points.empty()) ||
           (c.tools().is(ToolId::drawing_circle_3points) && c.tools().get<Circle3PointsTool>().drawing_circle_3points_points.size() == 2) ||
           (c.tools().is(ToolId::drawing_arc_3points) && c.tools().get<Arc3PointsTool>().drawing_arc_3points_points.size() == 2) ||
           (c.tools().is(ToolId::drawing_polygon) && !c.tools().get<PolygonTool>().drawing_polygon_points.empty()) ||
           (c.tools().is(ToolId::drawing_rectangle) &&
            side(c.tools().get<RectangleTool>().drawing_rectangle_state, c.tools().get<RectangleTool>().drawing_rectangle_points.size(), bool(c.tools().get<RectangleTool>().drawing_rectangle_width))) ||
           (c.tools().is(ToolId::drawing_stairs) &&
            side(c.tools().get<StairsTool>().drawing_stairs_state, c.tools().get<StairsTool>().drawing_stairs_points.size(),
                 c.tools().get<StairsTool>().drawing_stairs_width && c.tools().get<StairsTool>().drawing_stairs_step_width)) ||
           (c.tools().is(ToolId::drawing_circle_center) && c.tools().get<CircleCenterTool>().drawing_circle_center_point && c.tools().get<CircleCenterTool>().drawing_circle_center_radius);
}

std::vector<QPointF> picks_xy(const std::vector<DrawingPick>& picks)
{
    std::vector<QPointF> out;
    out.reserve(picks.size());
    for (const DrawingPick& p : picks)
        out.push_back(df::pick_xy(p));
    return out;
}

QString tr(const DrawingWidget& w, const Tr3& text) { return tr(mode_canvas(w), text); }

QString tr(const ModeCanvas& c, const Tr3& text)
{
    // The language is chosen by the workbench, so a canvas without one shows the Russian text.
    if (!c.workbench())
        return QString::fromUtf8(text.ru);
    return c.workbench()->tr(QString::fromUtf8(text.ru), QString::fromUtf8(text.en), QString::fromUtf8(text.zh));
}

QString fill(QString text, std::initializer_list<std::pair<const char*, QString>> values)
{
    return fill_placeholders(std::move(text), values);
}

void status(DrawingWidget& w, const QString& text) { status(mode_canvas(w), text); }

void status(ModeCanvas& c, const QString& text) { canvas_tool::status(c, text); }

void start_tool(DrawingWidget& w, ToolId flag, const std::function<void()>& reset, const Tr3& prompt)
{
    start_tool(mode_canvas(w), flag, reset, prompt);
}

// The order matters. The other modes are shut down before the new tool becomes active, or the
// shutdown would take it down too; the reset follows so that nothing of the last use remains; the
// cursor is updated last because it depends on the active mode.
void start_tool(ModeCanvas& c, ToolId flag, const std::function<void()>& reset, const Tr3& prompt)
{
    c._deactivate_all_modes();
    c.tools().start(flag);
    reset();
    c._update_hardware_cursor_for_modes();
    status(c, prompt);
    c.update();
}

void stop_tool(DrawingWidget& w, ToolId flag, const std::function<void()>& reset)
{
    stop_tool(mode_canvas(w), flag, reset);
}

// The tool is switched off before the cursor update, which would otherwise still see it active.
// The empty status wipes any message, so text meant to stay must be written after this call, as
// finish_tool does.
void stop_tool(ModeCanvas& c, ToolId flag, const std::function<void()>& reset)
{
    c.tools().stop(flag);
    reset();
    c._update_hardware_cursor_for_modes();
    status(c, QString());
    c.update();
}

// Returns what the executor reports; without a workbench it returns false and the element is added
// nowhere. Both names are read as UTF-8.
bool run_create_command(DrawingWidget& w, const DrawElementPtr& element, const char* name,
                        const char* class_name, bool forget_delete_pick)
{
    ModeCanvas& c = mode_canvas(w);
    Workbench* mw = c.workbench();
    if (!mw)
        return false;
    return mw->execute_command(std::make_unique<CreateDrawElementCommand>(
        QString::fromUtf8(name), QString::fromUtf8(class_name), workbench_draw_host(mw), element,
        forget_delete_pick));
}

DrawElementPtr new_element(DrawingWidget& w, const QString& type, DataMap data, bool line_format)
{
    ModeCanvas& c = mode_canvas(w);
    auto e = std::make_shared<DrawElement>(type, std::move(data));
    // The current line format comes from the workbench, so without one the element keeps only the
    // type and data given here.
    if (line_format && c.workbench())
        apply_current_line_format(*c.workbench(), e.get());
    return e;
}

void finish_tool(DrawingWidget& w, bool applied, void (*stop)(DrawingWidget&), const Tr3& made)
{
    // Capturing by reference holds because the overload below runs the callback before it returns.
    finish_tool(mode_canvas(w), applied, [&] { stop(w); }, made);
}

void finish_tool(ModeCanvas& c, bool applied, void (*stop)(ModeCanvas&), const Tr3& made)
{
    finish_tool(c, applied, [&] { stop(c); }, made);
}

void finish_tool(ModeCanvas& c, bool applied, const std::function<void()>& stop, const Tr3& made)
{
    // The stop clears the status bar; a failure the executor reported there stays.
    const QString reported = c.workbench() ? c.workbench()->status_text() : QString();
    stop();
    status(c, applied ? tr(c, made) : reported);
}

bool left_press_of(const DrawingWidget& w, ToolId flag, const QMouseEvent* event)
{
    ModeCanvas& c = mode_canvas(w);
    return c.tools().is(flag) && event->button() == Qt::LeftButton;
}

// Returns true when the press is used up, even if it added no pick, so the caller does not offer
// it to other handlers. With needed = 3, the first pick reports n = 1 and r = 2, the second n = 2
// and r = 1, and the third calls create instead of reporting.
bool press_pick_tool(DrawingWidget& w, QMouseEvent* event, ToolId flag,
                     std::vector<DrawingPick>& picks, int needed, const Tr3& progress, void (*create)(DrawingWidget&))
{
    ModeCanvas& c = mode_canvas(w);
    if (!left_press_of(w, flag, event))
        return false;
    const std::optional<QPointF> pick = resolve_pick_world(w, event->pos());
    // A pick within 1e-6 of an earlier one on both axes is swallowed without a message, so a
    // double click on one spot cannot give a figure two equal corners.
    if (!pick || df::pick_in_list(*pick, picks))
        return true;
    // Stored before create is called, which takes no picks as an argument and has to find the full
    // list in the tool.
    picks.emplace_back(*pick);
    c.update();
    const int n = int(picks.size());
    if (n < needed)
        status(w, fill(tr(w, progress), {{"{n}", QString::number(n)}, {"{r}", QString::number(needed - n)}}));
    else
        create(w);
    return true;
}

// Drops only the third pick and keeps the first two, so the user can choose another third point
// without starting over. The progress text is fixed to match: two picked, one left.
void refuse_third_pick(DrawingWidget& w, std::vector<DrawingPick>& picks, const Tr3& message)
{
    ModeCanvas& c = mode_canvas(w);
    if (Workbench* mw = c.workbench())
        mw->show_warning(tr(w, draw_text::error_title), tr(w, message));
    if (picks.size() == 3)
        picks.pop_back();
    c.update();
    status(w, fill(tr(w, draw_text::three_progress), {{"{n}", QStringLiteral("2")}, {"{r}", QStringLiteral("1")}}));
}

QMenu* new_menu(DrawingWidget& w) { return new_menu(mode_canvas(w)); }

QMenu* new_menu(ModeCanvas& w)
{
    // The widget is the menu's parent, so a menu still open when the widget goes is deleted with
    // it.
    auto* menu = new QMenu(&w.widget());
    menu->setStyleSheet(QStringLiteral("QMenu { background-color: #FFFFFF; color: #000000; border: 1px solid #CCCCCC; }"
                                       "QMenu::item { padding: 6px 20px; }"
                                       "QMenu::item:selected { background-color: #E1E1E1; color: #000000; }"));
    return menu;
}

QAction* add_item(QMenu* menu, DrawingWidget& w, const Tr3& text, std::function<void()> on_trigger, bool enabled)
{
    return add_item(menu, mode_canvas(w), text, std::move(on_trigger), enabled);
}

QAction* add_item(QMenu* menu, ModeCanvas& w, const Tr3& text, std::function<void()> on_trigger, bool enabled)
{
    QAction* a = menu->addAction(tr(w, text));
    a->setEnabled(enabled);
    // The widget is the connection's context object, so the callback is never called once the
    // widget is destroyed. Exceptions stop inside the lambda because Qt does not support throwing
    // out of a slot.
    QObject::connect(a, &QAction::triggered, &w.widget(), [f = std::move(on_trigger)] {
        try {
            f();
        } catch (...) {
        }
    });
    return a;
}

// The menu pops up without a modal loop of its own, so no canvas event waits on it.
void popup(QMenu* menu, DrawingWidget& w, const QPoint& pos) { popup(menu, mode_canvas(w), pos); }

void popup(QMenu* menu, ModeCanvas& w, const QPoint& pos)
{
    if (menu_hook) {
        menu_hook(menu);
        delete menu;
        return;
    }
    // popup() returns while the menu is still open, so the menu cannot be deleted here and has to
    // delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(w.widget().mapToGlobal(pos));
}

namespace {

// A pan step while panning (nothing returned); else the pointer's new position is kept
// and the one before returned.
std::optional<QPoint> take_pointer(ModeCanvas& c, QMouseEvent* event)
{
    const QPoint pos = event->pos();
    // A pan step leaves the stored mouse position as it was, and the empty result tells the caller
    // that the event is finished.
    if (c._is_panning(event)) {
        c._pan_step(pos);
        return std::nullopt;
    }
    const QPoint old = c._input().mouse_position;
    c._input().mouse_position = pos;
    return old;
}

} // namespace

bool move_in_tool(DrawingWidget& w, QMouseEvent* event, bool follows, const std::function<void(const QPoint&)>& follow)
{
    return move_in_tool(mode_canvas(w), event, follows, follow);
}

// The plain move without snapping, for tools outside the drawing primitives. When follows is set,
// the callback takes over the redraw; otherwise only the area around the old and new cursor
// positions is refreshed. The result is true in every case, as the move is used up.
bool move_in_tool(ModeCanvas& c, QMouseEvent* event, bool follows, const std::function<void(const QPoint&)>& follow)
{
    const std::optional<QPoint> old = take_pointer(c, event);
    if (!old)
        return true;
    const QPoint pos = c._input().mouse_position;
    c.update_cursor_coordinates(pos);
    if (follows)
        follow(pos);
    else
        c._update_cursor_area(*old, pos);
    return true;
}

QString drop_last_pick(DrawingWidget& w, std::vector<DrawingPick>& picks)
{
    ModeCanvas& c = mode_canvas(w);
    // The list must not be empty, as back() has no meaning then. The label is read first because
    // the pick is gone after the pop.
    const QString label = df::pick_label(picks.back());
    picks.pop_back();
    c.update();
    return label;
}

void show_pick_menu(DrawingWidget& w, const QPoint& pos, std::vector<DrawingPick>& picks, int needed,
                    void (*stop)(DrawingWidget&))
{
    QMenu* menu = new_menu(w);
    DrawingWidget* cw = &w;
    // The list is captured by reference and read only when the entry is chosen, after this
    // function has returned, so it must outlive the menu. A pick list inside a tool object does,
    // since the registry keeps the object.
    add_item(menu, w, draw_text::menu_undo, [cw, &picks, needed] {
        // The entry was enabled by the list as it stood when the menu was built, so it is tested
        // again on use. With needed = 3 and two picks, undo leaves one and reports r = 2.
        if (picks.empty())
            return;
        const QString label = drop_last_pick(*cw, picks);
        status(*cw, fill(tr(*cw, draw_text::removed_remaining),
                         {{"{label}", label}, {"{r}", QString::number(needed - int(picks.size()))}}));
    }, !picks.empty());
    // Does nothing on purpose: choosing it closes the menu and the tool goes on with its picks.
    add_item(menu, w, draw_text::menu_continue, [] {});
    menu->addSeparator();
    add_item(menu, w, draw_text::menu_exit, [cw, stop] { stop(*cw); });
    popup(menu, w, pos);
}

} // namespace drawing_tools

// ---- the canvas operations every drawing tool shares ------------------------------------

void clear_drawing_snap(DrawingWidget& w)
{
    ModeCanvas& c = mode_canvas(w);
    c._input()._drawing_snap_screen.reset();
    c._input()._drawing_snap_world.reset();
}

bool handle_drawing_primitive_mouse_move(DrawingWidget& w, QMouseEvent* event)
{
    ModeCanvas& c = mode_canvas(w);
    using namespace drawing_tools;
    if (!is_drawing_primitive_mode(w))
        return false;
    const std::optional<QPoint> old = take_pointer(c, event);
    if (!old)
        return true;
    const QPoint pos = c._input().mouse_position;
    // The snap has to be updated first, because the status coordinates and the cursor position
    // below both read it.
    update_drawing_snap(w, pos);
    update_drawing_status_coords(w, pos);
    const QPoint cursor = drawing_cursor_qpoint(w);
    // A figure stretched to the pointer can change anywhere on the canvas, so it gets a full
    // repaint, merged with others that are pending; without one, refreshing around the cursor is
    // enough.
    if (drawing_preview_needs_repaint(w))
        c._request_coalesced_repaint();
    else
        c._update_cursor_area(*old, cursor);
    return true;
}
