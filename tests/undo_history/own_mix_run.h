#pragma once
// A run of its own for one family of edits: after the usual opening, `steps` steps drawn
// from a short list of action names for each of `seeds` seeds (the salt varies the draw
// between families); a failure is reported with its shrunk replay.
#include "history_harness.h"

#include <gtest/gtest.h>

namespace undo_history {

inline RunStats run_own_mix(const std::vector<const char*>& names, std::uint64_t salt, int seeds = 3,
                            int steps = 40)
{
    RunStats stats;
    for (std::uint64_t seed = 1; seed <= static_cast<std::uint64_t>(seeds); ++seed) {
        std::mt19937_64 rng(seed * salt);
        std::vector<Step> run = random_steps(seed, 0);
        for (int k = 0; k < steps; ++k)
            run.push_back({action_index(QString::fromUtf8(names[std::size_t(below(rng, int(names.size())))])), rng()});
        const std::optional<Failure> f = run_steps(seed, run, {}, &stats);
        EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string())
                        << "\n  " << (f ? format_steps(shrink(seed, run, *f)).toStdString() : std::string());
    }
    return stats;
}

} // namespace undo_history
