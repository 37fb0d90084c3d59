// Layout of the profile sheet: scales, band heights, cleaned ordinates, labels and the
// cases where the sheet degenerates.
#include "profile/profile_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Builds n samples evenly spaced from 0 to total, running due east at one height z with no turn.
// With total 200 and the default n of 5 they stand at 0, 50, 100, 150 and 200 m. The step divides
// by n - 1, so n must be at least 2.
std::vector<ProfilePoint> flat_profile(double total, double z = 100.0, int n = 5)
{
    std::vector<ProfilePoint> pts;
    for (int i = 0; i < n; ++i)
        pts.push_back({total * i / (n - 1), total * i / (n - 1), 0.0, z, false});
    return pts;
}

// The name is two blanks on purpose: a test that doesn't set its own name gets the sheet's default
// title. h and v are scale denominators, so at the default 1:1000 a metre along the line is 1 mm
// on the sheet, which keeps the expected x values readable.
ProfileDrawingSettings settings(double bottom, double top, double h = 1000, double v = 200)
{
    return {QStringLiteral("  "), h, v, bottom, top, 20.0};
}

// Keeps the drawing order of the primitives. Tests that take the last label as the end label, or
// compare ordinates by index, rely on that order.
std::vector<TextPrim> texts(const ProfileDrawing& d)
{
    std::vector<TextPrim> out;
    for (const auto& p : d.primitives)
        if (const auto* t = std::get_if<TextPrim>(&p))
            out.push_back(*t);
    return out;
}

// Returns the first exact match, or null. The pointer leads into ts, so the caller has to keep
// that vector in a named variable while using the result.
const TextPrim* find_text(const std::vector<TextPrim>& ts, const QString& s)
{
    auto it = std::find_if(ts.begin(), ts.end(), [&](const TextPrim& t) { return t.text == s; });
    return it == ts.end() ? nullptr : &*it;
}

// Compares y exactly, without a tolerance. This works because the rows of the sheet sit at fixed
// millimetre positions, and it lets a y value identify a whole row of labels.
int count_texts_at_y(const std::vector<TextPrim>& ts, double y)
{
    return static_cast<int>(std::count_if(ts.begin(), ts.end(), [&](const TextPrim& t) { return t.y == y; }));
}

} // namespace

TEST(ProfileSheet, HalfMillimetresRoundToEven)
{
    // Ties go to the even neighbour on both sides of zero: 2.5 gives 2 but 3.5 gives 4. The value
    // 2.4999 shows that only an exact half is a tie.
    const std::pair<double, double> cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {2.4999, 2}, {7.6, 8}};
    for (const auto& [v, r] : cases)
        EXPECT_EQ(_round_mm(v), r) << v;
}

TEST(ProfileSheet, ChainageLabels)
{
    // 1234.5678 becomes 1234.57, then 12 hundreds and 34.57. The value 0.125 is exact in binary,
    // so it is a true tie and goes to the even 0.12. A label on a full hundred drops the "+" part,
    // also when it gets there only by rounding, as 99.9999999999 does.
    const std::pair<double, const char*> cases[] = {
        {0, "ПК0"}, {300, "ПК3"}, {245.37, "ПК2+45.37"}, {145.2, "ПК1+45.20"}, {99.9999999999, "ПК1"}, {0.125, "ПК0+0.12"},
        // Centimetres first, then the split: no "+100.00" below a hundred.
        {299.994, "ПК2+99.99"}, {299.996, "ПК3"}, {99.9951, "ПК1"}, {99.994, "ПК0+99.99"}, {1234.5678, "ПК12+34.57"}};
    for (const auto& [ch, label] : cases)
        EXPECT_EQ(_pk_label(ch), QString::fromUtf8(label)) << ch;
}

TEST(ProfileSheet, ProfileAreaHeightIsTheNextMultipleOfTenAboveTheRawHeight)
{
    // The multiple of ten is strictly above the raw height: 10 m is 50 mm and gives 60, while 9.98
    // m is 49.9 mm and gives 50. Equal levels, or a top below the bottom, still leave one band of
    // 10 mm.
    struct Case {
        double bottom, top;
        double H;
    };
    // v = 200: 1 m is 5 mm.
    const Case cases[] = {{100, 103, 20}, {0, 10, 60}, {0, 9.98, 50}, {50, 50, 10}, {50, 40, 10}};
    for (const Case& c : cases) {
        const ProfileDrawing d = build_profile_drawing(flat_profile(200), {}, settings(c.bottom, c.top));
        // The frame has to be the first primitive. std::get throws if another kind comes first, so
        // a change of the drawing order shows up here at once.
        const auto& frame = std::get<RectPrim>(d.primitives.front());
        EXPECT_EQ(frame.h, c.H) << c.top;
        // A frame of 40 mm or less carries its title above it, inside the box.
        EXPECT_EQ(d.bbox[3], c.H <= 40 ? c.H + 25 : c.H + 5);
        const auto ts = texts(d);
        EXPECT_EQ(count_texts_at_y(ts, c.H), 1) << "one level label at the top";
        // Every second 10 mm band is filled, rounded down: a height of 20 has one filled band, 50
        // has two, 60 has three and 10 has none.
        int filled = 0;
        for (const auto& p : d.primitives)
            if (const auto* r = std::get_if<RectPrim>(&p); r && r->filled)
                ++filled;
        EXPECT_EQ(filled, static_cast<int>(c.H / 10) / 2);
    }
    // With both levels at 50 the single 10 mm band still has a real scale: 10 mm at 1:200 is 2 m,
    // so its upper edge reads 52.00.
    const auto ts = texts(build_profile_drawing(flat_profile(200), {}, settings(50, 50)));
    const TextPrim* only = find_text(ts, QStringLiteral("52.00"));
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->y, 10);
}

TEST(ProfileSheet, ScalesOfZeroOrBelowFallBackAndBlankNameGetsTheDefaultTitle)
{
    // Zero and a negative scale are replaced by 1:1000 and 1:200. The frame width proves that the
    // fallback is used for the geometry as well as for the title: 200 m take 200 mm.
    const ProfileDrawing d = build_profile_drawing(flat_profile(200), {}, settings(100, 103, 0, -5));
    const auto ts = texts(d);
    EXPECT_NE(find_text(ts, QStringLiteral("Продольный профиль")), nullptr);
    EXPECT_NE(find_text(ts, QStringLiteral("Гор. масштаб 1:1000")), nullptr);
    EXPECT_NE(find_text(ts, QStringLiteral("Вер. масштаб 1:200")), nullptr);
    EXPECT_EQ(std::get<RectPrim>(d.primitives.front()).w, 200);
    // A name with outer blanks is trimmed before it is drawn. Halving the scale denominator to 500
    // doubles the width, so the same 200 m take 400 mm.
    ProfileDrawingSettings named = settings(100, 103, 500, 100);
    named.profile_name = QStringLiteral("  Трасса 1 ");
    const auto ts2 = texts(build_profile_drawing(flat_profile(200), {}, named));
    EXPECT_NE(find_text(ts2, QStringLiteral("Трасса 1")), nullptr);
    EXPECT_NE(find_text(ts2, QStringLiteral("Гор. масштаб 1:500")), nullptr);
    EXPECT_EQ(std::get<RectPrim>(build_profile_drawing(flat_profile(200), {}, named).primitives.front()).w, 400);
}

TEST(ProfileSheet, FewerThanTwoSamplesGiveAnEmptyDrawing)
{
    // The ordinate index 0 is passed even though no line can be drawn, so the early exit must come
    // before indices are applied. The box is all zeros rather than left unset.
    for (int n : {0, 1}) {
        const ProfileDrawing d = build_profile_drawing(std::vector<ProfilePoint>(static_cast<std::size_t>(n)), {0}, settings(0, 1));
        EXPECT_TRUE(d.primitives.empty());
        EXPECT_EQ(d.bbox, (std::array<double, 4>{0, 0, 0, 0}));
    }
}

TEST(ProfileSheet, OrdinateIndicesAreCleanedAndHeightsCorrectlyRounded)
{
    // Six samples over 100 m stand at 0, 20, 40, 60, 80 and 100, so index 2 is at 40 m.
    std::vector<ProfilePoint> pts = flat_profile(100, 0.125, 6);
    pts[2].z_m = 0.375;
    // Of the indices, -1 and 99 are out of range and the second 2 is a duplicate. What remains is
    // sorted to 0, 2, 5, which gives three ordinates.
    const ProfileDrawing d = build_profile_drawing(pts, {5, -1, 2, 2, 0, 99}, settings(0, 1));
    const auto ts = texts(d);
    std::vector<TextPrim> heights;
    // y = -44 is the row of heights in the table; y = -56, used below, holds one text for each gap
    // between neighbouring ordinates, hence two for three ordinates.
    for (const TextPrim& t : ts)
        if (t.y == -44)
            heights.push_back(t);
    ASSERT_EQ(heights.size(), 3u);
    // Both 0.125 and 0.375 are exact in binary, so they are real ties: the even digit gives 0.12
    // and 0.38.
    EXPECT_EQ(heights[0].text, QStringLiteral("0.12"));
    EXPECT_EQ(heights[1].text, QStringLiteral("0.38"));
    // The outer labels are moved inward so they stay within the table: the first from 0 to 3.5 and
    // the last from 100 to 99. The middle one stays on its ordinate at 40.
    EXPECT_EQ(heights[0].x, 3.5);
    EXPECT_EQ(heights[1].x, 40);
    EXPECT_EQ(heights[2].x, 99);
    EXPECT_EQ(heights[1].rotation_deg, 90);
    EXPECT_EQ(heights[1].align, QStringLiteral("center"));
    EXPECT_EQ(count_texts_at_y(ts, -56), 2);
    const auto none = texts(build_profile_drawing(pts, {}, settings(0, 1)));
    EXPECT_EQ(count_texts_at_y(none, -44), 0);
    EXPECT_EQ(count_texts_at_y(none, -56), 0);
}

TEST(ProfileSheet, TurnAtTheLastSampleHasATickAndRoutePointButNoAngle)
{
    // The flagged turn is the last sample. With no leg after it there is no angle to measure, but
    // it still counts as route point 2, which makes the end of the line point 3.
    std::vector<ProfilePoint> pts{{0, 0, 0, 1, false}, {50, 50, 0, 1, false}, {80, 50, 30, 1, true}};
    const auto ts = texts(build_profile_drawing(pts, {0, 1, 2}, settings(0, 5)));
    for (const TextPrim& t : ts)
        EXPECT_FALSE(t.text.endsWith(QStringLiteral("°"))) << t.text.toStdString();
    EXPECT_NE(find_text(ts, QStringLiteral("Уг.2")), nullptr);
    const TextPrim* end = find_text(ts, QStringLiteral("т.3"));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->align, QStringLiteral("right"));
    EXPECT_EQ(end->x, 79);
}

TEST(ProfileSheet, RightTurnMarkGoesBelowTheRouteLine)
{
    // The line goes east for 50 m and then south, a right turn of 90 degrees. The route line lies
    // at y = -77.5, so a mark at -81.3 is under it.
    std::vector<ProfilePoint> pts{{0, 0, 0, 1, false}, {50, 50, 0, 1, true}, {100, 50, -50, 1, false}};
    const auto ts = texts(build_profile_drawing(pts, {}, settings(0, 5)));
    const TextPrim* a = find_text(ts, QStringLiteral("90.00°"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->x, 58.5);
    EXPECT_EQ(a->y, -81.3);
}

TEST(ProfileSheet, SheetShorterThanAMillimetrePutsTheEndLabelsAtZero)
{
    // 0.4 m at 1:1000 rounds to 0 mm. End labels normally stand 1 mm left of the end, which would
    // be -1 here, so their x is held at 0.
    const auto ts = texts(build_profile_drawing(flat_profile(0.4), {}, settings(0, 1)));
    const TextPrim* end = find_text(ts, QStringLiteral("т.2"));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->x, 0);
    const TextPrim* pk = find_text(ts, QStringLiteral("ПК0+0.40"));
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->x, 0);
    EXPECT_EQ(pk->align, QStringLiteral("right"));
}

TEST(ProfileSheet, TitleStaysOutOfTheTableOnLowRelief)
{
    // Raw heights of 9.5, 25, 39.5, 40 and 150 mm give frames of 10, 30, 40, 50 and 160. The step
    // from 107.9 to 108 is the boundary where the title moves into the frame.
    struct Case {
        double bottom, top;
        double H;
        bool above; // the title stands over the frame
    };
    // v = 200: 1 m is 5 mm. 100..101.9 and 100..105 are what the default levels give on a flat site.
    const Case cases[] = {{100, 101.9, 10, true}, {100, 105, 30, true}, {100, 107.9, 40, true},
                          {100, 108, 50, false}, {100, 130, 160, false}};
    const char* lines[] = {"Продольный профиль", "Гор. масштаб 1:1000", "Вер. масштаб 1:200"};
    for (const Case& c : cases) {
        const ProfileDrawing d = build_profile_drawing(flat_profile(200, c.bottom), {0, 4}, settings(c.bottom, c.top));
        ASSERT_EQ(std::get<RectPrim>(d.primitives.front()).h, c.H) << c.top;
        const auto ts = texts(d);
        double y[3];
        for (int i = 0; i < 3; ++i) {
            const TextPrim* t = find_text(ts, QString::fromUtf8(lines[i]));
            ASSERT_NE(t, nullptr) << lines[i];
            y[i] = t->y;
            EXPECT_EQ(t->x, 100);
            EXPECT_EQ(t->align, QStringLiteral("center"));
            // The frame starts at y = 0 and the table hangs below it, so a positive y is enough to
            // keep a line out of the table.
            EXPECT_GT(t->y, 0) << "a title line in the table, top " << c.top;
            EXPECT_LE(t->y + t->height_mm, d.bbox[3]) << "a title line out of the sheet's box, top " << c.top;
        }
        if (c.above) {
            EXPECT_GE(y[2], c.H + 5) << c.top;
        } else {
            // Inside the frame the three lines stand 30, 36 and 40 mm below its top, for example
            // at 20, 14 and 10 in a frame of 50. In a frame of 40 the last one would land on 0,
            // the table's edge.
            EXPECT_EQ(y[0], c.H - 30) << c.top;
            EXPECT_EQ(y[2], c.H - 40) << c.top;
        }
        EXPECT_EQ(y[0] - y[1], 6) << c.top;
        EXPECT_EQ(y[1] - y[2], 4) << c.top;
    }
}

TEST(ProfileSheet, AnEndOnATickIsThatTick)
{
    // The end is compared with the regular ticks after rounding to centimetres. 299.996 becomes
    // 300.00 and shares the 300 m tick, 300.006 becomes 300.01 and gets a fifth tick of its own,
    // and 0.003 falls on the start and leaves one tick.
    struct Case {
        double total;
        const char* end_label;
        int ticks;
    };
    // 1:1000; ticks at 0, 100, 200 and the end or the 300-m tick it falls on.
    const Case cases[] = {{300.0004, "ПК3", 4}, {299.9996, "ПК3", 4}, {299.996, "ПК3", 4}, {300.004, "ПК3", 4},
                          {299.994, "ПК2+99.99", 4}, {300.006, "ПК3+0.01", 5}, {0.003, "ПК0", 1}};
    for (const Case& c : cases) {
        const ProfileDrawing d = build_profile_drawing(flat_profile(c.total), {}, settings(100, 103));
        std::vector<TextPrim> labels;
        for (const TextPrim& t : texts(d))
            if (t.y == -69)
                labels.push_back(t);
        // Ticks are recognised by their geometry, a line from y = -60 down to -63. Counting them
        // apart from the labels catches a tick without a label and a label without a tick.
        int ticks = 0;
        for (const auto& p : d.primitives)
            if (const auto* l = std::get_if<LinePrim>(&p); l && l->y1 == -60 && l->y2 == -63)
                ++ticks;
        EXPECT_EQ(ticks, c.ticks) << c.total;
        ASSERT_EQ(static_cast<int>(labels.size()), c.ticks) << c.total;
        const TextPrim& end = labels.back();
        EXPECT_EQ(end.text, QString::fromUtf8(c.end_label)) << c.total;
        // When the end coincides with the start, the one label is the start's, so the end's
        // placement is checked only with more than one tick.
        if (c.ticks > 1) {
            EXPECT_EQ(end.align, QStringLiteral("right")) << c.total;
            EXPECT_EQ(end.x, std::max(0.0, _round_mm(c.total) - 1)) << c.total;
        }
        for (std::size_t i = 1; i < labels.size(); ++i)
            EXPECT_NE(labels[i].text, labels[i - 1].text) << "two ticks with one label, " << c.total;
    }
}

TEST(ProfileSheet, TurnVertexTickLabelAgreesWithItsLegLength)
{
    // A turn 4 mm short of 300 m: tick, leg length and the 300-m tick must not disagree.
    std::vector<ProfilePoint> pts{{0, 0, 0, 100, false}, {299.996, 299.996, 0, 100, true}, {350, 299.996, 50.004, 100, false}};
    // The turn at 299.996 m rounds to 300.00 and the regular tick is at 300, so the two must merge
    // into a single label.
    const auto ts = texts(build_profile_drawing(pts, {}, settings(100, 103)));
    int pk3 = 0;
    for (const TextPrim& t : ts) {
        EXPECT_FALSE(t.text.contains(QStringLiteral("+100.00"))) << t.text.toStdString();
        // The comparison is added as 0 or 1, which counts the labels.
        pk3 += t.text == QStringLiteral("ПК3");
    }
    EXPECT_EQ(pk3, 1);
    EXPECT_NE(find_text(ts, QStringLiteral("300.00")), nullptr) << "leg length to the turn";
    EXPECT_NE(find_text(ts, QStringLiteral("ПК3+50.00")), nullptr);
}

TEST(ProfileSheet, RouteLineIsDrawnBeforeTheChainageTicks)
{
    std::vector<ProfilePoint> pts{{0, 0, 0, 101, false}, {145.2, 145.2, 0, 101, true}, {245.2, 145.2, 100, 101, false}};
    const ProfileDrawing d = build_profile_drawing(pts, {0, 1, 2}, settings(100, 103));
    // These are positions in the primitive list, which is the drawing order; -1 means not found.
    int route = -1, first_tick = -1, last_separator_or_ordinate = -1;
    for (std::size_t i = 0; i < d.primitives.size(); ++i) {
        const auto* l = std::get_if<LinePrim>(&d.primitives[i]);
        if (!l)
            continue;
        const int k = static_cast<int>(i);
        // The route line is the horizontal one at y = -77.5 that starts at x = 0. Vertical lines
        // right of 0 that end at y = 0 or -60 are the separators and ordinates.
        if (l->y1 == -77.5 && l->y2 == -77.5 && l->x1 == 0)
            route = k;
        else if (l->y1 == -60 && l->y2 == -63 && first_tick < 0)
            first_tick = k;
        else if (l->x1 == l->x2 && l->x1 > 0 && (l->y2 == 0 || l->y2 == -60))
            last_separator_or_ordinate = k;
    }
    ASSERT_GE(route, 0);
    ASSERT_GE(first_tick, 0);
    // Required order: separators and ordinates, then the route line, then the chainage ticks. The
    // last separator and the first tick are enough to prove it for the whole groups.
    EXPECT_LT(route, first_tick);
    EXPECT_GT(route, last_separator_or_ordinate);
}
