// Hachures of relief signs on Open: every readable stroke form is kept, a stroke of
// another form is dropped alone and the sign and the list stand.
#include "project/project_document.h"

#include <gtest/gtest.h>

using namespace project;

TEST(ProjectReliefStrokes, LongListsAndMapsReadAndOtherFormsDropAlone)
{
    const char* doc = R"({"graphics": {"slope_symbols": [
        {"upper": [{"east": 0, "north": 10}, {"east": 20, "north": 10}],
         "lower": [{"east": 0, "north": 0}, {"east": 20, "north": 0}],
         "strokes": [[1, 2, 3, 4, 5], {"e1": 1, "n1": 2, "e2": 3}, "bad", [1, 2, 3], [1, "x", 3, 4],
                     [512301.5, 6104200.25, 512301.5, 6104195.0]]},
        {"upper": [], "lower": [], "strokes": [[9, 9, 9, 9]]}]}})";
    const ReadResult r = read_project_document(doc, "/data/p");
    ASSERT_EQ(r.model.relief[2].size(), 2u);
    const std::vector<ReliefStroke>& s = r.model.relief[2][0].strokes;
    ASSERT_EQ(s.size(), 3u);
    EXPECT_DOUBLE_EQ(s[0].e1, 1.0);
    EXPECT_DOUBLE_EQ(s[0].n2, 4.0);
    EXPECT_DOUBLE_EQ(s[1].e2, 3.0);
    EXPECT_DOUBLE_EQ(s[1].n2, 0.0);
    EXPECT_DOUBLE_EQ(s[2].n1, 6104200.25);
    ASSERT_EQ(r.model.relief[2][1].strokes.size(), 1u);
}
