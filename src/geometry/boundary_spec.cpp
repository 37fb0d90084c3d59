/*
 * Builds and compares tagged boundary geometry, and turns loosely typed stored values into checked
 * coordinates. The readers share one path: a value is unpacked by key or by position, each number
 * passes a finite test, and a single bad number makes the whole result empty. Strokes also carry
 * the form they were read in, so that the formatter can rebuild a value of that form. Nothing here
 * keeps state between calls; the last function maps a widget pixel back to world metres from a
 * scene state given by the caller.
 */
#include "geometry/boundary_spec.h"

#include <algorithm>
#include <cmath>

// --- BoundarySpec ---

BoundarySpec BoundarySpec::segment(QPointF a, QPointF b)
{
    BoundarySpec s;
    s.kind = Kind::segment;
    s.a = a;
    s.b = b;
    return s;
}

// Takes the vertices by value and moves them in. The count is not checked here, so the caller must
// supply at least two.
BoundarySpec BoundarySpec::polyline(std::vector<QPointF> points, bool closed)
{
    BoundarySpec s;
    s.kind = Kind::polyline;
    s.points = std::move(points);
    s.closed = closed;
    return s;
}

BoundarySpec BoundarySpec::arc(double cx, double cy, double r, double start_deg, double end_deg)
{
    BoundarySpec s;
    s.kind = Kind::arc;
    s.cx = cx;
    s.cy = cy;
    s.r = r;
    s.start_deg = start_deg;
    s.end_deg = end_deg;
    return s;
}

BoundarySpec BoundarySpec::circle(double cx, double cy, double r)
{
    BoundarySpec s;
    s.kind = Kind::circle;
    s.cx = cx;
    s.cy = cy;
    s.r = r;
    return s;
}

QString BoundarySpec::kind_name() const
{
    switch (kind) {
    case Kind::segment: return QStringLiteral("segment");
    case Kind::polyline: return QStringLiteral("polyline");
    case Kind::arc: return QStringLiteral("arc");
    case Kind::circle: return QStringLiteral("circle");
    }
    // Reached only when kind holds a value outside the enumerators.
    return QString();
}

// Compares just the fields that the kind uses, so leftovers in the others don't matter. Points go
// through QPointF's own operator==, which tolerates tiny rounding differences, while centre,
// radius and angles must match exactly.
bool BoundarySpec::operator==(const BoundarySpec& o) const
{
    if (kind != o.kind)
        return false;
    switch (kind) {
    case Kind::segment: return a == o.a && b == o.b;
    case Kind::polyline: return points == o.points && closed == o.closed;
    case Kind::arc: return cx == o.cx && cy == o.cy && r == o.r && start_deg == o.start_deg && end_deg == o.end_deg;
    case Kind::circle: return cx == o.cx && cy == o.cy && r == o.r;
    }
    return false;
}

namespace edit_trim {

namespace {

// The type is tested before the conversion, so text or a container gives nothing instead of a
// converted number. NaN and infinities stop here too.
std::optional<double> finite_number(const DataValue& v)
{
    if (!v.is_number())
        return std::nullopt;
    const double d = v.to_double();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

// The items of a sequence: a list, or the two halves of a pair.
std::vector<const DataValue*> sequence_items(const DataValue& v)
{
    // Holds pointers into v, not copies, so the result must not outlive v or a change to it. A
    // value of another type gives an empty list, which the callers' size tests turn into
    // "nothing".
    std::vector<const DataValue*> out;
    if (v.is_list()) {
        for (const DataValue& item : v.as_list())
            out.push_back(&item);
    } else if (v.is_pair()) {
        out.push_back(&v.first());
        out.push_back(&v.second());
    }
    return out;
}

// Items after the second are ignored: a stored (x, y, height) reads as (x, y).
std::optional<QPointF> xy_of_sequence(const DataValue& v)
{
    const std::vector<const DataValue*> items = sequence_items(v);
    if (items.size() < 2)
        return std::nullopt;
    const std::optional<double> x = finite_number(*items[0]), y = finite_number(*items[1]);
    if (!x || !y)
        return std::nullopt;
    return QPointF(*x, *y);
}

// missing_is_zero covers an absent key alone. A key that is present but holds text or NaN still
// gives nothing.
std::optional<double> map_number(const DataMap& m, const char* key, bool missing_is_zero)
{
    const DataValue* v = m.find(QString::fromLatin1(key));
    if (!v)
        return missing_is_zero ? std::optional<double>(0.0) : std::nullopt;
    return finite_number(*v);
}

std::optional<CircleENR> circle_from_map(const DataMap& m, const char* xk, const char* yk, const char* rk)
{
    if (!m.contains(QString::fromLatin1(xk)) || !m.contains(QString::fromLatin1(yk)))
        return std::nullopt;
    const std::optional<double> x = map_number(m, xk, false), y = map_number(m, yk, false);
    const std::optional<double> r = map_number(m, rk, true);
    if (!x || !y || !r)
        return std::nullopt;
    return CircleENR{*x, *y, *r};
}

} // namespace

// Starting from 1 keeps tolerances scaled by the result from shrinking to zero near the origin:
// (-3, 250) gives 250, (0.2, 0.1) gives 1.
double magnitude_of(std::initializer_list<QPointF> pts)
{
    double m = 1.0;
    for (const QPointF& p : pts)
        m = std::max({m, std::abs(p.x()), std::abs(p.y())});
    return m;
}

// at_least folds in a magnitude the caller already knows. An empty list returns the larger of it
// and 1.
double magnitude_of(const Polyline& pts, double at_least)
{
    double m = std::max(1.0, at_least);
    for (const QPointF& p : pts)
        m = std::max({m, std::abs(p.x()), std::abs(p.y())});
    return m;
}

Polyline _dedupe_polyline_points(const Polyline& pts)
{
    Polyline out;
    out.reserve(pts.size());
    // The distance is taken to the last point kept, not to the previous input, so slow drift is
    // not lost: at x = 0, 6e-6 and 1.2e-5 the second point is dropped and the third stays.
    for (const QPointF& p : pts)
        if (out.empty() || _dist_sq(p, out.back()) >= 1e-10)
            out.push_back(p);
    return out;
}

std::pair<Polyline, bool> _strip_closing_duplicate(const Polyline& pts)
{
    // Four points are required so that at least three distinct positions can remain as a ring.
    // Three points with coincident ends come back whole, with false.
    if (pts.size() >= 4 && _dist_sq(pts.front(), pts.back()) < 1e-10)
        return {Polyline(pts.begin(), pts.end() - 1), true};
    return {pts, false};
}

std::optional<QPointF> _vertex_xy_tuple(const DataValue& v)
{
    // A map without usable "east" and "north" ends here; it is not retried as a sequence.
    if (v.is_map()) {
        const DataMap& m = v.as_map();
        const std::optional<double> e = map_number(m, "east", false), n = map_number(m, "north", false);
        if (e && n)
            return QPointF(*e, *n);
        return std::nullopt;
    }
    return xy_of_sequence(v);
}

std::optional<QPointF> _vertex_xy_tuple(const PointPtr& p)
{
    if (!p || !std::isfinite(p->east) || !std::isfinite(p->north))
        return std::nullopt;
    return QPointF(p->east, p->north);
}

std::vector<PointPtr> _points_to_point_objs(const Polyline& pts)
{
    std::vector<PointPtr> out;
    out.reserve(pts.size());
    // make_point takes north before east, hence y before x.
    for (const QPointF& p : pts)
        out.push_back(make_point(QString(), p.y(), p.x(), 0.0));
    return out;
}

std::optional<CircleENR> _circle_dict_center_radius(const DataValue& v)
{
    if (v.is_map()) {
        const DataMap& m = v.as_map();
        // The second set of keys is tried whenever the first fails, also when x, y or radius is
        // present but not a finite number.
        if (std::optional<CircleENR> c = circle_from_map(m, "x", "y", "radius"))
            return c;
        return circle_from_map(m, "e", "n", "r");
    }
    const std::vector<const DataValue*> items = sequence_items(v);
    // Unlike a map, a sequence without a radius is refused instead of reading as radius 0.
    if (items.size() < 3)
        return std::nullopt;
    const std::optional<double> x = finite_number(*items[0]), y = finite_number(*items[1]);
    const std::optional<double> r = finite_number(*items[2]);
    if (!x || !y || !r)
        return std::nullopt;
    return CircleENR{*x, *y, *r};
}

// Tests finiteness alone, as the other circle readers do; a zero or negative radius is passed on,
// so callers must test it themselves.
std::optional<CircleENR> _circle_dict_center_radius(const TalusCircle& c)
{
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.radius))
        return std::nullopt;
    return CircleENR{c.x, c.y, c.radius};
}

std::optional<CircleENR> _circle_dict_center_radius(const ReliefCircle& c)
{
    if (!std::isfinite(c.e) || !std::isfinite(c.n) || !std::isfinite(c.r))
        return std::nullopt;
    return CircleENR{c.e, c.n, c.r};
}

std::optional<StrokeAB> _stroke_segment_ab(const DataValue& v)
{
    if (v.is_map())
        return std::nullopt;
    const std::vector<const DataValue*> items = sequence_items(v);
    // The item count picks the form: ((0, 0), (5, 2)) has two items and (0, 0, 5, 2) has four. Two
    // bare numbers fail, because each half must itself be a sequence.
    if (items.size() == 2) {
        const std::optional<QPointF> a = xy_of_sequence(*items[0]), b = xy_of_sequence(*items[1]);
        if (a && b)
            return StrokeAB{*a, *b, StrokeForm::pair};
        return std::nullopt;
    }
    if (items.size() == 4) {
        std::array<double, 4> n{};
        for (std::size_t i = 0; i < 4; ++i) {
            const std::optional<double> d = finite_number(*items[i]);
            if (!d)
                return std::nullopt;
            n[i] = *d;
        }
        return StrokeAB{QPointF(n[0], n[1]), QPointF(n[2], n[3]), StrokeForm::flat4};
    }
    return std::nullopt;
}

std::optional<StrokeAB> _stroke_segment_ab(const ReliefStroke& s)
{
    const QPointF a(s.e1, s.n1), b(s.e2, s.n2);
    if (!finite_xy(a) || !finite_xy(b))
        return std::nullopt;
    return StrokeAB{a, b, StrokeForm::flat4};
}

// Mirrors the order in which _stroke_segment_ab reads: a east, a north, b east, b north. Both must
// change together, or an edited stroke would come back with swapped coordinates.
DataValue _format_stroke_ab(QPointF a, QPointF b, StrokeForm form)
{
    if (form == StrokeForm::flat4)
        return DataValue(DataList{DataValue(a.x()), DataValue(a.y()), DataValue(b.x()), DataValue(b.y())});
    return DataValue::pair(DataValue::pair(a.x(), a.y()), DataValue::pair(b.x(), b.y()));
}

std::optional<QPointF> screen_to_world_static(QPointF screen_xy, const SceneState* state)
{
    // The scale divides below, so zero, NaN and infinity are turned away first.
    if (!state || !state->valid || state->scale == 0.0 || !std::isfinite(state->scale))
        return std::nullopt;
    // Pixel y grows downwards and north upwards, hence the subtraction from height. With height
    // 600, padding 20, no offset, scale 2 and min_north 100, pixel y 580 gives north 100 and y 480
    // gives 150.
    const double east = state->min_east + (screen_xy.x() - state->padding - state->offset_x) / state->scale;
    const double north =
        state->min_north + (state->height - screen_xy.y() - state->padding - state->offset_y) / state->scale;
    const QPointF w(east, north);
    // Catches a non-finite pixel or state field, and overflow from a very small scale.
    if (!finite_xy(w))
        return std::nullopt;
    return w;
}

} // namespace edit_trim
