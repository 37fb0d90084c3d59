#pragma once
// Menu helpers of the Symbols menu the window builds: section headings and item icons.
#include <QString>

class MainWindow;
class QAction;
class QMenu;

// A disabled item with the current language's text in bold; returned.
QAction* add_menu_heading(QMenu* menu, MainWindow& w, const QString& ru, const QString& en, const QString& zh);
// Icons of the soil, relief and delete items; items that do not exist are skipped.
void apply_area_symbol_menu_icons(MainWindow& w);
// Icon rendered from a library block; nothing for an empty name, failures ignored.
void set_action_block_icon(QAction* action, const QString& block_name);
// Outline preview icon of a surface symbol; failures ignored.
void set_surface_outline_menu_icon(QAction* action, const QString& symbol_id);
