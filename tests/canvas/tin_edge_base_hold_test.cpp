// The TIN edge base made in the background after an Open stands still while the interface
// holds background work (an edit and its frame), and the interface never waits on that
// hold: a patch that needs the base lifts it, and a base made on the interface thread
// ignores it. The patched list is checked against the plain walk either way.
#include "canvas/tin_edge_patch.h"
#include "common/tin_reference_edges.h"
#include "surface/parallel_tasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A 181 x 181 grid at survey coordinates, two triangles a cell (64 800, enough for the
// build's parts on several threads).
struct Site {
    std::vector<PointPtr> pts;
    std::vector<TinTriangle> tris;
    Site()
    {
        const int side = 181;
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                pts.push_back(make_point("p", 6172000.0 + r * 2.9, 7400000.0 + c * 3.1 + 0.37 * ((r * 7 + c) % 3), 0.0));
        for (int r = 0; r + 1 < side; ++r)
            for (int c = 0; c + 1 < side; ++c) {
                const int a = r * side + c;
                tris.push_back(TinTriangle{{pts[a], pts[a + 1], pts[a + side + 1]}});
                tris.push_back(TinTriangle{{pts[a], pts[a + side + 1], pts[a + side]}});
            }
    }
};

bool ready(const std::future<void>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

void expect_edges(const TinEdgeList& list, const std::vector<TinEdge>& want)
{
    const std::vector<TinEdge> got = list.flat();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].a, want[i].a) << i;
        ASSERT_EQ(got[i].b, want[i].b) << i;
    }
}

} // namespace

TEST(TinEdgeBaseHold, MadeInTheBackgroundItStandsStillWhileHeldAndNeverHoldsTheInterface)
{
    enum class Then { lift, patch, run_out, made_here };
    const struct {
        const char* name;
        Then then;
        std::chrono::milliseconds hold;
    } cases[] = {
        {"lifted", Then::lift, std::chrono::seconds(60)},
        {"needed by a patch", Then::patch, std::chrono::seconds(60)},
        {"run out", Then::run_out, std::chrono::milliseconds(400)},
        {"made by the patch on this thread", Then::made_here, std::chrono::seconds(60)},
    };
    const Site s;
    // A vertex's cell turned to its other diagonal and a triangle taken out, without an
    // edit record: the patch reads the whole base.
    std::vector<TinTriangle> changed = s.tris;
    const TinTriangle a = changed[30000], b = changed[30001];
    changed.erase(changed.begin() + 30000, changed.begin() + 30002);
    changed.push_back(TinTriangle{{a.p[0], a.p[1], b.p[2]}});
    changed.push_back(TinTriangle{{a.p[1], b.p[2], a.p[2]}});
    changed.erase(changed.begin() + 11);
    const std::vector<TinEdge> want = reference_tin_edges(changed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TinEdgeBase base;
        TinEdgeList edges = build_tin_edge_list(s.tris, &base, true);
        const Clock::time_point held_at = Clock::now();
        BackgroundPause::hold(c.hold);
        if (c.then != Then::made_here) {
            base.start();
            ASSERT_TRUE(base.making.valid());
        }
        if (c.then != Then::run_out && c.then != Then::made_here) {
            // Unheld, the base of 64 800 triangles takes a few tens of milliseconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(ready(base.making));
        }
        if (c.then == Then::lift) {
            BackgroundPause::lift();
            EXPECT_EQ(base.making.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        } else if (c.then == Then::run_out) {
            EXPECT_EQ(base.making.wait_for(std::chrono::seconds(20)), std::future_status::ready);
            EXPECT_GE(Clock::now() - held_at, c.hold);
        }
        ASSERT_TRUE(patch_tin_edges(edges, base, changed, nullptr));
        EXPECT_LT(Clock::now() - held_at, std::chrono::seconds(30));
        // Made on this thread, the base passed its checkpoints without lifting the hold
        // (one that ran out stays unlifted too); a patch that waited for it lifted it.
        EXPECT_EQ(BackgroundPause::held(), c.then == Then::made_here || c.then == Then::run_out);
        expect_edges(edges, want);
        BackgroundPause::lift();
    }
}
