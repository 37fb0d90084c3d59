// The canvas's own 1 px antialiased lines: ink equal to the length, the same pixels
// whether the image is drawn whole or in bands, and long lines of a deep zoom.
#include "canvas/line_raster.h"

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
