/*
 * Writes the project's header values and points to the autosave file at a fixed interval.
 * setup_autosave_timer connects the window's timer to perform_autosave and starts it; each timeout
 * then collects the data and passes it to write_autosave. Failures end as a console line, so the
 * repeating timer goes on to the next attempt.
 */
#include "app/main_window.h"

#include "app/autosave_document.h"
#include "app/errors.h"
#include "app/settings_document.h"

#include <QTimer>

#include <algorithm>
#include <iostream>

void MainWindow::setup_autosave_timer(int interval_minutes)
{
    if (!autosave_timer)
        return;
    // The mark is kept on the timer itself, so calling this again with a new interval does not
    // connect twice and save twice per timeout.
    if (!autosave_timer->property("teskar_autosave_connected").toBool()) {
        connect(autosave_timer, &QTimer::timeout, this, &MainWindow::perform_autosave);
        autosave_timer->setProperty("teskar_autosave_connected", true);
    }
    // The timer only ever takes a positive whole number of milliseconds.
    const int minutes = std::clamp(interval_minutes, AUTOSAVE_INTERVAL_MIN, AUTOSAVE_INTERVAL_MAX);
    autosave_timer->stop();
    autosave_timer->setSingleShot(false);
    // An interval of 5 minutes gives 5 * 60 * 1000 = 300000 ms.
    autosave_timer->start(minutes * 60 * 1000);
}

void MainWindow::perform_autosave()
{
    try {
        if (!autosave_applies(project().project_name))
            return;
        const AutosaveHeader header{project().project_name, project().project_folder, project().survey_scale, project().contour_height,
                                    project().thick_contour_step, project().msk_name, project().msk_prj};
        write_autosave(autosave_path, header, project().points.vec(), autosave_created_now());
    } catch (const std::exception& e) {
        std::cout << (QStringLiteral("Autosave failed: ") + exception_message(e)).toUtf8().constData() << std::endl;
    } catch (...) {
        std::cout << "Autosave failed: unknown error" << std::endl;
    }
}
