// The canvas's own 1 px antialiased lines: ink equal to the length, the same pixels
// whether the image is drawn whole or in bands, and long lines of a deep zoom.
#include "canvas/line_raster.h"

#include "canvas/pixel_blend.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <random>

namespace {

double ink(const QImage& img)
{
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            sum += qAlpha(img.pixel(x, y)) / 255.0;
    return sum;
}

QImage clear(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// The stepping rule written plainly, every step of the line walked and every pixel checked
// against the image: a step at each pixel centre of the major axis inside the segment
// splits one unit between the two pixels nearest the line across it; a line shorter than a
// pixel along its major axis is one step at its midpoint weighted by its length.
void plain_line(QImage& img, int origin_y, const CoverageColour& colour, const QLineF& l)
{
    double x0 = l.x1(), y0 = l.y1(), x1 = l.x2(), y1 = l.y2();
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    auto plot = [&](int x, int frame_y, int c) {
        const int y = frame_y - origin_y;
        if (c == 0 || x < 0 || x >= img.width() || y < 0 || y >= img.height())
            return;
        QRgb& d = reinterpret_cast<QRgb*>(img.scanLine(y))[x];
        d = colour.over(d, static_cast<quint32>(c));
    };
    auto put = [&](double major, double minor, double weight) {
        if (!(std::abs(minor) < 1e9))
            return;
        const int mn = static_cast<int>(std::floor(minor));
        const int mj = static_cast<int>(major);
        const int far = static_cast<int>((minor - mn) * weight * 255.0 + 0.5);
        const int near = std::clamp(static_cast<int>(weight * 255.0 + 0.5) - far, 0, 255);
        const int far_level = std::clamp(far, 0, 255);
        if (steep) {
            plot(mn, mj, near);
            plot(mn + 1, mj, far_level);
        } else {
            plot(mj, mn, near);
            plot(mj, mn + 1, far_level);
        }
    };
    const double dx = x1 - x0;
    const double g = dx > 0.0 ? (y1 - y0) / dx : 0.0;
    const double lo = std::ceil(x0 - 0.5), hi = std::floor(x1 - 0.5);
    if (hi < lo) {
        put(std::floor((x0 + x1) / 2.0), (y0 + y1) / 2.0 - 0.5, std::min(1.0, std::max(dx, 0.0)));
        return;
    }
    for (double m = lo; m <= hi; m += 1.0)
        put(m, y0 + (m + 0.5 - x0) * g - 0.5, 1.0);
}

} // namespace

TEST(LineRaster, InkEqualsLengthAlongTheMajorAxis)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> pos(20.0, 180.0);
    for (int i = 0; i < 200; ++i) {
        const QLineF l(pos(rng), pos(rng), pos(rng), pos(rng));
        QImage img = clear(200, 200);
        raster_lines(LineRasterTarget{&img, 0}, {l}, QColor(0, 0, 0));
        // One unit of coverage per pixel step along the longer axis.
        const double major = std::max(std::abs(l.dx()), std::abs(l.dy()));
        EXPECT_NEAR(ink(img), major, 1.05) << l.x1() << "," << l.y1() << " " << l.x2() << "," << l.y2();
    }
}

TEST(LineRaster, BandsGiveTheWholePicture)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pos(-50.0, 250.0);
    std::vector<QLineF> lines;
    for (int i = 0; i < 300; ++i)
        lines.emplace_back(pos(rng), pos(rng), pos(rng), pos(rng));
    QImage whole = clear(200, 200);
    raster_lines(LineRasterTarget{&whole, 0}, lines, QColor(100, 149, 237));
    QImage banded = clear(200, 200);
    for (int top = 0; top < 200; top += 17) {
        const int bottom = std::min(200, top + 17);
        QImage band(banded.bits() + top * banded.bytesPerLine(), 200, bottom - top, banded.bytesPerLine(),
                    QImage::Format_ARGB32_Premultiplied);
        raster_lines(LineRasterTarget{&band, top}, lines, QColor(100, 149, 237));
    }
    EXPECT_EQ(whole, banded);
}

TEST(LineRaster, PainterTargetsAndFarCoordinates)
{
    QImage img = clear(50, 50);
    {
        QPainter p(&img);
        EXPECT_FALSE(line_raster_target(p));  // aliased painters keep Qt's pen
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(0, -20);
        const auto t = line_raster_target(p);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->origin_y, 20);
        p.setClipRect(QRect(0, 0, 10, 10));
        EXPECT_FALSE(line_raster_target(p));
    }
    raster_lines(LineRasterTarget{&img, 0}, {QLineF(NAN, 0, 5, 5), QLineF(0, 1e11, 5, 1e11)}, QColor(0, 0, 0));
    EXPECT_EQ(ink(img), 0.0);
    // An edge kilometres long at 10^4 px/m crosses the view: its visible part is drawn.
    raster_lines(LineRasterTarget{&img, 0}, {QLineF(-1e10, 3.5, 1e10, 3.5), QLineF(-3e9, -3e9, 3e9, 3e9)},
                 QColor(0, 0, 0));
    EXPECT_NEAR(ink(img), 100.0, 2.0);
}

// Each step along the major axis, at a pixel centre, splits one unit of coverage between
// the two pixels nearest the line across it, by the line's distance from their centres;
// pixels off the image (or off a band) are left out, the rest stay clear.
TEST(LineRaster, EachStepSplitsItsCoverageBetweenTheTwoNearestPixels)
{
    struct Case {
        QLineF line;
        int top, rows;  // the band of frame rows drawn
    };
    const Case cases[] = {
        {QLineF(3.2, 4.7, 57.9, 19.3), 0, 40},     // shallow, left to right
        {QLineF(57.9, 19.3, 3.2, 4.7), 0, 40},     // the same drawn backwards
        {QLineF(10.4, 2.1, 16.8, 38.6), 0, 40},    // steep
        {QLineF(40.5, 35.5, 2.25, 1.75), 0, 40},   // steep, ends on pixel edges, backwards
        {QLineF(-12.3, 3.9, 70.4, 30.2), 0, 40},   // past both sides of the image
        {QLineF(5.1, -20.6, 30.7, 61.2), 8, 13},   // through a band: rows 8..20 only
        {QLineF(-4.0, 7.3, 80.0, 12.1), 6, 3},     // shallow across a thin band
        {QLineF(2.6, 30.5, 60.6, 30.5), 0, 40},    // level on a row's edge
        {QLineF(20.5, 3.3, 20.5, 36.9), 0, 40},    // upright on a column's centre
    };
    const int w = 64;
    for (const Case& c : cases) {
        QImage img = clear(w, c.rows);
        raster_lines(LineRasterTarget{&img, c.top}, {c.line}, QColor(0, 0, 0));
        std::vector<int> want(static_cast<std::size_t>(w * c.rows), 0);
        const bool steep = std::abs(c.line.dy()) > std::abs(c.line.dx());
        QPointF a = c.line.p1(), b = c.line.p2();
        auto major = [&](QPointF p) { return steep ? p.y() : p.x(); };
        auto minor = [&](QPointF p) { return steep ? p.x() : p.y(); };
        if (major(a) > major(b))
            std::swap(a, b);
        for (int m = static_cast<int>(std::ceil(major(a) - 0.5)); m + 0.5 <= major(b); ++m) {
            const double t = (m + 0.5 - major(a)) / (major(b) - major(a));
            const double across = minor(a) + t * (minor(b) - minor(a)) - 0.5;  // from the centre of pixel floor()
            const int near = static_cast<int>(std::floor(across));
            const int far_level = static_cast<int>((across - near) * 255.0 + 0.5);
            for (const auto& [k, level] : {std::pair{near, 255 - far_level}, std::pair{near + 1, far_level}}) {
                const int x = steep ? k : m, y = (steep ? m : k) - c.top;
                if (x >= 0 && x < w && y >= 0 && y < c.rows)
                    want[static_cast<std::size_t>(y * w + x)] = level;
            }
        }
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(qAlpha(img.pixel(x, y)), want[static_cast<std::size_t>(y * w + x)])
                    << c.line.x1() << "," << c.line.y1() << " " << c.line.x2() << "," << c.line.y2() << " at " << x
                    << "," << y + c.top;
    }
}

// A TIN at fit view: edges of a fraction of a pixel to a few pixels, every direction, piled
// over each other, ends on pixel edges and centres, across the image's sides and through
// bands; long edges among them. Every pixel word against the plain rule's, opaque and
// translucent colours.
TEST(LineRaster, ShortAndLongLinesBlendEveryWordAsThePlainRule)
{
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> pos(-6.0, 86.0), len(0.0, 4.0), turn(0.0, 6.283185307179586);
    std::vector<QLineF> lines;
    for (int i = 0; i < 6000; ++i) {
        QPointF a(pos(rng), pos(rng));
        if (i % 7 == 0)
            a = QPointF(std::round(a.x() * 2.0) / 2.0, std::round(a.y() * 2.0) / 2.0);  // on an edge or a centre
        const double l = i % 50 == 0 ? 40.0 * len(rng) : len(rng), t = turn(rng);
        QPointF b = a + QPointF(l * std::cos(t), l * std::sin(t));
        if (i % 11 == 0)
            b.setY(a.y());  // level
        if (i % 13 == 0)
            b.setX(a.x());  // upright
        if (i % 17 == 0)
            b = QPointF(a.x() + (i % 2 ? 1.0 : -1.0) * std::abs(b.y() - a.y()), b.y());  // diagonal, |dx| = |dy|
        lines.emplace_back(a, b);
    }
    lines.emplace_back(-3000.0, 12.25, 3000.0, 70.75);
    lines.emplace_back(41.5, -2500.0, 38.5, 2500.0);
    lines.emplace_back(10.0, 10.0, 10.0, 10.0);  // no length at all
    for (const QColor& colour : {QColor(100, 149, 237), QColor(173, 216, 230, 120), QColor(0, 0, 0, 255)}) {
        const CoverageColour cov(colour.rgba());
        QImage want = clear(80, 80);
        for (const QLineF& l : lines)
            plain_line(want, 0, cov, l);
        QImage whole = clear(80, 80);
        raster_lines(LineRasterTarget{&whole, 0}, lines, colour);
        QImage banded = clear(80, 80);
        for (int top = 0; top < 80; top += 23) {
            const int bottom = std::min(80, top + 23);
            QImage band(banded.bits() + top * banded.bytesPerLine(), 80, bottom - top, banded.bytesPerLine(),
                        QImage::Format_ARGB32_Premultiplied);
            raster_lines(LineRasterTarget{&band, top}, lines, colour);
        }
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) {
                ASSERT_EQ(whole.pixel(x, y), want.pixel(x, y)) << "at " << x << "," << y << ", alpha " << colour.alpha();
                ASSERT_EQ(banded.pixel(x, y), want.pixel(x, y)) << "banded, at " << x << "," << y;
            }
    }
}
