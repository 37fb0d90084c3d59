/*
 * Small checks that replacing a list can be told from editing its items, that value kinds stay
 * distinct, that world coordinates land on the right pixel, and that a cache rebuilds only when it
 * must.
 */
#include "model/data_value.h"
#include "model/model_list.h"

#include <gtest/gtest.h>

TEST(ModelList, ReplacedListOfSameLengthGetsNewGeneration)
{
    ModelList<int> a{1, 2, 3};
    auto g = a.generation();
    a = std::vector<int>{4, 5, 6};
    // Both lists hold three items, so the size cannot reveal the replacement; only the generation
    // can.
    EXPECT_NE(a.generation(), g);
    EXPECT_EQ(a.size(), 3u);
    g = a.generation();
    a[0] = 9; // element edits keep the generation
    EXPECT_EQ(a.generation(), g);
}

TEST(DataValue, IntAndRealStayApartButPairIsNotList)
{
    DataValue i(1);
    DataValue r(1.0);
    EXPECT_TRUE(i.is_int());
    EXPECT_TRUE(r.is_real());
    DataValue p = DataValue::pair(1.0, 2.0);
    DataValue l(DataList{DataValue(1.0), DataValue(2.0)});
    EXPECT_TRUE(p.is_pair());
    EXPECT_NE(p, l);
}

#include "model/scene_state.h"

TEST(SceneState, DefaultsAndMapping)
{
    SceneState s;
    EXPECT_EQ(s.to_screen_coords(10, 20), QPointF(60, -70));
    s.valid = true;
    s.min_east = 100;
    s.min_north = 200;
    s.scale = 2;
    s.height = 600;
    // x = (110 - 100) * 2 + 50 = 70, and y = 600 - ((205 - 200) * 2 + 50) = 540, as screen y grows
    // downwards.
    EXPECT_EQ(s.to_screen_coords(110, 205), QPointF(70, 540));
    QPointF t = s.transform().map(QPointF(110, 205));
    EXPECT_NEAR(t.x(), 70, 1e-9);
    EXPECT_NEAR(t.y(), 540, 1e-9);
}

TEST(LayerCache, RebuildsOnlyOnNewHandle)
{
    LayerCache<int, std::vector<int>> c;
    int calls = 0;
    auto b = [&] { ++calls; return std::vector<int>{}; };
    c.update(1, b);
    c.update(1, b);
    EXPECT_EQ(calls, 1);
    c.invalidate();
    c.update(1, b);
    EXPECT_EQ(calls, 2);
}
