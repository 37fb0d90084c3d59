// The CAD drawing tools through the real main window and canvas (offscreen, dialogs
// answered by the scripted service): picks and snap, the elements made, their undo
// entries and the status texts.
#include "app/main_window.h"
#include "input/tools/text_tool.h"
#include "input/tools/side_figure_tool.h"
#include "input/tools/polyline_tool.h"
#include "input/tools/polygon_tool.h"
#include "input/tools/line_tool.h"
#include "input/tools/circle_center_tool.h"
#include "input/tools/circle_3points_tool.h"
#include "canvas/drawing_widget.h"
#include "canvas/paint_marks.h"
#include "input/mode_services.h"
#include "input/tools/drawing_tools_gui.h"
#include "model/element_keys.h"
#include "project/project_operations.h"
#include "common/canvas_events.h"
#include "common/tool_menu.h"
#include "common/project_window.h"
#include "input/canvas_input_state.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QInputMethodEvent>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace ek = element_keys;

namespace {

// The menu hook is global and refers to locals of answer_tool_menu, so the destructor clears it to
// keep it from reaching the next test.
struct Window : ProjectWindow {
    ~Window() { drawing_tools::menu_hook = nullptr; }
    // Points named as given, at (east, north).
    void points(std::initializer_list<std::tuple<const char*, double, double>> pts)
    {
        std::vector<PointPtr> v;
        // The tuples give east first, while make_point wants north first; the order is swapped
        // here.
        for (const auto& [name, e, n] : pts)
            v.push_back(make_point(QString::fromUtf8(name), n, e, 10.0));
        mw.project().points.assign(v);
    }
    void press(Qt::MouseButton b, const QPoint& pos) { canvas_press_release(w, b, pos); }
    // A click reaches the canvas as a whole pixel. Tests that expect exact coordinates therefore
    // click on survey points, whose own coordinates the snap puts in place of the pixel's.
    void click(double e, double n) { press(Qt::LeftButton, at(e, n)); }
    void move(const QPoint& pos) { canvas_move(w, pos); }
    // The key code and the text are separate: without a text the key types nothing, which is what
    // the tests want for Home, Left or Return.
    void key(int k, const QString& text = QString())
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(w, &e);
    }
    // Opens the tool's menu with a right press and triggers the item of that text.
    QStringList right_menu(const QString& item = QString(), QPoint pos = QPoint(20, 20))
    {
        return answer_tool_menu([&] { press(Qt::RightButton, pos); }, item);
    }
    // The list must not be empty. The result is a reference into it, so a test that goes on to
    // undo copies the pointer first.
    const DrawElementPtr& last() const { return mw.project().draw_elements.back(); }
};

// Pairs are stored east, north. A missing or wrong value is reported and then read as (0, 0), so
// the test can go on without touching a null pointer.
QPointF xy(const DataValue* v)
{
    EXPECT_TRUE(v && v->is_pair());
    if (!v || !v->is_pair())
        return {};
    return QPointF(v->first().to_double(), v->second().to_double());
}

// Anything but a list gives an empty ring, which expect_ring then reports as a wrong size.
std::vector<QPointF> ring(const DataValue* v)
{
    std::vector<QPointF> out;
    if (v && v->is_list())
        for (const DataValue& p : v->as_list())
            out.push_back(xy(&p));
    return out;
}

// The key must be present, as the result of find is used directly.
double num(const DrawElementPtr& e, const QString& key) { return e->data.find(key)->to_double(); }

void expect_ring(const std::vector<QPointF>& got, const std::vector<QPointF>& want)
{
    // The fatal check keeps the loop inside both vectors, but it leaves only this helper; the
    // calling test carries on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x(), want[i].x(), 1e-9) << i;
        EXPECT_NEAR(got[i].y(), want[i].y(), 1e-9) << i;
    }
}

} // namespace

// The circle through the picks has its centre at (1, 0), with (0, 0) at 180 degrees and (2, 0) at
// 0. The first pick gives the start angle. The signed span tells the direction: 0 - 180 = -180
// runs clockwise over (1, 1), and the reverse order gives +180 over the same point.
TEST(DrawingToolsWindow, ArcThroughThreeSurveyPointsInBothOrders)
{
    struct Case { std::vector<int> order; double start, end; };
    for (const Case& c : {Case{{0, 1, 2}, 180.0, 0.0}, Case{{2, 1, 0}, 0.0, 180.0}}) {
        Window win;
        win.points({{"1", 0, 0}, {"2", 1, 1}, {"3", 2, 0}});
        win.mw.menu_cad_drawing_arc_3points();
        const QPointF p[] = {{0, 0}, {1, 1}, {2, 0}};
        for (int i : c.order)
            win.click(p[i].x(), p[i].y());
        ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
        const DrawElementPtr& e = win.last();
        EXPECT_EQ(e->element_type, QStringLiteral("arc"));
        std::vector<QPointF> want;
        for (int i : c.order)
            want.push_back(p[i]);
        // The picks are kept in the order they were made, next to the centre, radius and angles
        // worked out from them.
        expect_ring(ring(e->data.find(ek::points)), want);
        EXPECT_NEAR(xy(e->data.find(ek::center)).x(), 1.0, 1e-12);
        EXPECT_NEAR(xy(e->data.find(ek::center)).y(), 0.0, 1e-12);
        EXPECT_DOUBLE_EQ(num(e, ek::radius), 1.0);
        EXPECT_NEAR(num(e, ek::start_angle), c.start, 1e-9);
        EXPECT_NEAR(num(e, ek::end_angle), c.end, 1e-9);
        EXPECT_TRUE(e->data.contains(ek::line_type));
        EXPECT_EQ(win.status(), QStringLiteral("Дуга создана"));
        // The third pick both makes the arc and ends the tool; no key or menu is needed.
        EXPECT_FALSE(win.w->tools().is(ToolId::drawing_arc_3points));
        EXPECT_EQ(win.mw.project().undo_stack.back()->name(), QStringLiteral("Создать дугу по 3 точкам"));
    }
}

TEST(DrawingToolsWindow, CircleThroughThreePointsAndTheCollinearRefusal)
{
    Window win;
    win.points({{"1", 0, 0}, {"2", 2, 0}, {"3", 0, 2}, {"4", 4, 0}});
    win.mw.menu_cad_drawing_circle_3points();
    win.click(0, 0);
    win.click(2, 0);
    win.click(4, 0);
    // Refused: the box, no entry, the third pick dropped so another can be chosen.
    ASSERT_EQ(win.dialogs->count(QStringLiteral("warning")), 1);
    EXPECT_EQ(win.dialogs->last()->title, QStringLiteral("Ошибка"));
    EXPECT_EQ(win.dialogs->last()->text, QStringLiteral("Точки лежат на одной прямой. Выберите другие точки."));
    EXPECT_TRUE(win.mw.project().undo_stack.empty());
    EXPECT_EQ(win.w->tools().get<Circle3PointsTool>().drawing_circle_3points_points.size(), 2u);
    EXPECT_EQ(win.status(), QStringLiteral("Выбрано вершин: 2/3. Осталось: 1."));
    // The right button now opens the menu instead of repeating the refusal.
    EXPECT_EQ(win.right_menu(), (QStringList{"Отменить", "Продолжить", "Выйти"}));
    win.click(0, 2);
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
    const DrawElementPtr& e = win.last();
    EXPECT_EQ(e->element_type, QStringLiteral("circle"));
    // The picks that remain form a right angle at (0, 0), so the circle's centre is the middle of
    // the side from (2, 0) to (0, 2), and its radius is half of sqrt(8).
    EXPECT_NEAR(xy(e->data.find(ek::center)).x(), 1.0, 1e-12);
    EXPECT_NEAR(xy(e->data.find(ek::center)).y(), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(num(e, ek::radius), 1.4142135623730951);
    EXPECT_EQ(win.status(), QStringLiteral("Окружность создана"));
}

TEST(DrawingToolsWindow, CircleByCentreTakesTheTypedRadiusAndCancelDropsTheCentre)
{
    Window win;
    win.points({{"1", 5, 5}, {"2", 50, 50}});
    win.mw.menu_cad_drawing_circle_center_radius();
    win.click(5, 5);  // no answer queued: cancelled
    // Cancelling the radius drops the centre but leaves the tool on, so the next click can choose
    // a centre without going through the menu.
    EXPECT_FALSE(win.w->tools().get<CircleCenterTool>().drawing_circle_center_point);
    EXPECT_EQ(win.status(), QStringLiteral("Выберите точку центра окружности."));
    EXPECT_EQ(win.dialogs->last(QStringLiteral("double"))->title, QStringLiteral("Радиус окружности"));
    // Answers have to be queued before the click, because the dialog opens and is answered while
    // the click is being handled.
    win.dialogs->number_answers.push_back(2.5);
    win.click(5, 5);
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
    EXPECT_DOUBLE_EQ(num(win.last(), ek::radius), 2.5);
    EXPECT_EQ(xy(win.last()->data.find(ek::center)), QPointF(5, 5));
    EXPECT_EQ(win.status(), QStringLiteral("Окружность создана"));
}

TEST(DrawingToolsWindow, LinePickOnANamedPointIsKeptAsCoordinates)
{
    Window win;
    win.points({{"17", 512.3, 2041.0071}, {"18", 600, 2100}});
    win.mw.menu_cad_drawing_line();
    EXPECT_EQ(win.status(),
              QStringLiteral("Режим рисования: укажите 2 вершины отрезка (ЛКМ — в сцене, привязка к пикетам). ПКМ — меню."));
    win.click(512.3, 2041.0071);
    ASSERT_EQ(win.w->tools().get<LineTool>().drawing_line_points.size(), 1u);
    // The pick holds plain coordinates, not the survey point. That is why the status after the
    // cancel below names it by its coordinates rather than as 17.
    EXPECT_TRUE(std::holds_alternative<QPointF>(win.w->tools().get<LineTool>().drawing_line_points[0]));
    EXPECT_EQ(win.status(), QStringLiteral("Выбрано вершин: 1/2. Осталось: 1. ЛКМ — точка, привязка к пикетам."));
    win.click(512.3, 2041.0071);  // the same place again is ignored
    EXPECT_EQ(win.w->tools().get<LineTool>().drawing_line_points.size(), 1u);
    EXPECT_EQ(win.right_menu(QStringLiteral("Отменить")), (QStringList{"Отменить", "Продолжить", "Выйти"}));
    EXPECT_EQ(win.status(), QStringLiteral("Точка 512.300, 2041.007 удалена. Осталось: 2"));
    EXPECT_TRUE(win.w->tools().get<LineTool>().drawing_line_points.empty());

    win.click(512.3, 2041.0071);
    win.click(600, 2100);
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
    // A copy of the pointer, not a reference: it keeps the element alive while undo takes it out
    // of the list, so the address compared after the redo cannot belong to a new object.
    const DrawElementPtr e = win.last();
    // The coordinates are those of the survey points and not of the pixels clicked, which would be
    // off by a part of a pixel.
    EXPECT_EQ(xy(e->data.find(ek::p1)), QPointF(512.3, 2041.0071));
    EXPECT_EQ(xy(e->data.find(ek::p2)), QPointF(600, 2100));
    EXPECT_EQ(e->data.find(ek::line_type)->as_text(), QStringLiteral("solid"));
    EXPECT_EQ(win.status(), QStringLiteral("Отрезок создан"));
    EXPECT_FALSE(win.w->tools().is(ToolId::drawing_line));
    // Undo removes that very element, redo appends the same object again.
    const auto uid = e->uid;
    win.mw.undo_last_action();
    EXPECT_TRUE(win.mw.project().draw_elements.empty());
    win.mw.redo_last_action();
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
    EXPECT_EQ(win.last().get(), e.get());
    EXPECT_EQ(win.last()->uid, uid);
}

TEST(DrawingToolsWindow, PolylineClosesOnItsFirstVertexAndUndoReopensIt)
{
    Window win;
    win.points({{"A", 0, 0}, {"B", 10, 0}, {"C", 10, 10}, {"D", 0, 10}});
    win.mw.menu_cad_drawing_polyline();
    win.click(0, 0);
    win.click(0, 0);  // one pick: a repeat is a vertex, not a closing
    EXPECT_EQ(win.w->tools().get<PolylineTool>().drawing_polyline_points.size(), 2u);
    EXPECT_FALSE(win.w->tools().get<PolylineTool>().drawing_polyline_closed);
    // Removes the repeated vertex, so the polyline goes on from the single pick at A.
    win.right_menu(QStringLiteral("Отменить"));
    win.click(10, 0);
    win.click(10, 10);
    // From three picks on, a click on the first vertex closes the line by adding that vertex
    // again. The list is now A, B, C, A.
    win.click(0, 0);
    EXPECT_TRUE(win.w->tools().get<PolylineTool>().drawing_polyline_closed);
    EXPECT_EQ(win.status(), QStringLiteral("Полилиния замкнута. ЛКМ — добавить вершину, ПКМ — меню."));
    // Closing does not finish the polyline. D becomes the fifth vertex, after the closing A, and
    // the line still counts as closed.
    win.click(0, 10);
    EXPECT_EQ(win.status(), QStringLiteral("Вершин: 5 (замкнута). ЛКМ — добавить, к первой — замкнуть. ПКМ — меню."));
    // The first cancel takes away D only, so the line stays closed; the next one takes the closing
    // vertex and opens it with A, B and C left.
    win.right_menu(QStringLiteral("Отменить"));
    EXPECT_TRUE(win.w->tools().get<PolylineTool>().drawing_polyline_closed);
    win.right_menu(QStringLiteral("Отменить"));
    EXPECT_FALSE(win.w->tools().get<PolylineTool>().drawing_polyline_closed);
    EXPECT_EQ(win.status(), QStringLiteral("Точка 0.000, 0.000 удалена. Выбрано: 3"));
    win.click(0, 0);
    EXPECT_EQ(win.right_menu(QStringLiteral("Завершить")),
              (QStringList{"Отменить", "Завершить", "Выйти"}));
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
    // The closing vertex is stored as a repeat of the first, so three different corners give four
    // entries.
    expect_ring(ring(win.last()->data.find(ek::points)), {{0, 0}, {10, 0}, {10, 10}, {0, 0}});
    // This key marks a drawn polyline. A rectangle also stores a ring of points but goes without
    // it, as its own test checks.
    EXPECT_TRUE(win.last()->data.find(ek::is_regular_polyline)->as_bool());
    EXPECT_EQ(win.status(), QStringLiteral("Полилиния создана"));
}

TEST(DrawingToolsWindow, PolylineFinishIsOffWithOnePickAndExitLeavesNothing)
{
    Window win;
    win.points({{"A", 0, 0}, {"B", 10, 0}});
    win.mw.menu_cad_drawing_polyline();
    win.click(0, 0);
    // Finishing needs more than one pick, so the item is shown but disabled. Leaving through the
    // menu then drops the pick without an undo entry.
    EXPECT_EQ(win.right_menu(QStringLiteral("Выйти")), (QStringList{"Отменить", "Завершить (off)", "Выйти"}));
    EXPECT_FALSE(win.w->tools().is(ToolId::drawing_polyline));
    EXPECT_TRUE(win.mw.project().draw_elements.empty());
    EXPECT_TRUE(win.mw.project().undo_stack.empty());
}

TEST(DrawingToolsWindow, RectangleMakesTwoCornerPointsThenTheFigure)
{
    Window win;
    win.points({{"P1", 0, 0}, {"P3", 10, 0}, {"x", 5, -20}, {"y", 5, 20}});
    // Queued ahead of the picks, as the second click opens the width dialog by itself.
    win.dialogs->number_answers.push_back(5.0);
    win.mw.menu_cad_drawing_rectangle();
    win.click(0, 0);
    EXPECT_EQ(win.status(), QStringLiteral("Выбрано вершин: 1/2. Осталось: 1."));
    win.click(10, 0);
    // With two picks and a width the size is settled; what is left open is the side on which the
    // figure lies, and the pointer chooses that.
    EXPECT_EQ(win.w->tools().get<RectangleTool>().drawing_rectangle_state, QStringLiteral("selecting_side"));
    EXPECT_EQ(win.dialogs->last(QStringLiteral("double"))->title, QStringLiteral("Ширина прямоугольника"));
    // Only the side of the line matters, not the distance: the pointer is 3 north, yet the figure
    // is 5 wide as typed.
    win.move(win.at(5, 3));  // north of the side
    win.key(Qt::Key_Return);
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
    const DrawElementPtr e = win.last();
    expect_ring(ring(e->data.find(ek::points)), {{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}});
    EXPECT_TRUE(e->data.contains(ek::line_type));
    EXPECT_FALSE(e->data.contains(ek::is_regular_polyline));
    ASSERT_EQ(win.mw.project().points.size(), 6u);
    const PointPtr c = win.mw.project().points[4], d = win.mw.project().points[5];
    // P1 and P3 are taken, so the new corners fill the gaps: P2 for the one beside the second
    // pick, then P4 for the one beside the first.
    EXPECT_EQ(c->name, QStringLiteral("P2"));
    EXPECT_EQ(d->name, QStringLiteral("P4"));
    EXPECT_DOUBLE_EQ(c->north, 5.0);
    EXPECT_DOUBLE_EQ(c->east, 10.0);
    EXPECT_DOUBLE_EQ(d->north, 5.0);
    EXPECT_DOUBLE_EQ(d->east, 0.0);
    EXPECT_DOUBLE_EQ(c->height, 0.0);  // no TIN: the surface height is 0.0
    EXPECT_TRUE(c->situational.value_or(false));
    EXPECT_EQ(win.status(), QStringLiteral("Прямоугольник создан"));
    // Undo: the polyline, then P4, then P2.
    win.mw.undo_last_action();
    // The figure and each corner point have an undo entry of their own. The first undo takes only
    // the figure, and the six points stay until the next two.
    EXPECT_TRUE(win.mw.project().draw_elements.empty());
    EXPECT_EQ(win.mw.project().points.size(), 6u);
    win.mw.undo_last_action();
    EXPECT_EQ(win.mw.project().points.size(), 5u);
    EXPECT_EQ(win.mw.project().points.back()->name, QStringLiteral("P2"));
    win.mw.undo_last_action();
    EXPECT_EQ(win.mw.project().points.size(), 4u);
}

TEST(DrawingToolsWindow, RectangleSideFollowsThePointerAndCancelDropsThePicks)
{
    Window win;
    win.points({{"a", 0, 0}, {"b", 10, 0}, {"x", 5, -20}, {"y", 5, 20}});
    win.mw.menu_cad_drawing_rectangle();
    win.click(0, 0);
    win.click(10, 0);  // the width dialog is cancelled
    // A cancelled width drops both picks, not just the last, and returns to the picking stage with
    // the tool still on.
    EXPECT_TRUE(win.w->tools().get<RectangleTool>().drawing_rectangle_points.empty());
    EXPECT_EQ(win.w->tools().get<RectangleTool>().drawing_rectangle_state, QStringLiteral("selecting_points"));
    EXPECT_EQ(win.status(), QStringLiteral("Выберите 2 точки для одной стороны прямоугольника."));
    win.dialogs->number_answers.push_back(2.0);
    win.click(0, 0);
    win.click(10, 0);
    win.move(win.at(5, -3));  // south: right of A -> B
    // In the side stage the right button confirms like Return instead of opening the menu, so it
    // is pressed without setting the menu hook.
    win.press(Qt::RightButton, win.at(5, -3));
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
    // Going from a to b is going east, so the right side is south and the width of 2 is taken off
    // the north coordinate.
    expect_ring(ring(win.last()->data.find(ek::points)), {{0, 0}, {10, 0}, {10, -2}, {0, -2}, {0, 0}});
}

TEST(DrawingToolsWindow, StairsCarryTheirStepLinesAndNoLineStyle)
{
    Window win;
    win.points({{"a", 0, 0}, {"b", 1, 0}, {"x", 0.5, -3}, {"y", 0.5, 3}});
    // The function runs while the dialog is open during the second click. It checks the preset
    // values and accepts them unchanged, so the figure is 2.0 wide with steps of 0.3.
    win.dialogs->dialog_answers.push_back([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Параметры лестницы"));
        EXPECT_DOUBLE_EQ(d->findChild<QDoubleSpinBox*>(QStringLiteral("stairs_width"))->value(), 2.0);
        EXPECT_DOUBLE_EQ(d->findChild<QDoubleSpinBox*>(QStringLiteral("step_width"))->value(), 0.3);
        return int(QDialog::Accepted);
    });
    win.mw.menu_cad_drawing_stairs();
    win.click(0, 0);
    win.click(1, 0);
    win.move(win.at(0.5, 1));
    win.key(Qt::Key_Enter);
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
    const DrawElementPtr e = win.last();
    expect_ring(ring(e->data.find(ek::points)), {{0, 0}, {1, 0}, {1, 2}, {0, 2}, {0, 0}});
    EXPECT_FALSE(e->data.contains(ek::line_type));
    const DataValue* h = e->data.find(ek::hatching);
    ASSERT_TRUE(h && h->is_list());
    // 1.0 / 0.3 gives three whole steps and so four lines. They are spread over the full side, so
    // the steps come out at 1/3 m rather than 0.3, and the last line falls on the end of the side.
    ASSERT_EQ(h->as_list().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const DataValue& seg = h->as_list()[i];
        EXPECT_NEAR(xy(&seg.first()).x(), i / 3.0, 1e-12);
        EXPECT_NEAR(xy(&seg.first()).y(), 0.0, 1e-12);
        EXPECT_NEAR(xy(&seg.second()).x(), i / 3.0, 1e-12);
        EXPECT_NEAR(xy(&seg.second()).y(), 2.0, 1e-12);
    }
    EXPECT_EQ(win.status(), QStringLiteral("Лестница создана"));
    // Two corner points and the stairs make three entries, as with the rectangle.
    EXPECT_EQ(win.mw.project().undo_stack.size(), 3u);
}

// A side picked from the site to a stray point near the origin would give millions of
// step lines: refused, nothing made, the side can be chosen again.
TEST(DrawingToolsWindow, StairsWithTooManyStepsAreRefused)
{
    Window win;
    win.points({{"a", 0, 0}, {"b", 3001, 0}, {"y", 1500, 3}});
    // Accepting the dialog as it stands keeps the preset step of 0.3, so the side of 3001 holds
    // 3001 / 0.3, or 10003 whole steps.
    win.dialogs->dialog_answers.push_back([](QDialog*) { return int(QDialog::Accepted); });
    win.mw.menu_cad_drawing_stairs();
    win.click(0, 0);
    win.click(3001, 0);
    win.move(win.at(1500, 1));
    win.key(Qt::Key_Enter);
    EXPECT_TRUE(win.mw.project().draw_elements.empty());
    // The refusal comes before the corner points are made. If it came after them, two stray points
    // and their undo entries would be left behind.
    EXPECT_EQ(win.mw.project().points.size(), 3u);
    EXPECT_TRUE(win.mw.project().undo_stack.empty());
    EXPECT_EQ(win.status(), QStringLiteral("Слишком много ступеней: укажите сторону короче или ступень шире."));
    EXPECT_TRUE(win.mw.drawing_widget->tools().is(ToolId::drawing_stairs));
}

TEST(DrawingToolsWindow, PolygonClosesOnTheFirstPickOnlyFromThreePicks)
{
    Window win;
    win.points({{"a", 0, 0}, {"b", 10, 0}, {"c", 10, 10}});
    win.mw.menu_cad_drawing_polygon();
    win.click(0, 0);
    win.click(10, 0);
    // Return finishes a polygon, but not below three picks; the key leaves the two picks as they
    // are.
    win.key(Qt::Key_Return);  // two picks: nothing
    EXPECT_TRUE(win.mw.project().draw_elements.empty());
    win.click(0, 0);  // two picks: a third vertex
    EXPECT_EQ(win.w->tools().get<PolygonTool>().drawing_polygon_points.size(), 3u);
    EXPECT_EQ(win.status(), QStringLiteral("Вершин: 3. ЛКМ — добавить, к первой — завершить. ПКМ — меню."));
    win.right_menu(QStringLiteral("Отменить"));
    EXPECT_EQ(win.status(), QStringLiteral("Точка 0.000, 0.000 удалена. Выбрано: 2"));
    win.click(10, 10);
    // With three picks a click on the first one finishes the polygon at once. A polyline would
    // only be marked as closed here and would wait for the menu.
    win.click(0, 0);
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
    // The click on the first pick adds no vertex of its own choice; the ring is stored closed,
    // with the first corner repeated at the end.
    expect_ring(ring(win.last()->data.find(ek::points)), {{0, 0}, {10, 0}, {10, 10}, {0, 0}});
    EXPECT_TRUE(win.last()->data.find(ek::is_polygon)->as_bool());
    EXPECT_FALSE(win.last()->data.contains(ek::line_type));
    EXPECT_EQ(win.status(), QStringLiteral("Полигон создан"));
}

TEST(DrawingToolsWindow, TextIsTypedInPlaceThenTurnedByThePointer)
{
    Window win;
    win.points({{"a", 0, 0}, {"b", 100, 100}});
    win.mw.menu_cad_drawing_text();
    EXPECT_EQ(win.status(), QStringLiteral("Текст: укажите точку вставки."));
    const QPoint anchor = win.at(50, 50);
    // The first press fixes the insertion point and starts the typing, so from here on the input
    // method is enabled and the caret blinks.
    win.press(Qt::LeftButton, anchor);
    EXPECT_TRUE(win.w->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(win.w->_input()._drawing_text_blink_timer->isActive());
    win.key(Qt::Key_A, QStringLiteral("a"));
    win.key(Qt::Key_B, QStringLiteral("b"));
    // The caret goes from 2 back to 1, between the letters, so Return splits the text there and
    // leaves the caret at 2, at the start of the second line.
    win.key(Qt::Key_Left);
    win.key(Qt::Key_Return);
    win.key(Qt::Key_Tab, QStringLiteral("\t"));  // not typed
    EXPECT_EQ(*win.w->tools().get<TextTool>().drawing_text_content, QStringLiteral("a\nb"));
    EXPECT_EQ(win.w->tools().get<TextTool>().drawing_text_cursor_index, 2);
    // A press outside the frame ends the typing and starts the turning. It does not place the text
    // yet, which takes the second press below.
    win.press(Qt::LeftButton, anchor + QPoint(0, 300));  // outside the frame
    EXPECT_EQ(*win.w->tools().get<TextTool>().drawing_text_stage, QStringLiteral("rotating"));
    EXPECT_FALSE(win.w->_input()._drawing_text_blink_timer->isActive());
    win.press(Qt::LeftButton, anchor + QPoint(0, 300));
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
    const DrawElementPtr e = win.last();
    EXPECT_EQ(e->data.find(ek::text)->as_text(), QStringLiteral("a\nb"));
    // No move was sent while turning, so the angle is still 0 although both presses lie below the
    // anchor.
    EXPECT_EQ(num(e, ek::rotation), 0.0);
    EXPECT_EQ(e->data.find(ek::font_family)->as_text(), QStringLiteral("Open Sans"));
    EXPECT_EQ(win.status(), QStringLiteral("Текст создан"));
    EXPECT_FALSE(win.w->tools().is(ToolId::drawing_text));

    // A pointer straight below the anchor (in whole pixels) turns the text by 90 degrees.
    win.mw.menu_cad_drawing_text();
    win.press(Qt::LeftButton, anchor);
    win.key(Qt::Key_X, QStringLiteral("x"));
    win.press(Qt::LeftButton, anchor + QPoint(0, 300));
    const QPointF placed = *win.w->tools().get<TextTool>().drawing_text_position;
    // The stored position is turned back into a pixel, so that the pointer can be put exactly
    // below it. An offset of (0, 200) with no sideways part is what allows the exact comparison
    // with 90.
    const QPoint px = *win.w->world_to_screen_coordinates(NorthEast{placed.y(), placed.x()});
    win.move(px + QPoint(0, 200));
    // Return places the text in the turning stage, while in the typing stage it only breaks the
    // line.
    win.key(Qt::Key_Return);
    ASSERT_EQ(win.mw.project().draw_elements.size(), 2u);
    EXPECT_EQ(num(win.last(), ek::rotation), 90.0);

    // Only blanks: leaving the frame makes nothing.
    win.mw.menu_cad_drawing_text();
    win.press(Qt::LeftButton, anchor);
    win.key(Qt::Key_Space, QStringLiteral(" "));
    // The content is now a space and a line break, which still counts as blank: the press outside
    // ends the tool instead of going on to the turning.
    win.key(Qt::Key_Return);
    win.press(Qt::LeftButton, anchor + QPoint(0, 300));
    EXPECT_FALSE(win.w->tools().is(ToolId::drawing_text));
    EXPECT_EQ(win.mw.project().draw_elements.size(), 2u);
}

TEST(DrawingToolsWindow, TextCaretFollowsAPressInsideTheFrame)
{
    Window win;
    win.points({{"a", 0, 0}, {"b", 100, 100}});
    win.mw.menu_cad_drawing_text();
    const QPoint anchor = win.at(50, 50);
    win.press(Qt::LeftButton, anchor);
    for (const char* c : {"w", "w", "w"})
        win.key(Qt::Key_W, QString::fromUtf8(c));
    win.key(Qt::Key_Home);
    EXPECT_EQ(win.w->tools().get<TextTool>().drawing_text_cursor_index, 0);
    // One pixel right of the anchor is inside the frame, so the press moves the caret and does not
    // end the typing. It lies before the middle of the "w", so the caret goes in front of it.
    win.press(Qt::LeftButton, anchor + QPoint(1, 0));  // left half of the first letter
    EXPECT_EQ(win.w->tools().get<TextTool>().drawing_text_cursor_index, 0);
    EXPECT_EQ(*win.w->tools().get<TextTool>().drawing_text_stage, QStringLiteral("editing"));
    win.key(Qt::Key_End);
    EXPECT_EQ(win.w->tools().get<TextTool>().drawing_text_cursor_index, 3);
    // Escape drops the whole text, even though three letters were typed.
    win.key(Qt::Key_Escape);
    EXPECT_FALSE(win.w->tools().is(ToolId::drawing_text));
    EXPECT_TRUE(win.mw.project().draw_elements.empty());
}

TEST(DrawingToolsWindow, ChineseTextArrivesThroughTheInputMethod)
{
    Window win;
    win.points({{"a", 0, 0}, {"b", 100, 100}});
    win.mw.menu_cad_drawing_text();
    win.press(Qt::LeftButton, win.at(50, 50));
    QInputMethodEvent ime;
    // A commit brings both characters at once and without a key press, so the caret has to move by
    // the length of the string and not by one.
    ime.setCommitString(QStringLiteral("測量"));
    QApplication::sendEvent(win.w, &ime);
    EXPECT_EQ(*win.w->tools().get<TextTool>().drawing_text_content, QStringLiteral("測量"));
    EXPECT_EQ(win.w->tools().get<TextTool>().drawing_text_cursor_index, 2);
}

// Text still being composed by an input method is kept for the preview at the caret and
// the candidate window is placed at the caret; only the commit changes the content.
TEST(DrawingToolsWindow, InputMethodPreeditShowsAtTheCaretWithoutChangingTheContent)
{
    Window win;
    win.points({{"a", 0, 0}, {"b", 100, 100}});
    win.mw.menu_cad_drawing_text();
    const QPoint anchor = win.at(50, 50);
    win.press(Qt::LeftButton, anchor);
    win.key(Qt::Key_W, QStringLiteral("w"));
    // An input method asks for this rectangle to place its candidate window. One letter has been
    // typed, so it must lie right of the anchor, with its bottom close to the anchor's height.
    const QRect before = win.w->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    ASSERT_TRUE(before.isValid());
    EXPECT_GT(before.left(), anchor.x());
    EXPECT_LE(std::abs(before.bottom() - anchor.y()), 12);

    // The first argument is the text being composed and nothing is committed, so the content and
    // the caret index must stay as they were; only the preview and the caret rectangle change.
    QInputMethodEvent compose(QStringLiteral("ce"), {});
    QApplication::sendEvent(win.w, &compose);
    EXPECT_EQ(*win.w->tools().get<TextTool>().drawing_text_content, QStringLiteral("w"));
    EXPECT_EQ(win.w->tools().get<TextTool>().drawing_text_cursor_index, 1);
    EXPECT_EQ(drawing_text_preedit(*win.w), QStringLiteral("ce"));
    const QRect during = win.w->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_GT(during.left(), before.left()); // after the composed text
    EXPECT_EQ(during.top(), before.top());

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("測"));
    // The commit puts its own text in at the caret and clears the composed one. If "ce" stayed,
    // the preview would show it next to the character it turned into.
    QApplication::sendEvent(win.w, &commit);
    EXPECT_EQ(*win.w->tools().get<TextTool>().drawing_text_content, QStringLiteral("w測"));
    EXPECT_TRUE(drawing_text_preedit(*win.w).isEmpty());
    win.key(Qt::Key_Escape);
    EXPECT_FALSE(win.w->tools().is(ToolId::drawing_text));
    EXPECT_TRUE(drawing_text_preedit(*win.w).isEmpty());
}

// The preview of the text being typed follows the canvas theme: on the dark canvas the
// default (black) text is drawn light.
TEST(DrawingToolsWindow, TextPreviewReadsOnTheDarkCanvas)
{
    // The preview is drawn from plain values, without a window. At 20 px a metre and no padding,
    // the position (1, 2) falls on pixel x = 20, y = 100 - 40 = 60.
    SceneState state;
    state.valid = true;
    state.width = 200;
    state.height = 100;
    state.padding = 0;
    state.scale = 20.0;
    TextPreviewInput in;
    in.mode = true;
    in.position = QPointF(1.0, 2.0); // 20 px right, 40 px up from the bottom left
    in.content = QStringLiteral("WWWW");
    in.stage = QStringLiteral("editing");
    // The caret is switched off so that its pixels are not counted as text.
    in.cursor_visible = false;
    in.style = DataMap{{ek::font_size_m, DataValue(1.0)}};
    for (const bool dark : {true, false}) {
        QImage img(200, 100, QImage::Format_ARGB32);
        const QColor ground = dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
        img.fill(ground);
        {
            // The painter lives in a block of its own, so that it has finished with the image
            // before the pixels are read.
            QPainter p(&img);
            draw_interactive_text_preview(p, state, dark, in);
        }
        int light = 0, black = 0;
        // The text is 1 m, or 20 px, high and stands on y = 60, so this band holds the letters
        // from just right of the anchor.
        for (int y = 40; y < 62; ++y)
            for (int x = 22; x < 120; ++x) {
                const int g = qGray(img.pixel(x, y));
                light += g > 200;
                black += g < 20;
            }
        // The dark ground has a grey of 30, which counts neither as light nor as black, so any
        // black pixel there would come from the text. On white the ground itself counts as light,
        // so only the black pixels say something.
        if (dark) {
            EXPECT_GT(light, 20);
            EXPECT_EQ(black, 0);
        } else {
            EXPECT_GT(black, 20);
        }
    }
}

TEST(DrawingToolsWindow, MovesRepaintThePreviewOnlyOnceItDependsOnTheCursor)
{
    Window win;
    win.points({{"a", 0, 0}, {"b", 100, 100}});
    win.mw.menu_cad_drawing_line();
    // Before the first pick the preview holds nothing that follows the cursor, so moves need no
    // repaint on its account.
    EXPECT_FALSE(drawing_tools::drawing_preview_needs_repaint(*win.w));
    win.move(win.at(0, 0) + QPoint(3, 0));  // within 5 px: snapped
    ASSERT_TRUE(win.w->_input()._drawing_snap_world);
    EXPECT_EQ(*win.w->_input()._drawing_snap_world, QPointF(0, 0));
    // The crosshair sits on the snapped point.
    EXPECT_EQ(drawing_tools::drawing_cursor_qpoint(*win.w), win.at(0, 0));
    // West of the point: its labels (whose anchors are grips too) lie east of it.
    win.move(win.at(0, 0) + QPoint(-6, 0));
    EXPECT_FALSE(win.w->_input()._drawing_snap_world);
    win.click(0, 0);
    // With one pick made the preview depends on where the cursor is, and each move has to redraw
    // it.
    EXPECT_TRUE(drawing_tools::drawing_preview_needs_repaint(*win.w));
}

TEST(DrawingToolsWindow, ToolsNeedSurveyPoints)
{
    Window win;
    // The project has no points, and the tool is refused before it starts: a warning appears and
    // the mode stays off.
    win.mw.menu_cad_drawing_polygon();
    EXPECT_FALSE(win.w->tools().is(ToolId::drawing_polygon));
    ASSERT_EQ(win.dialogs->count(QStringLiteral("warning")), 1);
    EXPECT_EQ(win.dialogs->last()->title, QStringLiteral("Нет точек"));
    EXPECT_EQ(win.dialogs->last()->text, QStringLiteral("Сначала загрузите точки."));
}

TEST(DrawingToolsWindow, StatusTextsFollowTheLanguage)
{
    struct Case { const char* language; const char* progress; const char* closed; };
    const Case cases[] = {
        {"English", "Vertices: 1/2. Remaining: 1. LMB — point, snaps to survey points.",
         "Vertices: 5 (closed). LMB — add, to first — close. RMB — menu."},
        {"中國人", "已選頂點：1/2。剩餘：1。左鍵 — 點，吸附到測點。", "頂點：5（已閉合）。左鍵 — 添加，點擊第一個 — 閉合。右鍵 — 選單。"},
    };
    for (const Case& c : cases) {
        Window win;
        // The language is set before the tools are started, so the status texts are made in it
        // from the first one on.
        win.mw.language = QString::fromUtf8(c.language);
        win.points({{"A", 0, 0}, {"B", 10, 0}, {"C", 10, 10}});
        win.mw.menu_cad_drawing_line();
        win.click(0, 0);
        EXPECT_EQ(win.status(), QString::fromUtf8(c.progress));
        // The line tool still has one pick here; starting the polyline replaces it without
        // finishing the line.
        win.mw.menu_cad_drawing_polyline();
        // The fourth click is on the first vertex and closes the line. The fifth, at the same
        // place, adds one more vertex without opening it, which gives the five closed vertices of
        // the text.
        for (const auto& [e, n] : {std::pair{0, 0}, {10, 0}, {10, 10}, {0, 0}, {0, 0}})
            win.click(e, n);
        EXPECT_EQ(win.status(), QString::fromUtf8(c.closed));
    }
}

TEST(DrawingToolsWindow, ElementsAreSavedAsPlainNumberArrays)
{
    Window win;
    win.points({{"1", 0, 0}, {"2", 1, 1}, {"3", 2, 0}, {"4", 1, 0}, {"5", 0.5, -3}});
    win.mw.menu_cad_drawing_arc_3points();
    win.click(0, 0);
    win.click(1, 1);
    win.click(2, 0);
    win.dialogs->dialog_answers.push_back([](QDialog* d) {
        // A step of 0.5 on a side of 1 m gives two steps and three lines. The width keeps its
        // preset of 2.0, and the pointer to the south puts the lines from 0 to -2.
        d->findChild<QDoubleSpinBox*>(QStringLiteral("step_width"))->setValue(0.5);
        return int(QDialog::Accepted);
    });
    win.mw.menu_cad_drawing_stairs();
    win.click(0, 0);
    win.click(1, 0);
    win.move(win.at(0.5, -3));
    win.key(Qt::Key_Return);
    ASSERT_EQ(win.mw.project().draw_elements.size(), 2u);
    ASSERT_TRUE(project::save_project(win.mw).written);

    QFile f(project::project_file_path(win.mw.project()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    ASSERT_TRUE(doc.isObject());
    const QJsonArray elements =
        doc.object().value(QStringLiteral("graphics")).toObject().value(QStringLiteral("draw_elements")).toArray();
    ASSERT_EQ(elements.size(), 2);
    const QJsonObject arc = elements[0].toObject().value(QStringLiteral("data")).toObject();
    // A pair is saved as an array of two numbers, east first, and a list of pairs as an array of
    // such arrays.
    EXPECT_EQ(arc.value(QStringLiteral("points")).toArray(),
              QJsonArray({QJsonArray{0.0, 0.0}, QJsonArray{1.0, 1.0}, QJsonArray{2.0, 0.0}}));
    const QJsonArray c = arc.value(QStringLiteral("center")).toArray();
    ASSERT_EQ(c.size(), 2);
    EXPECT_NEAR(c[0].toDouble(), 1.0, 1e-12);
    EXPECT_NEAR(c[1].toDouble(), 0.0, 1e-12);
    EXPECT_EQ(arc.value(QStringLiteral("start_angle")).toDouble(), 180.0);
    EXPECT_EQ(arc.value(QStringLiteral("end_angle")).toDouble(), 0.0);
    const QJsonObject stairs = elements[1].toObject().value(QStringLiteral("data")).toObject();
    // Each step line is a pair of pairs, which gives one more level of arrays: the start on the
    // picked side, then the end on the opposite one.
    EXPECT_EQ(stairs.value(QStringLiteral("hatching")).toArray(),
              QJsonArray({QJsonArray{QJsonArray{0.0, 0.0}, QJsonArray{0.0, -2.0}},
                          QJsonArray{QJsonArray{0.5, 0.0}, QJsonArray{0.5, -2.0}},
                          QJsonArray{QJsonArray{1.0, 0.0}, QJsonArray{1.0, -2.0}}}));
    // A style the element does not have is left out of the file altogether, not written as an
    // empty value.
    EXPECT_FALSE(stairs.contains(QStringLiteral("line_type")));
}

// A 0.5 m chord at survey coordinates: the arc and the circle through three picks are
// worked out relative to the first pick, so the centre lies within a micrometre and every
// pick on the circle.
TEST(DrawingToolsWindow, ThreePointArcAndCircleAtSurveyCoordinates)
{
    // The chord is 0.5 long and the arc rises 0.05 above it, so the radius is (0.25² + 0.05²) / (2
    // * 0.05) = 0.65 and the centre lies 0.65 - 0.05 = 0.6 south of the chord. Squares of the full
    // north coordinate are near 3.8e13, where doubles are almost 0.008 apart, too coarse for the
    // micrometre checked below.
    const QPointF p1(412085.973, 6172014.117), p2 = p1 + QPointF(0.25, 0.05), p3 = p1 + QPointF(0.5, 0);
    const QPointF centre(412086.223, 6172013.517);
    for (const bool arc : {true, false}) {
        SCOPED_TRACE(arc ? "arc" : "circle");
        Window win;
        win.points({{"1", p1.x(), p1.y()}, {"2", p2.x(), p2.y()}, {"3", p3.x(), p3.y()}});
        if (arc)
            win.mw.menu_cad_drawing_arc_3points();
        else
            win.mw.menu_cad_drawing_circle_3points();
        for (const QPointF& p : {p1, p2, p3})
            win.click(p.x(), p.y());
        ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
        const DrawElementPtr& e = win.last();
        const QPointF c = xy(e->data.find(ek::center));
        EXPECT_NEAR(c.x(), centre.x(), 1e-6);
        EXPECT_NEAR(c.y(), centre.y(), 1e-6);
        EXPECT_NEAR(num(e, ek::radius), 0.65, 1e-6);
        // Checks the stored centre and radius against each other as well: both could be within
        // their own limits while a pick still lay off the circle.
        for (const QPointF& p : {p1, p2, p3})
            EXPECT_NEAR(std::hypot(p.x() - c.x(), p.y() - c.y()), num(e, ek::radius), 1e-6);
    }
}

// The stairs preview draws the steps the element will get: a 0.7 m side at 0.1 m steps
// shows 8 step lines (7 steps), as many as the element holds.
TEST(DrawingToolsWindow, StairsPreviewShowsTheElementsSteps)
{
    Window win;
    win.points({{"a", 0, 0}, {"b", 0.7, 0}, {"x", -0.3, -0.6}, {"y", 1.0, 0.6}});
    win.dialogs->dialog_answers.push_back([](QDialog* d) {
        d->findChild<QDoubleSpinBox*>(QStringLiteral("stairs_width"))->setValue(0.4);
        d->findChild<QDoubleSpinBox*>(QStringLiteral("step_width"))->setValue(0.1);
        return int(QDialog::Accepted);
    });
    win.mw.menu_cad_drawing_stairs();
    win.click(0, 0);
    win.click(0.7, 0);
    // The pointer is north of the side, so the figure being previewed lies between 0 and 0.4
    // north.
    win.move(win.at(0.35, 0.3));
    const QImage img = win.w->grab().toImage();
    // Columns with orange in a band across the middle of the figure (the lines are
    // dashed, the thin ones blended), counted as runs from left to right.
    const int y0 = win.at(0.35, 0.3).y(), y1 = win.at(0.35, 0.1).y();
    int runs = 0;
    bool in_run = false;
    // The scan starts and ends 0.05 m outside the figure, half a step, so that the outer lines are
    // whole runs with clear ground before and after them.
    for (int x = win.at(-0.05, 0).x(); x <= win.at(0.75, 0).x(); ++x) {
        bool orange = false;
        for (int y = std::min(y0, y1); y <= std::max(y0, y1) && !orange; ++y) {
            const QColor px = img.pixelColor(x, y);
            // Strong red with blue well below both red and green. The limits are loose because
            // thin lines are blended with the ground.
            orange = px.red() > 200 && px.red() - px.blue() > 60 && px.green() - px.blue() > 20;
        }
        // A run is counted at its first column only, so a line several pixels wide counts once.
        runs += orange && !in_run;
        in_run = orange;
    }
    win.key(Qt::Key_Enter);
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
    const DataValue* h = win.last()->data.find(ek::hatching);
    ASSERT_TRUE(h && h->is_list());
    EXPECT_EQ(h->as_list().size(), 8u);
    // The short edges of the figure lie on the first and last step lines and add no runs, so the
    // count is that of the step lines alone.
    EXPECT_EQ(runs, 8);
}
