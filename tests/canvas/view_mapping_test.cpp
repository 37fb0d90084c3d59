// The canvas mapping, its conversions, fit and the zoom steps.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QWheelEvent>

#include <climits>
#include <cmath>
#include <memory>

namespace {

// A main window whose canvas is 1000 x 800 (the window is never shown, so no layout
// changes the size).
struct Canvas1000x800 : ::testing::Test {
    std::unique_ptr<MainWindow> mw;
    DrawingWidget* w = nullptr;

    void SetUp() override
    {
        mw = std::make_unique<MainWindow>();
        w = mw->drawing_widget;
        ASSERT_NE(w, nullptr);
        w->resize(1000, 800);
        ASSERT_EQ(w->width(), 1000);
        ASSERT_EQ(w->height(), 800);
    }
    void two_points()
    {
        mw->project().points = std::vector<PointPtr>{make_point("A", 0.0, 0.0, 1.0), make_point("B", 100.0, 200.0, 2.0)};
    }
    NorthEast at(double x, double y)
    {
        auto r = w->screen_to_world_coordinates(QPointF(x, y));
        EXPECT_TRUE(r.has_value());
        return r.value_or(NorthEast{});
    }
};

} // namespace

TEST_F(Canvas1000x800, FitCentresTheExtentAndConversionsAgree)
{
    two_points();
    w->fit_to_content();
    EXPECT_EQ(w->zoom_factor, 1.0);
    EXPECT_DOUBLE_EQ(w->offset_x, 0.0);
    EXPECT_DOUBLE_EQ(w->offset_y, 125.0);
    const SceneState s = w->_build_scene_state();
    ASSERT_TRUE(s.valid);
    EXPECT_DOUBLE_EQ(s.base_scale, 4.5);
    EXPECT_DOUBLE_EQ(s.scale, 4.5);
    EXPECT_EQ(s.points, &mw->project().points.vec());

    NorthEast c = at(500, 400);
    EXPECT_NEAR(c.north, 50.0, 1e-9);
    EXPECT_NEAR(c.east, 100.0, 1e-9);
    NorthEast q = at(550, 350);
    EXPECT_NEAR(q.north, 61.111, 5e-4);
    EXPECT_NEAR(q.east, 111.111, 5e-4);

    auto px = w->world_to_screen_coordinates(NorthEast{50.0, 100.0});
    ASSERT_TRUE(px.has_value());
    EXPECT_EQ(*px, QPoint(500, 400));
    // The painters' mapping gives the same pixel.
    EXPECT_EQ(s.to_screen_coords(100.0, 50.0), QPointF(500.0, 400.0));
    EXPECT_EQ(s.transform().map(QPointF(100.0, 50.0)), QPointF(500.0, 400.0));
}

TEST_F(Canvas1000x800, ZoomInKeepsTheGroundUnderTheShiftedCentreAndZoomOutRestores)
{
    two_points();
    w->fit_to_content();
    const NorthEast before = at(550, 350);
    w->zoom_in_view();
    EXPECT_DOUBLE_EQ(w->zoom_factor, 1.2);
    EXPECT_NEAR(w->offset_x, -100.0, 1e-9);
    EXPECT_NEAR(w->offset_y, 70.0, 1e-9);
    const NorthEast after = at(550, 350);
    EXPECT_NEAR(after.north, before.north, 1e-9);
    EXPECT_NEAR(after.east, before.east, 1e-9);
    EXPECT_NEAR(after.north, 61.111, 5e-4);
    EXPECT_NEAR(after.east, 111.111, 5e-4);
    // The exact widget centre moves: the steps are taken about (cx, cy) while the
    // drawing is anchored at the padding corner.
    const NorthEast centre = at(500, 400);
    EXPECT_GT(std::abs(centre.east - 100.0), 1.0);

    w->zoom_out_view();
    EXPECT_EQ(w->zoom_factor, 1.0);
    EXPECT_NEAR(w->offset_x, 0.0, 1e-9);
    EXPECT_NEAR(w->offset_y, 125.0, 1e-9);
}

TEST_F(Canvas1000x800, ZoomStepsStayWithinTheScaleBounds)
{
    two_points();
    // base_scale 4.5 px/m: 1e-6..1e4 px/m are these factors.
    const double top = 1e4 / 4.5, bottom = 1e-6 / 4.5;
    struct Case {
        double start;
        bool zoom_in;
        double expected;
    } cases[] = {
        {2000.0, true, top},        // stops at the top
        {top, true, top},           // no change at the bound
        {2.5e-7, false, bottom},    // stops at the bottom
        {bottom, false, bottom},
        {1.0, true, 1.2},
        {5000.0, true, 5000.0},     // past the bound: never a step out for Zoom in
        {5000.0, false, 5000.0 * 0.8333333333333334},
    };
    for (const Case& c : cases) {
        w->zoom_factor = c.start;
        w->offset_x = 10.0;
        w->offset_y = 20.0;
        c.zoom_in ? w->zoom_in_view() : w->zoom_out_view();
        EXPECT_DOUBLE_EQ(w->zoom_factor, c.expected) << c.start;
        if (c.expected == c.start) {
            EXPECT_EQ(w->offset_x, 10.0);
            EXPECT_EQ(w->offset_y, 20.0);
        }
    }
    // Many steps cannot run the factor away.
    w->zoom_factor = 1.0;
    for (int i = 0; i < 200; ++i)
        w->zoom_in_view();
    EXPECT_DOUBLE_EQ(w->zoom_factor, top);
    EXPECT_TRUE(std::isfinite(w->offset_x));
    for (int i = 0; i < 400; ++i)
        w->zoom_out_view();
    EXPECT_DOUBLE_EQ(w->zoom_factor, bottom);
}

TEST_F(Canvas1000x800, AfterADeepZoomWindowZoomInAndTheWheelGoOnIn)
{
    // One stray point at (0, 0) beside a survey 6000 km away: useful views need huge factors.
    mw->project().points = std::vector<PointPtr>{make_point("0", 0.0, 0.0, 0.0), make_point("A", 6.0e6, 4.0e5, 1.0),
                                       make_point("B", 6.0e6 + 50.0, 4.0e5 + 80.0, 2.0)};
    w->fit_to_content();
    for (int i = 0; i < 6 && w->_build_scene_state().scale < 1.0; ++i) {
        const QPoint c = *w->world_to_screen_coordinates(NorthEast{6.0e6 + 25.0, 4.0e5 + 40.0});
        w->zoom_to_screen_rect(QRect(c.x() - 20, c.y() - 20, 40, 40));
    }
    const double deep = w->zoom_factor;
    ASSERT_GT(deep, 10000.0);
    w->zoom_in_view();
    EXPECT_GE(w->zoom_factor, deep);
    const double after_step = w->zoom_factor;
    QWheelEvent wheel(QPointF(500, 400), w->mapToGlobal(QPoint(500, 400)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    w->wheelEvent(&wheel);
    EXPECT_GE(w->zoom_factor, after_step);
    // However many windows follow, the scale stays within 1e4 px/m.
    for (int i = 0; i < 12; ++i) {
        const double before = w->zoom_factor;
        w->zoom_to_screen_rect(QRect(480, 380, 40, 40));
        EXPECT_GE(w->zoom_factor, before);
    }
    EXPECT_LE(w->_build_scene_state().scale, 1e4 * (1 + 1e-12));
}

TEST_F(Canvas1000x800, WithoutPointsZoomWindowsStayWithinTheBounds)
{
    for (int i = 0; i < 8; ++i)
        w->zoom_to_screen_rect(QRect(400, 300, 40, 40));
    EXPECT_LE(w->zoom_factor, 1e4);
    EXPECT_GT(w->zoom_factor, 1.0);
    for (int i = 0; i < 40; ++i)
        w->zoom_out_view();
    EXPECT_GE(w->zoom_factor, 1e-6);
}

TEST_F(Canvas1000x800, SinglePointAndOneLineUseRangesOfOneMetre)
{
    mw->project().points = std::vector<PointPtr>{make_point("A", 5000.0, 7000.0, 0.0)};
    w->fit_to_content();
    SceneState s = w->_build_scene_state();
    EXPECT_EQ(s.east_range, 1.0);
    EXPECT_EQ(s.north_range, 1.0);
    EXPECT_DOUBLE_EQ(s.base_scale, 700.0);
    EXPECT_EQ(w->world_to_screen_coordinates(NorthEast{5000.0, 7000.0}), QPoint(500, 400));

    // All points on one north-south line: east range 0 counts as 1.0.
    mw->project().points = std::vector<PointPtr>{make_point("A", 0.0, 10.0, 0.0), make_point("B", 70.0, 10.0, 0.0)};
    w->fit_to_content();
    s = w->_build_scene_state();
    EXPECT_EQ(s.east_range, 1.0);
    EXPECT_DOUBLE_EQ(s.north_range, 70.0);
    EXPECT_DOUBLE_EQ(s.base_scale, 10.0);
    for (const PointPtr& p : mw->project().points) {
        const QPointF painted = s.to_screen_point(*p);
        const auto px = w->world_to_screen_coordinates(NorthEast{p->north, p->east});
        ASSERT_TRUE(px);
        EXPECT_EQ(px->x(), static_cast<int>(painted.x()));
        EXPECT_EQ(px->y(), static_cast<int>(painted.y()));
        const NorthEast back = at(painted.x(), painted.y());
        EXPECT_NEAR(back.north, p->north, 1e-9);
        EXPECT_NEAR(back.east, p->east, 1e-9);
    }
}

TEST_F(Canvas1000x800, WorldToScreenCutsTowardZero)
{
    two_points();
    w->fit_to_content();
    const SceneState s = w->_build_scene_state();
    // Positions whose screen x is -0.7 and 0.7 (and y likewise): both cut to 0, where
    // rounding or flooring would give -1 or 1.
    for (double target : {-0.7, 0.7, 999.9}) {
        const double east = s.min_east + (target - s.padding - s.offset_x) / s.scale;
        const double north = s.min_north + (s.height - target - s.padding - s.offset_y) / s.scale;
        const auto px = w->world_to_screen_coordinates(NorthEast{north, east});
        ASSERT_TRUE(px);
        EXPECT_EQ(px->x(), static_cast<int>(target)) << target;
        EXPECT_EQ(px->y(), static_cast<int>(target)) << target;
    }
    // Far outside the int range the pixel sticks to the range's end instead of wrapping.
    const auto far = w->world_to_screen_coordinates(NorthEast{0.0, 1e300});
    ASSERT_TRUE(far);
    EXPECT_EQ(far->x(), INT_MAX);
    EXPECT_FALSE(w->world_to_screen_coordinates(std::optional<NorthEast>()).has_value());
}

TEST_F(Canvas1000x800, WithoutSurveyPointsTheExtentComesFromContoursThenTin)
{
    // Nothing at all: invalid state, scale = zoom factor, and 1.0 for a zero factor.
    w->zoom_factor = 2.5;
    SceneState s = w->_build_scene_state();
    EXPECT_FALSE(s.valid);
    EXPECT_EQ(s.scale, 2.5);
    EXPECT_EQ(s.base_scale, 2.5);
    EXPECT_EQ(s.east_range, 1.0);
    w->zoom_factor = 0.0;
    EXPECT_EQ(w->_build_scene_state().scale, 1.0);
    w->zoom_factor = 1.0;

    // TIN only.
    auto a = make_point("a", 10.0, 20.0, 0.0);
    auto b = make_point("b", 30.0, 60.0, 0.0);
    auto c = make_point("c", 50.0, 40.0, 0.0);
    mw->project().tin_triangles = std::vector<TinTriangle>{TinTriangle{{a, b, c}}};
    s = w->_build_scene_state();
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(s.points, nullptr);
    EXPECT_EQ(s.min_east, 20.0);
    EXPECT_EQ(s.max_east, 60.0);
    EXPECT_EQ(s.min_north, 10.0);
    EXPECT_EQ(s.max_north, 50.0);

    // Contours win over the TIN.
    ElevationContour ec;
    ec.elevation = 100.0;
    ec.polylines = {{QPointF(-5.0, 1.0), QPointF(15.0, 3.0)}};
    mw->project().elevation_contours = std::vector<ElevationContour>{ec};
    s = w->_build_scene_state();
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(s.min_east, -5.0);
    EXPECT_EQ(s.max_east, 15.0);
    EXPECT_EQ(s.min_north, 1.0);
    EXPECT_EQ(s.max_north, 3.0);

    // The picture has an extent, but the conversions answer only over survey points.
    EXPECT_FALSE(w->screen_to_world_coordinates(QPointF(500, 400)).has_value());
    EXPECT_FALSE(w->world_to_screen_coordinates(NorthEast{2.0, 5.0}).has_value());
    EXPECT_FALSE(w->_get_points_bounds().has_value());

    // Fit without survey points resets the view.
    w->zoom_factor = 3.0;
    w->offset_x = 7.0;
    w->offset_y = 8.0;
    w->fit_to_content();
    EXPECT_EQ(w->zoom_factor, 1.0);
    EXPECT_EQ(w->offset_x, 0.0);
    EXPECT_EQ(w->offset_y, 0.0);
}

TEST_F(Canvas1000x800, PointBoundsFollowListIdentityAndLengthNotInPlaceMoves)
{
    two_points();
    auto b0 = w->_get_points_bounds();
    ASSERT_TRUE(b0);
    EXPECT_EQ(*b0, (PointsBounds{0.0, 100.0, 0.0, 200.0}));

    // Moving a point in place keeps the cached extent.
    mw->project().points[1]->east = 400.0;
    EXPECT_EQ(*w->_get_points_bounds(), *b0);

    // A list of the same length put in its place is a new list: the extent is rebuilt.
    std::vector<PointPtr> same_length = mw->project().points.vec();
    mw->project().points = same_length;
    EXPECT_EQ(w->_get_points_bounds()->max_east, 400.0);

    // A change of length as well.
    mw->project().points.push_back(make_point("C", -50.0, 10.0, 0.0));
    EXPECT_EQ(w->_get_points_bounds()->min_north, -50.0);

    // Without points the cache is dropped.
    mw->project().points.clear();
    EXPECT_FALSE(w->_get_points_bounds().has_value());
    EXPECT_FALSE(w->_points_bounds_cache.has_value());
    EXPECT_FALSE(w->_points_bounds_handle.has_value());
}

TEST_F(Canvas1000x800, CursorCoordinatesGoToTheStatusBarOnlyOverSurveyPoints)
{
    if (!mw->nord_label)
        mw->nord_label = new QLabel(mw.get());
    if (!mw->east_label)
        mw->east_label = new QLabel(mw.get());
    mw->nord_label->setText(QStringLiteral("keep"));
    w->update_cursor_coordinates(QPointF(500, 400));
    EXPECT_EQ(mw->nord_label->text(), QStringLiteral("keep"));

    two_points();
    w->fit_to_content();
    w->update_cursor_coordinates(QPointF(550, 350));
    EXPECT_TRUE(mw->nord_label->text().endsWith(QStringLiteral("61.111"))) << mw->nord_label->text().toStdString();
    EXPECT_TRUE(mw->east_label->text().endsWith(QStringLiteral("111.111"))) << mw->east_label->text().toStdString();
}
