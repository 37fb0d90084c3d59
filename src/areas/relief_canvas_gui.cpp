/*
 * Connects the four relief captures and the painting of stored relief symbols to a canvas. On
 * first use relief_of builds a view and a tool for each kind and keeps them in a static map until
 * the canvas widget is destroyed. The per-kind functions only pass their ReliefKind to shared
 * ones, which pair the kind's ToolId flag with the tool's own active state; presses and menu items
 * need both. After a change the view copies the picks to the area tool state for the preview.
 * Stored symbols are drawn through hooks that gather their input from the project at each paint.
 */
#include "areas/relief_canvas_gui.h"

#include "app/repeat_tool.h"

#include "app/workbench.h"
#include "areas/area_capture_tool.h"
#include "areas/area_menus.h"
#include "areas/area_tool_states.h"
#include "areas/relief_paint_gui.h"
#include "canvas/mode_canvas.h"
#include "canvas/paint_elements.h"
#include "canvas/paint_pipeline.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "input/tool_start_gui.h"
#include "input/tools/drawing_tools_gui.h"
#include "project/project.h"
#include "selection/canvas_scene.h"

#include <QStatusBar>
#include <QWidget>

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

#include <map>
#include <memory>

namespace {

struct ReliefCanvasFields {
    ToolId flag;
};

// The kind's numeric value is the row index, so the rows must stay in the order of ReliefKind. A
// new kind needs its own row here, and the arrays and loops of 4 in this code must grow with it;
// otherwise the index runs past the end.
const ReliefCanvasFields& fields_of(ReliefKind kind)
{
    static const ReliefCanvasFields rows[4] = {
        {ToolId::cliff},
        {ToolId::rock},
        {ToolId::slope},
        {ToolId::slope_fort},
    };
    return rows[static_cast<int>(kind)];
}

// Gives x = east, y = north, so a point at east 10, north 20 becomes (10, 20). Null points are
// left out, which can make the result shorter than the input.
std::vector<QPointF> plan_of(const std::vector<PointPtr>& pts)
{
    std::vector<QPointF> out;
    for (const PointPtr& p : pts)
        if (p)
            out.emplace_back(p->east, p->north);
    return out;
}

// The tool's view: after every change the canvas's (east, north) copy of the picks
// follows, which the paint pass reads for the preview.
class ReliefView : public CanvasToolView {
public:
    ReliefView(ModeCanvas& w, ReliefKind kind) : w_(w), kind_(kind) {}
    std::optional<QPointF> pick_world(const QPoint& pos) override { return w_.tools().view().pick_world(pos); }
    std::shared_ptr<DrawElementHost> draw_host() override { return w_.tools().view().draw_host(); }
    void repaint() override;

private:
    ModeCanvas& w_;
    ReliefKind kind_;
};

// Both arrays are indexed by ReliefKind. The views are declared first so that they are destroyed
// after the tools built on them.
struct CanvasRelief {
    std::unique_ptr<ReliefView> views[4];
    std::unique_ptr<ReliefCaptureTool> tools[4];
};

std::map<const ModeCanvas*, std::unique_ptr<CanvasRelief>>& registry()
{
    static std::map<const ModeCanvas*, std::unique_ptr<CanvasRelief>> r;
    return r;
}

// The on_left path, taken when a completing Finish ends the capture. It does not go through
// stop_relief_mode, because stopping clears the status bar and the message about the stored record
// would be lost.
void leave_after_store(ModeCanvas& w, ReliefKind kind)
{
    w.tools().stop(fields_of(kind).flag);
    w._update_hardware_cursor_for_modes();
    w.update();
}

CanvasRelief& relief_of(ModeCanvas& w)
{
    auto& r = registry();
    if (const auto it = r.find(&w); it != r.end())
        return *it->second;
    auto c = std::make_unique<CanvasRelief>();
    Workbench* wb = w.workbench();
    for (int i = 0; i < 4; ++i) {
        const auto kind = static_cast<ReliefKind>(i);
        c->views[i] = std::make_unique<ReliefView>(w, kind);
        c->tools[i] = std::make_unique<ReliefCaptureTool>(wb, *c->views[i], kind);
        // The kind is captured by value because it is local to the loop; the canvas is captured by
        // reference and must outlive the tool.
        c->tools[i]->on_left = [&w, kind] { leave_after_store(w, kind); };
    }
    // Only the address is captured, as the map key, so nothing of the canvas is read while its
    // widget is being destroyed.
    const ModeCanvas* key = &w;
    QObject::connect(&w.widget(), &QObject::destroyed, [key] { registry().erase(key); });
    return *r.emplace(&w, std::move(c)).first->second;
}

void ReliefView::repaint()
{
    // Both edges are copied afresh each time, so undone picks vanish from the preview. The state
    // string tells which edge is being picked, and turns to "lower" once the tool has moved on to
    // the lower edge.
    if (const ReliefCaptureTool* t = relief_capture_tool(w_, kind_)) {
        ReliefCaptureState& shown = w_.area_tool_states().relief(kind_);
        shown.upper_points = plan_of(t->upper());
        shown.lower_points = plan_of(t->lower());
        shown.state = t->on_lower() ? QStringLiteral("lower") : QStringLiteral("upper");
    }
    w_.update();
}

void press_relief(ModeCanvas& w, ReliefKind kind, QMouseEvent* e)
{
    ReliefCaptureTool* tool = relief_capture_tool(w, kind);
    if (!e || !tool || !w.tools().is(fields_of(kind).flag) || !tool->active())
        return;
    // Copied before each press, so a factor changed on the canvas during the capture reaches the
    // tool.
    tool->cliff_stroke_factor = w.area_tool_states().cliff_stroke_factor;
    tool->press(*e);
}

// The run handlers: the mode shows its own prompt; Repeat starts it again.
// The tool starts by its id, and Repeat starts it again by that id.
void run_relief(Workbench& mw, ReliefKind kind, const Tr3& repeat_name)
{
    ModeCanvas* canvas = mw.check_project_exists() ? mode_canvas(mw) : nullptr;
    if (!canvas)
        return;
    // Start and registration share one try block: if start_tool throws, the previous Repeat
    // command stays in place.
    try {
        const ToolId tool = fields_of(kind).flag;
        start_tool(*canvas, tool);
        set_last_tool_command(mw, mw.tr(repeat_name.ru, repeat_name.en, repeat_name.zh), tool, true);
    } catch (...) {
    }
}

} // namespace

ReliefCaptureTool* relief_capture_tool(ModeCanvas& w, ReliefKind kind)
{
    return relief_of(w).tools[static_cast<int>(kind)].get();
}

void start_relief_mode(ModeCanvas& w, ReliefKind kind)
{
    ReliefCaptureTool* tool = relief_capture_tool(w, kind);
    // The other modes are switched off before this kind's flag goes on, as a later sweep could
    // switch it off again. A failure here does not prevent the start.
    try {
        w._deactivate_all_modes();
    } catch (...) {
    }
    w.tools().start(fields_of(kind).flag);
    // Set before begin, so the capture starts with the canvas's current factor and not the one
    // left from the last run.
    tool->cliff_stroke_factor = w.area_tool_states().cliff_stroke_factor;
    tool->begin();
    w._update_hardware_cursor_for_modes();
    w.update();
}

void stop_relief_mode(ModeCanvas& w, ReliefKind kind)
{
    // The flag goes off first, whether or not the tool is active. An active tool clears the status
    // bar in its own stop; for an inactive one the bar is cleared here, if there is a workbench.
    w.tools().stop(fields_of(kind).flag);
    if (ReliefCaptureTool* tool = relief_capture_tool(w, kind); tool && tool->active())
        tool->stop();
    else if (w.workbench())
        w.workbench()->show_status(QString());
    // Cliff and fortified slope have the cursor worked out again from the current modes; rock and
    // plain slope set the blank cursor, which hides the system pointer over the widget.
    if (kind == ReliefKind::cliff || kind == ReliefKind::slope_fortified)
        w._update_hardware_cursor_for_modes();
    else
        w.widget().setCursor(Qt::BlankCursor);
    w.update();
}

void show_relief_menu(ModeCanvas& w, ReliefKind kind, const QPoint& pos)
{
    namespace dt = drawing_tools;
    ReliefCaptureTool* tool = relief_capture_tool(w, kind);
    if (!tool || !tool->active())
        return;
    QMenu* menu = dt::new_menu(w);
    // The menu is modal: by the time an item runs another mode may have started.
    ModeCanvas* cw = &w;
    // Tests the tool and the flag when an item runs, not when the menu is built. Undo and Finish
    // then do nothing if the mode has ended or changed in between.
    auto still_on = [cw, kind, tool] { return tool->active() && cw->tools().is(fields_of(kind).flag); };
    dt::add_item(menu, w, AREA_MENU_UNDO, [tool, still_on] {
        if (still_on())
            tool->undo_pick();
    });
    dt::add_item(menu, w, AREA_MENU_CONTINUE, [] {});
    dt::add_item(menu, w, AREA_MENU_FINISH, [tool, still_on, cw] {
        if (!still_on())
            return;
        // Finish on the lower edge generates the hachures with this factor, so it is refreshed
        // just before.
        tool->cliff_stroke_factor = cw->area_tool_states().cliff_stroke_factor;
        tool->finish();
    });
    dt::popup(menu, w, pos);
}

void start_cliff_mode(ModeCanvas& w) { start_relief_mode(w, ReliefKind::cliff); }
void start_rock_mode(ModeCanvas& w) { start_relief_mode(w, ReliefKind::rock); }
void start_slope_mode(ModeCanvas& w) { start_relief_mode(w, ReliefKind::slope); }
void start_slope_fortified_mode(ModeCanvas& w) { start_relief_mode(w, ReliefKind::slope_fortified); }
void stop_cliff_mode(ModeCanvas& w) { stop_relief_mode(w, ReliefKind::cliff); }
void stop_rock_mode(ModeCanvas& w) { stop_relief_mode(w, ReliefKind::rock); }
void stop_slope_mode(ModeCanvas& w) { stop_relief_mode(w, ReliefKind::slope); }
void stop_slope_fortified_mode(ModeCanvas& w) { stop_relief_mode(w, ReliefKind::slope_fortified); }
void _show_cliff_context_menu(ModeCanvas& w, const QPoint& pos) { show_relief_menu(w, ReliefKind::cliff, pos); }
void _show_rock_context_menu(ModeCanvas& w, const QPoint& pos) { show_relief_menu(w, ReliefKind::rock, pos); }
void _show_slope_context_menu(ModeCanvas& w, const QPoint& pos) { show_relief_menu(w, ReliefKind::slope, pos); }
void _show_slope_fort_context_menu(ModeCanvas& w, const QPoint& pos)
{
    show_relief_menu(w, ReliefKind::slope_fortified, pos);
}
void _press_cliff_mode(ModeCanvas& w, QMouseEvent* e) { press_relief(w, ReliefKind::cliff, e); }
void _press_rock_mode(ModeCanvas& w, QMouseEvent* e) { press_relief(w, ReliefKind::rock, e); }
void _press_slope_mode(ModeCanvas& w, QMouseEvent* e) { press_relief(w, ReliefKind::slope, e); }
void _press_slope_fort_mode(ModeCanvas& w, QMouseEvent* e)
{
    press_relief(w, ReliefKind::slope_fortified, e);
}

// The three texts are the Russian, English and Chinese names under which Repeat offers the tool.
void run_symbols_cliff(Workbench& w) { run_relief(w, ReliefKind::cliff, {"Обрыв", "Cliff", "懸崖"}); }
void run_symbols_rock(Workbench& w) { run_relief(w, ReliefKind::rock, {"Скала", "Rock", "岩石"}); }
void run_symbols_slope_unfortified(Workbench& w)
{
    run_relief(w, ReliefKind::slope, {"Откос неукрепленный", "Unfortified slope", "未加固坡"});
}
void run_symbols_slope_fortified(Workbench& w)
{
    run_relief(w, ReliefKind::slope_fortified, {"Откос укрепленный", "Fortified slope", "已加固坡"});
}

void install_relief_paint_hooks(ModeCanvas& w, PaintHooks& h)
{
    ModeCanvas* cw = &w;
    // Called anew for each paint, so the record lists, theme and style overrides are the current
    // ones. The result holds pointers into the project and serves only for that one paint call.
    auto input = [cw] {
        ReliefPaintInput in;
        const Workbench* mw = cw->workbench();
        Project& p = cw->project();
        const auto lists = p.relief_lists();
        // The addresses taken are those of the vectors behind the list pointers, so they stay
        // valid after the local lists variable is gone.
        for (int i = 0; i < 4; ++i)
            in.lists[i] = &lists[i]->vec();
        in.dark = mw && mw->is_dark_theme();
        in.fill = _get_fill_color(cw->_cached_dark_theme());
        in.skip = [cw](const QString& k, int i) { return cw->_skip_symbol_area_main_draw(k, i); };
        in.apply_pen_override = [cw](QPen& pen, const SceneObjectKey& key, double scale) {
            cw->scene()._apply_pen_override(pen, key, scale);
        };
        in.overrides = &p.scene_object_style_overrides;
        return in;
    };
    // Nothing with the Symbols layer off or without survey points.
    auto shown = [cw] {
        return cw->workbench() && cw->_is_layer_visible(QStringLiteral("action_symbols")) &&
               !cw->project().points.empty();
    };
    // The hook keeps its own copies of input and shown, which carry nothing but the canvas
    // pointer; the canvas must therefore outlive the hooks. Fills and lines are separate hooks
    // under the same visibility test, so the pipeline can draw other things between them.
    h.draw_cliff_slope_fills = [cw, input, shown](QPainter& painter) {
        if (shown())
            paint_relief_fills(painter, cw->_build_scene_state(), input());
    };
    h.draw_cliff_slope_lines = [cw, input, shown](QPainter& painter) {
        if (shown())
            paint_relief_lines(painter, cw->_build_scene_state(), input());
    };
    // The preview works from the edges passed in, not from the stored records, and does not itself
    // test shown(), so the Symbols layer setting has no effect at this point. The bounds argument
    // is not needed.
    h.render_interactive_preview = [cw](QPainter& painter, const PointsBounds&, const std::vector<QPointF>& upper,
                                        const std::vector<QPointF>& lower, const QColor& colour) {
        paint_relief_capture_preview(painter, cw->_build_scene_state(), upper, lower, colour);
    };
}
