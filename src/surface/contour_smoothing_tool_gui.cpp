/*
 * Turns three left clicks on the canvas into one edit of a contour: two are snapped onto lines of
 * the same level, and the third sets an arc that replaces the stretch between them. Starting the
 * mode empties the pick list and installs the preview hook; each press then adds a pick, and the
 * length of the list tells which step comes next. Snapping runs on display-smoothed lines, kept
 * between searches in one cache shared by all canvases. After the third pick the planner works out
 * the new geometry, which goes to the host as a command, so the contour list is not written here
 * directly.
 */
#include "surface/contour_smoothing_tool_gui.h"
#include "surface/surface_tools.h"

#include "app/contour_settings.h"
#include "canvas/contour_display.h"
#include "canvas/mode_canvas.h"
#include "canvas/paint_element_hooks.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "project/project.h"
#include "surface/canvas_tool_modes.h"
#include "surface/contour_smoothing.h"
#include "surface/main_window_surface_host.h"
#include "surface/tin_edit_commands.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>

#include <cmath>
#include <map>
#include <tuple>

namespace {

using Handle = std::tuple<const ModeCanvas*, std::uint64_t, std::size_t, int, std::uint64_t>;

// Display-smoothed polylines per (level, polyline), valid for one handle.
struct HitCache {
    // The smoothing commands edit the contour list in place, so the handle carries their edit
    // serial beside the list's generation and size; the iteration count is in it because it shapes
    // the smoothed lines.
    std::optional<Handle> handle;
    // The keys are plain positions, so an entry means something only for the list state the handle
    // describes.
    std::map<std::pair<int, int>, Polyline2D> polys;
};
HitCache& hit_cache()
{
    static HitCache c;
    return c;
}

using canvas_tool::status;
using canvas_tool::tr3;

int iterations(Workbench& mw) { return contour_chaikin_iterations(mw.contour_display_settings()); }

// Works lazily, so a line is smoothed at the first search that reaches it. The handle must have
// been checked before the call, as the lookup itself can't tell an outdated entry. The reference
// stays good while further lines are added, since map nodes don't move, but ends when the map is
// cleared.
const Polyline2D& smoothed(Workbench& mw, int ci, int pi, const Polyline2D& stored, int iters)
{
    auto& polys = hit_cache().polys;
    const auto key = std::make_pair(ci, pi);
    auto it = polys.find(key);
    if (it == polys.end()) {
        Polyline2D s;
        try {
            s = _smooth_contour_polyline(stored, iters);
        } catch (...) {
        }
        // An exception leaves s empty, so a failed smoothing and a result of fewer than two points
        // both fall back to the stored line. That fallback is cached too, so the failure is not
        // repeated on every mouse move.
        it = polys.emplace(key, s.size() >= 2 ? s : stored).first;
    }
    return it->second;
}

// Gives no point when the scene state is invalid or its transform can't be inverted; callers have
// to handle both.
std::optional<QPointF> to_world(ModeCanvas& dw, double x, double y)
{
    const SceneState st = dw._build_scene_state();
    if (!st.valid)
        return std::nullopt;
    bool ok = false;
    const QTransform inv = st.transform().inverted(&ok);
    if (!ok)
        return std::nullopt;
    return inv.map(QPointF(x, y));
}

// Null when pick k has not been made yet, and also when it holds a plain point, as the third pick
// does. The hit belongs to the pick list, not to the caller.
const ContourSnapHit* hit_of(ModeCanvas& dw, std::size_t k)
{
    if (k >= dw.tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.size())
        return nullptr;
    const auto* h = std::get_if<std::shared_ptr<ContourSnapHit>>(&dw.tools().get<SmoothContourSegmentTool>()._smooth_seg_picks[k]);
    return h ? h->get() : nullptr;
}

QPointF snap_of(const ContourSnapHit& h) { return QPointF(h.snap_world_x, h.snap_world_y); }

void clear_picks(ModeCanvas& dw)
{
    dw.tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.clear();
    dw.tools().get<SmoothContourSegmentTool>()._smooth_seg_preview.reset();
}

// Draws from the picks and the preview alone, so with both empty it paints nothing and the hook
// can stay installed after the mode ends.
void draw_preview(ModeCanvas& dw, QPainter& painter, const SceneState& state)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor orange(255, 140, 0), magenta(255, 0, 255), green(0, 200, 0);
    auto dot = [&](const QPointF& w, const QColor& c) {
        painter.setPen(QPen(c, 2));
        QColor fill = c;
        fill.setAlpha(120);
        painter.setBrush(fill);
        painter.drawEllipse(state.to_screen_coords(w.x(), w.y()), 6, 6);
    };
    // Only the first two picks are snapped hits; the height point is drawn further down from the
    // preview.
    for (std::size_t k = 0; k < 2; ++k)
        if (const ContourSnapHit* h = hit_of(dw, k))
            dot(snap_of(*h), orange);
    if (const SmoothSegmentPreview* pv = dw.tools().get<SmoothContourSegmentTool>()._smooth_seg_preview.get()) {
        painter.setBrush(Qt::NoBrush);
        if (pv->rubber_line && pv->rubber_line->size() == 2) {
            QPen pen(magenta, 1, Qt::DashLine);
            // A cosmetic pen keeps its width in pixels whatever transform the painter has.
            pen.setCosmetic(true);
            painter.setPen(pen);
            const QPointF a = (*pv->rubber_line)[0], b = (*pv->rubber_line)[1];
            painter.drawLine(state.to_screen_coords(a.x(), a.y()), state.to_screen_coords(b.x(), b.y()));
        }
        if (pv->curve && pv->curve->size() >= 2) {
            QPen pen(magenta, 2, Qt::DashLine);
            pen.setCosmetic(true);
            painter.setPen(pen);
            QPainterPath path(state.to_screen_coords(pv->curve->front().x(), pv->curve->front().y()));
            for (const QPointF& p : *pv->curve)
                path.lineTo(state.to_screen_coords(p.x(), p.y()));
            painter.drawPath(path);
        }
        if (pv->height_pt)
            dot(*pv->height_pt, green);
    }
    painter.restore();
}

// Handles the first two clicks. A miss or a click on another level leaves the picks as they were,
// so the user can simply click again.
void take_pick(ModeCanvas& dw, double x, double y)
{
    const std::optional<ContourSnapHit> hit = _smooth_seg_find_nearest_contour_point(dw, x, y);
    if (!hit) {
        status(dw, tr3(dw, "Не найдена горизонталь рядом с курсором. Кликните ближе к линии.",
                       "No contour found near cursor. Click closer to the line.", "光標附近未找到等高線。請靠近線點擊。"),
               3000);
        return;
    }
    if (dw.tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.empty()) {
        dw.tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.emplace_back(std::make_shared<ContourSnapHit>(*hit));
        status(dw, tr3(dw, "Начало участка выбрано. Укажите конец участка на горизонтали (2-я точка, ЛКМ). ПКМ — отмена.",
                       "Segment start selected. Click the end of segment on contour (2nd point, LMB). RMB — cancel.",
                       "已選擇段起點。點擊等高線上的段終點（第2點，左鍵）。右鍵 — 取消。"));
        return;
    }
    // Compares levels, not polylines: the two ends may lie on different lines of one level, which
    // the plan can join through a chain. The first pick is a hit here, because the list is not
    // empty and this function fills its first place.
    if (hit_of(dw, 0)->contour_idx != hit->contour_idx) {
        status(dw, tr3(dw, "Точки должны быть на одной горизонтали!", "Points must be on the same contour!", "點必須在同一等高線上！"),
               3000);
        return;
    }
    dw.tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.emplace_back(std::make_shared<ContourSnapHit>(*hit));
    status(dw, tr3(dw, "Участок выбран. Укажите высоту дуги (3-я точка, ЛКМ). ПКМ — отмена.",
                   "Segment selected. Click to set arc height (3rd point, LMB). RMB — cancel.",
                   "段已選。點擊設置弧高度（第3點，左鍵）。右鍵 — 取消。"));
}

} // namespace

bool contours_to_smooth(Workbench& host)
{
    if (!host.project().elevation_contours.empty())
        return true;
    host.show_information(host.tr("Нет горизонталей", "No contours", "沒有等高線"),
                          host.tr("Сначала постройте поверхность.", "Build the surface first.", "請先構建表面。"));
    return false;
}

void start_smooth_contour_segment_mode(ModeCanvas& dw)
{
    dw._deactivate_all_modes();
    ElementHooks& eh = dw.element_hooks();
    // Installed once per canvas and kept across restarts of the mode; it holds a bare pointer to
    // the canvas it is set on.
    if (!eh.draw_smooth_seg_preview) {
        ModeCanvas* w = &dw;
        eh.draw_smooth_seg_preview = [w](QPainter& p, const SceneState& st, bool) { draw_preview(*w, p, st); };
    }
    dw.tools().start(ToolId::smooth_contour_segment);
    clear_picks(dw);
    dw._update_hardware_cursor_for_modes();
    status(dw, tr3(dw, "Укажите начало участка на горизонтали (1-я точка, ЛКМ). ПКМ — отмена.",
                   "Click the start of segment on contour (1st point, LMB). RMB — cancel.",
                   "點擊等高線上的段起點（第1點，左鍵）。右鍵 — 取消。"));
    dw.update();
}

void stop_smooth_contour_segment_mode(ModeCanvas& dw)
{
    dw.tools().stop(ToolId::smooth_contour_segment);
    clear_picks(dw);
    dw._update_hardware_cursor_for_modes();
    status(dw, QString());
    dw.update();
}

// Measures in screen pixels, so the reach of the cursor is the same at every zoom, but returns the
// snap point in world coordinates.
std::optional<ContourSnapHit> _smooth_seg_find_nearest_contour_point(ModeCanvas& dw, double x, double y,
                                                                     double max_px)
{
    SurfaceHost* mw = canvas_tool::surface_host_of(dw);
    if (!mw || mw->project().elevation_contours.empty())
        return std::nullopt;
    const SceneState st = dw._build_scene_state();
    if (!st.valid)
        return std::nullopt;
    const QTransform t = st.transform();
    const int iters = iterations(*mw);
    const Handle h{&dw, mw->project().elevation_contours.generation(), mw->project().elevation_contours.size(), iters,
                   contour_smoothing_edit_serial()};
    // Has to come before the first call of smoothed(), which trusts whatever the cache holds.
    if (hit_cache().handle != h) {
        hit_cache().polys.clear();
        hit_cache().handle = h;
    }
    const QPointF c(x, y);
    // The test below is strict, so a line is accepted at less than max_px + 1 pixels: with max_px
    // 10, a distance of 10.9 is a hit and 11 is not. Of equally near lines the first one found
    // wins.
    double best = max_px + 1.0;
    std::optional<ContourSnapHit> out;
    for (int ci = 0; ci < static_cast<int>(mw->project().elevation_contours.size()); ++ci) {
        const auto& polys = mw->project().elevation_contours[static_cast<std::size_t>(ci)].polylines;
        for (int pi = 0; pi < static_cast<int>(polys.size()); ++pi) {
            if (polys[static_cast<std::size_t>(pi)].size() < 2)
                continue;
            const Polyline2D& s = smoothed(*mw, ci, pi, polys[static_cast<std::size_t>(pi)], iters);
            for (std::size_t k = 1; k < s.size(); ++k) {
                const QPointF a = t.map(s[k - 1]), b = t.map(s[k]);
                const QPointF ab = b - a;
                const double len2 = QPointF::dotProduct(ab, ab);
                // The cursor's foot on the segment as a fraction, clamped to its ends. For a
                // (0,0), b (10,0) and c (4,3), u is 40 / 100 = 0.4, q is (4,0) and d is 3. A
                // segment of almost no length counts as its start, which avoids a division by
                // zero.
                const double u = len2 < 1e-18 ? 0.0 : std::clamp(QPointF::dotProduct(c - a, ab) / len2, 0.0, 1.0);
                const QPointF q = a + u * ab;
                const double d = std::hypot(c.x() - q.x(), c.y() - q.y());
                if (d < best) {
                    best = d;
                    // The screen fraction is reused between the world ends, which gives the same
                    // point as long as the transform is affine.
                    const QPointF w = s[k - 1] + u * (s[k] - s[k - 1]);
                    out = ContourSnapHit{ci, pi, w.x(), w.y()};
                }
            }
        }
    }
    return out;
}

// Follows the pick steps: after one pick a rubber line, after two the arc through the cursor.
// Before the first pick it does nothing, not even a repaint.
void _smooth_seg_update_preview(ModeCanvas& dw, double x, double y)
{
    const ContourSnapHit* first = hit_of(dw, 0);
    if (!first)
        return;
    const std::optional<QPointF> w = to_world(dw, x, y);
    auto pv = std::make_shared<SmoothSegmentPreview>();
    if (const ContourSnapHit* second = hit_of(dw, 1)) {
        if (!w) {
            dw.tools().get<SmoothContourSegmentTool>()._smooth_seg_preview.reset();
        } else {
            pv->curve = smooth_seg_arc(snap_of(*first), *w, snap_of(*second));
            pv->height_pt = *w;
            dw.tools().get<SmoothContourSegmentTool>()._smooth_seg_preview = pv;
        }
    } else {
        const std::optional<ContourSnapHit> hit = _smooth_seg_find_nearest_contour_point(dw, x, y);
        if (hit || w) {
            // The line jumps to the contour point the next click would take, and follows the bare
            // cursor when none is in reach.
            pv->rubber_line = std::vector<QPointF>{snap_of(*first), hit ? snap_of(*hit) : *w};
            dw.tools().get<SmoothContourSegmentTool>()._smooth_seg_preview = pv;
        } else {
            dw.tools().get<SmoothContourSegmentTool>()._smooth_seg_preview.reset();
        }
    }
    dw.update();
}

void _press_smooth_contour_segment_mode(ModeCanvas& dw, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF pos = event->localPos();
    if (dw.tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.size() < 2) {
        take_pick(dw, pos.x(), pos.y());
        dw.update();
        return;
    }
    const std::optional<QPointF> h = to_world(dw, pos.x(), pos.y());
    // Without a world position the press is ignored and both ends stay picked.
    if (!h)
        return;
    // Stored as a plain point without snapping, since the arc's height may lie anywhere.
    dw.tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.emplace_back(*h);
    _smooth_seg_apply(dw);
}

void _smooth_seg_apply(ModeCanvas& dw)
{
    SurfaceHost* mw = canvas_tool::surface_host_of(dw);
    const ContourSnapHit* a = hit_of(dw, 0);
    const ContourSnapHit* b = hit_of(dw, 1);
    const QPointF* h = dw.tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.size() > 2 ? std::get_if<QPointF>(&dw.tools().get<SmoothContourSegmentTool>()._smooth_seg_picks[2]) : nullptr;
    // Picks hold positions in the contour list, so the level is checked against the list as it is
    // now; when a check fails, the picks are dropped without a message.
    if (!mw || !a || !b || !h || a->contour_idx != b->contour_idx || a->contour_idx < 0
        || a->contour_idx >= static_cast<int>(mw->project().elevation_contours.size())) {
        clear_picks(dw);
        dw.update();
        return;
    }
    const int ci = a->contour_idx;
    // A copy, so the commands receive the level as it stood before the edit.
    const std::vector<Polyline2D> level = mw->project().elevation_contours[static_cast<std::size_t>(ci)].polylines;
    // The plan gets the smoothing function the search uses, because the snap points lie on
    // smoothed lines and not on the stored ones.
    const SmoothSegmentPlan plan = plan_smooth_segment(level, a->polyline_idx, snap_of(*a), b->polyline_idx, snap_of(*b),
                                                       *h, &_smooth_contour_polyline, iterations(*mw));
    clear_picks(dw);
    if (plan.kind == SmoothSegmentPlan::not_connected)
        status(dw, tr3(dw, "Горизонтали не связаны. Выберите точки на стыке линий.",
                       "Contours are not connected. Select points at the junction.", "等高線未連接。請選擇交匯處的點。"),
               3000);
    // Neither outcome changes a contour, so no command is issued; the mode stays on with an empty
    // pick list.
    if (plan.kind == SmoothSegmentPlan::nothing || plan.kind == SmoothSegmentPlan::not_connected) {
        dw.update();
        return;
    }
    SurfaceHost* host = mw;
    if (plan.kind == SmoothSegmentPlan::single)
        mw->execute_command(std::make_unique<_SmoothContourSegmentCommand>(
            host, ci, a->polyline_idx, level[static_cast<std::size_t>(a->polyline_idx)], plan.new_poly));
    else
        mw->execute_command(std::make_unique<_SmoothContourMergeCommand>(host, ci, level, plan.new_polylines,
                                                                           plan.moved_to));
    status(dw, tr3(dw, "Участок горизонтали сглажен дугой.", "Contour segment smoothed with arc.", "等高線段已用弧平滑。"), 3000);
    // An empty handle equals no real one, so the next search smooths all lines afresh.
    hit_cache().handle.reset();
    dw.invalidate_contour_paths_cache();
    dw.update();
}
