// The canvas's own context menu (the idle right press): the history entries of the
// shell, and a logged error line if the menu cannot be shown.
#include "input/input_chains.h"
#include "input/mode_tables.h"

#include "app/debug_log.h"
#include "app/errors.h"
#include "app/language.h"
#include "app/workbench.h"
#include "canvas/drawing_widget.h"
#include "input/context_menu_labels.h"

#include <QMenu>

namespace {

// A null workbench, Russian and a value the switch does not name all end at the Russian labels, so
// the error path has a language to show.
canvas_menu::Lang menu_lang(const Workbench* mw)
{
    if (!mw)
        return canvas_menu::Lang::ru;
    switch (language_of(mw->settings().language)) {
    case UiLanguage::English: return canvas_menu::Lang::en;
    case UiLanguage::Chinese: return canvas_menu::Lang::zh;
    case UiLanguage::Russian: break;
    }
    return canvas_menu::Lang::ru;
}

} // namespace

void idle_right_press(DrawingWidget& w, const QPoint& pos) { w.show_context_menu(pos); }

void DrawingWidget::_fill_context_menu(QMenu* menu)
{
    if (_workbench && menu)
        _workbench->add_history_menu_entries(*menu);
}

void DrawingWidget::show_context_menu(const QPoint& position)
{
    Workbench* mw = _workbench;
    if (!mw)
        return;
    try {
        // The menu lives on the stack: exec() blocks until it closes, and leaving the scope
        // destroys it, on an exception too. exec() takes global coordinates, hence the mapping
        // from the widget position.
        QMenu menu(this);
        _fill_context_menu(&menu);
        menu.exec(mapToGlobal(position));
    } catch (...) {
        // Logging and the status text can throw as well; the inner try keeps that from leaving the
        // handler. If the log write throws, the status line is skipped.
        try {
            debug_log(QStringLiteral("context_menu_error.log"),
                      QStringLiteral("[CTX][ERR] ") + describe_current_exception() + QStringLiteral("\n"));
            input_chain::status(*this, canvas_menu::error_text(menu_lang(mw)));
        } catch (...) {
        }
    }
}
