/*
 * Derives grip points from the stored map of a dimension parent and, after a drag step, rewrites
 * its child lines and text. A step first stores the dragged value in the parent map; a re-sync
 * then computes the children from that map, so the parent decides and the children follow. Aligned
 * and angular parents take separate paths, chosen by is_angular_dimension. Children are found
 * through the parent's id and paired with computed lines by the order of line_ids. Edit states are
 * deep copies of the same maps, matched to live elements by uid.
 */
#include "cogo/dimension_grips.h"

#include "canvas/element_geometry.h"
#include "cogo/dimension_geometry.h"
#include "cogo/dimension_text.h"
#include "model/element_keys.h"

#include <algorithm>
#include <cmath>

namespace ek = element_keys;
using element_geometry::number_at;
using element_geometry::text_at;

namespace {

constexpr double kPi = 3.14159265358979323846;

const QString k_line_ids = QStringLiteral("line_ids");
const QString k_text_id = QStringLiteral("text_id");
const QString k_offset_world = QStringLiteral("offset_world");
const QString k_extension_world = QStringLiteral("extension_world");
const QString k_start_gap_world = QStringLiteral("start_gap_world");
const QString k_mark_world = QStringLiteral("mark_world");
const QString k_text_offset_world = QStringLiteral("text_offset_world");
// Set by dragging grip 0; from then on a re-sync keeps the stored text position instead of
// computing one.
const QString k_text_pinned = QStringLiteral("text_pinned");
const QString k_text_overridden = QStringLiteral("text_overridden");
// A length for aligned parents, but a sweep in degrees for angular ones.
const QString k_measurement = QStringLiteral("measurement");
// Both angles are in radians; they are turned into degrees just for the text and the measurement.
const QString k_start_angle = QStringLiteral("start_angle");
const QString k_end_angle = QStringLiteral("end_angle");
const QString k_vertex = QStringLiteral("vertex");

double num(const DataMap& d, const QString& key, double def = 0.0)
{
    return number_at(d, key).value_or(def);
}

// An empty stored text counts as absent, so the precision and the angle display fall back to their
// defaults.
QString text_or(const DataMap& d, const QString& key, const QString& def)
{
    const QString t = text_at(d, key);
    return t.isEmpty() ? def : t;
}

// Ids are compared as text. A missing or null id becomes an empty string, which
// dimension_children_by_id must reject before matching.
QString id_text(const DataValue* v)
{
    return v && !v->is_null() ? style_values::as_text(*v) : QString();
}

QStringList line_ids_of(const DataMap& parent)
{
    QStringList out;
    const DataValue* v = parent.find(k_line_ids);
    if (v && v->is_list())
        for (const DataValue& id : v->as_list())
            out << style_values::as_text(id);
    return out;
}

// The parent's colour text, or an (r, g, b) list, as (r, g, b).
Rgb parent_colour(const DataMap& parent)
{
    const DataValue* c = parent.find(ek::color);
    // A list shorter than three entries is not read as a colour. Channels are rounded, then
    // clamped: 254.6 gives 255 and -3 gives 0.
    if (c && c->is_list() && c->as_list().size() >= 3) {
        Rgb out{};
        for (int i = 0; i < 3; ++i)
            out[i] = std::clamp(int(std::lround(c->as_list()[i].to_double())), 0, 255);
        return out;
    }
    return _color_rgb01(c && c->is_text() ? c->as_text() : QString());
}

double degrees(double radians)
{
    return radians * 180.0 / kPi;
}

// The stored rays count only as a pair; if either is missing, both come from the angles, so a
// start angle of 0 gives (1, 0). Callers multiply a ray by the radius, so stored rays have to be
// of unit length for the radius to hold.
std::pair<QPointF, QPointF> angular_rays(const DataMap& p)
{
    const std::optional<QPointF> r1 = dim_point_at(p, QStringLiteral("ray1"));
    const std::optional<QPointF> r2 = dim_point_at(p, QStringLiteral("ray2"));
    if (r1 && r2)
        return {*r1, *r2};
    const double sa = num(p, k_start_angle), ea = num(p, k_end_angle);
    return {QPointF(std::cos(sa), std::sin(sa)), QPointF(std::cos(ea), std::sin(ea))};
}

void set_line(DrawElement& line, const LineSpec& spec, const Rgb& colour)
{
    line.data.set(ek::p1, dim_pair(spec.a));
    line.data.set(ek::p2, dim_pair(spec.b));
    line.data.set(ek::line_width_mm, spec.width_mm);
    line.data.set(ek::color, rgb_value(colour));
}

// Lines by the parent's line_ids order; ids past the specs or without an element skipped.
void write_lines(const QStringList& ids, const std::vector<LineSpec>& specs, const DimensionChildren& children,
                 const Rgb& colour)
{
    // Line i of line_ids takes spec i, so the stored id order must agree with the order in which
    // the spec builders emit their lines.
    for (int i = 0; i < ids.size() && i < int(specs.size()); ++i)
        if (DrawElement* line = children.line(ids[i]))
            set_line(*line, specs[i], colour);
}

// Asks for the line_ids key and a text element, not for each line element.
bool has_members(const DataMap& parent, const DimensionChildren& children)
{
    return parent.contains(k_line_ids) && !text_at(parent, k_text_id).isEmpty() && children.text;
}

} // namespace

bool is_angular_dimension(const DataMap& parent)
{
    if (text_at(parent, QStringLiteral("dim_type")).compare(QLatin1String("angular"), Qt::CaseInsensitive) == 0)
        return true;
    // This test also runs when dim_type holds another word, so an aligned parent must not carry
    // both keys.
    return parent.contains(k_vertex) && parent.contains(k_start_angle);
}

// The pointer is borrowed from the entry in lines, which keeps the ownership.
DrawElement* DimensionChildren::line(const QString& id) const
{
    for (const auto& [lid, e] : lines)
        if (lid == id)
            return e.get();
    return nullptr;
}

DimensionChildren dimension_children_of(const DimensionMembers& members)
{
    DimensionChildren c;
    for (const DrawElementPtr& e : members.children) {
        if (e->element_type == ek::type_line) {
            const QString id = id_text(e->data.find(QStringLiteral("id")));
            // The first line with a given id wins, while for texts a later one replaces an earlier
            // one.
            if (!c.line(id))
                c.lines.emplace_back(id, e);
        } else if (e->element_type == ek::type_dimension_text) {
            c.text = e;
        }
    }
    return c;
}

DimensionChildren dimension_children_by_id(const DrawElement& parent, const std::vector<DrawElementPtr>& draw_elements)
{
    DimensionMembers m;
    const QString id = id_text(parent.data.find(ek::dim_id));
    // Without this return, an empty id would match each element that has no parent id, and
    // unrelated lines would be rewritten.
    if (id.isEmpty())
        return {};
    for (const DrawElementPtr& e : draw_elements)
        if (e && e.get() != &parent && id_text(e->data.find(ek::dim_parent_id)) == id)
            m.children.push_back(e);
    return dimension_children_of(m);
}

// --- Grips ---

std::vector<QPointF> build_angular_dimension_grips_world(const DataMap& p)
{
    const std::optional<QPointF> v = dim_point_at(p, k_vertex);
    const double r = num(p, k_offset_world);
    // Written as a negated comparison so that a NaN radius is refused too.
    if (!v || !(r >= 1e-12))
        return {};
    const auto [d1, d2] = angular_rays(p);
    const QPointF text = dim_point_at(p, ek::text_position)
                             .value_or(angular_dimension_text_position(v->x(), v->y(), num(p, k_start_angle),
                                                                       num(p, k_end_angle), r,
                                                                       num(p, k_text_offset_world)));
    // The order is the grip index that drag_angular expects: text, first ray, second ray. With the
    // vertex at (10, 20), radius 5 and first ray (1, 0), grip 1 lies at (15, 20).
    return {text, *v + d1 * r, *v + d2 * r};
}

std::vector<QPointF> build_dimension_grips_world(const DataMap& p)
{
    if (is_angular_dimension(p))
        return build_angular_dimension_grips_world(p);
    const std::optional<QPointF> p1 = dim_point_at(p, ek::p1), p2 = dim_point_at(p, ek::p2);
    if (!p1 || !p2)
        return {};
    const double len = std::hypot(p2->x() - p1->x(), p2->y() - p1->y());
    if (!(len >= 1e-9))
        return {};
    // The normal is the direction turned left by 90 degrees. From (0, 0) to (10, 0) the direction
    // is (1, 0) and the normal (0, 1), so positive offsets lie to the left of the line from p1 to
    // p2.
    const QPointF u = (*p2 - *p1) / len, n(-u.y(), u.x());
    const double o = num(p, k_offset_world), g = std::max(0.0, num(p, k_start_gap_world));
    const double e = num(p, k_extension_world);
    const QPointF g1 = *p1 + n * g, g2 = *p2 + n * g;
    const QPointF text = dim_point_at(p, ek::text_position).value_or((g1 + g2) / 2.0);
    // The order must match the indices in drag_aligned. For points (0, 0) and (10, 0) with gap 1,
    // offset 3 and extension 0.5, grips 1 and 2 are (0, 1) and (10, 1), grips 3 and 4 are (0, 3.5)
    // and (10, 3.5), and an unset text falls back to (5, 1).
    return {text, g1, g2, *p1 + n * (o + e), *p2 + n * (o + e)};
}

// --- Re-sync ---

namespace {

// The checks come before the first write, so a false result leaves the parent map and the children
// as they were on entry.
bool apply_aligned(DrawElement& parent, const DimensionChildren& children)
{
    DataMap& p = parent.data;
    const std::optional<QPointF> p1 = dim_point_at(p, ek::p1), p2 = dim_point_at(p, ek::p2);
    if (!p1 || !p2)
        return false;
    const double len = std::hypot(p2->x() - p1->x(), p2->y() - p1->y());
    if (!(len >= 1e-9) || !has_members(p, children))
        return false;
    const QPointF u = (*p2 - *p1) / len, n(-u.y(), u.x());
    const double o = num(p, k_offset_world), e = std::max(0.0, num(p, k_extension_world));
    const double g = std::max(0.0, num(p, k_start_gap_world)), m = std::max(0.0, num(p, k_mark_world));
    const double t = num(p, k_text_offset_world);
    const QString style = normalize_dim_arrow_style(p.value(QStringLiteral("arrow_style"), DataValue()));
    const Rgb colour = parent_colour(p);
    // The least arrow half width is that of creation, 0.4 mm on paper (k from the stored
    // text gap of 0.5 mm).
    const auto specs = build_aligned_dimension_line_specs(*p1, *p2, o, g, e, m, style, 0.8 * t);
    write_lines(line_ids_of(p), *specs, children, colour);

    DataMap& td = children.text->data;
    const double rotation = degrees(std::atan2(u.y(), u.x()));
    // An unpinned text is placed anew from the dimension line, and the anchor is stored in the
    // parent as well, because the text grip is read from there. A pinned text just takes the
    // parent's stored position.
    if (!p.value(k_text_pinned, false).truthy()) {
        const QPointF anchor = dimension_text_above_line_world(*p1 + n * o, *p2 + n * o, n, t);
        td.set(ek::position, dim_pair(anchor));
        p.set(ek::text_position, dim_pair(anchor));
    } else if (const std::optional<QPointF> at = dim_point_at(p, ek::text_position)) {
        td.set(ek::position, dim_pair(*at));
    }
    td.set(ek::align_h, QStringLiteral("center"));
    td.set(ek::align_v, aligned_dimension_text_align_v(rotation));
    // An overridden text keeps its wording, but the measurement below is still brought up to date.
    if (!p.value(k_text_overridden, false).truthy())
        td.set(ek::text, format_dimension_distance(len, text_or(p, QStringLiteral("value_precision"),
                                                                 DEFAULT_DIM_VALUE_PRECISION)));
    td.set(ek::rotation, rotation);
    td.set(ek::color, rgb_value(colour));
    p.set(k_measurement, len);
    p.set(ek::p1, dim_pair(*p1));
    p.set(ek::p2, dim_pair(*p2));
    return true;
}

void apply_angular_text(DataMap& p, DataMap& td, const QPointF& v, double sa, double ea, double r, double t)
{
    // The text follows the middle of the sweep: angles 0 and pi/2 give 45 degrees.
    const double a = degrees((sa + ea) / 2.0);
    const QString corner = angular_dimension_text_anchor_corner(a);
    const bool br = corner == QLatin1String("br");
    td.set(ek::anchor_corner, corner);
    td.set(ek::baseline_deg, a);
    td.set(ek::rotation, dimension_text_readable_world_rotation_deg(a));
    td.set(ek::align_h, br ? QStringLiteral("right") : QStringLiteral("left"));
    td.set(ek::align_v, QStringLiteral("bottom"));
    // The corner and alignments go into the parent as well as the text, so both maps must be
    // changed together.
    p.set(QStringLiteral("text_anchor_corner"), corner);
    p.set(QStringLiteral("text_align_h"), br ? QStringLiteral("right") : QStringLiteral("left"));
    p.set(QStringLiteral("text_align_v"), QStringLiteral("bottom"));
    if (!p.value(k_text_pinned, false).truthy()) {
        // The font size comes from the text element's own map, not from the parent.
        const AngularTextLayout l =
            angular_dimension_text_layout(v.x(), v.y(), sa, ea, r, t, num(td, ek::font_size_m));
        td.set(ek::position, dim_pair(l.anchor));
        p.set(ek::text_position, dim_pair(l.anchor));
    } else if (const std::optional<QPointF> at = dim_point_at(p, ek::text_position)) {
        td.set(ek::position, dim_pair(*at));
    }
    // Text and measurement are written together here, so an overridden text leaves the stored
    // measurement alone. Angles 0 and pi/2 give a sweep of 90.
    if (!p.value(k_text_overridden, false).truthy()) {
        const double sweep = degrees(ea - sa);
        td.set(ek::text, format_angle_value(sweep, text_or(p, QStringLiteral("angle_display"),
                                                           DEFAULT_DIM_ANGLE_DISPLAY),
                                            text_or(p, QStringLiteral("value_precision"), DEFAULT_DIM_VALUE_PRECISION)));
        p.set(k_measurement, sweep);
    }
}

} // namespace

bool apply_angular_dimension_to_children(DrawElement& parent, const DimensionChildren& children,
                                         std::optional<double> radius_before)
{
    DataMap& p = parent.data;
    const std::optional<QPointF> v = dim_point_at(p, k_vertex);
    if (!v || !has_members(p, children))
        return false;
    const double sa = num(p, k_start_angle), ea = num(p, k_end_angle);
    const auto [d1, d2] = angular_rays(p);
    const double gap = std::max(0.0, num(p, k_start_gap_world));
    // The arc may not come closer to the vertex than the start gap: offset 1 with gap 2 gives
    // radius 2.
    const double r = std::max(std::max(0.0, num(p, k_offset_world)), gap);
    const double e = std::max(0.0, num(p, k_extension_world)), m = std::max(0.0, num(p, k_mark_world));
    const double t = num(p, k_text_offset_world);
    const QString style = normalize_dim_arrow_style(p.value(QStringLiteral("arrow_style"), DataValue()));
    const Rgb colour = parent_colour(p);
    const QStringList ids = line_ids_of(p);
    const int marks = style == QLatin1String("arrow") ? 4 : 2;
    // The chord count is worked out from the existing child lines, since a re-sync creates and
    // deletes none. With 30 ids, the arrow style leaves 30 - 2 - 4 = 24 chords and other styles
    // leave 26.
    const int chords = std::max(1, int(ids.size()) - 2 - marks);
    const auto specs = build_angular_dimension_line_specs(v->x(), v->y(), d1, d2, sa, ea, r, gap, e, m, style, chords,
                                                          std::max(0.45 * m, 1e-9));
    // Each id must get exactly one spec. A mismatch returns before any child or parent value is
    // written.
    if (int(specs.size()) != ids.size())
        return false;
    write_lines(ids, specs, children, colour);
    DataMap& td = children.text->data;
    apply_angular_text(p, td, *v, sa, ea, r, t);
    td.set(ek::color, rgb_value(colour));
    p.set(QStringLiteral("arc_chord_count"), chords);
    // A drag has already overwritten offset_world, so it passes the old radius in. Without one,
    // the stored offset is used, and the ratio differs from 1 only if the clamping above changed
    // the radius.
    const double before = radius_before.value_or(num(p, k_offset_world));
    // The paper offset is scaled with the radius: offset_mm 10, before 2 and r 3 give 15. A former
    // radius of about zero cannot serve as divisor, so the paper start gap is taken instead.
    if (before > 1e-12)
        p.set(QStringLiteral("offset_mm"), num(p, QStringLiteral("offset_mm")) * r / before);
    else if (const std::optional<double> sg = number_at(p, QStringLiteral("start_gap_mm")))
        p.set(QStringLiteral("offset_mm"), *sg);
    // Must follow the scaling above, which may still read the former offset from this key.
    p.set(k_offset_world, r);
    return true;
}

bool apply_dimension_to_children(DrawElement& parent, const DimensionChildren& children)
{
    if (is_angular_dimension(parent.data))
        return apply_angular_dimension_to_children(parent, children);
    return apply_aligned(parent, children);
}

// --- Drag step ---

namespace {

double dot(const QPointF& a, const QPointF& b)
{
    return a.x() * b.x() + a.y() * b.y();
}

bool drag_angular(DrawElement& parent, const DimensionChildren& children, int grip, const QPointF& at)
{
    DataMap& p = parent.data;
    // Read before any grip changes it, because the re-sync needs the old radius to scale
    // offset_mm.
    const double before = num(p, k_offset_world);
    if (grip == 0) {
        // Without the pin, the re-sync would replace the dragged position with the computed
        // anchor.
        p.set(k_text_pinned, true);
        p.set(ek::text_position, dim_pair(at));
    } else if (grip == 1 || grip == 2) {
        const std::optional<QPointF> v = dim_point_at(p, k_vertex);
        if (!v)
            return false;
        const auto [d1, d2] = angular_rays(p);
        // Only the distance along the ray counts: for a vertex at (0, 0) and ray (1, 0), a cursor
        // at (4, 3) gives 4. Behind the vertex the value is negative and is raised to the start
        // gap.
        const double along = dot(at - *v, grip == 1 ? d1 : d2);
        p.set(k_offset_world, std::max(std::max(0.0, num(p, k_start_gap_world)), along));
    } else {
        return false;
    }
    return apply_angular_dimension_to_children(parent, children, before);
}

bool drag_aligned(DrawElement& parent, const DimensionChildren& children, int grip, const QPointF& at)
{
    DataMap& p = parent.data;
    const std::optional<QPointF> p1 = dim_point_at(p, ek::p1), p2 = dim_point_at(p, ek::p2);
    if (grip == 0) {
        p.set(k_text_pinned, true);
        p.set(ek::text_position, dim_pair(at));
    } else if (grip == 1 || grip == 2) {
        const std::optional<QPointF> other = grip == 1 ? p2 : p1;
        // Tested before the point is stored, so a refused step leaves the parent at its last good
        // geometry.
        if (!other || std::hypot(other->x() - at.x(), other->y() - at.y()) < 1e-9)
            return false;
        p.set(grip == 1 ? ek::p1 : ek::p2, dim_pair(at));
    } else if (grip == 3 || grip == 4) {
        if (!p1 || !p2)
            return false;
        const double len = std::hypot(p2->x() - p1->x(), p2->y() - p1->y());
        if (!(len >= 1e-9))
            return false;
        const QPointF u = (*p2 - *p1) / len, n(-u.y(), u.x());
        const double e = std::max(0.0, num(p, k_extension_world));
        // These grips sit at offset plus extension, so the extension is taken off again: with
        // normal (0, 1) from (0, 0) and extension 0.5, a cursor at (2, 3.5) gives offset 3. A
        // cursor across the measured line gives 0, not a negative offset.
        p.set(k_offset_world, std::max(0.0, dot(at - (grip == 3 ? *p1 : *p2), n) - e));
    } else {
        return false;
    }
    return apply_aligned(parent, children);
}

} // namespace

bool drag_dimension_grip(DrawElement& parent, const DimensionChildren& children, int grip_index, double east,
                         double north)
{
    const QPointF at(east, north);
    // Refused before either path can store NaN or infinity in the parent map.
    if (!std::isfinite(east) || !std::isfinite(north))
        return false;
    if (is_angular_dimension(parent.data))
        return drag_angular(parent, children, grip_index, at);
    return drag_aligned(parent, children, grip_index, at);
}

bool drag_dimension_grip(DrawElement& parent, const std::vector<DrawElementPtr>& draw_elements, int grip_index,
                         double east, double north)
{
    // Searches the whole element list on each step; a caller that already holds the children can
    // use the other overload.
    return drag_dimension_grip(parent, dimension_children_by_id(parent, draw_elements), grip_index, east, north);
}

// --- Edit states ---

DimensionEditState capture_dimension_edit_state(const DrawElement& parent,
                                                const std::vector<DrawElementPtr>& draw_elements)
{
    DimensionEditState s;
    // The deep copy keeps nested values apart from the live map, so later drag steps do not alter
    // the captured state.
    s.parent_data = DataValue(parent.data).deep_copy().as_map();
    const DimensionChildren c = dimension_children_by_id(parent, draw_elements);
    // Lines are kept in list order, and equality compares that order too.
    for (const auto& [id, e] : c.lines)
        s.children.emplace_back(e->uid, DataValue(e->data).deep_copy().as_map());
    if (c.text)
        s.text = std::make_pair(c.text->uid, DataValue(c.text->data).deep_copy().as_map());
    return s;
}

void apply_dimension_edit_state(DrawElement& parent, const std::vector<DrawElementPtr>& draw_elements,
                                const DimensionEditState& state)
{
    // The parent goes first, because the child search below reads its id from the restored map.
    parent.data = DataValue(state.parent_data).deep_copy().as_map();
    const DimensionChildren c = dimension_children_by_id(parent, draw_elements);
    // Contents are restored by uid into elements that still exist; a captured line with no live
    // counterpart is skipped, not created again.
    for (const auto& [uid, data] : state.children)
        for (const auto& [id, e] : c.lines)
            if (e->uid == uid)
                e->data = DataValue(data).deep_copy().as_map();
    if (state.text && c.text && c.text->uid == state.text->first)
        c.text->data = DataValue(state.text->second).deep_copy().as_map();
}

bool dimension_edit_states_equal(const DimensionEditState& a, const DimensionEditState& b)
{
    return a == b;
}
