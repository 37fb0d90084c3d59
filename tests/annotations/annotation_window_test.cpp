// The annotation modes through the real main window and canvas (offscreen, dialogs
// answered by the scripted service): menu start, canvas picks, the elements made, their
// single undo entries, redo of the same objects, messages and the right-button menus.
#include "app/main_window.h"
#include "canvas/mode_canvas.h"
#include "cogo/annotation_tools.h"
#include "canvas/annotation_layout.h"
#include "canvas/drawing_widget.h"
#include "cogo/annotation_modes_gui.h"
#include "input/mode_services.h"
#include "input/tools/drawing_tools_gui.h"
#include "model/element_keys.h"
#include "common/project_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>

#include <cmath>
#include <stdexcept>

namespace ek = element_keys;

namespace {

// Default scale 1000 gives label offsets a factor of 1, so expected distances in these tests can
// be read directly as metres on the ground. The scale is stored as text, which lets a test pass
// unusual input such as "abc".
struct Window : ProjectWindow {
    explicit Window(const char* scale = "1000") { mw.project().survey_scale = QString::fromUtf8(scale); }
    // Both hooks are globals that outlive the window. A failed ASSERT leaves a test early, before
    // its own reset line, so clearing them here keeps one test's hook from firing in the next.
    ~Window()
    {
        drawing_tools::menu_hook = nullptr;
        stationing_create_hook = nullptr;
    }
    // Two survey points spanning the plan shown, at (east, north).
    void frame(double e0, double n0, double e1, double n1)
    {
        // make_point takes north before east, the reverse of this method's arguments. The two
        // points also give the canvas its ground position: with no survey points a press yields
        // none, so call this or assign points before using click().
        mw.project().points.assign(std::vector<PointPtr>{make_point("1", n0, e0, 10.0), make_point("2", n1, e1, 11.0)});
    }
    void press(Qt::MouseButton b, const QPoint& pos) { canvas_press_release(w, b, pos); }
    // The ground position is turned into a pixel first, so the tool sees a place that may differ
    // slightly from (e, n). Tests that compare exact positions keep the pixel and convert it back
    // with world(), or rely on a snap to a known point.
    void click(double e, double n) { press(Qt::LeftButton, at(e, n)); }
    void move(const QPoint& pos) { canvas_move(w, pos); }
    // The result is dereferenced unchecked, so survey points must be set before this is called.
    QPointF world(const QPoint& px) const { return *w->_screen_to_world_east_north(QPointF(px)); }
    // A right press; its menu's texts, triggering the item of that text.
    QStringList right_menu(const QString& item = QString(), QPoint pos = QPoint(20, 20))
    {
        QStringList texts;
        // The lambda holds references to the local texts and item, so it must not stay installed
        // after this method returns. The menu is handled inside the press below, which is why
        // texts is already filled when it is returned.
        drawing_tools::menu_hook = [&](QMenu* m) {
            for (QAction* a : m->actions()) {
                texts << a->text();
                if (a->text() == item)
                    a->trigger();
            }
        };
        press(Qt::RightButton, pos);
        drawing_tools::menu_hook = nullptr;
        return texts;
    }
    // The newest entry is at the back of the stack. An empty stack gives an empty string instead
    // of reading past the container.
    QString undo_name() const { return mw.project().undo_stack.empty() ? QString() : mw.project().undo_stack.back()->name(); }
};

QPointF xy(const DrawElementPtr& e, const QString& key)
{
    const DataValue* v = e->data.find(key);
    EXPECT_TRUE(v && v->is_pair()) << key.toStdString();
    // EXPECT_TRUE records the failure but does not stop the function, so this second check is what
    // prevents reading through a null or non-pair value. The caller then gets (0, 0).
    if (!v || !v->is_pair())
        return {};
    return QPointF(v->first().to_double(), v->second().to_double());
}

// The key must be present: the found value is used without a null check, unlike in xy().
QString text(const DrawElementPtr& e, const QString& key = ek::text) { return e->data.find(key)->as_text(); }

void expect_at(const QPointF& got, double e, double n, double tol = 1e-9)
{
    EXPECT_NEAR(got.x(), e, tol);
    EXPECT_NEAR(got.y(), n, tol);
}

// The keys are parameters because a line's ends may be stored under p1/p2 or under start/end, and
// the stationing mode has to accept both. Points are given as (east, north).
DrawElementPtr line_element(const QString& a, const QString& b, QPointF p, QPointF q)
{
    DataMap d;
    d.set(a, DataValue::pair(p.x(), p.y()));
    d.set(b, DataValue::pair(q.x(), q.y()));
    return std::make_shared<DrawElement>(ek::type_line, std::move(d));
}

// Undo takes every element of the command out; redo brings back the very same objects.
void expect_one_entry_undo_redo(Window& win, const char* name, std::size_t before)
{
    // The stack must hold exactly one entry, so use this after the first and only command of a
    // test. The argument before is the number of elements that existed ahead of that command, such
    // as 1 when a line was drawn by hand. A failed ASSERT leaves this helper only, and the calling
    // test goes on.
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    EXPECT_EQ(win.undo_name(), QString::fromUtf8(name));
    // These shared pointers keep the undone elements alive. Without them a new object could be
    // allocated at a freed address, and the pointer comparison below could pass by accident.
    const std::vector<DrawElementPtr> made(win.mw.project().draw_elements.begin() + long(before), win.mw.project().draw_elements.end());
    win.mw.undo_last_action();
    EXPECT_EQ(win.mw.project().draw_elements.size(), before);
    win.mw.redo_last_action();
    ASSERT_EQ(win.mw.project().draw_elements.size(), before + made.size());
    for (std::size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(win.mw.project().draw_elements[before + i].get(), made[i].get()) << i;
}

} // namespace

TEST(AnnotationWindow, CoordinateCrossLabelsAtScale500)
{
    Window win("500");
    win.frame(900, 1900, 1100, 2100);
    // Nodes are given as (east, north). Both lie within the frame, 50 m apart on each axis.
    win.mw.project().grid_nodes = std::vector<GridNode>{{950, 1950}, {1000, 2000}};
    win.mw.menu_cad_annotation_coord_cross();
    ASSERT_TRUE(win.w->tools().is(ToolId::annotation_coord_cross));
    EXPECT_TRUE(win.status().startsWith("Режим координат крестов"));
    // Nowhere near a node (more than 30 px from both): nothing.
    const QPoint node = win.at(1000, 2000);
    // An offset of (25, 25) is about 35.4 px from the node, just over the 30 px limit, although
    // each axis alone is under it. This shows that the distance is not measured per axis.
    win.press(Qt::LeftButton, node + QPoint(25, 25));
    EXPECT_TRUE(win.mw.project().draw_elements.empty());
    // About 3.6 px off the node. The labels are still placed from the node's exact coordinates, as
    // the positions below show.
    win.press(Qt::LeftButton, node + QPoint(3, -2));
    ASSERT_EQ(win.mw.project().draw_elements.size(), 2u);
    const DrawElementPtr north = win.mw.project().draw_elements[0], east = win.mw.project().draw_elements[1];
    EXPECT_EQ(text(north), "2000.00");
    // The offset is scale / 1000, so 500 gives 0.5 m: the north text goes up and right of the
    // node, the east text down and right, turned by 90 degrees.
    expect_at(xy(north, ek::position), 1000.5, 2000.5);
    EXPECT_DOUBLE_EQ(north->data.find(ek::rotation)->to_double(), 0.0);
    EXPECT_EQ(text(east), "1000.00");
    expect_at(xy(east, ek::position), 1000.5, 1999.5);
    EXPECT_DOUBLE_EQ(east->data.find(ek::rotation)->to_double(), 90.0);
    EXPECT_TRUE(win.w->tools().is(ToolId::annotation_coord_cross)); // goes on for the next node
    // The search starts from one text of the pair and returns the other, without the starting
    // element itself.
    EXPECT_EQ(_find_related_coord_cross_elements(mode_canvas(*win.w), north), std::vector<DrawElementPtr>{east});
    // Two texts were made by one press, yet they share a single undo entry.
    expect_one_entry_undo_redo(win, "Координаты крестов", 0);
    EXPECT_EQ(win.right_menu(QStringLiteral("Выйти из режима")), QStringList{"Выйти из режима"});
    EXPECT_FALSE(win.w->tools().is(ToolId::annotation_coord_cross));
}

TEST(AnnotationWindow, CoordinateLeaderFromAPointToItsLabel)
{
    Window win;
    // North comes first here, so point 7 is at east 100.123, north 200.456. Three decimals are
    // used to make the rounding of the label texts visible.
    win.mw.project().points.assign(std::vector<PointPtr>{make_point("7", 200.456, 100.123, 5.0), make_point("8", 260, 160, 5.0)});
    win.mw.menu_cad_annotation_coord_leader();
    ASSERT_TRUE(win.w->tools().is(ToolId::annotation_coord_leader));
    // A press far from every point does nothing.
    win.click(130, 230);
    EXPECT_FALSE(win.w->tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_point.has_value());
    // The press is 5 px off the point, but the stored leader point must equal the survey point to
    // 1e-9, so the tool takes the point's coordinates and not those of the cursor.
    win.press(Qt::LeftButton, win.at(100.123, 200.456) + QPoint(4, 3));
    ASSERT_TRUE(win.w->tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_point.has_value());
    const QPoint label = win.at(110, 210);
    win.move(label);
    win.press(Qt::LeftButton, label);
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
    const DrawElementPtr e = win.mw.project().draw_elements[0];
    EXPECT_EQ(e->element_type, ek::type_coord_leader);
    expect_at(xy(e, ek::point), 100.123, 200.456);
    // The label end has no snap: it is the ground position of the pressed pixel, so the expected
    // value is computed from that same pixel.
    const QPointF tp = win.world(label);
    expect_at(xy(e, ek::text_position), tp.x(), tp.y());
    // X is the north value and Y the east one, each rounded to two decimals: 200.456 becomes
    // 200.46 and 100.123 becomes 100.12.
    EXPECT_EQ(text(e, ek::north_text), "X= 200.46");
    EXPECT_EQ(text(e, ek::east_text), "Y= 100.12");
    const auto [s, t] = _coord_leader_underline_world_endpoints(e->data, 1.0);
    EXPECT_NEAR(t->x() - s->x(), 11.3, 1e-9);
    // The next leader needs a new point; moving first changes nothing.
    EXPECT_FALSE(win.w->tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_point.has_value());
    // Cursor moves set a text position only while a leader point is held. With the point cleared
    // after the last label, this move must leave it unset.
    win.move(win.at(120, 220));
    EXPECT_FALSE(win.w->tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_text_position.has_value());
    EXPECT_TRUE(win.w->tools().is(ToolId::annotation_coord_leader));
    expect_one_entry_undo_redo(win, "Выноска координат", 0);
}

TEST(AnnotationWindow, StationingAlongALineAndItsUndo)
{
    Window win;
    win.frame(-20, -60, 280, 60);
    win.mw.project().draw_elements.push_back(line_element(ek::p1, ek::p2, {0, 0}, {254.3, 0}));
    win.mw.menu_cad_annotation_stationing();
    ASSERT_TRUE(win.w->tools().is(ToolId::annotation_stationing));
    win.click(120, 0);
    EXPECT_EQ(*win.w->tools().get<AnnotationStationingTool>().annotation_stationing_stage, "select_start");
    EXPECT_EQ(win.status(), "Линия выбрана. Выберите конец линии для начала пикетажа.");
    // The chosen end is the nearer one: the click is about 30 m from the west end and about 224 m
    // from the east end, so chainage starts in the west.
    win.click(30, 2); // nearer the west end
    EXPECT_FALSE(win.w->tools().is(ToolId::annotation_stationing));
    // One line plus ten new elements: four stations (0, 100, 200 and the end at 254.30) with a
    // text and a tick each, then two vertex labels. Texts and ticks alternate from index 1 to 8,
    // and the vertex labels take 9 and 10.
    ASSERT_EQ(win.mw.project().draw_elements.size(), 11u);
    QStringList labels;
    for (std::size_t i = 1; i < win.mw.project().draw_elements.size(); ++i)
        if (win.mw.project().draw_elements[i]->element_type == ek::type_stationing_text)
            labels << text(win.mw.project().draw_elements[i]);
    EXPECT_EQ(labels, (QStringList{"ПК 0", "ПК 1", "ПК 2", "ПК 2+54.30", "Т.1", "Т.2"}));
    // Station texts sit 1.5 m to the right of the direction of travel, here south, while vertex
    // labels sit 6.9 m to the left.
    expect_at(xy(win.mw.project().draw_elements[1], ek::position), 0, -1.5);
    expect_at(xy(win.mw.project().draw_elements[9], ek::position), 0, 6.9);
    expect_one_entry_undo_redo(win, "Пикетаж по линии", 1);
}

TEST(AnnotationWindow, StationingFromTheFarEndAndOlderLineKeys)
{
    Window win;
    win.frame(-20, -60, 280, 60);
    win.mw.project().draw_elements.push_back(line_element(ek::start, ek::end, {0, 0}, {150, 0}));
    win.mw.menu_cad_annotation_stationing();
    win.click(70, 0);
    // About 10 m from the east end against 140 m from the west end. Travel now runs west, so the
    // right-hand side is north and the station text offset becomes +1.5.
    win.click(140, -3); // nearer the east end: the chainage runs west
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u + 8u); // 3 stations with ticks, 2 vertex labels
    expect_at(xy(win.mw.project().draw_elements[1], ek::station_point), 150, 0);
    expect_at(xy(win.mw.project().draw_elements[1], ek::position), 150, 1.5);
    // Index 3 is the second station's text, 100 m along from the start at 150, hence east 50. The
    // last station at index 5 is the remaining 50 m, written as 1+50.00.
    expect_at(xy(win.mw.project().draw_elements[3], ek::station_point), 50, 0);
    EXPECT_EQ(text(win.mw.project().draw_elements[5]), "ПК 1+50.00");
    EXPECT_EQ(text(win.mw.project().draw_elements[7]), "Т.1");
    expect_at(xy(win.mw.project().draw_elements[7], ek::station_point), 150, 0);
}

TEST(AnnotationWindow, StationingPicksOnlyLinesAndReportsAFailure)
{
    Window win;
    win.frame(-20, -60, 280, 60);
    DataMap circle;
    circle.set(ek::center, DataValue::pair(200.0, 0.0));
    circle.set(ek::radius, DataValue(10.0));
    win.mw.project().draw_elements.push_back(std::make_shared<DrawElement>(ek::type_circle, circle));
    win.mw.project().draw_elements.push_back(line_element(ek::p1, ek::p2, {0, 0}, {100, 0}));
    win.mw.menu_cad_annotation_stationing();
    // The centre is at east 200 and the radius is 10, so this hits the circle exactly. The stage
    // must stay at line selection, since a circle is no line.
    win.click(210, 0); // the circle's rim
    EXPECT_EQ(*win.w->tools().get<AnnotationStationingTool>().annotation_stationing_stage, "select_line");
    win.click(50, 0);
    ASSERT_EQ(*win.w->tools().get<AnnotationStationingTool>().annotation_stationing_stage, "select_start");
    // The hook runs when the stations are about to be created and lets the test force an exception
    // there. Its message must reach the warning dialog, and nothing may be added to the project or
    // the undo stack.
    stationing_create_hook = [](ModeCanvas&) { throw std::runtime_error("ломаная линия"); };
    win.click(0, 0);
    ASSERT_EQ(win.dialogs->count("warning"), 1);
    EXPECT_EQ(win.dialogs->last("warning")->title, "Пикетаж по линии");
    EXPECT_EQ(win.dialogs->last("warning")->text, "ломаная линия");
    EXPECT_TRUE(win.w->tools().is(ToolId::annotation_stationing));
    EXPECT_EQ(*win.w->tools().get<AnnotationStationingTool>().annotation_stationing_stage, "select_start");
    EXPECT_TRUE(win.mw.project().undo_stack.empty());
    EXPECT_EQ(win.mw.project().draw_elements.size(), 2u);
    stationing_create_hook = nullptr;
    // The picked line survived the failure, so a click on its end is enough to try again without
    // choosing the line anew.
    win.click(0, 0);
    EXPECT_FALSE(win.w->tools().is(ToolId::annotation_stationing));
    // A length of exactly 100 m gives two stations, 0 and 1, with no extra one for a zero
    // remainder: 2 x 2 elements plus 2 vertex labels make 6.
    EXPECT_EQ(win.mw.project().draw_elements.size(), 2u + 6u);
}

TEST(AnnotationWindow, StationingRefusesALineOfMoreThanTenThousandStations)
{
    Window win;
    win.mw.language = QStringLiteral("English");
    win.frame(-2e6, -6e6, 1.2e7, 6e6);
    win.mw.project().draw_elements.push_back(line_element(ek::p1, ek::p2, {0, 0}, {1e7, 0})); // 10 000 km
    win.mw.menu_cad_annotation_stationing();
    win.click(5e6, 0);
    ASSERT_EQ(*win.w->tools().get<AnnotationStationingTool>().annotation_stationing_stage, "select_start");
    // At 100 m per station, 1e7 m would need about 100 000 stations. The check comes when the
    // start is chosen, not when the line is picked. Unlike the exception case, the refusal drops
    // the line and returns to line selection, as a retry with the same line could not succeed.
    win.click(0, 0);
    EXPECT_EQ(win.status(), "Too many stations (over 10 000): select a shorter line.");
    EXPECT_TRUE(win.w->tools().is(ToolId::annotation_stationing));
    EXPECT_EQ(*win.w->tools().get<AnnotationStationingTool>().annotation_stationing_stage, "select_line");
    EXPECT_EQ(win.mw.project().draw_elements.size(), 1u);
    EXPECT_TRUE(win.mw.project().undo_stack.empty());
    EXPECT_FALSE(win.w->tools().get<AnnotationStationingTool>().annotation_stationing_line);
}

TEST(AnnotationWindow, FloorHeightMarkTurnedStraightDown)
{
    Window win;
    win.frame(0, 0, 100, 60);
    win.mw.menu_cad_annotation_floor_height();
    ASSERT_TRUE(win.w->tools().is(ToolId::annotation_floor_height));
    // Cancelled text: the point is dropped, the mode waits for another.
    win.click(40, 30);
    EXPECT_EQ(win.dialogs->last("text")->title, "Ввод текста");
    EXPECT_EQ(win.dialogs->last("text")->text, "Введите текст:");
    EXPECT_FALSE(win.w->tools().get<AnnotationFloorHeightTool>().annotation_floor_height_position.has_value());
    EXPECT_EQ(win.status(), "Выберите точку вставки.");
    EXPECT_TRUE(win.w->tools().is(ToolId::annotation_floor_height));

    // No answer was queued for the first click, which is how the scripted dialog acts as
    // cancelled. The spaces here check that the text is trimmed: the element holds "12.35".
    win.dialogs->text_answers.push_back(QStringLiteral(" 12.35 "));
    const QPoint click = win.at(50, 30);
    win.press(Qt::LeftButton, click);
    ASSERT_TRUE(win.w->tools().get<AnnotationFloorHeightTool>().annotation_floor_height_content.has_value());
    EXPECT_EQ(win.status(), "Переместите курсор для выбора угла поворота. ЛКМ/ПКМ/Enter - подтвердить.");
    // The insertion point is read back from the tool and projected to a pixel again, so the cursor
    // offset below is measured from the anchor that the tool itself uses.
    const QPointF pos = *win.w->tools().get<AnnotationFloorHeightTool>().annotation_floor_height_position;
    const QPoint anchor = *win.w->world_to_screen_coordinates(NorthEast{pos.y(), pos.x()});
    // Pixel y grows downwards, so (0, 80) is straight below the anchor. The stored rotation for
    // that direction is +90.
    win.move(anchor + QPoint(0, 80));
    win.press(Qt::LeftButton, anchor + QPoint(0, 80));
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
    const DrawElementPtr e = win.mw.project().draw_elements[0];
    EXPECT_EQ(e->element_type, ek::type_floor_height_mark);
    expect_at(xy(e, ek::position), pos.x(), pos.y());
    EXPECT_DOUBLE_EQ(e->data.find(ek::rotation)->to_double(), 90.0);
    EXPECT_DOUBLE_EQ(e->data.find(ek::triangle_side)->to_double(), 1.2);
    EXPECT_EQ(text(e), "12.35");
    const DataList& tri = e->data.find(ek::triangle_local_vertices)->as_list();
    ASSERT_EQ(tri.size(), 3u);
    // An equilateral triangle placed about its centroid: with side 1.2 its height is 1.0392, so
    // the base lies a third of it below (-0.3464), the apex two thirds above (0.6928), and a base
    // corner is half a side out (-0.6).
    EXPECT_NEAR(tri[0].second().to_double(), -0.3464, 1e-4);
    EXPECT_NEAR(tri[1].first().to_double(), -0.6, 1e-12);
    EXPECT_NEAR(tri[2].second().to_double(), 0.6928, 1e-4);
    expect_at(xy(e, ek::text_local_position), 1.1, 0);
    EXPECT_EQ(win.status(), "Отметка высоты пола создана");
    EXPECT_FALSE(win.w->tools().is(ToolId::annotation_floor_height));
    expect_one_entry_undo_redo(win, "Отметка высоты пола", 0);
}

TEST(AnnotationWindow, FloorHeightMarkConfirmedByRightButtonOrEnter)
{
    for (const bool by_enter : {false, true}) {
        Window win;
        win.frame(0, 0, 100, 60);
        win.mw.menu_cad_annotation_floor_height();
        // The answer must be queued before the click, because the click opens the text dialog at
        // once.
        win.dialogs->text_answers.push_back(QStringLiteral("+1.20"));
        win.click(50, 30);
        if (by_enter) {
            // sendEvent delivers synchronously and does not take ownership, so an event on the
            // stack is correct here.
            QKeyEvent k(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(win.w, &k);
        } else {
            // While a point and text are held, the right button confirms this mark and opens no
            // exit menu. The slope mode treats the same press as a cancel.
            win.press(Qt::RightButton, win.at(60, 30));
        }
        ASSERT_EQ(win.mw.project().draw_elements.size(), 1u) << by_enter;
        EXPECT_FALSE(win.w->tools().is(ToolId::annotation_floor_height));
    }
}

TEST(AnnotationWindow, SlopeHeightMarkAndItsRightButtonCancel)
{
    Window win("2000");
    win.frame(0, 0, 400, 240);
    win.mw.menu_cad_annotation_slope_wall_height();
    ASSERT_TRUE(win.w->tools().is(ToolId::annotation_slope_height));
    win.dialogs->text_answers.push_back(QStringLiteral("h=2.5"));
    win.click(100, 100);
    EXPECT_EQ(win.dialogs->last("text")->title, "Высота откоса, стены, парапета");
    EXPECT_TRUE(win.status().endsWith("ЛКМ - подтвердить, ПКМ - отменить."));
    // The right button cancels the held point and text; the mode goes on.
    win.press(Qt::RightButton, win.at(120, 100));
    EXPECT_TRUE(win.mw.project().draw_elements.empty());
    EXPECT_FALSE(win.w->tools().get<AnnotationSlopeHeightTool>().annotation_slope_height_position.has_value());
    EXPECT_FALSE(win.w->tools().get<AnnotationSlopeHeightTool>().annotation_slope_height_content.has_value());
    EXPECT_EQ(win.status(), "Выберите точку вставки.");
    ASSERT_TRUE(win.w->tools().is(ToolId::annotation_slope_height));

    // The cancel threw the earlier text away, so the new insertion point asks for it again and
    // needs its own answer.
    win.dialogs->text_answers.push_back(QStringLiteral("h=2.5"));
    win.click(200, 120);
    win.click(220, 120);
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
    const DrawElementPtr e = win.mw.project().draw_elements[0];
    EXPECT_EQ(e->element_type, ek::type_slope_height_mark);
    // At scale 2000 the factor is 2, so the sizes are twice those at 1000: the radius is 0.8 and
    // the text starts at 1.8, which is 1.0 beyond the circle.
    EXPECT_DOUBLE_EQ(e->data.find(ek::circle_radius)->to_double(), 0.8);
    expect_at(xy(e, ek::text_local_position), 1.8, 0);
    EXPECT_EQ(win.status(), "Высота откоса создана");
    expect_one_entry_undo_redo(win, "Высота откоса, стены, парапета", 0);
}

TEST(AnnotationWindow, WaterEdgeMarkFromItsDialog)
{
    // Builds a scripted reply that fills the dialog's two fields and accepts it. The fields are
    // found by object name and used unchecked, so renaming them in the dialog breaks this. The
    // pointers are captured by value and refer to string literals, which stay valid when the reply
    // runs later.
    auto answer = [](const char* top, const char* bottom) {
        return [top, bottom](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("water_edge_elevation"))->setText(QString::fromUtf8(top));
            d->findChild<QLineEdit*>(QStringLiteral("water_edge_date"))->setText(QString::fromUtf8(bottom));
            return int(QDialog::Accepted);
        };
    };
    Window win;
    win.frame(0, 0, 100, 60);
    win.mw.menu_cad_annotation_water_edge();
    ASSERT_TRUE(win.w->tools().is(ToolId::annotation_water_edge));
    // A blank date: the warning, nothing made, the mode goes on.
    win.dialogs->dialog_answers.push_back(answer("123.45", "   "));
    win.click(30, 30);
    ASSERT_EQ(win.dialogs->count("warning"), 1);
    EXPECT_EQ(win.dialogs->last("warning")->title, "Урез воды");
    EXPECT_EQ(win.dialogs->last("warning")->text, "Заполните оба поля.");
    EXPECT_TRUE(win.mw.project().draw_elements.empty());
    EXPECT_FALSE(win.w->tools().get<AnnotationWaterEdgeTool>().annotation_water_edge_position.has_value());
    EXPECT_EQ(win.status(), "Выберите точку вставки.");
    ASSERT_TRUE(win.w->tools().is(ToolId::annotation_water_edge));

    win.dialogs->dialog_answers.push_back(answer(" 123.45", "12.05.2024 "));
    const QPoint click = win.at(50, 30);
    win.press(Qt::LeftButton, click);
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
    const DrawElementPtr e = win.mw.project().draw_elements[0];
    EXPECT_EQ(e->element_type, ek::type_water_edge_mark);
    // The element stores its position and two texts, nothing else. Line ends and text positions
    // are worked out from these by the layout function, so they cannot disagree with the data.
    ASSERT_EQ(e->data.size(), 3u);
    const QPointF c = win.world(click);
    expect_at(xy(e, ek::position), c.x(), c.y());
    EXPECT_EQ(text(e, ek::top_text), "123.45");
    EXPECT_EQ(text(e, ek::bottom_text), "12.05.2024");
    // The ratios depend on the font in use, so the expected text heights are computed from them
    // instead of being written as fixed numbers.
    const auto [ascent, descent] = water_edge_font_ratios();
    const auto l = _get_water_edge_layout_from_data(e->data, 1.0);
    expect_at(l->line_start, c.x() + 1.6, c.y());
    expect_at(l->line_end, c.x() + 12.4, c.y());
    // The widths fit 1.08 per character: ten characters below give the line its length of 10.8,
    // and six above take 6.48. Centring leaves (10.8 - 6.48) / 2 = 2.16, and 1.6 + 2.16 = 3.76.
    // Vertically, the descent above and the ascent below keep each text 0.5 clear of the line.
    expect_at(l->top_text_pos, c.x() + 3.76, c.y() + 0.5 + 1.8 * descent);
    expect_at(l->bottom_text_pos, c.x() + 1.6, c.y() - 0.5 - 1.8 * ascent);
    EXPECT_EQ(win.status(), "Урез воды создан");
    EXPECT_FALSE(win.w->tools().is(ToolId::annotation_water_edge));
    expect_one_entry_undo_redo(win, "Урез воды", 0);
}

TEST(AnnotationWindow, ExitMenuOfEveryMode)
{
    struct Case { const char* name; void (MainWindow::*start)(); ToolId flag; };
    const Case cases[] = {
        {"cross", &MainWindow::menu_cad_annotation_coord_cross, ToolId::annotation_coord_cross},
        {"leader", &MainWindow::menu_cad_annotation_coord_leader, ToolId::annotation_coord_leader},
        {"stationing", &MainWindow::menu_cad_annotation_stationing, ToolId::annotation_stationing},
        {"floor", &MainWindow::menu_cad_annotation_floor_height, ToolId::annotation_floor_height},
        {"slope", &MainWindow::menu_cad_annotation_slope_wall_height, ToolId::annotation_slope_height},
        {"water", &MainWindow::menu_cad_annotation_water_edge, ToolId::annotation_water_edge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window per mode keeps the status text, undo stack and last command of one case
        // out of the next.
        Window win;
        win.frame(0, 0, 100, 60);
        // One setup serves all six modes: the node is there for the crosses, the survey points for
        // the leader and the line for stationing.
        win.mw.project().grid_nodes = std::vector<GridNode>{{50, 30}};
        win.mw.project().draw_elements.push_back(line_element(ek::p1, ek::p2, {0, 0}, {10, 0}));
        (win.mw.*c.start)();
        ASSERT_TRUE(win.w->tools().is(c.flag));
        EXPECT_EQ(win.right_menu(), QStringList{"Выйти из режима"}); // dismissed: the mode stays
        EXPECT_TRUE(win.w->tools().is(c.flag));
        win.right_menu(QStringLiteral("Выйти из режима"));
        EXPECT_FALSE(win.w->tools().is(c.flag));
        EXPECT_TRUE(win.status().isEmpty());
        // Started again from the repeat of the last command.
        win.mw.invoke_repeat_last_command();
        EXPECT_TRUE(win.w->tools().is(c.flag));
    }
}

TEST(AnnotationWindow, NoSurveyPointsNoGroundPosition)
{
    // frame() is left out on purpose: without survey points a pixel has no ground position, so the
    // press must end before any dialog opens and before a position is stored.
    Window win;
    win.mw.menu_cad_annotation_floor_height();
    win.press(Qt::LeftButton, QPoint(300, 300));
    EXPECT_EQ(win.dialogs->count("text"), 0);
    EXPECT_FALSE(win.w->tools().get<AnnotationFloorHeightTool>().annotation_floor_height_position.has_value());
    win.mw.menu_cad_annotation_water_edge();
    win.press(Qt::LeftButton, QPoint(300, 300));
    EXPECT_EQ(win.dialogs->count("dialog"), 0);
    EXPECT_TRUE(win.mw.project().draw_elements.empty());
}

TEST(AnnotationWindow, LabelOffsetsFollowTheSurveyScale)
{
    struct Case { const char* scale; double k; };
    // The factor is the scale divided by 1000. Text that is no number falls back to 1, and
    // surrounding spaces are ignored, so " 250 " gives 0.25.
    for (const Case& c : {Case{"2000", 2.0}, Case{"abc", 1.0}, Case{" 250 ", 0.25}}) {
        Window win(c.scale);
        win.frame(900, 1900, 1100, 2100);
        win.mw.project().grid_nodes = std::vector<GridNode>{{1000, 2000}};
        win.mw.menu_cad_annotation_coord_cross();
        win.click(1000, 2000);
        ASSERT_EQ(win.mw.project().draw_elements.size(), 2u) << c.scale;
        expect_at(xy(win.mw.project().draw_elements[0], ek::position), 1000 + c.k, 2000 + c.k);
        expect_at(xy(win.mw.project().draw_elements[1], ek::position), 1000 + c.k, 2000 - c.k);
    }
}

TEST(AnnotationWindow, EnglishTexts)
{
    Window win;
    // The language is set before the mode starts, because the start itself writes the status text.
    win.mw.language = QStringLiteral("English");
    win.frame(0, 0, 100, 60);
    win.mw.menu_cad_annotation_water_edge();
    EXPECT_EQ(win.status(), "'Water edge' mode: pick a point with LMB. RMB opens menu.");
    EXPECT_EQ(win.right_menu(), QStringList{"Exit mode"});
    // The dialog is accepted with its fields untouched, which must lead to the same warning and
    // return to point selection as a blank date does.
    win.dialogs->dialog_answers.push_back([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Water edge mark");
        return int(QDialog::Accepted); // both fields empty
    });
    win.click(50, 30);
    EXPECT_EQ(win.dialogs->last("warning")->text, "Fill in both fields.");
    EXPECT_EQ(win.status(), "Select insertion point.");
}
