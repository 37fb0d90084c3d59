// The comparison of contours with a fresh generation, which the edit tests rely on:
// it accepts the same level set however it is cut into pieces, and catches a lost
// ring, a chord across a gap and a vertex off its level.
#include "common/contour_compare.h"

#include "surface/build_tin_command.h"
#include "surface/contour_generation.h"

#include <CGAL/Exact_rational.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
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

namespace {

using Q = CGAL::Exact_rational;

struct ExactXY {
    Q x, y;
};

// The squared plan distance from p to the segment a-b, in exact rationals.
Q exact_squared_distance(const ExactXY& p, const ExactXY& a, const ExactXY& b)
{
    const Q vx = b.x - a.x, vy = b.y - a.y, l2 = vx * vx + vy * vy;
    Q t = l2 == 0 ? Q(0) : ((p.x - a.x) * vx + (p.y - a.y) * vy) / l2;
    if (t < 0)
        t = 0;
    if (t > 1)
        t = 1;
    const Q dx = p.x - a.x - t * vx, dy = p.y - a.y - t * vy;
    return dx * dx + dy * dy;
}

// The smallest squared plan distance from p to the exact level set of a triangle of the
// TIN (its crossings on the edges at `level`, corners at the level taken as they are).
Q exact_squared_distance_to_level(const std::vector<TinTriangle>& tin, const ExactXY& p, double level)
{
    std::optional<Q> best;
    const Q lv(level);
    for (const TinTriangle& t : tin) {
        std::vector<ExactXY> at;
        for (int k = 0; k < 3; ++k) {
            const Point& a = *t[k];
            const Point& b = *t[(k + 1) % 3];
            const Q za(a.height), zb(b.height);
            if (za == lv) {
                at.push_back({Q(a.east), Q(a.north)});
            } else if ((za - lv) * (zb - lv) < 0) {
                const Q s = (lv - za) / (zb - za);
                at.push_back({Q(a.east) + s * (Q(b.east) - Q(a.east)), Q(a.north) + s * (Q(b.north) - Q(a.north))});
            }
        }
        if (at.empty())
            continue;
        const Q d = exact_squared_distance(p, at.front(), at.back());
        if (!best || d < *best)
            best = d;
    }
    return best ? *best : Q(1e12);
}

// The exact height of the plane of t at p.
Q exact_plane_height(const TinTriangle& t, const ExactXY& p)
{
    const Q ax(t[0]->east), ay(t[0]->north), bx(t[1]->east), by(t[1]->north), cx(t[2]->east), cy(t[2]->north);
    const Q det = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
    const Q l1 = ((p.x - ax) * (cy - ay) - (cx - ax) * (p.y - ay)) / det;
    const Q l2 = ((bx - ax) * (p.y - ay) - (p.x - ax) * (by - ay)) / det;
    return (1 - l1 - l2) * Q(t[0]->height) + l1 * Q(t[1]->height) + l2 * Q(t[2]->height);
}

} // namespace

// A survey point snapped by a grip drag onto a contour vertex of a boundary edge stands
// 3.9e-11 m inside that edge at 5.7 m above it: the next build makes a sliver, a wall one
// rounding of the coordinates wide, and the levels between its foot and its top run along
// it. Exact arithmetic shows every contour vertex within 1e-9 m in plan of its level over
// the TIN, though the planes of the triangles at the vertices (the sliver's tilted by the
// rounding of its corners) miss the level by metres there: the probe goes by plan.
TEST(ContourCompare, ASliversCrossingsAreOnTheirLevelsByExactArithmetic)
{
    const auto pt = [](const char* name, double east, double north, double height) {
        return make_point(QString::fromLatin1(name), north, east, height);
    };
    const PointPtr g7_1 = pt("g7_1", 412055.148, 6172008.186, 107.5), g9_1 = pt("g9_1", 412072.744, 6172007.631, 105.836),
                   g9_3 = pt("g9_3", 412071.087, 6172022.538, 104.247), g10_1 = pt("g10_1", 412081.41, 6172008.304, 104.67),
                   g10_4 = pt("g10_4", 412080.0, 6172032.0, 101.55), g11_3 = pt("g11_3", 412086.652, 6172023.012, 102.189),
                   g11_4 = pt("g11_4", 412088.0, 6172032.0, 100.546),
                   g8_1 = pt("g8_1", 412087.62751552038, 6172029.5164017044, 106.688); // the snapped point
    const std::vector<TinTriangle> tin = {
        {{g7_1, g8_1, g9_3}},   {{g8_1, g9_1, g11_3}},  {{g8_1, g9_3, g10_4}},
        {{g8_1, g11_3, g11_4}}, {{g8_1, g10_4, g11_4}}, {{g9_1, g10_1, g11_3}},
    };
    const TinTriangle& sliver = tin[3];
    const double twice_area = (g11_3->east - g8_1->east) * (g11_4->north - g8_1->north) -
                              (g11_4->east - g8_1->east) * (g11_3->north - g8_1->north);
    ASSERT_LT(std::abs(twice_area), 1e-9);

    const std::vector<ElevationContour> contours = generate_elevation_contours(tin, 0.5);
    const Q slack = Q(1e-9) * Q(1e-9);
    int on_sliver = 0;
    double worst_plane_miss = 0;
    for (const ElevationContour& c : contours)
        for (const Polyline2D& l : c.polylines)
            for (const EastNorth& v : l) {
                const ExactXY p{Q(v.x()), Q(v.y())};
                EXPECT_LE(exact_squared_distance_to_level(tin, p, c.elevation), slack)
                    << "level " << c.elevation << " vertex " << v.x() << ", " << v.y();
                const ExactXY a{Q(g11_3->east), Q(g11_3->north)}, b{Q(g11_4->east), Q(g11_4->north)};
                if (exact_squared_distance(p, a, b) > Q(1e-18))
                    continue;
                ++on_sliver;
                for (const TinTriangle* t : {&sliver, &tin[1], &tin[4]})
                    worst_plane_miss = std::max(worst_plane_miss, std::abs(CGAL::to_double(exact_plane_height(*t, p)) - c.elevation));
            }
    EXPECT_GE(on_sliver, 3);
    EXPECT_GT(worst_plane_miss, 0.5);
    EXPECT_TRUE(test_support::contours_on_their_levels(tin, contours));

    // 1 cm off the wall, into the triangle beside it, a vertex is off its level.
    std::vector<ElevationContour> moved = contours;
    for (ElevationContour& c : moved)
        for (Polyline2D& l : c.polylines)
            for (EastNorth& v : l)
                if (c.elevation == 102.0 && std::abs(v.y() - 6172024.04592) < 1e-3)
                    v += EastNorth(-0.01, 0.0);
    const ::testing::AssertionResult r = test_support::contours_on_their_levels(tin, moved);
    ASSERT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("level 102 vertex"), std::string::npos) << r.message();
}

// Found by the undo-history run (survey 9474, a point typed 5 km high beside a stray one
// at (0, 0)): a whole generation is capped at its lowest MAX_CONTOUR_LEVELS levels, and
// an edit that lowers the TIN's lowest height lowers the cap; the levels a local edit
// keeps above it are not compared, those below it still are.
TEST(ContourCompare, LevelsAboveACappedGenerationAreNotCompared)
{
    const PointPtr a = make_point("a", 6172000.0, 412000.0, 0.0), b = make_point("b", 6172000.0, 412010.0, 5000.0),
                   c = make_point("c", 6172010.0, 412000.0, 5000.0), d = make_point("d", 6172010.0, 412010.0, 5010.0);
    const std::vector<TinTriangle> tin = {{{a, b, c}}, {{b, d, c}}};
    bool capped = false;
    std::vector<ElevationContour> kept = generate_elevation_contours(tin, 0.5, &capped);
    ASSERT_TRUE(capped);
    double top = 0;
    for (const ElevationContour& e : kept)
        top = std::max(top, e.elevation);
    ASSERT_LT(top, 5000.0);
    // The levels above the cap, as before an edit lowered the lowest corner from 20 m.
    const PointPtr was = make_point("a", 6172000.0, 412000.0, 20.0);
    const std::vector<TinTriangle> before = {{{was, b, c}}, {{b, d, c}}};
    for (const ElevationContour& e : generate_elevation_contours(before, 0.5))
        if (e.elevation > top + 0.25)
            kept.push_back(e);
    EXPECT_TRUE(test_support::contours_equal_fresh_generation(tin, kept, 0.5));
    std::vector<ElevationContour> short_of_one = kept;
    level(short_of_one, top)->polylines.clear();
    EXPECT_FALSE(test_support::contours_equal_fresh_generation(tin, short_of_one, 0.5));
}
