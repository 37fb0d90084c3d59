/*
 * Runs the landslide mode of a canvas: capture, picking, deletion, painting and the menu command.
 * A canvas gets one view and one capture tool, built on first use by landslide_of and kept in a
 * static map until its widget is destroyed. A capture is on when the ToolId::landslide_contour
 * flag and the tool's own active() agree, so starting and stopping must change both. Stored
 * landslides take a separate path, from the project's fill cache through paint_canvas_landslides.
 */
#include "areas/landslide_canvas_gui.h"
#include "canvas/canvas_caches.h"

#include "app/repeat_tool.h"
#include "app/workbench.h"
#include "areas/area_capture_tool.h"
#include "areas/area_commands.h"
#include "areas/area_menus.h"
#include "areas/area_tool_states.h"
#include "areas/landslide_paint_gui.h"
#include "areas/project_area_fills.h"
#include "canvas/mode_canvas.h"
#include "canvas/paint_layers.h"
#include "geometry/plan_geometry.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "input/tool_start_gui.h"
#include "input/tools/drawing_tools_gui.h"
#include "project/project.h"
#include "selection/canvas_scene.h"

#include <QMenu>
#include <QMouseEvent>

#include <map>
#include <memory>

namespace {

// Picking and the draw host are passed on to the canvas's shared tool view. Only repaint differs,
// because it also refreshes the preview copy of the picks.
class LandslideView : public CanvasToolView {
public:
    explicit LandslideView(ModeCanvas& w) : w_(w) {}
    std::optional<QPointF> pick_world(const QPoint& pos) override { return w_.tools().view().pick_world(pos); }
    std::shared_ptr<DrawElementHost> draw_host() override { return w_.tools().view().draw_host(); }
    void repaint() override;

private:
    ModeCanvas& w_;
};

// Members are destroyed in reverse order, so the tool goes before the view it was built with. Keep
// view declared first.
struct CanvasLandslide {
    std::unique_ptr<LandslideView> view;
    std::unique_ptr<LandslideCaptureTool> tool;
};

// The key is only compared, never dereferenced, so an entry can still be erased while its canvas
// is being torn down.
std::map<const ModeCanvas*, std::unique_ptr<CanvasLandslide>>& registry()
{
    static std::map<const ModeCanvas*, std::unique_ptr<CanvasLandslide>> r;
    return r;
}

void register_repeat(ModeCanvas& w)
{
    if (w.workbench())
        set_last_tool_command(*w.workbench(), LANDSLIDE_TITLE, ToolId::landslide_contour, true);
}

// Shared by the tool's on_left callback and stop_landslide_contour_mode. It leaves the tool's own
// active state alone, so a caller ending a running capture must stop the tool first.
void leave_capture(ModeCanvas& w)
{
    w.tools().stop(ToolId::landslide_contour);
    w.area_tool_states().capture(QStringLiteral("landslide")).selected_points.clear();
    w._update_hardware_cursor_for_modes();
    w.update();
}

CanvasLandslide& landslide_of(ModeCanvas& w)
{
    auto& r = registry();
    if (const auto it = r.find(&w); it != r.end())
        return *it->second;
    auto c = std::make_unique<CanvasLandslide>();
    Workbench* wb = w.workbench();
    c->view = std::make_unique<LandslideView>(w);
    c->tool = std::make_unique<LandslideCaptureTool>(wb, *c->view);
    // Both callbacks hold the canvas by reference, so the tool must not outlive it; the destroyed
    // handler below removes the entry with the widget.
    c->tool->on_created = [&w] { register_repeat(w); };
    c->tool->on_left = [&w] { leave_capture(w); };
    const ModeCanvas* key = &w;
    QObject::connect(&w.widget(), &QObject::destroyed, [key] { registry().erase(key); });
    return *r.emplace(&w, std::move(c)).first->second;
}

void LandslideView::repaint()
{
    // Rebuilt from nothing each time, so an undone pick leaves the preview too. Points are stored
    // as x = east, y = north.
    std::vector<QPointF>& shown = w_.area_tool_states().capture(QStringLiteral("landslide")).selected_points;
    shown.clear();
    if (const LandslideCaptureTool* t = landslide_capture_tool(w_))
        for (const PointPtr& p : t->picks())
            shown.emplace_back(p->east, p->north);
    w_.update();
}

const Tr3 DELETE_AREA_LAST_COMMAND{"Удалить площадной знак", "Delete area symbol", "刪除面狀符號"};

} // namespace

LandslideCaptureTool* landslide_capture_tool(ModeCanvas& w) {
    return landslide_of(w).tool.get();
}

void start_landslide_contour_mode(ModeCanvas& w)
{
    try {
        // Other modes go off before the flag goes on, since a sweep over all modes run later could
        // end this one as well.
        w._deactivate_all_modes();
    } catch (...) {
    }
    w.tools().start(ToolId::landslide_contour);
    landslide_capture_tool(w)->begin();
    w._update_hardware_cursor_for_modes();
    w.update();
}

void stop_landslide_contour_mode(ModeCanvas& w)
{
    // The tool is stopped only while capturing, but leave_capture runs regardless, so a flag left
    // on without an active tool is cleared too.
    if (LandslideCaptureTool* t = landslide_capture_tool(w); t->active())
        t->stop();
    leave_capture(w);
}

void _show_landslide_context_menu(ModeCanvas& w, const QPoint& pos)
{
    namespace dt = drawing_tools;
    LandslideCaptureTool* tool = landslide_capture_tool(w);
    if (!tool->active())
        return;
    QMenu* menu = dt::new_menu(w);
    // The menu is modal: by the time an item runs another mode may have started.
    dt::add_item(menu, w, AREA_MENU_UNDO, [tool] {
        if (tool->active())
            tool->undo_pick();
    });
    // Continue needs no action: closing the menu leaves the picks and the mode as they were.
    dt::add_item(menu, w, AREA_MENU_CONTINUE, [] {});
    dt::add_item(menu, w, AREA_MENU_FINISH, [tool] { tool->finish(); });
    dt::popup(menu, w, pos);
}

void _press_landslide_contour_mode(ModeCanvas& w, QMouseEvent* e)
{
    LandslideCaptureTool* tool = landslide_capture_tool(w);
    if (!e || !w.tools().is(ToolId::landslide_contour) || !tool->active())
        return;
    if (e->button() == Qt::MiddleButton)
        w._start_pan(e->pos());
    else if (e->button() == Qt::RightButton)
        _show_landslide_context_menu(w, e->pos());
    else
        tool->press(*e);
}

std::optional<std::size_t> pick_landslide_at(ModeCanvas& w, const QPoint& pos)
{
    if (!w.workbench())
        return std::nullopt;
    const ModelList<AreaSymbolRecord>& list = w.project().landslide_areas;
    if (list.empty())
        return std::nullopt;
    const std::optional<NorthEast> world = w.screen_to_world_coordinates(QPointF(pos));
    if (!world)
        return std::nullopt;
    // Contours of fewer than three points are passed over but still counted, so the result indexes
    // landslide_areas itself. With contours of 2, 5 and 4 points and a click inside the last two,
    // it is 1.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].contour.size() >= 3 && point_in_poly_east_north(world->east, world->north, list[i].contour))
            return i;
    return std::nullopt;
}

bool delete_landslide_area(ModeCanvas& w, qint64 index)
{
    if (!w.workbench())
        return false;
    Workbench& wb = *w.workbench();
    Project* project = &w.project();
    // The callback invalidates the cached landslide fills; without it a paint could still use a
    // payload that holds the deleted area.
    const bool done = delete_area_by_index_with_undo(*w.workbench(), index, QStringLiteral("landslide_areas"),
                                                     [project] { project->area_fill_caches.invalidate(QStringLiteral("landslide")); });
    if (!done)
        return false;
    // The deletion is already recorded here, so a failure to register the repeat is swallowed and
    // the result stays true.
    try {
        set_last_tool_command(wb,wb.tr(DELETE_AREA_LAST_COMMAND.ru, DELETE_AREA_LAST_COMMAND.en, DELETE_AREA_LAST_COMMAND.zh),
                            ToolId::lawn_delete, true);
    } catch (...) {
    }
    return true;
}

void paint_canvas_landslides(ModeCanvas& w, QPainter& painter, const SceneState& state, bool dark)
{
    Project& p = w.project();
    // Holding the shared pointer keeps the payload alive for the whole paint, as
    // paint_landslide_areas takes the entries by reference.
    const std::shared_ptr<const AreaFillPayload> fills = project_area_fills(p, QStringLiteral("landslide"));
    if (!fills || fills->areas.empty())
        return;
    LandslidePaintInput in;
    in.k = _survey_scale_factor(p.survey_scale);
    in.fill = dark ? QColor(30, 30, 30) : QColor(254, 254, 254);
    ModeCanvas* cw = &w;
    in.skip = [cw](int i) { return cw->_skip_symbol_area_main_draw(QStringLiteral("landslide"), i); };
    in.apply_pen_override = [cw](QPen& pen, const SceneObjectKey& key, double scale) {
        cw->scene()._apply_pen_override(pen, key, scale);
    };
    in.contours = &canvas_contour_paths(w);
    paint_landslide_areas(painter, state, fills->areas, in);
}

void run_symbols_landslide(Workbench& wb)
{
    ModeCanvas* canvas = wb.check_project_exists() ? mode_canvas(wb) : nullptr;
    if (!canvas)
        return;
    // The prompt follows the start: stopping the other modes may clear the status bar.
    bool started = false;
    // If start_tool throws, started stays false and the capture is not registered for Repeat.
    try {
        start_tool(*canvas, ToolId::landslide_contour);
        started = true;
    } catch (...) {
    }
    wb.show_status(wb.tr(QStringLiteral("Постройте контур оползня: ЛКМ — выбирать точки, ПКМ — меню "
                                        "(Отменить/Продолжить/Завершить). Замкните на первую точку для завершения."),
                         QStringLiteral("Build landslide boundary: LMB to pick points, RMB menu (Undo/Continue/Finish). "
                                        "Close on the first point to finish."),
                         QStringLiteral("構建滑坡邊界：左鍵選點。右鍵菜單：撤銷/繼續/完成。")));
    if (!started)
        return;
    try {
        set_last_tool_command(wb, wb.tr(QStringLiteral("Оползень"), QStringLiteral("Landslide"), QStringLiteral("滑坡")),
                              ToolId::landslide_contour, true);
    } catch (...) {
    }
}
