/*
 * Measures the time from its construction to its destruction and prints it to stderr in
 * milliseconds when ZZ_PROBE is set.
 */
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
struct ZzProbe {
    /* Only the pointer is kept, so the text must outlive the probe. */
    const char* name; std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    explicit ZzProbe(const char* n) : name(n) {}
    ~ZzProbe() { static const bool on = std::getenv("ZZ_PROBE"); if (on) std::fprintf(stderr, "[zz] %s %.1f ms\n", name, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count()); }
};
