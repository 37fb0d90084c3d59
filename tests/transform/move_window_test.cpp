// Editing > Move through the real main window and canvas (offscreen): snapped base and
// target picks, one undo entry that restores the survey points as the same objects, the
// TIN and its contours kept current, the snap rules shared with the drawing tools and the
// dashed orange preview.
#include "input/tools/drawing_tools_gui.h"
#include "transform/transform_tools.h"
#include "edit/edit_tools.h"
#include "model/element_keys.h"
#include "app/editing_registry_gui.h"
#include "selection/scene_object_key.h"
#include "surface/contour_generation.h"
#include "surface/main_window_surface_host.h"
#include "surface/structural_line_tin.h"
#include "transform/move_scene_objects_gui.h"
#include "transform/move_test_sites.h"
#include "common/contour_compare.h"
#include "common/tin_coverage.h"
#include "input/canvas_input_state.h"
#include "transform/moved_tin_upkeep_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>
#include <functional>
#include <random>
#include <set>

namespace ek = element_keys;

namespace {

// The distance is to the segment itself, not to the endless line through it: the projection
// parameter is clamped to 0..1, so a point beyond an end is measured to that end.
double segment_distance(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    // Equal ends would divide by zero here. With `t` at 0 the distance becomes the one to `a`.
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    const QPointF q = a + t * ab;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

// Level 5 is one closed ring with these corners and nothing off the square they span.
void expect_ring(const ReliefSite& s, std::vector<QPointF> corners)
{
    const ElevationContour* c = s.level(5.0);
    // A fatal assertion in a helper returns from the helper alone. The calling test runs on after
    // it, with the failure recorded.
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->polylines.size(), 1u);
    const Polyline2D& ring = c->polylines[0];
    // A closed ring over four corners needs at least five vertices, because the first one is
    // repeated at the end. More are allowed, since contour lines also get vertices where they
    // cross other TIN edges.
    ASSERT_GE(ring.size(), 5u);
    EXPECT_LT(std::hypot(ring.front().x() - ring.back().x(), ring.front().y() - ring.back().y()), 1e-9);
    // First direction of the comparison: each corner must have a ring vertex on it. This alone
    // would let the ring stray between the corners.
    for (const QPointF& k : corners) {
        double best = 1e9;
        for (const QPointF& v : ring)
            best = std::min(best, std::hypot(v.x() - k.x(), v.y() - k.y()));
        EXPECT_LT(best, 1e-6) << k.x() << " " << k.y();
    }
    // Second direction: each ring vertex must lie on a side of the polygon through `corners`, with
    // the modulo closing it from the last corner to the first. The corners therefore have to be
    // passed in order around the ring.
    for (const QPointF& v : ring) {
        double best = 1e9;
        for (std::size_t i = 0; i < corners.size(); ++i)
            best = std::min(best, segment_distance(v, corners[i], corners[(i + 1) % corners.size()]));
        EXPECT_LT(best, 1e-6) << v.x() << " " << v.y();
    }
}

// Vertices are compared as pointers, so a copy of the point with equal coordinates does not count.
// An empty list passes as well, which is why the number of triangles has to be checked separately.
bool all_hold(const ModelList<TinTriangle>& tin, const PointPtr& p)
{
    return std::all_of(tin.begin(), tin.end(), [&](const TinTriangle& t) {
        return std::any_of(t.p.begin(), t.p.end(), [&](const PointPtr& q) { return q == p; });
    });
}

// Drives the mode from the command to the second click, then undoes and redoes it. The peak goes
// from (10, 0) to (12, 3), an offset of (2, 3).
TEST(MoveWindow, ReliefPeakMovedOntoLineEndKeepsTinAndContours)
{
    ReliefSite s;
    s.select({scene_key("point", {QStringLiteral("7")})});
    // Counted after the site is built, so the later comparisons measure what the move itself adds.
    const std::size_t entries = s.mw.project().undo_stack.size();
    // With an object already selected the mode skips its picking stage, so the first click below
    // is the base point and the second the target.
    run_cad_edit_move(s.mw);
    ASSERT_TRUE(s.w->tools().is(ToolId::edit_move));
    EXPECT_EQ(s.status(), QString());
    // Picks a few pixels off their targets: the base snaps to "7", the target to the end.
    s.click((s.screen(10, 0) + QPointF(3, -2)).toPoint());
    ASSERT_EQ(s.w->tools().get<TransformTool>().edit_move_stage, QStringLiteral("target_point"));
    s.click((s.screen(12, 3) + QPointF(-2, 3)).toPoint());

    EXPECT_NEAR(s.peak->east, 12.0, 1e-9);
    EXPECT_NEAR(s.peak->north, 3.0, 1e-9);
    ASSERT_EQ(s.mw.project().tin_triangles.size(), 4u);
    EXPECT_TRUE(all_hold(s.mw.project().tin_triangles, s.peak));
    // At half the peak's height the contour runs through the midpoints between the peak and the
    // corners of the square. With the peak at (12, 3), corner (0, -10) gives (6, -3.5) and corner
    // (20, 10) gives (16, 6.5).
    expect_ring(s, {{6, -3.5}, {16, -3.5}, {16, 6.5}, {6, 6.5}});
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries + 1);
    EXPECT_FALSE(s.w->tools().is(ToolId::edit_move));
    EXPECT_FALSE(s.w->tools().get<TransformTool>().edit_move_stage.has_value());
    // A completed move empties the selection, unlike one whose target equals its base, which keeps
    // it.
    EXPECT_TRUE(s.w->selection().selected_scene_object_keys.empty());
    EXPECT_EQ(s.status(), QStringLiteral("Objects moved: 1"));

    // The checks go on reading through the `peak` pointer taken before the move, so they hold only
    // if undo puts the old coordinates back into that same object. The ring corners return to the
    // midpoints for (10, 0), such as (5, -5).
    s.mw.undo_last_action();
    EXPECT_NEAR(s.peak->east, 10.0, 1e-12);
    EXPECT_NEAR(s.peak->north, 0.0, 1e-12);
    EXPECT_TRUE(all_hold(s.mw.project().tin_triangles, s.peak));
    expect_ring(s, {{5, -5}, {15, -5}, {15, 5}, {5, 5}});

    s.mw.redo_last_action();
    EXPECT_NEAR(s.peak->east, 12.0, 1e-9);
    EXPECT_NEAR(s.peak->north, 3.0, 1e-9);
    expect_ring(s, {{6, -3.5}, {16, -3.5}, {16, 6.5}, {6, 6.5}});
    // The count is again one above the start: redo puts the entry back rather than recording a
    // further one.
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries + 1);
}

// Two triangles over the four corners tile the square only when they share a diagonal.
void expect_square_tiled(const ReliefSite& s)
{
    ASSERT_EQ(s.mw.project().tin_triangles.size(), 2u);
    const TinTriangle& t = s.mw.project().tin_triangles[0];
    const TinTriangle& u = s.mw.project().tin_triangles[1];
    // Sorts the vertices of both triangles by pointer: `shared` gets the ends of the common edge,
    // `rest` the one vertex of each triangle that is not on it.
    std::vector<PointPtr> shared, rest;
    for (const PointPtr& p : t.p)
        (std::find(u.p.begin(), u.p.end(), p) != u.p.end() ? shared : rest).push_back(p);
    for (const PointPtr& p : u.p)
        if (std::find(t.p.begin(), t.p.end(), p) == t.p.end())
            rest.push_back(p);
    ASSERT_EQ(shared.size(), 2u);
    ASSERT_EQ(rest.size(), 2u);
    // The sign of this cross product tells on which side of the shared edge a point lies. For the
    // diagonal A-C, B gives 20 * 0 - 20 * 20 = -400 and D gives 20 * 20 - 20 * 0 = 400.
    const auto side = [&](const PointPtr& p) {
        return (shared[1]->east - shared[0]->east) * (p->north - shared[0]->north) -
               (shared[1]->north - shared[0]->north) * (p->east - shared[0]->east);
    };
    // Opposite signs mean the triangles lie on either side of the common edge. Had they shared the
    // side A-B instead, C and D would both give 400, the product would be positive and the
    // triangles would overlap.
    EXPECT_LT(side(rest[0]) * side(rest[1]), 0.0);
    for (const TinTriangle& tri : s.mw.project().tin_triangles)
        for (const PointPtr& p : tri.p)
            EXPECT_NE(p, s.peak);
}

// Runs the command directly, without the mode and its picks. The offset of 20 m takes the peak
// from east 10 to east 30, past the boundary at east 20, so the square has to be closed by two
// triangles over its corners.
TEST(MoveWindow, PeakMovedOutOfItsSurfaceLeavesTheTin)
{
    ReliefSite s;
    const std::size_t entries = s.mw.project().undo_stack.size();
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<MoveSceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("point", {QStringLiteral("7")})}, QPointF(20, 0))));
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries + 1);
    EXPECT_DOUBLE_EQ(s.peak->east, 30.0);
    expect_square_tiled(s);

    s.mw.undo_last_action();
    // Undo must bring back the four triangles around the peak, not just the peak's coordinates.
    // The count comes first because the check after it would also pass on an empty TIN.
    ASSERT_EQ(s.mw.project().tin_triangles.size(), 4u);
    EXPECT_TRUE(all_hold(s.mw.project().tin_triangles, s.peak));
    EXPECT_DOUBLE_EQ(s.peak->east, 10.0);
    s.mw.redo_last_action();
    EXPECT_DOUBLE_EQ(s.peak->east, 30.0);
    expect_square_tiled(s);
}

// A structural line and the point list refer to the same point objects. The test compares raw
// pointers after each step, because a restored copy would have the right coordinates and still cut
// that link.
TEST(MoveWindow, RecordsKeepSharingTheSurveyPointAcrossUndoAndRedo)
{
    Site s;
    PointPtr p = make_point("P", 0, 0, 1), q = make_point("Q", 5, 5, 2);
    s.mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0), p, q});
    s.mw.project().structural_lines.push_back(StructuralLineEntry{StructuralLine{{p, q}, {}}});
    // Reads the record from the project on each call, so the checks see what undo and redo have
    // put there and not a chain remembered from before.
    const auto base = [&] { return std::get<StructuralLine>(s.mw.project().structural_lines[0]).base; };
    // The offset is given as (east, north), while `make_point` takes north before east. P
    // therefore goes from (0, 0) to east 1.5, north -2.
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<MoveSceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("point", {QStringLiteral("P")})}, QPointF(1.5, -2))));
    EXPECT_EQ(base()[0].get(), p.get());
    EXPECT_DOUBLE_EQ(p->east, 1.5);
    s.mw.undo_last_action();
    EXPECT_EQ(base()[0].get(), p.get());
    EXPECT_EQ(s.mw.project().points[2].get(), p.get());
    EXPECT_DOUBLE_EQ(p->east, 0.0);
    EXPECT_DOUBLE_EQ(p->north, 0.0);
    s.mw.redo_last_action();
    EXPECT_EQ(base()[0].get(), p.get());
    EXPECT_DOUBLE_EQ(p->east, 1.5);
    EXPECT_DOUBLE_EQ(p->north, -2.0);
    EXPECT_DOUBLE_EQ(q->east, 5.0);

    // The line and its own vertex selected together: the shared point moves once.
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<MoveSceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("struct_line", {qint64(0)}),
                                           scene_key("point", {QStringLiteral("P")})},
        QPointF(1, 1))));
    // P started this move at east 1.5, so one shift gives 2.5; a shift for each of the two keys
    // would give 3.5. Q was not selected itself and moves from 5 to 6 as a vertex of the line.
    EXPECT_DOUBLE_EQ(p->east, 2.5);
    EXPECT_DOUBLE_EQ(q->east, 6.0);
}

// A survey point 6 px right of the cursor; a line whose end lies `grip_px` to its left.
struct SnapCase {
    double grip_px;
    // A set value sends the case through the drawing tools' snap search, an empty one through
    // Move's own.
    std::optional<double> radius; // the drawing tools' radius when set
    const char* expect;            // "grip", "point" or "none"
};

class MoveSnap : public ::testing::TestWithParam<SnapCase> {};

// Places a survey point and a line end at chosen pixel distances on either side of the cursor and
// checks which of them the search returns.
TEST_P(MoveSnap, GripsWinTiesAndTheRadiusDecides)
{
    const SnapCase c = GetParam();
    Site s;
    // The two far corner points span the scene, so the point and the line added later lie inside
    // its extent and should not shift the view. The pixel distances depend on that, and it is
    // asserted below.
    s.mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0)});
    const QPointF cursor = s.screen(0, 0);
    const QPointF pw = s.world(cursor + QPointF(6, 0)), gw = s.world(cursor - QPointF(c.grip_px, 0));
    // `make_point` takes north first, so the world y goes before the world x.
    s.mw.project().points.push_back(make_point("S", pw.y(), pw.x(), 0));
    s.line(gw, QPointF(-15, -15));
    // The point and the line were put straight into the project without a command, so the canvas
    // caches and the snap index are dropped by hand before the search.
    s.w->_invalidate_layer_caches(true);
    s.w->invalidate_snap_index();
    ASSERT_NEAR(s.screen(0, 0).x(), cursor.x(), 1e-9); // the frame did not change

    std::optional<QPointF> got;
    if (c.radius) {
        // This search takes a whole pixel, which can shift the cursor by up to half a pixel on
        // each axis. The cases leave room for that: with a radius of 5 px, a grip at 4 px stays
        // inside and marks at 6 px stay outside.
        if (const auto snap = drawing_tools::find_drawing_snap(*s.w, cursor.toPoint()))
            got = snap->world;
    } else if (const auto snap = s.w->tools().get<TransformTool>().find_snap_candidate(cursor)) {
        got = snap->world;
    }
    const std::string expect = c.expect;
    if (expect == "none") {
        EXPECT_FALSE(got.has_value());
        return;
    }
    ASSERT_TRUE(got.has_value());
    // The result is compared with the exact world position of the mark, so returning the cursor's
    // own position would fail.
    const QPointF want = expect == "grip" ? gw : pw;
    EXPECT_NEAR(got->x(), want.x(), 1e-9);
    EXPECT_NEAR(got->y(), want.y(), 1e-9);
}

// At 6 px each the grip wins the tie; at 7 px against 6 px the nearer point wins, and so it does
// at 16 px. Under a radius of 5 px both marks at 6 px are out of reach, while a grip at 4 px is
// found.
INSTANTIATE_TEST_SUITE_P(Table, MoveSnap,
                         ::testing::Values(SnapCase{6, std::nullopt, "grip"}, SnapCase{7, std::nullopt, "point"},
                                           SnapCase{16, std::nullopt, "point"}, SnapCase{6, 5.0, "none"},
                                           SnapCase{4, 5.0, "grip"}));

// A site with one drawing line from (-5, -5) to (5, 2), already selected by its uid. The two
// points only give the scene its extent.
struct LineSite : Site {
    DrawElementPtr e;
    LineSite()
    {
        mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0)});
        e = line(QPointF(-5, -5), QPointF(5, 2));
        select({scene_key("draw", {qint64(e->uid)})});
    }
    // Reads the start of the line as (east, north) from the element the site created, so a move
    // shows up here when it changes that element's own data. The key has to be present, as the
    // lookup is dereferenced directly.
    QPointF p1() const { return QPointF(e->data.find(ek::p1)->first().to_double(), e->data.find(ek::p1)->second().to_double()); }
};

// Both clicks fall on the same pixel at the line's end, so base and target agree and the offset is
// zero. The mode still ends, but nothing reaches the undo stack and the selection stays for
// another try.
TEST(MoveWindow, TargetOnTheBaseRunsNoCommandAndKeepsTheSelection)
{
    LineSite s;
    const std::size_t entries = s.mw.project().undo_stack.size();
    run_cad_edit_move(s.mw);
    s.click(s.screen(5, 2).toPoint());
    s.click(s.screen(5, 2).toPoint());
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries);
    EXPECT_FALSE(s.w->tools().is(ToolId::edit_move));
    ASSERT_EQ(s.w->selection().selected_scene_object_keys.size(), 1u);
    EXPECT_EQ(s.p1(), QPointF(-5, -5));
}

TEST(MoveWindow, DimensionKeysAreNotCountedAndAloneRecordNothing)
{
    LineSite s;
    s.w->selection().selected_scene_object_keys.push_back(scene_key("dimension", {QStringLiteral("g1")}));
    run_cad_edit_move(s.mw);
    // The clicks are rounded to whole pixels, so a tolerance of 1e-9 can be met only because both
    // picks snap to the line's ends. The offset is (-5, -5) - (5, 2) = (-10, -7), which takes the
    // start from (-5, -5) to (-15, -12).
    s.click(s.screen(5, 2).toPoint());
    s.click(s.screen(-5, -5).toPoint());
    EXPECT_EQ(s.status(), QStringLiteral("Objects moved: 1"));
    EXPECT_NEAR(s.p1().x(), -15.0, 1e-9);
    EXPECT_NEAR(s.p1().y(), -12.0, 1e-9);

    const std::size_t entries = s.mw.project().undo_stack.size();
    // With nothing but a dimension key the command reports failure, and `execute_command` must
    // then leave the undo stack as it was.
    EXPECT_FALSE(s.mw.execute_command(std::make_unique<MoveSceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("dimension", {QStringLiteral("g1")})}, QPointF(1, 1))));
    EXPECT_EQ(s.mw.project().undo_stack.size(), entries);
}

TEST(MoveWindow, EmptySelectionPicksOneObjectFirst)
{
    LineSite s;
    s.select({});
    run_cad_edit_move(s.mw);
    EXPECT_EQ(s.w->tools().get<TransformTool>().edit_move_stage, QStringLiteral("select_objects"));
    // Halfway along the line, at east 0, its north is -5 + 7 / 2 = -1.5. The click selects the
    // line and moves the mode on to the base point.
    s.click(s.screen(0, -1.5).toPoint()); // on the line
    ASSERT_EQ(s.w->selection().selected_scene_object_keys.size(), 1u);
    EXPECT_EQ(s.w->selection().selected_scene_object_keys[0], scene_key("draw", {qint64(s.e->uid)}));
    EXPECT_EQ(s.w->tools().get<TransformTool>().edit_move_stage, QStringLiteral("base_point"));
}

// Esc leaves Move running, the middle button pans within it, the right button ends it
// with the selection kept.
TEST(MoveWindow, ButtonsAndKeysOfTheMode)
{
    LineSite s;
    run_cad_edit_move(s.mw);
    s.key(Qt::Key_Escape);
    EXPECT_TRUE(s.w->tools().is(ToolId::edit_move));
    // Read before the drag as the reference for the pan: the pointer goes from x 100 to x 140, so
    // a fixed world point must shift by 40 px.
    const double x0 = s.screen(0, 0).x();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(s.w, &press);
    // A move event carries no button that caused it, only those held down. The middle button
    // therefore stands in the second button argument.
    QMouseEvent move(QEvent::MouseMove, QPointF(140, 100), Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(s.w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(140, 100), Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(s.w, &release);
    EXPECT_TRUE(s.w->tools().is(ToolId::edit_move));
    EXPECT_NEAR(s.screen(0, 0).x(), x0 + 40, 1e-6);
    s.click(QPoint(10, 10), Qt::RightButton);
    EXPECT_FALSE(s.w->tools().is(ToolId::edit_move));
    EXPECT_EQ(s.w->selection().selected_scene_object_keys.size(), 1u);
}

// The selection follows the cursor as a dashed orange line: orange pixels with gaps.
TEST(MoveWindow, PreviewIsDashedOrange)
{
    LineSite s;
    run_cad_edit_move(s.mw);
    s.click(s.screen(-5, -5).toPoint());
    // The base is (-5, -5) and the cursor stands at (-5, 5), so the preview lies 10 m north of the
    // line. No target is clicked, so the line itself has not moved.
    canvas_move(s.w, s.screen(-5, 5).toPoint());
    QImage img(s.w->size(), QImage::Format_ARGB32);
    s.w->render(&img);
    // Along the previewed line (from (-5, 5) to (5, 12)) the pen is orange and dashed.
    const QPointF a = s.screen(-5, 5), b = s.screen(5, 12);
    int orange = 0, gaps = 0;
    bool was = false;
    // Samples 91 positions from 5 to 95 percent of the line, leaving out its ends.
    for (int i = 5; i <= 95; ++i) {
        const QPointF p = a + (b - a) * (i / 100.0);
        const QColor c = img.pixelColor(p.toPoint());
        const bool on = std::abs(c.red() - 255) < 30 && std::abs(c.green() - 88) < 40 && c.blue() < 40;
        orange += on;
        // Counts the changes from orange to another colour, so a wide gap counts once and the
        // samples before the first dash do not count.
        gaps += was && !on;
        was = on;
    }
    // The two limits work together: enough orange samples show that the line is drawn, and at
    // least three breaks tell a dashed pen from a solid one.
    EXPECT_GT(orange, 30);
    EXPECT_GE(gaps, 3);
}

} // namespace

namespace {

// The runtimes still without their commands follow the same press protocol once on:
// the middle button pans within the mode, the right button ends it.
TEST(EditRuntimeProtocol, StandInRuntimesPanOnMiddleAndStopOnRight)
{
    // One row for each mode: the tool to start, access to its stage, and the stage to put it in.
    // Lambdas without captures convert to the plain function pointer.
    struct Mode {
        ToolId flag;
        std::optional<QString>& (*stage)(DrawingWidget&);
        const char* first;
    };
    // The return type is spelled out because a deduced one would drop the reference. The lambda
    // would then return a copy and no longer fit the pointer type in `Mode`.
    const auto offset_stage = [](DrawingWidget& w) -> std::optional<QString>& {
        return w.tools().get<OffsetTool>().edit_offset_stage;
    };
    const auto text_stage = [](DrawingWidget& w) -> std::optional<QString>& {
        return w.tools().get<EditTextTool>().edit_text_stage;
    };
    for (const Mode m : {Mode{ToolId::edit_offset, offset_stage, "pick_object"},
                         Mode{ToolId::edit_text, text_stage, "target"}}) {
        LineSite s;
        // The tool and its stage are set directly instead of through a menu command. Each mode
        // gets a fresh site, so nothing carries over from the one before.
        s.w->tools().start(m.flag);
        m.stage(*s.w) = QString::fromLatin1(m.first);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), Qt::MiddleButton, Qt::MiddleButton,
                          Qt::NoModifier);
        QApplication::sendEvent(s.w, &press);
        EXPECT_TRUE(s.w->tools().is(m.flag)) << m.first;
        EXPECT_TRUE(s.w->_input().dragging) << m.first;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 100), Qt::MiddleButton, Qt::NoButton,
                            Qt::NoModifier);
        // The pan has to be finished before the right click, which is then judged as a press of
        // its own. It must both stop the tool and clear its stage.
        QApplication::sendEvent(s.w, &release);
        s.click(QPoint(50, 50), Qt::RightButton);
        EXPECT_FALSE(s.w->tools().is(m.flag)) << m.first;
        EXPECT_FALSE(m.stage(*s.w).has_value()) << m.first;
    }
}

} // namespace

// The TIN and contours as plain values: triangles by their vertex objects, in order.
struct SurfaceState {
    // Identity of the vertices, not their coordinates: a point that moves within unchanged
    // triangles shows up only through the contours. The pointers own nothing, so the points must
    // outlive the state.
    std::vector<std::array<const Point*, 3>> triangles;
    std::vector<std::pair<double, std::vector<Polyline2D>>> contours;
    // Order counts in both lists, so the same triangles stored in another sequence compare as
    // different.
    bool operator==(const SurfaceState& o) const { return triangles == o.triangles && contours == o.contours; }
};

SurfaceState surface_of(const MainWindow& mw)
{
    SurfaceState s;
    for (const TinTriangle& t : mw.project().tin_triangles)
        s.triangles.push_back({t[0].get(), t[1].get(), t[2].get()});
    for (const ElevationContour& c : mw.project().elevation_contours)
        s.contours.emplace_back(c.elevation, c.polylines);
    return s;
}

// The boundary's partial build is refused (a triangle kept east of the square would
// cross the rebuilt one), so the moved vertices are taken out and put in again one by
// one: the redo must give that surface, not the one before the reinserts.
TEST(MoveWindow, RefusedRebuildLeavesTheReinsertsToUndoAndRedo)
{
    Site s;
    // Takes east before north, the order in which the coordinates below are written, and swaps
    // them for `make_point`.
    auto at = [](const char* name, double e, double n, double h) { return make_point(name, n, e, h); };
    const PointPtr a = at("A", 0, 0, 0), b = at("B", 20, 0, 0), c = at("C", 20, 20, 0), d = at("D", 0, 20, 0);
    const PointPtr p = at("P", 10, 10, 10), e = at("E", 18, 10, 5), x1 = at("X1", 23, 4, 0), x2 = at("X2", 23, 16, 0);
    s.mw.project().points.assign({a, b, c, d, p, e, x1, x2});
    s.w->project().completed_contours = std::vector<std::vector<PointPtr>>{{a, b, c, d}};
    std::vector<TinTriangle> tin;
    // Five triangles lie in the square and three reach from E, at east 18, across the side B-C at
    // east 20 to X1 and X2. The last one, X2-C-E, holds neither moved point, so it stays and gets
    // in the way of the rebuild.
    for (const auto& [u, v, w] : std::vector<std::array<PointPtr, 3>>{
             {a, b, p}, {b, e, p}, {e, c, p}, {c, d, p}, {d, a, p}, {b, x1, e}, {x1, x2, e}, {x2, c, e}})
        tin.push_back(TinTriangle{{u, v, w}});
    s.mw.project().elevation_contours = generate_elevation_contours(tin, 1.0);
    s.mw.project().tin_triangles = std::move(tin);
    const SurfaceState before = surface_of(s.mw);
    // P leaves its triangles for the corner east of E; X1 goes further east.
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<MoveSceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("point", {QStringLiteral("P")}), scene_key("point", {QStringLiteral("X1")})},
        QPointF(9, 0))));
    ASSERT_DOUBLE_EQ(p->east, 19.0);
    const SurfaceState after = surface_of(s.mw);
    // If the move had changed nothing, the comparisons after undo and redo would prove nothing.
    ASSERT_FALSE(after == before);
    // The second round starts from a surface that redo has produced, so it also shows that neither
    // direction alters what the other one restores.
    for (int round = 0; round < 2; ++round) {
        s.mw.undo_last_action();
        EXPECT_TRUE(surface_of(s.mw) == before) << round;
        s.mw.redo_last_action();
        EXPECT_TRUE(surface_of(s.mw) == after) << round;
    }
}

// Moves of TIN vertices whose triangles only follow them (no triangle turns over), their
// undos and redos in a row on a jittered survey grid: the contours after every step are
// what a fresh generation from the TIN gives, so the triangle index the contour patch
// reads stays filed where the triangles stand.
TEST(MoveWindow, FollowingMovesUndosAndRedosKeepTheContoursFresh)
{
    // Large coordinates make the test run with the precision such positions leave: near 6172000
    // neighbouring doubles are about 1e-9 apart.
    constexpr double E0 = 412000.0, N0 = 6172000.0;
    Site s;
    // The fixed seed repeats the same grid from run to run. The distribution's results may still
    // differ between standard libraries, so the test should not depend on exact jitter values.
    std::mt19937_64 rng(48);
    std::uniform_real_distribution<double> jitter(-0.8, 0.8);
    std::vector<PointPtr> pts;
    const int n = 9;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // The remainder is 0 for the first and last index, so border points are not shifted
            // across their side and the boundary stays a straight square. Inside, 0.8 m of jitter
            // at a spacing of 5 m leaves neighbours at least 3.4 m apart along the axis, so the
            // grid keeps its order.
            const double e = 5.0 * i + (i % (n - 1) ? jitter(rng) : 0.0);
            const double no = 5.0 * j + (j % (n - 1) ? jitter(rng) : 0.0);
            pts.push_back(make_point(QStringLiteral("g%1_%2").arg(i).arg(j), N0 + no, E0 + e,
                                     100.0 + 3.0 * std::sin(e / 9.0) + 2.0 * std::cos(no / 7.0) +
                                         (i == 4 && j == 4 ? 3.0 : 0.0)));
        }
    // Walks the border once: south side, east side, north side back, west side down. Each loop
    // starts one past the corner already added, so the 9 + 8 + 8 + 7 = 32 points hold no
    // duplicate, and the first is not repeated at the end.
    std::vector<PointPtr> ring;
    const auto at = [&](int i, int j) { return pts[static_cast<std::size_t>(i * n + j)]; };
    for (int i = 0; i < n; ++i)
        ring.push_back(at(i, 0));
    for (int j = 1; j < n; ++j)
        ring.push_back(at(n - 1, j));
    for (int i = n - 2; i >= 0; --i)
        ring.push_back(at(i, n - 1));
    for (int j = n - 2; j >= 1; --j)
        ring.push_back(at(0, j));
    s.mw.project().points.assign(pts);
    s.w->project().completed_contours = std::vector<std::vector<PointPtr>>{ring};
    // The interval has to match the 1.0 passed to the contour comparisons, or the fresh contours
    // would be generated at other levels.
    s.mw.project().contour_height = QStringLiteral("1");
    ASSERT_TRUE(s.mw.menu_surface_build_tin(false, {}, false));
    // Checked before the first move, so a later failure can be put down to the step that caused
    // it.
    ASSERT_TRUE(test_support::contours_equal_fresh_generation(s.mw.project().tin_triangles.vec(), s.mw.project().elevation_contours.vec(), 1.0));
    const auto move = [&](int i, int j, QPointF by) {
        return s.mw.execute_command(std::make_unique<MoveSceneObjectsCommand>(
            &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("point", {at(i, j)->name})}, by));
    };
    const std::size_t tin_size = s.mw.project().tin_triangles.size();
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    // The order mixes moves made after an undo with two undos and two redos in a row. At the end
    // the neighbour's move, the second peak move and the third point's move are in force. A failed
    // assertion inside a step leaves only that lambda, and the checks after it still run.
    const std::vector<Step> steps{
        {"move the peak", [&] { ASSERT_TRUE(move(4, 4, {0.9, 0.6})); }},
        {"undo", [&] { s.mw.undo_last_action(); }},
        {"move its neighbour", [&] { ASSERT_TRUE(move(5, 4, {-0.7, 0.5})); }},
        {"undo", [&] { s.mw.undo_last_action(); }},
        {"redo", [&] { s.mw.redo_last_action(); }},
        {"move the peak again", [&] { ASSERT_TRUE(move(4, 4, {0.4, -0.9})); }},
        {"undo", [&] { s.mw.undo_last_action(); }},
        {"undo", [&] { s.mw.undo_last_action(); }},
        {"redo", [&] { s.mw.redo_last_action(); }},
        {"redo", [&] { s.mw.redo_last_action(); }},
        {"move a third", [&] { ASSERT_TRUE(move(4, 5, {0.5, -0.6})); }},
    };
    for (const Step& st : steps) {
        // The same checks serve every step, so a failure message needs the step's name to be of
        // use.
        SCOPED_TRACE(st.what);
        st.run();
        ASSERT_EQ(s.mw.project().tin_triangles.size(), tin_size); // the triangles only followed
        EXPECT_TRUE(test_support::contours_equal_fresh_generation(s.mw.project().tin_triangles.vec(),
                                                                  s.mw.project().elevation_contours.vec(), 1.0));
    }
}

// Several TIN vertices taken out and put in again one by one after a move of a whole
// cell and more: each removal works on the TIN they were built in, so no triangle
// overlaps another and the contours stay those a fresh generation gives.
TEST(MoveWindow, SeveralVerticesReinsertedOneByOneKeepTheSurfaceWhole)
{
    constexpr double E0 = 412000.0, N0 = 6172000.0;
    Site s;
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> jitter(-0.8, 0.8);
    const int n = 9;
    std::vector<PointPtr> pts;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double e = 5.0 * i + (i % (n - 1) ? jitter(rng) : 0.0);
            const double no = 5.0 * j + (j % (n - 1) ? jitter(rng) : 0.0);
            pts.push_back(make_point(QStringLiteral("g%1_%2").arg(i).arg(j), N0 + no, E0 + e,
                                     100.0 + 3.0 * std::sin(e / 9.0) + 2.0 * std::cos(no / 7.0)));
        }
    const auto at = [&](int i, int j) { return pts[static_cast<std::size_t>(i * n + j)]; };
    std::vector<PointPtr> ring;
    for (int i = 0; i < n; ++i)
        ring.push_back(at(i, 0));
    for (int j = 1; j < n; ++j)
        ring.push_back(at(n - 1, j));
    for (int i = n - 2; i >= 0; --i)
        ring.push_back(at(i, n - 1));
    for (int j = n - 2; j >= 1; --j)
        ring.push_back(at(0, j));
    s.mw.project().points.assign(pts);
    s.w->project().completed_contours = std::vector<std::vector<PointPtr>>{ring};
    s.mw.project().contour_height = QStringLiteral("1");
    ASSERT_TRUE(s.mw.menu_surface_build_tin(false, {}, false));
    std::vector<MovedVertex> moved;
    // Five neighbouring interior vertices, moved by (7.3, 3.1) on a 5 m grid and therefore past
    // their own triangles. The farthest still ends below 30 m on both axes, well inside the 40 m
    // boundary.
    for (const auto& [i, j] : std::vector<std::pair<int, int>>{{3, 3}, {4, 3}, {3, 4}, {4, 4}, {2, 5}}) {
        const PointPtr p = at(i, j);
        const QPointF before(p->east, p->north), after(p->east + 7.3, p->north + 3.1);
        // The points already stand at their targets when the reinsertion is called, while the TIN
        // still has the triangles built for the old positions. That is why each record also
        // carries the position before the move.
        p->east = after.x();
        p->north = after.y();
        moved.push_back({p, before, after});
    }
    reinsert_moved_vertices(surface_host(s.mw), moved);
    // Whatever the removals need, the call has to leave each point at its target and not at the
    // old position.
    for (const MovedVertex& m : moved) {
        EXPECT_DOUBLE_EQ(m.point->east, m.after.x());
        EXPECT_DOUBLE_EQ(m.point->north, m.after.y());
    }
    EXPECT_TRUE(tin_coverage::covers_exactly(s.mw.project().tin_triangles.vec(), s.w->project().completed_contours.vec(),
                                             s.mw.project().elevation_contours.vec(), 1.0));
}

// A moved vertex of one structural line that makes it cross another: the move's step
// splits both there (one point shared, the height of the line listed first), every
// piece a TIN edge; undo and redo give the records, the points and the TIN back.
TEST(MoveWindow, AMoveThatMakesStructuralLinesCrossSplitsThemInItsStep)
{
    Site s;
    std::vector<PointPtr> pts, ring;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            pts.push_back(make_point(QStringLiteral("g%1_%2").arg(i).arg(j), 5.0 * j, 5.0 * i, 10.0 + 0.7 * i + 0.4 * j));
    const auto at = [&](int i, int j) { return pts[static_cast<std::size_t>(i * 5 + j)]; };
    for (int i = 0; i < 5; ++i)
        ring.push_back(at(i, 0));
    for (int j = 1; j < 5; ++j)
        ring.push_back(at(4, j));
    for (int i = 3; i >= 0; --i)
        ring.push_back(at(i, 4));
    for (int j = 3; j >= 1; --j)
        ring.push_back(at(0, j));
    // In (east, north) the lines run (6, 6)-(14, 8) and (6, 14)-(14, 11). They do not meet yet: 6
    // + 2 s = 14 - 3 s gives s = 1.6, past the ends of both.
    const PointPtr p1 = make_point("P1", 6, 6, 12.0), p2 = make_point("P2", 8, 14, 13.0);
    const PointPtr q1 = make_point("Q1", 14, 6, 11.0), q2 = make_point("Q2", 11, 14, 14.0);
    for (const PointPtr& p : {p1, p2, q1, q2})
        pts.push_back(p);
    s.mw.project().points.assign(pts);
    s.mw.project().structural_lines.assign(
        {StructuralLineEntry(StructuralLine{{p1, p2}, {}}), StructuralLineEntry(StructuralLine{{q1, q2}, {}})});
    s.w->project().completed_contours = std::vector<std::vector<PointPtr>>{ring};
    s.mw.project().contour_height = QStringLiteral("1");
    ASSERT_TRUE(s.mw.menu_surface_build_tin(false, {}, false));
    // Counts the pieces of structural lines that are not TIN edges. `std::minmax` orders the two
    // pointers so that an edge matches in either direction. It returns references to temporaries,
    // so its result must be used within the same expression, as here, and not kept in an `auto`
    // variable.
    auto pieces_off_the_tin = [&] {
        std::set<std::pair<const Point*, const Point*>> edges;
        for (const TinTriangle& t : s.mw.project().tin_triangles)
            for (int k = 0; k < 3; ++k)
                edges.insert(std::minmax(t[k].get(), t[(k + 1) % 3].get()));
        int off = 0;
        for (const auto& [a, b] : structural_line_segments(s.mw.project()))
            off += edges.count(std::minmax(a.get(), b.get())) ? 0 : 1;
        return off;
    };
    ASSERT_EQ(pieces_off_the_tin(), 0);
    // These copies hold the same point pointers as the project, so comparing with them later tests
    // identity and order, not coordinates.
    const std::vector<PointPtr> points_before = s.mw.project().points.vec();
    const std::vector<StructuralLineEntry> lines_before = s.mw.project().structural_lines.vec();
    const std::vector<TinTriangle> tin_before = s.mw.project().tin_triangles.vec();

    // Q2 from (14, 11) to (14, 7): (6, 14)-(14, 7) now crosses (6, 6)-(14, 8) where
    // 6 + 2 s = 14 - 7 s, s = 8/9 along both.
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<MoveSceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("point", {q2->name})}, QPointF(0, -4))));
    ASSERT_EQ(s.mw.project().points.size(), points_before.size() + 1);
    // The crossing point is the single addition and stands at the end of the list.
    const PointPtr x = s.mw.project().points.vec().back();
    EXPECT_NEAR(x->east, 6.0 + 8.0 * 8 / 9, 1e-9);
    EXPECT_NEAR(x->north, 6.0 + 2.0 * 8 / 9, 1e-9);
    // This gives about 12.89. The other line would give 11 + 3 * 8 / 9, about 13.67, so the check
    // can tell whose height was taken.
    EXPECT_NEAR(x->height, 12.0 + (13.0 - 12.0) * 8 / 9, 1e-9); // P1-P2, listed first
    // The search compares pointers, so both chains must hold this very point; two points at the
    // same place would fail.
    for (const StructuralLineEntry& e : s.mw.project().structural_lines) {
        const auto chain = structural_line_chain(std::get<StructuralLine>(e));
        EXPECT_NE(std::find(chain.begin(), chain.end(), x), chain.end());
    }
    EXPECT_EQ(pieces_off_the_tin(), 0);
    EXPECT_TRUE(tin_coverage::covers_exactly(s.mw.project().tin_triangles.vec(), s.w->project().completed_contours.vec(),
                                             s.mw.project().elevation_contours.vec(), 1.0));
    const std::vector<TinTriangle> tin_after = s.mw.project().tin_triangles.vec();
    const std::vector<StructuralLineEntry> lines_after = s.mw.project().structural_lines.vec();

    s.mw.undo_last_action();
    // The crossing point has to be gone from the list again, and the survey points must be the
    // same objects in the same order.
    EXPECT_EQ(s.mw.project().points.vec(), points_before);
    for (std::size_t i = 0; i < lines_before.size(); ++i)
        EXPECT_EQ(std::get<StructuralLine>(s.mw.project().structural_lines[i]).generated,
                  std::get<StructuralLine>(lines_before[i]).generated);
    // The size is asserted first because the loop below indexes the current TIN by the old count.
    ASSERT_EQ(s.mw.project().tin_triangles.size(), tin_before.size());
    for (std::size_t i = 0; i < tin_before.size(); ++i)
        EXPECT_EQ(s.mw.project().tin_triangles[i].p, tin_before[i].p) << i;
    // Redo must bring back the recorded triangles and chains with the same vertex objects. A newly
    // made crossing point at the same position would not match.
    s.mw.redo_last_action();
    ASSERT_EQ(s.mw.project().tin_triangles.size(), tin_after.size());
    for (std::size_t i = 0; i < tin_after.size(); ++i)
        EXPECT_EQ(s.mw.project().tin_triangles[i].p, tin_after[i].p) << i;
    for (std::size_t i = 0; i < lines_after.size(); ++i)
        EXPECT_EQ(std::get<StructuralLine>(s.mw.project().structural_lines[i]).generated,
                  std::get<StructuralLine>(lines_after[i]).generated);
    EXPECT_EQ(pieces_off_the_tin(), 0);
}
