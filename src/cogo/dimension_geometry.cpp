/*
 * Turns picked positions into the full content of a dimension group: line data, text data and a
 * parent record describing both. Each builder converts the paper sizes to world lengths with k,
 * computes bare line specs, gives them ids and colour, places the text, and then fills the parent
 * with the inputs, style and derived values. Both builders return nothing when the picks define no
 * direction or no vertex. The order of the specs carries through to the lines and line_ids, so it
 * has to stay stable. No state is kept between calls; angles are in radians inside and in degrees
 * in text rotations and the angular measurement.
 */
#include "cogo/dimension_geometry.h"

#include "cogo/dimension_text.h"
#include "model/element_keys.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace ek = element_keys;

namespace {

constexpr double kPi = 3.14159265358979323846;

double length(const QPointF& v)
{
    return std::hypot(v.x(), v.y());
}

QPointF rot90(const QPointF& v)
{
    // A quarter turn counter-clockwise with east to the right and north up: (1, 0) becomes (0, 1).
    // The sides of offsets and arrowheads depend on this sense.
    return QPointF(-v.y(), v.x());
}

double cross(const QPointF& a, const QPointF& b)
{
    // Positive when b lies counter-clockwise of a; for unit vectors it is the sine of the angle
    // between them.
    return a.x() * b.y() - a.y() * b.x();
}

double angle_of(const QPointF& v)
{
    return std::atan2(v.y(), v.x());
}

double degrees(double radians)
{
    return radians * 180.0 / kPi;
}

// The absolute difference of two directions, wrapped into [0, pi].
double angular_distance(double a, double b)
{
    // The shorter way round is taken: for 350 and 10 degrees the wrapped difference is 340, so the
    // result is 20.
    const double d = wrap_two_pi(a - b);
    return std::min(d, 2.0 * kPi - d);
}

bool is_arrow(const QString& style)
{
    // Any other style string, known or not, is drawn with slashes.
    return style == QLatin1String("arrow");
}

double slash_width_mm(const QString& style)
{
    return style == QLatin1String("thick_slash") ? DIM_THICK_SLASH_WIDTH_MM : DIM_LINE_WIDTH_MM;
}

void add_lines(DimensionGeometryBundle& b, const std::vector<LineSpec>& specs, const Rgb& colour)
{
    // Ids and line data are appended in step, so line_ids[i] names lines[i] in the order of the
    // specs.
    for (const LineSpec& s : specs) {
        const QString id = new_dimension_id(QStringLiteral("dim_ln"));
        b.line_ids << id;
        b.lines.push_back(dimension_line_data(id, s, colour));
    }
}

DataList id_list(const QStringList& ids)
{
    DataList out;
    for (const QString& id : ids)
        out.emplace_back(id);
    return out;
}

void put_style(DataMap& p, const DimensionFormatSettings& fmt, const DimensionTextFormat& tf)
{
    // The parent gets its own copy of the style, so rebuilding the group does not depend on the
    // settings current at that time. Sizes here are paper millimetres; the world lengths are
    // stored separately by the callers.
    p.set(QStringLiteral("arrow_style"), fmt.dim_arrow_style);
    p.set(ek::color, fmt.dim_color);
    p.set(QStringLiteral("extension_mm"), fmt.dim_extension_line_mm);
    p.set(QStringLiteral("mark_size_mm"), fmt.dim_arrow_size_mm);
    p.set(QStringLiteral("text_offset_mm"), DIM_TEXT_GAP_MM);
    p.set(QStringLiteral("value_precision"), fmt.dim_value_precision);
    p.set(QStringLiteral("angle_display"), fmt.dim_angle_display);
    p.set(QStringLiteral("text_font"), tf.font_family);
    p.set(QStringLiteral("text_size_mm"), tf.font_size_mm);
    p.set(QStringLiteral("text_bold"), tf.font_bold);
    p.set(QStringLiteral("text_italic"), tf.font_italic);
    p.set(QStringLiteral("text_underline"), tf.font_underline);
    p.set(ek::text_color, tf.text_color);
}

DataMap text_data(const QString& id, const QPointF& anchor, const QString& value, double rotation,
                  const DimensionTextFormat& tf)
{
    // Alignment is left to the callers, because the two dimension kinds derive it differently.
    return DataMap{{QStringLiteral("id"), id},
                   {ek::position, dim_pair(anchor)},
                   {ek::text, value},
                   {ek::rotation, rotation},
                   {ek::font_family, tf.font_family},
                   {ek::font_size_m, tf.font_size_m},
                   {ek::font_bold, tf.font_bold},
                   {ek::font_italic, tf.font_italic},
                   {ek::font_underline, tf.font_underline},
                   {ek::color, rgb_value(tf.color)}};
}

} // namespace

double wrap_two_pi(double radians)
{
    // fmod keeps the sign of its input, so a negative remainder is lifted by one turn: -90 degrees
    // becomes 270.
    double a = std::fmod(radians, 2.0 * kPi);
    if (a < 0)
        a += 2.0 * kPi;
    // A tiny negative remainder such as -1e-20 rounds to exactly one full turn when 2*pi is added;
    // this keeps the upper bound exclusive.
    if (a >= 2.0 * kPi)
        a = 0.0;
    return a;
}

DataMap dimension_line_data(const QString& id, const LineSpec& spec, const Rgb& color)
{
    // The end points are in world units while the width stays in paper millimetres.
    return DataMap{{QStringLiteral("id"), id},
                   {ek::p1, dim_pair(spec.a)},
                   {ek::p2, dim_pair(spec.b)},
                   {ek::line_style, QStringLiteral("solid")},
                   {ek::line_width_mm, spec.width_mm},
                   {ek::color, rgb_value(color)}};
}

// --- Aligned ---

QPointF dimension_text_above_line_world(const QPointF& d1, const QPointF& d2, const QPointF& n, double gap)
{
    const double len = length(n);
    // A zero normal leaves the text on the midpoint instead of dividing by zero. With d1 (0, 2),
    // d2 (10, 2), n (0, 1) and gap 0.5 the result is (5, 2.5).
    const QPointF unit = len > 0 ? n / len : QPointF(0, 0);
    return (d1 + d2) / 2.0 + unit * std::max(0.0, gap);
}

std::optional<std::vector<LineSpec>> build_aligned_dimension_line_specs(const QPointF& p1, const QPointF& p2,
                                                                        double o, double g, double e, double m,
                                                                        const QString& style, double arrow_half_min)
{
    const double len = length(p2 - p1);
    // Written as a negated comparison so that a NaN length is refused as well.
    if (!(len >= 1e-9))
        return std::nullopt;
    const QPointF u = (p2 - p1) / len;
    // The normal points to the left of the direction p1 to p2, so for a positive offset swapping
    // the two points moves the dimension to the other side.
    const QPointF n = rot90(u);
    // For p1 (0, 0), p2 (10, 0) and o = 2 the dimension line's ends are d1 (0, 2) and d2 (10, 2).
    // With g = 0.5 and e = 1 the first extension line runs from (0, 0.5) to (0, 3).
    const QPointF d1 = p1 + n * o, d2 = p2 + n * o;
    const bool arrow = is_arrow(style);
    // With slashes the dimension line overshoots both ends by e, here from (-1, 2) to (11, 2);
    // with arrows it stops at the tips.
    const double side = arrow ? 0.0 : e;
    std::vector<LineSpec> s;
    s.push_back({d1 - u * side, d2 + u * side, DIM_LINE_WIDTH_MM});
    s.push_back({p1 + n * g, p1 + n * (o + e), DIM_LINE_WIDTH_MM});
    s.push_back({p2 + n * g, p2 + n * (o + e), DIM_LINE_WIDTH_MM});
    if (arrow) {
        // The half width follows the arrow length but has a floor, so small arrows do not close up
        // into a single stroke. The strokes start inside the dimension line and end at the tip.
        const double half = std::max(0.45 * m, arrow_half_min);
        s.push_back({d1 + u * m + n * half, d1, DIM_ARROW_LINE_WIDTH_MM});
        s.push_back({d1 + u * m - n * half, d1, DIM_ARROW_LINE_WIDTH_MM});
        s.push_back({d2 - u * m + n * half, d2, DIM_ARROW_LINE_WIDTH_MM});
        s.push_back({d2 - u * m - n * half, d2, DIM_ARROW_LINE_WIDTH_MM});
    } else {
        // The sum of two perpendicular unit vectors is the diagonal between them, which gives a
        // slash at 45 degrees to the dimension line, centred on its end.
        const QPointF un = u + n;
        const double l = length(un);
        const QPointF sd = l > 0 ? un / l : u;
        const double w = slash_width_mm(style);
        s.push_back({d1 - sd * (m / 2.0), d1 + sd * (m / 2.0), w});
        s.push_back({d2 - sd * (m / 2.0), d2 + sd * (m / 2.0), w});
        // Two lines of zero length fill the places of the missing arrow strokes, so both styles
        // yield seven lines and an index means the same line group in either.
        s.push_back({d1, d1, DIM_LINE_WIDTH_MM});
        s.push_back({d2, d2, DIM_LINE_WIDTH_MM});
    }
    return s;
}

std::optional<DimensionGeometryBundle> make_aligned_dimension_geometry(const QPointF& p1, const QPointF& p2,
                                                                       const DimensionFormatSettings& fmt,
                                                                       const DimensionTextFormat& tf, double k)
{
    const double g = mm_to_world(DIM_TEXT_GAP_MM, k);
    const double o = mm_to_world(fmt.dim_offset_from_object_mm, k);
    const double e = mm_to_world(fmt.dim_extension_line_mm, k);
    const double m = mm_to_world(fmt.dim_arrow_size_mm, k);
    const double t = mm_to_world(DIM_TEXT_GAP_MM, k);
    // The last argument sets the floor for the arrow's half width, scaled by k like the other
    // paper sizes.
    const auto specs = build_aligned_dimension_line_specs(p1, p2, o, g, e, m, fmt.dim_arrow_style, 0.4 * k);
    if (!specs)
        return std::nullopt;
    const double dist = length(p2 - p1);
    // The division cannot hit zero, because the specs exist only for a length of at least 1e-9.
    const QPointF u = (p2 - p1) / dist, n = rot90(u);
    const QPointF anchor = dimension_text_above_line_world(p1 + n * o, p2 + n * o, n, t);
    double rotation = degrees(angle_of(u));
    // atan2 can return -pi for a line pointing due west, depending on the sign of a zero or a
    // rounding residue. Both results are stored as 180, so the same direction gets one rotation.
    if (rotation <= -180.0)
        rotation = 180.0;

    DimensionGeometryBundle b;
    b.dim_id = new_dimension_id(QStringLiteral("dim"));
    add_lines(b, *specs, _color_rgb01(fmt.dim_color));
    b.text_id = new_dimension_id(QStringLiteral("dim_txt"));
    const QString value = format_dimension_distance(dist, fmt.dim_value_precision);
    b.text = text_data(b.text_id, anchor, value, rotation, tf);
    b.text.set(ek::align_h, QStringLiteral("center"));
    b.text.set(ek::align_v, aligned_dimension_text_align_v(rotation));

    DataMap& p = b.parent_data;
    p.set(ek::dim_id, b.dim_id);
    p.set(QStringLiteral("dim_type"), QStringLiteral("aligned"));
    p.set(ek::p1, dim_pair(p1));
    p.set(ek::p2, dim_pair(p2));
    // The unrounded distance is kept here; the precision setting affects just the displayed text.
    p.set(QStringLiteral("measurement"), dist);
    p.set(QStringLiteral("line_ids"), id_list(b.line_ids));
    p.set(QStringLiteral("text_id"), b.text_id);
    put_style(p, fmt, tf);
    p.set(QStringLiteral("offset_mm"), fmt.dim_offset_from_object_mm);
    // World lengths hold the scale at creation, next to the millimetre values from put_style and
    // offset_mm.
    p.set(QStringLiteral("extension_world"), e);
    p.set(QStringLiteral("mark_world"), m);
    p.set(QStringLiteral("text_offset_world"), t);
    p.set(QStringLiteral("start_gap_world"), g);
    p.set(QStringLiteral("offset_world"), o);
    p.set(ek::text_position, dim_pair(anchor));
    p.set(QStringLiteral("text_pinned"), false);
    p.set(QStringLiteral("text_overridden"), false);
    return b;
}

// --- Angular ---

std::optional<AngularRays> angular_dimension_rays(const DimensionSegment& seg1, const DimensionSegment& seg2,
                                                  const QPointF& cursor)
{
    const double l1 = length(seg1.p2 - seg1.p1), l2 = length(seg2.p2 - seg2.p1);
    if (!(l1 >= 1e-9) || !(l2 >= 1e-9))
        return std::nullopt;
    const QPointF u1 = (seg1.p2 - seg1.p1) / l1, u2 = (seg2.p2 - seg2.p1) / l2;
    const double c = cross(u1, u2);
    // c is the sine of the angle between the lines, so this refuses parallel and opposite
    // directions before c is used as a divisor.
    if (!(std::fabs(c) >= 1e-12))
        return std::nullopt;
    AngularRays r;
    // The segments are treated as endless lines, so the vertex may lie outside both. For (0,
    // 0)-(4, 0) and (2, 1)-(2, 3), c is 1 and the cross product 2, which gives the vertex (2, 0).
    r.vertex = seg1.p1 + u1 * (cross(seg2.p1 - seg1.p1, u2) / c);
    // The cursor in the basis of the two lines: the signs of its coordinates name the
    // rays of the sector that holds it.
    const QPointF to_cursor = cursor - r.vertex;
    // Continuing that example with the cursor at (1, 1): to_cursor is (-1, 1), so a = -1 and b =
    // 1. The first ray is turned round to (-1, 0) and the second stays (0, 1).
    const double a = cross(to_cursor, u2) / c, b = cross(u1, to_cursor) / c;
    r.d1 = a >= 0 ? u1 : -u1;
    r.d2 = b >= 0 ? u2 : -u2;
    const double a1 = angle_of(r.d1), a2 = angle_of(r.d2), ac = angle_of(to_cursor);
    const double da = wrap_two_pi(a2 - a1), dc = wrap_two_pi(ac - a1);
    // Both angles are measured counter-clockwise from the first ray. If the cursor comes no later
    // than the second ray, the arc starts at ray 1, otherwise at ray 2; in the example it runs
    // from 90 to 180 degrees. The small tolerance keeps a cursor lying on the second ray in the
    // first case.
    if (dc <= da + 1e-12) {
        r.start_angle = a1;
        r.end_angle = a1 + da;
    } else {
        r.start_angle = a2;
        // The end is the start plus a wrapped sweep, so it is never below the start but may exceed
        // pi. Averaging the two for the text direction relies on this.
        r.end_angle = a2 + wrap_two_pi(a1 - a2);
    }
    return r;
}

std::vector<LineSpec> build_angular_dimension_line_specs(double vx, double vy, const QPointF& d1, const QPointF& d2,
                                                         double start_a, double end_a, double r, double g, double e,
                                                         double m, const QString& style, int arc_segments,
                                                         double arrow_half_min_world)
{
    const QPointF v(vx, vy);
    std::vector<LineSpec> s;
    // The lines along the rays begin g away from the vertex and run e beyond the arc. They come
    // first, then the chords, then the marks; the chord count in the parent is derived from this
    // layout.
    s.push_back({v + d1 * g, v + d1 * (r + e), DIM_LINE_WIDTH_MM});
    s.push_back({v + d2 * g, v + d2 * (r + e), DIM_LINE_WIDTH_MM});
    if (r >= 1e-12 && arc_segments > 0) {
        // An end below the start means the arc crosses the zero direction: 350 to 10 degrees is
        // drawn as 350 to 370, not backwards through 180.
        const double end = end_a < start_a ? end_a + 2.0 * kPi : end_a;
        auto at = [&](int i) {
            // Each point is computed from the start angle rather than from the previous point, so
            // errors do not add up and neighbouring chords share identical end points.
            const double t = start_a + (end - start_a) * i / arc_segments;
            return v + QPointF(std::cos(t), std::sin(t)) * r;
        };
        for (int i = 0; i < arc_segments; ++i)
            s.push_back({at(i), at(i + 1), DIM_LINE_WIDTH_MM});
    }
    const QPointF P1 = v + d1 * r, P2 = v + d2 * r;
    // The rays may come in either order along the arc, so the one nearer to the start angle is
    // found first.
    const bool ray1_starts = angular_distance(angle_of(d1), start_a) < angular_distance(angle_of(d1), end_a);
    // The tangents point into the sweep: counter-clockwise at the start of the arc, clockwise at
    // its end. Reversing them would put the arrowheads outside the measured angle.
    const QPointF t1 = ray1_starts ? rot90(d1) : -rot90(d1);
    const QPointF t2 = ray1_starts ? -rot90(d2) : rot90(d2);
    if (is_arrow(style)) {
        // The last floor keeps the two strokes of an arrowhead apart even when the mark size and
        // the given minimum are zero.
        const double half = std::max({0.45 * m, arrow_half_min_world, 1e-9});
        for (const auto& [P, t, d] : {std::tuple{P1, t1, d1}, std::tuple{P2, t2, d2}}) {
            s.push_back({P + t * m + d * half, P, DIM_ARROW_LINE_WIDTH_MM});
            s.push_back({P + t * m - d * half, P, DIM_ARROW_LINE_WIDTH_MM});
        }
    } else {
        for (const auto& [P, d] : {std::pair{P1, d1}, std::pair{P2, d2}}) {
            // Here the diagonal lies between the ray and its normal, so the slash crosses both the
            // ray and the arc. Unlike the aligned kind, no filler lines are added: two marks, not
            // four.
            const QPointF sd = d + rot90(d);
            const double l = length(sd);
            const QPointF su = l > 0 ? sd / l : d;
            s.push_back({P - su * (m / 2.0), P + su * (m / 2.0), slash_width_mm(style)});
        }
    }
    return s;
}

QString angular_dimension_text_anchor_corner(double raw_degrees)
{
    // Uses the same test as the text layout, so corner and horizontal alignment change together.
    return dimension_text_needs_flip_for_readable(raw_degrees) ? QStringLiteral("br") : QStringLiteral("bl");
}

QPointF angular_dimension_text_position(double vx, double vy, double start_a, double end_a, double arc_r,
                                        double text_gap_w)
{
    // end_a must already be unwrapped. For 350 to 370 degrees the middle is 0; with the end given
    // as 10 it would be 180, on the opposite side of the vertex.
    const double mid = (start_a + end_a) / 2.0;
    return QPointF(vx, vy) + QPointF(std::cos(mid), std::sin(mid)) * (std::max(0.0, arc_r) + std::max(0.0, text_gap_w));
}

AngularTextLayout angular_dimension_text_layout(double vx, double vy, double start_a, double end_a, double arc_r,
                                                double text_gap_w, double)
{
    // The text runs along the ray through the middle of the arc, so this direction is also its
    // rotation before the readability turn.
    const double raw = degrees((start_a + end_a) / 2.0);
    AngularTextLayout l;
    l.anchor = angular_dimension_text_position(vx, vy, start_a, end_a, arc_r, text_gap_w);
    l.rotation = dimension_text_readable_world_rotation_deg(raw);
    const bool flip = dimension_text_needs_flip_for_readable(raw);
    // Turning the text over reverses its reading direction; anchoring its right end then lets it
    // still extend outwards from the arc.
    l.align_h = flip ? QStringLiteral("right") : QStringLiteral("left");
    l.align_v = QStringLiteral("bottom");
    return l;
}

std::optional<DimensionGeometryBundle> make_angular_dimension_geometry(const DimensionSegment& seg1,
                                                                       const DimensionSegment& seg2,
                                                                       const QPointF& cursor,
                                                                       const DimensionFormatSettings& fmt,
                                                                       const DimensionTextFormat& tf, double k)
{
    const std::optional<AngularRays> rays = angular_dimension_rays(seg1, seg2, cursor);
    if (!rays)
        return std::nullopt;
    const QPointF v = rays->vertex;
    const double g = mm_to_world(fmt.dim_offset_from_object_mm, k);
    // The arc passes through the cursor unless that is nearer to the vertex than the start gap.
    // With g = 2 and the cursor 1 away, the radius is 2, so the ray lines do not start beyond the
    // arc.
    const double r = std::max(g, length(cursor - v));
    const double e = mm_to_world(fmt.dim_extension_line_mm, k);
    const double m = mm_to_world(fmt.dim_arrow_size_mm, k);
    const double t = mm_to_world(DIM_TEXT_GAP_MM, k);
    const double sa = rays->start_angle, ea = rays->end_angle;
    const auto specs = build_angular_dimension_line_specs(v.x(), v.y(), rays->d1, rays->d2, sa, ea, r, g, e, m,
                                                          fmt.dim_arrow_style, ARC_APPROX_SEGMENTS, 0.45 * m);
    const double sweep = degrees(ea - sa);
    const AngularTextLayout layout = angular_dimension_text_layout(v.x(), v.y(), sa, ea, r, t, tf.font_size_m);
    const double raw = degrees((sa + ea) / 2.0);
    const QString corner = angular_dimension_text_anchor_corner(raw);
    // Must match the number of marks the spec builder adds for this style, since the chord count
    // below subtracts it.
    const int marks = is_arrow(fmt.dim_arrow_style) ? 4 : 2;

    DimensionGeometryBundle b;
    b.dim_id = new_dimension_id(QStringLiteral("dim"));
    add_lines(b, specs, _color_rgb01(fmt.dim_color));
    b.text_id = new_dimension_id(QStringLiteral("dim_txt"));
    b.text = text_data(b.text_id, layout.anchor, format_angle_value(sweep, fmt.dim_angle_display,
                                                                    fmt.dim_value_precision),
                       layout.rotation, tf);
    // The direction before the readability turn is kept beside the rotation, which may already
    // have been turned over.
    b.text.set(ek::baseline_deg, raw);
    b.text.set(ek::align_h, layout.align_h);
    b.text.set(ek::align_v, layout.align_v);
    b.text.set(ek::anchor_corner, corner);

    DataMap& p = b.parent_data;
    p.set(ek::dim_id, b.dim_id);
    p.set(QStringLiteral("dim_type"), QStringLiteral("angular"));
    p.set(QStringLiteral("vertex"), dim_pair(v));
    p.set(QStringLiteral("seg1"), DataMap{{ek::p1, dim_pair(seg1.p1)}, {ek::p2, dim_pair(seg1.p2)}});
    p.set(QStringLiteral("seg2"), DataMap{{ek::p1, dim_pair(seg2.p1)}, {ek::p2, dim_pair(seg2.p2)}});
    p.set(QStringLiteral("ray1"), dim_pair(rays->d1));
    p.set(QStringLiteral("ray2"), dim_pair(rays->d2));
    p.set(QStringLiteral("measurement"), sweep);
    p.set(QStringLiteral("start_angle"), sa);
    p.set(QStringLiteral("end_angle"), ea);
    p.set(QStringLiteral("line_ids"), id_list(b.line_ids));
    p.set(QStringLiteral("text_id"), b.text_id);
    put_style(p, fmt, tf);
    // The radius comes from the cursor, so its paper size is worked back by dividing by k, which
    // must not be zero. In the aligned kind the same key holds the style's offset setting.
    p.set(QStringLiteral("offset_mm"), r / k);
    p.set(QStringLiteral("start_gap_mm"), fmt.dim_offset_from_object_mm);
    p.set(QStringLiteral("offset_world"), r);
    p.set(QStringLiteral("extension_world"), e);
    p.set(QStringLiteral("start_gap_world"), g);
    p.set(QStringLiteral("mark_world"), m);
    p.set(QStringLiteral("text_offset_world"), t);
    p.set(ek::text_position, dim_pair(layout.anchor));
    p.set(QStringLiteral("text_align_h"), layout.align_h);
    p.set(QStringLiteral("text_align_v"), layout.align_v);
    p.set(QStringLiteral("text_anchor_corner"), corner);
    p.set(QStringLiteral("text_pinned"), false);
    p.set(QStringLiteral("text_overridden"), false);
    // What remains after the two ray lines and the marks are the chords: with arrows, n chords
    // give n + 6 specs, and n + 6 - 2 - 4 = n. The minimum of 1 covers an arc that was left out
    // because its radius is practically zero.
    p.set(QStringLiteral("arc_chord_count"), std::max(1, int(specs.size()) - 2 - marks));
    return b;
}
