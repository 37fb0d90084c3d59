// After each local edit of the TIN (insert, delete, height edit, move) the contours
// are those a fresh generation from the edited TIN gives, and undo brings back the
// contours from before.
#include "common/contour_compare.h"

#include "surface/build_tin_command.h"
#include "surface/contour_generation.h"
#include "surface/contour_patch.h"
#include "surface/local_tin_updates.h"
#include "surface/surface_host.h"
#include "surface/tin_edit_commands.h"

#include "surface_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <utility>

namespace {

// Builds small surfaces with contours on a plain host, runs one local edit on them and compares
// the patched contours with a full generation from the edited TIN. A site keeps its points twice:
// the host's list changes with inserts and deletes, while pts keeps its order, so an index names
// the same point throughout a case. Both lists hold pointers to the same points, so a height set
// through one shows in the other and in the triangles. The edit helpers change points directly and
// leave TIN and contours to the local update code, whose entries on the host's undo stack the
// tests then walk back.
struct Site {
    PlainSurfaceHost host;
    std::vector<PointPtr> pts;
};

// Random survey points over 120 x 90 m at survey coordinates, hilly, with a stray
// height exactly on a level and duplicate-free positions.
void build_random_site(Site& s, unsigned seed, int n)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < n; ++i) {
        const double x = 120 * u(rng), y = 90 * u(rng);
        // Waves of up to 4 m around 150 m plus a 2.5 m hump centred at (60, 45), so the ground
        // stays between 146 and 156.5 m and crosses many 0.5 m levels.
        double z = 150 + 4 * std::sin(x / 13) * std::cos(y / 11) + 2.5 * std::exp(-(std::pow(x - 60, 2) + std::pow(y - 45, 2)) / 120);
        // Index 7 is the point that the case "delete the point on a level" removes; 151.0 is a
        // multiple of the 0.5 m step.
        if (i == 7)
            z = 151.0;
        s.pts.push_back(make_point(QString::number(i + 1), 6172000 + y, 412000 + x, z));
    }
    s.host.points_ = s.pts;
    s.host.tin_triangles_ = delaunay_tin_from_points(s.pts);
    std::vector<ElevationContour> c = generate_elevation_contours(s.host.tin_triangles_.vec(), 0.5);
    apply_index_rule(c, 2.5);
    s.host.elevation_contours_ = c;
    // The same index step as given to apply_index_rule above, here as the host's text setting;
    // with two different steps the thick flags of patched and original contours could disagree.
    s.host.thick_contour_step_ = QStringLiteral("2.5");
}

// Order counts: the same levels or lines in another sequence compare as different. That suits
// undo, which has to give back the list itself and not just an equal drawing.
bool same_contours(const std::vector<ElevationContour>& a, const std::vector<ElevationContour>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].elevation != b[i].elevation || a[i].thick != b[i].thick || a[i].polylines != b[i].polylines)
            return false;
    return true;
}

// The new point goes into the host's list but not into pts, so the indices used by the cases do
// not shift. A failed ASSERT leaves this helper only; the calling test runs on.
void insert_at(Site& s, double x, double y, double z)
{
    const PointPtr p = make_point(QStringLiteral("new"), 6172000 + y, 412000 + x, z);
    s.host.points_.push_back(p);
    ASSERT_TRUE(local_tin_insert_point(s.host, p));
}

// The point must still be in the host's list, since erase needs a found element; the same index
// cannot be deleted twice. The pointer kept in pts lets a test look for the point in the triangles
// afterwards.
void delete_point(Site& s, std::size_t i)
{
    const PointPtr p = s.pts[i];
    auto v = s.host.points_.vec();
    v.erase(std::find(v.begin(), v.end(), p));
    s.host.points_ = v;
    ASSERT_TRUE(local_tin_remove_deleted_points(s.host, {p}));
}

void edit_height(Site& s, std::size_t i, double z)
{
    const PointPtr p = s.pts[i];
    std::vector<TinTriangle> around;
    for (const TinTriangle& t : s.host.tin_triangles_)
        if (t[0] == p || t[1] == p || t[2] == p)
            around.push_back(t);
    // Taken before the height changes: around holds pointers to the corners, so the later
    // tri_data_of(around) reads the new height from the same triangles. Swapping the two steps
    // would give the command equal old and new data.
    const std::vector<TriData> before = tri_data_of(around);
    p->height = z;
    ASSERT_TRUE(s.host.execute_command(
        std::make_unique<LocalTINContourPatchCommand>(&s.host, before, tri_data_of(around))));
}

} // namespace

TEST(LocalEditContours, EachEditGivesTheContoursOfAFreshGeneration)
{
    struct Case {
        const char* what;
        std::function<void(Site&)> edit;
    };
    // Heights are chosen against the ground formula: at (61.1, 44.2) the ground is about 155.0 m,
    // so 156.0 makes a peak; at (20.4, 70.9) it is about 153.9 m, so 146.2 makes a pit through
    // some fifteen levels. 152.3 lies between 152.0 and 152.5, while 151.5 and 149.0 hit a level.
    const Case cases[] = {
        {"insert between levels", [](Site& s) { insert_at(s, 40.3, 30.7, 152.3); }},
        {"insert raised above its neighbours", [](Site& s) { insert_at(s, 61.1, 44.2, 156.0); }},
        {"insert sunk into a pit", [](Site& s) { insert_at(s, 20.4, 70.9, 146.2); }},
        {"insert exactly on a level", [](Site& s) { insert_at(s, 90.2, 20.3, 151.5); }},
        {"delete an inner point", [](Site& s) { delete_point(s, 30); }},
        {"delete the point on a level", [](Site& s) { delete_point(s, 7); }},
        {"height raised by 3 m", [](Site& s) { edit_height(s, 40, s.pts[40]->height + 3.0); }},
        {"height lowered onto a level", [](Site& s) { edit_height(s, 41, 149.0); }},
        {"move: delete and insert elsewhere",
         [](Site& s) {
             const double z = s.pts[50]->height;
             delete_point(s, 50);
             insert_at(s, 70.7, 33.3, z);
         }},
    };
    for (const Case& c : cases) {
        for (unsigned seed : {3u, 8u}) {
            // A new site for each case and seed, so no edit builds on the result of another and
            // the undo stack starts with this edit.
            Site s;
            build_random_site(s, seed, 400);
            const std::vector<ElevationContour> before = s.host.elevation_contours_.vec();
            c.edit(s);
            EXPECT_TRUE(test_support::contours_equal_fresh_generation(s.host)) << c.what << ", seed " << seed;
            // Undo, then redo, entry by entry: the contours of each state come back.
            std::vector<CommandPtr> undone;
            // An edit may leave several entries, as the move does with its delete and its insert.
            // The newest is undone first, so undone ends with the oldest, and taking from its back
            // replays them in the original order: delete, then insert.
            while (!s.host.undo_stack.empty()) {
                s.host.undo_stack.back()->undo();
                undone.push_back(std::move(s.host.undo_stack.back()));
                s.host.undo_stack.pop_back();
            }
            EXPECT_TRUE(same_contours(s.host.elevation_contours_.vec(), before)) << c.what << ", seed " << seed;
            while (!undone.empty()) {
                undone.back()->execute();
                undone.pop_back();
            }
            EXPECT_TRUE(test_support::contours_equal_fresh_generation(s.host)) << c.what << " redone, seed " << seed;
        }
    }
}

namespace {

// The two triangles of the list that share the edge a-b, with their third corners.
struct Pair {
    int i1 = -1, i2 = -1;
    PointPtr a, b, c1, c2;
};

// Picks a random triangle and one of its edges, then searches the list for the neighbour across
// it. A hull edge has no neighbour and a concave pair cannot be flipped, so it tries again, up to
// 1000 times, before giving up with nullopt.
std::optional<Pair> flippable_pair(const std::vector<TinTriangle>& tin, std::mt19937& rng)
{
    // The list must not be empty, or the upper bound would be -1.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(tin.size()) - 1);
    for (int tries = 0; tries < 1000; ++tries) {
        const int i = pick(rng);
        // Edge k runs from corner k to the next, wrapping round: for k = 2 it is corners 2 and 0,
        // with corner 1 as c1.
        const int k = static_cast<int>(rng() % 3);
        const PointPtr a = tin[i][k], b = tin[i][(k + 1) % 3], c1 = tin[i][(k + 2) % 3];
        for (int j = 0; j < static_cast<int>(tin.size()); ++j) {
            if (j == i)
                continue;
            // Two hits mean the triangle has both ends of the edge, and c2 is then its one
            // remaining corner. With fewer hits c2 is meaningless and the triangle is passed over.
            int hits = 0;
            PointPtr c2;
            for (int m = 0; m < 3; ++m) {
                if (tin[j][m] == a || tin[j][m] == b)
                    ++hits;
                else
                    c2 = tin[j][m];
            }
            if (hits != 2)
                continue;
            // Convex quadrilateral: c1 and c2 on opposite sides of a-b, a and b of c1-c2.
            auto side = [](const PointPtr& p, const PointPtr& q, const PointPtr& r) {
                // Twice the signed area of p, q, r, positive when r lies left of p-q: (0, 0), (10,
                // 0), (5, 5) gives 50.
                return (q->east - p->east) * (r->north - p->north) - (r->east - p->east) * (q->north - p->north);
            };
            // Strictly below zero, so a corner in line with the other diagonal is refused as well;
            // flipping there would make a triangle without area.
            if (side(a, b, c1) * side(a, b, c2) < 0 && side(c1, c2, a) * side(c1, c2, b) < 0)
                return Pair{i, j, a, b, c1, c2};
        }
    }
    return std::nullopt;
}

bool flip(PlainSurfaceHost& host, const Pair& p)
{
    // The edge c1-c2 replaces a-b. The two triangles run along it in opposite directions, which
    // gives both the same winding.
    return host.execute_command(std::make_unique<EdgeFlipCommand>(&host, p.i1, p.i2, TinTriangle{{p.c1, p.c2, p.a}},
                                                                  TinTriangle{{p.c2, p.c1, p.b}}));
}

} // namespace

TEST(LocalEditContours, EdgeFlipKeepsEachLineWhole)
{
    // The 9 x 5 plane, 1 m contours across it: every level one line of 80 m, before and
    // after a flip of a diagonal in the middle.
    PlainSurfaceHost host;
    const std::vector<PointPtr> p = surface_test::grid_9x5();
    std::vector<TinTriangle> t;
    for (int j = 0; j + 1 < 5; ++j)
        for (int i = 0; i + 1 < 9; ++i) {
            const auto at = [&](int ii, int jj) { return p[static_cast<std::size_t>(jj * 9 + ii)]; };
            t.push_back(surface_test::tri(at(i, j), at(i + 1, j), at(i, j + 1)));
            t.push_back(surface_test::tri(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)));
        }
    host.points_ = p;
    host.tin_triangles_ = t;
    // Matches the 1.0 step the contours are generated with on the next line.
    host.contour_height_ = QStringLiteral("1");
    host.elevation_contours_ = generate_elevation_contours(t, 1.0);
    // Each row has 8 cells of two triangles, so cell (3, 1) starts at 2 * (8 + 3) = 22. Triangles
    // 22 and 23 share the diagonal from (4, 1) to (3, 2), and the flip turns it into (3, 1) to (4,
    // 2). All four corners lie in the plane, so the surface itself does not change.
    const int cell = 2 * (1 * 8 + 3); // cell (3, 1)
    Pair pair{cell, cell + 1, t[cell][1], t[cell][2], t[cell][0], t[cell + 1][1]};
    ASSERT_TRUE(flip(host, pair));
    int levels = 0;
    for (const ElevationContour& c : host.elevation_contours_) {
        // A level may stand in the list without lines; it does not count towards the 17.
        if (c.polylines.empty())
            continue;
        ++levels;
        ASSERT_EQ(c.polylines.size(), 1u) << c.elevation;
        double len = 0;
        for (std::size_t k = 1; k < c.polylines[0].size(); ++k)
            len += std::hypot(c.polylines[0][k].x() - c.polylines[0][k - 1].x(),
                              c.polylines[0][k].y() - c.polylines[0][k - 1].y());
        // The summed length shows what the line count cannot: a gap would make it shorter, a
        // stretch drawn twice longer.
        EXPECT_NEAR(len, 80.0, 1e-6) << c.elevation;
    }
    // The levels 2, 3, ... 18 m, with both borders of the plane included.
    EXPECT_EQ(levels, 17);
    EXPECT_TRUE(test_support::contours_equal_fresh_generation(host));
}

TEST(LocalEditContours, RandomFlipsGiveTheContoursOfAFreshGeneration)
{
    for (unsigned seed : {3u, 8u, 21u}) {
        Site s;
        build_random_site(s, seed, 150);
        std::mt19937 rng(seed);
        int flips = 0;
        for (int k = 0; k < 15; ++k) {
            // Picked anew for each flip, because a pair holds list indices and corners that the
            // previous flip may have changed.
            const std::optional<Pair> pair = flippable_pair(s.host.tin_triangles_.vec(), rng);
            ASSERT_TRUE(pair);
            if (!flip(s.host, *pair))
                continue;
            ++flips;
            ASSERT_TRUE(test_support::contours_equal_fresh_generation(s.host)) << "seed " << seed << ", flip " << k;
        }
        // Refused flips are skipped above, so this keeps the test from passing with hardly any
        // flip made.
        EXPECT_GE(flips, 10) << seed;
    }
}

TEST(LocalEditContours, HeightEditAddsTheLevelsItReachesAndDropsThoseItLeaves)
{
    // The 9 x 5 plane (2 .. 18 m) with 0.5 m contours: a point raised to 30 m needs the
    // levels up to 30 m, as a rebuild has them; lowered back, those levels go again.
    Site s;
    s.pts = surface_test::grid_9x5();
    s.host.points_ = s.pts;
    s.host.tin_triangles_ = delaunay_tin_from_points(s.pts);
    std::vector<ElevationContour> c = generate_elevation_contours(s.host.tin_triangles_.vec(), 0.5);
    apply_index_rule(c, 5.0);
    s.host.elevation_contours_ = c;
    const std::vector<ElevationContour> before = s.host.elevation_contours_.vec();
    auto lined_levels = [](const std::vector<ElevationContour>& c) {
        return std::count_if(c.begin(), c.end(), [](const ElevationContour& e) { return !e.polylines.empty(); });
    };
    // From 2 to 18 m in steps of 0.5 m: 16 / 0.5 + 1 = 33.
    ASSERT_EQ(lined_levels(before), 33);
    const std::size_t inner = 2 * 9 + 4; // east 1100, north 5070, 10 m
    const double was = s.pts[inner]->height;
    edit_height(s, inner, 30.0);
    const std::vector<ElevationContour> fresh = generate_elevation_contours(s.host.tin_triangles_.vec(), 0.5);
    EXPECT_EQ(lined_levels(s.host.elevation_contours_.vec()), lined_levels(fresh));
    // The range now reaches from 2 to 30 m, some 56 levels. The bound makes sure the raised point
    // really added levels, so that the equal counts above mean something.
    EXPECT_GT(lined_levels(fresh), 50);
    EXPECT_TRUE(test_support::contours_equal_fresh_generation(s.host));
    // Levels added by the edit need their thick flag too: 20 and 25 m are index contours, 22.5 m
    // is not.
    for (const ElevationContour& c : s.host.elevation_contours_)
        EXPECT_EQ(c.thick, is_index_contour(c.elevation, 5.0)) << c.elevation;

    edit_height(s, inner, was);
    EXPECT_EQ(s.host.elevation_contours_.size(), before.size());
    EXPECT_TRUE(test_support::contours_equal_fresh_generation(s.host));
    // Undo twice: the raised state, then the list from before.
    s.host.undo_stack.back()->undo();
    s.host.undo_stack.pop_back();
    // Compared with the list generated while the point stood at 30 m, since the point's own height
    // was set back outside the commands.
    EXPECT_EQ(lined_levels(s.host.elevation_contours_.vec()), lined_levels(fresh));
    s.host.undo_stack.back()->undo();
    s.host.undo_stack.pop_back();
    EXPECT_TRUE(same_contours(s.host.elevation_contours_.vec(), before));
}

TEST(LocalEditContours, AHullCornerDeletedKeepsTheLevelEdgeOfTheTriangleThatStays)
{
    // A and B lie exactly on the 10 m level; the corner P below them is deleted. Nothing
    // fills its hole (it lay outside the hull of the points left), and the edge A-B, now an
    // edge of the triangle that stays above it, is the line of the 10 m level a fresh
    // generation draws.
    Site s;
    const double e0 = 412000, n0 = 6172000;
    const std::pair<std::array<double, 3>, const char*> at[] = {
        {{0, 0, 10.0}, "A"},   {{10, 0, 10.0}, "B"}, {{5, -6, 9.2}, "P"},   {{5, 8, 10.8}, "C"},
        {{-6, 6, 10.3}, "D"},  {{16, 6, 10.4}, "E"}, {{5, 16, 11.2}, "F"},  {{-4, 14, 10.9}, "G"},
        {{14, 14, 11.1}, "H"},
    };
    // The table gives east, north, height, but make_point takes north first: C becomes north n0 +
    // 8, east e0 + 5, height 10.8.
    for (const auto& [v, name] : at)
        s.pts.push_back(make_point(QString::fromLatin1(name), n0 + v[1], e0 + v[0], v[2]));
    s.host.points_ = s.pts;
    s.host.tin_triangles_ = delaunay_tin_from_points(s.pts);
    std::vector<ElevationContour> c = generate_elevation_contours(s.host.tin_triangles_.vec(), 0.5);
    apply_index_rule(c, 2.5);
    s.host.elevation_contours_ = c;
    s.host.thick_contour_step_ = QStringLiteral("2.5");
    const std::vector<ElevationContour> before = c;
    // Index 2 is P, the one point below 10 m. Without it the 9.5 m level has no line left, while
    // the 10 m level must keep A-B.
    delete_point(s, 2);
    for (const TinTriangle& t : s.host.tin_triangles_)
        ASSERT_FALSE(t[0] == s.pts[2] || t[1] == s.pts[2] || t[2] == s.pts[2]);
    EXPECT_TRUE(test_support::contours_equal_fresh_generation(s.host));
    s.host.undo_stack.back()->undo();
    EXPECT_TRUE(same_contours(s.host.elevation_contours_.vec(), before));
}
