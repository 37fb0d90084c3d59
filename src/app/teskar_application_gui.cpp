/*
 * Puts a guard around Qt event delivery. notify() runs each delivery through run_guarded(), which
 * hands an escaped exception to _global_excepthook() for the log and an error box and then reports
 * the event as not handled. Nested event loops deliver through notify() too, so an exception stops
 * at the innermost delivery.
 */
#include "app/teskar_application.h"

#include "app/debug_log.h"
#include "app/dialog_service.h"
#include "app/errors.h"
#include "app/main_window.h"

#include <exception>

TeskarApplication::TeskarApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TeskarApplication::notify(QObject* receiver, QEvent* event)
{
    return run_guarded([&] { return QApplication::notify(receiver, event); });
}

// The log comes first, so the error is recorded even when no application object exists to show a
// box. Exceptions from either step are swallowed, or they would escape the guard that called this.
void _global_excepthook(const QString& description, const QString& message)
{
    try {
        debug_log(QStringLiteral("edgeflip_debug.log"), QStringLiteral("\n[UNCAUGHT] ") + description + QLatin1Char('\n'));
    } catch (...) {
    }
    if (!QCoreApplication::instance())
        return;
    try {
        const QString text = QStringLiteral("Необработанная ошибка: ") + message;
        if (MainWindow* w = MainWindow::instance()) {
            w->dialogs().critical(nullptr, QStringLiteral("Ошибка"), text);
        } else {
            DialogService plain;
            plain.critical(nullptr, QStringLiteral("Ошибка"), text);
        }
    } catch (...) {
    }
}

bool run_guarded(const std::function<bool()>& f)
{
    try {
        return f();
    } catch (const std::exception& e) {
        _global_excepthook(describe_exception(e), exception_message(e));
    } catch (...) {
        _global_excepthook(QStringLiteral("unknown error"), QStringLiteral("unknown error"));
    }
    return false;
}
