// Structural lines drawn and deleted on the canvas of the real main window (offscreen,
// boxes answered by the scripted service, context menus handed to the test seam).
#include "app/main_window.h"
#include "canvas/mode_canvas.h"
#include "surface/surface_tools.h"
#include "canvas/drawing_widget.h"
#include "surface/boundary_tools_gui.h"
#include "surface/structural_line_tools_gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Both events go through sendEvent, which returns only after the handlers ran, so a check can
// follow the call at once. The release carries NoButton as its button state because Qt leaves the
// button just let go out of that set.
void click(QWidget* w, Qt::MouseButton b, const QPoint& pos)
{
    QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), b, b, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), b, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Takes east before north, the reverse of make_point. The pixel comes from the view as it is at
// the call, so the canvas must have its size and fit_to_content must have run first; the place is
// rounded to a whole pixel.
QPoint screen_of(MainWindow& w, double east, double north)
{
    return w.drawing_widget->_build_scene_state().to_screen_coords(east, north).toPoint();
}

// The window takes ownership of the service. The raw pointer is read before the move and serves
// only while the window keeps this service.
ScriptedDialogService* script(MainWindow& w)
{
    auto s = std::make_unique<ScriptedDialogService>();
    auto* raw = s.get();
    w.set_dialogs(std::move(s));
    return raw;
}

// Fills the project in memory, without reading a file. The fixed canvas size gives fit_to_content
// a known area to fit the points into.
void open_project(MainWindow& w, const QString& folder)
{
    w.project().project_name = QStringLiteral("Участок");
    w.project().project_folder = folder;
    w.resize(1200, 800);
    w.drawing_widget->resize(1100, 700);
}

// Runs the action of the next context menu whose text is `item`.
void answer_menu(const char* item)
{
    const QString text = QString::fromUtf8(item);
    // The lambda keeps its own copy of the text because it runs after this function has returned.
    // It stays set for later menus too, until it is replaced or cleared. If no action has the
    // text, nothing is triggered and the menu's effect is simply absent.
    boundary_tools_menu_hook = [text](QMenu* m) {
        for (QAction* a : m->actions())
            if (a->text() == text)
                a->trigger();
    };
}

} // namespace

// One line goes through its whole life: refused without points, picked, one pick taken back,
// finished, deleted and restored by undo. Each stage starts from the state the last one left, so
// the order matters.
TEST(StructuralLineWindow, DrawFinishThenDeleteOnTheCanvas)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    open_project(w, dir.path());
    w.menu_surface_create_structural_line();
    // With no points in the project the command answers with a warning and the tool is not
    // entered.
    EXPECT_EQ(s->last("warning")->title, QStringLiteral("Нет точек"));
    EXPECT_FALSE(w.drawing_widget->tools().is(ToolId::struct_line));

    // North comes before east here: A and B lie on north 5000 at east 1000 and 1005, and C lies 4
    // m north of their line.
    ASSERT_TRUE(w._apply_point_load({make_point("A", 5000, 1000, 10), make_point("B", 5000, 1005, 20),
                                     make_point("C", 5004, 1002, 15)}));
    // At this scale the generated points stand 2 m apart, so the 5 m from A to B hold two, at east
    // 1002 and 1004. It must be set before the line is finished.
    w.project().survey_scale = QStringLiteral("1000");
    w.drawing_widget->fit_to_content();
    w.menu_surface_create_structural_line();
    ASSERT_TRUE(w.drawing_widget->tools().is(ToolId::struct_line));
    EXPECT_EQ(w.statusBar->currentMessage(), QStringLiteral("Структурная линия: выбирайте точки (ЛКМ), ПКМ — меню"));
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1000, 5000));
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1005, 5000));
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1005, 5000)); // repeats are kept
    EXPECT_EQ(w.statusBar->currentMessage(), QStringLiteral("Выбрано точек: 3"));
    // This item takes back the last pick only: of A, B, B the first two stay and the mode goes on.
    answer_menu("Отменить");
    click(w.drawing_widget, Qt::RightButton, QPoint(5, 5));
    EXPECT_EQ(w.drawing_widget->tools().get<StructLineTool>().struct_line_points.size(), 2u);
    answer_menu("Завершить");
    click(w.drawing_widget, Qt::RightButton, QPoint(5, 5));
    // The hook is global and would answer menus opened later, also in other tests.
    boundary_tools_menu_hook = nullptr;

    EXPECT_FALSE(w.drawing_widget->tools().is(ToolId::struct_line));
    EXPECT_TRUE(w.statusBar->currentMessage().isEmpty());
    // Three loaded points and two generated ones, which are appended after them at indexes 3 and
    // 4.
    ASSERT_EQ(w.project().points.size(), 5u);
    EXPECT_EQ(w.project().points[3]->name, QStringLiteral("SL_1_0_1"));
    EXPECT_DOUBLE_EQ(w.project().points[3]->east, 1002.0);
    // Interpolated between the ends: 10 + 2/5 * (20 - 10) = 14.
    EXPECT_DOUBLE_EQ(w.project().points[3]->height, 14.0);
    EXPECT_EQ(w.project().points[4]->name, QStringLiteral("SL_1_0_2"));
    ASSERT_EQ(w.project().structural_lines.size(), 1u);
    ASSERT_FALSE(w.project().undo_stack.empty());
    EXPECT_EQ(w.project().undo_stack.back()->name(), QStringLiteral("Создать структурную линию"));

    // Delete: a click 30 px away misses, one on the base selects, the right button deletes.
    w.menu_surface_delete_structural_line();
    ASSERT_TRUE(w.drawing_widget->tools().is(ToolId::struct_line_delete));
    EXPECT_EQ(w.statusBar->currentMessage(), QStringLiteral("Щёлкните по базовой линии для удаления. ПКМ — выход."));
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1003, 5000) + QPoint(0, 30));
    EXPECT_FALSE(w.drawing_widget->tools().get<DeleteStructLineTool>().struct_line_selected_index.has_value());
    // Four pixels off the line is still within reach, so the click need not hit it exactly.
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1003, 5000) + QPoint(0, 4));
    EXPECT_EQ(w.drawing_widget->tools().get<DeleteStructLineTool>().struct_line_selected_index, std::optional<int>(0));
    EXPECT_EQ(w.statusBar->currentMessage(), QStringLiteral("Выбрана структурная линия. ПКМ — подтвердить удаление"));
    click(w.drawing_widget, Qt::RightButton, QPoint(5, 5));
    EXPECT_FALSE(w.drawing_widget->tools().is(ToolId::struct_line_delete));
    EXPECT_TRUE(w.project().structural_lines.empty());
    // Only the two generated points go with the line; the picked A and B are survey points and
    // stay, as does C.
    EXPECT_EQ(w.project().points.size(), 3u);
    EXPECT_EQ(w.statusBar->currentMessage(), QStringLiteral("Структурная линия удалена"));
    EXPECT_EQ(w.project().undo_stack.back()->name(), QStringLiteral("Удалить структурную линию"));

    w.undo_last_action();
    EXPECT_EQ(w.project().structural_lines.size(), 1u);
    EXPECT_EQ(w.project().points.size(), 5u);
    EXPECT_EQ(w.project().points[4]->name, QStringLiteral("SL_1_0_2"));
}

TEST(StructuralLineWindow, DeleteModeWithoutLinesOrWithAStaleSelection)
{
    QTemporaryDir dir;
    MainWindow w;
    script(w);
    open_project(w, dir.path());
    ASSERT_TRUE(w._apply_point_load({make_point("A", 5000, 1000, 10), make_point("B", 5000, 1010, 20)}));
    w.drawing_widget->fit_to_content();
    // With no structural line at all the mode is not entered and the status bar says why.
    w.menu_surface_delete_structural_line();
    EXPECT_FALSE(w.drawing_widget->tools().is(ToolId::struct_line_delete));
    EXPECT_EQ(w.statusBar->currentMessage(), QStringLiteral("Структурные линии отсутствуют."));

    // A cliff alone passes the presence test, yet is never picked.
    w.project().structural_lines.push_back(CliffStructuralLine{});
    w.menu_surface_delete_structural_line();
    ASSERT_TRUE(w.drawing_widget->tools().is(ToolId::struct_line_delete));
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1005, 5000));
    EXPECT_FALSE(w.drawing_widget->tools().get<DeleteStructLineTool>().struct_line_selected_index.has_value());

    // A selection that no longer exists only ends the mode.
    w.drawing_widget->tools().get<DeleteStructLineTool>().struct_line_selected_index = 3;
    click(w.drawing_widget, Qt::RightButton, QPoint(5, 5));
    EXPECT_FALSE(w.drawing_widget->tools().is(ToolId::struct_line_delete));
    // The only record has index 0, so index 3 names nothing and the right button must leave the
    // list as it is.
    EXPECT_EQ(w.project().structural_lines.size(), 1u);
    EXPECT_TRUE(w.statusBar->currentMessage().isEmpty());
}

TEST(StructuralLineWindow, FinishWithOnePickCreatesNothingAndAnotherModeEndsTheDrawMode)
{
    QTemporaryDir dir;
    MainWindow w;
    script(w);
    open_project(w, dir.path());
    ASSERT_TRUE(w._apply_point_load({make_point("A", 5000, 1000, 10), make_point("B", 5000, 1010, 20)}));
    w.drawing_widget->fit_to_content();
    w.menu_surface_create_structural_line();
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1000, 5000));
    // Called directly, without the menu. One pick makes no segment, so the mode ends with no line
    // and no new points.
    finish_struct_line_build(mode_canvas(*w.drawing_widget));
    EXPECT_FALSE(w.drawing_widget->tools().is(ToolId::struct_line));
    EXPECT_TRUE(w.project().structural_lines.empty());
    EXPECT_EQ(w.project().points.size(), 2u);

    w.menu_surface_create_structural_line();
    w.menu_surface_delete_contour();
    EXPECT_FALSE(w.drawing_widget->tools().is(ToolId::struct_line));
    // The second round made no pick, so an empty list also shows that the pick at A from the first
    // round was not carried over.
    EXPECT_TRUE(w.drawing_widget->tools().get<StructLineTool>().struct_line_points.empty());
}

TEST(StructuralLineWindow, DeleteMovesTheStyleOverridesOfLaterLinesAndUndoPutsThemBack)
{
    QTemporaryDir dir;
    MainWindow w;
    script(w);
    open_project(w, dir.path());
    std::vector<PointPtr> pts;
    for (int i = 0; i < 6; ++i)
        pts.push_back(make_point(QString::number(i), 5000 + (i / 2) * 20, 1000 + (i % 2) * 40, i));
    ASSERT_TRUE(w._apply_point_load(pts));
    w.drawing_widget->fit_to_content();
    // The lines are put in without a command and without generated points, so the deletion below
    // is the step the undo takes back.
    for (int i = 0; i < 3; ++i)
        w.project().structural_lines.push_back(StructuralLine{{pts[2 * i], pts[2 * i + 1]}, {}});
    const SceneObjectKey key0{QStringLiteral("struct_line"), {qint64(0)}};
    const SceneObjectKey key1{QStringLiteral("struct_line"), {qint64(1)}};
    const SceneObjectKey key2{QStringLiteral("struct_line"), {qint64(2)}};
    DataMap red;
    red.set(QStringLiteral("color"), DataValue(DataList{DataValue(255), DataValue(0), DataValue(0)}));
    w.drawing_widget->project().scene_object_style_overrides.set(key2, red);
    w.drawing_widget->project().scene_object_z_orders = {{key0, QStringLiteral("above_points")}};

    w.menu_surface_delete_structural_line();
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, 1020, 5020)); // on line 1
    ASSERT_EQ(w.drawing_widget->tools().get<DeleteStructLineTool>().struct_line_selected_index, std::optional<int>(1));
    click(w.drawing_widget, Qt::RightButton, QPoint(5, 5));
    ASSERT_EQ(w.project().structural_lines.size(), 2u);
    // A reference, so the checks after the undo read the current overrides and not a copy.
    const auto& o = w.drawing_widget->project().scene_object_style_overrides;
    // find gives null for an absent key; the empty map then fails the comparison instead of a null
    // pointer being read.
    EXPECT_EQ(o.find(key1) ? *o.find(key1) : DataMap(), red);
    EXPECT_FALSE(o.contains(key2));
    EXPECT_EQ(w.drawing_widget->project().scene_object_z_orders.size(), 1u);

    w.undo_last_action();
    EXPECT_EQ(w.project().structural_lines.size(), 3u);
    EXPECT_TRUE(o.contains(key2));
    EXPECT_FALSE(o.contains(key1));
}

// The name holds %1 and %2, which are also the place markers of QString::arg. Filling the message
// by chained arg calls would put the count into the name, as in "Точка 2 угол %2".
TEST(BoundaryPickStatus, PointNameIsShownAsTyped)
{
    QTemporaryDir dir;
    MainWindow w;
    script(w);
    open_project(w, dir.path());
    w.drawing_widget->tools().get<BoundaryCaptureTool>().selected_contour_points = {make_point("1", 5000, 1000, 10), make_point("2", 5000, 1020, 11),
                                                 make_point("%1 угол %2", 5020, 1010, 12)};
    remove_last_point(mode_canvas(*w.drawing_widget));
    EXPECT_EQ(w.statusBar->currentMessage(), QStringLiteral("Точка %1 угол %2 удалена. Выбрано точек: 2"));
}

// A line drawn at survey coordinates over a measured point it passes (p6, 5 cm off the
// line, H 100.145): p6 becomes a vertex with its own height, and no generated point
// comes within the 2 m step of it (before, one 0.14 m away took 102.0 from the ends).
// A point 3 m off the line and a situational point beside it change nothing.
TEST(StructuralLineWindow, MeasuredPointsTheLinePassesBecomeItsVertices)
{
    // At seven-digit coordinates neighbouring doubles lie about 1e-9 m apart, so places are
    // compared below to 1e-6, while the small heights can be held to 1e-9.
    const double e0 = 7400012.345, n0 = 6172023.456;
    QTemporaryDir dir;
    MainWindow w;
    script(w);
    open_project(w, dir.path());
    // A to B runs due east for 20 m and rises 4 m; p6 lies just short of the middle.
    const PointPtr a = make_point("A", n0, e0, 100.0), b = make_point("B", n0, e0 + 20, 104.0),
                   p6 = make_point("6", n0 + 0.05, e0 + 9.86, 100.145), far = make_point("7", n0 + 3, e0 + 15, 99.0),
                   mark = make_point("K", n0 - 0.5, e0 + 4.5, 98.0);
    mark->situational = true;
    ASSERT_TRUE(w._apply_point_load({a, b, p6, far, mark}));
    w.project().survey_scale = QStringLiteral("1000");
    w.drawing_widget->fit_to_content();
    const std::size_t points_before = w.project().points.size();
    w.menu_surface_create_structural_line();
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, e0, n0));
    click(w.drawing_widget, Qt::LeftButton, screen_of(w, e0 + 20, n0));
    finish_struct_line_build(mode_canvas(*w.drawing_widget));
    ASSERT_EQ(w.project().structural_lines.size(), 1u);
    const StructuralLine& line = std::get<StructuralLine>(w.project().structural_lines[0]);
    ASSERT_EQ(line.base, (std::vector<PointPtr>{a, p6, b}));

    // Every step along each segment, strictly before its end, except within 2 m of p6.
    const double step = 2.0;
    std::vector<std::pair<QPointF, double>> want; // (east, north), height
    for (std::size_t i = 0; i + 1 < line.base.size(); ++i) {
        const Point &s = *line.base[i], &t = *line.base[i + 1];
        const double len = std::hypot(t.east - s.east, t.north - s.north);
        // The count starts anew at each vertex and stops before the segment's end, so no generated
        // point falls on a vertex.
        for (int k = 1; k * step < len; ++k) {
            // Heights follow the segment, not the whole line: the first point after p6 gets
            // 100.145 + 2/10.14 * 3.855, about 100.905.
            const double f = k * step / len;
            const QPointF at(s.east + f * (t.east - s.east), s.north + f * (t.north - s.north));
            // The first point after p6 is exactly one step away and may compute a hair under 2, so
            // the tolerance keeps it.
            if (std::hypot(at.x() - p6->east, at.y() - p6->north) >= step - 1e-6) // a step away is not within it
                want.emplace_back(at, s.height + f * (t.height - s.height));
        }
    }
    ASSERT_EQ(line.generated.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(line.generated[i]->east, want[i].first.x(), 1e-6) << i;
        EXPECT_NEAR(line.generated[i]->north, want[i].first.y(), 1e-6) << i;
        EXPECT_NEAR(line.generated[i]->height, want[i].second, 1e-9) << i;
        EXPECT_GE(std::hypot(line.generated[i]->east - p6->east, line.generated[i]->north - p6->north), step - 1e-6);
    }
    // The first segment is 9.86 m long: steps at 2, 4 and 6 stay, and the one at 8 is dropped,
    // being 1.86 m from p6. The second is 10.14 m long and keeps 2, 4, 6, 8 and 10.
    EXPECT_EQ(line.generated.size(), 8u) << "3 before p6 and 5 after it";
    // p6 was in the project already, so becoming a vertex adds no point.
    EXPECT_EQ(w.project().points.size(), points_before + line.generated.size());

    w.undo_last_action();
    EXPECT_TRUE(w.project().structural_lines.empty());
    EXPECT_EQ(w.project().points.size(), points_before);
    EXPECT_EQ(p6->height, 100.145);
}
