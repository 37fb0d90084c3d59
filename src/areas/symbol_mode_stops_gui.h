#pragma once
// Every symbol mode of the canvas with the operation that stops it, in the order they are
// stopped, and the stop of all symbol modes that are on.
#include "input/mode_services.h"
#include "input/tool_switch.h"

#include <vector>

class ModeCanvas;

struct SymbolModeStop {
    const char* flag_name;   // "forest_contour_mode"
    ToolId flag;
    const char* location;    // the mode family: "vegetation/modes", "soils/modes", "relief/modes"
    void (*stop)(ModeCanvas&);
};

// The area capture rows (the 23 capture kinds), then the 16 area delete modes the canvas
// runs itself.
const std::vector<SymbolModeStop>& SYMBOL_MODE_STOPS();

// Stops each mode of the table that is on, in table order, reading each flag when the
// walk reaches it (an earlier stop may end a later mode); a failing stop is passed over.
void deactivate_symbol_modes(ModeCanvas& canvas);

// any_symbol_mode_on, true while any mode of the table is on, is declared with the
// canvas's mode services (input/mode_services.h).
