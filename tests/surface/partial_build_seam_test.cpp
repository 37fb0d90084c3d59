// Partial builds leave the boundaries that were not chosen as they were; whole builds
// over several boundaries keep no triangle outside them. TIN coverage is measured with
// GEOS areas.
#include "geometry/geos_raii.h"
#include "surface/partial_gap_fill.h"
#include "surface/partial_tin_build.h"
#include "surface/surface_boundaries.h"
#include "surface/surface_host.h"
#include "surface/tin_build_scope.h"
#include "surface_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>

using namespace surface_test;

namespace {

struct Site {
    PlainSurfaceHost host;
    std::map<std::pair<int, int>, PointPtr> at;
};

// A grid of (nx + 1) x (ny + 1) points 1 m apart on a tilted, rippled surface whose
// contours cross every seam.
void fill_grid(Site& s, int nx, int ny)
{
    std::vector<PointPtr> pts;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const double z = 100 + 0.37 * i + 0.23 * j + 0.8 * std::sin(i * 0.7) * std::cos(j * 0.5);
            auto p = make_point(QStringLiteral("%1_%2").arg(i).arg(j), j, i, z);
            pts.push_back(p);
            s.at[{i, j}] = p;
        }
    s.host.points_.assign(pts);
}

SurfaceBoundary rect(Site& s, int i0, int j0, int i1, int j1)
{
    return {s.at[{i0, j0}], s.at[{i1, j0}], s.at[{i1, j1}], s.at[{i0, j1}]};
}

bool build(PlainSurfaceHost& h, bool partial, std::vector<int> idx)
{
    return build_tin_surface(h, true, [&]() -> std::optional<TinBuildScope> { return TinBuildScope{partial, idx}; });
}

geos::Geom triangle_geom(const TinTriangle& t)
{
    return geos::polygon({QPointF(t[0]->east, t[0]->north), QPointF(t[1]->east, t[1]->north),
                          QPointF(t[2]->east, t[2]->north)});
}

double area_sum(const std::vector<TinTriangle>& tin)
{
    double a = 0;
    for (const TinTriangle& t : tin)
        a += geos::area(triangle_geom(t).get());
    return a;
}

// GEOS area of the part of the TIN inside `clip`.
double area_in(const std::vector<TinTriangle>& tin, const GEOSGeometry* clip)
{
    std::vector<geos::Geom> g;
    std::vector<const GEOSGeometry*> raw;
    for (const TinTriangle& t : tin) {
        g.push_back(triangle_geom(t));
        raw.push_back(g.back().get());
    }
    geos::Geom u = geos::unary_union(raw);
    geos::Geom in = geos::intersection(u.get(), clip);
    return in ? geos::area(in.get()) : 0.0;
}

// Every contour segment whose midpoint lies in the box, as exact coordinates.
std::multiset<std::array<double, 5>> segments_in(const std::vector<ElevationContour>& c, double x0, double y0,
                                                 double x1, double y1)
{
    std::multiset<std::array<double, 5>> out;
    for (const ElevationContour& lv : c)
        for (const Polyline2D& l : lv.polylines)
            for (std::size_t i = 1; i < l.size(); ++i) {
                const double mx = 0.5 * (l[i - 1].x() + l[i].x()), my = 0.5 * (l[i - 1].y() + l[i].y());
                if (mx > x0 && mx < x1 && my > y0 && my < y1)
                    out.insert({lv.elevation, l[i - 1].x(), l[i - 1].y(), l[i].x(), l[i].y()});
            }
    return out;
}

// The 21 x 11 grid with two boundaries sharing the edge x = 10, built as a whole.
bool build_two_halves(Site& s)
{
    fill_grid(s, 20, 10);
    s.host.completed_contours_.push_back(rect(s, 0, 0, 10, 10));
    s.host.completed_contours_.push_back(rect(s, 10, 0, 20, 10));
    return build(s.host, false, {0, 1});
}

} // namespace

TEST(PartialBuildSeam, UnchangedDataGivesTheSameTinAndKeepsTheOtherContours)
{
    // Two boundaries sharing the edge x = 10; a hull with a smaller boundary inside it.
    struct Case {
        const char* name;
        int nx, ny;
        std::vector<std::array<int, 4>> rects; // empty: the convex hull
        bool hull_first;
        int chosen;
        std::array<double, 4> other; // a box inside the boundary not chosen
        std::size_t triangles;
        double area;
    } cases[] = {
        {"shared edge", 20, 10, {{0, 0, 10, 10}, {10, 0, 20, 10}}, false, 0, {10, 0, 20, 10}, 400, 200},
        {"shared edge, east", 20, 10, {{0, 0, 10, 10}, {10, 0, 20, 10}}, false, 1, {0, 0, 10, 10}, 400, 200},
        {"nested in the hull", 20, 20, {{6, 6, 14, 14}}, true, 1, {0, 0, 20, 5}, 800, 400},
    };
    for (const Case& c : cases) {
        Site s;
        fill_grid(s, c.nx, c.ny);
        if (c.hull_first)
            s.host.completed_contours_.push_back(compute_convex_hull_points(s.host.points_.vec()));
        for (const auto& r : c.rects)
            s.host.completed_contours_.push_back(rect(s, r[0], r[1], r[2], r[3]));
        std::vector<int> all;
        for (int i = 0; i < static_cast<int>(s.host.completed_contours_.size()); ++i)
            all.push_back(i);
        ASSERT_TRUE(build(s.host, false, all)) << c.name;
        ASSERT_EQ(s.host.tin_triangles_.size(), c.triangles) << c.name;
        EXPECT_NEAR(area_sum(s.host.tin_triangles_.vec()), c.area, 1e-9) << c.name;
        const auto& o = c.other;
        const auto other_before = segments_in(s.host.elevation_contours_.vec(), o[0], o[1], o[2], o[3]);
        ASSERT_FALSE(other_before.empty()) << c.name;

        ASSERT_TRUE(build(s.host, true, {c.chosen})) << c.name;
        EXPECT_EQ(s.host.tin_triangles_.size(), c.triangles) << c.name;
        EXPECT_NEAR(area_sum(s.host.tin_triangles_.vec()), c.area, 1e-9) << c.name;
        EXPECT_EQ(segments_in(s.host.elevation_contours_.vec(), o[0], o[1], o[2], o[3]), other_before) << c.name;
    }
}

TEST(PartialBuildSeam, NewPointNearTheSeamIsMergedWithoutGapsOrOverlaps)
{
    // A point added inside the west boundary 5 cm from the shared edge changes Delaunay
    // triangles on both sides of it; the merge replaces what changed and the east half
    // keeps its ground.
    Site s;
    ASSERT_TRUE(build_two_halves(s));
    geos::Geom east = geos::polygon({QPointF(10, 0), QPointF(20, 0), QPointF(20, 10), QPointF(10, 10)});
    const double east_before = area_in(s.host.tin_triangles_.vec(), east.get());
    std::vector<PointPtr> pts = s.host.points_.vec();
    pts.push_back(make_point(QStringLiteral("new"), 4.5, 9.95, 104));
    s.host.points_.assign(pts);
    ASSERT_TRUE(build(s.host, true, {0})) << (s.host.warnings.empty() ? "" : s.host.warnings.back().second.toStdString());
    const auto& tin = s.host.tin_triangles_.vec();
    // No overlap: the triangles' areas add up to the area of their union.
    geos::Geom everything = geos::polygon({QPointF(-1, -1), QPointF(21, -1), QPointF(21, 11), QPointF(-1, 11)});
    EXPECT_NEAR(area_sum(tin), area_in(tin, everything.get()), 1e-9);
    EXPECT_NEAR(area_sum(tin), 200.0, 1e-9);
    EXPECT_NEAR(area_in(tin, east.get()), east_before, 1e-9);
    bool uses_new = false;
    for (const TinTriangle& t : tin)
        for (int k = 0; k < 3; ++k)
            uses_new = uses_new || t[k]->name == QStringLiteral("new");
    EXPECT_TRUE(uses_new);
}

TEST(PartialBuildSeam, WholeBuildOfSeveralBoundariesKeepsNoTriangleOutside)
{
    // An L with its notch (x > 10, y > 10 of a 20 x 20 grid) and a second boundary away
    // from it: nothing of the TIN lies in the notch or outside both boundaries.
    Site s;
    fill_grid(s, 30, 20);
    auto& a = s.at;
    const SurfaceBoundary L = {a[{0, 0}], a[{20, 0}], a[{20, 10}], a[{10, 10}], a[{10, 20}], a[{0, 20}]};
    s.host.completed_contours_.push_back(L);
    s.host.completed_contours_.push_back(rect(s, 24, 0, 30, 20));
    ASSERT_TRUE(build(s.host, false, {0, 1}));
    geos::Geom notch = geos::polygon({QPointF(10, 10), QPointF(20, 10), QPointF(20, 20), QPointF(10, 20)});
    geos::Geom gap = geos::polygon({QPointF(20, 0), QPointF(24, 0), QPointF(24, 20), QPointF(20, 20)});
    const auto& tin = s.host.tin_triangles_.vec();
    EXPECT_NEAR(area_in(tin, notch.get()), 0.0, 1e-9);
    EXPECT_NEAR(area_in(tin, gap.get()), 0.0, 1e-9);
    EXPECT_NEAR(area_sum(tin), 300.0 + 120.0, 1e-9);
}

TEST(PartialBuildSeam, LevelCapIsReportedForAPartialBuild)
{
    Site s;
    ASSERT_TRUE(build_two_halves(s));
    s.host.warnings.clear();
    // Heights span about 11 m: an interval of 0.5 mm asks for some 22000 levels.
    s.host.contour_height_ = QStringLiteral("0.0005");
    ASSERT_TRUE(build(s.host, true, {0}));
    ASSERT_FALSE(s.host.warnings.empty());
    EXPECT_EQ(s.host.warnings.back().first, QStringLiteral("Горизонтали"));
}

TEST(PartialBuildSeam, NewTriangleCrossingAKeptOneIsRefused)
{
    // A new triangle of the west boundary reaching 3 m into the east half crosses kept
    // triangles there: the merge is refused with its warning and nothing changes.
    Site s;
    ASSERT_TRUE(build_two_halves(s));
    const std::vector<TinTriangle> before = s.host.tin_triangles_.vec();
    const std::size_t undo_before = s.host.undo_stack.size();
    const TinTriangle reaching{{s.at[{8, 4}], s.at[{13, 5}], s.at[{8, 6}]}};
    EXPECT_FALSE(finalize_partial_tin_build(s.host, {0}, {reaching}, false, true));
    ASSERT_FALSE(s.host.warnings.empty());
    EXPECT_TRUE(s.host.warnings.back().second.startsWith(
        QStringLiteral("Локальное построение TIN отклонено: пересекающиеся рёбра в меше.")));
    ASSERT_EQ(s.host.tin_triangles_.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(s.host.tin_triangles_[i].p, before[i].p);
    EXPECT_EQ(s.host.undo_stack.size(), undo_before);
}

// Found by the undo-history run (survey 7035): a grip drag snapped a survey point onto a
// contour vertex of a boundary edge, 9e-12 m inside it, and the partial build that
// followed listed the sliver along that edge twice. The gap filling takes the new
// triangulation's triangles that lie in the bare ground; a sliver's area is below the
// tolerance of that test, so it passed as lying in a gap beside it although the build
// had added it already.
TEST(PartialBuildSeam, GapFillingTakesNoTriangleAddedAlready)
{
    const double e0 = 412000.0, n0 = 6172000.0;
    const auto pt = [&](const char* name, double east, double north, double height) {
        return make_point(QString::fromLatin1(name), n0 + north, east, height);
    };
    const PointPtr a = pt("a", e0, 0, 101.2), b = pt("b", e0 + 10, 0, 100.4), c = pt("c", e0 + 10, 10, 100.9),
                   d = pt("d", e0, 10, 102.0), e = pt("e", e0 + 14, 5, 99.6);
    // One rounding step west of the edge b-c: the triangle b-c-s is a sliver 3 m high.
    const PointPtr s = pt("s", std::nextafter(e0 + 10, 0.0), 4, 103.7);
    const std::vector<TinTriangle> from = {{{a, b, s}}, {{a, s, d}}, {{s, c, d}}, {{b, c, s}}, {{b, e, c}}};
    const std::vector<TinTriangle> added(from.begin(), from.begin() + 4);
    const std::vector<TinTriangle> removed = {{{b, e, c}}}; // taken out at the seam
    const geos::Geom area = geos::polygon({QPointF(e0, n0), QPointF(e0 + 10, n0), QPointF(e0 + 10, n0 + 10),
                                           QPointF(e0, n0 + 10), QPointF(e0, n0)});
    const GapFill gaps = fill_removed_ground(removed, added, area.get(), false, &from);
    std::multiset<std::set<const Point*>> filled;
    for (const TinTriangle& t : gaps.filling)
        filled.insert({t[0].get(), t[1].get(), t[2].get()});
    EXPECT_EQ(filled.count({b.get(), e.get(), c.get()}), 1u);
    EXPECT_EQ(filled.count({b.get(), c.get(), s.get()}), 0u);
    EXPECT_EQ(gaps.filling.size(), 1u);
    EXPECT_DOUBLE_EQ(gaps.bare_area, 0.0);
}

// With the added triangles tiling the area, only ground of the removed triangles outside
// the area can be bare. The rows hold triangles wholly in the area along its outline, one
// reaching out over a straight edge, one whose corners all lie in an L but whose side
// crosses the notch, and one wholly outside with survey points for corners; the gaps
// and bare areas are worked out by hand.
TEST(PartialBuildSeam, GroundOutsideATiledAreaIsFoundBareOrFilled)
{
    const double e0 = 7400000.0, n0 = 6172000.0;
    int serial = 0;
    const auto pt = [&](double east, double north) {
        return make_point(QStringLiteral("p%1").arg(++serial), n0 + north, e0 + east, 100.0 + 0.1 * east);
    };
    const auto ring = [&](std::vector<std::pair<double, double>> xy) {
        std::vector<QPointF> r;
        for (const auto& [x, y] : xy)
            r.push_back(QPointF(e0 + x, n0 + y));
        r.push_back(r.front());
        return geos::polygon(r);
    };
    const geos::Geom square = ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const geos::Geom ell = ring({{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}});
    struct Row {
        const char* name;
        const GEOSGeometry* area;
        std::vector<std::array<std::pair<double, double>, 3>> removed;
        double gap_area, bare_area;
        std::size_t filling;
    };
    const std::vector<Row> rows = {
        {"inside along the outline", square.get(), {{{{0, 0}, {4, 0}, {0, 4}}}, {{{10, 10}, {6, 10}, {10, 3}}}}, 0.0,
         0.0, 0},
        {"over a straight edge", square.get(), {{{{8, 2}, {14, 2}, {8, 8}}}}, 8.0, 8.0, 0},
        {"corners in the L, side over the notch", ell.get(), {{{{4, 4}, {9, 4}, {4, 9}}}}, 4.5, 4.5, 0},
        {"wholly outside on survey points", square.get(), {{{{10, 0}, {14, 5}, {10, 10}}}}, 20.0, 0.0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<TinTriangle> removed;
        for (const auto& c : row.removed)
            removed.push_back({{pt(c[0].first, c[0].second), pt(c[1].first, c[1].second), pt(c[2].first, c[2].second)}});
        const GapFill gaps = fill_removed_ground(removed, {}, row.area, true);
        EXPECT_NEAR(gaps.gap_area, row.gap_area, 1e-6);
        EXPECT_NEAR(gaps.bare_area, row.bare_area, 1e-6);
        ASSERT_EQ(gaps.filling.size(), row.filling);
        if (row.filling == 1)
            EXPECT_EQ(std::set<const Point*>({gaps.filling[0][0].get(), gaps.filling[0][1].get(), gaps.filling[0][2].get()}),
                      std::set<const Point*>({removed[0][0].get(), removed[0][1].get(), removed[0][2].get()}));
    }
}
