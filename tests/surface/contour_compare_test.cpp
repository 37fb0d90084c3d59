// The comparison of contours with a fresh generation, which the edit tests rely on:
// it accepts the same level set however it is cut into pieces, and catches a lost
// ring, a chord across a gap and a vertex off its level.
#include "common/contour_compare.h"

#include "surface/build_tin_command.h"
#include "surface/contour_generation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace {

// A hill with two summits on a jittered 21 x 21 grid of 5 m at survey coordinates.
std::vector<TinTriangle> two_hills()
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<PointPtr> pts;
    for (int j = 0; j <= 20; ++j)
        for (int i = 0; i <= 20; ++i) {
            const double x = 5 * i + (i % 20 ? u(rng) : 0), y = 5 * j + (j % 20 ? u(rng) : 0);
            const double z = 100 + 6 * std::exp(-(std::pow(x - 30, 2) + std::pow(y - 40, 2)) / 500)
                             + 4 * std::exp(-(std::pow(x - 72, 2) + std::pow(y - 60, 2)) / 300);
            pts.push_back(make_point(QStringLiteral("%1_%2").arg(i).arg(j), 6172000 + y, 412000 + x, z));
        }
    return delaunay_tin_from_points(pts);
}

ElevationContour* level(std::vector<ElevationContour>& c, double z)
{
    for (ElevationContour& e : c)
        if (e.elevation == z)
            return &e;
    return nullptr;
}

} // namespace

TEST(ContourCompare, AcceptsTheLevelSetCutAnyWayAndCatchesEachFault)
{
    const std::vector<TinTriangle> tin = two_hills();
    struct Case {
        const char* what;
        std::function<void(std::vector<ElevationContour>&)> edit;
        bool equal;
    };
    const Case cases[] = {
        {"as generated", [](std::vector<ElevationContour>&) {}, true},
        {"every piece cut in two and the halves reversed",
         [](std::vector<ElevationContour>& c) {
             for (ElevationContour& e : c) {
                 std::vector<Polyline2D> cut;
                 for (const Polyline2D& l : e.polylines) {
                     const std::size_t m = l.size() / 2;
                     if (l.size() < 3) {
                         cut.push_back(l);
                         continue;
                     }
                     Polyline2D first(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(m) + 1);
                     std::reverse(first.begin(), first.end());
                     cut.push_back(first);
                     cut.emplace_back(l.begin() + static_cast<std::ptrdiff_t>(m), l.end());
                 }
                 e.polylines = cut;
             }
         },
         true},
        {"a level's lines in another record of the same level",
         [](std::vector<ElevationContour>& c) {
             ElevationContour copy = *level(c, 103.0);
             level(c, 103.0)->polylines.clear();
             c.push_back(copy);
         },
         true},
        {"a ring left out",
         [](std::vector<ElevationContour>& c) { level(c, 105.0)->polylines.pop_back(); }, false},
        {"a ring opened by one segment",
         [](std::vector<ElevationContour>& c) {
             Polyline2D& l = level(c, 105.0)->polylines.front();
             l.pop_back();
         },
         false},
        {"a vertex 1 cm off its level along the line",
         [](std::vector<ElevationContour>& c) {
             Polyline2D& l = level(c, 102.0)->polylines.front();
             EastNorth& p = l[l.size() / 2];
             p = p + (l[l.size() / 2 + 1] - p) * 0.5 + EastNorth(0.007, 0.007);
         },
         false},
        {"a line dropped at a level only the edit reaches",
         [](std::vector<ElevationContour>& c) { level(c, 105.5)->polylines.clear(); }, false},
    };
    const std::vector<ElevationContour> fresh = generate_elevation_contours(tin, 0.5);
    ASSERT_NE(std::find_if(fresh.begin(), fresh.end(), [](const ElevationContour& e) { return e.elevation == 105.5; }),
              fresh.end());
    for (const Case& c : cases) {
        std::vector<ElevationContour> edited = fresh;
        c.edit(edited);
        EXPECT_EQ(static_cast<bool>(test_support::contours_equal_fresh_generation(tin, edited, 0.5)), c.equal) << c.what;
    }
}

TEST(ContourCompare, ChordAcrossAGapIsOffTheLevel)
{
    // Part of a line replaced by a straight segment across the gap: its ends are on the
    // level, its length is not the level set's.
    const std::vector<TinTriangle> tin = two_hills();
    std::vector<ElevationContour> c = generate_elevation_contours(tin, 0.5);
    Polyline2D& l = level(c, 101.0)->polylines.front();
    ASSERT_GT(l.size(), 12u);
    l.erase(l.begin() + 3, l.begin() + 9);
    l.insert(l.begin() + 4, (l[3] + l[4]) / 2);
    const ::testing::AssertionResult r = test_support::contours_equal_fresh_generation(tin, c, 0.5);
    ASSERT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("level 101"), std::string::npos) << r.message();
}

TEST(ContourCompare, VertexOffTheLevelOrOffTheTinIsNamed)
{
    const std::vector<TinTriangle> tin = two_hills();
    const std::vector<ElevationContour> fresh = generate_elevation_contours(tin, 0.5);
    EXPECT_TRUE(test_support::contours_on_their_levels(tin, fresh));
    struct Case {
        const char* what;
        EastNorth shift;
        const char* named;
    } cases[] = {
        {"1 cm across the hillside", EastNorth(0.01, 0.0), "where the TIN is"},
        {"far off the surface", EastNorth(-500.0, 0.0), "off the TIN"},
    };
    for (const Case& c : cases) {
        std::vector<ElevationContour> moved = fresh;
        Polyline2D& l = level(moved, 104.0)->polylines.front();
        l[l.size() / 2] += c.shift;
        const ::testing::AssertionResult r = test_support::contours_on_their_levels(tin, moved);
        ASSERT_FALSE(r) << c.what;
        EXPECT_NE(std::string(r.message()).find(c.named), std::string::npos) << c.what << ": " << r.message();
        EXPECT_NE(std::string(r.message()).find("1 contour vertices"), std::string::npos) << c.what << ": " << r.message();
    }
}
