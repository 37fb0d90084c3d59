// Layout of the profile sheet: scales, band heights, cleaned ordinates, labels and the
// cases where the sheet degenerates.
#include "profile/profile_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::vector<ProfilePoint> flat_profile(double total, double z = 100.0, int n = 5)
{
    std::vector<ProfilePoint> pts;
    for (int i = 0; i < n; ++i)
        pts.push_back({total * i / (n - 1), total * i / (n - 1), 0.0, z, false});
    return pts;
}

ProfileDrawingSettings settings(double bottom, double top, double h = 1000, double v = 200)
{
    return {QStringLiteral("  "), h, v, bottom, top, 20.0};
}

std::vector<TextPrim> texts(const ProfileDrawing& d)
{
    std::vector<TextPrim> out;
    for (const auto& p : d.primitives)
        if (const auto* t = std::get_if<TextPrim>(&p))
            out.push_back(*t);
    return out;
}

const TextPrim* find_text(const std::vector<TextPrim>& ts, const QString& s)
{
    auto it = std::find_if(ts.begin(), ts.end(), [&](const TextPrim& t) { return t.text == s; });
    return it == ts.end() ? nullptr : &*it;
}

int count_texts_at_y(const std::vector<TextPrim>& ts, double y)
{
    return static_cast<int>(std::count_if(ts.begin(), ts.end(), [&](const TextPrim& t) { return t.y == y; }));
}

} // namespace

TEST(ProfileSheet, HalfMillimetresRoundToEven)
{
    const std::pair<double, double> cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {2.4999, 2}, {7.6, 8}};
    for (const auto& [v, r] : cases)
        EXPECT_EQ(_round_mm(v), r) << v;
}

TEST(ProfileSheet, ChainageLabels)
{
    const std::pair<double, const char*> cases[] = {
        {0, "ПК0"}, {300, "ПК3"}, {245.37, "ПК2+45.37"}, {145.2, "ПК1+45.20"}, {99.9999999999, "ПК1"}, {0.125, "ПК0+0.12"}};
    for (const auto& [ch, label] : cases)
        EXPECT_EQ(_pk_label(ch), QString::fromUtf8(label)) << ch;
}

TEST(ProfileSheet, ProfileAreaHeightIsTheNextMultipleOfTenAboveTheRawHeight)
{
    struct Case {
        double bottom, top;
        double H;
    };
    // v = 200: 1 m is 5 mm.
    const Case cases[] = {{100, 103, 20}, {0, 10, 60}, {0, 9.98, 50}, {50, 50, 10}, {50, 40, 10}};
    for (const Case& c : cases) {
        const ProfileDrawing d = build_profile_drawing(flat_profile(200), {}, settings(c.bottom, c.top));
        const auto& frame = std::get<RectPrim>(d.primitives.front());
        EXPECT_EQ(frame.h, c.H) << c.top;
        EXPECT_EQ(d.bbox[3], c.H + 5);
        const auto ts = texts(d);
        EXPECT_EQ(count_texts_at_y(ts, c.H), 1) << "one level label at the top";
        int filled = 0;
        for (const auto& p : d.primitives)
            if (const auto* r = std::get_if<RectPrim>(&p); r && r->filled)
                ++filled;
        EXPECT_EQ(filled, static_cast<int>(c.H / 10) / 2);
    }
    const auto ts = texts(build_profile_drawing(flat_profile(200), {}, settings(50, 50)));
    const TextPrim* only = find_text(ts, QStringLiteral("52.00"));
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->y, 10);
}

TEST(ProfileSheet, ScalesOfZeroOrBelowFallBackAndBlankNameGetsTheDefaultTitle)
{
    const ProfileDrawing d = build_profile_drawing(flat_profile(200), {}, settings(100, 103, 0, -5));
    const auto ts = texts(d);
    EXPECT_NE(find_text(ts, QStringLiteral("Продольный профиль")), nullptr);
    EXPECT_NE(find_text(ts, QStringLiteral("Гор. масштаб 1:1000")), nullptr);
    EXPECT_NE(find_text(ts, QStringLiteral("Вер. масштаб 1:200")), nullptr);
    EXPECT_EQ(std::get<RectPrim>(d.primitives.front()).w, 200);
    ProfileDrawingSettings named = settings(100, 103, 500, 100);
    named.profile_name = QStringLiteral("  Трасса 1 ");
    const auto ts2 = texts(build_profile_drawing(flat_profile(200), {}, named));
    EXPECT_NE(find_text(ts2, QStringLiteral("Трасса 1")), nullptr);
    EXPECT_NE(find_text(ts2, QStringLiteral("Гор. масштаб 1:500")), nullptr);
    EXPECT_EQ(std::get<RectPrim>(build_profile_drawing(flat_profile(200), {}, named).primitives.front()).w, 400);
}

TEST(ProfileSheet, FewerThanTwoSamplesGiveAnEmptyDrawing)
{
    for (int n : {0, 1}) {
        const ProfileDrawing d = build_profile_drawing(std::vector<ProfilePoint>(static_cast<std::size_t>(n)), {0}, settings(0, 1));
        EXPECT_TRUE(d.primitives.empty());
        EXPECT_EQ(d.bbox, (std::array<double, 4>{0, 0, 0, 0}));
    }
}

TEST(ProfileSheet, OrdinateIndicesAreCleanedAndHeightsCorrectlyRounded)
{
    std::vector<ProfilePoint> pts = flat_profile(100, 0.125, 6);
    pts[2].z_m = 0.375;
    const ProfileDrawing d = build_profile_drawing(pts, {5, -1, 2, 2, 0, 99}, settings(0, 1));
    const auto ts = texts(d);
    std::vector<TextPrim> heights;
    for (const TextPrim& t : ts)
        if (t.y == -44)
            heights.push_back(t);
    ASSERT_EQ(heights.size(), 3u);
    EXPECT_EQ(heights[0].text, QStringLiteral("0.12"));
    EXPECT_EQ(heights[1].text, QStringLiteral("0.38"));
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
    std::vector<ProfilePoint> pts{{0, 0, 0, 1, false}, {50, 50, 0, 1, true}, {100, 50, -50, 1, false}};
    const auto ts = texts(build_profile_drawing(pts, {}, settings(0, 5)));
    const TextPrim* a = find_text(ts, QStringLiteral("90.00°"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->x, 58.5);
    EXPECT_EQ(a->y, -81.3);
}

TEST(ProfileSheet, SheetShorterThanAMillimetrePutsTheEndLabelsAtZero)
{
    const auto ts = texts(build_profile_drawing(flat_profile(0.4), {}, settings(0, 1)));
    const TextPrim* end = find_text(ts, QStringLiteral("т.2"));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->x, 0);
    const TextPrim* pk = find_text(ts, QStringLiteral("ПК0+0.40"));
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->x, 0);
    EXPECT_EQ(pk->align, QStringLiteral("right"));
}
