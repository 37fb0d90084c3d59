/*
 * Turns one drawing element into the screen-space scene objects that stand for it.
 * build_draw_scene_objects checks the context and hands it to a Builder made for that one call,
 * whose run() picks a method by element type. That method reads plan coordinates from the
 * element's data map, converts them with the view state, has the factory make the objects and
 * collects them in out_. Data that lacks a needed value yields fewer objects or none, not an
 * error. A full build differs from a light one in its colours, in when polylines close and in
 * which texts count as blank.
 */
#include "selection/draw_scene_objects.h"

#include "canvas/annotation_layout.h"
#include "canvas/element_geometry.h"
#include "selection/scene_object_key.h"
#include "selection/scene_style_overrides.h"

#include <algorithm>
#include <cmath>

namespace eg = element_geometry;

namespace {

// Holds references to the element, its data and the context, so all of them must outlive the
// builder. The methods share s_, the view scale in pixels per metre, and k_, the annotation factor
// derived from the survey scale.
class Builder {
public:
    Builder(const DrawElement& e, const DrawSceneContext& c)
        : e_(e), d_(e.data), c_(c), f_(*c.factory), s_(std::max(c.state->scale, 1e-6)),
          k_(annotation_scale_k(c.survey_scale))
    {
    }
    std::vector<SceneObject> run();

private:
    // The uid comes first and the part's name after it, so the parts of one element stay distinct:
    // for uid 7, the third hatch line has the items 7, "hatch", 2. Types drawn as a single object
    // use the uid alone.
    SceneObjectKey key(std::vector<SceneObjectKey::Item> rest = {}) const
    {
        std::vector<SceneObjectKey::Item> items{static_cast<qint64>(e_.uid)};
        items.insert(items.end(), rest.begin(), rest.end());
        return scene_key("draw", std::move(items));
    }
    QPointF screen(const QPointF& en) const { return c_.state->to_screen_coords(en.x(), en.y()); }
    // NaN and both infinities become 4 before the clamp, so an infinite size gives the smallest
    // text, not 64.
    double clamp_px(double px) const { return std::clamp(std::isfinite(px) ? px : 4.0, 4.0, 64.0); }
    // Two metres times the annotation factor: with k_ = 1 and s_ = 5 the text is 10 px, while s_ =
    // 1 gives 2, raised to 4.
    double default_font() const { return clamp_px(2.0 * k_ * s_); }
    double radius_px(double r) const { return std::max(r * s_, 2.0); }
    double rotation(const char* key, double def = 0.0) const
    {
        return eg::number_at(d_, QString::fromLatin1(key)).value_or(def);
    }
    // Written back after the factory in the full build: the layer's values stand.
    void add(SceneObject o, std::optional<QColor> colour = std::nullopt)
    {
        // An object without a brush keeps none, so an unfilled shape doesn't turn filled when it
        // takes the layer's colour.
        if (c_.full_build && colour) {
            o.pen_color = colour;
            if (o.brush_color)
                o.brush_color = colour;
        }
        out_.push_back(std::move(o));
    }
    // Outside a full build a text of spaces still gets its object; a full build drops it.
    bool shown_text(const QString& t) const { return !t.isEmpty() && (!c_.full_build || !t.trimmed().isEmpty()); }
    void line();
    void polyline();
    void circle();
    void arc();
    void text();
    void dimension_text();
    void coord_leader();
    void stationing_mark();
    void height_mark(bool floor);
    void mark_text();
    void water_edge();

    const DrawElement& e_;
    const DataMap& d_;
    const DrawSceneContext& c_;
    const SceneObjectFactory& f_;
    double s_, k_;
    std::vector<SceneObject> out_;
};

void Builder::line()
{
    const auto p1 = eg::xy_at(d_, QStringLiteral("p1")), p2 = eg::xy_at(d_, QStringLiteral("p2"));
    if (p1 && p2)
        add(f_.line(key(), screen(*p1), screen(*p2), c_.base), c_.base);
}

void Builder::polyline()
{
    // Unreadable points are skipped and their neighbours joined directly; fewer than two left
    // means no outline.
    std::vector<QPointF> pts;
    for (const DataValue* v : eg::items_of(d_.find(QStringLiteral("points"))))
        if (const auto p = eg::pair_of(v))
            pts.push_back(screen(*p));
    if (pts.size() >= 2) {
        const bool filled = eg::flag_at(d_, QStringLiteral("filled"));
        // A filled polyline is closed in either build. An unfilled one closes only in a full
        // build, when it is marked as a polygon and not as a regular polyline.
        const bool closed = filled || (c_.full_build && eg::flag_at(d_, QStringLiteral("is_polygon")) &&
                                       !eg::flag_at(d_, QStringLiteral("is_regular_polyline")));
        add(f_.polyline(key(), std::move(pts), closed, filled, c_.base, 1.0,
                        filled ? std::optional<QColor>(c_.base) : std::nullopt),
            c_.base);
    }
    // Hatch lines don't depend on the outline and are added even if it was dropped. The key uses
    // the position in the stored list, so when entry 1 can't be read, entry 2 still keeps the
    // number 2.
    const auto hatching = eg::items_of(d_.find(QStringLiteral("hatching")));
    for (std::size_t i = 0; i < hatching.size(); ++i) {
        const auto ends = eg::items_of(hatching[i]);
        std::optional<QPointF> a, b;
        if (ends.size() == 2) {
            a = eg::xy_of(ends[0]);
            b = eg::xy_of(ends[1]);
        } else if (hatching[i]->is_pair()) {
            a = eg::xy_of(&hatching[i]->first());
            b = eg::xy_of(&hatching[i]->second());
        }
        if (a && b)
            add(f_.line(key({QStringLiteral("hatch"), static_cast<qint64>(i)}), screen(*a), screen(*b), c_.base),
                c_.base);
    }
}

void Builder::circle()
{
    const auto centre = eg::xy_at(d_, QStringLiteral("center"));
    if (!centre)
        return;
    const bool filled = eg::flag_at(d_, QStringLiteral("filled"));
    // A missing radius counts as 0, which radius_px raises to 2 px, so the circle still gets an
    // object.
    add(f_.circle(key(), screen(*centre), radius_px(eg::number_at(d_, QStringLiteral("radius")).value_or(0.0)), filled,
                  c_.base, 1.0, filled ? std::optional<QColor>(c_.base) : std::nullopt),
        c_.base);
}

void Builder::arc()
{
    const auto g = eg::arc_geometry_from_data(d_);
    if (!g)
        return;
    const std::vector<QPointF> samples = eg::build_arc_points(g->cx, g->cy, g->radius, g->start_deg, g->end_deg);
    if (samples.size() < 2)
        return;
    std::vector<QPointF> pts;
    pts.reserve(samples.size());
    for (const QPointF& p : samples)
        pts.push_back(screen(p));
    // pts is passed without std::move because its first and last points are read again for the
    // control points: centre, first sample, last sample.
    SceneObject o = f_.polyline(key(), pts, false, false, c_.base);
    o.control_points = {screen(QPointF(g->cx, g->cy)), pts.front(), pts.back()};
    o.draw_element_type = QStringLiteral("arc");
    add(std::move(o), c_.base);
}

void Builder::text()
{
    const auto pos = eg::xy_at(d_, QStringLiteral("position"));
    const QString t = eg::text_at(d_, QStringLiteral("text"));
    if (!pos || !shown_text(t))
        return;
    const bool stationing = e_.element_type == QLatin1String("stationing_text");
    double px = default_font();
    QColor colour = c_.base;
    if (stationing) {
        // The stored size is scaled like a length in metres: the default 3.0 at s_ = 4 gives 12
        // px.
        px = clamp_px(eg::number_at(d_, QStringLiteral("font_size")).value_or(3.0) * s_);
        if (d_.contains(QStringLiteral("color")))
            colour = eg::style_colour(d_, false);
    } else {
        // The size the text is painted in (its style map with the override over it), so
        // that the object covers what is drawn.
        const DataMap style = draw_text_style_map_from(d_, f_.record_for(key()));
        if (const auto size = eg::number_at(style, QStringLiteral("font_size_m")))
            px = clamp_px(*size * s_);
    }
    add(f_.text(key(), screen(*pos), t, rotation("rotation"), px, colour, false), colour);
}

void Builder::dimension_text()
{
    const auto pos = eg::xy_at(d_, QStringLiteral("position"));
    if (!pos || eg::text_at(d_, QStringLiteral("text")).isEmpty())
        return;
    // Without a stored size this equals default_font(), as both come to 2 * k_ metres before the
    // clamp.
    const double px = clamp_px(eg::number_at(d_, QStringLiteral("font_size_m")).value_or(2.0 * k_) * s_);
    QColor colour = c_.base;
    const DataValue* c = d_.find(QStringLiteral("color"));
    // The element's own colour is used only when it is a list of at least three components;
    // otherwise the base colour stays.
    if (c && c->is_list() && c->as_list().size() >= 3)
        colour = eg::style_colour(d_, false);
    add(f_.dimension_text(key(), screen(*pos), d_, px, colour), colour);
}

void Builder::coord_leader()
{
    const auto point = eg::xy_at(d_, QStringLiteral("point"));
    const auto end = _coord_leader_leader_end_world(d_);
    // All three positions are required, even though text_position isn't used directly here. The
    // underline and the two texts are optional, each left out by itself when its position is
    // missing.
    if (!point || !eg::xy_at(d_, QStringLiteral("text_position")) || !end)
        return;
    add(f_.line(key({QStringLiteral("leader")}), screen(*point), screen(*end), c_.base), c_.base);
    const auto [u1, u2] = _coord_leader_underline_world_endpoints(d_, k_);
    if (u1 && u2)
        add(f_.line(key({QStringLiteral("underline")}), screen(*u1), screen(*u2), c_.base), c_.base);
    const double base_rotation = rotation("rotation");
    // A text's own rotation wins, then the element's "rotation", then 0.
    const auto one = [&](const char* part, const char* text_key, std::optional<QPointF> at, const char* rot) {
        const QString t = eg::text_at(d_, QString::fromLatin1(text_key));
        if (at && shown_text(t))
            add(f_.text(key({QString::fromLatin1(part)}), screen(*at), t, rotation(rot, base_rotation),
                        default_font(), c_.base, false),
                c_.base);
    };
    one("north_text", "north_text", _coord_leader_north_text_world(d_, k_), "north_text_rotation");
    one("east_text", "east_text", _coord_leader_east_text_world(d_, k_), "east_text_rotation");
}

void Builder::stationing_mark()
{
    const auto a = eg::xy_at(d_, QStringLiteral("start")), b = eg::xy_at(d_, QStringLiteral("end"));
    if (a && b) {
        const QColor colour = eg::style_colour(d_, false);
        add(f_.line(key(), screen(*a), screen(*b), colour), colour);
    }
}

void Builder::mark_text()
{
    const QString t = eg::text_at(d_, QStringLiteral("text"));
    const DataValue* stored = d_.find(QStringLiteral("text_world_position"));
    // A null text_world_position doesn't count as a placement, whereas text_local_position counts
    // by its mere presence.
    const bool placed = (stored && !stored->is_null()) || d_.contains(QStringLiteral("text_local_position"));
    if (!shown_text(t) || !placed)
        return;
    if (const auto at = _floor_slope_mark_text_world(d_))
        add(f_.text(key({QStringLiteral("text")}), screen(*at), t, rotation("rotation"), default_font(), c_.base,
                    false),
            c_.base);
}

void Builder::height_mark(bool floor)
{
    const auto pos = eg::xy_at(d_, QStringLiteral("position"));
    if (!pos)
        return;
    if (floor) {
        const auto local = eg::items_of(d_.find(QStringLiteral("triangle_local_vertices")));
        // With no vertices stored the whole mark ends here, text included. If vertices are stored
        // but fewer than three can be read, only the triangle is left out.
        if (local.empty())
            return;
        const QPointF a = screen(*pos);
        const double r = rotation("rotation") * M_PI / 180.0;
        std::vector<QPointF> tri;
        for (const DataValue* v : local)
            if (const auto p = eg::xy_of(v)) {
                // Local y points up and screen y down, hence the minus before the rotation. At s_
                // = 2 the vertex (1, 3) becomes (2, -6), and a rotation of 90 degrees puts it 6 px
                // right of and 2 px below the anchor.
                const double lx = p->x() * s_, ly = -p->y() * s_;
                tri.emplace_back(a.x() + lx * std::cos(r) - ly * std::sin(r), a.y() + lx * std::sin(r) + ly * std::cos(r));
            }
        if (tri.size() >= 3)
            add(f_.polyline(key({QStringLiteral("triangle")}), std::move(tri), true, true, c_.base, 1.0, c_.base),
                c_.base);
    } else {
        // A missing or zero radius becomes 0.4 m, which is 4 px at s_ = 10.
        double cr = eg::number_at(d_, QStringLiteral("circle_radius")).value_or(0.0);
        if (cr == 0.0)
            cr = 0.4;
        add(f_.circle(key({QStringLiteral("circle")}), screen(*pos), radius_px(cr), true, c_.base, 1.0, c_.base),
            c_.base);
    }
    mark_text();
}

void Builder::water_edge()
{
    // The layout takes its own factor from water_edge_scale_k, not k_, and the text height below
    // comes from that layout.
    const auto layout = _get_water_edge_layout_from_data(d_, water_edge_scale_k(c_.survey_scale));
    if (!layout)
        return;
    SceneObject ring = f_.circle(key({QStringLiteral("circle")}), screen(layout->center),
                                 radius_px(layout->circle_radius), false, QColor(0, 128, 0));
    if (c_.full_build) {
        ring.pen_color = QColor(0, 128, 0);
        ring.brush_color = c_.fill_color;
    }
    // Pushed directly rather than through add() with a colour, which in a full build would paint
    // the brush in the pen's colour and lose the fill colour set above.
    out_.push_back(std::move(ring));
    add(f_.line(key({QStringLiteral("line")}), screen(layout->line_start), screen(layout->line_end), c_.base),
        c_.base);
    const double px = clamp_px(layout->text_height * s_);
    const double base_rotation = rotation("rotation");
    const auto one = [&](const char* part, const char* text_key, const QPointF& at, const char* rot) {
        // Trimmed in both builds, so a text of spaces is dropped here even outside a full build,
        // unlike with shown_text().
        const QString t = eg::text_at(d_, QString::fromLatin1(text_key)).trimmed();
        if (!t.isEmpty())
            add(f_.text(key({QString::fromLatin1(part)}), screen(at), t, rotation(rot, base_rotation), px, c_.base,
                        true),
                c_.base);
    };
    one("top_text", "top_text", layout->top_text_pos, "top_text_rotation");
    one("bottom_text", "bottom_text", layout->bottom_text_pos, "bottom_text_rotation");
}

std::vector<SceneObject> Builder::run()
{
    const QString& t = e_.element_type;
    if (t == QLatin1String("line"))
        line();
    else if (t == QLatin1String("polyline"))
        polyline();
    else if (t == QLatin1String("circle"))
        circle();
    else if (t == QLatin1String("arc"))
        arc();
    else if (t == QLatin1String("text") || t == QLatin1String("stationing_text"))
        text();
    else if (t == QLatin1String("dimension_text"))
        dimension_text();
    else if (t == QLatin1String("coord_leader"))
        coord_leader();
    else if (t == QLatin1String("stationing_mark"))
        stationing_mark();
    else if (t == QLatin1String("floor_height_mark"))
        height_mark(true);
    else if (t == QLatin1String("slope_height_mark"))
        height_mark(false);
    else if (t == QLatin1String("water_edge_mark"))
        water_edge();
    // out_ is a member, so a plain return would copy it. The move leaves it without its objects,
    // so run() is meant for one call per builder.
    return std::move(out_);
}

} // namespace

std::vector<SceneObject> build_draw_scene_objects(const DrawElement& element, const DrawSceneContext& ctx)
{
    // The Builder constructor dereferences both pointers, so this check has to come before it.
    if (!ctx.state || !ctx.factory)
        return {};
    return Builder(element, ctx).run();
}
