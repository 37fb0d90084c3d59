// Undo and redo from the keyboard: Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z anywhere in the main
// window. A text field with the focus keeps these keys for its own text, as usual.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "chrome/chrome_gui.h"

#include <QKeySequence>
#include <QShortcut>

#include <functional>

void install_history_keys(MainWindow& w)
{
    if (!w.drawing_widget)
        return;
    auto bind = [&w](const QKeySequence& keys, std::function<void()> run) {
        auto* shortcut = new QShortcut(keys, w.drawing_widget);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);
        QObject::connect(shortcut, &QShortcut::activated, &w, [run] { run(); });
    };
    MainWindow* window = &w;
    bind(QKeySequence(Qt::CTRL | Qt::Key_Z), [window] { window->undo_last_action(); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_Y), [window] { window->redo_last_action(); });
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [window] { window->redo_last_action(); });
}
