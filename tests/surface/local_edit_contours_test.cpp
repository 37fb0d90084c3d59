// After each local edit of the TIN (insert, delete, height edit, move) the contours
// are those a fresh generation from the edited TIN gives, and undo brings back the
// contours from before.
#include "common/contour_compare.h"

#include "surface/build_tin_command.h"
#include "surface/contour_generation.h"
#include "surface/contour_patch.h"
#include "surface/local_tin_updates.h"
#include "surface/surface_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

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
        double z = 150 + 4 * std::sin(x / 13) * std::cos(y / 11) + 2.5 * std::exp(-(std::pow(x - 60, 2) + std::pow(y - 45, 2)) / 120);
        if (i == 7)
            z = 151.0;
        s.pts.push_back(make_point(QString::number(i + 1), 6172000 + y, 412000 + x, z));
    }
    s.host.points_ = s.pts;
    s.host.tin_triangles_ = delaunay_tin_from_points(s.pts);
    std::vector<ElevationContour> c = generate_elevation_contours(s.host.tin_triangles_.vec(), 0.5);
    apply_index_rule(c, 2.5);
    s.host.elevation_contours_ = c;
    s.host.thick_contour_step_ = QStringLiteral("2.5");
}

bool same_contours(const std::vector<ElevationContour>& a, const std::vector<ElevationContour>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].elevation != b[i].elevation || a[i].thick != b[i].thick || a[i].polylines != b[i].polylines)
            return false;
    return true;
}

void insert_at(Site& s, double x, double y, double z)
{
    const PointPtr p = make_point(QStringLiteral("new"), 6172000 + y, 412000 + x, z);
    s.host.points_.push_back(p);
    ASSERT_TRUE(local_tin_insert_point(s.host, p));
}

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
            Site s;
            build_random_site(s, seed, 400);
            const std::vector<ElevationContour> before = s.host.elevation_contours_.vec();
            c.edit(s);
            EXPECT_TRUE(test_support::contours_equal_fresh_generation(s.host)) << c.what << ", seed " << seed;
            // Undo, then redo, entry by entry: the contours of each state come back.
            std::vector<CommandPtr> undone;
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
