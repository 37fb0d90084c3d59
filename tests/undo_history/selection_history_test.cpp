// Select mode in runs of its own: after the usual opening only selections, draw-order
// moves, deletions (of the selection and by picks), drawing and history walks, so that
// the buckets and hidden keys that Delete renumbers are checked against the exact
// project through every undo and redo.
#include "history_harness.h"

#include <gtest/gtest.h>

namespace undo_history {

TEST(UndoHistory, SelectionAndDrawOrderUndoToTheExactProject)
{
    static const char* const names[] = {"select_by_clicks", "select_by_window", "order_selection",
                                        "order_selection",  "delete_selection", "delete_by_picks",
                                        "draw_line",        "draw_polyline",    "rewind",
                                        "forward"};
    RunStats stats;
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        std::mt19937_64 rng(seed * 28);
        std::vector<Step> steps = random_steps(seed, 0);
        for (int k = 0; k < 40; ++k)
            steps.push_back({action_index(QString::fromUtf8(names[below(rng, int(std::size(names)))])), rng()});
        const std::optional<Failure> f = run_steps(seed, steps, {}, &stats);
        EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string())
                        << "\n  " << (f ? format_steps(shrink(seed, steps, *f)).toStdString() : std::string());
    }
    EXPECT_GT(stats.recorded["delete_selection"] + stats.recorded["delete_by_picks"], 0);
}

} // namespace undo_history
