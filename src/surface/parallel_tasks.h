#pragma once
// A small pool for data-parallel passes (surface core, project files).
// Plain std::thread: the passes touch no widget and share nothing but read-only
// input and per-task output slots.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// The cores this process may run on (its affinity mask; a pinned process gets fewer than
// the machine has, and more threads than cores only contend for the caches).
inline unsigned usable_cores()
{
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
#ifdef __linux__
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        n = static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
#endif
    return n;
}

// Index builds in the background stand still while the interface thread handles an edit
// and draws its frame: at a lower priority they still took the memory bandwidth and the
// caches the edit and the frame's workers need. The interface holds them (for at most
// `longest`, so that a frame that never comes cannot stall them), a background thread
// waits at its next checkpoint, and the hold is lifted once the frame is drawn, or before
// the interface itself waits for a background result.
class BackgroundPause {
public:
    using Clock = std::chrono::steady_clock;
    static void hold(std::chrono::milliseconds longest = std::chrono::milliseconds(250))
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.m);
        s.until.store((Clock::now() + longest).time_since_epoch().count(), std::memory_order_relaxed);
    }
    static void lift()
    {
        State& s = state();
        if (s.until.load(std::memory_order_relaxed) == 0)
            return;
        {
            std::lock_guard<std::mutex> lock(s.m);
            s.until.store(0, std::memory_order_relaxed);
        }
        s.cv.notify_all();
    }
    // A hold was made and not lifted since (it may have run out).
    static bool held() { return state().until.load(std::memory_order_relaxed) != 0; }
    // Marks the calling thread as one that builds in the background.
    static void mark_background() { background_thread() = true; }
    // Called by background builds between blocks of their work; on any other thread
    // (the same build run on the interface or the frame's workers) nothing.
    static void checkpoint()
    {
        if (background_thread() && state().until.load(std::memory_order_relaxed) != 0)
            wait();
    }

private:
    struct State {
        std::atomic<Clock::rep> until{0};
        std::mutex m;
        std::condition_variable cv;
    };
    static State& state()
    {
        static State s;
        return s;
    }
    static bool& background_thread()
    {
        static thread_local bool b = false;
        return b;
    }
    static void wait()
    {
        State& s = state();
        std::unique_lock<std::mutex> lock(s.m);
        for (;;) {
            const Clock::rep until = s.until.load(std::memory_order_relaxed);
            if (until == 0 || Clock::now().time_since_epoch().count() >= until)
                return;
            s.cv.wait_until(lock, Clock::time_point(Clock::duration(until)));
        }
    }
};

// The calling thread gives way to the interface and the frame's workers: for indexes made
// in the background, which nothing waits for until it is needed (a thread that waits
// leaves them the core anyway). Niceness is per thread on Linux; elsewhere nothing. The
// thread's checkpoints wait while the interface holds background work.
inline void yield_to_the_interface()
{
    BackgroundPause::mark_background();
#ifdef __linux__
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

// The interface thread is to wait for a background result: the builds it waits for go on.
template <typename Future>
void wait_for_background(const Future& f)
{
    if (f.valid() && f.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        BackgroundPause::lift();
        f.wait();
    }
}

// Threads for a large pass: the machine's cores, at most 8.
inline unsigned surface_worker_threads()
{
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    return std::min(8u, hw);
}

namespace parallel_detail {

// Tasks handed out one by one; the first error stops the rest.
struct TaskQueue {
    explicit TaskQueue(std::size_t tasks) : tasks(tasks) {}
    template <typename F>
    void work(F& fn)
    {
        for (;;) {
            const std::size_t t = next.fetch_add(1);
            if (t >= tasks)
                return;
            try {
                fn(t);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!error)
                    error = std::current_exception();
                next = tasks;
            }
        }
    }
    const std::size_t tasks;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::exception_ptr error;
};

} // namespace parallel_detail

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
    parallel_detail::TaskQueue q(tasks);
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back([&] { q.work(fn); });
    q.work(fn);
    for (std::thread& t : pool)
        t.join();
    if (q.error)
        std::rethrow_exception(q.error);
}

// Room for n elements in v (empty), its pages first touched by several threads: the
// page faults of fresh memory then spread over the cores instead of holding up the one
// thread that value-initialises the elements.
template <typename T>
void reserve_touched(std::vector<T>& v, std::size_t n, unsigned threads)
{
    v.reserve(n);
    if (n == 0)
        return;
    volatile char* room = reinterpret_cast<char*>(v.data());
    const std::size_t bytes = n * sizeof(T);
    constexpr std::size_t page = 4096, block = std::size_t(1) << 20;
    parallel_tasks((bytes + block - 1) / block, threads, [&](std::size_t k) {
        const std::size_t end = std::min(bytes, (k + 1) * block);
        for (std::size_t at = k * block; at < end; at += page)
            room[at] = 0;
    });
}

// The same on worker threads only, while the calling thread calls poll() every few
// milliseconds until all are done (it keeps an interface alive), and once more after a
// successful run, so the last poll always sees the finished state: the workers may end
// before the first poll or while one is running.
template <typename F, typename P>
inline void parallel_tasks_polled(std::size_t tasks, unsigned threads, F&& fn, P&& poll)
{
    threads = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, tasks)));
    parallel_detail::TaskQueue q(tasks);
    std::mutex m;
    std::condition_variable cv;
    unsigned running = threads;
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i)
        pool.emplace_back([&] {
            q.work(fn);
            std::lock_guard<std::mutex> lock(m);
            --running;
            cv.notify_all();
        });
    {
        std::unique_lock<std::mutex> lock(m);
        while (running > 0) {
            cv.wait_for(lock, std::chrono::milliseconds(15));
            lock.unlock();
            poll();
            lock.lock();
        }
    }
    for (std::thread& t : pool)
        t.join();
    if (q.error)
        std::rethrow_exception(q.error);
    poll();
}
