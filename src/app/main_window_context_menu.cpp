/*
 * Fills the canvas context menu with a repeat entry and an undo entry. The canvas_menu functions
 * decide text, enabled state and action from the window's last command and undo stack; the code
 * here turns the result into QActions. The entries describe the state when the menu is filled,
 * while a click acts on the state at that later moment.
 */
#include "app/canvas_context_menu.h"

#include "app/teskar_application.h"
#include "app/language.h"
#include "app/main_window.h"
#include "app/repeat_tool.h"
#include "input/context_menu_labels.h"
#include "input/mode_services.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

namespace {

// Russian leaves the switch and shares the final return, which also catches a value outside the
// enumeration.
canvas_menu::Lang menu_lang(const MainWindow& w)
{
    switch (language_of(w.language)) {
    case UiLanguage::English: return canvas_menu::Lang::en;
    case UiLanguage::Chinese: return canvas_menu::Lang::zh;
    case UiLanguage::Russian: break;
    }
    return canvas_menu::Lang::ru;
}

} // namespace

void fill_canvas_context_menu(MainWindow& window, QMenu& menu)
{
    MainWindow* mw = &window;
    const canvas_menu::Lang lang = menu_lang(window);
    const canvas_menu::Entry repeat = canvas_menu::repeat_entry(
        mw->last_command_name, static_cast<bool>(mw->last_command_function), lang);
    QAction* repeat_action = menu.addAction(repeat.text);
    repeat_action->setEnabled(repeat.enabled);
    // Copied out because the lambda below outlives the local entry.
    const canvas_menu::RepeatAction what = repeat.action;
    QObject::connect(repeat_action, &QAction::triggered, mw, [mw, what] {
        auto run = [mw, what] {
            switch (what) {
            case canvas_menu::RepeatAction::edit_edge: RepeatTool{mw, ToolId::edit_edge}(); break;
            case canvas_menu::RepeatAction::forest: RepeatTool{mw, ToolId::forest_contour}(); break;
            case canvas_menu::RepeatAction::repeat_last: mw->invoke_repeat_last_command(); break;
            case canvas_menu::RepeatAction::none: break;
            }
        };
        // After the menu has closed.
        QTimer::singleShot(0, mw, [run] { run_guarded([&] { run(); return true; }); });
    });

    const bool undo_empty = mw->project().undo_stack.empty();
    // back() is read only when the stack has an entry; otherwise the name stays empty.
    const QString newest = undo_empty ? QString() : mw->project().undo_stack.back()->name();
    const canvas_menu::Entry undo = canvas_menu::undo_entry(
        undo_empty, newest, mw->last_command_name, lang,
        [mw](const QString& n) { return mw->_localize_command_name(n); });
    QAction* undo_action = menu.addAction(undo.text);
    undo_action->setEnabled(undo.enabled);
    // Undoes whatever is newest at the click, through the same path as any other undo.
    QObject::connect(undo_action, &QAction::triggered, mw, [mw] { mw->undo_last_action(); });
}
