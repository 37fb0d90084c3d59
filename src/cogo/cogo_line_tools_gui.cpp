// Divide line into equal parts and Perpendicular to line.
#include "cogo/cogo_line_tools_gui.h"
#include "cogo/cogo_tools.h"

#include "app/point_commands.h"
#include "app/starter_services.h"
#include "app/workbench.h"
#include "canvas/mode_canvas.h"
#include "cogo/cogo_geometry.h"
#include "edit/edit_model_gui.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "input/tools/drawing_tools_gui.h"
#include "project/project.h"
#include "selection/canvas_scene.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>

namespace {

// Runs two canvas tools that create survey points: one splits a picked linear object into n equal
// parts, the other drops a foot from a picked point onto the line near the cursor. Each tool keeps
// its stage and picks in its own object of the canvas's tool switch, and the handlers act only
// while that tool is the running one. Division goes from pick to count dialog to command within a
// single press. The perpendicular tool needs two presses with cursor moves between them, because
// the second press creates the point from the preview that the last move stored. Both create
// points through an executed command and end through their stop function.
constexpr Tr3 divide_prompt{"Выберите линейный объект (ЛКМ).", "Select a linear object (LMB).", "選擇線性對象（左鍵）。"};
constexpr Tr3 perp_prompt{"Выберите точку (ЛКМ).", "Select a point (LMB).", "選擇點（左鍵）。"};
constexpr Tr3 no_linear{"Линейный объект не найден.", "No linear object found.", "未找到線性對象。"};
constexpr Tr3 divide_title{"Деление линии", "Divide line", "分割線"};
constexpr Tr3 divide_label{"Количество отрезков:", "Number of segments:", "段數："};
// {count} is filled in by apply_division with the number of points made, not the number of
// segments typed: 4 segments of an open line read "Divide line (3 points)".
constexpr Tr3 divide_entry{"Деление линии ({count} точек)", "Divide line ({count} points)", "分割線（{count} 個點）"};
constexpr Tr3 divide_made{"Создано точек: {count}", "Points created: {count}", "已創建點：{count}"};
constexpr Tr3 point_not_found{"Точка не найдена.", "Point not found.", "未找到點。"};
constexpr Tr3 aim_prompt{"Подведите курсор к линии и нажмите ЛКМ.", "Move cursor to a line and click LMB.",
                         "將光標移到線上並按左鍵。"};
constexpr Tr3 closer{"Подведите курсор ближе к линейному объекту.", "Move cursor closer to a linear object.",
                     "將光標移近線性對象。"};
constexpr Tr3 point_made{"Создана точка {name}", "Point {name} created", "已創建點 {name}"};
constexpr int kMessageMs = 3000;

// Common start of both tools. Other modes are ended before the flag is set, and the stage and
// picks are then reset so that nothing from an earlier run carries over. Any flag other than the
// division's takes the perpendicular branch.
void start_line_tool(ModeCanvas& w, ToolId flag, const Tr3& prompt)
{
    w._deactivate_all_modes();
    w.tools().start(flag);
    if (flag == ToolId::cogo_divide_equal) {
        w.tools().get<CogoDivideEqualTool>().cogo_divide_equal_stage = QStringLiteral("pick");
        w.tools().get<CogoDivideEqualTool>().cogo_divide_equal_selected_obj.reset();
    } else {
        w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_stage = QStringLiteral("pick_point");
        w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_base_point.reset();
        w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_preview.reset();
    }
    w._update_hardware_cursor_for_modes();
    cogo::status(w, prompt);
    w.update();
}

// Middle: pan start, right: stop; true when the button was one of them.
bool common_buttons(ModeCanvas& w, QMouseEvent* event, void (*stop)(ModeCanvas&))
{
    if (event->button() == Qt::MiddleButton) {
        w._start_pan(event->pos());
        return true;
    }
    if (event->button() == Qt::RightButton) {
        stop(w);
        return true;
    }
    // Other non-left buttons also give true, so callers go on to pick or create only for a left
    // press.
    return event->button() != Qt::LeftButton;
}

// ---- division ------------------------------------------------------------------------------------

// The height of a survey point within 1 mm of a world position (the nearest, the first
// of equally near ones).
std::optional<double> end_height(const Project& project, const QPointF& at)
{
    std::optional<double> h;
    // Reach in metres, then the smallest distance found so far.
    double best = 0.001;
    for (const PointPtr& p : project.points) {
        if (!p)
            continue;
        const double d = std::hypot(p->east - at.x(), p->north - at.y());
        // The first point may lie exactly at the limit; once a height is held, a later point must
        // be strictly nearer, which keeps the first of equals.
        if (d <= best && (!h || d < best)) {
            best = d;
            h = p->height;
        }
    }
    return h;
}

// Without a TIN the division points take the heights along the chain between the
// survey points on its two ends (one end's height when only it has one, else 0.0).
std::vector<double> division_heights(ModeCanvas& w, const cogo::Division& div)
{
    // front() and back() need a non-empty chain; apply_division calls this only after it has seen
    // at least one sample.
    const std::optional<double> h0 = end_height(w.project(), div.chain.front());
    const std::optional<double> h1 = end_height(w.project(), div.chain.back());
    std::vector<double> out;
    for (const cogo::ChainSample& s : div.samples) {
        double fallback = h0 ? *h0 : (h1 ? *h1 : 0.0);
        // Linear by distance along the chain: with ends at 100 and 110, a length of 50 and a
        // sample at 20, the fallback is 100 + 10 * 20 / 50 = 104. The length test keeps the
        // division from dividing by zero.
        if (h0 && h1 && div.length > 0.0)
            fallback = *h0 + (*h1 - *h0) * s.along / div.length;
        out.push_back(cogo::point_height_at(w, s.xy.y(), s.xy.x(), fallback));
    }
    return out;
}

// Nothing when the object gave no point (no command ran); else whether the command of
// all points was applied, with their count.
std::optional<std::pair<bool, int>> apply_division(ModeCanvas& w, const SceneObject& obj, int n)
{
    Workbench* mw = w.workbench();
    const std::optional<BoundarySpec> spec = mw ? cogo::scene_object_boundary_spec(w, obj) : std::nullopt;
    if (!spec)
        return std::nullopt;
    const cogo::Division div = cogo::divide_boundary(*spec, n);
    // An open line with n = 1 has no inner points and ends here, before any name is allocated or
    // command built.
    if (div.samples.empty())
        return std::nullopt;
    // The count comes from the samples, not from n: n = 4 gives 3 points on an open line and 4 on
    // a closed one, fewer when near-coincident ones are dropped. Names, heights and samples share
    // one index.
    const int count = int(div.samples.size());
    const std::vector<QString> names = cogo::allocate_point_names(w, count);
    const std::vector<double> heights = division_heights(w, div);
    std::vector<PointPtr> points;
    // make_point takes north before east, while samples hold (east, north), hence y() ahead of
    // x().
    for (int i = 0; i < count; ++i)
        points.push_back(make_point(names[std::size_t(i)], div.samples[std::size_t(i)].xy.y(),
                                    div.samples[std::size_t(i)].xy.x(), heights[std::size_t(i)]));
    const QString entry = cogo::fill(cogo::tr(w, divide_entry), {{"{count}", QString::number(count)}});
    return std::make_pair(cogo::execute(w, std::make_unique<CreatePointsCommand>(mw, std::move(points), entry)), count);
}

// Runs the whole division from one press. A miss leaves the tool running for another try; a
// cancelled dialog or a division without points stops it.
void divide_pick(ModeCanvas& w, const QPoint& pos)
{
    const std::optional<SceneObject> obj = cogo::find_divide_object(w, QPointF(pos));
    if (!obj) {
        cogo::status(w, no_linear, kMessageMs);
        return;
    }
    // A copy is stored, so the pick does not depend on the scene's object list staying alive.
    w.tools().get<CogoDivideEqualTool>().cogo_divide_equal_selected_obj = std::make_shared<SceneObject>(*obj);
    // repaint() draws at once, where update() would only queue, so the canvas is redrawn with the
    // stored pick before the dialog opens.
    w.widget().repaint();
    QCoreApplication::processEvents();
    // The events just processed can include a right press that stops this tool; without this test
    // the dialog would open for a tool that has ended. The same test follows the dialog.
    if (!w.tools().is(ToolId::cogo_divide_equal))
        return;
    const std::optional<int> n = cogo::input_segment_count_dialog(w, cogo::tr(w, divide_title), cogo::tr(w, divide_label));
    if (!w.tools().is(ToolId::cogo_divide_equal))
        return;
    // An empty result means no command ran; a result whose first member is false means the command
    // was not applied, and finish_after_creation is told so.
    const auto result = n && *n >= 1 ? apply_division(w, *obj, *n) : std::nullopt;
    if (!result) {
        cogo_divide_equal_stop_mode(w);
        return;
    }
    cogo::finish_after_creation(w, result->first, [&] { cogo_divide_equal_stop_mode(w); },
                                cogo::fill(cogo::tr(w, divide_made), {{"{count}", QString::number(result->second)}}));
}

// ---- perpendicular to line ---------------------------------------------------------------------------

void perp_pick_base(ModeCanvas& w, const QPoint& pos)
{
    // Without a hit the stage stays as it was, so the next left press tries again.
    const auto hit = w.find_nearest_point(QPointF(pos));
    if (!hit || !hit->point) {
        cogo::status(w, point_not_found, kMessageMs);
        return;
    }
    w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_base_point = hit->point;
    w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_stage = QStringLiteral("aim");
    // Without a stored foot, a second press before any cursor move creates nothing and shows the
    // "closer" message.
    w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_preview.reset();
    cogo::status(w, aim_prompt);
    w.update();
}

// Creates the point at the foot kept by the last move; the position of the press itself is not
// used. Without a foot the tool stays in its aim stage.
void perp_create(ModeCanvas& w)
{
    const std::shared_ptr<CogoPerpToLinePreview> foot = w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_preview;
    if (!foot) {
        cogo::status(w, closer, kMessageMs);
        return;
    }
    MainWindow* mw = w.parent_window();
    const PointPtr base = w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_base_point;
    if (!mw || !base)
        return;
    const QString name = cogo::allocate_point_names(w, 1).front();
    // The base point's height is handed over as the fallback for the foot.
    const double h = cogo::point_height_at(w, foot->foot_north, foot->foot_east, base->height);
    const bool applied = cogo::execute(
        w, std::make_unique<CreatePointCommand>(mw, make_point(name, foot->foot_north, foot->foot_east, h), true));
    cogo::finish_after_creation(w, applied, [&] { cogo_perp_to_line_stop_mode(w); },
                                cogo::fill(cogo::tr(w, point_made), {{"{name}", name}}));
}

} // namespace

// ---- the canvas operations of the two tools ------------------------------------------------------------

void cogo_divide_equal_start_mode(ModeCanvas& w) {
    start_line_tool(w, ToolId::cogo_divide_equal, divide_prompt);
}

void cogo_perp_to_line_start_mode(ModeCanvas& w)
{
    start_line_tool(w, ToolId::cogo_perp_to_line, perp_prompt);
}

void cogo_divide_equal_stop_mode(ModeCanvas& w)
{
    w.tools().stop(ToolId::cogo_divide_equal);
    w.tools().get<CogoDivideEqualTool>().cogo_divide_equal_stage.reset();
    w.tools().get<CogoDivideEqualTool>().cogo_divide_equal_selected_obj.reset();
    cogo::finish_cogo_line_tool(w);
}

void cogo_perp_to_line_stop_mode(ModeCanvas& w)
{
    w.tools().stop(ToolId::cogo_perp_to_line);
    w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_stage.reset();
    w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_base_point.reset();
    w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_preview.reset();
    // The grid holds the selectable list; without the tool the list may be recycled.
    w.tools().get<CogoPerpToLineTool>()._cogo_edge_grid.reset();
    cogo::finish_cogo_line_tool(w);
}

// False passes the press on as not ours; while the tool runs, every press counts as handled, even
// one that picks nothing.
bool cogo_divide_equal_handle_mouse_press(ModeCanvas& w, QMouseEvent* event)
{
    if (!w.tools().is(ToolId::cogo_divide_equal))
        return false;
    if (!common_buttons(w, event, cogo_divide_equal_stop_mode))
        divide_pick(w, event->pos());
    return true;
}

bool cogo_perp_to_line_handle_mouse_press(ModeCanvas& w, QMouseEvent* event)
{
    if (!w.tools().is(ToolId::cogo_perp_to_line))
        return false;
    if (common_buttons(w, event, cogo_perp_to_line_stop_mode))
        return true;
    // An unset stage compares unequal to "aim" and so leads to picking the base point.
    if (w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_stage == QStringLiteral("aim"))
        perp_create(w);
    else
        perp_pick_base(w, event->pos());
    return true;
}

bool cogo_perp_to_line_handle_mouse_move(ModeCanvas& w, QMouseEvent* event)
{
    if (!w.tools().is(ToolId::cogo_perp_to_line))
        return false;
    const PointPtr base = w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_base_point;
    // The lambda below dereferences base, so the stage alone is not enough to allow aiming.
    const bool aims = w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_stage == QStringLiteral("aim") && base;
    return drawing_tools::move_in_tool(w, event, aims, [&](const QPoint& pos) {
        // With no edge in reach this stores null, which removes the old foot; a press then cannot
        // create a point on a line the cursor has left.
        w.tools().get<CogoPerpToLineTool>().cogo_perp_to_line_preview = cogo::perpendicular_foot_from_point(w, base->east, base->north, QPointF(pos));
        w._request_coalesced_repaint();
    });
}

// ---- geometry over the canvas --------------------------------------------------------------------------

namespace cogo {

// Finds the edge nearest to the cursor through a grid kept in the perpendicular tool, so that
// cursor moves do not rebuild it. The returned object pointer points into the cached list and
// holds only while that list lives; callers that keep the object must copy it.
std::optional<CanvasEdgeHit> find_nearest_linear_segment_screen(ModeCanvas& w, const QPointF& screen_pos)
{
    const std::shared_ptr<const SelectableSceneObjects> list = w.scene()._build_selectable_scene_objects();
    std::shared_ptr<CogoEdgeGridCache>& cache = w.tools().get<CogoPerpToLineTool>()._cogo_edge_grid;
    // The list is compared by identity, not content. The cache shares ownership of it, so a new
    // list cannot turn up at the old address and pass for the old one.
    if (!cache || cache->list != list || cache->size != w.widget().size()) {
        cache = std::make_shared<CogoEdgeGridCache>();
        cache->list = list;
        cache->size = w.widget().size();
        cache->grid = std::make_shared<const LinearEdgeGrid>(list->objects, QRectF(0, 0, w.widget().width(), w.widget().height()));
    }
    const std::optional<EdgeHit> hit = cache->grid->nearest(list->objects, screen_pos);
    if (!hit)
        return std::nullopt;
    return CanvasEdgeHit{*hit, &list->objects[hit->object]};
}

// Picks the edge in screen pixels but computes the foot in plan coordinates: both edge ends are
// converted first, then the base point is projected onto them. The cursor only chooses the edge;
// moving along the same straight edge leaves the foot where it is.
std::shared_ptr<CogoPerpToLinePreview> perpendicular_foot_from_point(ModeCanvas& w, double base_east,
                                                                     double base_north, const QPointF& screen_pos)
{
    const std::optional<CanvasEdgeHit> hit = find_nearest_linear_segment_screen(w, screen_pos);
    if (!hit)
        return nullptr;
    const SceneState state = w._build_scene_state();
    const std::optional<QPointF> a = edit_trim::screen_to_world_static(hit->edge.p1, &state);
    const std::optional<QPointF> b = edit_trim::screen_to_world_static(hit->edge.p2, &state);
    if (!a || !b)
        return nullptr;
    // The foot stays within the edge: for an edge from (0, 0) to (10, 0), a base at (5, 3) gives
    // (5, 0), but a base at (14, 3) gives the end (10, 0), where the join is no longer
    // perpendicular.
    const QPointF foot = project_point_to_segment(QPointF(base_east, base_north), *a, *b);
    auto pick = std::make_shared<CogoPerpToLinePreview>();
    pick->foot_east = foot.x();
    pick->foot_north = foot.y();
    pick->segment_screen = {hit->edge.p1, hit->edge.p2};
    // Copied by value, so the preview stays usable after the grid and its list are replaced.
    pick->obj = *hit->obj;
    return pick;
}

std::optional<SceneObject> find_divide_object(ModeCanvas& w, const QPointF& screen_pos)
{
    // The nearest object is chosen first and its kind tested afterwards: a non-linear object
    // nearest to the cursor gives nothing, even with a line just behind it.
    const CanvasScene::SceneObjectRef obj = w.scene()._find_nearest_trim_scene_object(screen_pos);
    if (!obj || !is_cogo_linear_scene_object(*obj))
        return std::nullopt;
    return *obj;
}

std::optional<BoundarySpec> scene_object_boundary_spec(ModeCanvas& w, const SceneObject& obj)
{
    return boundary_from_picked_object(w.tools().view(), w.workbench(), obj);
}

} // namespace cogo
