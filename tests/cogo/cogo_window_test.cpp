// The eight COGO tools through the real main window and canvas (offscreen, dialogs
// answered by the scripted service): picks, values, the side from the cursor, the new
// points with their names and heights, the undo entries, the messages and the menus.
#include "app/main_window.h"
#include "cogo/cogo_tools.h"
#include "app/point_commands.h"
#include "canvas/drawing_widget.h"
#include "cogo/cogo_line_tools_gui.h"
#include "input/tools/drawing_tools_gui.h"
#include "common/canvas_events.h"
#include "common/tool_menu.h"
#include "common/project_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Drives the main window without a user: a test loads named points, starts a COGO mode through a
// menu method, and presses, moves or types on the canvas, with positions given as east and north
// and turned into widget pixels by at(). Dialog answers wait in a queue, so an answer must be
// pushed before the pick that opens its dialog; with none waiting, the tests treat the dialog as
// cancelled. Results are then read back from the project's points, its undo stack, the status text
// and the recorded dialogs. The destructor clears the global menu hook so that it cannot outlive
// the window and reach the next test.
struct Window : ProjectWindow {
    ~Window() { drawing_tools::menu_hook = nullptr; }
    // Points (name, east, north, height).
    void points(std::initializer_list<std::tuple<const char*, double, double, double>> pts)
    {
        // Replaces the whole point list and adds nothing to the undo stack, which is why tests can
        // expect one entry after one creation. The tuples give east before north, while make_point
        // takes north first, so the two are swapped in the call below.
        std::vector<PointPtr> v;
        for (const auto& [name, e, n, h] : pts)
            v.push_back(make_point(QString::fromUtf8(name), n, e, h));
        mw.project().points.assign(v);
    }
    void click(double e, double n, Qt::MouseButton b = Qt::LeftButton) { canvas_press_release(w, b, at(e, n)); }
    void move_to(double e, double n) { canvas_move(w, at(e, n)); }
    void key(int k)
    {
        // Sent straight to the canvas widget, so the key arrives whether or not the widget has
        // focus in an offscreen run.
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Answers the next dialog by setting the named spin boxes.
    void answer(std::vector<std::pair<const char*, double>> values, bool ok = true)
    {
        // The values are captured by copy because the answer runs later, when a click opens the
        // dialog and the caller's list is gone.
        dialogs->dialog_answers.push_back([values, ok](QDialog* d) {
            // Fields are found by object name, first as a floating-point box and then as an
            // integer one, which lets one list of doubles serve both kinds. A name that matches
            // neither fails the test instead of quietly leaving a default in place.
            for (const auto& [name, v] : values) {
                if (auto* b = d->findChild<QDoubleSpinBox*>(QString::fromLatin1(name)))
                    b->setValue(v);
                else if (auto* i = d->findChild<QSpinBox*>(QString::fromLatin1(name)))
                    i->setValue(int(v));
                else
                    ADD_FAILURE() << "no field " << name;
            }
            return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    }
    // A right press whose menu (if one opens) is answered by the item of that text;
    // the texts of the menu, disabled ones marked.
    QStringList right_menu(const QString& item = QString())
    {
        // The menu runs inside the right press, so the answer has to be arranged around that press
        // by passing it in as a callable. With an empty item the call just serves to read the
        // menu's texts.
        return answer_tool_menu([&] { canvas_press_release(w, Qt::RightButton, QPoint(20, 20)); }, item);
    }
    // Gives null for an empty project, which expect_point reports as a failure instead of
    // dereferencing it.
    PointPtr last_point() const { return mw.project().points.empty() ? nullptr : mw.project().points.back(); }
};

// Checks name, place, height and the situational flag together. The ASSERT on a null pointer
// leaves this helper but not the calling test, which goes on to its next line.
void expect_point(const PointPtr& p, const char* name, double e, double n, double h)
{
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, QString::fromUtf8(name));
    EXPECT_NEAR(p->east, e, 1e-9);
    EXPECT_NEAR(p->north, n, 1e-9);
    EXPECT_NEAR(p->height, h, 1e-9);
    EXPECT_TRUE(is_situational_point(p));
}

} // namespace

// With picks A, B, C in this order the new point is A + (C - B): (0, 0) + ((10, 5) - (10, 0)) =
// (0, 5). Its height 3 is that of the third pick, not the mean 2 of the three.
TEST(CogoWindow, FourthPointFromThreeIsSituationalAndOutOfTheTin)
{
    Window win;
    win.points({{"1", 0, 0, 1}, {"2", 10, 0, 2}, {"3", 10, 5, 3}});
    win.mw.menu_cad_cogo_4th_from_3();
    EXPECT_TRUE(win.w->tools().is(ToolId::cogo_4th));
    EXPECT_EQ(win.status(), QStringLiteral("Режим COGO: выберите 3 точки для построения 4-й (параллелограмм). ПКМ - меню."));
    win.click(0, 0);
    win.click(0, 0); // already picked: nothing
    // Clicking a picked point again must not count twice, or the third distinct pick would come
    // too late and the parallelogram would collapse.
    EXPECT_EQ(win.w->tools().get<Cogo4thTool>().selected_cogo_points.size(), 1u);
    EXPECT_EQ(win.status(), QStringLiteral("Выбрано точек: 1/3. Осталось: 2"));
    win.click(10, 0);
    win.click(10, 5);
    ASSERT_EQ(win.mw.project().points.size(), 4u);
    expect_point(win.last_point(), "4", 0, 5, 3);
    EXPECT_EQ(win.status(), QStringLiteral("Создана точка 4 (параллелограмм)"));
    // The mode ends by itself after the third pick; no confirmation is needed here, unlike in the
    // modes that choose a side.
    EXPECT_FALSE(win.w->tools().is(ToolId::cogo_4th));
    EXPECT_EQ(win.mw.project().undo_stack.size(), 1u);
    EXPECT_EQ(win.mw.project().undo_stack.back()->name(), QStringLiteral("Создать точку 4"));
    // Four points exist but three come back: the situational point is left out of the relief
    // points, so it cannot shape the terrain.
    EXPECT_EQ(relief_points_for_tin(win.mw.project().points.vec()).size(), 3u);
    // Undo takes the point away; redo brings back the same object.
    const PointPtr made = win.last_point();
    // The pointer is kept before the undo so that the redo can be checked for identity. A redo
    // that built an equal copy would break other holders of the same point.
    win.mw.undo_last_action();
    EXPECT_EQ(win.mw.project().points.size(), 3u);
    win.mw.redo_last_action();
    EXPECT_EQ(win.last_point(), made);
}

// The name " 9 " decides the result: trimmed, it is the largest whole number, so the next name is
// 10. If the digits of "B12" counted, the name would be 13.
TEST(CogoWindow, NamesFollowTheLargestWholeNumber)
{
    Window win;
    win.points({{"A", 0, 0, 0}, {"B12", 10, 0, 0}, {"7", 10, 5, 0}, {" 9 ", 20, 20, 0}, {"-4", 30, 0, 0}, {"3.5", 0, 30, 0}});
    win.mw.menu_cad_cogo_4th_from_3();
    win.click(0, 0);
    win.click(10, 0);
    win.click(10, 5);
    EXPECT_EQ(win.last_point()->name, QStringLiteral("10"));
}

// The side modes with p1 (0, 0), p2 (10, 0): the cursor below, above or on the base line.
TEST(CogoWindow, SideModesFollowTheCursor)
{
    // One row per situation: the menu method to start, the dialog values, the north of the cursor
    // (its east is fixed at 5), the expected east and north, and the expected status text.
    struct Case {
        const char* what;
        void (MainWindow::*start)();
        std::vector<std::pair<const char*, double>> values;
        double cursor_n;
        double e, n;
        const char* made;
    };
    // The perpendicular stands at the second pick (10, 0), and a cursor exactly on the base line
    // counts as the north side. The polar angle is measured at the second pick from the direction
    // back to the first, so 180 runs straight on to 10 + 5 = 15. For radii 6 and 8 on base 10 the
    // foot is (36 - 64 + 100) / 20 = 3.6 and the offset sqrt(36 - 12.96) = 4.8. Radii 4 and 6 add
    // up to exactly 10, so the circles touch at (4, 0) and the side no longer matters.
    const Case cases[] = {
        {"perpendicular below", &MainWindow::menu_cad_cogo_perpendicular, {{"distance", 3}}, -2, 10, -3,
         "Создана точка 3 (перпендикуляр)"},
        {"perpendicular above", &MainWindow::menu_cad_cogo_perpendicular, {{"distance", 3}}, 2, 10, 3,
         "Создана точка 3 (перпендикуляр)"},
        {"perpendicular on the line", &MainWindow::menu_cad_cogo_perpendicular, {{"distance", 3}}, 0, 10, 3,
         "Создана точка 3 (перпендикуляр)"},
        {"polar below", &MainWindow::menu_cad_cogo_polar, {{"angle", 90}, {"distance", 5}}, -2, 10, -5,
         "Создана точка 3 (полярная)"},
        {"polar above", &MainWindow::menu_cad_cogo_polar, {{"angle", 90}, {"distance", 5}}, 2, 10, 5,
         "Создана точка 3 (полярная)"},
        {"polar 180", &MainWindow::menu_cad_cogo_polar, {{"angle", 180}, {"distance", 5}}, -2, 15, 0,
         "Создана точка 3 (полярная)"},
        {"linear below", &MainWindow::menu_cad_cogo_linear_intersection, {{"distance1", 6}, {"distance2", 8}}, -2, 3.6,
         -4.8, "Создана точка 3 (линейная засечка)"},
        {"linear above", &MainWindow::menu_cad_cogo_linear_intersection, {{"distance1", 6}, {"distance2", 8}}, 2, 3.6,
         4.8, "Создана точка 3 (линейная засечка)"},
        {"linear tangent", &MainWindow::menu_cad_cogo_linear_intersection, {{"distance1", 4}, {"distance2", 6}}, 2, 4, 0,
         "Создана точка 3 (линейная засечка)"},
    };
    for (const Case& c : cases) {
        // Both ways of confirming run on a fresh window, so a point or name left by one cannot
        // influence the other.
        for (const bool by_right : {false, true}) {
            Window win;
            // The name "x" holds no number, so the next free name stays 3 although three points
            // exist.
            win.points({{"1", 0, 0, 4}, {"2", 10, 0, 6}, {"x", 40, 30, 0}});
            (win.mw.*c.start)();
            // Queued before the picks because the second pick opens the dialog.
            win.answer(c.values);
            win.click(0, 0);
            win.click(10, 0);
            win.move_to(5, c.cursor_n);
            // The right press lands at north 20, above the base line, yet the rows with a cursor
            // below it still expect a southern point. The side therefore comes from the last move,
            // not from the place of the confirming press.
            if (by_right)
                win.click(30, 20, Qt::RightButton); // confirms wherever it is
            else
                win.key(Qt::Key_Return);
            ASSERT_EQ(win.mw.project().points.size(), 4u) << c.what;
            const PointPtr p = win.last_point();
            EXPECT_NEAR(p->east, c.e, 1e-9) << c.what;
            EXPECT_NEAR(p->north, c.n, 1e-9) << c.what;
            EXPECT_EQ(p->name, QStringLiteral("3"));
            EXPECT_TRUE(is_situational_point(p));
            EXPECT_EQ(win.status(), QString::fromUtf8(c.made)) << c.what;
        }
    }
}

// Follows the height of a new point through three cases: no TIN, a TIN that does not cover the
// point, and a TIN that does. The names also run on from the largest number, from 5 to 6, 7 and 8.
TEST(CogoWindow, FallbackHeightsWithoutATinAndZeroOutsideOne)
{
    Window win;
    win.points({{"1", 0, 0, 4}, {"2", 10, 0, 6}, {"5", 40, 30, 9}});
    win.mw.menu_cad_cogo_linear_intersection();
    win.answer({{"distance1", 6}, {"distance2", 8}});
    win.click(0, 0);
    win.click(10, 0);
    win.move_to(5, 2);
    win.key(Qt::Key_Enter);
    expect_point(win.last_point(), "6", 3.6, 4.8, 5.0); // mean of the two picks
    // With a TIN: its height inside, 0.0 outside every triangle.
    win.mw.project().tin_triangles.assign(std::vector<TinTriangle>{
        TinTriangle{{make_point("a", 0, 0, 10), make_point("b", 0, 10, 20), make_point("c", 10, 0, 30)}}});
    // The new point (10, 3) lies outside the triangle, whose long side is east + north = 10. Once
    // a TIN exists the picks' heights 4 and 6 are no longer used, so the result is 0.0 and not
    // their mean.
    win.mw.menu_cad_cogo_perpendicular();
    win.answer({{"distance", 3}});
    win.click(0, 0);
    win.click(10, 0);
    win.move_to(5, 1);
    win.key(Qt::Key_Return);
    expect_point(win.last_point(), "7", 10, 3, 0.0);
    win.mw.menu_cad_cogo_polar();
    win.answer({{"angle", 90}, {"distance", 2}});
    // Picked in reverse order, so the angle is turned at (0, 0) and the new point falls on the
    // triangle's western edge, where the TIN supplies the height.
    win.click(10, 0);
    win.click(0, 0);
    win.move_to(5, 2); // above: right of the westward base line
    win.key(Qt::Key_Return);
    // At (0, 2) the plane through the triangle gives 10 + 2 * 2 = 14.
    expect_point(win.last_point(), "8", 0, 2, 14.0);
}

// Two constructions in one window, the second naming its point after the one made by the first.
TEST(CogoWindow, PointAlongALineAndTheIntersectionOfTwoLines)
{
    Window win;
    win.points({{"1", 0, 0, 1}, {"2", 3, 4, 2}, {"3", 1, 0, 3}, {"4", 5, -1, 4}, {"5", 5, 1, 5}});
    win.mw.menu_cad_cogo_line();
    // The distance runs on from the second pick, not from the first. The picks are 5 apart, so
    // another 5 along the same direction leads from (3, 4) to (6, 8), and the height is the second
    // pick's 2.
    win.answer({{"distance", 5}});
    win.click(0, 0);
    win.click(3, 4);
    EXPECT_EQ(win.status(), QStringLiteral("ПКМ/Enter - подтвердить создание точки."));
    win.click(40, 40); // a left press anywhere confirms
    expect_point(win.last_point(), "6", 6, 8, 2);
    EXPECT_EQ(win.status(), QStringLiteral("Создана точка 6 (по линии)"));

    win.mw.menu_cad_cogo_line_intersection();
    win.click(0, 0);
    EXPECT_EQ(win.status(), QStringLiteral("Линия 1: выбрано точек 1/2. Всего: 1/4"));
    win.click(1, 0);
    // The first line lies on north 0 and the second on east 5. They meet at (5, 0), which is
    // outside the first pair of picks, so the lines are taken as endless and not as segments.
    win.click(5, -1);
    EXPECT_EQ(win.status(), QStringLiteral("Линия 2: выбрано точек 1/2. Всего: 3/4"));
    win.click(5, 1);
    EXPECT_EQ(win.status(), QStringLiteral("ПКМ/Enter - подтвердить создание точки на пересечении."));
    EXPECT_EQ(win.mw.project().points.size(), 6u); // only a confirmation creates
    win.key(Qt::Key_Return);
    // Nearest picks (5, -1) and (5, 1) are equally near: the earlier one's height.
    expect_point(win.last_point(), "7", 5, 0, 4);
    EXPECT_EQ(win.status(), QStringLiteral("Создана точка 7 (пересечение линий)"));
}

// A failed confirmation must not cost the user the four picks: the state returns to picking with
// them in place, and the menu offers a way back or out.
TEST(CogoWindow, ParallelLinesWarnAndGoBackToPicking)
{
    Window win;
    win.points({{"1", 0, 0, 0}, {"2", 10, 0, 0}, {"3", 0, 5, 0}, {"4", 10, 5, 0}});
    win.mw.menu_cad_cogo_line_intersection();
    for (auto [e, n] : {std::pair{0, 0}, {10, 0}, {0, 5}, {10, 5}})
        win.click(e, n);
    win.key(Qt::Key_Return);
    // The warning comes with Enter and not with the fourth pick, since the intersection is asked
    // for when the point is confirmed.
    ASSERT_EQ(win.dialogs->count(QStringLiteral("warning")), 1);
    EXPECT_EQ(win.dialogs->last()->title, QStringLiteral("Ошибка"));
    EXPECT_EQ(win.dialogs->last()->text, QStringLiteral("Линии параллельны, пересечения нет."));
    EXPECT_EQ(win.mw.project().points.size(), 4u);
    EXPECT_EQ(win.w->tools().get<CogoLineIntersectionTool>().cogo_line_intersection_state, QStringLiteral("selecting_points"));
    EXPECT_EQ(win.w->tools().get<CogoLineIntersectionTool>().cogo_line_intersection_points.size(), 4u);
    win.click(5, 5); // a further pick is refused, no new warning
    EXPECT_EQ(win.w->tools().get<CogoLineIntersectionTool>().cogo_line_intersection_points.size(), 4u);
    EXPECT_EQ(win.dialogs->count(QStringLiteral("warning")), 1);
    // The right button opens the menu; Undo takes back the last pick.
    EXPECT_EQ(win.right_menu(QStringLiteral("Отменить")), (QStringList{"Отменить", "Продолжить", "Выйти"}));
    // One undo removes one pick, so the first line stays complete and the second is left with one
    // of its two points.
    EXPECT_EQ(win.w->tools().get<CogoLineIntersectionTool>().cogo_line_intersection_points.size(), 3u);
    EXPECT_EQ(win.status(), QStringLiteral("Точка 4 удалена. Линия 2: 1/2. Всего: 3/4"));
    win.right_menu(QStringLiteral("Выйти"));
    EXPECT_FALSE(win.w->tools().is(ToolId::cogo_line_intersection));
}

// The radii 3 and 4 add up to 7, less than the base of 10, so no point satisfies both. Unlike the
// parallel lines, this is found as soon as the dialog is accepted, before a side is chosen.
TEST(CogoWindow, CirclesThatDoNotMeetKeepBothPicksAndRefuseAThird)
{
    Window win;
    win.points({{"1", 0, 0, 0}, {"2", 10, 0, 0}, {"3", 5, 5, 0}});
    win.mw.menu_cad_cogo_linear_intersection();
    win.answer({{"distance1", 3}, {"distance2", 4}});
    win.click(0, 0);
    win.click(10, 0);
    ASSERT_EQ(win.dialogs->count(QStringLiteral("warning")), 1);
    EXPECT_EQ(win.dialogs->last()->text, QStringLiteral("Окружности не пересекаются. Проверьте расстояния."));
    EXPECT_EQ(win.w->tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_state, QStringLiteral("selecting_points"));
    // The refused distance is dropped, so a later try starts from a new dialog and cannot reuse
    // it.
    EXPECT_FALSE(win.w->tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_distance1);
    win.click(5, 5);
    EXPECT_EQ(win.w->tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_points.size(), 2u);
    // Still one dialog: the third point was refused before any distances were asked for again.
    EXPECT_EQ(win.dialogs->count(QStringLiteral("dialog")), 1);
    win.right_menu(QStringLiteral("Отменить"));
    EXPECT_EQ(win.status(), QStringLiteral("Точка 2 удалена. Осталось: 1"));
    win.answer({{"distance1", 6}, {"distance2", 8}});
    // With one pick left the same click now counts as the second. The base to (5, 5) is about
    // 7.07, between 8 - 6 = 2 and 8 + 6 = 14, so the circles meet and the tool goes on to the
    // choice of side.
    win.click(5, 5);
    EXPECT_EQ(win.w->tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_state, QStringLiteral("selecting_side"));
}

// A refused construction leaves a prompt that offers only what still works: the picks are
// complete, so Enter and further picks do nothing and the right button opens the menu.
TEST(CogoWindow, RefusalsLeaveAPromptThatMatchesTheState)
{
    // One row per refusal, with the picks that lead to it, the dialog values if the mode asks for
    // any, and the prompt that must remain afterwards.
    struct Case {
        const char* name;
        void (MainWindow::*start)();
        std::vector<std::pair<double, double>> picks;
        std::vector<std::pair<const char*, double>> values;
        const char* prompt;
    };
    const Case cases[] = {
        {"parallel lines", &MainWindow::menu_cad_cogo_line_intersection, {{0, 0}, {10, 0}, {0, 5}, {10, 5}}, {},
         "Lines are parallel, no intersection. RMB - menu: undo a point or exit."},
        {"distances 3 and 4 on a 10 m base", &MainWindow::menu_cad_cogo_linear_intersection, {{0, 0}, {10, 0}},
         {{"distance1", 3}, {"distance2", 4}}, "Circles do not intersect. Check distances. RMB - menu: undo a point or exit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window win;
        // Setting the field is enough for status and canvas menu texts. The test that reads the
        // text of a main menu item also calls update_ui_language.
        win.mw.language = QStringLiteral("English");
        win.points({{"1", 0, 0, 0}, {"2", 10, 0, 0}, {"3", 0, 5, 0}, {"4", 10, 5, 0}});
        (win.mw.*c.start)();
        if (!c.values.empty())
            win.answer(c.values);
        for (auto [e, n] : c.picks)
            win.click(e, n);
        // For the parallel lines this Enter is what raises the warning; for the circles it was
        // already raised by the second pick and Enter adds nothing. Both rows therefore end with
        // exactly one.
        win.key(Qt::Key_Return);
        EXPECT_EQ(win.status(), QString::fromUtf8(c.prompt));
        const int warnings = win.dialogs->count(QStringLiteral("warning"));
        EXPECT_EQ(warnings, 1);
        win.key(Qt::Key_Return); // nothing to confirm: no new warning, the prompt stays
        win.click(5, 5);
        EXPECT_EQ(win.dialogs->count(QStringLiteral("warning")), warnings);
        EXPECT_EQ(win.status(), QString::fromUtf8(c.prompt));
        EXPECT_EQ(win.mw.project().points.size(), 4u);
        // A refusal changes nothing in the project, so it must not leave an entry that Undo would
        // appear to take back.
        EXPECT_TRUE(win.mw.project().undo_stack.empty());
        EXPECT_EQ(win.right_menu(), (QStringList{"Undo", "Continue", "Exit"}));
    }
}

// Covers the ways back inside a mode: a cancelled dialog, an undone pick and the Esc key.
TEST(CogoWindow, CancelAndUndoOfPicksAndTheEscKey)
{
    Window win;
    win.points({{"1", 0, 0, 0}, {"2", 10, 0, 0}});
    win.mw.menu_cad_cogo_perpendicular();
    win.click(0, 0);
    win.click(10, 0); // no answer: cancelled
    // Cancelling the distance drops both picks but keeps the mode active, ready for a new base
    // line. The menu below confirms this by showing its undo item as disabled.
    EXPECT_TRUE(win.w->tools().get<CogoPerpendicularTool>().cogo_perpendicular_points.empty());
    EXPECT_EQ(win.status(), QStringLiteral("Выберите 2 точки для базовой линии."));
    EXPECT_EQ(win.dialogs->last(QStringLiteral("dialog"))->title, QStringLiteral("Расстояние перпендикуляра"));
    EXPECT_EQ(win.right_menu(), (QStringList{"Отменить (off)", "Продолжить", "Выйти"}));
    win.click(0, 0);
    win.right_menu(QStringLiteral("Отменить"));
    EXPECT_EQ(win.status(), QStringLiteral("Точка 1 удалена. Выберите точки."));
    // Esc does not end this mode, while it does end the division of a line. The way out here is
    // the menu's exit item.
    win.key(Qt::Key_Escape);
    EXPECT_TRUE(win.w->tools().is(ToolId::cogo_perpendicular));
    // Of two points on one place only the first can be picked.
    win.points({{"1", 0, 0, 0}, {"2", 0, 0, 0}, {"3", 10, 10, 0}});
    win.mw.menu_cad_cogo_perpendicular();
    win.answer({{"distance", 3}});
    win.click(0, 0);
    EXPECT_EQ(win.w->tools().get<CogoPerpendicularTool>().cogo_perpendicular_points.size(), 1u);
}

// The window starts without points, so the mode is refused with a message. The last command name
// stays empty as well, which keeps a refused start from being offered for repetition.
TEST(CogoWindow, NoProjectOrNoPointsStartsNothing)
{
    Window win;
    win.mw.menu_cad_cogo_polar();
    EXPECT_FALSE(win.w->tools().is(ToolId::cogo_polar));
    EXPECT_EQ(win.dialogs->last()->title, QStringLiteral("Нет точек"));
    EXPECT_EQ(win.dialogs->last()->text, QStringLiteral("Сначала загрузите точки."));
    EXPECT_TRUE(win.mw.last_command_name.isEmpty());
}

// The menu item and the recorded command carry different words, alignment and bearing. The repeat
// entry is built from the recorded name, so a lookup by the item's own text would not find it.
TEST(CogoWindow, RepeatOfTheAlignmentItemIsNamedByBearing)
{
    Window win;
    win.mw.language = QStringLiteral("English");
    win.mw.update_ui_language();
    win.points({{"1", 0, 0, 0}, {"2", 10, 0, 0}});
    ASSERT_EQ(win.mw.cogo_line_action->text(), QStringLiteral("Create by line (alignment)"));
    win.mw.cogo_line_action->trigger();
    EXPECT_TRUE(win.w->tools().is(ToolId::cogo_line));
    EXPECT_EQ(win.mw.last_command_name, QStringLiteral("Create by line (bearing)"));
    win.right_menu(QStringLiteral("Exit"));
    EXPECT_FALSE(win.w->tools().is(ToolId::cogo_line));
    // Idle: the canvas menu offers the repeat, which starts the mode again.
    QMenu menu;
    win.w->_fill_context_menu(&menu);
    QAction* repeat = nullptr;
    for (QAction* a : menu.actions())
        if (a->text() == QStringLiteral("Repeat: Create by line (bearing)"))
            repeat = a;
    // Stops the test here if the entry is absent, since the next line dereferences the pointer.
    ASSERT_TRUE(repeat);
    repeat->trigger();
    // Runs whatever the trigger left in the event queue before the mode is checked.
    QApplication::processEvents();
    EXPECT_TRUE(win.w->tools().is(ToolId::cogo_line));
}

// ---- the line tools ----------------------------------------------------------------------------

namespace {

// Pairs hold east first and then north, the reverse of make_point's order.
DrawElementPtr line_element(double e1, double n1, double e2, double n2)
{
    return std::make_shared<DrawElement>(
        "line", DataMap{{"p1", DataValue::pair(e1, n1)}, {"p2", DataValue::pair(e2, n2)}});
}

} // namespace

// Ten units in four parts give a step of 2.5 and three inner points, named on from 3. The two
// loaded points have height 0 and lie off the line, so the new heights are 0.0.
TEST(CogoWindow, DivisionIsOneUndoStepOfAllItsPoints)
{
    Window win;
    win.points({{"1", -5, -5, 0}, {"2", 15, 5, 0}});
    win.mw.project().draw_elements.assign(std::vector<DrawElementPtr>{line_element(0, 0, 10, 0)});
    win.mw.menu_cad_cogo_divide_line_equal();
    EXPECT_EQ(win.status(), QStringLiteral("Выберите линейный объект (ЛКМ)."));
    // Three units off the line finds nothing, but the tool stays active, so the next click works
    // without a restart. The dialog answer is queued after this miss, so it is still there for the
    // click that hits.
    win.click(5, 3);
    EXPECT_EQ(win.status(), QStringLiteral("Линейный объект не найден."));
    win.answer({{"segment_count", 4}});
    win.click(5, 0);
    // The inner points only: the line's ends are not repeated.
    ASSERT_EQ(win.mw.project().points.size(), 5u);
    const double want[] = {2.5, 5, 7.5};
    std::vector<PointPtr> made;
    for (int i = 0; i < 3; ++i) {
        // New points are appended behind the two loaded ones in their order along the line, which
        // makes index 2 + i the i-th inner point.
        made.push_back(win.mw.project().points[std::size_t(2 + i)]);
        expect_point(made.back(), std::to_string(3 + i).c_str(), want[i], 0, 0.0);
    }
    EXPECT_EQ(win.mw.project().undo_stack.size(), 1u);
    EXPECT_EQ(win.mw.project().undo_stack.back()->name(), QStringLiteral("Деление линии (3 точек)"));
    EXPECT_EQ(win.status(), QStringLiteral("Создано точек: 3"));
    EXPECT_FALSE(win.w->tools().is(ToolId::cogo_divide_equal));
    EXPECT_EQ(win.dialogs->last(QStringLiteral("dialog"))->title, QStringLiteral("Деление линии"));
    win.mw.undo_last_action();
    EXPECT_EQ(win.mw.project().points.size(), 2u);
    win.mw.redo_last_action();
    ASSERT_EQ(win.mw.project().points.size(), 5u);
    // Redo has to restore the same three objects in the same order, not equal copies.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(win.mw.project().points[std::size_t(2 + i)], made[std::size_t(i)]);
}

// A closed ring divided into n parts gets n points, because its start is also a division point; an
// open line gets n - 1.
TEST(CogoWindow, DivisionOfAClosedRingAndHeightsAlongTheLine)
{
    Window win;
    win.points({{"a", 0, 0, 10}, {"b", 10, 0, 20}, {"c", 0, 5, 7}});
    auto ring = std::make_shared<DrawElement>(
        "polyline", DataMap{{"points", DataValue(DataList{DataValue::pair(0, 0), DataValue::pair(10, 0),
                                                          DataValue::pair(10, 5), DataValue::pair(0, 5),
                                                          DataValue::pair(0, 0)})}});
    win.mw.project().draw_elements.assign(std::vector<DrawElementPtr>{ring});
    win.mw.menu_cad_cogo_divide_line_equal();
    win.answer({{"segment_count", 3}});
    win.click(10, 2.5);
    ASSERT_EQ(win.mw.project().points.size(), 6u);
    // The perimeter is 10 + 5 + 10 + 5 = 30, so the step is 10. From (0, 0) that leads to (10, 0),
    // and then 5 up the side and 5 back along the top to (5, 5).
    const std::pair<double, double> want[] = {{0, 0}, {10, 0}, {5, 5}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(win.mw.project().points[std::size_t(3 + i)]->east, want[i].first, 1e-9);
        EXPECT_NEAR(win.mw.project().points[std::size_t(3 + i)]->north, want[i].second, 1e-9);
    }

    // A line between the points of heights 10 and 20 (no TIN): heights along it.
    Window line;
    line.points({{"a", 0, 0, 10}, {"b", 10, 0, 20}, {"c", 0, 5, 7}});
    line.mw.project().draw_elements.assign(std::vector<DrawElementPtr>{line_element(0, 0, 10, 0)});
    line.mw.menu_cad_cogo_divide_line_equal();
    line.answer({{"segment_count", 4}});
    line.click(5, 0);
    ASSERT_EQ(line.mw.project().points.size(), 6u);
    // The heights rise evenly from 10 to 20 in four steps of 2.5. Point c with height 7 lies off
    // the line and has no influence.
    const double heights[] = {12.5, 15, 17.5};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(line.mw.project().points[std::size_t(3 + i)]->height, heights[i], 1e-9);
}

TEST(CogoWindow, DivisionCancelledOrOnNothingLeavesTheProject)
{
    Window win;
    win.points({{"1", -5, -5, 0}, {"2", 15, 5, 0}});
    win.mw.project().draw_elements.assign(std::vector<DrawElementPtr>{line_element(0, 0, 10, 0)});
    win.mw.menu_cad_cogo_divide_line_equal();
    win.click(5, 0); // cancelled
    EXPECT_EQ(win.mw.project().points.size(), 2u);
    // A cancelled division ends its tool, unlike the perpendicular mode, which stays active after
    // a cancelled dialog.
    EXPECT_FALSE(win.w->tools().is(ToolId::cogo_divide_equal));
    EXPECT_TRUE(win.mw.project().undo_stack.empty());
    win.mw.menu_cad_cogo_divide_line_equal();
    win.key(Qt::Key_Escape);
    EXPECT_FALSE(win.w->tools().is(ToolId::cogo_divide_equal));
}

// Two steps: pick a base point, then aim at a line. A miss in either step sets a message and keeps
// the step, so the user can simply try again.
TEST(CogoWindow, PerpendicularToLineKeepsTheBasePointsHeight)
{
    Window win;
    win.points({{"1", 2, 6, 42}, {"2", -5, -5, 0}, {"3", 15, 10, 0}});
    win.mw.project().draw_elements.assign(std::vector<DrawElementPtr>{line_element(0, 0, 10, 0)});
    win.mw.menu_cad_cogo_perpendicular_to_line();
    EXPECT_EQ(win.status(), QStringLiteral("Выберите точку (ЛКМ)."));
    win.click(7, 7);
    EXPECT_EQ(win.status(), QStringLiteral("Точка не найдена."));
    win.click(2, 6);
    EXPECT_EQ(win.w->tools().get<CogoPerpToLineTool>().cogo_perp_to_line_base_point, win.mw.project().points[0]);
    EXPECT_EQ(win.status(), QStringLiteral("Подведите курсор к линии и нажмите ЛКМ."));
    win.move_to(5, 3); // far from the line: no foot
    EXPECT_FALSE(win.w->tools().get<CogoPerpToLineTool>().cogo_perp_to_line_preview);
    win.click(5, 3);
    EXPECT_EQ(win.status(), QStringLiteral("Подведите курсор ближе к линейному объекту."));
    win.move_to(8, 0.2);
    ASSERT_TRUE(win.w->tools().get<CogoPerpToLineTool>().cogo_perp_to_line_preview);
    // The cursor only chooses the line. The foot is dropped from the base point (2, 6), so it
    // lands at (2, 0) although the click is at east 8.
    win.click(8, 0.2);
    ASSERT_EQ(win.mw.project().points.size(), 4u);
    const PointPtr p = win.last_point();
    EXPECT_EQ(p->name, QStringLiteral("4"));
    EXPECT_NEAR(p->east, 2, 1e-6);
    EXPECT_NEAR(p->north, 0, 1e-6);
    // Compared exactly because the height is carried over from the base point and not calculated,
    // while the foot's position gets a tolerance.
    EXPECT_EQ(p->height, 42.0);
    EXPECT_TRUE(is_situational_point(p));
    EXPECT_EQ(win.status(), QStringLiteral("Создана точка 4"));
    EXPECT_FALSE(win.w->tools().is(ToolId::cogo_perp_to_line));
    // Beyond the end of the edge under the cursor the foot is that end.
    win.mw.menu_cad_cogo_perpendicular_to_line();
    win.click(15, 10);
    win.move_to(9.5, 0.1);
    ASSERT_TRUE(win.w->tools().get<CogoPerpToLineTool>().cogo_perp_to_line_preview);
    // The base point is at east 15 but the edge ends at 10, so the foot is held at the end and not
    // placed on the line's extension.
    EXPECT_NEAR(win.w->tools().get<CogoPerpToLineTool>().cogo_perp_to_line_preview->foot_east, 10, 1e-6);
    EXPECT_NEAR(win.w->tools().get<CogoPerpToLineTool>().cogo_perp_to_line_preview->foot_north, 0, 1e-6);
    // A right press ends this tool even while a foot is being previewed.
    win.click(0, 0, Qt::RightButton);
    EXPECT_FALSE(win.w->tools().is(ToolId::cogo_perp_to_line));
}

// The preview in the frame: the result marker in orange on the cursor's side.
TEST(CogoWindow, PerpendicularPreviewIsPaintedOnTheCursorsSide)
{
    Window win;
    win.points({{"1", 0, 0, 0}, {"2", 10, 0, 0}, {"3", 5, 10, 0}, {"4", 5, -10, 0}});
    win.mw.menu_cad_cogo_perpendicular();
    win.answer({{"distance", 3}});
    win.click(0, 0);
    win.click(10, 0);
    const auto orange_near = [&](double e, double n) {
        // The canvas is drawn into a white image of its own size, so widget pixels and image
        // pixels coincide and at() can be used to find the marker.
        QImage img(win.w->size(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        win.w->_paint_event_draw(p);
        p.end();
        const QPoint c = win.at(e, n);
        int hits = 0;
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx) {
                const QColor px = img.pixelColor(c + QPoint(dx, dy));
                // Counts a pixel with strong red, middling green and little blue. The white
                // background fails on blue, so an unpainted area gives zero.
                hits += px.red() > 200 && px.green() > 120 && px.green() < 210 && px.blue() < 90;
            }
        return hits;
    };
    win.move_to(6, -3);
    // Each side is checked together with its opposite. Otherwise a preview that painted both
    // candidates, or kept the old one after the cursor moved, would pass.
    EXPECT_GT(orange_near(10, -3), 10);
    EXPECT_EQ(orange_near(10, 3), 0);
    win.move_to(6, 3);
    EXPECT_GT(orange_near(10, 3), 10);
    EXPECT_EQ(orange_near(10, -3), 0);
}

// The TIN upkeep leaves the TIN alone for COGO points, single or a division: no triangle
// changes and each creation stays one undo entry.
TEST(CogoWindow, TinUpkeepSkipsBothCogoCommands)
{
    Window win;
    win.points({{"1", 0, 0, 10}, {"2", 20, 0, 20}, {"3", 0, 20, 30}, {"4", 20, 20, 40}});
    const auto& p = win.mw.project().points;
    // Two triangles cover the square from 0 to 20, so both new points below fall inside the TIN,
    // where an upkeep that took them for relief points would have reason to change it.
    win.mw.project().tin_triangles.assign(std::vector<TinTriangle>{TinTriangle{{p[0], p[1], p[2]}}, TinTriangle{{p[1], p[3], p[2]}}});
    win.w->project().completed_contours.assign(std::vector<std::vector<PointPtr>>{{p[0], p[1], p[3], p[2]}});
    win.mw.project().draw_elements.assign(std::vector<DrawElementPtr>{line_element(2, 2, 18, 2)});
    // A copy, not a reference, so that later changes to the project's triangles would show up in
    // the comparison.
    const std::vector<TinTriangle> before = win.mw.project().tin_triangles.vec();

    win.mw.menu_cad_cogo_4th_from_3();
    win.click(20, 0);
    win.click(0, 0);
    win.click(0, 20); // (20, 0) + ((0, 20) - (0, 0)) = (20, 20): on point 4, inside the TIN
    // The height 40 comes from the TIN at point 4; the fallback, the third pick's height, would
    // have been 30.
    expect_point(win.last_point(), "5", 20, 20, 40);
    win.mw.menu_cad_cogo_divide_line_equal();
    win.answer({{"segment_count", 2}});
    win.click(10, 2);
    ASSERT_EQ(win.mw.project().points.size(), 6u) << "the middle point only";
    // (10, 2) on the first triangle's plane 10 + 0.5 e + n.
    EXPECT_NEAR(win.mw.project().points[5]->height, 17.0, 1e-9);
    EXPECT_EQ(win.mw.project().undo_stack.size(), 2u);
    ASSERT_EQ(win.mw.project().tin_triangles.size(), before.size());
    // The corners are compared as pointers, so even a triangle rebuilt on an equal but different
    // point would count as a change.
    for (std::size_t i = 0; i < before.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(win.mw.project().tin_triangles[i][k], before[i][k]);
    // Six points now exist, and the two made by COGO are left out of the relief points.
    EXPECT_EQ(relief_points_for_tin(win.mw.project().points.vec()).size(), 4u);
}

// Divide line into n parts at survey coordinates: a line drawn between two survey
// points gets only its n - 1 inner points, at k/n of its length, with the heights of
// its ends interpolated along it; a polyline's inner points turn its corner; one Undo
// takes all of them back.
TEST(CogoWindow, DivisionAtSurveyCoordinatesGivesTheInnerPointsOnly)
{
    // Coordinates in the millions leave a double with steps of about 1e-9, so this run shows
    // whether picking and dividing still work far from the origin.
    const double e0 = 7400012.345, n0 = 6172023.456;
    struct Case {
        const char* what;
        std::vector<QPointF> vertices; // relative to (e0, n0)
        int n;
        QPointF pick;
    };
    const Case cases[] = {
        {"a line into 3", {{0, 0}, {30, 12}}, 3, {15, 6}},
        {"a line into 2", {{0, 0}, {30, 12}}, 2, {22.5, 9}},
        {"a line into 7", {{0, 0}, {30, 12}}, 7, {10, 4}},
        {"a polyline into 4", {{0, 0}, {20, 0}, {20, 20}}, 4, {20, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window win;
        const QPointF first = c.vertices.front(), last = c.vertices.back();
        // The first two points sit on the ends of the line and supply the heights to interpolate.
        // The two frame points have height 0 and lie off the line, so any pull from them would
        // show in the results.
        win.points({{"101", e0 + first.x(), n0 + first.y(), 150.25}, {"102", e0 + last.x(), n0 + last.y(), 153.75},
                    {"frame", e0 - 20, n0 - 20, 0}, {"frame2", e0 + 50, n0 + 40, 0}});
        DataList pts;
        for (const QPointF& v : c.vertices)
            pts.push_back(DataValue::pair(e0 + v.x(), n0 + v.y()));
        const bool line = c.vertices.size() == 2;
        win.mw.project().draw_elements.assign(std::vector<DrawElementPtr>{
            line ? line_element(e0 + first.x(), n0 + first.y(), e0 + last.x(), n0 + last.y())
                 : std::make_shared<DrawElement>("polyline", DataMap{{"points", DataValue(pts)}})});
        win.mw.menu_cad_cogo_divide_line_equal();
        win.answer({{"segment_count", c.n}});
        win.click(e0 + c.pick.x(), n0 + c.pick.y());
        // Four loaded points plus n - 1 new ones; a count of n + 1 would mean that the ends had
        // been repeated.
        ASSERT_EQ(win.mw.project().points.size(), std::size_t(4 + c.n - 1));
        ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);

        double total = 0.0;
        for (std::size_t i = 0; i + 1 < c.vertices.size(); ++i)
            total += std::hypot(c.vertices[i + 1].x() - c.vertices[i].x(), c.vertices[i + 1].y() - c.vertices[i].y());
        for (int k = 1; k < c.n; ++k) {
            // The point k/n of the way along the vertices.
            double s = total * k / c.n;
            // Covers rounding: if s ends up a hair longer than the final edge, the loop finds no
            // match and the end vertex stands.
            QPointF want = last;
            for (std::size_t i = 0; i + 1 < c.vertices.size(); ++i) {
                const QPointF a = c.vertices[i], b = c.vertices[i + 1];
                const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
                if (s <= len) {
                    want = a + (b - a) * (s / len);
                    break;
                }
                s -= len;
            }
            const PointPtr p = win.mw.project().points[std::size_t(4 + k - 1)];
            // The tolerance is 1e-6 here because 1e-9 is about one step of a double at this size.
            // The heights, near 150, can keep the tighter limit.
            EXPECT_NEAR(p->east, e0 + want.x(), 1e-6) << k;
            EXPECT_NEAR(p->north, n0 + want.y(), 1e-6) << k;
            // The ends differ by 153.75 - 150.25 = 3.5, shared out by length along the line:
            // halfway gives 152. On the polyline this follows the path round the corner, not the
            // straight distance between its ends.
            EXPECT_NEAR(p->height, 150.25 + 3.5 * k / c.n, 1e-9) << k;
            EXPECT_TRUE(is_situational_point(p));
        }
        win.mw.undo_last_action();
        EXPECT_EQ(win.mw.project().points.size(), 4u);
    }
}
