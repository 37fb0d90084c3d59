// Stand-ins for operations the shell calls before their owners provide them: the
// project file's Save and the Map menu's connection to the canvas. Each owner removes
// its definition from here when it writes the real one.
#include "app/main_window.h"

void MainWindow::_connect_map_menu_to_canvas() {}
