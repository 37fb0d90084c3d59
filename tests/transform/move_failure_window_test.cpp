// Editing > Move when its command fails inside the executor: the TIN upkeep that runs
// within the move gives up part-way (here the surface's replaceable route that makes
// local TIN commands throws). The project must stay exactly as it was, nothing is
// recorded, and the mode waits at its second point for another try.
#include "surface/surface_hooks.h"
#include "surface/main_window_surface_host.h"
#include "transform/transform_tools.h"
#include "transform/move_scene_objects_gui.h"
#include "transform/move_test_sites.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>

#include <stdexcept>

namespace {

// Surface hooks whose local TIN command route throws from its n-th call on (1-based)
// and leaves the built-in route to the calls before.
SurfaceHooks failing_from(int n, int& calls)
{
    SurfaceHooks hooks;
    hooks.make_local_tin_command = [n, &calls](SurfaceHost&, const std::vector<int>&, const std::vector<TinTriangle>&,
                                               const std::vector<TinTriangle>&, bool) -> CommandPtr {
        if (++calls >= n && n > 0)
            throw std::runtime_error("no room for the new triangles");
        return nullptr;
    };
    return hooks;
}

bool holds(const TinTriangle& t, const PointPtr& p) { return std::find(t.p.begin(), t.p.end(), p) != t.p.end(); }

TEST(MoveFailure, FailedCommandKeepsTheProjectAndWaitsAtTheSecondPoint)
{
    ReliefSite s;
    // Room east of the square for the target, which takes the peak out of its triangles.
    s.line(QPointF(10, 0), QPointF(26, 0));
    s.mw.project().project_dirty = false;
    s.select({scene_key("point", {QStringLiteral("7")})});
    const QByteArray before = document_of(s.mw);
    const std::size_t undo = s.mw.project().undo_stack.size(), redo = s.mw.project().redo_stack.size();
    const QPoint target = s.screen(26, 0).toPoint();
    ASSERT_TRUE(s.w->rect().contains(target));

    int calls = 0;
    {
        const ScopedSurfaceHooks hooks(failing_from(1, calls));
        ASSERT_TRUE(s.mw.edit_move_action && s.mw.edit_move_action->isEnabled());
        s.mw.edit_move_action->trigger();
        ASSERT_EQ(s.w->tools().get<TransformTool>().edit_move_stage, QStringLiteral("base_point"));
        s.click((s.screen(10, 0) + QPointF(2, -3)).toPoint());
        ASSERT_EQ(s.w->tools().get<TransformTool>().edit_move_stage, QStringLiteral("target_point"));
        // The menu start offers Move for repeat already; a mark shows whether the
        // commit registers it again.
        s.mw.last_command_name = QStringLiteral("mark");
        canvas_move(s.w, target);
        s.click(target);
    }
    ASSERT_GE(calls, 1); // the failing route was reached

    // The mode waits at its target stage with the same base and the same objects.
    EXPECT_TRUE(s.w->tools().is(ToolId::edit_move));
    EXPECT_EQ(s.w->tools().get<TransformTool>().edit_move_stage, QStringLiteral("target_point"));
    EXPECT_EQ(s.w->tools().get<TransformTool>().edit_move_base_world.value_or(QPointF(-1, -1)), QPointF(10, 0));
    EXPECT_EQ(s.w->selection().selected_scene_object_keys, std::vector<SceneObjectKey>{scene_key("point", {QStringLiteral("7")})});
    // The executor's failure text stands, with no result message after it; the strip
    // still asks for the second point; the repeat is not registered.
    EXPECT_TRUE(s.status().startsWith(QStringLiteral("Failed: "))) << s.status().toStdString();
    EXPECT_TRUE(s.status().contains(QStringLiteral("no room for the new triangles"))) << s.status().toStdString();
    ASSERT_NE(s.mw._edit_command_prompt, nullptr);
    EXPECT_TRUE(s.mw._edit_command_prompt->text().startsWith(QStringLiteral("Specify second point")));
    EXPECT_EQ(s.mw.last_command_name, QStringLiteral("mark"));
    // Nothing recorded and nothing changed, the unsaved-changes flag included.
    EXPECT_EQ(s.mw.project().undo_stack.size(), undo);
    EXPECT_EQ(s.mw.project().redo_stack.size(), redo);
    EXPECT_FALSE(s.mw.project().project_dirty);
    EXPECT_EQ(s.peak->east, 10.0);
    EXPECT_EQ(s.peak->north, 0.0);
    ASSERT_EQ(s.mw.project().tin_triangles.size(), 4u);
    for (const TinTriangle& t : s.mw.project().tin_triangles)
        EXPECT_TRUE(holds(t, s.peak));
    EXPECT_EQ(document_of(s.mw), before);

    // Another click at the same stage, now that the route works, moves once.
    s.click(target);
    EXPECT_FALSE(s.w->tools().is(ToolId::edit_move));
    EXPECT_EQ(s.status(), QStringLiteral("Objects moved: 1"));
    EXPECT_EQ(s.mw.last_command_name, QStringLiteral("Move"));
    EXPECT_EQ(s.mw.project().undo_stack.size(), undo + 1);
    EXPECT_NEAR(s.peak->east, 26.0, 1e-9);
    for (const TinTriangle& t : s.mw.project().tin_triangles)
        EXPECT_FALSE(holds(t, s.peak));
    s.mw.undo_last_action();
    EXPECT_EQ(s.peak->east, 10.0);
    EXPECT_EQ(s.mw.project().tin_triangles.size(), 4u);
}

// Two relief vertices leave their triangles; the boundary's rebuild is refused (a
// triangle east of the square would cross it), so they are taken out and put in again
// one by one. From whichever local TIN step on the route throws, the steps already done
// are taken back.
struct TwoVertexSite : Site {
    PointPtr p, x1;
    TwoVertexSite()
    {
        auto at = [](const char* name, double e, double n, double h) { return make_point(name, n, e, h); };
        const PointPtr a = at("A", 0, 0, 0), b = at("B", 20, 0, 0), c = at("C", 20, 20, 0), d = at("D", 0, 20, 0);
        const PointPtr e = at("E", 18, 10, 5), x2 = at("X2", 23, 16, 0);
        p = at("P", 10, 10, 10);
        x1 = at("X1", 23, 4, 0);
        mw.project().points.assign({a, b, c, d, p, e, x1, x2});
        w->project().completed_contours = std::vector<std::vector<PointPtr>>{{a, b, c, d}};
        std::vector<TinTriangle> tin;
        for (const auto& [u, v, q] : std::vector<std::array<PointPtr, 3>>{
                 {a, b, p}, {b, e, p}, {e, c, p}, {c, d, p}, {d, a, p}, {b, x1, e}, {x1, x2, e}, {x2, c, e}})
            tin.push_back(TinTriangle{{u, v, q}});
        mw.project().elevation_contours = generate_elevation_contours(tin, 1.0);
        mw.project().tin_triangles = std::move(tin);
        mw.project().project_dirty = false;
    }
    bool move()
    {
        return mw.execute_command(std::make_unique<MoveSceneObjectsCommand>(
            &surface_host(mw),
            std::vector<SceneObjectKey>{scene_key("point", {QStringLiteral("P")}), scene_key("point", {QStringLiteral("X1")})},
            QPointF(9, 0)));
    }
};

TEST(MoveFailure, UpkeepFailingAtAnyStepLeavesTheProjectAsItWas)
{
    // How many local TIN commands the working move makes.
    int total = 0;
    {
        TwoVertexSite s;
        const ScopedSurfaceHooks hooks(failing_from(-1, total));
        ASSERT_TRUE(s.move());
    }
    ASSERT_GE(total, 2);
    // A failure that only hits a point's removal is absorbed by its fallback; the others
    // fail the move.
    int failed = 0;
    for (int n = 1; n <= total; ++n) {
        TwoVertexSite s;
        const QByteArray before = document_of(s.mw);
        const std::size_t undo = s.mw.project().undo_stack.size();
        int calls = 0;
        bool moved = false;
        {
            const ScopedSurfaceHooks hooks(failing_from(n, calls));
            moved = s.move();
        }
        if (moved) {
            EXPECT_EQ(s.mw.project().undo_stack.size(), undo + 1) << n;
            s.mw.undo_last_action();
        } else {
            ++failed;
            EXPECT_EQ(s.mw.project().undo_stack.size(), undo) << n;
            EXPECT_FALSE(s.mw.project().project_dirty) << n;
            EXPECT_EQ(s.p->east, 10.0) << n;
            EXPECT_EQ(s.x1->east, 23.0) << n;
        }
        EXPECT_EQ(document_of(s.mw), before) << n;
        // The surface still takes a move afterwards, and gives it back whole.
        ASSERT_TRUE(s.move()) << n;
        s.mw.undo_last_action();
        EXPECT_EQ(document_of(s.mw), before) << n;
    }
    EXPECT_GE(failed, 1);
}

} // namespace
