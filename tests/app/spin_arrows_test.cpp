// The step buttons of spin boxes show their arrows in the program's dialogs (the light
// look that every dialog gets, and the COGO input dialog's own additions to it): dark
// pixels in the upper and lower halves of the button column of the grabbed widget.
#include "app/light_theme.h"
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "canvas/drawing_widget.h"
#include "canvas/mode_canvas.h"
#include "cogo/cogo_services_gui.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDoubleSpinBox>
#include <QImage>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Dark pixels in the right-most 16 px of the box, within the given half (0 upper, 1 lower).
int dark_in_button(QAbstractSpinBox* spin, int half)
{
    const QImage img = spin->grab().toImage();
    const int h = img.height(), w = img.width();
    int n = 0;
    for (int y = half * h / 2 + 2; y < (half + 1) * h / 2 - 2; ++y)
        for (int x = std::max(0, w - 16); x < w - 2; ++x)
            n += qGray(img.pixel(x, y)) < 128;
    return n;
}

void expect_arrows(QAbstractSpinBox* spin, const char* what)
{
    ASSERT_NE(spin, nullptr) << what;
    EXPECT_GE(dark_in_button(spin, 0), 3) << what << ": up arrow";
    EXPECT_GE(dark_in_button(spin, 1), 3) << what << ": down arrow";
}

TEST(SpinArrows, VisibleInTheLightDialogLookUnderBothThemes)
{
    MainWindow mw;
    mw.set_dialogs(std::make_unique<ScriptedDialogService>());
    for (bool dark : {false, true}) {
        mw.is_dark_theme = dark;
        QDialog d(&mw);
        auto* layout = new QVBoxLayout(&d);
        auto* whole = new QSpinBox(&d);
        auto* real = new QDoubleSpinBox(&d);
        whole->setValue(5);
        real->setValue(1.5);
        layout->addWidget(whole);
        layout->addWidget(real);
        apply_light_theme_to_window(&d);
        d.resize(300, 120);
        d.show();
        expect_arrows(whole, dark ? "spin box, dark" : "spin box, light");
        expect_arrows(real, dark ? "double spin box, dark" : "double spin box, light");

        DataMap settings{{"chaikin_iterations", DataValue(2)}};
        SurfaceSettingsDialog surface(&mw, &settings);
        surface.show();
        expect_arrows(surface.iterations_spin, "contour smoothing dialog");
    }
}

TEST(SpinArrows, VisibleInTheCogoInputDialog)
{
    MainWindow mw;
    auto service = std::make_unique<ScriptedDialogService>();
    ScriptedDialogService* dialogs = service.get();
    mw.set_dialogs(std::move(service));
    bool seen = false;
    dialogs->dialog_answers.push_back([&](QDialog* d) {
        d->resize(360, 160);
        d->show();
        for (QDoubleSpinBox* spin : d->findChildren<QDoubleSpinBox*>()) {
            expect_arrows(spin, "COGO value");
            seen = true;
        }
        return int(QDialog::Rejected);
    });
    cogo::input_values_dialog(mode_canvas(*mw.drawing_widget), QStringLiteral("t"), {{"distance", QStringLiteral("d"), 0.0, 100.0, 10.0}});
    EXPECT_TRUE(seen);
}

} // namespace
