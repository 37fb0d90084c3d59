// Editing > Rotate and Editing > Scale through the real main window and canvas
// (offscreen): snapped base and target picks, the typed k of the command strip, one undo
// entry per commit, the angles and sizes that follow the transform, point labels that
// turn once with their point, and the TIN kept current.
#include "common/project_window.h"
#include "surface/main_window_surface_host.h"
#include "transform/transform_tools.h"
#include "geometry/geos_raii.h"
#include "model/element_keys.h"
#include "project/project_operations.h"
#include "app/editing_registry_gui.h"
#include "selection/point_label_layout.h"
#include "selection/scene_object_key.h"
#include "surface/contour_generation.h"
#include "transform/rotate_scale_commands_gui.h"
#include "transform/transform_snap_gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>

#include <cmath>
#include <functional>

namespace ek = element_keys;

namespace {

// Both events go straight to the widget with sendEvent, so focus does not matter and the handlers
// have finished when the function returns. The events carry no text: they can trigger a key such
// as Return but cannot type a character, which is why the tests fill fields with setText.
void press_key(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// The key must be present, because the result of find is dereferenced as it is. Where a test
// expects a key to be absent it asks data.contains instead.
double num(const DrawElementPtr& e, const QString& k) { return e->data.find(k)->to_double(); }
// Reads a value stored as a pair, first as x (east) and second as y (north). Like num, it needs
// the key to be present.
QPointF pair(const DrawElementPtr& e, const QString& k)
{
    const DataValue* v = e->data.find(k);
    return QPointF(v->first().to_double(), v->second().to_double());
}

// A project window set up so that the expected texts and numbers hold: the prompts and status
// messages are compared in English, and the default sizes of texts, labels and marks are those of
// 1:1000. A test that needs another scale sets it after construction.
struct Site : ProjectWindow {
    Site()
    {
        mw.language = QStringLiteral("English");
        mw.project().survey_scale = QStringLiteral("1000");
    }
    // Puts the element straight into the project and not through a command, so it leaves no undo
    // entry.
    DrawElementPtr add(const QString& type, DataMap data)
    {
        auto e = std::make_shared<DrawElement>(type, std::move(data));
        mw.project().draw_elements.push_back(e);
        // The list was changed behind the scene's back, so its cache of selectable objects has to
        // be dropped by hand; otherwise it could still describe the drawing without the new
        // element.
        w->scene()._invalidate_selectable_scene_cache();
        return e;
    }
    SceneObjectKey key(const DrawElementPtr& e) const { return scene_key("draw", {qint64(e->uid)}); }
    // The offset is in screen pixels and is added after the world point is mapped, so (3, -2)
    // means 3 px right and 2 px up at any zoom. Tests use it to click near a point and show that
    // the pick snaps.
    void click(QPointF world, QPointF off = QPointF(0, 0), Qt::MouseButton b = Qt::LeftButton)
    {
        canvas_press_release(w, b, (screen(world) + off).toPoint());
    }
    void hover(QPointF world, QPointF off = QPointF(0, 0)) { canvas_move(w, (screen(world) + off).toPoint()); }
    // The scene state is built anew on each call, so the result follows the view as it is now and
    // not as it was at an earlier click.
    QPointF screen(QPointF world) const { return w->_build_scene_state().to_screen_coords(world.x(), world.y()); }
    QString prompt() const { return mw._edit_command_prompt ? mw._edit_command_prompt->text() : QString(); }
    // Returns null while there is no command strip or the strip has no such field; callers that go
    // on to use the field rely on it being there.
    QLineEdit* k_field() const
    {
        return mw._edit_command_strip ? mw._edit_command_strip->findChild<QLineEdit*>(QStringLiteral("edit_scale_k"))
                                      : nullptr;
    }
    // A tool with no stage set gives an empty string, so a comparison with a stage name simply
    // fails instead of reading an empty optional.
    QString stage() const { return w->tools().get<TransformTool>().edit_move_stage.value_or(QString()); }
    // Runs the command through the main window, the way the tools do it, so that undo_last_action
    // and redo_last_action can act on it afterwards.
    bool run(std::unique_ptr<Command> c) { return mw.execute_command(std::move(c)); }
};

// Walks one whole rotation through the menu action, then a zero turn, an undo and the right
// button. A quarter turn about the origin takes (x, y) to (-y, x): the point goes from (10, 0) to
// (0, 10) and the text from (4, -6) to (6, 4).
TEST(RotateWindow, TargetNorthOfTheBaseTurnsPointAndTextByNinety)
{
    Site s;
    PointPtr p = make_point("P", 0, 10, 3);
    // make_point takes north before east, while QPointF lists east first: "T" lies at (0, 5), "E"
    // at (5, 0) and "P" at (10, 0).
    s.mw.project().points.assign({make_point("B", 0, 0, 0), make_point("T", 5, 0, 0), make_point("E", 0, 5, 0), p,
                        make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0)});
    const DrawElementPtr text =
        s.add(ek::type_text, {{ek::position, DataValue::pair(4, -6)}, {ek::text, DataValue(QStringLiteral("Дом"))},
                              {ek::rotation, DataValue(0.0)}});
    s.w->selection().selected_scene_object_keys = {scene_key("point", {QStringLiteral("P")}), s.key(text)};
    const std::size_t entries = s.mw.project().undo_stack.size();
    ASSERT_TRUE(s.mw.edit_rotate_action && s.mw.edit_rotate_action->isEnabled());
    s.mw.edit_rotate_action->trigger(); // the Editing menu's item, which the toolbar shares
    ASSERT_TRUE(s.w->tools().is(ToolId::edit_rotate));
    EXPECT_EQ(s.prompt(), QStringLiteral("Specify base point"));
    s.click(QPointF(0, 0), QPointF(3, -2)); // snaps to "B"
    ASSERT_EQ(s.stage(), QStringLiteral("target_point"));
    // Exact equality is meant here: the base has to be the coordinates of "B" itself, not the
    // world position of a cursor that was a few pixels off.
    EXPECT_EQ(*s.w->tools().get<TransformTool>().edit_move_base_world, QPointF(0, 0));
    s.hover(QPointF(0, 5), QPointF(-2, 2)); // snaps to "T"
    // The angle is counted from due east, counterclockwise on the plan, so a target due north of
    // the base reads 90. The prompt already shows it on hover, before the click commits.
    EXPECT_EQ(s.prompt(), QStringLiteral("Rotate. Angle: 90.0°"));
    s.click(QPointF(0, 5), QPointF(-2, 2));

    EXPECT_NEAR(p->east, 0.0, 1e-9);
    EXPECT_NEAR(p->north, 10.0, 1e-9);
    // The plan turn of +90 is subtracted, 0 - 90 = -90, because a text's stored rotation grows
    // clockwise.
    EXPECT_DOUBLE_EQ(num(text, ek::rotation), -90.0);
    EXPECT_NEAR(pair(text, ek::position).x(), 6.0, 1e-9);
    EXPECT_NEAR(pair(text, ek::position).y(), 4.0, 1e-9);
    EXPECT_EQ(s.status(), QStringLiteral("Objects rotated: 2, angle: 90.0°"));
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries + 1);
    // After a commit the tool stays active and waits for a new base, and the selection is kept, so
    // the same objects can be turned again without selecting them anew.
    EXPECT_EQ(s.stage(), QStringLiteral("base_point"));
    EXPECT_EQ(s.w->selection().selected_scene_object_keys.size(), 2u);

    // A target due east: no command, the stage back at the base point.
    s.click(QPointF(0, 0));
    // The direction from (0, 0) to "E" is the zero direction, so the angle is 0. The entry count
    // and the point's north of 10 must both stay as the first rotation left them.
    s.click(QPointF(5, 0), QPointF(2, 1)); // snaps to "E"
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries + 1);
    EXPECT_EQ(s.stage(), QStringLiteral("base_point"));
    EXPECT_NEAR(p->north, 10.0, 1e-9);

    // The zero turn recorded nothing, so this one undo reaches back to the 90 degree turn and
    // restores both the point and the text.
    s.mw.undo_last_action();
    EXPECT_NEAR(p->east, 10.0, 1e-12);
    EXPECT_NEAR(p->north, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(num(text, ek::rotation), 0.0);
    // The right button ends Rotate with nothing selected.
    s.click(QPointF(0, 0), QPointF(0, 0), Qt::RightButton);
    EXPECT_FALSE(s.w->tools().is(ToolId::edit_rotate));
    EXPECT_TRUE(s.w->selection().selected_scene_object_keys.empty());
}

// Point (10, 0) and its label (no offset, no size, 1:1000) turned by 90 about the origin,
// the keys in either order: the label goes once, with its point.
TEST(RotateCommand, PointAndItsLabelTurnTogetherOnce)
{
    // Both orders are tried because the point and its label affect each other: if the label were
    // turned by itself and then carried along by its point as well, the result would depend on
    // which key came first.
    for (bool label_first : {false, true}) {
        Site s;
        PointPtr p = make_point("P", 0, 10, 3);
        s.mw.project().points.assign({p, make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0)});
        // The label key names one part, "name", but the offset is stored under the point's name
        // and the rotation under a key without a part. Turning one part therefore turns the label
        // as a whole.
        std::vector<SceneObjectKey> keys = {scene_key("point", {QStringLiteral("P")}),
                                            scene_key("point_label", {QStringLiteral("P"), QStringLiteral("name")})};
        if (label_first)
            std::swap(keys[0], keys[1]);
        ASSERT_TRUE(s.run(std::make_unique<RotateSceneObjectsCommand>(&surface_host(s.mw), keys, QPointF(0, 0), 90.0)));
        // The label's anchor starts at (10.96, 0.48) and turns to (-0.48, 10.96). Its point is now
        // at (0, 10), where an unshifted anchor would be at (0.96, 10.48), so the stored offset is
        // the difference, (-1.44, 0.48).
        const QPointF off = s.w->project()._point_label_offsets_world.value(QStringLiteral("P"));
        EXPECT_NEAR(off.x(), -1.44, 1e-9) << label_first;
        EXPECT_NEAR(off.y(), 0.48, 1e-9) << label_first;
        const DataMap* o = s.w->project().scene_object_style_overrides.find(scene_key("point_label", {QStringLiteral("P")}));
        ASSERT_NE(o, nullptr);
        EXPECT_DOUBLE_EQ(o->find(QStringLiteral("rotation_deg"))->to_double(), -90.0);
        // The anchor is worked out from the point's new position and the stored offset together.
        // This is the check that the two add up to one turn and not two.
        const QPointF a = s.w->scene()._point_label_anchor_world(QStringLiteral("P"), QPointF(p->east, p->north), 1.6);
        EXPECT_NEAR(a.x(), -0.48, 1e-9);
        EXPECT_NEAR(a.y(), 10.96, 1e-9);

        s.mw.undo_last_action();
        // Undo has to remove the entries, not set them to zero, because the label had neither an
        // offset nor an override before the command.
        EXPECT_FALSE(s.w->project()._point_label_offsets_world.contains(QStringLiteral("P")));
        EXPECT_FALSE(s.w->project().scene_object_style_overrides.contains(scene_key("point_label", {QStringLiteral("P")})));
        s.mw.redo_last_action();
        EXPECT_NEAR(s.w->project()._point_label_offsets_world.value(QStringLiteral("P")).x(), -1.44, 1e-9);
        EXPECT_NEAR(p->north, 10.0, 1e-9);
    }
}

// A point at (10, 0) and its label (no offset) under each transform, with the point and
// without it: the drawn anchor lands on the transformed anchor, once.
TEST(TransformCommand, LabelAnchorFollowsTheTransformOnce)
{
    // One transform with its expected result. Move and scale come in pairs that differ only in
    // with_point and share the same expected anchor: it must not matter whether the label is
    // carried by its own key alone or together with its point.
    struct Case {
        const char* what;
        // True adds the point's key after the label's, so that the label could be reached twice:
        // by its own key and through its point.
        bool with_point;
        // The survey scale's denominator, which sets the label height and anchor before the
        // transform. At 1:500, scaling by 2 about the origin takes the anchor (10.48, 0.24) to
        // (20.96, 0.48) and the height 0.8 to 1.6.
        const char* scale;
        QPointF anchor; // drawn anchor after the command
        double h;       // label height after it
    };
    // 1:1000: h 1.6, anchor (10.96, 0.48); 1:500: h 0.8, anchor (10.48, 0.24).
    for (const Case c : {Case{"move", true, "1000", {11.96, 2.48}, 1.6}, Case{"move", false, "1000", {11.96, 2.48}, 1.6},
                         Case{"scale", false, "500", {20.96, 0.48}, 1.6}, Case{"scale", true, "500", {20.96, 0.48}, 1.6},
                         Case{"rotate", false, "1000", {-0.48, 10.96}, 1.6}}) {
        Site s;
        s.mw.project().survey_scale = QString::fromLatin1(c.scale);
        PointPtr p = make_point("P", 0, 10, 3);
        s.mw.project().points.assign({p, make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0)});
        std::vector<SceneObjectKey> keys = {scene_key("point_label", {QStringLiteral("P"), QStringLiteral("height")})};
        if (c.with_point)
            keys.push_back(scene_key("point", {QStringLiteral("P")}));
        // Copied into a std::string so that the comparisons below look at the text; on the plain
        // const char* they would compare addresses.
        const std::string what = c.what;
        std::unique_ptr<Command> cmd;
        if (what == "move")
            cmd = std::make_unique<MoveSceneObjectsCommand>(&surface_host(s.mw), keys, QPointF(1, 2));
        else if (what == "scale")
            cmd = std::make_unique<ScaleSceneObjectsCommand>(&surface_host(s.mw), keys, QPointF(0, 0), 2.0);
        else
            cmd = std::make_unique<RotateSceneObjectsCommand>(&surface_host(s.mw), keys, QPointF(0, 0), 90.0);
        ASSERT_TRUE(s.run(std::move(cmd))) << what;
        const double h = point_label_height_for(s.w->project().scene_object_style_overrides, QStringLiteral("P"), 1.6);
        EXPECT_DOUBLE_EQ(h, c.h) << what;
        // Uses the point's current coordinates, which have changed only when its key was in the
        // list. Without it, the stored offset alone has to bring the anchor to the expected place.
        const QPointF a = s.w->scene()._point_label_anchor_world(QStringLiteral("P"), QPointF(p->east, p->north), h);
        EXPECT_NEAR(a.x(), c.anchor.x(), 1e-9) << what << c.with_point;
        EXPECT_NEAR(a.y(), c.anchor.y(), 1e-9) << what << c.with_point;
    }
}

// The angle senses: texts and marks clockwise on screen, arcs and signs on the plan.
TEST(RotateCommand, AnglesTurnInTheirOwnSense)
{
    // All objects are turned by 350 rather than by a small angle, so that the expected values also
    // show that results are not wrapped into the range from 0 to 360.
    Site s;
    s.mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0)});
    const DrawElementPtr arc = s.add(ek::type_arc, {{ek::center, DataValue::pair(5, 0)}, {ek::radius, DataValue(2.0)},
                                                   {ek::start_angle, DataValue(0.0)}, {ek::end_angle, DataValue(90.0)}});
    // This text has no rotation stored at all. It has to count as 0, which gives 0 - 350 = -350
    // below.
    const DrawElementPtr bare = s.add(ek::type_text, {{ek::position, DataValue::pair(1, 1)},
                                                      {ek::text, DataValue(QStringLiteral("a"))}});
    const DrawElementPtr leader = s.add(ek::type_coord_leader, {{ek::point, DataValue::pair(2, 2)},
                                                               {ek::text_position, DataValue::pair(6, 4)},
                                                               {ek::rotation, DataValue(10.0)}});
    // The 10.0 is the sign's rotation and the 1.0 its block scale. The command gets two keys for
    // this one sign, the whole and its "block".
    s.mw.project().geodetic_symbols.push_back(PointSignPlacement{QString(), QString(), QString(), 3, 3, 0, 10.0, 1.0});
    ASSERT_TRUE(s.run(std::make_unique<RotateSceneObjectsCommand>(
        &surface_host(s.mw),
        std::vector<SceneObjectKey>{s.key(arc), s.key(bare), s.key(leader), scene_key("geodetic", {qint64(0)}),
                                    scene_key("geodetic", {qint64(0), QStringLiteral("block")})},
        QPointF(0, 0), 350.0)));
    EXPECT_DOUBLE_EQ(num(arc, ek::start_angle), 350.0);
    // The end angle becomes 90 + 350 = 440 and is not reduced to 80. Start and end keep their
    // difference of 90, so the arc still sweeps the same quarter.
    EXPECT_DOUBLE_EQ(num(arc, ek::end_angle), 440.0);
    EXPECT_DOUBLE_EQ(num(arc, ek::radius), 2.0);
    EXPECT_DOUBLE_EQ(num(bare, ek::rotation), -350.0);
    // The leader turns in the sense of a text: 10 - 350 = -340.
    EXPECT_DOUBLE_EQ(num(leader, ek::rotation), -340.0);
    // The leader's derived underline and text anchors are stored, turned.
    EXPECT_TRUE(leader->data.contains(ek::north_text_pos));
    EXPECT_TRUE(leader->data.contains(ek::underline_start_pos));
    // 10 + 350 = 360. Had both keys turned the sign, the value would be 710; a missing rotation
    // would read as 0, so it cannot pass either.
    EXPECT_DOUBLE_EQ(s.mw.project().geodetic_symbols[0].rotation_deg.value_or(0), 360.0); // once, not twice
}

// One text of a leader turned: it takes its own angle, the other keeps the one it had.
TEST(RotateCommand, OneLeaderTextTurnsAloneAndPinsTheOther)
{
    Site s;
    const DrawElementPtr leader = s.add(ek::type_coord_leader, {{ek::point, DataValue::pair(2, 2)},
                                                               {ek::text_position, DataValue::pair(6, 4)},
                                                               {ek::rotation, DataValue(10.0)}});
    // The mark is addressed below through its "triangle" part only, yet it has a single rotation
    // value, which that part shares with the text.
    const DrawElementPtr floor = s.add(ek::type_floor_height_mark, {{ek::position, DataValue::pair(1, 1)},
                                                                    {ek::text, DataValue(QStringLiteral("+3.20"))},
                                                                    {ek::rotation, DataValue(5.0)}});
    ASSERT_TRUE(s.run(std::make_unique<RotateSceneObjectsCommand>(
        &surface_host(s.mw),
        std::vector<SceneObjectKey>{scene_key("draw", {qint64(leader->uid), QStringLiteral("north_text")}),
                                    scene_key("draw", {qint64(floor->uid), QStringLiteral("triangle")})},
        QPointF(0, 0), 30.0)));
    // Both texts showed the shared 10 before the turn. The turned one gets 10 - 30 = -20 of its
    // own, and the other gets the old 10 written as its own value, while the shared rotation stays
    // as it was.
    EXPECT_DOUBLE_EQ(num(leader, ek::east_text_rotation), 10.0);
    EXPECT_DOUBLE_EQ(num(leader, ek::north_text_rotation), -20.0);
    EXPECT_DOUBLE_EQ(num(leader, ek::rotation), 10.0);
    EXPECT_TRUE(leader->data.contains(ek::north_text_pos));
    // Only the text that was turned gets a stored position. The other one's position is still
    // derived, so no key for it may appear.
    EXPECT_FALSE(leader->data.contains(ek::east_text_pos));
    // The mark's one rotation turns its triangle and its text together.
    EXPECT_DOUBLE_EQ(num(floor, ek::rotation), -25.0);
}

// A survey point of the TIN turned about a place inside its triangles: the triangles
// follow it and the contours are patched, in the one undo entry.
TEST(RotateCommand, TinVertexTurnedKeepsTrianglesAndContoursCurrent)
{
    Site s;
    // North comes before east, so the corners are (-10, 0), (-10, 20), (10, 20) and (10, 0), all
    // at height 0, with the peak at (0, 10) and height 10.
    PointPtr a = make_point("A", 0, -10, 0), b = make_point("B", 20, -10, 0), c = make_point("C", 20, 10, 0),
             d = make_point("D", 0, 10, 0), peak = make_point("7", 10, 0, 10);
    s.mw.project().points.assign({a, b, c, d, peak});
    // The boundary holds the four corners only. The peak is an inner vertex, so turning it leaves
    // the boundary alone and can keep the same four triangles.
    s.w->project().completed_contours = std::vector<std::vector<PointPtr>>{{a, b, c, d}};
    std::vector<TinTriangle> tin;
    for (const auto& [p, q] : std::vector<std::pair<PointPtr, PointPtr>>{{a, b}, {b, c}, {c, d}, {d, a}})
        tin.push_back(TinTriangle{{p, q, peak}});
    // The contours have to be made before the next line, which moves the triangles into the
    // project and leaves the local list no longer usable.
    s.mw.project().elevation_contours = generate_elevation_contours(tin, 1.0);
    s.mw.project().tin_triangles = std::move(tin);
    const std::size_t entries = s.mw.project().undo_stack.size();
    // About (0, 9) by 90: the peak goes from (0, 10) to (-1, 9).
    ASSERT_TRUE(s.run(std::make_unique<RotateSceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("point", {QStringLiteral("7")})}, QPointF(0, 9), 90.0)));
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries + 1);
    EXPECT_NEAR(peak->east, -1.0, 1e-9);
    EXPECT_NEAR(peak->north, 9.0, 1e-9);
    // An assertion that stops the test: the contour checks below assume one triangle for each side
    // of the square, all meeting at the peak.
    ASSERT_EQ(s.mw.project().tin_triangles.size(), 4u);
    // Level 5 runs through the midpoints of the peak and the corners.
    const auto level5 = [&] {
        // Levels are matched with a tolerance, since elevations are floating point. If level 5 is
        // missing, the result is an empty list and every has_vertex query answers false.
        for (const ElevationContour& l : s.mw.project().elevation_contours)
            if (std::abs(l.elevation - 5.0) < 1e-9)
                return l.polylines;
        return std::vector<Polyline2D>();
    };
    // Fetches level 5 anew on each call, so the same helper reads the patched contours after the
    // command and the restored ones after undo.
    const auto has_vertex = [&](QPointF want) {
        for (const Polyline2D& pl : level5())
            for (const QPointF& v : pl)
                if (std::hypot(v.x() - want.x(), v.y() - want.y()) < 1e-6)
                    return true;
        return false;
    };
    // The corners are at height 0 and the peak at 10, so height 5 lies halfway along each edge
    // between them. For the corner (-10, 0) and the peak at (-1, 9) that is (-5.5, 4.5).
    for (const QPointF& corner : {QPointF(-10, 0), QPointF(-10, 20), QPointF(10, 20), QPointF(10, 0)})
        EXPECT_TRUE(has_vertex((corner + QPointF(-1, 9)) / 2.0)) << corner.x() << " " << corner.y();
    // After undo the midpoints are taken to the old peak (0, 10) again: the corner (-10, 0) gives
    // (-5, 5).
    s.mw.undo_last_action();
    EXPECT_NEAR(peak->east, 0.0, 1e-12);
    EXPECT_NEAR(peak->north, 10.0, 1e-12);
    for (const QPointF& corner : {QPointF(-10, 0), QPointF(-10, 20), QPointF(10, 20), QPointF(10, 0)})
        EXPECT_TRUE(has_vertex((corner + QPointF(0, 10)) / 2.0));
}

// A boundary corner of a 5 x 5 survey grid (40 x 40 m at survey coordinates) moved
// outward by Move, Rotate or Scale: the boundary's TIN is built again, so that it covers
// exactly what the moved boundary encloses (GEOS areas); undo gives the TIN back as it
// was, redo the rebuilt one.
TEST(TransformCommand, MovedBoundaryCornerKeepsTheTinOnItsBoundary)
{
    // An origin the size of real survey coordinates. The commands work on the full values, while
    // the area checks subtract it first, because products of such large numbers would eat into the
    // precision the 1e-6 limits need.
    constexpr double E0 = 412000.0, N0 = 6172000.0;
    struct Case {
        const char* name;
        // A factory rather than a finished command, because each case opens its own window and the
        // command has to be bound to that window's surface host.
        std::function<std::unique_ptr<Command>(MainWindow*, std::vector<SceneObjectKey>)> make;
        QPointF corner_after; // relative to (E0, N0)
    };
    const std::vector<Case> cases{
        {"move",
         [](MainWindow* w, std::vector<SceneObjectKey> k) {
             // (40, 40) + (5, 5) = (45, 45). The three cases are chosen so that the corner ends at
             // the same place and one expected area serves them all.
             return std::make_unique<MoveSceneObjectsCommand>(&surface_host(*w), std::move(k), QPointF(5, 5));
         },
         {45, 45}},
        {"rotate",
         [](MainWindow* w, std::vector<SceneObjectKey> k) {
             // The corner lies 5 m west of the centre (45, 40). A clockwise quarter turn takes
             // west to north, so it ends 5 m north of the centre, at (45, 45).
             return std::make_unique<RotateSceneObjectsCommand>(&surface_host(*w), std::move(k), QPointF(E0 + 45, N0 + 40), -90.0);
         },
         {45, 45}},
        {"scale",
         [](MainWindow* w, std::vector<SceneObjectKey> k) {
             // Scaling from the grid's south-west corner: 40 * 1.125 = 45 on both axes.
             return std::make_unique<ScaleSceneObjectsCommand>(&surface_host(*w), std::move(k), QPointF(E0, N0), 1.125);
         },
         {45, 45}},
    };
    // Lists the triangles by their point handles. Comparing two such lists tells whether the same
    // points form the same triangles in the same order; coordinates play no part and are checked
    // separately.
    const auto corners = [](const ModelList<TinTriangle>& tin) {
        std::vector<std::vector<PointPtr>> out;
        for (const TinTriangle& t : tin)
            out.push_back({t[0], t[1], t[2]});
        return out;
    };
    const auto en = [](const PointPtr& p) { return QPointF(p->east, p->north); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site s;
        std::vector<PointPtr> pts, ring;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                pts.push_back(make_point(QStringLiteral("r%1_%2").arg(i).arg(j), N0 + 10.0 * j, E0 + 10.0 * i,
                                         100.0 + 0.37 * i + 0.21 * j + 0.05 * ((i * j) % 3)));
        // The first index counts steps to the east and the second steps to the north, matching the
        // order in which the loops above filled the list.
        const auto at = [&](int i, int j) { return pts[static_cast<std::size_t>(i * 5 + j)]; };
        // The ring runs counterclockwise from the south-west corner: south side, east side, north
        // side, west side. The later loops start and stop one step in, so each of the 16 boundary
        // points appears once and the first is not repeated at the end.
        for (int i = 0; i < 5; ++i)
            ring.push_back(at(i, 0));
        for (int j = 1; j < 5; ++j)
            ring.push_back(at(4, j));
        for (int i = 3; i >= 0; --i)
            ring.push_back(at(i, 4));
        for (int j = 3; j >= 1; --j)
            ring.push_back(at(0, j));
        s.mw.project().points.assign(pts);
        s.w->project().completed_contours = std::vector<std::vector<PointPtr>>{ring};
        // Points and boundary have to be in the project by now, because the TIN is built from
        // them. The undo count is taken after this step, so whatever the build records does not
        // count towards the transform's single entry.
        ASSERT_TRUE(s.mw.menu_surface_build_tin(false, {}, false));
        const auto tin_before = corners(s.mw.project().tin_triangles);
        const PointPtr corner = at(4, 4);
        const std::size_t entries = s.mw.project().undo_stack.size();
        ASSERT_TRUE(s.run(c.make(&s.mw, {scene_key("point", {corner->name})})));
        EXPECT_EQ(s.mw.project().undo_stack.size(), entries + 1);
        ASSERT_NEAR(corner->east, E0 + c.corner_after.x(), 1e-9);
        ASSERT_NEAR(corner->north, N0 + c.corner_after.y(), 1e-9);

        // The ring shares its points with the project, so this outline already includes the moved
        // corner.
        std::vector<QPointF> outline;
        for (const PointPtr& p : ring)
            outline.push_back(en(p) - QPointF(E0, N0));
        geos::Geom boundary = geos::polygon(outline);
        std::vector<geos::Geom> tris;
        // These are borrowed pointers into the geometries owned by tris, which therefore has to
        // stay alive until the union has been made.
        std::vector<const GEOSGeometry*> raw;
        double sum = 0.0;
        for (const TinTriangle& t : s.mw.project().tin_triangles) {
            tris.push_back(geos::polygon({en(t[0]) - QPointF(E0, N0), en(t[1]) - QPointF(E0, N0),
                                          en(t[2]) - QPointF(E0, N0)}));
            raw.push_back(tris.back().get());
            sum += geos::area(tris.back().get());
        }
        geos::Geom covered = geos::unary_union(raw);
        geos::Geom inside = geos::intersection(covered.get(), boundary.get());
        const double want = geos::area(boundary.get());
        // The square is 40 * 40 = 1600. Pulling its corner out by (5, 5) adds two triangles, each
        // with a base of 10 and a height of 5, so 25 + 25 = 50 more.
        EXPECT_NEAR(want, 1650.0, 1e-6);
        // The sum alone could hide an overlap that makes up for a gap. Together with the next
        // check it cannot: the triangles cover the whole boundary, and their areas add up to no
        // more than that.
        EXPECT_NEAR(sum, want, 1e-6);
        EXPECT_NEAR(geos::area(inside.get()), want, 1e-6);
        // Kept before the undo, so that redo can be held against the very triangles the command
        // produced.
        const auto tin_after = corners(s.mw.project().tin_triangles);

        s.mw.undo_last_action();
        EXPECT_EQ(en(corner), QPointF(E0 + 40, N0 + 40));
        EXPECT_EQ(corners(s.mw.project().tin_triangles), tin_before);
        s.mw.redo_last_action();
        EXPECT_EQ(corners(s.mw.project().tin_triangles), tin_after);
    }
}

// Base snapped to (10, 10), k typed as "2" and Return: the scaling runs at once.
TEST(ScaleWindow, TypedKAndReturnScaleAtOnce)
{
    Site s;
    // "P" lies at (12, 10), 2 m east of the base "B" at (10, 10), so k = 2 puts it at (14, 10).
    PointPtr p = make_point("P", 10, 12, 3);
    s.mw.project().points.assign({make_point("B", 10, 10, 0), p, make_point("SW", -20, -20, 0), make_point("NE", 30, 30, 0)});
    const DrawElementPtr circle =
        s.add(ek::type_circle, {{ek::center, DataValue::pair(10, 14)}, {ek::radius, DataValue(1.5)},
                                {ek::line_width_mm, DataValue(0.35)}});
    const DrawElementPtr text =
        s.add(ek::type_text, {{ek::position, DataValue::pair(6, 8)}, {ek::text, DataValue(QStringLiteral("a"))}});
    s.w->selection().selected_scene_object_keys = {scene_key("point", {QStringLiteral("P")}), s.key(circle), s.key(text)};
    const std::size_t entries = s.mw.project().undo_stack.size();
    ASSERT_TRUE(s.mw.edit_scale_action && s.mw.edit_scale_action->isEnabled());
    s.mw.edit_scale_action->trigger();
    ASSERT_TRUE(s.w->tools().is(ToolId::edit_scale));
    EXPECT_EQ(s.prompt(), QStringLiteral("Specify the scale base point."));
    s.click(QPointF(10, 10), QPointF(2, 3));
    ASSERT_EQ(s.stage(), QStringLiteral("target_point"));
    QLineEdit* field = s.k_field();
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isHidden());
    EXPECT_EQ(field->text(), QStringLiteral("1.0"));

    // Refused values change nothing and leave the stage as it is.
    for (const char* bad : {"0", "-1", "1000001", "abc"}) {
        field->setText(QString::fromLatin1(bad));
        press_key(field, Qt::Key_Return);
        EXPECT_EQ(s.mw.project().undo_stack.size(), entries) << bad;
        EXPECT_EQ(s.stage(), QStringLiteral("target_point")) << bad;
    }
    field->setText(QStringLiteral("2"));
    press_key(field, Qt::Key_Return);
    // The end of editing that follows finds the base stage and does nothing more.
    Q_EMIT field->editingFinished();

    // One entry, although both Return and the end of editing were delivered: the first has already
    // moved the stage back to the base point.
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries + 1);
    EXPECT_NEAR(p->east, 14.0, 1e-9);
    EXPECT_NEAR(p->north, 10.0, 1e-9);
    EXPECT_DOUBLE_EQ(num(circle, ek::radius), 3.0);
    // A line width is given in millimetres of the sheet, not metres on the ground, so it stays the
    // same while the radius doubles.
    EXPECT_DOUBLE_EQ(num(circle, ek::line_width_mm), 0.35);
    EXPECT_NEAR(pair(circle, ek::center).y(), 18.0, 1e-9);
    // The text had no size of its own. The command takes the size in effect, 2.0 at this scale,
    // and writes the doubled value to the element.
    EXPECT_DOUBLE_EQ(num(text, ek::font_size_m), 4.0);
    EXPECT_EQ(s.status(), QStringLiteral("Objects scaled: 3, k = 2")) << "k as typed";
    EXPECT_EQ(s.stage(), QStringLiteral("base_point"));
    EXPECT_TRUE(field->isHidden());
    EXPECT_EQ(s.w->selection().selected_scene_object_keys.size(), 3u);

    s.mw.undo_last_action();
    EXPECT_DOUBLE_EQ(num(circle, ek::radius), 1.5);
    // Undo has to take the written size away again, so that the text goes back to the default and
    // not to a fixed 2.0.
    EXPECT_FALSE(text->data.contains(ek::font_size_m));
    EXPECT_NEAR(p->east, 12.0, 1e-12);
}

// k follows the cursor's distance from the base; a typed k holds through small moves
// and gives way after one move of more than 3 px.
TEST(ScaleWindow, LiveFactorFollowsTheCursorAndTypedKGivesWayToAMove)
{
    Site s;
    s.mw.project().points.assign({make_point("SW", -40, -40, 0), make_point("NE", 40, 40, 0)});
    const DrawElementPtr circle = s.add(ek::type_circle, {{ek::center, DataValue::pair(-30, -30)},
                                                         {ek::radius, DataValue(1.0)}});
    s.w->selection().selected_scene_object_keys = {s.key(circle)};
    s.mw.menu_cad_edit_scale();
    const QPointF base(0.3, 0.3);
    s.click(base);
    // The base is read back rather than assumed, because the click was rounded to whole pixels.
    // The pixel distances below are exact only when measured from the real base.
    const QPointF b = *s.w->tools().get<TransformTool>().edit_move_base_world;
    const QPointF bs = s.screen(b);
    canvas_move(s.w, (bs + QPointF(40, 0)).toPoint());
    // The factor is the distance from the base divided by 40 px: 40 px gives 1.0, and 100 px gives
    // 2.5.
    EXPECT_DOUBLE_EQ(*s.w->tools().get<TransformTool>().edit_scale_factor_live, 1.0);
    canvas_move(s.w, (bs + QPointF(100, 0)).toPoint());
    EXPECT_NEAR(*s.w->tools().get<TransformTool>().edit_scale_factor_live, 2.5, 1e-9);
    EXPECT_EQ(s.k_field()->text(), QStringLiteral("2.5"));

    // A decimal comma is accepted as well as a point. Ending the edit without Return only makes
    // the typed value hold; it does not commit.
    s.k_field()->setText(QStringLiteral("1,25"));
    Q_EMIT s.k_field()->editingFinished();
    EXPECT_TRUE(s.w->tools().get<TransformTool>().edit_scale_manual_active);
    canvas_move(s.w, (bs + QPointF(102, 1)).toPoint());
    // Each of these moves is about 2.2 px, though together they are about 4.5 px from where the
    // cursor was when k was typed. The typed value still holds, so the 3 px limit applies to a
    // single move and not to the total.
    canvas_move(s.w, (bs + QPointF(104, 2)).toPoint());
    // Kept exactly: the field is not rewritten with one decimal while a typed k holds.
    EXPECT_DOUBLE_EQ(*s.w->tools().get<TransformTool>().edit_scale_factor_live, 1.25);
    EXPECT_EQ(s.k_field()->text(), QStringLiteral("1,25"));
    canvas_move(s.w, (bs + QPointF(110, 2)).toPoint());
    EXPECT_FALSE(s.w->tools().get<TransformTool>().edit_scale_manual_active);
    // The last move was 6 px and released the typed value. The factor is 1.0 here and not 110 / 40
    // = 2.75, so the 40 px reference no longer applies after a typed k.
    EXPECT_DOUBLE_EQ(*s.w->tools().get<TransformTool>().edit_scale_factor_live, 1.0);
    // The canvas's Enter commits the live k; k = 1 runs no command.
    const std::size_t entries = s.mw.project().undo_stack.size();
    press_key(s.w, Qt::Key_Return);
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries);
    EXPECT_EQ(s.stage(), QStringLiteral("base_point"));
}

// Sizes a scaling by 2 writes, 1:1000 (f = 1).
TEST(ScaleCommand, SizesFollowTheFactor)
{
    Site s;
    s.mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0)});
    const DrawElementPtr own = s.add(ek::type_text, {{ek::position, DataValue::pair(1, 1)},
                                                     {ek::text, DataValue(QStringLiteral("a"))}});
    // The size sits in the style override and not in the element, so the command has to double it
    // there: 2.5 becomes 5.0.
    s.w->project().scene_object_style_overrides.set(s.key(own), DataMap{{ek::font_size_m, DataValue(2.5)}});
    const DrawElementPtr slope = s.add(QStringLiteral("slope_mark"), {{ek::position, DataValue::pair(2, 2)},
                                                                      {ek::text, DataValue(QStringLiteral("1.2"))}});
    // This type keeps its size under font_size. The command has to scale that key and must not add
    // a font_size_m next to it.
    const DrawElementPtr station = s.add(ek::type_stationing_text, {{ek::position, DataValue::pair(3, 3)},
                                                                    {ek::text, DataValue(QStringLiteral("ПК1"))},
                                                                    {ek::font_size, DataValue(3.0)}});
    const DrawElementPtr water = s.add(ek::type_water_edge_mark, {{ek::position, DataValue::pair(4, 4)},
                                                                  {QStringLiteral("top_text"), DataValue(QStringLiteral("12.1"))}});
    // The last value is a block scale of 0.0, which has to count as 1: scaling by 2 gives 2.0 and
    // not 0. The rotation of 15 is not touched by scaling.
    s.mw.project().geodetic_symbols.push_back(PointSignPlacement{QString(), QString(), QString(), 3, 3, 0, 15.0, 0.0});
    const std::vector<SceneObjectKey> keys = {s.key(own), s.key(slope), s.key(station), s.key(water),
                                              scene_key("geodetic", {qint64(0)}),
                                              scene_key("dimension", {QStringLiteral("g")})};
    auto cmd = std::make_unique<ScaleSceneObjectsCommand>(&surface_host(s.mw), keys, QPointF(0, 0), 2.0);
    // The counter is shared with the command and has to be copied out here, because the next line
    // gives the command away.
    const std::shared_ptr<int> acted = cmd->moved_report;
    ASSERT_TRUE(s.run(std::move(cmd)));
    EXPECT_EQ(*acted, 5); // the dimension is not counted
    EXPECT_DOUBLE_EQ(s.w->project().scene_object_style_overrides.find(s.key(own))->find(ek::font_size_m)->to_double(), 5.0);
    // The slope mark stores neither size, so both are written from the values in effect: a radius
    // of 0.4 becomes 0.8 and a text size of 2.0 becomes 4.0. The water edge mark's circle goes
    // from 0.6 to 1.2 in the same way.
    EXPECT_DOUBLE_EQ(num(slope, ek::circle_radius), 0.8);
    EXPECT_DOUBLE_EQ(num(slope, ek::font_size_m), 4.0);
    EXPECT_DOUBLE_EQ(num(station, ek::font_size), 6.0);
    EXPECT_FALSE(station->data.contains(ek::font_size_m));
    EXPECT_DOUBLE_EQ(num(water, ek::water_edge_circle_radius_m), 1.2);
    EXPECT_DOUBLE_EQ(s.mw.project().geodetic_symbols[0].block_scale, 2.0);
    EXPECT_DOUBLE_EQ(s.mw.project().geodetic_symbols[0].rotation_deg.value_or(0), 15.0);

    s.mw.undo_last_action();
    EXPECT_DOUBLE_EQ(s.w->project().scene_object_style_overrides.find(s.key(own))->find(ek::font_size_m)->to_double(), 2.5);
    EXPECT_FALSE(slope->data.contains(ek::circle_radius));
    // Undo brings back the stored 0.0 itself, not the 1 that it stands for.
    EXPECT_DOUBLE_EQ(s.mw.project().geodetic_symbols[0].block_scale, 0.0);
}

// A coordinate leader with the shared size 3.0 scaled by 2: both texts 6.0, kept by the
// project file.
TEST(ScaleCommand, LeaderTextSizesSurviveSaveAndOpen)
{
    Site s;
    s.mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0)});
    const DrawElementPtr leader = s.add(ek::type_coord_leader, {{ek::point, DataValue::pair(2, 2)},
                                                               {ek::text_position, DataValue::pair(6, 4)},
                                                               {ek::font_size_m, DataValue(3.0)}});
    ASSERT_TRUE(s.run(std::make_unique<ScaleSceneObjectsCommand>(&surface_host(s.mw), std::vector<SceneObjectKey>{s.key(leader)},
                                                                 QPointF(0, 0), 2.0)));
    // The shared size is replaced by one override per text. If it stayed, the element would carry
    // an old 3.0 beside the new 6.0.
    EXPECT_FALSE(leader->data.contains(ek::font_size_m));
    // Takes the window as a parameter so that it can read both the saved project and the reopened
    // one. With no override it returns -1, which matches no real size.
    const auto size_of = [](const MainWindow& w, const DrawElementPtr& e, const char* part) {
        const DataMap* o = w.drawing_widget->project().scene_object_style_overrides.find(
            scene_key("draw", {qint64(e->uid), QString::fromLatin1(part)}));
        return o && o->find(ek::font_size_m) ? o->find(ek::font_size_m)->to_double() : -1.0;
    };
    EXPECT_DOUBLE_EQ(size_of(s.mw, leader, "north_text"), 6.0);
    EXPECT_DOUBLE_EQ(size_of(s.mw, leader, "east_text"), 6.0);

    ASSERT_TRUE(project::save_project(s.mw).written);
    MainWindow o;
    o.set_dialogs(std::make_unique<ScriptedDialogService>());
    ASSERT_TRUE(project::open_project_file(o, QDir(s.dir.path()).filePath(QStringLiteral("Участок.json"))));
    DrawElementPtr read;
    // The leader is found by its type, of which the project has only one, and its uid is then read
    // from the loaded element. The test thus does not depend on uids staying the same through the
    // file.
    for (const DrawElementPtr& e : o.project().draw_elements)
        if (e->element_type == ek::type_coord_leader)
            read = e;
    ASSERT_NE(read, nullptr);
    EXPECT_DOUBLE_EQ(size_of(o, read, "north_text"), 6.0);
    EXPECT_DOUBLE_EQ(size_of(o, read, "east_text"), 6.0);
}

// One text of a leader scaled: the shared size goes to both texts first.
TEST(ScaleCommand, OneLeaderTextTakesTheSharedSizeApart)
{
    Site s;
    const DrawElementPtr leader = s.add(ek::type_coord_leader, {{ek::point, DataValue::pair(2, 2)},
                                                               {ek::text_position, DataValue::pair(6, 4)},
                                                               {ek::font_size_m, DataValue(3.0)}});
    ASSERT_TRUE(s.run(std::make_unique<ScaleSceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("draw", {qint64(leader->uid), QStringLiteral("north_text")})},
        QPointF(0, 0), 2.0)));
    // Both overrides have to exist, since neither lookup is checked. That includes the text that
    // was not scaled, which is given the shared 3.0 as its own size.
    const auto size_of = [&](const char* part) {
        return s.w->project().scene_object_style_overrides.find(scene_key("draw", {qint64(leader->uid), QString::fromLatin1(part)}))
            ->find(ek::font_size_m)
            ->to_double();
    };
    EXPECT_DOUBLE_EQ(size_of("north_text"), 6.0);
    EXPECT_DOUBLE_EQ(size_of("east_text"), 3.0);
    EXPECT_FALSE(leader->data.contains(ek::font_size_m));
}

// Only keys that name nothing a transform changes: no command, no result message.
TEST(RotateWindow, DimensionAloneRecordsNothingAndReportsNothing)
{
    Site s;
    s.mw.project().points.assign({make_point("B", 0, 0, 0), make_point("T", 5, 0, 0), make_point("SW", -20, -20, 0),
                        make_point("NE", 20, 20, 0)});
    s.w->selection().selected_scene_object_keys = {scene_key("dimension", {QStringLiteral("g1")})};
    const std::size_t entries = s.mw.project().undo_stack.size();
    s.mw.menu_cad_edit_rotate();
    s.click(QPointF(0, 0));
    // The target is due north, a turn of 90, so the command is not skipped for a zero angle. It is
    // the selection, a dimension alone, that leaves nothing to do.
    s.click(QPointF(0, 5));
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries);
    EXPECT_FALSE(s.status().startsWith(QStringLiteral("Objects rotated")));
    EXPECT_EQ(s.stage(), QStringLiteral("base_point"));
}

// The previews in pixels: a text's anchor turns about the base and the text with it;
// sizes shrink no further than their visible limits.
TEST(TransformPreview, RotatedAndScaledShapes)
{
    SceneObject text;
    text.shape = QStringLiteral("text");
    text.anchor = QPointF(110, 100);
    text.font_px = 10;
    // Pixel coordinates grow downwards, so -90 here is a counterclockwise quarter turn as seen on
    // screen. The anchor goes from 10 px right of the base to 10 px above it, (100, 90).
    const SceneObject turned = *rotated_preview_object(text, QPointF(100, 100), -90.0);
    EXPECT_NEAR(turned.anchor.x(), 100.0, 1e-9);
    EXPECT_NEAR(turned.anchor.y(), 90.0, 1e-9);
    EXPECT_DOUBLE_EQ(turned.rotation_deg, -90.0);
    EXPECT_EQ(turned.pen_color, _TRANSFORM_PREVIEW_COLOR);

    struct Case {
        const char* shape;
        // The size is a radius for points and circles and a font height for texts; want is the
        // same measure after scaling by k.
        double size, k, want;
    };
    // The lower limits show in the first three cases: 5 * 0.1 = 0.5 is raised to 2, 3 * 0.1 = 0.3
    // to 0.5, and 10 * 0.1 = 1 to 4. In the last one a font size of 0 counts as 12, which gives
    // 24.
    for (const Case c : {Case{"point", 5, 0.1, 2.0}, Case{"circle", 3, 0.1, 0.5}, Case{"text", 10, 0.1, 4.0},
                         Case{"circle", 3, 2.0, 6.0}, Case{"text", 0, 2.0, 24.0}}) {
        SceneObject o;
        o.shape = QString::fromLatin1(c.shape);
        o.center = QPointF(120, 100);
        o.anchor = QPointF(120, 100);
        o.radius_px = c.size;
        o.font_px = c.size;
        const SceneObject got = *scaled_preview_object(o, QPointF(100, 100), c.k);
        EXPECT_DOUBLE_EQ(o.shape == QLatin1String("text") ? got.font_px : got.radius_px, c.want) << c.shape;
        // The limits apply to sizes only. The position follows k exactly: 20 px from the base
        // becomes 2 px at k = 0.1, even where the size was held at its limit.
        EXPECT_NEAR((o.shape == QLatin1String("text") ? got.anchor : got.center).x(), 100 + 20 * c.k, 1e-9);
    }
}

// The rotate preview paints the turned line dashed orange, with the guide circle.
TEST(RotateWindow, PreviewShowsTheTurnedLine)
{
    Site s;
    s.mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0)});
    const DrawElementPtr line = s.add(ek::type_line, {{ek::p1, DataValue::pair(2, 0)}, {ek::p2, DataValue::pair(12, 0)}});
    s.w->selection().selected_scene_object_keys = {s.key(line)};
    s.mw.menu_cad_edit_rotate();
    s.click(QPointF(0.2, 0.2));
    const QPointF b = *s.w->tools().get<TransformTool>().edit_move_base_world;
    // Screen y grows downwards, so -80 lifts the cursor 80 px straight above the base, which is a
    // turn of exactly 90.
    canvas_move(s.w, (s.screen(b) + QPointF(0, -80)).toPoint()); // due north on screen
    QImage img(s.w->size(), QImage::Format_ARGB32);
    s.w->render(&img);
    // The line from (2, 0) to (12, 0) turned by 90 about the base b.
    int orange = 0;
    // Samples 81 places along the line and leaves out a tenth at each end.
    for (int i = 10; i <= 90; ++i) {
        const double x = 2.0 + 10.0 * i / 100.0;
        // A quarter turn about b takes (x, 0) to (b.x + b.y, b.y + x - b.x), so the turned line is
        // vertical on screen.
        const QPointF at = s.screen(QPointF(b.x() + b.y(), b.y() + x - b.x()));
        const QColor c = img.pixelColor(at.toPoint());
        // Each sample adds 1 if its colour is near the preview's orange, with some room for
        // blending at the edges, and 0 otherwise.
        orange += std::abs(c.red() - 255) < 30 && std::abs(c.green() - 88) < 40 && c.blue() < 40;
    }
    // The line is dashed, so many samples fall into gaps. More than 30 hits out of 81 are enough
    // to show that it was drawn here.
    EXPECT_GT(orange, 30);
}

} // namespace
