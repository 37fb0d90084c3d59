#pragma once
// Runs f(0) .. f(threads - 1) at once, f(0) on the calling thread, and waits for all; the
// first failure is thrown again once every worker has ended.
#include <algorithm>
#include <exception>
#include <future>
#include <thread>
#include <vector>

// Workers for one parallel pass: one per core, at most 8 (the machine is shared with the
// interface and with other programs).
inline int canvas_worker_count()
{
    return static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, 8u));
}

template <typename F>
void run_on_workers(int threads, const F& f)
{
    std::vector<std::future<void>> running;
    for (int t = 1; t < threads; ++t)
        running.push_back(std::async(std::launch::async, [&f, t] { f(t); }));
    std::exception_ptr failure;
    try {
        f(0);
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto& r : running) {
        try {
            r.get();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}
