// The standalone window on a 10^5-point survey under a real GL (Mesa under Xvfb): the
// points seen whole leave the surface and its contours visible instead of a white slab.
#include "app/dialog_service.h"
#include "common/test_support.h"
#include "standalone/gui/main_window.h"
#include "standalone/gui/scene_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QOpenGLContext>

#include <cstdio>

using namespace standalone;

TEST(SceneView, ASurveySeenWholeShowsItsSurfaceAndContours)
{
    ScriptedDialogService dialogs;
    MainWindow w(&dialogs);
    w.setWindowState(Qt::WindowNoState);
    w.resize(1280, 860);
    w.show();
    // The view gets its GL context through showing the window, so events are handled before the
    // context is checked; without one the test is skipped, not failed.
    QCoreApplication::processEvents();
    if (!w.view->context() || !w.view->context()->isValid())
        GTEST_SKIP() << "no GL context";
    const QString txt = QDir::current().filePath(QStringLiteral("survey.txt"));
    QString out, err;
    ASSERT_EQ(test_support::run_python({QDir(test_support::scripts_dir()).filePath(QStringLiteral("standalone/make_survey.py")),
                                        txt, QStringLiteral("100000")},
                                       &out, &err),
              0)
        << err.toStdString();
    // The import takes its path from this queued answer. The steps below depend on their order:
    // the surface needs the imported points, and the contours need the surface.
    dialogs.file_answers.push_back(txt);
    w._on_import_txt();
    w._on_build_tin();
    w._on_add_contour_auto();
    ASSERT_GT(w.data_manager.contours.size(), 100u);
    w._on_show_all();
    // Seen settled, then while dragged: the coarser frame must not lose the picture.
    for (const bool dragged : {false, true}) {
        SCOPED_TRACE(dragged ? "dragged" : "settled");
        // The settled frame must be grabbed first, since turning the view starts the drag.
        if (dragged)
            w.view->turn(-2.0, 0.0);
        const QImage img = w.view->grabFramebuffer();
        if (qEnvironmentVariableIsSet("TESKAR_WINDOW_SHOT")) {
            const QString shot =
                qEnvironmentVariable("TESKAR_WINDOW_SHOT") + (dragged ? QStringLiteral(".dragged.png") : QString());
            img.save(shot);
            w.grab().save(shot + QStringLiteral(".window.png"));
        }
        int white = 0, yellow = 0, site = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // The comparison is exact, so a changed background colour would make every pixel
                // count as part of the site.
                if (c == QColor(43, 43, 43)) // the background
                    continue;
                ++site;
                white += c.red() > 240 && c.green() > 240 && c.blue() > 240;
                yellow += c.red() > 200 && c.green() > 200 && c.blue() < 80;
            }
        // Demands over a twentieth of the picture, so the shares below are not judged on a few
        // pixels.
        ASSERT_GT(site, img.width() * img.height() / 20);
        // For a site of 300000 pixels, white must stay below 100000 and yellow must exceed 3000.
        EXPECT_LT(white, site / 3) << "white " << white << " of " << site;
        EXPECT_GT(yellow, site / 100) << "yellow " << yellow << " of " << site;
        // These counts are only printed, to help explain a failed share; nothing is asserted on
        // them.
        const SceneView::FrameCounts f = w.view->last_frame();
        std::printf("%s: site %d white %d yellow %d; drawn %d markers, %d triangles, %d segments\n",
                    dragged ? "dragged" : "settled", site, white, yellow, f.markers, f.triangles, f.segments);
    }
}
