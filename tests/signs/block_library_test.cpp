// Flattening library blocks, their caches, the drawing rules and the menu icons, on a
// small library written by make_block_fixture.py and on the shipped library, each
// placed in the test's own program folder.
#include "app/runtime_bootstrap.h"
#include "common/test_support.h"
#include "signs/block_drawing.h"
#include "signs/block_icons.h"
#include "signs/block_library.h"
#include "signs/point_sign_painter.h"
#include "signs/point_sign_sprites.h"
#include "selection/scene_object_key.h"
#include "signs/point_sign_scene.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

QString lib_dir(bool fallback)
{
    const QString d = QDir(program_folder()).filePath(fallback ? u("Vallorin/условные_знаки") : u("условные_знаки"));
    QDir().mkpath(d);
    return d;
}

bool write_fixture_libraries()
{
    if (!test_support::python_has_module(QStringLiteral("ezdxf")))
        return false;
    return test_support::run_python({test_support::scripts_dir() + "/signs/make_block_fixture.py",
                                     lib_dir(false) + "/Vallorin_lib.dxf", lib_dir(true) + "/Vallorin_lib.dxf"})
        == 0;
}

void ship_library()
{
    const QString target = lib_dir(false) + "/Vallorin_lib.dxf";
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESKAR_SOURCE_RESOURCES "/условные_знаки/Vallorin_lib.dxf"), target));
}

double reach(const BlockPoly& p)
{
    double r = 0;
    for (const auto& [x, y] : p)
        r = std::max(r, std::hypot(x, y));
    return r;
}

} // namespace

TEST(BlockLibrary, FlatteningRules)
{
    if (!write_fixture_libraries())
        GTEST_SKIP() << "ezdxf missing";
    // the longest library name that is a prefix of the asked one
    EXPECT_DOUBLE_EQ(get_block_graphics(u("ABCDEF"))->lines.at(0).x1, 2.0);
    EXPECT_DOUBLE_EQ(get_block_graphics(u("ABC"))->lines.at(0).x1, 1.0);

    const auto hatched = get_block_graphics(u("HATCHED_QUAD"));
    EXPECT_EQ(hatched->fills.size(), 1u);
    EXPECT_TRUE(hatched->strokes.empty()); // the small closed outline of a hatched block is dropped
    ASSERT_EQ(hatched->interior_fills.size(), 1u); // the wipeout's stored frame, not its position
    EXPECT_NEAR(reach(hatched->interior_fills[0]), std::sqrt(0.5), 1e-9);

    const auto plain = get_block_graphics(u("PLAIN_QUAD"));
    ASSERT_EQ(plain->interior_fills.size(), 1u); // the polyline; a wipeout needs a hatch
    ASSERT_EQ(plain->strokes.size(), 1u);
    EXPECT_EQ(plain->strokes[0].size(), 5u);
    EXPECT_EQ(plain->strokes[0].front(), plain->strokes[0].back());

    const auto text = get_block_graphics(u("TEXT_ONLY"));
    EXPECT_TRUE(text->lines.empty() && text->arcs.empty() && text->fills.empty());
    EXPECT_DOUBLE_EQ(text->background_radius, 1.0);
    EXPECT_EQ(block_local_bbox(u("TEXT_ONLY")), (std::array<double, 4>{-1, -1, 1, 1}));

    const auto solid = get_block_graphics(u("SOLID4"));
    ASSERT_EQ(solid->fills.size(), 1u);
    EXPECT_EQ(solid->fills[0], (BlockPoly{{0, 0}, {2, 0}, {2, 2}, {0, 2}})); // convex order

    const auto vent = get_block_graphics(u("41_1а_Вентиляторы_метро_наземные_квадрат"));
    ASSERT_EQ(vent->strokes.size(), 1u);
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const auto& [x, y] : vent->strokes[0])
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    EXPECT_NEAR(std::max(x1 - x0, y1 - y0), 1.5, 1e-9);

    const auto circles = get_block_graphics(u("CIRCLES"));
    EXPECT_EQ(circles->interior_circles.size(), 2u); // 1.0 and 0.95, not 0.5
    EXPECT_EQ(circles->arcs.size(), 3u);

    const auto outer = get_block_graphics(u("OUTER"));
    EXPECT_EQ(outer->arcs.size(), 1u); // MID's circle
    EXPECT_TRUE(outer->lines.empty()); // INNER, two levels down, is not drawn
    EXPECT_NEAR(outer->arcs[0].cx, 1.0, 1e-12);

    // the wooden analogue is missing from the primary library: both come from the fallback
    const auto concrete = get_block_graphics(u("108_а_Опоры_бетонные_круг"));
    ASSERT_EQ(concrete->fills.size(), 1u);
    EXPECT_NEAR(reach(concrete->fills[0]), 0.25, 1e-9);
    EXPECT_EQ(concrete->arcs.size(), 1u);
    EXPECT_NEAR(concrete->arcs[0].r, 0.6, 1e-12);

    EXPECT_DOUBLE_EQ(get_block_graphics(u("FALLBACK_ONLY"))->lines.at(0).x1, 3.0);
    EXPECT_THROW(get_block_graphics(u("NOWHERE")), BlockUnavailable);
    EXPECT_DOUBLE_EQ(block_background_radius(u("NOWHERE")), 1.0);
    EXPECT_FALSE(block_local_bbox(u("NOWHERE")));
}

TEST(BlockLibrary, EachFileIsParsedOnceAlsoWhenNamesFail)
{
    // A primary file that holds no blocks, and no fallback.
    QFile f(lib_dir(false) + "/Vallorin_lib.dxf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a drawing\n");
    f.close();
    for (int i = 0; i < 5; ++i) {
        EXPECT_THROW(get_block_graphics(u("11_Реперы")), BlockUnavailable);
        EXPECT_FALSE(block_local_bbox(u("11_Реперы")));
    }
    EXPECT_EQ(block_library_parse_counts(), std::make_pair(1, 0));
    // A white icon for the missing block, drawn once.
    const int before = block_menu_icon_renders();
    const QImage icon = block_menu_icon(u("11_Реперы"), 18).toImage();
    EXPECT_EQ(block_menu_icon(u("11_Реперы"), 18).cacheKey(), block_menu_icon(u("11_Реперы"), 18).cacheKey());
    EXPECT_EQ(block_menu_icon_renders(), before + 1);
    ASSERT_EQ(icon.size(), QSize(18, 18));
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            ASSERT_EQ(icon.pixel(x, y), qRgb(255, 255, 255));
}

TEST(BlockDrawing, ShippedBenchmarkAndAstronomicalPoint)
{
    ship_library();
    const auto bench = get_block_graphics(u("11_Реперы"));
    EXPECT_EQ(unique_arc_circles(bench->arcs).size(), 1u);
    EXPECT_TRUE(interior_fills_for_underlay(*bench).empty()); // the small wipeout gives none
    EXPECT_FALSE(has_layered_center_hatch(*bench));
    const auto astro = get_block_graphics(u("6_Пункт_астрономич"));
    EXPECT_TRUE(has_layered_center_hatch(*astro));
    // 0.3 mm across on paper whatever the block scale: 0.075 m at 1:500, 0.3 m at 1:2000
    EXPECT_NEAR(astronomical_center_dot_radius_block(0.5, u("500")) * 0.5, 0.075, 1e-12);
    EXPECT_NEAR(astronomical_center_dot_radius_block(2.0, u("2000")) * 2.0, 0.3, 1e-12);
    EXPECT_NEAR(astronomical_center_dot_radius_block(4.0, u("2000")) * 4.0, 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(geodetic_display_scale_k(u("500")), 0.5);
    EXPECT_DOUBLE_EQ(geodetic_display_scale_k(u("нет")), 1.0);
    // every block the catalogs name resolves (the long power-line name through its alias)
    EXPECT_NO_THROW(get_block_graphics(u("115_ЛЭП_высокого_напряжения_на_деревянных_столбах")));
    EXPECT_NO_THROW(get_block_graphics(u("108_б_Опоры_бетонные_квадрат")));
    EXPECT_TRUE(block_skips_white_underlay(u("294_Пляжи_оборудованные")));
}

TEST(BlockDrawing, SignsPaintAtMapScaleInBothThemesAndTurnWithTheirRotation)
{
    ship_library();
    // A 200 x 200 px view of 20 x 20 m around (500100, 6200200): 10 px per metre.
    SceneState st;
    st.valid = true;
    st.min_east = 500090;
    st.min_north = 6200190;
    st.scale = 10;
    st.padding = 0;
    st.width = st.height = 200;
    PointSignPlacement s;
    s.symbol_id = u("11_bench_mark");
    s.block_name = u("11_Реперы");
    s.east = 500100;
    s.north = 6200200;
    struct Case {
        bool dark;
        QRgb background, ink;
    };
    for (const Case& c : {Case{false, qRgb(255, 0, 255), qRgb(0, 0, 0)}, Case{true, qRgb(255, 0, 255), qRgb(220, 220, 220)}}) {
        QImage img(200, 200, QImage::Format_RGB32);
        img.fill(c.background);
        QPainter p(&img);
        // at 1:1000 one block unit is one metre: the benchmark circle has a radius of 10 px
        paint_point_signs(p, st, c.dark, {s}, u("1000"));
        p.end();
        const QRgb under = c.dark ? qRgb(30, 30, 30) : qRgb(255, 255, 255);
        EXPECT_EQ(img.pixel(100, 95), under) << c.dark;  // upper half: the underlay
        EXPECT_EQ(img.pixel(100, 105), c.ink) << c.dark; // lower half: the fill
        EXPECT_EQ(img.pixel(100, 80), c.background) << c.dark; // 20 px off: untouched
        EXPECT_EQ(img.pixel(85, 100), c.background) << c.dark;
    }
    // 1:500 halves it.
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 255));
    QPainter p(&img);
    paint_point_signs(p, st, false, {s}, u("500"));
    p.end();
    EXPECT_EQ(img.pixel(100, 92), qRgb(255, 0, 255));
    EXPECT_EQ(img.pixel(100, 97), qRgb(255, 255, 255));
    // A sign rotated 90 degrees turns its +x axis to north: the filled half faces east.
    QImage rot(200, 200, QImage::Format_RGB32);
    rot.fill(qRgb(255, 0, 255));
    s.rotation_deg = 90.0;
    QPainter q(&rot);
    paint_point_signs(q, st, false, {s}, u("1000"));
    q.end();
    EXPECT_EQ(rot.pixel(105, 100), qRgb(0, 0, 0));
    EXPECT_EQ(rot.pixel(95, 100), qRgb(255, 255, 255));
    // The icon of a drawn block has ink and white.
    const QImage icon = block_menu_icon(u("11_Реперы"), 18).toImage();
    bool ink = false, white = false;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            (qGray(icon.pixel(x, y)) < 60 ? ink : white) = true;
    EXPECT_TRUE(ink && white);
}

namespace {

// The signs of the shipped library at irregular sub-pixel positions and turns, drawn
// through the canvas layer (sprites) and as plain vectors into a second image.
struct SpriteRun {
    QImage sprites, vectors;
};

SpriteRun draw_both_ways(bool dark, bool antialias, double px_per_metre, const char* survey_scale, int dpr)
{
    const QStringList blocks = {u("11_Реперы"), u("6_Пункт_астрономич"), u("294_Пляжи_оборудованные"),
                                u("1_Пункты_государственной_геодезической_сети"), u("71_Кладбища"),
                                u("388_2_Деревья_отдельно_стоящие_хвойные"), u("41_1а_Вентиляторы_метро_наземные_квадрат")};
    SceneState st;
    st.valid = true;
    st.min_east = 412000;
    st.min_north = 6171000;
    st.scale = px_per_metre;
    st.padding = 0;
    st.width = 320;
    st.height = 240;
    std::vector<PointSignPlacement> signs;
    for (int i = 0; i < 140; ++i) {
        PointSignPlacement s;
        s.block_name = blocks[i % blocks.size()];
        // survey-like coordinates, never on a pixel or quarter-pixel grid
        s.east = st.min_east + (7.0 + 19.37 * (i % 14) + 0.113 * i) / px_per_metre;
        s.north = st.min_north + (9.0 + 21.71 * (i / 14) + 0.071 * i) / px_per_metre;
        if (i % 3 == 1)
            s.rotation_deg = 37.0 * i;
        if (i % 5 == 2)
            s.block_scale = 1.5;
        signs.push_back(s);
    }
    SpriteRun run;
    for (QImage* img : {&run.sprites, &run.vectors}) {
        *img = QImage(st.width * dpr, st.height * dpr, QImage::Format_RGB32);
        img->setDevicePixelRatio(dpr);
        img->fill(dark ? qRgb(40, 44, 52) : qRgb(250, 250, 250));
    }
    QPainter a(&run.sprites);
    a.setRenderHint(QPainter::Antialiasing, antialias);
    paint_point_signs(a, st, dark, signs, u(survey_scale));
    a.end();
    QPainter b(&run.vectors);
    b.setRenderHint(QPainter::Antialiasing, antialias);
    b.setTransform(st.transform());
    draw_geodetic_placements(b, signs, u(survey_scale), dark, std::nullopt, false);
    b.end();
    return run;
}

int channel_difference(QRgb p, QRgb q)
{
    return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
}

// Pixels of `x` that differ from `y` by more than `tolerance` in some channel; those of
// them whose 3 x 3 neighbourhood in `y` is uniform (not along an edge) go to `off_edge`.
int differing(const QImage& x, const QImage& y, int tolerance, int* off_edge)
{
    int n = 0;
    *off_edge = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            if (channel_difference(x.pixel(c, r), y.pixel(c, r)) <= tolerance)
                continue;
            ++n;
            bool edge = false;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = std::clamp(r + dr, 0, x.height() - 1), cc = std::clamp(c + dc, 0, x.width() - 1);
                    edge = edge || channel_difference(y.pixel(cc, rr), y.pixel(c, r)) > tolerance;
                }
            *off_edge += !edge;
        }
    return n;
}

int inked(const QImage& x, QRgb background)
{
    int n = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c)
            n += x.pixel(c, r) != background;
    return n;
}

} // namespace

// Small signs come from cached sprites: they match the vector drawing but along edges
// (the anchor snaps to an eighth of a pixel), in both themes, with and without
// antialiasing; large ones are vectors, pixel for pixel.
TEST(BlockDrawing, SpritesOfSmallSignsMatchTheVectorDrawing)
{
    ship_library();
    PointSignSprites::clear_cache();
    struct Case {
        bool dark, antialias;
        double px_per_metre;
        const char* scale;
        bool sprites;
        int dpr = 1;
    };
    // A high-density screen takes sprites at its device pixels.
    for (const Case& c : {Case{false, true, 3.0, "1000", true}, Case{true, true, 3.0, "1000", true},
                          Case{false, false, 3.0, "1000", true}, Case{true, false, 1.7, "2000", true},
                          Case{false, true, 40.0, "1000", false}, Case{false, true, 2.0, "1000", true, 2}}) {
        SCOPED_TRACE(testing::Message() << c.dark << c.antialias << c.px_per_metre << " dpr " << c.dpr);
        PointSignSprites::clear_cache();
        const SpriteRun run = draw_both_ways(c.dark, c.antialias, c.px_per_metre, c.scale, c.dpr);
        EXPECT_EQ(PointSignSprites::cached_count() > 0, c.sprites);
        const QRgb background = c.dark ? qRgb(40, 44, 52) : qRgb(250, 250, 250);
        const int ink = inked(run.vectors, background);
        ASSERT_GT(ink, 500); // the signs are there
        int off_edge = 0;
        if (!c.sprites) {
            EXPECT_EQ(differing(run.sprites, run.vectors, 0, &off_edge), 0);
            continue;
        }
        if (qEnvironmentVariableIsSet("TESKAR_SPRITE_DUMP")) {
            run.sprites.save(QDir(qEnvironmentVariable("TESKAR_SPRITE_DUMP")).filePath(QStringLiteral("sprites%1%2.png").arg(c.dark).arg(c.antialias)));
            run.vectors.save(QDir(qEnvironmentVariable("TESKAR_SPRITE_DUMP")).filePath(QStringLiteral("vectors%1%2.png").arg(c.dark).arg(c.antialias)));
        }
        // A few edge pixels shift (all of their value when not antialiased); nothing
        // away from an edge changes but, aliased, a speck below a pixel's size that
        // lights the next pixel.
        const int loose = differing(run.sprites, run.vectors, 16, &off_edge);
        EXPECT_LT(loose, ink / 12) << loose << " of " << ink;
        EXPECT_LE(off_edge, c.antialias ? 0 : ink / 400);
        if (c.antialias)
            EXPECT_LT(differing(run.sprites, run.vectors, 64, &off_edge), ink / 200);
        EXPECT_LT(std::abs(inked(run.sprites, background) - ink), ink / 10);
    }
}

TEST(PointSignScene, OutlineCircleOrFallbackByTheBlockBox)
{
    ship_library();
    SceneState st;
    st.valid = true;
    st.scale = 10; // px per metre
    st.width = st.height = 400;
    st.padding = 0;
    const SceneObjectFactory factory(nullptr);
    auto object_of = [&](const char* block) {
        PointSignPlacement s;
        s.block_name = u(block);
        s.east = 10;
        s.north = 10;
        return build_point_placement_scene_object(point_sign_block_key(u("geodetic"), 0), s, u("1000"), st, factory);
    };
    const auto bench = object_of("11_Реперы"); // a nearly square box: a circle
    ASSERT_TRUE(bench);
    EXPECT_EQ(bench->shape, u("circle"));
    EXPECT_TRUE(bench->pick_interior);
    EXPECT_EQ(bench->control_points.size(), 5u);
    const auto beach = object_of("294_Пляжи_оборудованные"); // wide: the outline
    ASSERT_TRUE(beach);
    EXPECT_EQ(beach->shape, u("polyline"));
    EXPECT_TRUE(beach->closed);
    EXPECT_GE(*beach->pick_radius_px, 24.0);
    const auto unknown = object_of("НЕТ_ТАКОГО");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->shape, u("circle"));
    EXPECT_DOUBLE_EQ(unknown->radius_px, 10.0); // background radius 1 x k 1 x 10 px/m
    EXPECT_DOUBLE_EQ(*unknown->pick_radius_px, 24.0);
    st.scale = 1;
    EXPECT_DOUBLE_EQ(object_of("НЕТ_ТАКОГО")->radius_px, 4.0);
}

// The round/outline bounds of the padded box hold exactly, whatever the rounding of
// the padding: 0.72 and 1.38 are circles, a ten-thousandth beyond is the outline.
TEST(PointSignScene, PaddedBoxBoundsAreCircles)
{
    if (!write_fixture_libraries())
        GTEST_SKIP() << "ezdxf missing";
    SceneState st;
    st.valid = true;
    st.scale = 10;
    st.width = st.height = 400;
    st.padding = 0;
    const SceneObjectFactory factory(nullptr);
    struct Case {
        const char* block;
        double ratio;
        const char* shape;
    };
    for (const Case& c : {Case{"BOX_072", 0.72, "circle"}, Case{"BOX_138", 1.38, "circle"},
                          Case{"BOX_07199", 0.71991, "polyline"}, Case{"BOX_13801", 1.3801, "polyline"}}) {
        const auto box = block_local_bbox(u(c.block));
        ASSERT_TRUE(box) << c.block;
        EXPECT_NEAR(((*box)[2] - (*box)[0]) / ((*box)[3] - (*box)[1]), c.ratio, 1e-5) << c.block;
        PointSignPlacement s;
        s.block_name = u(c.block);
        s.east = 10;
        s.north = 10;
        const auto o = build_point_placement_scene_object(point_sign_block_key(u("geodetic"), 0), s, u("1000"), st,
                                                          factory);
        ASSERT_TRUE(o) << c.block;
        EXPECT_EQ(o->shape, u(c.shape)) << c.block;
    }
}

TEST(PointSignScene, TransformPreviewsAndKeyIndices)
{
    PointSignPlacement s;
    s.block_name = u("11_Реперы");
    s.east = 100;
    s.north = 200;
    s.rotation_deg = 10.0;
    const PointSignPlacement moved = preview_placement_for_transform(s, 0, 0, 5, -3, u("copy"));
    EXPECT_DOUBLE_EQ(moved.east, 105.0);
    EXPECT_DOUBLE_EQ(moved.north, 197.0);
    // a base 10 m east of the anchor, 90 degrees: the anchor goes 10 m south of the base
    const PointSignPlacement turned = preview_placement_for_transform(s, 110, 200, 0, 0, u("rotate"), 90.0);
    EXPECT_NEAR(turned.east, 110.0, 1e-9);
    EXPECT_NEAR(turned.north, 190.0, 1e-9);
    EXPECT_DOUBLE_EQ(*turned.rotation_deg, 100.0);
    const PointSignPlacement scaled = preview_placement_for_transform(s, 100, 200, 0, 0, u("scale"), 0.0, 2.0);
    EXPECT_DOUBLE_EQ(scaled.east, 100.0);
    EXPECT_DOUBLE_EQ(scaled.block_scale, 2.0);
    EXPECT_DOUBLE_EQ(preview_placement_for_transform(s, 0, 0, 5, 5, u("mirror")).east, 100.0);
    const std::vector<SceneObjectKey> keys = {scene_key("geodetic", {qint64(2), QStringLiteral("block")}),
                                              scene_key("hydro", {qint64(0), QStringLiteral("block")}),
                                              scene_key("geodetic", {qint64(2), QStringLiteral("block")}),
                                              scene_key("geodetic", {qint64(0)})};
    EXPECT_EQ(point_sign_indices_from_keys(u("geodetic"), keys), (std::vector<std::size_t>{2, 0}));
}
