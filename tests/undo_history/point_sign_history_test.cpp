// Point signs in runs of their own: after the usual opening, placements from the
// Symbols menu among point edits, the TIN, moves and saves, each step checked against the
// exact project through every undo and redo.
#include "common/test_support.h"
#include "own_mix_run.h"

namespace undo_history {

TEST(UndoHistory, PointSignPlacementsUndoToTheExactProject)
{
    test_support::ship_sign_library();
    const RunStats stats = run_own_mix({"place_point_signs", "place_point_signs", "place_point_signs", "point_create",
                                        "point_delete", "build_tin", "select_for_move", "edit_move", "rewind",
                                        "forward", "save"},
                                       54);
    EXPECT_GT(stats.recorded.count("place_point_signs") ? stats.recorded.at("place_point_signs") : 0, 0);
}

} // namespace undo_history
