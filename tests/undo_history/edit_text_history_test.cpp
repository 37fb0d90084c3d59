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

// Found by seed 12835: a point renamed by Edit text while a selection held it by name
// left that selection naming no point; the selection follows the rename and its undo.
TEST(UndoHistory, ARenamedPointStaysSelected)
{
    const std::optional<Failure> f = run_steps(12835, parse_steps(QStringLiteral(
        "import_survey:5777832578133100082,boundary_layout:0,merge_projects:3523571234470797802,"
        "import_geojson:7209926984963874056,cogo_divide:2361473967912224872,"
        "struct_line_create:6643734151095164067,draw_line:16573116715237625547,"
        "rewind:6624141994351974266,point_create:2937938774766667291,"
        "tool_point_delete_rect:14240228032013836634,import_geojson:3483506445692437962,"
        "edit_mirror:10617518280726468362,tool_point_delete_rect:3229965442550272387,"
        "edit_mirror:2903278823688083498,cogo_divide:16826966621828456350,"
        "point_create:1865043442962422730,cogo_perpendicular_to_line:1262644329469591447,"
        "tool_point_delete_rect:5358246097463406264,edit_copy:14306216199692025031,"
        "select_for_transform:16123332593547197621,edit_text:18146862795454539352")));
    EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
}

} // namespace undo_history
