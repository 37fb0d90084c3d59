// Boundaries, the scope dialog with its canvas pick, and Build TIN through the real
// main window (offscreen, dialog boxes answered by the scripted service).
#include "app/main_window.h"
#include "canvas/mode_canvas.h"
#include "common/surface_sites.h"
#include "common/tin_coverage.h"
#include "surface/partial_tin_build.h"
#include "surface/surface_host.h"
#include "surface/tin_build_scope.h"
#include "surface/surface_tools.h"
#include "canvas/drawing_widget.h"
#include "input/mode_services.h"
#include "project/project_operations.h"
#include "surface/boundary_tools_gui.h"
#include "surface/main_window_surface_host.h"
#include "surface/tin_build_scope_dialog.h"
#include "surface/surface_test_util.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

namespace {

// sendEvent runs the handlers before it returns, so the effect of a click can be checked on the
// next line, even on a window that was never shown. The release carries Qt::NoButton as its held
// buttons because Qt reports the state after the button went up.
void click(QWidget* w, Qt::MouseButton b, const QPoint& pos)
{
    QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), b, b, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), b, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Delivered straight to the widget, so it does not depend on keyboard focus, which a hidden window
// cannot have. No release follows, so a handler that acts on key release would not run.
void key(QWidget* w, int k)
{
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Runs a nested event loop rather than sleeping, so timers and queued calls that fall due in the
// meantime are carried out. Tests need it where a result is handed over on a later turn of the
// loop.
void wait_ms(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Ownership of the service goes to the window. The returned pointer is taken before the move and
// is good for as long as the window keeps this service; tests use it to queue answers and read the
// recorded calls.
ScriptedDialogService* script(MainWindow& w)
{
    auto s = std::make_unique<ScriptedDialogService>();
    auto* raw = s.get();
    w.set_dialogs(std::move(s));
    return raw;
}

// Call this before screen_of: the canvas size set here takes part in the mapping from ground to
// pixels.
void open_named_project(MainWindow& w, const QString& folder)
{
    w.project().project_name = QStringLiteral("Участок");
    w.project().project_folder = folder;
    // Not shown: the canvas keeps its size and mapping without being painted.
    w.resize(1200, 800);
    w.drawing_widget->resize(1100, 700);
}

// Depth-first search, so the tests need not know where in the saved file a key sits. A key of the
// object itself wins over the same key deeper down. Without a match the result is Undefined, whose
// toArray() is empty, so a missing list shows up as size 0 in the checks.
QJsonValue find_key(const QJsonValue& v, const QString& key)
{
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        // Tested with contains, so a key stored with a null value counts as found and ends the
        // search.
        if (o.contains(key))
            return o.value(key);
        for (auto it = o.begin(); it != o.end(); ++it)
            if (QJsonValue r = find_key(it.value(), key); !r.isUndefined())
                return r;
    } else if (v.isArray()) {
        for (const QJsonValue& x : v.toArray())
            if (QJsonValue r = find_key(x, key); !r.isUndefined())
                return r;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// The search goes by parentage, not visibility, so it also finds the dialog while it is hidden for
// a canvas pick. Gives null when the window has no such dialog.
TinBuildScopeDialog* scope_dialog(MainWindow& w) { return w.findChild<TinBuildScopeDialog*>(); }

// East comes first here, as in to_screen_coords. The scene state is built anew on each call, so
// the result follows an earlier fit_to_content; toPoint rounds to a whole pixel.
QPoint screen_of(MainWindow& w, double east, double north)
{
    const SceneState s = w.drawing_widget->_build_scene_state();
    return s.to_screen_coords(east, north).toPoint();
}

// Three 20 x 20 m boundaries side by side over a 13 x 3 grid of points (10 m apart).
std::vector<std::vector<PointPtr>> three_boundaries(MainWindow& w)
{
    // Looks up a point by column and row, so that the boundaries below hold the very objects
    // stored in the project and not copies with equal coordinates.
    std::map<std::pair<int, int>, PointPtr> at;
    std::vector<PointPtr> pts;
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 12; ++i) {
            // North is passed before east. For i = 5, j = 1 the point is "5_1" at north 5010, east
            // 1050, height 5 * 0.3 + 1 = 2.5.
            auto p = make_point(QStringLiteral("%1_%2").arg(i).arg(j), 5000 + j * 10, 1000 + i * 10, i * 0.3 + j);
            pts.push_back(p);
            at[{i, j}] = p;
        }
    w.project().points = pts;
    std::vector<std::vector<PointPtr>> bs;
    for (int k = 0; k < 3; ++k) {
        // The rings start at columns 0, 5 and 10 and are two columns wide: easts 1000 to 1020,
        // 1050 to 1070 and 1100 to 1120. Columns 3 and 4, and 8 and 9, belong to no ring, which
        // leaves 30 m gaps. A ring lists its eight rim points without repeating the first; the
        // point in its middle stays an inner point.
        const int i0 = k * 5;
        bs.push_back({at[{i0, 0}], at[{i0 + 1, 0}], at[{i0 + 2, 0}], at[{i0 + 2, 1}], at[{i0 + 2, 2}], at[{i0 + 1, 2}],
                      at[{i0, 2}], at[{i0, 1}]});
    }
    // Boundaries are set before the fit, and callers take click positions from the view that the
    // fit leaves. Changing the view later is harmless as long as screen_of is called again.
    w.drawing_widget->project().completed_contours = bs;
    w.drawing_widget->fit_to_content();
    return bs;
}

} // namespace

// Follows one boundary from creation through build, save, undo and redo. The counts fit a 9 x 5
// grid: 2 * (8 + 4) = 24 rim points, and 8 * 4 cells of two triangles give 64.
TEST(SurfaceWindow, MainRoadBuildSaveUndoRedo)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    open_named_project(w, dir.path());
    ASSERT_TRUE(w._apply_point_load(surface_test::grid_9x5()));

    w.menu_surface_create_contour_auto();
    ASSERT_EQ(w.drawing_widget->project().completed_contours.size(), 1u);
    const auto* info = s->last(QStringLiteral("information"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->text, QStringLiteral("Построен контур по 24 крайним точкам"));

    ASSERT_NE(w.build_tin_action, nullptr);
    // The length of the recorded call list is kept so that the check after the trigger shows that
    // no message box was asked for, besides there being no scope dialog.
    const int dialogs_before = static_cast<int>(s->calls.size());
    w.build_tin_action->trigger();
    EXPECT_EQ(scope_dialog(w), nullptr); // one boundary: no scope question
    EXPECT_EQ(static_cast<int>(s->calls.size()), dialogs_before);
    EXPECT_EQ(w.statusBar->currentMessage(),
              QStringLiteral("TIN-поверхность построена. Треугольников: 64. Построено 1 независимых областей."));
    ASSERT_EQ(w.project().tin_triangles.size(), 64u);
    EXPECT_EQ(w.last_command_name, QStringLiteral("Построить/Перестроить TIN-поверхность"));
    EXPECT_TRUE(w.project().project_dirty);

    const project::SaveOutcome out = project::save_project(w);
    ASSERT_TRUE(out.written) << out.error.toStdString();
    QFile f(project::project_file_path(w.project()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    ASSERT_TRUE(doc.isObject());
    const QJsonValue root(doc.object());
    EXPECT_EQ(find_key(root, QStringLiteral("tin_triangles")).toArray().size(), 64);
    EXPECT_EQ(find_key(root, QStringLiteral("contour_lines")).toArray().size(), 33);
    const QJsonArray grid = find_key(root, QStringLiteral("grid_nodes")).toArray();
    ASSERT_EQ(grid.size(), 25);
    // Sets reduce the 25 nodes to their distinct coordinates: five easts and five norths, so the
    // nodes can only be the full 5 x 5 lattice if none repeats.
    std::set<double> es, ns;
    for (const QJsonValue& g : grid) {
        es.insert(g.toObject().value(QStringLiteral("east")).toDouble());
        ns.insert(g.toObject().value(QStringLiteral("north")).toDouble());
    }
    EXPECT_EQ(es, (std::set<double>{900, 1000, 1100, 1200, 1300}));
    EXPECT_EQ(ns, (std::set<double>{4900, 5000, 5100, 5200, 5300}));

    // A single undo has to take away triangles, contour lines and grid nodes together, and a
    // single redo has to bring all three back.
    w.undo_last_action();
    EXPECT_TRUE(w.project().tin_triangles.empty());
    EXPECT_TRUE(w.project().elevation_contours.empty());
    // The grid may be unset or set but empty after the undo; both count as no grid. After the redo
    // it must be set, which is asserted before it is dereferenced.
    EXPECT_TRUE(!w.project().grid_nodes || w.project().grid_nodes->empty());
    w.redo_last_action();
    EXPECT_EQ(w.project().tin_triangles.size(), 64u);
    EXPECT_EQ(w.project().elevation_contours.size(), 33u);
    ASSERT_TRUE(w.project().grid_nodes);
    EXPECT_EQ(w.project().grid_nodes->size(), 25u);
}

TEST(SurfaceWindow, ScopeDialogPickTwoOfThreeWithEsc)
{
    QTemporaryDir dir;
    MainWindow w;
    script(w);
    open_named_project(w, dir.path());
    three_boundaries(w);

    // Filled in by the timer callbacks while menu_surface_build_tin is still waiting, and checked
    // after it returns. They are captured by reference, so they have to outlive that call.
    std::vector<int> picked;
    bool shown_again = false, tooltip_ok = false, second_checked = false;
    // Queued before the build is started, because menu_surface_build_tin does not return until the
    // dialog is answered. The callback runs inside the event loop of that wait.
    QTimer::singleShot(0, &w, [&] {
        TinBuildScopeDialog* d = scope_dialog(w);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->isVisible());
        // Picking makes sense only for selected boundaries, so the button stays disabled until the
        // second choice is checked on the next line.
        EXPECT_FALSE(d->pick_button->isEnabled());
        d->radio_selected->setChecked(true);
        d->pick_button->click();
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(w.drawing_widget->tools().is(ToolId::tin_build_contour_pick));
        // The third boundary first, then the first: the answer is sorted.
        click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1105, 5010));
        // East 1005 lies in the first ring (1000 to 1020) and 1105 in the third (1100 to 1120),
        // hence positions 0 and 2.
        click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1005, 5010));
        EXPECT_EQ(w.drawing_widget->tools().get<TinBuildScopePickTool>().tin_build_contour_pick_selected, (std::set<int>{0, 2}));
        key(w.drawing_widget, Qt::Key_Escape);
        EXPECT_FALSE(w.drawing_widget->tools().is(ToolId::tin_build_contour_pick));
        // The pick result reaches the dialog on a later turn of the event loop, so looking at it
        // straight after Esc would be too early. The pointer d is captured by value because it is
        // a local of the outer callback, which has returned by the time this one runs.
        QTimer::singleShot(30, &w, [&, d] {
            shown_again = d->isVisible();
            second_checked = d->radio_selected->isChecked();
            picked = d->_picked_indices;
            tooltip_ok = d->pick_button->toolTip().endsWith(QStringLiteral("выбрано: 2"));
            // Accepting here is what ends the wait in menu_surface_build_tin; without it the test
            // would hang.
            d->_on_ok();
        });
    });
    const bool built = w.menu_surface_build_tin();
    EXPECT_EQ(picked, (std::vector<int>{0, 2}));
    EXPECT_TRUE(shown_again);
    EXPECT_TRUE(second_checked);
    EXPECT_TRUE(tooltip_ok);
    ASSERT_TRUE(built);
    // The status text numbers boundaries from 1, so positions 0 and 2 read as 1 and 3.
    EXPECT_TRUE(w.statusBar->currentMessage().startsWith(QStringLiteral("TIN обновлён локально (контуры 1, 3).")))
        << w.statusBar->currentMessage().toStdString();
    // No triangle in the middle boundary.
    for (const TinTriangle& t : w.project().tin_triangles.vec())
        for (int k = 0; k < 3; ++k)
            EXPECT_FALSE(t[k]->east > 1050 && t[k]->east < 1070);
}

TEST(SurfaceWindow, PickFinishFromTheMenuAndUndoOfAToggle)
{
    QTemporaryDir dir;
    MainWindow w;
    script(w);
    open_named_project(w, dir.path());
    three_boundaries(w);
    std::vector<int> got;
    // Starts as true so that the false expected below can only come from the hook having found the
    // menu entry.
    bool undo_enabled_at_start = true;
    // Starts the pick without the dialog, with the middle boundary already selected. The callback
    // stores the final answer in got.
    enter_tin_build_contour_pick_mode(mode_canvas(*w.drawing_widget), {1}, [&](const std::vector<int>& r) { got = r; });
    boundary_tools_menu_hook = [&](QMenu* m) {
        for (QAction* a : m->actions())
            if (a->text() == QStringLiteral("Отменить последний выбор"))
                undo_enabled_at_start = a->isEnabled();
    };
    show_tin_build_contour_pick_context_menu(mode_canvas(*w.drawing_widget), QPoint(5, 5));
    // The selection handed in at the start is not a toggle, so there is nothing to undo yet.
    EXPECT_FALSE(undo_enabled_at_start);
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1005, 5010)); // {0, 1}
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1055, 5010)); // {0}
    EXPECT_EQ(w.drawing_widget->tools().get<TinBuildScopePickTool>().tin_build_contour_pick_selected, (std::set<int>{0}));
    // Takes back the last click alone: the middle boundary, removed by the second click, returns
    // and the first one stays selected.
    ASSERT_TRUE(undo_tin_build_contour_pick(mode_canvas(*w.drawing_widget)));
    EXPECT_EQ(w.drawing_widget->tools().get<TinBuildScopePickTool>().tin_build_contour_pick_selected, (std::set<int>{0, 1}));
    // A click away from every boundary only hints.
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1040, 4900));
    // East 1040 falls in the gap between two rings and north 4900 is 100 m below them all. The
    // selection must survive the miss, as the final answer {0, 1} confirms.
    EXPECT_EQ(w.statusBar->currentMessage(), QStringLiteral("Контур не найден. Щёлкните внутри нужного контура."));
    boundary_tools_menu_hook = [](QMenu* m) {
        for (QAction* a : m->actions())
            if (a->text() == QStringLiteral("Завершить"))
                a->trigger();
    };
    click(w.drawing_widget, Qt::RightButton, QPoint(5, 5));
    // The hook is a global, so it is cleared before the test ends; otherwise it would act on menus
    // opened by later tests.
    boundary_tools_menu_hook = nullptr;
    EXPECT_FALSE(w.drawing_widget->tools().is(ToolId::tin_build_contour_pick));
    EXPECT_TRUE(got.empty()); // handed over on the next turn of the event loop
    wait_ms(20);
    EXPECT_EQ(got, (std::vector<int>{0, 1}));
}

// Nobody presses OK or Cancel here: the build has to notice by itself that its pick mode was
// replaced, and give up.
TEST(SurfaceWindow, PickStoppedByAnotherModeCancelsTheBuild)
{
    QTemporaryDir dir;
    MainWindow w;
    script(w);
    open_named_project(w, dir.path());
    three_boundaries(w);
    QTimer::singleShot(0, &w, [&] {
        TinBuildScopeDialog* d = scope_dialog(w);
        ASSERT_NE(d, nullptr);
        d->radio_selected->setChecked(true);
        d->pick_button->click();
        // Another canvas mode takes over while the dialog is hidden.
        w.menu_surface_delete_contour();
    });
    // The window is the timer's context object, so the timer is dropped when the window is
    // destroyed first and the captured reference is not used after that.
    QTimer::singleShot(2000, &w, [&] {
        // Safety net: a wait that never ends would hang the test.
        if (TinBuildScopeDialog* d = scope_dialog(w))
            d->reject();
    });
    EXPECT_FALSE(w.menu_surface_build_tin());
    // Cancelling the build must leave the newly chosen mode running rather than reset the canvas.
    EXPECT_TRUE(w.drawing_widget->tools().is(ToolId::delete_contour));
    EXPECT_TRUE(w.project().tin_triangles.empty());
    EXPECT_EQ(w.statusBar->currentMessage(), QStringLiteral("Построение TIN отменено."));
}

TEST(SurfaceWindow, CaptureAndDeleteBoundariesOnTheCanvas)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    open_named_project(w, dir.path());
    ASSERT_TRUE(w._apply_point_load(surface_test::grid_9x5()));
    w.drawing_widget->fit_to_content();
    w.menu_surface_create_contour_manual();
    ASSERT_TRUE(w.drawing_widget->tools().is(ToolId::contour_selection));
    const std::pair<double, double> corners[] = {{1020, 5030}, {1180, 5030}, {1180, 5110}, {1020, 5110}};
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1020, 5030));
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1180, 5030));
    // A ring needs at least three points, so with two picked a click on the first one neither
    // closes the boundary nor adds a third entry.
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1020, 5030)); // two picks: ignored
    EXPECT_EQ(w.drawing_widget->tools().get<BoundaryCaptureTool>().selected_contour_points.size(), 2u);
    // Starts at 2 because the first two corners were clicked above.
    for (int k = 2; k < 4; ++k)
        click(w.drawing_widget, Qt::LeftButton, screen_of(w, corners[k].first, corners[k].second));
    EXPECT_EQ(w.statusBar->currentMessage(), QStringLiteral("Выбрано точек контура: 4"));
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1020, 5030)); // closes
    EXPECT_FALSE(w.drawing_widget->tools().is(ToolId::contour_selection));
    ASSERT_EQ(w.drawing_widget->project().completed_contours.size(), 1u);
    EXPECT_EQ(w.statusBar->currentMessage(), QStringLiteral("Контур завершен"));

    ASSERT_TRUE(w.menu_surface_build_tin());
    // The count is taken from the build itself and used again after the undo, so the test needs no
    // fixed number.
    const std::size_t tris = w.project().tin_triangles.size();
    ASSERT_GT(tris, 0u);

    w.menu_surface_delete_contour();
    ASSERT_TRUE(w.drawing_widget->tools().is(ToolId::delete_contour));
    // Halfway along the side from 1020 to 1180, but five pixels off it, so the hit test has to
    // accept a click near the line.
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1100, 5030) + QPoint(0, 5));
    ASSERT_EQ(w.drawing_widget->tools().get<DeleteBoundaryTool>().selected_contours_for_delete.size(), 1u);
    boundary_tools_menu_hook = [](QMenu* m) {
        for (QAction* a : m->actions())
            if (a->text() == QStringLiteral("Удалить выбранные контуры"))
                a->trigger();
    };
    click(w.drawing_widget, Qt::RightButton, QPoint(5, 5));
    boundary_tools_menu_hook = nullptr;
    EXPECT_FALSE(w.drawing_widget->tools().is(ToolId::delete_contour));
    // Removing the last boundary takes the TIN with it. The undo below must restore both in one
    // step, and the redo remove the triangles again.
    EXPECT_TRUE(w.drawing_widget->project().completed_contours.empty());
    EXPECT_TRUE(w.project().tin_triangles.empty());
    EXPECT_EQ(w.statusBar->currentMessage(), QStringLiteral("Удалено контуров: 1"));
    w.undo_last_action();
    EXPECT_EQ(w.drawing_widget->project().completed_contours.size(), 1u);
    EXPECT_EQ(w.project().tin_triangles.size(), tris);
    w.redo_last_action();
    EXPECT_TRUE(w.project().tin_triangles.empty());
    (void)s;
}

// With TESKAR_SHOW_BUILT_TIN_MS set (and a real display), the built TIN stays on the
// screen that long, for a look or a screen capture.
TEST(SurfaceWindow, ShowBuiltTinOnDemand)
{
    // Gives 0 when the variable is unset or is not a number, so an ordinary run skips the test.
    const int ms = qEnvironmentVariableIntValue("TESKAR_SHOW_BUILT_TIN_MS");
    if (ms <= 0)
        GTEST_SKIP() << "set TESKAR_SHOW_BUILT_TIN_MS to look at the built TIN";
    QTemporaryDir dir;
    MainWindow w;
    script(w);
    w.project().project_name = QStringLiteral("Участок");
    w.project().project_folder = dir.path();
    w.resize(1500, 950);
    w.show();
    ASSERT_TRUE(w._apply_point_load(surface_test::grid_9x5()));
    w.menu_surface_create_contour_auto();
    ASSERT_TRUE(w.menu_surface_build_tin());
    w.drawing_widget->fit_to_content();
    // The event loop keeps running during the wait, so the window is painted and reacts to input.
    wait_ms(ms);
}

TEST(SurfaceWindow, SavedBuildOpensAgain)
{
    QTemporaryDir dir;
    // Declared outside the block because it has to outlive the first window.
    QString path;
    {
        // The first window is destroyed at the end of this block, so what the second one shows
        // must have come from the saved file.
        MainWindow w;
        script(w);
        open_named_project(w, dir.path());
        ASSERT_TRUE(w._apply_point_load(surface_test::grid_9x5()));
        w.menu_surface_create_contour_auto();
        ASSERT_TRUE(w.menu_surface_build_tin());
        ASSERT_TRUE(project::save_project(w).written);
        path = project::project_file_path(w.project());
    }
    MainWindow w2;
    script(w2);
    ASSERT_TRUE(project::open_project_file(w2, path));
    EXPECT_EQ(w2.project().tin_triangles.size(), 64u);
    EXPECT_EQ(w2.project().elevation_contours.size(), 33u);
    ASSERT_EQ(w2.drawing_widget->project().completed_contours.size(), 1u);
    EXPECT_EQ(w2.drawing_widget->project().completed_contours[0].size(), 24u);
    // The boundary holds the survey points themselves again.
    for (const PointPtr& p : w2.drawing_widget->project().completed_contours[0])
        EXPECT_TRUE(std::any_of(w2.project().points.begin(), w2.project().points.end(), [&](const PointPtr& q) { return q == p; }));
}

TEST(SurfaceWindow, ScopeDialogAnswers)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    open_named_project(w, dir.path());
    three_boundaries(w);
    // Built directly with a count of 3 and opened with show() instead of exec(), so the test can
    // call its slots in turn without an event loop waiting.
    TinBuildScopeDialog d(&surface_host(w), 3);
    // The pick button shows the shipped select picture, drawn (not blank).
    ASSERT_FALSE(d.pick_button->icon().isNull());
    // Counts pixels that are not fully transparent. An icon can be non-null and still draw
    // nothing; for a 20 x 20 image the limit of 40 is a tenth of its 400 pixels.
    const QImage icon = d.pick_button->icon().pixmap(20, 20).toImage();
    int drawn = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            drawn += qAlpha(icon.pixel(x, y)) > 0 ? 1 : 0;
    EXPECT_GT(drawn, 40);
    // OK on the whole project, then No: the dialog stays open.
    s->box_answers.push_back(QMessageBox::No);
    d.show();
    d._on_ok();
    // QDialog::Rejected is also 0, so this line alone does not show that the dialog is still open;
    // the visibility check after it does.
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(s->last(QStringLiteral("question"))->default_button, QMessageBox::No);
    // Picked boundaries without a pick: the warning, still open.
    d.radio_selected->setChecked(true);
    d._on_ok();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(s->last(QStringLiteral("warning"))->title, QStringLiteral("Контуры не выбраны"));
    // An empty pick still checks the second choice; a pick of one gives its tooltip line.
    d._on_pick_finished({2, 2});
    // A repeated position is kept once: {2, 2} becomes {2}, and the tooltip uses its wording for a
    // single boundary.
    EXPECT_EQ(d._picked_indices, std::vector<int>{2});
    EXPECT_TRUE(d.pick_button->toolTip().endsWith(QStringLiteral("выбран 1 контур")));
    d._on_ok();
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    // The flag tells a selection (true) from the whole project (false), and the list holds
    // positions counted from 0. With false, as in the last check, the list still names all three
    // positions.
    EXPECT_EQ(d.get_result(), (std::pair<bool, std::vector<int>>{true, {2}}));
    // Yes on the whole project answers every position.
    TinBuildScopeDialog all(&surface_host(w), 3);
    s->box_answers.push_back(QMessageBox::Yes);
    all._on_ok();
    EXPECT_EQ(all.get_result(), (std::pair<bool, std::vector<int>>{false, {0, 1, 2}}));
}

TEST(SurfaceWindow, NestedBoundariesToggleTogetherInnerFirst)
{
    QTemporaryDir dir;
    MainWindow w;
    script(w);
    open_named_project(w, dir.path());
    auto bs = three_boundaries(w);
    // An inner ring inside the first boundary, added last (position 3).
    std::vector<PointPtr> inner;
    for (const PointPtr& p : w.project().points)
        if (p->east >= 1000 && p->east <= 1010 && p->north >= 5000 && p->north <= 5010)
            inner.push_back(p);
    // Asserted before the swap below, which indexes the third and fourth entries.
    ASSERT_EQ(inner.size(), 4u);
    // The points come row by row: (1000, 5000), (1010, 5000), (1000, 5010), (1010, 5010). Joined
    // in that order they would form a bow tie; swapping the last two makes a proper square.
    std::swap(inner[2], inner[3]); // ring order
    auto list = w.drawing_widget->project().completed_contours.vec();
    list.push_back(inner);
    w.drawing_widget->project().completed_contours = list;
    // The hit list is ordered from the inner ring outwards, {3, 0}, while the selection checked
    // below is a sorted set, {0, 3}. The status text follows the hit order and counts from 1,
    // giving "4, 1".
    EXPECT_EQ(find_contour_indices_at_screen(mode_canvas(*w.drawing_widget), screen_of(w, 1004, 5004)), (std::vector<int>{3, 0}));
    enter_tin_build_contour_pick_mode(mode_canvas(*w.drawing_widget), {}, [](const std::vector<int>&) {});
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1004, 5004));
    EXPECT_EQ(w.drawing_widget->tools().get<TinBuildScopePickTool>().tin_build_contour_pick_selected, (std::set<int>{0, 3}));
    EXPECT_EQ(w.statusBar->currentMessage(),
              QStringLiteral("Контуры 4, 1: выбраны. Всего выбрано: 2. ПКМ — меню, Enter — завершить."));
    // The same position again deselects both rings, so a click on nested boundaries switches them
    // as a group.
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1004, 5004));
    EXPECT_TRUE(w.drawing_widget->tools().get<TinBuildScopePickTool>().tin_build_contour_pick_selected.empty());
    EXPECT_EQ(w.statusBar->currentMessage(),
              QStringLiteral("Контуры 4, 1: сняты. Всего выбрано: 0. ПКМ — меню, Enter — завершить."));
    exit_tin_build_contour_pick_mode(mode_canvas(*w.drawing_widget), false);
}

TEST(ScopeText, WrapBreaksLongWordsWithAHyphen)
{
    QFont f;
    f.setPixelSize(12);
    const QFontMetrics fm(f);
    EXPECT_EQ(wrap_paragraph_hyphenated(QString(), fm, 100), QString());
    // With a width of 0 there is nothing to fit to, and the text comes back unchanged.
    EXPECT_EQ(wrap_paragraph_hyphenated(QStringLiteral("abc def"), fm, 0), QStringLiteral("abc def"));
    const QString word(60, QLatin1Char('m'));
    // Makes sure that the word really is too wide for one line in the font at hand; otherwise the
    // hyphen checks below would test nothing.
    ASSERT_GT(fm.horizontalAdvance(word), 300);
    const QString wrapped = wrap_paragraph_hyphenated(QStringLiteral("a ") + word, fm, 300);
    const QStringList lines = wrapped.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("a"));
    EXPECT_TRUE(lines[1].endsWith(QLatin1Char('-')));
    // Joining the pieces without their trailing hyphens must give back the word, which shows that
    // no letter was lost or doubled at a break.
    QString joined;
    for (const QString& l : lines.mid(1))
        joined += l.endsWith(QLatin1Char('-')) ? l.chopped(1) : l;
    EXPECT_EQ(joined, word);
    // The hyphen counts towards the width, so a broken piece has to leave room for it.
    for (const QString& l : lines)
        EXPECT_LE(fm.horizontalAdvance(l), 300) << l.toStdString();
    // Windows line ends become plain ones, and the empty line between the paragraphs is kept.
    EXPECT_EQ(wrap_paragraph_hyphenated(QStringLiteral("one\r\n\r\ntwo"), fm, 300), QStringLiteral("one\n\ntwo"));
}

TEST(SurfaceWindow, AnswerForBoundariesThatChangedMeanwhileIsDropped)
{
    QTemporaryDir dir;
    MainWindow w;
    script(w);
    open_named_project(w, dir.path());
    auto bs = three_boundaries(w);
    QTimer::singleShot(0, &w, [&] {
        TinBuildScopeDialog* d = scope_dialog(w);
        ASSERT_NE(d, nullptr);
        // The list is replaced while the dialog waits (as Open or an undo would do).
        w.drawing_widget->project().completed_contours = std::vector<std::vector<PointPtr>>{bs[2], bs[1], bs[0]};
        // Position 0 meant the first ring when the question was asked, but after the swap it names
        // the former third one. Building on it would use the wrong boundary, so the answer has to
        // be dropped.
        d->_on_pick_finished({0});
        d->_on_ok();
    });
    EXPECT_FALSE(w.menu_surface_build_tin());
    EXPECT_TRUE(w.project().tin_triangles.empty());
    EXPECT_EQ(w.statusBar->currentMessage(), QStringLiteral("Построение TIN отменено."));
}

TEST(SurfaceWindow, FileNewDuringThePickEndsTheWait)
{
    QTemporaryDir dir;
    MainWindow w;
    script(w);
    open_named_project(w, dir.path());
    three_boundaries(w);
    QTimer::singleShot(0, &w, [&] {
        TinBuildScopeDialog* d = scope_dialog(w);
        ASSERT_NE(d, nullptr);
        d->radio_selected->setChecked(true);
        d->pick_button->click();
        // The project is replaced while the dialog is hidden and the pick is still active, so
        // neither OK nor Esc will come to end the wait.
        project::new_project(w);
    });
    QTimer::singleShot(3000, &w, [&] {
        if (TinBuildScopeDialog* d = scope_dialog(w))
            d->reject(); // safety net only
    });
    EXPECT_FALSE(w.menu_surface_build_tin());
    EXPECT_FALSE(w.drawing_widget->tools().is(ToolId::tin_build_contour_pick));
    EXPECT_TRUE(w.project().tin_triangles.empty());
    EXPECT_EQ(w.statusBar->currentMessage(), QStringLiteral("Построение TIN отменено."));
    // The cancelled build must not leave an undo step in the new project.
    EXPECT_TRUE(w.project().undo_stack.empty());
}

TEST(SurfaceWindow, SecondBuildWhileTheScopeQuestionWaitsIsRefused)
{
    QTemporaryDir dir;
    MainWindow w;
    script(w);
    open_named_project(w, dir.path());
    three_boundaries(w);
    // Starts as true, so the false checked at the end proves that the inner call ran and was
    // refused.
    bool inner = true;
    int dialogs = 0;
    QTimer::singleShot(0, &w, [&] {
        // A re-entrant call, made from within the event loop in which the outer build waits for
        // its answer.
        inner = w.menu_surface_build_tin();
        // Hidden children are counted too, so a count of 1 shows that the refused call created no
        // second dialog.
        dialogs = static_cast<int>(w.findChildren<TinBuildScopeDialog*>().size());
        if (TinBuildScopeDialog* d = scope_dialog(w))
            d->reject();
    });
    EXPECT_FALSE(w.menu_surface_build_tin());
    EXPECT_FALSE(inner);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(w.project().tin_triangles.empty());
}

// Build TIN asked without its dialog (a script, a test) makes the points where break
// lines and outlines cross between their vertices, as the Surface menu's build does:
// the same TIN, the made points and split lines in its one undo step.
TEST(SurfaceWindow, BuildWithoutTheDialogMakesTheCrossingPointsAsTheMenusBuild)
{
    const QJsonObject lines_site = surface_sites::fixture("break_line.json").object();
    const QJsonObject two_lines = lines_site["crossing_cases"].toArray()[0].toObject();
    struct Case {
        const char* name;
        QJsonObject site;
        QJsonArray lines;
        int line_crossings;    // shapely's count, written with the fixture
        int outline_crossings; // the union's turns at (60, 20) and (40, 40)
    } cases[] = {
        {"break lines stored unsplit", lines_site, two_lines["lines"].toArray(), two_lines["crossings"].toInt(), 0},
        {"outlines crossing between points",
         surface_sites::fixture("several_boundaries.json").array()[4].toObject(), {}, 0, 2},
    };
    // Guards the first case: with no crossings in the fixture its checks would pass without
    // testing anything.
    ASSERT_GT(cases[0].line_crossings, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        MainWindow w;
        script(w);
        open_named_project(w, dir.path());
        Project& p = w.project();
        surface_sites::load(p, c.site);
        surface_sites::store_unsplit_lines(p, c.lines);
        // Copies taken before the build, to compare with after the undo. The copied list holds the
        // same point objects, so the later comparison is about identity and order, not just
        // coordinates.
        const std::vector<PointPtr> listed = p.points.vec();
        const std::vector<StructuralLineEntry> stored = p.structural_lines.vec();
        std::vector<int> all;
        for (int i = 0; i < static_cast<int>(p.completed_contours.size()); ++i)
            all.push_back(i);
        // The boundary positions are passed in, so the call returns without a question and needs
        // no timer to answer one.
        ASSERT_TRUE(w.menu_surface_build_tin(false, all, false));

        // Points made where break lines cross are told by "_x_" in their names. Points made where
        // outlines cross are counted through the total instead: the second case expects 0 of the
        // former and two more points overall.
        int at_lines = 0;
        for (const PointPtr& q : p.points)
            at_lines += q->name.contains(QStringLiteral("_x_")) ? 1 : 0;
        EXPECT_EQ(at_lines, c.line_crossings);
        EXPECT_EQ(p.points.size(), listed.size() + static_cast<std::size_t>(c.line_crossings + c.outline_crossings));
        EXPECT_EQ(surface_sites::segments_off_the_tin(p), 0);
        EXPECT_EQ(tin_coverage::outline_pieces_off_the_tin(p.tin_triangles.vec(), p.completed_contours.vec()), 0);
        EXPECT_TRUE(tin_coverage::covers_exactly(p.tin_triangles.vec(), p.completed_contours.vec(),
                                                 p.elevation_contours.vec(), p.contour_height.toDouble()));

        // The menu's build, on a workbench of the same data.
        PlainSurfaceHost menu;
        // Loaded afresh from the fixture, so that points and splits made by the first build cannot
        // leak into the comparison.
        surface_sites::load(menu.project_, c.site);
        surface_sites::store_unsplit_lines(menu.project_, c.lines);
        // The callback stands in for the dialog and answers at once with the whole project and all
        // positions.
        ASSERT_TRUE(build_tin_surface(menu, true, [&] { return std::optional<TinBuildScope>(TinBuildScope{false, all}); }));
        EXPECT_EQ(p.points.size(), menu.points_.size());
        EXPECT_TRUE(surface_sites::named_triangles(p.tin_triangles.vec()) ==
                    surface_sites::named_triangles(menu.tin_triangles_.vec()))
            << "triangles not in both TINs";

        // Made points, split lines and the TIN have to share one step; the single undo below is
        // expected to reverse all of it.
        ASSERT_EQ(p.undo_stack.size(), 1u);
        w.undo_last_action();
        EXPECT_TRUE(p.tin_triangles.empty());
        EXPECT_EQ(p.points.vec(), listed);
        // Asserted before the loop, which indexes both lists by the same i.
        ASSERT_EQ(p.structural_lines.size(), stored.size());
        // The undo also has to restore the generated part of each line. std::get throws if an
        // entry holds another alternative than StructuralLine, which would fail the test.
        for (std::size_t i = 0; i < stored.size(); ++i)
            EXPECT_EQ(std::get<StructuralLine>(p.structural_lines[i]).generated,
                      std::get<StructuralLine>(stored[i]).generated);
    }
}
