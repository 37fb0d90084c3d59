#include "app/main_window.h"

// Stand-ins until the menu bar is built.
void MainWindow::build_menus() {}
void MainWindow::update_menu_state() {}
