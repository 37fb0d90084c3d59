/*
 * Checks two paths through the main window: the height lookup over the project's triangle list,
 * and the settings dialog that stores the smoothing iterations. A scripted dialog service answers
 * the dialogs from queued lambdas.
 */
#include "app/main_window.h"
#include "app/settings_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QSpinBox>

namespace {
ScriptedDialogService* script(MainWindow& w)
{
    auto s = std::make_unique<ScriptedDialogService>();
    // The window takes over the service, so the plain pointer has to be read before the move.
    auto* raw = s.get();
    w.set_dialogs(std::move(s));
    return raw;
}
} // namespace

TEST(WindowHeightLookup, FollowsTheTinListAndLiveHeights)
{
    MainWindow w;
    script(w);
    EXPECT_DOUBLE_EQ(w.interpolate_height_from_surface(5, 5), 0.0); // no TIN
    // make_point takes north before east, while the lookup takes east first: (2, 3) gives 10 + 2 +
    // 2 * 3 = 17.
    auto a = make_point("a", 0, 0, 10), b = make_point("b", 0, 10, 20), c = make_point("c", 10, 0, 30);
    w.project().tin_triangles = std::vector<TinTriangle>{TinTriangle{{a, b, c}}};
    // Height = 10 + east + 2 north on this plane.
    EXPECT_NEAR(w.interpolate_height_from_surface(2.0, 3.0), 17.0, 1e-9);
    EXPECT_DOUBLE_EQ(w.interpolate_height_from_surface(20.0, 20.0), 0.0); // outside
    a->height = 0; // re-heighted in place: read live
    EXPECT_NEAR(w.interpolate_height_from_surface(0.0, 0.0), 0.0, 1e-9);
    w.project().tin_triangles = std::vector<TinTriangle>{}; // a new list is seen at once
    EXPECT_DOUBLE_EQ(w.interpolate_height_from_surface(2.0, 3.0), 0.0);
}

TEST(SurfaceSettingsMenu, StoresTheSmoothingIterationsOnOkOnly)
{
    MainWindow w;
    auto* s = script(w);
    s->dialog_answers.push_back([](QDialog* d) {
        static_cast<SurfaceSettingsDialog*>(d)->iterations_spin->setValue(5);
        return int(QDialog::Rejected);
    });
    w.surface_settings_action->trigger();
    // The rejected dialog held 5 in its spin box, so 2 here means Cancel stored nothing.
    EXPECT_EQ(w.contour_display_settings.find("chaikin_iterations")->to_double(), 2.0);
    s->dialog_answers.push_back([](QDialog* d) {
        static_cast<SurfaceSettingsDialog*>(d)->iterations_spin->setValue(5);
        return int(QDialog::Accepted);
    });
    w.surface_settings_action->trigger();
    EXPECT_EQ(w.contour_display_settings.find("chaikin_iterations")->to_double(), 5.0);
}
