// Connect, Split and Smooth polyline in runs of their own (they are in the mixed table
// too): after the usual opening only drawing, lines drawn from another line's end, those
// edits, the selection they start from, Delete CAD element and history walks, each edit
// checked against the exact project through every undo and redo.
#include "history_harness.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace undo_history {

// A Split, Connect or Smooth polyline that ends without its command leaves the selection
// as the mode found it; one that runs clears it, and its undo gives back that selection.
TEST(UndoHistory, LineEditsUndoToTheExactProject)
{
    static const char* const names[] = {"draw_line",       "draw_polyline", "draw_polyline",       "draw_circle_center",
                                        "connect",         "split",         "split",               "smooth_polyline",
                                        "rewind",          "forward",       "delete_cad_elements", "select_for_line_edit",
                                        "select_for_line_edit", "draw_line_from_an_end", "draw_line_from_an_end"};
    RunStats stats;
    bool set = false;
    const int seeds = qEnvironmentVariableIntValue("TESKAR_UNDO_SEEDS", &set);
    for (std::uint64_t seed = 1; seed <= std::uint64_t(set && seeds > 0 ? seeds : 8); ++seed) {
        std::mt19937_64 rng(seed * 33);
        std::vector<Step> steps = random_steps(seed, 0);
        for (int k = 0; k < 40; ++k)
            steps.push_back({action_index(QString::fromUtf8(names[below(rng, int(std::size(names)))])), rng()});
        const std::optional<Failure> f = run_steps(seed, steps, {}, &stats);
        EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string())
                        << "\n  " << (f ? format_steps(shrink(seed, steps, *f)).toStdString() : std::string());
    }
    std::printf("recorded/tried: connect %d/%d, split %d/%d, smooth_polyline %d/%d\n", stats.recorded["connect"],
                stats.tried["connect"], stats.recorded["split"], stats.tried["split"], stats.recorded["smooth_polyline"],
                stats.tried["smooth_polyline"]);
    // A run in which one of them always refuses proves nothing about it.
    for (const char* name : {"connect", "split", "smooth_polyline"})
        EXPECT_GT(stats.recorded[QString::fromLatin1(name)], 0) << name;
}

} // namespace undo_history
