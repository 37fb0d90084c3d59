#include "app/main_window.h"

void MainWindow::build_status_bar() {}
