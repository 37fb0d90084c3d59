// The canvas's own coverage blend (point labels) against the per-pixel table formula it
// stands for: every pixel of the span, nothing outside it; its image row blend (sign
// sprites) against the raster engine drawing the same pixels.
#include "canvas/pixel_blend.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <random>
#include <vector>

namespace {

TEST(CoverageBlend, RowsGiveThePerPixelSourceOverAndTouchNothingElse)
{
    struct Case {
        int from, to, room;
    };
    // Spans shorter and longer than a group of four, starting anywhere, against the end
    // of the row (room) and cut by it.
    const Case cases[] = {{0, 1, 64}, {0, 3, 64}, {0, 4, 64}, {0, 5, 64}, {1, 9, 64}, {3, 17, 64},
                          {0, 7, 7},  {2, 6, 6},  {0, 5, 6},  {5, 13, 14}, {0, 40, 40}, {0, 0, 8}};
    const QRgb colours[] = {qRgba(0, 0, 0, 255), qRgba(255, 255, 255, 255), qRgba(0, 120, 255, 255),
                            qRgba(200, 30, 90, 128), qRgba(10, 250, 40, 7)};
    std::mt19937 rng(86);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const QRgb colour : colours) {
        const CoverageColour table(colour);
        for (const Case& c : cases) {
            for (int trial = 0; trial < 20; ++trial) {
                // Premultiplied pixels; guard pixels past the room must stay as they are.
                std::vector<QRgb> row(static_cast<std::size_t>(c.room) + 8);
                for (QRgb& p : row) {
                    const int a = byte(rng);
                    p = qPremultiply(qRgba(byte(rng), byte(rng), byte(rng), a));
                }
                std::vector<uchar> cov(static_cast<std::size_t>(c.to) + 8, 0);
                for (int x = c.from; x < c.to; ++x) {
                    const int pick = byte(rng);
                    cov[static_cast<std::size_t>(x)] = pick < 60 ? 0 : pick < 120 ? 255 : static_cast<uchar>(byte(rng));
                }
                std::vector<QRgb> want = row;
                for (int x = c.from; x < c.to; ++x)
                    if (const quint32 k = cov[static_cast<std::size_t>(x)])
                        want[static_cast<std::size_t>(x)] = table.over(want[static_cast<std::size_t>(x)], k);
                blend_coverage_row(row.data(), cov.data(), c.from, c.to, c.room, table);
                for (std::size_t x = 0; x < row.size(); ++x)
                    ASSERT_EQ(row[x], want[x]) << "colour " << std::hex << colour << std::dec << " span " << c.from
                                               << ".." << c.to << " room " << c.room << " pixel " << x;
            }
        }
    }
}

// The table formula itself, against source-over in real numbers: within the two roundings
// (the premultiplied colour, the blend).
TEST(CoverageBlend, TableFormulaIsSourceOverRounded)
{
    const QRgb colours[] = {qRgba(0, 0, 0, 255), qRgba(0, 120, 255, 255), qRgba(200, 30, 90, 128)};
    const QRgb below[] = {qRgba(0, 0, 0, 0), qPremultiply(qRgba(255, 0, 0, 255)), qPremultiply(qRgba(30, 200, 90, 100))};
    for (const QRgb colour : colours)
        for (const QRgb d : below)
            for (int c = 0; c < 256; c += 15) {
                const CoverageColour table(colour);
                const QRgb got = table.over(d, static_cast<quint32>(c));
                const double sa = qAlpha(colour) / 255.0 * c / 255.0;
                auto channel = [&](int s, int dv) { return s * sa + dv * (1.0 - sa); };
                EXPECT_NEAR(qAlpha(got), 255.0 * sa + qAlpha(d) * (1.0 - sa), 1.5);
                EXPECT_NEAR(qRed(got), channel(qRed(colour), qRed(d)), 1.5) << c;
                EXPECT_NEAR(qGreen(got), channel(qGreen(colour), qGreen(d)), 1.5) << c;
                EXPECT_NEAR(qBlue(got), channel(qBlue(colour), qBlue(d)), 1.5) << c;
            }
}

// Premultiplied rows of every length about a group of four, with transparent, opaque and
// translucent pixels, over rows of every alpha: the pixels QPainter::drawImage gives for
// the same row at the same place, and the pixels past the row untouched.
TEST(ImageRowBlend, RowsGiveWhatTheRasterEngineDrawsAndTouchNothingElse)
{
    std::mt19937 rng(8686);
    std::uniform_int_distribution<int> byte(0, 255);
    auto premultiplied = [&](int transparent_in, int opaque_in) {
        const int pick = byte(rng);
        const int a = pick < transparent_in ? 0 : pick < opaque_in ? 255 : byte(rng);
        return qPremultiply(qRgba(byte(rng), byte(rng), byte(rng), a));
    };
    for (const int n : {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 31}) {
        for (int trial = 0; trial < 40; ++trial) {
            // The source is drawn at x = 3 into a row with room on both sides.
            QImage src(n, 1, QImage::Format_ARGB32_Premultiplied), engine(n + 8, 1, QImage::Format_ARGB32_Premultiplied);
            for (int x = 0; x < n; ++x)
                reinterpret_cast<QRgb*>(src.scanLine(0))[x] = premultiplied(90, 150);
            for (int x = 0; x < engine.width(); ++x)
                reinterpret_cast<QRgb*>(engine.scanLine(0))[x] = premultiplied(40, 80);
            QImage ours = engine.copy();
            {
                QPainter p(&engine);
                p.drawImage(QPoint(3, 0), src);
            }
            blend_premultiplied_row(reinterpret_cast<QRgb*>(ours.scanLine(0)) + 3,
                                    reinterpret_cast<const QRgb*>(src.constScanLine(0)), n);
            // The stored premultiplied words: pixel() would hide a rounding step.
            const QRgb* want = reinterpret_cast<const QRgb*>(engine.constScanLine(0));
            const QRgb* got = reinterpret_cast<const QRgb*>(ours.constScanLine(0));
            for (int x = 0; x < engine.width(); ++x)
                ASSERT_EQ(got[x], want[x]) << "length " << n << " trial " << trial << " pixel " << x;
        }
    }
}

} // namespace
