// Draws the picture of the main window for the README (scripts/screenshot.sh): the real
// window offscreen, in English, on a generated survey of a valley side taken through the
// user's steps: the points loaded, Surface > Create boundary automatically, Surface >
// Build TIN with 1 m contours, then the whole site fitted into the view. Everything the
// window writes goes to a temporary folder.
#include "app/dialog_service.h"
#include "chrome/chrome_gui.h"
#include "app/main_window.h"
#include "app/runtime_bootstrap.h"
#include "app/settings_document.h"
#include "app/teskar_application.h"
#include "canvas/drawing_widget.h"
#include "canvas/point_label_font.h"
#include "surface/main_window_surface_host.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QAction>
#include <QPixmap>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// A repeatable pseudo-random number in [0, 1) for the integer pair (i, j).
double noise(int i, int j, int salt)
{
    std::uint64_t h = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(j) * 0xC2B2AE3D27D4EB4Full ^ static_cast<std::uint64_t>(salt) << 32;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return static_cast<double>(h >> 11) / 9007199254740992.0;
}

// Ground height of the site at (east, north) metres from its south-west corner: a slope
// falling to the north-east, a hill, and a stream valley cut across it.
double ground(double e, double n)
{
    const double slope = 168.0 - 0.055 * e - 0.035 * n;
    const double hill = 9.0 * std::exp(-(std::pow(e - 90.0, 2) + std::pow(n - 150.0, 2)) / (2 * 45.0 * 45.0));
    const double valley_axis = 60.0 + 0.55 * e + 12.0 * std::sin(e / 35.0);
    const double valley = -6.5 * std::exp(-std::pow(n - valley_axis, 2) / (2 * 14.0 * 14.0));
    return slope + hill + valley;
}

// About 900 picket points 7-9 m apart inside an irregular outline, at survey-sized
// coordinates, with names and descriptions as a surveyor's field book gives them.
std::vector<PointPtr> site_points()
{
    const double e0 = 452810.0, n0 = 6201340.0;
    std::vector<PointPtr> out;
    int name = 1;
    for (int j = 0; j < 34; ++j) {
        for (int i = 0; i < 40; ++i) {
            const double e = i * 7.5 + (noise(i, j, 1) - 0.5) * 4.0;
            const double n = j * 7.5 + (noise(i, j, 2) - 0.5) * 4.0;
            // A convex outline with its corners cut unevenly, as Create boundary
            // automatically follows the outermost points.
            if (n > 190.0 + 0.45 * e || n < 40.0 - 0.5 * e || e > 250.0 + 0.2 * n || n < -60.0 + 0.4 * e)
                continue;
            if (noise(i, j, 3) < 0.12)
                continue;
            const double h = std::nearbyint((ground(e, n) + (noise(i, j, 4) - 0.5) * 0.2) * 100.0) / 100.0;
            const QString what = noise(i, j, 5) < 0.06 ? QStringLiteral("kust") : QStringLiteral("rel");
            out.push_back(make_point(QString::number(name++), n0 + n, e0 + e, h, what));
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // Optional: the window size and "dark" for the dark theme (then a message box over
    // the window is also written, beside the picture with "-box" in its name).
    if (argc != 2 && argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: teskar_screenshot <picture.png> [width height [dark]]\n");
        return 2;
    }
    const int width = argc >= 4 ? std::atoi(argv[2]) : 1600;
    const int height = argc >= 4 ? std::atoi(argv[3]) : 1000;
    const bool dark = argc == 5 && QByteArray(argv[4]) == "dark";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Read against the folder it was started in: the resource folder becomes the
    // working directory next.
    const QString out_path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    ensure_working_directory_for_resources();
    TeskarApplication app(argc, argv);
    install_label_font_substitutions();
    QTemporaryDir run;
    keep_run_files_in(run.path());

    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    w.language = QStringLiteral("English");
    w.project().project_name = QStringLiteral("Valley side");
    w.project().project_folder = run.path();
    w.project().contour_height = QStringLiteral("1");
    // Menus, toolbar texts and status labels in the window's language; the header in its fields.
    w.update_ui_language();
    write_header_into_inputs(surface_host(w));
    w.resize(width, height);
    if (dark)
        toggle_theme(w);
    w.show();
    QCoreApplication::processEvents();

    if (!w._apply_point_load(site_points())) {
        std::fprintf(stderr, "the points were not loaded\n");
        return 1;
    }
    w.menu_surface_create_contour_auto();
    if (!w.menu_surface_build_tin()) {
        std::fprintf(stderr, "Build TIN did not finish\n");
        return 1;
    }
    // The plan as it is read: points, boundary and contours, the triangles hidden.
    if (w.action_tin_surface && w.action_tin_surface->isChecked())
        w.action_tin_surface->trigger();
    w.statusBar->clearMessage();
    w.drawing_widget->fit_to_content();
    for (int k = 0; k < 5; ++k)
        QCoreApplication::processEvents();
    const QImage picture = w.grab().toImage();
    if (!picture.save(out_path)) {
        std::fprintf(stderr, "cannot write %s\n", out_path.toLocal8Bit().constData());
        return 1;
    }
    if (dark) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Teskar"),
                        QStringLiteral("A message box under the dark theme."), QMessageBox::Ok, &w);
        box.show();
        for (int k = 0; k < 3; ++k)
            QCoreApplication::processEvents();
        QString box_path = out_path;
        box_path.replace(QStringLiteral(".png"), QStringLiteral("-box.png"));
        box.grab().toImage().save(box_path);
    }
    return 0;
}
