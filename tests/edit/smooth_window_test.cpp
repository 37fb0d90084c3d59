// Editing > Smooth polyline: the curve through the control points (checked against the
// Bezier evaluated by hand), and the command through the real window: a selected
// polyline smoothed at once, the pick mode, the refusal, line signs, area contours and
// relief edges, each with an exact undo and redo.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "common/canvas_events.h"
#include "common/project_window.h"
#include "geometry/smooth_geometry.h"
#include "model/element_keys.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <QStatusBar>

namespace ek = element_keys;

namespace {

using edit_trim::Polyline;

// Checks polyline smoothing twice: first the two geometry functions on bare point lists, then the
// menu command in a real project window. The window tests put records straight into the project,
// select one or click on the canvas, and then read the changed record, the status text, the
// selection and the undo stack. With one suitable object selected the command acts at once;
// otherwise it enters a pick mode that ends after a smoothing or a right click. Curves have ten
// samples per span plus the last point, so three open points give 21 and a four-corner ring 41.
TEST(SmoothCurve, OpenCurvePassesThroughEveryVertexWithTenSamplesPerSpan)
{
    const Polyline got = edit_trim::smooth_polyline_through_control_points({{0, 0}, {10, 10}, {20, 0}});
    ASSERT_EQ(got.size(), 21u);
    EXPECT_EQ(got[0], QPointF(0, 0));
    EXPECT_EQ(got[10], QPointF(10, 10));
    EXPECT_EQ(got[20], QPointF(20, 0));
    // Span 1 at t = 0.5: P1 = P0 = (0, 0), P2 = (10, 10), P3 = (20, 0); C1 = P1 + (P2 - P0) / 12,
    // C2 = P2 - (P3 - P1) / 12; B(0.5) = (P1 + 3 C1 + 3 C2 + P2) / 8 = (4.6875, 5.3125).
    EXPECT_NEAR(got[5].x(), 4.6875, 1e-12);
    EXPECT_NEAR(got[5].y(), 5.3125, 1e-12);
    // Symmetric control points give a symmetric curve.
    for (std::size_t i = 0; i <= 20; ++i) {
        // The control points mirror about x = 10, so samples i and 20 - i lie at the same height
        // and their x values add up to 20.
        EXPECT_NEAR(got[i].x() + got[20 - i].x(), 20.0, 1e-9);
        EXPECT_NEAR(got[i].y(), got[20 - i].y(), 1e-9);
    }
    // Collinear control points stay on their line.
    for (const QPointF& p : edit_trim::smooth_polyline_through_control_points({{0, 0}, {3, 0}, {10, 0}}))
        EXPECT_EQ(p.y(), 0.0);
    // Two points are returned as they are.
    EXPECT_EQ(edit_trim::smooth_polyline_through_control_points({{0, 0}, {1, 1}}), (Polyline{{0, 0}, {1, 1}}));
}

TEST(SmoothCurve, ClosedCurveIsARingWithOrWithoutTheClosingPoint)
{
    const Polyline square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    Polyline closed = square;
    closed.push_back(square.front());
    for (const Polyline& in : {square, closed}) {
        const Polyline got = edit_trim::smooth_closed_polyline_through_control_points(in);
        // Four corners make four spans of ten samples, and the first point is repeated at the end:
        // 4 * 10 + 1 = 41. The closing point of the second input must not count as a fifth corner,
        // which would give 51.
        ASSERT_EQ(got.size(), 41u);
        EXPECT_EQ(got.front(), got.back());
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ(got[10 * k], square[k]);
        // The square's symmetry about its centre holds on the curve.
        for (std::size_t i = 0; i < 20; ++i) {
            // Half the ring is 20 samples, so i and i + 20 are opposite points whose coordinates
            // add up to twice the centre (5, 5). For i = 0 that is (0, 0) + (10, 10).
            EXPECT_NEAR(got[i].x() + got[i + 20].x(), 10.0, 1e-9);
            EXPECT_NEAR(got[i].y() + got[i + 20].y(), 10.0, 1e-9);
        }
    }
}

struct Window : ProjectWindow {
    Window()
    {
        // The tests compare status texts and undo names with English literals, so the language has
        // to be set before a command runs.
        mw.language = QStringLiteral("English");
        mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 30, 30, 0)});
    }
    DrawElementPtr add(const QString& type, DataMap d)
    {
        auto e = std::make_shared<DrawElement>(type, std::move(d));
        mw.project().draw_elements.push_back(e);
        // The element was pushed into the project directly, so the scene's cache of selectable
        // objects has to be dropped before a click can be expected to find it.
        w->scene()._invalidate_selectable_scene_cache();
        return e;
    }
    DrawElementPtr polyline(const Polyline& pts)
    {
        DataList l;
        for (const QPointF& p : pts)
            l.push_back(DataValue::pair(p.x(), p.y()));
        return add(ek::type_polyline, DataMap{{ek::points, DataValue(l)}, {ek::is_regular_polyline, DataValue(true)}});
    }
    // Drawing elements are keyed by uid, not by their place in the list; the line signs, areas and
    // slopes further down are keyed by index.
    static SceneObjectKey key(const DrawElementPtr& e) { return scene_key("draw", {qint64(e->uid)}); }
    void click(double e, double n) { canvas_press_release(w, Qt::LeftButton, at(e, n)); }
};

std::size_t point_count(const DrawElementPtr& e) { return e->data.find(ek::points)->as_list().size(); }

TEST(SmoothPolyline, SelectedPolylineAtOnceWithExactUndoAndRedo)
{
    Window t;
    const DrawElementPtr e = t.polyline({{0, 0}, {10, 10}, {20, 0}});
    const DataMap before = e->data;
    // Exactly one suitable object is selected, which is the case where the command needs no pick.
    t.w->selection().selected_scene_object_keys = {Window::key(e)};
    t.mw.menu_cad_edit_smooth_polyline();
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_smooth_polyline));
    EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
    ASSERT_EQ(t.mw.project().undo_stack.size(), 1u);
    EXPECT_EQ(t.mw.project().undo_stack.back()->name(), QStringLiteral("Smooth polyline"));
    EXPECT_EQ(point_count(e), 21u);
    const DataMap after = e->data;
    t.mw.undo_last_action();
    EXPECT_EQ(e->data, before);
    // Undo brings back the selection along with the points, and the redo below clears it again as
    // the first run did.
    EXPECT_EQ(t.w->selection().selected_scene_object_keys, (std::vector<SceneObjectKey>{Window::key(e)}));
    t.mw.redo_last_action();
    EXPECT_EQ(e->data, after);
    EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
    // The second undo shows that a redo leaves the entry able to restore the original data once
    // more.
    t.mw.undo_last_action();
    EXPECT_EQ(e->data, before);
}

TEST(SmoothPolyline, PickModeRefusesTwoPointObjectsAndEndsAfterOneSmoothing)
{
    Window t;
    t.add(ek::type_line, DataMap{{ek::p1, DataValue::pair(-10, -10)}, {ek::p2, DataValue::pair(-10, 10)}});
    const DrawElementPtr e = t.polyline({{0, 0}, {10, 10}, {20, 0}});
    // This contour has three vertices, so the click on it at (10, 25) is refused for its kind and
    // not for its point count, although the status text is the same as for the two-point line.
    t.mw.project().elevation_contours.assign({ElevationContour{100.0, {{{0, 20}, {10, 25}, {20, 20}}}, false}});
    t.mw.menu_cad_edit_smooth_polyline();
    ASSERT_TRUE(t.w->tools().is(ToolId::edit_smooth_polyline));
    EXPECT_EQ(t.status(), QStringLiteral("Select a polyline, linear symbol, area contour, or slope edge to smooth"));
    for (QPointF at : {QPointF(-10, 0), QPointF(10, 25)}) {
        t.click(at.x(), at.y());
        EXPECT_EQ(t.status(), QStringLiteral("No suitable object found (at least 3 control points required)."));
        EXPECT_TRUE(t.w->tools().is(ToolId::edit_smooth_polyline));
    }
    EXPECT_TRUE(t.mw.project().undo_stack.empty());
    t.click(10, 10);
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_smooth_polyline));
    EXPECT_EQ(point_count(e), 21u);
    // Two selected objects: the mode starts and the selection is cleared.
    const DrawElementPtr f = t.polyline({{0, -5}, {5, -8}, {10, -5}});
    // With two objects the command cannot tell which one is meant, so it falls back to the pick
    // mode even though both could be smoothed.
    t.w->selection().selected_scene_object_keys = {Window::key(e), Window::key(f)};
    t.mw.menu_cad_edit_smooth_polyline();
    EXPECT_TRUE(t.w->tools().is(ToolId::edit_smooth_polyline));
    EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
    // Left without a smoothing, the mode gives the selection back.
    canvas_press_release(t.w, Qt::RightButton, t.at(30, 30));
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_smooth_polyline));
    EXPECT_EQ(t.w->selection().selected_scene_object_keys, (std::vector<SceneObjectKey>{Window::key(e), Window::key(f)}));
}

TEST(SmoothPolyline, LineSignAreaContourAndReliefEdge)
{
    Window t;
    t.mw.project().lines_fences_symbols.assign(
        {LineSignRecord{QStringLiteral("fence"), QString(), {{"a", 0, 0}, {"b", 10, 10}, {"c", 20, 0}}}});
    // Points are written here as (east, north), while make_point takes north first, hence p.y()
    // before p.x().
    const auto pts = [](std::initializer_list<QPointF> l) {
        std::vector<PointPtr> out;
        for (QPointF p : l)
            out.push_back(make_point(QString(), p.y(), p.x(), 0));
        return out;
    };
    t.mw.project().talus_areas.assign({AreaSymbolRecord{pts({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), "talus", "", {}}});
    t.mw.project().slope_symbols.assign(
        {ReliefSymbolRecord{pts({{0, 20}, {5, 22}, {10, 20}}), pts({{0, 15}, {10, 15}}), {}, {}}});
    const auto talus0 = t.mw.project().talus_areas.vec();
    const auto slope0 = t.mw.project().slope_symbols.vec();

    t.w->selection().selected_scene_object_keys = {scene_key("lines_fences", {0})};
    t.mw.menu_cad_edit_smooth_polyline();
    const std::vector<LineSignVertex>& v = t.mw.project().lines_fences_symbols[0].vertices;
    ASSERT_EQ(v.size(), 21u);
    // Names stay with the vertex index and not with the place: "b" is still on vertex 1, while its
    // old position (10, 10) is now vertex 10. Vertices past the original three have no name.
    EXPECT_EQ(v[1].point_name, QStringLiteral("b"));
    EXPECT_TRUE(v[3].point_name.isEmpty());
    EXPECT_EQ(QPointF(v[10].east, v[10].north), QPointF(10, 10));

    t.w->selection().selected_scene_object_keys = {scene_key("talus", {0, "contour"})};
    t.mw.menu_cad_edit_smooth_polyline();
    const std::vector<PointPtr>& ring = t.mw.project().talus_areas[0].contour;
    // The area was stored as four corners without a closing point, yet it is smoothed as a ring: 4
    // * 10 + 1 = 41 points, with the first position repeated at the end.
    ASSERT_EQ(ring.size(), 41u);
    EXPECT_EQ(ring.front()->east, ring.back()->east);
    EXPECT_EQ(ring.front()->north, ring.back()->north);

    t.w->selection().selected_scene_object_keys = {scene_key("slope_symbol", {0, "upper"})};
    t.mw.menu_cad_edit_smooth_polyline();
    EXPECT_EQ(t.mw.project().slope_symbols[0].upper.size(), 21u);
    EXPECT_FALSE(t.mw.project().slope_symbols[0].strokes.empty()); // hachures drawn from the new edge
    ASSERT_EQ(t.mw.project().undo_stack.size(), 3u);

    // The three commands are undone in reverse order, and each step is checked on the record it
    // changed.
    t.mw.undo_last_action();
    EXPECT_EQ(t.mw.project().slope_symbols[0].upper, slope0[0].upper);
    // The record started without strokes, so the hachures drawn for the new edge must go in the
    // same undo step as the edge.
    EXPECT_TRUE(t.mw.project().slope_symbols[0].strokes.empty());
    t.mw.undo_last_action();
    // The contour holds point pointers, so equality means the same point objects are back, not new
    // ones with equal coordinates.
    EXPECT_EQ(t.mw.project().talus_areas[0].contour, talus0[0].contour);
    t.mw.undo_last_action();
    EXPECT_EQ(t.mw.project().lines_fences_symbols[0].vertices.size(), 3u);
}

} // namespace
