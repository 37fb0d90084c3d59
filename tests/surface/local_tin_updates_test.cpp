// Local TIN updates on a plain host: the split of a triangle or of two triangles across
// an edge, the re-filling of a hole with its gap limit, ear clipping and ring ordering.
#include "selection/scene_object_key.h"
#include "surface/contour_generation.h"
#include "surface/local_tin_updates.h"
#include "surface/surface_host.h"
#include "surface/tin_triangulation.h"
#include "surface/tin_validation.h"

#include "surface_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>

using namespace surface_test;

namespace {

std::vector<TinTriangle> grid_g(const std::vector<PointPtr>& p)
{
    std::vector<TinTriangle> t;
    for (int j = 0; j + 1 < 5; ++j)
        for (int i = 0; i + 1 < 9; ++i) {
            const auto at = [&](int ii, int jj) { return p[static_cast<std::size_t>(jj * 9 + ii)]; };
            t.push_back(tri(at(i, j), at(i + 1, j), at(i, j + 1)));
            t.push_back(tri(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)));
        }
    return t;
}

double area_of(const TinTriangle& t)
{
    return std::fabs((t[1]->east - t[0]->east) * (t[2]->north - t[0]->north) -
                     (t[2]->east - t[0]->east) * (t[1]->north - t[0]->north)) /
           2;
}

double total_area(const ModelList<TinTriangle>& tin)
{
    double a = 0;
    for (const TinTriangle& t : tin)
        a += area_of(t);
    return a;
}

struct GridHost {
    PlainSurfaceHost host;
    std::vector<PointPtr> p = grid_9x5();
    GridHost()
    {
        host.points_ = p;
        host.tin_triangles_ = grid_g(p);
    }
};

} // namespace

TEST(LocalTinInsert, PointOnAnInnerEdgeSplitsBothTrianglesInVertexOrder)
{
    GridHost g;
    const std::vector<TinTriangle> before = g.host.tin_triangles_.vec();
    // The diagonal of the first cell, from (1040, 5030) to (1020, 5050).
    const PointPtr q = pt("Q", 1030, 5040, 2);
    ASSERT_TRUE(local_tin_insert_point(g.host, q));
    ASSERT_EQ(g.host.tin_triangles_.size(), 66u);
    const PointPtr &a = g.p[0], &b = g.p[1], &c = g.p[9], &d = g.p[10];
    const std::vector<std::array<PointPtr, 3>> want = {{q, b, a}, {q, a, c}, {q, c, d}, {q, d, b}};
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(g.host.tin_triangles_[62 + k].p, want[k]) << k;
    for (std::size_t k = 0; k < 62; ++k)
        EXPECT_EQ(g.host.tin_triangles_[k].p, before[k + 2].p);
    EXPECT_TRUE(validate_tin_no_edge_crossings(g.host.tin_triangles_.vec()).ok);

    ASSERT_TRUE(g.host.undo_last());
    ASSERT_EQ(g.host.tin_triangles_.size(), before.size());
    for (std::size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(g.host.tin_triangles_[k].p, before[k].p);
}

TEST(LocalTinInsert, PointsOutsideOnAVertexOrSituationalRecordNothing)
{
    GridHost g;
    PointPtr situational = pt("S", 1025, 5040, 2);
    situational->situational = true;
    for (const PointPtr& q : {pt("O", 900, 5040, 1), pt("V", 1040, 5050, 1), situational})
        EXPECT_FALSE(local_tin_insert_point(g.host, q)) << q->name.toStdString();
    EXPECT_TRUE(g.host.undo_stack.empty());
    EXPECT_EQ(g.host.tin_triangles_.size(), 64u);
}

TEST(LocalTinInsert, ManyInsertsKeepTheListAndTheLocatorInStep)
{
    GridHost g;
    // Points in a spiral over the grid; each one lands in a triangle made by an earlier
    // insert or in one of the grid's, and the list must stay a valid mesh.
    int inserted = 0;
    for (int k = 0; k < 60; ++k) {
        const double r = 5 + k * 0.6, a = k * 0.7;
        if (local_tin_insert_point(g.host, pt("K", 1100 + r * std::cos(a), 5070 + r * std::sin(a) * 0.5, 3)))
            ++inserted;
    }
    EXPECT_EQ(inserted, 60);
    EXPECT_EQ(g.host.tin_triangles_.size(), 64u + 2 * 60);
    EXPECT_NEAR(total_area(g.host.tin_triangles_), 160.0 * 80.0, 1e-6);
    EXPECT_TRUE(validate_tin_no_edge_crossings(g.host.tin_triangles_.vec()).ok);
}

TEST(LocalTinRemove, HoleFillOrRemoveOnlyByTheGapLimit)
{
    // The vertex V below the chord of its two neighbours: the one filling triangle leaves
    // the sliver under the chord open.
    struct Row {
        double v_north;
        std::size_t left;
    };
    for (const Row& row : {Row{-1.0, 0u}, Row{-0.2, 0u}, Row{-0.05, 1u}}) {
        PlainSurfaceHost h;
        const PointPtr a = pt("A", 0, 0, 1), b = pt("B", 10, 0, 1), top = pt("T", 5, 5, 2), v = pt("V", 5, row.v_north, 1);
        h.points_ = std::vector<PointPtr>{a, b, top};
        h.tin_triangles_ = std::vector<TinTriangle>{tri(v, a, top), tri(v, top, b)};
        ASSERT_TRUE(local_tin_remove_deleted_points(h, {v}));
        EXPECT_EQ(h.tin_triangles_.size(), row.left) << row.v_north;
        EXPECT_EQ(h.undo_stack.size(), 1u);
    }
}

TEST(LocalTinRemove, ConcaveHoleIsFilledWholeAndInside)
{
    // Two neighbouring vertices taken out of a fan: their hole is concave at (5, 2).
    PlainSurfaceHost h;
    const std::vector<PointPtr> ring = {pt("1", 0, 0, 1),  pt("2", 10, 0, 1), pt("3", 10, 10, 1),
                                        pt("4", 5, 2, 1),  pt("5", 0, 10, 1)};
    const PointPtr v = pt("V", 5, 1, 5);
    std::vector<TinTriangle> tin;
    double hole = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        tin.push_back(tri(v, ring[i], ring[(i + 1) % ring.size()]));
        hole += area_of(tin.back());
    }
    h.tin_triangles_ = tin;
    ASSERT_TRUE(local_tin_remove_deleted_points(h, {v}));
    EXPECT_EQ(h.tin_triangles_.size(), 3u);
    EXPECT_NEAR(total_area(h.tin_triangles_), hole, 1e-9);
    for (const TinTriangle& t : h.tin_triangles_) // nothing over the notch between (10,10), (5,2), (0,10)
        EXPECT_FALSE(t.p[0] == ring[2] && (t.p[1] == ring[4] || t.p[2] == ring[4]));
}

TEST(LocalTinRemove, FillingStaysOffTheMeshAroundANarrowNotch)
{
    // R dents the hole 4 cm in from the chord D-A: the Delaunay triangle (A, R, D) over
    // the notch lies within the check area's buffer, but over the triangles to X beyond it.
    PlainSurfaceHost h;
    const PointPtr a = pt("A", 0, 0, 1), b = pt("B", 10, 0, 1), c = pt("C", 10, 10, 1), d = pt("D", 0, 10, 1);
    const PointPtr r = pt("R", 0.04, 5, 1), x = pt("X", -5, 5, 1), v = pt("V", 5, 5, 3);
    h.points_ = std::vector<PointPtr>{a, b, c, d, r, x, v};
    h.tin_triangles_ = std::vector<TinTriangle>{tri(v, a, b), tri(v, b, c), tri(v, c, d), tri(v, d, r),
                                                tri(v, r, a),  tri(a, r, x), tri(r, d, x)};
    const double before = total_area(h.tin_triangles_);
    ASSERT_TRUE(local_tin_remove_deleted_points(h, {v}));
    const CrossingCheck check = validate_tin_no_edge_crossings(h.tin_triangles_.vec());
    EXPECT_TRUE(check.ok) << (check.detail ? (check.detail->first.first->name + check.detail->first.second->name +
                                              QStringLiteral(" x ") + check.detail->second.first->name +
                                              check.detail->second.second->name)
                                                 .toStdString()
                                           : std::string());
    EXPECT_EQ(h.tin_triangles_.size(), 5u);
    EXPECT_NEAR(total_area(h.tin_triangles_), before, 1e-9);
}

// Found by the undo-history run (survey 8805, a scaled selection of structural-line
// points re-inserted one by one): a point S of the hole's outline stands 1 cm in from the
// chord A-B, and the sliver (A, S, B) beside the hole stays. The Delaunay triangulation of
// the outline's points has that sliver on its hull, within the check area's buffer and
// crossing no edge: it was put in a second time.
TEST(LocalTinRemove, FillingRepeatsNoTriangleThatStays)
{
    PlainSurfaceHost h;
    const double e0 = 412300.0, n0 = 6172100.0;
    const PointPtr a = pt("A", e0, n0, 101.0), b = pt("B", e0 + 10, n0, 101.4), s = pt("S", e0 + 5, n0 + 0.01, 101.2);
    const PointPtr c = pt("C", e0 + 10, n0 + 6, 102.1), d = pt("D", e0, n0 + 6, 101.9), e = pt("E", e0 + 5, n0 - 4, 100.6);
    const PointPtr v = pt("V", e0 + 5, n0 + 3, 103.0);
    h.points_ = std::vector<PointPtr>{a, b, c, d, s, e, v};
    h.tin_triangles_ = std::vector<TinTriangle>{tri(v, a, s), tri(v, s, b), tri(v, b, c), tri(v, c, d),
                                                tri(v, d, a),  tri(a, s, b), tri(a, e, b)};
    const double before = total_area(h.tin_triangles_);
    ASSERT_TRUE(local_tin_remove_deleted_points(h, {v}));
    std::set<std::set<const Point*>> seen;
    for (const TinTriangle& t : h.tin_triangles_)
        EXPECT_TRUE(seen.insert({t[0].get(), t[1].get(), t[2].get()}).second)
            << t[0]->name.toStdString() << t[1]->name.toStdString() << t[2]->name.toStdString() << " twice";
    EXPECT_EQ(h.tin_triangles_.size(), 5u);
    EXPECT_NEAR(total_area(h.tin_triangles_), before, 1e-6);
}

TEST(LocalTinRemove, CornerVertexWithOneTriangleIsRemoveOnly)
{
    GridHost g;
    ASSERT_TRUE(local_tin_remove_deleted_points(g.host, {g.p[0]}));
    EXPECT_EQ(g.host.tin_triangles_.size(), 63u);
    EXPECT_FALSE(local_tin_remove_deleted_points(g.host, {pt("none", 1, 1, 1)}));
}

TEST(EarClip, RingsAndTheirTriangles)
{
    const std::vector<PointPtr> line = {pt("a", 0, 0), pt("b", 1, 0), pt("c", 2, 0), pt("d", 3, 0), pt("e", 4, 0)};
    const std::vector<TinTriangle> fan = _ear_clip_triangulate_ring(line);
    ASSERT_EQ(fan.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(fan[i].p, (std::array<PointPtr, 3>{line[0], line[i + 1], line[i + 2]}));

    const std::vector<PointPtr> concave = {pt("1", 0, 0), pt("2", 10, 0), pt("3", 10, 10), pt("4", 5, 2), pt("5", 0, 10)};
    for (const auto& ring : {concave, std::vector<PointPtr>(concave.rbegin(), concave.rend())}) {
        const std::vector<TinTriangle> t = _ear_clip_triangulate_ring(ring);
        ASSERT_EQ(t.size(), 3u);
        double a = 0;
        for (const TinTriangle& x : t)
            a += area_of(x);
        EXPECT_NEAR(a, 100 - 40, 1e-9); // the square less the notch (10,10), (5,2), (0,10)
    }
    EXPECT_TRUE(_ear_clip_triangulate_ring({line[0], line[1]}).empty());
}

TEST(OrderRing, OpenChainsStartAtAnEndAndClosedOnesAtTheFirstEdge)
{
    const PointPtr a = pt("a", 0, 0), b = pt("b", 1, 0), c = pt("c", 1, 1), d = pt("d", 0, 1);
    EXPECT_EQ(_order_ring_vertices({{b, c}, {c, d}, {a, b}}), (std::vector<PointPtr>{d, c, b, a}));
    EXPECT_EQ(_order_ring_vertices({{a, b}, {c, d}, {b, c}, {d, a}}), (std::vector<PointPtr>{a, b, c, d}));
    EXPECT_TRUE(_order_ring_vertices({}).empty());
}

TEST(LocalTinBatch, CrossingBatchIsTakenBackWholeWithTheCrossingMessage)
{
    // Two overlapping triangles: the edges from (1, 5) cross the second one's west side.
    PlainSurfaceHost h;
    const PointPtr a = pt("a", 0, 0, 1), b = pt("b", 10, 0, 1), c = pt("c", 0, 10, 1);
    const PointPtr d = pt("d", 2, 2, 1), e = pt("e", 12, 2, 1), f = pt("f", 2, 12, 1);
    const std::vector<TinTriangle> tin = {tri(a, b, c), tri(d, e, f)};
    h.tin_triangles_ = tin;
    batch_local_tin_insert_points(h, {pt("p", 1, 5, 2), pt("q", 8, 0.5, 2)});
    EXPECT_TRUE(h.undo_stack.empty());
    ASSERT_EQ(h.tin_triangles_.size(), tin.size());
    for (std::size_t i = 0; i < tin.size(); ++i)
        EXPECT_EQ(h.tin_triangles_[i].p, tin[i].p);
    ASSERT_FALSE(h.status_messages.empty());
    EXPECT_EQ(h.status_messages.back().text, tin_crossing_message(h));
    EXPECT_EQ(h.status_messages.back().ms, 8000);
    EXPECT_FALSE(local_tin_batch_state()._suppress_contour_patch);
    EXPECT_FALSE(local_tin_batch_state()._deferred_old_tris.has_value());

    // Points clear of the second triangle stay, one entry each.
    batch_local_tin_insert_points(h, {pt("r", 0.5, 0.5, 2), pt("s", 1.2, 0.4, 2)});
    EXPECT_EQ(h.undo_stack.size(), 2u);
    EXPECT_EQ(h.tin_triangles_.size(), 6u);
}

TEST(LocalTinInsert, TriangleReplacedInPlaceIsNotFoundFromAStaleGrid)
{
    GridHost g;
    ASSERT_TRUE(local_tin_insert_point(g.host, pt("first", 1170, 5100, 16))); // the grid is built
    // Replacing an element leaves the list's generation as it was.
    const PointPtr x = pt("x", 3000, 3000, 1), y = pt("y", 3010, 3000, 1), z = pt("z", 3000, 3010, 1);
    g.host.tin_triangles_[0] = tri(x, y, z);
    EXPECT_FALSE(local_tin_insert_point(g.host, pt("old", 1025, 5035, 2)));
    EXPECT_TRUE(local_tin_insert_point(g.host, pt("new", 3002, 3002, 2)));
    EXPECT_EQ(g.host.tin_triangles_.size(), 66u + 2u);
}

namespace {

bool same_contours(const std::vector<ElevationContour>& a, const std::vector<ElevationContour>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto &p = a[i].polylines, &q = b[i].polylines;
        if (p.size() != q.size())
            return false;
        for (std::size_t k = 0; k < p.size(); ++k)
            if (p[k].size() != q[k].size() ||
                (!p[k].empty() && std::memcmp(p[k].data(), q[k].data(), p[k].size() * sizeof(QPointF)) != 0))
                return false;
    }
    return true;
}

// The TIN by its corners and the contours bit for bit.
struct SurfaceCopy {
    std::vector<TinTriangle> tin;
    std::vector<ElevationContour> contours;
    explicit SurfaceCopy(PlainSurfaceHost& h) : tin(h.tin_triangles_.vec()), contours(h.elevation_contours_.vec()) {}
    bool operator==(const SurfaceCopy& o) const
    {
        if (tin.size() != o.tin.size())
            return false;
        for (std::size_t i = 0; i < tin.size(); ++i)
            if (tin[i].p != o.tin[i].p)
                return false;
        return same_contours(contours, o.contours);
    }
};

} // namespace

namespace {

// A plain surface host that keeps a selection and contour styles, the keyed state the
// local TIN commands drop and give back.
struct KeyedHost : PlainSurfaceHost {
    std::vector<SceneObjectKey> selection;
    SceneStyleOverrideMap overrides;
    SceneKeyedRefs scene_keyed_state() override { return {&selection, nullptr, nullptr, &overrides, nullptr, {}}; }
};

} // namespace

// Found by the undo-history run: a structural line over two merged, overlapping TINs
// had its batch of inserts taken back, but the contour keys the inserts had dropped
// (a selected contour piece, a contour style) stayed dropped with no history entry.
TEST(LocalTinBatch, ABatchTakenBackGivesBackTheContourKeys)
{
    KeyedHost h;
    const PointPtr a = pt("a", 0, 0, 1), b = pt("b", 10, 0, 1), c = pt("c", 0, 10, 1);
    const PointPtr d = pt("d", 2, 2, 1), e = pt("e", 12, 2, 1), f = pt("f", 2, 12, 1);
    h.tin_triangles_ = std::vector<TinTriangle>{tri(a, b, c), tri(d, e, f)};
    const SceneObjectKey piece = scene_key("contour", {qint64(0), qint64(0)});
    h.selection = {piece};
    h.overrides.set(piece, {{"color", DataValue("#ff0000")}});
    batch_local_tin_insert_points(h, {pt("p", 1, 5, 2), pt("q", 8, 0.5, 2)});
    ASSERT_TRUE(h.undo_stack.empty()); // taken back
    EXPECT_EQ(h.selection, std::vector<SceneObjectKey>{piece});
    EXPECT_TRUE(h.overrides.contains(piece));
}

// Found by the undo-history run (seed 17417): a contour style set after an insert was
// undone was lost when the insert was redone and undone again, since the undo put back
// the keyed state of the first execute instead of the one the redo found.
TEST(LocalTinInsert, AnUndoAfterARedoGivesBackTheKeysSetBeforeTheRedo)
{
    KeyedHost h;
    const PointPtr a = pt("a", 0, 0, 1), b = pt("b", 10, 0, 1), c = pt("c", 0, 10, 1);
    h.tin_triangles_ = std::vector<TinTriangle>{tri(a, b, c)};
    const SceneObjectKey first = scene_key("contour", {qint64(0), qint64(0)});
    const SceneObjectKey later = scene_key("contour", {qint64(0), qint64(1)});
    h.overrides.set(first, {{"color", DataValue("#ff0000")}});
    ASSERT_TRUE(local_tin_insert_point(h, pt("p", 2, 2, 3)));
    EXPECT_FALSE(h.overrides.contains(first)); // the patch renumbers the contours
    ASSERT_TRUE(h.undo_last());
    EXPECT_TRUE(h.overrides.contains(first));
    h.overrides.set(later, {{"color", DataValue("#00ff00")}});
    h.selection = {later};
    ASSERT_TRUE(h.redo_last());
    EXPECT_FALSE(h.overrides.contains(later));
    ASSERT_TRUE(h.undo_last());
    EXPECT_TRUE(h.overrides.contains(first));
    EXPECT_TRUE(h.overrides.contains(later));
    EXPECT_EQ(h.selection, std::vector<SceneObjectKey>{later});
}

TEST(LocalTinInsert, UndoAndRedoOfInsertsAndBatchesGiveTheSurfacesBitForBit)
{
    // A scattered survey on rolling ground, contours every 0.5 m.
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> u(0.0, 150.0), bump(-1.5, 1.5);
    const auto ground = [](double x, double y) { return 80.0 + 4.0 * std::sin(x / 19.0) * std::cos(y / 27.0); };
    PlainSurfaceHost h;
    std::vector<PlanXY> xy;
    for (int i = 0; i < 900; ++i) {
        const double x = u(rng), y = u(rng);
        h.points_.push_back(pt("s", 3000 + x, 7000 + y, ground(x, y)));
        xy.push_back({3000 + x, 7000 + y});
    }
    std::vector<TinTriangle> tin;
    for (const IndexTriangle& k : delaunay_triangulate(xy).triangles)
        tin.push_back(tri(h.points_[static_cast<std::size_t>(k[0])], h.points_[static_cast<std::size_t>(k[1])],
                          h.points_[static_cast<std::size_t>(k[2])]));
    h.tin_triangles_ = tin;
    std::vector<ElevationContour> c = generate_elevation_contours(tin, 0.5);
    apply_index_rule(c, 2.5);
    h.elevation_contours_ = c;
    const SurfaceCopy start(h);
    std::vector<std::vector<ElevationContour>> contours{c}; // after each entry
    std::uniform_real_distribution<double> inner(20.0, 130.0);
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 12; ++k) {
            const double x = inner(rng), y = inner(rng);
            if (local_tin_insert_point(h, pt("i", 3000 + x, 7000 + y, ground(x, y) + bump(rng))))
                contours.push_back(h.elevation_contours_.vec());
        }
        std::vector<PointPtr> line;
        const double y0 = inner(rng);
        for (int k = 0; k < 25; ++k)
            line.push_back(pt("b", 3020 + k * 3.7, 7000 + y0 + k * 0.4, ground(20 + k * 3.7, y0 + k * 0.4) + 0.3));
        const std::size_t before = h.undo_stack.size();
        batch_local_tin_insert_points(h, line);
        ASSERT_GT(h.undo_stack.size(), before);
        // The contours change with the batch's last entry, which holds its one patch.
        for (std::size_t k = before; k + 1 < h.undo_stack.size(); ++k)
            contours.push_back(contours.back());
        contours.push_back(h.elevation_contours_.vec());
    }
    ASSERT_EQ(contours.size(), h.undo_stack.size() + 1);
    const SurfaceCopy end(h);
    ASSERT_FALSE(start == end);
    for (std::size_t k = h.undo_stack.size(); k-- > 0;) {
        ASSERT_TRUE(h.undo_last());
        EXPECT_TRUE(same_contours(h.elevation_contours_.vec(), contours[k])) << "contours after undo " << k;
    }
    EXPECT_TRUE(SurfaceCopy(h) == start);
    while (!h.redo_stack.empty())
        ASSERT_TRUE(h.redo_last());
    EXPECT_TRUE(SurfaceCopy(h) == end);
}
