// The window's entry to the automatic TIN upkeep (surface/tin_upkeep.h), which runs on
// the window's surface host.
#include "app/main_window.h"
#include "surface/local_tin_updates.h"
#include "surface/main_window_surface_host.h"
#include "surface/tin_upkeep.h"

void MainWindow::_auto_rebuild_tin_after_command(Command* command)
{
    try {
        auto_rebuild_tin_after_command(surface_host(*this), command);
    } catch (...) {
        local_tin_batch_state().reset();
    }
}
