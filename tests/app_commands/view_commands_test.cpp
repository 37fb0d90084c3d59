// Pan and zoom commands: applied by the canvas, never recorded.
#include "app/main_window.h"
#include "app/view_commands.h"
#include "canvas/drawing_widget.h"

#include <gtest/gtest.h>

// Applies pan and zoom commands straight to a bare canvas, then makes view changes through a main
// window and watches its undo stack. Each command is built from the old view followed by the new
// one, and undo is expected to bring back those old constructor values.
TEST(ViewCommands, PanAndZoomSetAndRestoreTheView)
{
    DrawingWidget w;
    PanCommand pan(&w, 1.0, 2.0, 30.0, 40.0);
    EXPECT_EQ(pan.name(), QStringLiteral("Панорамирование"));
    EXPECT_TRUE(pan.isViewCommand());
    pan.execute();
    EXPECT_EQ(w.offset_x, 30.0);
    EXPECT_EQ(w.offset_y, 40.0);
    pan.undo();
    EXPECT_EQ(w.offset_x, 1.0);
    EXPECT_EQ(w.offset_y, 2.0);

    ZoomCommand zoom(&w, 1.0, 1.0, 2.0, 2.5, -5.0, 6.0);
    EXPECT_EQ(zoom.name(), QStringLiteral("Масштабирование"));
    EXPECT_EQ(zoom.className(), QStringLiteral("ZoomCommand"));
    EXPECT_TRUE(zoom.isViewCommand());
    zoom.execute();
    EXPECT_EQ(w.zoom_factor, 2.5);
    EXPECT_EQ(w.offset_x, -5.0);
    EXPECT_EQ(w.offset_y, 6.0);
    zoom.undo();
    EXPECT_EQ(w.zoom_factor, 1.0);
    EXPECT_EQ(w.offset_x, 1.0);
    EXPECT_EQ(w.offset_y, 2.0);
}

TEST(ViewCommands, ViewChangesNeverEnterTheHistory)
{
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;
    w->resize(1000, 800);
    mw.project().points = std::vector<PointPtr>{make_point("A", 0, 0, 0), make_point("B", 100, 200, 0)};
    w->fit_to_content();
    w->zoom_in_view();
    w->zoom_out_view();
    w->zoom_to_screen_rect(QRect(100, 100, 200, 200));
    EXPECT_TRUE(mw.project().undo_stack.empty());
    // The command must succeed and move the view while leaving the stack empty. If it were
    // recorded, the user's next undo would reverse a scroll instead of the last edit.
    EXPECT_TRUE(mw.execute_command(std::make_unique<PanCommand>(w, 0, 0, 5, 5)));
    EXPECT_TRUE(mw.project().undo_stack.empty());
    EXPECT_EQ(w->offset_x, 5.0);
}
