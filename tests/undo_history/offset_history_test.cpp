// Editing > Offset in runs of its own: after the usual opening (survey, boundaries, a
// whole build with contours) only drawing, structural lines, offsets, Delete CAD element
// and history walks, so that offsets meet each other's copies often; every offset is
// checked against the exact project through every undo and redo.
#include "own_mix_run.h"

namespace undo_history {

TEST(UndoHistory, OffsetsUndoToTheExactProject)
{
    RunStats stats = run_own_mix({"draw_line", "draw_polyline", "draw_circle_center", "draw_polygon", "edit_offset",
                                  "edit_offset", "edit_offset", "struct_line_create", "rewind", "forward",
                                  "delete_cad_elements"},
                                 35);
    EXPECT_GT(stats.recorded["edit_offset"], 5);
}

} // namespace undo_history
