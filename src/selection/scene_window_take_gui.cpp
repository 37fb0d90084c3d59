// The scene's take of a window: every object of the visible layers whose screen box lies
// wholly inside the rectangle, built afresh for the current view (the selectable cache is
// left alone), in layer order. A key met twice stays twice.
#include "app/point_commands.h"
#include "app/workbench.h"
#include "canvas/canvas_caches.h"
#include "canvas/paint_layers.h"
#include "canvas/workers.h"
#include "model/numbers.h"
#include "project/project.h"
#include "selection/canvas_scene.h"
#include "selection/point_label_layout.h"
#include "selection/scene_canvas.h"
#include "selection/scene_hit_test.h"
#include "selection/scene_object_key.h"
#include "selection/scene_services.h"
#include "signs/point_sign_scene.h"
#include "surface/parallel_tasks.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <mutex>

bool& window_take_measures_plain_labels()
{
    static bool on = true;
    return on;
}

namespace {

struct WindowTake {
    double x1, y1, x2, y2;
    std::vector<SceneObjectKey> keys;
    // Lists taken before `keys`, in order: the workers' runs stay apart until the end.
    std::vector<std::vector<SceneObjectKey>> parts{};
    // The frame box of the taken label parts' glyphs; unknown when a label was laid out
    // by its own style.
    bool labels_known = true;
    double lx1 = HUGE_VAL, ly1 = HUGE_VAL, lx2 = -HUGE_VAL, ly2 = -HUGE_VAL;

    void reach(double ax1, double ay1, double ax2, double ay2)
    {
        lx1 = std::min(lx1, ax1);
        ly1 = std::min(ly1, ay1);
        lx2 = std::max(lx2, ax2);
        ly2 = std::max(ly2, ay2);
    }
    void reach(const WindowTake& o)
    {
        labels_known = labels_known && o.labels_known;
        reach(o.lx1, o.ly1, o.lx2, o.ly2);
    }

    // Lists taken on the workers, after what is taken so far.
    void add_parts(std::vector<std::vector<SceneObjectKey>>&& lists)
    {
        if (!keys.empty())
            parts.push_back(std::move(keys));
        keys = {};
        for (auto& list : lists)
            if (!list.empty())
                parts.push_back(std::move(list));
    }
    std::vector<SceneObjectKey> joined();

    bool inside(double x, double y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
    void offer(const SceneObject& o)
    {
        const std::optional<ScreenBox> b = _scene_object_screen_bounds(o);
        if (b && b->x1 >= x1 && b->y1 >= y1 && b->x2 <= x2 && b->y2 <= y2 && !o.key.kind.isEmpty())
            keys.push_back(o.key);
    }
};

// The parts and then `keys` as one list. A window over 10^6 points takes millions of keys
// (about 54 MB): they are moved by the workers, each into its own stretch of the list,
// whose fresh pages the workers touch first; the parts are freed on the workers too.
std::vector<SceneObjectKey> WindowTake::joined()
{
    if (parts.empty())
        return std::move(keys);
    add_parts({});
    std::vector<std::size_t> at{0};
    for (const auto& part : parts)
        at.push_back(at.back() + part.size());
    const std::size_t n = at.back();
    std::vector<SceneObjectKey> out;
    const int workers = n < 20000 ? 1 : canvas_worker_count();
    reserve_touched(out, n, unsigned(workers));
    out.resize(n);
    run_on_workers(workers, [&](int k) {
        const std::size_t begin = n * std::size_t(k) / std::size_t(workers);
        const std::size_t end = n * std::size_t(k + 1) / std::size_t(workers);
        std::size_t p = std::size_t(std::upper_bound(at.begin(), at.end(), begin) - at.begin()) - 1;
        for (std::size_t i = begin; i < end; ++p) {
            const std::size_t stop = std::min(end, at[p + 1]);
            std::move(parts[p].begin() + std::ptrdiff_t(i - at[p]), parts[p].begin() + std::ptrdiff_t(stop - at[p]),
                      out.begin() + std::ptrdiff_t(i));
            i = stop;
        }
    });
    run_on_workers(workers, [&](int k) {
        for (std::size_t p = std::size_t(k); p < parts.size(); p += std::size_t(workers))
            std::vector<SceneObjectKey>().swap(parts[p]);
    });
    parts.clear();
    return out;
}

double survey_denominator(const Project& project)
{
    const std::optional<double> n = parse_real(project.survey_scale);
    return n && std::isfinite(*n) ? *n : 1000.0;
}

} // namespace

namespace {

// Points and their label parts, each part taken by its own box (a window may start in
// the middle of a long name and still hold the height after it). Every part lies right
// of its anchor about the anchor's baseline, so a label whose anchor is right of the
// window, or far above or below it, is not laid out. Large surveys are taken in runs of
// the points on the workers (the label layout is the cost), the runs' keys joined in
// order; the shown heights, which may ask the TIN, are read here first.
void take_points(CanvasScene& scene, const SceneCanvas& w, const SceneState& state, const SceneObjectFactory& f,
                 WindowTake& t)
{
    const double h = 1.6 * survey_denominator(w.project()) / 1000.0;
    const PointLabelSwitches sw{w._is_layer_visible(QStringLiteral("action_point_name")),
                                w._is_layer_visible(QStringLiteral("action_point_height")),
                                w._is_layer_visible(QStringLiteral("action_point_desc"))};
    const bool labels = sw.name || sw.height || sw.desc;
    const double r = std::max(2, w.point_size());
    const std::vector<PointsCacheEntry>& entries = canvas_points_cache(w.widget()).entries;
    std::vector<double> shown_heights;
    if (labels) {
        // Measured heights on the workers; those the TIN gives here, one by one.
        shown_heights.resize(entries.size());
        std::vector<char> from_tin(entries.size(), 0);
        const int workers = entries.size() < 20000 ? 1 : canvas_worker_count();
        run_on_workers(workers, [&](int k) {
            for (std::size_t i = entries.size() * std::size_t(k) / std::size_t(workers),
                             e = entries.size() * std::size_t(k + 1) / std::size_t(workers);
                 i < e; ++i) {
                from_tin[i] = is_situational_point(entries[i].point.get());
                shown_heights[i] = entries[i].point->height;
            }
        });
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (from_tin[i])
                shown_heights[i] = point_shown_height(*entries[i].point, w.workbench());
    }
    // Labels with no style, offset or edit are measured without making their segments
    // and objects (the same anchors, texts and boxes).
    const bool plain_labels = labels && window_take_measures_plain_labels() && !scene._has_custom_point_label_layouts();
    const bool deletions = !w.project().deleted_scene_object_keys.isEmpty();
    // Kinds from literals: the keys share their text rather than each making its own.
    static const QString point_kind = QStringLiteral("point");
    static const QString label_kind = QStringLiteral("point_label");
    static const QString part_names[3] = {QStringLiteral("name"), QStringLiteral("height"), QStringLiteral("desc")};
    std::mutex reach_lock;
    const auto take_run = [&](std::size_t begin, std::size_t end, std::vector<SceneObjectKey>& keys) {
        PlainLabelFace plain;
        LabelFace* plain_face = nullptr;
        double plain_px = 0.0;
        WindowTake run{t.x1, t.y1, t.x2, t.y2, {}};
        run.keys.swap(keys);
        // A point and its three label parts at most: room claimed, not touched, so the
        // run's list is not moved as it grows.
        run.keys.reserve(run.keys.size() + (end - begin) * (labels ? 4 : 1));
        const auto take_part = [&](const Point& p, int part, const QChar* text, int length, double x, double y,
                                   double advance) {
            const ScreenBox b = text_screen_box(QPointF(x, y), text, length, plain_px);
            if (!(b.x1 >= run.x1 && b.y1 >= run.y1 && b.x2 <= run.x2 && b.y2 <= run.y2))
                return;
            SceneObjectKey key{label_kind, {p.name, part_names[part]}};
            if (deletions && scene._is_scene_object_deleted(key))
                return;
            run.keys.push_back(std::move(key));
            // Glyphs keep within an em of their pen and advance sideways, and within
            // about 1.25 em above and 0.6 em below the baseline: a generous reach.
            run.reach(x - plain_px - 4.0, y - 2.0 * plain_px - 4.0, x + advance + plain_px + 4.0, y + plain_px + 4.0);
        };
        for (std::size_t i = begin; i < end; ++i) {
            const PointsCacheEntry& e = entries[i];
            const Point& p = *e.point;
            const QPointF c = state.to_screen_coords(e.pos.x(), e.pos.y());
            if (run.inside(c.x() - r, c.y() - r) && run.inside(c.x() + r, c.y() + r))
                run.keys.push_back(SceneObjectKey{point_kind, {p.name}});
            if (!labels)
                continue;
            const double lh = point_label_height_for(w.project().scene_object_style_overrides, p.name, h);
            const QPointF a = scene._point_label_anchor_world(p.name, e.pos, lh);
            const QPointF as = state.to_screen_coords(a.x(), a.y());
            const double reach = 4.0 * lh * state.scale + 64.0; // fonts have a floor in pixels
            if (as.x() > run.x2 || as.y() < run.y1 - reach || as.y() > run.y2 + reach)
                continue;
            if (plain_labels) {
                if (!plain_face)
                    plain_face = &scene._plain_label_face(h, std::max(state.scale, 1e-6), plain_px);
                for_each_plain_label_part(p.name, shown_heights[i], p.annotation, sw, as.x(), *plain_face,
                                          [&](int part, const QChar* text, int length, double x, double advance) {
                                              take_part(p, part, text, length, x, as.y(), advance);
                                          });
                continue;
            }
            run.labels_known = false;
            for (const PointLabelSegment& seg : scene._label_segments(p, e.pos, state, h, shown_heights[i], sw, &plain))
                if (!scene._is_scene_object_deleted(seg.key))
                    run.offer(f.text(seg.key, seg.anchor, seg.text, 0.0, seg.font_px, std::nullopt, seg.italic));
        }
        keys.swap(run.keys);
        const std::lock_guard<std::mutex> hold(reach_lock);
        t.reach(run);
    };
    // Many more runs than workers, taken as each comes free: the labels laid out are
    // those of the points near the window, which fall to a few runs of the list.
    const int runs = entries.size() < 20000 ? 1 : 8 * canvas_worker_count();
    if (runs == 1) {
        take_run(0, entries.size(), t.keys);
        return;
    }
    std::vector<std::vector<SceneObjectKey>> taken(static_cast<std::size_t>(runs));
    run_on_workers(runs, [&](int k) {
        take_run(entries.size() * std::size_t(k) / std::size_t(runs),
                 entries.size() * std::size_t(k + 1) / std::size_t(runs), taken[std::size_t(k)]);
    });
    t.add_parts(std::move(taken));
}

void take_contours(const SceneCanvas& w, const SceneState& state, WindowTake& t)
{
    const auto& levels = w.project().elevation_contours;
    // The lines of 10^6-point sites hold millions of vertices: runs of the levels are
    // tested on the workers, their keys joined in level order.
    std::size_t vertices = 0;
    for (const auto& level : levels)
        for (const auto& line : level.polylines)
            vertices += line.size();
    const int runs = vertices < 100000 || levels.size() < 2 ? 1 : canvas_worker_count();
    // Runs of about equal numbers of vertices: [cuts[k], cuts[k + 1]).
    std::vector<std::size_t> cuts{0};
    std::size_t sum = 0;
    for (std::size_t ci = 0; ci < levels.size() && int(cuts.size()) < runs; ++ci) {
        for (const auto& line : levels[ci].polylines)
            sum += line.size();
        if (sum * std::size_t(runs) >= vertices * cuts.size())
            cuts.push_back(ci + 1);
    }
    while (cuts.size() < std::size_t(runs) + 1)
        cuts.push_back(levels.size());
    cuts.back() = levels.size();
    static const QString contour_kind = QStringLiteral("contour");
    std::vector<std::vector<SceneObjectKey>> taken(static_cast<std::size_t>(runs));
    run_on_workers(runs, [&](int k) {
        for (std::size_t ci = cuts[std::size_t(k)]; ci < cuts[std::size_t(k) + 1]; ++ci)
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
                    taken[std::size_t(k)].push_back(SceneObjectKey{contour_kind, {qint64(ci), qint64(pi)}});
            }
    });
    t.add_parts(std::move(taken));
}

void take_structural_lines(const SceneCanvas& w, const SceneState& state, const SceneObjectFactory& f, WindowTake& t)
{
    for (const auto& [index, poly] : canvas_structural_cache(w.widget()).bases) {
        std::vector<QPointF> pts;
        for (const QPointF& p : poly)
            pts.push_back(state.to_screen_coords(p.x(), p.y()));
        if (pts.size() >= 2)
            t.offer(f.polyline(scene_key("struct_line", {qint64(index)}), std::move(pts)));
    }
}

void take_window(CanvasScene& scene, const SceneCanvas& w, const SceneState& state, WindowTake& t)
{
    const SceneObjectFactory f = scene._scene_object_factory();
    if (w._is_layer_visible(QStringLiteral("action_points")))
        take_points(scene, w, state, f, t);
    if (w._is_layer_visible(QStringLiteral("action_contours")))
        take_contours(w, state, t);
    if (w._is_layer_visible(QStringLiteral("action_structure_lines")))
        take_structural_lines(w, state, f, t);
    if (w._is_layer_visible(QStringLiteral("action_draw")))
        for (const DrawElementPtr& e : w.project().draw_elements)
            if (e && e->draw)
                for (const SceneObject& o : scene._build_draw_scene_objects_for_element(*e, state))
                    t.offer(o);
    if (!w._is_layer_visible(QStringLiteral("action_symbols")))
        return;
    for (const SceneObject& o : scene._build_symbol_scene_objects(state))
        t.offer(o);
    // The signs by the builders of the click pick, so a window takes what a click takes;
    // a family that fails to build only loses its own candidates.
    std::vector<SceneObject> signs;
    try {
        build_point_sign_scene_objects(w.project(), state, f, signs);
    } catch (...) {
    }
    try {
        build_line_sign_scene_objects(w, state, f, w.workbench()->is_dark_theme(), signs);
    } catch (...) {
    }
    for (const SceneObject& o : signs)
        if (!scene._is_scene_object_deleted(o.key))
            t.offer(o);
}

} // namespace

std::vector<SceneObjectKey> CanvasScene::_scene_object_keys_inside_screen_rect(const QRect& rect)
{
    const SceneState state = canvas()._build_scene_state();
    if (!state.valid)
        return {};
    const QRect r = rect.normalized();
    WindowTake t{double(r.left()), double(r.top()), double(r.right()), double(r.bottom()), {}};
    take_window(*this, canvas(), state, t);
    _window_label_box.reset();
    if (t.labels_known) {
        WindowLabelBox b;
        b.handle = _selectable_scene_cache_handle(state);
        b.points_content = canvas_points_content(canvas().widget());
        if (t.lx1 <= t.lx2)
            b.box = QRect(QPoint(int(std::floor(t.lx1)), int(std::floor(t.ly1))),
                          QPoint(int(std::ceil(t.lx2)), int(std::ceil(t.ly2))));
        _window_label_box = std::move(b);
    }
    return t.joined();
}
