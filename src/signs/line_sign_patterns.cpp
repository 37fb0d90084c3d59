/*
 * Draws a line sign along a polyline, given its block name. draw_line_sign_polyline looks the name
 * up in the drawer table, settles the colour and calls the row's drawer; a name without a row is
 * tried as a tile. A drawer turns the points into a Chain, which measures distance along the line,
 * and places dashes, letters and marks by that distance. Pattern sizes are paper millimetres times
 * k, which gives ground units, while pen widths are in pixels. Offsets go to the left of the
 * drawing direction, so reversing the points moves one-sided marks to the other side.
 */
#include "signs/line_sign_patterns.h"

#include "signs/line_sign_tiles.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

// Tolerance for distances along the line: shorter pieces are not drawn, and a mark this close to
// the end still counts as on the line.
constexpr double kEps = 1e-9;
// A segment no longer than this is treated as a point, because its direction and any division by
// its length would be meaningless.
constexpr double kZeroLen = 1e-12;
constexpr double kPi = 3.14159265358979323846;

// A quarter turn counter-clockwise with north up: a line running east (1, 0) gets the normal (0,
// 1), pointing north.
QPointF left_normal(double tx, double ty) { return QPointF(-ty, tx); }

} // namespace

// Pixels per ground metre. Without a scene, as when recording for output, it is 1, so widths and
// letter sizes then come from k alone. The floor keeps the result positive.
double LineDrawContext::view_scale() const
{
    if (!state || state->scale == 0.0 || !std::isfinite(state->scale))
        return 1.0;
    return std::max(state->scale, 1e-9);
}

// A width from the style replaces the default and is in paper millimetres too. With 0.2 mm and k
// 0.5, a view scale of 20 gives 2 pixels; a scale of 4 gives 0.4, raised to 1 so that the line
// does not fade out when zoomed away.
double line_pen_width_pxf(const LineDrawContext& ctx, double default_mm)
{
    const double mm = ctx.style && ctx.style->line_width_mm ? *ctx.style->line_width_mm : default_mm;
    return std::max(1.0, mm * ctx.k * ctx.view_scale());
}

// Rounds to the nearest whole pixel; since the width is at least 1 beforehand, it is never 0.
int line_pen_width_px(const LineDrawContext& ctx, double default_mm)
{
    return static_cast<int>(std::lround(line_pen_width_pxf(ctx, default_mm)));
}

namespace line_geom {

// Stores with each segment the distance at which it starts. Points (0,0), (3,4), (3,10) give
// lengths 5 and 6, starts 0 and 5, and a total of 11. A repeated point stays in as a zero-length
// segment, which the walkers below have to skip.
Chain arc_segments(const std::vector<QPointF>& points)
{
    Chain c;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
        c.segments.push_back({a.x(), a.y(), b.x(), b.y(), len, c.length});
        c.length += len;
    }
    return c;
}

// Finds the point at distance d and the direction of its segment. On the chain (0,0), (3,4),
// (3,10), d = 7 lies 2 into the second segment of 6, so t is 1/3 and the point is (3,6), heading
// 90 degrees. An empty chain gives a default Station and a negative d counts as 0.
Station point_and_angle_at(const Chain& chain, double d)
{
    if (chain.segments.empty())
        return {};
    d = std::max(0.0, d);
    for (const Segment& s : chain.segments) {
        if (s.length <= kZeroLen)
            continue;
        // At a corner the earlier segment wins, so a mark placed exactly there takes the incoming
        // direction.
        if (s.start + s.length >= d - kEps) {
            const double t = std::clamp((d - s.start) / s.length, 0.0, 1.0);
            return {s.x0 + t * (s.x1 - s.x0), s.y0 + t * (s.y1 - s.y0), std::atan2(s.y1 - s.y0, s.x1 - s.x0)};
        }
    }
    // Past the end, the last point is used with the last segment's direction.
    const Segment& s = chain.segments.back();
    return {s.x1, s.y1, std::atan2(s.y1 - s.y0, s.x1 - s.x0)};
}

// Draws one line per segment touched, so a stretch bends with the polyline. From 3 to 8 on the
// chain (0,0), (3,4), (3,10) it draws (1.8,2.4) to (3,4) and then (3,4) to (3,7). Bounds outside
// the chain are cut to it, and an empty or reversed stretch draws nothing.
void draw_interval(SignCanvas& c, const Chain& chain, double d0, double d1)
{
    if (d1 <= d0 + kEps)
        return;
    for (const Segment& s : chain.segments) {
        if (s.length <= kZeroLen)
            continue;
        if (!(s.start + s.length > d0 + kEps && s.start < d1 - kEps))
            continue;
        const double t0 = std::clamp((d0 - s.start) / s.length, 0.0, 1.0);
        const double t1 = std::clamp((d1 - s.start) / s.length, 0.0, 1.0);
        const double dx = s.x1 - s.x0;
        const double dy = s.y1 - s.y0;
        c.draw_line(QPointF(s.x0 + t0 * dx, s.y0 + t0 * dy), QPointF(s.x0 + t1 * dx, s.y0 + t1 * dy));
    }
}

void draw_dashed_interval(SignCanvas& c, const Chain& chain, double d0, double d1, double dash, double gap)
{
    if (d1 <= d0 + kEps)
        return;
    // Without this, a zero period would never advance and the loop below would not end.
    if (dash + gap <= kEps) {
        draw_interval(c, chain, d0, d1);
        return;
    }
    for (long i = 0;; ++i) {
        // Multiplied afresh and not summed, so rounding does not pile up on long lines. The
        // pattern starts with a full dash at d0, and the last dash is cut at d1.
        const double p = d0 + static_cast<double>(i) * (dash + gap);
        if (!(p < d1 - kEps))
            break;
        draw_interval(c, chain, p, std::min(p + dash, d1));
    }
}

// L is the line length, P the letter period and G the gap. With P = 80 and G = 3, a line of 200
// gets gaps at 77 to 80 and 157 to 160; a line of 40 is shorter than a period and gets a single
// gap in the middle, 18.5 to 21.5.
std::vector<std::pair<double, double>> letter_gap_intervals(double L, double P, double G)
{
    std::vector<std::pair<double, double>> out;
    if (L <= kEps)
        return out;
    if (L < P) {
        const double a = std::max(0.0, L / 2 - G / 2);
        const double b = std::min(L, L / 2 + G / 2);
        if (b - a > kEps)
            out.emplace_back(a, b);
        return out;
    }
    if (P <= kEps)
        return out;
    // A period is a stroke of D followed by its gap. If the gap is wider than the period, D is 0
    // and the stroke vanishes.
    const double D = std::max(P - G, 0.0);
    for (long i = 0;; ++i) {
        const double p = static_cast<double>(i) * P;
        if (!(p < L - kEps))
            break;
        const double a = std::min(p + D, L);
        const double b = std::min(p + D + G, L);
        if (b - a > kEps)
            out.emplace_back(a, b);
    }
    return out;
}

namespace {

std::optional<QPointF> line_line_intersection(const QPointF& p, const QPointF& d, const QPointF& q, const QPointF& e)
{
    // The directions passed in are unit vectors, so this is the sine of the angle between them.
    // Near zero the lines are parallel and have no single crossing.
    const double cross = d.x() * e.y() - d.y() * e.x();
    if (std::abs(cross) < 1e-14)
        return std::nullopt;
    const QPointF w = q - p;
    const double t = (w.x() * e.y() - w.y() * e.x()) / cross;
    return p + t * d;
}

} // namespace

// Shifts the polyline sideways, to the left for a positive offset. For (0,0), (10,0), (10,10) and
// offset 1 the shifted edges cross at (9,1), giving (0,1), (9,1), (9,10). A corner may yield two
// points, so the result can be longer than the input and must not be matched to it by index. Fewer
// than two points give an empty list.
std::vector<QPointF> offset_polyline(const std::vector<QPointF>& pts, double offset, double miter_limit)
{
    const std::size_t n = pts.size();
    if (n < 2)
        return {};
    if (std::abs(offset) < kZeroLen)
        return pts;
    auto unit = [](const QPointF& a, const QPointF& b, double& len) {
        const QPointF d = b - a;
        len = std::hypot(d.x(), d.y());
        return len > kZeroLen ? d / len : QPointF();
    };
    // The two ends have one neighbour each, so they move straight along that segment's normal; a
    // zero-length one leaves the end where it is.
    auto moved_end = [&](const QPointF& a, const QPointF& b, const QPointF& keep) {
        double len = 0.0;
        const QPointF t = unit(a, b, len);
        return len <= kZeroLen ? keep : keep + offset * left_normal(t.x(), t.y());
    };
    std::vector<QPointF> out;
    out.reserve(n + 4);
    out.push_back(moved_end(pts[0], pts[1], pts[0]));
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const QPointF p = pts[i - 1], v = pts[i], q = pts[i + 1];
        double la = 0.0, lb = 0.0;
        const QPointF da = unit(p, v, la);
        const QPointF db = unit(v, q, lb);
        const QPointF na = left_normal(da.x(), da.y());
        const QPointF nb = left_normal(db.x(), db.y());
        // A repeated vertex offers no second direction, so there is no crossing to compute.
        if (la <= kZeroLen || lb <= kZeroLen) {
            out.push_back(la <= kZeroLen ? v : v + offset * na);
            continue;
        }
        const QPointF pa = v + offset * na;
        const QPointF pb = v + offset * nb;
        const std::optional<QPointF> m = line_line_intersection(pa, da, pb, db);
        // The line runs straight on or doubles back. Straight on, the two points practically
        // coincide; doubling back, they join the two sides across the vertex.
        if (!m) {
            out.push_back(pa);
            out.push_back(pb);
            continue;
        }
        const QPointF a = v - p, b = q - v;
        // For a positive offset a right turn has the shifted line on its outside, where the
        // crossing runs off as the turn sharpens. A right-angle turn puts it one offset beyond pa.
        // Beyond miter_limit offsets the corner is cut off with two points instead of a spike.
        const bool right_turn = a.x() * b.y() - a.y() * b.x() < 0.0;
        const QPointF gap = *m - pa;
        if (right_turn && std::hypot(gap.x(), gap.y()) > miter_limit * std::abs(offset) + kEps) {
            out.push_back(pa);
            out.push_back(pb);
        } else {
            out.push_back(*m);
        }
    }
    out.push_back(moved_end(pts[n - 2], pts[n - 1], pts[n - 1]));
    return out;
}

// The way back from arc_segments: n segments give n + 1 points, repeated points included.
std::vector<QPointF> chain_points(const Chain& chain)
{
    std::vector<QPointF> out;
    if (chain.segments.empty())
        return out;
    out.emplace_back(chain.segments.front().x0, chain.segments.front().y0);
    for (const Segment& s : chain.segments)
        out.emplace_back(s.x1, s.y1);
    return out;
}

// Turns a counter-clockwise world direction into a painter rotation that never leaves letters
// upside down. The angle is brought to -180 to 180, folded to -90 to 90, and negated because
// screen y runs downwards. So 30 gives -30, and 120 folds to -60 and gives 60.
double letter_screen_rotation_deg(double direction_deg)
{
    double a = std::fmod(direction_deg, 360.0);
    if (a <= -180.0)
        a += 360.0;
    else if (a > 180.0)
        a -= 360.0;
    if (a > 90.0)
        a -= 180.0;
    else if (a < -90.0)
        a += 180.0;
    // Avoids returning minus zero.
    return a == 0.0 ? 0.0 : -a;
}

// The same folding for text kept in world units: radians in, degrees out, and no change of sign.
// 120 degrees gives -60. The direction must be finite, as the loops step by whole turns; an angle
// from atan2 needs one step at most.
double readable_rotation_deg(double direction_rad)
{
    double rot = direction_rad * 180.0 / kPi;
    while (rot > 180.0)
        rot -= 360.0;
    while (rot <= -180.0)
        rot += 360.0;
    if (rot > 90.0)
        rot -= 180.0;
    else if (rot < -90.0)
        rot += 180.0;
    return rot;
}

} // namespace line_geom

using namespace line_geom;

namespace {

// ---- Shared pieces --------------------------------------------------------------------

QColor stroke_color(const LineDrawContext& ctx, const QColor& fallback)
{
    return ctx.style && ctx.style->color ? *ctx.style->color : fallback;
}

// Cosmetic means that the world transform does not scale the width, which is already in pixels.
// Flat caps end a dash exactly at its distance, where Qt's default square cap would reach into the
// gap.
QPen cosmetic_pen(const QColor& color, double width_px, bool flat)
{
    QPen pen(color);
    pen.setWidthF(width_px);
    pen.setCosmetic(true);
    if (flat)
        pen.setCapStyle(Qt::FlatCap);
    return pen;
}

QPointF at(const Chain& chain, double d, double& angle)
{
    const Station s = point_and_angle_at(chain, d);
    angle = s.angle;
    return QPointF(s.east, s.north);
}

// Calls fn(index, position) for p = first, first + s, ... while p <= L (within 1e-9).
template <typename Fn>
void along(double L, double first, double s, Fn fn)
{
    // A spacing of zero would never reach the end. A position may pass L by the tolerance, which
    // is why callers cut it with min(p, L). A mark exactly on the end is kept: a length of 12 with
    // spacing 6 gives marks at 0, 6 and 12.
    if (s <= kEps || L <= kEps)
        return;
    for (long j = 0;; ++j) {
        const double p = first + static_cast<double>(j) * s;
        if (p > L + kEps)
            break;
        fn(j, p);
    }
}

void draw_polyline_open(SignCanvas& c, const std::vector<QPointF>& pts)
{
    for (std::size_t i = 1; i < pts.size(); ++i)
        c.draw_line(pts[i - 1], pts[i]);
}

void draw_disc(SignCanvas& c, const QPointF& centre, double diameter)
{
    c.draw_ellipse(centre, diameter / 2, diameter / 2);
}

// ---- Utility networks -----------------------------------------------------------------

struct Marker {
    // A row of filled dots along the line: the distance between them, their size, and where the
    // first one sits, in paper millimetres.
    double spacing_mm;
    double diameter_mm;
    double start_mm;
};

// What tells one network sign from another. The dash and gap lengths have an effect only when
// `dashed` is set.
struct NetSpec {
    QColor color;
    const char* letter;
    bool dashed;
    double dash_mm;
    double gap_mm;
    std::vector<Marker> markers;
    double width_mm;
};

// Puts a letter centred on the line at distance d, in one of two ways. Without a scene it is
// recorded in world units if the canvas accepts that, and otherwise left out. With a scene it is
// drawn in device pixels, so the glyphs are not mirrored or scaled by the world transform.
void draw_gap_letter(SignCanvas& c, const Chain& chain, double d, const QString& text, double H, const QColor& color,
                     const LineDrawContext& ctx)
{
    const Station s = point_and_angle_at(chain, d);
    if (!ctx.state) {
        if (c.has_world_text())
            c.record_world_text(s.east, s.north, s.angle, text, H, color);
        return;
    }
    const QPointF screen = ctx.state->to_screen_coords(s.east, s.north);
    QFont font(QStringLiteral("Arial"));
    font.setItalic(true);
    // The letter height in pixels, kept between 4 and 96: 1.8 mm at k 0.5 and view scale 10 is 9
    // pixels. Past those limits the letter no longer scales with the plan.
    font.setPixelSize(static_cast<int>(std::nearbyint(std::clamp(H * ctx.view_scale(), 4.0, 96.0))));
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(text);
    // Text is placed by its baseline; this shift brings the middle of the letter onto the line.
    const double b = (fm.ascent() - fm.descent()) / 2;
    // The restore below brings the world transform back, and the next dash relies on it.
    c.save();
    c.set_identity_transform();
    c.translate(screen);
    c.rotate(letter_screen_rotation_deg(s.angle * 180.0 / kPi));
    c.set_font(font);
    c.set_pen(QPen(color));
    c.draw_text(QPointF(-w / 2, b), text);
    c.restore();
}

// Both ends of a gap count as inside it, so a dot on the edge of a letter gap is dropped.
bool in_gaps(double p, const std::vector<std::pair<double, double>>& gaps)
{
    for (const auto& [a, b] : gaps)
        if (p >= a - kEps && p <= b + kEps)
            return true;
    return false;
}

// Common drawer of the pipe and communication signs: a solid or dashed line broken by a letter,
// then rows of dots. In paper millimetres, a period is 77 of line and 3 of gap. Dashes restart
// after each gap, so the line begins with a full dash behind a letter.
void draw_engineering_network_line(SignCanvas& c, const std::vector<QPointF>& pts, const LineDrawContext& ctx,
                                   const NetSpec& spec)
{
    if (pts.size() < 2)
        return;
    const double k = ctx.k;
    const double P = 80.0 * k, G = 3.0 * k, D = std::max(P - G, 0.0), H = 1.8 * k;
    const double dash = spec.dash_mm * k, space = spec.gap_mm * k;
    const QColor color = stroke_color(ctx, spec.color);
    const QPen pen = cosmetic_pen(color, line_pen_width_pxf(ctx, spec.width_mm), true);
    const Chain chain = arc_segments(pts);
    const double L = chain.length;
    if (L <= kEps || P <= kEps)
        return;
    const QString letter = QString::fromUtf8(spec.letter);
    c.save();
    c.set_pen(pen);
    c.set_no_brush();
    auto part = [&](double a, double b) {
        if (spec.dashed)
            draw_dashed_interval(c, chain, a, b, dash, space);
        else
            draw_interval(c, chain, a, b);
    };
    auto letter_at = [&](double d) {
        draw_gap_letter(c, chain, d, letter, H, color, ctx);
        c.set_pen(pen);
    };
    const std::vector<std::pair<double, double>> gaps = letter_gap_intervals(L, P, G);
    // A line under one period carries one letter in its middle. At k = 1 a length of 40 is drawn
    // from 0 to 18.5 and from 21.5 to 40, with the letter at 20; a length of 2 is all gap and
    // shows only the letter.
    if (L < P) {
        const double gs = std::max(0.0, L / 2 - G / 2), ge = std::min(L, L / 2 + G / 2);
        part(0.0, gs);
        if (ge - gs > kEps)
            letter_at(L / 2);
        part(ge, L);
    } else {
        for (long i = 0;; ++i) {
            // These bounds have to agree with letter_gap_intervals, since the dots below use its
            // list to stay clear of the letters. A gap cut by the end of the line has its letter
            // in the middle of what is left: at length 158 it sits at 157.5.
            const double p = static_cast<double>(i) * P;
            if (!(p < L - kEps))
                break;
            const double e = std::min(p + D, L);
            part(p, e);
            const double ge = std::min(e + G, L);
            if (ge - e > kEps)
                letter_at((e + ge) / 2);
        }
    }
    for (const Marker& m : spec.markers) {
        const double s = m.spacing_mm * k, r = m.diameter_mm * k / 2;
        if (s <= kEps || r <= kEps)
            continue;
        c.set_no_pen();
        c.set_brush(color);
        along(L, std::max(0.0, m.start_mm * k), s, [&](long, double p) {
            // At k = 1 a dot due at 80 falls on the end of the gap 77 to 80 and is left out, while
            // the ones at 60 and 100 are drawn.
            if (in_gaps(p, gaps))
                return;
            double a = 0.0;
            c.draw_ellipse(at(chain, std::min(p, L), a), r, r);
        });
        c.set_no_brush();
    }
    c.restore();
}

// Two wings from the apex, 28 degrees to either side of the line's direction. They open forwards,
// or back along the line when `backwards` adds half a turn.
void draw_chevron(SignCanvas& c, const Chain& chain, double d, double wing, bool backwards)
{
    double a = 0.0;
    const QPointF apex = at(chain, d, a);
    if (backwards)
        a += kPi;
    const double half = 28.0 * kPi / 180.0;
    for (double s : {-1.0, 1.0}) {
        const double w = a + s * half;
        c.draw_line(apex, apex + wing * QPointF(std::cos(w), std::sin(w)));
    }
}

// A dashed line with arrowheads at both ends of every second dash, their tips pointing outwards.
// At k = 1 the dashes run 0 to 10, 12 to 22 and 24 to 34, and the one from 12 to 22 gets the
// arrowheads, so a line of 12 or less shows none.
void draw_underground_cable_line(SignCanvas& c, const std::vector<QPointF>& pts, const LineDrawContext& ctx,
                                 bool double_chevron)
{
    if (pts.size() < 2)
        return;
    const double k = ctx.k;
    const double dash = 10.0 * k, space = 2.0 * k, w = 1.5 * k, wi = 1.3 * k, s = 1.0 * k;
    const QColor color = stroke_color(ctx, QColor(255, 0, 0));
    const QPen pen = cosmetic_pen(color, line_pen_width_pxf(ctx, 0.2), true);
    const Chain chain = arc_segments(pts);
    const double L = chain.length;
    if (L <= kEps)
        return;
    c.save();
    c.set_pen(pen);
    c.set_no_brush();
    double p = 0.0;
    for (long i = 0; p < L - kEps; ++i) {
        const double e = std::min(p + dash, L);
        if (e - p > kEps) {
            draw_interval(c, chain, p, e);
            if (i % 2 == 1) {
                draw_chevron(c, chain, p, w, false);
                draw_chevron(c, chain, e, w, true);
                if (double_chevron) {
                    // The inner pair sits 1 mm further in. The limits keep it on the dash when the
                    // end of the line has cut that dash short.
                    draw_chevron(c, chain, std::min(p + s, e), wi, false);
                    draw_chevron(c, chain, std::max(e - s, p), wi, true);
                }
            }
        }
        p = e;
        // A dash of zero length would leave p in place, so the walk stops here.
        if (p >= L - kEps || dash <= kEps)
            break;
        p = std::min(p + space, L);
    }
    c.restore();
}

const QColor kBlue(0, 0, 255), kMagenta(255, 0, 255), kBrown(139, 69, 19), kCyan(0, 170, 255),
    kGreen(0, 186, 0);

// Defines a drawer with the plain LineSignDrawer signature around one fixed spec, built on its
// first call. The arguments are variadic because the commas inside the marker braces would
// otherwise split them.
#define NET_DRAWER(name, ...)                                                                  \
    void name(SignCanvas& c, const std::vector<QPointF>& pts, const LineDrawContext& ctx)      \
    {                                                                                          \
        static const NetSpec spec{__VA_ARGS__};                                                \
        draw_engineering_network_line(c, pts, ctx, spec);                                      \
    }
// After the name come colour, letter, dashed or not, dash and gap in millimetres, dot rows, and
// pen width. A dot row reads spacing, diameter, start.
NET_DRAWER(draw_water_pipeline_surface, kBlue, "В", false, 10, 2, {}, 0.2)
NET_DRAWER(draw_water_pipeline_underground, kBlue, "В", true, 10, 2, {}, 0.2)
NET_DRAWER(draw_heat_tract_surface, kMagenta, "Т", false, 10, 2, {}, 0.2)
NET_DRAWER(draw_heat_tract_underground, kMagenta, "Т", true, 10, 2, {}, 0.2)
NET_DRAWER(draw_sewer_underground, kBrown, "К", true, 10, 2, {}, 0.2)
NET_DRAWER(draw_storm_sewer_underground, kBrown, "Кл", true, 10, 2, {}, 0.2)
NET_DRAWER(draw_pressure_sewer_underground, kBrown, "Кн", true, 10, 2, {}, 0.2)
NET_DRAWER(draw_drainage_underground, kBrown, "Д", true, 10, 2, {}, 0.2)
NET_DRAWER(draw_gas_pipeline_surface, kCyan, "Г", false, 10, 2, {}, 0.2)
NET_DRAWER(draw_gas_pipeline_underground, kCyan, "Г", true, 10, 2, {}, 0.2)
NET_DRAWER(draw_communication_lines_aerial, kGreen, "V", false, 10, 2, {{20, 1.0, 0}, {20, 0.5, 10}}, 0.1)
NET_DRAWER(draw_communication_lines_underground, kGreen, "V", true, 8, 2, {{10, 1.0, 4}}, 0.1)
#undef NET_DRAWER

void draw_hv_cable_underground(SignCanvas& c, const std::vector<QPointF>& pts, const LineDrawContext& ctx)
{
    draw_underground_cable_line(c, pts, ctx, true);
}

void draw_lv_cable_underground(SignCanvas& c, const std::vector<QPointF>& pts, const LineDrawContext& ctx)
{
    draw_underground_cable_line(c, pts, ctx, false);
}

// ---- Fences ---------------------------------------------------------------------------

const QColor kBlack(0, 0, 0), kWhite(255, 255, 255);

// What a fence drawer needs, worked out once: the measured chain, its length, k and two pens.
// `pen` follows the style's colour, `outline` does not.
struct FencePath {
    Chain chain;
    double L = 0.0;
    double k = 1.0;
    QColor color;
    QPen pen;
    QPen outline;
};

// Sets up the chain and pens; false when there is nothing to draw.
bool prepare_fence(const std::vector<QPointF>& pts, const LineDrawContext& ctx, FencePath& f)
{
    if (pts.size() < 2)
        return false;
    f.k = ctx.k;
    f.color = stroke_color(ctx, kBlack);
    const double w = line_pen_width_pxf(ctx, 0.2);
    f.pen = cosmetic_pen(f.color, w, true);
    // Stays black whatever the style says, and keeps the default caps so that small closed
    // outlines have full corners.
    f.outline = cosmetic_pen(kBlack, w, false);
    f.chain = arc_segments(pts);
    f.L = f.chain.length;
    return f.L > kEps;
}

void base_line(SignCanvas& c, const FencePath& f)
{
    c.set_pen(f.pen);
    c.set_no_brush();
    draw_interval(c, f.chain, 0.0, f.L);
}

// Fills the band between the line and its copy shifted by `gap`. One side is walked forwards and
// the other backwards, so the ring does not cross itself. It has to come before the strokes, which
// it would otherwise cover.
void white_strip(SignCanvas& c, const Chain& chain, double gap)
{
    const std::vector<QPointF> bottom = chain_points(chain);
    const std::vector<QPointF> top = offset_polyline(bottom, gap);
    if (bottom.size() < 2 || top.size() < 2)
        return;
    QPolygonF poly;
    for (const QPointF& p : bottom)
        poly << p;
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        poly << *it;
    c.set_no_pen();
    c.set_brush(kWhite);
    c.draw_polygon(poly);
    c.set_no_brush();
}

// The first line lies on the picked points and the second to their left, so the sign is not
// centred on the drawn line.
void parallel_pair(SignCanvas& c, const Chain& chain, double L, double gap)
{
    draw_interval(c, chain, 0.0, L);
    draw_polyline_open(c, offset_polyline(chain_points(chain), gap));
}

// Calls fn(index, centre, tangent, left normal) along the fence.
template <typename Fn>
void marks(const FencePath& f, double first_mm, double spacing_mm, Fn fn)
{
    // The callback gets the uncut distance p, but its centre is cut to the end of the line.
    along(f.L, first_mm * f.k, spacing_mm * f.k, [&](long j, double p) {
        double a = 0.0;
        const QPointF c = at(f.chain, std::min(p, f.L), a);
        const QPointF t(std::cos(a), std::sin(a));
        fn(j, p, c, t, left_normal(t.x(), t.y()));
    });
}

// Leaves the painter without a pen, so whatever strokes come next must set one, as ticks does.
void discs(SignCanvas& c, const FencePath& f, double first_mm, double spacing_mm, double diameter_mm)
{
    if (diameter_mm * f.k <= kEps)
        return;
    c.set_no_pen();
    c.set_brush(f.color);
    marks(f, first_mm, spacing_mm, [&](long, double, QPointF p, QPointF, QPointF) { draw_disc(c, p, diameter_mm * f.k); });
    c.set_no_brush();
}

// Short strokes square to the line on its left, starting from_mm away from it; a non-zero start
// lets them stand on the second line of a pair.
void ticks(SignCanvas& c, const FencePath& f, double first_mm, double spacing_mm, double from_mm, double len_mm)
{
    c.set_pen(f.pen);
    c.set_no_brush();
    const double a = from_mm * f.k, b = (from_mm + len_mm) * f.k;
    marks(f, first_mm, spacing_mm, [&](long, double, QPointF p, QPointF, QPointF n) { c.draw_line(p + a * n, p + b * n); });
}

// Fixes the parameter names c, pts and ctx, which FENCE_BEGIN and the bodies rely on.
#define FENCE_DRAWER(name) void name(SignCanvas& c, const std::vector<QPointF>& pts, const LineDrawContext& ctx)
// Declares f and saves the canvas. When nothing can be drawn it restores and returns from the
// drawer itself; past it, the drawer owes one restore.
#define FENCE_BEGIN                 \
    FencePath f;                    \
    c.save();                       \
    if (!prepare_fence(pts, ctx, f)) { \
        c.restore();                \
        return;                     \
    }

// Squares of 1 mm every 6 mm, with a 0.5 mm tick on the right of the line. The marks are gathered
// first and drawn in three rounds, fills, outlines and ticks, so that no white fill can cover a
// neighbour's outline on a tight bend.
FENCE_DRAWER(draw_metal_fence_1m_plus)
{
    FENCE_BEGIN
    base_line(c, f);
    struct Mark {
        QPointF c, t, n;
    };
    std::vector<Mark> at_marks;
    marks(f, 0, 6, [&](long, double, QPointF p, QPointF t, QPointF n) { at_marks.push_back({p, t, n}); });
    const double a = 1.0 * f.k;
    auto square = [&](const Mark& m) {
        const QPointF h = a / 2 * m.t, v = a / 2 * m.n;
        return QPolygonF({m.c - h - v, m.c + h - v, m.c + h + v, m.c - h + v});
    };
    c.set_no_pen();
    c.set_brush(kWhite);
    for (const Mark& m : at_marks)
        c.draw_polygon(square(m));
    c.set_pen(f.outline);
    c.set_no_brush();
    for (const Mark& m : at_marks)
        c.draw_polygon(square(m));
    // Only flags the following lines in a recorder; on a painter it does nothing, as the drawing
    // order is enough there.
    c.begin_overlay_lines();
    c.set_pen(f.pen);
    for (const Mark& m : at_marks)
        c.draw_line(m.c - a / 2 * m.n, m.c - (a / 2 + 0.5 * f.k) * m.n);
    c.restore();
}

FENCE_DRAWER(draw_metal_fence_under_1m)
{
    FENCE_BEGIN
    base_line(c, f);
    discs(c, f, 0, 6, 1.0);
    c.restore();
}

FENCE_DRAWER(draw_metal_fence_on_foundation)
{
    FENCE_BEGIN
    const double gap = 1.2 * f.k;
    white_strip(c, f.chain, gap);
    c.set_pen(f.pen);
    c.set_no_brush();
    parallel_pair(c, f.chain, f.L, gap);
    // The middle line gets its own chain, because on bends its length differs from that of the
    // base line.
    const Chain centre = arc_segments(offset_polyline(chain_points(f.chain), gap / 2));
    const double Lc = centre.length, dash = 4.0 * f.k, step = 5.0 * f.k;
    if (step > kEps) {
        for (long i = 0;; ++i) {
            const double p = static_cast<double>(i) * step;
            if (!(p < Lc - kEps))
                break;
            const double e = std::min(p + dash, Lc);
            draw_interval(c, centre, p, e);
            // Every second dash carries a disc at its centre: at k = 1 the dashes are 0 to 4, 5 to
            // 9, 10 to 14 and 15 to 19, with discs at 7 and 17. The pen is set again afterwards
            // for the next dash.
            if (i % 2 == 1) {
                double a = 0.0;
                c.set_no_pen();
                c.set_brush(f.color);
                draw_disc(c, at(centre, (p + e) / 2, a), 1.0 * f.k);
                c.set_no_brush();
                c.set_pen(f.pen);
            }
        }
    }
    c.restore();
}

void stone_fence(SignCanvas& c, const std::vector<QPointF>& pts, const LineDrawContext& ctx, double gap_mm, bool pairs)
{
    FENCE_BEGIN
    const double gap = gap_mm * f.k;
    white_strip(c, f.chain, gap);
    c.set_pen(f.pen);
    c.set_no_brush();
    parallel_pair(c, f.chain, f.L, gap);
    marks(f, 0, 8, [&](long, double p, QPointF m, QPointF, QPointF n) {
        c.draw_line(m, m + gap * n);
        // The second bar is dropped when it would fall past the end: at k = 1 a length of 8.2 has
        // bars at 0, 0.5 and 8, but none at 8.5.
        if (!pairs || p + 0.5 * f.k > f.L + kEps)
            return;
        double a = 0.0;
        const QPointF m2 = at(f.chain, std::min(p + 0.5 * f.k, f.L), a);
        c.draw_line(m2, m2 + gap * left_normal(std::cos(a), std::sin(a)));
    });
    c.restore();
}

FENCE_DRAWER(draw_stone_rc_fence_1m_plus) { stone_fence(c, pts, ctx, 1.2, false); }
FENCE_DRAWER(draw_stone_rc_fence_under_1m) { stone_fence(c, pts, ctx, 1.0, true); }

FENCE_DRAWER(draw_wooden_fence)
{
    FENCE_BEGIN
    base_line(c, f);
    ticks(c, f, 0, 5, 0, 0.8);
    c.restore();
}

FENCE_DRAWER(draw_wooden_fence_on_foundation)
{
    FENCE_BEGIN
    const double gap = 0.8 * f.k;
    white_strip(c, f.chain, gap);
    c.set_pen(f.pen);
    c.set_no_brush();
    parallel_pair(c, f.chain, f.L, gap);
    marks(f, 0, 5, [&](long, double, QPointF m, QPointF, QPointF n) { c.draw_line(m, m + gap * n); });
    // The ticks start on the outer line, 0.8 mm out, and fall halfway between the cross bars: bars
    // at 0, 5, 10 and ticks at 2.5, 7.5.
    ticks(c, f, 2.5, 5, 0.8, 0.8);
    c.restore();
}

FENCE_DRAWER(draw_wooden_fence_capital_supports)
{
    FENCE_BEGIN
    base_line(c, f);
    discs(c, f, 0, 10, 1.0);
    // Discs at 0, 10, 20 and ticks at 2.5, 7.5, 12.5 leave two ticks between neighbouring discs.
    ticks(c, f, 2.5, 5, 0, 0.8);
    c.restore();
}

FENCE_DRAWER(draw_barbed_wire_fence)
{
    FENCE_BEGIN
    const double P = 5.0 * f.k, cross = 1.0 * f.k;
    c.set_pen(f.pen);
    c.set_no_brush();
    if (P > kEps && 3.0 * f.k > kEps) {
        marks(f, 0, 5, [&](long, double p, QPointF m, QPointF t, QPointF n) {
            c.draw_line(m - cross / 2 * t, m + cross / 2 * t);
            c.draw_line(m - cross / 2 * n, m + cross / 2 * n);
            draw_interval(c, f.chain, std::clamp(p + 1.0 * f.k, 0.0, f.L), std::clamp(p + 4.0 * f.k, 0.0, f.L));
        });
    }
    c.restore();
}

FENCE_DRAWER(draw_smooth_wire_fence)
{
    FENCE_BEGIN
    base_line(c, f);
    const double r = 0.5 * f.k, dot = 0.3 * f.k;
    marks(f, 0, 10, [&](long, double, QPointF m, QPointF, QPointF) {
        // The white disc hides the base line under the ring, so the order is line, ring, dot. Pen
        // and brush are set anew for each mark because the dot leaves them changed.
        c.set_pen(f.outline);
        c.set_brush(kWhite);
        c.draw_ellipse(m, r, r);
        c.set_no_pen();
        c.set_brush(kBlack);
        draw_disc(c, m, dot);
    });
    c.set_no_brush();
    c.restore();
}

FENCE_DRAWER(draw_wire_mesh_fence)
{
    FENCE_BEGIN
    base_line(c, f);
    const double wing = 0.8 * f.k, h = 45.0 * kPi / 180.0;
    marks(f, 0, 5, [&](long j, double, QPointF m, QPointF, QPointF n) {
        // Marks alternate sides, even ones to the left and odd ones to the right. Two wings at 45
        // degrees to the normal meet on the line as a V.
        const QPointF u = j % 2 == 0 ? n : -n;
        const double base = std::atan2(u.y(), u.x());
        for (double s : {-1.0, 1.0})
            c.draw_line(m + wing * QPointF(std::cos(base + s * h), std::sin(base + s * h)), m);
    });
    c.restore();
}

FENCE_DRAWER(draw_hedge_wattle_fence)
{
    FENCE_BEGIN
    base_line(c, f);
    const double len = 0.8 * f.k, a = 50.0 * kPi / 180.0;
    marks(f, 0, 5, [&](long, double, QPointF m, QPointF t, QPointF n) {
        // A single stroke leaning 50 degrees from the drawing direction towards the left.
        c.draw_line(m, m + len * (std::cos(a) * t + std::sin(a) * n));
    });
    c.restore();
}

// ---- Plantation strips, retaining walls, railways ---------------------------------------

void circles_row(SignCanvas& c, const std::vector<QPointF>& pts, const LineDrawContext& ctx, double spacing_mm,
                 double d_even_mm, double d_odd_mm)
{
    if (pts.size() < 2)
        return;
    c.save();
    const Chain chain = arc_segments(pts);
    const double L = chain.length, k = ctx.k;
    c.set_pen(cosmetic_pen(stroke_color(ctx, kBlack), line_pen_width_pxf(ctx, 0.2), false));
    c.set_no_brush();
    along(L, 0.0, spacing_mm * k, [&](long j, double p) {
        const double d = (j % 2 == 0 ? d_even_mm : d_odd_mm) * k;
        if (d <= kEps)
            return;
        double a = 0.0;
        draw_disc(c, at(chain, std::min(p, L), a), d);
    });
    c.restore();
}

FENCE_DRAWER(draw_bush_hedge_strip) { circles_row(c, pts, ctx, 2.5, 0.4, 0.8); }
FENCE_DRAWER(draw_tree_strip_up_to_4m) { circles_row(c, pts, ctx, 3.0, 0.8, 0.8); }
FENCE_DRAWER(draw_tree_strip_4m_plus) { circles_row(c, pts, ctx, 6.0, 2.0, 2.0); }

// A solid band 0.5 mm wide on the left of the line and filled triangles every 4 mm on its right.
// The band takes the sign's own colour, unlike the white one under the fences.
FENCE_DRAWER(draw_retaining_wall_stone)
{
    if (pts.size() < 2)
        return;
    c.save();
    const double k = ctx.k;
    const QColor color = stroke_color(ctx, kBlack);
    const QPen pen = cosmetic_pen(color, line_pen_width_pxf(ctx, 0.1), true);
    const Chain chain = arc_segments(pts);
    const double L = chain.length;
    if (L > kEps) {
        const std::vector<QPointF> top = offset_polyline(pts, 0.5 * k);
        if (top.size() >= 2) {
            QPolygonF strip;
            for (const QPointF& p : pts)
                strip << p;
            for (auto it = top.rbegin(); it != top.rend(); ++it)
                strip << *it;
            c.set_no_pen();
            c.set_brush(color);
            c.draw_polygon(strip);
        }
        c.set_pen(pen);
        c.set_no_brush();
        draw_interval(c, chain, 0.0, L);
        draw_polyline_open(c, top);
        const double h = 0.5 * k;
        if (h > kEps) {
            c.set_no_pen();
            c.set_brush(color);
            along(L, 0.0, 4.0 * k, [&](long, double p) {
                double a = 0.0;
                const QPointF m = at(chain, std::min(p, L), a);
                const QPointF t(std::cos(a), std::sin(a));
                const QPointF n = left_normal(t.x(), t.y());
                // The base is 0.5 mm long on the line and the tip lies 0.5 mm to the right.
                c.draw_polygon(QPolygonF({m - h / 2 * t, m + h / 2 * t, m - h * n}));
            });
            c.set_no_brush();
        }
    }
    c.restore();
}

// Two rails 3 mm apart, the first on the picked points, with a cross bar every 12 mm. A bar runs
// from 0.5 mm right of the line to 3.5 mm left, so it sticks out 0.5 mm past both rails.
FENCE_DRAWER(draw_railway)
{
    if (pts.size() < 2)
        return;
    c.save();
    const double k = ctx.k;
    const Chain chain = arc_segments(pts);
    const double L = chain.length, gap = 3.0 * k, ext = 0.5 * k;
    if (L > kEps) {
        c.set_pen(cosmetic_pen(stroke_color(ctx, kBlack), line_pen_width_pxf(ctx, 0.2), true));
        c.set_no_brush();
        parallel_pair(c, chain, L, gap);
        along(L, 0.0, 12.0 * k, [&](long, double p) {
            double a = 0.0;
            const QPointF m = at(chain, std::min(p, L), a);
            const QPointF n = left_normal(std::cos(a), std::sin(a));
            c.draw_line(m - ext * n, m + (gap + ext) * n);
        });
    }
    c.restore();
}

#undef FENCE_DRAWER
#undef FENCE_BEGIN

// ---- Tables ---------------------------------------------------------------------------

struct DrawerRow {
    const char* block_name;
    LineSignDrawer drawer;
    double min_period_mm;  // the shortest repeat of the pattern, for the mark budget
    QColor color;
    double width_mm;
};

const std::vector<DrawerRow>& drawer_rows()
{
    // For a dashed pipe the period is one dash and its space, 10 + 2 = 12; for a solid one it is
    // the 80 mm letter period. Two dot rows 20 mm apart and shifted by 10 count as 10.
    static const std::vector<DrawerRow> rows = {
        // utility networks
        {"водопровод наземный", draw_water_pipeline_surface, 80, kBlue, 0.2},
        {"водопровод подземный", draw_water_pipeline_underground, 12, kBlue, 0.2},
        {"теплотрасса наземная", draw_heat_tract_surface, 80, kMagenta, 0.2},
        {"теплотрасса подземная", draw_heat_tract_underground, 12, kMagenta, 0.2},
        {"канализация подземная", draw_sewer_underground, 12, kBrown, 0.2},
        {"ливневая канализация подземная", draw_storm_sewer_underground, 12, kBrown, 0.2},
        {"напорная канализация", draw_pressure_sewer_underground, 12, kBrown, 0.2},
        {"дренаж подземный", draw_drainage_underground, 12, kBrown, 0.2},
        {"газопровод наземный", draw_gas_pipeline_surface, 80, kCyan, 0.2},
        {"газопровод подземный", draw_gas_pipeline_underground, 12, kCyan, 0.2},
        {"линии связи воздушные", draw_communication_lines_aerial, 10, kGreen, 0.1},
        {"линии связи подземные", draw_communication_lines_underground, 5, kGreen, 0.1},
        {"линии связи", draw_communication_lines_aerial, 10, kGreen, 0.1},
        {"кабели высокого напряжения подземный", draw_hv_cable_underground, 6, QColor(255, 0, 0), 0.2},
        {"кабели низкого напряжения подземный", draw_lv_cable_underground, 6, QColor(255, 0, 0), 0.2},
        // fences
        {"ограды металлические высотой 1м и более", draw_metal_fence_1m_plus, 2, kBlack, 0.2},
        {"ограды металлические высотой менее 1м", draw_metal_fence_under_1m, 6, kBlack, 0.2},
        {"ограды металлические на каменном бетонном или кирпичном фундаменте", draw_metal_fence_on_foundation, 5,
         kBlack, 0.2},
        {"ограды каменные и железобетонные высотой 1м и более", draw_stone_rc_fence_1m_plus, 8, kBlack, 0.2},
        {"ограды каменные и железобетонные высотой менее 1м", draw_stone_rc_fence_under_1m, 4, kBlack, 0.2},
        {"ограды деревянные", draw_wooden_fence, 5, kBlack, 0.2},
        {"ограды деревянные на каменном бетонном или кирпичном фундаменте", draw_wooden_fence_on_foundation, 2.5,
         kBlack, 0.2},
        {"ограды деревянные с капитальными опорами", draw_wooden_fence_capital_supports, 5, kBlack, 0.2},
        {"ограждения из колючей проволоки", draw_barbed_wire_fence, 2.5, kBlack, 0.2},
        {"ограждения из гладкой проволоки", draw_smooth_wire_fence, 5, kBlack, 0.2},
        {"ограждения из проволочной сетки вольеры", draw_wire_mesh_fence, 2.5, kBlack, 0.2},
        {"изгороди легкие плетни и трельяжи", draw_hedge_wattle_fence, 5, kBlack, 0.2},
        // plantation strips, retaining walls, railways
        {"полосы кустарников и живые изгороди", draw_bush_hedge_strip, 2.5, kBlack, 0.2},
        {"полосы древесных насаждений высотой до 4м шириной до 1м", draw_tree_strip_up_to_4m, 3, kBlack, 0.2},
        {"полосы древесных насаждений высотой более 4м шириной до 1м", draw_tree_strip_4m_plus, 6, kBlack, 0.2},
        {"стенки подпорные каменные", draw_retaining_wall_stone, 4, kBlack, 0.1},
        {"железные дороги", draw_railway, 12, kBlack, 0.2},
    };
    return rows;
}

// Compares UTF-8 bytes, so case, spaces and punctuation have to match the table exactly. The row
// belongs to a static table and stays valid.
const DrawerRow* find_row(const QString& block_name)
{
    const QByteArray utf8 = block_name.toUtf8();
    for (const DrawerRow& r : drawer_rows())
        if (utf8 == r.block_name)
            return &r;
    return nullptr;
}

} // namespace

// Null means that no drawer is known for the name; draw_line_sign_polyline may still find a tile
// for it.
LineSignDrawer find_line_sign_drawer(const QString& block_name)
{
    const DrawerRow* r = find_row(block_name);
    return r ? r->drawer : nullptr;
}

// A name without a row gets black at 0.2 mm.
LineSignDefaultStyle line_sign_default_style(const QString& block_name)
{
    if (const DrawerRow* r = find_row(block_name))
        return {r->color, r->width_mm};
    return {kBlack, 0.2};
}

// The entry point for every sign. It returns false when there are fewer than two points, or
// neither a drawer nor a tile for the name; otherwise the drawing is handed on. `points` is a
// copy, so adding the extra vertex leaves the caller's list alone.
bool draw_line_sign_polyline(SignCanvas& canvas, const QString& block_name, std::vector<QPointF> points, double k,
                             bool dark, const std::optional<QPointF>& extra_vertex,
                             std::optional<LineSignOverride> style, const SceneState* state)
{
    if (extra_vertex && !points.empty())
        points.push_back(*extra_vertex);
    if (points.size() < 2)
        return false;
    const DrawerRow* row = find_row(block_name);
    if (!row) {
        // No drawer: a tile of the tiles file, in its own colours unless one is given.
        const std::optional<LineSignBlockData> tile = get_line_sign_block_data(block_name);
        if (!tile)
            return false;
        LineDrawContext ctx;
        ctx.k = k;
        ctx.state = state;
        ctx.style = style;
        draw_line_sign_tiles(canvas, *tile, points, ctx);
        return true;
    }
    // On a dark background the table's colours give way to white, while a colour set in the style,
    // such as the selection blue, wins. A width in the style is kept.
    if (dark && !(style && style->color)) {
        LineSignOverride s = style.value_or(LineSignOverride{});
        s.color = kWhite;
        style = s;
    }
    LineDrawContext ctx;
    ctx.k = k;
    ctx.state = state;
    ctx.style = style;
    // A scale far below the survey's (1:1, 1:0.1) would make millions of marks per
    // kilometre on every paint: such a sign is drawn as its base line.
    const double period = row->min_period_mm * k;
    // The budget compares the number of pattern repeats with the limit. At 1:1, k is 0.001, so a
    // 12 mm period covers 0.012 m and a line of 1000 m would need some 83,000 repeats.
    if (period > kEps) {
        const Chain chain = arc_segments(points);
        if (chain.length / period > LINE_SIGN_MAX_MARKS) {
            canvas.save();
            // The drawer is bypassed here, so colour and width come from the row, still subject to
            // the style.
            canvas.set_pen(cosmetic_pen(stroke_color(ctx, row->color), line_pen_width_pxf(ctx, row->width_mm), true));
            canvas.set_no_brush();
            draw_interval(canvas, chain, 0.0, chain.length);
            canvas.restore();
            return true;
        }
    }
    row->drawer(canvas, points, ctx);
    return true;
}
