#include "areas/relief_paint_gui.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Fill and line passes run cliff, slope, rock, fortified slope.
constexpr std::array<int, 4> kPassOrder{0, 2, 1, 3};
const char* const kPrefixes[4] = {"cliff_symbol", "rock_symbol", "slope_symbol", "slope_fort_symbol"};

QPolygonF screen_of(const SceneState& s, const std::vector<PointPtr>& pts)
{
    QPolygonF poly;
    poly.reserve(static_cast<int>(pts.size()));
    for (const PointPtr& p : pts)
        if (p)
            poly << s.to_screen_point(*p);
    return poly;
}

SceneObjectKey key_of(const QString& prefix, int index, const char* part, std::optional<int> j = std::nullopt)
{
    SceneObjectKey k{prefix, {qint64(index), QString::fromLatin1(part)}};
    if (j)
        k.items.emplace_back(qint64(*j));
    return k;
}

// Qt's antialiased fill keeps each pixel row's cells in a list ordered by x and looks every
// new cell up from the row's west end, so a long sloping flat edge traced eastwards costs
// the square of its length per row and one traced westwards almost nothing (a level edge
// makes no cells). The band is traced the way round that runs its flat edges westwards;
// the coverage is the same either way up to the rasterizer's rounding (a colour level or
// two on some antialiased edge pixels).
void orient_band(std::vector<QPointF>& band)
{
    double east = 0.0, west = 0.0;
    for (std::size_t i = 0; i < band.size(); ++i) {
        const QPointF& a = band[i];
        const QPointF& b = band[(i + 1) % band.size()];
        const double dx = b.x() - a.x(), dy = std::abs(b.y() - a.y());
        if (dy > 0.0)
            (dx > 0.0 ? east : west) += dx * dx / (dy + 1.0);
    }
    if (west < east)
        std::reverse(band.begin(), band.end());
}

// The plan rectangle the painter can reach: its device (and clip), widened by the widest
// plain pen and the antialiasing fringe, so that a record whose box misses it would paint
// no pixel. None where the device's extent says nothing about what shows (printers,
// pictures) or a mapping cannot be inverted.
std::optional<QRectF> reachable_plan_rect(const QPainter& painter, const SceneState& state)
{
    const QPaintDevice* d = painter.device();
    if (!d || (d->devType() != QInternal::Image && d->devType() != QInternal::Pixmap &&
               d->devType() != QInternal::Widget))
        return std::nullopt;
    bool ok = false;
    const QTransform to_logical = painter.combinedTransform().inverted(&ok);
    if (!ok)
        return std::nullopt;
    QRectF r = to_logical.mapRect(QRectF(0, 0, d->width(), d->height()).adjusted(-4, -4, 4, 4));
    if (painter.hasClipping()) {
        const QRectF clip = painter.clipBoundingRect();
        if (!clip.isEmpty())
            r &= clip;
    }
    const QTransform to_plan = state.transform().inverted(&ok);
    if (!ok)
        return std::nullopt;
    return to_plan.mapRect(r.adjusted(-4, -4, 4, 4));
}

// A record's plan box, grown point by point; `spoiled` turns NaN once a coordinate is not
// finite (x - x is 0 for every finite x).
struct PlanBox {
    double e0 = INFINITY, n0 = INFINITY, e1 = -INFINITY, n1 = -INFINITY, spoiled = 0.0;
    void add(double e, double n, double reach = 0.0)
    {
        spoiled += (e - e) + (n - n) + (reach - reach);
        e0 = e - reach < e0 ? e - reach : e0;
        e1 = e + reach > e1 ? e + reach : e1;
        n0 = n - reach < n0 ? n - reach : n0;
        n1 = n + reach > n1 ? n + reach : n1;
    }
    bool reaches(const QRectF& r) const
    {
        return spoiled != 0.0 || (e1 >= r.left() && e0 <= r.right() && n1 >= r.top() && n0 <= r.bottom());
    }
};

// Whether any part of the record can reach the rectangle; a record with a coordinate that
// is not finite is always painted. The edges are looked at first: they show most often.
bool may_reach(const ReliefSymbolRecord& r, const QRectF& plan)
{
    PlanBox box;
    for (const auto* edge : {&r.upper, &r.lower})
        for (const PointPtr& p : *edge)
            if (p)
                box.add(p->east, p->north);
    if (box.reaches(plan))
        return true;
    for (const ReliefStroke& st : r.strokes) {
        box.add(st.e1, st.n1);
        box.add(st.e2, st.n2);
    }
    for (const ReliefCircle& c : r.circles)
        box.add(c.e, c.n, std::abs(c.r));
    return box.reaches(plan);
}

using OverriddenRecords = QSet<QPair<QString, qint64>>;

// The relief records some override names, gathered once per pass.
OverriddenRecords overridden_records(const ReliefPaintInput& in)
{
    OverriddenRecords out;
    if (!in.overrides)
        return out;
    for (const auto& e : in.overrides->entries())
        if (!e.first.items.empty() && std::holds_alternative<qint64>(e.first.items[0]))
            out.insert({e.first.kind, std::get<qint64>(e.first.items[0])});
    return out;
}

// The lower edge's dash, in pen widths.
constexpr double kDashOn = 6.0, kDashOff = 4.0;
// Qt draws a dashed line of more repetitions than this solid.
constexpr double kDashRepetitionLimit = 10000.0;

QPen dashed_pen(const QColor& c, double width)
{
    QPen pen(c, width, Qt::SolidLine);
    pen.setDashPattern({kDashOn, kDashOff});
    return pen;
}

// The "on" pieces of a line dashed from its start, laid out with QLineF's own arithmetic
// as the raster engine lays out a dashed pen's pieces, so that the pieces drawn with the
// solid pen of that width give the dashed line's pixels. A point stays a point (its cap),
// a line of too many repetitions stays whole, as the engine draws them.
void add_dashes(std::vector<QLineF>& out, QLineF line, double width)
{
    double length = line.length();
    if (line.p1() == line.p2() || length / ((kDashOn + kDashOff) * width) > kDashRepetitionLimit) {
        out.push_back(line);
        return;
    }
    bool on = true;
    while (length > 0) {
        const bool draw = on;
        double dash = (on ? kDashOn : kDashOff) * width;
        QLineF piece = line;
        if (dash >= length) {
            dash = length;
            length = 0;
        } else {
            on = !on;
            length -= dash;
            piece.setLength(dash);
            line.setP1(piece.p2());
        }
        if (draw && dash > 0)
            out.push_back(piece);
    }
}

void draw_segments(QPainter& painter, const QPolygonF& poly)
{
    for (int i = 0; i + 1 < poly.size(); ++i)
        painter.drawLine(poly[i], poly[i + 1]);
}

// The lines of one kind's records without overrides, gathered for one call per pen. The
// lower edges' dash starts afresh on every segment, as a record with overrides draws it:
// laid out here as solid pieces when the painter draws in device pixels, else segments
// for the dashed pen.
struct PlainLines {
    bool pieces = true;
    std::vector<QLineF> upper, lower, strokes;
};

// The segments of an edge's picked points (missing points left out), in screen pixels.
template <typename F>
void each_segment(const SceneState& state, const std::vector<PointPtr>& pts, F&& f)
{
    std::optional<QPointF> last;
    int count = 0;
    for (const PointPtr& p : pts)
        if (p)
            ++count;
    if (count < 2)
        return;
    for (const PointPtr& p : pts) {
        if (!p)
            continue;
        const QPointF q = state.to_screen_point(*p);
        if (last)
            f(QLineF(*last, q));
        last = q;
    }
}

void gather_plain_record(PlainLines& out, const SceneState& state, const ReliefSymbolRecord& r)
{
    each_segment(state, r.upper, [&](const QLineF& l) { out.upper.push_back(l); });
    each_segment(state, r.lower, [&](const QLineF& l) {
        if (out.pieces)
            add_dashes(out.lower, l, 2.0);
        else
            out.lower.push_back(l);
    });
    for (const ReliefStroke& s : r.strokes)
        out.strokes.emplace_back(state.to_screen_coords(s.e1, s.n1), state.to_screen_coords(s.e2, s.n2));
}

void draw_plain_lines(QPainter& painter, const PlainLines& lines, const QColor& colour)
{
    painter.setPen(QPen(colour, 2, Qt::SolidLine));
    painter.drawLines(lines.upper.data(), static_cast<int>(lines.upper.size()));
    if (lines.pieces) {
        painter.drawLines(lines.lower.data(), static_cast<int>(lines.lower.size()));
    } else {
        painter.setPen(dashed_pen(colour, 2));
        for (const QLineF& l : lines.lower)
            painter.drawLine(l);
    }
    painter.setPen(QPen(colour, 1, Qt::SolidLine));
    painter.drawLines(lines.strokes.data(), static_cast<int>(lines.strokes.size()));
}

void draw_dots(QPainter& painter, const SceneState& state, const ReliefSymbolRecord& r, const QPen& thin,
               const std::function<QPen(QPen, int)>& pen_of_dot)
{
    painter.setBrush(Qt::NoBrush);
    for (std::size_t j = 0; j < r.circles.size(); ++j) {
        const ReliefCircle& c = r.circles[j];
        if (!std::isfinite(c.e) || !std::isfinite(c.n) || !std::isfinite(c.r))
            continue;
        painter.setPen(pen_of_dot(thin, int(j)));
        double px = std::abs(c.r) * state.scale;
        if (px < 1.0)
            px = 1.0; // a dot never vanishes
        painter.drawEllipse(state.to_screen_coords(c.e, c.n), px, px);
    }
}

// A record with overrides: each part with its own key's pen.
void paint_overridden_record(QPainter& painter, const SceneState& state, const ReliefPaintInput& in,
                             const QString& prefix, int index, const ReliefSymbolRecord& r, const QColor& colour)
{
    auto with_override = [&](QPen pen, const SceneObjectKey& key) {
        if (in.apply_pen_override)
            in.apply_pen_override(pen, key, state.scale);
        return pen;
    };
    const QPolygonF up = screen_of(state, r.upper), low = screen_of(state, r.lower);
    if (up.size() >= 2) {
        painter.setPen(with_override(QPen(colour, 2, Qt::SolidLine), key_of(prefix, index, "upper")));
        draw_segments(painter, up);
    }
    if (low.size() >= 2) {
        painter.setPen(with_override(dashed_pen(colour, 2), key_of(prefix, index, "lower")));
        draw_segments(painter, low);
    }
    const QPen thin(colour, 1, Qt::SolidLine);
    for (std::size_t j = 0; j < r.strokes.size(); ++j) {
        const ReliefStroke& s = r.strokes[j];
        painter.setPen(with_override(thin, key_of(prefix, index, "stroke", int(j))));
        painter.drawLine(state.to_screen_coords(s.e1, s.n1), state.to_screen_coords(s.e2, s.n2));
    }
    draw_dots(painter, state, r, thin,
              [&](QPen pen, int j) { return with_override(std::move(pen), key_of(prefix, index, "circle", j)); });
}

// Qt's raster engine writes one-pixel antialiased lines straight into a 32-bit image, with
// the same blend per pixel as its span path, only under a rectangular clip of the
// painter's own (the device's bounds alone send every pixel through the span blender, more
// than half of a hachure's cost). The device's rectangle as that clip changes no pixel: the
// clip is still the device (or the narrower clip already set), and the 2 px lines and the
// fills rasterize as before. Only for pens of unscaled width 1: under a scale, or for a
// thinner pen, the direct path scales the colour instead of the coverage, which rounds
// differently.
bool clip_to_device(QPainter& painter)
{
    const QPaintDevice* d = painter.device();
    if (!d || (d->devType() != QInternal::Image && d->devType() != QInternal::Pixmap &&
               d->devType() != QInternal::Widget))
        return false;
    const QTransform t = painter.combinedTransform();
    if (t.type() > QTransform::TxTranslate)
        return false;
    const QRectF device(0, 0, d->width(), d->height());
    painter.setClipRect(device.translated(-t.dx(), -t.dy()).adjusted(-1, -1, 1, 1), Qt::IntersectClip);
    return true;
}

// The device clip over a pass, lifted around the records with overrides (their pens may be
// thinner than a pixel).
class DeviceClip {
public:
    explicit DeviceClip(QPainter& painter) : painter_(painter) { apply(); }
    ~DeviceClip() { lift(); }
    DeviceClip(const DeviceClip&) = delete;
    DeviceClip& operator=(const DeviceClip&) = delete;
    void lift()
    {
        if (on_)
            painter_.restore();
        on_ = false;
    }
    void apply()
    {
        if (on_)
            return;
        painter_.save();
        on_ = clip_to_device(painter_);
        if (!on_)
            painter_.restore();
    }

private:
    QPainter& painter_;
    bool on_ = false;
};

// Records with overrides are never left out: an override may widen their pens.
void paint_kind_lines(QPainter& painter, const SceneState& state, const ReliefPaintInput& in, int kind,
                      const OverriddenRecords& marked, const std::optional<QRectF>& reach, DeviceClip& clip)
{
    const std::vector<ReliefSymbolRecord>* list = in.lists[kind];
    if (!list)
        return;
    const QString prefix = QString::fromLatin1(kPrefixes[kind]);
    const QColor colour = relief_line_colour(prefix, in.dark);
    const QPen thin(colour, 1, Qt::SolidLine);
    PlainLines plain;
    plain.pieces = painter.combinedTransform().type() == QTransform::TxNone;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const ReliefSymbolRecord& r = (*list)[i];
        if (marked.contains({prefix, qint64(i)})) {
            clip.lift();
            paint_overridden_record(painter, state, in, prefix, int(i), r, colour);
            clip.apply();
            continue;
        }
        if (reach && !may_reach(r, *reach))
            continue;
        gather_plain_record(plain, state, r);
        if (!r.circles.empty())
            draw_dots(painter, state, r, thin, [](QPen pen, int) { return pen; });
    }
    draw_plain_lines(painter, plain, colour);
}

} // namespace

QColor relief_line_colour(const QString& prefix, bool dark)
{
    if (prefix == QLatin1String("slope_symbol") || prefix == QLatin1String("slope_fort_symbol"))
        return dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    return QColor(139, 69, 19);
}

void paint_relief_fills(QPainter& painter, const SceneState& state, const ReliefPaintInput& in)
{
    if (!state.valid)
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(in.fill);
    const std::optional<QRectF> reach = reachable_plan_rect(painter, state);
    std::vector<QPointF> band;
    for (int kind : kPassOrder) {
        const std::vector<ReliefSymbolRecord>* list = in.lists[kind];
        if (!list)
            continue;
        const QString prefix = QString::fromLatin1(kPrefixes[kind]);
        for (std::size_t i = 0; i < list->size(); ++i) {
            try {
                if (in.skip && in.skip(prefix, int(i)))
                    continue;
                const ReliefSymbolRecord& r = (*list)[i];
                if (reach && !may_reach(r, *reach))
                    continue;
                band.clear();
                for (const PointPtr& p : r.upper)
                    if (p)
                        band.push_back(state.to_screen_point(*p));
                const std::size_t upper = band.size();
                for (auto it = r.lower.rbegin(); it != r.lower.rend(); ++it)
                    if (*it)
                        band.push_back(state.to_screen_point(**it));
                if (upper < 2 || band.size() - upper < 2)
                    continue;
                orient_band(band);
                painter.drawPolygon(band.data(), static_cast<int>(band.size()), Qt::OddEvenFill);
            } catch (...) {
                // this record alone
            }
        }
    }
    painter.restore();
}

void paint_relief_lines(QPainter& painter, const SceneState& state, const ReliefPaintInput& in)
{
    if (!state.valid)
        return;
    painter.save();
    const OverriddenRecords marked = overridden_records(in);
    const std::optional<QRectF> reach = reachable_plan_rect(painter, state);
    try {
        DeviceClip clip(painter);
        for (int kind : kPassOrder) {
            const std::vector<ReliefSymbolRecord>* list = in.lists[kind];
            if (!list)
                continue;
            paint_kind_lines(painter, state, in, kind, marked, reach, clip);
        }
    } catch (...) {
        // A failure ends the pass for the records not yet drawn.
    }
    painter.restore();
}

void paint_relief_capture_preview(QPainter& painter, const SceneState& state, const std::vector<QPointF>& upper,
                                  const std::vector<QPointF>& lower, const QColor& colour)
{
    if (!state.valid)
        return;
    QPolygonF up, low;
    for (const QPointF& p : upper)
        up << state.to_screen_coords(p.x(), p.y());
    for (const QPointF& p : lower)
        low << state.to_screen_coords(p.x(), p.y());
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 0, 0), 3));
    for (const QPointF& p : up)
        painter.drawEllipse(p, 6.0, 6.0);
    for (const QPointF& p : low)
        painter.drawEllipse(p, 6.0, 6.0);
    if (up.size() >= 2) {
        painter.setPen(QPen(colour, 2, Qt::SolidLine));
        draw_segments(painter, up);
    }
    if (low.size() >= 2) {
        painter.setPen(dashed_pen(colour, 2));
        draw_segments(painter, low);
    }
    painter.restore();
}
