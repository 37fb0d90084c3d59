// The first relief-point deletion after File > Open, once the indexes of the local TIN
// updates were made in the background: the same TIN and contours as a deletion that
// makes them on use, and the undo gives the opened TIN back.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "app/point_commands.h"
#include "canvas/drawing_widget.h"
#include "project/project_operations.h"
#include "surface/contour_generation.h"
#include "surface/background_index.h"
#include "surface/parallel_tasks.h"
#include "surface/tin_locator.h"
#include "surface/tin_window_index.h"

#include "surface/surface_test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <functional>
#include <future>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

using namespace surface_test;

namespace {

using NamedTriangle = std::tuple<QString, QString, QString>;

// Triangles by their corners' names, each in a fixed turn: positions may differ.
std::multiset<NamedTriangle> named(const ModelList<TinTriangle>& tin)
{
    std::multiset<NamedTriangle> out;
    for (const TinTriangle& t : tin) {
        std::array<QString, 3> n{t[0]->name, t[1]->name, t[2]->name};
        std::sort(n.begin(), n.end());
        out.emplace(n[0], n[1], n[2]);
    }
    return out;
}

std::unique_ptr<MainWindow> opened(const QString& path)
{
    auto w = std::make_unique<MainWindow>();
    w->set_dialogs(std::make_unique<ScriptedDialogService>());
    EXPECT_TRUE(project::open_project_file(*w, path));
    return w;
}

void delete_point(MainWindow& w, const QString& name)
{
    for (const PointPtr& p : w.project().points)
        if (p->name == name) {
            ASSERT_TRUE(w.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&w, std::vector<PointPtr>{p})));
            return;
        }
    FAIL() << "no point " << name.toStdString();
}

// The 30 x 30 grid site with its contours, saved in `dir`.
QString saved_site(const QTemporaryDir& dir)
{
    {
        MainWindow w;
        w.set_dialogs(std::make_unique<ScriptedDialogService>());
        std::vector<PointPtr> pts;
        std::vector<TinTriangle> tin = grid_mesh(30, 2.0, &pts, 7400000.0, 6172000.0);
        w.project().points = pts;
        w.project().contour_height = QStringLiteral("1");
        w.project().elevation_contours = generate_elevation_contours(tin, 1.0);
        w.project().tin_triangles = std::move(tin);
        w.project().project_name = QStringLiteral("Участок");
        w.project().project_folder = dir.path();
        EXPECT_TRUE(project::save_project(w).written);
    }
    return dir.filePath(QStringLiteral("Участок.json"));
}

void expect_same_surface(MainWindow& a, MainWindow& b)
{
    EXPECT_EQ(named(a.project().tin_triangles), named(b.project().tin_triangles));
    ASSERT_EQ(a.project().elevation_contours.size(), b.project().elevation_contours.size());
    for (std::size_t i = 0; i < b.project().elevation_contours.size(); ++i)
        EXPECT_EQ(a.project().elevation_contours[i].polylines, b.project().elevation_contours[i].polylines);
}

} // namespace

TEST(FirstDeleteAfterOpen, PreparedIndexesGiveTheTinOfIndexesMadeOnUse)
{
    QTemporaryDir dir;
    const QString path = saved_site(dir);

    // Made on use: the deletion comes before the event loop ran after the Open.
    auto on_use = opened(path);
    const std::multiset<NamedTriangle> as_opened = named(on_use->project().tin_triangles);
    delete_point(*on_use, QStringLiteral("P11_17"));

    // Prepared: the event loop ran, and the locator it left is the opened TIN's.
    auto prepared = opened(path);
    QApplication::processEvents();
    EXPECT_TRUE(tin_locator().current_for(prepared->project().tin_triangles));
    delete_point(*prepared, QStringLiteral("P11_17"));

    EXPECT_EQ(named(prepared->project().tin_triangles), named(on_use->project().tin_triangles));
    EXPECT_NE(named(prepared->project().tin_triangles), as_opened);
    ASSERT_EQ(prepared->project().elevation_contours.size(), on_use->project().elevation_contours.size());
    for (std::size_t i = 0; i < on_use->project().elevation_contours.size(); ++i)
        EXPECT_EQ(prepared->project().elevation_contours[i].polylines, on_use->project().elevation_contours[i].polylines);

    while (!prepared->project().undo_stack.empty())
        prepared->undo_last_action();
    EXPECT_EQ(named(prepared->project().tin_triangles), as_opened);
    // A second deletion after the undo, on the index the undo kept.
    delete_point(*prepared, QStringLiteral("P11_17"));
    EXPECT_EQ(named(prepared->project().tin_triangles), named(on_use->project().tin_triangles));
}

// The indexes held in the making (their workers wait): the deletion, its undo, its redo
// and an undo again run without them and give what indexes made on use give; taken up,
// the indexes have every step replayed and the next deletion reads them.
TEST(FirstDeleteAfterOpen, StepsWhileTheIndexesAreMadeWaitForNeither)
{
    QTemporaryDir dir;
    const QString path = saved_site(dir);
    auto on_use = opened(path);
    const std::multiset<NamedTriangle> as_opened = named(on_use->project().tin_triangles);
    delete_point(*on_use, QStringLiteral("P11_17"));
    QApplication::processEvents(); // its own prepare, not held

    auto held = opened(path);
    std::promise<void> release;
    BackgroundIndex::hold() = release.get_future().share();
    QApplication::processEvents();
    BackgroundIndex::hold() = {};
    const ModelList<TinTriangle>& tin = held->project().tin_triangles;
    ASSERT_TRUE(TinLocator::in_the_making());
    delete_point(*held, QStringLiteral("P11_17"));
    expect_same_surface(*held, *on_use);
    held->undo_last_action();
    EXPECT_EQ(named(tin), as_opened);
    held->redo_last_action();
    expect_same_surface(*held, *on_use);
    held->undo_last_action();
    EXPECT_EQ(named(tin), as_opened);
    EXPECT_TRUE(TinLocator::deferring(tin));
    EXPECT_TRUE(TinWindowIndex::deferring(tin));
    release.set_value();

    EXPECT_TRUE(tin_locator().current_for(tin));
    delete_point(*held, QStringLiteral("P11_17"));
    expect_same_surface(*held, *on_use);
    held->undo_last_action();
    EXPECT_EQ(named(tin), as_opened);
}

// The background builds stand still from an edit's start until its frame is drawn: the
// deletion, its undo and its redo each hold them, and each one's frame lets them go on.
TEST(FirstDeleteAfterOpen, EachStepHoldsTheBackgroundBuildsUntilItsFrame)
{
    QTemporaryDir dir;
    const QString path = saved_site(dir);
    auto w = opened(path);
    w->resize(900, 700);
    w->show();
    QApplication::processEvents();
    w->drawing_widget->repaint();
    ASSERT_FALSE(BackgroundPause::held());
    const std::multiset<NamedTriangle> as_opened = named(w->project().tin_triangles);
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"delete", [&] { delete_point(*w, QStringLiteral("P11_17")); }},
        {"undo", [&] { w->undo_last_action(); }},
        {"redo", [&] { w->redo_last_action(); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        EXPECT_TRUE(BackgroundPause::held());
        w->drawing_widget->repaint();
        EXPECT_FALSE(BackgroundPause::held());
    }
    EXPECT_NE(named(w->project().tin_triangles), as_opened);
    w->undo_last_action();
    EXPECT_EQ(named(w->project().tin_triangles), as_opened);
}
