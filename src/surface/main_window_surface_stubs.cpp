// Stand-ins for the surface operations of the main window until the TIN subsystem
// provides them.
#include "app/main_window.h"

void MainWindow::_auto_rebuild_tin_after_command(Command*) {}

