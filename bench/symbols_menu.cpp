// The Symbols menu at start-up: the main window built from a fresh program folder whose
// block library holds 500 blocks and whose list file gives about 250 menu entries with
// icons, beside the same window with the menu icons switched off (ratio in one run).
#include "app/main_window.h"
#include "app/runtime_bootstrap.h"
#include "app/settings_document.h"
#include "symbol_modes/area_menu_icons_gui.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kBlocks = 500, kListed = 110;

struct Fixture {
    QTemporaryDir dir;
    bool ok = false;
    Fixture()
    {
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(TESKAR_BENCH_DIR "/symbols_menu_fixture.py"), QStringLiteral(TESKAR_BENCH_DIR "/.."),
                  dir.filePath(QStringLiteral("base")), QString::number(kBlocks), QString::number(kListed)});
        ok = py.waitForFinished(300000) && py.exitCode() == 0;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

int icons_in(QMenu* menu)
{
    int n = 0;
    for (QAction* a : menu->actions())
        n += a->menu() ? icons_in(a->menu()) : (a->icon().isNull() ? 0 : 1);
    return n;
}

// Each iteration copies the folder anew, so no block picture is cached yet.
void BM_SymbolsMenuStartup(benchmark::State& st)
{
    if (!fixture().ok) {
        st.SkipWithError("ezdxf could not write the fixture");
        return;
    }
    const bool icons = st.range(0) != 0;
    set_menu_icons_enabled(icons);
    QTemporaryDir settings_dir;
    SettingsLocations l;
    l.candidate_folders << settings_dir.path();
    l.per_user_folder = settings_dir.path();
    settings_locations_override() = l;
    int round = 0, shown = 0;
    for (auto _ : st) {
        st.PauseTiming();
        const QString folder = fixture().dir.filePath(QStringLiteral("run%1_%2").arg(icons).arg(round++));
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), fixture().dir.filePath(QStringLiteral("base")), folder});
        keep_program_folder_in(folder);
        st.ResumeTiming();
        auto w = std::make_unique<MainWindow>();
        st.PauseTiming();
        shown = icons_in(w->symbols_menu);
        w.reset();
        st.ResumeTiming();
    }
    st.counters["icons"] = shown;
    set_menu_icons_enabled(true);
    keep_program_folder_in(QString());
}
BENCHMARK(BM_SymbolsMenuStartup)->ArgName("icons")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
