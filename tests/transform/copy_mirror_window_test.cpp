// Editing > Copy and Mirror through the real main window and canvas (offscreen): copies
// at every target click under fresh names, one undo entry each, mirror images about two
// snapped axis points with the 1/0 answer, readable mirrored texts, copied overrides and
// the dashed orange mirror preview.
#include "cogo/annotation_builders.h"
#include "surface/main_window_surface_host.h"
#include "transform/transform_tools.h"
#include "common/project_window.h"
#include "model/element_keys.h"
#include "project/project_operations.h"
#include "app/editing_registry_gui.h"
#include "selection/scene_object_key.h"
#include "transform/mirror_scene_objects_gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>

#include <cmath>

namespace ek = element_keys;

namespace {

// Fixture around the real main window. Tests put objects straight into the project, bypassing the
// undo stack, and then drive the tools with synthetic input or run commands directly, so changes
// in undo count come only from the operation under test.
struct Site : ProjectWindow {
    Site()
    {
        // The status assertions compare English text, so the language is fixed before anything
        // runs.
        mw.language = QStringLiteral("English");
        // The frame, and the axis points the picks snap to.
        mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0), make_point("O", 0, 0, 0),
                          make_point("T", 10, 0, 0)});
    }
    // Takes east before north, while make_point wants north first, so the two are swapped on the
    // way in. The height 1.5 and the annotation "kerb" are fixed here because the copy test
    // expects them on each copy.
    PointPtr add_point(const char* name, double east, double north)
    {
        auto p = make_point(QString::fromLatin1(name), north, east, 1.5, QStringLiteral("kerb"));
        mw.project().points.push_back(p);
        refresh();
        return p;
    }
    // Returns the shared pointer that is also stored in the project, so a test can build scene
    // keys from its uid and later check that the source kept its values.
    DrawElementPtr add_element(const QString& type, DataMap data)
    {
        auto e = std::make_shared<DrawElement>(type, std::move(data));
        mw.project().draw_elements.push_back(e);
        refresh();
        return e;
    }
    // Needed after every direct change to the project vectors: no command runs to announce the
    // change, so selectable objects, drawn layers and the snap index are all dropped here. Without
    // it, picks and snaps could work on the scene as it was before the object was added.
    void refresh()
    {
        w->scene()._invalidate_selectable_scene_cache();
        w->_invalidate_layer_caches(true);
        w->invalidate_snap_index();
    }
    // The position is rounded to a whole pixel, so an unsnapped click lands up to half a pixel
    // away from the point passed in. Expected world positions have to be computed from the same
    // rounded pixel.
    void click(QPointF pos, Qt::MouseButton b = Qt::LeftButton) { canvas_press_release(w, b, pos.toPoint()); }
    // The event text is the distance from Key_0, so Key_0 and Key_1 carry "0" and "1" as real
    // typing would. For a non-digit such as Key_Return it becomes some large number, which is not
    // an answer either. sendEvent delivers synchronously, so the result can be asserted on the
    // next line.
    void key(int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, QString::number(k - Qt::Key_0));
        QApplication::sendEvent(w, &e);
    }
    // The scene state is rebuilt on each call, so the result follows the current view rather than
    // one remembered from an earlier step.
    QPointF screen(double e, double n) const { return w->_build_scene_state().to_screen_coords(e, n); }
    QPointF world(QPointF s) const { return *w->tools().get<TransformTool>().screen_to_world(s, w->_build_scene_state()); }
    // Sets the selection without any click, so a test does not depend on hit testing to pick its
    // objects.
    void select(std::vector<SceneObjectKey> keys) { w->selection().selected_scene_object_keys = std::move(keys); }
    // Gives the first point with that name, or null. Tests use the null result to prove that a
    // copy was undone or a source deleted.
    PointPtr named(const QString& name) const
    {
        for (const PointPtr& p : mw.project().points)
            if (p->name == name)
                return p;
        return nullptr;
    }
    // Mirror of the selection about the snapped points O (0, 0) and T (0, 10), answered.
    void mirror_about_north_axis(int answer_key)
    {
        // The tool must start before the axis clicks, and both clicks must be taken before the
        // answer. The offsets of one or two pixels make the clicks miss on purpose: the exact
        // coordinates expected later come out only if both snap to O and T.
        run_cad_edit_mirror(mw);
        click(screen(0, 0) + QPointF(2, -1));
        click(screen(0, 10) + QPointF(-1, 2));
        // The answer key is sent only when the tool really waits for it. ASSERT macros return from
        // the function they stand in, which is why this helper is void.
        ASSERT_EQ(w->tools().get<TransformTool>().edit_move_stage, QStringLiteral("mirror_confirm"));
        key(answer_key);
    }
};

// A missing field, or one that is not a pair, gives NaN coordinates. Comparisons with NaN are
// false, so EXPECT_NEAR and EXPECT_LE then fail instead of passing on a default of zero.
QPointF pair_of(const DrawElement& e, const QString& field)
{
    const DataValue* v = e.data.find(field);
    return v && v->is_pair() ? QPointF(v->first().to_double(), v->second().to_double()) : QPointF(NAN, NAN);
}

// Same rule as pair_of: an absent or non-numeric value becomes NaN and fails the numeric checks.
double number_of(const DrawElement& e, const QString& field)
{
    const DataValue* v = e.data.find(field);
    return v ? v->to_double(NAN) : NAN;
}

TEST(CopyWindow, ThreeClicksGiveThreeNamedCopiesAndUndoTakesTheLast)
{
    Site s;
    const PointPtr a = s.add_point("A", 3, -4);
    s.select({scene_key("point", {QStringLiteral("A")})});
    // Counted after the source point was added, so the later differences are due to the copies
    // alone.
    const std::size_t entries = s.mw.project().undo_stack.size(), points = s.mw.project().points.size();
    s.mw.edit_copy_action->trigger();
    ASSERT_TRUE(s.w->tools().is(ToolId::edit_copy));
    EXPECT_EQ(s.w->tools().get<TransformTool>().edit_move_stage, QStringLiteral("base_point"));
    // The base must snap to A exactly. A copy lands at A + (target - base), which equals the
    // target only when the base is A; an unsnapped base would shift every copy by the offset of
    // this click.
    s.click(s.screen(3, -4) + QPointF(3, 2)); // snaps to A
    const std::vector<QPointF> targets = {s.screen(8, 1), s.screen(-6, 7), s.screen(12, -9)};
    // The base point is given once: after each placement the tool stays in the target stage, so
    // the next click places another copy of the same source.
    for (const QPointF& t : targets) {
        s.click(t);
        EXPECT_TRUE(s.w->tools().is(ToolId::edit_copy));
        EXPECT_EQ(s.w->tools().get<TransformTool>().edit_move_stage, QStringLiteral("target_point"));
    }
    // The message counts the objects placed by the last click, so it says 1 and not 3.
    EXPECT_EQ(s.status(), QStringLiteral("Objects copied: 1"));
    ASSERT_EQ(s.mw.project().points.size(), points + 3);
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries + 3);
    const char* names[] = {"A_copy", "A_copy_2", "A_copy_3"};
    for (int i = 0; i < 3; ++i) {
        // Copies are appended in click order, so the i-th one sits just behind the points that
        // existed before.
        const Point& c = *s.mw.project().points[points + i];
        EXPECT_EQ(c.name, QString::fromLatin1(names[i]));
        // The click was rounded to a whole pixel, so the expected position is taken from that
        // pixel. Using 8, 1 directly would miss the 1e-9 tolerance by the rounding.
        const QPointF want = s.world(targets[i].toPoint());
        EXPECT_NEAR(c.east, want.x(), 1e-9);
        EXPECT_NEAR(c.north, want.y(), 1e-9);
        EXPECT_DOUBLE_EQ(c.height, 1.5);
        EXPECT_EQ(c.annotation, QStringLiteral("kerb"));
    }
    // The source did not move and stays selected.
    EXPECT_DOUBLE_EQ(a->east, 3.0);
    EXPECT_EQ(s.w->selection().selected_scene_object_keys, std::vector<SceneObjectKey>{scene_key("point", {QStringLiteral("A")})});

    // Kept to compare by pointer after the redo: it must put back the same point object, not build
    // a new one with equal fields.
    const PointPtr third = s.mw.project().points.back();
    s.mw.undo_last_action();
    EXPECT_EQ(s.mw.project().points.size(), points + 2);
    EXPECT_EQ(s.named(QStringLiteral("A_copy_3")), nullptr);
    EXPECT_NE(s.named(QStringLiteral("A_copy_2")), nullptr);
    s.mw.redo_last_action();
    EXPECT_EQ(s.mw.project().points.back(), third);

    // A right click ends the repeating copy tool and also drops the selection, which the target
    // clicks had left in place.
    s.click(QPointF(20, 20), Qt::RightButton);
    EXPECT_FALSE(s.w->tools().is(ToolId::edit_copy));
    EXPECT_TRUE(s.w->selection().selected_scene_object_keys.empty());
}

// A situational point and its display fields, copied and mirrored.
TEST(CopyWindow, CopiesKeepTheSituationalMarkAndDisplayFields)
{
    Site s;
    const PointPtr p = s.add_point("S", 5, 3);
    p->situational = true;
    p->point_format = QStringLiteral("cross");
    p->point_size_mm = 1.2;
    p->point_color = QStringLiteral("#ff0000");
    const std::vector<SceneObjectKey> keys{scene_key("point", {QStringLiteral("S")})};
    // Both commands run directly on the same source key, without the tool. The copy takes S_copy
    // first, so the mirror image has to move on to S_copy_2.
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<CopySceneObjectsCommand>(&surface_host(s.mw), keys, QPointF(1, 1))));
    ASSERT_TRUE(s.mw.execute_command(
        std::make_unique<MirrorCopySceneObjectsCommand>(&surface_host(s.mw), keys, QPointF(0, 0), QPointF(0, 10))));
    for (const QString name : {QStringLiteral("S_copy"), QStringLiteral("S_copy_2")}) {
        const PointPtr c = s.named(name);
        ASSERT_NE(c, nullptr) << name.toStdString();
        // These fields are optional, so comparing with a filled optional checks both that the
        // value is set on the copy and that it is the right one.
        EXPECT_EQ(c->situational, std::optional<bool>(true));
        EXPECT_EQ(c->point_format, std::optional<QString>(QStringLiteral("cross")));
        EXPECT_EQ(c->point_size_mm, std::optional<double>(1.2));
        EXPECT_EQ(c->point_color, std::optional<QString>(QStringLiteral("#ff0000")));
    }
    // The axis is the line east = 0, so east 5 becomes -5.
    EXPECT_NEAR(s.named(QStringLiteral("S_copy_2"))->east, -5.0, 1e-12);
}

TEST(MirrorWindow, NamesAnswersAndASelectedDimensionThatStays)
{
    Site s;
    const PointPtr twelve = s.add_point("12", 5, 3);
    auto parent = s.add_element(ek::type_aligned_dimension, DataMap{{"dim_id", DataValue("7")}});
    s.add_element(ek::type_line, DataMap{{ek::p1, DataValue::pair(-8.0, -8.0)},
                                         {ek::p2, DataValue::pair(-2.0, -8.0)},
                                         {"dim_parent_id", DataValue(std::int64_t(7))}});
    const SceneObjectKey point = scene_key("point", {QStringLiteral("12")});
    // The selection key uses the uid of the parent element, not its dim_id.
    const SceneObjectKey dimension = scene_key("dimension", {qint64(parent->uid)});
    const std::size_t elements = s.mw.project().draw_elements.size(), entries = s.mw.project().undo_stack.size();

    s.select({point});
    // Answer 0 adds only the mirror image, hence one undo entry. The point at (5, 3) goes to (-5,
    // 3).
    s.mirror_about_north_axis(Qt::Key_0);
    EXPECT_FALSE(s.w->tools().is(ToolId::edit_mirror));
    const PointPtr first = s.named(QStringLiteral("12_copy"));
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->east, -5.0, 1e-9);
    EXPECT_NEAR(first->north, 3.0, 1e-9);
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries + 1);
    EXPECT_EQ(s.status(), QStringLiteral("Mirrored objects: 1"));
    EXPECT_TRUE(s.w->selection().selected_scene_object_keys.empty());

    // Answer 1 with a dimension selected too: the dimension has no mirror image, so it
    // is neither counted nor deleted.
    s.select({point, dimension});
    // Answer 1 gives two entries, the mirror image and then the deletion of the source. With the
    // one from the first round that makes entries + 3. The element count stays the same because
    // neither the dimension nor its child line is copied or removed.
    s.mirror_about_north_axis(Qt::Key_1);
    EXPECT_NE(s.named(QStringLiteral("12_copy_2")), nullptr);
    EXPECT_EQ(s.named(QStringLiteral("12")), nullptr);
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries + 3);
    EXPECT_EQ(s.mw.project().draw_elements.size(), elements);
    EXPECT_EQ(s.status(), QStringLiteral("Mirrored objects: 1"));

    // The two entries come off in reverse order: the first undo brings back the very same source
    // object while the image still exists, the second removes the image.
    s.mw.undo_last_action(); // the deletion
    EXPECT_EQ(s.named(QStringLiteral("12")), twelve);
    EXPECT_NE(s.named(QStringLiteral("12_copy_2")), nullptr);
    s.mw.undo_last_action(); // the mirror image
    EXPECT_EQ(s.named(QStringLiteral("12_copy_2")), nullptr);
    EXPECT_NE(s.named(QStringLiteral("12_copy")), nullptr);

    // Only a dimension: nothing mirrored, no entry, and answer 1 deletes nothing.
    s.select({dimension});
    const std::size_t before = s.mw.project().undo_stack.size();
    run_cad_edit_mirror(s.mw);
    // Set after the tool has started, so that only the answer could overwrite it. This is also why
    // the steps are written out here instead of calling mirror_about_north_axis, which leaves no
    // room between start and answer.
    s.mw.last_command_name = QStringLiteral("mark"); // does the answer register a repeat?
    s.click(s.screen(0, 0));
    s.click(s.screen(0, 10));
    s.key(Qt::Key_1);
    EXPECT_FALSE(s.w->tools().is(ToolId::edit_mirror));
    EXPECT_EQ(s.mw.project().undo_stack.size(), before);
    EXPECT_EQ(s.mw.project().draw_elements.size(), elements);
    EXPECT_FALSE(s.status().startsWith(QStringLiteral("Mirrored objects")));
    EXPECT_EQ(s.mw.last_command_name, QStringLiteral("mark"));
}

// The axis stage takes no other key and no left press at the answer.
TEST(MirrorWindow, TheAnswerStageWaitsForOneOrZero)
{
    Site s;
    s.add_point("12", 5, 3);
    s.select({scene_key("point", {QStringLiteral("12")})});
    run_cad_edit_mirror(s.mw);
    s.click(s.screen(0, 0));
    s.click(s.screen(0, 10));
    // Taken once the axis is complete, so any entry made by a wrong key, a left click or the
    // cancel would show up.
    const std::size_t entries = s.mw.project().undo_stack.size();
    s.key(Qt::Key_2);
    s.key(Qt::Key_Return);
    s.click(s.screen(7, 7));
    EXPECT_EQ(s.w->tools().get<TransformTool>().edit_move_stage, QStringLiteral("mirror_confirm"));
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries);
    // A right click leaves the answer stage without mirroring: the tool ends, the selection is
    // cleared and no undo entry appears.
    s.click(s.screen(7, 7), Qt::RightButton);
    EXPECT_FALSE(s.w->tools().is(ToolId::edit_mirror));
    EXPECT_TRUE(s.w->selection().selected_scene_object_keys.empty());
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries);
}

// Axis cases of the reflection: a diagonal, and two equal points (the east-west line).
TEST(MirrorWindow, ReflectionAboutDiagonalAndDegenerateAxes)
{
    struct Case {
        QPointF a, b, point, want;
    };
    // About the diagonal, east and north swap: (4, 0) becomes (0, 4). With both axis points at (1,
    // 2) the axis is the line north = 2, so north 5 becomes 2 * 2 - 5 = -1 and east stays 1. The
    // last case is the plain north axis.
    for (const Case c : {Case{{0, 0}, {10, 10}, {4, 0}, {0, 4}}, Case{{1, 2}, {1, 2}, {1, 5}, {1, -1}},
                         Case{{0, 0}, {0, 10}, {5, 3}, {-5, 3}}}) {
        // A new window for each case keeps the name free; in a shared project the second image
        // would be called P_copy_2.
        Site s;
        s.add_point("P", c.point.x(), c.point.y());
        ASSERT_TRUE(s.mw.execute_command(std::make_unique<MirrorCopySceneObjectsCommand>(
            &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("point", {QStringLiteral("P")})}, c.a, c.b)));
        const PointPtr m = s.named(QStringLiteral("P_copy"));
        ASSERT_NE(m, nullptr);
        EXPECT_NEAR(m->east, c.want.x(), 1e-12);
        EXPECT_NEAR(m->north, c.want.y(), 1e-12);
    }
}

// A horizontal text about a north-south axis starts at the mirror image of its end and
// still reads left to right; about an east-west axis it starts at the image of its start.
TEST(MirrorWindow, TextsKeepTheirRotationAndCoverTheMirroredExtent)
{
    Site s;
    const DrawElementPtr t = s.add_element(
        ek::type_text, DataMap{{ek::position, DataValue::pair(2.0, 1.0)}, {ek::text, DataValue("Kerb 12")},
                               {ek::rotation, DataValue(0.0)}, {ek::font_size_m, DataValue(1.5)}});
    // The same state serves for finding the object and for the scale below, so the pixel size and
    // the metres per pixel belong together.
    const auto state = s.w->_build_scene_state();
    const auto obj = s.w->scene()._get_scene_object_by_key(scene_key("draw", {qint64(t->uid)}), state);
    ASSERT_NE(obj, nullptr);
    // The width as the narrow face measures it at the drawn pixel size.
    QFont face(QStringLiteral("Liberation Sans Narrow"));
    face.setItalic(obj->italic);
    // The font size is rounded to a whole pixel, with a floor of 4, before measuring. Measuring at
    // the unrounded size would give a slightly different width than the one expected of the
    // mirrored text.
    face.setPixelSize(int(std::nearbyint(std::max(4.0, obj->font_px))));
    // The advance is in pixels; dividing by the scale turns it into world metres.
    const double width_m = QFontMetricsF(face).horizontalAdvance(QStringLiteral("Kerb 12")) / state.scale;
    // With a width near zero, the images of the start and the end of the text would coincide and
    // the next check would prove nothing.
    ASSERT_GT(width_m, 1.0);

    const std::vector<SceneObjectKey> keys{scene_key("draw", {qint64(t->uid)})};
    ASSERT_TRUE(s.mw.execute_command(
        std::make_unique<MirrorCopySceneObjectsCommand>(&surface_host(s.mw), keys, QPointF(0, 0), QPointF(0, 10))));
    const DrawElement& across = *s.mw.project().draw_elements.back();
    EXPECT_DOUBLE_EQ(number_of(across, ek::rotation), 0.0);
    // The text covers east 2 to 2 + width, so its image covers -(2 + width) to -2. Read left to
    // right, it starts at the western end. The tolerance is one pixel in metres because the width
    // comes from font metrics.
    EXPECT_NEAR(pair_of(across, ek::position).x(), -(2.0 + width_m), 1.0 / state.scale);
    EXPECT_NEAR(pair_of(across, ek::position).y(), 1.0, 1e-9);

    // About the east-west axis only north changes sign, so the start goes from (2, 1) to (2, -1)
    // and the width plays no part.
    ASSERT_TRUE(s.mw.execute_command(
        std::make_unique<MirrorCopySceneObjectsCommand>(&surface_host(s.mw), keys, QPointF(0, 0), QPointF(10, 0))));
    const DrawElement& down = *s.mw.project().draw_elements.back();
    EXPECT_DOUBLE_EQ(number_of(down, ek::rotation), 0.0);
    EXPECT_NEAR(pair_of(down, ek::position).x(), 2.0, 1e-9);
    EXPECT_NEAR(pair_of(down, ek::position).y(), -1.0, 1e-9);
}

TEST(MirrorWindow, ArcAboutTheNorthAxisReversesItsSweep)
{
    Site s;
    const DrawElementPtr arc = s.add_element(
        ek::type_arc, DataMap{{ek::center, DataValue::pair(5.0, 0.0)}, {ek::radius, DataValue(2.0)},
                              {ek::start_angle, DataValue(0.0)}, {ek::end_angle, DataValue(90.0)}});
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<MirrorCopySceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("draw", {qint64(arc->uid)})}, QPointF(0, 0), QPointF(0, 10))));
    const DrawElement& m = *s.mw.project().draw_elements.back();
    // If nothing had been added, back() would be the source itself and the checks would read the
    // wrong arc.
    ASSERT_NE(&m, arc.get());
    EXPECT_NEAR(pair_of(m, ek::center).x(), -5.0, 1e-12);
    EXPECT_NEAR(pair_of(m, ek::center).y(), 0.0, 1e-12);
    // About the north axis an angle a becomes 180 - a, so 0 and 90 turn into 180 and 90. The two
    // ends are then exchanged, which keeps the arc running from the smaller to the larger angle:
    // 90 to 180 instead of the three-quarter arc 180 to 90.
    EXPECT_NEAR(number_of(m, ek::start_angle), 90.0, 1e-9);
    EXPECT_NEAR(number_of(m, ek::end_angle), 180.0, 1e-9);
    EXPECT_DOUBLE_EQ(number_of(*arc, ek::start_angle), 0.0);
}

// A leader is mirrored with its layout as drawn (the underline and text anchors stored on
// the copy) and its angle reflected; a height mark with text keeps its angle.
TEST(MirrorWindow, AnnotationsAreMirroredAsDrawn)
{
    Site s;
    const DrawElementPtr leader = s.add_element(
        ek::type_coord_leader, DataMap{{ek::point, DataValue::pair(2.0, 2.0)}, {ek::text_position, DataValue::pair(6.0, 5.0)},
                                       {ek::rotation, DataValue(0.0)}, {"north_text", DataValue("X= 2.00")},
                                       {"east_text", DataValue("Y= 2.00")}});
    const DrawElementPtr mark = annotation_builders::floor_height_mark(QPointF(8, -4), QStringLiteral("12.5"), 30.0, 1.0);
    s.mw.project().draw_elements.push_back(mark);
    s.refresh();
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<MirrorCopySceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("draw", {qint64(leader->uid)}), scene_key("draw", {qint64(mark->uid)})},
        QPointF(0, 0), QPointF(0, 10))));
    // Two sources plus two images, with the images appended in the order of the keys: the leader
    // at index 2, the mark at index 3.
    ASSERT_EQ(s.mw.project().draw_elements.size(), 4u);
    const DrawElement& l = *s.mw.project().draw_elements[2];
    EXPECT_NEAR(pair_of(l, ek::point).x(), -2.0, 1e-12);
    EXPECT_NEAR(pair_of(l, ek::text_position).x(), -6.0, 1e-12);
    // 180 and -180 are the same direction, so either sign is accepted.
    EXPECT_NEAR(std::abs(number_of(l, ek::rotation)), 180.0, 1e-9);
    // The source has none of these fields. pair_of gives NaN for a missing one, so the comparison
    // also fails if the copy did not store it.
    for (const char* f : {"underline_start_pos", "underline_end_pos", "north_text_pos", "east_text_pos"})
        EXPECT_LE(pair_of(l, QString::fromLatin1(f)).x(), 1e-9) << f; // stored, on the mirrored side
    EXPECT_EQ(leader->data.find(QStringLiteral("underline_start_pos")), nullptr); // the source is untouched
    const DrawElement& m = *s.mw.project().draw_elements[3];
    EXPECT_NEAR(pair_of(m, ek::position).x(), -8.0, 1e-12);
    EXPECT_DOUBLE_EQ(number_of(m, ek::rotation), 30.0);
    EXPECT_TRUE(std::isfinite(pair_of(m, QStringLiteral("text_world_position")).x()));
}

// Copied elements take their overrides along under their own identity; the per-text size
// of a leader lives in such an override and comes back from the file with the copy.
TEST(CopyWindow, OverridesFollowTheCopyAndSurviveSaveAndOpen)
{
    Site s;
    const DrawElementPtr leader = s.add_element(
        ek::type_coord_leader, DataMap{{ek::point, DataValue::pair(2.0, 2.0)}, {"leader_end_pos", DataValue::pair(6.0, 5.0)}});
    // Two overrides at different depths: the size hangs on the north_text part of the leader, the
    // colour on the leader as a whole. Both kinds of key must be carried over.
    const DataMap size{{ek::font_size_m, DataValue(3.0)}};
    const DataMap red{{ek::color, DataValue(DataList{DataValue(255), DataValue(0), DataValue(0)})}};
    s.w->project().scene_object_style_overrides.set(scene_key("draw", {qint64(leader->uid), QStringLiteral("north_text")}), size);
    s.w->project().scene_object_style_overrides.set(scene_key("draw", {qint64(leader->uid)}), red);
    s.mw.project().lines_fences_symbols.push_back(LineSignRecord{QStringLiteral("f1"), QStringLiteral("fence"),
                                                       {{QString(), 0, 0}, {QString(), 4, 0}}});
    // A fence is keyed by its index in lines_fences_symbols, not by a uid, so the copy appended
    // behind it is looked up under index 1.
    s.w->project().scene_object_style_overrides.set(scene_key("lines_fences", {qint64(0)}),
                                          DataMap{{ek::color, DataValue("#00ff00")},
                                                  {ek::line_width_mm, DataValue(0.7)},
                                                  {ek::line_style, DataValue("dash")}});
    s.refresh();
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<CopySceneObjectsCommand>(
        &surface_host(s.mw),
        std::vector<SceneObjectKey>{scene_key("draw", {qint64(leader->uid)}), scene_key("lines_fences", {qint64(0)})},
        QPointF(10, 0))));
    const DrawElementPtr copy = s.mw.project().draw_elements.back();
    ASSERT_NE(copy, leader);
    EXPECT_NEAR(pair_of(*copy, ek::point).x(), 12.0, 1e-12);
    const auto& o = s.w->project().scene_object_style_overrides;
    // The copy's overrides are found under its own uid, with the part name north_text unchanged.
    ASSERT_NE(o.find(scene_key("draw", {qint64(copy->uid), QStringLiteral("north_text")})), nullptr);
    EXPECT_EQ(*o.find(scene_key("draw", {qint64(copy->uid)})), red);
    ASSERT_EQ(s.mw.project().lines_fences_symbols.size(), 2u);
    // The second vertex at east 4 moves by the offset of 10.
    EXPECT_DOUBLE_EQ(s.mw.project().lines_fences_symbols[1].vertices[1].east, 14.0);
    const DataMap* fence = o.find(scene_key("lines_fences", {qint64(1)}));
    ASSERT_NE(fence, nullptr);
    EXPECT_EQ(fence->size(), 2u); // colour and width only
    EXPECT_EQ(fence->find(ek::line_style), nullptr);

    ASSERT_TRUE(project::save_project(s.mw).written);
    // The path is read while the saved project is still the current one, before new_project
    // replaces it.
    const QString path = project::project_file_path(s.mw.project());
    project::new_project(s.mw);
    ASSERT_TRUE(project::open_project_file(s.mw, path));
    ASSERT_EQ(s.mw.project().draw_elements.size(), 2u);
    // The key is built from the uid of the reopened element at index 1, the copy, and not from the
    // pointer held since before the save.
    const DataMap* reopened = s.w->project().scene_object_style_overrides.find(
        scene_key("draw", {qint64(s.mw.project().draw_elements[1]->uid), QStringLiteral("north_text")}));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(*reopened, size);

    // Undo on a fresh copy takes the copy and its overrides away again.
    const std::size_t overrides = s.w->project().scene_object_style_overrides.size();
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<CopySceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("draw", {qint64(s.mw.project().draw_elements[0]->uid)})}, QPointF(0, 5))));
    EXPECT_EQ(s.w->project().scene_object_style_overrides.size(), overrides + 2);
    s.mw.undo_last_action();
    EXPECT_EQ(s.mw.project().draw_elements.size(), 2u);
    EXPECT_EQ(s.w->project().scene_object_style_overrides.size(), overrides);
}

// Primitives without a record of their own become plain drawing elements: a label is
// one text however many of its parts are selected; a dimension gives nothing.
TEST(CopyWindow, LabelPartsBecomeOneTextElement)
{
    Site s;
    s.add_point("K", 4, 4);
    const std::size_t elements = s.mw.project().draw_elements.size();
    std::vector<SceneObjectKey> keys;
    // Three selected keys of one label, yet only one new element is expected below.
    for (const char* part : {"name", "height", "desc"})
        keys.push_back(scene_key("point_label", {QStringLiteral("K"), QString::fromLatin1(part)}));
    const auto obj = s.w->scene()._get_scene_object_by_key(keys[0]);
    ASSERT_NE(obj, nullptr);
    // The anchor of a scene object is in screen pixels, so it is converted to world coordinates
    // before the offset of -6 north is applied to it.
    const QPointF anchor = s.world(obj->anchor);
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<CopySceneObjectsCommand>(&surface_host(s.mw), keys, QPointF(0, -6))));
    ASSERT_EQ(s.mw.project().draw_elements.size(), elements + 1);
    const DrawElement& t = *s.mw.project().draw_elements.back();
    EXPECT_EQ(t.element_type, ek::type_text);
    EXPECT_EQ(t.layer, QStringLiteral("Draw"));
    EXPECT_EQ(t.data.find(ek::text)->as_text(), obj->text);
    EXPECT_NEAR(pair_of(t, ek::position).x(), anchor.x(), 1e-9);
    EXPECT_NEAR(pair_of(t, ek::position).y(), anchor.y() - 6, 1e-9);
}

// The mirror preview: with the axis fixed, the selected line shows in dashed orange at
// its mirror image, not at its translation.
TEST(MirrorWindow, PreviewShowsTheMirrorImage)
{
    Site s;
    const DrawElementPtr e = s.add_element(ek::type_line, DataMap{{ek::p1, DataValue::pair(4.0, -6.0)},
                                                                  {ek::p2, DataValue::pair(8.0, 6.0)}});
    s.select({scene_key("draw", {qint64(e->uid)})});
    run_cad_edit_mirror(s.mw);
    s.click(s.screen(0, 0));
    // The second axis point is only hovered, not clicked: the preview has to follow the cursor
    // before the axis is final.
    canvas_move(s.w, s.screen(0, 10).toPoint());
    QImage img(s.w->size(), QImage::Format_ARGB32);
    s.w->render(&img);
    // Samples 91 pixels between 5 and 95 percent of the segment, leaving out the ends, and counts
    // those close to red 255, green 88, blue 0. The tolerances allow for blending at the edges of
    // the stroke.
    const auto orange_along = [&](QPointF a, QPointF b) {
        int n = 0;
        for (int i = 5; i <= 95; ++i) {
            const QColor c = img.pixelColor((a + (b - a) * (i / 100.0)).toPoint());
            n += std::abs(c.red() - 255) < 30 && std::abs(c.green() - 88) < 40 && c.blue() < 40;
        }
        return n;
    };
    // The line from (4, -6) to (8, 6) has its image from (-4, -6) to (-8, 6). The dashes leave
    // gaps, so a little over 30 of the 91 samples is enough here, while the source position may
    // show hardly any orange.
    EXPECT_GT(orange_along(s.screen(-4, -6), s.screen(-8, 6)), 30);
    EXPECT_LT(orange_along(s.screen(4, -6), s.screen(8, 6)), 10);
}

} // namespace
