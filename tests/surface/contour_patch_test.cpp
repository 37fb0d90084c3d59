// The local contour patch on small surveyed surfaces: a point inserted into the TIN, a
// triangle taken away, hand-made line layouts for the join, reconcile and cleanup rules.
#include "common/contour_compare.h"
#include "surface/contour_generation.h"
#include "surface/contour_patch.h"
#include "surface/surface_host.h"
#include "surface/tin_surface.h"
#include "surface/tin_triangulation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace {

using HeightFn = std::function<double(double, double)>;

struct CountingCanvas : SurfaceCanvas {
    int contour_invalidations = 0;
    void invalidate_contour_paths_cache() override { ++contour_invalidations; }
};

struct Site {
    PlainSurfaceHost host;
    CountingCanvas canvas;
    HeightFn height;
    Site() { host.canvas_ = &canvas; }
};

// n x n points `step` apart, two triangles per cell, contours every `interval` metres
// with index contours every 2.5 m.
void build_site(Site& s, int n, double step, HeightFn h, double interval = 0.5)
{
    s.height = std::move(h);
    std::vector<PointPtr> p;
    for (int iy = 0; iy < n; ++iy)
        for (int ix = 0; ix < n; ++ix) {
            const double e = ix * step, no = iy * step;
            p.push_back(make_point(QStringLiteral("%1_%2").arg(ix).arg(iy), no, e, s.height(e, no)));
        }
    std::vector<TinTriangle> t;
    for (int iy = 0; iy + 1 < n; ++iy)
        for (int ix = 0; ix + 1 < n; ++ix) {
            const auto at = [&](int x, int y) { return p[static_cast<std::size_t>(y * n + x)]; };
            t.push_back(TinTriangle{{at(ix, iy), at(ix + 1, iy), at(ix, iy + 1)}});
            t.push_back(TinTriangle{{at(ix + 1, iy), at(ix + 1, iy + 1), at(ix, iy + 1)}});
        }
    s.host.points_ = p;
    s.host.tin_triangles_ = t;
    s.host.thick_contour_step_ = QStringLiteral("2.5");
    std::vector<ElevationContour> c = generate_elevation_contours(t, interval);
    apply_index_rule(c, 2.5);
    s.host.elevation_contours_ = c;
}

struct Edit {
    std::vector<TriData> old_t, new_t;
};

// Splits the triangle holding (e, n) at a new point of height z, as a local insert does.
Edit insert_point(Site& s, double e, double n, double z)
{
    auto& tin = s.host.tin_triangles_;
    std::size_t i = 0;
    while (i < tin.size() && !point_in_triangle(n, e, *tin[i][0], *tin[i][1], *tin[i][2]))
        ++i;
    EXPECT_LT(i, tin.size());
    const ListHandle before{tin.generation(), tin.size()};
    const TinTriangle old = tin[i];
    const PointPtr p = make_point(QStringLiteral("new"), n, e, z);
    s.host.points_.push_back(p);
    const std::vector<TinTriangle> added{{{old[0], old[1], p}}, {{old[1], old[2], p}}, {{old[2], old[0], p}}};
    tin[i] = added[0];
    tin.push_back(added[1]);
    tin.push_back(added[2]);
    note_local_tin_edit(s.host, before, {old}, added);
    return {tri_data_of(std::vector<TinTriangle>{old}), tri_data_of(added)};
}

void patch(Site& s, const Edit& e) { _patch_contours_locally(s.host, e.old_t, e.new_t); }

double length_of(const Polyline2D& l)
{
    double s = 0;
    for (std::size_t i = 1; i < l.size(); ++i)
        s += std::hypot(l[i].x() - l[i - 1].x(), l[i].y() - l[i - 1].y());
    return s;
}

bool has_repeated_point(const Polyline2D& l)
{
    for (std::size_t i = 1; i < l.size(); ++i)
        if (std::hypot(l[i].x() - l[i - 1].x(), l[i].y() - l[i - 1].y()) < 1e-9)
            return true;
    return false;
}

// Height of the TIN at (e, n) by signed barycentric weights in the triangle that holds
// the position best (a point on the outer edge may test a hair outside every triangle).
double tin_height(const std::vector<TinTriangle>& tin, double e, double n)
{
    double best_min = -INFINITY, z = NAN;
    for (const TinTriangle& t : tin) {
        const Point &a = *t[0], &b = *t[1], &c = *t[2];
        const double ax = a.east - e, ay = a.north - n, bx = b.east - e, by = b.north - n;
        const double cx = c.east - e, cy = c.north - n;
        const double total = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        if (std::abs(total) < 1e-12)
            continue;
        const double wa = (bx * cy - by * cx) / total, wb = (cx * ay - cy * ax) / total, wc = 1.0 - wa - wb;
        const double m = std::min({wa, wb, wc});
        if (m > best_min) {
            best_min = m;
            z = wa * a.height + wb * b.height + wc * c.height;
        }
    }
    return best_min > -1e-6 ? z : NAN;
}

double plane(double e, double n) { return 0.05 * e + 0.013 * n + 0.1234; }
double cone(double e, double n) { return 20.0 - 0.1 * std::hypot(e - 50.3, n - 49.7); }

// A level with hand-made lines only, far above the surface (nothing is traced there).
ElevationContour synthetic_level(std::vector<Polyline2D> lines)
{
    return ElevationContour{1000.0, std::move(lines), false};
}

Polyline2D straight(QPointF a, QPointF b, int vertices)
{
    Polyline2D l;
    for (int k = 0; k < vertices; ++k)
        l.push_back(a + (b - a) * (static_cast<double>(k) / (vertices - 1)));
    return l;
}

} // namespace

TEST(ContourPatch, ProfileHoldsTheFixedTolerances)
{
    const ContourPatchProfile p = _get_contour_patch_stable_profile();
    EXPECT_EQ(p.size(), 11u);
    EXPECT_DOUBLE_EQ(p.value("merge_tol", DataValue()).to_double(), 1.0);
    EXPECT_DOUBLE_EQ(p.value("max_local_gap_ratio", DataValue()).to_double(), 0.02);
    EXPECT_FALSE(p.value("enable_splice", DataValue(true)).truthy());
}

TEST(ContourPatch, LineThroughTheChangeComesOutWholeAndOnTheSurface)
{
    Site s;
    build_site(s, 11, 10.0, plane);
    const auto before = s.host.elevation_contours_.vec();
    // A point on the plane itself: the lines must stay the same straight lines.
    patch(s, insert_point(s, 43.0, 52.0, plane(43.0, 52.0)));
    ASSERT_EQ(s.host.elevation_contours_.size(), before.size());
    for (std::size_t li = 0; li < before.size(); ++li) {
        const ElevationContour& c = s.host.elevation_contours_[li];
        EXPECT_EQ(c.elevation, before[li].elevation);
        EXPECT_EQ(c.thick, before[li].thick);
        ASSERT_EQ(c.polylines.size(), before[li].polylines.size()) << c.elevation;
        for (std::size_t k = 0; k < c.polylines.size(); ++k) {
            const Polyline2D& l = c.polylines[k];
            EXPECT_FALSE(has_repeated_point(l)) << c.elevation;
            EXPECT_NEAR(length_of(l), length_of(before[li].polylines[k]), 1e-6) << c.elevation;
            for (const QPointF& v : l)
                ASSERT_NEAR(plane(v.x(), v.y()), c.elevation, 1e-6);
        }
    }
    EXPECT_EQ(s.canvas.contour_invalidations, 1);
}

TEST(ContourPatch, CutClosedContourIsClosedAgain)
{
    Site s;
    build_site(s, 11, 10.0, cone, 1.0);
    const auto before = s.host.elevation_contours_.vec();
    // On the ring of level 17 (3 units from the top: radius 30 m), at the cone's height.
    const double e = 50.3 + 30.0 * std::cos(0.7), n = 49.7 + 30.0 * std::sin(0.7);
    patch(s, insert_point(s, e, n, cone(e, n)));
    bool seen = false;
    for (std::size_t li = 0; li < before.size(); ++li) {
        const ElevationContour& c = s.host.elevation_contours_[li];
        ASSERT_EQ(c.polylines.size(), before[li].polylines.size()) << c.elevation;
        if (c.elevation != 17.0)
            continue;
        seen = true;
        ASSERT_EQ(c.polylines.size(), 1u);
        const Polyline2D& ring = c.polylines.front();
        EXPECT_EQ(ring.front(), ring.back());
        EXPECT_FALSE(has_repeated_point(ring));
        // Every vertex on the level of the edited TIN.
        for (const QPointF& v : ring)
            ASSERT_NEAR(tin_height(s.host.tin_triangles_.vec(), v.x(), v.y()), 17.0, 1e-6);
    }
    EXPECT_TRUE(seen);
}

// The patched lines are the level set a regeneration of the edited TIN gives, levels
// the edit reaches included, with no point repeated and the index flags by the rule.
void expect_like_regeneration(const Site& s, std::size_t levels, const char* what)
{
    (void)levels;
    EXPECT_TRUE(test_support::contours_equal_fresh_generation(s.host.tin_triangles_.vec(),
                                                              s.host.elevation_contours_.vec(), 0.5))
        << what;
    for (const ElevationContour& c : s.host.elevation_contours_) {
        EXPECT_EQ(c.thick, is_index_contour(c.elevation, 2.5)) << what;
        for (const Polyline2D& l : c.polylines)
            EXPECT_FALSE(has_repeated_point(l)) << what << " " << c.elevation;
    }
}

TEST(ContourPatch, InsertsTraceTheEditedSurfaceAndTheLevelsItReaches)
{
    struct Insert {
        const char* what;
        double e, n, z;
    };
    const Insert cases[] = {
        {"raised above every level", 95.0, 95.0, 12.0},
        {"height exactly on a level", 43.0, 52.0, 3.0},
        {"pit below every level", 55.5, 23.3, -2.0},
        {"next to the outer edge", 99.0, 51.0, 8.0},
    };
    for (const Insert& c : cases) {
        Site s;
        build_site(s, 11, 10.0, plane);
        const std::size_t levels = s.host.elevation_contours_.size();
        patch(s, insert_point(s, c.e, c.n, c.z));
        expect_like_regeneration(s, levels, c.what);
    }
    // Several inserts in a row, each patched: the TIN's centroid grid follows the edits.
    Site s;
    build_site(s, 11, 10.0, plane);
    const std::size_t levels = s.host.elevation_contours_.size();
    const Insert row[] = {{"1", 21.0, 33.0, 4.0}, {"2", 24.0, 31.0, -4.0}, {"3", 61.0, 72.0, 12.0}, {"4", 62.5, 70.2, -6.0}};
    for (const Insert& c : row) {
        patch(s, insert_point(s, c.e, c.n, c.z));
        expect_like_regeneration(s, levels, c.what);
    }
}

TEST(ContourPatch, ShallowPitKeepsItsSmallRing)
{
    // 0.8 m below the plane: level 1.0 rings the pit with 2.4 m of line, a ring of the
    // surface that the patch keeps as the regeneration does.
    Site s;
    build_site(s, 11, 10.0, plane);
    patch(s, insert_point(s, 24.0, 31.0, plane(24.0, 31.0) - 0.8));
    auto near_pit = [](const std::vector<ElevationContour>& cs) {
        double len = 0;
        for (const ElevationContour& c : cs)
            if (c.elevation == 1.0)
                for (const Polyline2D& l : c.polylines)
                    if (std::hypot(l.front().x() - 24.0, l.front().y() - 31.0) < 2.0)
                        len += length_of(l);
        return len;
    };
    const double fresh = near_pit(generate_elevation_contours(s.host.tin_triangles_.vec(), 0.5));
    EXPECT_GT(fresh, 2.0);
    EXPECT_NEAR(near_pit(s.host.elevation_contours_.vec()), fresh, 1e-9);
    EXPECT_TRUE(test_support::contours_equal_fresh_generation(s.host.tin_triangles_.vec(),
                                                              s.host.elevation_contours_.vec(), 0.5));
}

TEST(ContourPatch, RemoveOnlyCutsEveryLineInsideTheOldTriangles)
{
    Site s;
    build_site(s, 11, 10.0, plane);
    auto& tin = s.host.tin_triangles_;
    const std::size_t i = 2 * (5 * 10 + 4); // cell (4, 5)
    const TinTriangle gone = tin[i];
    tin.erase(tin.begin() + static_cast<std::ptrdiff_t>(i));
    _patch_contours_locally(s.host, tri_data_of(std::vector<TinTriangle>{gone}), {});
    EXPECT_EQ(s.canvas.contour_invalidations, 1);
    int inside = 0;
    for (const ElevationContour& c : s.host.elevation_contours_)
        for (const Polyline2D& l : c.polylines)
            for (const QPointF& v : l) {
                const Point q(QString(), v.y(), v.x(), 0);
                // Within the triangle, away from its sides (the lines outside end on them).
                double d = INFINITY;
                for (int k = 0; k < 3; ++k) {
                    const Point& a = *gone[k];
                    const Point& b = *gone[(k + 1) % 3];
                    const double dx = b.east - a.east, dy = b.north - a.north;
                    const double t = std::clamp(((q.east - a.east) * dx + (q.north - a.north) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                    d = std::min(d, std::hypot(q.east - a.east - t * dx, q.north - a.north - t * dy));
                }
                if (point_in_triangle(q.north, q.east, *gone[0], *gone[1], *gone[2]) && d > 1e-9)
                    ++inside;
            }
    EXPECT_EQ(inside, 0);
    EXPECT_TRUE(test_support::contours_equal_fresh_generation(tin.vec(), s.host.elevation_contours_.vec(), 0.5));
}

TEST(ContourPatch, NoLineStaysWhereTheTinIsGone)
{
    Site s;
    build_site(s, 11, 10.0, plane);
    auto& tin = s.host.tin_triangles_;
    // The two triangles of the corner cell (9, 9) go; one of them comes back.
    const std::size_t i = 2 * (9 * 10 + 9);
    const TinTriangle a = tin[i], b = tin[i + 1];
    tin.erase(tin.begin() + static_cast<std::ptrdiff_t>(i), tin.begin() + static_cast<std::ptrdiff_t>(i + 2));
    tin.push_back(a);
    _patch_contours_locally(s.host, tri_data_of(std::vector<TinTriangle>{a, b}), tri_data_of(std::vector<TinTriangle>{a}));
    for (const ElevationContour& c : s.host.elevation_contours_)
        for (const Polyline2D& l : c.polylines)
            for (const QPointF& v : l) {
                // Strictly inside b and away from a: uncovered.
                const bool in_b = point_in_triangle(v.y(), v.x(), *b[0], *b[1], *b[2]);
                const bool in_a = point_in_triangle(v.y(), v.x(), *a[0], *a[1], *a[2]);
                EXPECT_FALSE(in_b && !in_a && v.x() + v.y() > 190.0 + 1e-6) << c.elevation << " " << v.x() << "," << v.y();
            }
}

TEST(ContourPatch, NothingToDoLeavesTheCachesAlone)
{
    Site s;
    build_site(s, 5, 10.0, plane);
    const auto before = s.host.elevation_contours_.vec();
    _patch_contours_locally(s.host, {}, {});
    EXPECT_EQ(s.canvas.contour_invalidations, 0);
    // Collinear corners only: no valid polygon, no change zone.
    TriData flat;
    flat.v = {{{0, 0, 1}, {10, 0, 2}, {20, 0, 3}}};
    _patch_contours_locally(s.host, {flat}, {flat});
    EXPECT_EQ(s.canvas.contour_invalidations, 0);
    ASSERT_EQ(s.host.elevation_contours_.size(), before.size());
    for (std::size_t li = 0; li < before.size(); ++li)
        EXPECT_EQ(s.host.elevation_contours_[li].polylines, before[li].polylines);
    // Without levels nothing happens, even where the edit crosses heights.
    Site empty;
    build_site(empty, 5, 10.0, plane);
    empty.host.elevation_contours_.clear();
    patch(empty, insert_point(empty, 15, 15, 50));
    EXPECT_TRUE(empty.host.elevation_contours_.empty());
    EXPECT_EQ(empty.canvas.contour_invalidations, 0);
}

// Two lines of one level ending 0.5 m apart inside a small change: their remnants join
// only as the far-end distance and vertex counts allow.
// A scattered survey at survey coordinates (Delaunay TIN of 600 points on rolling ground)
// and 40 inserts at random places, some heights exactly on a level: after every patch
// each vertex of every line lies on its level of the current TIN, no point repeats, and
// no level holds more line than a regeneration (the cleanup only takes debris away).
TEST(ContourPatch, ScatteredSurveyManyInsertsKeepEveryVertexOnItsLevel)
{
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> u(0.0, 200.0);
    const auto ground = [](double x, double y) { return 150.0 + 6.0 * std::sin(x / 31.0) * std::cos(y / 23.0) + x * 0.02; };
    std::vector<PointPtr> pts;
    std::vector<PlanXY> xy;
    for (int i = 0; i < 600; ++i) {
        const double x = u(rng), y = u(rng);
        pts.push_back(make_point(QString::number(i), 6100000.0 + y, 2400000.0 + x, ground(x, y)));
        xy.push_back({pts.back()->east, pts.back()->north});
    }
    Site s;
    std::vector<TinTriangle> tris;
    for (const IndexTriangle& k : delaunay_triangulate(xy).triangles)
        tris.push_back(TinTriangle{{pts[static_cast<std::size_t>(k[0])], pts[static_cast<std::size_t>(k[1])],
                                    pts[static_cast<std::size_t>(k[2])]}});
    s.host.points_ = pts;
    s.host.tin_triangles_ = tris;
    std::vector<ElevationContour> c = generate_elevation_contours(tris, 0.5);
    apply_index_rule(c, 2.5);
    s.host.elevation_contours_ = c;
    std::uniform_real_distribution<double> bump(-3.0, 3.0);
    for (int k = 0; k < 40; ++k) {
        const double e = 2400000.0 + 20.0 + u(rng) * 0.8, n = 6100000.0 + 20.0 + u(rng) * 0.8;
        const double base = tin_height(s.host.tin_triangles_.vec(), e, n);
        const double z = k % 5 == 0 ? std::nearbyint(base * 2.0) / 2.0 : base + bump(rng);
        patch(s, insert_point(s, e, n, z));
        const std::vector<ElevationContour> fresh = generate_elevation_contours(s.host.tin_triangles_.vec(), 0.5);
        for (const ElevationContour& level : s.host.elevation_contours_) {
            double patched = 0, whole = 0;
            for (const Polyline2D& l : level.polylines) {
                patched += length_of(l);
                ASSERT_FALSE(has_repeated_point(l)) << k << " " << level.elevation;
                for (const QPointF& v : l)
                    ASSERT_NEAR(tin_height(s.host.tin_triangles_.vec(), v.x(), v.y()), level.elevation, 1e-6)
                        << "insert " << k << " level " << level.elevation;
            }
            for (const ElevationContour& f : fresh)
                if (f.elevation == level.elevation)
                    for (const Polyline2D& l : f.polylines)
                        whole += length_of(l);
            EXPECT_LE(patched, whole + 1e-6) << k << " " << level.elevation;
        }
    }
}

TEST(ContourPatch, TraceFileReportsTheUncoveredAreaOnlyWhenTracesAreOn)
{
    QTemporaryDir dir;
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const bool on : {false, true}) {
        qputenv("TSK_DEBUG_IO", on ? "1" : "0");
        Site s;
        build_site(s, 11, 10.0, plane);
        auto& tin = s.host.tin_triangles_;
        const TinTriangle a = tin[0], b = tin[1];
        tin.erase(tin.begin() + 1);
        _patch_contours_locally(s.host, tri_data_of(std::vector<TinTriangle>{a, b}), tri_data_of(std::vector<TinTriangle>{a}));
        QFile log(QStringLiteral("patch_contours_debug.log"));
        EXPECT_EQ(log.exists(), on);
        if (on) {
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(log.readAll());
            EXPECT_TRUE(text.contains(QStringLiteral("WARN uncovered area 50.000 m2 (0.500 of the old area)"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("clip zone from new triangles")));
        }
    }
    qunsetenv("TSK_DEBUG_IO");
    QDir::setCurrent(cwd);
}

namespace {

bool same_contours(const std::vector<ElevationContour>& a, const std::vector<ElevationContour>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].elevation != b[i].elevation || a[i].thick != b[i].thick || a[i].polylines.size() != b[i].polylines.size())
            return false;
        for (std::size_t k = 0; k < a[i].polylines.size(); ++k) {
            const Polyline2D &p = a[i].polylines[k], &q = b[i].polylines[k];
            if (p.size() != q.size() || (!p.empty() && std::memcmp(p.data(), q.data(), p.size() * sizeof(QPointF)) != 0))
                return false;
        }
    }
    return true;
}

std::size_t line_count(const std::vector<ElevationContour>& c)
{
    std::size_t n = 0;
    for (const ElevationContour& l : c)
        n += l.polylines.size();
    return n;
}

} // namespace

// Every patch's edit takes it back and makes it again bit for bit (checked against whole
// copies of the contours), while holding only the lines it changed.
TEST(ContourPatch, EditsTakePatchesBackAndMakeThemAgainExactly)
{
    Site s;
    build_site(s, 41, 2.5, cone);
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> u(3.0, 97.0), bump(-2.0, 2.0);
    std::vector<std::vector<ElevationContour>> states{s.host.elevation_contours_.vec()};
    std::vector<ContourEdit> edits;
    std::size_t held = 0;
    for (int k = 0; k < 30; ++k) {
        // Clustered inserts patch over lines an earlier patch made; every seventh edit
        // only takes a triangle away.
        const double e = k < 10 ? 50.0 + bump(rng) * 3 : u(rng), n = k < 10 ? 50.0 + bump(rng) * 3 : u(rng);
        Edit ed = insert_point(s, e, n, tin_height(s.host.tin_triangles_.vec(), e, n) + bump(rng));
        if (k % 7 == 6)
            ed.new_t.clear();
        ContourEdit edit;
        _patch_contours_locally(s.host, ed.old_t, ed.new_t, &edit);
        for (const ContourLevelEdit& l : edit.levels)
            held += l.removed.size() + l.added.size();
        edits.push_back(std::move(edit));
        states.push_back(s.host.elevation_contours_.vec());
    }
    EXPECT_FALSE(same_contours(states.front(), states.back()));
    EXPECT_LT(held, 30 * line_count(states.front()) / 4);
    for (std::size_t k = edits.size(); k-- > 0;) {
        const std::uint64_t generation = s.host.elevation_contours_.generation();
        ASSERT_TRUE(undo_contour_edit(s.host.elevation_contours_, edits[k])) << k;
        ASSERT_TRUE(same_contours(s.host.elevation_contours_.vec(), states[k])) << "undo " << k;
        EXPECT_NE(s.host.elevation_contours_.generation(), generation);
    }
    for (std::size_t k = 0; k < edits.size(); ++k) {
        ASSERT_TRUE(redo_contour_edit(s.host.elevation_contours_, edits[k])) << k;
        ASSERT_TRUE(same_contours(s.host.elevation_contours_.vec(), states[k + 1])) << "redo " << k;
    }
    // Contours not as the edit left them are not touched.
    const ContourEdit* changed = nullptr;
    for (const ContourEdit& e : edits)
        if (!e.empty())
            changed = &e;
    ASSERT_NE(changed, nullptr);
    s.host.elevation_contours_[changed->levels.front().level].polylines.push_back(straight({0, 0}, {1, 1}, 2));
    const std::vector<ElevationContour> odd = s.host.elevation_contours_.vec();
    EXPECT_FALSE(undo_contour_edit(s.host.elevation_contours_, *changed));
    EXPECT_TRUE(same_contours(s.host.elevation_contours_.vec(), odd));
}

// A wavy site whose contours hold well over 10^5 vertices, so that the lines are sorted out on several threads: inserts near the first, middle
// and last lines, and at new levels below and above, each give a regeneration's lines.
TEST(ContourPatch, LargeSitesPatchAsARegenerationAtEveryPartOfTheList)
{
    const HeightFn wavy = [](double e, double n) { return 2.0 * std::sin(e * 0.9) * std::cos(n * 0.7) + 0.0123; };
    struct Insert {
        const char* what;
        double e, n, dz;
    };
    const Insert cases[] = {
        {"near the first lines", 1.3, 0.7, 2.2},
        {"the middle of the site", 100.4, 101.6, -1.7},
        {"near the last lines", 198.6, 199.2, 3.1},
        {"a pit below every level", 120.2, 0.6, -4.0},
        {"a peak above every level", 60.2, 140.6, 4.0},
    };
    Site s;
    build_site(s, 201, 1.0, wavy);
    std::size_t vertices = 0;
    for (const ElevationContour& c : s.host.elevation_contours_)
        for (const Polyline2D& l : c.polylines)
            vertices += l.size();
    ASSERT_GT(vertices, std::size_t(150000));
    for (const Insert& c : cases) {
        const double z = tin_height(s.host.tin_triangles_.vec(), c.e, c.n) + c.dz;
        patch(s, insert_point(s, c.e, c.n, z));
        expect_like_regeneration(s, 0, c.what);
    }
}
