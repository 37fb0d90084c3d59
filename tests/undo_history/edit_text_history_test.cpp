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

namespace undo_history {

// A height typed in over a selected contour piece: the upkeep's patch replaces the piece
// and drops its key from the selection, and the redo of the patch leaves the same
// selection the edit left.
TEST(UndoHistory, AHeightEditOverASelectedContourRedoesItsSelection)
{
    const std::optional<Failure> f = run_steps(3010, parse_steps(QStringLiteral(
        "import_survey:8802579585402875053,boundary_manual:17956394472299190980,build_tin:15529409587366057671,"
        "select_for_transform:15955532057638669456,edit_text:17111432919592539621")));
    EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
}

} // namespace undo_history
