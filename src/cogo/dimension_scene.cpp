/*
 * Turns dimension groups into scene objects that can be picked, measures how far a click is from
 * one, and paints its selection overlay. The append function indexes the elements once and builds
 * an object for each drawn parent: segments from the child lines, control points from the parent's
 * data and a text pick from the text child. Positions are converted to screen pixels through the
 * SceneState at build time, so objects must be rebuilt when the view changes. Hit testing and
 * painting then work from the finished object alone.
 */
#include "cogo/dimension_scene.h"

#include "canvas/annotation_layout.h"
#include "canvas/element_geometry.h"
#include "cogo/dimension_grips.h"
#include "cogo/dimension_text_paint.h"
#include "model/element_keys.h"
#include "model/numbers.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ek = element_keys;
namespace eg = element_geometry;

namespace {

bool finite(const QPointF& p)
{
    // Rejects NaN and infinity, which would otherwise spoil the distance comparisons and the
    // drawing.
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

QString text_or(const DataMap& d, const QString& key, const char* def)
{
    const QString t = eg::text_at(d, key);
    return t.isEmpty() ? QString::fromLatin1(def) : t;
}

std::shared_ptr<const DimensionTextPick> text_pick_of(const DataMap& d, const SceneState& state,
                                                      const QString& survey_scale)
{
    const std::optional<QPointF> pos = dim_point_at(d, ek::position);
    const QString text = eg::text_at(d, ek::text);
    // A null result only means that there is no text to hit; the dimension can still be picked by
    // its lines.
    if (!pos || text.isEmpty())
        return nullptr;
    const QPointF anchor = state.to_screen_coords(pos->x(), pos->y());
    if (!finite(anchor))
        return nullptr;
    const std::optional<double> n = parse_real(survey_scale.trimmed());
    const double denominator = n && std::isfinite(*n) ? *n : 1000.0;
    auto pick = std::make_shared<DimensionTextPick>();
    pick->anchor = anchor;
    // A text without a stored size counts as 2 mm on paper: at scale "500" that is 1 m on the
    // ground. The survey scale matters only for this fallback.
    const double size_m = eg::number_at(d, ek::font_size_m).value_or(2.0 * denominator / 1000.0);
    // Ground size times view scale gives pixels, held between 4 and 64: 1 m at 10 pixels per metre
    // gives 10, while at 100 it stops at 64.
    pick->font_px = std::clamp(size_m * std::max(1e-6, state.scale), 4.0, 64.0);
    pick->rotation_deg = dimension_text_screen_rotation_deg(eg::number_at(d, ek::rotation).value_or(0.0));
    pick->text = text;
    pick->align_h = text_or(d, ek::align_h, "left");
    pick->align_v = text_or(d, ek::align_v, "middle");
    pick->anchor_corner = eg::text_at(d, ek::anchor_corner);
    if (const DataValue* f = d.find(ek::font_family); f && f->is_text())
        pick->font_family = f->as_text();
    pick->font_bold = eg::bool_or(d, ek::font_bold, false);
    pick->font_italic = eg::bool_or(d, ek::font_italic, false);
    pick->font_underline = eg::bool_or(d, ek::font_underline, false);
    if (const std::optional<double> b = eg::number_at(d, ek::baseline_deg))
        pick->baseline_deg = *b;
    return pick;
}

double segment_distance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    // t is the position of the nearest point along the segment, and 0 for a zero-length one, which
    // avoids dividing by zero. The clamp keeps that point between the ends: for a = (0, 0), b =
    // (4, 0) and p = (5, 3), t is 1.25, becomes 1, and the distance is measured to b, about 3.16.
    double t = len2 > 0 ? ((p.x() - a.x()) * ab.x() + (p.y() - a.y()) * ab.y()) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF q = a + ab * t;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

} // namespace

std::optional<SceneObject> build_dimension_scene_object(const DrawElement& parent, const DimensionMembers& members,
                                                        const SceneState& state, const QColor& base_color,
                                                        const QString& survey_scale)
{
    SceneObject o;
    o.key = dimension_scene_key(parent);
    o.shape = QStringLiteral("dimension");
    o.pen_color = base_color;
    o.pen_width = 1.0;
    o.dim_id = dimension_group_id(&parent);
    o.parent_id = static_cast<qint64>(parent.uid);
    const DrawElement* text = nullptr;
    // Children are dereferenced unchecked, so members must hold no null pointers; DimensionIndex
    // and the overload below both filter them out. If there are several texts, the last one is
    // used.
    for (const DrawElementPtr& e : members.children) {
        if (e->element_type == ek::type_dimension_text) {
            text = e.get();
            continue;
        }
        if (e->element_type != ek::type_line)
            continue;
        const std::optional<QPointF> a = dim_point_at(e->data, ek::p1), b = dim_point_at(e->data, ek::p2);
        if (!a || !b)
            continue;
        const QPointF sa = state.to_screen_coords(a->x(), a->y()), sb = state.to_screen_coords(b->x(), b->y());
        // Lines shorter than half a pixel on screen are dropped.
        if (finite(sa) && finite(sb) && std::hypot(sb.x() - sa.x(), sb.y() - sa.y()) >= 0.5)
            o.segment_lines.emplace_back(sa, sb);
    }
    // A dimension with no usable line gives no object, even if its text could be placed, so one
    // zoomed out to almost nothing cannot be picked.
    if (o.segment_lines.empty())
        return std::nullopt;
    for (const QPointF& g : build_dimension_grips_world(parent.data)) {
        const QPointF s = state.to_screen_coords(g.x(), g.y());
        if (finite(s))
            o.control_points.push_back(s);
    }
    if (text)
        o.text_pick = text_pick_of(text->data, state, survey_scale);
    return o;
}

std::optional<SceneObject> build_dimension_scene_object(const DrawElement& parent,
                                                        const std::vector<DrawElementPtr>& draw_elements,
                                                        const SceneState& state, const QColor& base_color,
                                                        const QString& survey_scale)
{
    // Gathers the children of a single parent by scanning the whole list. An empty id matches
    // nothing, which leaves no segments and therefore no object. For many parents the index route
    // avoids repeating this scan.
    DimensionMembers m;
    const QString id = dimension_group_id(&parent);
    for (const DrawElementPtr& e : draw_elements)
        if (e && !is_dimension_parent(*e) && !id.isEmpty() && dimension_group_id(e.get()) == id)
            m.children.push_back(e);
    return build_dimension_scene_object(parent, m, state, base_color, survey_scale);
}

void append_dimension_scene_objects(const std::vector<DrawElementPtr>& draw_elements, const SceneState& state,
                                    const QColor& base_color, const QString& survey_scale,
                                    std::vector<SceneObject>& out)
{
    // Objects are added after whatever out already holds, in the list order of their parents.
    const DimensionIndex index(draw_elements);
    for (const DrawElementPtr& parent : index.parents()) {
        // The draw flag of the parent decides for the whole group; the flags of the children are
        // not consulted.
        if (!parent->draw)
            continue;
        const DimensionMembers* m = index.find(dimension_group_id(parent.get()));
        if (!m)
            continue;
        if (std::optional<SceneObject> o = build_dimension_scene_object(*parent, *m, state, base_color, survey_scale))
            out.push_back(std::move(*o));
    }
}

double dimension_scene_object_distance_px(const SceneObject& object, const QPointF& click)
{
    // Stays infinite when the object has neither segments nor text, so it fails a comparison with
    // any finite tolerance.
    double best = std::numeric_limits<double>::infinity();
    for (const auto& [a, b] : object.segment_lines)
        best = std::min(best, segment_distance(click, a, b));
    if (object.text_pick)
        best = std::min(best, dimension_text_hit_distance_px(click.x(), click.y(), object.text_pick.get()));
    return best;
}

void paint_dimension_scene_object_overlay(QPainter& painter, const SceneObject& object, bool text_dragged)
{
    painter.save();
    // The segments are already in screen pixels, so the painter's current transform must not be
    // applied to them again.
    painter.resetTransform();
    QPen pen(QColor(0, 120, 255), 2);
    pen.setCosmetic(true);
    painter.setPen(pen);
    for (const auto& [a, b] : object.segment_lines)
        painter.drawLine(a, b);
    // Restored before the text is painted, so the text functions receive the painter as the caller
    // set it up, without the blue pen or the reset transform.
    painter.restore();
    if (!object.text_pick)
        return;
    if (text_dragged)
        paint_dimension_text_pick_screen(painter, *object.text_pick, true);
    else
        paint_dimension_text_selection_rect_screen(painter, *object.text_pick);
}
