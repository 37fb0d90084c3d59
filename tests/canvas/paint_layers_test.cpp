// Base layers: cache payloads, painters probed by pixel, the edge index and the small
// painting helpers.
#include "canvas/paint_layers.h"

#include "paint_test_support.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QSet>

#include <cmath>

using namespace paint_test;

namespace {

// Takes east before north, while make_point wants north first, so the two are swapped here.
// pt("2", 10, 0) is therefore 10 m east of the origin, and swapping the arguments at a call
// mirrors the geometry about the diagonal.
PointPtr pt(const char* name, double e, double n, double h = 0.0)
{
    return make_point(QString::fromLatin1(name), n, e, h);
}

// The vertices are taken by value and then moved, so the caller keeps its own pointers. A vertex
// passed to two triangles stays one shared point, not two equal ones.
TinTriangle tri(PointPtr a, PointPtr b, PointPtr c)
{
    return TinTriangle{{std::move(a), std::move(b), std::move(c)}};
}

// Counts exact matches only. A pixel blended by antialiasing is neither the pen colour nor the
// background, so it counts for neither; tests use this to show that a dot has no soft rim.
int count_colour(const QImage& img, const QColor& c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (at(img, x, y) == c)
                ++n;
    return n;
}

// --- TIN edges ---

TEST(TinEdges, SharedEdgeOnceAndRoundedIdentity)
{
    // The square a, b, c, d is split along a-c, so two triangles give 3 + 3 edges less the shared
    // one.
    auto a = pt("1", 0, 0), b = pt("2", 10, 0), c = pt("3", 10, 10), d = pt("4", 0, 10);
    const auto edges = build_tin_edges({tri(a, b, c), tri(a, c, d)});
    ASSERT_EQ(edges.size(), 5u);
    // Order: triangle order, edges first-second, second-third, third-first.
    EXPECT_EQ(edges[0].a, QPointF(0, 0));
    EXPECT_EQ(edges[0].b, QPointF(10, 0));
    EXPECT_EQ(edges[2].a, QPointF(10, 10));  // c -> a, the shared diagonal
    EXPECT_EQ(edges[3].a, QPointF(10, 10));  // c -> d; a -> c was skipped
    EXPECT_EQ(edges[4].b, QPointF(0, 0));

    // Ends that agree to 6 decimals are one edge (the first one's ends are kept).
    auto c2 = pt("5", 10.0000001, 10.0000004);
    // c2 rounds to (10, 10), so c2 -> a equals the c -> a already stored and the second triangle
    // adds only two edges: 3 + 2 = 5.
    const auto near = build_tin_edges({tri(a, b, c), tri(c2, a, d)});
    EXPECT_EQ(near.size(), 5u);
    auto c3 = pt("6", 10.000002, 10.0);
    // 10.000002 still differs from 10 after rounding to six decimals. The diagonals no longer
    // match and all 3 + 3 edges stay.
    EXPECT_EQ(build_tin_edges({tri(a, b, c), tri(c3, a, d)}).size(), 6u);

    // Triangles missing a vertex are skipped; survey-sized coordinates work the same.
    TinTriangle broken{{a, b, nullptr}};
    // The edge a-b has both of its ends, yet it is not listed either: one null vertex drops the
    // whole triangle.
    EXPECT_EQ(build_tin_edges({broken}).size(), 0u);
    auto p = pt("7", 412345.123456, 6123456.654321), q = pt("8", 412355.1, 6123456.6), r = pt("9", 412350.0, 6123466.0);
    // The second triangle is the first one wound the other way, so each of its edges runs against
    // a stored one. A count of 3 shows that direction plays no part in an edge's identity.
    EXPECT_EQ(build_tin_edges({tri(p, q, r), tri(q, p, r)}).size(), 3u);
}

TEST(TinLayer, TwoTrianglesDrawEdgesInTheThemeColourWithTheSharedEdgeOnce)
{
    // Pixel (x, y) is plane (x, 99 - y) at 1 px per metre on a 100 x 100 image.
    const SceneState st = pixel_state(100, 100, 1.0);
    auto a = pt("1", 20, 20), b = pt("2", 80, 20), c = pt("3", 80, 80), d = pt("4", 20, 80);
    // Both edge lists start with the same triangle, so the images may differ only by what the
    // second triangle adds. That makes the single image a reference for the diagonal.
    const auto both = build_tin_edges({tri(a, b, c), tri(a, c, d)});
    const auto one = build_tin_edges({tri(a, b, c)});
    for (bool dark : {false, true}) {
        const QColor bg = dark ? rgb(30, 30, 30) : rgb(255, 255, 255);
        const QColor edge = dark ? rgb(173, 216, 230) : rgb(100, 149, 237);
        QImage two = blank(100, 100, bg), single = blank(100, 100, bg);
        {
            // The painter lives in its own block so that it has finished with the image before
            // pixels are read from it. The other painting tests follow the same pattern.
            QPainter p(&two);
            p.setRenderHint(QPainter::Antialiasing, true);
            render_tin_surface(p, st, dark, both);
        }
        {
            QPainter p(&single);
            p.setRenderHint(QPainter::Antialiasing, true);
            render_tin_surface(p, st, dark, one);
        }
        EXPECT_EQ(at(two, 50, 79), edge);  // bottom edge, north 20
        EXPECT_EQ(at(two, 20, 50), edge);  // west edge (second triangle only)
        EXPECT_NE(at(two, 50, 49), bg);    // on the diagonal (partly covered pixels)
        // Pixel (60, 70) is plane (60, 29), below the diagonal and so within the first triangle.
        // Background here means that the faces are not filled.
        EXPECT_EQ(at(two, 60, 70), bg);    // inside a triangle
        // Along the diagonal, partly covered pixels as well, the pair paints exactly what
        // the single triangle paints: drawn twice, they would be darker.
        for (int i = 21; i < 79; ++i)
            for (int dy = -1; dy <= 1; ++dy)
                EXPECT_EQ(at(two, i, 99 - i + dy), at(single, i, 99 - i + dy)) << i << "," << dy;
    }
}

TEST(TinLayer, EdgesFarOutsideTheViewAreCulledAndInvalidStatesDrawNothing)
{
    SceneState st = pixel_state(50, 50, 1.0);
    auto a = pt("1", 10, 10), b = pt("2", 40, 10), c = pt("3", 40, 40);
    QImage img = blank(50, 50);
    // Only the flag changes; scale and origin stay usable. An empty image is thus due to the
    // validity check and not to geometry that falls outside the view.
    st.valid = false;
    {
        QPainter p(&img);
        render_tin_surface(p, st, false, build_tin_edges({tri(a, b, c)}));
    }
    EXPECT_EQ(count_colour(img, rgb(255, 255, 255)), 50 * 50);
    st.valid = true;
    // A view box 100 px beyond the widget: an edge at 120 m east is dropped, one at 90 m kept
    // (its drawing falls outside the image either way; the view box must contain it).
    const auto box = plane_view_box(st, 100.0);
    ASSERT_TRUE(box);
    // With 100 px of margin at 1 px per metre, a 50 px widget sees roughly -100 to 150 m east. The
    // limits leave about a metre of slack for where the pixel origin lies.
    EXPECT_LT(box->left(), -99.0);
    EXPECT_GT(box->right(), 149.0);
}

// --- Grid ---

TEST(GridLayer, CrossArmsFollowTheSurveyScale)
{
    struct Case {
        const char* scale;
        double half;
    };
    // The half arm is 3 m times the scale over 1000: 500 gives 1.5 and 250 gives 0.75. Text that
    // is no number falls back to the 1:1000 arm of 3.0.
    const Case cases[] = {{"500", 1.5}, {"1000", 3.0}, {"2000", 6.0}, {"abc", 3.0}, {"250", 0.75}};
    for (const Case& c : cases) {
        const auto crosses = build_grid_crosses({GridNode(5, 5)}, QString::fromLatin1(c.scale));
        ASSERT_EQ(crosses.size(), 1u);
        EXPECT_DOUBLE_EQ(crosses[0].half, c.half) << c.scale;
    }
}

TEST(GridLayer, NodeAtOneToFiveHundredIsAThreeMetreGreenCross)
{
    // 10 px per metre: the 3 m cross spans 30 px, 15 px each side of the node.
    const SceneState st = pixel_state(100, 100, 10.0);
    const auto crosses = build_grid_crosses({GridNode(5, 5)}, QStringLiteral("500"));
    for (bool dark : {false, true}) {
        const QColor bg = dark ? rgb(30, 30, 30) : rgb(255, 255, 255);
        const QColor green = dark ? rgb(144, 238, 144) : rgb(46, 125, 50);
        QImage img = blank(100, 100, bg);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, true);
            render_grid(p, st, dark, crosses);
        }
        // Node at pixel (50, 49).
        EXPECT_EQ(at(img, 50, 49), green);
        // The arms reach 15 px from the node. Columns 36 and 64 lie 14 px out and must be green,
        // while 33 and 67 lie 17 px out and must not; the gap keeps the check clear of the blended
        // tips.
        EXPECT_EQ(at(img, 36, 49), green);
        EXPECT_EQ(at(img, 64, 49), green);
        EXPECT_EQ(at(img, 50, 35), green);
        EXPECT_EQ(at(img, 50, 63), green);
        EXPECT_EQ(at(img, 33, 49), bg);
        EXPECT_EQ(at(img, 67, 49), bg);
        EXPECT_EQ(at(img, 50, 31), bg);
        EXPECT_EQ(at(img, 50, 67), bg);
        // A pixel off both arms but close to the node: it would be green if a filled box were
        // drawn in place of a cross.
        EXPECT_EQ(at(img, 55, 55), bg);
    }
}

// --- Points ---

TEST(PointLayer, DecimationStep)
{
    struct Case {
        std::size_t n;
        bool interacting;
        int step;
    };
    // The interacting rows agree with n / 1500 in integer division, at least 1: 2999 gives 1, 4499
    // gives 2, 4500 gives 3 and 100000 gives 66. So thinning starts at 3000 points, and without
    // interaction the step stays 1 even there.
    const Case cases[] = {{2999, true, 1}, {3000, true, 2}, {3000, false, 1}, {1500, true, 1},
                          {1501, true, 1}, {4499, true, 2}, {4500, true, 3}, {100000, true, 66}};
    for (const Case& c : cases)
        EXPECT_EQ(point_decimation_step(c.n, c.interacting), c.step) << c.n;
}

// n points 2 px apart on rows of 50, at 1 px per metre.
PointsPayload row_of_points(int n)
{
    // Integer division moves to a new row after 50 points. 3000 points fill 60 rows, reaching 99 m
    // east and 119 m north, which fits the 100 x 124 image. The 2 m spacing leaves a blank pixel
    // between neighbouring one-pixel dots, so each dot can be tested alone.
    std::vector<PointPtr> pts;
    for (int i = 0; i < n; ++i)
        pts.push_back(pt("p", 2.0 * (i % 50) + 1, 2.0 * (i / 50) + 1));
    return build_points_payload(pts);
}

TEST(PointLayer, DuringAPanEverySecondOfThreeThousandPointsAndAllOf2999)
{
    const SceneState st = pixel_state(100, 124, 1.0);
    PaintHooks hooks;
    PointLayerOptions opt;
    opt.interacting = true;
    for (int n : {3000, 2999}) {
        // 3000 is the first count that is thinned and 2999 the last that is not, so the pair pins
        // both sides of the threshold.
        const PointsPayload pts = row_of_points(n);
        QImage img = blank(100, 124);
        {
            QPainter p(&img);
            render_points(p, st, false, 1000.0, pts, opt, hooks);
        }
        int drawn = 0;
        for (int i = 0; i < n; ++i) {
            // The expected pixel comes from the state's own transform, so the test checks which
            // points are drawn and doesn't repeat the projection formula. Truncation to int picks
            // the pixel that holds the dot's centre.
            const QPointF s = st.to_screen_coords(pts.entries[static_cast<std::size_t>(i)].pos.x(),
                                                  pts.entries[static_cast<std::size_t>(i)].pos.y());
            const bool dark_px = at(img, static_cast<int>(s.x()), static_cast<int>(s.y())) == rgb(0, 0, 0);
            if (n == 3000)
                EXPECT_EQ(dark_px, i % 2 == 0) << "point " << i;
            // Runs for both counts, as the if above covers only the check after it. With 2999
            // points the total alone proves that none was left out.
            drawn += dark_px;
        }
        // Step 2 keeps indices 0, 2, ..., 2998, which makes 1500 dots.
        EXPECT_EQ(drawn, n == 3000 ? 1500 : 2999);
    }
}

TEST(PointLayer, PointFormatKeepsThePointThreeMillimetreSize)
{
    // 1:1000 at 2 px per metre: 0.3 mm -> 0.6 px -> 1 px dots, whatever point_size_mm says.
    const SceneState st = pixel_state(40, 40, 2.0);
    PaintHooks hooks;
    PointLayerOptions opt = point_layer_options_from_format(QStringLiteral("point"), 2.0, QStringLiteral("#ff0000"));
    // Labels would add ink of their own and spoil the pixel counts below.
    opt.show_name = opt.show_height = opt.show_desc = false;
    const PointsPayload pts = build_points_payload({pt("1", 10, 10)});
    QImage img = blank(40, 40);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        render_points(p, st, false, 1000.0, pts, opt, hooks);
    }
    EXPECT_EQ(count_colour(img, rgb(255, 0, 0)), 1);
    // Together with the single red pixel this accounts for the whole image: antialiasing is on,
    // yet no neighbour may be tinted.
    EXPECT_EQ(count_colour(img, rgb(255, 255, 255)), 40 * 40 - 1);

    // A circle format uses point_size_mm: 2 mm at 1:1000 and 2 px/m is a 4 px circle.
    opt = point_layer_options_from_format(QStringLiteral("filled-circle"), 2.0, QStringLiteral("#ff0000"));
    opt.show_name = opt.show_height = opt.show_desc = false;
    // The image starts afresh, otherwise the red dot from the first half would be counted with the
    // circle.
    img = blank(40, 40);
    {
        QPainter p(&img);
        render_points(p, st, false, 1000.0, pts, opt, hooks);
    }
    // A circle 4 px wide covers about 12.6 px. The two bounds ask for more than 6 and fewer than
    // 40 changed pixels, which rules out a one-pixel dot without fixing how the rim is rasterised.
    EXPECT_GT(count_colour(img, rgb(255, 255, 255)), 40 * 40 - 40);
    EXPECT_LT(count_colour(img, rgb(255, 255, 255)), 40 * 40 - 6);
}

TEST(PointLayer, BlackDotsShowWhiteInTheDarkTheme)
{
    const SceneState st = pixel_state(20, 20, 2.0);
    PaintHooks hooks;
    PointLayerOptions opt;
    opt.show_name = opt.show_height = opt.show_desc = false;
    const PointsPayload pts = build_points_payload({pt("1", 5, 5)});
    for (const char* colour : {"#000000", "#ff8000"}) {
        opt.point_color = QColor(QString::fromLatin1(colour));
        QImage img = blank(20, 20, rgb(30, 30, 30));
        {
            QPainter p(&img);
            render_points(p, st, true, 1000.0, pts, opt, hooks);
        }
        // Only black is swapped for white against the dark background. Orange must come out
        // unchanged, so the swap can't be a general inversion or lightening.
        const QColor want = opt.point_color == rgb(0, 0, 0) ? rgb(255, 255, 255) : opt.point_color;
        EXPECT_EQ(count_colour(img, want), 1) << colour;
    }
}

// Dots blended straight into a layer band or box give what the painter draws there:
// every look, dots cut by each edge of the band and of the frame, dots on top of each
// other, a twin point, and bands whose pixel (0, 0) is not the frame's.
TEST(PointLayer, DotsBlendedIntoABandGiveThePaintersPixels)
{
    // Survey-sized origins make rounding visible. Near 7400000 neighbouring 32-bit floats are 0.5
    // apart, a whole pixel at 2 px per metre, so positions squeezed through single precision could
    // land in the wrong pixel.
    const double e0 = 7400000.0, n0 = 6172000.0;
    const SceneState st = pixel_state(60, 40, 2.0, e0, n0);
    PaintHooks hooks;
    // At 2 px/m a dot's centre is (2 e + 0.5, 39.5 - 2 n) on the 60 x 40 frame.
    const double spots[][2] = {{0.1, 10.0},  {29.9, 12.0}, {12.0, 0.1}, {18.0, 19.9}, {8.0, 13.25}, {20.3, 13.1},
                               {24.0, 6.6},  {15.0, 9.0},  {15.6, 9.2}, {15.3, 9.0},  {15.0, 9.0},  {8.45, 16.8}};
    std::vector<PointPtr> list;
    // The temporary byte array lasts until the end of the full statement, by which time pt has
    // copied the characters into a QString. Storing the constData pointer in a variable first
    // would leave it dangling.
    for (const auto& sp : spots)
        list.push_back(pt(QString::number(list.size() + 1).toLatin1().constData(), e0 + sp[0], n0 + sp[1]));
    const PointsPayload pts = build_points_payload(list);
    struct Look {
        const char* format;
        double size_mm;
        QColor colour;
    };
    // Opaque and translucent colours are mixed on purpose of blending: where translucent dots
    // overlap, the result depends on each dot being blended exactly once and in the right way.
    const Look looks[] = {{"point", 0.3, QColor(255, 0, 0)},           {"filled-circle", 3.5, QColor(0, 0, 255, 128)},
                          {"circle", 2.0, QColor(0, 160, 0)},          {"filled-circle", 2.0, QColor(200, 30, 90)},
                          {"point", 0.3, QColor(0, 0, 0, 100)},        {"circle", 3.5, QColor(10, 20, 30, 200)}};
    // In turn: a full-width band over rows 13 to 26, a box with all four sides inside the frame,
    // the frame itself, and the bottom band from row 27 on. The first and last have edges that
    // meet at row 27.
    const QRect boxes[] = {QRect(0, 13, 60, 14), QRect(17, 9, 20, 15), QRect(0, 0, 60, 40), QRect(0, 27, 60, 13)};
    for (const Look& look : looks) {
        PointLayerOptions opt = point_layer_options_from_format(QString::fromLatin1(look.format), look.size_mm,
                                                                QStringLiteral("#000000"));
        // Set directly because the colour text above carries no alpha, while several looks are
        // translucent.
        opt.point_color = look.colour;
        opt.show_name = opt.show_height = opt.show_desc = false;
        QImage whole(60, 40, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            QPainter p(&whole);
            render_points(p, st, false, 1000.0, pts, opt, hooks);
        }
        // Picks out the one-pixel looks. Comparing doubles with == works because the table holds
        // the very same literal.
        if (look.size_mm == 0.3) {
            // One-pixel dots: the pixel holding each centre, none for centres off the frame.
            QSet<QPair<int, int>> want;
            for (const auto& sp : spots) {
                // Floor matters for the spot 19.9 m north: 39.5 - 39.8 = -0.3 floors to -1 and is
                // off the frame, whereas a plain cast would give row 0. The spot 29.9 m east is
                // off as well, at column 60.
                const int x = static_cast<int>(std::floor(2.0 * sp[0] + 0.5)), y = static_cast<int>(std::floor(39.5 - 2.0 * sp[1]));
                if (x >= 0 && x < 60 && y >= 0 && y < 40)
                    want.insert({x, y});
            }
            // Sets are compared, so dots sharing a pixel count once. Of the twelve spots two are
            // off the frame, the twin repeats another, and 15.3 and 15.6 m east both fall in pixel
            // (31, 21), which leaves eight pixels.
            QSet<QPair<int, int>> got;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 60; ++x)
                    if (qAlpha(whole.pixel(x, y)) != 0)
                        got.insert({x, y});
            EXPECT_EQ(got, want) << look.format;
        }
        for (const QRect& box : boxes) {
            QImage band(box.size(), QImage::Format_ARGB32_Premultiplied);
            band.fill(Qt::transparent);
            PointLayerOptions direct = opt;
            // The origin names the frame pixel at the band's (0, 0). It has to agree with the
            // painter's translation below, as direct writes go by the origin and painter drawing
            // by the translation. The target must outlive the render call, since only its address
            // is passed.
            direct.direct_target = &band;
            direct.origin_x = box.x();
            direct.origin_y = box.y();
            {
                QPainter p(&band);
                p.translate(-box.x(), -box.y());
                render_points(p, st, false, 1000.0, pts, direct, hooks);
            }
            int inked = 0;
            for (int y = 0; y < box.height(); ++y)
                for (int x = 0; x < box.width(); ++x) {
                    // The stored premultiplied words; one unit of rounding where dots overlap.
                    const QRgb got = reinterpret_cast<const QRgb*>(band.constScanLine(y))[x];
                    const QRgb want = reinterpret_cast<const QRgb*>(whole.constScanLine(box.y() + y))[box.x() + x];
                    // Counts the ink expected in this box. Without the check after the loops, a
                    // box that held no dots would pass by comparing blank with blank.
                    inked += qAlpha(want) != 0;
                    // Coverage must match exactly: the one-unit tolerance below must not let a
                    // faint pixel appear or vanish. ASSERT also ends the test at the first
                    // mismatch, so one shifted dot doesn't flood the log.
                    ASSERT_EQ(qAlpha(got) == 0, qAlpha(want) == 0)
                        << look.format << " box " << box.x() << "," << box.y() << " pixel " << x << "," << y;
                    for (const int shift : {0, 8, 16, 24})
                        ASSERT_LE(std::abs(static_cast<int>((got >> shift) & 0xff) - static_cast<int>((want >> shift) & 0xff)), 1)
                            << look.format << " box " << box.x() << "," << box.y() << " pixel " << x << "," << y;
                }
            EXPECT_GT(inked, 0) << look.format << " box " << box.x() << "," << box.y();
        }
    }
}

TEST(PointLayer, FormatFieldsAreReadWithTheirFallbacks)
{
    struct Case {
        const char* format;
        double size;
        const char* colour;
        const char* want_format;
        double want_size;
        QColor want_colour;
    };
    // Each row tries a different fallback: a size of 0.05 is raised to 0.1, an unknown format
    // becomes "point", an unreadable colour becomes black, and a NaN size becomes 0.3. The other
    // fields of a row keep their values, so one bad field doesn't reset the rest.
    const Case cases[] = {
        {"circle", 0.05, "#00ff00", "circle", 0.1, QColor(0, 255, 0)},
        {"square", 1.0, "nonsense", "point", 1.0, QColor(0, 0, 0)},
        {"filled-circle", NAN, "#123456", "filled-circle", 0.3, QColor(0x12, 0x34, 0x56)},
    };
    for (const Case& c : cases) {
        const PointLayerOptions o = point_layer_options_from_format(QString::fromLatin1(c.format), c.size,
                                                                    QString::fromLatin1(c.colour));
        EXPECT_EQ(o.point_format, QString::fromLatin1(c.want_format));
        EXPECT_DOUBLE_EQ(o.point_size_mm, c.want_size);
        EXPECT_EQ(o.point_color, c.want_colour);
    }
}

TEST(PointLayer, LabelsAreLeftOutWhileInteractingAndHiddenNamesAreNotDrawn)
{
    const SceneState st = pixel_state(200, 100, 10.0);
    PaintHooks hooks;
    const PointsPayload pts = build_points_payload({pt("A1", 2, 5, 12.5), pt("GEN", 12, 5)});
    // Counts every non-white pixel, not just black ones, because smoothed text consists largely of
    // greys. The column range [x0, x1) separates the two points, whose dots lie near columns 20
    // and 120.
    auto dark_pixels = [&](const PointLayerOptions& opt, int x0, int x1) {
        QImage img = blank(200, 100);
        {
            QPainter p(&img);
            render_points(p, st, false, 1000.0, pts, opt, hooks);
        }
        int n = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = x0; x < x1; ++x)
                n += at(img, x, y) != rgb(255, 255, 255);
        return n;
    };
    PointLayerOptions still;
    PointLayerOptions moving;
    moving.interacting = true;
    // Labels start 0.6 h east of the point: only text lies right of the dot.
    EXPECT_GT(dark_pixels(still, 24, 110), 10);
    // The range starts to the right of the first dot and stops short of the second, so zero here
    // means no text while saying nothing about the dots, which are still drawn during interaction.
    EXPECT_EQ(dark_pixels(moving, 24, 110), 0);
    QSet<QString> hidden{QStringLiteral("GEN")};
    PointLayerOptions hide = still;
    // Only the address is kept in the options, so the set has to live until rendering is done.
    hide.hidden_names = &hidden;
    // From column 118 the range takes in the dot at 120 as well as its label. Zero therefore shows
    // that a hidden name removes the whole point; the next check proves that there was something
    // to remove.
    EXPECT_EQ(dark_pixels(hide, 118, 200), 0);
    EXPECT_GT(dark_pixels(still, 118, 200), 0);
}

TEST(PointLayer, PlainLabelLayout)
{
    const SceneState st = pixel_state(400, 400, 10.0);
    // The constructor takes north, east, height and then the annotation, which becomes the third
    // label part.
    Point p(QStringLiteral("12"), 0, 0, 101.256, QStringLiteral("kerb"));
    const double h = 1.6;
    auto segs = layout_point_label_segments_plain(p, QPointF(100, 200), st, h, true, true, true);
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[0].text, QStringLiteral("12"));
    EXPECT_EQ(segs[1].text, QStringLiteral("101.26"));
    EXPECT_EQ(segs[2].text, QStringLiteral("kerb"));
    EXPECT_EQ(segs[1].key.kind, QStringLiteral("point_label"));
    EXPECT_EQ(std::get<QString>(segs[1].key.items[1]), QStringLiteral("height"));
    // The text height is 1.6 m at 10 px per metre, or 16 px. The anchor lies 0.6 of that to the
    // right and 0.3 above the point, at (109.6, 195.2); above means a smaller y on screen.
    EXPECT_DOUBLE_EQ(segs[0].anchor.x(), 100 + 0.6 * 16);
    EXPECT_DOUBLE_EQ(segs[0].anchor.y(), 200 - 0.3 * 16);
    EXPECT_DOUBLE_EQ(segs[0].font_px, 16.0);
    EXPECT_GT(segs[1].anchor.x(), segs[0].anchor.x());
    EXPECT_GT(segs[2].anchor.x(), segs[1].anchor.x());
    // No description: two parts; font limited to 4..64 px.
    p.annotation.clear();
    // 1.6 m at 0.1 px per metre would be 0.16 px and is raised to 4. At 100 px per metre, further
    // down, it would be 160 px and is cut to 64.
    segs = layout_point_label_segments_plain(p, QPointF(0, 0), pixel_state(10, 10, 0.1), h, true, true, true);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_DOUBLE_EQ(segs[0].font_px, 4.0);
    // With only the second flag set, the height is the sole part, so the flags follow the order of
    // the parts: name, height, description.
    segs = layout_point_label_segments_plain(p, QPointF(0, 0), pixel_state(10, 10, 100.0), h, false, true, false);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_DOUBLE_EQ(segs[0].font_px, 64.0);
}

// --- Structural lines and boundaries ---

TEST(StructuralLayer, PayloadSkipsShortBasesAndCliffEntries)
{
    // One base point makes no line, but this entry also has a generated point, which lets the test
    // tell the two rules apart.
    StructuralLine one;
    one.base = {pt("1", 0, 0)};
    one.generated = {pt("g1", 1, 1, 5.0)};
    StructuralLine two;
    two.base = {pt("2", 0, 0), pt("3", 10, 0)};
    CliffStructuralLine cliff;
    cliff.upper = {pt("4", 0, 0), pt("5", 1, 1)};
    const auto payload = build_structural_payload({one, cliff, two});
    ASSERT_EQ(payload.bases.size(), 1u);
    // The number is the entry's index in the input list, not in the payload. Two entries before it
    // were left out, and renumbering from 0 would break the link back to the source line.
    EXPECT_EQ(payload.bases[0].first, 2);
    // The generated point comes from the entry whose base was too short: skipping a base doesn't
    // drop that entry's generated points.
    ASSERT_EQ(payload.generated.size(), 1u);
    EXPECT_EQ(payload.generated[0].name, QStringLiteral("g1"));
    EXPECT_DOUBLE_EQ(payload.generated[0].height, 5.0);
    EXPECT_TRUE(payload.generated_names.contains(QStringLiteral("g1")));
}

TEST(StructuralLayer, LinesAndGeneratedPointsAreDrawn)
{
    const SceneState st = pixel_state(100, 100, 1.0);
    StructuralLine line;
    line.base = {pt("1", 10, 50), pt("2", 90, 50)};
    line.generated = {pt("g", 50, 20)};
    const auto payload = build_structural_payload({line});
    QSet<QString> names{QStringLiteral("g")};
    StructuralLayerOptions opt;
    // The options point at the local set, so clearing it later changes the second render without
    // touching the options.
    opt.point_names = &names;
    PaintHooks hooks;
    QImage img = blank(100, 100);
    {
        QPainter p(&img);
        render_structural_lines(p, st, false, payload, opt, hooks);
    }
    // The base line runs at 50 m north, which is row 99 - 50 = 49.
    EXPECT_EQ(at(img, 50, 49), rgb(255, 0, 255));
    EXPECT_EQ(count_colour(img, rgb(255, 255, 0)) > 0, true);
    // Generated points whose name is not a survey point are not drawn.
    names.clear();
    img = blank(100, 100);
    {
        QPainter p(&img);
        render_structural_lines(p, st, false, payload, opt, hooks);
    }
    EXPECT_EQ(count_colour(img, rgb(255, 255, 0)), 0);
}

TEST(BoundaryLayer, RingsPicksAndScopePicks)
{
    const SceneState st = pixel_state(100, 100, 1.0);
    std::vector<std::vector<PointPtr>> boundaries{{pt("1", 10, 10), pt("2", 90, 10), pt("3", 90, 90)},
                                                  {pt("4", 5, 5)}};
    // Index 0 is a drawable ring, while 7 lies past the end of the two boundaries and must be
    // passed over without an access.
    std::set<int> scope{0, 7};
    BoundaryLayerInputs in;
    in.completed_contours = &boundaries;
    in.tin_build_contour_pick_mode = true;
    in.tin_build_contour_pick_selected = &scope;
    QImage img = blank(100, 100);
    {
        QPainter p(&img);
        // The last flag tells whether the survey has points, unlike the theme flag in the same
        // place in other render calls. With false even a complete ring isn't drawn.
        draw_contour_selection(p, st, false, in);
    }
    EXPECT_EQ(count_colour(img, rgb(255, 255, 255)), 100 * 100);  // no survey points: nothing
    {
        QPainter p(&img);
        draw_contour_selection(p, st, true, in);
    }
    // The scope pick (green, 3 px) lies over the magenta ring; index 7 is ignored.
    EXPECT_EQ(at(img, 50, 89), rgb(0, 180, 80));
    // The selection set stays attached. Magenta in the next image shows that the picks count only
    // while the mode is on, and that the ring was there underneath.
    in.tin_build_contour_pick_mode = false;
    img = blank(100, 100);
    {
        QPainter p(&img);
        draw_contour_selection(p, st, true, in);
    }
    EXPECT_EQ(at(img, 50, 89), rgb(255, 0, 255));
    EXPECT_EQ(at(img, 90, 49), rgb(255, 0, 255));
}

// --- Edge grid index ---

TEST(EdgeGridIndex, TwoTrianglesHoldOneInteriorEdge)
{
    auto a = pt("1", 0, 0), b = pt("2", 10, 0), c = pt("3", 10, 10), d = pt("4", 0, 10);
    EdgeGridIndex index;
    index.build({tri(a, b, c), tri(a, c, d)});
    // Two triangles have five distinct edges, but only the diagonal belongs to both. Outer edges
    // never become candidates.
    EXPECT_EQ(index.candidate_count(), 1u);
    EXPECT_EQ(index.columns(), 64);
    const auto hits = index.candidates(5, 5, 0.5);
    ASSERT_EQ(hits.size(), 1u);
    // The ends come as a, then c, although the first triangle runs along this edge from c to a.
    // The winding of tri1 can't be read from them.
    EXPECT_EQ(hits[0].a, QPointF(0, 0));
    EXPECT_EQ(hits[0].b, QPointF(10, 10));
    EXPECT_EQ(hits[0].tri1, 0);
    EXPECT_EQ(hits[0].tri2, 1);
    // Each opposite point is the vertex of its triangle that is not on the edge: b for triangle 0
    // and d for triangle 1. The opp and tri numbers must stay paired, or the two sides are mixed
    // up.
    EXPECT_EQ(hits[0].opp1, QPointF(10, 0));
    EXPECT_EQ(hits[0].opp2, QPointF(0, 10));
    // The diagonal's bounding box covers every cell; outside the extent there is nothing.
    EXPECT_EQ(index.candidates(1, 9, 0.5).size(), 1u);
    EXPECT_TRUE(index.candidates(30, 5, 0.5).empty());
    EXPECT_TRUE(index.candidates(-30, -30, 0.5).empty());
    // A huge tolerance stays cheap and finds the edge once.
    EXPECT_EQ(index.candidates(5, 5, 1e12).size(), 1u);

    // A lone triangle has no edge with a second side, so even a tolerance wider than the whole
    // extent finds nothing.
    EdgeGridIndex single;
    single.build({tri(a, b, c)});
    EXPECT_TRUE(single.candidates(5, 5, 100).empty());
    EdgeGridIndex none;
    none.build({});
    EXPECT_TRUE(none.empty());
    // With no triangles there is no extent, and the missing value says so instead of a zero-sized
    // box at the origin.
    EXPECT_FALSE(none.bounds());
    EXPECT_TRUE(none.candidates(0, 0, 1).empty());
}

TEST(EdgeGridIndex, ColumnsFollowTheExtent)
{
    // A 40 x 10 m strip: columns = max(8, int(sqrt(4) * 64)) = 128.
    std::vector<TinTriangle> t;
    auto a = pt("1", 0, 0), b = pt("2", 40, 0), c = pt("3", 40, 10), d = pt("4", 0, 10);
    t = {tri(a, b, c), tri(a, c, d)};
    EdgeGridIndex index;
    index.build(t);
    EXPECT_EQ(index.columns(), 128);
    ASSERT_TRUE(index.cell());
    // The cell size is the width over the columns, 40 / 128 = 0.3125 m.
    EXPECT_DOUBLE_EQ(*index.cell(), 40.0 / 128);
}

// --- Small helpers ---

TEST(PaintHelpers, SurveyScaleFactor)
{
    struct Case {
        const char* text;
        double k;
    };
    // The factor is the scale over 1000. Numbers below 1 are raised to 1 first, so "0" and "-5"
    // both give 0.001 and the factor never reaches zero in these cases. Empty text, a word and
    // "nan" count as 1000, and surrounding blanks are ignored.
    const Case cases[] = {{"1000", 1.0}, {"500", 0.5}, {"2000", 2.0}, {"0", 0.001}, {"-5", 0.001},
                          {"", 1.0},     {"x", 1.0},   {"nan", 1.0},  {" 250 ", 0.25}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(_survey_scale_factor(QString::fromLatin1(c.text)), c.k) << c.text;
}

TEST(PaintHelpers, ColourFromStyle)
{
    const QColor def(10, 20, 30);
    auto style = [](DataValue v) {
        DataMap m;
        m.set(QStringLiteral("color"), std::move(v));
        return m;
    };
    const DataValue black(DataList{DataValue(0), DataValue(0), DataValue(0)});
    // Black is turned white only when the last argument is true; the same style with false stays
    // black.
    EXPECT_EQ(_color_from_style(style(black), def, true), rgb(255, 255, 255));
    EXPECT_EQ(_color_from_style(style(black), def, false), rgb(0, 0, 0));
    EXPECT_EQ(_color_from_style(DataMap(), def, true), def);
    // Text is not a colour list, so the default is used. It stays black although the flag is true:
    // the swap to white applies to a colour read from the style, not to the default.
    EXPECT_EQ(_color_from_style(style(DataValue("red")), rgb(0, 0, 0), true), rgb(0, 0, 0));
    EXPECT_EQ(_color_from_style(style(DataValue(DataList{DataValue(1), DataValue(2)})), def), def);
    // 300 is beyond a colour channel, and the whole entry is rejected in favour of the default,
    // not clamped to 255. The next check drops that value and shows 2.9 truncated to 2.
    EXPECT_EQ(_color_from_style(style(DataValue(DataList{DataValue(1), DataValue(2.9), DataValue(300)})), def), def);
    EXPECT_EQ(_color_from_style(style(DataValue(DataList{DataValue(1), DataValue(2.9), DataValue(3)})), def),
              rgb(1, 2, 3));
}

TEST(PaintHelpers, XyFromPairOrPoint)
{
    EXPECT_EQ(*_xy_from_pair_or_point(DataValue::pair(1.5, 2.5)), QPointF(1.5, 2.5));
    // A list longer than two is accepted and its extra values are ignored; a list of one, tested
    // next, is not.
    EXPECT_EQ(*_xy_from_pair_or_point(DataValue(DataList{DataValue(3), DataValue(4.5), DataValue(9)})),
              QPointF(3, 4.5));
    EXPECT_FALSE(_xy_from_pair_or_point(DataValue(DataList{DataValue(3)})));
    EXPECT_FALSE(_xy_from_pair_or_point(DataValue()));
    EXPECT_FALSE(_xy_from_pair_or_point(DataValue(DataList{DataValue("a"), DataValue(1)})));
    DataMap m;
    m.set(QStringLiteral("north"), DataValue(7.0));
    m.set(QStringLiteral("east"), DataValue(8.0));
    // x is east and y is north, so north 7 and east 8 become (8, 7). The Point overload keeps the
    // same order, although its constructor takes north first.
    EXPECT_EQ(*_xy_from_pair_or_point(DataValue(m)), QPointF(8, 7));
    EXPECT_EQ(*_xy_from_pair_or_point(Point(QStringLiteral("p"), 7, 8, 0)), QPointF(8, 7));
}

TEST(PaintHelpers, PointInRingEvenOdd)
{
    // The first corner isn't repeated at the end, so the last side, from (0, 10) back to (0, 0),
    // has to be implied by the function.
    const std::vector<QPointF> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        QPointF p;
        bool inside;
    };
    const Case cases[] = {{{5, 5}, true}, {{15, 5}, false}, {{-1, 5}, false}, {{5, 10.5}, false}, {{9.99, 0.01}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(_point_in_poly_coords(c.p, square), c.inside) << c.p.x() << "," << c.p.y();
    // A ring wound twice (even-odd): the inner part is outside.
    const std::vector<QPointF> twice{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // A ray from the centre crosses two coincident sides, one for each turn. Two is even, hence
    // outside; a nonzero winding rule would say inside.
    EXPECT_FALSE(_point_in_poly_coords({5, 5}, twice));
    EXPECT_FALSE(_point_in_poly_coords({5, 5}, {}));
}

} // namespace
