#include "model/data_value.h"
#include "model/model_list.h"

#include <gtest/gtest.h>

TEST(ModelList, ReplacedListOfSameLengthGetsNewGeneration)
{
    ModelList<int> a{1, 2, 3};
    auto g = a.generation();
    a = std::vector<int>{4, 5, 6};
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
