// Rotate and Scale in runs of their own: after the usual opening, drawing elements,
// annotations, points and the TIN, selections, turns and scalings, each step checked
// against the exact project through every undo and redo. No history walks: a walk back
// past an element's creation leaves its key in a selection set outside the history,
// which is Select's business, not the transforms'.
#include "history_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace undo_history {

namespace {

int env_or(const char* name, int def)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : def;
}

} // namespace

// TESKAR_UNDO_SEEDS / TESKAR_UNDO_SEED choose the runs here too (default 3 from 1).
TEST(UndoHistory, RotateAndScaleUndoToTheExactProject)
{
    static const char* const names[] = {
        "draw_line",       "draw_arc",         "draw_text",           "draw_circle_center", "annotate_coord_leader",
        "annotate_water_edge", "annotate_slope_height", "annotate_floor_height", "point_create", "build_tin",
        "select_for_transform", "select_for_transform", "edit_rotate", "edit_rotate",      "edit_scale",
        "edit_scale",      "save"};
    RunStats stats;
    const int first = env_or("TESKAR_UNDO_SEED", 1), seeds = env_or("TESKAR_UNDO_SEEDS", 3);
    for (int k = 0; k < seeds; ++k) {
        const std::uint64_t seed = static_cast<std::uint64_t>(first + k);
        std::mt19937_64 rng(seed * 77);
        std::vector<Step> steps = random_steps(seed, 0);
        for (int n = 0; n < 40; ++n)
            steps.push_back({action_index(QString::fromUtf8(names[below(rng, int(std::size(names)))])), rng()});
        const std::optional<Failure> f = run_steps(seed, steps, {}, &stats);
        EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string())
                        << "\n  " << (f ? format_steps(shrink(seed, steps, *f)).toStdString() : std::string());
    }
    EXPECT_GT(stats.recorded["edit_rotate"], 0);
    EXPECT_GT(stats.recorded["edit_scale"], 0);
}

} // namespace undo_history
