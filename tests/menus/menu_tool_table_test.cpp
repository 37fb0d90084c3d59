// The menu tool table: every menu entry that starts a canvas tool starts it through the
// tool registry, and Repeat starts the same tool again by the id it recorded, whatever
// tool is active meanwhile.
#include "app/main_window.h"
#include "canvas/mode_canvas.h"
#include "common/test_support.h"
#include "app/menu_tool_table.h"
#include "app/repeat_tool.h"
#include "areas/area_tool_states.h"
#include "canvas/drawing_widget.h"
#include "signs/line_sign_catalogs.h"
#include "signs/line_sign_tool_gui.h"
#include "signs/point_place.h"
#include "signs/sign_menus.h"
#include "selection/scene_object_key.h"
#include "input/tool_registry.h"
#include "input/tool_start_gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>

#include <set>

namespace {

// A project every entry's precondition accepts: survey points, a line, a grid, a TIN in
// a boundary with a contour, a structural line and an area symbol.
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
    Project& p = w.project();
    p.points.push_back(make_point("4", 6012330.00, 512380.00, 149.75));
    p.tin_triangles.push_back(TinTriangle{{p.points[0], p.points[1], p.points[3]}});
    p.completed_contours.push_back({p.points[0], p.points[1], p.points[3]});
    p.elevation_contours.push_back(
        ElevationContour{150.5, {{QPointF(512350.0, 6012350.0), QPointF(512360.0, 6012345.0)}}, false});
    p.structural_lines.push_back(StructuralLine{{p.points[0], p.points[1]}, {}});
    p.forest_areas.push_back(AreaSymbolRecord{{p.points[0], p.points[1], p.points[3]}});
}

// A symbol of each tool several symbols share: one per point and line sign family (a
// drawn one for the lines) and per block family.
QString symbol_for(ToolId tool)
{
    const std::pair<ToolId, const SignRunHandlers& (*)()> point_families[] = {
        {ToolId::geodetic_place, GEODETIC_RUN_HANDLERS}, {ToolId::geological_place, GEOLOGICAL_RUN_HANDLERS},
        {ToolId::structure_place, STRUCTURE_RUN_HANDLERS}, {ToolId::networks_place, NETWORKS_RUN_HANDLERS},
        {ToolId::roads_place, ROADS_RUN_HANDLERS},         {ToolId::hydro_place, HYDRO_RUN_HANDLERS},
        {ToolId::landmark_place, LANDMARK_RUN_HANDLERS},   {ToolId::trees_place, TREES_RUN_HANDLERS}};
    for (const auto& [id, handlers] : point_families)
        if (id == tool && !handlers().empty())
            return handlers().begin()->first;
    const std::pair<ToolId, LineFamily> line_families[] = {{ToolId::lines_networks_draw, LineFamily::networks},
                                                           {ToolId::lines_fences_draw, LineFamily::fences},
                                                           {ToolId::lines_vegetation_draw, LineFamily::vegetation},
                                                           {ToolId::lines_walls_draw, LineFamily::walls},
                                                           {ToolId::lines_railways_draw, LineFamily::railways}};
    for (const auto& [id, family] : line_families)
        if (id == tool)
            for (const SignCatalogRow& row : line_catalog(family))
                if (row.pilot)
                    return row.symbol_id;
    const std::pair<ToolId, const char*> block_families[] = {
        {ToolId::forest_dxf_contour, "forest_depressed"},   {ToolId::bush_dxf_contour, "krummholz"},
        {ToolId::herb_dxf_contour, "hygrophilous_grass"},   {ToolId::garden_dxf_contour, "berry_plantation"},
        {ToolId::aquatic_dxf_contour, "algae"},             {ToolId::surface_dxf_contour, "polygonal_surface"}};
    for (const auto& [id, symbol] : block_families)
        if (id == tool)
            return QString::fromLatin1(symbol);
    return {};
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
        EXPECT_TRUE(tool_start_of(row.tool) || tool_symbol_start_of(row.tool));
        EXPECT_EQ(menu_tool_row(row.tool), &row);
        if (row.entry)
            EXPECT_EQ(menu_tool_row(row.entry), &row);
        // A row is an entry, or the entry of each symbol of a shared tool.
        EXPECT_TRUE(row.entry || row.action || row.run_symbol);
    }
    EXPECT_EQ(menu_tool_row(ToolId::none), nullptr);
    // Pure dialogs and commands that start no tool are no rows.
    EXPECT_EQ(menu_tool_row(&MenuStarters::menu_cad_format_point), nullptr);
    EXPECT_EQ(menu_tool_row(&MenuStarters::menu_surface_create_contour_auto), nullptr);
    EXPECT_EQ(tool_start_of(ToolId::none), nullptr);
}

TEST(MenuToolTable, EachEntryMakesItsToolActiveAndRepeatDoesAgain)
{
    test_support::ship_sign_library();
    QTemporaryDir dir;
    MainWindow w;
    open_project(w, dir);
    ToolRegistry& tools = w.drawing_widget->tools();
    for (const MenuToolRow& row : menu_tool_table()) {
        SCOPED_TRACE(row.action ? row.action : tool_mode_name(row.tool));
        // The entries of a built menu (the vegetation areas) have no action name: their
        // toolbar entry stands for them.
        QAction* action = row.action ? w.findChild<QAction*>(QString::fromLatin1(row.action)) : nullptr;
        const QString symbol = symbol_for(row.tool);
        // A sign family whose catalog is empty here (its blocks are not in the test's
        // library) has no entry to run.
        if (row.run_symbol && symbol.isEmpty())
            continue;
        ASSERT_TRUE(action || (!row.action && row.entry) || (row.run_symbol && !symbol.isEmpty()));
        auto trigger = [&] {
            if (action)
                action->trigger();
            else if (row.entry)
                (static_cast<MenuStarters&>(w).*row.entry)();
            else
                run_menu_tool(w, row, symbol);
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
        EXPECT_EQ(repeat->symbol, symbol);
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
    w.drawing_widget->selection().selected_scene_object_keys = {scene_key("draw", {qint64(line->uid)})};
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

// Repeat of a tool several symbols share starts it with the symbol of the entry, whichever
// symbol the tool ran with meanwhile.
TEST(MenuToolTable, RepeatStartsASharedToolWithTheEntrysSymbol)
{
    test_support::ship_sign_library();
    QTemporaryDir dir;
    MainWindow w;
    open_project(w, dir);
    DrawingWidget& canvas = *w.drawing_widget;
    struct Case {
        ToolId tool;
        QString other; // another symbol of the tool
        std::function<QString()> running; // the symbol the tool runs with
    };
    const Case cases[] = {
        {ToolId::geodetic_place, GEODETIC_RUN_HANDLERS().rbegin()->first,
         [&] { return canvas.tools().get<PointPlaceTool>().mode_symbol_id(PointFamily::geodetic).value_or(QString()); }},
        {ToolId::lines_fences_draw, QStringLiteral("another"),
         [&] { return line_sign_tool(mode_canvas(canvas), LineFamily::fences).symbol_id(); }},
        {ToolId::forest_dxf_contour, QStringLiteral("forest_burnt"),
         [&] { return canvas.area_tool_states().capture(QStringLiteral("forest_dxf")).active_symbol_id.value_or(QString()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tool_mode_name(c.tool));
        const QString symbol = symbol_for(c.tool);
        ASSERT_NE(symbol, c.other);
        run_menu_tool(w, *menu_tool_row(c.tool), symbol);
        ASSERT_EQ(canvas.tools().active(), c.tool);
        EXPECT_EQ(c.running(), symbol);
        if (c.tool == ToolId::forest_dxf_contour)
            canvas.area_tool_states().capture(QStringLiteral("forest_dxf")).pending_symbol_id = c.other;
        start_tool(canvas, c.tool, c.other);
        start_tool(canvas, ToolId::drawing_line);
        w.invoke_repeat_last_command();
        EXPECT_EQ(canvas.tools().active(), c.tool);
        EXPECT_EQ(c.running(), symbol);
    }
}
