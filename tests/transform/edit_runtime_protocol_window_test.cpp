// The press and key protocol that every Editing mode on the canvas shares, through the
// real Editing menu: the middle button pans inside the mode, the right button ends it
// (Copy, Rotate, Scale and Mirror also drop the selection), Esc ends every mode but the
// transforms, and starting another Editing command ends the one that runs.
#include "transform/move_test_sites.h"
#include "transform/transform_tools.h"
#include "input/canvas_input_state.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>

namespace {

struct Mode {
    const char* name;
    QAction* MainWindow::*action;
    ToolId flag;
    bool transform;
};

const Mode MODES[] = {
    {"trim", &MainWindow::edit_trim_action, ToolId::edit_trim, false},
    {"extend", &MainWindow::edit_extend_action, ToolId::edit_extend, false},
    {"split", &MainWindow::edit_split_action, ToolId::edit_split, false},
    {"connect", &MainWindow::edit_connect_action, ToolId::edit_connect, false},
    {"smooth", &MainWindow::edit_smooth_polyline_action, ToolId::edit_smooth_polyline, false},
    {"text", &MainWindow::edit_text_action, ToolId::edit_text, false},
    {"offset", &MainWindow::edit_offset_action, ToolId::edit_offset, false},
    {"move", &MainWindow::edit_move_action, ToolId::edit_move, true},
    {"rotate", &MainWindow::edit_rotate_action, ToolId::edit_rotate, true},
    {"scale", &MainWindow::edit_scale_action, ToolId::edit_scale, true},
    {"copy", &MainWindow::edit_copy_action, ToolId::edit_copy, true},
    {"mirror", &MainWindow::edit_mirror_action, ToolId::edit_mirror, true},
};

struct ModeSite : Site {
    DrawElementPtr e;
    ModeSite()
    {
        mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0)});
        e = line(QPointF(-5, -5), QPointF(5, 2));
    }
    bool start(const Mode& m)
    {
        QAction* a = mw.*(m.action);
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        return w->tools().is(m.flag);
    }
    void middle_drag(QPoint from, QPoint to)
    {
        QMouseEvent press(QEvent::MouseButtonPress, from, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    // The North/East labels are back in place of the edit command strip.
    bool strip_hidden() const
    {
        return !mw._edit_command_strip || mw._edit_command_strip->isHidden();
    }
};

TEST(EditRuntimeProtocol, MiddlePansRightEndsEscEndsAllButTheTransforms)
{
    for (const Mode& m : MODES) {
        SCOPED_TRACE(m.name);
        ModeSite s;
        const std::vector<SceneObjectKey> selection{scene_key("draw", {qint64(s.e->uid)})};
        ASSERT_TRUE(s.start(m));

        const double x0 = s.screen(0, 0).x();
        s.middle_drag(QPoint(300, 300), QPoint(340, 300));
        EXPECT_TRUE(s.w->tools().is(m.flag));
        EXPECT_NEAR(s.screen(0, 0).x(), x0 + 40, 1e-6);

        s.key(Qt::Key_Escape);
        EXPECT_EQ(s.w->tools().is(m.flag), m.transform);
        if (!s.w->tools().is(m.flag))
            ASSERT_TRUE(s.start(m));

        // The right button ends the mode; Move keeps the selection, the others drop it.
        s.select(selection);
        s.click(QPoint(20, 20), Qt::RightButton);
        EXPECT_FALSE(s.w->tools().is(m.flag));
        if (m.transform)
            EXPECT_EQ(s.w->selection().selected_scene_object_keys.empty(), std::string(m.name) != "move");
        EXPECT_TRUE(s.status().isEmpty()) << s.status().toStdString();
        EXPECT_TRUE(s.strip_hidden());
        // The plain crosshair of the canvas, not the mode's crosshair with arrow.
        EXPECT_EQ(s.w->cursor().pixmap().cacheKey(), s.w->_input()._cursor_cross.pixmap().cacheKey())
            << s.w->cursor().shape();
    }
}

TEST(EditRuntimeProtocol, StartingAnotherEditingCommandEndsTheModeThatRuns)
{
    ModeSite s;
    const Mode* running = nullptr;
    for (const Mode& m : MODES) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(s.start(m));
        if (running)
            EXPECT_FALSE(s.w->tools().is(running->flag)) << running->name;
        int on = 0;
        for (const Mode& n : MODES)
            on += s.w->tools().is(n.flag) ? 1 : 0;
        EXPECT_EQ(on, 1);
        running = &m;
    }
}

// A transform started while Select mode, Offset or another transform runs keeps the
// selection of that moment (their stops empty it) and starts at its base point.
TEST(EditRuntimeProtocol, TransformStartedOverAnotherModeKeepsTheSelection)
{
    const Mode& move = MODES[7];
    ASSERT_STREQ(move.name, "move");
    ASSERT_STREQ(MODES[6].name, "offset");
    ASSERT_STREQ(MODES[8].name, "rotate");
    const Mode select{"select", &MainWindow::edit_select_action, ToolId::edit_select, false};
    for (const Mode& first : {select, MODES[6], MODES[8]}) {
        SCOPED_TRACE(first.name);
        ModeSite s;
        const std::vector<SceneObjectKey> selection{scene_key("draw", {qint64(s.e->uid)})};
        s.select(selection);
        ASSERT_TRUE(s.start(first));
        s.select(selection); // as picked inside that mode
        ASSERT_TRUE(s.start(move));
        EXPECT_EQ(s.w->tools().get<TransformTool>().edit_move_stage, QStringLiteral("base_point"));
        EXPECT_EQ(s.w->selection().selected_scene_object_keys, selection);
        EXPECT_FALSE(s.w->tools().is(ToolId::edit_select));
        EXPECT_FALSE(s.w->tools().is(ToolId::edit_offset));
        EXPECT_FALSE(s.w->tools().is(ToolId::edit_rotate));
    }
}

} // namespace
