// Editing > Offset through the real main window and canvas (offscreen): the cursor's side
// and distance in 0.1 m steps in the d field, a typed distance on the side the cursor
// showed last, one undo entry per confirmation with the mode staying on its sources, the
// refusals, and the copies of each kind of source (drawing elements and their parts,
// structural lines with their heights, line signs with their overrides, area outlines,
// relief edges with fresh hachures, contour polylines).
#include "common/project_window.h"
#include "transform/transform_tools.h"
#include "model/element_keys.h"
#include "selection/scene_object_key.h"
#include "transform/offset_command_gui.h"

#include "areas/area_fill_hooks.h"
#include "canvas/paint_layers.h"
#include "input/canvas_input_state.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolBar>

#include <cmath>

namespace ek = element_keys;

namespace {

// Drives the Offset command end to end: each test builds a small project in a fresh window
// fixture, sets the selection, starts the command and checks both the tool state and the records
// it adds. Distance reaches the tool in three ways: a simulated cursor move, text in the distance
// field, or a direct write to the tool's signed distance together with its manual flag. A positive
// distance lies left of the source's direction of travel and a negative one right, which is why
// vertex order matters in the fixtures. A test must start the command before moving the cursor,
// and move the cursor before clicking, because the click reuses the last stored position. Most
// copies are compared with coordinates worked out by hand from the source.
struct Site : ProjectWindow {
    Site()
    {
        // Prompts and status messages are compared as English text further down, so the language
        // is set before a command runs. The two corner points give the otherwise empty project an
        // extent from -20 to 30 m on both axes, which contains the geometry most tests draw.
        mw.language = QStringLiteral("English");
        mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 30, 30, 0)});
    }
    // Writes straight into the project's element list, so nothing is added to the undo stack and
    // tests can count entries from the command alone. The selectable-scene cache has to be dropped
    // by hand for the same reason. The returned pointer is the one held in the list, so later
    // changes through it reach the project.
    DrawElementPtr add(const QString& type, DataMap d)
    {
        auto e = std::make_shared<DrawElement>(type, std::move(d));
        mw.project().draw_elements.push_back(e);
        w->scene()._invalidate_selectable_scene_cache();
        return e;
    }
    // The end points are set after the style is taken over, so any p1 or p2 already in the style
    // map is replaced. The style comes in by value, and the caller's map stays as it was.
    DrawElementPtr line(QPointF a, QPointF b, DataMap style = {})
    {
        style.set(ek::p1, DataValue::pair(a.x(), a.y()));
        style.set(ek::p2, DataValue::pair(b.x(), b.y()));
        return add(ek::type_line, std::move(style));
    }
    // The polygon flag is written even when it is false, so a source made here does carry the key.
    // That lets a test tell a copy that dropped the key from a source that never had it. Closing
    // the ring is left to the caller, who repeats the first point.
    DrawElementPtr polyline(const std::vector<QPointF>& pts, bool polygon = false)
    {
        DataList l;
        for (const QPointF& p : pts)
            l.push_back(DataValue::pair(p.x(), p.y()));
        return add(ek::type_polyline, DataMap{{ek::points, DataValue(l)}, {ek::is_polygon, DataValue(polygon)}});
    }
    // Keys a drawing element by its uid, not by its place in the list, unlike the index-based keys
    // that the tests build for structural lines, areas, reliefs and contours.
    static SceneObjectKey key(const DrawElementPtr& e) { return scene_key("draw", {qint64(e->uid)}); }
    QPointF screen(double e, double n) const { return w->_build_scene_state().to_screen_coords(e, n); }
    // The cursor exactly at a world point (the runtime's move receiver takes fractions).
    void hover(double e, double n)
    {
        w->_input().mouse_position = screen(e, n).toPoint();
        w->tools().get<OffsetTool>().handle_mouse_move(screen(e, n));
    }
    void click_left() { canvas_press_release(w, Qt::LeftButton, w->_input().mouse_position); }
    void key(int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Replaces the whole selection before invoking the menu command, since the command reads the
    // selection as it starts. With usable sources it goes straight to the distance stage; with
    // nothing selected it waits for a pick.
    void start(std::vector<SceneObjectKey> selection)
    {
        w->selection().selected_scene_object_keys = std::move(selection);
        mw.menu_cad_edit_offset();
    }
    QLineEdit* field() const { return mw._edit_offset_dist_edit; }
    DrawElementPtr last() const { return mw.project().draw_elements.back(); }
};

// A missing key or a value that is not a pair gives NaN coordinates. A NaN difference is never
// within a tolerance, so the comparison fails as an ordinary test failure instead of dereferencing
// a null pointer.
QPointF pair_at(const DataMap& d, const QString& k)
{
    const DataValue* v = d.find(k);
    return v && v->is_pair() ? QPointF(v->first().to_double(), v->second().to_double()) : QPointF(NAN, NAN);
}

// Dereferences the points entry without a check, so the element must be one that carries points.
// Tests usually compare the element type or the element count before they rely on it.
std::vector<QPointF> points_of(const DrawElementPtr& e)
{
    std::vector<QPointF> out;
    for (const DataValue& v : e->data.find(ek::points)->as_list())
        out.emplace_back(v.first().to_double(), v.second().to_double());
    return out;
}

// Checks the two axes separately and without aborting, so one wrong copy reports both errors. A
// failure is reported at these lines, not at the caller's. The default tolerance suits plain metre
// arithmetic; coordinates that have passed through the screen need a wider one.
void expect_near(QPointF got, QPointF want, double tol = 1e-9)
{
    EXPECT_NEAR(got.x(), want.x(), tol);
    EXPECT_NEAR(got.y(), want.y(), tol);
}

TEST(OffsetWindow, CursorSideSetsTheFieldAndEachClickAddsOneStyledCopy)
{
    Site s;
    // The "note" key has no drawing meaning here. It is included to show that the copy takes over
    // the source's data as a whole and not just a list of known style keys.
    DataMap style{{ek::line_color, DataValue("#ff0000")}, {ek::line_width_mm, DataValue(0.5)},
                  {ek::line_type, DataValue("dashed")}, {QStringLiteral("note"), DataValue("keep")}};
    const DrawElementPtr src = s.line({0, 0}, {10, 0}, style);
    src->layer = QStringLiteral("Roads");
    // A snapshot by value, taken before the command runs. It serves twice: the copy's style is
    // compared with it, and the source is compared with it to show that confirming changed nothing
    // there.
    const DataMap src_data = src->data;
    const DrawElementPtr text =
        s.add(ek::type_text, DataMap{{ek::position, DataValue::pair(3, 3)}, {ek::text, DataValue("T")}});
    // The text element is selected along with the line but cannot be offset. The command drops it
    // from the selection and goes on with the line, so the selection checked below holds one key.
    s.start({Site::key(src), Site::key(text)});
    ASSERT_TRUE(s.w->tools().is(ToolId::edit_offset));
    EXPECT_EQ(s.w->tools().get<OffsetTool>().edit_offset_stage, QStringLiteral("distance"));
    EXPECT_EQ(s.w->selection().selected_scene_object_keys, std::vector<SceneObjectKey>{Site::key(src)});
    ASSERT_NE(s.field(), nullptr);
    // Asks whether the field would be visible if its window were, so the check does not depend on
    // the window being on screen.
    EXPECT_TRUE(s.field()->isVisibleTo(&s.mw));
    EXPECT_EQ(s.mw._edit_offset_dist_label->text(), QStringLiteral("d, m:"));

    // The line runs east, so a cursor to the north is on its left and gives a positive distance:
    // 2.26 rounds to 2.3. At -2.26 the tool holds -2.3 while the field still shows 2.3, because
    // the field carries the size only and the side lives in the sign.
    s.hover(5, 2.26);
    EXPECT_DOUBLE_EQ(*s.w->tools().get<OffsetTool>().edit_offset_signed_distance, 2.3);
    EXPECT_EQ(s.field()->text(), QStringLiteral("2.3"));
    s.hover(5, -2.26);
    EXPECT_DOUBLE_EQ(*s.w->tools().get<OffsetTool>().edit_offset_signed_distance, -2.3);
    EXPECT_EQ(s.field()->text(), QStringLiteral("2.3"));
    // Returns to the left side before the click, since the side shown last decides where the copy
    // goes. The counts that follow are taken just before the click, so the later checks are
    // relative to this state.
    s.hover(5, 2.26);
    const std::size_t entries = s.mw.project().undo_stack.size();
    const std::size_t count = s.mw.project().draw_elements.size();
    s.click_left();
    ASSERT_EQ(s.mw.project().undo_stack.size(), entries + 1);
    EXPECT_EQ(s.mw.project().undo_stack.back()->name(), QStringLiteral("Подобие (смещение объектов)"));
    ASSERT_EQ(s.mw.project().draw_elements.size(), count + 1);
    const DrawElementPtr copy = s.last();
    EXPECT_EQ(copy->element_type, ek::type_line);
    EXPECT_EQ(copy->layer, QStringLiteral("Roads"));
    expect_near(pair_at(copy->data, ek::p1), {0, 2.3});
    expect_near(pair_at(copy->data, ek::p2), {10, 2.3});
    for (const QString& k : {ek::line_color, ek::line_width_mm, ek::line_type, QStringLiteral("note")})
        EXPECT_EQ(*copy->data.find(k), *src_data.find(k)) << k.toStdString();
    EXPECT_EQ(src->data, src_data);
    // The mode stays on the source, which stays selected; the copy is not.
    EXPECT_TRUE(s.w->tools().is(ToolId::edit_offset));
    EXPECT_EQ(s.w->tools().get<OffsetTool>().edit_offset_stage, QStringLiteral("distance"));
    EXPECT_EQ(s.w->selection().selected_scene_object_keys, std::vector<SceneObjectKey>{Site::key(src)});

    // Within 0.05 m of the line the distance is 0 and nothing is made.
    s.hover(5, 0.04);
    s.click_left();
    EXPECT_EQ(s.status(), QStringLiteral("Offset distance must be greater than zero."));
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries + 1);

    // A second distance is a second entry; undo and redo keep the copies' identities.
    s.hover(5, -1.04);
    s.click_left();
    ASSERT_EQ(s.mw.project().undo_stack.size(), entries + 2);
    const DrawElementPtr second = s.last();
    expect_near(pair_at(second->data, ek::p1), {0, -1.0});
    // The steps are taken back in reverse: count + 2 elements, then count + 1 with the first copy
    // last, then count. Redoing twice must restore both in their old places. Comparing shared
    // pointers compares addresses, so an equal copy rebuilt by redo would fail; the same objects
    // have to return, which keeps their uids valid in keys.
    s.mw.undo_last_action();
    EXPECT_EQ(s.mw.project().draw_elements.size(), count + 1);
    EXPECT_EQ(s.last(), copy);
    s.mw.undo_last_action();
    EXPECT_EQ(s.mw.project().draw_elements.size(), count);
    s.mw.redo_last_action();
    s.mw.redo_last_action();
    ASSERT_EQ(s.mw.project().draw_elements.size(), count + 2);
    EXPECT_EQ(s.mw.project().draw_elements[count], copy);
    EXPECT_EQ(s.mw.project().draw_elements[count + 1], second);

    // The right button ends the mode and empties the selection.
    canvas_press_release(s.w, Qt::RightButton, s.w->_input().mouse_position);
    EXPECT_FALSE(s.w->tools().is(ToolId::edit_offset));
    EXPECT_TRUE(s.w->selection().selected_scene_object_keys.empty());
    EXPECT_FALSE(s.mw._edit_command_strip->isVisibleTo(&s.mw));
}

TEST(OffsetWindow, TypedDistanceTakesTheLastSideAndHoldsUntilTheNextConfirmation)
{
    Site s;
    const DrawElementPtr src = s.line({0, 0}, {10, 0});
    s.start({Site::key(src)});
    // Puts the cursor on the right of the line, which fixes the side as negative. The typed text
    // has no side of its own, so 1.5 becomes -1.5. The comma is accepted as a decimal separator.
    s.hover(5, -3.0);
    s.field()->setText(QStringLiteral("1,5"));
    // Setting text from code does not emit the end-of-editing signal, so the test sends it. This
    // is the signal by which a typed value takes effect without confirming the offset.
    emit s.field()->editingFinished();
    EXPECT_TRUE(s.w->tools().get<OffsetTool>().edit_offset_manual_active);
    EXPECT_DOUBLE_EQ(*s.w->tools().get<OffsetTool>().edit_offset_signed_distance, -1.5);
    s.hover(5, 4.0); // the cursor no longer drives the distance
    EXPECT_DOUBLE_EQ(*s.w->tools().get<OffsetTool>().edit_offset_signed_distance, -1.5);
    // Ignored: a negative value and a text that is not a number.
    for (const char* t : {"-2", "abc", ""}) {
        s.field()->setText(QString::fromLatin1(t));
        emit s.field()->editingFinished();
        EXPECT_DOUBLE_EQ(*s.w->tools().get<OffsetTool>().edit_offset_signed_distance, -1.5) << t;
    }
    // This Return goes to the canvas, not to the field, so it confirms the typed value already in
    // force. The next test covers the other route, where the field itself receives the key.
    s.key(Qt::Key_Return);
    expect_near(pair_at(s.last()->data, ek::p1), {0, -1.5});
    expect_near(pair_at(s.last()->data, ek::p2), {10, -1.5});
    // After the confirmation the cursor takes over again.
    EXPECT_FALSE(s.w->tools().get<OffsetTool>().edit_offset_manual_active);
    s.hover(5, 0.7);
    EXPECT_DOUBLE_EQ(*s.w->tools().get<OffsetTool>().edit_offset_signed_distance, 0.7);
}

TEST(OffsetWindow, ReturnInTheFieldConfirmsAndTheCursorDrivesTheDistanceAfterwards)
{
    Site s;
    const DrawElementPtr src = s.line({0, 0}, {10, 0});
    s.start({Site::key(src)});
    s.hover(5, 1.0);
    s.field()->setFocus();
    // The value is typed but not yet reported as finished, so Return must both read it and confirm
    // it. The cursor at +1.0 gives only the side. 2.25 lies exactly between two tenths and goes to
    // the even one, 2.2.
    s.field()->setText(QStringLiteral("2.25"));
    const std::size_t entries = s.mw.project().undo_stack.size();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(s.field(), &press);
    ASSERT_EQ(s.mw.project().undo_stack.size(), entries + 1);
    expect_near(pair_at(s.last()->data, ek::p1), {0, 2.2}); // 2.25 in even tenths
    // The end-of-editing report that Return sends puts nothing in force.
    EXPECT_FALSE(s.w->tools().get<OffsetTool>().edit_offset_manual_active);
    s.hover(5, -3.0);
    EXPECT_DOUBLE_EQ(*s.w->tools().get<OffsetTool>().edit_offset_signed_distance, -3.0);
    EXPECT_EQ(s.field()->text(), QStringLiteral("3.0"));
}

TEST(OffsetWindow, CirclesAndClosedPolylinesAndTheirRefusals)
{
    Site s;
    const DrawElementPtr circle = s.add(
        ek::type_circle, DataMap{{ek::center, DataValue::pair(0, 0)}, {ek::radius, DataValue(1.0)}, {ek::filled, DataValue(true)}});
    s.start({Site::key(circle)});
    // The cursor is 2.25 m from the centre, so 1.25 m outside the 1 m circle. The distance comes
    // to 1.2 and the new radius to 2.2. The copy keeps the filled key but with a false value, so a
    // filled disc gives an outline ring.
    s.hover(2.25, 0);
    s.click_left();
    const DrawElementPtr ring = s.last();
    EXPECT_EQ(ring->element_type, ek::type_circle);
    EXPECT_DOUBLE_EQ(ring->data.find(ek::radius)->to_double(), 2.2);
    EXPECT_FALSE(ring->data.find(ek::filled)->truthy());
    s.key(Qt::Key_Escape);
    EXPECT_FALSE(s.w->tools().is(ToolId::edit_offset));

    // A counter-clockwise unit square: left is inside.
    const DrawElementPtr square = s.polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, true);
    s.start({Site::key(square)});
    // Sets the distance without a cursor or field. The manual flag marks it as a fixed value that
    // the cursor does not drive. A confirmation clears the flag, so it has to be set again before
    // each further direct confirmation, as is done for 0.6 below.
    s.w->tools().get<OffsetTool>().edit_offset_signed_distance = 0.1;
    s.w->tools().get<OffsetTool>().edit_offset_manual_active = true;
    ASSERT_TRUE(s.w->tools().get<OffsetTool>().confirm_offset());
    const std::vector<QPointF> inner = points_of(s.last());
    ASSERT_EQ(inner.size(), 5u); // closed: the first point again at the end
    expect_near(inner[0], {0.1, 0.1});
    expect_near(inner[2], {0.9, 0.9});
    EXPECT_EQ(inner.front(), inner.back());
    EXPECT_EQ(s.last()->element_type, ek::type_polyline);
    // The copy loses the polygon flag and becomes a regular polyline. Its closed shape then rests
    // only on the repeated first point, which is why the size of 5 and the equal ends are checked
    // above.
    EXPECT_EQ(s.last()->data.find(ek::is_polygon), nullptr);
    EXPECT_TRUE(s.last()->data.find(ek::is_regular_polyline)->truthy());
    // Past the collapse: no copy and nothing recorded.
    const std::size_t entries = s.mw.project().undo_stack.size(), count = s.mw.project().draw_elements.size();
    // The square is 1 m wide, so an inward offset above 0.5 leaves nothing: at 0.6 the side would
    // be 1 - 1.2 = -0.2. Such a confirmation must leave no undo entry as well as no element, or
    // the user would get an undo step that does nothing.
    s.w->tools().get<OffsetTool>().edit_offset_signed_distance = 0.6;
    s.w->tools().get<OffsetTool>().edit_offset_manual_active = true;
    s.w->tools().get<OffsetTool>().confirm_offset();
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries);
    EXPECT_EQ(s.mw.project().draw_elements.size(), count);
}

TEST(OffsetWindow, PickStageFindsALineOrSaysNone)
{
    Site s;
    const DrawElementPtr src = s.line({0, 0}, {10, 0});
    // The Offset button of the editing block starts the same command as the menu item.
    const QToolBar* bar = s.mw.findChild<QToolBar*>(QStringLiteral("toolbar_block_editing_tools"));
    ASSERT_NE(bar, nullptr);
    QAction* button = nullptr;
    // The button is found by its Russian caption even though the fixture sets English, so this
    // search depends on the toolbar keeping that text.
    for (QAction* a : bar->actions())
        if (a->text() == QStringLiteral("Подобие"))
            button = a;
    ASSERT_NE(button, nullptr);
    button->trigger();
    EXPECT_EQ(s.w->tools().get<OffsetTool>().edit_offset_stage, QStringLiteral("pick_object"));
    EXPECT_EQ(s.mw._edit_command_prompt->text(), QStringLiteral("Offset: pick a line with LMB. RMB finishes the command."));
    EXPECT_FALSE(s.field()->isVisibleTo(&s.mw));
    // This click lands 15 m north of the only line. A miss reports a message and leaves the
    // command in its pick stage, so the user can try again without restarting it.
    canvas_press_release(s.w, Qt::LeftButton, s.screen(5, 15).toPoint());
    EXPECT_EQ(s.status(), QStringLiteral("No linear object found."));
    EXPECT_EQ(s.w->tools().get<OffsetTool>().edit_offset_stage, QStringLiteral("pick_object"));
    s.w->_input().mouse_position = s.screen(5, -2).toPoint();
    canvas_press_release(s.w, Qt::LeftButton, s.screen(5, 0).toPoint());
    EXPECT_EQ(s.w->tools().get<OffsetTool>().edit_offset_stage, QStringLiteral("distance"));
    EXPECT_EQ(s.w->selection().selected_scene_object_keys, std::vector<SceneObjectKey>{Site::key(src)});
    EXPECT_TRUE(s.field()->isVisibleTo(&s.mw));
    // Starting another mode ends Offset.
    s.mw.menu_cad_edit_trim();
    EXPECT_FALSE(s.w->tools().is(ToolId::edit_offset));
}

// At 0.05 m/px on survey coordinates, Offset's command strip coming with its distance
// field leaves the plan where it was: a world point keeps its pixel, and the cursor held
// still measures the distance it showed before.
TEST(OffsetWindow, TheCommandStripLeavesThePlanInPlace)
{
    Site s;
    const double e0 = 512000.0, n0 = 6543000.0;
    // make_point takes the name, then north, east and height, while the line helper takes east
    // first. Swapping them would go unnoticed on the symmetric small fixture, but here it would
    // put the points thousands of kilometres away from the line.
    s.mw.project().points.assign({make_point("SW", n0, e0, 0), make_point("NE", n0 + 1000, e0 + 1000, 0)});
    const DrawElementPtr src = s.line({e0 + 500, n0 + 500}, {e0 + 540, n0 + 500});
    s.mw.show();
    QApplication::processEvents();
    // Showing or hiding the strip can trigger layout and resize events that post further events.
    // Several rounds are run so that positions are read after the layout has come to rest.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    settle();
    // 20 px per metre, the line's middle at the canvas centre.
    const SceneState fit = s.w->_build_scene_state();
    // The drawing scale is the base scale times the zoom factor, so dividing 20 by the base scale
    // gives 20 px per metre whatever the window size. The zoom must be set before the line's
    // middle is converted, because the offsets are corrected from that position. The y correction
    // is subtracted, as offset_y runs against screen y.
    s.w->zoom_factor = 20.0 / fit.base_scale;
    const QPointF mid = s.screen(e0 + 520, n0 + 500);
    s.w->offset_x += s.w->width() / 2.0 - mid.x();
    s.w->offset_y -= s.w->height() / 2.0 - mid.y();
    ASSERT_NEAR(s.w->_build_scene_state().scale, 20.0, 1e-9);
    // Both positions are taken before the command starts. The anchor is recomputed after each
    // stage and compared with this value; the cursor stays a fixed pixel, like a mouse that is not
    // moved while the strip appears.
    const QPointF anchor = s.screen(e0 + 510, n0 + 500);
    const QPoint cursor = s.screen(e0 + 525, n0 + 502.3).toPoint(); // 2.3 m north of the line

    s.mw.edit_offset_action->trigger();
    settle();
    ASSERT_EQ(s.w->tools().get<OffsetTool>().edit_offset_stage, QStringLiteral("pick_object"));
    const QPointF after_start = s.screen(e0 + 510, n0 + 500);
    // Half a pixel is 0.025 m at this scale. A plan pushed down by a strip only 30 px high would
    // already be off by 1.5 m, far outside this limit.
    EXPECT_NEAR(after_start.x(), anchor.x(), 0.5);
    EXPECT_NEAR(after_start.y(), anchor.y(), 0.5);
    canvas_press_release(s.w, Qt::LeftButton, s.screen(e0 + 515, n0 + 500).toPoint());
    settle();
    ASSERT_EQ(s.w->tools().get<OffsetTool>().edit_offset_stage, QStringLiteral("distance"));
    ASSERT_TRUE(s.field()->isVisible());
    const QPointF after_pick = s.screen(e0 + 510, n0 + 500);
    EXPECT_NEAR(after_pick.x(), anchor.x(), 0.5);
    EXPECT_NEAR(after_pick.y(), anchor.y(), 0.5);
    canvas_move(s.w, cursor);
    ASSERT_TRUE(s.w->tools().get<OffsetTool>().edit_offset_signed_distance);
    // Rounding the cursor to a whole pixel moves it by at most 0.025 m north or south, so the
    // measured 2.3 stays in its tenth. Distances come in steps of 0.1, so with this tolerance the
    // neighbours 2.2 and 2.4 both fail.
    EXPECT_NEAR(*s.w->tools().get<OffsetTool>().edit_offset_signed_distance, 2.3, 0.05 + 1e-9);
}

TEST(OffsetWindow, StructuralLineCopyTakesTheSourceHeights)
{
    Site s;
    // The line runs east from A to B and then north to C, with heights 10, 20 and 40. Positive 2 m
    // is to the left, which is the inside of the corner at B.
    const PointPtr a = make_point("A", 0, 0, 10), b = make_point("B", 0, 10, 20), c = make_point("C", 10, 10, 40);
    s.mw.project().points.assign({a, b, c, make_point("SW", -20, -20, 0), make_point("NE", 30, 30, 0)});
    s.mw.project().structural_lines.assign({StructuralLineEntry(StructuralLine{{a, b, c}, {}})});
    // The copy's vertices are new points that belong to the structural line alone. The count
    // compared after confirming shows that they are not added to the project's point list.
    const std::size_t points = s.mw.project().points.size();
    s.start({scene_key("struct_line", {qint64(0)})});
    s.w->tools().get<OffsetTool>().edit_offset_signed_distance = 2.0;
    s.w->tools().get<OffsetTool>().edit_offset_manual_active = true;
    ASSERT_TRUE(s.w->tools().get<OffsetTool>().confirm_offset());
    ASSERT_EQ(s.mw.project().structural_lines.size(), 2u);
    const StructuralLine& copy = std::get<StructuralLine>(s.mw.project().structural_lines[1]);
    ASSERT_EQ(copy.base.size(), 3u);
    EXPECT_EQ(copy.base[0]->name, QStringLiteral("SL_off_0_0"));
    EXPECT_EQ(copy.base[1]->name, QStringLiteral("SL_off_0_1"));
    EXPECT_EQ(copy.base[2]->name, QStringLiteral("SL_off_0_2"));
    // (0, 2) beside A, the inner mitre corner (8, 2) beside the first leg at 8/10 of the
    // way, (8, 10) beside C.
    EXPECT_NEAR(copy.base[0]->east, 0, 1e-9);
    EXPECT_NEAR(copy.base[0]->north, 2, 1e-9);
    EXPECT_NEAR(copy.base[0]->height, 10, 1e-9);
    EXPECT_NEAR(copy.base[1]->east, 8, 1e-9);
    EXPECT_NEAR(copy.base[1]->north, 2, 1e-9);
    // The corner (8, 2) is equally 2 m from both legs. The first leg gives 10 + 0.8 * 10 = 18 and
    // the second would give 20 + 0.2 * 20 = 24, so this value also pins down that the first leg
    // wins a tie.
    EXPECT_NEAR(copy.base[1]->height, 10 + 0.8 * 10, 1e-9);
    EXPECT_NEAR(copy.base[2]->height, 40, 1e-9);
    EXPECT_TRUE(copy.generated.empty());
    EXPECT_EQ(s.mw.project().points.size(), points);
    s.mw.undo_last_action();
    EXPECT_EQ(s.mw.project().structural_lines.size(), 1u);
}

TEST(OffsetWindow, LineSignsAreasReliefAndContoursGetCopiesOfTheirOwnKind)
{
    Site s;
    s.mw.project().survey_scale = QStringLiteral("500");
    s.mw.project().lines_fences_symbols.assign({LineSignRecord{QStringLiteral("fence"), QStringLiteral("F"),
                                                     {{QStringLiteral("A"), 0, 0}, {QStringLiteral("B"), 10, 0}}}});
    // Overrides are stored by scene key, and the key holds the fence's index. The copy becomes
    // record 1 and therefore needs an override entry of its own; the source's entry under index 0
    // does not cover it.
    s.w->project().scene_object_style_overrides.set(scene_key("lines_fences", {qint64(0)}),
                                          DataMap{{ek::color, DataValue(DataList{DataValue(0), DataValue(128), DataValue(0)})},
                                                  {ek::line_width_mm, DataValue(0.7)},
                                                  {ek::line_style, DataValue("dash")}});
    // Takes points as east and north and swaps them for make_point, which wants north first. The
    // names stay empty and the heights are 0.
    auto pts = [](std::vector<QPointF> v) {
        std::vector<PointPtr> out;
        for (const QPointF& p : v)
            out.push_back(make_point("", p.y(), p.x(), 0));
        return out;
    };
    s.mw.project().landslide_areas.assign({AreaSymbolRecord{pts({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), {}, {}, {}}});
    ReliefSymbolRecord slope{pts({{0, 20}, {10, 20}}), pts({{0, 14}, {10, 14}}), {}, {}};
    s.mw.project().slope_symbols.assign({slope});
    s.mw.project().elevation_contours.assign({ElevationContour{100.0, {{{-10, -10}, {0, -12}, {10, -10}}}, false}});
    s.w->scene()._invalidate_selectable_scene_cache();

    const std::size_t draws = s.mw.project().draw_elements.size();
    // Four sources of different kinds go into one confirmation. The key names the part where it
    // matters: the landslide's "contour" part gives a drawing polyline, and the relief's "lower"
    // part moves that edge only. The contour key holds the level's index and then the polyline's
    // index within it.
    s.start({scene_key("lines_fences", {qint64(0)}), scene_key("landslide", {qint64(0), QStringLiteral("contour")}),
             scene_key("slope_symbol", {qint64(0), QStringLiteral("lower")}), scene_key("contour", {qint64(0), qint64(0)})});
    EXPECT_EQ(s.w->tools().get<OffsetTool>().edit_offset_target_keys.size(), 4u);
    s.w->tools().get<OffsetTool>().edit_offset_signed_distance = -1.0;
    s.w->tools().get<OffsetTool>().edit_offset_manual_active = true;
    ASSERT_TRUE(s.w->tools().get<OffsetTool>().confirm_offset());
    // The records were assigned directly and left no undo entries, so exactly one entry means that
    // the four copies were recorded together. The single undo at the end must then remove every
    // copy and the new override.
    ASSERT_EQ(s.mw.project().undo_stack.size(), 1u);

    // The fence: vertex names by position, south of the source, its override carried.
    ASSERT_EQ(s.mw.project().lines_fences_symbols.size(), 2u);
    const LineSignRecord& fence = s.mw.project().lines_fences_symbols[1];
    ASSERT_EQ(fence.vertices.size(), 2u);
    EXPECT_EQ(fence.vertices[0].point_name, QStringLiteral("A"));
    EXPECT_NEAR(fence.vertices[1].north, -1.0, 1e-9);
    const DataMap* o = s.w->project().scene_object_style_overrides.find(scene_key("lines_fences", {qint64(1)}));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->find(ek::line_width_mm)->to_double(), 0.7);
    EXPECT_EQ(o->find(ek::line_style), nullptr); // only colour and width
    // The landslide outline (counter-clockwise, right is outside) as a dashed brown polyline.
    ASSERT_EQ(s.mw.project().draw_elements.size(), draws + 1);
    const DrawElementPtr outline = s.last();
    EXPECT_EQ(outline->element_type, ek::type_polyline);
    EXPECT_EQ(outline->layer, QStringLiteral("Draw"));
    const std::vector<QPointF> ring = points_of(outline);
    ASSERT_EQ(ring.size(), 5u);
    expect_near(ring[0], {-1, -1});
    expect_near(ring[2], {11, 11});
    // The relief copy: its lower edge moved, its upper edge the source's, hachures drawn
    // again between the new edges (none reaches the old lower edge at north 14).
    ASSERT_EQ(s.mw.project().slope_symbols.size(), 2u);
    const ReliefSymbolRecord& relief = s.mw.project().slope_symbols[1];
    EXPECT_NEAR(relief.lower[0]->north, 13.0, 1e-9); // west to east: right is south
    EXPECT_EQ(relief.upper[0]->north, 20.0);
    ASSERT_FALSE(relief.strokes.empty());
    // Either end of a stroke may be the lower one, so both are taken into the minimum. The large
    // start value is safe only because the strokes were asserted to be non-empty first.
    double lowest = 1e9;
    for (const ReliefStroke& st : relief.strokes)
        lowest = std::min(lowest, std::min(st.n1, st.n2));
    EXPECT_GE(lowest, 13.0 - 1e-9);
    EXPECT_LT(lowest, 14.0); // the source's own strokes end short of its lower edge
    // The contour: one more polyline on the same level.
    ASSERT_EQ(s.mw.project().elevation_contours[0].polylines.size(), 2u);

    s.mw.undo_last_action();
    // The counts return to their values before the offset, and the override for fence 1 is gone
    // too. An entry left behind would style whichever fence next took that index.
    EXPECT_EQ(s.mw.project().lines_fences_symbols.size(), 1u);
    EXPECT_EQ(s.mw.project().slope_symbols.size(), 1u);
    EXPECT_EQ(s.mw.project().elevation_contours[0].polylines.size(), 1u);
    EXPECT_EQ(s.mw.project().draw_elements.size(), draws);
    EXPECT_EQ(s.w->project().scene_object_style_overrides.find(scene_key("lines_fences", {qint64(1)})), nullptr);
}

TEST(OffsetWindow, PartsGivePlainLinesAndAreaFillsGiveNewAreasWithTheirOwnPattern)
{
    Site s;
    s.mw.project().survey_scale = QStringLiteral("500");
    // A coordinate leader from (0, 0) to its text at (10, 0): its leader line is a part.
    const DrawElementPtr leader = s.add(
        ek::type_coord_leader,
        DataMap{{ek::point, DataValue::pair(0, 0)}, {ek::text_position, DataValue::pair(10, 0)},
                {ek::north_text, DataValue("N")}, {ek::east_text, DataValue("E")},
                {ek::line_color, DataValue("#00ff00")}, {ek::line_width_mm, DataValue(0.3)}});
    auto pts = [](std::vector<QPointF> v) {
        std::vector<PointPtr> out;
        for (const QPointF& p : v)
            out.push_back(make_point("", p.y(), p.x(), 0));
        return out;
    };
    // The talus starts with one hand-made circle that its pattern generator need not produce. This
    // makes it visible whether the copy took the source's circles or had its own generated.
    s.mw.project().talus_areas.assign({AreaSymbolRecord{pts({{0, 20}, {10, 20}, {10, 30}, {0, 30}}), {}, {}, {{5, 25, 1.0}}}});
    s.mw.project().forest_areas.assign({AreaSymbolRecord{pts({{20, 0}, {28, 0}, {28, 8}, {20, 8}}), {}, {}, {}}});
    s.w->scene()._invalidate_selectable_scene_cache();
    const std::size_t draws = s.mw.project().draw_elements.size();
    // Each key points to a part, and the part decides the kind of copy: a leader line gives a
    // plain line, an area's fill gives a new area record, and an area's outline gives a polyline.
    s.start({scene_key("draw", {qint64(leader->uid), QStringLiteral("leader")}),
             scene_key("talus", {qint64(0), QStringLiteral("fill")}),
             scene_key("forest", {qint64(0), QStringLiteral("contour")})});
    ASSERT_EQ(s.w->tools().get<OffsetTool>().edit_offset_target_keys.size(), 3u);
    s.w->tools().get<OffsetTool>().edit_offset_signed_distance = -1.0;
    s.w->tools().get<OffsetTool>().edit_offset_manual_active = true;
    ASSERT_TRUE(s.w->tools().get<OffsetTool>().confirm_offset());

    // The leader line: a plain "line" south of it with only the leader's line-style keys.
    ASSERT_EQ(s.mw.project().draw_elements.size(), draws + 2);
    const DrawElementPtr line = s.mw.project().draw_elements[draws];
    EXPECT_EQ(line->element_type, ek::type_line);
    expect_near(pair_at(line->data, ek::p1), {0, -1});
    expect_near(pair_at(line->data, ek::p2), {10, -1});
    EXPECT_EQ(line->data.find(ek::line_color)->as_text(), QStringLiteral("#00ff00"));
    EXPECT_EQ(line->data.find(ek::north_text), nullptr);
    EXPECT_EQ(line->data.find(ek::text_position), nullptr);
    // The talus fill: a new talus record around the old one, its vertices new "P_off"
    // points at height 0, its circles the talus pattern of its own outline (the source's,
    // drawn for the old outline, are not carried over).
    ASSERT_EQ(s.mw.project().talus_areas.size(), 2u);
    const AreaSymbolRecord& grown = s.mw.project().talus_areas[1];
    ASSERT_EQ(grown.contour.size(), 4u);
    EXPECT_EQ(grown.contour[0]->name, QStringLiteral("P_off"));
    EXPECT_EQ(grown.contour[0]->height, 0.0);
    EXPECT_NEAR(grown.contour[0]->east, -1, 1e-9);
    EXPECT_NEAR(grown.contour[0]->north, 19, 1e-9);
    // The expected circles are generated from the copy's own outline at the same survey scale, so
    // no fixed pattern has to be written into the test. The count, the first x and the last y are
    // compared, and the source must keep its one circle.
    const std::vector<TalusCircle> own =
        generate_talus_circles_of(grown.contour, _survey_scale_factor(s.mw.project().survey_scale));
    ASSERT_FALSE(own.empty());
    ASSERT_EQ(grown.circles.size(), own.size());
    EXPECT_EQ(grown.circles.front().x, own.front().x);
    EXPECT_EQ(grown.circles.back().y, own.back().y);
    EXPECT_EQ(s.mw.project().talus_areas[0].circles.size(), 1u);
    // The forest outline: a polyline in the outline's colour and line style, its ground
    // lengths from the paper lengths at 1:500 (5 mm dashes, 1 mm gaps).
    const DrawElementPtr outline = s.mw.project().draw_elements[draws + 1];
    EXPECT_EQ(outline->element_type, ek::type_polyline);
    // The forest outline is drawn dashed on the canvas.
    ASSERT_NE(outline->data.find(ek::line_type), nullptr);
    EXPECT_EQ(outline->data.find(ek::line_type)->as_text(), QStringLiteral("dashed"));
    EXPECT_EQ(outline->data.find(ek::line_style)->as_text(), QStringLiteral("dash"));
    EXPECT_EQ(outline->data.find(ek::line_type_label)->as_text(), QStringLiteral("Штриховая"));
    // At 1:500 a paper length of 5 mm is 5 * 500 = 2500 mm, so 2.5 m on the ground, and a 1 mm gap
    // is 0.5 m. The survey scale set at the start of the test is what these two values depend on.
    EXPECT_DOUBLE_EQ(outline->data.find(ek::dash_length_m)->to_double(), 2.5);
    EXPECT_DOUBLE_EQ(outline->data.find(ek::gap_length_m)->to_double(), 0.5);
    EXPECT_NE(outline->data.find(ek::line_color), nullptr);
    EXPECT_EQ(outline->data.find(ek::line_color)->as_text().size(), 7);
}

TEST(OffsetWindow, SurfaceBoundaryCopyIsADrawingPolylineInTheCurrentLineFormat)
{
    Site s;
    const PointPtr a = make_point("A", 0, 0, 1), b = make_point("B", 0, 10, 1), c = make_point("C", 10, 10, 1),
                   d = make_point("D", 10, 0, 1);
    s.mw.project().points.assign({a, b, c, d, make_point("SW", -20, -20, 0), make_point("NE", 30, 30, 0)});
    s.w->project().completed_contours = std::vector<std::vector<PointPtr>>{{a, b, c, d}};
    // A surface boundary has no drawing style to pass on, so the copy takes the window's current
    // line colour. It is set to an unusual value before the command runs so that a default colour
    // could not pass.
    s.mw.line_color = QStringLiteral("#123456");
    s.w->scene()._invalidate_selectable_scene_cache();
    const std::size_t draws = s.mw.project().draw_elements.size();
    s.start({scene_key("surface_contour", {qint64(0)})});
    ASSERT_EQ(s.w->tools().get<OffsetTool>().edit_offset_target_keys.size(), 1u);
    s.w->tools().get<OffsetTool>().edit_offset_signed_distance = 1.0;
    s.w->tools().get<OffsetTool>().edit_offset_manual_active = true;
    ASSERT_TRUE(s.w->tools().get<OffsetTool>().confirm_offset());
    ASSERT_EQ(s.mw.project().draw_elements.size(), draws + 1);
    const DrawElementPtr copy = s.last();
    EXPECT_EQ(copy->element_type, ek::type_polyline);
    EXPECT_EQ(copy->layer, QStringLiteral("Draw"));
    EXPECT_EQ(copy->data.find(ek::line_color)->as_text(), QStringLiteral("#123456"));
    // The boundary's screen outline, back in metres: counter-clockwise on the plan, so +1 m
    // lies inside, an 8 m square closed with its first point.
    const std::vector<QPointF> ring = points_of(copy);
    ASSERT_EQ(ring.size(), 5u);
    // The points have been converted to the screen and back, hence the tolerance of 1e-6 instead
    // of 1e-9. For each coordinate the smaller distance to 0 or 10 must be 1: both 1 and 9 pass,
    // while -1 and 11 give -1 and fail. The check therefore does not depend on which corner the
    // ring starts from.
    const double side = std::hypot(ring[1].x() - ring[0].x(), ring[1].y() - ring[0].y());
    EXPECT_NEAR(side, 8.0, 1e-6);
    for (const QPointF& p : ring) {
        EXPECT_NEAR(std::min(p.x(), 10 - p.x()), 1.0, 1e-6);
        EXPECT_NEAR(std::min(p.y(), 10 - p.y()), 1.0, 1e-6);
    }
    EXPECT_EQ(s.w->project().completed_contours.size(), 1u); // the boundary itself stays
}

TEST(OffsetWindow, PreviewIsPaintedInOrangeBesideTheSource)
{
    Site s;
    const DrawElementPtr src = s.line({0, 0}, {10, 0});
    s.start({Site::key(src)});
    s.hover(5, 3.0);
    // Only the preview overlay is painted, on plain white, so any orange pixel comes from it and
    // not from the scene. The painter lives in its own block so that it has finished with the
    // image before pixels are read.
    QImage img(s.w->size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        s.w->tools().get<OffsetTool>().draw_preview_overlay(p, s.w->_build_scene_state());
    }
    // Searches a 7 by 7 pixel window, which allows for rounding and for the thickness of the line.
    // White fails on its blue of 255, and the limits on red and green leave room for blended edge
    // pixels.
    const auto orange_near = [&](QPointF c) {
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy) {
                const QColor px = img.pixelColor(int(c.x()) + dx, int(c.y()) + dy);
                if (px.red() > 200 && px.green() > 60 && px.green() < 120 && px.blue() < 40)
                    return true;
            }
        return false;
    };
    int hits = 0;
    // Nine spots are sampled at east 1 to 9 along the expected copy. The two checks after it show
    // that the overlay marks neither the source line nor the mirrored side.
    for (double e = 1; e < 10; e += 1)
        hits += orange_near(s.screen(e, 3.0)) ? 1 : 0;
    EXPECT_GE(hits, 6); // dashes leave gaps
    EXPECT_FALSE(orange_near(s.screen(5, 0.0)));
    EXPECT_FALSE(orange_near(s.screen(5, -3.0)));
}

} // namespace

// A closed contour ring and a closed structural line (first and last vertex on one spot)
// offset through the tool: closed four-corner rings, sides 12.6 outward and 7.4 inward.
TEST(OffsetWindow, ClosedContourRingAndStructuralLineGiveClosedRings)
{
    // Returns one length per pair of neighbouring points, so a closed ring of five points gives
    // four sides. An open ring would lack its last side, which is why the size and the equal ends
    // are checked as well.
    const auto sides = [](const std::vector<QPointF>& ring) {
        std::vector<double> out;
        for (std::size_t i = 0; i + 1 < ring.size(); ++i)
            out.push_back(std::hypot(ring[i + 1].x() - ring[i].x(), ring[i + 1].y() - ring[i].y()));
        return out;
    };
    for (const double d : {1.3, -1.3}) {
        SCOPED_TRACE(d);
        // Both ends of a side move, so the length changes by twice the distance: 10 - 2.6 = 7.4
        // inward and 10 + 2.6 = 12.6 outward.
        const double side = d > 0 ? 7.4 : 12.6; // counter-clockwise: left is inside
        Site s;
        s.mw.project().elevation_contours.assign({ElevationContour{100.0, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}, false}});
        const PointPtr a = make_point("A", 0, 0, 10), b = make_point("B", 0, 10, 10), c = make_point("C", 10, 10, 10),
                       e = make_point("E", 10, 0, 10);
        s.mw.project().points.assign({a, b, c, e, make_point("SW", -20, -20, 0), make_point("NE", 30, 30, 0)});
        // The line is closed by listing the same point object first and last. The copy is judged
        // by coordinates instead: its first and last vertex must lie on one spot, whether or not
        // they are one object.
        s.mw.project().structural_lines.assign({StructuralLineEntry(StructuralLine{{a, b, c, e, a}, {}})});
        s.w->scene()._invalidate_selectable_scene_cache();
        s.start({scene_key("contour", {qint64(0), qint64(0)}), scene_key("struct_line", {qint64(0)})});
        s.w->tools().get<OffsetTool>().edit_offset_signed_distance = d;
        s.w->tools().get<OffsetTool>().edit_offset_manual_active = true;
        ASSERT_TRUE(s.w->tools().get<OffsetTool>().confirm_offset());
        ASSERT_EQ(s.mw.project().elevation_contours[0].polylines.size(), 2u);
        std::vector<QPointF> contour;
        for (const auto& v : s.mw.project().elevation_contours[0].polylines[1])
            contour.emplace_back(v.x(), v.y());
        ASSERT_EQ(contour.size(), 5u);
        EXPECT_EQ(contour.front(), contour.back());
        for (double len : sides(contour))
            EXPECT_NEAR(len, side, 1e-9);
        // The source starts at (0, 0), so its first corner moves to (1.3, 1.3) inward or (-1.3,
        // -1.3) outward. The corner where the ring closes must be mitred like the other three;
        // treating it as an open end would shift it along one axis only.
        expect_near(contour.front(), {d, d});
        ASSERT_EQ(s.mw.project().structural_lines.size(), 2u);
        const StructuralLine& copy = std::get<StructuralLine>(s.mw.project().structural_lines[1]);
        std::vector<QPointF> line;
        for (const PointPtr& p : copy.base)
            line.emplace_back(p->east, p->north);
        ASSERT_EQ(line.size(), 5u);
        EXPECT_EQ(line.front(), line.back());
        for (double len : sides(line))
            EXPECT_NEAR(len, side, 1e-9);
    }
}
