#pragma once
// Copies, splits and releases of long triangle lists in parallel runs: copying or
// dropping a triangle touches the reference counts of three scattered points, which on
// 10^5 triangles costs more than any test the list goes through. Order is kept.
#include "model/surface_records.h"
#include "surface/parallel_tasks.h"

#include <vector>

namespace triangle_runs {

// Threads for a pass over n triangles; short lists stay on the calling thread.
inline unsigned threads_for(std::size_t n) { return n > 50000 ? surface_worker_threads() : 1; }

// fn(begin, end) over the runs of 0 .. n - 1.
template <typename F>
void in_runs(std::size_t n, F&& fn)
{
    const unsigned threads = threads_for(n);
    const std::size_t runs = threads * 2;
    parallel_tasks(runs, threads, [&](std::size_t r) { fn(n * r / runs, n * (r + 1) / runs); });
}

// Appends copies of `more` to `out`.
inline void append(std::vector<TinTriangle>& out, const std::vector<TinTriangle>& more)
{
    const std::size_t at = out.size();
    out.resize(at + more.size());
    in_runs(more.size(), [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
            out[at + i] = more[i];
    });
}

// The triangles whose flag is set to `set`, the others to `unset` (both replaced).
inline void split(const std::vector<TinTriangle>& tris, const std::vector<char>& flags, std::vector<TinTriangle>* set,
                  std::vector<TinTriangle>* unset)
{
    const std::size_t n = tris.size();
    const unsigned threads = threads_for(n);
    const std::size_t runs = threads * 2;
    std::vector<std::size_t> on(runs + 1, 0);
    parallel_tasks(runs, threads, [&](std::size_t r) {
        for (std::size_t i = n * r / runs; i < n * (r + 1) / runs; ++i)
            on[r + 1] += flags[i] ? 1 : 0;
    });
    for (std::size_t r = 0; r < runs; ++r)
        on[r + 1] += on[r];
    if (set)
        set->assign(on[runs], TinTriangle{});
    if (unset)
        unset->assign(n - on[runs], TinTriangle{});
    parallel_tasks(runs, threads, [&](std::size_t r) {
        std::size_t in = on[r], out = n * r / runs - on[r];
        for (std::size_t i = n * r / runs; i < n * (r + 1) / runs; ++i) {
            if (flags[i]) {
                if (set)
                    (*set)[in] = tris[i];
                ++in;
            } else {
                if (unset)
                    (*unset)[out] = tris[i];
                ++out;
            }
        }
    });
}

// Empties the list, dropping the triangles in parallel runs.
inline void release(std::vector<TinTriangle>& tris)
{
    in_runs(tris.size(), [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
            tris[i] = TinTriangle{};
    });
    std::vector<TinTriangle>().swap(tris);
}

} // namespace triangle_runs
