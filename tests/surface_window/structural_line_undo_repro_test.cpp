// Reproduction kept for the TIN upkeep work: a structural line drawn over a TIN should be
// one step of the history, as it is without a TIN.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "input/mode_services.h"
#include "surface/boundary_tools_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>

namespace {

// Sends a press, then a release, straight to the widget. sendEvent returns after the handlers have
// run, so the caller can check the outcome on its next line. The release passes NoButton as the
// held buttons, because Qt gives the state after the event there.
void click(QWidget* w, Qt::MouseButton b, const QPoint& pos)
{
    QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), b, b, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), b, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

} // namespace

// The DISABLED_ prefix makes GoogleTest compile this test but skip it unless disabled tests are
// asked for.
TEST(StructuralLineUndo, DISABLED_ALineOverATinIsOneUndoStep)
{
    QTemporaryDir dir;
    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    w.project_name = QStringLiteral("Участок");
    w.project_folder = dir.path();
    w.resize(1200, 800);
    w.drawing_widget->resize(1100, 700);
    std::vector<PointPtr> pts;
    // A 5 x 5 grid 10 m apart, east 1000 to 1040 and north 5000 to 5040; point 4_4 gets the height
    // 4 + 0.3 * 4 = 5.2.
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j)
            pts.push_back(make_point(QStringLiteral("%1_%2").arg(i).arg(j), 5000 + 10 * j, 1000 + 10 * i, i + 0.3 * j));
    ASSERT_TRUE(w._apply_point_load(pts));
    w.survey_scale = QStringLiteral("1000");
    w.menu_surface_create_contour_auto();
    ASSERT_EQ(w.drawing_widget->completed_contours.size(), 1u);
    ASSERT_TRUE(w.menu_surface_build_tin());
    ASSERT_FALSE(w.tin_triangles.empty());
    const auto tin_before = w.tin_triangles.vec();
    // Taken after the load, the contour and the TIN, so that only steps added by the line count
    // against it.
    const std::size_t history = w.undo_stack.size();
    w.drawing_widget->fit_to_content();
    w.menu_surface_create_structural_line();
    // Takes east before north and builds the scene state anew at each call, so it follows the view
    // that fit_to_content set. The two clicks hit the corner points 0_0 and 4_4.
    auto at = [&](double e, double n) { return w.drawing_widget->_build_scene_state().to_screen_coords(e, n).toPoint(); };
    click(w.drawing_widget, Qt::LeftButton, at(1000, 5000));
    click(w.drawing_widget, Qt::LeftButton, at(1040, 5040));
    boundary_tools_menu_hook = [](QMenu* m) {
        for (QAction* a : m->actions())
            if (a->text() == QStringLiteral("Завершить"))
                a->trigger();
    };
    click(w.drawing_widget, Qt::RightButton, QPoint(5, 5));
    boundary_tools_menu_hook = nullptr;
    ASSERT_EQ(w.structural_lines.size(), 1u);
    EXPECT_EQ(w.undo_stack.size(), history + 1);
    EXPECT_EQ(w.undo_stack.back()->name(), QStringLiteral("Создать структурную линию"));
    w.undo_last_action();
    EXPECT_TRUE(w.structural_lines.empty());
    EXPECT_EQ(w.tin_triangles.size(), tin_before.size());
}
