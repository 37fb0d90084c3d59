// Picking an area record at a click: inside first, then the nearest outline edge within
// the tolerance; and deleting the picked record through the executor.
#include "areas/area_commands.h"
#include "areas/area_pick.h"
#include "surface/surface_host.h"

#include <gtest/gtest.h>

namespace {

constexpr double E0 = 7412000.0, N0 = 6172000.0;

// 1 px = 1 m, y downward.
std::optional<QPointF> screen(const NorthEast& w) { return QPointF(w.east - E0, N0 - w.north); }

AreaSymbolRecord ring(std::vector<std::pair<double, double>> en)
{
    AreaSymbolRecord r;
    for (const auto& [e, n] : en) {
        auto p = std::make_shared<Point>();
        p->east = E0 + e;
        p->north = N0 + n;
        r.contour.push_back(p);
    }
    return r;
}

std::optional<std::size_t> pick(const std::vector<AreaSymbolRecord>& a, double x, double y, bool with_world,
                                std::size_t min_edge = 3)
{
    const std::optional<QPointF> world = with_world ? std::optional<QPointF>(QPointF(E0 + x, N0 - y)) : std::nullopt;
    return pick_area_by_contour(a, QPointF(x, y), world, screen, min_edge, 8.0);
}

} // namespace

TEST(PickAreaByContour, InsideThenNearestEdgeWithinTolerance)
{
    // Square (0,0)-(100,100) in plan, listed so that its closing edge is the west side.
    const std::vector<AreaSymbolRecord> a = {ring({{0, 0}, {100, 0}, {100, 100}, {0, 100}}),
                                             ring({{50, 0}, {150, 0}, {150, -100}})};
    struct Case {
        double x, y;
        bool world;
        std::optional<std::size_t> want;
    };
    const std::vector<Case> cases = {
        {60, -10, true, 0},           // inside both: the earlier record
        {-8.0, -50, true, 0},          // 8.0 px west of the closing edge
        {-8.5, -50, true, std::nullopt},
        {120, 5, true, 1},             // under the square: the second record's inside (north -5)
        {60, -5, false, 0},            // no world point: edges only; a tie goes to the earlier record
        {120, -3, false, 1},           // no world point: beside the square, on 1's edge side
        {300, 300, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pick(a, c.x, c.y, c.world), c.want) << c.x << "," << c.y;
}

TEST(PickAreaByContour, TwoVertexContoursOnlyByEdgeWhenAllowed)
{
    const std::vector<AreaSymbolRecord> a = {ring({{0, 0}, {100, 0}})};
    EXPECT_EQ(pick(a, 50, 3, true, 3), std::nullopt);
    EXPECT_EQ(pick(a, 50, 3, true, 2), std::optional<std::size_t>(0));
    EXPECT_EQ(pick(a, 50, 9, true, 2), std::nullopt);
    EXPECT_EQ(pick({}, 0, 0, true, 2), std::nullopt);
}

TEST(DeleteAreaByIndexWithUndo, ReportsWhatTheExecutorDid)
{
    struct Refusing : PlainSurfaceHost {
        bool refuse = false;
        bool execute_command(CommandPtr c) override
        {
            return refuse ? false : PlainSurfaceHost::execute_command(std::move(c));
        }
    } h;
    h.project_.bush_dxf_areas.assign({ring({{0, 0}, {10, 0}, {10, 10}})});
    EXPECT_FALSE(delete_area_by_index_with_undo(h, 1, "bush_dxf_areas"));
    EXPECT_FALSE(delete_area_by_index_with_undo(h, -1, "bush_dxf_areas"));
    h.refuse = true;
    EXPECT_FALSE(delete_area_by_index_with_undo(h, 0, "bush_dxf_areas"));
    h.refuse = false;
    EXPECT_TRUE(delete_area_by_index_with_undo(h, 0, "bush_dxf_areas"));
    EXPECT_TRUE(h.project_.bush_dxf_areas.empty());
    ASSERT_EQ(h.undo_stack.size(), 1u);
    EXPECT_EQ(h.undo_stack.back()->name(), "Удалить площадной знак");
}
