// The dimension builders against hand-worked coordinates (k = 1, default style).
#include "cogo/dimension_geometry.h"
#include "cogo/dimension_text.h"
#include "cogo/dimension_text_paint.h"
#include "selection/scene_object.h"
#include "model/element_keys.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>

namespace ek = element_keys;

namespace {

// Checks the pure calculations behind dimensions: the lines and text built for aligned and angular
// dimensions, number and angle formatting, scale factors, and the text layout for picking, DXF and
// PDF. The builders take measured geometry, a style, a text format and a scale factor, and return
// an empty result when nothing can be measured. Their lines come in a fixed order that the tests
// index directly: for an aligned dimension the dimension line, two extension lines, then the arrow
// parts; for an angular one two extension lines, the arc chords, then the arrow parts. The layout
// tests need no builder and work on small hand-made data maps.
QPointF xy(const DataMap& d, const QString& key)
{
    return *dim_point_at(d, key);
}

// The default tolerance fits expected values written with four decimals, such as 0.8839; callers
// with exact values can pass a tighter one.
void expect_near(const QPointF& a, const QPointF& b, double tol = 1e-4)
{
    EXPECT_NEAR(a.x(), b.x(), tol) << "x";
    EXPECT_NEAR(a.y(), b.y(), tol) << "y";
}

// The factor here must match the one given to the builder, otherwise text and lines would be sized
// for different scales.
DimensionTextFormat text_format(const DimensionFormatSettings& f, double k = 1.0)
{
    return dimension_text_format(f, k);
}

} // namespace

TEST(AlignedDimensionGeometry, WorkedExampleWithArrows)
{
    const DimensionFormatSettings f;
    const auto b = make_aligned_dimension_geometry({0, 0}, {10, 0}, f, text_format(f), 1.0);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->lines.size(), 7u);
    // Extension lines start 0.5 off the measured points and run 1.5 past the dimension line at y =
    // 10. Each wing ends at its arrow tip and starts 2.5 back along the line and 1.125 to one
    // side, hence (2.5, 11.125) to (0, 10).
    const QPointF expected[7][2] = {{{0, 10}, {10, 10}},       {{0, 0.5}, {0, 11.5}},       {{10, 0.5}, {10, 11.5}},
                                    {{2.5, 11.125}, {0, 10}},  {{2.5, 8.875}, {0, 10}},     {{7.5, 11.125}, {10, 10}},
                                    {{7.5, 8.875}, {10, 10}}};
    const double widths[7] = {0.1, 0.1, 0.1, 0.2, 0.2, 0.2, 0.2};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        expect_near(xy(b->lines[i], ek::p1), expected[i][0]);
        expect_near(xy(b->lines[i], ek::p2), expected[i][1]);
        EXPECT_DOUBLE_EQ(b->lines[i].find(ek::line_width_mm)->to_double(), widths[i]);
        // The ids run parallel to the lines: entry i of the id list names line i.
        EXPECT_EQ(b->lines[i].find(QStringLiteral("id"))->as_text(), b->line_ids[i]);
    }
    EXPECT_EQ(b->text.find(ek::text)->as_text(), QStringLiteral("10.00"));
    // The anchor is the middle of the dimension line, lifted by 0.5; with bottom alignment the
    // text stands above that point.
    expect_near(xy(b->text, ek::position), {5, 10.5});
    EXPECT_DOUBLE_EQ(b->text.find(ek::rotation)->to_double(), 0.0);
    EXPECT_DOUBLE_EQ(b->text.find(ek::font_size_m)->to_double(), 2.0);
    EXPECT_EQ(b->text.find(ek::align_v)->as_text(), QStringLiteral("bottom"));
    EXPECT_DOUBLE_EQ(b->parent_data.find(QStringLiteral("measurement"))->to_double(), 10.0);
    const QRegularExpression id_re(QStringLiteral("^dim_[0-9a-f]{12}$"));
    EXPECT_TRUE(id_re.match(b->dim_id).hasMatch()) << b->dim_id.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^dim_ln_[0-9a-f]{12}$")).match(b->line_ids[0]).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^dim_txt_[0-9a-f]{12}$")).match(b->text_id).hasMatch());
}

TEST(AlignedDimensionGeometry, ThinSlashKeepsSevenLinesWithTwoOfZeroLength)
{
    DimensionFormatSettings f;
    f.dim_arrow_style = QStringLiteral("thin_slash");
    const auto b = make_aligned_dimension_geometry({0, 0}, {10, 0}, f, text_format(f), 1.0);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->lines.size(), 7u);
    // With slashes the dimension line itself runs 1.5 past both ends, from -1.5 to 11.5, instead
    // of stopping at the extension lines.
    expect_near(xy(b->lines[0], ek::p1), {-1.5, 10});
    expect_near(xy(b->lines[0], ek::p2), {11.5, 10});
    // The slash is centred on the line end (0, 10) at 45 degrees. Its full length is 2.5, so each
    // half reaches 1.25 / sqrt(2) = 0.8839 along both axes.
    expect_near(xy(b->lines[3], ek::p1), {-0.8839, 9.1161});
    expect_near(xy(b->lines[3], ek::p2), {0.8839, 10.8839});
    EXPECT_DOUBLE_EQ(b->lines[3].find(ek::line_width_mm)->to_double(), 0.1);
    // The two spare lines collapse onto the ends of the dimension line, so a group has seven lines
    // whichever arrow style is used.
    for (int i : {5, 6}) {
        EXPECT_EQ(xy(b->lines[i], ek::p1), xy(b->lines[i], ek::p2));
    }
    expect_near(xy(b->lines[5], ek::p1), {0, 10});
    expect_near(xy(b->lines[6], ek::p1), {10, 10});
}

TEST(AlignedDimensionGeometry, EdgeCases)
{
    DimensionFormatSettings f;
    // Coinciding points give no direction to build along, so the result is empty.
    EXPECT_FALSE(make_aligned_dimension_geometry({3, 4}, {3, 4}, f, text_format(f), 1.0));
    // The opposite pick order puts the dimension on the other side, the text turned by
    // 180 and hung by its top edge so that it stays outside the dimension line.
    const auto back = make_aligned_dimension_geometry({10, 0}, {0, 0}, f, text_format(f), 1.0);
    // The offset goes to the left of the direction from first to second point: (0, 0) to (10, 0)
    // puts the line at y = 10, the reverse puts it at y = -10.
    ASSERT_TRUE(back);
    expect_near(xy(back->lines[0], ek::p1), {10, -10});
    EXPECT_DOUBLE_EQ(back->text.find(ek::rotation)->to_double(), 180.0);
    EXPECT_EQ(back->text.find(ek::align_v)->as_text(), QStringLiteral("top"));
    expect_near(xy(back->text, ek::position), {5, -10.5});
    // An arrow of 0.5 mm keeps the 0.4 mm floor of its half width.
    f.dim_arrow_size_mm = 0.5;
    // The tip is at (0, 10), so the wing starts 0.5 along the line and the floor of 0.4 to the
    // side: (0.5, 10.4).
    const auto small = make_aligned_dimension_geometry({0, 0}, {10, 0}, f, text_format(f), 1.0);
    expect_near(xy(small->lines[3], ek::p1), {0.5, 10.4});
    // At 1:500 every size halves.
    const DimensionFormatSettings d;
    // Uses an untouched style, because the arrow size of the other one was changed above. The
    // offset becomes 10 x 0.5 = 5 and the font 2 x 0.5 = 1.
    const auto half = make_aligned_dimension_geometry({0, 0}, {10, 0}, d, text_format(d, 0.5), 0.5);
    expect_near(xy(half->lines[0], ek::p1), {0, 5});
    EXPECT_DOUBLE_EQ(half->text.find(ek::font_size_m)->to_double(), 1.0);
}

TEST(AngularDimensionGeometry, WorkedExample)
{
    const DimensionFormatSettings f;
    // The third point sets the radius by its distance from the vertex: hypot(12, 16) = 20.
    const auto b = make_angular_dimension_geometry({{0, 0}, {10, 0}}, {{0, 0}, {0, 10}}, {12, 16}, f, text_format(f),
                                                   1.0);
    ASSERT_TRUE(b);
    // Two extension lines, 24 chords and two wings at each of the two arc ends make 30.
    ASSERT_EQ(b->lines.size(), 30u);
    expect_near(xy(b->lines[0], ek::p1), {10, 0});
    // The extension line starts at the end of the picked line, 10 from the vertex, and runs 1.5
    // past the arc: 20 + 1.5 = 21.5.
    expect_near(xy(b->lines[0], ek::p2), {21.5, 0});
    expect_near(xy(b->lines[1], ek::p1), {0, 10});
    expect_near(xy(b->lines[1], ek::p2), {0, 21.5});
    // Chords from angle 0 to pi/2 on radius 20.
    expect_near(xy(b->lines[2], ek::p1), {20, 0});
    expect_near(xy(b->lines[25], ek::p2), {0, 20});
    // Every chord must end on the arc, which checks the inner joints as well as the two outer
    // ends.
    for (int i = 2; i < 26; ++i)
        EXPECT_NEAR(std::hypot(xy(b->lines[i], ek::p2).x(), xy(b->lines[i], ek::p2).y()), 20.0, 1e-9);
    // Arrow tips on the arc ends, wings 2.5 m into the arc and 1.125 m to either side.
    expect_near(xy(b->lines[26], ek::p2), {20, 0});
    expect_near(xy(b->lines[26], ek::p1), {21.125, 2.5});
    expect_near(xy(b->lines[27], ek::p1), {18.875, 2.5});
    expect_near(xy(b->lines[28], ek::p2), {0, 20});
    expect_near(xy(b->lines[28], ek::p1), {2.5, 21.125});
    EXPECT_EQ(b->text.find(ek::text)->as_text(), QStringLiteral("90.00°"));
    // The text sits on the bisector 0.5 outside the arc, so both coordinates are 20.5 / sqrt(2) =
    // 14.4957.
    expect_near(xy(b->text, ek::position), {14.4957, 14.4957});
    EXPECT_NEAR(b->text.find(ek::rotation)->to_double(), 45.0, 1e-9);
    EXPECT_EQ(b->text.find(ek::anchor_corner)->as_text(), QStringLiteral("bl"));
    EXPECT_EQ(b->parent_data.find(QStringLiteral("arc_chord_count"))->to_double(), 24);
    EXPECT_NEAR(b->parent_data.find(QStringLiteral("offset_world"))->to_double(), 20.0, 1e-12);

    const auto near = make_angular_dimension_geometry({{0, 0}, {10, 0}}, {{0, 0}, {0, 10}}, {3, 4}, f, text_format(f),
                                                      1.0);
    // The cursor is only hypot(3, 4) = 5 from the vertex, but the radius does not go below 10
    // here.
    EXPECT_NEAR(near->parent_data.find(QStringLiteral("offset_world"))->to_double(), 10.0, 1e-12);
}

TEST(AngularDimensionGeometry, SectorHoldingTheCursorAndFailures)
{
    DimensionFormatSettings f;
    // Lines at 60 degrees, the cursor 20 m away at 160 degrees: inside the 120 degree
    // sector, which is measured (not the reflex angle of the neighbouring sector).
    const double a = 160.0 * M_PI / 180.0;
    // The second line ends at 10 x (cos 60, sin 60). The two crossing lines split the plane into
    // sectors of 60, 120, 60 and 120 degrees.
    const auto b = make_angular_dimension_geometry({{0, 0}, {10, 0}}, {{0, 0}, {5, 8.660254}},
                                                   {20 * std::cos(a), 20 * std::sin(a)}, f, text_format(f), 1.0);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text.find(ek::text)->as_text(), QStringLiteral("120.00°"));
    // The bisector at 120 degrees points west of north: corner "br", rotation -60.
    EXPECT_EQ(b->text.find(ek::anchor_corner)->as_text(), QStringLiteral("br"));
    // Text along 120 degrees would read upside down, so it is turned by half a circle: 120 - 180 =
    // -60. The tolerance allows for the rounded 8.660254.
    EXPECT_NEAR(b->text.find(ek::rotation)->to_double(), -60.0, 1e-6);
    // Moving across the first line measures the neighbouring sector.
    const auto below = make_angular_dimension_geometry({{0, 0}, {10, 0}}, {{0, 0}, {5, 8.660254}}, {10, -2}, f,
                                                       text_format(f), 1.0);
    // The point (10, -2) lies at about -11 degrees, in the sector from 240 to 360 degrees, which
    // is again 120 wide.
    EXPECT_EQ(below->text.find(ek::text)->as_text(), QStringLiteral("120.00°"));
    const auto right = make_angular_dimension_geometry({{0, 0}, {10, 0}}, {{0, 0}, {5, 8.660254}}, {10, 2}, f,
                                                       text_format(f), 1.0);
    // The point (10, 2) lies at about 11 degrees, between the two picked directions, so the 60
    // degree sector is measured.
    EXPECT_EQ(right->text.find(ek::text)->as_text(), QStringLiteral("60.00°"));

    // Parallel lines have no vertex, and in the next call the first line has zero length and so no
    // direction; both give an empty result.
    EXPECT_FALSE(make_angular_dimension_geometry({{0, 0}, {10, 0}}, {{0, 5}, {10, 5}}, {3, 3}, f, text_format(f), 1));
    EXPECT_FALSE(make_angular_dimension_geometry({{0, 0}, {0, 0}}, {{0, 5}, {10, 6}}, {3, 3}, f, text_format(f), 1));
    f.dim_arrow_style = QStringLiteral("thick_slash");
    const auto slash = make_angular_dimension_geometry({{0, 0}, {10, 0}}, {{0, 0}, {0, 10}}, {12, 16}, f,
                                                       text_format(f), 1.0);
    // A slash takes one line per arc end, so the count is 2 + 24 + 2 = 28. Unlike the aligned
    // dimension, no zero-length lines fill the gap.
    ASSERT_EQ(slash->lines.size(), 28u);
    EXPECT_EQ(slash->parent_data.find(QStringLiteral("arc_chord_count"))->to_double(), 24);
    EXPECT_DOUBLE_EQ(slash->lines[26].find(ek::line_width_mm)->to_double(), 0.25);
}

TEST(DimensionFormats, ValuesAndAngles)
{
    struct Case {
        double value;
        const char* display;
        const char* pattern;
        const char* expected;
    };
    // For 45.5125 the fraction gives 30.75 minutes, and 0.75 minutes gives 45 seconds. 10.99999 is
    // 10°59'59.964", whose seconds round to 60 and carry up to 11 degrees. The display name
    // ignores case and outer spaces, the sign stays in front, and an unknown pattern falls back to
    // two decimals.
    const Case cases[] = {
        {45.5125, "dms", "0", "45°30'45\""},   {10.99999, "dms", "0", "11°00'0\""},
        {90.0, "degrees", "0.0", "90.0°"},    {7.25, " DMS ", "0.00", "7°15'0.00\""},
        {-1.5, "dms", "0", "-1°30'0\""},      {33.3, "degrees", "bogus", "33.30°"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_angle_value(c.value, QString::fromUtf8(c.display), QString::fromUtf8(c.pattern)),
                  QString::fromUtf8(c.expected))
            << c.value;
    // A distance is shown without its sign, so the order of subtraction in a caller does not reach
    // the text.
    EXPECT_EQ(format_dimension_distance(-3.14159, QStringLiteral("0.00")), QStringLiteral("3.14"));
    EXPECT_EQ(format_dimension_distance(12.6, QStringLiteral("0")), QStringLiteral("13"));
    EXPECT_EQ(precision_decimal_places(QStringLiteral("0.0000")), 4);
}

TEST(DimensionScale, FactorFromTheSurveyScale)
{
    // The factor is the scale denominator over 1000: 500 gives 0.5. Zero still yields a positive
    // factor of 0.001, so sizes do not vanish, and text that is not a number counts as 1.0.
    EXPECT_DOUBLE_EQ(survey_scale_k(QStringLiteral("500")), 0.5);
    EXPECT_DOUBLE_EQ(survey_scale_k(QStringLiteral("0")), 0.001);
    EXPECT_DOUBLE_EQ(survey_scale_k(QString()), 1.0);
    EXPECT_DOUBLE_EQ(survey_scale_k(QStringLiteral("abc")), 1.0);
    EXPECT_DOUBLE_EQ(mm_to_world(2.5, 0.5), 1.25);
    // A negative size is clamped to zero rather than turned into a negative length.
    EXPECT_DOUBLE_EQ(mm_to_world(-2.0, 1.0), 0.0);
}

TEST(DimensionText, ReadableRotationAndExportLayout)
{
    // Readable angles lie from -90 to 90, both ends included. Others shift by half turns: 135 -
    // 180 = -45, -135 + 180 = 45, while 270 is the same direction as -90.
    const double raw[] = {135, 180, 90, -90, -135, 270, 45};
    const double readable[] = {-45, 0, 90, -90, 45, -90, 45};
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(dimension_text_readable_world_rotation_deg(raw[i]), readable[i]) << raw[i];
    EXPECT_FALSE(dimension_text_needs_flip_for_readable(90));
    EXPECT_TRUE(dimension_text_needs_flip_for_readable(180));

    DataMap t{{ek::text, QStringLiteral("10.00")}, {ek::rotation, 180.0}, {ek::align_h, QStringLiteral("center")},
              {ek::align_v, QStringLiteral("bottom")}};
    // The stored 180 degrees comes out as 0, and the row is placed for the turned text.
    auto [rot, rows] = dimension_text_dxf_line_placements(t, 0.5);
    EXPECT_DOUBLE_EQ(rot, 0.0);
    ASSERT_EQ(rows.size(), 1u);
    // Small text is not a scaled copy of large text: a quarter of the 0.9 expected at size 2.0
    // would be 0.225, yet at size 0.5 the row stands at 0.625.
    EXPECT_DOUBLE_EQ(rows[0].y, 0.625);
    // Width is estimated as 0.55 of the font size per character, so five characters centred on the
    // anchor start at -5 x 0.5 x 0.55 / 2 = -0.6875.
    EXPECT_DOUBLE_EQ(rows[0].x, -5 * 0.5 * 0.55 / 2);
    rows = dimension_text_dxf_line_placements(t, 2.0).second;
    EXPECT_NEAR(rows[0].y, 0.9, 1e-12);
    t.set(ek::text, QStringLiteral("a\nbb"));
    rows = dimension_text_dxf_line_placements(t, 2.0).second;
    ASSERT_EQ(rows.size(), 2u);
    // Rows run downwards from the first, with a pitch of 1.2 font sizes: 1.2 x 2.0 = 2.4.
    EXPECT_NEAR(rows[0].y - rows[1].y, 2.4, 1e-12);
    // Hung by its top edge, the block lies wholly below the anchor.
    t.set(ek::align_v, QStringLiteral("top"));
    rows = dimension_text_dxf_line_placements(t, 2.0).second;
    // The first baseline lies 0.75 font sizes under the top edge, here 0.75 x 2.0 = 1.5 below the
    // anchor.
    EXPECT_NEAR(rows[0].y, -1.5, 1e-12);
    t.set(ek::text, QString());
    EXPECT_TRUE(dimension_text_dxf_line_placements(t, 2.0).second.empty());
    // An angular text at a 120 degree bisector: lower-right corner, rotation -60.
    DataMap a{{ek::text, QStringLiteral("1")}, {ek::rotation, -60.0}, {ek::baseline_deg, 120.0}};
    auto [arot, arows] = dimension_text_dxf_line_placements(a, 1.0);
    EXPECT_DOUBLE_EQ(arot, -60.0);
    // No corner is stored in this map, so it follows from the baseline angle; the block ends at
    // the anchor and its single character starts 0.55 to the left.
    EXPECT_DOUBLE_EQ(arows[0].x, -0.55);
}

TEST(DimensionText, PickBoxHitDistanceAndPdfLayout)
{
    DimensionTextPick pick;
    pick.anchor = QPointF(200, 100);
    pick.font_px = 20;
    pick.text = QStringLiteral("12.50");
    pick.align_h = QStringLiteral("center");
    pick.align_v = QStringLiteral("bottom");
    // The box is given relative to the anchor in screen pixels, where y grows downwards, so a
    // bottom of 0 means the text stands on the anchor.
    const QRectF box = dimension_text_selection_bounds(pick, 0.0);
    EXPECT_NEAR(box.center().x(), 0.0, 1e-9);  // centred on the anchor
    EXPECT_NEAR(box.bottom(), 0.0, 1e-9);      // standing on it
    const double right = pick.anchor.x() + box.right();
    const double mid_y = pick.anchor.y() + box.center().y();
    // A margin of 6 px around the box still counts as a hit: 5 px outside gives 0, and 10 px
    // outside gives 10 - 6 = 4.
    EXPECT_EQ(dimension_text_hit_distance_px(right + 5, mid_y, &pick), 0.0);
    EXPECT_NEAR(dimension_text_hit_distance_px(right + 10, mid_y, &pick), 4.0, 1e-9);
    // Turned by 90 degrees on screen, the box follows the turn.
    pick.rotation_deg = 90.0;
    // A quarter turn maps a box point (x, y) to (-y, x) on screen. The probe is therefore the
    // middle of the right edge moved 5 px outwards, which is still within the margin.
    EXPECT_EQ(dimension_text_hit_distance_px(pick.anchor.x() - box.center().y(), pick.anchor.y() + box.right() + 5,
                                             &pick),
              0.0);
    // Without a text to pick, the distance is infinite, so it loses against any finite candidate.
    EXPECT_TRUE(std::isinf(dimension_text_hit_distance_px(0, 0, nullptr)));

    // PDF rows measured by the writer, its fallback or by characters; the underline spans
    // the widest row from the block's left end.
    DataMap t{{ek::text, QStringLiteral("ab\nabcd")}, {ek::anchor_corner, QStringLiteral("br")}};
    DimensionPdfFontMeasure m;
    // Refuses rows of four characters, so "ab" is measured as 6 while "abcd" has to fall back to
    // the estimate by character count.
    m.font_width = [](const QString& row) -> std::optional<double> {
        if (row.size() == 4)
            return std::nullopt;
        return row.size() * 3.0;
    };
    std::vector<std::tuple<double, double, QString>> drawn;
    draw_dimension_text_export_pdf(t, 10.0, m, [&](double x, double y, const QString& r) { drawn.emplace_back(x, y, r); });
    ASSERT_EQ(drawn.size(), 2u);
    // The short row also starts at -22: the block is as wide as its widest row and its right end
    // is at the anchor, while rows are flush left inside it.
    EXPECT_DOUBLE_EQ(std::get<0>(drawn[0]), -22.0);  // widest row 4 x 10 x 0.55
    // Two rows of pitch 12 make a block 24 high standing on the anchor; the first baseline is 0.75
    // x 10 = 7.5 below its top.
    EXPECT_DOUBLE_EQ(std::get<1>(drawn[0]), 24.0 - 7.5);
    EXPECT_DOUBLE_EQ(std::get<1>(drawn[1]), 24.0 - 12.0 - 7.5);
    const DimensionPdfUnderline u = dimension_text_export_underline_pdf(t, 10.0, m);
    EXPECT_DOUBLE_EQ(u.width, 22.0);
    EXPECT_DOUBLE_EQ(u.left_x, -22.0);
    // The underline position refers to the last row, 1.2 under its baseline at 4.5, giving 3.3;
    // the row pitch leads from there to the row above.
    EXPECT_DOUBLE_EQ(u.base_y, 24.0 - 12.0 - 7.5 - 1.2);
    EXPECT_DOUBLE_EQ(u.row_pitch, 12.0);
}
