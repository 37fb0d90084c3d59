// Every canvas mode and CAD starter the menus hand over to is provided by its subsystem;
// the menus still ask, so that an entry without its tool says "not available" instead of
// starting nothing.
#include "app/starter_services.h"

bool is_standin_start(CanvasStart) { return false; }

// The Editing registry lives in selection/editing_registry_gui.cpp.
