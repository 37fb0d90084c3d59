// Block fills of the vegetation families: the grid rule, the blocks and the rotations.
#include "areas/vegetation_fills.h"

#include <gtest/gtest.h>

namespace {

std::vector<QPointF> square(double x0, double y0, double side)
{
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

std::vector<QPointF> centres(const std::vector<FillBlockPlacement>& p, double x0 = 0, double y0 = 0)
{
    std::vector<QPointF> out;
    for (const FillBlockPlacement& f : p)
        out.emplace_back(f.east - x0, f.north - y0);
    return out;
}

} // namespace

TEST(VegetationFills, GridsOfTheFamilies)
{
    struct Case {
        VegetationBlockFamily family;
        const char* id;
        double side;
        double k;
        std::vector<QPointF> want; // relative to the square's south-west corner
    };
    using F = VegetationBlockFamily;
    const std::vector<Case> cases = {
        // Odd columns shifted half a step north; the east and north edges hold no centre.
        {F::garden, "vineyard", 16, 1.0, {{0, 0}, {0, 8}, {8, 4}, {8, 12}}},
        {F::garden, "berry_plantation", 12, 1.0, {{0, 0}, {0, 6}, {6, 0}, {6, 6}}},
        // 1:2000 doubles the steps.
        {F::garden, "vineyard", 32, 2.0, {{0, 0}, {0, 16}, {16, 8}, {16, 24}}},
        // 1:500 halves them: 6 x 12 herb grid becomes 3 x 6.
        {F::herb, "steppe_grass", 6, 0.5, {{0, 0}, {3, 3}}},
        {F::forest, "forest_regrowth_rare", 18, 1.0, {{0, 0}, {0, 9}, {9, 4.5}, {9, 13.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Seven-digit northings: the rule must not lose the grid there.
        const double x0 = 412000.0, y0 = 6172000.0;
        EXPECT_EQ(centres(vegetation_fill_placements(c.family, c.id, square(x0, y0, c.side), c.k), x0, y0), c.want);
    }
}

TEST(VegetationFills, BlocksRotationsAndEmptyFills)
{
    using F = VegetationBlockFamily;
    const auto sq = square(0, 0, 20);
    const auto bush = vegetation_fill_placements(F::shrub, "thorn_shrub_thicket", sq, 1.0);
    ASSERT_FALSE(bush.empty());
    EXPECT_EQ(bush[0].block_name, "396_2_Кустарники_колючие_заросли");
    EXPECT_EQ(bush[0].rotation_deg, std::optional<double>(-12.0));
    EXPECT_EQ(vegetation_fill_placements(F::shrub, "thorn_shrub_groups", sq, 1.0)[0].rotation_deg,
              std::optional<double>(0.0));
    const auto forest = vegetation_fill_placements(F::forest, "forest_crooked", sq, 1.0);
    ASSERT_FALSE(forest.empty());
    EXPECT_EQ(forest[0].block_name, "370_Криволесье");
    EXPECT_FALSE(forest[0].rotation_deg);
    EXPECT_TRUE(vegetation_fill_placements(F::forest, "windfall", sq, 1.0).empty());
    EXPECT_TRUE(vegetation_fill_placements(F::garden, "no_such", sq, 1.0).empty());
    EXPECT_TRUE(vegetation_fill_placements(F::garden, "vineyard", {}, 1.0).empty());
    // Smaller than a step: no centre but the corner, which the even-odd rule keeps.
    EXPECT_EQ(vegetation_fill_placements(F::garden, "vineyard", square(0, 0, 3), 1.0).size(), 1u);
}

TEST(VegetationFills, PickRadiusOfOnePlacement)
{
    using F = VegetationBlockFamily;
    struct Case {
        F family;
        const char* id;
        double k;
        double background;
        double metres;
    } cases[] = {
        {F::forest, "forest", 1.0, 1.0, 1.0},        {F::forest, "clearcut", 2.0, 1.0, 1.8},
        {F::forest, "forest_crooked", 1.0, 1.0, 0.4}, {F::forest, "windfall", 0.5, 1.0, 0.2},
        {F::shrub, "bush", 2.0, 1.0, 2.4},           {F::herb, "steppe_grass", 1.0, 2.0, 2.1},
        {F::garden, "vineyard", 1.0, 0.1, 0.4},      {F::aquatic, "algae", 2.0, 1.0, 2.1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(vegetation_placement_pick_radius_world(c.family, c.id, c.k, c.background), c.metres, 1e-12)
            << c.id;
}
