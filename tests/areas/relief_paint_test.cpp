// The relief passes against the plain drawing of the same records: every band filled in
// its stored order, every lower edge segment with Qt's dashed pen, nothing left out. The
// passes leave out what cannot reach the device, lay the dashes out themselves and trace a
// band the way round that Qt fills faster; the frame must stay the same, the lines pixel
// for pixel, the band fills within the rasterizer's rounding on the antialiased edge pixels
// of a band traced the other way round (one colour level over white, two over dark ground).
#include "areas/relief_capture_tool.h"
#include "areas/relief_paint_gui.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <array>
#include <random>

namespace {

constexpr double E0 = 412000.0, N0 = 6171000.0;
constexpr int kW = 640, kH = 400;

PointPtr at(double e, double n)
{
    auto p = std::make_shared<Point>();
    p->east = e;
    p->north = n;
    return p;
}

struct Site {
    std::array<std::vector<ReliefSymbolRecord>, 4> lists;
    SceneState state;
};

// Symbols over and around a 640 x 400 view at 1:1000 (1.6 px a metre): sloping and level
// edges, several lower segments, a repeated lower point, symbols across the view's edges
// and far outside it, and one lower edge longer than Qt dashes.
Site survey_site()
{
    Site s;
    std::mt19937_64 rng(61);
    std::uniform_real_distribution<double> u(-60.0, 460.0), v(-60.0, 300.0), d(-3.0, 3.0);
    for (int i = 0; i < 160; ++i) {
        const double e = E0 + u(rng), n = N0 + v(rng);
        ReliefSymbolRecord r;
        r.upper = {at(e, n), at(e + 12.0 + d(rng), n + d(rng)), at(e + 30.0, n + d(rng))};
        if (i % 3 == 0)
            r.lower = {at(e, n - 6.0), at(e + 30.0, n - 6.0)};
        else if (i % 3 == 1)
            r.lower = {at(e, n - 5.0 + d(rng)), at(e + 9.0, n - 7.0), at(e + 9.0, n - 7.0),
                       at(e + 30.0, n - 6.0 + d(rng))};
        else
            r.lower = {at(e + 30.0, n - 6.0), at(e + 14.0, n - 8.0 + d(rng)), at(e, n - 6.5)};
        const auto kind = static_cast<ReliefKind>(i % 4);
        generate_relief_hachures(kind, r, 1.0);
        s.lists[i % 4].push_back(std::move(r));
    }
    ReliefSymbolRecord far;
    far.upper = {at(E0 - 90000.0, N0 + 150.0), at(E0 + 90000.0, N0 + 151.0)};
    far.lower = {at(E0 - 90000.0, N0 + 140.0), at(E0 + 90000.0, N0 + 140.5)};
    s.lists[2].push_back(std::move(far));
    s.state.valid = true;
    s.state.min_east = E0;
    s.state.min_north = N0;
    s.state.padding = 20.0;
    s.state.width = kW;
    s.state.height = kH;
    s.state.scale = 1.6;
    return s;
}

ReliefPaintInput input_of(const Site& s, const SceneStyleOverrideMap& none)
{
    ReliefPaintInput in;
    for (int i = 0; i < 4; ++i)
        in.lists[i] = &s.lists[i];
    in.overrides = &none;
    in.apply_pen_override = [](QPen&, const SceneObjectKey&, double) {};
    in.skip = [](const QString&, int) { return false; };
    return in;
}

QPolygonF screen(const SceneState& st, const std::vector<PointPtr>& pts)
{
    QPolygonF out;
    for (const PointPtr& p : pts)
        out << st.to_screen_point(*p);
    return out;
}

const int kOrder[4] = {0, 2, 1, 3};
const char* const kPrefix[4] = {"cliff_symbol", "rock_symbol", "slope_symbol", "slope_fort_symbol"};

void plain_fills(QPainter& p, const Site& s)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(254, 254, 254));
    for (int kind : kOrder)
        for (const ReliefSymbolRecord& r : s.lists[kind]) {
            QPolygonF band = screen(s.state, r.upper);
            const QPolygonF low = screen(s.state, r.lower);
            for (int k = low.size() - 1; k >= 0; --k)
                band << low[k];
            p.drawPolygon(band, Qt::OddEvenFill);
        }
    p.restore();
}

// Per kind: the dots as the records come, then the upper edges, the lower edges and the
// hachures, each lower segment dashed from its start.
void plain_lines(QPainter& p, const Site& s)
{
    p.save();
    for (int kind : kOrder) {
        const QColor colour = relief_line_colour(QString::fromLatin1(kPrefix[kind]), false);
        std::vector<QLineF> upper, lower, strokes;
        for (const ReliefSymbolRecord& r : s.lists[kind]) {
            const QPolygonF up = screen(s.state, r.upper), low = screen(s.state, r.lower);
            for (int i = 0; i + 1 < up.size(); ++i)
                upper.emplace_back(up[i], up[i + 1]);
            for (int i = 0; i + 1 < low.size(); ++i)
                lower.emplace_back(low[i], low[i + 1]);
            for (const ReliefStroke& h : r.strokes)
                strokes.emplace_back(s.state.to_screen_coords(h.e1, h.n1), s.state.to_screen_coords(h.e2, h.n2));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(colour, 1));
            for (const ReliefCircle& c : r.circles) {
                const double px = std::max(1.0, std::abs(c.r) * s.state.scale);
                p.drawEllipse(s.state.to_screen_coords(c.e, c.n), px, px);
            }
        }
        p.setPen(QPen(colour, 2));
        p.drawLines(upper.data(), int(upper.size()));
        QPen dashed(colour, 2);
        dashed.setDashPattern({6, 4});
        p.setPen(dashed);
        for (const QLineF& l : lower)
            p.drawLine(l);
        p.setPen(QPen(colour, 1));
        p.drawLines(strokes.data(), int(strokes.size()));
    }
    p.restore();
}

template <typename F>
QImage frame(const QPointF& shift, F&& draw)
{
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(shift);
    draw(p);
    return img;
}

int max_level_difference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

int ink(const QImage& a)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != qRgb(255, 255, 255);
    return n;
}

TEST(ReliefPaint, LinesPixelForPixelAndBandsWithinOneLevelOfThePlainDrawing)
{
    const Site s = survey_site();
    const SceneStyleOverrideMap none;
    const ReliefPaintInput in = input_of(s, none);
    // Device pixels (the laid-out dashes) and a shifted painter (Qt's dashed pen).
    for (const QPointF shift : {QPointF(0, 0), QPointF(37, -23)}) {
        const QImage lines = frame(shift, [&](QPainter& p) { paint_relief_lines(p, s.state, in); });
        const QImage plain = frame(shift, [&](QPainter& p) { plain_lines(p, s); });
        EXPECT_GT(ink(plain), 20000);
        EXPECT_TRUE(lines == plain) << "shift " << shift.x() << " differs by " << max_level_difference(lines, plain);
        const QImage whole = frame(shift, [&](QPainter& p) {
            paint_relief_fills(p, s.state, in);
            paint_relief_lines(p, s.state, in);
        });
        const QImage plain_whole = frame(shift, [&](QPainter& p) {
            plain_fills(p, s);
            plain_lines(p, s);
        });
        EXPECT_LE(max_level_difference(whole, plain_whole), 1) << "shift " << shift.x();
    }
}

// The line pass draws under the device's rectangle as its own clip (Qt then writes the
// one-pixel lines straight into the image). Under a clip that is not one rectangle Qt takes
// its span path for every line, so a frame under a clip of the whole image less one corner
// pixel must show the same pixels elsewhere: with no clip of the caller's, within a narrower
// rectangle of the caller's, and with records whose overrides give thinner, cosmetic and
// dashed pens (drawn under the caller's clip alone: a thinner pen blends otherwise).
TEST(ReliefPaint, LinesUnderTheDeviceClipMatchQtsSpanPath)
{
    const Site s = survey_site();
    SceneStyleOverrideMap overrides;
    for (int i : {0, 1, 5})
        overrides.set(SceneObjectKey{QStringLiteral("cliff_symbol"), {qint64(i), QStringLiteral("upper")}}, {});
    overrides.set(SceneObjectKey{QStringLiteral("slope_fort_symbol"), {qint64(2), QStringLiteral("circle"), qint64(0)}},
                  {});
    const SceneStyleOverrideMap none;
    for (const SceneStyleOverrideMap* map : std::array<const SceneStyleOverrideMap*, 2>{&none, &overrides}) {
        ReliefPaintInput in = input_of(s, *map);
        in.apply_pen_override = [](QPen& pen, const SceneObjectKey& key, double) {
            const QString part = std::get<QString>(key.items[1]);
            const qint64 j = key.items.size() > 2 ? std::get<qint64>(key.items[2]) : 0;
            if (part == QLatin1String("stroke") && j % 3 == 0)
                pen.setWidthF(0.5);
            else if (part == QLatin1String("stroke") && j % 3 == 1)
                pen.setCosmetic(true);
            else if (part == QLatin1String("circle") || part == QLatin1String("upper"))
                pen.setDashPattern({2, 1});
        };
        for (const QRect caller : {QRect(), QRect(90, 40, 300, 250)}) {
            // Under a rectangle of the caller's own, Qt itself draws a thinner pen's lines
            // the direct way: no span path to hold them to.
            if (!caller.isNull() && !map->empty())
                continue;
            auto draw = [&](const QRegion& clip) {
                return frame({0, 0}, [&](QPainter& p) {
                    if (!clip.isEmpty())
                        p.setClipRegion(clip);
                    paint_relief_lines(p, s.state, in);
                });
            };
            const QRect whole = caller.isNull() ? QRect(0, 0, kW, kH) : caller;
            const QImage direct = draw(caller.isNull() ? QRegion() : QRegion(caller));
            QImage spans = draw(QRegion(whole) - QRegion(whole.x(), whole.y(), 1, 1));
            spans.setPixel(whole.topLeft(), direct.pixel(whole.topLeft()));
            EXPECT_GT(ink(direct), caller.isNull() ? 20000 : 4000);
            EXPECT_TRUE(direct == spans) << (map->empty() ? "plain" : "overrides") << " clip " << caller.width()
                                         << " differs by " << max_level_difference(direct, spans);
        }
    }
}

// The bands over dark ground, where a fill's edge pixels show most: two levels at most.
TEST(ReliefPaint, BandFillsOverDarkGroundWithinTwoLevels)
{
    const Site s = survey_site();
    const SceneStyleOverrideMap none;
    const ReliefPaintInput in = input_of(s, none);
    const auto dark = [](QPainter& p) { p.fillRect(QRectF(-100, -100, kW + 200, kH + 200), QColor(20, 40, 60)); };
    const QImage fills = frame({0, 0}, [&](QPainter& p) {
        dark(p);
        paint_relief_fills(p, s.state, in);
    });
    const QImage plain = frame({0, 0}, [&](QPainter& p) {
        dark(p);
        plain_fills(p, s);
    });
    EXPECT_LE(max_level_difference(fills, plain), 2);
    EXPECT_GT(ink(fills), 0);
}

} // namespace
