// The locator and the window index of the local TIN updates made in the background after
// an Open (the boxes and centroids read in parallel runs, the cells on a worker), checked
// against a plain scan of the triangles, and against a list that changed meanwhile.
#include "surface/background_index.h"
#include "surface/parallel_tasks.h"
#include "surface/tin_locator.h"
#include "surface/tin_window_index.h"

#include "surface/surface_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace surface_test;

namespace {

constexpr double kE0 = 7400000.0, kN0 = 6172000.0;

// A 2 m grid of 161 x 161 points (51 200 triangles, enough for the parallel runs), with
// triangles no index can place: one over a point without coordinates, one without a
// corner, and a collinear one.
struct Site {
    std::vector<PointPtr> points;
    ModelList<TinTriangle> tin;

    Site()
    {
        const int n = 161;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                points.push_back(pt("p", kE0 + 2.0 * i, kN0 + 2.0 * j, 0.1 * i));
        auto at = [&](int i, int j) { return points[static_cast<std::size_t>(j * n + i)]; };
        std::vector<TinTriangle> t;
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i) {
                t.push_back(tri(at(i, j), at(i + 1, j), at(i, j + 1)));
                t.push_back(tri(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)));
            }
        const PointPtr lost = pt("lost", std::numeric_limits<double>::quiet_NaN(), kN0 + 10.0);
        t.insert(t.begin() + 20000, tri(at(3, 3), lost, at(4, 4)));
        t.insert(t.begin() + 30000, tri(at(5, 5), PointPtr{}, at(6, 6)));
        t.push_back(tri(at(0, 0), at(1, 1), at(2, 2)));
        tin.assign(std::move(t));
    }
};

bool finite_corners(const TinTriangle& t)
{
    for (int k = 0; k < 3; ++k)
        if (!t[k] || !std::isfinite(t[k]->east) || !std::isfinite(t[k]->north))
            return false;
    return true;
}

// The list positions of the triangles whose box meets the window, ascending.
std::vector<std::size_t> scanned_near(const ModelList<TinTriangle>& tin, const std::array<double, 4>& w)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < tin.size(); ++i) {
        const TinTriangle& t = tin[i];
        if (!finite_corners(t))
            continue;
        const double e0 = std::min({t[0]->east, t[1]->east, t[2]->east});
        const double e1 = std::max({t[0]->east, t[1]->east, t[2]->east});
        const double n0 = std::min({t[0]->north, t[1]->north, t[2]->north});
        const double n1 = std::max({t[0]->north, t[1]->north, t[2]->north});
        if (e0 <= w[2] && e1 >= w[0] && n0 <= w[3] && n1 >= w[1])
            out.push_back(i);
    }
    return out;
}

// The triangles whose centroid lies in the window, in list order.
std::vector<TinWindowIndex::Corners> scanned_window(const ModelList<TinTriangle>& tin, const std::array<double, 4>& w)
{
    std::vector<TinWindowIndex::Corners> out;
    for (const TinTriangle& t : tin) {
        if (!finite_corners(t))
            continue;
        const double e = (t[0]->east + t[1]->east + t[2]->east) / 3.0;
        const double n = (t[0]->north + t[1]->north + t[2]->north) / 3.0;
        if (e >= w[0] && e <= w[2] && n >= w[1] && n <= w[3])
            out.push_back({t[0].get(), t[1].get(), t[2].get()});
    }
    return out;
}

std::vector<std::size_t> located_near(const ModelList<TinTriangle>& tin, const std::array<double, 4>& w)
{
    std::vector<std::size_t> out;
    for (const TinLocator::Item& it : tin_locator().near(w[0], w[1], w[2], w[3])) {
        const std::size_t at = tin_locator().position_of(it.id);
        EXPECT_LT(at, tin.size());
        if (at < tin.size())
            EXPECT_EQ(it.p, (TinLocator::Corners{tin[at][0].get(), tin[at][1].get(), tin[at][2].get()}));
        out.push_back(at);
    }
    return out;
}

// Windows over the site: a vertex (as a deletion asks), a few cells, a corner of the
// site, a strip across it, and one beside it.
const std::vector<std::array<double, 4>> kWindows = {
    {kE0 + 100.0, kN0 + 60.0, kE0 + 100.0, kN0 + 60.0},
    {kE0 + 37.37, kN0 + 211.37, kE0 + 45.37, kN0 + 219.37},
    {kE0 - 5.0, kN0 - 5.0, kE0 + 7.37, kN0 + 5.37},
    {kE0 + 150.37, kN0 - 1.0, kE0 + 152.37, kN0 + 321.0},
    {kE0 + 400.0, kN0, kE0 + 410.0, kN0 + 10.0},
};

void expect_indexes_scan(const ModelList<TinTriangle>& tin)
{
    for (const auto& w : kWindows) {
        SCOPED_TRACE(::testing::Message() << "window at " << (w[0] - kE0) << ", " << (w[1] - kN0));
        EXPECT_EQ(located_near(tin, w), scanned_near(tin, w));
        EXPECT_EQ(tin_window_index().query(w[0], w[1], w[2], w[3]), scanned_window(tin, w));
    }
    EXPECT_DOUBLE_EQ(tin_window_index().extent(), 320.0);
    EXPECT_FALSE(tin_locator().all_placed());  // the triangle over the point without coordinates
}

} // namespace

TEST(TinIndexesPrepared, AnswerAsAScanOfTheTriangles)
{
    Site s;
    const std::uint64_t build_before = tin_locator().build_id();
    TinLocator::prepare(s.tin);
    TinWindowIndex::prepare(s.tin);
    ASSERT_TRUE(tin_locator().current_for(s.tin));
    EXPECT_GT(tin_locator().build_id(), build_before);
    expect_indexes_scan(s.tin);

    // The same answers from indexes made on use.
    tin_locator().invalidate();
    tin_window_index().invalidate();
    tin_locator().ensure(s.tin);
    tin_window_index().ensure(s.tin);
    expect_indexes_scan(s.tin);
}

TEST(TinIndexesPrepared, AListChangedMeanwhileIsIndexedAfresh)
{
    Site s;
    TinLocator::prepare(s.tin);
    TinWindowIndex::prepare(s.tin);
    // Before the worker's index is taken up, the list loses the first row of triangles.
    s.tin.erase(s.tin.begin(), s.tin.begin() + 320);
    EXPECT_FALSE(tin_locator().current_for(s.tin));
    tin_locator().ensure(s.tin);
    tin_window_index().ensure(s.tin);
    for (const auto& w : kWindows) {
        EXPECT_EQ(located_near(s.tin, w), scanned_near(s.tin, w));
        EXPECT_EQ(tin_window_index().query(w[0], w[1], w[2], w[3]), scanned_window(s.tin, w));
    }
}

TEST(TinIndexesPrepared, AnEmptyListKeepsNothingOfTheOneBefore)
{
    Site s;
    TinLocator::prepare(s.tin);
    ModelList<TinTriangle> none;
    TinLocator::prepare(none);
    TinWindowIndex::prepare(none);
    EXPECT_FALSE(tin_locator().current_for(s.tin));
    EXPECT_TRUE(tin_locator().near(kE0, kN0, kE0 + 10.0, kN0 + 10.0).empty());
    EXPECT_EQ(tin_window_index().extent(), 0.0);
}

namespace {

// The triangles of grid vertex (i, j) taken out and two triangles over its ring put in at
// the end, as a local deletion leaves the list.
struct HoleEdit {
    std::vector<int> positions;
    std::vector<TinTriangle> removed, added;
};

HoleEdit hole_at(const Site& s, int i, int j)
{
    const int n = 161;
    auto at = [&](int a, int b) { return s.points[static_cast<std::size_t>(b * n + a)]; };
    const Point* gone = at(i, j).get();
    HoleEdit e;
    for (std::size_t k = 0; k < s.tin.size(); ++k)
        if (s.tin[k][0].get() == gone || s.tin[k][1].get() == gone || s.tin[k][2].get() == gone) {
            e.positions.push_back(static_cast<int>(k));
            e.removed.push_back(s.tin[k]);
        }
    e.added = {tri(at(i - 1, j), at(i + 1, j), at(i, j + 1)), tri(at(i - 1, j), at(i, j - 1), at(i + 1, j))};
    return e;
}

void take_out(ModelList<TinTriangle>& tin, const HoleEdit& e)
{
    for (auto it = e.positions.rbegin(); it != e.positions.rend(); ++it)
        tin.erase(tin.begin() + *it);
    for (const TinTriangle& t : e.added)
        tin.push_back(t);
}

void put_back(ModelList<TinTriangle>& tin, const HoleEdit& e)
{
    tin.erase(tin.end() - static_cast<std::ptrdiff_t>(e.added.size()), tin.end());
    for (std::size_t k = 0; k < e.positions.size(); ++k)
        tin.insert(tin.begin() + e.positions[k], e.removed[k]);
}

// What the answers given before the indexes are ready say, against the scans.
void expect_answers_before_ready(const ModelList<TinTriangle>& tin)
{
    for (const auto& w : kWindows) {
        SCOPED_TRACE(::testing::Message() << "window at " << (w[0] - kE0) << ", " << (w[1] - kN0));
        std::vector<TinLocator::Found> found;
        ASSERT_TRUE(TinLocator::boxes_meeting_before_ready(tin, w[0], w[1], w[2], w[3], found));
        std::vector<std::size_t> at;
        for (const TinLocator::Found& f : found) {
            at.push_back(f.position);
            ASSERT_LT(f.position, tin.size());
            EXPECT_EQ(f.p, (TinLocator::Corners{tin[f.position][0].get(), tin[f.position][1].get(), tin[f.position][2].get()}));
        }
        EXPECT_EQ(at, scanned_near(tin, w));
        std::vector<TinWindowIndex::Corners> window;
        ASSERT_TRUE(TinWindowIndex::query_before_ready(tin, w[0], w[1], w[2], w[3], window));
        EXPECT_EQ(window, scanned_window(tin, w));
    }
}

} // namespace

// Edits made while both indexes are still in the making wait for neither: the answers the
// edits need come from what the prepare read, the edits are replayed on the indexes when
// they are taken up, and an edit's record then takes it back in place.
TEST(TinIndexesPrepared, EditsWhileTheyAreMadeAreReplayedOnThem)
{
    // Each step: "cut" takes the hole out, "back" puts it back (the undo of the last cut).
    const std::vector<std::vector<std::string>> cases = {{"cut"}, {"cut", "back"}, {"cut", "back", "cut"}, {}};
    for (const auto& steps : cases) {
        SCOPED_TRACE(::testing::Message() << steps.size() << " steps");
        Site s;
        const HoleEdit hole = hole_at(s, 70, 90);
        ASSERT_EQ(hole.positions.size(), 6u);
        std::promise<void> release;
        BackgroundIndex::hold() = release.get_future().share();
        TinLocator::prepare(s.tin);
        TinWindowIndex::prepare(s.tin);
        BackgroundIndex::hold() = {};
        ASSERT_TRUE(TinLocator::in_the_making());
        // The answers a deletion needs: no triangle without a box here, so none at all.
        EXPECT_FALSE(TinLocator::all_placed_before_ready(s.tin));
        expect_answers_before_ready(s.tin);

        TinLocator::Edit locator_record;
        TinWindowIndex::Edit window_record;
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const ListHandle before{s.tin.generation(), s.tin.size()};
            ASSERT_TRUE(TinLocator::deferring(s.tin));
            ASSERT_TRUE(TinWindowIndex::deferring(s.tin));
            if (steps[k] == "cut") {
                take_out(s.tin, hole);
                EXPECT_TRUE(TinLocator::defer_edit(s.tin, before, hole.positions, hole.added, &locator_record));
                EXPECT_TRUE(TinWindowIndex::defer_edit(s.tin, before, hole.removed, hole.added, &window_record));
                EXPECT_NE(locator_record.ticket, 0u);
                EXPECT_EQ(locator_record.build, 0u);
            } else {
                put_back(s.tin, hole);
                EXPECT_TRUE(TinLocator::defer_undo(s.tin, before, locator_record));
                EXPECT_TRUE(TinWindowIndex::defer_undo(s.tin, before, window_record));
            }
            expect_answers_before_ready(s.tin);
        }
        ASSERT_TRUE(TinLocator::in_the_making());
        release.set_value();

        // Taken up with the edits replayed: as indexes of the list as it is now.
        ASSERT_TRUE(tin_locator().current_for(s.tin));
        for (const auto& w : kWindows) {
            EXPECT_EQ(located_near(s.tin, w), scanned_near(s.tin, w));
            EXPECT_EQ(tin_window_index().query(w[0], w[1], w[2], w[3]), scanned_window(s.tin, w));
        }
        EXPECT_FALSE(TinLocator::deferring(s.tin));
        if (steps.empty() || steps.back() != "cut")
            continue;
        // The last cut's records take it back on the indexes in place.
        const ListHandle before{s.tin.generation(), s.tin.size()};
        put_back(s.tin, hole);
        tin_locator().undo_edit(s.tin, before, locator_record);
        tin_window_index().undo_edit(s.tin, before, window_record);
        EXPECT_TRUE(tin_locator().current_for(s.tin));
        for (const auto& w : kWindows) {
            EXPECT_EQ(located_near(s.tin, w), scanned_near(s.tin, w));
            EXPECT_EQ(tin_window_index().query(w[0], w[1], w[2], w[3]), scanned_window(s.tin, w));
        }
    }
}

namespace {

using Clock = std::chrono::steady_clock;

bool both_in_the_making(const ModelList<TinTriangle>& tin)
{
    return TinLocator::in_the_making() && TinWindowIndex::deferring(tin);
}

// Polls until neither index is in the making; false after `limit`.
bool both_made_within(const ModelList<TinTriangle>& tin, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (TinLocator::in_the_making() || TinWindowIndex::deferring(tin)) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

// While the interface holds background work (an edit and its frame), the indexes' workers
// stand still at their first checkpoint; they go on when the hold is lifted or runs out,
// and the interface never waits on the hold itself: taking an index up, or making one on
// its own thread, lifts or ignores it.
TEST(TinIndexesPrepared, HeldBuildsStandStillAndTheInterfaceNeverWaitsOnTheHold)
{
    enum class Then { lift, take_up, run_out, make_here };
    const struct {
        const char* name;
        Then then;
        std::chrono::milliseconds hold;
    } cases[] = {
        {"lifted", Then::lift, std::chrono::seconds(60)},
        {"taken up by the interface", Then::take_up, std::chrono::seconds(60)},
        {"run out", Then::run_out, std::chrono::milliseconds(400)},
        {"made on the interface thread", Then::make_here, std::chrono::seconds(60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Site s;
        const Clock::time_point held_at = Clock::now();
        BackgroundPause::hold(c.hold);
        TinLocator::prepare(s.tin);
        TinWindowIndex::prepare(s.tin);
        if (c.then != Then::run_out) {
            // Unheld, 51 200 triangles take a few milliseconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            EXPECT_TRUE(both_in_the_making(s.tin));
        }
        switch (c.then) {
        case Then::lift:
            BackgroundPause::lift();
            EXPECT_TRUE(both_made_within(s.tin, std::chrono::seconds(20)));
            break;
        case Then::run_out:
            EXPECT_TRUE(both_made_within(s.tin, std::chrono::seconds(20)));
            EXPECT_GE(Clock::now() - held_at, c.hold);
            break;
        case Then::take_up:
            tin_locator();
            tin_window_index();
            EXPECT_FALSE(BackgroundPause::held());
            break;
        case Then::make_here: {
            // The same builds on this thread pass their checkpoints.
            TinLocator here;
            here.ensure(s.tin);
            TinWindowIndex window;
            window.ensure(s.tin);
            EXPECT_TRUE(here.current_for(s.tin));
            EXPECT_EQ(window.query(kE0 + 37.37, kN0 + 211.37, kE0 + 45.37, kN0 + 219.37),
                      scanned_window(s.tin, kWindows[1]));
            EXPECT_TRUE(BackgroundPause::held());
            EXPECT_TRUE(both_in_the_making(s.tin));
            BackgroundPause::lift();
            break;
        }
        }
        EXPECT_LT(Clock::now() - held_at, std::chrono::seconds(30));
        ASSERT_TRUE(tin_locator().current_for(s.tin));
        expect_indexes_scan(s.tin);
        BackgroundPause::lift();
    }
}
