// DXF writing and reading of 10^6 entities (LINE and LWPOLYLINE mixed, survey-sized
// coordinates), and, in the same run, the time ezdxf takes to read the same file.
#include "dxf/dxf_reader.h"
#include "dxf/dxf_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kEntities = 1000000;

QString bench_file() { return QDir::temp().filePath("teskar_bench_dxf_io.dxf"); }

void build(dxf::NewDocument& d) {
    d.layer("Contour_line").color = 33;
    d.layer("Draw").lineweight = 13;
    dxf::Style lines;
    lines.layer = "Draw";
    dxf::Style polys;
    polys.layer = "Contour_line";
    polys.true_color = 0x804020;
    std::vector<dxf::Point2> pts(4);
    for (int i = 0; i < kEntities; ++i) {
        const double x = 400000.0 + (i % 1000) * 1.37, y = 6100000.0 + (i / 1000) * 0.91;
        if (i % 2 == 0) {
            d.add_line({x, y, 101.25}, {x + 0.5, y + 0.25, 101.75}, lines);
        } else {
            for (int k = 0; k < 4; ++k) pts[std::size_t(k)] = dxf::Point2{x + k * 0.33, y + (k % 2) * 0.21};
            d.add_lwpolyline(pts, false, polys, std::nullopt, 100.0 + (i % 50) * 0.5);
        }
    }
}

void BM_WriteMixed1M(benchmark::State& state) {
    for (auto _ : state) {
        dxf::NewDocument d(dxf::Version::R2010);
        build(d);
        d.save(bench_file());
        benchmark::DoNotOptimize(d.entity_count());
    }
}
BENCHMARK(BM_WriteMixed1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadMixed1M(benchmark::State& state) {
    std::size_t n = 0;
    for (auto _ : state) {
        auto doc = std::make_unique<dxf::Document>(dxf::read(bench_file(), dxf::ReadMode::plain));
        n = doc->entities.size();
        benchmark::DoNotOptimize(n);
        // Freeing the document is not part of reading it.
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    if (n != std::size_t(kEntities)) state.SkipWithError("wrong entity count");
}
BENCHMARK(BM_ReadMixed1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadMixed1M_Recover(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = std::make_unique<dxf::Document>(dxf::read(bench_file(), dxf::ReadMode::recover));
        benchmark::DoNotOptimize(doc->entities.size());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadMixed1M_Recover)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same file read by ezdxf (Debian's python3-ezdxf), for comparison.
void BM_EzdxfRead1M(benchmark::State& state) {
    for (auto _ : state) {
        QProcess p;
        p.start("/usr/bin/python3",
                {"-c", "import sys, time, ezdxf\nt = time.perf_counter()\ndoc = ezdxf.readfile(sys.argv[1])\n"
                       "n = len(doc.modelspace())\nprint(time.perf_counter() - t, n)",
                 bench_file()});
        if (!p.waitForFinished(30 * 60 * 1000) || p.exitCode() != 0) {
            state.SkipWithError("ezdxf not available");
            return;
        }
        const QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).split(' ');
        state.SetIterationTime(parts.value(0).toDouble());
        state.counters["entities"] = parts.value(1).toDouble();
    }
}
BENCHMARK(BM_EzdxfRead1M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(bench_file().toLocal8Bit().constData());
    return 0;
}
