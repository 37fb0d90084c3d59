// Editing > Offset in runs of its own: after the usual opening (survey, boundaries, a
// whole build with contours) only drawing, structural lines, offsets, Delete CAD element
// and history walks, so that offsets meet each other's copies often; every offset is
// checked against the exact project through every undo and redo.
#include "history_harness.h"

#include <gtest/gtest.h>

namespace undo_history {

TEST(UndoHistory, OffsetsUndoToTheExactProject)
{
    static const char* const names[] = {"draw_line",   "draw_polyline", "draw_circle_center", "draw_polygon",
                                        "edit_offset", "edit_offset",   "edit_offset",        "struct_line_create",
                                        "rewind",      "forward",       "delete_cad_elements"};
    RunStats stats;
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        std::mt19937_64 rng(seed * 35);
        std::vector<Step> steps = random_steps(seed, 0);
        for (int k = 0; k < 40; ++k)
            steps.push_back({action_index(QString::fromUtf8(names[below(rng, int(std::size(names)))])), rng()});
        const std::optional<Failure> f = run_steps(seed, steps, {}, &stats);
        EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string())
                        << "\n  " << (f ? format_steps(shrink(seed, steps, *f)).toStdString() : std::string());
    }
    EXPECT_GT(stats.recorded["edit_offset"], 5);
}

} // namespace undo_history
