// Construction of the canvas: start values, timers, runtimes; refresh_view and the
// coalesced repaint.
#include "app/main_window.h"
#include "edit/boundary_edit_tool.h"
#include "transform/transform_tools.h"
#include "edit/edit_tools.h"
#include "input/tools/text_tool.h"
#include "input/tools/side_figure_tool.h"
#include "profile/profile_tool.h"
#include "surface/surface_tools.h"
#include "cogo/cogo_tools.h"
#include "areas/area_tool_states.h"
#include "areas/relief_commands.h"
#include "canvas/drawing_widget.h"
#include "input/canvas_input_state.h"
#include "selection/select_tool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <memory>

// With no main window to ask, the crosshair size falls back to 24, and every call here has to cope
// with a null parent_window and without survey points.
TEST(CanvasState, ConstructionWithoutParent)
{
    DrawingWidget w;
    EXPECT_EQ(w.parent_window, nullptr);
    EXPECT_EQ(w._input().cross_cursor_size, 24);
    EXPECT_EQ(w.minimumSize(), QSize(800, 600));
    EXPECT_EQ(w.focusPolicy(), Qt::ClickFocus);
    EXPECT_TRUE(w.hasMouseTracking());
    EXPECT_FALSE(w.testAttribute(Qt::WA_StaticContents));
    EXPECT_EQ(w.styleSheet(), QStringLiteral("background-color: white;"));
    // No project: the mapping is invalid, nothing converts, refresh and fit are harmless.
    EXPECT_FALSE(w._build_scene_state().valid);
    EXPECT_FALSE(w.screen_to_world_coordinates(QPointF(1, 1)));
    w.refresh_view();
    w.refresh_view(true);
    w.fit_to_content();
    w.zoom_in_view();
    // The factor starts at 1.0, so with a zoom step of 1.2 this passes only if the refreshes and
    // fit_to_content above left the factor alone.
    EXPECT_DOUBLE_EQ(w.zoom_factor, 1.2);
    // No expectation follows these three calls. Running through them with a null parent_window is
    // the whole check.
    w.start_zoom_window();
    w.cancel_zoom_window();
    w.update_cursor_coordinates(QPointF(3, 4));
}

TEST(CanvasState, CursorSizeComesFromTheMainWindow)
{
    MainWindow mw;
    // The size has to be set before the canvas is built, because the value is expected right after
    // construction. 50 differs from the fallback of 24, so the two sources cannot be confused.
    mw.cross_cursor_size = 50;
    // Locals are destroyed in reverse order, so the canvas goes while the window it was given is
    // still alive.
    DrawingWidget w(&mw);
    EXPECT_EQ(w._input().cross_cursor_size, 50);
}

// Pins the state a canvas has before any input. Other code and tests start from these values, so a
// changed default should show up here first.
TEST(CanvasState, StartValues)
{
    DrawingWidget w;
    EXPECT_EQ(w.zoom_factor, 1.0);
    EXPECT_EQ(w.offset_x, 0.0);
    EXPECT_EQ(w.offset_y, 0.0);
    EXPECT_EQ(w._scene_padding, 50);
    EXPECT_EQ(w._input().mouse_position, QPoint(400, 300));
    EXPECT_EQ(w._input().snap_distance, 15);
    EXPECT_EQ(w._input().drawing_snap_distance, 5.0);
    EXPECT_EQ(w.tools().get<DeletePointTool>().snap_distance_delete_point, 30);
    EXPECT_EQ(w.point_size, 2);
    EXPECT_EQ(w.tools().get<OffsetTool>().edit_offset_side_sign, 1.0);
    EXPECT_EQ(w.area_tool_states().cliff_stroke_factor, 0.75);
    EXPECT_EQ(w.zoom_window.zoom_window_start, QPoint(0, 0));
    EXPECT_EQ(w.tools().get<RectangleTool>().drawing_rectangle_state, QStringLiteral("selecting_points"));
    EXPECT_EQ(w.tools().get<StairsTool>().drawing_stairs_state, QStringLiteral("selecting_points"));
    EXPECT_EQ(w.tools().get<CogoPerpendicularTool>().cogo_perpendicular_state, QStringLiteral("selecting_points"));
    EXPECT_EQ(w.tools().get<CogoLineIntersectionTool>().cogo_line_intersection_state, QStringLiteral("selecting_points"));
    EXPECT_EQ(w.tools().get<DimensionLinearTool>().drawing_dimension_linear_phase, QStringLiteral("idle"));
    EXPECT_EQ(w.tools().get<DimensionAngularTool>().drawing_dimension_angular_phase, QStringLiteral("idle"));
    for (ReliefKind kind : {ReliefKind::cliff, ReliefKind::rock, ReliefKind::slope, ReliefKind::slope_fortified})
        EXPECT_EQ(w.area_tool_states().relief(kind).state, QStringLiteral("upper"));
    // These stages are optionals, and "not started" is the empty optional. The dimension tools
    // above use the string "idle" for the same thing, so the two kinds need different tests.
    EXPECT_FALSE(w.tools().get<TextTool>().drawing_text_stage.has_value());
    EXPECT_FALSE(w.tools().get<TransformTool>().edit_move_stage.has_value());
    EXPECT_FALSE(w.tools().get<ProfileTool>().profile_stage.has_value());
    EXPECT_TRUE(w.project().completed_contours.empty());
    EXPECT_TRUE(w.selection().selected_scene_object_keys.empty());
    EXPECT_EQ(w.project()._deleted_scene_keys_revision, 0);
    EXPECT_EQ(w.tools().get<SelectTool>().grip_drag().edit_drag_state, nullptr);

    // No tool is active and every flag is off.
    EXPECT_FALSE(w.tools().any());
    // The ids are written out by hand, so a new ToolId is not covered by this loop until it is
    // added. any() above still answers for the tool set as a whole.
    const ToolId tools[] = {
        ToolId::contour_selection, ToolId::tin_build_contour_pick, ToolId::delete_rect, ToolId::delete_point,
        ToolId::edit_height, ToolId::delete_contour, ToolId::create_point, ToolId::delete_tin,
        ToolId::edit_edge, ToolId::smooth_contour_segment, ToolId::struct_line, ToolId::struct_line_delete,
        ToolId::drawing_line, ToolId::drawing_text, ToolId::edit_select, ToolId::edit_delete,
        ToolId::delete_draw_element, ToolId::edit_trim, ToolId::edit_text, ToolId::edit_move,
        ToolId::edit_offset, ToolId::cogo_4th, ToolId::annotation_water_edge, ToolId::geodetic_place,
        ToolId::trees_place, ToolId::lines_railways_draw, ToolId::forest_contour, ToolId::lawn_contour,
        ToolId::lawn_delete, ToolId::landslide_delete, ToolId::cliff, ToolId::slope_fort_delete,
        ToolId::profile,
    };
    for (ToolId t : tools)
        EXPECT_FALSE(w.tools().is(t));
    // Pointers to data members let one loop read several flags of the same canvas. Each names a
    // field of the class, not of an object, and w.*f below picks out the field in w.
    const bool DrawingWidget::*flags[] = {
        &DrawingWidget::_interacting, &DrawingWidget::_refresh_pending, &DrawingWidget::_fast_path_override,
    };
    for (auto f : flags)
        EXPECT_FALSE(w.*f);
    EXPECT_FALSE(w.zoom_window.zoom_window_mode);
    EXPECT_FALSE(w._input().dragging);
    EXPECT_FALSE(w._edge_pick.busy);
}

TEST(CanvasState, TimersAndRuntimesAfterConstruction)
{
    DrawingWidget w;
    // One row per timer: the pointer is borrowed from the canvas, followed by the expected
    // single-shot setting and the interval in milliseconds.
    struct Timer {
        QTimer* t;
        bool single;
        int interval;
    } timers[] = {
        {w._interaction_end_timer, true, 200}, {w._repaint_timer, true, 16},
        {w._refresh_debounce_timer, true, 150}, {w._input()._drawing_text_blink_timer, false, 550},
    };
    for (const Timer& t : timers) {
        // An assertion and not an expectation, because the lines below dereference the pointer.
        ASSERT_NE(t.t, nullptr);
        EXPECT_FALSE(t.t->isActive());
        EXPECT_EQ(t.t->isSingleShot(), t.single);
        EXPECT_EQ(t.t->interval(), t.interval);
        // Having the canvas as QObject parent is what deletes the timer together with the canvas.
        EXPECT_EQ(t.t->parent(), &w);
    }
    // Kept out of the table because no interval is expected of it here; the code that enters the
    // fast path passes a number of its own, such as 50 in a later test.
    ASSERT_NE(w._fast_path_timer, nullptr);
    EXPECT_TRUE(w._fast_path_timer->isSingleShot());
    EXPECT_FALSE(w._fast_path_timer->isActive());

    // Addresses are compared, not values: each tool must refer to the very view object that the
    // tool set hands out, and an equal copy would fail.
    EXPECT_EQ(&w.tools().get<TransformTool>().view(), &w.tools().view());
    EXPECT_EQ(&w.tools().get<TrimTool>().view(), &w.tools().view());
    EXPECT_EQ(&w.tools().get<OffsetTool>().view(), &w.tools().view());
    EXPECT_EQ(&w.tools().get<ExtendTool>().view(), &w.tools().view());
    EXPECT_EQ(&w.tools().get<SplitTool>().view(), &w.tools().view());
    EXPECT_EQ(&w.tools().get<ConnectTool>().view(), &w.tools().view());
    EXPECT_EQ(&w.tools().get<SmoothPolylineTool>().view(), &w.tools().view());
    EXPECT_EQ(&w.tools().get<EditTextTool>().view(), &w.tools().view());
    // This timer is separate from the canvas's _drawing_text_blink_timer above, though both repeat
    // every 550 ms.
    QTimer* caret = w.tools().get<EditTextTool>().caret_timer;
    ASSERT_NE(caret, nullptr);
    EXPECT_FALSE(caret->isSingleShot());
    EXPECT_EQ(caret->interval(), 550);
    EXPECT_FALSE(caret->isActive());
    // The tool owns it, on the canvas's thread.
    EXPECT_NE(caret->parent(), nullptr);
    // A QTimer can be started and stopped only from the thread it lives in, so a caret timer on
    // another thread could not be driven by the canvas.
    EXPECT_EQ(caret->thread(), w.thread());
}

// Calls blink() directly in place of waiting 550 ms for the timer, so each step of the caret is
// checked without delay.
TEST(CanvasState, TextCaretBlinksOnlyWhileEditing)
{
    DrawingWidget w;
    EditTextTool& rt = w.tools().get<EditTextTool>();
    // The timer runs although the edit_text tool is not active. The first blink must notice this,
    // stop the timer and leave the caret hidden.
    rt.caret_timer->start();
    rt.blink();
    EXPECT_FALSE(rt.caret_timer->isActive());
    EXPECT_FALSE(w.tools().get<EditTextTool>().edit_text_cursor_visible);

    w.tools().start(ToolId::edit_text);
    // The test puts the tool in its editing stage by hand, in place of picking a text on the
    // canvas. With the tool active and this stage set, blink() toggles the caret and keeps the
    // timer going.
    w.tools().get<EditTextTool>().edit_text_stage = QStringLiteral("editing");
    rt.caret_timer->start();
    rt.blink();
    EXPECT_TRUE(w.tools().get<EditTextTool>().edit_text_cursor_visible);
    rt.blink();
    EXPECT_FALSE(w.tools().get<EditTextTool>().edit_text_cursor_visible);
    EXPECT_TRUE(rt.caret_timer->isActive());

    // A non-empty buffer makes the isEmpty check after stop_text mean something. Tool, stage,
    // buffer and timer all have to be reset by that one call.
    w.tools().get<EditTextTool>().edit_text_buffer = QStringLiteral("abc");
    rt.stop_text(false);
    EXPECT_FALSE(w.tools().is(ToolId::edit_text));
    EXPECT_FALSE(w.tools().get<EditTextTool>().edit_text_stage.has_value());
    EXPECT_TRUE(w.tools().get<EditTextTool>().edit_text_buffer.isEmpty());
    EXPECT_FALSE(rt.caret_timer->isActive());
}

// Follows _refresh_pending and the 150 ms debounce timer together: a plain refresh_view() sets
// both, and refresh_view(true) clears both.
TEST(CanvasState, RefreshViewDebouncesAndTheImmediateFormCancelsThePending)
{
    DrawingWidget w;
    w.refresh_view();
    EXPECT_TRUE(w._refresh_pending);
    EXPECT_TRUE(w._refresh_debounce_timer->isActive());

    // A later call restarts the count from itself.
    QThread::msleep(60);
    w.refresh_view();
    // Had the first count gone on, at most 150 - 60 = 90 ms would be left. More than 100 is
    // possible only if the second call restarted the timer.
    EXPECT_GT(w._refresh_debounce_timer->remainingTime(), 100);

    w.refresh_view(true);
    EXPECT_FALSE(w._refresh_pending);
    EXPECT_FALSE(w._refresh_debounce_timer->isActive());

    // The handler repaints only while a debounced repaint is outstanding.
    w.refresh_view();
    // Called by hand, the handler clears the flag. The second call finds nothing pending and must
    // leave the flag off.
    w._on_refresh_debounce_timeout();
    EXPECT_FALSE(w._refresh_pending);
    w._on_refresh_debounce_timeout();
    EXPECT_FALSE(w._refresh_pending);

    // The timer itself runs the handler.
    w.refresh_view();
    QElapsedTimer clock;
    clock.start();
    // Should end after about 150 ms. The 5000 ms limit turns a timer that never fires into a
    // failed expectation below instead of a hang.
    while (w._refresh_pending && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(w._refresh_pending);
}

// The first request decides when the repaint comes. Later ones join it, so a steady stream of
// requests cannot keep pushing the repaint back.
TEST(CanvasState, CoalescedRepaintDoesNotRestartARunningTimer)
{
    DrawingWidget w;
    w._request_coalesced_repaint(100);
    EXPECT_TRUE(w._repaint_timer->isActive());
    EXPECT_EQ(w._repaint_timer->interval(), 100);
    // Without an argument the delay is 16 ms, but the timer is already running with 100, so the
    // interval stays as it was.
    w._request_coalesced_repaint();
    EXPECT_EQ(w._repaint_timer->interval(), 100);
    // The timer must be stopped first, or the next request would be absorbed by the running one
    // and its delay never looked at.
    w._repaint_timer->stop();
    // A negative delay is raised to 0, which in Qt means as soon as the event loop is free.
    w._request_coalesced_repaint(-5);
    EXPECT_EQ(w._repaint_timer->interval(), 0);
    w._repaint_timer->stop();
    w._request_coalesced_repaint();
    EXPECT_EQ(w._repaint_timer->interval(), 16);
}

TEST(CanvasState, RefreshDuringAPanEndsSimplifiedRenderingButLeavesTheEndTimer)
{
    DrawingWidget w;
    w._begin_interaction();
    // If the interaction had not begun, the check for false after refresh_view() would pass
    // without testing anything.
    ASSERT_TRUE(w._interacting);
    ASSERT_TRUE(w._interaction_end_timer->isActive());
    w.refresh_view();
    EXPECT_FALSE(w._interacting);
    EXPECT_TRUE(w._interaction_end_timer->isActive());

    // The end timer and the fast-path timer reach their handlers.
    w._begin_interaction();
    w._enter_fast_path(50);
    ASSERT_TRUE(w._fast_path_override);
    QElapsedTimer clock;
    clock.start();
    // Waits for both flags, so it lasts as long as the slower timer: about 200 ms for the end of
    // the interaction against 50 ms for the fast path.
    while ((w._interacting || w._fast_path_override) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(w._interacting);
    EXPECT_FALSE(w._fast_path_override);
}

// A resize of the shown window, zoomed in on survey coordinates: the world point under
// the canvas centre stays under it (the mapping hangs on the widget's size).
TEST(CanvasState, AResizeKeepsTheWorldPointUnderTheViewCentre)
{
    MainWindow mw;
    DrawingWidget& w = *mw.drawing_widget;
    // Height governs the fit: the stray point stretches the extent to 6,544,000 m north, so a
    // canvas 800 px high with 50 px padding fits at 700 / 6,544,000, about 0.0001 px per metre.
    mw.project().points.assign({make_point("SW", 6543000, 512000, 0), make_point("NE", 6544000, 513000, 0),
                      make_point("0", 0, 0, 0)}); // a stray point at (0, 0) widens the extent
    mw.resize(1300, 900);
    mw.show();
    // Lets the show and layout events run, so the canvas has its real size before the zoom and
    // offsets are set.
    QCoreApplication::processEvents();
    w.zoom_factor = 3000.0;
    w.offset_x = -1.56e9;
    // A double near 1.9e10 still resolves about 4e-6, so rounding stays well inside the tolerance
    // of a thousandth of a pixel used below.
    w.offset_y = -1.9e10;
    struct Change {
        int dw, dh;
    };
    // Each change adds to the size left by the previous one: from 1300x900 to 1300x892, 1300x900,
    // 1600x900, 1400x1050 and 1401x1049. The last covers odd sizes, whose centre falls on half a
    // pixel.
    for (const Change c : {Change{0, -8}, Change{0, 8}, Change{300, 0}, Change{-200, 150}, Change{1, -1}}) {
        const QSize before = w.size();
        // Reads the widget's size at each call, so the same lambda gives the centre before and
        // after the resize.
        const auto centre = [&w] { return *w.screen_to_world_coordinates(QPointF(w.width() / 2.0, w.height() / 2.0)); };
        const NorthEast was = centre();
        mw.resize(mw.width() + c.dw, mw.height() + c.dh);
        QCoreApplication::processEvents();
        // If the window's resize did not reach the canvas, the centre would trivially stay put and
        // the case would prove nothing.
        ASSERT_NE(w.size(), before) << c.dw << " " << c.dh;
        const NorthEast now = centre();
        // The tolerance is a thousandth of a pixel expressed in metres, so it follows the scale in
        // force after the resize.
        const double metres_per_px = 1.0 / w._build_scene_state().scale;
        EXPECT_NEAR(now.east, was.east, 1e-3 * metres_per_px) << c.dw << " " << c.dh;
        EXPECT_NEAR(now.north, was.north, 1e-3 * metres_per_px) << c.dw << " " << c.dh;
    }
}
