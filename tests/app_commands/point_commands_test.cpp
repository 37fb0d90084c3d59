// Survey-point commands on a plain workbench: load, delete (with the TIN snapshot),
// height, create, and the situational-point helpers.
#include "app/errors.h"
#include "app/point_commands.h"
#include "common/plain_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace {

// Point i lies at north0 + i north and 2i east, with height 100 + i. A different north0 keeps two
// batches apart: make_points("n", 12, 50.0) runs from north 50 to 61, clear of a base batch at 0
// to 2.
std::vector<PointPtr> make_points(const QString& prefix, int n, double north0 = 0.0)
{
    std::vector<PointPtr> out;
    for (int i = 0; i < n; ++i)
        out.push_back(make_point(prefix + QString::number(i), north0 + i, 2.0 * i, 100.0 + i));
    return out;
}

// Each test gets a fresh bench. Commands hold it as a raw pointer, so it has to outlive them: a
// command local to a test body is destroyed before the fixture, and with it the bench, goes.
struct PointCommands : ::testing::Test {
    std::unique_ptr<PlainBench> bench;
    void SetUp() override { bench = std::make_unique<PlainBench>(); }
};

// Two triangles over four points; a boundary contour as well.
struct WithTin : PointCommands {
    // Corners a, b, c, d of a 10 by 10 square, then s in its middle. The tests rely on these
    // indices: a and c belong to both triangles, b only to the first, d only to the second, and s
    // to neither.
    std::vector<PointPtr> pts;
    std::vector<TinTriangle> tin;
    std::vector<ElevationContour> contours;
    // The base SetUp has to run first, since it creates the bench that is filled here. The members
    // keep copies of what went into the project, so tests can compare against the starting state
    // after a command has changed it.
    void SetUp() override
    {
        PointCommands::SetUp();
        pts = {make_point("a", 0, 0, 1), make_point("b", 0, 10, 2), make_point("c", 10, 10, 3),
               make_point("d", 10, 0, 4), make_point("s", 5, 5, 9)};
        mark_point_situational(pts[4]);
        bench->project().points = pts;
        tin = {TinTriangle{{pts[0], pts[1], pts[2]}}, TinTriangle{{pts[0], pts[2], pts[3]}}};
        bench->project().tin_triangles = tin;
        ElevationContour c;
        c.elevation = 2.5;
        c.polylines = {{QPointF(1, 1), QPointF(9, 9)}};
        contours = {c};
        bench->project().elevation_contours = contours;
    }
};

// Compares corner pointers in order, so a triangle with equal coordinates but other point objects,
// or the same corners rotated, counts as different. The size check comes first to keep the index
// into the first list within range.
bool same_triangles(const ModelList<TinTriangle>& a, const std::vector<TinTriangle>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (a[i].p != b[i].p)
            return false;
    return true;
}

} // namespace

TEST_F(PointCommands, LoadAppendsTheSameObjectsAndUndoRedoKeepsThemOnce)
{
    const auto base = make_points("p", 3);
    bench->project().points = base;
    const auto added = make_points("n", 12, 50.0);
    LoadPointsCommand cmd(bench.get(), added);
    EXPECT_EQ(cmd.name(), QStringLiteral("Загрузить 12 точек"));
    EXPECT_EQ(cmd.className(), QStringLiteral("LoadPointsCommand"));
    // Still empty although the bench already holds three points: building the command records no
    // earlier list.
    EXPECT_TRUE(cmd.points_before.empty());

    cmd.execute();
    ASSERT_EQ(bench->project().points.size(), 15u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bench->project().points[i], base[i]);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(bench->project().points[3 + i], added[i]);

    // Taken after the load so that undo can be shown to move the generation on. A reader that
    // compares generations would otherwise miss that the list has shrunk back.
    const auto gen = bench->project().points.generation();
    cmd.undo();
    ASSERT_EQ(bench->project().points.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bench->project().points[i], base[i]);
    EXPECT_NE(bench->project().points.generation(), gen);

    cmd.execute();
    EXPECT_EQ(bench->project().points.size(), 15u);
    // A second round trip; a load that left its points behind on undo would give 27 here instead
    // of 15.
    cmd.undo();
    cmd.execute();
    EXPECT_EQ(bench->project().points.size(), 15u);
}

TEST_F(PointCommands, LoadThroughTheExecutorIsOneEntry)
{
    bench->project().points = make_points("p", 3);
    ASSERT_TRUE(bench->execute_command(std::make_unique<LoadPointsCommand>(bench.get(), make_points("n", 2))));
    EXPECT_EQ(bench->project().points.size(), 5u);
    ASSERT_EQ(bench->project().undo_stack.size(), 1u);
    bench->undo_last_action();
    EXPECT_EQ(bench->project().points.size(), 3u);
    bench->redo_last_action();
    EXPECT_EQ(bench->project().points.size(), 5u);
}

// Point b is a corner of the first triangle only, so a redo that filters the TIN must leave
// exactly the second one. The first run and the redo differ on purpose: the former waits for the
// upkeep, the latter has none to wait for.
TEST_F(WithTin, DeleteRemovesPointsAndTheirTrianglesAndUndoRestoresAll)
{
    DeleteSelectedPointsCommand cmd(bench.get(), {pts[1]});
    EXPECT_EQ(cmd.name(), QStringLiteral("Удалить 1 выбранных точек"));
    cmd.execute();
    ASSERT_EQ(bench->project().points.size(), 4u);
    EXPECT_EQ(std::count(bench->project().points.begin(), bench->project().points.end(), pts[1]), 0);
    // The first execution leaves the triangles to the TIN upkeep that follows it.
    EXPECT_TRUE(same_triangles(bench->project().tin_triangles, tin));

    cmd.undo();
    ASSERT_EQ(bench->project().points.size(), 5u);
    for (std::size_t i = 0; i < pts.size(); ++i)
        EXPECT_EQ(bench->project().points[i], pts[i]); // old places
    EXPECT_TRUE(same_triangles(bench->project().tin_triangles, tin));
    ASSERT_EQ(bench->project().elevation_contours.size(), 1u);
    EXPECT_EQ(bench->project().elevation_contours[0].elevation, 2.5);
    EXPECT_EQ(bench->project().elevation_contours[0].polylines, contours[0].polylines);

    // Redo without an upkeep capture removes the point and its triangles itself.
    cmd.execute();
    EXPECT_EQ(bench->project().points.size(), 4u);
    ASSERT_EQ(bench->project().tin_triangles.size(), 1u);
    EXPECT_EQ(bench->project().tin_triangles[0].p, tin[1].p);
}

// Follows the order of a real deletion: execute, capture before the upkeep, change the TIN,
// capture the result. Undo then returns to the state before the deletion, and redo to the second
// capture rather than to a fresh computation.
TEST_F(WithTin, RedoPutsBackTheStateCapturedAfterTheTinUpkeep)
{
    DeletePointsInRectCommand cmd(bench.get(), {pts[1], pts[3]});
    EXPECT_EQ(cmd.name(), QStringLiteral("Удалить 2 точек в контуре"));
    cmd.execute();
    EXPECT_TRUE(same_triangles(bench->project().tin_triangles, tin)); // left to the upkeep
    // The upkeep rebuilds around the hole (a partial build keeps the TIN whole before
    // it) and captures its result.
    cmd.capture_tin_before_upkeep();
    // Chosen so that it can come only from the capture: b and d between them touch both old
    // triangles, so plain filtering on redo would leave no triangles at all.
    const std::vector<TinTriangle> rebuilt{TinTriangle{{pts[0], pts[2], pts[4]}}};
    bench->project().tin_triangles = rebuilt;
    ElevationContour c;
    c.elevation = 7.0;
    bench->project().elevation_contours = std::vector<ElevationContour>{c};
    cmd.capture_auto_rebuild_state();
    ASSERT_TRUE(cmd.tin_after && cmd.elev_after);

    cmd.undo();
    EXPECT_TRUE(same_triangles(bench->project().tin_triangles, tin));
    EXPECT_EQ(bench->project().elevation_contours[0].elevation, 2.5);
    EXPECT_EQ(bench->project().points.size(), 5u);

    cmd.execute();
    EXPECT_EQ(bench->project().points.size(), 3u);
    EXPECT_TRUE(same_triangles(bench->project().tin_triangles, rebuilt));
    ASSERT_EQ(bench->project().elevation_contours.size(), 1u);
    EXPECT_EQ(bench->project().elevation_contours[0].elevation, 7.0);

    // The before-state stays the first one, however often the command runs.
    cmd.undo();
    EXPECT_TRUE(same_triangles(bench->project().tin_triangles, tin));
    EXPECT_EQ(bench->project().points.size(), 5u);
}

// Point c is a corner of both original triangles. The captured state is therefore not put back
// blindly: redo still drops captured triangles that use a deleted point.
TEST_F(WithTin, NoDeletedPointStaysInTheTinEvenWhenTheUpkeepKeptIt)
{
    DeleteSelectedPointsCommand cmd(bench.get(), {pts[2]});
    cmd.execute();
    EXPECT_TRUE(same_triangles(bench->project().tin_triangles, tin)); // left to the upkeep
    // An upkeep that failed and left a triangle over the deleted point behind.
    cmd.capture_tin_before_upkeep();
    // The first triangle still holds c and must go on redo; the second, over a, d and s, does not
    // and must survive.
    bench->project().tin_triangles = std::vector<TinTriangle>{tin[0], TinTriangle{{pts[0], pts[3], pts[4]}}};
    cmd.capture_auto_rebuild_state();
    cmd.undo();
    EXPECT_TRUE(same_triangles(bench->project().tin_triangles, tin));
    cmd.execute();
    ASSERT_EQ(bench->project().tin_triangles.size(), 1u);
    EXPECT_EQ(bench->project().tin_triangles[0].p, (std::array<PointPtr, 3>{pts[0], pts[3], pts[4]}));
}

TEST_F(WithTin, DeletingOnlySituationalPointsLeavesTheTinAlone)
{
    DeleteSelectedPointsCommand cmd(bench.get(), {pts[4]});
    // An equal generation is a stricter check than equal triangles: it would also catch the list
    // being replaced by an identical one, which could make dependants recompute for nothing.
    const auto tin_gen = bench->project().tin_triangles.generation();
    cmd.execute();
    EXPECT_EQ(bench->project().points.size(), 4u);
    EXPECT_EQ(bench->project().tin_triangles.generation(), tin_gen); // not even replaced
    EXPECT_FALSE(cmd.tin_after.has_value());
    cmd.undo();
    EXPECT_EQ(bench->project().points.size(), 5u);
    EXPECT_TRUE(same_triangles(bench->project().tin_triangles, tin));
}

TEST_F(WithTin, MissingPointsAreSkippedAndTheCallersListIsCopied)
{
    // The ghost point was not added to the project, so five points drop to four, not three, and
    // undo has only one to put back.
    std::vector<PointPtr> picked{pts[0], make_point("ghost", 1, 1, 1)};
    DeleteSelectedPointsCommand cmd(bench.get(), picked);
    picked.clear(); // the command keeps its own copy
    ASSERT_EQ(cmd.points_to_delete.size(), 2u);
    cmd.execute();
    EXPECT_EQ(bench->project().points.size(), 4u);
    cmd.undo();
    EXPECT_EQ(bench->project().points.size(), 5u);
    cmd.execute(); // a redo without an upkeep capture
    EXPECT_TRUE(bench->project().tin_triangles.empty()); // both triangles used point a
}

// The points are passed in reverse, last before first, but are recorded by ascending place. That
// order suits putting them back one by one: p0 at 0 gives p0, p1, and then place 2 is right for
// p2.
TEST_F(PointCommands, DeleteWithoutTinRecordsTheTakenPointsAndTheirPlaces)
{
    const auto base = make_points("p", 3);
    bench->project().points = base;
    DeletePointsInRectCommand cmd(bench.get(), {base[2], base[0]});
    cmd.execute();
    EXPECT_EQ(cmd.removed_at, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(cmd.removed_points, (std::vector<PointPtr>{base[0], base[2]}));
    EXPECT_FALSE(cmd.tin_before || cmd.tin_after); // nothing but the points to keep
    EXPECT_EQ(bench->project().points.size(), 1u);
    EXPECT_EQ(bench->project().points[0], base[1]);
    cmd.undo();
    EXPECT_EQ(bench->project().points.vec(), base);
}

// The command gets no bench, only the point, and changes that object itself, so everyone holding
// the same pointer sees the new height. The old height is read at construction, before execute.
TEST_F(PointCommands, EditHeightSetsAndRestoresOnTheSharedPoint)
{
    auto p = make_point("h", 1, 2, 10.0);
    EditPointHeightCommand cmd(p, 12.5);
    EXPECT_EQ(cmd.name(), QStringLiteral("Изменить высоту"));
    EXPECT_EQ(cmd.old_height, 10.0);
    cmd.execute();
    EXPECT_EQ(p->height, 12.5);
    cmd.undo();
    EXPECT_EQ(p->height, 10.0);
    // NaN is refused by the constructor, so no such command can reach the undo stack.
    EXPECT_THROW(EditPointHeightCommand(p, std::nan("")), DataError);
}

TEST_F(PointCommands, CreateAppendsAndRedoGivesTheSamePoint)
{
    auto p = make_point("N1", 1, 2, 3);
    CreatePointCommand cmd(bench.get(), p);
    EXPECT_EQ(cmd.name(), QStringLiteral("Создать точку N1"));
    cmd.execute();
    ASSERT_EQ(bench->project().points.size(), 1u);
    EXPECT_EQ(bench->project().points[0], p);
    EXPECT_FALSE(is_situational_point(p));
    // Kept to compare after the redo, which must not restyle the point.
    const auto format_after_first = p->point_format;
    cmd.undo();
    EXPECT_TRUE(bench->project().points.empty());
    cmd.undo(); // gone already: nothing happens
    EXPECT_TRUE(bench->project().points.empty());
    cmd.execute();
    ASSERT_EQ(bench->project().points.size(), 1u);
    EXPECT_EQ(bench->project().points[0], p);
    EXPECT_EQ(p->point_format, format_after_first);

    auto s = make_point("S1", 1, 2, 3);
    CreatePointCommand sit(bench.get(), s, true);
    sit.execute();
    EXPECT_TRUE(is_situational_point(s));
    sit.undo();
    // Clearing the flag between undo and redo shows that execute marks the point each time,
    // instead of relying on the mark from its first run.
    s->situational.reset();
    sit.execute();
    EXPECT_TRUE(is_situational_point(s));
}

TEST_F(PointCommands, CreateThroughTheExecutorUndoRedo)
{
    auto p = make_point("N2", 1, 2, 3);
    ASSERT_TRUE(bench->execute_command(std::make_unique<CreatePointCommand>(bench.get(), p)));
    EXPECT_EQ(bench->project().points.size(), 1u);
    bench->undo_last_action();
    EXPECT_TRUE(bench->project().points.empty());
    bench->redo_last_action();
    ASSERT_EQ(bench->project().points.size(), 1u);
    EXPECT_EQ(bench->project().points[0], p);
}

// Covers the three states of the flag: unset on a, explicitly false on b, set on c. The first two
// both count as relief, and so a null point is simply not situational.
TEST(SituationalPoints, FlagAndReliefList)
{
    auto a = make_point("a", 0, 0, 0);
    auto b = make_point("b", 0, 0, 0);
    auto c = make_point("c", 0, 0, 0);
    b->situational = false;
    EXPECT_FALSE(is_situational_point(a));
    EXPECT_FALSE(is_situational_point(b));
    EXPECT_EQ(mark_point_situational(c), c);
    EXPECT_TRUE(is_situational_point(c));
    EXPECT_FALSE(is_situational_point(PointPtr()));

    // Filtering keeps the order of the input: a, c, b becomes a, b.
    EXPECT_EQ(relief_points_for_tin({a, c, b}), (std::vector<PointPtr>{a, b}));
    EXPECT_TRUE(relief_points_for_tin({c}).empty());
    EXPECT_TRUE(relief_points_for_tin({}).empty());
}

TEST(ElevationContourCopy, NewRecordsWithTheSameVertices)
{
    ElevationContour c;
    c.elevation = 3.0;
    c.thick = true;
    c.polylines = {{QPointF(1, 2), QPointF(3, 4)}};
    const std::vector<ElevationContour> src{c};
    auto copy = _copy_elevation_contours(src);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].elevation, 3.0);
    EXPECT_TRUE(copy[0].thick);
    EXPECT_EQ(copy[0].polylines, src[0].polylines);
    // Writing to a vertex of the copy must leave the source alone, so that a stored snapshot
    // cannot change along with later edits.
    copy[0].polylines[0][0] = QPointF(9, 9);
    EXPECT_EQ(src[0].polylines[0][0], QPointF(1, 2));
    EXPECT_TRUE(_copy_elevation_contours({}).empty());
}
