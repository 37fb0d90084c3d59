// Stand-ins for the surface operations of the main window until the TIN subsystem
// provides them.
#include "app/main_window.h"

void MainWindow::_auto_rebuild_tin_after_command(Command*) {}

double MainWindow::interpolate_height_from_surface(double, double)
{
    return 0.0;
}

void MainWindow::menu_surface_settings() {}
