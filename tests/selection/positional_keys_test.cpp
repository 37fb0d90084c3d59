// Positional keys through removals: one map applied to selection, buckets, hidden keys
// and overrides at once, the capture and restore of a command, and the surface commands
// of the real window that renumber or drop them.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "selection/scene_key_remap.h"
#include "selection/scene_object_key.h"
#include "surface/main_window_surface_host.h"
#include "surface/surface_boundaries.h"
#include "surface/surface_host.h"

#include <gtest/gtest.h>

namespace {

SceneObjectKey boundary(qint64 i) { return scene_key("surface_contour", {i}); }
SceneObjectKey contour(qint64 level, qint64 line) { return scene_key("contour", {level, line}); }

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
    k.overrides.set(point, {});
    k.offsets.insert("3", QPointF(1, 1));
    const SceneKeyedSnapshot before = capture_scene_keyed_state(k.refs());

    apply_scene_position_map(k.refs(), "surface_contour", 0, position_map_after_removal({2, 1}));
    EXPECT_EQ(k.selection, (std::vector<SceneObjectKey>{boundary(0), boundary(1), point}));
    ASSERT_EQ(k.buckets.size(), 1u);
    EXPECT_EQ(k.buckets[0].first, boundary(1));
    EXPECT_EQ(k.hidden, (QSet<SceneObjectKey>{boundary(2)}));
    ASSERT_EQ(k.overrides.size(), 2u);
    EXPECT_EQ(k.overrides.entries()[0].first, boundary(2));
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
    apply_scene_position_map(k.refs(), "surface_contour", 0, position_map_after_removal({1}));
    EXPECT_EQ(k.selection, (std::vector<SceneObjectKey>{line, boundary(1), contour(3, 0), line}));
}

TEST(PositionalKeys, BoundaryDeleteRenumbersAndUndoRestores)
{
    MainWindow w;
    DrawingWidget& c = *w.drawing_widget;
    std::vector<SurfaceBoundary> boundaries;
    for (int b = 0; b < 3; ++b)
        boundaries.push_back({make_point("a", 5000, 1000 + 100 * b, 0), make_point("b", 5000, 1010 + 100 * b, 0),
                              make_point("c", 5010, 1000 + 100 * b, 0)});
    c.project().completed_contours = boundaries;
    c.selected_scene_object_keys = {boundary(0), boundary(2)};
    c.project().scene_object_style_overrides.set(boundary(2), {{"line_width_mm", DataValue(0.5)}});
    c.project().deleted_scene_object_keys.insert(boundary(1));
    ASSERT_TRUE(w.execute_command(std::make_unique<DeleteSelectedContoursCommand>(
        &surface_host(w), std::vector<SurfaceBoundary>{boundaries[1]})));
    EXPECT_EQ(c.selected_scene_object_keys, (std::vector<SceneObjectKey>{boundary(0), boundary(1)}));
    ASSERT_EQ(c.project().scene_object_style_overrides.size(), 1u);
    EXPECT_EQ(c.project().scene_object_style_overrides.entries()[0].first, boundary(1));
    EXPECT_TRUE(c.project().deleted_scene_object_keys.isEmpty());
    w.undo_last_action();
    EXPECT_EQ(c.selected_scene_object_keys, (std::vector<SceneObjectKey>{boundary(0), boundary(2)}));
    EXPECT_TRUE(c.project().deleted_scene_object_keys.contains(boundary(1)));
    w.redo_last_action();
    EXPECT_EQ(c.project().scene_object_style_overrides.entries()[0].first, boundary(1));
}

} // namespace

#include "surface/structural_lines.h"

namespace {

TEST(PositionalKeys, StructuralLineDeleteMovesTheSelectionAndHiddenKeysOfLaterLines)
{
    MainWindow w;
    DrawingWidget& c = *w.drawing_widget;
    std::vector<StructuralLineEntry> lines;
    for (int i = 0; i < 3; ++i)
        lines.push_back(StructuralLine{{make_point("s", 5000, 1000 + i, 0), make_point("t", 5001, 1000 + i, 0)}, {}});
    w.project().structural_lines = lines;
    const auto line = [](qint64 i) { return scene_key("struct_line", {i}); };
    c.selected_scene_object_keys = {line(1), line(2)};
    c.project().deleted_scene_object_keys = {line(0)};
    ASSERT_TRUE(w.execute_command(std::make_unique<DeleteStructuralLineCommand>(&surface_host(w), 1)));
    EXPECT_EQ(c.selected_scene_object_keys, (std::vector<SceneObjectKey>{line(1)}));
    EXPECT_EQ(c.project().deleted_scene_object_keys, (QSet<SceneObjectKey>{line(0)}));
    w.undo_last_action();
    EXPECT_EQ(c.selected_scene_object_keys, (std::vector<SceneObjectKey>{line(1), line(2)}));
}

} // namespace

#include "surface/build_tin_command.h"

namespace {

TEST(PositionalKeys, ARebuiltTinDropsContourKeysAndUndoBringsThemBack)
{
    MainWindow w;
    DrawingWidget& c = *w.drawing_widget;
    auto a = make_point("a", 5000, 1000, 10), b = make_point("b", 5000, 1010, 12), d = make_point("d", 5010, 1000, 11);
    w.project().points = std::vector<PointPtr>{a, b, d};
    ASSERT_TRUE(w.execute_command(std::make_unique<BuildTINCommand>(&surface_host(w), std::vector<TinTriangle>{{a, b, d}})));
    const SceneObjectKey level0 = contour(0, 0);
    const SceneObjectKey keep = scene_key("point", {QStringLiteral("a")});
    c.selected_scene_object_keys = {level0, keep};
    c.project().scene_object_style_overrides.set(level0, {{"line_width_mm", DataValue(0.3)}});
    ASSERT_TRUE(w.execute_command(std::make_unique<BuildTINCommand>(&surface_host(w), std::vector<TinTriangle>{{a, d, b}})));
    EXPECT_EQ(c.selected_scene_object_keys, (std::vector<SceneObjectKey>{keep}));
    EXPECT_TRUE(c.project().scene_object_style_overrides.empty());
    w.undo_last_action();
    EXPECT_EQ(c.selected_scene_object_keys, (std::vector<SceneObjectKey>{level0, keep}));
    EXPECT_TRUE(c.project().scene_object_style_overrides.contains(level0));
}

} // namespace
