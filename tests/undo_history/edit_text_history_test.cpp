// Edit text in runs of its own: after the usual opening (survey, boundaries, a whole build
// with contours) only texts, point creation, height edits, text edits and history walks,
// each text edit checked against the exact project through every undo and redo (a point
// height edited in place goes through the TIN upkeep).
#include "own_mix_run.h"

namespace undo_history {

TEST(UndoHistory, TextEditsUndoToTheExactProject)
{
    RunStats stats = run_own_mix({"draw_text", "point_create", "height_edit", "edit_text", "edit_text", "edit_text",
                                  "build_tin", "rewind", "forward"},
                                 37);
    EXPECT_GT(stats.recorded["edit_text"], 5);
}

} // namespace undo_history
