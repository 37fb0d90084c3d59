// Surface boundaries, build scope and the window-free Build TIN.
#include "surface/partial_tin_build.h"
#include "surface/surface_boundaries.h"
#include "surface/surface_host.h"
#include "surface/tin_build_scope.h"
#include "surface_test_util.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>

using namespace surface_test;

namespace {

std::vector<PointPtr> nine_points()
{
    const double c[9][2] = {{0, 0}, {10, 0}, {20, 0}, {20, 10}, {20, 20}, {10, 20}, {0, 20}, {0, 10}, {10, 10}};
    std::vector<PointPtr> pts;
    for (int i = 0; i < 9; ++i)
        pts.push_back(pt(QString::number(i + 1).toUtf8().constData(), c[i][0], c[i][1], i));
    return pts;
}

std::vector<std::pair<double, double>> positions(const std::vector<PointPtr>& pts)
{
    std::vector<std::pair<double, double>> out;
    for (const auto& p : pts)
        out.emplace_back(p->east, p->north);
    return out;
}

bool build_whole(PlainSurfaceHost& h)
{
    return build_tin_surface(h, true, [&]() -> std::optional<TinBuildScope> {
        std::vector<int> all;
        for (int i = 0; i < static_cast<int>(h.completed_contours_.size()); ++i)
            all.push_back(i);
        return TinBuildScope{false, all};
    });
}

bool build_partial(PlainSurfaceHost& h, std::vector<int> idx)
{
    return build_tin_surface(h, true, [&]() -> std::optional<TinBuildScope> { return TinBuildScope{true, idx}; });
}

QSet<QString> triangle_keys(const std::vector<TinTriangle>& tin)
{
    QSet<QString> out;
    for (const auto& t : tin) {
        QStringList n{t[0]->name, t[1]->name, t[2]->name};
        n.sort();
        out.insert(n.join(QLatin1Char(',')));
    }
    return out;
}

} // namespace

TEST(SurfaceHull, NinePointsGiveEightOuterCounterClockwise)
{
    const auto hull = compute_convex_hull_points(nine_points());
    const std::vector<std::pair<double, double>> expect = {{0, 0},   {10, 0},  {20, 0},  {20, 10},
                                                           {20, 20}, {10, 20}, {0, 20}, {0, 10}};
    EXPECT_EQ(positions(hull), expect);
}

TEST(SurfaceHull, DegenerateInputs)
{
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> in;
        std::size_t size;
    };
    const Case cases[] = {
        {"two distinct positions among three points", {{0, 0}, {0, 0}, {5, 5}}, 0},
        {"collinear points keep every position in order", {{0, 0}, {2, 2}, {1, 1}, {3, 3}}, 4},
        {"a duplicate counts once", {{0, 0}, {4, 0}, {4, 0}, {0, 4}}, 3},
        {"fewer than three points", {{0, 0}, {1, 0}}, 0},
    };
    for (const Case& c : cases) {
        std::vector<PointPtr> pts;
        int k = 0;
        for (auto [e, n] : c.in)
            pts.push_back(pt(QString::number(++k).toUtf8().constData(), e, n));
        EXPECT_EQ(compute_convex_hull_points(pts).size(), c.size) << c.what;
    }
}

TEST(SurfaceBoundary, PointInContourCountsTheOutlineAndIgnoresOrientation)
{
    auto pts = nine_points();
    SurfaceBoundary cw = {pts[0], pts[6], pts[4], pts[2]}; // clockwise square 0..20
    struct Case {
        double x, y;
        bool inside;
    };
    const Case cases[] = {{10, 10, true}, {0, 5, true}, {20, 20, true}, {20.00000005, 10, true},
                          {20.001, 10, false}, {-1, 5, false}};
    for (const Case& c : cases)
        EXPECT_EQ(point_in_contour(c.x, c.y, cw), c.inside) << c.x << "," << c.y;
    EXPECT_FALSE(point_in_contour(1, 1, SurfaceBoundary{pts[0], pts[1]}));
}

TEST(SurfaceBoundary, NearestBoundaryWithinPickRadius)
{
    auto pts = nine_points();
    std::vector<SurfaceBoundary> bs = {{pts[0], pts[2], pts[4], pts[6]}, {pts[0], pts[1], pts[8], pts[7]}};
    // One metre is one pixel, y not flipped.
    ToScreenFn id = [](const Point& p) { return std::optional<QPointF>(QPointF(p.east, p.north)); };
    EXPECT_EQ(nearest_boundary_index(bs, QPointF(12, 5), id), 1);      // 2 px from the inner ring, 8 from the outer
    EXPECT_EQ(nearest_boundary_index(bs, QPointF(5, 0), id), 0);       // on both: the earlier wins
    EXPECT_EQ(nearest_boundary_index(bs, QPointF(45, 10), id), -1);    // 25 px away
    EXPECT_EQ(nearest_boundary_index(bs, QPointF(42, 10), id), 0);     // 22 px
}

TEST(SurfaceBoundary, CreateUndoRedoAndDeleteRestoreExactly)
{
    PlainSurfaceHost h;
    h.points_.assign(nine_points());
    const auto hull = compute_convex_hull_points(h.points_.vec());
    ASSERT_TRUE(h.execute_command(std::make_unique<CreateContourCommand>(&h, hull)));
    ASSERT_TRUE(h.execute_command(std::make_unique<CreateContourCommand>(&h, hull)));
    ASSERT_EQ(h.completed_contours_.size(), 2u);
    ASSERT_EQ(h.surface_contours_->size(), 2u);
    ASSERT_TRUE(build_whole(h));
    const auto tin_before = h.tin_triangles_.vec();
    const auto contours_before = h.elevation_contours_.size();
    ASSERT_FALSE(tin_before.empty());

    // Deleting one of two equal boundaries removes the first and both metadata entries;
    // its triangles stay, since the kept boundary covers them.
    ASSERT_TRUE(h.execute_command(std::make_unique<DeleteSelectedContoursCommand>(
        &h, std::vector<SurfaceBoundary>{h.completed_contours_[1]})));
    EXPECT_EQ(h.completed_contours_.size(), 1u);
    EXPECT_TRUE(h.surface_contours_->empty());
    EXPECT_EQ(triangle_keys(h.tin_triangles_.vec()), triangle_keys(tin_before));
    // Deleting the last one takes every triangle and contour with it.
    ASSERT_TRUE(h.execute_command(std::make_unique<DeleteSelectedContoursCommand>(
        &h, std::vector<SurfaceBoundary>{h.completed_contours_[0]})));
    EXPECT_TRUE(h.completed_contours_.empty());
    EXPECT_TRUE(h.tin_triangles_.empty());
    EXPECT_TRUE(h.elevation_contours_.empty());

    ASSERT_TRUE(h.undo_last());
    ASSERT_TRUE(h.undo_last());
    EXPECT_EQ(h.completed_contours_.size(), 2u);
    EXPECT_EQ(h.surface_contours_->size(), 2u);
    EXPECT_EQ(triangle_keys(h.tin_triangles_.vec()), triangle_keys(tin_before));
    EXPECT_EQ(h.elevation_contours_.size(), contours_before);
    ASSERT_TRUE(h.redo_last());
    ASSERT_TRUE(h.redo_last());
    EXPECT_TRUE(h.completed_contours_.empty());
    EXPECT_TRUE(h.tin_triangles_.empty());
}

// A ring picked again after another boundary: undoing the copy takes the copy, so the
// boundaries keep their order (and their numbers in scopes and the file).
TEST(SurfaceBoundary, UndoOfARepeatedBoundaryKeepsTheOrder)
{
    PlainSurfaceHost h;
    h.points_.assign(nine_points());
    const auto hull = compute_convex_hull_points(h.points_.vec());
    const std::vector<PointPtr> inner{h.points_[0], h.points_[1], h.points_[8], h.points_[7]};
    for (const auto& ring : {hull, inner, hull})
        ASSERT_TRUE(h.execute_command(std::make_unique<CreateContourCommand>(&h, ring)));
    ASSERT_TRUE(h.undo_last());
    ASSERT_EQ(h.completed_contours_.size(), 2u);
    EXPECT_TRUE(same_boundary(h.completed_contours_[0], hull));
    EXPECT_TRUE(same_boundary(h.completed_contours_[1], inner));
    ASSERT_TRUE(h.redo_last());
    ASSERT_EQ(h.completed_contours_.size(), 3u);
    EXPECT_TRUE(same_boundary(h.completed_contours_[2], hull));
}

// A stray point at (0, 0) outside every boundary is no part of the surface: it must not
// change the contours (the end snapping once took its tolerance from all points, so the
// stray point made it hundreds of metres and pulled the ends of each level together).
TEST(SurfaceBoundary, StrayPointOutsideTheBoundaryLeavesTheContours)
{
    auto contours_of = [](bool with_stray) {
        PlainSurfaceHost h;
        std::vector<PointPtr> pts;
        for (int j = 0; j < 9; ++j)
            for (int i = 0; i < 9; ++i) {
                const double x = i * 5.0, y = j * 5.0;
                pts.push_back(make_point(QStringLiteral("%1_%2").arg(i).arg(j), 6172000.0 + y, 412000.0 + x,
                                         100.0 + 3.0 * std::sin(x / 9.0) + 2.0 * std::cos(y / 7.0)));
            }
        const auto hull = compute_convex_hull_points(pts);
        if (with_stray)
            pts.push_back(make_point(QStringLiteral("stray"), 0.0, 0.0, 0.0));
        h.points_.assign(pts);
        EXPECT_TRUE(h.execute_command(std::make_unique<CreateContourCommand>(&h, hull)));
        EXPECT_TRUE(build_whole(h));
        return h.elevation_contours_.vec();
    };
    const std::vector<ElevationContour> plain = contours_of(false), stray = contours_of(true);
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(plain.size(), stray.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i].elevation, stray[i].elevation);
        EXPECT_EQ(plain[i].polylines, stray[i].polylines) << "level " << plain[i].elevation;
    }
}

TEST(SurfaceBoundary, DeleteWithoutTinOnlyRemovesTheBoundary)
{
    PlainSurfaceHost h;
    h.points_.assign(nine_points());
    const auto hull = compute_convex_hull_points(h.points_.vec());
    h.execute_command(std::make_unique<CreateContourCommand>(&h, hull));
    ASSERT_TRUE(h.execute_command(
        std::make_unique<DeleteSelectedContoursCommand>(&h, std::vector<SurfaceBoundary>{hull})));
    EXPECT_TRUE(h.completed_contours_.empty());
    EXPECT_TRUE(h.tin_triangles_.empty());
    EXPECT_EQ(h.undo_stack.back()->name(), QStringLiteral("Удалить 1 контур(ов)"));
}

TEST(BuildScope, ConcaveBoundaryKeepsNoTriangleOutside)
{
    // An L-shaped boundary over a 5 x 5 grid: the notch (east > 20, north > 20) holds points
    // but must receive no triangle.
    PlainSurfaceHost h;
    std::vector<PointPtr> pts;
    std::map<std::pair<int, int>, PointPtr> at;
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 4; ++i) {
            auto p = pt(QStringLiteral("%1_%2").arg(i).arg(j).toUtf8().constData(), i * 10, j * 10, i + j);
            pts.push_back(p);
            at[{i * 10, j * 10}] = p;
        }
    h.points_.assign(pts);
    SurfaceBoundary L = {at[{0, 0}], at[{40, 0}], at[{40, 20}], at[{20, 20}], at[{20, 40}], at[{0, 40}]};
    h.completed_contours_.push_back(L);
    ASSERT_TRUE(build_whole(h));
    ASSERT_FALSE(h.tin_triangles_.empty());
    for (const auto& t : h.tin_triangles_.vec()) {
        const double ce = (t[0]->east + t[1]->east + t[2]->east) / 3;
        const double cn = (t[0]->north + t[1]->north + t[2]->north) / 3;
        EXPECT_TRUE(point_in_contour(ce, cn, L)) << ce << "," << cn;
    }
    // The outline's own 6 corners and the 5 points strictly inside (points on the outline
    // that are not boundary points stay out): 6 - 2 + 2 x 5 triangles.
    EXPECT_EQ(h.tin_triangles_.size(), 14u);
    EXPECT_EQ(h.status_messages.back().text,
              QStringLiteral("TIN-поверхность построена. Треугольников: 14. Построено 1 независимых областей."));
}

TEST(BuildScope, AutomaticScopeRules)
{
    PlainSurfaceHost h;
    auto pts = nine_points();
    h.points_.assign(pts);
    EXPECT_FALSE(resolve_tin_build_scope_auto(h, std::nullopt, nullptr));
    h.completed_contours_.push_back({pts[0], pts[1], pts[8], pts[7]});
    auto one = resolve_tin_build_scope_auto(h, std::vector<int>{5}, nullptr);
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->is_partial);
    EXPECT_EQ(one->indices, std::vector<int>{0});
    h.completed_contours_.push_back({pts[8], pts[3], pts[4], pts[5]});
    EXPECT_FALSE(resolve_tin_build_scope_auto(h, std::vector<int>{7, -1}, nullptr));
    auto both = resolve_tin_build_scope_auto(h, std::vector<int>{1, 0, 1}, nullptr);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->indices, (std::vector<int>{0, 1}));
    std::vector<PointPtr> probe = {pt("x", 15, 15)};
    auto by_point = resolve_tin_build_scope_auto(h, std::nullopt, &probe);
    ASSERT_TRUE(by_point);
    EXPECT_EQ(by_point->indices, std::vector<int>{1});
}

TEST(BuildScope, PartialBuildLeavesTheOtherBoundaryUntouched)
{
    PlainSurfaceHost h;
    std::vector<PointPtr> pts;
    std::map<std::pair<int, int>, PointPtr> at;
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 8; ++i) {
            auto p = pt(QStringLiteral("%1_%2").arg(i).arg(j).toUtf8().constData(), i * 10, j * 10, i * 0.7 + j);
            pts.push_back(p);
            at[{i, j}] = p;
        }
    h.points_.assign(pts);
    // Two boundaries side by side with a 20 m gap: west (i 0..3), east (i 5..8).
    h.completed_contours_.push_back({at[{0, 0}], at[{3, 0}], at[{3, 4}], at[{0, 4}]});
    h.completed_contours_.push_back({at[{5, 0}], at[{8, 0}], at[{8, 4}], at[{5, 4}]});
    ASSERT_TRUE(build_whole(h));
    auto west_keys = [&](const std::vector<TinTriangle>& tin) {
        QSet<QString> out;
        for (const auto& t : tin)
            if (t[0]->east <= 30 && t[1]->east <= 30 && t[2]->east <= 30)
                out.unite(triangle_keys({t}));
        return out;
    };
    const QSet<QString> west_before = west_keys(h.tin_triangles_.vec());
    std::vector<Polyline2D> west_lines_before;
    for (const auto& lv : h.elevation_contours_.vec())
        for (const auto& pl : lv.polylines)
            if (pl.front().x() < 30 && pl.back().x() < 30)
                west_lines_before.push_back(pl);
    ASSERT_FALSE(west_before.isEmpty());

    // Raise one point of the east boundary and rebuild only that boundary.
    at[{7, 2}]->height += 5;
    ASSERT_TRUE(build_partial(h, {1}));
    EXPECT_EQ(west_keys(h.tin_triangles_.vec()), west_before);
    std::vector<Polyline2D> west_lines_after;
    for (const auto& lv : h.elevation_contours_.vec())
        for (const auto& pl : lv.polylines)
            if (pl.front().x() < 30 && pl.back().x() < 30)
                west_lines_after.push_back(pl);
    EXPECT_EQ(west_lines_after, west_lines_before);
    EXPECT_NE(h.status_messages.back().text.indexOf(QStringLiteral("TIN обновлён локально (контуры 2)")), -1);
    // One undo restores the surface of the whole build.
    ASSERT_TRUE(h.undo_last());
    EXPECT_EQ(west_keys(h.tin_triangles_.vec()), west_before);
}

TEST(BuildScope, PreconditionsWarn)
{
    PlainSurfaceHost h;
    auto pts = nine_points();
    h.points_.assign({pts[0], pts[1]});
    h.completed_contours_.push_back({pts[0], pts[1], pts[8]});
    EXPECT_FALSE(build_whole(h));
    ASSERT_FALSE(h.warnings.empty());
    EXPECT_EQ(h.warnings.back().second, QStringLiteral("Недостаточно точек для построения TIN (минимум 3)"));
    EXPECT_EQ(h.status_messages.back().text, QStringLiteral("Недостаточно точек для построения TIN (минимум 3)")); // not the progress text
    h.points_.assign(pts);
    h.completed_contours_.clear();
    EXPECT_FALSE(build_whole(h));
    EXPECT_EQ(h.warnings.back().second, QStringLiteral("Сначала создайте контур поверхности"));
    EXPECT_EQ(h.status_messages.back().text, QStringLiteral("Сначала создайте контур поверхности")); // not the progress text
    // Situational points do not count.
    for (auto& p : pts)
        p->situational = true;
    h.completed_contours_.push_back({pts[0], pts[1], pts[8]});
    EXPECT_FALSE(build_whole(h));
    EXPECT_EQ(h.warnings.back().second, QStringLiteral("Недостаточно точек для построения TIN (минимум 3)"));
    EXPECT_EQ(h.status_messages.back().text, QStringLiteral("Недостаточно точек для построения TIN (минимум 3)")); // not the progress text
    // A cancelled scope.
    for (auto& p : pts)
        p->situational.reset();
    EXPECT_FALSE(build_tin_surface(h, true, [] { return std::optional<TinBuildScope>(); }));
    EXPECT_EQ(h.status_messages.back().text, QStringLiteral("Построение TIN отменено."));
    EXPECT_EQ(h.status_messages.back().ms, 5000);
    // Stale indices from a dialog that outlived a change of the boundaries.
    EXPECT_FALSE(build_partial(h, {3}));
    EXPECT_TRUE(h.tin_triangles_.empty());
    EXPECT_NE(h.status_messages.back().text, QStringLiteral("Построение TIN-поверхности..."));
}

TEST(BuildScope, LockedEdgeIsReimposedWhereConvex)
{
    // Unit square: Delaunay picks one diagonal of the cocircular four; the locked other
    // diagonal is flipped in.
    auto a = pt("a", 0, 0, 0), b = pt("b", 10, 0, 1), c = pt("c", 10, 10, 2), d = pt("d", 0, 10, 3);
    for (const LockedEdge& e : {LockedEdge{"a", "c"}, LockedEdge{"b", "d"}}) {
        std::vector<TinTriangle> t = {tri(a, b, c), tri(a, c, d)};
        if (e == LockedEdge{"b", "d"}) {
            ASSERT_EQ(reimpose_locked_edges(t, {e}, {a, b, c, d}), 1);
        } else {
            EXPECT_EQ(reimpose_locked_edges(t, {e}, {a, b, c, d}), 0); // present already
        }
        bool has = false;
        for (const auto& x : t)
            for (int k = 0; k < 3; ++k)
                has = has || (QSet<QString>{x[k]->name, x[(k + 1) % 3]->name} == QSet<QString>{e.first, e.second});
        EXPECT_TRUE(has) << e.first.toStdString() << e.second.toStdString();
    }
    // Concave quadrilateral: not imposed.
    auto m = pt("m", 5, 2, 0);
    std::vector<TinTriangle> t = {tri(a, b, m), tri(a, m, d)};
    EXPECT_EQ(reimpose_locked_edges(t, {LockedEdge{"b", "d"}}, {a, b, m, d}), 0);
    EXPECT_EQ(reimpose_locked_edges(t, {LockedEdge{"b", "zz"}}, {a, b, m, d}), 0);
}

TEST(BuildScope, LockedEdgeThroughAPointIsLeftInItsTwoPieces)
{
    // The points of a structural line (seed 17460): s2 lies on s1-s3 but for rounding.
    // Flipping g-s2 into s1-s3 made a triangle over the two beside s2 and a sliver;
    // the line already runs through s2 as s1-s2 and s2-s3, so nothing is flipped.
    auto s1 = pt("s1", 412070.475911, 6172007.709337, 0), s2 = pt("s2", 412068.499822, 6172008.017673, 0);
    auto s3 = pt("s3", 412066.523732, 6172008.326010, 0), g = pt("g", 412072.467, 6172016.066, 1);
    const std::vector<TinTriangle> before = {tri(g, s2, s3), tri(s1, s2, g)};
    std::vector<TinTriangle> t = before;
    EXPECT_EQ(reimpose_locked_edges(t, {LockedEdge{"s1", "s3"}}, {s1, s2, s3, g}), 0);
    ASSERT_EQ(t.size(), before.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(t[i][k], before[i][k]) << i << " " << k;
}

TEST(PartialBuild, MergeKeepsTouchingTrianglesAndDropsStaleOnes)
{
    PlainSurfaceHost h;
    std::vector<PointPtr> pts;
    std::vector<TinTriangle> tin = grid_mesh(4, 10.0, &pts); // 3 x 3 cells, 0..30 m
    h.points_.assign(pts);
    h.tin_triangles_.assign(tin);
    // Region: the middle cell column's lower cell, exactly (10..20, 0..10).
    geos::Geom cell = geos::polygon({QPointF(10, 0), QPointF(20, 0), QPointF(20, 10), QPointF(10, 10)});
    auto e = _region_entry_from_polygon(cell.get(), RegionTag::numbers(0, 0));
    ASSERT_TRUE(e);
    // New triangles: one that repeats a kept triangle by names, one genuinely new.
    const TinTriangle repeat = tin[0];
    const TinTriangle fresh = tri(pts[1], pts[2], pts[6]);
    const auto merged = merge_triangles_for_partial_build(h, {*e}, {repeat, fresh});
    // The two triangles of the cell are gone; neighbours sharing only an edge stay.
    EXPECT_EQ(merged.size(), tin.size() - 2 + 1);
    EXPECT_EQ(triangle_keys(merged).size(), merged.size());
    EXPECT_TRUE(triangle_keys(merged).contains(triangle_keys({fresh}).values().front()));
    // A triangle on a point no longer in the list disappears.
    std::vector<PointPtr> fewer = pts;
    fewer.erase(fewer.begin() + 15); // the far corner (30, 30)
    h.points_.assign(fewer);
    const auto merged2 = merge_triangles_for_partial_build(h, {*e}, {});
    EXPECT_EQ(merged2.size(), tin.size() - 2 - 1);
    // Without regions the result is the new triangles.
    EXPECT_EQ(merge_triangles_for_partial_build(h, {}, {fresh}).size(), 1u);
}

TEST(PartialBuild, ContourReplacementKeepsOutsideVerticesAndTracksIndexFlags)
{
    struct Canvas : SurfaceCanvas {} canvas;
    PlainSurfaceHost h;
    h.canvas_ = &canvas;
    std::vector<PointPtr> pts;
    std::vector<TinTriangle> tin = grid_mesh(5, 10.0, &pts); // heights ix + iy
    h.points_.assign(pts);
    h.contour_height_ = QStringLiteral("1");
    h.thick_contour_step_ = QStringLiteral("5");
    // A base level far from the region, and one inside it that only the old TIN had.
    ElevationContour far{100.0, {{QPointF(35, 35), QPointF(38, 38)}}, false};
    ElevationContour gone{0.25, {{QPointF(1, 1), QPointF(3, 3)}}, false};
    geos::Geom region = geos::polygon({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)});
    auto e = _region_entry_from_polygon(region.get(), RegionTag::named(QStringLiteral("redraw_triangles"), 0));
    ASSERT_TRUE(e);
    const auto out = _replace_elevation_contours_in_regions(h, {*e}, tin, {far, gone});
    ASSERT_FALSE(out.empty());
    for (std::size_t i = 1; i < out.size(); ++i)
        EXPECT_LE(out[i - 1].elevation, out[i].elevation);
    bool saw_far = false, saw_gone = false, saw_one = false;
    for (const auto& lv : out) {
        if (lv.elevation == 100.0) {
            saw_far = true;
            EXPECT_EQ(lv.polylines, far.polylines);
        }
        if (lv.elevation == 0.25) {
            saw_gone = true;
            EXPECT_TRUE(lv.polylines.empty());
        }
        if (lv.elevation == 1.0) {
            saw_one = true;
            ASSERT_FALSE(lv.polylines.empty());
            for (const auto& pl : lv.polylines)
                for (const QPointF& q : pl)
                    EXPECT_LE(q.x() + q.y(), 20.5); // clipped near the region
        }
        if (std::abs(lv.elevation - 5.0) < 1e-9)
            EXPECT_TRUE(lv.thick);
    }
    EXPECT_TRUE(saw_far && saw_gone && saw_one);
}

TEST(BuildScope, LockedEdgesBecomeConstraintsOnlyInsideTheOutline)
{
    auto has_edge = [](const std::vector<IndexTriangle>& tris, int a, int b) {
        for (const auto& t : tris)
            for (int k = 0; k < 3; ++k) {
                const int u = t[static_cast<std::size_t>(k)], v = t[static_cast<std::size_t>((k + 1) % 3)];
                if ((u == a && v == b) || (u == b && v == a))
                    return true;
            }
        return false;
    };
    // A square boundary of four cocircular corners: either diagonal is Delaunay, so the
    // one the plain build leaves out can be locked in.
    PlainSurfaceHost h;
    auto a = pt("a", 0, 0), b = pt("b", 10, 0), c = pt("c", 10, 10), d = pt("d", 0, 10);
    h.points_.assign({a, b, c, d});
    h.completed_contours_.push_back({a, b, c, d});
    std::vector<PlanXY> xy;
    QHash<QString, int> names;
    for (int i = 0; i < 4; ++i) {
        xy.push_back({h.points_[static_cast<std::size_t>(i)]->east, h.points_[static_cast<std::size_t>(i)]->north});
        names.insert(h.points_[static_cast<std::size_t>(i)]->name, i);
    }
    const std::vector<IndexTriangle> none;
    auto base = build_tin_triangle_indices_for_scope(h, {0}, none, xy, true, nullptr, nullptr);
    ASSERT_TRUE(base);
    ASSERT_EQ(base->size(), 2u);
    const bool base_ac = has_edge(*base, 0, 2);
    const LockedEdgeSet other{base_ac ? LockedEdge{"b", "d"} : LockedEdge{"a", "c"}};
    auto with = build_tin_triangle_indices_for_scope(h, {0}, none, xy, true, &other, &names);
    ASSERT_TRUE(with);
    EXPECT_EQ(with->size(), 2u);
    EXPECT_TRUE(base_ac ? has_edge(*with, 1, 3) : has_edge(*with, 0, 2));
    // An outline edge, or an edge naming an unknown point, changes nothing.
    for (const LockedEdge& e : {LockedEdge{"a", "b"}, LockedEdge{"a", "zz"}}) {
        const LockedEdgeSet one{e};
        auto r = build_tin_triangle_indices_for_scope(h, {0}, none, xy, true, &one, &names);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, *base);
    }
}
