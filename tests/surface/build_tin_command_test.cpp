// The Build TIN command: contours, index flags, grid nodes, rejection, undo and redo.
#include "surface/build_tin_command.h"

#include "surface/contour_generation.h"
#include "surface/surface_host.h"
#include "surface/tin_validation.h"
#include "surface_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace surface_test;

namespace {

// Counts calls and ignores the flags, so tests can tell that a redraw or a cache drop was
// requested without a real view.
struct CountingCanvas : SurfaceCanvas {
    int refreshes = 0, layer_drops = 0;
    void refresh_view(bool) override { ++refreshes; }
    void invalidate_layer_caches(bool) override { ++layer_drops; }
};

// Edge A-B runs from (0, 0) to (10, 10) and edge D-E from (0, 10) to (10, 0); they cross at (5,
// 5), where neither triangle has a vertex. The build command must refuse such a mesh.
std::vector<TinTriangle> crossing_mesh()
{
    auto A = pt("A", 0, 0), B = pt("B", 10, 10), C = pt("C", -1, 5);
    auto D = pt("D", 0, 10), E = pt("E", 10, 0), F = pt("F", 11, 5);
    return {tri(A, B, C), tri(D, E, F)};
}

void load_grid(PlainSurfaceHost& host)
{
    host.points_.assign(grid_9x5());
}

// Runs the build through the host, which takes ownership. A refused build gives nullptr, so
// callers assert on the result before reading the command's fields.
BuildTINCommand* run_build(PlainSurfaceHost& host, std::vector<TinTriangle> tris, bool* recorded = nullptr)
{
    auto cmd = std::make_unique<BuildTINCommand>(&host, std::move(tris));
    BuildTINCommand* raw = cmd.get();
    const bool ok = host.execute_command(std::move(cmd));
    if (recorded)
        *recorded = ok;
    return ok ? raw : nullptr;
}

} // namespace

TEST(BuildTin, WholeBuildOfTheNineByFiveGrid)
{
    PlainSurfaceHost host;
    CountingCanvas canvas;
    host.canvas_ = &canvas;
    load_grid(host);
    const auto tin = delaunay_tin_from_points(host.points_.vec());
    BuildTINCommand* cmd = run_build(host, tin);
    ASSERT_NE(cmd, nullptr);
    EXPECT_TRUE(cmd->applied);
    EXPECT_EQ(cmd->name(), QStringLiteral("Построить/Перестроить TIN-поверхность"));
    // Nine by five points make 8 x 4 = 32 cells, two triangles in each.
    EXPECT_EQ(host.tin_triangles_.size(), 64u);
    // Levels half a metre apart: 33 of them span 16 m from first to last.
    ASSERT_EQ(host.elevation_contours_.size(), 33u);
    int thick = 0;
    for (const auto& c : host.elevation_contours_) {
        if (c.thick) {
            ++thick;
            EXPECT_TRUE(c.elevation == 5.0 || c.elevation == 10.0 || c.elevation == 15.0) << c.elevation;
        }
        // The grid rises evenly by 0.1 m per metre eastwards, so a contour is a straight
        // north-south line; level 5.0 must lie at x = 1050.
        for (const auto& l : c.polylines)
            for (const auto& p : l)
                EXPECT_NEAR(p.x(), 1000 + 10 * c.elevation, 1e-9);
    }
    // The loop only limits which levels may be thick; this count makes sure that none of 5, 10 and
    // 15 is left out.
    EXPECT_EQ(thick, 3);
    // Grid nodes at scale 1000: step 100, east 900..1300, north 4900..5300.
    ASSERT_TRUE(host.grid_nodes_.has_value());
    ASSERT_EQ(host.grid_nodes_->size(), 25u);
    // Nodes run east first, then north: entry 1 is one step east of entry 0, and entry 24 closes
    // the fifth row of five.
    EXPECT_EQ((*host.grid_nodes_)[0], GridNode(900, 4900));
    EXPECT_EQ((*host.grid_nodes_)[1], GridNode(1000, 4900));
    EXPECT_EQ((*host.grid_nodes_)[24], GridNode(1300, 5300));
    EXPECT_TRUE(host.project_dirty);
    EXPECT_GE(canvas.refreshes, 1);
}

TEST(BuildTin, GridStepFromSurveyScale)
{
    // Fractional coordinates make the rounding visible: neither 10.2 nor 20.7 is a multiple of a
    // tested step.
    const std::vector<PointPtr> pts{pt("a", 10.2, 20.7), pt("b", 12.9, 21.1)};
    struct Case {
        const char* scale;
        // The step is a tenth of the scale, but at least 1: 500 gives 50, while 5 would give 0.5
        // and is raised to 1. Text that is no number counts as 1000.
        double step;
    } cases[] = {{"1000", 100}, {"5", 1}, {"abc", 100}, {"", 100}, {"500", 50}};
    for (const Case& c : cases) {
        const auto nodes = compute_grid_nodes(pts, QString::fromLatin1(c.scale));
        ASSERT_GE(nodes.size(), 2u) << c.scale;
        EXPECT_DOUBLE_EQ(nodes[1].x() - nodes[0].x(), c.step) << c.scale;
        EXPECT_DOUBLE_EQ(std::fmod(nodes[0].x(), c.step), 0.0) << c.scale;
        // The grid starts at least one full step west of the westernmost point. With step 1 the
        // first node has to be a whole number not above 9.2.
        EXPECT_LE(nodes[0].x(), 10.2 - c.step + 1e-9) << c.scale;
    }
    EXPECT_TRUE(compute_grid_nodes({}, QStringLiteral("1000")).empty());
    // An outlying point would ask for billions of nodes: no grid rather than no memory.
    EXPECT_TRUE(compute_grid_nodes({pt("a", 0, 0), pt("b", 6e6, 6e6)}, QStringLiteral("1000")).empty());
}

TEST(BuildTin, NonNumericIntervalAndIndexStep)
{
    PlainSurfaceHost host;
    load_grid(host);
    // Unreadable text must not stop a build: it falls back to the 0.5 m interval and to an index
    // step worked out from that interval.
    host.contour_height_ = QStringLiteral("abc");
    host.thick_contour_step_ = QStringLiteral("xyz");
    ASSERT_NE(run_build(host, delaunay_tin_from_points(host.points_.vec())), nullptr);
    EXPECT_EQ(host.elevation_contours_.size(), 33u); // 0.5 m
    int thick = 0;
    for (const auto& c : host.elevation_contours_)
        thick += c.thick ? 1 : 0;
    EXPECT_EQ(thick, 3); // index step max(5, 2.5) = 5
}

TEST(BuildTin, FlatTinStoresNoLevelWithoutALine)
{
    PlainSurfaceHost host;
    // 100.2 lies between the half-metre levels 100.0 and 100.5, so no level touches the plane and
    // the list must stay empty, without entries lacking polylines.
    auto a = pt("a", 0, 0, 100.2), b = pt("b", 10, 0, 100.2), c = pt("c", 0, 10, 100.2), d = pt("d", 10, 10, 100.2);
    host.points_.assign({a, b, c, d});
    ASSERT_NE(run_build(host, {tri(a, b, c), tri(b, d, c)}), nullptr);
    EXPECT_TRUE(host.elevation_contours_.empty());
}

TEST(BuildTin, RejectedBuildChangesNothingAndIsNotRecorded)
{
    PlainSurfaceHost host;
    load_grid(host);
    // A good build comes first, so that there is a TIN, contours and a grid which the refused one
    // could damage.
    ASSERT_NE(run_build(host, delaunay_tin_from_points(host.points_.vec())), nullptr);
    // The good build has set the flag; it is cleared here so that a change by the refused build
    // would show.
    host.project_dirty = false;
    // The generation also reveals a rewrite with equal contents, which a comparison of sizes would
    // miss.
    const auto tin_gen = host.tin_triangles_.generation();
    const auto contours = host.elevation_contours_.vec();
    const auto nodes = host.grid_nodes_;

    bool recorded = true;
    auto cmd = std::make_unique<BuildTINCommand>(&host, crossing_mesh());
    BuildTINCommand* raw = cmd.get();
    recorded = host.execute_command(std::move(cmd));
    EXPECT_FALSE(recorded);
    (void)raw;
    // Only the first build is on the stack, so an undo after a refusal would take back that build
    // and not an empty step.
    EXPECT_EQ(host.undo_stack.size(), 1u);
    EXPECT_FALSE(host.project_dirty);
    EXPECT_EQ(host.tin_triangles_.generation(), tin_gen);
    EXPECT_EQ(host.elevation_contours_.size(), contours.size());
    EXPECT_EQ(host.grid_nodes_, nodes);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0].first, QStringLiteral("TIN не построен"));
    EXPECT_EQ(host.status_messages.back().ms, 8000);

    // Without warnings the rejection is silent.
    BuildTINCommand quiet(&host, crossing_mesh(), false, std::nullopt, false, false);
    // Executed directly, not through the host, so the outcome is read from the command's own
    // flags. The warning count stays at the one from the refusal above.
    quiet.execute();
    EXPECT_FALSE(quiet.applied);
    EXPECT_TRUE(quiet.applied_nothing);
    EXPECT_EQ(host.warnings.size(), 1u);
}

TEST(BuildTin, UndoRedoRestoresExactly)
{
    PlainSurfaceHost host;
    load_grid(host);
    // A previous surface: a small mesh with its own contours and no grid nodes.
    std::vector<PointPtr> old_pts;
    const auto old_tin = grid_mesh(3, 10, &old_pts);
    // Put straight into the host, without a command, so the undo stack holds nothing but the build
    // that follows.
    host.tin_triangles_.assign(old_tin);
    ElevationContour old_level;
    old_level.elevation = 1.0;
    old_level.polylines = {{EastNorth(0, 10), EastNorth(10, 0)}};
    host.elevation_contours_.assign({old_level});

    ASSERT_NE(run_build(host, delaunay_tin_from_points(host.points_.vec())), nullptr);
    const auto built_tin = host.tin_triangles_.vec();
    const auto built_contours = host.elevation_contours_.vec();
    const auto built_nodes = host.grid_nodes_;
    // The second round shows that undo and redo do not use up the saved states: each must work
    // again after the other.
    for (int cycle = 0; cycle < 2; ++cycle) {
        ASSERT_TRUE(host.undo_last());
        ASSERT_EQ(host.tin_triangles_.size(), old_tin.size());
        for (std::size_t i = 0; i < old_tin.size(); ++i)
            EXPECT_EQ(host.tin_triangles_[i].p, old_tin[i].p);
        ASSERT_EQ(host.elevation_contours_.size(), 1u);
        EXPECT_EQ(host.elevation_contours_[0].polylines, old_level.polylines);
        // The grid must return to having no value at all, which is not the same as an empty list
        // of nodes.
        EXPECT_FALSE(host.grid_nodes_.has_value());

        ASSERT_TRUE(host.redo_last());
        ASSERT_EQ(host.tin_triangles_.size(), built_tin.size());
        for (std::size_t i = 0; i < built_tin.size(); ++i)
            EXPECT_EQ(host.tin_triangles_[i].p, built_tin[i].p);
        ASSERT_EQ(host.elevation_contours_.size(), built_contours.size());
        for (std::size_t i = 0; i < built_contours.size(); ++i) {
            EXPECT_EQ(host.elevation_contours_[i].elevation, built_contours[i].elevation);
            EXPECT_EQ(host.elevation_contours_[i].polylines, built_contours[i].polylines);
            EXPECT_EQ(host.elevation_contours_[i].thick, built_contours[i].thick);
        }
        EXPECT_EQ(host.grid_nodes_, built_nodes);
    }
}

TEST(BuildTin, UndoRestoresTheOldTinAlsoWhenItCrosses)
{
    PlainSurfaceHost host;
    load_grid(host);
    // The same mesh is refused when given to the build command, so undo has to put it back without
    // applying that check.
    const std::vector<TinTriangle> opened = crossing_mesh(); // as read from a file, unchecked
    host.tin_triangles_.assign(opened);
    ElevationContour old_level;
    old_level.elevation = 7.0;
    // This level has no polylines. A build would not store such a level, but undo must return it
    // as it was.
    host.elevation_contours_.assign({old_level});
    host.grid_nodes_ = std::vector<GridNode>{GridNode(1, 2)};
    ASSERT_NE(run_build(host, delaunay_tin_from_points(host.points_.vec())), nullptr);
    ASSERT_TRUE(host.undo_last());
    ASSERT_EQ(host.tin_triangles_.size(), opened.size());
    for (std::size_t i = 0; i < opened.size(); ++i)
        EXPECT_EQ(host.tin_triangles_[i].p, opened[i].p);
    ASSERT_EQ(host.elevation_contours_.size(), 1u);
    EXPECT_EQ(host.elevation_contours_[0].elevation, 7.0);
    EXPECT_EQ(host.grid_nodes_, (std::vector<GridNode>{GridNode(1, 2)}));
}

TEST(BuildTin, PartialBuildInstallsGivenContoursAndKeepsGrid)
{
    PlainSurfaceHost host;
    CountingCanvas canvas;
    host.canvas_ = &canvas;
    load_grid(host);
    // A single node at (5, 5) is a marker: had the partial build computed a grid for these points,
    // it would be replaced.
    host.grid_nodes_ = std::vector<GridNode>{GridNode(5, 5)};
    ElevationContour given;
    given.elevation = 3.0;
    given.thick = true;
    // A short line unrelated to the TIN, so finding it afterwards proves that the given contours
    // were installed, not generated ones.
    given.polylines = {{EastNorth(1, 1), EastNorth(2, 2)}};
    auto cmd = std::make_unique<BuildTINCommand>(&host, delaunay_tin_from_points(host.points_.vec()), true,
                                                 std::vector<ElevationContour>{given});
    ASSERT_TRUE(host.execute_command(std::move(cmd)));
    ASSERT_EQ(host.elevation_contours_.size(), 1u);
    EXPECT_EQ(host.elevation_contours_[0].polylines, given.polylines);
    EXPECT_TRUE(host.elevation_contours_[0].thick);
    EXPECT_EQ(host.grid_nodes_, (std::vector<GridNode>{GridNode(5, 5)}));
    EXPECT_GE(canvas.layer_drops, 1);
    // The host had neither TIN nor contours before the build, so undo leaves both empty while the
    // marker node survives.
    ASSERT_TRUE(host.undo_last());
    EXPECT_TRUE(host.tin_triangles_.empty());
    EXPECT_TRUE(host.elevation_contours_.empty());
    EXPECT_EQ(host.grid_nodes_, (std::vector<GridNode>{GridNode(5, 5)}));

    // Partial with long edges and no contour list: allowed, the old contours stay.
    PlainSurfaceHost other;
    auto A = pt("A", 0, 0), B = pt("B", 1, 0), C = pt("C", 0.5, 1);
    auto D = pt("D", 100, 0), E = pt("E", 101, 0), F = pt("F", 100.5, 1);
    // The third triangle bridges two small ones: C-D and C-F are about 100 m long beside edges of
    // about 1 m.
    BuildTINCommand longs(&other, {tri(A, B, C), tri(D, E, F), tri(C, D, F)}, true,
                          std::vector<ElevationContour>{}, false, false);
    longs.execute();
    EXPECT_TRUE(longs.applied);
    EXPECT_EQ(other.tin_triangles_.size(), 3u);
}

TEST(BuildTin, CappedLevelsAreReported)
{
    PlainSurfaceHost host;
    // Heights from 0 to 20000 at an interval of 1 ask for some 20000 levels, twice the 10000 named
    // in the warning. The build still goes through and reports the cap.
    auto a = pt("a", 0, 0, 0), b = pt("b", 10, 0, 20000), c = pt("c", 0, 10, 5);
    host.points_.assign({a, b, c});
    host.contour_height_ = QStringLiteral("1");
    BuildTINCommand* cmd = run_build(host, {tri(a, b, c)});
    ASSERT_NE(cmd, nullptr);
    EXPECT_TRUE(cmd->levels_capped);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_TRUE(host.warnings[0].second.contains(QStringLiteral("10000")));

    // Counterpart with an ordinary number of levels: no warning may appear.
    PlainSurfaceHost fine;
    load_grid(fine);
    ASSERT_NE(run_build(fine, delaunay_tin_from_points(fine.points_.vec())), nullptr);
    EXPECT_TRUE(fine.warnings.empty());
}

TEST(RefreshContours, RegeneratesWithoutJoiningAndNeedsANumber)
{
    PlainSurfaceHost host;
    CountingCanvas canvas;
    load_grid(host);
    // Assigned directly, so no build has set project_dirty and the later check of that flag
    // concerns the refresh alone.
    host.tin_triangles_.assign(delaunay_tin_from_points(host.points_.vec()));
    EXPECT_FALSE(refresh_elevation_contours_from_tin(host)); // no canvas
    host.canvas_ = &canvas;
    host.contour_height_ = QStringLiteral("abc");
    // Unlike the build, the refresh does not replace unreadable text by 0.5 m; it returns false.
    EXPECT_FALSE(refresh_elevation_contours_from_tin(host));
    host.contour_height_ = QStringLiteral("1");
    EXPECT_TRUE(refresh_elevation_contours_from_tin(host));
    // The same 16 m span at 1 m gives 16 + 1 = 17 levels, against 33 at half a metre.
    EXPECT_EQ(host.elevation_contours_.size(), 17u);
    EXPECT_FALSE(host.project_dirty);
    host.contour_height_ = QStringLiteral("0");
    // Zero is a readable number, so the refresh succeeds, but it yields no levels and clears the
    // 17 stored before.
    EXPECT_TRUE(refresh_elevation_contours_from_tin(host));
    EXPECT_TRUE(host.elevation_contours_.empty());
}
