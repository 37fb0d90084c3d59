// The menu tool table: every menu entry that starts a canvas tool starts it through the
// tool registry, and Repeat starts the same tool again by the id it recorded, whatever
// tool is active meanwhile.
#include "app/main_window.h"
#include "app/menu_tool_table.h"
#include "app/repeat_tool.h"
#include "canvas/drawing_widget.h"
#include "selection/scene_object_key.h"
#include "input/tool_registry.h"
#include "input/tool_start_gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>

#include <set>

namespace {

// A project every entry's precondition accepts: survey points, a line, a grid.
void open_project(MainWindow& w, const QTemporaryDir& dir)
{
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    w.project().project_name = QStringLiteral("Участок");
    w.project().project_folder = dir.path();
    w.project().points.push_back(make_point("1", 6012345.10, 512345.20, 150.25));
    w.project().points.push_back(make_point("2", 6012360.40, 512371.90, 151.00));
    w.project().points.push_back(make_point("3", 0.0, 0.0, 0.0));
    w.project().draw_elements.push_back(std::make_shared<DrawElement>(
        QStringLiteral("line"),
        DataMap{{"p1", DataValue::pair(512345.20, 6012345.10)}, {"p2", DataValue::pair(512371.90, 6012360.40)}}));
    w.project().grid_nodes = std::vector<GridNode>(1);
}

// A tool other than the row's, to be active before the entry or the Repeat.
ToolId other_than(ToolId id) { return id == ToolId::drawing_line ? ToolId::drawing_polyline : ToolId::drawing_line; }

} // namespace

TEST(MenuToolTable, RowsAreOnePerToolEachWithAStartAndItsEntry)
{
    std::set<ToolId> tools;
    for (const MenuToolRow& row : menu_tool_table()) {
        SCOPED_TRACE(tool_mode_name(row.tool));
        EXPECT_TRUE(tools.insert(row.tool).second) << tool_mode_name(row.tool);
        EXPECT_NE(tool_start_of(row.tool), nullptr);
        EXPECT_EQ(menu_tool_row(row.tool), &row);
        if (row.entry)
            EXPECT_EQ(menu_tool_row(row.entry), &row);
    }
    EXPECT_EQ(menu_tool_row(ToolId::none), nullptr);
    EXPECT_EQ(menu_tool_row(&MenuStarters::menu_surface_delete_tin), nullptr);
    EXPECT_EQ(tool_start_of(ToolId::none), nullptr);
}

TEST(MenuToolTable, EachEntryMakesItsToolActiveAndRepeatDoesAgain)
{
    QTemporaryDir dir;
    MainWindow w;
    open_project(w, dir);
    ToolRegistry& tools = w.drawing_widget->tools();
    for (const MenuToolRow& row : menu_tool_table()) {
        SCOPED_TRACE(row.action ? row.action : tool_mode_name(row.tool));
        // The entries of a built menu (the vegetation areas) have no action name: their
        // toolbar entry stands for them.
        QAction* action = row.action ? w.findChild<QAction*>(QString::fromLatin1(row.action)) : nullptr;
        ASSERT_TRUE(action || (!row.action && row.entry));
        auto trigger = [&] {
            if (action)
                action->trigger();
            else
                (static_cast<MenuStarters&>(w).*row.entry)();
        };
        auto expect_active = [&](const char* when) {
            EXPECT_EQ(tools.active(), row.tool) << when << ": " << tool_mode_name(tools.active());
            EXPECT_EQ(tools.active_tool(), tools.tool_of(row.tool)) << when;
        };
        ASSERT_TRUE(start_tool(*w.drawing_widget, other_than(row.tool)));
        trigger();
        expect_active("the entry");
        const RepeatTool* repeat = w.last_command_function.target<RepeatTool>();
        ASSERT_NE(repeat, nullptr);
        EXPECT_EQ(repeat->tool, row.tool);
        w.invoke_repeat_last_command();
        expect_active("Repeat with the tool active");
        start_tool(*w.drawing_widget, other_than(row.tool));
        ASSERT_EQ(tools.active(), other_than(row.tool));
        w.invoke_repeat_last_command();
        expect_active("Repeat with another tool active");
        w.drawing_widget->_deactivate_all_modes();
        w.invoke_repeat_last_command();
        expect_active("Repeat with no tool active");
    }
}

TEST(MenuToolTable, ToolsWithObjectsRunOnTheRegistrysObject)
{
    QTemporaryDir dir;
    MainWindow w;
    open_project(w, dir);
    ToolRegistry& tools = w.drawing_widget->tools();
    for (ToolId id : {ToolId::drawing_line, ToolId::cogo_polar, ToolId::drawing_dimension_angular,
                      ToolId::annotation_stationing, ToolId::create_point, ToolId::edit_edge}) {
        SCOPED_TRACE(tool_mode_name(id));
        CanvasTool* object = tools.tool_of(id);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(start_tool(*w.drawing_widget, id));
        EXPECT_EQ(tools.active_tool(), object);
    }
    EXPECT_FALSE(start_tool(*w.drawing_widget, ToolId::none));
    EXPECT_EQ(tools.active(), ToolId::edit_edge);
}

// Delete with a selection deletes it at once, without its tool; Repeat, by the row's id,
// starts the tool once the selection is gone.
TEST(MenuToolTable, DeleteActsOnTheSelectionAtOnceAndRepeatStartsItsTool)
{
    QTemporaryDir dir;
    MainWindow w;
    open_project(w, dir);
    ToolRegistry& tools = w.drawing_widget->tools();
    const DrawElementPtr line = w.project().draw_elements[0];
    ASSERT_TRUE(start_tool(*w.drawing_widget, ToolId::drawing_line));
    w.drawing_widget->scene().selected_scene_object_keys = {scene_key("draw", {qint64(line->uid)})};
    w.findChild<QAction*>(QStringLiteral("edit_delete_action"))->trigger();
    EXPECT_TRUE(w.project().draw_elements.empty());
    EXPECT_EQ(w.project().undo_stack.size(), 1u);
    EXPECT_NE(tools.active(), ToolId::edit_delete);
    const RepeatTool* repeat = w.last_command_function.target<RepeatTool>();
    ASSERT_NE(repeat, nullptr);
    EXPECT_EQ(repeat->tool, ToolId::edit_delete);
    w.invoke_repeat_last_command();
    EXPECT_EQ(tools.active(), ToolId::edit_delete);
    EXPECT_EQ(w.project().undo_stack.size(), 1u);
}
