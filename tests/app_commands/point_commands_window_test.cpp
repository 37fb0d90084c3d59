// The survey-point commands' window side: a point created through the window takes the
// window's point format, and a situational point over the TIN shows the window's surface
// height.
#include "app/main_window.h"
#include "app/point_commands.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct PointCommandsWindow : ::testing::Test {
    std::unique_ptr<MainWindow> mw;
    void SetUp() override { mw = std::make_unique<MainWindow>(); }
};

// Two triangles over four points and a situational point inside them.
struct PointCommandsWindowWithTin : PointCommandsWindow {
    std::vector<PointPtr> pts;
    void SetUp() override
    {
        PointCommandsWindow::SetUp();
        pts = {make_point("a", 0, 0, 1), make_point("b", 0, 10, 2), make_point("c", 10, 10, 3),
               make_point("d", 10, 0, 4), make_point("s", 5, 5, 9)};
        mark_point_situational(pts[4]);
        mw->project().points = pts;
        mw->project().tin_triangles =
            std::vector<TinTriangle>{TinTriangle{{pts[0], pts[1], pts[2]}}, TinTriangle{{pts[0], pts[2], pts[3]}}};
    }
};

} // namespace

TEST_F(PointCommandsWindow, CreateStampsThePointFormatOnceSoRedoGivesTheSamePoint)
{
    mw->point_format = QStringLiteral("circle");
    mw->point_size_mm = 0.7;
    mw->point_color = QStringLiteral("#ff0000");
    auto p = make_point("F1", 1, 2, 3);
    CreatePointCommand cmd(mw.get(), p);
    cmd.execute();
    EXPECT_EQ(p->point_format, QStringLiteral("circle"));
    EXPECT_EQ(p->point_size_mm, 0.7);
    EXPECT_EQ(p->point_color, QStringLiteral("#ff0000"));

    mw->point_format = QStringLiteral("filled-circle");
    mw->point_size_mm = 1.5;
    cmd.undo();
    cmd.execute();
    EXPECT_EQ(p->point_format, QStringLiteral("circle"));
    EXPECT_EQ(p->point_size_mm, 0.7);
}

TEST_F(PointCommandsWindowWithTin, DisplayHeight)
{
    // Relief points show their stored height, TIN or not.
    EXPECT_EQ(point_display_height(pts[0], mw.get(), mw->drawing_widget), 1.0);
    // A situational point over a TIN takes the surface height.
    const double surface = mw->interpolate_height_from_surface(pts[4]->north, pts[4]->east);
    EXPECT_EQ(point_display_height(pts[4], mw.get(), mw->drawing_widget), surface);
    EXPECT_EQ(point_display_height(pts[4], mw.get()), surface); // the window's canvas
    // Without a main window, or without triangles, the stored height.
    EXPECT_EQ(point_display_height(pts[4]), 9.0);
    mw->project().tin_triangles.clear();
    EXPECT_EQ(point_display_height(pts[4], mw.get(), mw->drawing_widget), 9.0);
    EXPECT_EQ(point_display_height(PointPtr(), mw.get()), 0.0);
}
