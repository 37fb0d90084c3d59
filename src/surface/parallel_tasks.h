#pragma once
// A small pool for the data-parallel passes of the surface core (contours, checks).
// Plain std::thread: the passes touch no Qt object and share nothing but read-only
// input and per-task output slots.
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Threads for a large pass: the machine's cores, at most 8.
inline unsigned surface_worker_threads()
{
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    return std::min(8u, hw);
}

// Runs fn(task) for task = 0 .. tasks - 1 on up to `threads` threads (dynamic
// scheduling); the first error is rethrown on the calling thread.
template <typename F>
inline void parallel_tasks(std::size_t tasks, unsigned threads, F&& fn)
{
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, tasks));
    if (threads <= 1) {
        for (std::size_t t = 0; t < tasks; ++t)
            fn(t);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::exception_ptr error;
    std::mutex error_mutex;
    auto worker = [&] {
        for (;;) {
            const std::size_t t = next.fetch_add(1);
            if (t >= tasks)
                return;
            try {
                fn(t);
            } catch (...) {
                std::lock_guard<std::mutex> lock(error_mutex);
                if (!error)
                    error = std::current_exception();
                next = tasks;
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    if (error)
        std::rethrow_exception(error);
}

