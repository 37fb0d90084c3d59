// The window's side of the dialogs: the application-wide theme filter it installs and
// the dialog service a dialog finds through its parent window.
#include "app/dialog_layout_gui.h"
#include "app/dialog_service.h"
#include "app/light_theme.h"
#include "app/main_window.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QProgressDialog>

_DialogThemeEventFilter::_DialogThemeEventFilter(MainWindow* window) : QObject(window), main_window(window) {}

bool _DialogThemeEventFilter::eventFilter(QObject* obj, QEvent* event)
{
    try {
        if (!event || event->type() != QEvent::Show || !obj)
            return false;
        if (qobject_cast<QFileDialog*>(obj) || qobject_cast<QProgressDialog*>(obj) || qobject_cast<QInputDialog*>(obj))
            return false;
        auto* dialog = qobject_cast<QDialog*>(obj);
        if (!dialog)
            return false;
        if (obj->property("skip_dialog_theme_filter").toBool())
            return false;
        _remove_help_button(dialog);
        // Under the dark theme every dialog takes the dark look; one made dark and shown
        // again after a switch to the light theme takes the light one back.
        if (main_window && (main_window->is_dark_theme || dialog->property("dialog_look_dark").toBool())) {
            const QString style = dialog->property("dialog_look_style").toString();
            apply_light_theme(dialog, style.isEmpty() ? QStringLiteral("dialog") : style);
        }
    } catch (...) {
    }
    return false;
}

bool install_dialog_theme_filter(MainWindow* window)
{
    try {
        if (!QCoreApplication::instance() || !window)
            return false;
        auto* filter = new _DialogThemeEventFilter(window);
        QCoreApplication::instance()->installEventFilter(filter);
        window->_dialog_theme_filter = filter;
        return true;
    } catch (...) {
        return false;
    }
}

DialogService& dialogs_of_parent(QWidget* parent)
{
    if (auto* window = qobject_cast<MainWindow*>(parent))
        return window->dialogs();
    static DialogService fallback;
    return fallback;
}
