// Grip drags of dimensions through the real canvas of Select mode: one undo entry per
// drag, the re-sync of every member, and undo and redo across the creation.
#include "cogo/dimension_grips.h"
#include "cogo/dimension_records.h"
#include "common/canvas_events.h"
#include "common/project_window.h"
#include "model/element_keys.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>

namespace ek = element_keys;

namespace {

// Drives dimension grip edits by sending mouse events to the canvas widget, then checks the
// project's element data and undo stack. A test draws an aligned dimension with two clicks, puts
// its key straight into the selection, and drags one of its grips. Element 0 is the parent,
// followed by the lines and finally the text, so the tests address members by position. Selecting
// must come before the press, because the grips belong to a selected group. Snapshots of all
// element data, taken before and after a drag, show what undo and redo bring back.
struct Window : ProjectWindow {
    Window()
    {
        // The first two points lie where create_aligned() clicks, at (0, 0) and (10, 0); the other
        // two widen the extent of the plan.
        mw.project().points.assign({make_point("A", 0, 0, 1), make_point("B", 0, 10, 1), make_point("C", -30, -30, 1),
                          make_point("D", 40, 40, 1)});
        w->grab();
    }
    // Relies on an empty element list: the returned element 0 is the new parent only when nothing
    // was drawn before.
    DrawElementPtr create_aligned()
    {
        mw.dimension_linear_action->trigger();
        canvas_press_release(w, Qt::LeftButton, at(0, 0));
        canvas_press_release(w, Qt::LeftButton, at(10, 0));
        return mw.project().draw_elements[0];
    }
    // Writes the selection directly instead of clicking, so the cached selectable objects are
    // dropped by hand to have them rebuilt for the new state.
    void select(const DrawElementPtr& parent)
    {
        w->tools().start(ToolId::edit_select);
        w->selection().selected_scene_object_keys = {dimension_scene_key(*parent)};
        w->scene()._invalidate_selectable_scene_cache();
    }
    // Qt reports no causing button on a move, only the held ones, so the button is chosen from the
    // event type.
    void mouse(QEvent::Type type, const QPoint& pos, Qt::MouseButtons held)
    {
        QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Equal end points send no move at all, which makes a plain press and release in place.
    void drag(const QPoint& from, const QPoint& to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        if (to != from)
            mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    std::vector<DataMap> data() const
    {
        std::vector<DataMap> out;
        for (const DrawElementPtr& e : mw.project().draw_elements)
            out.push_back(e->data);
        return out;
    }
};

double num(const DrawElementPtr& e, const char* key)
{
    return e->data.find(QString::fromLatin1(key))->to_double();
}

} // namespace

TEST(DimensionDragWindow, OffsetGripOntoTheMeasuredLineAndUndoAcrossTheCreation)
{
    Window win;
    const DrawElementPtr parent = win.create_aligned();
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    // Keeps the element pointers themselves, so that the later comparison after redo tests object
    // identity and not just equal contents.
    const std::vector<DrawElementPtr> members = win.mw.project().draw_elements.vec();
    const std::vector<DataMap> created = win.data();
    win.select(parent);
    // Grip 3, the outer end of the first extension line, dragged across the measured line.
    win.drag(win.at(0, 11.5), win.at(2, -3));
    ASSERT_EQ(win.mw.project().undo_stack.size(), 2u);
    EXPECT_EQ(win.mw.project().undo_stack.back()->name(), QStringLiteral("Редактирование (Выбор)"));
    // The pointer ended at y = -3, beyond the measured line, and the offset stops at 0 instead of
    // turning negative.
    EXPECT_DOUBLE_EQ(num(parent, "offset_world"), 0.0);
    const QPointF d1 = *dim_point_at(win.mw.project().draw_elements[1]->data, ek::p1);
    EXPECT_EQ(d1, QPointF(0, 0));
    const std::vector<DataMap> dragged = win.data();

    win.mw.undo_last_action();
    EXPECT_EQ(win.data(), created);
    win.mw.undo_last_action();
    EXPECT_TRUE(win.mw.project().draw_elements.empty());
    win.mw.redo_last_action();
    // Redo must put back the very same objects, since the drag redone next is expected to change
    // these members.
    ASSERT_EQ(win.mw.project().draw_elements.vec(), members);
    win.mw.redo_last_action();
    EXPECT_EQ(win.data(), dragged);
    win.mw.undo_last_action();
    EXPECT_EQ(win.data(), created);
}

TEST(DimensionDragWindow, TextGripKeepsTheArrowWidthAndAPressInPlaceRecordsNothing)
{
    Window win;
    win.mw.dim_arrow_size_mm = 0.5;
    const DrawElementPtr parent = win.create_aligned();
    win.select(parent);
    win.drag(win.at(0, 0.5), win.at(0, 0.5));
    EXPECT_EQ(win.mw.project().undo_stack.size(), 1u);
    win.select(parent);
    win.drag(win.at(5, 10.5), win.at(5, 20));
    ASSERT_EQ(win.mw.project().undo_stack.size(), 2u);
    EXPECT_TRUE(parent->data.find(QStringLiteral("text_pinned"))->as_bool());
    // Element 4 is the first arrow wing: one parent, the dimension line and two extension lines
    // come before it.
    const QPointF wing = *dim_point_at(win.mw.project().draw_elements[4]->data, ek::p1);
    EXPECT_NEAR(wing.y() - 10.0, 0.4, 1e-9);
    EXPECT_EQ(win.mw.project().draw_elements.back()->data.find(ek::text)->as_text(), QStringLiteral("10.00"));
}

TEST(DimensionDragWindow, TheGrabbedDimensionStaysOutOfTheStillPicture)
{
    Window win;
    const DrawElementPtr parent = win.create_aligned();
    win.select(parent);
    const QPoint mid = win.at(5, 10);
    // Counts dark pixels in a 5 x 5 square around the middle of the original dimension line, so
    // one pixel of rounding does not matter.
    const auto ink_near = [&](const QImage& img) {
        int dark = 0;
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                if (qGray(img.pixel(mid.x() + dx, mid.y() + dy)) < 128)
                    ++dark;
        return dark;
    };
    EXPECT_GT(ink_near(win.w->grab().toImage()), 0);
    // Press and move without a release keep the drag open, which is when the background picture
    // can be examined.
    win.mouse(QEvent::MouseButtonPress, win.at(0, 11.5), Qt::LeftButton);
    win.mouse(QEvent::MouseMove, win.at(0, 25), Qt::LeftButton);
    ASSERT_TRUE(win.w->scene()._edit_drag_background_pixmap);
    EXPECT_EQ(ink_near(win.w->scene()._edit_drag_background_pixmap->toImage()), 0);
    win.mouse(QEvent::MouseButtonRelease, win.at(0, 25), Qt::NoButton);
    EXPECT_EQ(win.mw.project().undo_stack.size(), 2u);
    // After the drag the group is painted as usual again.
    EXPECT_EQ(ink_near(win.w->grab().toImage()), 0);  // the line moved away from there
    // The grip sits 1.5 beyond the dimension line, so dropping it at 25 gives 25 - 1.5 = 23.5; the
    // tolerance covers whole-pixel positions.
    EXPECT_NEAR(num(parent, "offset_world"), 23.5, 0.2);
}
