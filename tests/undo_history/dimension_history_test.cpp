// The dimension tools and their grip drags in runs of their own: after the usual opening
// only dimension creations, grip drags of the dimensions made, drawing lines (edges for
// the angular tool) and history walks, so that every drag's undo and redo, also across
// the undo and redo of its dimension's creation, is checked against the exact project.
#include "history_harness.h"

#include <gtest/gtest.h>

namespace undo_history {

// No Save among the steps: a grip press that changes nothing still marks the project
// changed (the grip drag's rule), which after a Save reads as a change without history.
TEST(UndoHistory, DimensionDragsUndoToTheExactProject)
{
    static const char* const names[] = {"dimension_linear", "dimension_angular", "dimension_grip_drag",
                                        "dimension_grip_drag", "dimension_grip_drag", "draw_line",
                                        "rewind", "forward"};
    RunStats stats;
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        std::mt19937_64 rng(seed * 37);
        std::vector<Step> steps = random_steps(seed, 0);
        for (int k = 0; k < 40; ++k)
            steps.push_back({action_index(QString::fromUtf8(names[below(rng, int(std::size(names)))])), rng()});
        const std::optional<Failure> f = run_steps(seed, steps, {}, &stats);
        EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string())
                        << "\n  " << (f ? format_steps(shrink(seed, steps, *f)).toStdString() : std::string());
    }
    EXPECT_GT(stats.recorded["dimension_linear"], 0);
    EXPECT_GT(stats.recorded["dimension_grip_drag"], 0);
}

} // namespace undo_history
