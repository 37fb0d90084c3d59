// Style overrides of line signs as a project file gives them back.
#include "selection/scene_object_key.h"
#include "selection/scene_state_io.h"
#include "signs/line_sign_paint_gui.h"

#include <gtest/gtest.h>

namespace {

// Feeds hand-made override entries to scene_state_from_file and checks which style values survive
// for line signs and for another kind. The style helper builds the value maps; the surviving wall
// map then goes through line_sign_override_from, which turns it into a typed colour and width.
DataMap style(std::initializer_list<std::pair<const char*, DataValue>> entries)
{
    DataMap m;
    for (const auto& [k, v] : entries)
        m.set(QString::fromLatin1(k), v);
    return m;
}

} // namespace

TEST(LineSignOverrides, ValuesThatAreNoNumbersAreDroppedOnOpen)
{
    const std::vector<project::StyleOverrideEntry> file = {
        {DataList{DataValue("lines_fences"), DataValue(0)},
         style({{"color", DataValue("red")}, {"line_width_mm", DataValue("wide")}, {"font_size_m", DataValue(2.0)}}),
         false},
        {DataList{DataValue("lines_walls"), DataValue(1)},
         style({{"color", DataValue(DataList{DataValue(255), DataValue(0), DataValue(0)})},
                {"line_width_mm", DataValue(0.3)}}),
         false},
        {DataList{DataValue("lines_railways"), DataValue(2)},
         style({{"color", DataValue(DataList{DataValue(255), DataValue("x"), DataValue(0)})}}), false},
        {DataList{DataValue("forest"), DataValue(0)}, style({{"color", DataValue("red")}}), false},
    };
    const SceneStateRead read = scene_state_from_file(file, {}, {}, {});
    // All four entries stay, even the railway one whose map loses its only value. The assertion
    // also guards the fixed indexes below.
    ASSERT_EQ(read.overrides.size(), 4u);
    const DataMap& fence = read.overrides[0].second;
    EXPECT_FALSE(fence.contains(QStringLiteral("color")));
    EXPECT_FALSE(fence.contains(QStringLiteral("line_width_mm")));
    // Only the bad values go: the numeric font size next to them is kept.
    EXPECT_TRUE(fence.contains(QStringLiteral("font_size_m")));
    const std::optional<LineSignOverride> wall = line_sign_override_from(read.overrides[1].second);
    ASSERT_TRUE(wall);
    EXPECT_EQ(*wall->color, QColor(255, 0, 0));
    EXPECT_DOUBLE_EQ(*wall->line_width_mm, 0.3);
    // One component that is no number, the "x" between 255 and 0, drops the whole colour.
    EXPECT_FALSE(read.overrides[2].second.contains(QStringLiteral("color")));
    // Other kinds are read as they were written.
    EXPECT_TRUE(read.overrides[3].second.contains(QStringLiteral("color")));
}
