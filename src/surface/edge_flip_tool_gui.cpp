/*
 * Swaps the diagonal of two neighbouring TIN triangles after a click and a confirmation. A left
 * press starts an asynchronous edge pick; its result is checked against the current TIN and stored
 * as the tool's _edge_preview, which the canvas paints through a hook while a menu asks for
 * consent. Applying the preview runs the flip command and ends the mode; declining only clears the
 * preview, so another edge can be picked. The preview refers to triangles by list index, so it is
 * validated when it is made and again just before the flip.
 */
#include "surface/edge_flip_tool_gui.h"
#include "surface/surface_tools.h"

#include "app/debug_log.h"
#include "app/menu_starters.h"
#include "app/repeat_tool.h"
#include "app/starter_services.h"
#include "app/workbench.h"
#include "canvas/edge_pick_worker.h"
#include "canvas/mode_canvas.h"
#include "canvas/paint_element_hooks.h"
#include "canvas/paint_overlays.h"
#include "geometry/plan_geometry.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "input/tool_start_gui.h"
#include "project/project.h"
#include "surface/boundary_tools_gui.h"
#include "surface/canvas_tool_modes.h"
#include "surface/main_window_surface_host.h"
#include "surface/tin_edit_commands.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>
#include <QWidget>

namespace {

// Set while the mode ends after a flip, so that the flip's own message stays.
bool keep_status_on_stop = false;

void flip_log(const QString& line)
{
    // Logging failures are swallowed so that they cannot interrupt a pick or a flip.
    try {
        debug_log(QStringLiteral("edgeflip_debug.log"), line + QLatin1Char('\n'));
    } catch (...) {
    }
}

using canvas_tool::status;

// Compares each axis within 1e-9, with x as east and y as north; a null point matches nothing.
bool same_xy(const PointPtr& p, const QPointF& xy)
{
    return p && std::abs(p->east - xy.x()) < 1e-9 && std::abs(p->north - xy.y()) < 1e-9;
}

// Turns a coordinate from the pick result back into the triangle's own vertex object, which the
// preview and the new triangles must share with the TIN. Returns null when no corner lies there.
PointPtr corner_at(const TinTriangle& t, const QPointF& xy)
{
    for (int k = 0; k < 3; ++k)
        if (same_xy(t[k], xy))
            return t[k];
    return nullptr;
}

// Compares by identity, not by coordinates: a different point object at the same place does not
// count.
bool holds(const TinTriangle& t, const PointPtr& p)
{
    return p && (t[0] == p || t[1] == p || t[2] == p);
}

// The preview still describes the two triangles at its indices in the current TIN.
bool preview_still_valid(Workbench& mw, const EdgeFlipPreview& pv)
{
    const auto& tin = mw.project().tin_triangles;
    const int n = static_cast<int>(tin.size());
    // The TIN may have shrunk since the pick, so the range is tested before either index is used.
    if (pv.i1 < 0 || pv.i2 < 0 || pv.i1 >= n || pv.i2 >= n)
        return false;
    const TinTriangle& a = tin[static_cast<std::size_t>(pv.i1)];
    const TinTriangle& b = tin[static_cast<std::size_t>(pv.i2)];
    return holds(a, pv.p1) && holds(a, pv.p2) && holds(a, pv.opp1) && holds(b, pv.p1) && holds(b, pv.p2)
        && holds(b, pv.opp2);
}

// Feeds the painting hook. It yields nothing unless all four points are set, so nothing is offered
// for drawing once the preview has been reset.
std::optional<EdgeFlipEnds> preview_ends(ModeCanvas& dw)
{
    const EdgeFlipPreview* pv = dw.tools().get<EditEdgeTool>()._edge_preview.get();
    if (!pv || !pv->p1 || !pv->p2 || !pv->opp1 || !pv->opp2)
        return std::nullopt;
    auto xy = [](const PointPtr& p) { return std::optional<QPointF>(QPointF(p->east, p->north)); };
    return EdgeFlipEnds{xy(pv->p1), xy(pv->p2), xy(pv->opp1), xy(pv->opp2)};
}

void show_confirm_menu(ModeCanvas& dw, const QPoint& click)
{
    if (!dw.tools().get<EditEdgeTool>()._edge_preview)
        return;
    SurfaceHost* mw = canvas_tool::surface_host_of(dw);
    QMenu menu(&dw.widget());
    QAction* apply = menu.addAction(mw ? mw->tr("Изменить ребро", "Edit edge", "編輯邊") : QStringLiteral("Изменить ребро"));
    menu.addAction(mw ? mw->tr("Отмена", "Cancel", "取消") : QStringLiteral("Отмена"));
    QAction* chosen = nullptr;
    // The choice is taken from the signal rather than from exec's return value, so it is also
    // caught when the hook handles the menu. Dismissing the menu leaves it null, which counts as
    // cancel.
    QObject::connect(&menu, &QMenu::triggered, &menu, [&chosen](QAction* a) { chosen = a; });
    if (boundary_tools_menu_hook)
        boundary_tools_menu_hook(&menu);
    else {
        QPoint at = QCursor::pos();
        // A cursor position of exactly (0, 0) is treated as unknown, and the menu opens at the
        // click instead.
        if (at.isNull())
            at = dw.widget().mapToGlobal(click);
        menu.exec(at);
    }
    // The menu runs its own event loop, during which the preview can be cleared, so it is looked
    // up again.
    if (chosen == apply && dw.tools().get<EditEdgeTool>()._edge_preview) {
        _apply_edge_flip_from_preview(dw);
        return;
    }
    dw.tools().get<EditEdgeTool>()._edge_preview.reset();
    dw.update();
}

// Result of the pick, on the interface thread. Results that arrive after the mode ended
// or the TIN changed are dropped.
void picked(ModeCanvas& dw, const EdgePickResult& r, std::uint64_t tin_generation, const QPoint& click)
{
    SurfaceHost* mw = canvas_tool::surface_host_of(dw);
    if (!mw || !dw.tools().is(ToolId::edit_edge) || mw->project().tin_triangles.generation() != tin_generation)
        return;
    if (!r.valid) {
        status(dw, QStringLiteral("Ребро не найдено. Кликните ближе к внутренней грани двух треугольников."), 3000);
        flip_log(QStringLiteral("[PICK] none"));
        return;
    }
    const int n = static_cast<int>(mw->project().tin_triangles.size());
    const EdgeCandidate& e = r.edge;
    auto pv = std::make_shared<EdgeFlipPreview>();
    pv->i1 = e.tri1;
    pv->i2 = e.tri2;
    pv->tin_generation = tin_generation;
    // With an index out of range the four points stay null, and the test below reports that no
    // edge was found.
    if (e.tri1 >= 0 && e.tri1 < n && e.tri2 >= 0 && e.tri2 < n) {
        const TinTriangle& t1 = mw->project().tin_triangles[static_cast<std::size_t>(e.tri1)];
        const TinTriangle& t2 = mw->project().tin_triangles[static_cast<std::size_t>(e.tri2)];
        pv->p1 = corner_at(t1, e.a);
        pv->p2 = corner_at(t1, e.b);
        pv->opp1 = corner_at(t1, e.opp1);
        pv->opp2 = corner_at(t2, e.opp2);
    }
    // Both edge ends were looked up in the first triangle only; this check also requires the
    // second triangle to hold the same two point objects.
    if (!pv->p1 || !pv->p2 || !pv->opp1 || !pv->opp2 || !preview_still_valid(*mw, *pv)) {
        status(dw, QStringLiteral("Ребро не найдено."), 3000);
        return;
    }
    if (!edge_flip_is_convex(*pv->p1, *pv->p2, *pv->opp1, *pv->opp2)) {
        status(dw, QStringLiteral("Четырёхугольник невыпуклый — изменить ребро нельзя."), 3000);
        flip_log(QStringLiteral("[PICK] non-convex"));
        return;
    }
    flip_log(QStringLiteral("[PICK] edge_world=(E=%1,N=%2)-(E=%3,N=%4) tri_idx=(%5,%6)")
                 .arg(pv->p1->east, 0, 'f', 6).arg(pv->p1->north, 0, 'f', 6)
                 .arg(pv->p2->east, 0, 'f', 6).arg(pv->p2->north, 0, 'f', 6)
                 .arg(pv->i1).arg(pv->i2));
    // Stored before the menu opens, so that the canvas can show the new diagonal while the user
    // decides.
    dw.tools().get<EditEdgeTool>()._edge_preview = std::move(pv);
    dw.update();
    show_confirm_menu(dw, click);
}

void install_preview_hook(ModeCanvas& dw)
{
    ElementHooks& eh = dw.element_hooks();
    // Installed once per canvas and left in place after the mode ends, when preview_ends has no
    // preview to return.
    if (!eh.edge_preview_ends) {
        ModeCanvas* w = &dw;
        eh.edge_preview_ends = [w] { return preview_ends(*w); };
    }
}

} // namespace

bool edge_flip_is_convex(const Point& p1, const Point& p2, const Point& a, const Point& b)
{
    // Each diagonal must have the ends of the other strictly on opposite sides. With p1 (0, 0) and
    // p2 (2, 0), the points a (1, 1) and b (1, -1) pass. With a (3, 1) and b (3, -1), p1 and p2
    // both lie west of line a-b, so o3 * o4 is positive and the flip is refused: the new diagonal
    // would run outside the quadrilateral.
    const double o1 = orient2d(p1.east, p1.north, p2.east, p2.north, a.east, a.north);
    const double o2 = orient2d(p1.east, p1.north, p2.east, p2.north, b.east, b.north);
    const double o3 = orient2d(a.east, a.north, b.east, b.north, p1.east, p1.north);
    const double o4 = orient2d(a.east, a.north, b.east, b.north, p2.east, p2.north);
    return o1 * o2 < 0 && o3 * o4 < 0;
}

void menu_surface_edit_edge(Workbench& host)
{
    if (!host.check_project_exists())
        return;
    try {
        QApplication::beep();
        if (ModeCanvas* canvas = mode_canvas(host))
            start_tool(*canvas, ToolId::edit_edge);
        set_last_tool_command(host, QStringLiteral("Изменить ребро"), ToolId::edit_edge);
    } catch (const std::exception& e) {
        host.show_critical(host.tr("Изменить ребро", "Edit edge", "編輯邊"),
                                 host.tr("Ошибка запуска режима:\n", "Failed to start mode:\n", "啟動模式失敗：\n")
                                     + QString::fromUtf8(e.what()));
    }
}

void start_edit_edge_mode(ModeCanvas& dw)
{
    try {
        // A failure while closing other modes does not keep this one from starting.
        dw._deactivate_all_modes();
    } catch (...) {
    }
    install_preview_hook(dw);
    dw.tools().start(ToolId::edit_edge);
    dw.tools().get<EditEdgeTool>()._edge_preview.reset();
    dw._update_hardware_cursor_for_modes();
    dw.widget().setFocus();
    status(dw, QStringLiteral("Выберите ребро TIN (ЛКМ). ПКМ — выход"));
    flip_log(QStringLiteral("[MODE] start"));
    dw.update();
}

void stop_edit_edge_mode(ModeCanvas& dw)
{
    dw.tools().stop(ToolId::edit_edge);
    dw.tools().get<EditEdgeTool>()._edge_preview.reset();
    dw._update_hardware_cursor_for_modes();
    if (!keep_status_on_stop)
        status(dw, QString());
    flip_log(QStringLiteral("[MODE] stop"));
    dw.update();
}

void _press_edit_edge_mode(ModeCanvas& dw, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dw.workbench())
        return;
    const QPoint click = event->pos();
    // The world position serves only the log; the pick itself works from the screen point.
    const std::optional<NorthEast> world = dw.screen_to_world_coordinates(QPointF(click));
    flip_log(world ? QStringLiteral("[CLICK] screen=(%1,%2) world=(N=%3,E=%4)")
                         .arg(click.x()).arg(click.y()).arg(world->north, 0, 'f', 6).arg(world->east, 0, 'f', 6)
                   : QStringLiteral("[CLICK] screen=(%1,%2) world=None").arg(click.x()).arg(click.y()));
    // One pick runs at a time; a click made meanwhile is dropped, not queued.
    if (dw.edge_pick_busy())
        return;
    dw._enter_fast_path(800);
    // Taken before the pick starts, so that picked can tell whether the TIN list changed while it
    // ran.
    const std::uint64_t gen = dw.project().tin_triangles.generation();
    // The results come later on the interface thread: the canvas may be gone by then.
    QPointer<QWidget> alive(&dw.widget());
    ModeCanvas* self = &dw;
    dw._start_edge_pick(
        click,
        [alive, self, gen, click](const EdgePickResult& r) {
            if (alive)
                picked(*self, r, gen, click);
        },
        [alive, self](const QString& msg) {
            // An error that arrives after the mode ended is not shown.
            if (alive && self->tools().is(ToolId::edit_edge))
                status(*self, QStringLiteral("Ошибка выбора ребра: ") + msg, 3000);
        });
}

void _apply_edge_flip_from_preview(ModeCanvas& dw)
{
    SurfaceHost* mw = canvas_tool::surface_host_of(dw);
    // This copy of the shared pointer keeps the preview's data alive after the tool's own
    // reference is reset.
    std::shared_ptr<EdgeFlipPreview> pv = dw.tools().get<EditEdgeTool>()._edge_preview;
    if (!pv || !mw)
        return;
    if (mw->project().tin_triangles.empty() || !preview_still_valid(*mw, *pv)) {
        dw.tools().get<EditEdgeTool>()._edge_preview.reset();
        dw.update();
        return;
    }
    // The shared edge p1-p2 gives way to opp1-opp2, with p1 in one triangle and p2 in the other.
    // For p1 (0, 0), p2 (2, 0), opp1 (1, 1) and opp2 (1, -1), t1 is the western half and t2 the
    // eastern, both wound counter-clockwise.
    TinTriangle t1{{pv->opp1, pv->p1, pv->opp2}};
    TinTriangle t2{{pv->opp1, pv->opp2, pv->p2}};
    mw->execute_command(std::make_unique<EdgeFlipCommand>(mw, pv->i1, pv->i2, t1, t2,
                                                          EdgeEnds{pv->p1, pv->p2}, EdgeEnds{pv->opp1, pv->opp2}));
    // Failing to remember the command for repeating must not keep the mode from ending below.
    try {
        mw->set_last_command(QStringLiteral("Изменить ребро"),
                             &MenuStarters::menu_surface_edit_edge);
    } catch (...) {
    }
    dw.tools().get<EditEdgeTool>()._edge_preview.reset();
    // Raised only around this call, because stopping the mode otherwise clears the status line.
    keep_status_on_stop = true;
    stop_edit_edge_mode(dw);
    keep_status_on_stop = false;
    dw.update();
}
