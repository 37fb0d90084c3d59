// The straight edge under the cursor for the angular dimension: any edge of a linear
// scene object, taken from the stored drawing element where the key names one, else
// from the object's screen geometry mapped back to the plane.
#include "app/workbench.h"
#include "canvas/element_geometry.h"
#include "canvas/mode_canvas.h"
#include "cogo/dimension_modes_gui.h"
#include "input/canvas_input_state.h"
#include "model/element_keys.h"
#include "project/project.h"
#include "selection/canvas_scene.h"
#include "selection/scene_hit_test.h"
#include "selection/scene_object.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace eg = element_geometry;
namespace ek = element_keys;

namespace {

// Finds the straight edge nearest a click by measuring in screen pixels while returning plane
// coordinates. pick_linear_segment gathers candidate objects,
// collect_linear_segments_for_scene_object turns each into edges, and screen_distance projects
// every edge to the screen to compare it with the click. An empty result from element_segments is
// the signal to fall back to screen_segments, so an element type without a branch there can still
// be picked through its screen shape. Apart from the stored circle, both sources build their edges
// through add_chain.
double segment_distance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    // The clamp keeps the foot point on the segment, and a zero-length segment is measured from a.
    // With a (0,0), b (10,0) and p (13,4), t is 1.3 before clamping and 1 after, so q is (10,0)
    // and the distance 5.
    const double t = len2 > 0 ? std::clamp(((p.x() - a.x()) * ab.x() + (p.y() - a.y()) * ab.y()) / len2, 0.0, 1.0)
                              : 0.0;
    const QPointF q = a + ab * t;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

// Appends the edges between neighbouring points, all under the same key, each with its position in
// the chain as index.
void add_chain(std::vector<AngularDimensionLine>& out, const SceneObjectKey& key, const std::vector<QPointF>& pts,
               bool closed)
{
    const std::size_t n = pts.size();
    int index = 0;
    auto edge = [&](const QPointF& a, const QPointF& b) {
        if (std::hypot(b.x() - a.x(), b.y() - a.y()) >= 1e-9)
            out.push_back({a, b, key, index});
        // The index also advances past a skipped edge, so it stays tied to the point list: for
        // points A, A, B the first edge is dropped and A to B keeps index 1.
        ++index;
    };
    for (std::size_t i = 0; i + 1 < n; ++i)
        edge(pts[i], pts[i + 1]);
    // Two points are not closed, since the closing edge would be the first one reversed. For n
    // points the closing edge gets index n - 1.
    if (closed && n > 2)
        edge(pts[n - 1], pts[0]);
}

// Items that do not read as a pair are dropped, so add_chain then joins the neighbours of such a
// point directly.
std::vector<QPointF> pairs_of(const DataValue* v)
{
    std::vector<QPointF> out;
    for (const DataValue* item : eg::items_of(v))
        if (const auto p = eg::pair_of(item))
            out.push_back(*p);
    return out;
}

// Dereferences the workbench unchecked; collect_linear_segments_for_scene_object tests it before
// this is reached.
DrawElementPtr element_by_uid(ModeCanvas& w, qint64 uid)
{
    for (const DrawElementPtr& e : w.workbench()->project().draw_elements)
        if (e && static_cast<qint64>(e->uid) == uid)
            return e;
    return nullptr;
}

// Segments from the stored drawing element of a "draw" key.
std::vector<AngularDimensionLine> element_segments(ModeCanvas& w, const SceneObjectKey& key)
{
    std::vector<AngularDimensionLine> out;
    // The key carries the element uid in items[0], optionally a part name in items[1] and, for a
    // hatch line, its number in items[2].
    if (key.kind != QLatin1String("draw") || key.items.empty() || !std::holds_alternative<qint64>(key.items[0]))
        return out;
    const DrawElementPtr e = element_by_uid(w, std::get<qint64>(key.items[0]));
    if (!e)
        return out;
    const DataMap& d = e->data;
    const QString part = key.items.size() > 1 && std::holds_alternative<QString>(key.items[1])
                             ? std::get<QString>(key.items[1])
                             : QString();
    const QString& t = e->element_type;
    if (part == QLatin1String("hatch") && key.items.size() > 2 && std::holds_alternative<qint64>(key.items[2])) {
        const auto hatching = eg::items_of(d.find(QStringLiteral("hatching")));
        const qint64 i = std::get<qint64>(key.items[2]);
        if (i >= 0 && i < qint64(hatching.size())) {
            std::vector<QPointF> ends = pairs_of(hatching[i]);
            if (ends.size() < 2 && hatching[i]->is_pair())
                ends = {*eg::xy_of(&hatching[i]->first()), *eg::xy_of(&hatching[i]->second())};
            if (ends.size() >= 2)
                add_chain(out, key, {ends[0], ends[1]}, false);
        }
        // Returns even when no hatch line was found, so a hatch key never yields an edge of the
        // element's outline.
        return out;
    }
    if (t == ek::type_line) {
        const auto a = eg::xy_at(d, ek::p1), b = eg::xy_at(d, ek::p2);
        if (a && b)
            add_chain(out, key, {*a, *b}, false);
    } else if (t == QLatin1String("polyline") || t == QLatin1String("polygon")) {
        // A polyline that is filled or flagged as a polygon gets its closing edge too, though its
        // type says polyline.
        const bool closed = eg::flag_at(d, QStringLiteral("filled")) || t == QLatin1String("polygon") ||
                            eg::flag_at(d, QStringLiteral("is_polygon"));
        add_chain(out, key, pairs_of(d.find(QStringLiteral("points"))), closed);
    } else if (t == QLatin1String("stationing_mark")) {
        const auto a = eg::xy_at(d, QStringLiteral("start")), b = eg::xy_at(d, QStringLiteral("end"));
        if (a && b)
            add_chain(out, key, {*a, *b}, false);
    } else if (t == QLatin1String("coord_leader") && part == QLatin1String("leader")) {
        const auto a = eg::xy_at(d, QStringLiteral("point"));
        auto b = eg::xy_at(d, QStringLiteral("leader_end_pos"));
        if (!b)
            b = eg::xy_at(d, ek::text_position);
        if (a && b)
            add_chain(out, key, {*a, *b}, false);
    } else if (t == QLatin1String("arc")) {
        // The arc becomes a chain of chords, so the picked edge is a chord between two
        // neighbouring arc points.
        if (const auto g = eg::arc_geometry_from_data(d))
            add_chain(out, key, eg::build_arc_points(g->cx, g->cy, g->radius, g->start_deg, g->end_deg), false);
    } else if (t == QLatin1String("circle")) {
        const auto c = eg::xy_at(d, QStringLiteral("center"));
        const double r = eg::number_at(d, QStringLiteral("radius")).value_or(0.0);
        if (c && r > 1e-9) {
            int index = 0;
            // A circle offers diameters as its straight edges. With centre (0,0) and radius 5,
            // index 0 runs from (5,0) to (-5,0) and index 2 is the same line reversed.
            for (double a : {0.0, 90.0, 180.0, 270.0}) {
                const QPointF v(std::cos(a * M_PI / 180.0) * r, std::sin(a * M_PI / 180.0) * r);
                out.push_back({*c + v, *c - v, key, index++});
            }
        }
    }
    return out;
}

// Segments from the object's screen geometry mapped back through the view.
std::vector<AngularDimensionLine> screen_segments(ModeCanvas& w, const SceneObject& o, const SceneState& state)
{
    std::vector<AngularDimensionLine> out;
    bool ok = false;
    // A view transform without an inverse cannot be mapped back to the plane, so no edges result.
    const QTransform inv = state.transform().inverted(&ok);
    if (!ok)
        return out;
    if (o.shape == QLatin1String("line")) {
        add_chain(out, o.key, {inv.map(o.p1), inv.map(o.p2)}, false);
    } else if (o.shape == QLatin1String("polyline") || o.shape == QLatin1String("polygon")) {
        std::vector<QPointF> pts;
        for (const QPointF& p : o.points)
            pts.push_back(inv.map(p));
        add_chain(out, o.key, pts, o.is_closed_outline());
    } else if (o.shape == QLatin1String("circle") && state.scale > 0) {
        // The tangent at the circle point nearest the cursor.
        const QPointF c = inv.map(o.center), m = inv.map(QPointF(w._input().mouse_position));
        const double r = o.radius_px / state.scale;
        const double len = std::hypot(m.x() - c.x(), m.y() - c.y());
        // With the cursor exactly on the centre there is no direction to normalise, so the tangent
        // is taken at the point in the +x direction.
        const QPointF dir = len > 0 ? (m - c) / len : QPointF(1, 0);
        const QPointF at = c + dir * r, tangent(-dir.y(), dir.x());
        // The tangent extends by twice the radius to each side, and by at least 1 plane unit for
        // small circles. With centre (0,0), radius 3 and the cursor at (10,0) it runs from (3,-6)
        // to (3,6).
        const double reach = std::max(2.0 * r, 1.0);
        add_chain(out, o.key, {at - tangent * reach, at + tangent * reach}, false);
    }
    return out;
}

double screen_distance(const AngularDimensionLine& s, const SceneState& state, const QPointF& click)
{
    const QPointF a = state.to_screen_coords(s.p1.x(), s.p1.y()), b = state.to_screen_coords(s.p2.x(), s.p2.y());
    // An infinite distance can never beat the best one in pick_linear_segment, which drops the
    // edge.
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
        return std::numeric_limits<double>::infinity();
    return segment_distance(click, a, b);
}

} // namespace

std::vector<AngularDimensionLine> collect_linear_segments_for_scene_object(ModeCanvas& w, const SceneObject& object,
                                                                           const SceneState& state)
{
    // Stored coordinates come first because they have not been through the screen and back.
    if (w.workbench()) {
        std::vector<AngularDimensionLine> from_model = element_segments(w, object.key);
        if (!from_model.empty())
            return from_model;
    }
    return screen_segments(w, object, state);
}

// Compares the end points in order, to 1e-6 per coordinate, and ignores key and index. An edge and
// its reverse, such as (0,0)-(1,0) and (1,0)-(0,0), therefore count as different.
bool same_segment(const AngularDimensionLine& a, const AngularDimensionLine& b)
{
    auto near = [](double x, double y) { return std::fabs(x - y) <= 1e-6; };
    return near(a.p1.x(), b.p1.x()) && near(a.p1.y(), b.p1.y()) && near(a.p2.x(), b.p2.x()) &&
           near(a.p2.y(), b.p2.y());
}

std::optional<AngularDimensionLine> pick_linear_segment(ModeCanvas& w, const QPoint& screen_pos)
{
    const SceneState state = w._build_scene_state();
    if (!state.valid || !w.workbench())
        return std::nullopt;
    const QPointF click(screen_pos);
    // First the object the canvas's linear pick finds (draw-order bucket first), then every
    // linear selectable object within the tolerance, each once.
    std::vector<std::shared_ptr<const SceneObject>> candidates;
    auto known = [&](const SceneObjectKey& k) {
        return std::any_of(candidates.begin(), candidates.end(), [&](const auto& c) { return c->key == k; });
    };
    try {
        if (auto first = w.scene()._find_nearest_trim_scene_object(click))
            candidates.push_back(std::move(first));
        const std::shared_ptr<const SelectableSceneObjects> objects = w.scene()._build_selectable_scene_objects(state);
        // Each pointer pushed here shares ownership of the whole object list while pointing at one
        // entry, so the candidates stay valid after the list's own pointer leaves the try block.
        for (const SceneObject& o : objects->objects)
            if (is_linear_trim_scene_object(o) && _scene_object_linear_pick_distance_px(o, click) <= PICK_TOLERANCE_PX &&
                !known(o.key))
                candidates.push_back(std::shared_ptr<const SceneObject>(objects, &o));
    } catch (...) {
    }
    std::optional<AngularDimensionLine> best;
    // Starting at the tolerance makes it the limit for edges as well. The comparison is strict, so
    // an edge exactly at the tolerance is not taken, and of two equally near edges the earlier one
    // stays, which favours the object from the canvas's linear pick.
    double best_d = PICK_TOLERANCE_PX;
    for (const auto& o : candidates)
        for (const AngularDimensionLine& s : collect_linear_segments_for_scene_object(w, *o, state)) {
            const double d = screen_distance(s, state, click);
            if (d < best_d) {
                best_d = d;
                best = s;
            }
        }
    return best;
}
