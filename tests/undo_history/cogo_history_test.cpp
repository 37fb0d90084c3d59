// The COGO tools in runs of their own: after the usual opening (survey, boundaries, a
// whole build) only COGO creations, point creations, rebuilds and history walks, so
// that every COGO undo and redo is checked against the exact project.
#include "history_harness.h"

#include <gtest/gtest.h>

namespace undo_history {

TEST(UndoHistory, CogoToolsUndoToTheExactProject)
{
    static const char* const names[] = {"cogo_fourth", "cogo_perpendicular", "cogo_polar", "cogo_line",
                                        "cogo_linear_intersection", "cogo_line_intersection", "cogo_divide",
                                        "cogo_perpendicular_to_line", "cogo_divide", "draw_polyline",
                                        "point_create", "build_tin", "rewind", "forward"};
    RunStats stats;
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        std::mt19937_64 rng(seed * 36);
        std::vector<Step> steps = random_steps(seed, 0);
        for (int k = 0; k < 40; ++k)
            steps.push_back({action_index(QString::fromUtf8(names[below(rng, int(std::size(names)))])), rng()});
        const std::optional<Failure> f = run_steps(seed, steps, {}, &stats);
        EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string())
                        << "\n  " << (f ? format_steps(shrink(seed, steps, *f)).toStdString() : std::string());
    }
    // The tools made points, single and in divisions.
    EXPECT_GT(stats.recorded["cogo_divide"], 0);
    EXPECT_GT(stats.recorded["cogo_perpendicular_to_line"] + stats.recorded["cogo_fourth"], 0);
}

} // namespace undo_history
