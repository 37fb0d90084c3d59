// Vegetation areas in runs of their own: captures of every kind, deletions of random
// records, new and deleted survey points and history walks, each step checked against the
// exact project through every undo and redo.
#include "own_mix_run.h"

namespace undo_history {

TEST(UndoHistory, VegetationAreasUndoToTheExactProject)
{
    RunStats stats = run_own_mix({"area_capture", "area_capture", "area_delete", "point_create", "rewind", "forward"},
                                 53);
    EXPECT_GT(stats.recorded["area_capture"], 5);
    EXPECT_GT(stats.recorded["area_delete"], 2);
}

TEST(UndoHistory, ReliefSymbolsAndLandslidesUndoToTheExactProject)
{
    RunStats stats = run_own_mix({"relief_capture", "relief_capture", "relief_delete", "landslide_capture",
                                  "landslide_delete", "point_create", "rewind", "forward"},
                                 58);
    EXPECT_GT(stats.recorded["relief_capture"], 5);
    EXPECT_GT(stats.recorded["relief_delete"], 2);
    EXPECT_GT(stats.recorded["landslide_capture"], 2);
    EXPECT_GT(stats.recorded["landslide_delete"], 0);
}

} // namespace undo_history
