#include "app/main_window.h"

// Stand-ins until the settings file is read and written.
void MainWindow::load_settings() {}
void MainWindow::save_settings() {}
