// The canvas of the main window reads a View switch as the checked state of the window's
// action of that name.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"

#include <gtest/gtest.h>

#include <QAction>

#include <memory>

namespace {

struct WindowCanvas : ::testing::Test {
    std::unique_ptr<MainWindow> mw;
    DrawingWidget* w = nullptr;

    void SetUp() override
    {
        mw = std::make_unique<MainWindow>();
        w = mw->drawing_widget;
        ASSERT_NE(w, nullptr);
        w->resize(800, 600);
    }
};

TEST_F(WindowCanvas, LayerSwitchIsTheCheckedStateOfTheNamedAction)
{
    w->_layer_switch = nullptr;
    EXPECT_FALSE(w->_is_layer_visible(QStringLiteral("action_paint_probe")));
    auto* action = new QAction(mw.get());
    action->setObjectName(QStringLiteral("action_paint_probe"));
    action->setCheckable(true);
    EXPECT_FALSE(w->_is_layer_visible(QStringLiteral("action_paint_probe")));
    action->setChecked(true);
    EXPECT_TRUE(w->_is_layer_visible(QStringLiteral("action_paint_probe")));
    // No main window: false.
    DrawingWidget orphan;
    EXPECT_FALSE(orphan._is_layer_visible(QStringLiteral("action_paint_probe")));
}

} // namespace
