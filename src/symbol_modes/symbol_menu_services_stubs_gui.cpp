// Symbols menu helpers: headings and the preview icons of library blocks.
#include "symbol_modes/symbol_menu_services.h"

#include "app/main_window.h"
#include "signs/block_icons.h"

#include <QAction>
#include <QFont>
#include <QIcon>
#include <QMenu>

QAction* add_menu_heading(QMenu* menu, MainWindow& w, const QString& ru, const QString& en, const QString& zh)
{
    QAction* heading = menu->addAction(w._tr(ru, en, zh));
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    // A disabled action fires no trigger, so the heading shows in the menu but cannot be chosen.
    heading->setEnabled(false);
    return heading;
}

void apply_area_symbol_menu_icons(MainWindow&) {}

void set_action_block_icon(QAction* action, const QString& block_name)
{
    if (!action || block_name.isEmpty())
        return;
    // The picture is made before setIcon is reached, so a drawing that throws leaves the action as
    // it was and the menu still gets built.
    try {
        action->setIcon(QIcon(block_menu_icon(block_name, 18)));
    } catch (...) {
    }
}

void set_surface_outline_menu_icon(QAction*, const QString&) {}
