// Copy and Mirror in runs of their own (the mixed table draws them less often): after the
// usual opening (a surveyed site with a built TIN) copies and mirror images of points,
// labels, contours, drawing elements, annotations and dimensions, with moves, drawing,
// deletions and history walks between them, each checked against the exact project
// through every undo and redo.
#include "history_harness.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace undo_history {

TEST(UndoHistory, CopyAndMirrorUndoToTheExactProject)
{
    static const char* const names[] = {
        "edit_copy",       "edit_copy",       "edit_copy",      "edit_mirror",      "edit_mirror",
        "edit_mirror",     "edit_move",       "draw_line",      "draw_arc",         "draw_text",
        "point_create",    "delete_selection", "annotate_coord_leader",
        "annotate_floor_height", "dimension_linear", "build_tin", "rewind", "forward", "save"};
    const int seeds = qEnvironmentVariableIsEmpty("TESKAR_UNDO_SEEDS") ? 8 : qEnvironmentVariableIntValue("TESKAR_UNDO_SEEDS");
    RunStats stats;
    for (std::uint64_t seed = 1; seed <= std::uint64_t(seeds); ++seed) {
        std::mt19937_64 rng(seed * 34);
        std::vector<Step> steps = random_steps(seed, 0);
        for (int k = 0; k < 40; ++k)
            steps.push_back({action_index(QString::fromUtf8(names[below(rng, int(std::size(names)))])), rng()});
        const std::optional<Failure> f = run_steps(seed, steps, {}, &stats);
        EXPECT_FALSE(f) << "seed " << seed << ": "
                        << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string())
                        << "\n  " << (f ? format_steps(shrink(seed, steps, *f)).toStdString() : std::string());
    }
    std::printf("recorded/tried: edit_copy %d/%d, edit_mirror %d/%d\n", stats.recorded["edit_copy"],
                stats.tried["edit_copy"], stats.recorded["edit_mirror"], stats.tried["edit_mirror"]);
    EXPECT_GT(stats.recorded["edit_copy"], 0);
    EXPECT_GT(stats.recorded["edit_mirror"], 0);
}

} // namespace undo_history
