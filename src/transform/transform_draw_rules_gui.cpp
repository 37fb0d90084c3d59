/*
 * Applies a plan transform to the stored data of drawn elements, either to a whole element or to
 * one named part of it. For a whole element, positions derived at drawing time are first written
 * out unless the transform is a plain shift, then positions, angles and finally sizes are mapped.
 * Leader and water-edge texts keep their scaled font sizes in per-part style overrides, so those
 * changes go through the override writer rather than the element data. One transformer remembers
 * which height marks have had their font scaled, so it should serve a single application of its
 * transform.
 */
#include "transform/transform_draw_rules_gui.h"

#include "canvas/annotation_layout.h"
#include "canvas/element_geometry.h"
#include "canvas/paint_elements.h"
#include "model/element_keys.h"
#include "selection/scene_style_overrides.h"

namespace ek = element_keys;
namespace eg = element_geometry;

namespace {

const QString kNorth = QStringLiteral("north_text"), kEast = QStringLiteral("east_text"),
              kTop = QStringLiteral("top_text"), kBottom = QStringLiteral("bottom_text");

bool is_annotation(const QString& type)
{
    return type == ek::type_coord_leader || type == ek::type_water_edge_mark ||
           type == QLatin1String("floor_height_mark") || type == QLatin1String("slope_height_mark");
}
bool is_text(const QString& type)
{
    return type == ek::type_text || type == ek::type_stationing_text;
}

DataValue pair_value(QPointF p) { return DataValue::pair(p.x(), p.y()); }

// A pair field mapped in place; false when absent or not a pair.
bool map_field(DataMap& d, const QString& field, const PlanTransform& t)
{
    DataValue* v = d.find(field);
    const std::optional<QPointF> p = v ? eg::pair_of(v) : std::nullopt;
    if (!p)
        return false;
    *v = pair_value(t.position(*p));
    return true;
}

bool map_fields(DataMap& d, std::initializer_list<const char*> fields, const PlanTransform& t)
{
    bool any = false;
    // The call stands left of the || so that every field is mapped; the other way round, the first
    // success would skip the rest.
    for (const char* f : fields)
        any = map_field(d, QString::fromLatin1(f), t) || any;
    return any;
}

// A value that is not a pair is copied unchanged, so lists keep their length and order.
DataValue mapped_pair(const DataValue& v, const PlanTransform& t)
{
    const std::optional<QPointF> p = eg::pair_of(&v);
    return p ? pair_value(t.position(*p)) : v.deep_copy();
}

// A hatch line is stored either as a pair of points or as a list whose first two entries are its
// ends; the stored form is kept. Other values are copied as they are.
DataValue mapped_hatch(const DataValue& h, const PlanTransform& t)
{
    if (h.is_pair())
        return DataValue::pair(mapped_pair(h.first(), t), mapped_pair(h.second(), t));
    if (h.is_list() && h.as_list().size() >= 2)
        return DataValue(DataList{mapped_pair(h.as_list()[0], t), mapped_pair(h.as_list()[1], t)});
    return h.deep_copy();
}

// Every hatch line, or only line `only`; the list is replaced by a new one.
bool map_hatching(DataMap& d, std::optional<qint64> only, const PlanTransform& t)
{
    DataValue* v = d.find(ek::hatching);
    if (!v || !v->is_list() || v->as_list().empty())
        return false;
    // src refers into the value being replaced, so the result is built in a separate list and
    // assigned last.
    const DataList& src = v->as_list();
    // An index outside the list is refused before anything changes.
    if (only && (*only < 0 || static_cast<std::uint64_t>(*only) >= src.size()))
        return false;
    DataList out;
    out.reserve(src.size());
    for (std::size_t i = 0; i < src.size(); ++i)
        out.push_back(!only || static_cast<qint64>(i) == *only ? mapped_hatch(src[i], t) : src[i].deep_copy());
    *v = DataValue(std::move(out));
    return true;
}

// True means a non-empty list was rewritten, even if some entries were not pairs and were just
// copied.
bool map_pair_list(DataMap& d, const QString& field, const PlanTransform& t)
{
    DataValue* v = d.find(field);
    if (!v || !v->is_list() || v->as_list().empty())
        return false;
    DataList out;
    out.reserve(v->as_list().size());
    for (const DataValue& p : v->as_list())
        out.push_back(mapped_pair(p, t));
    *v = DataValue(std::move(out));
    return true;
}

// An angle field: absent or empty reads 0; nothing when present but not a number.
std::optional<double> angle_or_zero(const DataMap& d, const QString& field)
{
    const DataValue* v = d.find(field);
    if (!v || v->is_null())
        return 0.0;
    return eg::number_of(v);
}

// With when_absent, a missing angle is treated as 0 and written: a rotation by 30 stores -30.
// Without it, a missing angle stays missing. A present value that is not a number is left alone
// either way.
void map_screen_angle(DataMap& d, const QString& field, const PlanTransform& t, bool when_absent)
{
    const DataValue* v = d.find(field);
    if (!when_absent && (!v || v->is_null()))
        return;
    if (const std::optional<double> a = angle_or_zero(d, field))
        d.set(field, DataValue(t.screen_angle(*a)));
}

// Unlike the screen version, this has no option to create the field: an absent plan angle stays
// absent.
void map_plan_angle(DataMap& d, const QString& field, const PlanTransform& t)
{
    const DataValue* v = d.find(field);
    if (!v || v->is_null())
        return;
    if (const std::optional<double> a = eg::number_of(v))
        d.set(field, DataValue(t.plan_angle(*a)));
}

// A number field times k; false when absent or not a number.
bool scale_number(DataMap& d, const QString& field, double k)
{
    const std::optional<double> v = eg::number_at(d, field);
    if (!v)
        return false;
    d.set(field, DataValue(*v * k));
    return true;
}

// The stored value times k, or the default times k when it is absent or not a number.
void scale_or_default(DataMap& d, const QString& field, double k, double def)
{
    d.set(field, DataValue(eg::number_at(d, field).value_or(def) * k));
}

// For offsets measured from the mark itself: they are multiplied directly, because the transform's
// base point applies only to world positions.
void scale_pair_field(DataMap& d, const QString& field, double k)
{
    if (const std::optional<QPointF> p = eg::pair_of(d.find(field)))
        d.set(field, pair_value(*p * k));
}

// Vertices are local offsets too, so no base point enters. Entries that are not pairs are left out
// of the new list.
void scale_local_vertices(DataMap& d, double k)
{
    DataValue* v = d.find(ek::triangle_local_vertices);
    if (!v || !v->is_list() || v->as_list().empty())
        return;
    DataList out;
    for (const DataValue& p : v->as_list())
        if (const std::optional<QPointF> q = eg::pair_of(&p))
            out.push_back(pair_value(*q * k));
    *v = DataValue(std::move(out));
}

// The peer text keeps its present angle when only one text of the pair turns.
void pin_peer_rotation(DataMap& d, const QString& peer_field)
{
    // The peer has been following the element's common rotation: with a rotation of 15 and no
    // angle of its own, it gets 15 stored. An angle it already has is kept.
    const DataValue* v = d.find(peer_field);
    if (v && !v->is_null())
        return;
    d.set(peer_field, DataValue(eg::number_at(d, ek::rotation).value_or(0.0)));
}

double survey_f(const QString& survey_scale) { return annotation_scale_k(survey_scale); }

} // namespace

// Brings stored spellings to the one name the comparisons here expect: " Floor-Mark " becomes
// floor_height_mark, and an empty type counts as a line. Unlisted names pass through trimmed, in
// lower case and with underscores.
QString canonical_draw_type(const QString& stored)
{
    QString t = stored.trimmed().toLower();
    t.replace(QLatin1Char('-'), QLatin1Char('_'));
    if (t.isEmpty())
        return ek::type_line;
    if (t == QLatin1String("floor_height") || t == QLatin1String("floor_mark") || t == QLatin1String("floor_level_mark"))
        return QStringLiteral("floor_height_mark");
    if (t == QLatin1String("slope_height") || t == QLatin1String("slope_mark"))
        return QStringLiteral("slope_height_mark");
    if (t == QLatin1String("water_edge") || t == QLatin1String("water_level_mark"))
        return ek::type_water_edge_mark;
    return t;
}

// The same field list serves all element types, since absent fields are skipped. The result tells
// whether anything was mapped.
bool transform_draw_positions(DataMap& d, const PlanTransform& t)
{
    bool any = map_fields(d,
                          {"p1", "p2", "center", "position", "start", "end", "point", "text_position", "station_point",
                           "leader_end_pos", "underline_start_pos", "underline_end_pos", "north_text_pos",
                           "east_text_pos", "text_world_position", "line_start_world_pos", "line_end_world_pos",
                           "top_text_world_pos", "bottom_text_world_pos"},
                          t);
    any = map_pair_list(d, ek::points, t) || any;
    return map_hatching(d, std::nullopt, t) || any;
}

void transform_draw_angles(DataMap& d, const QString& type, const PlanTransform& t)
{
    if (!t.turns())
        return;
    if (type == ek::type_arc) {
        const std::optional<double> s = eg::number_at(d, ek::start_angle), e = eg::number_at(d, ek::end_angle);
        // A reflection reverses the sweep, so the ends are swapped to keep it counter-clockwise.
        // About an axis at 90 degrees, an arc from 0 to 90 becomes 90 to 180; without the swap it
        // would run from 180 to 90 and cover the other 270 degrees.
        if (t.reflects() && s && e) {
            d.set(ek::start_angle, DataValue(t.plan_angle(*e)));
            d.set(ek::end_angle, DataValue(t.plan_angle(*s)));
            return;
        }
        map_plan_angle(d, ek::start_angle, t);
        map_plan_angle(d, ek::end_angle, t);
        map_plan_angle(d, ek::rotation, t);
        return;
    }
    if (is_text(type)) {
        // Under a reflection the text keeps its stored angle and only its position moves. A
        // rotation writes the angle even where none was stored.
        if (!t.reflects())
            map_screen_angle(d, ek::rotation, t, true);
        return;
    }
    if (is_annotation(type)) {
        // A rotation creates the common angle when it is missing, while a reflection changes only
        // a stored one. The separate text angles are touched only when present, because a text
        // without its own falls back to the common angle.
        map_screen_angle(d, ek::rotation, t, !t.reflects());
        for (const QString& f : {ek::north_text_rotation, ek::east_text_rotation, ek::top_text_rotation,
                                 ek::bottom_text_rotation})
            map_screen_angle(d, f, t, false);
        return;
    }
    map_plan_angle(d, ek::rotation, t);
}

// Writes out positions the canvas otherwise derives from other fields, so that the position
// mapping can turn, mirror or scale them like stored ones. It must therefore run before
// transform_draw_positions.
void store_drawn_annotation_layout(DataMap& d, const QString& type, const QString& survey_scale)
{
    const auto put = [&](const QString& field, const std::optional<QPointF>& p) {
        if (p)
            d.set(field, pair_value(*p));
    };
    if (type == ek::type_coord_leader) {
        const double k = annotation_scale_k(survey_scale);
        // All positions are computed before the first is stored, so no calculation sees a
        // half-updated layout.
        const auto ends = _coord_leader_underline_world_endpoints(d, k);
        const auto leader = _coord_leader_leader_end_world(d);
        const auto north = _coord_leader_north_text_world(d, k), east = _coord_leader_east_text_world(d, k);
        put(ek::leader_end_pos, leader);
        put(ek::underline_start_pos, ends.first);
        put(ek::underline_end_pos, ends.second);
        put(ek::north_text_pos, north);
        put(ek::east_text_pos, east);
    } else if (type == ek::type_water_edge_mark) {
        const double k = water_edge_scale_k(survey_scale);
        const auto layout = _get_water_edge_layout_from_data(d, k);
        if (!layout)
            return;
        const auto texts = _water_edge_top_bottom_world(d, k);
        put(ek::line_start_world_pos, layout->line_start);
        put(ek::line_end_world_pos, layout->line_end);
        put(ek::top_text_world_pos, texts.first);
        put(ek::bottom_text_world_pos, texts.second);
    } else if (type == QLatin1String("floor_height_mark") || type == QLatin1String("slope_height_mark")) {
        put(ek::text_world_position, _floor_slope_mark_text_world(d));
    }
}

DrawElementTransformer::DrawElementTransformer(const PlanTransform& t, const QString& survey_scale,
                                               OverrideWriter* writer)
    : t_(t), survey_scale_(survey_scale), f_(survey_f(survey_scale)), writer_(writer)
{
}

bool DrawElementTransformer::whole(DrawElement& e)
{
    DataMap& d = e.data;
    const QString type = canonical_draw_type(e.element_type);
    // Skipped for a plain shift, which maps just the positions already stored.
    if (!t_.is_translation())
        store_drawn_annotation_layout(d, type, survey_scale_);
    // Angles do not count towards the result: it reports mapped positions or changed sizes.
    bool any = transform_draw_positions(d, t_);
    transform_draw_angles(d, type, t_);
    if (t_.sizes())
        any = scale_sizes_whole(e, type) || any;
    return any;
}

// Returns false for types with no size rule here, and for a circle or arc without a numeric
// radius. The other types listed get a size written even if none was stored, starting from the
// default.
bool DrawElementTransformer::scale_sizes_whole(DrawElement& e, const QString& type)
{
    DataMap& d = e.data;
    const double k = t_.factor();
    if (type == ek::type_circle || type == ek::type_arc)
        return scale_number(d, ek::radius, k);
    if (is_text(type)) {
        scale_text_sizes(e, type);
        return true;
    }
    if (type == ek::type_coord_leader) {
        scale_fonts_whole(e, type, kNorth, kEast);
        return true;
    }
    if (type == ek::type_water_edge_mark) {
        scale_pair_field(d, ek::water_edge_line_shift, k);
        // A missing radius is made explicit: with f_ = 1 and k = 2, the default 0.6 is stored as
        // 1.2.
        scale_or_default(d, ek::water_edge_circle_radius_m, k, 0.6 * f_);
        scale_fonts_whole(e, type, kTop, kBottom);
        return true;
    }
    if (type == QLatin1String("floor_height_mark"))
        scale_local_vertices(d, k);
    else if (type == QLatin1String("slope_height_mark"))
        scale_or_default(d, ek::circle_radius, k, 0.4 * f_); // the size the canvas draws without one
    else
        return false;
    scale_pair_field(d, ek::text_local_position, k);
    scale_mark_font_once(e);
    return true;
}

void DrawElementTransformer::scale_text_sizes(DrawElement& e, const QString& type)
{
    DataMap& d = e.data;
    const double k = t_.factor();
    const bool stationing = type == ek::type_stationing_text;
    // Two size fields exist, and the type decides which comes first: font_size for stationing
    // texts, font_size_m for plain ones.
    const QString& first = stationing ? ek::font_size : ek::font_size_m;
    const QString& second = stationing ? ek::font_size_m : ek::font_size;
    if (d.contains(first) || d.contains(second)) {
        // Just one of the two is scaled. The second gets its turn only when the first is absent,
        // not when the first holds something that is not a number.
        if (!scale_number(d, first, k) && !d.contains(first))
            scale_number(d, second, k);
    } else {
        // With neither field stored, the default is scaled and stored: for f_ = 1 and k = 1.5, a
        // plain text gets 3.0 and a stationing text 4.5.
        d.set(first, DataValue((stationing ? 3.0 : 2.0) * f_ * k));
    }
    // A size set on the element's own override is what the canvas draws: it follows too.
    if (!writer_ || !writer_->overrides())
        return;
    const DataMap* own = writer_->overrides()->find(draw_key(e));
    if (const std::optional<double> s = own ? eg::number_at(*own, ek::font_size_m) : std::nullopt)
        writer_->merge_override(draw_key(e), DataMap{{ek::font_size_m, DataValue(*s * k)}});
}

double DrawElementTransformer::annotation_default_m(const QString& type) const
{
    return (type == ek::type_water_edge_mark ? 1.8 : 2.0) * f_;
}

// The part's own override wins, then the size shared in the element data, then the type's default.
double DrawElementTransformer::effective_font_m(const DrawElement& e, const QString& type, const QString& part) const
{
    if (writer_ && writer_->overrides()) {
        const DataMap own = scene_style_override_for(*writer_->overrides(), draw_part_key(e, part));
        if (const std::optional<double> s = eg::number_at(own, ek::font_size_m))
            return *s;
    }
    return eg::number_at(e.data, ek::font_size_m).value_or(annotation_default_m(type));
}

// Without a writer there is nowhere to keep a part's size, and the call does nothing.
void DrawElementTransformer::set_part_font(const DrawElement& e, const QString& part, double size)
{
    if (writer_)
        writer_->merge_override(draw_part_key(e, part), DataMap{{ek::font_size_m, DataValue(size)}});
}

// The shared size applies to both texts, so scaling one through it would change the other. It is
// first handed to both parts as overrides and then removed: from a shared 2.0, scaling the north
// text by 1.5 gives north 3.0 and leaves east at 2.0.
void DrawElementTransformer::migrate_shared_font(DrawElement& e, const QString& a, const QString& b)
{
    const std::optional<double> shared = eg::number_at(e.data, ek::font_size_m);
    if (!shared)
        return;
    for (const QString& part : {a, b}) {
        const DataMap* own = writer_ && writer_->overrides() ? writer_->overrides()->find(draw_part_key(e, part))
                                                             : nullptr;
        // A part that already has its own numeric size keeps it, since that one was in force over
        // the shared size.
        if (!own || !eg::number_at(*own, ek::font_size_m))
            set_part_font(e, part, *shared);
    }
    e.data.remove(ek::font_size_m);
}

void DrawElementTransformer::scale_part_font(DrawElement& e, const QString& type, const QString& part,
                                             const QString& peer)
{
    migrate_shared_font(e, part, peer);
    set_part_font(e, part, effective_font_m(e, type, part) * t_.factor());
}

void DrawElementTransformer::scale_fonts_whole(DrawElement& e, const QString& type, const QString& a,
                                               const QString& b)
{
    // Both sizes are read before anything is written, because either may come from the shared
    // field removed below.
    const double sa = effective_font_m(e, type, a), sb = effective_font_m(e, type, b);
    set_part_font(e, a, sa * t_.factor());
    set_part_font(e, b, sb * t_.factor());
    e.data.remove(ek::font_size_m);
}

// Symbol and text of a mark share one font size and may arrive as separate parts of the same
// element. Remembering the uid keeps a size of 2.0 scaled by 2 at 4.0 instead of 8.0.
void DrawElementTransformer::scale_mark_font_once(DrawElement& e)
{
    if (mark_fonts_scaled_.contains(e.uid))
        return;
    mark_fonts_scaled_.insert(e.uid);
    scale_or_default(e.data, ek::font_size_m, t_.factor(), 2.0 * f_);
}

// Changes one named part and returns false when the name does not belong to the type or there was
// nothing to map. Callers pass an index for hatch lines; other parts ignore it.
bool DrawElementTransformer::part(DrawElement& e, const QString& part, std::optional<qint64> index)
{
    DataMap& d = e.data;
    const QString type = canonical_draw_type(e.element_type);
    // Checked before the type, so hatch lines of any element type are handled here.
    if (part == QLatin1String("hatch"))
        return index && map_hatching(d, index, t_);
    if (type == ek::type_coord_leader) {
        if (part == QLatin1String("leader"))
            return map_fields(d, {"point", "leader_end_pos"}, t_);
        if (part == QLatin1String("underline"))
            return map_fields(d, {"underline_start_pos", "underline_end_pos", "leader_end_pos"}, t_);
        if (part == kNorth || part == kEast)
            return text_part(e, type, part);
        return false;
    }
    if (type == ek::type_water_edge_mark) {
        if (part == QLatin1String("circle")) {
            // The position must map first; otherwise the radius stays untouched and the part
            // counts as unchanged.
            if (!map_field(d, ek::position, t_))
                return false;
            if (t_.sizes())
                scale_or_default(d, ek::water_edge_circle_radius_m, t_.factor(), 0.6 * f_);
            return true;
        }
        if (part == QLatin1String("line"))
            return water_edge_line(d);
        if (part == kTop || part == kBottom)
            return text_part(e, type, part);
        return false;
    }
    if (type == QLatin1String("floor_height_mark") || type == QLatin1String("slope_height_mark")) {
        const bool changed = mark_part(e, type, part);
        // The font follows only when the part itself changed, so a refused name does not use up
        // the element's single scaling.
        if (changed && t_.sizes())
            scale_mark_font_once(e);
        return changed;
    }
    return false;
}

bool DrawElementTransformer::mark_part(DrawElement& e, const QString& type, const QString& part)
{
    DataMap& d = e.data;
    const bool floor = type == QLatin1String("floor_height_mark");
    if (part == QLatin1String("text")) {
        // A plain shift starts from the stored text position, other transforms from the position
        // as drawn. Either way the mark's own position is the fallback, and without that the text
        // cannot be mapped.
        std::optional<QPointF> anchor =
            t_.is_translation() ? eg::pair_of(d.find(ek::text_world_position)) : _floor_slope_mark_text_world(d);
        if (!anchor)
            anchor = eg::pair_of(d.find(ek::position));
        if (!anchor)
            return false;
        d.set(ek::text_world_position, pair_value(t_.position(*anchor)));
        if (t_.turns())
            map_screen_angle(d, ek::rotation, t_, true);
        return true;
    }
    // Moving keeps to the symbol the mark has; turning and scaling take either name.
    const bool own = floor ? part == QLatin1String("triangle") : part == QLatin1String("circle");
    const bool either = part == QLatin1String("triangle") || part == QLatin1String("circle");
    // The name is tested first, so map_field does not move the mark when the name is refused.
    if (!(t_.is_translation() ? own : either) || !map_field(d, ek::position, t_))
        return false;
    if (t_.turns())
        map_screen_angle(d, ek::rotation, t_, true);
    // Size needs the mark's own symbol name: scaling a floor mark by the name "circle" moves its
    // position but leaves the triangle's vertices as they are.
    if (t_.sizes() && own) {
        if (floor)
            scale_local_vertices(d, t_.factor());
        else
            scale_or_default(d, ek::circle_radius, t_.factor(), 0.4 * f_);
    }
    return true;
}

bool DrawElementTransformer::water_edge_line(DataMap& d)
{
    if (t_.is_translation())
        return map_fields(d, {"line_start_world_pos", "line_end_world_pos"}, t_);
    // The layout is computed before either end is written, so both fallbacks describe the line as
    // it was drawn.
    const auto layout = _get_water_edge_layout_from_data(d, water_edge_scale_k(survey_scale_));
    std::optional<QPointF> a = eg::pair_of(d.find(ek::line_start_world_pos)),
                           b = eg::pair_of(d.find(ek::line_end_world_pos));
    // A stored end wins over the drawn one, and each end is filled in separately.
    if (!a && layout)
        a = layout->line_start;
    if (!b && layout)
        b = layout->line_end;
    if (a)
        d.set(ek::line_start_world_pos, pair_value(t_.position(*a)));
    if (b)
        d.set(ek::line_end_world_pos, pair_value(t_.position(*b)));
    return a || b;
}

// One text of a leader or a water-edge mark: its anchor (stored, or as drawn when the
// transform is not a plain shift), its own angle with the peer's pinned, its own size.
bool DrawElementTransformer::text_part(DrawElement& e, const QString& type, const QString& part)
{
    DataMap& d = e.data;
    const bool leader = type == ek::type_coord_leader;
    // "First" means the north or the top text; the fields below are chosen by it and by the
    // element type, and the peer is the other text of the same pair.
    const bool first = part == kNorth || part == kTop;
    const QString& pos_field = leader ? (first ? ek::north_text_pos : ek::east_text_pos)
                                      : (first ? ek::top_text_world_pos : ek::bottom_text_world_pos);
    const QString& rot_field = leader ? (first ? ek::north_text_rotation : ek::east_text_rotation)
                                      : (first ? ek::top_text_rotation : ek::bottom_text_rotation);
    const QString& peer_rot = leader ? (first ? ek::east_text_rotation : ek::north_text_rotation)
                                     : (first ? ek::bottom_text_rotation : ek::top_text_rotation);
    const QString& peer = leader ? (first ? kEast : kNorth) : (first ? kBottom : kTop);
    std::optional<QPointF> anchor = eg::pair_of(d.find(pos_field));
    // Under a plain shift a text without a stored anchor is left alone, and the result is then
    // false.
    if (!anchor && !t_.is_translation()) {
        if (leader) {
            const double k = annotation_scale_k(survey_scale_);
            anchor = first ? _coord_leader_north_text_world(d, k) : _coord_leader_east_text_world(d, k);
        } else {
            const auto texts = _water_edge_top_bottom_world(d, water_edge_scale_k(survey_scale_));
            anchor = first ? texts.first : texts.second;
        }
    }
    bool changed = false;
    if (anchor) {
        // Done before this text gets an angle of its own, for scaling as well as for turning.
        if (!t_.is_translation())
            pin_peer_rotation(d, peer_rot);
        d.set(pos_field, pair_value(t_.position(*anchor)));
        if (t_.turns()) {
            const DataValue* own = d.find(rot_field);
            // A text without its own angle starts from the common one, which itself stays
            // unchanged: with a common 10 and a rotation by 30, this text gets -20 while the peer
            // stays pinned at 10.
            const double r = own && !own->is_null() ? eg::number_of(own).value_or(0.0)
                                                    : eg::number_at(d, ek::rotation).value_or(0.0);
            d.set(rot_field, DataValue(t_.screen_angle(r)));
        }
        changed = true;
    }
    // Size does not depend on the anchor, so a scaling counts as a change even when no position
    // was found.
    if (t_.sizes()) {
        scale_part_font(e, type, part, peer);
        changed = true;
    }
    return changed;
}
