// The edge pick: the search cases run synchronously, and round trips on the worker thread
// alone and through the canvas.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "canvas/edge_pick_worker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace {

// Unit square of 10 m as two triangles, diagonal A-C; transform 10 px per metre, y kept.
const QPointF A(0, 0), B(10, 0), C(10, 10), D(0, 10), E(5, 5);
// Without a flip of y, screen pixels are simply metres times ten, so a click at (50, 50) is the
// point (5, 5).
QTransform ten() { return QTransform::fromScale(10, 10); }

// The order of the triangles matters: the expected tri1 and tri2 are indices into this list.
std::vector<EdgePickTriangle> square() { return {{A, B, C}, {A, C, D}}; }
// Four triangles around the centre E make four inner edges, the spokes, which lets a click be
// equally far from two of them.
std::vector<EdgePickTriangle> fan() { return {{A, B, E}, {B, C, E}, {C, D, E}, {D, A, E}}; }

EdgeCandidate cand(QPointF a, QPointF b, int t1, int t2, QPointF o1, QPointF o2)
{
    EdgeCandidate c;
    c.a = a;
    c.b = b;
    c.tri1 = t1;
    c.tri2 = t2;
    c.opp1 = o1;
    c.opp2 = o2;
    return c;
}

// Results from another thread arrive as queued events, so the wait has to process events rather
// than sleep. The condition is tested once more at the end, and on timeout the caller gets false
// instead of a hang.
bool wait_for(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST(EdgePickSearch, ClickOnTheDiagonalGivesItWithBothTrianglesAndOpposites)
{
    // The click lies on A-C, hence distance 0. B is the corner of triangle 0 off that edge and D
    // the one of triangle 1.
    const EdgePickResult r = pick_interior_edge(QPointF(50, 50), ten(), square(), 16, nullptr);
    ASSERT_TRUE(r.valid);
    EXPECT_DOUBLE_EQ(r.distance, 0.0);
    EXPECT_EQ(r.edge.a, A);
    EXPECT_EQ(r.edge.b, C);
    EXPECT_EQ(r.edge.tri1, 0);
    EXPECT_EQ(r.edge.tri2, 1);
    EXPECT_EQ(r.edge.opp1, B);
    EXPECT_EQ(r.edge.opp2, D);
}

TEST(EdgePickSearch, CasesOfTheSearch)
{
    // s is the x and y part of a unit vector along the diagonal. The click lies 12 px before A and
    // 10 px to the side, so hypot(12, 10) is about 15.6 and just within the tolerance of 16.
    const double s = std::sqrt(0.5);
    // 10 px beside the diagonal's line and 12 px beyond its end A: measured to A.
    const QPointF beyond(-12 * s + 10 * s, -12 * s - 10 * s);
    const std::vector<EdgeCandidate> diag{cand(A, C, 0, 1, B, D)};
    // For the click (50, 20) both A-E and E-B are 30 * s, about 21.2 px, away. Listing A-E first
    // here turns the choice round from the one the triangles give, which shows that order settles
    // a tie.
    const std::vector<EdgeCandidate> reversed{cand(A, E, 0, 3, B, D), cand(E, B, 0, 1, A, C)};
    struct Case {
        const char* what;
        QPointF click;
        std::vector<EdgePickTriangle> tris;
        double tol;
        const std::vector<EdgeCandidate>* candidates;
        bool valid;
        double distance;
        QPointF k0, k1;
    } cases[] = {
        {"boundary edge is never picked", {50, 0}, square(), 16, nullptr, false, 0, {}, {}},
        {"beyond the end: distance to the end point", beyond, square(), 16, &diag, true, std::hypot(12, 10), A, C},
        {"beyond the end without candidates", beyond, square(), 16, nullptr, true, std::hypot(12, 10), A, C},
        {"too far", {50, 80}, square(), 16, nullptr, false, 0, {}, {}},
        {"equal distance: first in the edge table", {50, 20}, fan(), 25, nullptr, true, 30 * s, E, B},
        {"equal distance: first candidate", {50, 20}, fan(), 25, &reversed, true, 30 * s, A, E},
        {"no triangles, no candidates", {50, 50}, {}, 16, nullptr, false, 0, {}, {}},
        {"an edge of three triangles is never picked", {50, 50}, {{A, B, C}, {A, C, D}, {C, A, QPointF(20, -5)}}, 16,
         nullptr, false, 0, {}, {}},
        {"negative zero meets zero", {50, 50}, {{A, B, C}, {QPointF(-0.0, 0), C, D}}, 16, nullptr, true, 0, A, C},
    };
    for (const Case& c : cases) {
        // Distances and tolerances are in pixels after the transform, not metres. The click (50,
        // 80) is 21.2 px from the diagonal and so fails at 16.
        const EdgePickResult r = pick_interior_edge(c.click, ten(), c.tris, c.tol, c.candidates);
        ASSERT_EQ(r.valid, c.valid) << c.what;
        if (!r.valid)
            continue;
        EXPECT_NEAR(r.distance, c.distance, 1e-9) << c.what;
        EXPECT_EQ(r.edge.a, c.k0) << c.what;
        EXPECT_EQ(r.edge.b, c.k1) << c.what;
    }
    // Both ends coincide, so the segment has no direction to project on; the distance is that to
    // the point, 5 for the offset (3, 4).
    EXPECT_DOUBLE_EQ(point_segment_distance(QPointF(3, 4), QPointF(0, 0), QPointF(0, 0)), 5.0);
}

TEST(EdgePickWorkerObject, ToleranceFloorAndEmptyCandidates)
{
    EdgePickWorker w(QPointF(1, 1), QTransform(), {}, 0.5, std::vector<EdgeCandidate>{});
    // A tolerance below one pixel is raised to 1. NaN, tested below, ends there too, though it
    // fails every ordered comparison.
    EXPECT_DOUBLE_EQ(w.tol, 1.0);
    // An empty candidate list is held as no list at all.
    EXPECT_FALSE(w.candidates.has_value());
    EdgePickWorker nan(QPointF(1, 1), QTransform(), {}, std::nan(""));
    EXPECT_DOUBLE_EQ(nan.tol, 1.0);
}

TEST(EdgePickWorkerObject, RoundTripOnItsThread)
{
    QThread thread;
    auto* worker = new EdgePickWorker(QPointF(50, 50), ten(), square(), 16);
    worker->moveToThread(&thread);
    std::optional<EdgePickResult> got;
    Qt::HANDLE emitted_on = nullptr;
    // The receiver lives on the test's thread, so the lambda is queued to it. Without such a
    // context object it would run on the worker's thread and write got while the wait reads it.
    QObject receiver;
    QObject::connect(&thread, &QThread::started, worker, &EdgePickWorker::run);
    QObject::connect(worker, &EdgePickWorker::finished, &receiver, [&](const EdgePickResult& r) {
        got = r;
        emitted_on = QThread::currentThreadId();
    });
    // The worker has no parent and belongs to the other thread, so it is deleted through that
    // thread's events and not by the test.
    QObject::connect(worker, &EdgePickWorker::finished, worker, &QObject::deleteLater);
    thread.start();
    ASSERT_TRUE(wait_for([&] { return got.has_value(); }));
    EXPECT_EQ(emitted_on, QThread::currentThreadId());  // delivered on the interface thread
    EXPECT_TRUE(got->valid);
    EXPECT_EQ(got->edge.opp2, D);
    // The thread object is local and must have stopped before it goes out of scope, because Qt
    // aborts when a running QThread is destroyed.
    thread.quit();
    EXPECT_TRUE(thread.wait(3000));
}

TEST(EdgePickCanvas, PickRunsOnAThreadAndASecondClickIsDropped)
{
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;
    ASSERT_NE(w, nullptr);
    w->resize(400, 400);
    auto pa = make_point("A", 0, 0, 0), pb = make_point("B", 0, 10, 0), pc = make_point("C", 10, 10, 0),
         pd = make_point("D", 10, 0, 0);
    mw.project().points = std::vector<PointPtr>{pa, pb, pc, pd};
    mw.project().tin_triangles = std::vector<TinTriangle>{TinTriangle{{pa, pb, pc}}, TinTriangle{{pa, pc, pd}}};
    const SceneState st = w->_build_scene_state();
    ASSERT_TRUE(st.valid);
    // (5, 5) is the middle of the shared edge pa-pc. Rounding to whole pixels may move the click
    // slightly off it, so no distance is compared below.
    const QPoint click = st.to_screen_coords(5, 5).toPoint();
    std::optional<EdgePickResult> got;
    int calls = 0;
    ASSERT_TRUE(w->_start_edge_pick(click, [&](const EdgePickResult& r) { got = r; ++calls; }, nullptr));
    EXPECT_TRUE(w->_edge_pick.busy);
    EXPECT_NE(w->_edge_pick.thread, nullptr);
    // The search for child threads at the end of the test relies on this parent.
    EXPECT_EQ(w->_edge_pick.thread->parent(), w);
    // A second click while the first runs changes nothing.
    EXPECT_FALSE(w->_start_edge_pick(click, [&](const EdgePickResult&) { ++calls; }, nullptr));
    // Waits for the result and for the end of the busy state, so the checks below don't depend on
    // which comes first.
    ASSERT_TRUE(wait_for([&] { return got.has_value() && !w->_edge_pick.busy; }));
    // Both callbacks add to calls, so 1 also proves that the refused click's callback was not run.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(got->valid);
    EXPECT_EQ(got->edge.a, QPointF(0, 0));
    EXPECT_EQ(got->edge.b, QPointF(10, 10));
    EXPECT_EQ(w->_edge_pick.thread, nullptr);
    EXPECT_EQ(w->_edge_pick.worker, nullptr);
    // The thread ends and goes away.
    EXPECT_TRUE(wait_for([&] { return w->findChildren<QThread*>().isEmpty(); }));
}

TEST(EdgePickCanvas, WindowStopStopsARunningPick)
{
    // Held by pointer so that the window can be destroyed in the middle of the test, with events
    // still processed afterwards.
    auto mw = std::make_unique<MainWindow>();
    DrawingWidget* w = mw->drawing_widget;
    w->resize(400, 400);
    auto pa = make_point("A", 0, 0, 0), pb = make_point("B", 0, 10, 0), pc = make_point("C", 10, 10, 0);
    mw->project().points = std::vector<PointPtr>{pa, pb, pc};
    mw->project().tin_triangles = std::vector<TinTriangle>{TinTriangle{{pa, pb, pc}}};
    bool called = false;
    ASSERT_TRUE(w->_start_edge_pick(QPoint(10, 10), [&](const EdgePickResult&) { called = true; }, nullptr));
    QThread* t = w->_edge_pick.thread;
    ASSERT_NE(t, nullptr);
    mw->_stop_worker_threads();
    // Any one of three states passes: not busy, no thread, or a thread that has ended. The order
    // keeps isRunning() from being called on a null thread.
    EXPECT_FALSE(w->_edge_pick.busy && w->_edge_pick.thread && w->_edge_pick.thread->isRunning());
    mw.reset();  // no crash from a late queued result
    QCoreApplication::processEvents();
    SUCCEED();
}
