// Edit runtimes until the edit subsystems provide theirs: nothing starts and nothing is
// drawn; presses and stops follow the shared protocol (middle pans, right stops, every
// press consumed; a stop clears the mode's fields, the cursor follows and the status
// empties). The transform runtime lives in transform/.
#include "canvas/drawing_widget.h"
#include "edit/edit_tools.h"
#include "transform/transform_tools.h"
#include "edit/edit_runtime_protocol_gui.h"

#include <QTimer>

// Offset lives in transform/edit_offset_runtime_gui.cpp.

// ---- Split, connect, smooth ------------------------------------------------
// Split lives in edit/edit_split_gui.cpp.

// Connect lives in edit/edit_connect_gui.cpp.

// Smooth polyline lives in edit/edit_smooth_gui.cpp.

// ---- Text: edit/edit_text_runtime_gui.cpp ----
