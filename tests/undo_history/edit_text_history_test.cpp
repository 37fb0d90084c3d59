// Edit text in runs of its own: after the usual opening (survey, boundaries, a whole build
// with contours) only texts, point creation, height edits, text edits and history walks,
// each text edit checked against the exact project through every undo and redo (a point
// height edited in place goes through the TIN upkeep).
#include "own_mix_run.h"

namespace undo_history {

namespace {

// The edit joins the table without weight, so the mixed runs draw as before.
void register_edit_text_actions()
{
    static const bool added = [] {
        for (Action a : edit_text_actions()) {
            a.weight = 0;
            add_action(std::move(a));
        }
        return true;
    }();
    (void)added;
}

} // namespace

TEST(UndoHistory, TextEditsUndoToTheExactProject)
{
    register_edit_text_actions();
    RunStats stats = run_own_mix({"draw_text", "point_create", "height_edit", "edit_text", "edit_text", "edit_text",
                                  "build_tin", "rewind", "forward"},
                                 37);
    EXPECT_GT(stats.recorded["edit_text"], 5);
}

} // namespace undo_history
