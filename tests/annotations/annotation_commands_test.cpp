// The annotation commands over a plain host: the very same objects come back on redo, at
// the end of the list, and an undo after another command took an element out removes
// only what is still there, yet marks the project changed.
#include "cogo/annotation_commands.h"

#include <gtest/gtest.h>

namespace {

struct Host : DrawElementHost {
    ModelList<DrawElementPtr> list;
    int dirty = 0, repaints = 0;
    ModelList<DrawElementPtr>& draw_elements() override { return list; }
    void set_project_dirty() override { ++dirty; }
    void repaint() override { ++repaints; }
};

DrawElementPtr element(const char* type) { return std::make_shared<DrawElement>(QString::fromUtf8(type), DataMap{}); }

} // namespace

TEST(AnnotationCommands, RedoAppendsTheSameObjectsAndUndoKeepsOthers)
{
    auto host = std::make_shared<Host>();
    const DrawElementPtr before = element("line");
    host->list.push_back(before);
    const DrawElementPtr n = element("text"), e = element("text");
    auto cmd = _CreateAnnotationCoordCross(host, n, e);
    EXPECT_EQ(cmd->name(), "Координаты крестов");
    EXPECT_EQ(cmd->className(), "_CreateAnnotationCoordCross");
    cmd->execute();
    ASSERT_EQ(host->list.size(), 3u);
    const DrawElementPtr later = element("circle");
    host->list.push_back(later);
    cmd->undo();
    ASSERT_EQ(host->list.size(), 2u);
    EXPECT_EQ(host->list[0], before);
    EXPECT_EQ(host->list[1], later);
    cmd->execute();
    ASSERT_EQ(host->list.size(), 4u);
    EXPECT_EQ(host->list[2], n);
    EXPECT_EQ(host->list[3], e);
    // Another command took the north text out: undo removes the east text only.
    host->list.erase(host->list.begin() + 2);
    const int dirty = host->dirty;
    cmd->undo();
    ASSERT_EQ(host->list.size(), 2u);
    EXPECT_EQ(host->dirty, dirty + 1);
    cmd->undo(); // nothing left of it: still marks the project changed
    EXPECT_EQ(host->list.size(), 2u);
    EXPECT_EQ(host->dirty, dirty + 2);
}

TEST(AnnotationCommands, NamesOfTheSixCommands)
{
    auto host = std::make_shared<Host>();
    const DrawElementPtr x = element("x");
    EXPECT_EQ(_CreateAnnotationCoordLeader(host, x)->name(), "Выноска координат");
    EXPECT_EQ(_CreateStationing(host, {x})->name(), "Пикетаж по линии");
    EXPECT_EQ(_CreateFloorHeightMark(host, x)->name(), "Отметка высоты пола");
    EXPECT_EQ(_CreateSlopeHeightMark(host, x)->name(), "Высота откоса, стены, парапета");
    EXPECT_EQ(_CreateWaterEdgeMark(host, x)->name(), "Урез воды");
}
