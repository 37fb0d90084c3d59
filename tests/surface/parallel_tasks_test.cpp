// The polled pool must show its caller the finished state last, however the workers and
// the polling thread interleave.
#include "surface/parallel_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(ParallelTasksPolled, LastPollSeesEveryTaskDone)
{
    // The tasks wait for the first poll and end while it is still running, so no
    // further poll falls inside the run: only a poll after it sees them done.
    constexpr std::size_t tasks = 6;
    std::atomic<bool> go{false};
    std::atomic<std::size_t> done{0};
    std::vector<std::size_t> seen;
    parallel_tasks_polled(
        tasks, 3,
        [&](std::size_t) {
            while (!go)
                std::this_thread::yield();
            ++done;
        },
        [&] {
            seen.push_back(done);
            if (go)
                return;
            go = true;
            while (done < tasks)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the workers leave
        });
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), 0u);
    EXPECT_EQ(seen.back(), tasks);
}
