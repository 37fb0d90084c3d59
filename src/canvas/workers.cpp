/*
 * Spreads the numbered parts of one job over a fixed set of detached threads and the calling
 * thread. The caller queues a shared Batch once per helper, runs part 0, then takes parts from the
 * same counter as the workers until none is left. It returns only when the other parts have ended,
 * which keeps the caller's function alive for as long as a part can use it.
 */
#include "canvas/workers.h"

#include "surface/parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

int canvas_worker_count()
{
    static const int count = std::clamp(static_cast<int>(usable_cores()), 1, 8);
    return count;
}

namespace {

// With 4 parts the counter hands out 1, 2 and 3, and whoever draws 4 or more stops. A worker that
// comes late therefore never touches `part`, which may be gone by then; the shared pointer keeps
// the counter itself alive.
struct Batch {
    const std::function<void(int)>* part = nullptr;
    int parts = 0;
    std::atomic<int> next{1};  // part 0 is the caller's
    std::atomic<int> ended{0};
    std::mutex m;
    std::condition_variable all_ended;
    std::exception_ptr failure;

    // Runs parts until none is left to take; false when there was none.
    bool run_some()
    {
        bool ran = false;
        for (int i; (i = next.fetch_add(1)) < parts;) {
            run(i);
            ran = true;
        }
        return ran;
    }
    void run(int i)
    {
        try {
            (*part)(i);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(m);
            if (!failure)
                failure = std::current_exception();
        }
        // The failure is stored before the count goes up, so the caller finds it after its wait.
        // Notifying under the lock keeps the signal from falling between the caller's test and its
        // sleep.
        if (ended.fetch_add(1) + 1 == parts - 1) {
            const std::lock_guard<std::mutex> lock(m);
            all_ended.notify_all();
        }
    }
};

class WorkerPool {
public:
    explicit WorkerPool(int threads)
    {
        for (int t = 0; t < threads; ++t)
            std::thread([this] { serve(); }).detach();
    }
    void offer(const std::shared_ptr<Batch>& b, int helpers)
    {
        {
            const std::lock_guard<std::mutex> lock(m_);
            for (int i = 0; i < helpers; ++i)
                queue_.push_back(b);
        }
        helpers > 1 ? wake_.notify_all() : wake_.notify_one();
    }

private:
    void serve()
    {
        for (;;) {
            std::shared_ptr<Batch> b;
            {
                std::unique_lock<std::mutex> lock(m_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                b = std::move(queue_.front());
                queue_.pop_front();
            }
            b->run_some();
        }
    }
    std::mutex m_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Batch>> queue_;
};

// A worker count of 8 gives 7 + 1 = 8 threads, a count of 1 still gives 2.
WorkerPool& pool()
{
    // Never destroyed: its threads wait for work until the program ends.
    static WorkerPool* p = new WorkerPool(std::max(1, canvas_worker_count() - 1) + 1);
    return *p;
}

} // namespace

void run_parts_on_workers(int parts, const std::function<void(int)>& part)
{
    if (parts <= 1) {
        if (parts == 1)
            part(0);
        return;
    }
    auto b = std::make_shared<Batch>();
    b->part = &part;
    b->parts = parts;
    pool().offer(b, parts - 1);
    std::exception_ptr first;
    try {
        part(0);
    } catch (...) {
        first = std::current_exception();
    }
    b->run_some();
    {
        std::unique_lock<std::mutex> lock(b->m);
        // Each part still open here is already running on some thread, so the wait does not depend
        // on a free worker.
        b->all_ended.wait(lock, [&] { return b->ended.load() == parts - 1; });
        if (!first)
            first = b->failure;
    }
    if (first)
        std::rethrow_exception(first);
}
