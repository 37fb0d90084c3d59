// Wheel zoom about the cursor.
#include "input/view_math.h"

#include <gtest/gtest.h>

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
        {{10000.0, 5, 5}, 1, {400, 400}, 10000.0},   // clamped at the top
        {{0.0001, 5, 5}, -1, {10, 690}, 0.0001},     // clamped at the bottom
        {{9000.0, 0, 0}, 1, {500, 350}, 10000.0},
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
