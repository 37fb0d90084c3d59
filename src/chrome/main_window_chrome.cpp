// Stand-ins for the interface chrome (toolbars, themes, menu icons, menu translations)
// until it is built. update_ui_language already re-applies the parts that exist.
#include "app/main_window.h"
#include "app/qt_translations.h"
#include "selection/editing_registry_gui.h"

void MainWindow::set_dark_theme() {}
void MainWindow::set_light_theme() {}
void MainWindow::init_toolbar() { add_editing_toolbar(*this); }
void MainWindow::_apply_main_dropdown_menu_icons() {}
void MainWindow::_refresh_menu_translations()
{
    // The fixed menus are re-translated from their text tables; toolbars follow when
    // they are built. Qt's own dialog texts follow the same setting.
    install_qt_translations(language);
    _apply_menu_texts();
}
void MainWindow::_on_toolbar_area_changed(QToolBar*) {}

void MainWindow::update_ui_language()
{
    try {
        _refresh_menu_translations();
    } catch (...) {
    }
    try {
        update_statusbar_coords();
    } catch (...) {
    }
    try {
        update_window_title();
    } catch (...) {
    }
}
