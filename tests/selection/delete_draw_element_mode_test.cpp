// CAD tools > Delete CAD element through the real window (offscreen, boxes answered by the
// scripted service): the picks with their coordinate-cross and dimension partners, the
// right-button menu, and the deletion with its exact undo and redo.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "common/canvas_events.h"
#include "common/canvas_menus.h"
#include "common/project_window.h"
#include "model/element_keys.h"
#include "selection/delete_tools.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>

namespace ek = element_keys;

namespace {

// Fixture the tests share: a project window with English texts, two survey points, and helpers
// that take coordinates as east, north. Elements are held by shared pointer, so the tests compare
// identity: an undone deletion must bring back the same objects, not equal copies.
struct Window : ProjectWindow {
    Window()
    {
        // The tests compare status lines and menu labels word for word, so the language has to be
        // fixed before a mode is started.
        mw.language = QStringLiteral("English");
        mw.project().survey_scale = QStringLiteral("1000");
        mw.project().points.assign({make_point("SW", 150, 50, 0), make_point("NE", 250, 150, 0)});
    }
    // Appends straight to the project's list, past the commands a user would run. This leaves no
    // undo step, so a test can later read an entry on the undo stack as the work of the deletion
    // alone.
    DrawElementPtr add(const QString& type, DataMap data)
    {
        auto e = std::make_shared<DrawElement>(type, std::move(data));
        mw.project().draw_elements.push_back(e);
        return e;
    }
    DrawElementPtr text(double e, double n, double rotation, const QString& s = QStringLiteral("X"))
    {
        return add(ek::type_text, DataMap{{ek::position, DataValue::pair(e, n)},
                                          {ek::text, DataValue(s)},
                                          {ek::rotation, DataValue(rotation)}});
    }
    // With a parent id the line becomes a member of the dimension whose dim_id has the same value.
    // Without one the key is left out altogether, not stored empty.
    DrawElementPtr line(double e1, double n1, double e2, double n2, const QString& parent = QString())
    {
        DataMap d{{ek::p1, DataValue::pair(e1, n1)}, {ek::p2, DataValue::pair(e2, n2)}};
        if (!parent.isEmpty())
            d.set(ek::dim_parent_id, DataValue(parent));
        return add(ek::type_line, std::move(d));
    }
    void click(double e, double n) { canvas_press_release(w, Qt::LeftButton, at(e, n)); }
    // Returns the labels the right-button menu showed, with " (off)" after a disabled one. Passing
    // a label also triggers that entry; the default empty string only reads the menu.
    QStringList menu(const QString& item = QString()) { return canvas_right_menu(w, item); }
    // Returns a copy of the list, so a snapshot taken before a deletion keeps its order and its
    // pointers while the project's own list changes.
    std::vector<DrawElementPtr> list() const { return mw.project().draw_elements.vec(); }
};

// The share of 40 samples along the segment with a red pixel within 1 px.
double red_share(const QImage& img, QPointF a, QPointF b)
{
    // Samples sit in the middle of 40 equal parts, from 1.25% to 98.75% of the segment, so the end
    // points themselves are not tested. Each sample looks at a 3 by 3 block of pixels, which
    // absorbs rounding to whole pixels, and counts once at most.
    int hits = 0;
    for (int i = 0; i < 40; ++i) {
        const QPointF p = a + (b - a) * ((i + 0.5) / 40.0);
        bool hit = false;
        for (int dx = -1; dx <= 1 && !hit; ++dx)
            for (int dy = -1; dy <= 1 && !hit; ++dy) {
                const QColor c = img.pixelColor(int(p.x()) + dx, int(p.y()) + dy);
                // Limits instead of an exact colour, so a red softened by antialiasing still
                // counts while grey, white and black do not.
                hit = c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        hits += hit;
    }
    return hits / 40.0;
}

// The labels in menu order with every entry enabled, which takes at least one pick.
const QStringList kMenu{QStringLiteral("Undo last selection"), QStringLiteral("Continue selection"),
                        QStringLiteral("Delete selected elements"), QStringLiteral("Exit mode")};

TEST(DeleteDrawElement, CoordinateCrossIsPickedWholeAndComesBackInPlace)
{
    Window t;
    // One line goes in ahead of the two texts and one after them, so an undo that merely appended
    // the restored texts would give a different order and fail.
    const DrawElementPtr before = t.line(160, 60, 170, 60);
    const DrawElementPtr a = t.text(100, 200, 0), b = t.text(100, 202, 90);
    const DrawElementPtr after = t.line(160, 140, 170, 140);
    // A view around the cross: the texts lie outside the survey points' frame.
    t.mw.project().points.assign({make_point("SW", 50, 150, 0), make_point("NE", 150, 250, 0)});
    const std::vector<DrawElementPtr> original = t.list();

    t.mw.menu_cad_delete_draw_element();
    ASSERT_TRUE(t.w->tools().is(ToolId::delete_draw_element));
    EXPECT_EQ(t.status(), QStringLiteral("Delete element mode: select elements (LMB), RMB - menu."));
    EXPECT_EQ(t.mw.last_command_name, QStringLiteral("Delete CAD element"));

    t.click(100, 200);
    EXPECT_EQ(t.status(), QStringLiteral("Elements selected: 2. LMB - select/deselect, RMB - menu."));
    // The clicked element comes first and its partner second. The click on b further down gives
    // the reverse order.
    EXPECT_EQ(t.w->tools().get<DeleteElementTool>().picks, (std::vector<DrawElementPtr>{a, b}));
    // Clicking the partner releases both.
    t.click(100, 202);
    EXPECT_TRUE(t.w->tools().get<DeleteElementTool>().picks.empty());
    EXPECT_EQ(t.status(), QStringLiteral("Elements selected: 0. LMB - select/deselect, RMB - menu."));
    t.click(100, 202);
    EXPECT_EQ(t.w->tools().get<DeleteElementTool>().picks, (std::vector<DrawElementPtr>{b, a}));

    EXPECT_EQ(t.menu(QStringLiteral("Continue selection")), kMenu);
    EXPECT_TRUE(t.w->tools().is(ToolId::delete_draw_element));
    // Picking and continuing are not edits: until the deletion runs nothing may reach the undo
    // stack.
    EXPECT_TRUE(t.mw.project().undo_stack.empty());

    t.menu(QStringLiteral("Delete selected elements"));
    EXPECT_EQ(t.status(), QStringLiteral("Elements deleted: 2"));
    EXPECT_FALSE(t.w->tools().is(ToolId::delete_draw_element));
    EXPECT_TRUE(t.w->tools().get<DeleteElementTool>().picks.empty());
    EXPECT_EQ(t.list(), (std::vector<DrawElementPtr>{before, after}));
    // Both texts go in a single undo step, so one undo restores the pair.
    ASSERT_EQ(t.mw.project().undo_stack.size(), 1u);

    t.mw.undo_last_action();
    EXPECT_EQ(t.list(), original);
    t.mw.redo_last_action();
    EXPECT_EQ(t.list(), (std::vector<DrawElementPtr>{before, after}));
    // A second undo after the redo shows that the step still knows the original positions once it
    // has been replayed.
    t.mw.undo_last_action();
    EXPECT_EQ(t.list(), original);
}

TEST(DeleteDrawElement, MenuUndoDropsOnlyTheLastPickAndExitKeepsEverything)
{
    Window t;
    t.line(160, 100, 240, 100);
    const DrawElementPtr a = t.text(200, 120, 0), b = t.text(200, 122, 90);
    t.mw.menu_cad_delete_draw_element();
    // Nothing picked: the two list actions are off.
    EXPECT_EQ(t.menu(),
              (QStringList{"Undo last selection (off)", "Continue selection", "Delete selected elements (off)", "Exit mode"}));
    t.click(200, 120);
    ASSERT_EQ(t.w->tools().get<DeleteElementTool>().picks.size(), 2u);
    t.menu(QStringLiteral("Undo last selection"));
    // One click added two picks, yet the menu entry takes back one element, not one click: the
    // partner b goes and a stays.
    EXPECT_EQ(t.w->tools().get<DeleteElementTool>().picks, (std::vector<DrawElementPtr>{a}));
    EXPECT_EQ(t.status(), QStringLiteral("Elements selected: 1"));
    t.menu(QStringLiteral("Exit mode"));
    EXPECT_FALSE(t.w->tools().is(ToolId::delete_draw_element));
    EXPECT_TRUE(t.w->tools().get<DeleteElementTool>().picks.empty());
    EXPECT_TRUE(t.status().isEmpty());
    EXPECT_EQ(t.list().size(), 3u);
    EXPECT_TRUE(t.mw.project().undo_stack.empty());
}

TEST(DeleteDrawElement, DimensionGroupGoesWholeAndTheCountIsOfTheElementsRemoved)
{
    Window t;
    const DrawElementPtr free_line = t.line(160, 60, 240, 60);
    // The dimension element has no geometry here, only the id that its two lines refer to, so it
    // can be reached only through them.
    const DrawElementPtr parent = t.add(ek::type_aligned_dimension, DataMap{{ek::dim_id, DataValue("d1")}});
    const DrawElementPtr l1 = t.line(160, 100, 240, 100, "d1");
    const DrawElementPtr l2 = t.line(160, 130, 240, 130, "d1");
    const std::vector<DrawElementPtr> original = t.list();
    t.mw.menu_cad_delete_draw_element();
    t.click(200, 100);
    // The order is the clicked line, its parent, then the other line of the group. The next part
    // relies on it: two undos remove l2 and then the parent, leaving l1.
    EXPECT_EQ(t.w->tools().get<DeleteElementTool>().picks, (std::vector<DrawElementPtr>{l1, parent, l2}));
    // Another mode ends this one and its picks.
    t.mw.menu_cad_edit_select();
    EXPECT_FALSE(t.w->tools().is(ToolId::delete_draw_element));
    EXPECT_TRUE(t.w->tools().get<DeleteElementTool>().picks.empty());

    t.mw.menu_cad_delete_draw_element();
    t.click(200, 100);
    t.menu(QStringLiteral("Undo last selection"));
    t.menu(QStringLiteral("Undo last selection"));
    ASSERT_EQ(t.w->tools().get<DeleteElementTool>().picks, (std::vector<DrawElementPtr>{l1}));
    t.menu(QStringLiteral("Delete selected elements"));
    // The deletion widens the picks to whole groups again, so trimming the list by hand cannot
    // leave half a dimension behind. The count is taken after that: one pick, three elements.
    EXPECT_EQ(t.status(), QStringLiteral("Elements deleted: 3")); // one pick, the whole group of three
    EXPECT_EQ(t.list(), (std::vector<DrawElementPtr>{free_line}));
    t.mw.undo_last_action();
    EXPECT_EQ(t.list(), original);
}

TEST(DeleteDrawElement, PicksThatLeftTheModelDeleteNothingAndSayNothing)
{
    Window t;
    const DrawElementPtr keep = t.line(160, 60, 240, 60);
    const DrawElementPtr gone = t.line(160, 100, 240, 100);
    t.mw.menu_cad_delete_draw_element();
    t.click(200, 100);
    ASSERT_EQ(t.w->tools().get<DeleteElementTool>().picks, std::vector<DrawElementPtr>{gone});
    // Replaces the list behind the tool's back. The tool's pick still keeps the line alive, but
    // the project no longer contains it.
    t.mw.project().draw_elements.assign({keep});
    t.menu(QStringLiteral("Delete selected elements"));
    EXPECT_FALSE(t.w->tools().is(ToolId::delete_draw_element));
    EXPECT_FALSE(t.status().startsWith(QStringLiteral("Elements deleted"))) << t.status().toStdString();
    // A deletion that removes nothing must not leave an empty step for the user to undo.
    EXPECT_TRUE(t.mw.project().undo_stack.empty());
    EXPECT_EQ(t.list(), std::vector<DrawElementPtr>{keep});
}

TEST(DeleteDrawElement, RefusedWithoutElementsAndAMissIsNothing)
{
    Window t;
    // The project has no elements yet, so the command warns and the mode does not start.
    t.mw.menu_cad_delete_draw_element();
    EXPECT_FALSE(t.w->tools().is(ToolId::delete_draw_element));
    ASSERT_EQ(t.dialogs->count("warning"), 1);
    EXPECT_EQ(t.dialogs->last("warning")->title, QStringLiteral("No elements"));
    EXPECT_EQ(t.dialogs->last("warning")->text, QStringLiteral("No elements to delete."));

    // An empty text is never picked.
    t.text(200, 100, 0, QString());
    t.mw.menu_cad_delete_draw_element();
    ASSERT_TRUE(t.w->tools().is(ToolId::delete_draw_element));
    t.click(200, 100);
    EXPECT_TRUE(t.w->tools().get<DeleteElementTool>().picks.empty());
    // Still the opening prompt and not a count of 0, so a click that hits nothing leaves the
    // status alone.
    EXPECT_EQ(t.status(), QStringLiteral("Delete element mode: select elements (LMB), RMB - menu."));
    // Esc leaves the mode running.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack and the mode can be checked at once.
    QApplication::sendEvent(t.w, &esc);
    EXPECT_TRUE(t.w->tools().is(ToolId::delete_draw_element));
}

// The picks are drawn red while the mode runs, and only they.
TEST(DeleteDrawElement, PicksAreDrawnRedUntilTheModeEnds)
{
    Window t;
    // Two lines inside the survey points' frame (east 50 to 150, north 150 to 250).
    t.line(60, 180, 140, 180);
    t.line(60, 220, 140, 220);
    // Grabs the window afresh on each call, so every check sees the current state. It samples east
    // 70 to 130, inside the drawn 60 to 140, away from the line's ends.
    const auto red_along = [&t](double n) {
        return red_share(t.w->grab().toImage(), QPointF(t.at(70, n)), QPointF(t.at(130, n)));
    };
    t.mw.menu_cad_delete_draw_element();
    // Taken before any pick, this shows that an unpicked line is not red by itself; otherwise the
    // check after the click would prove nothing.
    EXPECT_LT(red_along(180), 0.1);
    t.click(100, 180);
    // Above 0.9 means at least 37 of the 40 samples are red; below 0.1 means at most 3.
    EXPECT_GT(red_along(180), 0.9);
    EXPECT_LT(red_along(220), 0.1);
    t.menu(QStringLiteral("Exit mode"));
    EXPECT_LT(red_along(180), 0.1);
}

} // namespace
