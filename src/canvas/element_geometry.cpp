/*
 * Turns the stored data of an arc into centre, radius and angles and back, and reads loosely typed
 * element values as numbers, points, texts and flags. An arc is read through
 * arc_geometry_from_data, which fits a circle to three points or else takes the stored values. A
 * grip drag reads the arc the same way, moves its centre or one end and writes the new values into
 * the same map. Nothing is kept between calls, and an unreadable number or point comes back as an
 * empty optional, which callers must test before use.
 */
#include "canvas/element_geometry.h"

#include "canvas/paint_layers.h"
#include "model/element_keys.h"

#include <cmath>

namespace element_geometry {

namespace ek = element_keys;

double normalize_angle_deg(double angle)
{
    // fmod keeps the sign of its input, so -30 stays -30 here and becomes 330 in the next step.
    double r = std::fmod(angle, 360.0);
    if (r < 0)
        r += 360.0;
    // A tiny negative remainder such as -1e-20 rounds to exactly 360.0 when 360 is added; this
    // brings it back to 0.
    if (r >= 360.0)
        r -= 360.0;
    return r;
}

namespace {

// The circumcentre and radius of three points, worked out relative to the first: squares
// of survey coordinates (6 to 7 digits) would leave only centimetres of a short chord.
// `det` receives the doubled signed area of the triangle (nothing when it is 0).
std::optional<std::pair<QPointF, double>> circumcircle(const QPointF& p1, const QPointF& p2, const QPointF& p3,
                                                       double& det)
{
    const double bx = p2.x() - p1.x(), by = p2.y() - p1.y();
    const double cx = p3.x() - p1.x(), cy = p3.y() - p1.y();
    det = bx * cy - by * cx;
    // Rejects only an exact zero or a non-finite value; the callers apply their own 1e-9 limit to
    // det.
    if (!std::isfinite(det) || det == 0.0)
        return std::nullopt;
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const double ux = (cy * b2 - by * c2) / (2.0 * det);
    const double uy = (bx * c2 - cx * b2) / (2.0 * det);
    const double r = std::hypot(ux, uy);
    if (!std::isfinite(r))
        return std::nullopt;
    return std::make_pair(QPointF(p1.x() + ux, p1.y() + uy), r);
}

} // namespace

// The circle comes from circumcircle; the middle point then decides which way round the arc runs.
// For (0,0), (1,1), (2,0) the centre is (1,0), the radius 1 and the angles are 180, 90 and 0,
// which gives start 180, end 0, a clockwise half circle.
std::optional<ArcGeometry> compute_arc_geometry(const QPointF& p1, const QPointF& p2, const QPointF& p3)
{
    const double x1 = p1.x(), y1 = p1.y(), x2 = p2.x(), y2 = p2.y(), x3 = p3.x(), y3 = p3.y();
    double det = 0.0;
    const auto circle = circumcircle(p1, p2, p3, det);
    if (!circle || std::abs(det) < 1e-9)
        return std::nullopt;
    const double ux = circle->first.x(), uy = circle->first.y(), r = circle->second;
    if (!(r > 0.0))
        return std::nullopt;
    auto ang = [&](double x, double y) { return normalize_angle_deg(std::atan2(y - uy, x - ux) * 180.0 / M_PI); };
    const double a1 = ang(x1, y1), a2 = ang(x2, y2), a3 = ang(x3, y3);
    auto ccw = [](double s, double e) {
        double t = e - s;
        if (t < 0)
            t += 360.0;
        return t;
    };
    double start = a1, end;
    // If p2 is met no later than p3 when turning counter-clockwise from p1, the sweep is positive,
    // otherwise negative. In the example above p2 lies 270 degrees on and p3 only 180, so the end
    // is 180 - 180 = 0. The end is not reduced into [0, 360), because the sign of end - start
    // carries the direction.
    if (ccw(a1, a2) <= ccw(a1, a3) + 1e-6)
        end = a1 + ccw(a1, a3);
    else
        end = a1 - ccw(a3, a1);
    if (std::abs(end - start) < 1e-6)
        return std::nullopt;
    return ArcGeometry{ux, uy, r, start, end};
}

// Points that are too few, unreadable or degenerate fall through to the stored values, so a bad
// point list alone does not lose the arc. Items after the third are ignored.
std::optional<ArcGeometry> arc_geometry_from_data(const DataMap& data)
{
    const std::vector<const DataValue*> pts = items_of(data.find(ek::points));
    if (pts.size() >= 3) {
        const std::optional<QPointF> a = pair_of(pts[0]), b = pair_of(pts[1]), c = pair_of(pts[2]);
        if (a && b && c)
            if (std::optional<ArcGeometry> g = compute_arc_geometry(*a, *b, *c))
                return g;
    }
    if (data.contains(ek::center) && data.contains(ek::radius) && data.contains(ek::start_angle) &&
        data.contains(ek::end_angle)) {
        const std::optional<QPointF> c = pair_of(data.find(ek::center));
        const std::optional<double> r = number_at(data, ek::radius);
        const std::optional<double> s = number_at(data, ek::start_angle);
        const std::optional<double> e = number_at(data, ek::end_angle);
        if (c && r && s && e)
            return ArcGeometry{c->x(), c->y(), *r, *s, *e};
    }
    return std::nullopt;
}

std::vector<QPointF> build_arc_points(double cx, double cy, double radius, double start_deg, double end_deg)
{
    const double span = end_deg - start_deg;
    // One step per 5 degrees: a sweep of -90 gives 18 steps and 19 points, while 30 degrees would
    // give 6 and is raised to 8.
    int steps = static_cast<int>(std::abs(span) / 5.0);
    if (steps < 8)
        steps = 8;
    std::vector<QPointF> out;
    out.reserve(static_cast<std::size_t>(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        const double a = (start_deg + span * i / steps) * M_PI / 180.0;
        out.emplace_back(cx + radius * std::cos(a), cy + radius * std::sin(a));
    }
    return out;
}

// With start 350, raw end 10 and a positive sweep, the spans are -340, 20 and -700, so 370 is
// returned. Only the sign of sweep_deg counts; a sweep of nearly zero has no direction and leaves
// the raw end as it is.
double arc_end_angle_for_sweep(double start_deg, double end_deg_raw, double sweep_deg)
{
    if (std::abs(sweep_deg) < 1e-9)
        return end_deg_raw;
    std::optional<double> best;
    for (const double c : {end_deg_raw, end_deg_raw + 360.0, end_deg_raw - 360.0}) {
        const double span = c - start_deg;
        const bool right = sweep_deg > 0 ? span >= 0 : span < 0;
        if (right && (!best || std::abs(span) < std::abs(*best - start_deg)))
            best = c;
    }
    return best ? *best : end_deg_raw;
}

namespace {

double angle_deg(const QPointF& v) { return std::atan2(v.y(), v.x()) * 180.0 / M_PI; }
double dot(const QPointF& a, const QPointF& b) { return a.x() * b.x() + a.y() * b.y(); }
double length(const QPointF& v) { return std::hypot(v.x(), v.y()); }
// The chord direction a -> b turned by +90 degrees, of unit length.
QPointF chord_normal(const QPointF& a, const QPointF& b, double len)
{
    return QPointF(-(b.y() - a.y()), b.x() - a.x()) / len;
}

void store_arc(DataMap& data, const QPointF& c, double r, double start, double end)
{
    data.set(element_keys::center, DataValue::pair(c.x(), c.y()));
    data.set(element_keys::radius, r);
    data.set(element_keys::start_angle, start);
    data.set(element_keys::end_angle, end);
}

// The centre slides along the bisector of the fixed chord, never crossing it.
bool drag_arc_centre(DataMap& data, const ArcGeometry& g, const QPointF& s, const QPointF& e, const QPointF& q)
{
    const double l = length(e - s);
    if (l < 1e-9)
        return false;
    const double h = l / 2;
    const QPointF m = (s + e) / 2;
    const QPointF u = chord_normal(s, e, l);
    // Signed distances from the chord's midpoint along its normal: t0 for the present centre, tc
    // for the cursor. The part of the cursor's movement parallel to the chord is dropped.
    const double t0 = dot(QPointF(g.cx, g.cy) - m, u);
    const double tc = dot(q - m, u);
    double t = tc;
    // A cursor on the other side of the chord is mirrored back, so with t0 = 4 and tc = -2 the
    // centre goes to 2.
    if (std::abs(t0) > 1e-9 && tc * t0 < 0)
        t = (t0 > 0 ? 1.0 : -1.0) * std::abs(tc);
    if (std::abs(t) < 1e-9)
        t = (t >= 0 ? 1.0 : -1.0) * std::max(std::abs(t0), 1e-6);
    const QPointF p = m + t * u;
    const double r = length(s - p);
    if (r < h + 1e-9)
        return false;
    const double old_sweep = g.end_deg - g.start_deg;
    const double start = angle_deg(s - p);
    // Central angle of the shorter arc over the chord: h = 3 and r = 5 give about 73.7 degrees. An
    // arc that swept more than 180 takes the rest of the circle, about 286.3, and a clockwise one
    // keeps its negative sign. The min guards asin against a ratio rounded above 1.
    const double minor = 2.0 * std::asin(std::min(1.0, h / r)) * 180.0 / M_PI;
    double span = std::abs(old_sweep) <= 180.0 ? minor : 360.0 - minor;
    if (old_sweep < 0)
        span = -span;
    store_arc(data, p, r, start, start + span);
    return true;
}

// One end moves to q, the other (f) stays; the bulge keeps its ratio to the chord.
bool drag_arc_end(DataMap& data, const ArcGeometry& g, const QPointF& s, const QPointF& e, const QPointF& q,
                  bool start_grip)
{
    const QPointF f = start_grip ? e : s;
    const double c = length(q - f);
    if (c < 1e-9)
        return false;
    const double h = c / 2;
    const QPointF m = (q + f) / 2;
    const QPointF u = chord_normal(f, q, c);
    const double h0 = length(s - e) / 2;
    // Height of the old arc over its chord, measured for the shorter arc even when the sweep
    // exceeds 180. With radius 5 and half chord 3 it is 1; a new half chord of 6 scales it to 2,
    // so the radius becomes (36 + 4) / 4 = 10 and the centre lies 8 from the chord.
    const double s0 = g.radius - std::sqrt(std::max(0.0, g.radius * g.radius - h0 * h0));
    // The height is kept at 1% of the half chord or more, and a practically flat old arc gets 10%,
    // since a height near zero would send the radius towards infinity.
    const double sag = s0 > 1e-9 ? std::max(0.01 * h, s0 * h / std::max(1e-9, h0)) : 0.1 * h;
    const double r = (h * h + sag * sag) / (2.0 * std::max(sag, 1e-12));
    const double d = std::sqrt(std::max(0.0, r * r - h * h));
    // The new centre goes to the side of the new chord on which the old centre lies.
    const double side = dot(QPointF(g.cx, g.cy) - m, u) >= 0 ? 1.0 : -1.0;
    const QPointF p = m + side * d * u;
    const double start = angle_deg((start_grip ? q : f) - p);
    const double raw_end = angle_deg((start_grip ? f : q) - p);
    // angle_deg yields values from -180 to 180, so the raw end may turn the wrong way; the old
    // sweep restores the direction.
    const double end = arc_end_angle_for_sweep(start, raw_end, g.end_deg - g.start_deg);
    store_arc(data, p, r, start, end);
    return true;
}

} // namespace

bool apply_arc_grip_drag(DataMap& data, int grip_idx, double e, double n)
{
    // The points go first because arc_geometry_from_data prefers them and they would hide the
    // rewritten values at the next read. The data must therefore already hold centre, radius and
    // both angles.
    data.remove(ek::points);
    const std::optional<ArcGeometry> g = arc_geometry_from_data(data);
    if (!g)
        return false;
    const auto at = [&](double deg) {
        const double a = deg * M_PI / 180.0;
        return QPointF(g->cx + g->radius * std::cos(a), g->cy + g->radius * std::sin(a));
    };
    const QPointF s = at(g->start_deg), end = at(g->end_deg), q(e, n);
    switch (grip_idx) {
    case 0: return drag_arc_centre(data, *g, s, end, q);
    case 1: return drag_arc_end(data, *g, s, end, q, true);
    case 2: return drag_arc_end(data, *g, s, end, q, false);
    default: return false;
    }
}

// The same circle as in compute_arc_geometry, without angles or direction, for callers that need
// only the full circle.
std::optional<std::pair<QPointF, double>> circle_through(const QPointF& p1, const QPointF& p2, const QPointF& p3)
{
    double det = 0.0;
    const auto circle = circumcircle(p1, p2, p3, det);
    if (!circle || !(std::abs(det) > 1e-9))
        return std::nullopt;
    return circle;
}

std::optional<double> number_of(const DataValue* v)
{
    if (!v || !v->is_number())
        return std::nullopt;
    const double d = v->to_double();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<double> number_at(const DataMap& data, const QString& key)
{
    return number_of(data.find(key));
}

std::optional<QPointF> xy_of(const DataValue* v)
{
    if (!v)
        return std::nullopt;
    std::optional<QPointF> p = _xy_from_pair_or_point(*v);
    if (p && (!std::isfinite(p->x()) || !std::isfinite(p->y())))
        return std::nullopt;
    return p;
}

std::optional<QPointF> xy_at(const DataMap& data, const QString& key)
{
    return xy_of(data.find(key));
}

// List items after the second are ignored, and both coordinates must pass number_of, so one bad
// value rejects the whole point.
std::optional<QPointF> pair_of(const DataValue* v)
{
    if (!v)
        return std::nullopt;
    std::optional<double> a, b;
    if (v->is_pair()) {
        a = number_of(&v->first());
        b = number_of(&v->second());
    } else if (v->is_list() && v->as_list().size() >= 2) {
        a = number_of(&v->as_list()[0]);
        b = number_of(&v->as_list()[1]);
    }
    if (a && b)
        return QPointF(*a, *b);
    return std::nullopt;
}

// The pointers refer into v and own nothing, so they must not outlive it or a change to its list.
// A pair yields its two parts; a null v yields an empty vector.
std::vector<const DataValue*> items_of(const DataValue* v)
{
    std::vector<const DataValue*> out;
    if (!v)
        return out;
    if (v->is_list()) {
        for (const DataValue& item : v->as_list())
            out.push_back(&item);
    } else if (v->is_pair()) {
        out.push_back(&v->first());
        out.push_back(&v->second());
    }
    return out;
}

QString text_at(const DataMap& data, const QString& key)
{
    const DataValue* v = data.find(key);
    return v && v->is_text() ? v->as_text() : QString();
}

QColor style_colour(const DataMap& data, bool dark)
{
    return _color_from_style(data, dark ? QColor(255, 255, 255) : QColor(0, 0, 0), dark);
}

bool flag_at(const DataMap& data, const QString& key)
{
    const DataValue* v = data.find(key);
    return v && v->truthy();
}

// A stored null counts as missing. Lists, pairs and maps also give def, whereas flag_at passes
// whatever is stored to truthy().
bool bool_or(const DataMap& data, const QString& key, bool def)
{
    const DataValue* v = data.find(key);
    if (!v || v->is_null())
        return def;
    if (v->is_bool() || v->is_number() || v->is_text())
        return v->truthy();
    return def;
}

} // namespace element_geometry
