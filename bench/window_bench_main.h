#pragma once

// The main of a benchmark program that drives the real window offscreen: the run's
// settings file and program folder live in a temporary folder, so nothing is written
// beside the binaries. The run keeps to four cores (a surveyor's laptop), the first four
// it may use, unless TESKAR_BENCH_CORES names another count (0: every core); the cores and
// the machine's load at the start go into the report's context.

#include "app/settings_document.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Keeps the process on its first `cores` permitted cores; the number it runs on.
inline int pin_benchmark_cores(int cores)
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 0;
    if (cores <= 0)
        return CPU_COUNT(&allowed);
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < cores; ++c)
        if (CPU_ISSET(c, &allowed)) {
            CPU_SET(c, &chosen);
            ++taken;
        }
    return sched_setaffinity(0, sizeof chosen, &chosen) == 0 ? taken : CPU_COUNT(&allowed);
}

inline int run_window_benchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before the application starts any thread: threads keep the mask they are made with.
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("TESKAR_BENCH_CORES", &ok);
    const int cores = pin_benchmark_cores(ok ? wanted : 4);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    benchmark::AddCustomContext("cores", std::to_string(cores));
    benchmark::AddCustomContext("load", std::to_string(load[0]));
    QApplication app(argc, argv);
    QTemporaryDir run_dir;
    keep_run_files_in(run_dir.path());
    // The program's sign library stands beside it, as it does beside the installed program,
    // so the frames draw the signs a surveyor sees.
    const QString library = run_dir.filePath(QStringLiteral("условные_знаки"));
    QFile::link(QString::fromUtf8(TESKAR_SOURCE_RESOURCES) + QStringLiteral("/условные_знаки"), library);
    // The sites' own temporary folders (saved projects of up to 10^6 points) go inside
    // the run folder, so that one removal below takes them all.
    qputenv("TMPDIR", run_dir.path().toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The benchmarks keep their windows in function statics, which would be destroyed
    // after the application (a crash at exit): leave without running static destructors,
    // removing the run folder by hand since its destructor will not run either.
    std::fflush(nullptr);
    QFile::remove(library);  // the link only, never the library it points to
    run_dir.remove();
    std::_Exit(0);
}
