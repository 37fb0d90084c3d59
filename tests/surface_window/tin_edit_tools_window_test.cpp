// The TIN and point tools of the Surface and Points menus, driven through the real main
// window offscreen (boxes answered by the scripted service, menus by the test seam).
#include "app/main_window.h"
#include "surface/surface_tools.h"
#include "canvas/drawing_widget.h"
#include "surface/boundary_tools_gui.h"
#include "surface/edge_flip_tool_gui.h"
#include "surface/main_window_surface_host.h"
#include "surface/tin_edit_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

// Both events are sent synchronously, so a tool's direct reaction is finished when this returns.
// The press reports the button as held and the release reports none, as Qt does for a real click.
void click(QWidget* w, Qt::MouseButton b, const QPoint& pos)
{
    QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), b, b, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), b, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Takes east before north and rebuilds the view transform on each call, so it stays right after a
// new fit_to_content. The result is rounded to a whole pixel: a click lands near the given
// coordinates, not exactly on them, and checks on clicked positions need a tolerance.
QPoint screen_of(MainWindow& w, double east, double north)
{
    return w.drawing_widget->_build_scene_state().to_screen_coords(east, north).toPoint();
}

// An edge pick is not finished when the click returns. This pumps events until the busy flag
// clears or 5 seconds pass, then once more for whatever is still queued. A timeout raises no
// failure here; it shows up in the checks that follow.
void wait_for_pick(MainWindow& w)
{
    QElapsedTimer t;
    t.start();
    while (w.drawing_widget->_edge_pick.busy && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
}

// Sets the global menu hook to trigger the action whose text equals the item exactly; with no
// match nothing is triggered. The hook stays set, so one call answers each later menu until
// another call replaces it. The text is captured by value because the lambda outlives this
// function.
void answer_menu(const char* item)
{
    const QString text = QString::fromUtf8(item);
    boundary_tools_menu_hook = [text](QMenu* m) {
        for (QAction* a : m->actions())
            if (a->text() == text)
                a->trigger();
    };
}

// One window with a project in a temporary folder and a scripted dialog service. The folder is
// declared before the window, so it is destroyed after it and still exists while the window
// closes. The service belongs to the window; s only points at it for queueing answers and reading
// what was shown.
struct Window {
    QTemporaryDir dir;
    MainWindow w;
    ScriptedDialogService* s = nullptr;
    Window()
    {
        auto sp = std::make_unique<ScriptedDialogService>();
        s = sp.get();
        w.set_dialogs(std::move(sp));
        w.project().project_name = QStringLiteral("Участок");
        w.project().project_folder = dir.path();
        w.resize(1200, 800);
        // The drawing widget gets a fixed size because the clicks are worked out in its pixels.
        w.drawing_widget->resize(1100, 700);
    }
    // The hook is global and would otherwise answer menus in the next test.
    ~Window() { boundary_tools_menu_hook = nullptr; }
    // Returns the first point with this name in the project as it stands now, or null. Tests use
    // it after a load or a tool click to reach the project's own point objects.
    PointPtr at(const QString& name)
    {
        for (const PointPtr& p : w.project().points)
            if (p->name == name)
                return p;
        return nullptr;
    }
    // Square A(0,0) B(0,10) C(10,10) D(10,0) (+1000 east, +5000 north), diagonal A-C.
    void square(std::vector<PointPtr> extra = {})
    {
        // make_point takes north first, so B lies 10 m north of A and D lies 10 m east of it.
        std::vector<PointPtr> pts{make_point("A", 5000, 1000, 10), make_point("B", 5010, 1000, 12),
                                  make_point("C", 5010, 1010, 14), make_point("D", 5000, 1010, 11)};
        pts.insert(pts.end(), extra.begin(), extra.end());
        // The load has to come before the triangles, because at() finds the corners among the
        // project's points.
        ASSERT_TRUE(w._apply_point_load(pts));
        w.project().survey_scale = QStringLiteral("1000");
        w.project().contour_height = QStringLiteral("1");
        w.project().thick_contour_step = QStringLiteral("5");
        w.project().tin_triangles.assign({TinTriangle{{at("A"), at("B"), at("C")}}, TinTriangle{{at("A"), at("C"), at("D")}}});
        // Brings the points into view so that the clicks computed later fall on the widget.
        w.drawing_widget->fit_to_content();
    }
};

// Keeps the corner order, so comparing names also checks which corner comes first and which way
// the triangle turns.
std::vector<QString> names(const TinTriangle& t) { return {t[0]->name, t[1]->name, t[2]->name}; }

} // namespace

TEST(EdgeFlipWindow, FlipLocksTheNewDiagonalAndUndoRestoresAll)
{
    Window f;
    f.square();
    // The old diagonal is locked beforehand to show that the flip takes this lock away and undo
    // brings it back.
    f.w.project().locked_edges.insert({QStringLiteral("A"), QStringLiteral("C")});
    const auto contours_before = f.w.project().elevation_contours.vec();
    // Counted after square(), since loading the points has already left an entry of its own.
    const std::size_t undo_before = f.w.project().undo_stack.size();
    answer_menu("Изменить ребро");
    f.w.on_edit_edge_action_triggered();
    ASSERT_TRUE(f.w.drawing_widget->tools().is(ToolId::edit_edge));
    // East 1005, north 5005 is the middle of the diagonal from A (1000, 5000) to C (1010, 5010),
    // the one edge shared by both triangles.
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1005, 5005));
    wait_for_pick(f.w);
    ASSERT_EQ(f.w.project().tin_triangles.size(), 2u);
    // Both new triangles contain B and D, so the shared edge is now B-D.
    EXPECT_EQ(names(f.w.project().tin_triangles[0]), (std::vector<QString>{"B", "A", "D"}));
    EXPECT_EQ(names(f.w.project().tin_triangles[1]), (std::vector<QString>{"B", "D", "C"}));
    EXPECT_TRUE(f.w.project().locked_edges.count({QStringLiteral("B"), QStringLiteral("D")}));
    EXPECT_FALSE(f.w.project().locked_edges.count({QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_FALSE(f.w.drawing_widget->tools().is(ToolId::edit_edge));
    // The flip, its lock change and the redrawn contours have to form one entry, because a single
    // undo below must reverse all of them.
    ASSERT_EQ(f.w.project().undo_stack.size(), undo_before + 1);
    EXPECT_FALSE(f.w.project().elevation_contours.empty());

    f.w.undo_last_action();
    EXPECT_EQ(names(f.w.project().tin_triangles[0]), (std::vector<QString>{"A", "B", "C"}));
    EXPECT_EQ(names(f.w.project().tin_triangles[1]), (std::vector<QString>{"A", "C", "D"}));
    EXPECT_TRUE(f.w.project().locked_edges.count({QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_FALSE(f.w.project().locked_edges.count({QStringLiteral("B"), QStringLiteral("D")}));
    EXPECT_EQ(f.w.project().elevation_contours.size(), contours_before.size());
}

// Undo gives back the locks as they were: an edge that was never locked stays unlocked.
TEST(EdgeFlipWindow, UndoOfAFlipOnUnlockedEdgesLeavesNoLock)
{
    Window f;
    f.square();
    // The starting point matters here: with no lock on A-C, an undo that simply locked the old
    // diagonal again would leave one entry in the set.
    ASSERT_TRUE(f.w.project().locked_edges.empty());
    answer_menu("Изменить ребро");
    f.w.on_edit_edge_action_triggered();
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1005, 5005));
    wait_for_pick(f.w);
    ASSERT_EQ(f.w.project().locked_edges, (LockedEdgeSet{{QStringLiteral("B"), QStringLiteral("D")}}));
    f.w.undo_last_action();
    EXPECT_TRUE(f.w.project().locked_edges.empty());
    // Redo has to put back the lock as well as the triangles.
    f.w.redo_last_action();
    EXPECT_EQ(f.w.project().locked_edges, (LockedEdgeSet{{QStringLiteral("B"), QStringLiteral("D")}}));
}

// The redraw joins touching polylines over the whole list, so positions shift: contour
// styles must not stay on the old positions (found by the undo-history run: a style key
// naming no polyline after a flip); undo gives them back with the contours.
TEST(EdgeFlipWindow, FlipDropsContourKeysAndUndoRestoresThem)
{
    Window f;
    f.square();
    // square() assigns only triangles, so the contours are built here to give the style key a
    // polyline to name.
    ASSERT_TRUE(regenerate_contours_for_tin(surface_host(f.w)));
    ASSERT_FALSE(f.w.project().elevation_contours.empty());
    // The key holds two positions, both zero, and no identity of the line itself. That is why it
    // goes wrong as soon as the redraw reorders or joins polylines.
    const SceneObjectKey key{QStringLiteral("contour"), {qint64(0), qint64(0)}};
    DataMap red;
    red.set(QStringLiteral("color"), DataValue(QStringLiteral("#ff0000")));
    // Held by reference so that the checks after the flip, the undo and the redo all read the
    // project's current styles.
    auto& overrides = f.w.drawing_widget->project().scene_object_style_overrides;
    overrides.set(key, red);
    answer_menu("Изменить ребро");
    f.w.on_edit_edge_action_triggered();
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1005, 5005));
    wait_for_pick(f.w);
    ASSERT_EQ(names(f.w.project().tin_triangles[0]), (std::vector<QString>{"B", "A", "D"}));
    EXPECT_FALSE(overrides.contains(key));
    f.w.undo_last_action();
    EXPECT_TRUE(overrides.contains(key));
    f.w.redo_last_action();
    EXPECT_FALSE(overrides.contains(key));
}

// The joining tolerance follows the size of the surface, not of the survey: with a stray
// point at (0, 0) (5 km off the site) it grew to 0.6 m and joined contour ends 0.5 m apart
// (on real sites hundreds of metres, leaving contour lines across the terrain off their
// level).
TEST(EdgeFlipWindow, StrayPointDoesNotWidenTheJoiningOfContourEnds)
{
    Window f;
    // S is loaded as a survey point but belongs to no triangle, so it widens the extent of the
    // points and not that of the surface.
    f.square({make_point("S", 0, 0, 0)});
    ASSERT_TRUE(regenerate_contours_for_tin(surface_host(f.w)));
    EXPECT_DOUBLE_EQ(_join_tol(surface_host(f.w)), 0.015);
    auto contours = f.w.project().elevation_contours.vec();
    // The two lines end at north 6010 and 6010.5. A gap of 0.5 m is far above the tolerance of
    // 0.015 and below the 0.6 that the stray point would give, so only the wrong tolerance would
    // join them. Level 50 lies outside the surface's heights of 10 to 14.
    contours.push_back({50.0, {Polyline2D{{2000, 6000}, {2000, 6010}}, Polyline2D{{2000, 6010.5}, {2000, 6020}}}});
    f.w.project().elevation_contours.assign(contours);
    answer_menu("Изменить ребро");
    f.w.on_edit_edge_action_triggered();
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1005, 5005));
    wait_for_pick(f.w);
    ASSERT_EQ(names(f.w.project().tin_triangles[0]), (std::vector<QString>{"B", "A", "D"}));
    // Looked up by elevation, since the redraw rebuilds the list and the level's position in it is
    // not fixed.
    const auto level = std::find_if(f.w.project().elevation_contours.begin(), f.w.project().elevation_contours.end(),
                                    [](const ElevationContour& c) { return c.elevation == 50.0; });
    ASSERT_NE(level, f.w.project().elevation_contours.end());
    EXPECT_EQ(level->polylines.size(), 2u);
}

TEST(EdgeFlipWindow, RefusalsAndMisses)
{
    // Each case changes either the place of the click or the shape of the quadrilateral, and names
    // the status text it must lead to.
    struct Case {
        const char* name;
        double e, n;  // click
        bool concave; // move B so that A, B, C, D is not convex
        const char* message;
    };
    const Case cases[] = {
        {"far from every edge", 1100, 5100, false, "Ребро не найдено. Кликните ближе к внутренней грани двух треугольников."},
        {"non-convex", 1005, 5005, true, "Четырёхугольник невыпуклый — изменить ребро нельзя."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, so a moved B does not carry over to the next one.
        Window f;
        f.square();
        if (c.concave) {
            // B on the line A-C: a zero orientation refuses.
            f.at("B")->east = 1002;
            // B is moved in place after the triangles were made from the same point objects, so
            // they take the new shape. A (1000, 5000), B (1002, 5002) and C (1010, 5010) are then
            // in one line.
            f.at("B")->north = 5002;
        }
        answer_menu("Изменить ребро");
        f.w.on_edit_edge_action_triggered();
        click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, c.e, c.n));
        wait_for_pick(f.w);
        EXPECT_EQ(f.w.statusBar->currentMessage(), QString::fromUtf8(c.message));
        // After a miss or a refused shape the tool stays on, so the user can click another edge
        // without going back to the menu.
        EXPECT_TRUE(f.w.drawing_widget->tools().is(ToolId::edit_edge));
        EXPECT_EQ(names(f.w.project().tin_triangles[0]), (std::vector<QString>{"A", "B", "C"}));
    }
}

TEST(EdgeFlipWindow, TinWithCrossingRefusesAndKeepsTheTextAfterTheModeEnds)
{
    Window f;
    // Seen as (east, north), E is (1020, 5000), F (1030, 5010), G (1020, 5010) and H (1030, 5000).
    // The edges E-F and G-H of the two added triangles therefore cross at (1025, 5005).
    f.square({make_point("E", 5000, 1020, 10), make_point("F", 5010, 1030, 11), make_point("G", 5010, 1020, 12),
              make_point("H", 5000, 1030, 13)});
    auto tris = f.w.project().tin_triangles.vec();
    tris.push_back(TinTriangle{{f.at("E"), f.at("F"), f.at("G")}});
    tris.push_back(TinTriangle{{f.at("G"), f.at("H"), f.at("E")}});
    f.w.project().tin_triangles.assign(tris);
    f.w.drawing_widget->fit_to_content();
    const std::size_t undo_before = f.w.project().undo_stack.size();
    answer_menu("Изменить ребро");
    f.w.on_edit_edge_action_triggered();
    // The clicked diagonal A-C is sound in itself and lies away from the crossing, so the refusal
    // shows that a flip also depends on the rest of the TIN.
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1005, 5005));
    wait_for_pick(f.w);
    // Unlike a miss, this refusal ends the mode. The message has to be shown so that leaving the
    // mode does not wipe it.
    EXPECT_FALSE(f.w.drawing_widget->tools().is(ToolId::edit_edge));
    EXPECT_EQ(f.w.statusBar->currentMessage(), QStringLiteral("Изменение ребра отклонено: пересечение рёбер TIN."));
    EXPECT_EQ(f.w.project().undo_stack.size(), undo_before);
    EXPECT_EQ(names(f.w.project().tin_triangles[0]), (std::vector<QString>{"A", "B", "C"}));
    EXPECT_TRUE(f.w.project().locked_edges.empty());
}

TEST(EdgeFlip, LockedPairsSortNamesAsText)
{
    // Compared as text, "10" comes before "9" because "1" sorts before "9"; compared as numbers
    // the pair would be the other way round. A fixed order gives an edge one key whichever end is
    // named first.
    EXPECT_EQ(edge_lock_of(make_point("9", 0, 0, 0), make_point("10", 1, 1, 0)),
              (LockedEdge{QStringLiteral("10"), QStringLiteral("9")}));
}

TEST(EdgeFlip, JoinTouchingPolylinesTable)
{
    using P = Polyline2D;
    // The expected lists fix the direction and order of the result as well as the joins. The first
    // four cases cover the ways two ends can meet, and each must give the line from (5, 0) to (5,
    // 10), reversing a piece where needed.
    struct Case {
        const char* name;
        std::vector<P> in;
        std::vector<P> out;
    };
    // In the chain case the first line takes in the third, which moves its end to (2, 0), and only
    // then does the fourth touch it; the unrelated second line keeps its place after it. A ring's
    // own ends touch but it is left alone, and a line of one point is dropped.
    const Case cases[] = {
        {"end to start", {{{5, 0}, {5, 5}}, {{5, 5}, {5, 10}}}, {{{5, 0}, {5, 5}, {5, 10}}}},
        {"end to end", {{{5, 0}, {5, 5}}, {{5, 10}, {5, 5}}}, {{{5, 0}, {5, 5}, {5, 10}}}},
        {"start to end", {{{5, 5}, {5, 10}}, {{5, 0}, {5, 5}}}, {{{5, 0}, {5, 5}, {5, 10}}}},
        {"start to start", {{{5, 5}, {5, 10}}, {{5, 5}, {5, 0}}}, {{{5, 0}, {5, 5}, {5, 10}}}},
        {"chain through a later one", {{{0, 0}, {1, 0}}, {{9, 9}, {8, 8}}, {{1, 0}, {2, 0}}, {{2, 0}, {3, 0}}},
         {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{9, 9}, {8, 8}}}},
        {"ring alone stays", {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}},
        {"short dropped", {{{0, 0}}, {{3, 3}, {4, 4}}}, {{{3, 3}, {4, 4}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_join_touching_polylines(c.in, 0.02), c.out);
    }
}

#include "surface/point_tools_gui.h"

namespace {

// A plane H = (E - 1000) / 10 over 1000..1050 east, 5000..5100 north, named 1, 2, 3, 45.
void plane(Window& f)
{
    // The name 45 is the highest number here, so the next point created must be called 46.
    ASSERT_TRUE(f.w._apply_point_load({make_point("1", 5000, 1000, 0), make_point("2", 5100, 1000, 0),
                                       make_point("3", 5100, 1050, 5), make_point("45", 5000, 1050, 5)}));
    f.w.project().survey_scale = QStringLiteral("1000");
    f.w.project().contour_height = QStringLiteral("1");
    f.w.project().tin_triangles.assign({TinTriangle{{f.at("1"), f.at("2"), f.at("3")}}, TinTriangle{{f.at("1"), f.at("3"), f.at("45")}}});
    // The boundary runs through the same four corners as the TIN, which gives the delete tool a
    // contour to be clicked in.
    f.w.drawing_widget->project().completed_contours.assign({{f.at("1"), f.at("2"), f.at("3"), f.at("45")}});
    f.w.drawing_widget->fit_to_content();
}

} // namespace

TEST(PointToolsWindow, CreatePointTakesTheSurfaceHeightAndTheNextName)
{
    Window f;
    plane(f);
    f.w.menu_points_create_new();
    ASSERT_TRUE(f.w.drawing_widget->tools().is(ToolId::create_point));
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1025, 5040));
    const PointPtr p = f.at("46");
    ASSERT_TRUE(p);
    // Compared with the point's own east, not with 1025: the click is rounded to a pixel, so the
    // position may be off by up to a metre below while the height must still fit the plane
    // closely.
    EXPECT_NEAR(p->height, (p->east - 1000) / 10, 0.001);
    EXPECT_NEAR(p->east, 1025, 1.0);
    EXPECT_EQ(f.w.statusBar->currentMessage(),
              QStringLiteral("Создана точка 46: N=%1, E=%2, H=%3")
                  .arg(p->north, 0, 'f', 3).arg(p->east, 0, 'f', 3).arg(p->height, 0, 'f', 3));
    EXPECT_TRUE(f.w.drawing_widget->tools().is(ToolId::create_point));
    EXPECT_EQ(f.w.drawing_widget->tools().get<CreatePointTool>().create_points_session.size(), 1u);
    EXPECT_GT(f.w.project().tin_triangles.size(), 2u); // the upkeep split the triangle
    // The upkeep's entry is the newest: the menu's Undo leaves the point.
    answer_menu("Отменить");
    click(f.w.drawing_widget, Qt::RightButton, screen_of(f.w, 1025, 5040));
    EXPECT_TRUE(f.at("46"));
}

TEST(PointToolsWindow, CreateMenuUndoRemovesThePointOnlyWhenItIsTheNewestEntry)
{
    Window f;
    // Names without a number make the created point "1". With no TIN there is no upkeep entry on
    // top, so creating the point is the newest entry and the menu's Undo can remove it.
    ASSERT_TRUE(f.w._apply_point_load({make_point("x", 5000, 1000, 0), make_point("y", 5010, 1010, 0)}));
    f.w.drawing_widget->fit_to_content();
    f.w.menu_points_create_new();
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1005, 5005));
    ASSERT_EQ(f.w.project().points.size(), 3u);
    EXPECT_EQ(f.w.project().points.vec().back()->name, QStringLiteral("1"));
    EXPECT_EQ(f.w.project().points.vec().back()->height, 0.0); // no TIN
    answer_menu("Отменить");
    click(f.w.drawing_widget, Qt::RightButton, screen_of(f.w, 1005, 5005));
    EXPECT_EQ(f.w.project().points.size(), 2u);
    // Newest entry is the load now: Undo does nothing.
    click(f.w.drawing_widget, Qt::RightButton, screen_of(f.w, 1005, 5005));
    // The hook still picks Undo on this second right click. If it reached past the tool's own
    // entry it would take back the load, and the count would fall below 2.
    EXPECT_EQ(f.w.project().points.size(), 2u);
    answer_menu("Завершить");
    click(f.w.drawing_widget, Qt::RightButton, screen_of(f.w, 1005, 5005));
    EXPECT_FALSE(f.w.drawing_widget->tools().is(ToolId::create_point));
}

TEST(PointTools, UniqueNameTable)
{
    auto pts = [](std::initializer_list<const char*> names) {
        std::vector<PointPtr> v;
        for (const char* n : names)
            v.push_back(make_point(QString::fromUtf8(n), 0, 0, 0));
        return v;
    };
    // Only 5 and 12 count as numbers; "A7" and "x" are passed over, so the name is 12 + 1 = 13.
    EXPECT_EQ(generate_unique_point_name(pts({"5", "A7", "12", "x"})), QStringLiteral("13"));
    EXPECT_EQ(generate_unique_point_name({}), QStringLiteral("1"));
    EXPECT_EQ(generate_unique_point_name(pts({"x", "A7"})), QStringLiteral("1"));
    // " 7 " counts as 7 despite its spaces and is the highest, which gives 8.
    EXPECT_EQ(generate_unique_point_name(pts({" 7 ", "+3", "-20"})), QStringLiteral("8"));
}

TEST(PointToolsWindow, RectangleDrawnEitherWayFindsTheSamePointsEdgesIncluded)
{
    // a and b sit exactly on the two corners, c lies inside and d outside, so a count of 3 proves
    // that the edges are included.
    const std::vector<PointPtr> pts{make_point("a", 5000, 1000, 0), make_point("b", 5010, 1010, 0),
                                    make_point("c", 5005, 1005, 0), make_point("d", 5020, 1020, 0)};
    EXPECT_EQ(points_in_rectangle(pts, {5000, 1000}, {5010, 1010}),
              points_in_rectangle(pts, {5010, 1010}, {5000, 1000}));
    EXPECT_EQ(points_in_rectangle(pts, {5010, 1010}, {5000, 1000}).size(), 3u);

    Window f;
    ASSERT_TRUE(f.w._apply_point_load({make_point("a", 5000, 1000, 0), make_point("b", 5010, 1010, 0),
                                       make_point("c", 5005, 1005, 0), make_point("d", 5030, 1030, 0)}));
    f.w.drawing_widget->fit_to_content();
    // Queued before the clicks, because the question opens while the second click is still being
    // handled.
    f.s->box_answers.push_back(QMessageBox::Yes);
    f.w.menu_points_delete_in_contour();
    ASSERT_TRUE(f.w.drawing_widget->tools().is(ToolId::delete_rect));
    // Right to left, bottom to top.
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1012, 4998));
    // The corners (1012, 4998) and (998, 5012) leave 2 m around a, b and c, so pixel rounding
    // cannot push one out, and d at (1030, 5030) stays well outside.
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 998, 5012));
    EXPECT_EQ(f.s->last("question")->text, QStringLiteral("Удалить 3 выбранных точек?"));
    ASSERT_EQ(f.w.project().points.size(), 1u);
    EXPECT_EQ(f.w.project().points[0]->name, QStringLiteral("d"));
    EXPECT_FALSE(f.w.drawing_widget->tools().is(ToolId::delete_rect));
}

TEST(PointToolsWindow, DeletePicksAndEditHeight)
{
    Window f;
    ASSERT_TRUE(f.w._apply_point_load({make_point("a", 5000, 1000, 1), make_point("b", 5050, 1050, 2)}));
    f.w.drawing_widget->fit_to_content();
    f.w.menu_points_delete();
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1000, 5000));
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1000, 5000)); // repeat: no change
    // The same point clicked twice is held once, so it is also counted once in the message.
    EXPECT_EQ(f.w.drawing_widget->tools().get<DeletePointTool>().selected_points_for_delete.size(), 1u);
    EXPECT_EQ(f.w.statusBar->currentMessage(), QStringLiteral("Выбрано точек для удаления: 1"));
    answer_menu("Удалить выбранные точки");
    click(f.w.drawing_widget, Qt::RightButton, screen_of(f.w, 1000, 5000));
    ASSERT_EQ(f.w.project().points.size(), 1u);
    EXPECT_EQ(f.w.statusBar->currentMessage(), QStringLiteral("Удалено точек: 1"));
    EXPECT_FALSE(f.w.drawing_widget->tools().is(ToolId::delete_point));

    // The number is queued first, since the click on the point opens the input box and waits for
    // its answer.
    f.s->number_answers.push_back(7.25);
    f.w.menu_points_edit_height();
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1050, 5050));
    EXPECT_EQ(f.s->last("double")->text, QStringLiteral("Введите новую высоту для точки b (текущая: 2.000 м)"));
    // With a deleted, b is the one point left and therefore the first in the list.
    EXPECT_DOUBLE_EQ(f.w.project().points[0]->height, 7.25);
    EXPECT_FALSE(f.w.drawing_widget->tools().is(ToolId::edit_height));
    f.w.undo_last_action();
    EXPECT_DOUBLE_EQ(f.w.project().points[0]->height, 2.0);
}

TEST(DeleteTinWindow, OutsideInsideAndUndoBringsBackSmoothedContours)
{
    Window f;
    plane(f);
    f.w.menu_surface_delete_tin();
    ASSERT_TRUE(f.w.drawing_widget->tools().is(ToolId::delete_tin));
    // This lies outside the boundary of 1000 to 1050 east and 5000 to 5100 north. The miss ends
    // the mode, which is why the tool is started again from the menu below.
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1100, 5200));
    EXPECT_EQ(f.w.statusBar->currentMessage(), QStringLiteral("Точка не находится внутри контура поверхности"));
    EXPECT_FALSE(f.w.drawing_widget->tools().is(ToolId::delete_tin));

    // An edited contour (as after smoothing) comes back with the undo.
    ElevationContour edited{2.0, {{{1020, 5000}, {1021, 5050}, {1020, 5100}}}, false};
    f.w.project().elevation_contours.assign({edited});
    const std::size_t undo_before = f.w.project().undo_stack.size();
    f.w.menu_surface_delete_tin();
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1025, 5050));
    EXPECT_TRUE(f.w.project().tin_triangles.empty());
    EXPECT_TRUE(f.w.project().elevation_contours.empty());
    ASSERT_EQ(f.w.project().undo_stack.size(), undo_before + 1);
    EXPECT_EQ(f.w.project().undo_stack.back()->name(), QStringLiteral("Удалить TIN в контуре"));
    f.w.undo_last_action();
    EXPECT_EQ(f.w.project().tin_triangles.size(), 2u);
    ASSERT_EQ(f.w.project().elevation_contours.size(), 1u);
    // On this plane the contour for height 2 is the straight line at east 1020. The vertex at 1021
    // can therefore only come back from saved contours, not from drawing them again out of the
    // restored triangles.
    EXPECT_EQ(f.w.project().elevation_contours[0].polylines, edited.polylines);
}

TEST(DeleteTinWindow, BoundaryWithoutTrianglesStillRecordsOneEntry)
{
    Window f;
    plane(f);
    ASSERT_TRUE(f.w._apply_point_load({make_point("f1", 5200, 1200, 0), make_point("f2", 5300, 1200, 0),
                                       make_point("f3", 5300, 1300, 0)}));
    // Replaces the boundary around the TIN with one 200 m away that has no triangles in it.
    f.w.drawing_widget->project().completed_contours.assign({{f.at("f1"), f.at("f2"), f.at("f3")}});
    f.w.drawing_widget->fit_to_content();
    const std::size_t undo_before = f.w.project().undo_stack.size();
    f.w.menu_surface_delete_tin();
    // Inside the new boundary: there the north offset from 5200 has to exceed the east offset from
    // 1200, and 80 is more than 50.
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1250, 5280));
    EXPECT_EQ(f.w.project().undo_stack.size(), undo_before + 1);
    EXPECT_EQ(f.w.project().tin_triangles.size(), 2u);
}

#include "surface/contour_smoothing.h"

TEST(ContourSmoothingWindow, PicksRefusalsApplyAndOneUndo)
{
    Window f;
    plane(f);
    // With no contours the tool must refuse with a box and must not start.
    f.w.project().elevation_contours.assign({});
    f.w.menu_surface_smooth_contour_segment();
    EXPECT_EQ(f.s->last("information")->title, QStringLiteral("Нет горизонталей"));
    EXPECT_EQ(f.s->last("information")->text, QStringLiteral("Сначала постройте поверхность."));
    EXPECT_FALSE(f.w.drawing_widget->tools().is(ToolId::smooth_contour_segment));

    // Polylines are stored as east, north. This one follows the height 2 line at east 1020 except
    // for a kink to 1026 at north 5050, halfway between the two picks made below.
    const Polyline2D kinked{{1020, 5000}, {1020, 5040}, {1026, 5050}, {1020, 5060}, {1020, 5100}};
    f.w.project().elevation_contours.assign({ElevationContour{2.0, {kinked}, false}, ElevationContour{3.0, {{{1030, 5000}, {1030, 5100}}}, false}});
    const auto before = f.w.project().elevation_contours.vec();
    f.w.menu_surface_smooth_contour_segment();
    ASSERT_TRUE(f.w.drawing_widget->tools().is(ToolId::smooth_contour_segment));
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1020, 5020));
    ASSERT_EQ(f.w.drawing_widget->tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.size(), 1u);
    // This click hits the other contour, at east 1030. It is refused, but the first pick is kept
    // and the user need only repeat the second.
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1030, 5080));
    EXPECT_EQ(f.w.statusBar->currentMessage(), QStringLiteral("Точки должны быть на одной горизонтали!"));
    EXPECT_EQ(f.w.drawing_widget->tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.size(), 1u);
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1020, 5080));
    ASSERT_EQ(f.w.drawing_widget->tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.size(), 2u);
    const std::size_t undo_before = f.w.project().undo_stack.size();
    // The third click sets how far and to which side the arc bulges, and the edit is applied at
    // once.
    click(f.w.drawing_widget, Qt::LeftButton, screen_of(f.w, 1015, 5050));
    EXPECT_EQ(f.w.statusBar->currentMessage(), QStringLiteral("Участок горизонтали сглажен дугой."));
    ASSERT_EQ(f.w.project().undo_stack.size(), undo_before + 1);
    const Polyline2D& edited = f.w.project().elevation_contours[0].polylines[0];
    // The kink toward east 1026 is gone; the arc bulges west through about east 1015.
    double min_e = 1e9, max_e = -1e9;
    for (const QPointF& p : edited)
        if (p.y() > 5025 && p.y() < 5075) {
            // Only vertices between north 5025 and 5075 are measured. This keeps clear of the
            // picks at 5020 and 5080, where the arc meets the untouched line.
            min_e = std::min(min_e, p.x());
            max_e = std::max(max_e, p.x());
        }
    EXPECT_LT(max_e, 1020.5);
    EXPECT_NEAR(min_e, 1015, 0.5);
    EXPECT_TRUE(f.w.drawing_widget->tools().is(ToolId::smooth_contour_segment));
    // The picks are dropped but the tool stays on, ready for the next stretch.
    EXPECT_TRUE(f.w.drawing_widget->tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.empty());
    f.w.undo_last_action();
    EXPECT_EQ(f.w.project().elevation_contours[0].polylines, before[0].polylines);
    EXPECT_EQ(f.w.project().elevation_contours[1].polylines, before[1].polylines);
}

TEST(ContourSmoothing, ArcAndPlans)
{
    // The arc passes through its third point and ends exactly on the picks.
    const Polyline2D arc = smooth_seg_arc({0, 0}, {5, 5}, {10, 0});
    // The arguments are start, through point and end; a true arc has to come back as a run of
    // points, not just these three.
    ASSERT_GE(arc.size(), 9u);
    EXPECT_EQ(arc.front(), QPointF(0, 0));
    EXPECT_EQ(arc.back(), QPointF(10, 0));
    // (0, 0), (5, 5) and (10, 0) lie on the circle about (5, 0) with radius 5, so each point must
    // be 5 away from that centre.
    for (const QPointF& p : arc)
        EXPECT_NEAR(std::hypot(p.x() - 5, p.y()), 5, 1e-9);
    // Three points in one line define no circle, so they are returned as they are.
    EXPECT_EQ(smooth_seg_arc({0, 0}, {5, 0}, {10, 0}), (Polyline2D{{0, 0}, {5, 0}, {10, 0}}));

    // Smoothing that changes nothing, so the checks see only the planning. The unary plus at the
    // calls turns the lambda into a plain function pointer.
    auto identity = [](const Polyline2D& p, int) { return p; };
    // Two polylines meeting end to end: joined, stored at the end of the level.
    const std::vector<Polyline2D> level{{{0, 0}, {10, 0}}, {{50, 50}, {60, 50}}, {{10, 0}, {20, 0}}};
    SmoothSegmentPlan m = plan_smooth_segment(level, 0, {2, 0}, 2, {18, 0}, {10, 3}, +identity, 2);
    ASSERT_EQ(m.kind, SmoothSegmentPlan::merge);
    ASSERT_EQ(m.new_polylines.size(), 2u);
    EXPECT_EQ(m.new_polylines[0], level[1]);
    // The stretch between the vertices nearest the picks gives way to the arc.
    EXPECT_EQ(m.new_polylines[1].front(), QPointF(2, 0));
    // The vertices nearest the picks are (0, 0) and (20, 0), so the whole joined line gives way
    // and the result runs only from pick to pick.
    EXPECT_EQ(m.new_polylines[1].back(), QPointF(18, 0));
    // Keys naming the level's polylines by place follow them; the joined two lapse.
    EXPECT_EQ(m.moved_to, (std::vector<qint64>{-1, 0, -1}));
    // Not linked.
    EXPECT_EQ(plan_smooth_segment(level, 0, {2, 0}, 1, {55, 50}, {30, 30}, +identity, 2).kind,
              SmoothSegmentPlan::not_connected);
    // A small ring of the level inside the grown box, on the bulge's side, goes with the edit;
    // on the other side it stays.
    const std::vector<Polyline2D> with_ring{{{0, 0}, {5, 0}, {10, 0}, {15, 0}, {20, 0}},
                                            {{9, 0.5}, {11, 0.5}, {10, 1.2}, {9, 0.5}}};
    // The through point (10, 4) bulges to the side where the ring lies, at 0.5 to 1.2. Dropping
    // the ring changes the level's list, so the plan is a merge even though both picks are on one
    // polyline.
    SmoothSegmentPlan r = plan_smooth_segment(with_ring, 0, {5, 0}, 0, {15, 0}, {10, 4}, +identity, 2);
    ASSERT_EQ(r.kind, SmoothSegmentPlan::merge);
    EXPECT_EQ(r.new_polylines.size(), 1u);
    EXPECT_EQ(r.moved_to, (std::vector<qint64>{0, -1}));
    // With the bulge at -4 the ring is on the other side and stays, and the plan touches just the
    // picked polyline.
    EXPECT_EQ(plan_smooth_segment(with_ring, 0, {5, 0}, 0, {15, 0}, {10, -4}, +identity, 2).kind,
              SmoothSegmentPlan::single);
}

TEST(SurfaceMenuWindow, TenItemsStartTheirToolsWithTheirRepeatNamesAndIcons)
{
    struct Row {
        // A pointer to member lets the table be written before a window exists; each row is
        // applied to its own window below.
        QAction* MainWindow::*action;
        // Rows with ToolId::none start no tool mode, and the mode check is skipped for them.
        ToolId mode; // nullptr: a command or dialog
        const char* repeat;        // nullptr: no repeat entry
    };
    const Row rows[] = {
        {&MainWindow::create_structural_action, ToolId::struct_line, "Создать структурную линию"},
        {&MainWindow::delete_structural_action, ToolId::struct_line_delete, "Удалить структурную линию"},
        {&MainWindow::create_contour_manual_action, ToolId::contour_selection, "Создать контур вручную"},
        {&MainWindow::create_contour_auto_action, ToolId::none, "Создать контур поверхности автоматически"},
        {&MainWindow::delete_contour_action, ToolId::delete_contour, "Удалить контур"},
        {&MainWindow::build_tin_action, ToolId::none, "Построить/Перестроить TIN-поверхность"},
        {&MainWindow::delete_tin_action, ToolId::delete_tin, "Удалить TIN"},
        {&MainWindow::edit_edge_action, ToolId::edit_edge, "Изменить ребро"},
        {&MainWindow::smooth_contour_segment_action, ToolId::smooth_contour_segment,
         "Сгладить участок горизонтали"},
        {&MainWindow::surface_settings_action, ToolId::none, nullptr},
    };
    int k = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(++k);
        Window f;
        plane(f);
        f.w.project().elevation_contours.assign({ElevationContour{2.0, {{{1020, 5000}, {1020, 5100}}}, false}});
        // The line, the contour and the boundary from plane() give the delete and smoothing tools
        // something to work on.
        f.w.project().structural_lines.assign({StructuralLine{{f.at("1"), f.at("3")}, {}}});
        // A 25 m grid inside the boundary, so that Build TIN keeps its triangles.
        std::vector<PointPtr> grid;
        // The four corners are left out because points 1, 2, 3 and 45 are already there. Heights
        // of e / 10 keep the grid on the same plane.
        for (int e = 0; e <= 50; e += 25)
            for (int n = 0; n <= 100; n += 25)
                if ((e % 50 || n % 100) != 0)
                    grid.push_back(make_point(QStringLiteral("g%1_%2").arg(e).arg(n), 5000 + n, 1000 + e, e / 10.0));
        ASSERT_TRUE(f.w._apply_point_load(grid));
        // A marker that no command uses as its name: the settings row must leave it in place, and
        // the others must replace it.
        f.w.last_command_name = QStringLiteral("-");
        QAction* a = f.w.*r.action;
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->icon().isNull());
        // Queued beforehand because a command may ask while trigger() is running. The number of
        // answers used is not checked.
        for (int i = 0; i < 4; ++i)
            f.s->box_answers.push_back(QMessageBox::Yes);
        a->trigger();
        if (r.mode != ToolId::none)
            EXPECT_TRUE(f.w.drawing_widget->tools().is(r.mode));
        EXPECT_EQ(f.w.last_command_name, r.repeat ? QString::fromUtf8(r.repeat) : QStringLiteral("-"));
        // The fragment is the stem of the Russian for "unavailable", so it matches the word in its
        // different endings.
        EXPECT_FALSE(f.w.statusBar->currentMessage().contains(QStringLiteral("недоступ")));
    }
}

TEST(SurfaceMenuWindow, SettingsWorksWithoutAProjectAndMarksNothingChanged)
{
    MainWindow w;
    auto sp = std::make_unique<ScriptedDialogService>();
    sp->dialog_answers.push_back([](QDialog*) { return int(QDialog::Accepted); });
    // Read before the move, after which the window holds the service.
    ScriptedDialogService* s = sp.get();
    w.set_dialogs(std::move(sp));
    w.surface_settings_action->trigger();
    // An empty queue shows that the dialog really opened and used its answer; without this check
    // the test would also pass if the action did nothing.
    EXPECT_TRUE(s->dialog_answers.empty());
    EXPECT_FALSE(w.project().project_dirty);
}

TEST(SurfaceMenuWindow, CtrlEIsAWindowShortcutOutsideTheMenu)
{
    Window f;
    // The action has to be added to the window itself, not only to a menu, for its shortcut to
    // work independently of that menu.
    EXPECT_TRUE(f.w.actions().contains(f.w.edit_edge_action));
    EXPECT_EQ(f.w.edit_edge_action->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    EXPECT_EQ(f.w.edit_edge_action->shortcutContext(), Qt::WindowShortcut);
}
