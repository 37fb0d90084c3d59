// Editing > Rotate when its command fails inside the executor (the TIN upkeep's route
// that makes local TIN commands throws): nothing recorded, nothing changed, no result
// message and no repeat registration, and the mode waits at its target for another try.
#include "surface/surface_hooks.h"
#include "transform/transform_tools.h"
#include "transform/move_test_sites.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <stdexcept>

namespace {

TEST(RotateFailure, FailedCommandReportsNothingAndWaitsAtTheTarget)
{
    ReliefSite s;
    // The base at the end (18, 0) of a line east of the peak; the target on the peak,
    // due west: a half turn that takes the peak out of its square to (26, 0).
    s.line(QPointF(18, 0), QPointF(30, 0));
    s.select({scene_key("point", {QStringLiteral("7")})});
    s.mw.project().project_dirty = false;
    const std::size_t undo = s.mw.project().undo_stack.size();
    int calls = 0;
    {
        SurfaceHooks hooks;
        hooks.make_local_tin_command = [&calls](SurfaceHost&, const std::vector<int>&, const std::vector<TinTriangle>&,
                                                const std::vector<TinTriangle>&, bool) -> CommandPtr {
            ++calls;
            throw std::runtime_error("no room for the new triangles");
        };
        const ScopedSurfaceHooks scoped(hooks);
        s.mw.menu_cad_edit_rotate();
        s.click((s.screen(18, 0) + QPointF(2, 2)).toPoint());
        ASSERT_EQ(s.w->tools().get<TransformTool>().edit_move_stage, QStringLiteral("target_point"));
        s.mw.last_command_name = QStringLiteral("mark");
        canvas_move(s.w, (s.screen(10, 0) + QPointF(-2, 1)).toPoint());
        s.click((s.screen(10, 0) + QPointF(-2, 1)).toPoint());
    }
    ASSERT_GE(calls, 1);
    EXPECT_TRUE(s.w->tools().is(ToolId::edit_rotate));
    EXPECT_EQ(s.w->tools().get<TransformTool>().edit_move_stage, QStringLiteral("target_point"));
    EXPECT_EQ(s.w->tools().get<TransformTool>().edit_move_base_world.value_or(QPointF(-1, -1)), QPointF(18, 0));
    EXPECT_TRUE(s.status().startsWith(QStringLiteral("Failed: "))) << s.status().toStdString();
    EXPECT_EQ(s.mw.last_command_name, QStringLiteral("mark"));
    EXPECT_EQ(s.mw.project().undo_stack.size(), undo);
    EXPECT_FALSE(s.mw.project().project_dirty);
    EXPECT_EQ(s.peak->east, 10.0);
    EXPECT_EQ(s.peak->north, 0.0);

    // With the route working again the same target turns the peak once.
    s.click((s.screen(10, 0) + QPointF(-2, 1)).toPoint());
    EXPECT_EQ(s.mw.project().undo_stack.size(), undo + 1);
    EXPECT_NEAR(s.peak->east, 26.0, 1e-9);
    EXPECT_NEAR(s.peak->north, 0.0, 1e-9);
    EXPECT_EQ(s.status(), QStringLiteral("Objects rotated: 1, angle: 180.0°"));
    EXPECT_EQ(s.mw.last_command_name, QStringLiteral("Rotate"));
    EXPECT_EQ(s.w->tools().get<TransformTool>().edit_move_stage, QStringLiteral("base_point"));
}

} // namespace
