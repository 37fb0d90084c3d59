// Stand-ins for the surface operations of the main window until the TIN subsystem
// provides them.
#include "app/main_window.h"

void MainWindow::_auto_rebuild_tin_after_command(Command*) {}

double MainWindow::interpolate_height_from_surface(double, double)
{
    return 0.0;
}

bool MainWindow::run_build_tin_surface(const std::vector<int>&, bool, const std::vector<PointPtr>*, bool)
{
    return false;
}

bool MainWindow::menu_surface_build_tin(bool, const std::vector<int>& contour_indices, bool interactive)
{
    return run_build_tin_surface(contour_indices, interactive);
}

void MainWindow::menu_surface_settings() {}
