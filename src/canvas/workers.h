#pragma once
// Runs f(0) .. f(threads - 1) and waits for all, f(0) on the calling thread, the others on
// the program's worker threads; the first failure is thrown again once every part has
// ended. The workers live as long as the program, so what a part keeps per thread (the
// sign sprites) outlasts the frame; a part no worker has taken yet is run by the caller,
// so a pass started from a worker never waits for itself.
#include <algorithm>
#include <exception>
#include <functional>
#include <future>
#include <thread>
#include <vector>

// Workers for one parallel pass: one per core this process may run on, at most 8 (the
// machine is shared with the interface and with other programs).
int canvas_worker_count();

void run_parts_on_workers(int parts, const std::function<void(int)>& part);

template <typename F>
void run_on_workers(int threads, const F& f)
{
    run_parts_on_workers(threads, std::function<void(int)>(std::cref(f)));
}
