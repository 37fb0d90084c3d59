// Symbols menu helpers: headings and the icons of the block, area, surface, relief and
// delete entries. Every setter leaves its action as it was when the icon fails.
#include "app/symbol_menu_services.h"

#include "app/main_window.h"
#include "signs/block_icons.h"
#include "symbol_modes/area_menu_icons_gui.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QMenu>

namespace {

// A null icon is skipped because QAction::setIcon would accept it and wipe the icon the action
// already has.
void set_icon(QAction* action, const QIcon& icon)
{
    if (action && !icon.isNull())
        action->setIcon(icon);
}

} // namespace

// The heading is an ordinary action owned by the menu, so it lands after whatever was added before
// and the caller must not delete it.
QAction* add_menu_heading(QMenu* menu, MainWindow& w, const QString& ru, const QString& en, const QString& zh)
{
    QAction* heading = menu->addAction(w._tr(ru, en, zh));
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    // Disabled, so it shows as text that can't be triggered.
    heading->setEnabled(false);
    return heading;
}

// Run it after the window has created its actions, since null ones are skipped and get no icon
// later. Each entry has its own try block, so an exception on "gravel" still lets "boulder" and
// the rest get their icons.
void apply_area_symbol_menu_icons(MainWindow& w)
{
    const std::pair<QAction*, const char*> areas[] = {{w.stones_action, "stone"},
                                                      {w.gravel_action, "gravel"},
                                                      {w.boulder_action, "boulder"},
                                                      {w.talus_action, "talus"},
                                                      {w.bog_action, "bog"}};
    for (const auto& [action, id] : areas) {
        if (!action)
            continue;
        try {
            set_icon(action, area_symbol_menu_icon(QString::fromLatin1(id)));
        } catch (...) {
        }
    }
    // These entries carry SVG file names that symbol_icon_path turns into paths, while the areas
    // above are looked up by id.
    const std::pair<QAction*, const char*> relief[] = {{w.cliff_action, "cliff.svg"},
                                                       {w.rock_action, "rock.svg"},
                                                       {w.slope_unfort_action, "slope1.svg"},
                                                       {w.slope_fort_action, "slope2.svg"},
                                                       {w.landslide_action, "mud.svg"}};
    for (const auto& [action, file] : relief) {
        if (!action)
            continue;
        try {
            set_icon(action, svg_file_menu_icon(symbol_icon_path(QString::fromLatin1(file))));
        } catch (...) {
        }
    }
    // No null check is needed here, as set_icon makes it.
    try {
        set_icon(w.delete_symbol_action, svg_file_menu_icon(delete_area_symbol_icon_path(false)));
    } catch (...) {
    }
}

void set_action_block_icon(QAction* action, const QString& block_name)
{
    // Pixmaps need a GUI application. The cast yields null both when no application exists and
    // when it is a plain QCoreApplication, and the action then stays untouched.
    if (!action || block_name.isEmpty() || !menu_icons_enabled() ||
        !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    try {
        action->setIcon(QIcon(block_menu_icon(block_name, MENU_ICON_HEIGHT_PX)));
    } catch (...) {
    }
}

// An exception while the icon is made is swallowed, so the menu entry stays usable with the icon
// it had.
void set_surface_outline_menu_icon(QAction* action, const QString& symbol_id)
{
    if (!action || symbol_id.isEmpty())
        return;
    try {
        set_icon(action, surface_outline_menu_icon(symbol_id));
    } catch (...) {
    }
}
