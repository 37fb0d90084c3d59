// The canvas input driven through a real main window's canvas: press order, exclusive
// modes, pan, wheel zoom, pointer, snap, keys and the generic context menu.
#include "app/main_window.h"
#include "input/tools/text_tool.h"
#include "surface/surface_tools.h"
#include "cogo/annotation_tools.h"
#include "canvas/drawing_widget.h"
#include "input/canvas_input_state.h"
#include "input/cursor_image.h"
#include "input/mode_tables.h"

#include <QAction>
#include <QKeyEvent>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace {

// Owns a whole main window and drives its canvas with synthetic events. sendEvent returns after
// the handler has run, so a test can check state straight after the call. w is borrowed from mw
// and lives no longer than it does.
struct Canvas {
    MainWindow mw;
    DrawingWidget* w;
    Canvas()
    {
        w = mw.drawing_widget;
        // Fixed size, so that pixel positions used in the tests, such as (10, 790) or (999, 0),
        // fall inside the canvas.
        w->resize(1000, 800);
    }
    // Takes {east, north} pairs, while make_point wants north first, hence the swapped indices.
    // Numbering goes on from the current count: with two points present the next is "3". The list
    // is copied, extended and assigned back whole, so the canvas meets a new list that still holds
    // the earlier points.
    void add_points(std::initializer_list<std::array<double, 2>> en)
    {
        std::vector<PointPtr> pts = mw.project().points.vec();
        int i = int(pts.size());
        for (const auto& p : en)
            pts.push_back(make_point(QString::number(++i), p[1], p[0], 0));
        mw.project().points.assign(pts);
    }
    // Turns a mode on or off by its name in the mode table, without resetting others first. That
    // lets a test layer the zoom window over a tool. An unknown name fails the test, but the
    // ASSERT leaves this helper only, and the caller runs on.
    void set(const char* flag, bool on = true)
    {
        const ModeRow* r = find_mode_row(flag);
        ASSERT_NE(r, nullptr) << flag;
        set_row(*r, on);
    }
    // Starts or stops a row's tool, or lays or lifts its overlay.
    void set_row(const ModeRow& r, bool on = true)
    {
        // A row without a tool is taken for one of the zoom window's two overlays: the mode itself
        // by name, otherwise the rubber band. A new kind of toolless row would end up switching
        // zoom_window_active, so it needs its own branch here.
        if (r.tool != ToolId::none)
            w->tools().set(r.tool, on);
        else if (std::string(r.name) == "zoom_window_mode")
            w->zoom_window.zoom_window_mode = on;
        else
            w->zoom_window.zoom_window_active = on;
    }
    // Names of the modes that are on now, read from the live canvas through mode_row_set, so it
    // also shows modes that a handler switched without the help of set().
    std::set<std::string> set_flags() const
    {
        std::set<std::string> s;
        for (const ModeRow& r : mode_table())
            if (mode_row_set(*w, r))
                s.insert(r.name);
        return s;
    }
    // The pressed button is passed twice: as the cause of the event and as the set of buttons held
    // during it.
    void press(Qt::MouseButton b, QPoint pos = QPoint(300, 300))
    {
        QMouseEvent e(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), b, b, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // A move has no causing button; held alone tells the canvas whether this is a drag or a plain
    // hover.
    void move(QPoint pos, Qt::MouseButtons held)
    {
        QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // The held set is empty here, because Qt reports the buttons still down after the release.
    void release(Qt::MouseButton b, QPoint pos = QPoint(300, 300))
    {
        QMouseEvent e(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), b, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    void wheel(QPoint pos, QPoint delta)
    {
        // The pixel delta stays null and the turn goes into the angle delta, as with an ordinary
        // mouse wheel, where one notch is 120.
        QWheelEvent e(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }
    void key(int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Follows the order in which Qt delivers a double click: press, release, double-click event in
    // place of the second press, release. The handlers for single presses therefore run first, as
    // they do for a real user.
    void double_click(Qt::MouseButton b, QPoint pos)
    {
        press(b, pos);
        release(b, pos);
        QMouseEvent e(QEvent::MouseButtonDblClick, pos, w->mapToGlobal(pos), b, b, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        release(b, pos);
    }
};

// Closes the modal menu a right press opens.
void close_popups_soon()
{
    // A menu run modally spins its own event loop, so the press that opens it would not return.
    // The zero timer must be queued before that press; it then fires inside the menu's loop and
    // closes it. With no popup open it does nothing.
    QTimer::singleShot(0, [] {
        if (QWidget* p = QApplication::activePopupWidget())
            p->close();
    });
}

// Brings the cursor's picture to one fixed pixel format, since QImage equality looks at the format
// as well as the pixels.
QImage cursor_image(const DrawingWidget* w) { return w->cursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

} // namespace

constexpr int kAnyRoute = -1;
constexpr int kNotPan = -2;

// The first matching row of the press order takes the press. Select alone is row 36, yet with the
// zoom window over it the press lands on row 24; a drawing line at row 14 still comes before that
// window. With no mode on, the press falls through to row 112, the last one.
TEST(CanvasPress, OrderDecidesBetweenModes)
{
    using R = PressRoute;
    // flags are switched on in the order given; row and route are what the canvas must have
    // recorded for one press of button.
    struct Case { std::vector<const char*> flags; Qt::MouseButton button; int row; int route; };
    const Case cases[] = {
        {{}, Qt::LeftButton, 112, R::left},
        {{}, Qt::MiddleButton, 112, R::pan},
        {{"edit_select_mode", "zoom_window_mode"}, Qt::LeftButton, 24, R::left},  // window layered over Select
        {{"edit_select_mode", "zoom_window_mode"}, Qt::RightButton, 24, R::base}, // right does nothing there
        {{"drawing_line_mode", "zoom_window_mode"}, Qt::LeftButton, 14, kAnyRoute}, // earlier rows keep their presses
        // One tool runs at a time: each takes its own presses.
        {{"delete_rect_mode"}, Qt::LeftButton, 1, R::left},
        {{"delete_rect_mode"}, Qt::RightButton, 1, R::right},
        // The scope pick takes every button it knows (its menu, its pan) before later rows.
        {{"tin_build_contour_pick_mode"}, Qt::RightButton, 2, R::handler},
        {{"tin_build_contour_pick_mode"}, Qt::MiddleButton, 2, R::handler},
        {{"cogo_4th_mode"}, Qt::LeftButton, 4, R::left},
        {{"drawing_line_mode"}, Qt::MiddleButton, 14, R::pan},      // the dispatcher pans for the tools
        {{"drawing_line_mode"}, Qt::RightButton, 14, R::right},
        {{"drawing_line_mode"}, Qt::LeftButton, 14, kAnyRoute},     // the tool's own handler
        {{"edit_trim_mode"}, Qt::MiddleButton, 28, kNotPan},        // runtimes pan themselves
        {{"edit_rotate_mode"}, Qt::LeftButton, 34, kAnyRoute},
        {{"edit_mirror_mode"}, Qt::MiddleButton, 34, kNotPan},
        {{"geodetic_place_mode"}, Qt::LeftButton, 48, R::left},
        {{"trees_place_mode"}, Qt::RightButton, 55, R::right},
        {{"forest_dxf_contour_mode"}, Qt::LeftButton, 69, kAnyRoute},
        {{"lines_walls_draw_mode"}, Qt::RightButton, 59, kNotPan},
        {{"bush_contour_mode"}, Qt::LeftButton, 92, R::left},
        {{"forest_delete_mode"}, Qt::LeftButton, 72, R::left},
        {{"clearcut_contour_mode"}, Qt::RightButton, 71, R::right},
        {{"bush_contour_mode"}, Qt::RightButton, 92, R::right},
        {{"talus_delete_mode"}, Qt::RightButton, 102, R::right},
        {{"edit_edge_mode"}, Qt::MiddleButton, 111, R::pan},
        {{"delete_point_mode"}, Qt::BackButton, 25, R::base},
        {{"edit_delete_mode"}, Qt::LeftButton, 35, R::left},
    };
    // One canvas serves the whole table, so a case must leave nothing behind: modes are reset
    // before it, and the button is released after it to end a pan or drag the press began.
    Canvas cv;
    for (const Case& c : cases) {
        cv.w->_deactivate_all_modes();
        for (const char* f : c.flags)
            cv.set(f);
        cv.press(c.button);
        std::string label;
        for (const char* f : c.flags)
            label += std::string(f) + " ";
        // The row is checked in each case, also where the route is left open, because the row is
        // what shows which mode won.
        EXPECT_EQ(cv.w->_input().last_press_row, c.row) << label << int(c.button);
        if (c.route == kNotPan) // the mode's own handler decides; the dispatcher never pans
            EXPECT_NE(cv.w->_input().last_press_route, int(R::pan)) << label << int(c.button);
        else if (c.route != kAnyRoute)
            EXPECT_EQ(cv.w->_input().last_press_route, c.route) << label << int(c.button);
        cv.release(c.button);
    }
}

// Walks the press table itself, so a new row is covered without editing this test. A row that is
// shadowed by an earlier one for the same mode fails here. Rows with neither an overlay nor tools,
// which have no flag to switch on, are passed over.
TEST(CanvasPress, EveryRowIsReachedByItsOwnFlag)
{
    Canvas cv;
    for (const PressRow& row : press_table()) {
        if (row.overlay) {
            cv.w->_deactivate_all_modes();
            cv.set(row.name);
            // The middle button will do for a row check, because the row is recorded whether the
            // press goes to the pan or to the mode's own handler.
            cv.press(Qt::MiddleButton);
            EXPECT_EQ(cv.w->_input().last_press_row, row.number) << row.name;
            cv.release(Qt::MiddleButton);
        }
        for (ToolId f : row.tools) {
            cv.w->_deactivate_all_modes();
            // Started through the tool id rather than by name, since one press row can stand for
            // several tools, and each of them must lead to it.
            cv.w->tools().start(f);
            cv.press(Qt::MiddleButton);
            EXPECT_EQ(cv.w->_input().last_press_row, row.number) << row.name;
            cv.release(Qt::MiddleButton);
        }
    }
}

// A window laid over Select must hand control back to it. The first click fixes a corner and
// starts the rubber band, the second closes the window and lifts both overlays, and the next press
// then reaches Select's own row 36 instead of the window's row 24.
TEST(CanvasPress, SelectByWindowThenSelectModeAgain)
{
    Canvas cv;
    cv.add_points({{{0, 0}}, {{200, 100}}});
    cv.set("edit_select_mode");
    cv.set("zoom_window_mode");
    // Set by hand: set() switches the window on but does not say that it is to select rather than
    // zoom.
    cv.w->zoom_window.zoom_window_select_mode = true;
    cv.press(Qt::LeftButton, {100, 100});
    cv.release(Qt::LeftButton, {100, 100});
    EXPECT_TRUE(cv.w->zoom_window.zoom_window_active);
    cv.press(Qt::LeftButton, {109, 109});
    cv.release(Qt::LeftButton, {109, 109});
    EXPECT_FALSE(cv.w->zoom_window.zoom_window_mode);
    EXPECT_FALSE(cv.w->zoom_window.zoom_window_active);
    EXPECT_TRUE(cv.w->tools().is(ToolId::edit_select));
    cv.press(Qt::LeftButton, {300, 300});
    EXPECT_EQ(cv.w->_input().last_press_row, 36);
}

// Runs once with no mode, for which the empty name stands, and then under modes that treat the
// middle button differently: one pans in its own handler, others leave it to the dispatcher. The
// hand must look the same in each.
TEST(CanvasPress, MiddlePressShowsTheClosedHandUntilRelease)
{
    for (const char* flag : {"", "edit_trim_mode", "drawing_line_mode", "zoom_window_mode"}) {
        Canvas cv;
        if (*flag)
            cv.set(flag);
        // Puts the drawn crosshair in place first, so that the release has a known cursor to come
        // back to.
        cv.w->_update_hardware_cursor_for_modes();
        cv.press(Qt::MiddleButton);
        EXPECT_EQ(cv.w->cursor().shape(), Qt::ClosedHandCursor) << flag;
        cv.w->_update_hardware_cursor_for_modes(); // a mode start during the pan keeps the hand
        EXPECT_EQ(cv.w->cursor().shape(), Qt::ClosedHandCursor) << flag;
        cv.release(Qt::MiddleButton);
        // Qt reports BitmapCursor for a cursor made from a picture, so this means the crosshair is
        // back, not a system shape.
        EXPECT_EQ(cv.w->cursor().shape(), Qt::BitmapCursor) << flag;
        EXPECT_FALSE(cv.w->_input()._panning_cursor);
    }
}

// Tries each ordered pair of modes, so a leftover that shows up only when one particular mode
// follows another is found. Rows without a stop serve as the mode being left, but not as the one
// started.
TEST(CanvasModes, StartingAnyModeLeavesExactlyOneFlag)
{
    // A start is: the reset, then the own flag.
    const std::vector<ModeRow>& rows = mode_table();
    Canvas cv;
    for (const ModeRow& b : rows) {
        if (!b.stop)
            continue; // reset together with another row
        for (const ModeRow& a : rows) {
            cv.w->_deactivate_all_modes();
            // Looks at what the reset made of the previous pair's second mode, before the next
            // mode can hide a leftover. ASSERT ends the test at the first bad pair, as one faulty
            // stop could otherwise fail for many pairs.
            ASSERT_TRUE(cv.set_flags().empty()) << b.name;
            cv.set_row(a);
            cv.w->_deactivate_all_modes();
            cv.set_row(b);
            const auto left = cv.set_flags();
            ASSERT_EQ(left.size(), 1u) << "from " << a.name << " to " << b.name;
            ASSERT_EQ(*left.begin(), b.name);
        }
    }
}

// The replacement stops below capture nothing, so they count their calls through this global.
int g_stops_after_failure = 0;

// One failing stop must not keep the other modes from being switched off. The test works on a copy
// of the mode table, in which even rows throw and odd rows count; the real table and its stops
// stay as they are.
TEST(CanvasModes, AStopThatThrowsLeavesItsFlagOffAndTheResetGoesOn)
{
    // Every other row's stop throws; the rest record that they still ran.
    std::vector<ModeRow> rows = mode_table();
    std::size_t throwing = 0, recording = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].stop)
            continue;
        if (i % 2 == 0) {
            rows[i].stop = [](DrawingWidget&) { throw std::runtime_error("stop failed"); };
            ++throwing;
        } else {
            rows[i].stop = [](DrawingWidget&) { ++g_stops_after_failure; };
            ++recording;
        }
    }
    // Guards the setup: if the table changed so that the stops all fell on even or all on odd
    // rows, the loop below would pass without testing anything.
    ASSERT_GT(throwing, 1u);
    ASSERT_GT(recording, 1u);
    // Each tool in turn under the zoom window's two overlays, whose stops come first.
    Canvas cv;
    for (const ModeRow& tool : rows) {
        if (!tool.stop || tool.overlay)
            continue;
        cv.set("zoom_window_mode");
        cv.set("zoom_window_active");
        cv.set_row(tool);
        // Counts the odd rows that are on just before the reset. Stops of modes that are off must
        // not run, so the expected number is taken from the live state and not from the length of
        // the table.
        int expected = 0;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].stop && i % 2 == 1 && mode_row_set(*cv.w, rows[i]))
                ++expected;
        g_stops_after_failure = 0;
        // Called directly with the altered table; the canvas's own reset takes no table and so
        // could not be given these stops.
        EXPECT_NO_THROW(deactivate_modes(*cv.w, rows));
        EXPECT_EQ(g_stops_after_failure, expected) << tool.name;
        EXPECT_TRUE(cv.set_flags().empty()) << tool.name;
    }
}

// Same layering as in the test above, but with the real stops: a tool and both overlays of the
// zoom window are on together, and a single reset has to clear the three of them.
TEST(CanvasModes, ResetClearsEveryFlagAtOnce)
{
    Canvas cv;
    for (const ModeRow& tool : mode_table()) {
        if (tool.overlay)
            continue;
        cv.set("zoom_window_mode");
        cv.set("zoom_window_active");
        cv.set_row(tool);
        cv.w->_deactivate_all_modes();
        EXPECT_TRUE(cv.set_flags().empty()) << tool.name;
    }
}

TEST(CanvasModes, TablesAgree)
{
    // Every flag of the press order has a row in the mode table and the other way round,
    // except the zoom window's rubber band and the flags whose presses go elsewhere.
    std::set<const void*> press_flags;
    std::set<std::string> mode_names;
    for (const ModeRow& r : mode_table())
        mode_names.insert(r.name);
    // The set drops repeated names, so equal sizes mean that each name occurs once. find_mode_row
    // depends on this, as a second row of the same name could not be told apart.
    EXPECT_EQ(mode_names.size(), mode_table().size()); // no duplicates
    // The sizes are fixed on purpose: adding or removing a mode has to be followed by a change
    // here.
    EXPECT_EQ(mode_table().size(), 116u);
    EXPECT_EQ(press_table().size(), 112u);
    int n = 0;
    for (const PressRow& p : press_table()) {
        // Numbers run 1, 2, 3 and so on without gaps, so the row numbers written out in the press
        // tests are also positions in the table. Inserting a row shifts the expected numbers of
        // those after it.
        EXPECT_EQ(p.number, ++n);
        for (ToolId f : p.tools) {
            bool found = false;
            for (const ModeRow& r : mode_table())
                found = found || r.tool == f;
            EXPECT_TRUE(found) << p.name;
        }
        if (p.overlay) {
            const ModeRow* r = find_mode_row(p.name);
            // Both tables must point at the same overlay flag, not merely use the same name;
            // otherwise the reset would clear one flag while the press order looked at another.
            EXPECT_TRUE(r && r->overlay == p.overlay) << p.name;
        }
    }
    for (const ModeRow& r : mode_table())
        EXPECT_TRUE(r.cursor) << r.name;
    // A tool row is named after its tool's mode; the rest are the zoom window's overlays.
    for (const ModeRow& r : mode_table()) {
        if (r.tool != ToolId::none)
            EXPECT_STREQ(tool_mode_name(r.tool), r.name);
        else
            EXPECT_TRUE(r.overlay && r.lift) << r.name;
    }
}

// set() switches the flag without touching the cursor, so the test asks for the update itself. The
// reset needs no such call: the plain crosshair must be back right after it.
TEST(CanvasCursor, CrosshairFollowsTheModes)
{
    Canvas cv;
    const QImage plain = build_cursor_image(false);
    const QImage arrow = build_cursor_image(true);
    cv.w->_update_hardware_cursor_for_modes();
    EXPECT_EQ(cursor_image(cv.w), plain);
    EXPECT_EQ(cv.w->cursor().hotSpot(), QPoint(48, 48));
    cv.set("struct_line_active");
    cv.w->_update_hardware_cursor_for_modes();
    EXPECT_EQ(cursor_image(cv.w), arrow);
    cv.w->_deactivate_all_modes();
    EXPECT_EQ(cursor_image(cv.w), plain);
    cv.set("zoom_window_active"); // the rubber band alone counts as a mode
    cv.w->_update_hardware_cursor_for_modes();
    EXPECT_EQ(cursor_image(cv.w), arrow);
    // Leaving the canvas gives the ordinary system arrow, and coming back must work the picture
    // out from the modes again: the rubber band is still on, so it is the arrow variant and not
    // the plain one.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(cv.w, &leave);
    EXPECT_EQ(cv.w->cursor().shape(), Qt::ArrowCursor);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(cv.w, &enter);
    EXPECT_EQ(cursor_image(cv.w), arrow);
}

// A pan changes the view and not the project, so it must leave the undo stack empty and the
// project unmodified.
TEST(CanvasPan, MiddleDragMovesTheViewAndRecordsNothing)
{
    Canvas cv;
    cv.add_points({{{0, 0}}, {{200, 100}}});
    const double ox = cv.w->offset_x, oy = cv.w->offset_y;
    cv.press(Qt::MiddleButton, {100, 100});
    EXPECT_TRUE(cv.w->_input().dragging);
    cv.move({130, 90}, Qt::MiddleButton);
    cv.move({140, 120}, Qt::MiddleButton);
    // The moves add up: +30 then +10 across gives 40, and -10 then +30 down gives 20.
    EXPECT_DOUBLE_EQ(cv.w->offset_x, ox + 40);
    EXPECT_DOUBLE_EQ(cv.w->offset_y, oy - 20); // screen y down lowers offset_y
    cv.release(Qt::MiddleButton, {140, 120});
    EXPECT_FALSE(cv.w->_input().dragging);
    EXPECT_DOUBLE_EQ(cv.w->offset_x, ox + 40);
    EXPECT_TRUE(cv.mw.project().undo_stack.empty());
    EXPECT_FALSE(cv.mw.project().project_dirty);
    // Moves without the middle button held do not pan.
    cv.move({200, 200}, Qt::NoButton);
    EXPECT_DOUBLE_EQ(cv.w->offset_x, ox + 40);
}

// Zoom and offset are first put far from the fitted view, so the check cannot pass on values that
// were right from the start. Zoom 1.0 is the fitted scale.
TEST(CanvasPan, MiddleDoubleClickFitsTheView)
{
    Canvas cv;
    cv.add_points({{{0, 0}}, {{200, 100}}});
    cv.w->zoom_factor = 7.0;
    cv.w->offset_x = 333;
    cv.double_click(Qt::MiddleButton, {50, 50});
    EXPECT_DOUBLE_EQ(cv.w->zoom_factor, 1.0);
    EXPECT_NE(cv.w->offset_x, 333);
}

// Zooming must change the offsets along with the scale so that the ground position below the
// cursor stays put. A positive vertical turn multiplies the zoom by 1.5, from 2.0 to 3.0;
// otherwise it is 0.67, giving 1.34. A purely horizontal turn has a vertical part of 0 and so
// falls to the second case.
TEST(CanvasWheel, ZoomKeepsThePlanPointUnderTheCursor)
{
    struct Case { QPoint pos; QPoint delta; double factor; };
    const Case cases[] = {
        {{400, 300}, {0, 120}, 1.5},
        {{400, 300}, {0, 15}, 1.5},   // any size of turn is one step
        {{10, 790}, {0, -120}, 0.67},
        {{999, 0}, {120, 0}, 0.67},   // horizontal only zooms out
    };
    for (const Case& c : cases) {
        Canvas cv;
        // Coordinates in the millions, with offsets that are not zero, bring out rounding loss and
        // a forgotten offset, which small numbers near the origin would hide.
        cv.add_points({{{500000, 6000000}}, {{500250, 6000120}}, {{500100, 6000300}}});
        cv.w->zoom_factor = 2.0;
        cv.w->offset_x = -35.5;
        cv.w->offset_y = 12.25;
        const auto before = cv.w->screen_to_world_coordinates(QPointF(c.pos));
        ASSERT_TRUE(before.has_value());
        cv.wheel(c.pos, c.delta);
        EXPECT_DOUBLE_EQ(cv.w->zoom_factor, 2.0 * c.factor);
        const auto after = cv.w->screen_to_world_coordinates(QPointF(c.pos));
        EXPECT_NEAR(after->north, before->north, 1e-6);
        EXPECT_NEAR(after->east, before->east, 1e-6);
        EXPECT_TRUE(cv.mw.project().undo_stack.empty());
        EXPECT_FALSE(cv.mw.project().project_dirty);
    }
}

// Without points there is no extent to zoom in, so the wheel leaves the view alone. At the upper
// limit 10000 would become 15000 and is held back.
TEST(CanvasWheel, ClampedAndInertWithoutPoints)
{
    Canvas none;
    none.wheel({100, 100}, {0, 120});
    EXPECT_DOUBLE_EQ(none.w->zoom_factor, 1.0);
    EXPECT_DOUBLE_EQ(none.w->offset_x, 0.0);

    Canvas cv;
    cv.add_points({{{0, 0}}, {{200, 100}}});
    cv.w->zoom_factor = 10000.0;
    const auto before = cv.w->screen_to_world_coordinates(QPointF(300, 200));
    cv.wheel({300, 200}, {0, 120});
    EXPECT_DOUBLE_EQ(cv.w->zoom_factor, 10000.0);
    const auto after = cv.w->screen_to_world_coordinates(QPointF(300, 200));
    // The offsets have to follow the factor really applied, which is 1 at the limit. Shifting them
    // for 1.5 would make the view creep with each further turn of the wheel.
    EXPECT_NEAR(after->north, before->north, 1e-9);
    EXPECT_NEAR(after->east, before->east, 1e-9);
}

// The start corner is held on the ground as well as in pixels, and after a zoom the pixel has to
// be worked out again. Zooming 1.5 times about (600, 500) takes (200, 200) to 600 - 400 * 1.5 = 0
// and 500 - 300 * 1.5 = 50.
TEST(CanvasWheel, RubberBandKeepsItsGroundCorners)
{
    Canvas cv;
    cv.add_points({{{0, 0}}, {{200, 100}}});
    cv.set("zoom_window_mode");
    cv.press(Qt::LeftButton, {200, 200});
    cv.release(Qt::LeftButton, {200, 200});
    cv.move({400, 300}, Qt::NoButton);
    const auto ground_start = *cv.w->zoom_window.zoom_window_world_start;
    cv.wheel({600, 500}, {0, 120});
    const auto back = cv.w->screen_to_world_coordinates(QPointF(cv.w->zoom_window.zoom_window_start));
    EXPECT_NEAR(back->north, ground_start.north, 2.0 / 3); // whole pixels at 1.5x the fit scale
    EXPECT_NEAR(back->east, ground_start.east, 2.0 / 3);
    // Makes sure the pixel corner was really recomputed and did not just stay where it was
    // clicked.
    EXPECT_NE(cv.w->zoom_window.zoom_window_start, QPoint(200, 200));
}

// The answer has three forms: an empty optional when the project has no points, a hit with a null
// point when nothing is near enough, and a hit with a point. The default radius is 15 pixels and
// includes its edge: 15 finds the point, 15.01 does not.
TEST(CanvasSnap, WithinAndBeyondTheRadius)
{
    Canvas cv;
    cv.add_points({{{0, 0}}, {{200, 100}}, {{50, 50}}});
    const SceneState s = cv.w->_build_scene_state();
    const QPointF p = s.to_screen_coords(50, 50);
    struct Case { QPointF pos; std::optional<double> radius; bool found; };
    const Case cases[] = {
        {p, std::nullopt, true},
        {p + QPointF(15, 0), std::nullopt, true},
        {p + QPointF(15.01, 0), std::nullopt, false},
        {p + QPointF(0, 29.5), 30.0, true},
        {p + QPointF(0, 29.5), std::nullopt, false},
    };
    for (const Case& c : cases) {
        auto hit = cv.w->find_nearest_point(c.pos, c.radius);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->point != nullptr, c.found) << c.pos.x() << "," << c.pos.y();
        if (c.found)
            EXPECT_EQ(hit->point, cv.mw.project().points[2]);
    }
    // The third argument leaves one point out of the search. The others lie beyond the radius, so
    // even a query right on top of the excluded point finds nothing.
    EXPECT_EQ(cv.w->find_nearest_point(p, std::nullopt, cv.mw.project().points[2].get())->point, nullptr);

    Canvas empty;
    EXPECT_FALSE(empty.w->find_nearest_point(QPointF(10, 10)).has_value());
}

// The search must notice both a new list and a point changed inside the old one. The third point
// stays within the box of the first two, so the extent is unchanged and screen positions taken
// from s at the start remain right.
TEST(CanvasSnap, FollowsListChangesAndInPlaceMoves)
{
    Canvas cv;
    cv.add_points({{{0, 0}}, {{200, 100}}});
    const SceneState s = cv.w->_build_scene_state();
    const QPointF at = s.to_screen_coords(100, 50);
    EXPECT_EQ(cv.w->find_nearest_point(at)->point, nullptr);
    cv.add_points({{{100, 50}}}); // a new list
    EXPECT_EQ(cv.w->find_nearest_point(at)->point, cv.mw.project().points[2]);
    // Changing a field directly tells the canvas nothing; the press after it is what makes the
    // search take up the new position. Press and release fall on the same pixel, so the view does
    // not shift.
    cv.mw.project().points[2]->east = 120; // moved in place, then a press
    cv.press(Qt::MiddleButton);
    cv.release(Qt::MiddleButton);
    EXPECT_EQ(cv.w->find_nearest_point(at)->point, nullptr);
    EXPECT_EQ(cv.w->find_nearest_point(s.to_screen_coords(120, 50))->point, cv.mw.project().points[2]);
}

TEST(CanvasKeys, EscapeFollowsTheKeyTable)
{
    {   // a pending Select by window: Esc cancels the window only
        Canvas cv;
        cv.set("edit_select_mode");
        cv.set("zoom_window_mode");
        cv.key(Qt::Key_Escape);
        EXPECT_FALSE(cv.w->zoom_window.zoom_window_mode);
        EXPECT_TRUE(cv.w->tools().is(ToolId::edit_select));
        cv.key(Qt::Key_Escape);
        EXPECT_FALSE(cv.w->tools().is(ToolId::edit_select));
    }
    // leaves tells whether Esc ends the mode. Modes marked false stay on, so an Esc there must not
    // be turned into a general reset.
    struct Case { const char* flag; bool leaves; };
    const Case cases[] = {
        {"edit_trim_mode", true}, {"edit_smooth_polyline_mode", true}, {"cogo_perp_to_line_mode", true},
        {"drawing_text_mode", true}, {"forest_regrowth_contour_mode", true}, {"contour_selection_mode", true},
        {"drawing_line_mode", false}, {"struct_line_active", false}, {"sparse_forest_contour_mode", false},
        {"edit_move_mode", false},
    };
    for (const Case& c : cases) {
        Canvas cv;
        cv.set(c.flag);
        cv.key(Qt::Key_Escape);
        EXPECT_EQ(cv.set_flags().empty(), c.leaves) << c.flag;
    }
    Canvas idle; // Delete and undo keys do nothing on the canvas
    idle.add_points({{{0, 0}}});
    idle.key(Qt::Key_Delete);
    EXPECT_EQ(idle.mw.project().points.size(), 1u);
}

namespace {
// A command that changes nothing and counts its undos. The counter belongs to the test and must
// outlive any undo call, since it is written through a bare pointer.
struct NamedCommand : Command {
    explicit NamedCommand(const QString& n, int* undone) : Command(n), undone_(undone) {}
    void undo() override { ++*undone_; }
    int* undone_;
};

// Fills the caller's menu and gives its texts in order, with " (off)" added to disabled entries,
// so label and state are compared in one go. The menu stays with the caller because its actions
// are triggered afterwards; entry 0 is repeat and entry 1 is undo.
QStringList menu_texts(DrawingWidget* w, QMenu& m)
{
    w->_fill_context_menu(&m);
    QStringList out;
    for (QAction* a : m.actions())
        out << a->text() + (a->isEnabled() ? "" : " (off)");
    return out;
}
} // namespace

TEST(CanvasContextMenu, LabelsBeforeAndAfterARecordedCommand)
{
    Canvas cv;
    {
        QMenu m;
        EXPECT_EQ(menu_texts(cv.w, m), QStringList({"Повторить: - (off)", "Отменить: - (off)"}));
    }
    int undone = 0, repeated = 0;
    ASSERT_TRUE(cv.mw.execute_command(std::make_unique<NamedCommand>("Удалить 5 выбранных точек", &undone)));
    // The command name is given in English but shown in the menu's language, here Russian.
    cv.mw.set_last_command("Delete point", std::function<void()>([&] { ++repeated; }));
    {
        QMenu m;
        EXPECT_EQ(menu_texts(cv.w, m), QStringList({"Повторить: Удалить точку", "Отменить: Удалить 5 выбранных точек"}));
        m.actions()[0]->trigger();
        EXPECT_EQ(repeated, 0); // runs after the menu has closed
        // Repeat is queued for the event loop, so it needs this call to run. Undo below takes
        // effect at once.
        QCoreApplication::processEvents();
        EXPECT_EQ(repeated, 1);
        m.actions()[1]->trigger();
        EXPECT_EQ(undone, 1);
        EXPECT_TRUE(cv.mw.project().undo_stack.empty());
    }
    cv.mw.language = QStringLiteral("English");
    // An empty function leaves nothing to repeat, so the entry is shown but disabled. A name
    // without a translation appears as it was given.
    cv.mw.set_last_command("Мой инструмент", std::function<void()>());
    {
        QMenu m;
        EXPECT_EQ(menu_texts(cv.w, m), QStringList({"Repeat: Мой инструмент (off)", "Undo: - (off)"}));
    }
    // Pan and zoom never show up in the undo entry.
    cv.add_points({{{0, 0}}, {{200, 100}}});
    cv.wheel({300, 300}, {0, 120});
    cv.press(Qt::MiddleButton, {100, 100});
    cv.move({150, 150}, Qt::MiddleButton);
    cv.release(Qt::MiddleButton, {150, 150});
    {
        QMenu m;
        EXPECT_EQ(menu_texts(cv.w, m)[1], QStringLiteral("Undo: - (off)"));
    }
}

TEST(CanvasContextMenu, IdleRightPressOpensIt)
{
    Canvas cv;
    // Has to come before the press, which does not return until the menu is closed.
    close_popups_soon();
    cv.press(Qt::RightButton);
    EXPECT_EQ(cv.w->_input().last_press_row, 112);
    EXPECT_EQ(cv.w->_input().last_press_route, PressRoute::right);
}

TEST(CanvasMove, RubberBandsFollowTheCursorAndThePan)
{
    Canvas cv;
    cv.add_points({{{0, 0}}, {{200, 100}}});
    // The rectangle delete: a middle drag pans and the free corner follows the cursor.
    cv.set("delete_rect_mode");
    // Places the first corner directly, in place of a click, so that only the free corner depends
    // on the moves that follow.
    cv.w->tools().get<DeleteRectTool>().delete_rect_start = QPoint(100, 100);
    const double ox = cv.w->offset_x;
    cv.press(Qt::MiddleButton, {300, 300});
    cv.move({320, 310}, Qt::MiddleButton);
    EXPECT_DOUBLE_EQ(cv.w->offset_x, ox + 20);
    EXPECT_EQ(cv.w->tools().get<DeleteRectTool>().delete_rect_end, QPoint(320, 310));
    ASSERT_TRUE(cv.w->tools().get<DeleteRectTool>().delete_rect_world_end.has_value());
    cv.release(Qt::MiddleButton, {320, 310});
    cv.w->_deactivate_all_modes();

    // The zoom window: while panning, both corners stay on their ground positions.
    cv.set("zoom_window_mode");
    cv.press(Qt::LeftButton, {200, 200});
    cv.release(Qt::LeftButton, {200, 200});
    cv.move({400, 300}, Qt::NoButton);
    EXPECT_EQ(cv.w->zoom_window.zoom_window_end, QPoint(400, 300));
    cv.press(Qt::MiddleButton, {500, 500});
    cv.move({530, 480}, Qt::MiddleButton);
    // The pan moves the view by (30, -20), so the corners go from (200, 200) to (230, 180) and
    // from (400, 300) to (430, 280). One pixel of slack allows for rounding, as the corners are
    // kept as whole pixels.
    EXPECT_NEAR(cv.w->zoom_window.zoom_window_start.x(), 230, 1);
    EXPECT_NEAR(cv.w->zoom_window.zoom_window_start.y(), 180, 1);
    EXPECT_NEAR(cv.w->zoom_window.zoom_window_end.x(), 430, 1);
    EXPECT_NEAR(cv.w->zoom_window.zoom_window_end.y(), 280, 1);
    cv.release(Qt::MiddleButton, {530, 480});
    EXPECT_TRUE(cv.w->zoom_window.zoom_window_mode);
}

// Sets the tools' stages by hand to the moment when the cursor steers them, then checks what a
// plain move without buttons changes.
TEST(CanvasMove, RotationAndLeaderFollowTheCursor)
{
    Canvas cv;
    cv.add_points({{{0, 0}}, {{200, 100}}});
    const QPointF anchor(100, 50); // (east, north)
    // The stored anchor is (east, north) while NorthEast takes north first, so the two are swapped
    // here.
    const QPoint px = *cv.w->world_to_screen_coordinates(NorthEast{anchor.y(), anchor.x()});
    cv.set("drawing_text_mode");
    cv.w->tools().get<TextTool>().drawing_text_stage = QStringLiteral("rotating");
    cv.w->tools().get<TextTool>().drawing_text_position = anchor;
    cv.w->tools().get<TextTool>().drawing_text_content = QStringLiteral("Текст");
    struct Case { QPoint d; double deg; };
    // Angles are measured on the screen, where y grows downwards: right is 0, (10, 10) is 45,
    // straight up is -90 and left is 180.
    const Case cases[] = {{{10, 10}, 45}, {{-10, 0}, 180}, {{0, -10}, -90}, {{10, 0}, 0}};
    for (const Case& c : cases) {
        cv.move(px + c.d, Qt::NoButton);
        EXPECT_NEAR(cv.w->tools().get<TextTool>().drawing_text_rotation, c.deg, 1e-9) << c.d.x() << "," << c.d.y();
    }
    cv.w->tools().get<TextTool>().drawing_text_content.reset(); // without content the rotation stays
    // This move would give 90 if it still counted; the rotation stays at 0 from the last case.
    cv.move(px + QPoint(0, 10), Qt::NoButton);
    EXPECT_NEAR(cv.w->tools().get<TextTool>().drawing_text_rotation, 0, 1e-9);
    cv.w->_deactivate_all_modes();

    cv.set("annotation_floor_height_mode");
    cv.w->tools().get<AnnotationFloorHeightTool>().annotation_floor_height_position = anchor;
    cv.w->tools().get<AnnotationFloorHeightTool>().annotation_floor_height_content = QStringLiteral("+1.20");
    cv.move(px + QPoint(0, 10), Qt::NoButton);
    EXPECT_NEAR(cv.w->tools().get<AnnotationFloorHeightTool>().annotation_floor_height_rotation, 90, 1e-9);
    cv.w->_deactivate_all_modes();

    cv.set("annotation_coord_leader_mode");
    cv.move({321, 222}, Qt::NoButton);
    EXPECT_FALSE(cv.w->tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_text_position.has_value()); // no leader point yet
    cv.w->tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_point = anchor;
    cv.move({321, 222}, Qt::NoButton);
    const auto under = *cv.w->screen_to_world_coordinates(QPointF(321, 222));
    ASSERT_TRUE(cv.w->tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_text_position.has_value());
    EXPECT_DOUBLE_EQ(cv.w->tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_text_position->x(), under.east);
    EXPECT_DOUBLE_EQ(cv.w->tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_text_position->y(), under.north);
    EXPECT_EQ(cv.w->_input().mouse_position, QPoint(321, 222));
}

namespace {
// Moves a survey point in place, as grip edits and transforms do.
struct MovePointCommand : Command {
    MovePointCommand(PointPtr p, double e) : Command(QStringLiteral("Переместить")), point(std::move(p)), to(e) {}
    void execute() override { std::swap(point->east, to); }
    void undo() override { std::swap(point->east, to); }
    PointPtr point;
    double to;
};
} // namespace

// A command can move a point without replacing the list, so running it and undoing it must both
// refresh the search. Each state is queried several times, so a stale answer shows up whether it
// comes from the first query or from a grid built later.
TEST(CanvasSnap, CommandsThatMovePointsInPlaceAreSeen)
{
    Canvas cv;
    cv.add_points({{{0, 0}}, {{200, 100}}, {{100, 50}}});
    const SceneState s = cv.w->_build_scene_state();
    const QPointF old_at = s.to_screen_coords(100, 50), new_at = s.to_screen_coords(150, 50);
    for (int i = 0; i < 3; ++i) // a run of queries: the grid is built
        EXPECT_EQ(cv.w->find_nearest_point(old_at)->point, cv.mw.project().points[2]);
    ASSERT_TRUE(cv.mw.execute_command(std::make_unique<MovePointCommand>(cv.mw.project().points[2], 150)));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cv.w->find_nearest_point(old_at)->point, nullptr);
        EXPECT_EQ(cv.w->find_nearest_point(new_at)->point, cv.mw.project().points[2]);
    }
    cv.mw.undo_last_action();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cv.w->find_nearest_point(old_at)->point, cv.mw.project().points[2]);
        EXPECT_EQ(cv.w->find_nearest_point(new_at)->point, nullptr);
    }
}

TEST(CanvasModes, ResetDropsTheDrawingSnapMarker)
{
    Canvas cv;
    cv.w->_input()._drawing_snap_screen = QPointF(10, 10);
    cv.w->_input()._drawing_snap_world = QPointF(500000, 6000000);
    cv.w->_deactivate_all_modes(); // whatever mode was active, none included
    EXPECT_FALSE(cv.w->_input()._drawing_snap_screen.has_value());
    EXPECT_FALSE(cv.w->_input()._drawing_snap_world.has_value());
}
