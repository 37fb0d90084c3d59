/*
 * Runs the GUI program from the choice of working directory to the exit code. teskar_main creates
 * the application object, reads the sign catalogs, shows a splash, builds the main window and
 * enters the event loop; the start warnings are gathered on the way and shown once that loop runs.
 * Optional steps such as the splash swallow their exceptions, while a main window that cannot be
 * built ends the run with code 1. At the end the window goes first, then the splash, then the
 * application object.
 */
#include "app/startup.h"

#include "app/debug_log.h"
#include "app/dialog_service.h"
#include "app/errors.h"
#include "app/main_window.h"
#include "app/runtime_bootstrap.h"
#include "app/teskar_application.h"
#include "canvas/point_label_font.h"
#include "signs/block_library.h"
#include "signs/sign_catalog.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSplashScreen>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

const QString kLog = QStringLiteral("edgeflip_debug.log");

// Swallows any logging failure, because it is called from the terminate handler and from catch
// blocks, where a second exception would end the process or skip the error box.
void log_block(const char* tag, const QString& description)
{
    try {
        debug_log(kLog, QStringLiteral("\n") + QString::fromLatin1(tag) + QStringLiteral("\n") + description
                            + QStringLiteral("\n"));
    } catch (...) {
    }
}

// Errors that escape outside the event loop (before the application object exists, or
// from a destructor) end here: logged, never shown.
void terminate_handler()
{
    if (std::exception_ptr p = std::current_exception()) {
        try {
            std::rethrow_exception(p);
        } catch (...) {
            const QString d = describe_current_exception();
            log_block("[UNCAUGHT]", d);
            std::fprintf(stderr, "Uncaught error: %s\n", d.toUtf8().constData());
        }
    }
    std::abort();
}

// Scales the banner to half the screen width and centres it: on a 1920-pixel screen it becomes 960
// wide and sits at x = 480. Without a screen both sizes are 0 and the banner keeps its own size.
std::unique_ptr<QSplashScreen> make_splash()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const int sw = screen ? screen->geometry().width() : 0;
    const int sh = screen ? screen->geometry().height() : 0;
    QPixmap banner(QStringLiteral("banner.png"));
    if (!banner.isNull() && sw > 0)
        banner = banner.scaledToWidth(sw / 2, Qt::SmoothTransformation);
    auto splash = std::make_unique<QSplashScreen>(banner, Qt::WindowStaysOnTopHint);
    splash->move((sw - banner.width()) / 2, (sh - banner.height()) / 2);
    splash->show();
    // The event loop is not running yet, so pending events are handled here to get the splash
    // painted before the window is built.
    QCoreApplication::processEvents();
    return splash;
}

} // namespace

int teskar_main(int argc, char** argv)
{
    // Comes first because relative names such as banner.png are looked up in the working
    // directory.
    ensure_working_directory_for_resources();
    std::set_terminate(terminate_handler);

    QCoreApplication::setAttribute(Qt::AA_DisableWindowContextHelpButton);
    TeskarApplication app(argc, argv);
    install_label_font_substitutions();
    // The point-sign catalogs are read here, before the window builds its menus from them.
    const QString catalog_warning = point_sign_catalogs().warning;
    if (!catalog_warning.isEmpty()) {
        log_block("[STARTUP][SIGN_LIST]", catalog_warning);
        std::fprintf(stderr, "Warning: %s\n", catalog_warning.toUtf8().constData());
    }

    std::unique_ptr<QSplashScreen> splash;
    try {
        splash = make_splash();
    } catch (...) {
    }

    std::unique_ptr<MainWindow> window;
    try {
        window = std::make_unique<MainWindow>();
    } catch (...) {
        const QString description = describe_current_exception();
        QString message;
        try {
            throw;
        } catch (const std::exception& e) {
            message = exception_message(e);
        } catch (...) {
            message = description;
        }
        log_block("[STARTUP][MAINWINDOW_FAILED]", description);
        try {
            if (splash)
                splash->close();
            DialogService plain;
            plain.critical(nullptr, QStringLiteral("Ошибка запуска"),
                           QStringLiteral("Не удалось создать главное окно:\n") + message);
        } catch (...) {
        }
        return 1;
    }

    try {
        window->showMaximized();
    } catch (...) {
    }

    // One box at start tells what keeps signs from being drawn: the list file and the
    // block library.
    QStringList start_warnings;
    if (!catalog_warning.isEmpty())
        start_warnings << catalog_warning;
    try {
        const QString library = block_library_problem(point_sign_block_names(point_sign_catalogs()), window->language);
        if (!library.isEmpty()) {
            log_block("[STARTUP][SIGN_LIBRARY]", library);
            start_warnings << library;
        }
    } catch (...) {
    }
    if (!start_warnings.isEmpty()) {
        MainWindow* shown = window.get();
        const QString text = start_warnings.join(QStringLiteral("\n\n"));
        // With a delay of 0 the box opens once the event loop runs, so it does not hold up the
        // rest of the start; the text is captured by value because this block ends first.
        QTimer::singleShot(0, shown, [shown, text]() {
            try {
                DialogService plain;
                plain.warning(shown, QStringLiteral("Teskar"), text);
            } catch (...) {
            }
        });
    }

    QSplashScreen* splash_ptr = splash.get();
    MainWindow* w = window.get();
    // The raw splash pointer stays valid: the window is the timer's context object, so the timer
    // dies with it, and the splash outlives the window.
    QTimer::singleShot(3000, w, [splash_ptr, w]() {
        try {
            if (splash_ptr)
                splash_ptr->finish(w);
        } catch (...) {
        }
        try {
            w->showMaximized();
            w->raise();
            w->activateWindow();
        } catch (...) {
        }
    });

    int code = 1;
    try {
        code = app.exec();
    } catch (...) {
        log_block("[STARTUP][APP_EXEC_FAILED]", describe_current_exception());
        code = 1;
    }
    // Worker threads end before the window and the application object go.
    try {
        window->_stop_worker_threads();
    } catch (...) {
    }
    window.reset();
    return code;
}
