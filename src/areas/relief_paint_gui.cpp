#include "areas/relief_paint_gui.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QSet>

#include <cmath>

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

QPen dashed_pen(const QColor& c, double width)
{
    QPen pen(c, width, Qt::SolidLine);
    pen.setDashPattern({6, 4});
    return pen;
}

void draw_segments(QPainter& painter, const QPolygonF& poly)
{
    for (int i = 0; i + 1 < poly.size(); ++i)
        painter.drawLine(poly[i], poly[i + 1]);
}

void add_segments(std::vector<QLineF>& out, const QPolygonF& poly)
{
    for (int i = 0; i + 1 < poly.size(); ++i)
        out.emplace_back(poly[i], poly[i + 1]);
}

// The lines of one kind's records without overrides, gathered for one call per pen.
struct PlainLines {
    std::vector<QLineF> upper, lower, strokes;
};

void gather_plain_record(PlainLines& out, const SceneState& state, const ReliefSymbolRecord& r)
{
    const QPolygonF up = screen_of(state, r.upper), low = screen_of(state, r.lower);
    if (up.size() >= 2)
        add_segments(out.upper, up);
    if (low.size() >= 2)
        add_segments(out.lower, low);
    for (const ReliefStroke& s : r.strokes)
        out.strokes.emplace_back(state.to_screen_coords(s.e1, s.n1), state.to_screen_coords(s.e2, s.n2));
}

void draw_plain_lines(QPainter& painter, const PlainLines& lines, const QColor& colour)
{
    painter.setPen(QPen(colour, 2, Qt::SolidLine));
    painter.drawLines(lines.upper.data(), static_cast<int>(lines.upper.size()));
    painter.setPen(dashed_pen(colour, 2));
    painter.drawLines(lines.lower.data(), static_cast<int>(lines.lower.size()));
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

void paint_kind_lines(QPainter& painter, const SceneState& state, const ReliefPaintInput& in, int kind,
                      const OverriddenRecords& marked)
{
    const std::vector<ReliefSymbolRecord>* list = in.lists[kind];
    if (!list)
        return;
    const QString prefix = QString::fromLatin1(kPrefixes[kind]);
    const QColor colour = relief_line_colour(prefix, in.dark);
    const QPen thin(colour, 1, Qt::SolidLine);
    PlainLines plain;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const ReliefSymbolRecord& r = (*list)[i];
        if (marked.contains({prefix, qint64(i)})) {
            paint_overridden_record(painter, state, in, prefix, int(i), r, colour);
            continue;
        }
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
                QPolygonF band = screen_of(state, r.upper);
                const QPolygonF low = screen_of(state, r.lower);
                if (band.size() < 2 || low.size() < 2)
                    continue;
                for (int k = low.size() - 1; k >= 0; --k)
                    band << low[k];
                painter.drawPolygon(band, Qt::OddEvenFill);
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
    try {
        for (int kind : kPassOrder) {
            const std::vector<ReliefSymbolRecord>* list = in.lists[kind];
            if (!list)
                continue;
            paint_kind_lines(painter, state, in, kind, marked);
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
