// Fill signs blended straight into a premultiplied image against the raster engine
// drawing the same sprites at the same places (a painter with a clip takes that path):
// pixel for pixel at every eighth-pixel phase of the anchor, for signs cut by the image's
// borders, over a background of every alpha, and into a band of rows of a larger image,
// whose other rows stay as they were.
#include "common/test_support.h"
#include "signs/block_drawing.h"
#include "signs/point_sign_sprites.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <random>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Premultiplied pixels of every alpha, transparent and opaque ones among them.
QImage background(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 rng(86);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int pick = byte(rng);
            const int a = pick < 50 ? 0 : pick < 110 ? 255 : byte(rng);
            row[x] = qPremultiply(qRgba(byte(rng), byte(rng), byte(rng), a));
        }
    }
    return img;
}

// The image's rows top .. top + rows as an image of their own, as a band is drawn.
QImage rows_of(QImage& img, int top, int rows)
{
    return QImage(img.bits() + qsizetype(top) * img.bytesPerLine(), img.width(), rows, img.bytesPerLine(),
                  img.format());
}

struct Frame {
    double px_per_metre;
    double east0, north0; // the world point at the image's top-left corner
    bool dark;

    QTransform to_device(int top = 0) const
    {
        return QTransform(px_per_metre, 0, 0, -px_per_metre, -east0 * px_per_metre, north0 * px_per_metre - top);
    }
    // The world point at a device pixel position.
    FillBlockPlacement at(const QString& block, double x, double y) const
    {
        FillBlockPlacement s;
        s.block_name = block;
        s.east = east0 + x / px_per_metre;
        s.north = north0 - y / px_per_metre;
        return s;
    }
};

// Signs drawn into `img` (the rows from `top` of the frame); through the engine when a
// clip to the whole image is set.
void draw_signs(QImage& img, const Frame& f, int top, const std::vector<FillBlockPlacement>& signs, bool engine)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (engine)
        p.setClipRect(img.rect());
    p.setTransform(f.to_device(top));
    const QRectF world(QPointF(f.east0 - 1e4, f.north0 - 1e4), QPointF(f.east0 + 1e4, f.north0 + 1e4));
    draw_fill_placements(p, signs, QStringLiteral("1000"), f.dark, world);
}

int words_differing(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            n += p[x] != q[x];
    }
    return n;
}

} // namespace

TEST(SignSpriteBlend, DirectBlendGivesTheEnginesPixelsAtEveryPhaseAndBorder)
{
    test_support::ship_sign_library();
    const QStringList blocks = {u("368_Леса_естественные_высокоствольные"), u("388_2_Деревья_отдельно_стоящие_хвойные"),
                                u("11_Реперы"), u("71_Кладбища")};
    const int w = 67, h = 45;
    // Signs of 4 to 20 pixels across; the corner lies on no pixel grid.
    const Frame frames[] = {{3.0, 7400000.37, 6172000.81, false}, {1.7, 7400000.05, 6172000.13, true},
                            {5.3, 7399999.71, 6172000.44, false}};
    for (const Frame& f : frames) {
        for (const QString& block : blocks) {
            SCOPED_TRACE(testing::Message() << f.px_per_metre << " " << block.toStdString());
            std::vector<FillBlockPlacement> signs;
            // Every phase of eighths in x and y, apart from each other inside the image.
            for (int i = 0; i < 64; ++i)
                signs.push_back(f.at(block, 8.0 + 13.0 * (i % 8) + (i % 8) / 8.0, 6.0 + 11.0 * (i / 8) + (i / 8) / 8.0));
            // Cut by every border and corner, a little and nearly wholly, and off the image.
            for (double x : {-5.6, -1.3, 0.4, w - 2.7, w - 0.2, w + 1.9})
                for (double y : {-4.9, -0.6, 0.3, h / 2.0 + 0.43, h - 1.8, h + 2.2})
                    signs.push_back(f.at(block, x, y));
            // Two signs on one place and one half a pixel off: blends over blends.
            signs.push_back(f.at(block, 30.3, 20.6));
            signs.push_back(f.at(block, 30.3, 20.6));
            signs.push_back(f.at(block, 30.8, 21.1));
            PointSignSprites::clear_cache();
            const QImage under = background(w, h);
            QImage direct = under.copy(), engine = under.copy();
            draw_signs(direct, f, 0, signs, false);
            ASSERT_GT(PointSignSprites::cached_count(), 0u); // the signs were sprites
            draw_signs(engine, f, 0, signs, true);
            ASSERT_GT(words_differing(engine, under), w * h / 20); // and they are there
            EXPECT_EQ(words_differing(direct, engine), 0);

            // A band of rows of a taller image, as the workers draw it: the band gets the
            // engine's pixels of its rows, the rows around it are untouched.
            const int top = 13, band = 17;
            QImage tall = background(w, h), tall_engine = tall.copy();
            QImage rows = rows_of(tall, top, band), rows_engine = rows_of(tall_engine, top, band);
            draw_signs(rows, f, top, signs, false);
            draw_signs(rows_engine, f, top, signs, true);
            EXPECT_EQ(words_differing(tall, tall_engine), 0);
            const QImage plain = background(w, h);
            EXPECT_EQ(words_differing(tall.copy(0, 0, w, top), plain.copy(0, 0, w, top)), 0);
            EXPECT_EQ(words_differing(tall.copy(0, top + band, w, h - top - band),
                                      plain.copy(0, top + band, w, h - top - band)),
                      0);
            // The band's own rows match the frame drawn whole.
            EXPECT_EQ(words_differing(rows.copy(), direct.copy(0, top, w, band)), 0);
        }
    }
}
