// Edit text in runs of its own: after the usual opening (survey, boundaries, a whole build
// with contours) only texts, point creation, height edits, text edits and history walks,
// each text edit checked against the exact project through every undo and redo (a point
// height edited in place goes through the TIN upkeep).
#include "history_harness.h"

#include <gtest/gtest.h>

namespace undo_history {

namespace {

// The edit joins the table without weight, so the mixed runs draw as before.
void register_edit_text_actions()
{
    static const bool added = [] {
        for (Action a : edit_text_actions()) {
            a.weight = 0;
            add_action(std::move(a));
        }
        return true;
    }();
    (void)added;
}

} // namespace

TEST(UndoHistory, TextEditsUndoToTheExactProject)
{
    register_edit_text_actions();
    static const char* const names[] = {"draw_text", "point_create", "height_edit", "edit_text", "edit_text",
                                        "edit_text", "build_tin",    "rewind",      "forward"};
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
    EXPECT_GT(stats.recorded["edit_text"], 5);
}

} // namespace undo_history
