// The area fill cache: one slot per kind keyed on the list's generation and length and
// the survey-scale text; entries skip short contours; stored lists beat generated ones.
#include "areas/area_fill_cache.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

AreaSymbolRecord square_record(double x0, double y0, double side, int vertices = 4)
{
    AreaSymbolRecord r;
    const double xy[4][2] = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    for (int i = 0; i < vertices; ++i) {
        auto p = std::make_shared<Point>();
        p->east = xy[i][0];
        p->north = xy[i][1];
        r.contour.push_back(p);
    }
    return r;
}

} // namespace

TEST(AreaFillCache, SlotsFollowTheHandle)
{
    AreaFillCaches caches;
    ModelList<AreaSymbolRecord> garden{square_record(0, 0, 6, 2), square_record(0, 0, 12), square_record(100, 0, 12)};
    auto a = caches.get("garden", garden, "1000");
    ASSERT_EQ(a->areas.size(), 2u); // the 2-vertex record has no entry
    EXPECT_EQ(a->areas[0].source_index, 1);
    EXPECT_EQ(a->areas[1].source_index, 2);
    EXPECT_EQ(a->areas[0].fill.trees, (std::vector<QPointF>{{0, 0}, {0, 6}, {6, 0}, {6, 6}}));
    EXPECT_EQ(caches.get("garden", garden, "1000"), a);
    EXPECT_EQ(caches.builds(), 1u);
    // A new scale rebuilds with k = 0.5; a text that is no number counts as 1000.
    auto half = caches.get("garden", garden, "500");
    EXPECT_DOUBLE_EQ(half->areas[0].fill.tree_radius, 0.375);
    EXPECT_DOUBLE_EQ(caches.get("garden", garden, "x")->areas[0].fill.tree_radius, 0.75);
    // An undo that puts back a list of the same length is a new generation.
    garden = ModelList<AreaSymbolRecord>{square_record(0, 0, 12), square_record(0, 0, 12, 2), square_record(0, 0, 12)};
    EXPECT_EQ(caches.get("garden", garden, "x")->areas[1].source_index, 2);
    EXPECT_EQ(caches.builds(), 4u);
    // In-place edits keep the handle until the slots are dropped.
    garden[0].contour[1]->east = 24;
    EXPECT_EQ(caches.get("garden", garden, "x")->areas[0].fill.trees.size(), 4u);
    caches.invalidate_all();
    EXPECT_EQ(caches.get("garden", garden, "x")->areas[0].fill.trees.size(), 8u);
    // Gravel and boulder have slots; talus draws its stored circles.
    EXPECT_FALSE(caches.get("gravel", garden, "1000")->areas.empty());
    EXPECT_THROW(caches.get("talus", garden, "1000"), std::invalid_argument);
    EXPECT_TRUE(caches.get("bog", ModelList<AreaSymbolRecord>{}, "1000")->areas.empty());
}

TEST(AreaFillCache, StoredListsBeatGeneratedOnes)
{
    AreaFillCaches caches;
    ModelList<AreaSymbolRecord> grass{square_record(0, 0, 30), square_record(0, 0, 30)};
    grass[1].stored.strokes = std::vector<FillSegment>{}; // present and empty: no strokes
    auto p = caches.get("grass", grass, "1000");
    EXPECT_FALSE(p->areas[0].fill.strokes.empty());
    EXPECT_TRUE(p->areas[1].fill.strokes.empty());
    // Stored lists stay as they are at another scale; generated ones follow it.
    ModelList<AreaSymbolRecord> regrowth{square_record(0, 0, 12), square_record(0, 0, 12)};
    regrowth[1].stored.trees = std::vector<QPointF>{{3, 3}};
    regrowth[1].stored.tree_radius = 0.4;
    auto r = caches.get("forest_regrowth", regrowth, "500");
    EXPECT_EQ(r->areas[0].fill.trees.size(), 16u);
    EXPECT_EQ(r->areas[1].fill.trees, (std::vector<QPointF>{{3, 3}}));
    EXPECT_DOUBLE_EQ(r->areas[1].fill.tree_radius, 0.4);
    EXPECT_DOUBLE_EQ(r->areas[0].fill.tree_radius, 0.2);
    // A surface mark list of the record replaces the generated marks; the mesh never does.
    ModelList<AreaSymbolRecord> surf{square_record(0, 0, 20)};
    surf[0].symbol_id = "polygonal_surface";
    surf[0].stored.outline_marks = std::vector<SurfaceOutlineMark>{};
    auto s = caches.get("surface_dxf", surf, "1000");
    EXPECT_TRUE(s->areas[0].outline_marks.empty());
    EXPECT_EQ(s->areas[0].block_name, QString::fromUtf8("462_а_Поверхности_полигональные"));
    // An id without a row: the contour alone.
    surf[0].symbol_id = "none";
    surf[0].stored = AreaStoredFill{};
    caches.invalidate_all();
    s = caches.get("surface_dxf", surf, "1000");
    EXPECT_TRUE(s->areas[0].block_name.isEmpty() && s->areas[0].placements.empty());
    EXPECT_EQ(s->areas[0].contour.size(), 4u);
}

TEST(AreaFillCache, BlockKindsUseTheirFamilies)
{
    AreaFillCaches caches;
    ModelList<AreaSymbolRecord> bush{square_record(0, 0, 20)};
    auto b = caches.get("bush", bush, "1000");
    ASSERT_FALSE(b->areas[0].placements.empty());
    EXPECT_EQ(b->areas[0].placements[0].rotation_deg, std::optional<double>(-12.0));
    ModelList<AreaSymbolRecord> herb{square_record(0, 0, 6)};
    herb[0].symbol_id = "steppe_grass";
    EXPECT_EQ(caches.get("herb_dxf", herb, "1000")->areas[0].placements.size(), 1u);
    // Below 1:100 nothing is generated, only the outline.
    EXPECT_TRUE(caches.get("herb_dxf", herb, "50")->areas[0].placements.empty());
}
