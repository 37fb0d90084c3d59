// Positional keys through removals: one map applied to selection, buckets, hidden keys
// and overrides at once, the capture and restore of a command, and the surface commands
// that renumber or drop them, on a plain workbench.
#include "common/plain_bench.h"
#include "selection/scene_key_remap.h"
#include "selection/scene_object_key.h"
#include "surface/surface_boundaries.h"
#include "surface/surface_host.h"

#include <gtest/gtest.h>

namespace {

// The single part of this key is the boundary's place in the project's list, not an identity, so
// removing an earlier boundary makes the same key mean another one.
SceneObjectKey boundary(qint64 i) { return scene_key("surface_contour", {i}); }
SceneObjectKey contour(qint64 level, qint64 line) { return scene_key("contour", {level, line}); }

// One of each holder that keeps scene keys, without a project behind it. refs() hands out pointers
// into this object, so a Keyed has to stay alive and in place while the refs are in use. The
// callback counts its calls in hidden_changes.
struct Keyed {
    std::vector<SceneObjectKey> selection;
    std::vector<std::pair<SceneObjectKey, QString>> buckets;
    QSet<SceneObjectKey> hidden;
    SceneStyleOverrideMap overrides;
    QHash<QString, QPointF> offsets;
    int hidden_changes = 0;
    SceneKeyedRefs refs()
    {
        SceneKeyedRefs r{&selection, &buckets, &hidden, &overrides, &offsets, {}};
        r.hidden_changed = [this] { ++hidden_changes; };
        return r;
    }
};

TEST(PositionalKeys, OneMapRenumbersEveryHolderAndDropsTheRemoved)
{
    Keyed k;
    const SceneObjectKey point = scene_key("point", {QStringLiteral("3")});
    k.selection = {boundary(0), boundary(2), boundary(3), point};
    k.buckets = {{boundary(3), "above_points"}, {boundary(1), "below_contours"}};
    k.hidden = {boundary(2), boundary(4)};
    k.overrides.set(boundary(4), {{"color", DataValue("x")}});
    // An empty record still takes an entry, which is why two overrides are expected after the map.
    k.overrides.set(point, {});
    k.offsets.insert("3", QPointF(1, 1));
    // Captured before the map runs, since the map changes the holders in place through the same
    // pointers.
    const SceneKeyedSnapshot before = capture_scene_keyed_state(k.refs());

    // Positions 1 and 2 go, listed here in descending order: 0 stays 0, 3 becomes 1 and 4 becomes
    // 2. The bucket of boundary 1 and the hidden key of boundary 2 vanish with their boundaries.
    // The point key is of another kind, so its "3" is left alone.
    apply_scene_position_map(k.refs(), "surface_contour", 0, position_map_after_removal({2, 1}));
    EXPECT_EQ(k.selection, (std::vector<SceneObjectKey>{boundary(0), boundary(1), point}));
    ASSERT_EQ(k.buckets.size(), 1u);
    EXPECT_EQ(k.buckets[0].first, boundary(1));
    EXPECT_EQ(k.hidden, (QSet<SceneObjectKey>{boundary(2)}));
    ASSERT_EQ(k.overrides.size(), 2u);
    EXPECT_EQ(k.overrides.entries()[0].first, boundary(2));
    // One hidden key was dropped and another renumbered, yet the holder is told once for the whole
    // map.
    EXPECT_EQ(k.hidden_changes, 1);

    restore_scene_keyed_state(k.refs(), before);
    EXPECT_EQ(k.selection, before.selection);
    EXPECT_EQ(k.overrides.entries(), before.overrides);
    EXPECT_EQ(k.hidden, before.hidden);
}

TEST(PositionalKeys, APrefixLimitsTheMapToOneLevel)
{
    Keyed k;
    k.selection = {contour(0, 1), contour(1, 1), contour(1, 2)};
    // The 1 after the kind picks which part of the key is renumbered, here the line within its
    // level, and the last argument restricts the map to keys starting with level 1. Line (1, 1)
    // goes and (1, 2) takes its number, while (0, 1) keeps its own.
    apply_scene_position_map(k.refs(), "contour", 1, position_map_after_removal({1}), {qint64(1)});
    EXPECT_EQ(k.selection, (std::vector<SceneObjectKey>{contour(0, 1), contour(1, 1)}));
    drop_scene_keys_of_kind(k.refs(), "contour");
    EXPECT_TRUE(k.selection.empty());
}

// Found by the undo-history run: undoing a boundary's creation renumbers boundary keys,
// and dropped the second listing of a structural line that a window selection held
// twice, so the undo did not give back the selection as it was.
TEST(PositionalKeys, ARemapLeavesTheRestOfTheSelectionListAsItWas)
{
    Keyed k;
    const SceneObjectKey line = scene_key("struct_line", {qint64(0)});
    k.selection = {line, boundary(2), contour(3, 0), line, boundary(1)};
    // Boundary 1 goes and boundary 2 becomes 1 in its old slot; both listings of the line keep
    // their places.
    apply_scene_position_map(k.refs(), "surface_contour", 0, position_map_after_removal({1}));
    EXPECT_EQ(k.selection, (std::vector<SceneObjectKey>{line, boundary(1), contour(3, 0), line}));
}

TEST(PositionalKeys, BoundaryDeleteRenumbersAndUndoRestores)
{
    PlainBench w;
    std::vector<SurfaceBoundary> boundaries;
    for (int b = 0; b < 3; ++b)
        boundaries.push_back({make_point("a", 5000, 1000 + 100 * b, 0), make_point("b", 5000, 1010 + 100 * b, 0),
                              make_point("c", 5010, 1000 + 100 * b, 0)});
    w.project().completed_contours = boundaries;
    w.selection = {boundary(0), boundary(2)};
    w.project().scene_object_style_overrides.set(boundary(2), {{"line_width_mm", DataValue(0.5)}});
    w.project().deleted_scene_object_keys.insert(boundary(1));
    // The command receives the boundary itself rather than its position. Removing the middle one
    // of three turns key 2 into 1 in the selection and the overrides.
    ASSERT_TRUE(w.execute_command(std::make_unique<DeleteSelectedContoursCommand>(
        &w, std::vector<SurfaceBoundary>{boundaries[1]})));
    EXPECT_EQ(w.selection, (std::vector<SceneObjectKey>{boundary(0), boundary(1)}));
    ASSERT_EQ(w.project().scene_object_style_overrides.size(), 1u);
    EXPECT_EQ(w.project().scene_object_style_overrides.entries()[0].first, boundary(1));
    // The hidden key named the removed boundary. Had it stayed, it would hide the boundary that
    // has just moved to position 1.
    EXPECT_TRUE(w.project().deleted_scene_object_keys.isEmpty());
    w.undo_last_action();
    EXPECT_EQ(w.selection, (std::vector<SceneObjectKey>{boundary(0), boundary(2)}));
    EXPECT_TRUE(w.project().deleted_scene_object_keys.contains(boundary(1)));
    // Redo has to renumber again, because undo put the old keys back.
    w.redo_last_action();
    EXPECT_EQ(w.project().scene_object_style_overrides.entries()[0].first, boundary(1));
}

} // namespace

#include "surface/structural_lines.h"

namespace {

TEST(PositionalKeys, StructuralLineDeleteMovesTheSelectionAndHiddenKeysOfLaterLines)
{
    PlainBench w;
    std::vector<StructuralLineEntry> lines;
    for (int i = 0; i < 3; ++i)
        lines.push_back(StructuralLine{{make_point("s", 5000, 1000 + i, 0), make_point("t", 5001, 1000 + i, 0)}, {}});
    w.project().structural_lines = lines;
    const auto line = [](qint64 i) { return scene_key("struct_line", {i}); };
    w.selection = {line(1), line(2)};
    w.project().deleted_scene_object_keys = {line(0)};
    ASSERT_TRUE(w.execute_command(std::make_unique<DeleteStructuralLineCommand>(&w, 1)));
    EXPECT_EQ(w.selection, (std::vector<SceneObjectKey>{line(1)}));
    EXPECT_EQ(w.project().deleted_scene_object_keys, (QSet<SceneObjectKey>{line(0)}));
    w.undo_last_action();
    EXPECT_EQ(w.selection, (std::vector<SceneObjectKey>{line(1), line(2)}));
}

} // namespace

#include "surface/build_tin_command.h"

namespace {

TEST(PositionalKeys, ARebuiltTinDropsContourKeysAndUndoBringsThemBack)
{
    PlainBench w;
    auto a = make_point("a", 5000, 1000, 10), b = make_point("b", 5000, 1010, 12), d = make_point("d", 5010, 1000, 11);
    w.project().points = std::vector<PointPtr>{a, b, d};
    ASSERT_TRUE(w.execute_command(std::make_unique<BuildTINCommand>(&w, std::vector<TinTriangle>{{a, b, d}})));
    const SceneObjectKey level0 = contour(0, 0);
    const SceneObjectKey keep = scene_key("point", {QStringLiteral("a")});
    w.selection = {level0, keep};
    w.project().scene_object_style_overrides.set(level0, {{"line_width_mm", DataValue(0.3)}});
    // The same three corners in another order still count as a rebuild. Contour keys are dropped
    // rather than renumbered, while the point key names its point and survives.
    ASSERT_TRUE(w.execute_command(std::make_unique<BuildTINCommand>(&w, std::vector<TinTriangle>{{a, d, b}})));
    EXPECT_EQ(w.selection, (std::vector<SceneObjectKey>{keep}));
    EXPECT_TRUE(w.project().scene_object_style_overrides.empty());
    w.undo_last_action();
    EXPECT_EQ(w.selection, (std::vector<SceneObjectKey>{level0, keep}));
    EXPECT_TRUE(w.project().scene_object_style_overrides.contains(level0));
}

} // namespace
