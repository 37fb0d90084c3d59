// Trim to line and Extend to line through the real main window and canvas (offscreen):
// the boundary pick, the targets clicked on the canvas, the records written, the status
// texts and one exact undo entry per target.
#include "app/dialog_service.h"
#include "app/editing_registry_gui.h"
#include "edit/boundary_edit_tool.h"
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "common/canvas_events.h"
#include "common/project_window.h"
#include "edit/edit_trim_gui.h"
#include "geometry/trim_pipeline.h"
#include "model/element_keys.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ek = element_keys;

namespace {

// Offscreen main window with the shorthand for driving it. A test stores its geometry with add or
// line, then either runs the command and clicks on the canvas or calls the trim and extend
// operations directly, and reads the outcome back from the project. Geometry has to be stored
// before the click that is meant to hit it. Helpers take east before north, in metres, whereas
// make_point takes north before east.
struct Window : ProjectWindow {
    Window()
    {
        // Status texts are compared word for word in English, so the language is set before a
        // command can write one.
        mw.language = QStringLiteral("English");
        // The survey points frame the view: about 15 px per metre.
        mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0)});
    }
    // Stores the element straight into the project, so no undo entry arises and a test can count
    // the entries of the edit alone. The scene keeps a cache of selectable items; without the
    // invalidation a later click could miss the new element. The returned pointer is the very
    // object the project holds, which lets tests watch it change in place and compare identity
    // after undo.
    DrawElementPtr add(const QString& type, DataMap data)
    {
        auto e = std::make_shared<DrawElement>(type, std::move(data));
        mw.project().draw_elements.push_back(e);
        w->scene()._invalidate_selectable_scene_cache();
        return e;
    }
    // The ends are stored in the order given, p1 then p2, and the tests rely on that order to tell
    // which end was cut or extended.
    DrawElementPtr line(double e1, double n1, double e2, double n2)
    {
        return add(ek::type_line, DataMap{{ek::p1, DataValue::pair(e1, n1)}, {ek::p2, DataValue::pair(e2, n2)}});
    }
    // One pick is a press and a release at the same spot. The world position is converted to a
    // widget position by at, so the click passes through the canvas's own hit search.
    void click(double e, double n) { canvas_press_release(w, Qt::LeftButton, at(e, n)); }
    // The right button finishes a mode instead of picking, so a fixed position will do.
    void right_click() { canvas_press_release(w, Qt::RightButton, at(0, 0)); }
    // sendEvent delivers the event before it returns, so the event may live on the stack and the
    // tool's state can be checked on the next line.
    void key(int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Trim mode with the boundary picked at (e, n).
    void trim_from(double e, double n)
    {
        // The command waits for a boundary first, so the click that follows is taken as the
        // boundary pick. The point must lie on the boundary object and well away from other
        // geometry, or something else may be picked.
        run_cad_edit_trim(mw);
        click(e, n);
    }
    // Same sequence for Extend. The next click then chooses a target, and the end of the target
    // nearer to that click is the one that grows.
    void extend_from(double e, double n)
    {
        run_cad_edit_extend(mw);
        click(e, n);
    }
};

// Reads a stored coordinate pair. A missing value or one of another shape is reported as a failure
// and gives (0, 0), so the test carries on instead of dereferencing null; the report matters
// because (0, 0) is also a legitimate expected position.
QPointF xy(const DataValue* v)
{
    EXPECT_TRUE(v && v->is_pair());
    return v && v->is_pair() ? QPointF(v->first().to_double(), v->second().to_double()) : QPointF();
}

// The default tolerance suits cuts on straight boundaries; callers that check a cut on a circle
// pass 1e-6 instead.
void expect_at(QPointF got, double e, double n, double tol = 1e-9)
{
    EXPECT_NEAR(got.x(), e, tol);
    EXPECT_NEAR(got.y(), n, tol);
}

// The key must be present, since the result of find is dereferenced at once. Tests call this after
// an edit that has to have written the key.
double num(const DrawElementPtr& e, const QString& key) { return e->data.find(key)->to_double(); }

// A U open to the north: arms 0..2 and 8..10 wide, 0..6 high.
std::vector<PointPtr> vertices_u()
{
    // The ring is left open: the first vertex is not repeated, as with the contour of an area
    // record. Each call makes new point objects, so two calls agree in coordinates but not in
    // identity.
    std::vector<PointPtr> out;
    for (const auto& [e, n] : std::vector<std::pair<double, double>>{
             {0, 0}, {10, 0}, {10, 6}, {8, 6}, {8, 2}, {2, 2}, {2, 6}, {0, 6}})
        out.push_back(make_point(QString(), n, e, 0));
    return out;
}

} // namespace

// The boundary is the vertical x = 5 and the target runs from 0 to 10 along n = 0. The click at
// (8, 0) lies east of the crossing, so the part from 5 to 10 goes and p2 moves to (5, 0).
TEST(TrimWindow, LineCutAtBoundaryWithPromptsAndExactUndoRedo)
{
    Window win;
    const DrawElementPtr target = win.line(0, 0, 10, 0);
    win.line(5, -5, 5, 5);
    run_cad_edit_trim(win.mw);
    EXPECT_EQ(win.status(), QStringLiteral("Select the boundary trim line"));
    // Picked at n = 3 and not at (5, 0), where boundary and target cross and either could be hit.
    win.click(5, 3);
    EXPECT_EQ(win.status(), QStringLiteral("Pick objects to trim (LMB on the side to remove). RMB to finish."));
    EXPECT_EQ(*win.w->tools().get<TrimTool>().edit_trim_stage, QStringLiteral("targets"));
    // A copy taken before the cut. Undo has to restore the data map as a whole, so it is compared
    // entire and not just by its end points.
    const DataMap before = target->data;
    win.click(8, 0);
    // ASSERT leaves the test when it fails, EXPECT goes on. The count comes first because the undo
    // steps below only make sense with exactly one entry.
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    expect_at(xy(target->data.find(ek::p1)), 0, 0);
    expect_at(xy(target->data.find(ek::p2)), 5, 0);
    // A single remaining piece stays in the same element: the type is unchanged and no element is
    // added to the target and the boundary.
    EXPECT_EQ(target->element_type, ek::type_line);
    EXPECT_EQ(win.mw.project().draw_elements.size(), 2u);
    EXPECT_TRUE(win.mw.project().project_dirty);

    win.mw.undo_last_action();
    EXPECT_EQ(win.status(), QStringLiteral("Undone: Trim to line"));
    EXPECT_EQ(target->data, before);
    // Redo followed by a second undo shows that the entry holds both states and can be replayed
    // without drifting from the saved data.
    win.mw.redo_last_action();
    expect_at(xy(target->data.find(ek::p2)), 5, 0);
    win.mw.undo_last_action();
    EXPECT_EQ(target->data, before);
    EXPECT_EQ(*win.w->tools().get<TrimTool>().edit_trim_stage, QStringLiteral("targets")) << "the mode stays for further targets";
}

// Three clicks that must change nothing: one on the boundary itself, one on a line from 8 to 12
// that never reaches x = 5, and one on empty canvas. Each has its own status text, and after all
// of them the boundary is still set and the mode still waits for targets.
TEST(TrimWindow, RefusalsLeaveNoEntryAndKeepTheBoundary)
{
    Window win;
    win.line(5, -5, 5, 5);
    const DrawElementPtr apart = win.line(8, 2, 12, 2);
    const DataMap before = apart->data;
    win.trim_from(5, 3);
    // Copied out of the optional, so that the comparison below is with the boundary as it was
    // before the refusals.
    const BoundarySpec spec = *win.w->tools().get<TrimTool>().edit_trim_boundary_spec;
    win.click(5, -2);
    EXPECT_EQ(win.status(), QStringLiteral("Pick a different object (not the boundary line)."));
    win.click(10, 2);
    EXPECT_EQ(win.status(), QStringLiteral("Trim failed: no intersection with the boundary or unsupported object."));
    win.click(-15, 15);
    EXPECT_EQ(win.status(), QStringLiteral("No linear object found."));
    EXPECT_TRUE(win.mw.project().undo_stack.empty());
    EXPECT_EQ(apart->data, before);
    EXPECT_EQ(*win.w->tools().get<TrimTool>().edit_trim_boundary_spec, spec);
    EXPECT_EQ(*win.w->tools().get<TrimTool>().edit_trim_stage, QStringLiteral("targets"));

    // The middle button pans without leaving the mode.
    const double offset_x = win.w->offset_x;
    // A drag as Qt reports it: the press names the middle button, the move names no button but
    // lists the middle one as held, and the release lists none as held.
    QMouseEvent mid(QEvent::MouseButtonPress, win.at(0, 0), Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(win.w, &mid);
    QMouseEvent drag(QEvent::MouseMove, win.at(0, 0) + QPoint(40, 0), Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(win.w, &drag);
    QMouseEvent up(QEvent::MouseButtonRelease, win.at(0, 0) + QPoint(40, 0), Qt::MiddleButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(win.w, &up);
    // A changed offset proves that the pan took place; without it the checks on the mode would
    // pass even if the drag had been ignored.
    EXPECT_NE(win.w->offset_x, offset_x);
    EXPECT_TRUE(win.w->tools().is(ToolId::edit_trim));
    EXPECT_EQ(*win.w->tools().get<TrimTool>().edit_trim_stage, QStringLiteral("targets"));

    // Escape ends the tool, forgets the boundary and clears the prompt, so a later start has to
    // pick a boundary again.
    win.key(Qt::Key_Escape);
    EXPECT_FALSE(win.w->tools().is(ToolId::edit_trim));
    EXPECT_FALSE(win.w->tools().get<TrimTool>().edit_trim_boundary_spec);
    EXPECT_TRUE(win.status().isEmpty());

    // Starting Extend ends Trim first.
    win.trim_from(5, 3);
    // Extend opens in its own boundary stage: the boundary picked for Trim is not carried over.
    run_cad_edit_extend(win.mw);
    EXPECT_FALSE(win.w->tools().is(ToolId::edit_trim));
    EXPECT_TRUE(win.w->tools().is(ToolId::edit_extend));
    EXPECT_EQ(*win.w->tools().get<ExtendTool>().edit_extend_stage, QStringLiteral("boundary"));
}

// A circle cut by a line through its centre loses the clicked half. The same element turns into an
// arc, and since an arc has no fill the filled key is dropped; undo has to bring back both the
// type and that key.
TEST(TrimWindow, CircleBecomesHalfArcAndUndoGivesTheFilledCircleBack)
{
    Window win;
    const DrawElementPtr circle =
        win.add(ek::type_circle, DataMap{{ek::center, DataValue::pair(0.0, 0.0)},
                                         {ek::radius, DataValue(5.0)},
                                         {ek::filled, DataValue(true)}});
    win.line(-10, 0, 10, 0);
    // The boundary is picked 3 m outside the circle of radius 5, where the line is the nearest
    // object.
    win.trim_from(-8, 0);
    win.click(0, 5);
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    EXPECT_EQ(circle->element_type, ek::type_arc);
    EXPECT_FALSE(circle->data.contains(ek::filled));
    // The sweep is checked by its size alone, because the stored angles may run past a full turn
    // or be negative.
    const double s = num(circle, ek::start_angle), e = num(circle, ek::end_angle);
    EXPECT_NEAR(std::abs(e - s), 180.0, 1e-6);
    // The half that remains holds the bottom of the circle.
    const double mid = std::fmod((s + e) / 2.0 + 720.0, 360.0);
    // Middle of the sweep brought into 0 to 360, whichever way the angles are stored: 180 and 360
    // give 270 directly, while -180 and 0 give -90, then 630 after adding 720, and 270 after the
    // remainder.
    EXPECT_NEAR(mid, 270.0, 1e-6);
    EXPECT_NEAR(num(circle, ek::radius), 5.0, 1e-12);

    win.mw.undo_last_action();
    EXPECT_EQ(circle->element_type, ek::type_circle);
    EXPECT_TRUE(circle->data.find(ek::filled)->as_bool());
    EXPECT_FALSE(circle->data.contains(ek::start_angle));
}

// A structural line refers to survey points that the project also owns, so a cut must not move
// point B itself. The end at east 10 is replaced by a new unnamed point, and undo puts the
// original B back.
TEST(TrimWindow, StructuralLineKeepsItsSurveyPointAndTheCutVertexGetsTheInterpolatedHeight)
{
    Window win;
    const PointPtr a = make_point("A", 0, 0, 10.0), b = make_point("B", 0, 10, 20.0);
    std::vector<PointPtr> pts = win.mw.project().points.vec();
    pts.push_back(a);
    pts.push_back(b);
    win.mw.project().points.assign(pts);
    // A generated point on the half that stays, at east 2.5; the cut has to leave this same object
    // in the list.
    const PointPtr generated = make_point("", 0, 2.5, 12.5);
    win.mw.project().structural_lines.push_back(StructuralLine{{a, b}, {generated}});
    win.line(5, -5, 5, 5);
    win.trim_from(5, 3);
    win.click(8, 0);
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    const StructuralLine& line = std::get<StructuralLine>(win.mw.project().structural_lines[0]);
    ASSERT_EQ(line.base.size(), 2u);
    EXPECT_EQ(line.base[0], a) << "the vertex that did not move keeps its point object";
    EXPECT_TRUE(line.base[1]->name.isEmpty());
    EXPECT_NEAR(line.base[1]->east, 5.0, 1e-9);
    EXPECT_NEAR(line.base[1]->north, 0.0, 1e-9);
    // Height runs from 10 at east 0 to 20 at east 10, so halfway at east 5 it is 10 + 10 * 0.5 =
    // 15.
    EXPECT_NEAR(line.base[1]->height, 15.0, 1e-9);
    ASSERT_EQ(line.generated.size(), 1u);
    EXPECT_EQ(line.generated[0], generated);

    win.mw.undo_last_action();
    const StructuralLine& back = std::get<StructuralLine>(win.mw.project().structural_lines[0]);
    ASSERT_EQ(back.base.size(), 2u);
    EXPECT_EQ(back.base[0], a);
    EXPECT_EQ(back.base[1], b);
}

// The circle around (8, 0) with radius 6 spans east 2 to 14 and so holds the whole line from 6 to
// 10. A drawn line in that position is deleted, but for a structural line the trim is refused with
// the ordinary failure text and no undo entry.
TEST(TrimWindow, StructuralLineIsNeverRemoved)
{
    Window win;
    const PointPtr a = make_point("A", 0, 6, 10.0), b = make_point("B", 0, 10, 20.0);
    win.mw.project().structural_lines.push_back(StructuralLine{{a, b}, {}});
    win.add(ek::type_circle, DataMap{{ek::center, DataValue::pair(8.0, 0.0)}, {ek::radius, DataValue(6.0)}});
    win.trim_from(8, 6);
    win.click(7, 0); // inside the circle: the whole line would go
    EXPECT_TRUE(win.mw.project().undo_stack.empty());
    EXPECT_EQ(win.status(), QStringLiteral("Trim failed: no intersection with the boundary or unsupported object."));
}

// Contour polylines are addressed by level index and position within the level. Cutting polyline 1
// into two inserts a piece at position 2, so what was polyline 2 becomes 3 and its style override
// has to move along, or the red would land on the new piece.
TEST(TrimWindow, ContourCutInTwoShiftsTheOverridesOfLaterPolylines)
{
    Window win;
    ElevationContour level;
    level.elevation = 100.0;
    level.polylines = {{{-10, 5}, {10, 5}}, {{-10, 10}, {10, 10}}, {{-10, 15}, {10, 15}}};
    win.mw.project().elevation_contours.push_back(level);
    const DataMap red{{QStringLiteral("color"), DataValue(DataList{DataValue(255), DataValue(0), DataValue(0)})}};
    win.w->project().scene_object_style_overrides.set(scene_key("contour", {qint64(0), qint64(2)}), red);
    win.add(ek::type_circle, DataMap{{ek::center, DataValue::pair(0.0, 10.0)}, {ek::radius, DataValue(2.0)}});
    win.trim_from(0, 12);
    ASSERT_EQ(*win.w->tools().get<TrimTool>().edit_trim_stage, QStringLiteral("targets"));
    // The later checks rest on the exact circle being the boundary, so the pick is confirmed
    // before the target is clicked.
    ASSERT_EQ(win.w->tools().get<TrimTool>().edit_trim_boundary_spec->kind, BoundarySpec::Kind::circle);
    win.click(0, 10);
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    const auto& lines = win.mw.project().elevation_contours[0].polylines;
    ASSERT_EQ(lines.size(), 4u);
    // The circle around (0, 10) with radius 2 meets the line n = 10 at east -2 and 2; the pieces
    // -10 to -2 and 2 to 10 take positions 1 and 2.
    EXPECT_NEAR(lines[1].back().x(), -2.0, 1e-6);
    EXPECT_NEAR(lines[2].front().x(), 2.0, 1e-6);
    EXPECT_NEAR(lines[3][0].y(), 15.0, 1e-12);
    // A reference to the live overrides and not a copy, so the same name shows the state after the
    // undo as well.
    const auto& ov = win.w->project().scene_object_style_overrides;
    EXPECT_FALSE(ov.contains(scene_key("contour", {qint64(0), qint64(2)})));
    EXPECT_TRUE(ov.contains(scene_key("contour", {qint64(0), qint64(3)})));

    win.mw.undo_last_action();
    // Undo must rejoin the polyline and also shift the override key back from 3 to 2.
    EXPECT_EQ(win.mw.project().elevation_contours[0].polylines, level.polylines);
    EXPECT_TRUE(ov.contains(scene_key("contour", {qint64(0), qint64(2)})));
    EXPECT_FALSE(ov.contains(scene_key("contour", {qint64(0), qint64(3)})));
}

// The click lies between the two crossings at -3 and 3, so the middle goes. The original element
// keeps the part from -10 to -3, and the part from 3 to 10 becomes a new element at the end of the
// list with the same layer, width and override.
TEST(TrimWindow, LineCutTwiceByACircleBecomesTwoElementsSharingStyleAndOverride)
{
    Window win;
    const DrawElementPtr target = win.line(-10, 0, 10, 0);
    target->data.set(ek::line_width_mm, DataValue(0.5));
    target->layer = QStringLiteral("Roads");
    const DataMap blue{{QStringLiteral("color"), DataValue(DataList{DataValue(0), DataValue(0), DataValue(255)})}};
    win.w->project().scene_object_style_overrides.set(scene_key("draw", {qint64(target->uid)}), blue);
    win.add(ek::type_circle, DataMap{{ek::center, DataValue::pair(0.0, 0.0)}, {ek::radius, DataValue(3.0)}});
    win.trim_from(0, 3);
    win.click(1, 0);
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    // Target, boundary circle and the new piece.
    ASSERT_EQ(win.mw.project().draw_elements.size(), 3u);
    // Held as a shared pointer so that the element outlives the undo: its uid is still needed for
    // the override check, and its address for the comparison after redo.
    const DrawElementPtr second = win.mw.project().draw_elements.back();
    expect_at(xy(target->data.find(ek::p2)), -3, 0, 1e-6);
    EXPECT_EQ(second->element_type, ek::type_line) << "a line cut in two gives two lines";
    expect_at(xy(second->data.find(ek::p1)), 3, 0, 1e-6);
    expect_at(xy(second->data.find(ek::p2)), 10, 0);
    EXPECT_EQ(second->layer, QStringLiteral("Roads"));
    EXPECT_EQ(num(second, ek::line_width_mm), 0.5);
    EXPECT_TRUE(win.w->project().scene_object_style_overrides.contains(scene_key("draw", {qint64(second->uid)})));

    win.mw.undo_last_action();
    EXPECT_EQ(win.mw.project().draw_elements.size(), 2u);
    // The override copied for the new piece is keyed by its uid and has to vanish together with
    // the element.
    EXPECT_FALSE(win.w->project().scene_object_style_overrides.contains(scene_key("draw", {qint64(second->uid)})));
    win.mw.redo_last_action();
    ASSERT_EQ(win.mw.project().draw_elements.size(), 3u);
    EXPECT_EQ(win.mw.project().draw_elements.back(), second) << "redo brings back the same piece element";
}

// The line from -1 to 1 lies wholly within the circle of radius 3, so nothing is left of it and
// the element itself is removed. Its selection key and style override go too, since both refer to
// its uid.
TEST(TrimWindow, WholeLineRemovedComesBackAtItsPlace)
{
    Window win;
    const DrawElementPtr inside = win.line(-1, 0, 1, 0);
    // A second element after the removed one, so that undo has to insert at index 0; merely
    // appending would put this one first.
    const DrawElementPtr later = win.line(-15, -15, -12, -15);
    win.add(ek::type_circle, DataMap{{ek::center, DataValue::pair(0.0, 0.0)}, {ek::radius, DataValue(3.0)}});
    const auto key = scene_key("draw", {qint64(inside->uid)});
    win.w->selection().selected_scene_object_keys = {key};
    win.w->project().scene_object_style_overrides.set(key, DataMap{{QStringLiteral("line_width_mm"), DataValue(0.3)}});
    win.trim_from(0, 3);
    win.click(0.5, 0);
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    EXPECT_EQ(win.mw.project().draw_elements.size(), 2u);
    EXPECT_TRUE(win.w->selection().selected_scene_object_keys.empty()) << "the removed element's keys go with it";
    EXPECT_FALSE(win.w->project().scene_object_style_overrides.contains(key));
    win.mw.undo_last_action();
    EXPECT_TRUE(win.w->project().scene_object_style_overrides.contains(key));
    ASSERT_EQ(win.mw.project().draw_elements.size(), 3u);
    EXPECT_EQ(win.mw.project().draw_elements[0], inside);
    EXPECT_EQ(win.mw.project().draw_elements[1], later);
}

TEST(TrimWindow, LineSignCutInTwoCopiesItsColourToTheNewRecord)
{
    Window win;
    win.mw.project().lines_fences_symbols.push_back(
        LineSignRecord{"fence", "", {{"a", -10, 8}, {"b", 0, 8}, {"c", 10, 8}}});
    win.mw.project().lines_fences_symbols.push_back(LineSignRecord{"fence", "", {{"x", -10, -8}, {"y", 10, -8}}});
    const DataMap green{{QStringLiteral("color"), DataValue(DataList{DataValue(0), DataValue(200), DataValue(0)})},
                        {QStringLiteral("line_width_mm"), DataValue(0.7)}};
    auto& ov = win.w->project().scene_object_style_overrides;
    ov.set(scene_key("lines_fences", {qint64(0)}), green);
    ov.set(scene_key("lines_fences", {qint64(1)}), DataMap{{QStringLiteral("line_width_mm"), DataValue(0.2)}});
    // Line signs are not on the canvas's pick list yet: the operation is called as a
    // press in stage "targets" calls it.
    const BoundarySpec boundary = BoundarySpec::circle(0, 8, 4);
    ASSERT_TRUE(edit_trim::perform_trim_operation(*win.w->workbench(), &win.w->tools().view(), boundary, scene_key("lines_fences", {qint64(0)}),
                                                  QPointF(2, 8)));
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    ASSERT_EQ(win.mw.project().lines_fences_symbols.size(), 3u);
    EXPECT_EQ(win.mw.project().lines_fences_symbols[0].vertices.front().point_name, QStringLiteral("a"));
    const auto& first = win.mw.project().lines_fences_symbols[0].vertices;
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NEAR(first.back().east, -4.0, 1e-6);
    EXPECT_NEAR(win.mw.project().lines_fences_symbols[1].vertices.front().east, 4.0, 1e-6);
    EXPECT_EQ(*ov.find(scene_key("lines_fences", {qint64(1)})), green);
    // The neighbour's override is now found at index 2, one place further than before the cut.
    EXPECT_EQ(ov.find(scene_key("lines_fences", {qint64(2)}))->find(QStringLiteral("line_width_mm"))->to_double(), 0.2);

    win.mw.undo_last_action();
    ASSERT_EQ(win.mw.project().lines_fences_symbols.size(), 2u);
    EXPECT_EQ(win.mw.project().lines_fences_symbols[0].vertices.size(), 3u);
    // Index 1 must show the neighbour's 0.2 again and not the green copy, and index 2 must be
    // gone.
    EXPECT_EQ(ov.find(scene_key("lines_fences", {qint64(1)}))->find(QStringLiteral("line_width_mm"))->to_double(), 0.2);
    EXPECT_FALSE(ov.contains(scene_key("lines_fences", {qint64(2)})));
}

// Trimming the upper edge also affects the strokes between the edges. The record starts with one
// hand-placed stroke at east 9; after the cut at east 5 the strokes are generated anew from the
// shortened edge, while undo returns the single stored one and not a regenerated set.
TEST(TrimWindow, ReliefEdgeIsCutAndItsHachuresDrawnAgainBetweenTheNewEdges)
{
    Window win;
    win.mw.project().survey_scale = QStringLiteral("1000"); // hachures every 2 m
    ReliefSymbolRecord rec;
    const PointPtr u0 = make_point("", 4, -10, 0), u1 = make_point("", 4, 10, 0);
    rec.upper = {u0, u1};
    rec.lower = {make_point("", 0, -10, 0), make_point("", 0, 10, 0)};
    rec.strokes = {ReliefStroke{9, 4, 9, 0}};
    win.mw.project().slope_symbols.push_back(rec);
    win.line(5, -15, 5, 15);
    // Picked at n = 12, clear of the two edges at n = 0 and n = 4.
    win.trim_from(5, 12);
    win.click(8, 4);
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    const ReliefSymbolRecord& cut = win.mw.project().slope_symbols[0];
    ASSERT_EQ(cut.upper.size(), 2u);
    EXPECT_EQ(cut.upper[0], u0);
    EXPECT_NEAR(cut.upper[1]->east, 5.0, 1e-9);
    // The edge now runs 15 m, from -10 to 5, which at a spacing of 2 m gives about seven hachures.
    // The bound is looser, so it does not depend on how the ends are treated.
    ASSERT_GE(cut.strokes.size(), 5u);
    for (const ReliefStroke& s : cut.strokes) {
        EXPECT_NEAR(s.n1, 4.0, 1e-9) << "every hachure starts on the upper edge";
        EXPECT_LE(s.e1, 5.0 + 1e-9) << "none is left beyond the cut";
    }
    win.mw.undo_last_action();
    ASSERT_EQ(win.mw.project().slope_symbols[0].strokes.size(), 1u);
    EXPECT_EQ(win.mw.project().slope_symbols[0].strokes[0].e1, 9.0);
}

// A dot is stored as a full circle of radius 1 around (8, -10). Cut by the vertical line through
// its centre, the remaining western half leaves the list of circles and is kept as a chain of
// short strokes.
TEST(TrimWindow, FortifiedSlopeDotBecomesStrokesAlongItsRemainingArc)
{
    Window win;
    ReliefSymbolRecord rec;
    rec.circles = {ReliefCircle{8.0, -10.0, 1.0}};
    win.mw.project().slope_fortified_symbols.push_back(rec);
    win.line(8, -15, 8, -5);
    win.trim_from(8, -6);
    // The point is about 0.99 m from the centre towards the south-east, so it hits the dot's
    // outline on the eastern side.
    win.click(8.7, -10.7);
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    const ReliefSymbolRecord& dotted = win.mw.project().slope_fortified_symbols[0];
    EXPECT_TRUE(dotted.circles.empty());
    ASSERT_GE(dotted.strokes.size(), 8u);
    for (const ReliefStroke& s : dotted.strokes) {
        // The start of each stroke has to lie on the original circle. The centre is at n = -10,
        // hence the plus sign.
        EXPECT_NEAR(std::hypot(s.e1 - 8.0, s.n1 + 10.0), 1.0, 1e-9);
        EXPECT_LE(s.e1, 8.0 + 1e-9) << "only the half away from the click remains";
    }
    win.mw.undo_last_action();
    EXPECT_EQ(win.mw.project().slope_fortified_symbols[0].circles.size(), 1u);
    EXPECT_TRUE(win.mw.project().slope_fortified_symbols[0].strokes.empty());
}

// The line runs from 0 to 4, so its midpoint is 2. A click at 3 belongs to p2, which grows east to
// the boundary at 10; a click at 1 belongs to p1, whose prolongation runs west and away from it.
TEST(ExtendWindow, LineGrowsToTheBoundaryAtTheClickedEnd)
{
    Window win;
    const DrawElementPtr target = win.line(0, 0, 4, 0);
    win.line(10, -5, 10, 5);
    run_cad_edit_extend(win.mw);
    EXPECT_EQ(win.status(), QStringLiteral("Select the boundary line to extend to"));
    win.click(10, 3);
    EXPECT_EQ(win.status(), QStringLiteral("Pick objects to extend (LMB near the endpoint to extend). RMB to finish."));
    const DataMap before = target->data;
    win.click(3, 0);
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    expect_at(xy(target->data.find(ek::p1)), 0, 0);
    expect_at(xy(target->data.find(ek::p2)), 10, 0);
    win.mw.undo_last_action();
    EXPECT_EQ(win.status(), QStringLiteral("Undone: Extend to line"));
    EXPECT_EQ(target->data, before);
    win.mw.redo_last_action();
    expect_at(xy(target->data.find(ek::p2)), 10, 0);

    // The far end's prolongation misses the boundary.
    win.mw.undo_last_action();
    win.click(1, 0);
    EXPECT_EQ(win.status(), QStringLiteral("Extend failed: no intersection with the extension or unsupported object."));
    // The first extension was undone and the refusal adds nothing, so the stack is empty again.
    EXPECT_TRUE(win.mw.project().undo_stack.empty());
    // A click halfway takes the first end.
    EXPECT_FALSE(edit_trim::perform_extend_operation(*win.w->workbench(), &win.w->tools().view(), *win.w->tools().get<ExtendTool>().edit_extend_boundary_spec,
                                                     scene_key("draw", {qint64(target->uid)}), QPointF(2, 0)));
    win.right_click();
    EXPECT_FALSE(win.w->tools().is(ToolId::edit_extend));
    EXPECT_TRUE(win.status().isEmpty());
}

// The circle of radius 1 reaches no further west than x = -1, and the boundary stands at x = -10.
// With no crossing there is nowhere to grow, so the arc and the undo stack stay as they were.
TEST(ExtendWindow, ArcWhoseCircleMissesTheBoundaryIsRefused)
{
    Window win;
    const DrawElementPtr arc = win.add(ek::type_arc, DataMap{{ek::center, DataValue::pair(0.0, 0.0)},
                                                              {ek::radius, DataValue(1.0)},
                                                              {ek::start_angle, DataValue(0.0)},
                                                              {ek::end_angle, DataValue(90.0)}});
    const DataMap before = arc->data;
    const BoundarySpec boundary = BoundarySpec::segment({-10, -5}, {-10, 5});
    EXPECT_FALSE(edit_trim::perform_extend_operation(*win.w->workbench(), &win.w->tools().view(), boundary, scene_key("draw", {qint64(arc->uid)}),
                                                     QPointF(0, 1)));
    EXPECT_TRUE(win.mw.project().undo_stack.empty());
    EXPECT_EQ(arc->data, before);
}

// The moved end of a structural line takes the height of the surface at its new place if there is
// a TIN under it, and otherwise keeps the height it had. In neither case is the line's own slope
// carried on.
TEST(ExtendWindow, StructuralLineEndTakesTheSurfaceHeightOrKeepsItsOwnOutsideTheTin)
{
    Window win;
    const PointPtr a = make_point("A", 0, 0, 10.0), b = make_point("B", 0, 4, 12.0);
    // A TIN plane h = 100 + east over the square (0..20, -10..10).
    const PointPtr t0 = make_point("T0", -10, 0, 100), t1 = make_point("T1", -10, 20, 120),
                   t2 = make_point("T2", 10, 20, 120), t3 = make_point("T3", 10, 0, 100);
    // The square is split along the diagonal from T0 to T2; both triangles lie in the same plane,
    // so the height found does not depend on which of them is used.
    win.mw.project().tin_triangles.assign({TinTriangle{{{t0, t1, t2}}}, TinTriangle{{{t0, t2, t3}}}});
    win.mw.project().structural_lines.push_back(StructuralLine{{a, b}, {}});
    win.line(10, -5, 10, 5);
    win.extend_from(10, 3);
    // The generation counter would show a reassignment of the triangles even if their number
    // stayed the same.
    const std::uint64_t tin = win.mw.project().tin_triangles.generation();
    win.click(3, 0);
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    EXPECT_EQ(win.mw.project().tin_triangles.generation(), tin) << "no surface upkeep follows an extension";
    EXPECT_EQ(win.mw.project().tin_triangles.size(), 2u);
    const StructuralLine& line = std::get<StructuralLine>(win.mw.project().structural_lines[0]);
    EXPECT_EQ(line.base[0], a);
    EXPECT_TRUE(line.base[1]->name.isEmpty());
    EXPECT_NEAR(line.base[1]->east, 10.0, 1e-9);
    // The plane gives 100 + 10 = 110 at east 10. Continuing the line's slope of 0.5 per metre
    // would give 15, and keeping the old height 12, so the value shows where the height came from.
    EXPECT_NEAR(line.base[1]->height, 110.0, 1e-9);
    win.mw.undo_last_action();
    EXPECT_EQ(std::get<StructuralLine>(win.mw.project().structural_lines[0]).base[1], b);

    // Grown the other way to a boundary outside the TIN: the end keeps its height.
    win.key(Qt::Key_Escape);
    win.line(-5, -5, -5, 5);
    win.extend_from(-5, 3);
    win.click(1, 0);
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    const StructuralLine& grown = std::get<StructuralLine>(win.mw.project().structural_lines[0]);
    EXPECT_NEAR(grown.base[0]->east, -5.0, 1e-9);
    // At east -5 there is no triangle. The end keeps 10, where continuing the slope would give 10
    // - 0.5 * 5 = 7.5.
    EXPECT_NEAR(grown.base[0]->height, 10.0, 1e-9);
    EXPECT_EQ(grown.base[1], b);
}

// A closed shape has no free end to extend. The drawn polygon is closed by its is_polygon flag and
// the contour by repeating its first vertex at the end, and both forms have to be recognised. The
// boundary at x = 10 lies across the way, so a missing crossing is ruled out for the horizontal
// edges.
TEST(ExtendWindow, PolygonsAndClosedContoursAreRefused)
{
    Window win;
    const DrawElementPtr polygon = win.add(
        ek::type_polyline, DataMap{{ek::points, edit_trim::points_value({{0, 0}, {4, 0}, {4, 4}})},
                                   {ek::is_polygon, DataValue(true)}});
    ElevationContour ring;
    ring.polylines = {{{0, 8}, {4, 8}, {4, 12}, {0, 8}}};
    win.mw.project().elevation_contours.push_back(ring);
    const BoundarySpec boundary = BoundarySpec::segment({10, -20}, {10, 20});
    EXPECT_FALSE(edit_trim::perform_extend_operation(*win.w->workbench(), &win.w->tools().view(), boundary,
                                                     scene_key("draw", {qint64(polygon->uid)}), QPointF(4, 1)));
    EXPECT_FALSE(edit_trim::perform_extend_operation(*win.w->workbench(), &win.w->tools().view(), boundary, scene_key("contour", {qint64(0), qint64(0)}),
                                                     QPointF(4, 9)));
    EXPECT_TRUE(win.mw.project().undo_stack.empty());
}

// Hatch strokes occur in two stored forms: a pair of points, or a flat list of four numbers e1,
// n1, e2, n2. An extension must write back the form it found. The polygon that owns them cannot be
// extended itself, yet its strokes can, each addressed by uid, "hatch" and index.
TEST(ExtendWindow, HatchStrokesKeepTheFormTheyWereStoredIn)
{
    Window win;
    const DataValue pair_form = DataValue::pair(DataValue::pair(0.0, 0.0), DataValue::pair(4.0, 0.0));
    const DataValue flat_form(DataList{DataValue(0.0), DataValue(2.0), DataValue(4.0), DataValue(2.0)});
    const DrawElementPtr e = win.add(
        ek::type_polyline,
        DataMap{{ek::points, edit_trim::points_value({{-1, -1}, {5, -1}, {5, 3}, {-1, 3}})},
                {ek::is_polygon, DataValue(true)},
                {ek::hatching, DataValue(DataList{pair_form, flat_form})}});
    const BoundarySpec wall = BoundarySpec::segment({10, -5}, {10, 5});
    // Stroke 0 lies at n = 0 and stroke 1 at n = 2, so the click is at (3.5, 0) and then (3.5, 2),
    // both near the end at east 4.
    for (qint64 i : {0, 1})
        ASSERT_TRUE(edit_trim::perform_extend_operation(*win.w->workbench(), &win.w->tools().view(), wall,
                                                        scene_key("draw", {qint64(e->uid), QStringLiteral("hatch"), i}),
                                                        QPointF(3.5, 2.0 * double(i))));
    const DataList& lines = e->data.find(ek::hatching)->as_list();
    ASSERT_TRUE(lines[0].is_pair());
    EXPECT_NEAR(lines[0].second().first().to_double(), 10.0, 1e-9);
    ASSERT_TRUE(lines[1].is_list());
    // Still four plain numbers: index 2 is the east of the second end, now 10, and index 3 its
    // north, unchanged at 2.
    ASSERT_EQ(lines[1].as_list().size(), 4u);
    EXPECT_NEAR(lines[1].as_list()[2].to_double(), 10.0, 1e-9);
    EXPECT_NEAR(lines[1].as_list()[3].to_double(), 2.0, 1e-9);
    // Two extensions made two entries, so both have to be undone before the stored forms are
    // compared.
    win.mw.undo_last_action();
    win.mw.undo_last_action();
    EXPECT_EQ(e->data.find(ek::hatching)->as_list()[0], pair_form);
    EXPECT_EQ(e->data.find(ek::hatching)->as_list()[1], flat_form);
}

// An area contour is one ring of survey points. Cutting the 10 by 6 rectangle at east 5 with a
// click on the east drops B and C, puts two new corners on the cut and keeps A and D as the same
// objects.
TEST(TrimWindow, AreaOutlineKeepsItsSurveyPointsAndRefusesACutIntoTwoParts)
{
    Window win;
    const PointPtr a = make_point("A", 0, 0, 0), b = make_point("B", 0, 10, 0), c = make_point("C", 6, 10, 0),
                   d = make_point("D", 6, 0, 0);
    win.mw.project().forest_areas.push_back(AreaSymbolRecord{{a, b, c, d}, {}, {}, {}});
    const BoundarySpec cut = BoundarySpec::segment({5, -5}, {5, 15});
    ASSERT_TRUE(edit_trim::perform_trim_operation(*win.w->workbench(), &win.w->tools().view(), cut,
                                                  scene_key("forest", {qint64(0), QStringLiteral("contour")}),
                                                  QPointF(8, 3)));
    const std::vector<PointPtr>& ring = win.mw.project().forest_areas[0].contour;
    ASSERT_EQ(ring.size(), 4u);
    int kept = 0;
    for (const PointPtr& p : ring) {
        EXPECT_LE(p->east, 5.0 + 1e-9) << "the clicked side is gone";
        kept += (p == a || p == d) ? 1 : 0;
    }
    EXPECT_EQ(kept, 2) << "the corners that stayed are the same survey points";
    win.mw.undo_last_action();
    // Comparing the pointers, not the coordinates, shows that undo brings back the original survey
    // points in their order.
    EXPECT_EQ(win.mw.project().forest_areas[0].contour, (std::vector<PointPtr>{a, b, c, d}));

    // A U-shaped outline cut across its arms would leave two parts: refused.
    win.mw.project().forest_areas.push_back(AreaSymbolRecord{vertices_u(), {}, {}, {}});
    const BoundarySpec across = BoundarySpec::segment({-5, 4}, {15, 4});
    edit_trim::Polyline u;
    for (const PointPtr& p : vertices_u())
        u.emplace_back(p->east, p->north);
    // The geometry step is run alone first. It does cut the U at n = 4 and returns two pieces,
    // which shows that the refusal below is due to the number of pieces and not to a failed cut.
    const auto pieces = edit_trim::_apply_trim_polyline_points(u, true, *edit_trim::trim_boundary_chain_world(&across),
                                                                QPointF(5, 2), &across);
    ASSERT_TRUE(pieces);
    EXPECT_EQ(pieces->size(), 2u) << "the two arm tips";
    EXPECT_FALSE(edit_trim::perform_trim_operation(*win.w->workbench(), &win.w->tools().view(), BoundarySpec::segment({-5, 4}, {15, 4}),
                                                   scene_key("forest", {qint64(1), QStringLiteral("contour")}),
                                                   QPointF(5, 2)));
    // The rectangle's trim was undone and the refused one added nothing.
    EXPECT_EQ(win.mw.project().undo_stack.size(), 0u);
}

// A relief stroke is a plain segment addressed by symbol, "stroke" and index. The same key serves
// the trim and the following extension, because the stroke keeps its place in the list.
TEST(TrimWindow, ReliefStrokeKeepsItsLongerPieceAndExtendGrowsIt)
{
    Window win;
    ReliefSymbolRecord rec;
    rec.upper = {make_point("", 4, -10, 0), make_point("", 4, 10, 0)};
    rec.strokes = {ReliefStroke{0, 4, 0, -4}};
    win.mw.project().cliff_symbols.push_back(rec);
    const auto key = scene_key("cliff_symbol", {qint64(0), QStringLiteral("stroke"), qint64(0)});
    // The boundary n = 1 splits the stroke into 4 to 1 and 1 to -4. The click at n = -3 lies on
    // the lower part, so that one goes and the upper part stays with its direction unchanged.
    ASSERT_TRUE(edit_trim::perform_trim_operation(*win.w->workbench(), &win.w->tools().view(), BoundarySpec::segment({-5, 1}, {5, 1}), key,
                                                  QPointF(0, -3)));
    const ReliefStroke& s = win.mw.project().cliff_symbols[0].strokes[0];
    EXPECT_NEAR(s.n1, 4.0, 1e-9);
    EXPECT_NEAR(s.n2, 1.0, 1e-9);
    // The stroke now ends at n = 1, and the click at 0.5 is nearer to that end than to the one at
    // 4, so n2 is carried down to the boundary at -6.
    ASSERT_TRUE(edit_trim::perform_extend_operation(*win.w->workbench(), &win.w->tools().view(), BoundarySpec::segment({-5, -6}, {5, -6}), key,
                                                    QPointF(0, 0.5)));
    EXPECT_NEAR(win.mw.project().cliff_symbols[0].strokes[0].n2, -6.0, 1e-9);
    win.mw.undo_last_action();
    win.mw.undo_last_action();
    EXPECT_NEAR(win.mw.project().cliff_symbols[0].strokes[0].n2, -4.0, 1e-12);
}

// Trimming a closed contour leaves an open line. A contour follows one level, so joining the two
// cut points along the boundary would draw a line where the level does not run; this differs from
// the area outline, which has to remain a ring.
TEST(TrimWindow, ClosedContourKeepsOnlyItsOwnArcs)
{
    Window win;
    ElevationContour level;
    level.elevation = 104.5;
    level.polylines = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}}};
    win.mw.project().elevation_contours.push_back(level);
    // Cut by a straight line: the clicked side goes and no chord along the cut is added.
    const BoundarySpec cut = BoundarySpec::segment({5, -5}, {5, 15});
    ASSERT_TRUE(edit_trim::perform_trim_operation(*win.w->workbench(), &win.w->tools().view(), cut, scene_key("contour", {qint64(0), qint64(0)}),
                                                  QPointF(8, 0)));
    const auto& kept = win.mw.project().elevation_contours[0].polylines[0];
    // The rest of the square is (5, 10), (0, 10), (0, 0), (5, 0) in one direction or the other.
    // The ring is stored starting at (0, 0), within the part that stays, so the two runs on either
    // side of that start have to be joined into one polyline.
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_NEAR(kept.front().x(), 5.0, 1e-9);
    EXPECT_NEAR(kept.back().x(), 5.0, 1e-9);
    EXPECT_NE(kept.front().y(), kept.back().y()) << "an open arc, not a ring closed along the cut";
    for (std::size_t i = 0; i + 1 < kept.size(); ++i)
        EXPECT_FALSE(kept[i].x() == 5.0 && kept[i + 1].x() == 5.0) << "an edge along the cut";
    // The outer ring against the inner one it does not cross: nothing of it to cut.
    win.mw.undo_last_action();
    // The inner ring lies wholly within the outer one, with no crossing to cut at, so the trim is
    // refused and the level stays as the undo left it.
    const BoundarySpec inner = BoundarySpec::polyline({{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}}, false);
    EXPECT_FALSE(edit_trim::perform_trim_operation(*win.w->workbench(), &win.w->tools().view(), inner, scene_key("contour", {qint64(0), qint64(0)}),
                                                   QPointF(7.5, 7.5)));
    EXPECT_EQ(win.mw.project().elevation_contours[0].polylines, level.polylines);
}

// An arc stored by three points cannot simply have its end moved. The extension rewrites it with
// radius and angles and drops the points, and undo has to bring back the original three-point
// data.
TEST(ExtendWindow, ArcByThreePointsGrowsAtTheClickedEndAndUndoGivesThePointsBack)
{
    Window win;
    // The quarter arc of the unit circle from 0 to 90 degrees, stored by three points.
    const double h = std::sqrt(0.5);
    const DrawElementPtr arc = win.add(
        ek::type_arc, DataMap{{ek::points, edit_trim::points_value({{1, 0}, {h, h}, {0, 1}})}});
    const DataMap before = arc->data;
    // x = -0.5 meets the circle at 120 and 240 degrees, both outside the arc; the click
    // is at the start, which alone grows back to 240 degrees.
    ASSERT_TRUE(edit_trim::perform_extend_operation(*win.w->workbench(), &win.w->tools().view(), BoundarySpec::segment({-0.5, -5}, {-0.5, 5}),
                                                    scene_key("draw", {qint64(arc->uid)}), QPointF(1, 0)));
    EXPECT_FALSE(arc->data.contains(ek::points));
    const double s = num(arc, ek::start_angle), e = num(arc, ek::end_angle);
    // The start may be stored as 240 or as -120; adding 720 and taking the remainder gives 240 for
    // both. The end is compared directly, since the side not clicked must keep its 90 degrees.
    EXPECT_NEAR(std::fmod(s + 720.0, 360.0), 240.0, 1e-6);
    EXPECT_NEAR(e, 90.0, 1e-6);
    EXPECT_NEAR(num(arc, ek::radius), 1.0, 1e-9);
    win.mw.undo_last_action();
    EXPECT_EQ(arc->data, before);
}

// The clicked end moves along its last segment and no vertex is added, so the sign still has three
// vertices and the moved one is still called "c".
TEST(ExtendWindow, LineSignAndContourEndsMoveAndTheSignKeepsItsPointNames)
{
    Window win;
    win.mw.project().lines_walls_symbols.push_back(LineSignRecord{"wall", "", {{"a", 0, 0}, {"b", 3, 1}, {"c", 6, 0}}});
    ElevationContour level;
    level.polylines = {{{0, 5}, {4, 5}}};
    win.mw.project().elevation_contours.push_back(level);
    const BoundarySpec wall = BoundarySpec::segment({10, -10}, {10, 10});
    ASSERT_TRUE(edit_trim::perform_extend_operation(*win.w->workbench(), &win.w->tools().view(), wall, scene_key("lines_walls", {qint64(0)}),
                                                    QPointF(5, 0)));
    const auto& v = win.mw.project().lines_walls_symbols[0].vertices;
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[2].east, 10.0, 1e-9);
    // The last segment falls from (3, 1) to (6, 0), one third per metre. Going on from east 6 to
    // 10 adds 4 * -1/3, which gives -4/3.
    EXPECT_NEAR(v[2].north, -4.0 / 3.0, 1e-9);
    EXPECT_EQ(v[2].point_name, QStringLiteral("c"));
    ASSERT_TRUE(edit_trim::perform_extend_operation(*win.w->workbench(), &win.w->tools().view(), wall, scene_key("contour", {qint64(0), qint64(0)}),
                                                    QPointF(3, 5)));
    EXPECT_NEAR(win.mw.project().elevation_contours[0].polylines[0].back().x(), 10.0, 1e-9);
    // The first undo takes back the contour, the second the sign, in reverse order of the edits.
    win.mw.undo_last_action();
    win.mw.undo_last_action();
    EXPECT_NEAR(win.mw.project().lines_walls_symbols[0].vertices[2].east, 6.0, 1e-12);
    EXPECT_EQ(win.mw.project().elevation_contours[0].polylines, level.polylines);
}

// Round boundaries are met on their exact circle, not on the chords that draw them: a
// line from inside a circle of radius 50 ends on it (also at survey coordinates), and an
// arc of radius 10 grows to where its circle meets the circle (20, 0) r 15, at 46.5675°.
TEST(ExtendWindow, RoundBoundariesAreMetOnTheirExactCircle)
{
    // One line that starts inside the circle of radius 50 around centre. Its end serves as the
    // click point too, so the end to grow is not in doubt.
    struct Case {
        QPointF centre;
        QPointF from, to; // the line, its end `to` extended
    };
    for (const Case& c : {Case{{0, 0}, {0, 0}, {3, 1}}, Case{{0, 0}, {-10, 7}, {-12, 9.5}},
                          Case{{412085.973, 6172014.117}, {412085.973, 6172014.117}, {412089.0, 6172016.5}}}) {
        // A new window for each case, so that no element or undo entry carries over.
        Window win;
        const DrawElementPtr target = win.line(c.from.x(), c.from.y(), c.to.x(), c.to.y());
        ASSERT_TRUE(edit_trim::perform_extend_operation(*win.w->workbench(), &win.w->tools().view(),
                                                        BoundarySpec::circle(c.centre.x(), c.centre.y(), 50.0),
                                                        scene_key("draw", {qint64(target->uid)}), c.to));
        const QPointF end = xy(target->data.find(ek::p2));
        EXPECT_NEAR(std::hypot(end.x() - c.centre.x(), end.y() - c.centre.y()), 50.0, 1e-9);
        const QPointF dir = c.to - c.from, got = end - c.from;
        // The cross product is zero when the new end lies on the old direction. It scales rounding
        // errors by the lengths involved, up to about 50 m, and a double near 6172014 resolves
        // only about 1e-9, hence the wider tolerance.
        EXPECT_NEAR(dir.x() * got.y() - dir.y() * got.x(), 0.0, 1e-6) << "along the line";
    }
    // Off the arc, only the clicked end grows, to the crossing ahead of it; the start stays.
    const double want = std::atan2(std::sqrt(100.0 - 6.875 * 6.875), 6.875) * 180.0 / M_PI;
    EXPECT_NEAR(want, 46.5675, 1e-4);
    // The same crossing is wanted from the full circle and from its part between 90 and 180
    // degrees. Seen from (20, 0) the crossing lies at about 151 degrees, so the part contains it.
    for (const auto& [boundary, start] : {std::pair{BoundarySpec::circle(20, 0, 15), 0.0},
                                          std::pair{BoundarySpec::arc(20, 0, 15, 90, 180), 0.0}}) {
        Window win;
        const DrawElementPtr arc = win.add(ek::type_arc, DataMap{{ek::center, DataValue::pair(0.0, 0.0)},
                                                                  {ek::radius, DataValue(10.0)},
                                                                  {ek::start_angle, DataValue(0.0)},
                                                                  {ek::end_angle, DataValue(30.0)}});
        // The click is at 0.5 radians, about 28.6 degrees, next to the end at 30 and far from the
        // start at 0.
        ASSERT_TRUE(edit_trim::perform_extend_operation(*win.w->workbench(), &win.w->tools().view(), boundary,
                                                        scene_key("draw", {qint64(arc->uid)}),
                                                        QPointF(10 * std::cos(0.5), 10 * std::sin(0.5))));
        EXPECT_NEAR(num(arc, ek::end_angle), want, 1e-9);
        EXPECT_NEAR(num(arc, ek::start_angle), start, 1e-9);
    }
}

// A line trimmed by a large arc stays a line ending on the true arc: no polyline with a
// stray vertex where a chord of the drawn arc crosses it.
TEST(TrimWindow, LineTrimmedByALargeArcEndsOnTheTrueArc)
{
    Window win;
    const DrawElementPtr target = win.line(10, 20, 58, 20);
    ASSERT_TRUE(edit_trim::perform_trim_operation(*win.w->workbench(), &win.w->tools().view(), BoundarySpec::arc(0, 0, 50, 0, 90),
                                                  scene_key("draw", {qint64(target->uid)}), QPointF(55, 20)));
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);
    const DrawElementPtr got = win.mw.project().draw_elements[0];
    EXPECT_EQ(got->element_type, ek::type_line);
    expect_at(xy(got->data.find(ek::p1)), 10, 20);
    expect_at(xy(got->data.find(ek::p2)), std::sqrt(2100.0), 20);
}

// Found by the undo-history runs: a contour ending on the TIN's edge 0.37 mm beyond the
// surface boundary it was trimmed by had that end snapped onto the boundary, off its
// level (survey 8096); a contour meeting the boundary at 17 degrees, at a vertex on it,
// had its cut end 3.4 cm short of the vertex taken across onto the boundary, 0.6 mm off
// its line (survey 13336). A trim only shortens a contour: every vertex left lies on the
// line it had, one of its ends is kept, and the cut ends lie on the boundary.
TEST(TrimWindow, ContourVerticesNearAClosedBoundaryStayOnTheirLine)
{
    // A contour, the closed ring it is trimmed by and the click that chooses the part to remove;
    // what names the case in a failure message.
    struct Case {
        const char* what;
        Polyline2D contour;
        std::vector<QPointF> boundary;
        QPointF click;
    };
    const Case cases[] = {
        {"an end 0.37 mm beyond the boundary",
         {{412054.16093750001, 6172040.9574659094}, {412056.76846903912, 6172039.7505103201},
          {412060.93648441246, 6172037.129450839},  {412063.40847983456, 6172035.683557394},
          {412065.99209770118, 6172033.7789750956}, {412068.33839479391, 6172032},
          {412070.65594219655, 6172030.4062617673}, {412072.62033570703, 6172028.9803173961},
          {412075.27362008952, 6172026.9282446541}, {412078.62581072142, 6172024.3076108536},
          {412079.08010710991, 6172023.9607940903}, {412083.07767952519, 6172020.1582571706},
          {412088.30381062801, 6172011.6649594205}, {412088.67925591883, 6172009.068066516}},
         {{412048.419, 6172007.584}, {412055.187, 6172009.065}, {412063.843, 6172008.081}, {412073.481, 6172007.714},
          {412081.45, 6172009.063},  {412088.364, 6172006.706}, {412089.469, 6172014.995}, {412087.66, 6172023.572},
          {412088.0, 6172032.0},     {412087.727, 6172038.586}, {412080.314, 6172041.02},  {412072.319, 6172039.429},
          {412062.856, 6172039.124}, {412056.899, 6172041.067}, {412047.45, 6172040.689},  {412048.0, 6172032.0},
          {412049.029, 6172024.901}, {412047.08, 6172016.262},  {412048.419, 6172007.584}},
         {412083.59054739721, 6172018.803150868}},
        {"a vertex on the boundary, met at a shallow angle",
         {{412018.88044717803, 6172007.8741099853}, {412020.44676056341, 6172011.0138028171},
          {412023.83985539718, 6172014.813217923},  {412026.59125395835, 6172015.4162038611},
          {412024.65999481868, 6172015.663138601},  {412028.25549495849, 6172016.2882668199},
          {412031.72945820435, 6172020.5024860688}, {412033.60479135212, 6172021.2488133153},
          {412040.30175082618, 6172023.261875744}},
         {{412015.37, 6172014.88}, {412024.053, 6172015.73}, {412030.653, 6172015.003}, {412032.141, 6172022.605},
          {412032.0, 6172032.0},   {412024.0, 6172032.0},   {412016.0, 6172032.0},     {412016.693, 6172022.726},
          {412015.37, 6172014.88}},
         {412028.77286480676, 6172016.7728648065}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window win;
        ElevationContour level;
        level.elevation = 103.0;
        level.polylines = {c.contour};
        win.mw.project().elevation_contours.push_back(level);
        // Each ring repeats its first vertex at the end, so walking over neighbouring pairs covers
        // the closing edge as well.
        const BoundarySpec boundary = BoundarySpec::polyline(c.boundary, true);
        ASSERT_TRUE(edit_trim::perform_trim_operation(*win.w->workbench(), &win.w->tools().view(), boundary,
                                                      scene_key("contour", {qint64(0), qint64(0)}), c.click));
        const Polyline2D& was = c.contour;
        // Shortest distance from p to the contour as it was before the trim. For each segment p is
        // projected onto the line through a and b, and t is held between 0 and 1 so that the
        // nearest point stays on the segment. Neighbouring vertices must differ, since the squared
        // length is the divisor.
        const auto off_line = [&](const QPointF& p) {
            double best = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i + 1 < was.size(); ++i) {
                const QPointF a = was[i], b = was[i + 1];
                const double t =
                    std::clamp(QPointF::dotProduct(p - a, b - a) / QPointF::dotProduct(b - a, b - a), 0.0, 1.0);
                best = std::min(best, std::hypot(p.x() - a.x() - t * (b.x() - a.x()), p.y() - a.y() - t * (b.y() - a.y())));
            }
            return best;
        };
        // The same distance measured to the edges of the boundary ring.
        const auto off_boundary = [&](const QPointF& p) {
            double best = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i + 1 < c.boundary.size(); ++i) {
                const QPointF a = c.boundary[i], b = c.boundary[i + 1];
                const double t =
                    std::clamp(QPointF::dotProduct(p - a, b - a) / QPointF::dotProduct(b - a, b - a), 0.0, 1.0);
                best = std::min(best, std::hypot(p.x() - a.x() - t * (b.x() - a.x()), p.y() - a.y() - t * (b.y() - a.y())));
            }
            return best;
        };
        const auto& pieces = win.mw.project().elevation_contours[0].polylines;
        ASSERT_FALSE(pieces.empty());
        // Set as soon as one piece still has an original end. A trim that lost both ends would
        // otherwise pass, because the remaining checks look only at where the vertices lie.
        bool kept_end = false;
        for (const Polyline2D& piece : pieces) {
            for (const QPointF& p : piece) {
                // At these coordinates 1e-9 leaves room for little more than one rounding step of
                // a double, whereas a vertex snapped 0.37 mm aside would exceed it several hundred
                // thousand times.
                EXPECT_LT(off_line(p), 1e-9) << QStringLiteral("(%1, %2)").arg(p.x(), 0, 'f', 6).arg(p.y(), 0, 'f', 6).toStdString();
                kept_end = kept_end || p == was.back() || p == was.front();
            }
            // An end that is not one of the contour's old ends was made by the cut and must lie on
            // the boundary. Old ends are left out, as they may lie anywhere, such as the one 0.37
            // mm beyond the ring.
            for (const QPointF& p : {piece.front(), piece.back()})
                if (p != was.front() && p != was.back())
                    EXPECT_LT(off_boundary(p), 1e-6) << QStringLiteral("cut end (%1, %2)").arg(p.x(), 0, 'f', 6).arg(p.y(), 0, 'f', 6).toStdString();
        }
        EXPECT_TRUE(kept_end);
    }
}
