#pragma once

// The main of a benchmark program that drives the real window offscreen: the run's
// settings file and program folder live in a temporary folder, so nothing is written
// beside the binaries.

#include "app/settings_document.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

inline int run_window_benchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir run_dir;
    keep_run_files_in(run_dir.path());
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
    run_dir.remove();
    std::_Exit(0);
}
