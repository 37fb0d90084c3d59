/*
 * Binds the area captures to a canvas: a table gives each kind its flag, repeat entry and preview
 * look, and a registry holds one view and one tool per kind for each canvas, built on first
 * request. A start stops the other modes, raises the kind's flag and empties the tool's picks;
 * presses reach the tool only while that flag is up. The view copies the picks' coordinates into
 * the canvas's area tool states on each repaint, while the preview hook paints from the tool
 * itself. When an area is stored, the tool's callback registers the repeat command and then stops
 * the mode.
 */
#include "areas/area_capture_canvas_gui.h"

#include "app/menu_bar_fields.h"
#include "app/menu_starters.h"
#include "app/repeat_tool.h"
#include "app/workbench.h"
#include "areas/area_tool_states.h"
#include "areas/surface_fills.h"
#include "canvas/mode_canvas.h"
#include "canvas/paint_element_hooks.h"
#include "input/canvas_input_state.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "input/tools/drawing_tools_gui.h"

#include <QAction>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

namespace {

// The canvas's flag of each capture, whether it is a block family (a pending and an
// active symbol id, kept in the canvas's area tool states), and whether a finished
// capture repeats its tool by that flag (its menu entry).
struct CanvasFields {
    ToolId flag;
    bool block = false;
    // Null for the block kinds, which repeat through the menu entry of the symbol that was drawn.
    void (MenuStarters::*repeat)() = nullptr;
    QColor preview_color{0, 200, 0};
    // Also draws a line from the last pick to the mouse position.
    bool rubber_band = false;
};

// Keyed by the same kind strings as the capture rows. A kind that is missing here cannot be
// started, pressed or previewed, because those paths give up when fields_of returns null.
const std::map<QString, CanvasFields>& canvas_fields()
{
    using M = MenuStarters;
    // The values are positional, so reaching a later member means spelling out the earlier ones:
    // bush_dxf writes nullptr for repeat to set its colour, and windfall restates the default
    // green to turn on the rubber band.
    static const std::map<QString, CanvasFields> table = {
        {"forest", {ToolId::forest_contour, false, &M::menu_symbols_forest}},
        {"sparse_forest", {ToolId::sparse_forest_contour, false, &M::menu_symbols_sparse_forest, {0, 180, 120}}},
        {"forest_regrowth", {ToolId::forest_regrowth_contour, false, &M::menu_symbols_forest_regrowth, {0, 160, 0}}},
        {"windfall", {ToolId::windfall_contour, false, &M::menu_symbols_windfall, {0, 200, 0}, true}},
        {"clearcut", {ToolId::clearcut_contour, false, &M::menu_symbols_clearcut, {0, 200, 0}, true}},
        {"grass", {ToolId::grass_contour, false, &M::menu_symbols_grass}},
        {"tall_grass", {ToolId::tall_grass_contour, false, &M::menu_symbols_tall_grass}},
        {"reed", {ToolId::reed_contour, false, &M::menu_symbols_reed}},
        {"garden", {ToolId::garden_contour, false, &M::menu_symbols_garden, {0, 140, 0}}},
        {"bush", {ToolId::bush_contour, false, &M::menu_symbols_bushes, {0, 150, 0}}},
        {"lawn", {ToolId::lawn_contour, false, &M::menu_symbols_lawn}},
        {"forest_dxf", {ToolId::forest_dxf_contour, true}},
        {"bush_dxf", {ToolId::bush_dxf_contour, true, nullptr, {0, 120, 80}}},
        {"herb_dxf", {ToolId::herb_dxf_contour, true}},
        {"garden_dxf", {ToolId::garden_dxf_contour, true}},
        {"aquatic_dxf", {ToolId::aquatic_dxf_contour, true}},
        {"bog", {ToolId::bog_contour, false, &M::menu_symbols_bog, {0, 128, 0}}},
        {"stone", {ToolId::stone_contour, false, &M::menu_symbols_stones, {128, 128, 128}}},
        {"gravel", {ToolId::gravel_contour, false, &M::menu_symbols_gravel, {139, 69, 19}}},
        {"boulder", {ToolId::boulder_contour, false, &M::menu_symbols_boulder, {120, 72, 0}}},
        {"talus", {ToolId::talus_contour, false, &M::menu_symbols_talus, {139, 69, 19}}},
        {"surface_dxf", {ToolId::surface_dxf_contour, true}},
    };
    return table;
}

// Null for an unknown kind. The pointer may be kept, since the table is static and does not change
// after it is built.
const CanvasFields* fields_of(const QString& kind)
{
    const auto it = canvas_fields().find(kind);
    return it == canvas_fields().end() ? nullptr : &it->second;
}

// The last-command name of a stored area: grass and tall grass go by their full names in
// the current language, the others by the command's own title.
QString last_command_name(Workbench& mw, const QString& kind, const QString& title)
{
    if (kind == QLatin1String("grass"))
        return mw.tr(QStringLiteral("Растительность травяная луговая разнотравье"),
                      QStringLiteral("Meadow herbaceous vegetation (mixed herbs)"),
                      QStringLiteral("草甸草本植被（雜類草）"));
    if (kind == QLatin1String("tall_grass"))
        return mw.tr(QStringLiteral("Растительность высокотравная высотой 1 м и более"),
                      QStringLiteral("Tall herbaceous vegetation 1 m and higher"),
                      QStringLiteral("高草植被（1米及以上）"));
    if (kind == QLatin1String("stone"))
        return mw.tr(QStringLiteral("Поверхности щебеночные и каменистые россыпи"),
                      QStringLiteral("Gravel-pebble and stony scree surfaces"), QStringLiteral("礫石與石質碎屑地表"));
    if (kind == QLatin1String("gravel"))
        return mw.tr(QStringLiteral("Поверхности каменные монолитные"), QStringLiteral("Monolithic rock surfaces"),
                      QStringLiteral("單體岩石地表"));
    if (kind == QLatin1String("boulder"))
        return mw.tr(QStringLiteral("Поверхности с валунами"), QStringLiteral("Boulder surfaces"),
                      QStringLiteral("巨石地表"));
    if (kind == QLatin1String("talus"))
        return mw.tr(QStringLiteral("Осыпь"), QStringLiteral("Talus"), QStringLiteral("碎石坡"));
    return title; // bog keeps its Russian name in every language
}

// Chooses one of three ways to repeat: the Soils menu entry for a surface symbol, the kind's flag
// for a plain kind, the symbol's own menu entry for a block family. Where the menu entry is not
// found, the previous last command stays as it was.
void register_repeat(Workbench& mw, const AreaCaptureTool& tool, const QString& title)
{
    MenuBarFields* menus = mw.menu_bar_fields();
    if (!menus)
        return;
    const QString kind = QString::fromLatin1(tool.row().kind);
    const CanvasFields* f = fields_of(kind);
    if (!f)
        return;
    if (tool.row().surface_symbols) {
        // A surface symbol repeats through its entry of the Soils menu.
        const std::optional<QString> block = surface_symbol_block_name(tool.active_symbol_id());
        // A symbol without a block name is given the end iterator, so that case, an unlisted block
        // and a null action are all caught by the one test below.
        const auto it = block ? menus->_soil_surface_menu_actions.find(*block) : menus->_soil_surface_menu_actions.end();
        if (it == menus->_soil_surface_menu_actions.end() || !it->second)
            return;
        // The stored command can outlive the menu entry. QPointer turns null when the action is
        // deleted, and the lambda tests it before triggering.
        QPointer<QAction> action = it->second;
        mw.set_last_command(title, [action] {
            if (action)
                action->trigger();
        }, true);
        return;
    }
    // Surface symbols have returned above, so no family here means a plain kind. The repeat member
    // is only tested, not called: the command is registered by the flag.
    if (tool.row().family == VegetationBlockFamily::none) {
        if (f->repeat)
            set_last_tool_command(mw, last_command_name(mw, kind, title), f->flag, true);
        return;
    }
    // A block symbol repeats through its own menu entry; without one nothing is registered.
    const std::optional<QString> block = vegetation_symbol_block_name(tool.row().family, tool.active_symbol_id());
    const auto it = block ? menus->_vegetation_area_menu_actions.find(*block) : menus->_vegetation_area_menu_actions.end();
    if (it == menus->_vegetation_area_menu_actions.end() || !it->second)
        return;
    QPointer<QAction> action = it->second;
    mw.set_last_command(title, [action] {
        if (action)
            action->trigger();
    }, true);
}

// The canvas's view for one capture: after every change of the picks the canvas's
// (east, north) copy of them follows, which the overlay pass reads to know that there is
// a preview to draw.
class CaptureView : public CanvasToolView {
public:
    CaptureView(ModeCanvas& w, QString kind) : w_(w), kind_(std::move(kind)) {}
    // Picking and the draw host are passed on to the canvas's own view; only repaint adds
    // something for the capture.
    std::optional<QPointF> pick_world(const QPoint& pos) override { return w_.tools().view().pick_world(pos); }
    std::shared_ptr<DrawElementHost> draw_host() override { return w_.tools().view().draw_host(); }
    void repaint() override;

private:
    ModeCanvas& w_;
    QString kind_;
};

// Each tool is built with a reference to its view. Members are destroyed in reverse order of
// declaration, so the tools go before the views they refer to; swapping the two maps would reverse
// that.
struct CanvasCaptures {
    std::map<QString, std::unique_ptr<CaptureView>> views;
    std::map<QString, std::unique_ptr<AreaCaptureTool>> tools;
};

// Keyed by canvas address. The entry is erased when the canvas's widget is destroyed, so a later
// canvas at the same address does not inherit old tools.
std::map<const ModeCanvas*, std::unique_ptr<CanvasCaptures>>& registry()
{
    static std::map<const ModeCanvas*, std::unique_ptr<CanvasCaptures>> r;
    return r;
}

// Builds the views and tools of all rows on the first call for a canvas; later calls only look
// them up.
CanvasCaptures& captures_of(ModeCanvas& w)
{
    auto& r = registry();
    if (const auto it = r.find(&w); it != r.end())
        return *it->second;
    auto c = std::make_unique<CanvasCaptures>();
    // The tools get the workbench as it stands at this first request. The callback below asks the
    // canvas again and skips the repeat when there is none.
    Workbench* wb = w.workbench();
    for (const VegetationCaptureRow& row : VEGETATION_CAPTURE_ROWS()) {
        const QString kind = QString::fromLatin1(row.kind);
        auto view = std::make_unique<CaptureView>(w, kind);
        std::unique_ptr<AreaCaptureTool> tool = make_area_capture_tool(wb, *view, kind);
        // Moving the unique_ptr leaves the view at its address, so the reference already given to
        // the tool stays good.
        c->views[kind] = std::move(view);
        // The callback needs a raw pointer: the tool owns the callback, and the unique_ptr is
        // moved into the map before the callback can run.
        AreaCaptureTool* t = tool.get();
        // The repeat is registered before the stop because it reads the tool's active symbol id.
        tool->on_created = [&w, t, kind](const QString& title) {
            if (w.workbench())
                register_repeat(*w.workbench(), *t, title);
            stop_area_contour_mode(w, kind);
        };
        c->tools[kind] = std::move(tool);
    }
    const ModeCanvas* key = &w;
    // The address serves only as a key and is not dereferenced, as the canvas is already being
    // torn down when this signal arrives. The early return above keeps this to one connection per
    // registry entry.
    QObject::connect(&w.widget(), &QObject::destroyed, [key] { registry().erase(key); });
    // Map nodes do not move, so the returned reference survives the addition of other canvases.
    return *r.emplace(&w, std::move(c)).first->second;
}

void CaptureView::repaint()
{
    const CanvasFields* f = fields_of(kind_);
    const AreaCaptureTool* tool = area_capture_tool(w_, kind_);
    if (f && tool) {
        // The copy is rebuilt whole rather than appended to, so it also shrinks: three picks give
        // three points, and after an undo two.
        std::vector<QPointF>& shown = w_.area_tool_states().capture(kind_).selected_points;
        shown.clear();
        for (const PointPtr& p : tool->picks())
            shown.emplace_back(p->east, p->north);
    }
    w_.update();
}

// Left: pick or close; middle: pan; right: the menu. True when the press was taken.
bool press_capture(ModeCanvas& w, const QString& kind, QMouseEvent* e)
{
    const CanvasFields* f = fields_of(kind);
    AreaCaptureTool* tool = area_capture_tool(w, kind);
    // The flag decides who owns the press. Once the mode is stopped, a press is refused here even
    // though the tool still exists.
    if (!e || !f || !tool || !w.tools().is(f->flag))
        return false;
    switch (e->button()) {
    case Qt::LeftButton: return tool->press(*e);
    case Qt::MiddleButton: w._start_pan(e->pos()); return true;
    case Qt::RightButton: show_area_contour_menu(w, kind, e->pos()); return true;
    default: return false;
    }
}

// The picks joined in order (the closing edge is not drawn) and ringed, 3 px.
void paint_preview(ModeCanvas& w, QPainter& painter, const QString& kind)
{
    const CanvasFields* f = fields_of(kind);
    AreaCaptureTool* tool = area_capture_tool(w, kind);
    // Leaving on empty picks also guarantees that pts.back() below has an element.
    if (!f || !tool || !w.tools().is(f->flag) || tool->picks().empty())
        return;
    const SceneState state = w._build_scene_state();
    if (!state.valid)
        return;
    // Screen positions are worked out anew at each paint, so the preview follows panning and
    // zooming.
    std::vector<QPointF> pts;
    for (const PointPtr& p : tool->picks())
        pts.push_back(state.to_screen_coords(p->east, p->north));
    painter.save();
    painter.setPen(QPen(f->preview_color, 3, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    // Picks A, B, C give the lines AB and BC. Writing i + 1 on the left keeps the unsigned size
    // from wrapping, and a single pick draws no line.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        painter.drawLine(pts[i], pts[i + 1]);
    for (const QPointF& p : pts)
        painter.drawEllipse(p, 4.0, 4.0);
    if (f->rubber_band)
        painter.drawLine(pts.back(), QPointF(w._input().mouse_position));
    painter.restore();
}

} // namespace

// The registry owns the tool: callers must not delete it, and the pointer ends with the canvas's
// widget.
AreaCaptureTool* area_capture_tool(ModeCanvas& w, const QString& kind)
{
    CanvasCaptures& c = captures_of(w);
    const auto it = c.tools.find(kind);
    return it == c.tools.end() ? nullptr : it->second.get();
}

// Everything that can refuse the start is checked before the other modes are stopped, so a refused
// start leaves the current mode running.
bool start_area_contour_mode(ModeCanvas& w, const QString& kind)
{
    const CanvasFields* f = fields_of(kind);
    AreaCaptureTool* tool = area_capture_tool(w, kind);
    if (!f || !tool)
        return false;
    QString pending;
    AreaCaptureState& kept = w.area_tool_states().capture(kind);
    if (f->block) {
        const std::optional<QString>& id = kept.pending_symbol_id;
        if (!id || id->isEmpty())
            return false;
        // Copied before the deactivation, so the id does not depend on what that does to the kept
        // state.
        pending = *id;
    }
    // Must precede the start of the flag, or it would end the very mode being started.
    w._deactivate_all_modes();
    w.tools().start(f->flag);
    // The result is not tested: begin refuses for want of a symbol id, and the check above has
    // ruled that out for the block kinds.
    tool->begin(pending);
    // Written after the deactivation, because stopping a running capture of the same kind resets
    // this id.
    if (f->block)
        kept.active_symbol_id = pending;
    // Tall grass shows the plain cross at once; the others hide the pointer until the
    // next move chooses the mode cursor.
    if (tool->row().plain_cross) {
        w._update_hardware_cursor_for_modes(); // builds the canvas's pointers on first use
        // A cursor without a pixmap falls back to the arrow, so the pointer stays visible.
        w.widget().setCursor(w._input()._cursor_cross.pixmap().isNull() ? QCursor(Qt::ArrowCursor) : w._input()._cursor_cross);
    }
    else
        w.widget().setCursor(Qt::BlankCursor);
    w.update();
    return true;
}

void stop_area_contour_mode(ModeCanvas& w, const QString& kind)
{
    const CanvasFields* f = fields_of(kind);
    if (!f)
        return;
    w.tools().stop(f->flag);
    // An idle tool is left alone, so stopping a kind that is not running, or stopping it twice,
    // does not reach the tool.
    if (AreaCaptureTool* tool = area_capture_tool(w, kind); tool && tool->active())
        tool->stop();
    // Only the active id is cleared. The pending one stays, so the same symbol can be started
    // again without a new choice.
    if (f->block)
        w.area_tool_states().capture(kind).active_symbol_id = std::nullopt;
    w.widget().setCursor(Qt::BlankCursor);
    w.update();
}

// Differs from a plain stop by clearing the status bar; the menu's Exit uses it.
void leave_area_contour_mode(ModeCanvas& w, const QString& kind)
{
    stop_area_contour_mode(w, kind);
    if (Workbench* wb = w.workbench())
        wb->show_status(QString());
}

void show_area_contour_menu(ModeCanvas& w, const QString& kind, const QPoint& pos)
{
    namespace dt = drawing_tools;
    AreaCaptureTool* tool = area_capture_tool(w, kind);
    if (!tool)
        return;
    QMenu* menu = dt::new_menu(w);
    ModeCanvas* cw = &w;
    dt::add_item(menu, w, AREA_MENU_UNDO, [tool] { tool->undo_pick(); });
    // Does nothing on purpose: closing the menu is enough, and the capture goes on with its picks.
    dt::add_item(menu, w, AREA_MENU_CONTINUE, [] {});
    // Finish stores what a click on the first point would; with nothing to store it says
    // so and leaves. Exit drops the picks.
    if (tool->row().finish_item)
        dt::add_item(menu, w, AREA_MENU_FINISH, [cw, kind, tool] {
            // On nothing, finish has put its reason on the status bar, so the plain stop is used
            // and the text remains. On stored, on_created has already stopped the mode; on
            // refused, the picks and the mode are kept for another try.
            if (tool->finish() == AreaCaptureTool::Finish::nothing)
                stop_area_contour_mode(*cw, kind);
        });
    else
        dt::add_item(menu, w, AREA_MENU_EXIT, [cw, kind] { leave_area_contour_mode(*cw, kind); });
    dt::popup(menu, w, pos);
}

// Adds one preview painter per kind. They can all stay installed, since paint_preview returns at
// once unless its kind's flag is up and there are picks.
void install_area_capture_canvas_hooks(ModeCanvas& w)
{
    ElementHooks& eh = w.element_hooks();
    for (const VegetationCaptureRow& row : VEGETATION_CAPTURE_ROWS()) {
        const QString kind = QString::fromLatin1(row.kind);
        ModeCanvas* cw = &w;
        // A preview put in place before the paint hooks were built is kept.
        eh.area_contour_previews.emplace(kind, [cw, kind](QPainter& p) { paint_preview(*cw, p, kind); });
    }
}

// ---- The canvas's vegetation capture operations --------------------------------------

#define TESKAR_START_OP(k) \
    void start_##k##_contour_mode(ModeCanvas& w) { start_area_contour_mode(w, QStringLiteral(#k)); }
// The header declares these functions from the same two lists, so a kind added there gets both its
// declaration and its definition. The token becomes the key: forest_dxf yields
// start_forest_dxf_contour_mode, which passes "forest_dxf". A token that is absent from the tables
// still compiles, but its start does nothing, and the false result is dropped here.
TESKAR_VEGETATION_CAPTURE_KINDS(TESKAR_START_OP)
TESKAR_SOIL_CAPTURE_KINDS(TESKAR_START_OP)
#undef TESKAR_START_OP

#define TESKAR_CAPTURE_OPS(k) \
    void stop_##k##_contour_mode(ModeCanvas& w) { stop_area_contour_mode(w, QStringLiteral(#k)); } \
    void _show_##k##_context_menu(ModeCanvas& w, const QPoint& pos) \
    { \
        show_area_contour_menu(w, QStringLiteral(#k), pos); \
    } \
    void _press_##k##_contour_mode(ModeCanvas& w, QMouseEvent* e) { press_capture(w, QStringLiteral(#k), e); }
TESKAR_CAPTURE_OPS(forest)
TESKAR_CAPTURE_OPS(sparse_forest)
TESKAR_CAPTURE_OPS(forest_regrowth)
TESKAR_CAPTURE_OPS(windfall)
TESKAR_CAPTURE_OPS(clearcut)
TESKAR_CAPTURE_OPS(grass)
TESKAR_CAPTURE_OPS(tall_grass)
TESKAR_CAPTURE_OPS(reed)
TESKAR_CAPTURE_OPS(garden)
TESKAR_CAPTURE_OPS(bush)
TESKAR_CAPTURE_OPS(lawn)
TESKAR_CAPTURE_OPS(bog)
TESKAR_CAPTURE_OPS(stone)
TESKAR_CAPTURE_OPS(gravel)
TESKAR_CAPTURE_OPS(boulder)
TESKAR_CAPTURE_OPS(talus)
#undef TESKAR_CAPTURE_OPS

#define TESKAR_BLOCK_CAPTURE_OPS(k) \
    bool handle_##k##_dxf_mouse_press(ModeCanvas& w, QMouseEvent* e) \
    { \
        return press_capture(w, QStringLiteral(#k "_dxf"), e); \
    } \
    void stop_##k##_dxf_contour_mode(ModeCanvas& w) { stop_area_contour_mode(w, QStringLiteral(#k "_dxf")); }
TESKAR_BLOCK_CAPTURE_OPS(forest)
TESKAR_BLOCK_CAPTURE_OPS(bush)
TESKAR_BLOCK_CAPTURE_OPS(herb)
TESKAR_BLOCK_CAPTURE_OPS(garden)
TESKAR_BLOCK_CAPTURE_OPS(aquatic)
TESKAR_BLOCK_CAPTURE_OPS(surface)
#undef TESKAR_BLOCK_CAPTURE_OPS
