// Zoom to a rectangle and the zoom-window sub-mode.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "input/canvas_input_state.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStatusBar>

#include <memory>

namespace {

// Gives each test a window whose canvas has a known size and fit, so expected scales can be worked
// out by hand: 4.5 px per metre after SetUp.
struct ZoomWindow : ::testing::Test {
    std::unique_ptr<MainWindow> mw;
    DrawingWidget* w = nullptr;

    void SetUp() override
    {
        mw = std::make_unique<MainWindow>();
        // Borrowed from the window. The pointer is valid only while mw holds that window and must
        // be fetched again whenever mw is replaced.
        w = mw->drawing_widget;
        w->resize(1000, 800);
        // The points span 100 m north and 200 m east. The 50 px padding on each side leaves
        // 900x700 of the canvas, so the fit takes min(900 / 200, 700 / 100) = 4.5 px per metre.
        mw->project().points = std::vector<PointPtr>{make_point("A", 0.0, 0.0, 1.0), make_point("B", 100.0, 200.0, 2.0)};
        w->fit_to_content();
        // Clears whatever setting up may have recorded, so a command name seen in a test comes
        // from that test.
        mw->last_command_name.clear();
        mw->last_command_supports_redo = false;
    }
    // Puts the sub-mode where it stands with the first corner clicked and the second following the
    // mouse, without mouse events. start_zoom_window() has to come first because it clears the
    // active and first-click flags.
    void open_window(QPoint a, QPoint b)
    {
        w->start_zoom_window();
        w->zoom_window.zoom_window_start = a;
        w->zoom_window.zoom_window_end = b;
        w->zoom_window.zoom_window_active = true;
        w->zoom_window.zoom_window_first_click = true;
    }
};

} // namespace

TEST_F(ZoomWindow, StartSetsTheSubModeAndPrompt)
{
    // Set beforehand so that the check below shows the start clearing it.
    w->zoom_window.zoom_window_select_mode = true;
    w->tools().start(ToolId::edit_select); // the mode in progress stays on
    w->start_zoom_window();
    EXPECT_TRUE(w->zoom_window.zoom_window_mode);
    EXPECT_FALSE(w->zoom_window.zoom_window_active);
    EXPECT_FALSE(w->zoom_window.zoom_window_first_click);
    EXPECT_FALSE(w->zoom_window.zoom_window_select_mode);
    EXPECT_TRUE(w->tools().is(ToolId::edit_select));
    EXPECT_EQ(mw->statusBar->currentMessage(), QStringLiteral("Выберите первый угол прямоугольника"));
}

TEST_F(ZoomWindow, TenPixelThresholdCountsBothCorners)
{
    struct Case {
        int dx, dy;
        bool zooms;
    } cases[] = {
        {8, 50, false}, {9, 50, true}, {50, 8, false}, {50, 9, true}, {-8, 50, false}, {-9, -9, true}, {0, 0, false},
    };
    // Both end pixels count: 300 to 308 is nine pixels and too small, 300 to 309 is ten and zooms.
    // Both sides must reach ten, and dragging left or up counts the same, as 291 to 300 shows.
    for (const Case& c : cases) {
        // Runs the fixture's set-up again for a fresh window per case, since a zoom in one case
        // would change the start of the next. The previous window is destroyed on the assignment
        // to mw.
        SetUp();
        const double z0 = w->zoom_factor;
        open_window(QPoint(300, 300), QPoint(300 + c.dx, 300 + c.dy));
        // Filled in by hand so that the later check for an empty value shows the corner being
        // cleared.
        w->zoom_window.zoom_window_world_start = NorthEast{1.0, 2.0};
        w->complete_zoom_window();
        EXPECT_EQ(w->zoom_factor != z0, c.zooms) << c.dx << "," << c.dy;
        EXPECT_EQ(mw->last_command_name == QStringLiteral("Показать в рамке"), c.zooms) << c.dx << "," << c.dy;
        if (c.zooms) {
            EXPECT_TRUE(mw->last_command_supports_redo);
            // Repeat starts the zoom window again through the window's starter.
            ASSERT_TRUE(mw->last_command_function);
            mw->last_command_function();
            EXPECT_TRUE(w->zoom_window.zoom_window_mode);
            // Ends the repeated sub-mode, so the checks below apply equally to cases that zoomed
            // and cases that did not.
            w->cancel_zoom_window();
        }
        // Either way the sub-mode ends.
        EXPECT_FALSE(w->zoom_window.zoom_window_mode);
        EXPECT_FALSE(w->zoom_window.zoom_window_active);
        EXPECT_FALSE(w->zoom_window.zoom_window_first_click);
        EXPECT_FALSE(w->zoom_window.zoom_window_world_start.has_value());
        EXPECT_TRUE(mw->statusBar->currentMessage().isEmpty());
    }
}

TEST_F(ZoomWindow, CompleteWithoutFirstCornerDoesNothing)
{
    w->start_zoom_window();
    const double z0 = w->zoom_factor;
    w->zoom_window.zoom_window_start = QPoint(0, 0);
    w->zoom_window.zoom_window_end = QPoint(500, 500);
    // The 500 px rectangle is far above the size limit, so only the missing first click can hold
    // the zoom back. The sub-mode stays on and still waits for a corner.
    w->complete_zoom_window();
    EXPECT_EQ(w->zoom_factor, z0);
    EXPECT_TRUE(w->zoom_window.zoom_window_mode);
}

TEST_F(ZoomWindow, TheChosenAreaFillsTheViewAboutItsCentre)
{
    // The ground from east 50 to 150, north 25 to 75 (a 2:1 area like the usable part).
    const QPoint a = *w->world_to_screen_coordinates(NorthEast{75.0, 50.0});
    // At 4.5 px per metre the corners lie 450 px apart across and 225 px down.
    const QPoint b = *w->world_to_screen_coordinates(NorthEast{25.0, 150.0});
    const QRect rect = QRect(a, b).normalized();
    // The expected centre is taken from the rectangle in whole pixels, not from the ground
    // coordinates, because rounding the corners can shift it. Dividing by 2.0 keeps the half pixel
    // that QRect::center() would drop.
    const NorthEast want_centre = *w->screen_to_world_coordinates(QPointF(rect.x() + rect.width() / 2.0,
                                                                         rect.y() + rect.height() / 2.0));
    w->zoom_to_screen_rect(rect);
    const SceneState s = w->_build_scene_state();
    // Width of the rectangle in metres at the fitted scale. Corners 450 px apart give a width of
    // 451, so 100.2 m, a scale of 8.98 px per metre and a zoom factor of about 1.996.
    const double plane_w = rect.width() / 4.5;
    EXPECT_NEAR(s.scale, 900.0 / plane_w, 1e-9);
    EXPECT_NEAR(w->zoom_factor, (900.0 / plane_w) / 4.5, 1e-12);
    const NorthEast centre = *w->screen_to_world_coordinates(QPointF(500, 400));
    EXPECT_NEAR(centre.east, want_centre.east, 1e-9);
    EXPECT_NEAR(centre.north, want_centre.north, 1e-9);
    EXPECT_EQ(mw->last_command_name, QStringLiteral("Показать в рамке"));
    // A direct call records the command name but does not mark it repeatable;
    // complete_zoom_window() does that for the interactive route.
    EXPECT_FALSE(mw->last_command_supports_redo);
}

TEST_F(ZoomWindow, AnAreaUnderOneMetreZoomsToOneMetreAboutItsCentre)
{
    const QRect rect(498, 398, 3, 2); // well under 1 m at 4.5 px/m
    // The centre of the rectangle is 498 + 3 / 2 = 499.5 across and 398 + 2 / 2 = 399 down.
    const NorthEast want = *w->screen_to_world_coordinates(QPointF(499.5, 399.0));
    w->zoom_to_screen_rect(rect);
    const SceneState s = w->_build_scene_state();
    EXPECT_NEAR(s.scale, 700.0, 1e-9); // min(900 / 1, 700 / 1)
    const NorthEast centre = *w->screen_to_world_coordinates(QPointF(500, 400));
    EXPECT_NEAR(centre.east, want.east, 1e-9);
    EXPECT_NEAR(centre.north, want.north, 1e-9);
}

TEST_F(ZoomWindow, WithoutSurveyPointsTheZoomWorksInScreenTerms)
{
    // Without points there is no ground mapping, so the zoom can only act on the factor and the
    // pixel offsets.
    mw->project().points.clear();
    w->zoom_factor = 2.0;
    w->offset_x = 10.0;
    w->offset_y = 20.0;
    w->zoom_to_screen_rect(QRect(100, 200, 100, 50));
    // The rectangle is taken 10% larger, 110x55, against the full canvas: min(9.09, 14.55) makes f
    // about 9.09.
    const double f = std::min(1000.0 / 110.0, 800.0 / 55.0);
    EXPECT_DOUBLE_EQ(w->zoom_factor, 2.0 * f);
    // The rectangle's centre (150, 225) has to move to the canvas centre (500, 400). That makes
    // offset_x 10 + 350 * f, about 3191.8, and offset_y 20 - 175 * f, about -1570.9; the y offset
    // runs opposite to screen y.
    EXPECT_DOUBLE_EQ(w->offset_x, 10.0 - (150.0 - 500.0) * f);
    EXPECT_DOUBLE_EQ(w->offset_y, 20.0 + (225.0 - 400.0) * f);

    // An empty rectangle changes nothing.
    const double z = w->zoom_factor;
    w->zoom_to_screen_rect(QRect(100, 200, 0, 50));
    EXPECT_EQ(w->zoom_factor, z);
}

TEST_F(ZoomWindow, CancelClearsFlagsAndPlaneCornersButKeepsScreenCorners)
{
    open_window(QPoint(10, 20), QPoint(30, 40));
    w->zoom_window.zoom_window_select_mode = true;
    w->zoom_window.zoom_window_world_start = NorthEast{1.0, 2.0};
    w->zoom_window.zoom_window_world_end = NorthEast{3.0, 4.0};
    w->cancel_zoom_window();
    EXPECT_FALSE(w->zoom_window.zoom_window_mode || w->zoom_window.zoom_window_active || w->zoom_window.zoom_window_first_click ||
                 w->zoom_window.zoom_window_select_mode);
    EXPECT_FALSE(w->zoom_window.zoom_window_world_start || w->zoom_window.zoom_window_world_end);
    // The screen corners may stay stale, since start_zoom_window() switches off the active flag
    // without which no band is drawn.
    EXPECT_EQ(w->zoom_window.zoom_window_start, QPoint(10, 20));
    EXPECT_EQ(w->zoom_window.zoom_window_end, QPoint(30, 40));
}

TEST_F(ZoomWindow, RubberBandIsDrawnOnlyWhileActive)
{
    // Painting into an image makes single pixels readable without showing the window.
    QImage img(1000, 800, QImage::Format_ARGB32);
    auto draw = [&] {
        img.fill(Qt::white);
        QPainter p(&img);
        w->zoom_window.draw(p);
    };
    open_window(QPoint(100, 100), QPoint(50, 60)); // corners in either order
    draw();
    // The corners give a band from x 50 to 100 and y 60 to 100, so (50, 80) lies on its left edge
    // and (75, 80) inside it.
    EXPECT_EQ(QColor(img.pixel(50, 80)).red(), 255);
    EXPECT_LT(QColor(img.pixel(50, 80)).green(), 100); // red edge
    EXPECT_EQ(img.pixel(75, 80), QColor(Qt::white).rgb()); // no fill
    w->zoom_window.zoom_window_active = false;
    draw();
    EXPECT_EQ(img.pixel(50, 80), QColor(Qt::white).rgb());
}

TEST_F(ZoomWindow, TheSubModeShowsTheArrowCrossAndCancelThePlainCross)
{
    // Two missing pixmaps would give equal null images, and the comparisons after start and cancel
    // could then pass without any cursor having been set.
    ASSERT_FALSE(w->_input()._cursor_cross.pixmap().isNull());
    ASSERT_FALSE(w->_input()._cursor_cross_arrow.pixmap().isNull());
    EXPECT_EQ(w->_input()._cursor_cross.hotSpot(), QPoint(48, 48));
    EXPECT_NE(w->_input()._cursor_cross.pixmap().toImage(), w->_input()._cursor_cross_arrow.pixmap().toImage());
    w->start_zoom_window();
    EXPECT_EQ(w->cursor().pixmap().toImage(), w->_input()._cursor_cross_arrow.pixmap().toImage());
    w->cancel_zoom_window();
    EXPECT_EQ(w->cursor().pixmap().toImage(), w->_input()._cursor_cross.pixmap().toImage());
}

TEST(ZoomWindowConstruction, CursorsAreBuiltButNotApplied)
{
    DrawingWidget w;
    EXPECT_FALSE(w._input()._cursor_cross.pixmap().isNull());
    // A cursor made from a pixmap reports Qt::BitmapCursor, so the arrow shape shows that the
    // canvas still has Qt's default.
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
}
