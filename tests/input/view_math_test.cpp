// Wheel zoom about the cursor.
#include "input/view_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

SceneState state_for(const ViewState& v, double base = 2.0)
{
    SceneState s;
    s.valid = true;
    s.min_east = 412345.5;
    s.min_north = 6123456.25;
    s.base_scale = base;
    s.scale = std::max(base * v.zoom_factor, 1e-9);
    s.padding = 50;
    s.width = 1000;
    s.height = 700;
    s.offset_x = v.offset_x;
    s.offset_y = v.offset_y;
    return s;
}

QPointF world_under(const SceneState& s, QPointF pos)
{
    return {s.min_east + (pos.x() - s.padding - s.offset_x) / s.scale,
            s.min_north + (s.height - pos.y() - s.padding - s.offset_y) / s.scale};
}

} // namespace

TEST(WheelZoom, DirectionIsOneStepWhateverTheDelta)
{
    EXPECT_EQ(wheel_direction(15), 1);
    EXPECT_EQ(wheel_direction(120), 1);
    EXPECT_EQ(wheel_direction(-120), -1);
    EXPECT_EQ(wheel_direction(0), -1); // horizontal only: zooms out
}

TEST(WheelZoom, KeepsThePlanPointUnderTheCursor)
{
    struct Case { ViewState v; int dir; QPointF pos; double expect_zoom; };
    const Case cases[] = {
        {{1.0, 0, 0}, 1, {300, 200}, 1.5},
        {{1.0, 0, 0}, -1, {300, 200}, 0.67},
        {{3.7, -120.25, 44.5}, 1, {999, 0}, 5.55},
        // The base scale is 2 px/m: the view's 1e-6..1e4 px/m are factors 5e-7..5000.
        {{5000.0, 5, 5}, 1, {400, 400}, 5000.0},   // at the top: nothing changes
        {{5e-7, 5, 5}, -1, {10, 690}, 5e-7},       // at the bottom
        {{4000.0, 0, 0}, 1, {500, 350}, 5000.0},   // stops at the top
        {{8000.0, 0, 0}, 1, {500, 350}, 8000.0},   // past the top (extent grew): no step out
        {{8000.0, 0, 0}, -1, {500, 350}, 8000.0 * 0.67},
    };
    for (const Case& c : cases) {
        const SceneState before = state_for(c.v);
        const QPointF w0 = world_under(before, c.pos);
        auto v = zoom_about_point(before, c.v.zoom_factor, c.dir, c.pos);
        ASSERT_TRUE(v.has_value());
        EXPECT_DOUBLE_EQ(v->zoom_factor, c.expect_zoom);
        const SceneState after = state_for(*v);
        const QPointF back = after.to_screen_coords(w0.x(), w0.y());
        EXPECT_NEAR(back.x(), c.pos.x(), 1e-3);
        EXPECT_NEAR(back.y(), c.pos.y(), 1e-3);
    }
}

TEST(WheelZoom, InThenOutIsNotTheIdentity)
{
    const SceneState s = state_for({1.0, 0, 0});
    auto in = zoom_about_point(s, 1.0, 1, {100, 100});
    auto out = zoom_about_point(state_for(*in), in->zoom_factor, -1, {100, 100});
    EXPECT_NEAR(out->zoom_factor, 1.005, 1e-12);
}

TEST(WheelZoom, InvalidMappingChangesNothing)
{
    SceneState s;
    s.valid = false;
    EXPECT_FALSE(zoom_about_point(s, 1.0, 1, {10, 10}).has_value());
}

TEST(ZoomBounds, AStepNeverMovesAgainstItsDirection)
{
    struct Case { double base, old_zoom, wanted, expect; };
    const Case cases[] = {
        {1.0, 1.0, 1.2, 1.2},
        {1.0, 9000.0, 10800.0, 10000.0},      // stops at 1e4 px/m
        {1e-4, 343000.0, 411600.0, 411600.0}, // a stray point far away: deep zooms stay open
        {1e-4, 1e8, 1.2e8, 1e8},              // at 1e4 px/m nothing changes
        {1e-4, 2e8, 2.4e8, 2e8},              // past the bound: a step in keeps the view
        {1e-4, 2e8, 2e8 / 1.2, 2e8 / 1.2},    // and a step out still goes out
        {1.0, 1e-6, 1e-6 / 1.2, 1e-6},        // the lower bound
        {1.0, 5.0, std::nan(""), 5.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(bounded_zoom(c.base, c.old_zoom, c.wanted), c.expect) << c.old_zoom << " -> " << c.wanted;
    SceneState none;
    none.valid = false;
    EXPECT_EQ(zoom_base_scale(none), 1.0);
}
