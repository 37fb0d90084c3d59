// Editing > Delete through the real window (offscreen, boxes answered by the scripted
// service): the pick mode and its texts, the command over keys with its undo, the
// renumbering of positional keys and the TIN upkeep of deleted points; and the Editing
// registry with its menu and toolbar.
#include "app/main_window.h"
#include "app/starter_services.h"
#include "canvas/drawing_widget.h"
#include "common/canvas_events.h"
#include "common/project_window.h"
#include "selection/delete_scene_objects_gui.h"
#include "selection/delete_tools.h"
#include "app/editing_registry_gui.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace {

// Fixture shared by the tests below, built on ProjectWindow, which supplies the main window (mw),
// the drawing widget (w), the scripted dialogs, the temporary folder and the status text. A fresh
// Window holds no points or elements, so a test that skips frame() starts with an empty drawing.
struct Window : ProjectWindow {
    // Survey points at the corners of a 100 m square frame the view.
    void frame()
    {
        // The coordinates after the name are northing, easting and height, so A lies at east 1000,
        // north 5000. Several tests index points 0 to 3 and rely on this order. assign replaces
        // the list, so call frame() before adding more points.
        mw.project().points.assign({make_point("A", 5000, 1000, 100), make_point("B", 5000, 1100, 101),
                          make_point("C", 5100, 1100, 102), make_point("D", 5100, 1000, 103)});
    }
    // Takes easting before northing, the reverse of make_point. The returned pointer is the one
    // stored in the project, so tests can check identity and read its uid for keys.
    DrawElementPtr line(double e1, double n1, double e2, double n2)
    {
        auto e = std::make_shared<DrawElement>(
            QStringLiteral("line"), DataMap{{"p1", DataValue::pair(e1, n1)}, {"p2", DataValue::pair(e2, n2)}});
        mw.project().draw_elements.push_back(e);
        return e;
    }
    // Calls the tool's key command directly, without menu or click, so a test can name the exact
    // keys. A true result means something was deleted or hidden; the tests assert it before
    // looking at the project.
    bool del(std::vector<SceneObjectKey> keys) { return w->tools().get<DeleteObjectTool>().delete_keys(keys); }
};

// Both numbers are zero-based positions: the level in elevation_contours, then the polyline within
// that level. Such a key goes stale as soon as something before it is removed.
SceneObjectKey contour(qint64 level, qint64 line) { return scene_key("contour", {level, line}); }

// Looks up the z-order bucket by a linear search, since the orders are kept as a sequence of
// pairs. nullopt means the key has no entry, which the tests use to show that an old key was
// vacated.
std::optional<QString> bucket_of(const DrawingWidget& w, const SceneObjectKey& key)
{
    for (const auto& [k, b] : w.project().scene_object_z_orders)
        if (k == key)
            return b;
    return std::nullopt;
}

// Walks one session of the pick mode: a miss, a hit, the right button, then undo. The mode must
// survive both the miss and the hit, and only the right button ends it here.
TEST(EditDelete, PickModeDeletesWhatIsClickedUntilTheRightButton)
{
    Window t;
    t.frame();
    const DrawElementPtr a = t.line(1010, 5050, 1090, 5050);
    t.line(1010, 5020, 1090, 5020);
    t.mw.menu_cad_edit_delete();
    EXPECT_TRUE(t.w->tools().is(ToolId::edit_delete));
    EXPECT_EQ(t.status(), QStringLiteral("Удалить: укажите объект ЛКМ. ПКМ — завершить команду."));

    // This click is 30 m north of the nearer line and over 50 m from the closest survey point, so
    // nothing is in reach of the pick.
    canvas_press_release(t.w, Qt::LeftButton, t.at(1050, 5080));
    EXPECT_EQ(t.status(), QStringLiteral("Объект не найден. Укажите объект для удаления или ПКМ для выхода."));
    // A miss must not leave an empty undo entry behind.
    EXPECT_TRUE(t.mw.project().undo_stack.empty());

    canvas_press_release(t.w, Qt::LeftButton, t.at(1050, 5050));
    EXPECT_EQ(t.status(), QStringLiteral("Удалено объектов: 1"));
    // The line at north 5020 was added second and has to be the survivor, now at index 0.
    ASSERT_EQ(t.mw.project().draw_elements.size(), 1u);
    EXPECT_NE(t.mw.project().draw_elements[0], a);
    EXPECT_TRUE(t.w->tools().is(ToolId::edit_delete));
    EXPECT_EQ(t.mw.last_command_name, QStringLiteral("Удалить"));

    canvas_press_release(t.w, Qt::RightButton, t.at(1050, 5080));
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_delete));
    EXPECT_TRUE(t.status().isEmpty());

    // The mode has already ended, so this shows that the deletion is undone independently of the
    // tool. The element returns to its old index 0 instead of being appended.
    t.mw.undo_last_action();
    ASSERT_EQ(t.mw.project().draw_elements.size(), 2u);
    EXPECT_EQ(t.mw.project().draw_elements[0], a); // the same object, so its keys stay valid
}

TEST(EditDelete, EnglishTextsAndNothingToDelete)
{
    Window t;
    t.mw.language = QStringLiteral("English");
    // Without frame() the project has nothing to delete, so the command stops at the warning: no
    // mode is started and no name is recorded for repeating.
    t.mw.menu_cad_edit_delete();
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(t.dialogs->calls[0].title, QStringLiteral("No objects"));
    EXPECT_EQ(t.dialogs->calls[0].text, QStringLiteral("No graphic objects to delete."));
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_delete));
    EXPECT_TRUE(t.mw.last_command_name.isEmpty());

    t.frame();
    t.line(1010, 5050, 1090, 5050);
    t.mw.menu_cad_edit_delete();
    EXPECT_EQ(t.status(), QStringLiteral("Delete: pick an object with LMB. RMB finishes the command."));
    canvas_press_release(t.w, Qt::LeftButton, t.at(1050, 5080));
    EXPECT_EQ(t.status(), QStringLiteral("Object not found. Pick an object to delete or RMB to exit."));
    canvas_press_release(t.w, Qt::LeftButton, t.at(1050, 5050));
    EXPECT_EQ(t.status(), QStringLiteral("Objects deleted: 1"));
}

// With a selection present the menu command deletes it directly and never enters the pick mode.
// Elements and points go in one undo entry, so a single undo or redo moves both.
TEST(EditDelete, ASelectionIsDeletedAtOnceAsOneCommand)
{
    Window t;
    t.frame();
    const DrawElementPtr a = t.line(1010, 5050, 1090, 5050);
    // Three keys but two objects: the line appears twice, the second time after the point, so
    // duplicates need not be neighbours.
    t.w->selection().selected_scene_object_keys = {scene_key("draw", {qint64(a->uid)}), scene_key("point", {QStringLiteral("A")}),
                                       scene_key("draw", {qint64(a->uid)})};
    t.mw.menu_cad_edit_delete();
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_delete));
    EXPECT_TRUE(t.mw.project().draw_elements.empty());
    EXPECT_EQ(t.mw.project().points.size(), 3u);
    // The deleted keys must not stay selected, as they no longer name anything.
    EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
    EXPECT_EQ(t.status(), QStringLiteral("Удалено объектов: 2")); // the repeated key counts once
    ASSERT_EQ(t.mw.project().undo_stack.size(), 1u);
    t.mw.undo_last_action();
    EXPECT_EQ(t.mw.project().points.size(), 4u);
    EXPECT_EQ(t.mw.project().draw_elements.size(), 1u);
    t.mw.redo_last_action();
    EXPECT_EQ(t.mw.project().points.size(), 3u);
    EXPECT_TRUE(t.mw.project().draw_elements.empty());
}

// The "nothing to delete" check must not block an existing selection. Here the selectable list is
// empty because the layers are off, yet the selected line is still in the project and has to go.
TEST(EditDelete, ASelectionIsDeletedEvenWhenNothingIsSelectableInTheView)
{
    Window t;
    t.frame();
    const DrawElementPtr a = t.line(1010, 5050, 1090, 5050);
    // A layer action that is not found is skipped quietly; the assertion on the empty selectable
    // list below then reveals that the setup did not work.
    for (const char* layer : {"action_points", "action_draw"})
        if (QAction* action = t.mw.findChild<QAction*>(QString::fromLatin1(layer)))
            action->setChecked(false);
    // Drops the cached list so that the next build reflects the layers just switched off.
    t.w->scene()._invalidate_selectable_scene_cache();
    ASSERT_TRUE(t.w->scene()._build_selectable_scene_objects()->objects.empty());
    t.w->selection().selected_scene_object_keys = {scene_key("draw", {qint64(a->uid)})};
    t.mw.menu_cad_edit_delete();
    EXPECT_TRUE(t.dialogs->calls.empty());
    EXPECT_TRUE(t.mw.project().draw_elements.empty());
}

// Positional keys must be renumbered in both parts at once: the level index drops when a level
// before it disappears, and the polyline index drops for each deleted polyline before it in the
// same level.
TEST(EditDelete, ContourPolylineKeysFollowTheirPolylinesAndUndoRestoresThem)
{
    Window t;
    t.frame();
    ElevationContour level;
    level.elevation = 100.0;
    // Each polyline's easting encodes its original index: 1000, 1010, 1020, 1030. The checks after
    // the delete use it to tell which polyline ended up where.
    for (int i = 0; i < 4; ++i)
        level.polylines.push_back({QPointF(1000 + i * 10, 5000), QPointF(1000 + i * 10, 5050)});
    ElevationContour upper = level;
    upper.elevation = 100.5;
    upper.polylines.resize(1);
    t.mw.project().elevation_contours.assign({upper, level}); // level 0 has one polyline, level 1 four
    DataMap red{{"color", DataValue("#ff0000")}};
    // One style sits on a polyline that survives and the next on one that is deleted, so both the
    // move and the removal of overrides are covered.
    t.w->project().scene_object_style_overrides.set(contour(1, 3), red);
    t.w->project().scene_object_style_overrides.set(contour(1, 1), red);
    t.w->project().scene_object_z_orders = {{contour(1, 3), QStringLiteral("above_points")}};

    // Deleting the only polyline of level 0 removes the level, and polyline 1 of level
    // 1: polyline 3 of level 1 becomes polyline 2 of level 0.
    ASSERT_TRUE(t.del({contour(1, 1), contour(0, 0)}));
    ASSERT_EQ(t.mw.project().elevation_contours.size(), 1u);
    ASSERT_EQ(t.mw.project().elevation_contours[0].polylines.size(), 3u);
    // 1030 is 1000 + 3 * 10, so the polyline now at index 2 is the former number 3.
    EXPECT_EQ(t.mw.project().elevation_contours[0].polylines[2][0].x(), 1030.0);
    // The override of the deleted (1, 1) is dropped. Left in place or shifted, it would colour a
    // polyline that never had it.
    EXPECT_EQ(t.w->project().scene_object_style_overrides.size(), 1u);
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(contour(0, 2)));
    EXPECT_EQ(bucket_of(*t.w, contour(0, 2)), QStringLiteral("above_points"));
    EXPECT_EQ(t.w->project().scene_object_z_orders.size(), 1u);

    t.mw.undo_last_action();
    ASSERT_EQ(t.mw.project().elevation_contours.size(), 2u);
    EXPECT_EQ(t.mw.project().elevation_contours[1].polylines.size(), 4u);
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(contour(1, 3)));
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(contour(1, 1)));
    EXPECT_EQ(bucket_of(*t.w, contour(1, 3)), QStringLiteral("above_points"));
    // Undo has to take away the renumbered key as well as bring back the old one, otherwise the
    // bucket would be recorded twice.
    EXPECT_FALSE(bucket_of(*t.w, contour(0, 2)));
}

// The simpler case, where the level stays and only the polyline index changes: one deletion below
// index 3 gives 3 - 1 = 2.
TEST(EditDelete, ContourOneOfALevelMovesPolylineThreeToTwo)
{
    Window t;
    t.frame();
    ElevationContour level;
    for (int i = 0; i < 4; ++i)
        level.polylines.push_back({QPointF(1000 + i * 10, 5000), QPointF(1000 + i * 10, 5050)});
    t.mw.project().elevation_contours.assign({level});
    t.w->project().scene_object_style_overrides.set(contour(0, 3), {{"line_width_mm", DataValue(0.5)}});
    t.w->project().scene_object_z_orders = {{contour(0, 3), QStringLiteral("below_contours")}};
    ASSERT_TRUE(t.del({contour(0, 1)}));
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(contour(0, 2)));
    // The old key has to be vacated, since only indices 0 to 2 exist after the delete.
    EXPECT_FALSE(t.w->project().scene_object_style_overrides.contains(contour(0, 3)));
    EXPECT_EQ(bucket_of(*t.w, contour(0, 2)), QStringLiteral("below_contours"));
    t.mw.undo_last_action();
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(contour(0, 3)));
    EXPECT_EQ(bucket_of(*t.w, contour(0, 3)), QStringLiteral("below_contours"));
    EXPECT_EQ(t.mw.project().elevation_contours[0].polylines.size(), 4u);
}

// Deleting a point that is a TIN vertex must leave no triangle holding it, while one undo restores
// the point and the triangulation together.
TEST(EditDelete, ADeletedTinVertexTakesItsTrianglesAlongAndUndoBringsThemBack)
{
    Window t;
    t.frame();
    // A reference to the container, not to its elements, so indexing it after the push_back below
    // is still valid.
    const auto& p = t.mw.project().points;
    const PointPtr e = make_point("E", 5050, 1050, 104);
    t.mw.project().points.push_back(e);
    // A fan around E plus one triangle that does not touch it.
    t.mw.project().tin_triangles.assign({TinTriangle{{p[0], p[1], e}}, TinTriangle{{p[1], p[2], e}},
                               TinTriangle{{p[2], p[3], e}}, TinTriangle{{p[3], p[0], e}},
                               TinTriangle{{p[0], p[1], p[2]}}});
    // A copy of the list taken before the delete. The triangles in it hold the same point objects,
    // so the later comparison checks vertex identity and order, not just equal coordinates.
    const std::vector<TinTriangle> before = t.mw.project().tin_triangles.vec();
    ASSERT_TRUE(t.del({scene_key("point", {QStringLiteral("E")})}));
    EXPECT_EQ(t.mw.project().points.size(), 4u);
    for (const TinTriangle& tri : t.mw.project().tin_triangles)
        for (const PointPtr& v : tri.p)
            EXPECT_NE(v, e);
    // Only a decrease from five is required, because the upkeep decides how the gap is treated;
    // the fixed rule is that no remaining triangle refers to E.
    EXPECT_LT(t.mw.project().tin_triangles.size(), before.size());
    ASSERT_EQ(t.mw.project().undo_stack.size(), 1u); // the upkeep folds into the delete

    t.mw.undo_last_action();
    ASSERT_EQ(t.mw.project().tin_triangles.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(t.mw.project().tin_triangles[i].p, before[i].p);
    // The very same point object returns to the end of the list, where it stood.
    EXPECT_EQ(t.mw.project().points.back(), e);

    // Redo must repeat the TIN upkeep too, not only the removal of the point.
    t.mw.redo_last_action();
    EXPECT_EQ(t.mw.project().points.size(), 4u);
    for (const TinTriangle& tri : t.mw.project().tin_triangles)
        for (const PointPtr& v : tri.p)
            EXPECT_NE(v, e);
}

// A dimension is a group of elements tied by dim_id on the parent and dim_parent_id on the rest.
// Picking any part must remove the group as a whole and leave unrelated elements alone.
TEST(EditDelete, OneLineOfADimensionTakesTheWholeGroup)
{
    Window t;
    t.frame();
    auto parent = std::make_shared<DrawElement>(QStringLiteral("aligned_dimension"), DataMap{{"dim_id", DataValue("7")}});
    // The link is the integer 7 here but the text "7" on the parent and the dimension text, so the
    // two forms have to match as the same id.
    auto child = std::make_shared<DrawElement>(QStringLiteral("line"),
                                               DataMap{{"p1", DataValue::pair(1000.0, 5000.0)},
                                                       {"p2", DataValue::pair(1050.0, 5000.0)},
                                                       {"dim_parent_id", DataValue(std::int64_t(7))}});
    auto text = std::make_shared<DrawElement>(QStringLiteral("dimension_text"), DataMap{{"dim_parent_id", DataValue("7")}});
    const DrawElementPtr other = t.line(1010, 5050, 1090, 5050);
    // The unrelated line stands between the group's members, so undo has to restore the mixed
    // order and cannot simply append the group. assign also replaces the entry that line() added,
    // which keeps that element from appearing twice.
    t.mw.project().draw_elements.assign({parent, child, other, text});
    t.w->project().scene_object_style_overrides.set(scene_key("draw", {qint64(text->uid)}), {{"color", DataValue("#00ff00")}});
    const SceneObjectKey hidden_part = scene_key("draw", {qint64(text->uid), QStringLiteral("text")});
    t.w->project().deleted_scene_object_keys.insert(hidden_part);
    // The key names one part of one child, yet parent, child and text all go and count as a single
    // object.
    ASSERT_TRUE(t.del({scene_key("draw", {qint64(child->uid), QStringLiteral("line")})}));
    EXPECT_TRUE(t.w->project().deleted_scene_object_keys.isEmpty()); // nothing of a deleted element stays hidden
    ASSERT_EQ(t.mw.project().draw_elements.size(), 1u);
    EXPECT_EQ(t.mw.project().draw_elements[0], other);
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.empty());
    EXPECT_EQ(t.status(), QStringLiteral("Удалено объектов: 1"));
    t.mw.undo_last_action();
    // Vector equality over pointers checks both the order and that the original elements came
    // back, which keeps keys built from their uids valid.
    EXPECT_EQ(t.mw.project().draw_elements.vec(), (std::vector<DrawElementPtr>{parent, child, other, text}));
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(scene_key("draw", {qint64(text->uid)})));
    EXPECT_TRUE(t.w->project().deleted_scene_object_keys.contains(hidden_part));
    // The key under which Select mode picks a dimension names the same group.
    ASSERT_TRUE(t.del({scene_key("dimension", {qint64(parent->uid)})}));
    EXPECT_EQ(t.mw.project().draw_elements.vec(), std::vector<DrawElementPtr>{other});
}

// An area key carries the position of a drawable entry, not of the record. Records with too few
// vertices have no entry, so the two numberings drift apart and a delete must translate between
// them.
TEST(EditDelete, AreaPartsDeleteTheirRecordAndLaterKeysFollowTheEntries)
{
    Window t;
    t.frame();
    const auto ring = [](double e) {
        return std::vector<PointPtr>{make_point("", 5000, e, 0), make_point("", 5000, e + 5, 0),
                                     make_point("", 5005, e, 0)};
    };
    // thin has one vertex and sits between a and b, so b is record 2 but entry 1, and c is record
    // 3 but entry 2.
    AreaSymbolRecord a{ring(1000), {}, {}, {}}, thin{{make_point("", 5000, 1020, 0)}, {}, {}, {}},
        b{ring(1040), {}, {}, {}}, c{ring(1060), {}, {}, {}};
    // Entries of the cache skip the record with one vertex: a=0, b=1, c=2.
    t.mw.project().forest_areas.assign({a, thin, b, c});
    const SceneObjectKey key_c = scene_key("forest", {qint64(2), QStringLiteral("contour")});
    t.w->project().scene_object_style_overrides.set(key_c, {{"color", DataValue("#0000ff")}});
    // Entry 1 is b. Using 1 directly as a record index would remove thin instead.
    ASSERT_TRUE(t.del({scene_key("forest", {qint64(1), QStringLiteral("fill")})}));
    ASSERT_EQ(t.mw.project().forest_areas.size(), 3u);
    EXPECT_EQ(t.mw.project().forest_areas[2].contour, c.contour); // the point objects stay shared
    EXPECT_EQ(t.mw.project().forest_areas[1].contour, thin.contour);
    // The records are now a, thin, c. c is record 2 but entry 1, because thin still takes no
    // number, so its key moves from 2 to 1.
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(scene_key("forest", {qint64(1), QStringLiteral("contour")})));
    t.mw.undo_last_action();
    ASSERT_EQ(t.mw.project().forest_areas.size(), 4u);
    EXPECT_EQ(t.mw.project().forest_areas[2].contour, b.contour);
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(key_c));
}

// Relief symbols have two kinds of part: a stroke key removes that stroke alone, while an edge key
// removes the whole record. Each needs its own renumbering, of the stroke index or of the record
// index.
TEST(EditDelete, ReliefHachuresRenumberAndEdgesDeleteTheRecord)
{
    Window t;
    t.frame();
    ReliefSymbolRecord r;
    r.upper = {make_point("", 5000, 1000, 0), make_point("", 5000, 1050, 0)};
    r.lower = {make_point("", 4990, 1000, 0), make_point("", 4990, 1050, 0)};
    for (int i = 0; i < 4; ++i)
        r.strokes.push_back({1000.0 + 10 * i, 5000.0, 1000.0 + 10 * i, 4995.0});
    t.mw.project().slope_symbols.assign({r, r});
    // The key holds the record position, the part name and the stroke position.
    const auto stroke = [](qint64 rec, qint64 j) { return scene_key("slope_symbol", {rec, QStringLiteral("stroke"), j}); };
    t.w->project().scene_object_style_overrides.set(stroke(0, 3), {{"color", DataValue("#123456")}});
    // Both keys refer to the numbering before the delete. Removing 0 and then taking 1 from the
    // shortened list would drop the stroke at 1020; the right result keeps 1020 and 1030, and the
    // style on stroke 3 moves to 3 - 2 = 1.
    ASSERT_TRUE(t.del({stroke(0, 0), stroke(0, 1)}));
    EXPECT_EQ(t.mw.project().slope_symbols[0].strokes.size(), 2u);
    EXPECT_EQ(t.mw.project().slope_symbols[0].strokes[0].e1, 1020.0);
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(stroke(0, 1)));

    t.w->project().scene_object_style_overrides.set(stroke(1, 2), {{"color", DataValue("#654321")}});
    // Record 0 goes with its two remaining strokes and record 1 takes its place. The four strokes
    // checked below identify it, since the two records began as equal copies.
    ASSERT_TRUE(t.del({scene_key("slope_symbol", {qint64(0), QStringLiteral("upper")})}));
    ASSERT_EQ(t.mw.project().slope_symbols.size(), 1u);
    EXPECT_EQ(t.mw.project().slope_symbols[0].strokes.size(), 4u);
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(stroke(0, 2)));
    EXPECT_FALSE(t.w->project().scene_object_style_overrides.contains(stroke(0, 1))); // went with its record
}

// A boundary key is refused without any side effect: no undo entry, the selection kept, the
// project not marked as changed, and a reported count of zero.
TEST(EditDelete, BoundaryKeysAreRefusedWithoutAnEntry)
{
    Window t;
    t.frame();
    t.w->project().completed_contours.assign({std::vector<PointPtr>{t.mw.project().points[0], t.mw.project().points[1], t.mw.project().points[2]}});
    t.w->selection().selected_scene_object_keys = {scene_key("surface_contour", {qint64(0)})};
    t.mw.menu_cad_edit_delete();
    EXPECT_TRUE(t.mw.project().undo_stack.empty());
    EXPECT_EQ(t.w->project().completed_contours.size(), 1u);
    EXPECT_EQ(t.w->selection().selected_scene_object_keys.size(), 1u);
    EXPECT_EQ(t.status(), QStringLiteral("Удалено объектов: 0"));
    EXPECT_FALSE(t.mw.project().project_dirty);
}

// One command mixes two outcomes: a sign is removed from its list, whereas a point label is only
// recorded as hidden, because it belongs to a point that stays. Both count, and one undo reverses
// both.
TEST(EditDelete, LabelsAreHiddenAndSignKeysFollowTheirRecords)
{
    Window t;
    t.frame();
    // The signs get eastings 1000 to 1003, so each can be recognised after the list shifts.
    t.mw.project().geodetic_symbols.assign(std::vector<PointSignPlacement>(4));
    for (int i = 0; i < 4; ++i)
        t.mw.project().geodetic_symbols[static_cast<std::size_t>(i)].east = 1000 + i;
    const SceneObjectKey label = scene_key("point_label", {QStringLiteral("A"), QStringLiteral("height")});
    t.w->project().scene_object_style_overrides.set(scene_key("geodetic", {qint64(3), QStringLiteral("block")}),
                                          {{"color", DataValue("#ff00ff")}});
    ASSERT_TRUE(t.del({scene_key("geodetic", {qint64(1), QStringLiteral("block")}), label}));
    EXPECT_EQ(t.status(), QStringLiteral("Удалено объектов: 2"));
    ASSERT_EQ(t.mw.project().geodetic_symbols.size(), 3u);
    // 1003 marks the former sign 3. It now has index 2, and its style key moved with it from 3 to
    // 2.
    EXPECT_EQ(t.mw.project().geodetic_symbols[2].east, 1003.0);
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(scene_key("geodetic", {qint64(2), QStringLiteral("block")})));
    EXPECT_TRUE(t.w->project().deleted_scene_object_keys.contains(label));
    EXPECT_EQ(t.mw.project().points.size(), 4u);
    t.mw.undo_last_action();
    EXPECT_FALSE(t.w->project().deleted_scene_object_keys.contains(label));
    EXPECT_EQ(t.mw.project().geodetic_symbols.size(), 4u);
}

// A structural line owns the points it generated and nothing else: its own vertices A and B stay,
// and so does a point that merely has the same name.
TEST(EditDelete, AStructuralLineTakesItsGeneratedPointsOnly)
{
    Window t;
    t.frame();
    // Equal names on two different objects force the delete to match generated points by object;
    // matching by name would take g2 as well.
    const PointPtr g1 = make_point("SL_1_0_1", 5000, 1050, 100), g2 = make_point("SL_1_0_1", 5050, 1050, 100);
    t.mw.project().points.push_back(g1);
    t.mw.project().points.push_back(g2); // same name, not generated by the line
    StructuralLine line{{t.mw.project().points[0], t.mw.project().points[1]}, {g1}};
    t.mw.project().structural_lines.assign({StructuralLineEntry(line)});
    ASSERT_TRUE(t.del({scene_key("struct_line", {qint64(0)})}));
    EXPECT_TRUE(t.mw.project().structural_lines.empty());
    // Four corners plus two added points, less g1, gives five.
    EXPECT_EQ(t.mw.project().points.size(), 5u);
    EXPECT_EQ(t.mw.project().points.back(), g2);
    t.mw.undo_last_action();
    EXPECT_EQ(t.mw.project().points.size(), 6u);
    EXPECT_EQ(t.mw.project().structural_lines.size(), 1u);
}

// The status text counts objects, not keys or elements: several keys may name one object, and one
// key may cover several.
TEST(EditDelete, TheCountIsOfTheObjectsThatWentOrWereHidden)
{
    struct Case {
        const char* name;
        // A function rather than a ready list, because keys of drawn elements need uids that exist
        // only once the elements were created in that case's window.
        std::function<std::vector<SceneObjectKey>(Window&)> keys;
        int count;
    };
    const auto label = [](const char* part) { return scene_key("point_label", {QStringLiteral("A"), QString(part)}); };
    // The first two cases form a pair: label parts add nothing when their point goes too, but
    // count one each when the point stays and they are hidden.
    const std::vector<Case> cases{
        {"a point with two of its label parts", [&](Window&) {
             return std::vector<SceneObjectKey>{scene_key("point", {QStringLiteral("A")}), label("name"), label("height")};
         }, 1},
        {"two label parts of a point that stays", [&](Window&) {
             return std::vector<SceneObjectKey>{label("name"), label("height")};
         }, 2},
        {"three lines of one dimension", [](Window& t) {
             auto parent = std::make_shared<DrawElement>(QStringLiteral("aligned_dimension"),
                                                         DataMap{{"dim_id", DataValue("9")}});
             t.mw.project().draw_elements.push_back(parent);
             std::vector<SceneObjectKey> keys;
             for (int i = 0; i < 3; ++i) {
                 const DrawElementPtr l = t.line(1010, 5010 + 10 * i, 1090, 5010 + 10 * i);
                 // line() makes an unattached line, so the link to the dimension is added
                 // afterwards. The integer 9 again has to match the parent's text "9".
                 l->data.set(QStringLiteral("dim_parent_id"), DataValue(std::int64_t(9)));
                 keys.push_back(scene_key("draw", {qint64(l->uid), QStringLiteral("line")}));
             }
             return keys;
         }, 1},
        {"the fill and the outline of one forest", [](Window& t) {
             t.mw.project().forest_areas.assign({AreaSymbolRecord{{make_point("", 5000, 1000, 0), make_point("", 5000, 1005, 0),
                                                         make_point("", 5005, 1000, 0)}, {}, {}, {}}});
             return std::vector<SceneObjectKey>{scene_key("forest", {qint64(0), QStringLiteral("fill")}),
                                                scene_key("forest", {qint64(0), QStringLiteral("contour")})};
         }, 1},
        {"two lines and a point whose name two points share", [](Window& t) {
             // frame() already made a point A, so the single key "A" takes two points. With the
             // two lines that gives 2 + 2 = 4 from three keys.
             t.mw.project().points.push_back(make_point("A", 5050, 1050, 100));
             const DrawElementPtr a = t.line(1010, 5050, 1090, 5050), b = t.line(1010, 5020, 1090, 5020);
             return std::vector<SceneObjectKey>{scene_key("draw", {qint64(a->uid)}), scene_key("draw", {qint64(b->uid)}),
                                                scene_key("point", {QStringLiteral("A")})};
         }, 4},
    };
    // A new window per case keeps undo entries and points from leaking between cases, so the undo
    // stack can be expected to hold exactly one entry.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window t;
        t.frame();
        ASSERT_TRUE(t.del(c.keys(t)));
        EXPECT_EQ(t.status(), QStringLiteral("Удалено объектов: ") + QString::number(c.count));
        EXPECT_EQ(t.mw.project().undo_stack.size(), 1u);
    }
}

// ---- Editing registry -------------------------------------------------------------------

TEST(EditingRegistry, EnglishMenuItemsAndToolbarButtons)
{
    Window t;
    t.mw.language = QStringLiteral("English");
    // Assigning the language does not by itself retitle the menu and toolbar, so the texts are
    // refreshed before they are read.
    t.mw.update_ui_language();
    ASSERT_TRUE(t.mw.editing_menu);
    EXPECT_EQ(t.mw.editing_menu->title(), QStringLiteral("Editing"));
    QStringList items;
    // Separators are actions too and are skipped, which leaves the commands in display order.
    for (QAction* a : t.mw.editing_menu->actions())
        if (!a->isSeparator())
            items << a->text();
    EXPECT_EQ(items, QStringList({"Select object", "Delete", "Copy", "Move", "Rotate", "Scale", "Mirror", "Offset",
                                  "Trim to line", "Extend to line", "Split", "Connect", "Smooth polyline",
                                  "Edit text"}));
    QToolBar* bar = t.mw.findChild<QToolBar*>(QStringLiteral("toolbar_block_editing_tools"));
    ASSERT_TRUE(bar);
    QStringList buttons;
    for (QAction* a : bar->actions())
        if (!a->isSeparator())
            buttons << a->text();
    // The toolbar's own short texts; Move stands before Copy here.
    EXPECT_EQ(buttons, QStringList({"Select Object", "Delete", "Move", "Copy", "Rotate", "Scale", "Mirror", "Offset",
                                    "Trim", "Extend", "Split", "Connect", "Smooth polyline", "Edit text"}));
}

// Two fallbacks of the dispatcher: an unknown key does nothing, and a known row with an empty
// runner shows an information box titled with the row's name in the current language.
TEST(EditingRegistry, RowsWithoutARunnerShowTheNoticeAndUnknownKeysNothing)
{
    Window t;
    run_cad_edit_command(t.mw, QStringLiteral("nonsense"));
    EXPECT_TRUE(t.dialogs->calls.empty());
    const std::vector<EditingCommandSpec> table = {{"select", "Выбор объекта", "Select object", "選擇對象", {}}};
    t.mw.project().project_folder.clear(); // the notice needs no project
    t.mw.language = QStringLiteral("English");
    // The table is passed in, since no row of the real one lacks a runner and the notice could not
    // be reached through it.
    run_cad_edit_command_in(t.mw, QStringLiteral("select"), table);
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].kind, QStringLiteral("information"));
    EXPECT_EQ(t.dialogs->calls[0].title, QStringLiteral("Select object"));
    EXPECT_EQ(t.dialogs->calls[0].text, QStringLiteral("This command will be implemented separately in the next step."));
    // A command that only showed the notice must not become the one that Repeat runs.
    EXPECT_TRUE(t.mw.last_command_name.isEmpty());

    t.mw.language = QStringLiteral("Русский");
    t.mw.project().project_folder = t.dir.path();
    // Every row of the real table has its runner now: Copy and Mirror check for objects.
    t.mw.menu_cad_edit_copy();
    t.mw.menu_cad_edit_mirror();
    ASSERT_EQ(t.dialogs->calls.size(), 3u);
    EXPECT_EQ(t.dialogs->calls[1].title, QStringLiteral("Нет объектов"));
    EXPECT_EQ(t.dialogs->calls[1].text, QStringLiteral("Нет графических объектов для копирования."));
    EXPECT_EQ(t.dialogs->calls[2].text, QStringLiteral("Нет графических объектов для зеркалирования."));
    // Fourteen matches the number of menu items listed in the menu test above; a new row means
    // updating both.
    ASSERT_EQ(EDITING_COMMAND_SPECS().size(), 14u);
    for (const EditingCommandSpec& spec : EDITING_COMMAND_SPECS())
        EXPECT_TRUE(spec.runner) << spec.key.toStdString();
}

// The checks run in order: the project first, then the presence of objects. The first call fails
// both conditions but reports just the missing project.
TEST(EditingRegistry, SelectNeedsAProjectAndSomethingToSelect)
{
    Window t;
    t.mw.project().project_folder.clear();
    t.mw.menu_cad_edit_select();
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].title, QStringLiteral("Проект не открыт"));

    t.mw.project().project_folder = t.dir.path();
    t.mw.menu_cad_edit_select();
    ASSERT_EQ(t.dialogs->calls.size(), 2u);
    EXPECT_EQ(t.dialogs->calls[1].title, QStringLiteral("Нет объектов"));
    EXPECT_EQ(t.dialogs->calls[1].text, QStringLiteral("Нет графических объектов для выбора."));
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_select));

    t.frame();
    // Starting Select must clear an earlier selection, so one is planted here.
    t.w->selection().selected_scene_object_keys = {scene_key("point", {QStringLiteral("A")})};
    t.mw.menu_cad_edit_select();
    EXPECT_TRUE(t.w->tools().is(ToolId::edit_select));
    EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
    EXPECT_EQ(t.mw.last_command_name, QStringLiteral("Выбор объекта"));
    // The selection is empty by now, so Delete starts picking instead of deleting at once.
    t.mw.menu_cad_edit_delete(); // the mode reset ends Select mode
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_select));
    EXPECT_TRUE(t.w->tools().is(ToolId::edit_delete));
}

// Starting one mode ends the previous one, and the last command's name outlives its mode so that
// Repeat can run it later.
TEST(EditingRegistry, BuiltRowsStartTheirModeAndRepeatRunsTheChainAgain)
{
    Window t;
    t.frame();
    t.mw.menu_cad_edit_trim();
    EXPECT_TRUE(t.w->tools().is(ToolId::edit_trim));
    EXPECT_EQ(t.mw.last_command_name, QStringLiteral("Обрезать до линии"));
    t.mw.menu_cad_edit_delete();
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_trim));
    EXPECT_TRUE(t.w->tools().is(ToolId::edit_delete));
    t.w->_deactivate_all_modes();
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_delete));
    // Repeat goes through the registry row again, checks included.
    t.mw.project().project_folder.clear();
    // The last command is Delete. With the folder cleared it has to stop at the project check,
    // which shows that Repeat does not restart the mode directly.
    t.mw.invoke_repeat_last_command();
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_delete));
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].title, QStringLiteral("Проект не открыт"));
}

TEST(EditModes, EscLeavesSelectModeWithAnEmptySelection)
{
    Window t;
    t.frame();
    // Starts the mode directly, past the registry and its checks.
    start_edit_select_mode(*t.w);
    EXPECT_TRUE(t.w->tools().is(ToolId::edit_select));
    t.w->selection().selected_scene_object_keys = {scene_key("point", {QStringLiteral("A")})};
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers to the widget synchronously and does not take ownership, so an event on
    // the stack is fine and the checks can follow immediately.
    QApplication::sendEvent(t.w, &esc);
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_select));
    EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
    EXPECT_TRUE(t.status().isEmpty());
}

} // namespace
