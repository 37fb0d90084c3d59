// Select by window: every object of the visible layers whose screen box lies wholly
// inside the rectangle, built afresh for the current view (the selectable cache is left
// alone), in layer order. A key met twice stays twice.
#include "app/main_window.h"
#include "app/point_commands.h"
#include "canvas/drawing_widget.h"
#include "canvas/paint_layers.h"
#include "input/mode_services.h"
#include "model/numbers.h"
#include "selection/point_label_layout.h"
#include "selection/scene_hit_test.h"
#include "selection/scene_object_key.h"

#include <QRect>

#include <cmath>

namespace {

struct WindowTake {
    double x1, y1, x2, y2;
    std::vector<SceneObjectKey> keys;

    bool inside(double x, double y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
    void offer(const SceneObject& o)
    {
        const std::optional<ScreenBox> b = _scene_object_screen_bounds(o);
        if (b && b->x1 >= x1 && b->y1 >= y1 && b->x2 <= x2 && b->y2 <= y2 && !o.key.kind.isEmpty())
            keys.push_back(o.key);
    }
};

double survey_denominator(const MainWindow& mw)
{
    const std::optional<double> n = parse_real(mw.survey_scale);
    return n && std::isfinite(*n) ? *n : 1000.0;
}

} // namespace

namespace {

// Points and their label parts, each part taken by its own box (a window may start in
// the middle of a long name and still hold the height after it). Every part lies right
// of its anchor about the anchor's baseline, so a label whose anchor is right of the
// window, or far above or below it, is not laid out.
void take_points(DrawingWidget& w, const SceneState& state, const SceneObjectFactory& f, WindowTake& t)
{
    MainWindow& mw = *w.parent_window;
    const double h = 1.6 * survey_denominator(mw) / 1000.0;
    const PointLabelSwitches sw{w._is_layer_visible(QStringLiteral("action_point_name")),
                                w._is_layer_visible(QStringLiteral("action_point_height")),
                                w._is_layer_visible(QStringLiteral("action_point_desc"))};
    const bool labels = sw.name || sw.height || sw.desc;
    const double r = std::max(2, w.point_size);
    PlainLabelFace plain;
    for (const PointsCacheEntry& e : w._get_points_cache().entries) {
        const Point& p = *e.point;
        const QPointF c = state.to_screen_coords(e.pos.x(), e.pos.y());
        if (t.inside(c.x() - r, c.y() - r) && t.inside(c.x() + r, c.y() + r))
            t.keys.push_back(scene_key("point", {p.name}));
        if (!labels)
            continue;
        const double lh = point_label_height_for(w.scene_object_style_overrides, p.name, h);
        const QPointF a = w._point_label_anchor_world(p.name, e.pos, lh);
        const QPointF as = state.to_screen_coords(a.x(), a.y());
        const double reach = 4.0 * lh * state.scale + 64.0; // fonts have a floor in pixels
        if (as.x() > t.x2 || as.y() < t.y1 - reach || as.y() > t.y2 + reach)
            continue;
        for (const PointLabelSegment& seg :
             w._label_segments(p, e.pos, state, h, point_display_height(&p, &mw, &w), sw, &plain))
            if (!w._is_scene_object_deleted(seg.key))
                t.offer(f.text(seg.key, seg.anchor, seg.text, 0.0, seg.font_px, std::nullopt, seg.italic));
    }
}

void take_contours(DrawingWidget& w, const SceneState& state, WindowTake& t)
{
    const auto& levels = w.parent_window->elevation_contours;
    for (std::size_t ci = 0; ci < levels.size(); ++ci)
        for (std::size_t pi = 0; pi < levels[ci].polylines.size(); ++pi) {
            const auto& line = levels[ci].polylines[pi];
            if (line.size() < 2)
                continue;
            bool inside = true;
            for (const QPointF& p : line) {
                const QPointF s = state.to_screen_coords(p.x(), p.y());
                if (!(s.x() >= t.x1 && s.x() <= t.x2 && s.y() >= t.y1 && s.y() <= t.y2)) {
                    inside = false;
                    break;
                }
            }
            if (inside)
                t.keys.push_back(scene_key("contour", {qint64(ci), qint64(pi)}));
        }
}

void take_structural_lines(DrawingWidget& w, const SceneState& state, const SceneObjectFactory& f, WindowTake& t)
{
    for (const auto& [index, poly] : w._get_structural_cache().bases) {
        std::vector<QPointF> pts;
        for (const QPointF& p : poly)
            pts.push_back(state.to_screen_coords(p.x(), p.y()));
        if (pts.size() >= 2)
            t.offer(f.polyline(scene_key("struct_line", {qint64(index)}), std::move(pts)));
    }
}

void take_window(DrawingWidget& w, const SceneState& state, WindowTake& t)
{
    const SceneObjectFactory f = w._scene_object_factory();
    if (w._is_layer_visible(QStringLiteral("action_points")))
        take_points(w, state, f, t);
    if (w._is_layer_visible(QStringLiteral("action_contours")))
        take_contours(w, state, t);
    if (w._is_layer_visible(QStringLiteral("action_structure_lines")))
        take_structural_lines(w, state, f, t);
    if (w._is_layer_visible(QStringLiteral("action_draw")))
        for (const DrawElementPtr& e : w.parent_window->draw_elements)
            if (e && e->draw)
                for (const SceneObject& o : w._build_draw_scene_objects_for_element(*e, state))
                    t.offer(o);
    // The point and line signs have no scene objects of their own yet.
    for (const SceneObject& o : w._build_symbol_scene_objects(state))
        t.offer(o);
}

} // namespace

void _select_scene_objects_inside_screen_rect(DrawingWidget& w, const QRect& rect)
{
    if (!w.parent_window)
        return;
    const SceneState state = w._build_scene_state();
    if (!state.valid)
        return;
    const QRect r = rect.normalized();
    WindowTake t{double(r.left()), double(r.top()), double(r.right()), double(r.bottom()), {}};
    take_window(w, state, t);
    w.selected_scene_object_keys = std::move(t.keys);
    w._synced_selection_index();
    w.update();
}
