// Line-sign drawers checked on a recording canvas, at 1:1000 (1 mm on paper = 1 m).
#include "signs/line_sign_catalogs.h"
#include "signs/line_sign_patterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using Kind = RecordingSignCanvas::Kind;

// Draws each line sign onto a canvas that records its primitives and compares them with
// coordinates worked out by hand. The draw helper runs draw_line_sign_polyline and checks that
// saves and restores balance; lines_of picks out the line segments in drawing order, and
// expect_segments compares them one by one, so order matters as well as position. Factor k turns
// millimetres on paper into metres on the ground, 1.0 for 1:1000. The later tests call the offset,
// pen width, catalogue and preview functions directly.
struct Seg {
    double x0, y0, x1, y1;
};

std::vector<Seg> lines_of(const RecordingSignCanvas& c, bool overlay_only = false)
{
    std::vector<Seg> out;
    for (const auto& i : c.of_kind(Kind::line))
        if (!overlay_only || i.overlay)
            out.push_back({i.points[0].x(), i.points[0].y(), i.points[1].x(), i.points[1].y()});
    return out;
}

RecordingSignCanvas draw(const char* block, std::vector<QPointF> pts, double k = 1.0, bool dark = false,
                         std::optional<LineSignOverride> style = std::nullopt)
{
    RecordingSignCanvas c;
    // A name that draws nothing fails here, so cases that expect false call
    // draw_line_sign_polyline themselves.
    EXPECT_TRUE(draw_line_sign_polyline(c, QString::fromUtf8(block), std::move(pts), k, dark, std::nullopt, style));
    EXPECT_EQ(c.save_depth(), 0) << "every save is restored";
    return c;
}

void expect_segments(const std::vector<Seg>& got, const std::vector<Seg>& want)
{
    // ASSERT leaves only this helper, not the calling test, which goes on with its own checks. It
    // keeps got[i] within bounds.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x0, want[i].x0, 1e-9) << i;
        EXPECT_NEAR(got[i].y0, want[i].y0, 1e-9) << i;
        EXPECT_NEAR(got[i].x1, want[i].x1, 1e-9) << i;
        EXPECT_NEAR(got[i].y1, want[i].y1, 1e-9) << i;
    }
}

TEST(LineSignPatterns, SurfaceWaterPipelineHasLetterGapsEvery80mm)
{
    const RecordingSignCanvas c = draw("водопровод наземный", {{0, 0}, {200, 0}});
    // The cycle is 80: 77 of line and a gap of 3 with its letter in the middle, 77 + 1.5 = 78.5.
    // The third gap would start at 237, past the end at 200, so there are two letters.
    expect_segments(lines_of(c), {{0, 0, 77, 0}, {80, 0, 157, 0}, {160, 0, 200, 0}});
    const auto texts = c.of_kind(Kind::world_text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NEAR(texts[0].points[0].x(), 78.5, 1e-9);
    EXPECT_NEAR(texts[1].points[0].x(), 158.5, 1e-9);
    for (const auto& t : texts) {
        EXPECT_EQ(t.text, QString::fromUtf8("В"));
        EXPECT_NEAR(t.height, 1.8, 1e-12);
        EXPECT_EQ(t.text_color, QColor(0, 0, 255));
    }
    const QPen pen = *c.of_kind(Kind::line)[0].pen;
    EXPECT_TRUE(pen.isCosmetic());
    EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
    EXPECT_DOUBLE_EQ(pen.widthF(), 1.0);  // 0.2 mm at 1 px/m is below the 1 px floor
}

TEST(LineSignPatterns, GapCutByTheEndStillGetsItsLetter)
{
    const RecordingSignCanvas c = draw("водопровод наземный", {{0, 0}, {100, 0}, {100, 58.2}});
    const auto texts = c.of_kind(Kind::world_text);
    ASSERT_EQ(texts.size(), 2u);
    // 158.2 m in all: the second gap 157-158.2 has its letter at 157.6, on the second leg.
    EXPECT_NEAR(texts[1].points[0].x(), 100.0, 1e-9);
    EXPECT_NEAR(texts[1].points[0].y(), 57.6, 1e-9);
    EXPECT_NEAR(texts[1].direction, M_PI / 2, 1e-12);
}

TEST(LineSignPatterns, ShortLineHasOneCentredLetterAndScaleHalvesLengths)
{
    // 50 m is shorter than one 77 m stretch, so the gap of 3 is centred: 25 - 1.5 = 23.5. At 2 m
    // the gap takes the whole line and only the letter is left. With k = 0.5 the cycle is 40 with
    // a gap of 1.5, and the first letter sits at 38.5 + 0.75 = 39.25.
    struct Case {
        double length, k;
        std::vector<Seg> lines;
        double letter;
    } cases[] = {{50, 1.0, {{0, 0, 23.5, 0}, {26.5, 0, 50, 0}}, 25},
                 {2, 1.0, {}, 1},
                 {100, 0.5, {{0, 0, 38.5, 0}, {40, 0, 78.5, 0}, {80, 0, 100, 0}}, 39.25}};
    for (const Case& cs : cases) {
        const RecordingSignCanvas c = draw("водопровод наземный", {{0, 0}, {cs.length, 0}}, cs.k);
        expect_segments(lines_of(c), cs.lines);
        ASSERT_FALSE(c.of_kind(Kind::world_text).empty()) << cs.length;
        EXPECT_NEAR(c.of_kind(Kind::world_text)[0].points[0].x(), cs.letter, 1e-9) << cs.length;
    }
}

TEST(LineSignPatterns, UndergroundDashesRestartAfterEachGap)
{
    const RecordingSignCanvas c = draw("водопровод подземный", {{0, 0}, {95, 0}});
    // Dashes of 10 with spaces of 2. The seventh, from 72, is cut at the gap edge 77, and the
    // pattern starts anew at 80 instead of going on at 84.
    expect_segments(lines_of(c), {{0, 0, 10, 0},
                                  {12, 0, 22, 0},
                                  {24, 0, 34, 0},
                                  {36, 0, 46, 0},
                                  {48, 0, 58, 0},
                                  {60, 0, 70, 0},
                                  {72, 0, 77, 0},
                                  {80, 0, 90, 0},
                                  {92, 0, 95, 0}});
}

TEST(LineSignPatterns, AerialCommunicationDotsSkipLetterGaps)
{
    const RecordingSignCanvas c = draw("линии связи воздушные", {{0, 0}, {120, 0}});
    std::set<int> large, small;
    for (const auto& e : c.of_kind(Kind::ellipse))
        (e.rx > 0.4 ? large : small).insert(static_cast<int>(std::lround(e.points[0].x())));
    // 80 is missing, as it lies on the edge of the letter gap 77-80; the small dots fall halfway
    // between the large ones and miss the gap.
    EXPECT_EQ(large, (std::set<int>{0, 20, 40, 60, 100, 120}));
    EXPECT_EQ(small, (std::set<int>{10, 30, 50, 70, 90, 110}));
    // The old block name without a menu row is drawn the same way.
    EXPECT_EQ(draw("линии связи", {{0, 0}, {120, 0}}).of_kind(Kind::ellipse).size(), 12u);
}

TEST(LineSignPatterns, BarbedWireIsCrossesAndDashesWithoutBaseLine)
{
    const RecordingSignCanvas c = draw("ограждения из колючей проволоки", {{0, 0}, {10, 0}});
    std::vector<Seg> along, crosses;
    for (const Seg& s : lines_of(c)) {
        const bool horizontal = std::abs(s.y0) < 1e-12 && std::abs(s.y1) < 1e-12;
        (horizontal && std::abs((s.x1 - s.x0) - 3.0) < 1e-9 ? along : crosses).push_back(s);
    }
    expect_segments(along, {{1, 0, 4, 0}, {6, 0, 9, 0}});
    ASSERT_EQ(crosses.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        const Seg& h = crosses[2 * i];
        const Seg& v = crosses[2 * i + 1];
        EXPECT_NEAR((h.x0 + h.x1) / 2, 5.0 * i, 1e-9);
        EXPECT_NEAR(std::hypot(h.x1 - h.x0, h.y1 - h.y0), 1.0, 1e-9);
        EXPECT_NEAR(v.x0, 5.0 * i, 1e-9);
        EXPECT_NEAR(std::abs(v.y1 - v.y0), 1.0, 1e-9);
    }
}

TEST(LineSignPatterns, HighVoltageCableHasChevronsOnTheSecondDashOnly)
{
    const RecordingSignCanvas c = draw("кабели высокого напряжения подземный", {{0, 0}, {30, 0}});
    // Start points of the strokes off the axis, rounded to six decimals because the set is
    // compared exactly.
    std::set<double> apexes;
    std::vector<Seg> dashes;
    for (const Seg& s : lines_of(c)) {
        if (std::abs(s.y0) < 1e-12 && std::abs(s.y1) < 1e-12)
            dashes.push_back(s);
        else
            apexes.insert(std::nearbyint(s.x0 * 1e6) / 1e6);
    }
    expect_segments(dashes, {{0, 0, 10, 0}, {12, 0, 22, 0}, {24, 0, 30, 0}});
    // 12 and 13 lie at the start of the second dash, 21 and 22 at its end; the first dash and the
    // third, cut at 30, have none.
    EXPECT_EQ(apexes, (std::set<double>{12, 13, 21, 22}));
}

TEST(LineSignPatterns, RailwayHasSecondRailOnTheLeftAndConnectors)
{
    const RecordingSignCanvas c = draw("железные дороги", {{0, 0}, {30, 0}});
    // Connectors stand every 12 m and run 0.5 m past both rails, from -0.5 to 3 + 0.5.
    expect_segments(lines_of(c), {{0, 0, 30, 0}, {0, 3, 30, 3}, {0, -0.5, 0, 3.5}, {12, -0.5, 12, 3.5},
                                  {24, -0.5, 24, 3.5}});
    // Drawn westwards the second rail lies to the south.
    const auto west = lines_of(draw("железные дороги", {{30, 0}, {0, 0}}));
    EXPECT_NEAR(west[1].y0, -3.0, 1e-9);
}

TEST(LineSignPatterns, PlantationStripCirclesAlternateAndAreOutlines)
{
    const RecordingSignCanvas c = draw("полосы кустарников и живые изгороди", {{0, 0}, {10, 0}});
    const auto circles = c.of_kind(Kind::ellipse);
    ASSERT_EQ(circles.size(), 5u);
    const double d[] = {0.4, 0.8, 0.4, 0.8, 0.4};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(circles[i].points[0].x(), 2.5 * i, 1e-9);
        EXPECT_NEAR(2 * circles[i].rx, d[i], 1e-12);
        EXPECT_FALSE(circles[i].brush.has_value());
    }
    EXPECT_TRUE(lines_of(c).empty());
    EXPECT_EQ(draw("полосы древесных насаждений высотой более 4м шириной до 1м", {{0, 0}, {13, 0}})
                  .of_kind(Kind::ellipse)
                  .size(),
              3u);
}

TEST(LineSignPatterns, ShortRetainingWallHasOneTriangleOnTheRight)
{
    const RecordingSignCanvas c = draw("стенки подпорные каменные", {{0, 0}, {3, 0}});
    const auto polys = c.of_kind(Kind::polygon);
    ASSERT_EQ(polys.size(), 2u);  // the strip, then one tooth
    const auto& tri = polys[1].points;
    ASSERT_EQ(tri.size(), 3u);
    // The tooth sits on the start vertex with a base of 0.5, and its tip points to negative y, the
    // right-hand side of an eastward line.
    const QPointF want[] = {{-0.25, 0}, {0.25, 0}, {0, -0.5}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(tri[i].x(), want[i].x(), 1e-12);
        EXPECT_NEAR(tri[i].y(), want[i].y(), 1e-12);
    }
    EXPECT_EQ(*polys[1].brush, QColor(0, 0, 0));
    // A colour override colours the fill and teeth too.
    LineSignOverride red;
    red.color = QColor(255, 0, 0);
    const auto tinted = draw("стенки подпорные каменные", {{0, 0}, {3, 0}}, 1.0, false, red).of_kind(Kind::polygon);
    EXPECT_EQ(*tinted[0].brush, QColor(255, 0, 0));
    EXPECT_EQ(*tinted[1].brush, QColor(255, 0, 0));
}

TEST(LineSignPatterns, OffsetCornersMitreOrBevel)
{
    // Right angle to the right: mitre 1.2 from both legs.
    auto right = line_geom::offset_polyline({{0, 0}, {10, 0}, {10, -10}}, 1.2);
    ASSERT_EQ(right.size(), 3u);
    // A positive distance shifts to the left, so the shifted legs y = 1.2 and x = 11.2 meet at the
    // corner.
    EXPECT_NEAR(right[1].x(), 11.2, 1e-9);
    EXPECT_NEAR(right[1].y(), 1.2, 1e-9);
    // A right hairpin deflecting 160 degrees is bevelled; the same to the left keeps its mitre.
    const double a = 160.0 * M_PI / 180.0;
    const QPointF end_right(10 + 10 * std::cos(-a), 10 * std::sin(-a));
    const QPointF end_left(10 + 10 * std::cos(a), 10 * std::sin(a));
    // A mitre reaches 1 / cos(half the turn) times the offset: 5.76 at 160 degrees, 3.86 at 150.
    // The limit for right turns lies between them, and a bevel puts two points in place of one, 4
    // in all.
    EXPECT_EQ(line_geom::offset_polyline({{0, 0}, {10, 0}, end_right}, 1.2).size(), 4u);
    EXPECT_EQ(line_geom::offset_polyline({{0, 0}, {10, 0}, end_left}, 1.2).size(), 3u);
    // 150 degrees to the right stays within the limit.
    const double b = 150.0 * M_PI / 180.0;
    EXPECT_EQ(line_geom::offset_polyline({{0, 0}, {10, 0}, {10 + 10 * std::cos(-b), 10 * std::sin(-b)}}, 1.2).size(),
              3u);
    // Collinear legs give a duplicate point; a duplicate vertex stays on the base line.
    EXPECT_EQ(line_geom::offset_polyline({{0, 0}, {5, 0}, {10, 0}}, 1.0).size(), 4u);
    auto dup = line_geom::offset_polyline({{0, 0}, {5, 0}, {5, 0}, {10, 0}}, 1.0);
    EXPECT_NEAR(dup[2].y(), 0.0, 1e-12);
}

TEST(LineSignPatterns, MetalFenceOnFoundationTurnsWithAMitredParallel)
{
    const RecordingSignCanvas c = draw("ограды металлические на каменном бетонном или кирпичном фундаменте",
                                       {{0, 0}, {10, 0}, {10, -10}});
    const auto strip = c.of_kind(Kind::polygon);
    ASSERT_EQ(strip.size(), 1u);
    EXPECT_EQ(*strip[0].brush, QColor(255, 255, 255));
    bool corner = false;
    for (const QPointF& p : strip[0].points)
        corner = corner || (std::abs(p.x() - 11.2) < 1e-9 && std::abs(p.y() - 1.2) < 1e-9);
    EXPECT_TRUE(corner);
}

TEST(LineSignPatterns, MetalFenceSquaresAreWhiteAndDashesComeAsOverlay)
{
    // Squares come every 6 m, so 12 m holds those at 0, 6 and 12.
    const RecordingSignCanvas c = draw("ограды металлические высотой 1м и более", {{0, 0}, {12, 0}});
    const auto polys = c.of_kind(Kind::polygon);
    ASSERT_EQ(polys.size(), 6u);  // three white squares, then three outlines
    EXPECT_EQ(*polys[0].brush, QColor(255, 255, 255));
    EXPECT_FALSE(polys[3].brush.has_value());
    EXPECT_NEAR(polys[2].points[0].x(), 11.5, 1e-12);  // the last square sits on the end vertex
    expect_segments(lines_of(c, true), {{0, -0.5, 0, -1.0}, {6, -0.5, 6, -1.0}, {12, -0.5, 12, -1.0}});
}

TEST(LineSignPatterns, DarkThemeDrawsWhiteUnlessAColourIsGiven)
{
    const auto plain = draw("ограды деревянные", {{0, 0}, {10, 0}}, 1.0, true).of_kind(Kind::line);
    EXPECT_EQ(plain[0].pen->color(), QColor(255, 255, 255));
    LineSignOverride blue;
    blue.color = QColor(0, 120, 255);
    // The dark flag is still true here: a given colour wins over the theme's white.
    const auto sel = draw("ограды деревянные", {{0, 0}, {10, 0}}, 1.0, true, blue).of_kind(Kind::line);
    EXPECT_EQ(sel[0].pen->color(), QColor(0, 120, 255));
}

TEST(LineSignPatterns, PenWidthFollowsScaleAndOverride)
{
    SceneState st;
    st.valid = true;
    st.scale = 20.0;  // px per metre
    LineDrawContext ctx;
    ctx.k = 0.5;
    ctx.state = &st;
    // Width in pixels is millimetres times k times pixels per metre: 0.2 * 0.5 * 20 = 2, and 0.5 *
    // 0.5 * 20 = 5 with the override.
    EXPECT_DOUBLE_EQ(line_pen_width_pxf(ctx, 0.2), 2.0);
    LineSignOverride wide;
    wide.line_width_mm = 0.5;
    ctx.style = wide;
    EXPECT_DOUBLE_EQ(line_pen_width_pxf(ctx, 0.2), 5.0);
    // ctx holds a pointer to st, so the new scale is seen without setting it again: 0.5 * 0.5 *
    // 0.01 = 0.0025, raised to the floor of 1.
    st.scale = 0.01;
    EXPECT_DOUBLE_EQ(line_pen_width_pxf(ctx, 0.2), 1.0);
}

TEST(LineSignPatterns, TinyScaleDrawsTheBaseLineInsteadOfMillionsOfMarks)
{
    // 1:1 makes 12 mm dashes 12 mm long on the ground: 10 km would need ~8e5 of them.
    const RecordingSignCanvas c = draw("водопровод подземный", {{0, 0}, {10000, 0}}, 0.001);
    expect_segments(lines_of(c), {{0, 0, 10000, 0}});
    // Here the pattern is still drawn in full: cycles of 0.8 m make 1250 on 1 km with 7 dashes
    // each, 8750 in all.
    EXPECT_GT(lines_of(draw("водопровод подземный", {{0, 0}, {1000, 0}}, 0.01)).size(), 8000u);
}

TEST(LineSignPatterns, FewerThanTwoPointsOrUnknownNamesDrawNothing)
{
    RecordingSignCanvas c;
    EXPECT_FALSE(draw_line_sign_polyline(c, QString::fromUtf8("ограды деревянные"), {{0, 0}}, 1.0, false));
    // The extra point counts as the missing second vertex.
    EXPECT_TRUE(draw_line_sign_polyline(c, QString::fromUtf8("ограды деревянные"), {{0, 0}}, 1.0, false,
                                        QPointF(5, 0)));
    EXPECT_FALSE(draw_line_sign_polyline(c, QStringLiteral("nothing"), {{0, 0}, {5, 0}}, 1.0, false));
}

TEST(LineSignPatterns, LettersOnScreenAreNeverUpsideDown)
{
    // Screen y runs down, so the angle changes sign and is then turned by 180 where the letter
    // would stand on its head: 135 gives -135 + 180 = 45.
    const std::pair<double, double> cases[] = {{180, 0}, {-135, -45}, {90, -90}, {0, 0}, {-90, 90}, {135, 45}};
    for (const auto& [dir, rot] : cases)
        EXPECT_NEAR(line_geom::letter_screen_rotation_deg(dir), rot, 1e-12) << dir;
    SceneState st;
    st.valid = true;
    st.scale = 1000.0;
    st.height = 500;
    // Built with false, the canvas gets the letter as screen text, not world text. The 10 m line
    // is shorter than one cycle and has one letter.
    RecordingSignCanvas c(false);
    ASSERT_TRUE(draw_line_sign_polyline(c, QString::fromUtf8("водопровод наземный"), {{0, 0}, {10, 0}}, 1.0, false,
                                        std::nullopt, std::nullopt, &st));
    EXPECT_EQ(c.of_kind(Kind::screen_text).size(), 1u);
    EXPECT_TRUE(c.of_kind(Kind::world_text).empty());
}

TEST(LineSignCatalogs, SymbolIdsFromBlockNames)
{
    // Runs of spaces shrink to one before each separator becomes an underscore, so "a - b" keeps
    // three. Separators at the ends are dropped, and a name of nothing else gives an empty id.
    const std::pair<const char*, const char*> cases[] = {
        {"ограды деревянные", "ограды_деревянные"},
        {"  Ограды  ДЕРЕВЯННЫЕ ", "ограды_деревянные"},
        {"a - b", "a___b"},
        {"a_-_b", "a___b"},
        {"«ворота» двор", "ворота__двор"},
        {"", ""},
        {" ,.; - ", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(block_to_symbol_id(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(LineSignCatalogs, FamiliesHoldTheirRowsAllEnabledAndDrawable)
{
    const std::size_t sizes[] = {14, 12, 3, 1, 1};
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& rows = line_catalog(LINE_FAMILIES[i]);
        ASSERT_EQ(rows.size(), sizes[i]);
        std::set<QString> ids;
        for (const SignCatalogRow& r : rows) {
            EXPECT_TRUE(r.pilot);
            EXPECT_TRUE(ids.insert(r.symbol_id).second);
            EXPECT_EQ(r.symbol_id, QString(r.block_name).replace(QLatin1Char(' '), QLatin1Char('_')));
            EXPECT_NE(find_line_sign_drawer(r.block_name), nullptr) << r.block_name.toStdString();
            // Compares addresses: the search has to return the catalogue's own row, not a copy.
            EXPECT_EQ(find_line_sign_spec(LINE_FAMILIES[i], r.symbol_id), &r);
        }
    }
    // Ids are matched exactly; neither upper case nor spaces are folded, so a block name has to be
    // converted first.
    EXPECT_EQ(find_line_sign_spec(LineFamily::fences, QString::fromUtf8("ОГРАДЫ_ДЕРЕВЯННЫЕ")), nullptr);
    EXPECT_EQ(find_line_sign_spec(LineFamily::fences, QString::fromUtf8("ограды деревянные")), nullptr);
    EXPECT_EQ(line_sign_default_style(QString::fromUtf8("линии связи")).color, QColor(0, 186, 0));
    EXPECT_DOUBLE_EQ(line_sign_default_style(QString::fromUtf8("линии связи")).line_width_mm, 0.1);
    EXPECT_EQ(line_sign_default_style(QStringLiteral("unknown")).color, QColor(0, 0, 0));
}

} // namespace

#include "signs/line_sign_tool.h"

TEST(LineSignPreview, TransformedVerticesKeepTheirNames)
{
    const std::vector<LineSignVertex> v = {{QStringLiteral("a"), 1, 0}, {QStringLiteral("b"), 3, 2}};
    // The base is (0, 0) and the second point (10, 5). A quarter turn takes (3, 2) to (-2, 3).
    // Scale 0 is raised to 1e-9, so the vertices do not collapse into one. Move ignores angle and
    // scale and adds (10, 5); the empty mode and copy do the same.
    struct Case {
        const char* mode;
        double angle, scale;
        std::vector<QPointF> want;
    } cases[] = {{"rotate", 90, 1, {{0, 1}, {-2, 3}}},
                 {"scale", 0, 0, {{1e-9, 0}, {3e-9, 2e-9}}},
                 {"scale", 0, 2, {{2, 0}, {6, 4}}},
                 {"move", 45, 3, {{11, 5}, {13, 7}}},
                 {"", 0, 1, {{11, 5}, {13, 7}}},
                 {"copy", 0, 1, {{11, 5}, {13, 7}}}};
    for (const Case& c : cases) {
        const auto out = transform_vertices_for_preview(v, QPointF(0, 0), QPointF(10, 5), QString::fromLatin1(c.mode),
                                                        c.angle, c.scale);
        ASSERT_EQ(out.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(out[i].east, c.want[i].x(), 1e-12) << c.mode << i;
            EXPECT_NEAR(out[i].north, c.want[i].y(), 1e-12) << c.mode << i;
            EXPECT_EQ(out[i].point_name, v[i].point_name);
        }
    }
}
