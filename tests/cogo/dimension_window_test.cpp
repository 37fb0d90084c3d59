// The dimension tools through the real main window and canvas (offscreen, dialogs
// answered by the scripted service): menu starts, clicks, the groups made, undo and redo,
// the Select-mode objects and the style on the window.
#include "app/main_window.h"
#include "cogo/cogo_tools.h"
#include "canvas/drawing_widget.h"
#include "canvas/element_geometry.h"
#include "cogo/dimension_grips.h"
#include "cogo/dimension_modes_gui.h"
#include "cogo/dimension_scene.h"
#include "common/canvas_events.h"
#include "common/project_window.h"
#include "input/tools/drawing_tools_gui.h"
#include "surface/main_window_surface_host.h"
#include "model/element_keys.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>

#include <cmath>

namespace ek = element_keys;

namespace {

// Runs the linear and angular dimension tools from their menu actions through canvas clicks to the
// finished group, and checks status texts, tool state, elements and undo stack. The linear tool
// takes two survey points; the angular tool takes two lines and then a position that chooses the
// sector and radius. Both stop themselves once a group is made or refused, so each further attempt
// triggers the action again. The remaining checks cover how a finished group appears in Select
// mode and how style settings on the window reach new dimensions.
struct Window : ProjectWindow {
    Window()
    {
        // Survey points spanning the plan, two of them the measured positions.
        mw.project().points.assign({make_point("A", 0, 0, 1), make_point("B", 0, 10, 1), make_point("C", -30, -30, 1),
                          make_point("D", 40, 40, 1)});
    }
    void click(double e, double n) { canvas_press_release(w, Qt::LeftButton, at(e, n)); }
    // Puts the line straight into the list without a command, so the undo stack shows only what
    // the tools did.
    void add_line(QPointF a, QPointF b)
    {
        mw.project().draw_elements.push_back(std::make_shared<DrawElement>(
            ek::type_line, DataMap{{ek::p1, DataValue::pair(a.x(), a.y())}, {ek::p2, DataValue::pair(b.x(), b.y())}}));
    }
    // The returned pointers lead into the built object set, which the cache member keeps alive. A
    // second call replaces that set, so earlier results must not be used after it.
    std::vector<const SceneObject*> dimension_objects()
    {
        std::vector<const SceneObject*> out;
        const auto objects = w->scene()._build_selectable_scene_objects();
        for (const SceneObject& o : objects->objects)
            if (o.shape == QLatin1String("dimension"))
                out.push_back(&o);
        cache = objects;
        return out;
    }
    std::shared_ptr<const SelectableSceneObjects> cache;
};

QPointF xy(const DataMap& d, const QString& key)
{
    return *dim_point_at(d, key);
}

} // namespace

TEST(DimensionWindow, LinearToolMakesOneGroupWithOneUndoStep)
{
    Window win;
    win.mw.dimension_linear_action->trigger();
    EXPECT_TRUE(win.w->tools().is(ToolId::drawing_dimension_linear));
    EXPECT_EQ(win.status(), QStringLiteral("Линейный размер: укажите первую точку. ПКМ — завершить."));
    // Clicks a few pixels off the survey points snap onto them.
    const QPoint a = win.at(0, 0) + QPoint(4, -3), b = win.at(10, 0) + QPoint(-5, 2);
    canvas_press_release(win.w, Qt::LeftButton, a);
    EXPECT_EQ(win.status(), QStringLiteral("Укажите вторую точку."));
    canvas_move(win.w, b);
    // Moving the pointer after the first click is what fills the preview.
    EXPECT_TRUE(win.w->tools().get<DimensionLinearTool>().drawing_dimension_linear_preview);
    canvas_press_release(win.w, Qt::LeftButton, b);
    // The second click completes the dimension and also ends the tool.
    EXPECT_FALSE(win.w->tools().is(ToolId::drawing_dimension_linear));
    EXPECT_EQ(win.status(), QStringLiteral("Размер создан"));
    ASSERT_EQ(win.mw.project().draw_elements.size(), 9u);
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    EXPECT_EQ(win.mw.project().undo_stack.back()->name(), QStringLiteral("Создать размер"));
    const DrawElementPtr parent = win.mw.project().draw_elements[0];
    EXPECT_EQ(parent->element_type, ek::type_aligned_dimension);
    // Exact equality is possible although the click was 5 px off, because the snapped survey point
    // is stored and not the pointer position.
    EXPECT_EQ(xy(parent->data, ek::p2), QPointF(10, 0));
    EXPECT_EQ(xy(win.mw.project().draw_elements[1]->data, ek::p1), QPointF(0, 10));
    EXPECT_EQ(win.mw.project().draw_elements.back()->data.find(ek::text)->as_text(), QStringLiteral("10.00"));

    // In Select mode the group is one object with five grips.
    auto objects = win.dimension_objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->control_points.size(), 5u);
    EXPECT_EQ(objects[0]->segment_lines.size(), 7u);
    ASSERT_TRUE(objects[0]->text_pick);
    // The point (5, 10) is the middle of the dimension line, so the group is hit without any
    // distance.
    EXPECT_EQ(dimension_scene_object_distance_px(*objects[0], win.at(5, 10)), 0.0);

    // A click on the dimension line in Select mode selects the whole group.
    win.w->tools().start(ToolId::edit_select);
    // Chosen on bare line: the arrow covers 0 to 2.5 and the text is centred on 5.
    win.click(3, 10);
    ASSERT_EQ(win.w->selection().selected_scene_object_keys.size(), 1u);
    // The whole group is represented by a single key, the one built from its parent.
    EXPECT_EQ(win.w->selection().selected_scene_object_keys[0], dimension_scene_key(*parent));
    EXPECT_TRUE(is_dimension_group_selected(*win.mw.project().draw_elements.back(), win.mw.project().draw_elements.vec(),
                                            win.w->selection().selected_scene_object_keys));
    // Leaves Select mode and empties the selection before undo takes the selected elements away.
    win.w->tools().stop(ToolId::edit_select);
    win.w->selection().selected_scene_object_keys.clear();

    const std::vector<DrawElementPtr> made = win.mw.project().draw_elements.vec();
    win.mw.undo_last_action();
    EXPECT_TRUE(win.mw.project().draw_elements.empty());
    win.mw.redo_last_action();
    ASSERT_EQ(win.mw.project().draw_elements.size(), 9u);
    // Compares pointers, so redo has to restore the same objects and not equal copies.
    for (std::size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(win.mw.project().draw_elements[i], made[i]);
}

TEST(DimensionWindow, LinearToolRefusalsAndFinish)
{
    Window win;
    win.mw.dimension_linear_action->trigger();
    win.click(0, 0);
    win.click(0, 0);
    // The second click on the same point gives a zero length: the tool stops, with no element and
    // no undo entry.
    EXPECT_FALSE(win.w->tools().is(ToolId::drawing_dimension_linear));
    EXPECT_TRUE(win.mw.project().draw_elements.empty());
    EXPECT_TRUE(win.mw.project().undo_stack.empty());

    // The right-button menu finishes; Escape does not.
    win.mw.dimension_linear_action->trigger();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(win.w, &esc);
    EXPECT_TRUE(win.w->tools().is(ToolId::drawing_dimension_linear));
    QStringList items;
    // Stands in for the user at the popup menu: it notes each entry and triggers it. It captures
    // locals by reference, so it has to be cleared before they go out of scope.
    drawing_tools::menu_hook = [&](QMenu* m) {
        for (QAction* act : m->actions()) {
            items << act->text();
            act->trigger();
        }
    };
    canvas_press_release(win.w, Qt::RightButton, QPoint(30, 30));
    drawing_tools::menu_hook = nullptr;
    // Exactly one entry is expected; any other would also have been triggered by the hook.
    EXPECT_EQ(items, QStringList{QStringLiteral("Завершить")});
    EXPECT_FALSE(win.w->tools().is(ToolId::drawing_dimension_linear));

    // Without survey points the tool does not start.
    win.mw.project().points.assign({});
    win.mw.dimension_linear_action->trigger();
    EXPECT_FALSE(win.w->tools().is(ToolId::drawing_dimension_linear));
    // Asserted rather than expected, since the next line dereferences the result.
    ASSERT_TRUE(win.dialogs->last(QStringLiteral("warning")));
    EXPECT_EQ(win.dialogs->last(QStringLiteral("warning"))->text, QStringLiteral("Сначала загрузите точки."));
}

TEST(DimensionWindow, AngularToolPicksTwoEdgesAndASide)
{
    Window win;
    win.add_line({0, 0}, {10, 0});
    win.add_line({0, 0}, {0, 10});
    win.mw.dimension_angular_action->trigger();
    EXPECT_EQ(win.w->tools().get<DimensionAngularTool>().drawing_dimension_angular_phase, QStringLiteral("pick_line1"));
    // Nothing linear under the first click.
    win.click(30, -25);
    // A miss only changes the status text; the tool still waits for the first line, which the next
    // click supplies.
    EXPECT_EQ(win.status(), QStringLiteral("Линейный объект не найден. Укажите отрезок или сторону полилинии."));
    win.click(6, 0);
    EXPECT_EQ(win.w->tools().get<DimensionAngularTool>().drawing_dimension_angular_phase, QStringLiteral("pick_line2"));
    win.click(6, 0);
    // Picking the same line twice is refused, but the first pick is kept and the tool goes on
    // asking for the second.
    EXPECT_EQ(win.status(), QStringLiteral("Выберите другую линию."));
    win.click(0, 6);
    EXPECT_EQ(win.w->tools().get<DimensionAngularTool>().drawing_dimension_angular_phase, QStringLiteral("pick_position"));
    // The position lies between the two picked lines, so the right angle between them is measured.
    win.click(12, 16);
    EXPECT_FALSE(win.w->tools().is(ToolId::drawing_dimension_angular));
    EXPECT_EQ(win.status(), QStringLiteral("Угловой размер создан"));
    // The two plain lines stay in front; the group adds a parent, 30 lines and a text, 32 in all.
    ASSERT_EQ(win.mw.project().draw_elements.size(), 2u + 32u);
    // Index 2 is the first element after the two lines added by hand, and a group begins with its
    // parent.
    const DrawElementPtr parent = win.mw.project().draw_elements[2];
    EXPECT_EQ(parent->element_type, ek::type_angular_dimension);
    const DataMap& text = win.mw.project().draw_elements.back()->data;
    EXPECT_EQ(text.find(ek::text)->as_text(), QStringLiteral("90.00°"));
    // The click lies within a pixel of (12, 16): the radius is its distance, about 20 m.
    EXPECT_NEAR(parent->data.find(QStringLiteral("offset_world"))->to_double(), 20.0, 0.2);
    EXPECT_EQ(win.mw.project().undo_stack.back()->name(), QStringLiteral("Создать угловой размер"));

    auto objects = win.dimension_objects();
    ASSERT_EQ(objects.size(), 1u);
    // An angular group has three grips, for the text and both arc ends, against five for an
    // aligned one.
    EXPECT_EQ(objects[0]->control_points.size(), 3u);
}

TEST(DimensionWindow, AngularToolWarnsOnParallelLines)
{
    Window win;
    win.add_line({0, 0}, {10, 0});
    win.add_line({0, 8}, {10, 8});
    win.mw.dimension_angular_action->trigger();
    win.click(5, 0);
    win.click(5, 8);
    // Both parallel lines are accepted as picks; the warning appears only now, when the position
    // click asks for the geometry.
    win.click(5, 4);
    EXPECT_FALSE(win.w->tools().is(ToolId::drawing_dimension_angular));
    ASSERT_TRUE(win.dialogs->last(QStringLiteral("warning")));
    EXPECT_EQ(win.dialogs->last(QStringLiteral("warning"))->text,
              QStringLiteral("Не удалось построить размер (линии параллельны или совпадают)."));
    EXPECT_EQ(win.mw.project().draw_elements.size(), 2u);
    EXPECT_TRUE(win.mw.project().undo_stack.empty());
}

TEST(DimensionWindow, StyleOnTheWindow)
{
    Window win;
    Workbench& bench = surface_host(win.mw);
    apply_dimensions_format_settings(bench, DataMap{{QStringLiteral("dim_color"), QStringLiteral("red")}});
    // A colour name is stored in its hexadecimal form, and the text colour follows the line colour
    // when none is given for it.
    EXPECT_EQ(win.mw.dim_color, QStringLiteral("#ff0000"));
    EXPECT_EQ(win.mw.dim_text_color, QStringLiteral("#ff0000"));
    apply_dimensions_format_settings(bench, DataMap{{QStringLiteral("dim_color"), QStringLiteral("#00ff00")},
                                                    {QStringLiteral("dim_text_color"), QStringLiteral("#0000ff")},
                                                    {QStringLiteral("dim_arrow_size_mm"), 0.0},
                                                    {QStringLiteral("dim_arrow_style"), QStringLiteral("ARROW")}});
    EXPECT_EQ(win.mw.dim_color, QStringLiteral("#00ff00"));
    EXPECT_EQ(win.mw.dim_text_color, QStringLiteral("#0000ff"));
    // A size of zero is raised to the minimum of 0.1, so arrows keep some length.
    EXPECT_DOUBLE_EQ(win.mw.dim_arrow_size_mm, 0.1);
    // The style name is stored in lower case, the form in which the builder tests give their style
    // names.
    EXPECT_EQ(win.mw.dim_arrow_style, QStringLiteral("arrow"));
    // A new dimension: lines in dim_color, the text in dim_text_color.
    const auto b = make_aligned_dimension_geometry(bench, {0, 0}, {5, 0});
    ASSERT_TRUE(b);
    // Reads the colours back from the built elements, which shows that the settings went from the
    // window into new geometry.
    EXPECT_EQ(element_geometry::style_colour(b->lines[0], false), QColor(0, 255, 0));
    EXPECT_EQ(element_geometry::style_colour(b->text, false), QColor(0, 0, 255));
    EXPECT_EQ(b->parent_data.find(ek::text_color)->as_text(), QStringLiteral("#0000ff"));
    win.mw.project().survey_scale = QStringLiteral("500");
    // At 1:500 the factor is 0.5, so the default font size of 2.0 comes out as 1.0.
    EXPECT_DOUBLE_EQ(current_dimension_text_format_data(bench).font_size_m, 1.0);
}
