// Editing > Split: the cuts of paths, arcs and circles, and the command through the real
// window and canvas (offscreen): the picks, the pieces, the refusals and the exact undo.
#include "app/main_window.h"
#include "edit/edit_tools.h"
#include "canvas/drawing_widget.h"
#include "canvas/paint_element_hooks.h"
#include "common/canvas_events.h"
#include "common/project_window.h"
#include "edit/edit_targets_gui.h"
#include "geometry/split_geometry.h"
#include "model/element_keys.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <QStatusBar>

#include <array>
#include <cmath>

namespace ek = element_keys;

namespace {

using edit_trim::Polyline;

// Tests splitting from the cut geometry up to the command on the canvas. A split takes a target,
// either the one selected object or a first click, and then two picks that are projected onto it;
// the part between them goes and the rest stays in the old record, in a new one or, for a relief
// edge, partly as hachures. The window tests set up records directly, drive these clicks, and
// check pieces, style overrides, selection and undo stack. Picks are often given as angles on a
// circle about the origin, turned into points with radius 5 by default.
QPointF dir(double deg, double r = 5) { return QPointF(r * std::cos(deg * M_PI / 180), r * std::sin(deg * M_PI / 180)); }

TEST(SplitGeometry, ArcPicksOutsideTheSweepCountAsTheNearerEnd)
{
    struct Case {
        double a1, a2;
        std::vector<std::pair<double, double>> arcs;
    };
    // The arc runs from 0 to 90 degrees. A pick at 350 is 10 degrees from the start and counts as
    // 0, so 350 and 45 leave 45 to 90. A pick at 180 is nearer to the end and counts as 90, so 45
    // and 180 leave 0 to 45. With 350 and 180 the picks become both ends and no piece is left.
    const std::vector<Case> cases = {
        {350, 45, {{45, 90}}}, {45, 180, {{0, 45}}}, {30, 60, {{0, 30}, {60, 90}}}, {350, 180, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a1);
        const auto got = edit_trim::_split_arc_geometries(0, 0, 5, 0, 90, dir(c.a1), dir(c.a2));
        // An empty list is still a result: the whole arc goes. Coinciding picks, checked after the
        // loop, give no result at all.
        ASSERT_TRUE(got);
        ASSERT_EQ(got->size(), c.arcs.size());
        for (std::size_t i = 0; i < got->size(); ++i) {
            EXPECT_NEAR((*got)[i].start_deg, c.arcs[i].first, 1e-9);
            EXPECT_NEAR((*got)[i].end_deg, c.arcs[i].second, 1e-9);
        }
    }
    EXPECT_FALSE(edit_trim::_split_arc_geometries(0, 0, 5, 0, 90, dir(10), dir(10)));
}

TEST(SplitGeometry, PathPiecesAroundThePicks)
{
    const Polyline path{{0, 0}, {10, 0}, {10, 10}};
    // The pick (3, 1) drops onto the first side at (3, 0), and (10, 4) lies on the second. The
    // corner (10, 0) is between them, so it belongs to neither piece.
    const auto two = edit_trim::_split_polyline_components(path, {3, 1}, {10, 4});
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[0], (Polyline{{0, 0}, {3, 0}}));
    EXPECT_EQ((*two)[1], (Polyline{{10, 4}, {10, 10}}));
    EXPECT_TRUE(edit_trim::_split_polyline_components(path, {0, 0}, {10, 10})->empty());
    // Both picks land on (5, 0) once projected onto the first side, so there is no part between
    // them to take out.
    EXPECT_FALSE(edit_trim::_split_polyline_components(path, {5, 0}, {5, 0.000001}));
}

struct Window : ProjectWindow {
    Window()
    {
        mw.language = QStringLiteral("English");
        // make_point takes north before east. The two points span the area in which the tests
        // click.
        mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 30, 30, 0)});
    }
    DrawElementPtr add(const QString& type, DataMap d)
    {
        auto e = std::make_shared<DrawElement>(type, std::move(d));
        mw.project().draw_elements.push_back(e);
        // Pushing into the project bypasses the commands, so the cache of selectable objects has
        // to be dropped before the canvas is asked to find the element.
        w->scene()._invalidate_selectable_scene_cache();
        return e;
    }
    void click(QPointF p) { canvas_press_release(w, Qt::LeftButton, at(p.x(), p.y())); }
    // Split with the target picked at `on`, then the two picks.
    void split(QPointF on, QPointF a, QPointF b)
    {
        // A single selected object would be taken as the target and the click at `on` would then
        // count as the first pick, so the selection is emptied first.
        w->selection().selected_scene_object_keys.clear();
        mw.menu_cad_edit_split();
        click(on);
        click(a);
        click(b);
    }
};

// The key must be present, since the result of find is used without a check.
double num(const DrawElementPtr& e, const char* k) { return e->data.find(QString::fromLatin1(k))->to_double(); }

TEST(Split, CircleBecomesTheArcLeftByThePickOrder)
{
    struct Case {
        double a1, a2, start, end;
    };
    // The part that goes runs counter-clockwise from the first pick to the second. Picks at 0 and
    // 90 remove that quarter and leave 90 to 360; picks at 90 and 0 remove the other three
    // quarters and leave 0 to 90.
    for (const Case& c : {Case{0, 90, 90, 360}, Case{90, 0, 0, 90}}) {
        Window t;
        const DrawElementPtr e =
            t.add(ek::type_circle, DataMap{{ek::center, DataValue::pair(0, 0)}, {ek::radius, DataValue(5.0)}});
        const DataMap before = e->data;
        // The target is clicked at 45 degrees in both cases, once on the part that goes and once
        // on the part that stays, so the result depends on the order of the picks and not on this
        // click.
        t.split(dir(45), dir(c.a1), dir(c.a2));
        EXPECT_FALSE(t.w->tools().is(ToolId::edit_split));
        EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
        ASSERT_EQ(t.mw.project().undo_stack.size(), 1u);
        // The circle's own element turns into the arc, so undo has to restore its type as well as
        // its data.
        EXPECT_EQ(e->element_type, ek::type_arc);
        EXPECT_NEAR(num(e, "start_angle"), c.start, 1e-6);
        EXPECT_NEAR(num(e, "end_angle"), c.end, 1e-6);
        t.mw.undo_last_action();
        EXPECT_EQ(e->element_type, ek::type_circle);
        EXPECT_EQ(e->data, before);
        t.mw.redo_last_action();
        EXPECT_EQ(e->element_type, ek::type_arc);
        t.mw.undo_last_action();
        EXPECT_EQ(e->data, before);
    }
}

TEST(Split, StationingMarkKeepsBothPiecesAndIsNeverRemoved)
{
    Window t;
    // Lines stand before and after the mark in the list, so the check after undo also covers the
    // order of the elements.
    const DrawElementPtr before = t.add(ek::type_line, DataMap{{ek::p1, DataValue::pair(-15, 20)}, {ek::p2, DataValue::pair(-10, 20)}});
    const DrawElementPtr m = t.add(ek::type_stationing_mark,
                                   DataMap{{ek::start, DataValue::pair(0, 0)}, {ek::end, DataValue::pair(10, 0)}});
    const DrawElementPtr after = t.add(ek::type_line, DataMap{{ek::p1, DataValue::pair(-15, 25)}, {ek::p2, DataValue::pair(-10, 25)}});
    t.split({5, 0}, {3, 0}, {6, 0});
    ASSERT_EQ(t.mw.project().draw_elements.size(), 4u);
    // The second piece is a new element at the end of the list, not next to the mark it came from.
    const DrawElementPtr second = t.mw.project().draw_elements[3];
    EXPECT_EQ(second->element_type, ek::type_stationing_mark);
    // The old mark keeps 0 to 3 and the new one gets 6 to 10; the stretch from 3 to 6 is gone.
    EXPECT_EQ(m->data.find(ek::end)->first().to_double(), 3.0);
    EXPECT_EQ(second->data.find(ek::start)->first().to_double(), 6.0);
    EXPECT_EQ(second->data.find(ek::end)->first().to_double(), 10.0);
    t.mw.undo_last_action();
    EXPECT_EQ(t.mw.project().draw_elements.vec(), (std::vector<DrawElementPtr>{before, m, after}));

    // Picks at both ends: refused, no entry, the mode waits for a new first point.
    t.split({5, 0}, {0, 0}, {10, 0});
    EXPECT_EQ(t.status(), QStringLiteral("Split failed: points coincide or object is unsupported."));
    // The first split has been undone and the refusal adds nothing, so the stack is empty.
    EXPECT_EQ(t.mw.project().undo_stack.size(), 0u);
    EXPECT_TRUE(t.w->tools().is(ToolId::edit_split));
    EXPECT_EQ(*t.w->tools().get<SplitTool>().edit_split_stage, QStringLiteral("point1"));
}

// Unlike the stationing mark, a plain line whose two picks fall on its ends is removed from the
// drawing. The status texts are followed through each stage on the way there.
TEST(Split, LineAtBothEndsGoesAndComesBackAtItsIndex)
{
    Window t;
    const DrawElementPtr a = t.add(ek::type_line, DataMap{{ek::p1, DataValue::pair(0, 0)}, {ek::p2, DataValue::pair(10, 0)}});
    const DrawElementPtr b = t.add(ek::type_line, DataMap{{ek::p1, DataValue::pair(0, 10)}, {ek::p2, DataValue::pair(10, 10)}});
    t.mw.menu_cad_edit_split();
    EXPECT_EQ(t.status(), QStringLiteral("Select a linear object to split"));
    t.click({5, 20});
    EXPECT_EQ(t.status(), QStringLiteral("No suitable linear object found."));
    t.click({5, 0});
    EXPECT_EQ(t.status(), QStringLiteral("Select the first point on the line"));
    // The pick lies beyond the start and counts as the end point (0, 0); the pick at (14, -1)
    // below counts as (10, 0) in the same way, so nothing of the line is left.
    t.click({-3, 2});
    EXPECT_EQ(t.status(), QStringLiteral("Select the second point on the line"));
    t.click({14, -1});
    EXPECT_EQ(t.mw.project().draw_elements.vec(), (std::vector<DrawElementPtr>{b}));
    t.mw.undo_last_action();
    // The removed line has to return at index 0, in front of b, and not at the end of the list.
    EXPECT_EQ(t.mw.project().draw_elements.vec(), (std::vector<DrawElementPtr>{a, b}));
}

TEST(Split, PolylineMiddleGivesANewElementWithTheStyleAndOverride)
{
    Window t;
    const DrawElementPtr e = t.add(
        ek::type_polyline, DataMap{{ek::points, DataValue(DataList{DataValue::pair(0, 0), DataValue::pair(10, 0),
                                                                   DataValue::pair(10, 10)})},
                                   {QStringLiteral("color"), DataValue(QStringLiteral("#123456"))}});
    e->layer = QStringLiteral("Roads");
    // The override is kept in the project under the element's key, apart from the colour in the
    // element's own data. The split has to carry both over to the new piece.
    t.w->project().scene_object_style_overrides.set(scene_key("draw", {qint64(e->uid)}), DataMap{{"color", DataValue("#FF0000")}});
    t.w->selection().selected_scene_object_keys = {scene_key("draw", {qint64(e->uid)})};
    t.mw.menu_cad_edit_split();
    // With one suitable object selected the mode skips the choice of a target and waits for the
    // first pick.
    EXPECT_EQ(*t.w->tools().get<SplitTool>().edit_split_stage, QStringLiteral("point1"));
    t.click({3, 0});
    t.click({10, 4});
    ASSERT_EQ(t.mw.project().draw_elements.size(), 2u);
    const DrawElementPtr piece = t.mw.project().draw_elements[1];
    EXPECT_EQ(piece->layer, QStringLiteral("Roads"));
    EXPECT_EQ(piece->data.find(QStringLiteral("color"))->as_text(), QStringLiteral("#123456"));
    // The old element keeps (0, 0) and (3, 0), the new one takes the part from (10, 4) to (10,
    // 10).
    EXPECT_EQ(e->data.find(ek::points)->as_list().size(), 2u);
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(scene_key("draw", {qint64(piece->uid)})));
    t.mw.undo_last_action();
    EXPECT_EQ(t.mw.project().draw_elements.size(), 1u);
    EXPECT_EQ(e->data.find(ek::points)->as_list().size(), 3u);
    // The piece has left the project, but the test's pointer keeps it alive, so its uid can still
    // be used to check that no override stays behind.
    EXPECT_FALSE(t.w->project().scene_object_style_overrides.contains(scene_key("draw", {qint64(piece->uid)})));
}

TEST(Split, StructuralLineKeepsItsPointsAndTheNewRecordNoGenerated)
{
    Window t;
    // In east and north the base runs (0, 0), (10, 0), (10, 10) with heights 10, 20 and 30.
    const PointPtr p1 = make_point("1", 0, 0, 10), p2 = make_point("2", 0, 10, 20), p3 = make_point("3", 10, 10, 30);
    const PointPtr g = make_point("g", 1, 1, 1);
    t.mw.project().structural_lines.assign({StructuralLineEntry(StructuralLine{{p1, p2, p3}, {g}})});
    t.w->selection().selected_scene_object_keys = {scene_key("struct_line", {0})};
    t.mw.menu_cad_edit_split();
    t.click({4, 0});
    t.click({10, 6});
    ASSERT_EQ(t.mw.project().structural_lines.size(), 2u);
    // std::get throws if the record holds another alternative, so these two lines also check that
    // both records are still structural lines.
    const StructuralLine& a = std::get<StructuralLine>(t.mw.project().structural_lines[0]);
    const StructuralLine& b = std::get<StructuralLine>(t.mw.project().structural_lines[1]);
    // The outer ends are the original point objects, compared by pointer; new points are needed
    // just at the cuts.
    EXPECT_EQ(a.base.front(), p1);
    EXPECT_EQ(b.base.back(), p3);
    // The cut at east 4 is 0.4 of the way from height 10 to height 20: 10 + 0.4 * 10 = 14.
    EXPECT_NEAR(a.base.back()->height, 14.0, 1e-9); // interpolated along the old line
    EXPECT_EQ(a.generated, (std::vector<PointPtr>{g}));
    EXPECT_TRUE(b.generated.empty());
    t.mw.undo_last_action();
    ASSERT_EQ(t.mw.project().structural_lines.size(), 1u);
    EXPECT_EQ(std::get<StructuralLine>(t.mw.project().structural_lines[0]).base, (std::vector<PointPtr>{p1, p2, p3}));
}

} // namespace

namespace {

TEST(Split, PreviewIsThePartThatGoes)
{
    Window t;
    const DrawElementPtr c =
        t.add(ek::type_circle, DataMap{{ek::center, DataValue::pair(0, 0)}, {ek::radius, DataValue(5.0)}});
    const DrawElementPtr l = t.add(ek::type_line, DataMap{{ek::p1, DataValue::pair(-10, 10)}, {ek::p2, DataValue::pair(10, 10)}});
    t.mw.menu_cad_edit_split();
    ASSERT_TRUE(t.w->element_hooks().split_preview_path);
    // The hook gets the key and the picks directly, so no target has to be clicked. As in the
    // split itself, the order 0 then 90 means the counter-clockwise quarter between them.
    const auto circle = t.w->element_hooks().split_preview_path(scene_key("draw", {qint64(c->uid)}), dir(0), dir(90));
    ASSERT_EQ(circle.size(), 20u); // 90 degrees in 19 steps
    EXPECT_NEAR(circle.front().x(), 5, 1e-9);
    EXPECT_NEAR(circle.back().y(), 5, 1e-9);
    // Both picks are off the line and drop straight onto it at north 10, so the preview runs from
    // (-2, 10) to (3, 10).
    const auto line = t.w->element_hooks().split_preview_path(scene_key("draw", {qint64(l->uid)}), {-2, 9}, {3, 12});
    EXPECT_EQ(line, (std::vector<QPointF>{{-2, 10}, {3, 10}}));
    // The point (10, 0) is 10 from the centre and is pulled in along the radius to (5, 0).
    const auto on = t.w->element_hooks().project_split_point(scene_key("draw", {qint64(c->uid)}), {10, 0});
    ASSERT_TRUE(on);
    EXPECT_NEAR(on->x(), 5, 1e-9);
}

} // namespace

namespace {

// A hatch stroke may be stored as four plain numbers or as a pair of end points, as pair_stroke
// builds it. Values of different shape do not compare equal, which lets the test tell whether a
// piece kept the shape of its stroke.
DataValue flat4(double a, double b, double c, double d)
{
    return DataValue(DataList{DataValue(a), DataValue(b), DataValue(c), DataValue(d)});
}
DataValue pair_stroke(double a, double b, double c, double d)
{
    return DataValue::pair(DataValue::pair(a, b), DataValue::pair(c, d));
}

// A hatch stroke is replaced in place by its pieces in its own shape, and the keys of the
// strokes after it move along; picks at both ends take the stroke out.
TEST(Split, HatchStrokeIsCutInPlaceInItsOwnShape)
{
    struct Case {
        int stroke;
        QPointF a, b;
        std::vector<DataValue> hatching;
        int override_at; // where the override of stroke 1 is afterwards, -1: gone
    };
    // Cutting stroke 0 in two pushes stroke 1 and its override to index 2. Cutting stroke 1 leaves
    // the override on its first piece at index 1. Removing stroke 0 moves the override down to 0.
    // In the last case the pick at -1 counts as the end at 0, so one piece from 3 to 10 stays at
    // index 1.
    const std::vector<Case> cases = {
        {0, {3, 2.5}, {6, 2.5}, {pair_stroke(0, 2, 3, 2), pair_stroke(6, 2, 10, 2), flat4(0, 6, 10, 6)}, 2},
        {1, {2, 6}, {7, 6}, {pair_stroke(0, 2, 10, 2), flat4(0, 6, 2, 6), flat4(7, 6, 10, 6)}, 1},
        {0, {0, 2}, {10, 2}, {flat4(0, 6, 10, 6)}, 0},
        {1, {-1, 6}, {3, 6}, {pair_stroke(0, 2, 10, 2), flat4(3, 6, 10, 6)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stroke);
        Window t;
        const DrawElementPtr e = t.add(
            ek::type_polyline,
            DataMap{{ek::points, DataValue(DataList{DataValue::pair(0, 0), DataValue::pair(10, 0), DataValue::pair(10, 8),
                                                    DataValue::pair(0, 8), DataValue::pair(0, 0)})},
                    {ek::hatching, DataValue(DataList{pair_stroke(0, 2, 10, 2), flat4(0, 6, 10, 6)})}});
        // A deep copy keeps the snapshot apart from the nested hatching list, which the split
        // changes inside the same element.
        const DataMap before = edit_trim::deep_copy(e->data);
        const qint64 id = qint64(e->uid);
        const SceneObjectKey target = scene_key("draw", {id, QStringLiteral("hatch"), qint64(c.stroke)});
        const SceneObjectKey second = scene_key("draw", {id, QStringLiteral("hatch"), qint64(1)});
        t.w->project().scene_object_style_overrides.set(second, DataMap{{"color", DataValue(QStringLiteral("#00FF00"))}});
        t.w->selection().selected_scene_object_keys = {target};
        t.mw.menu_cad_edit_split();
        ASSERT_EQ(*t.w->tools().get<SplitTool>().edit_split_stage, QStringLiteral("point1"));
        t.click(c.a);
        t.click(c.b);
        ASSERT_EQ(t.mw.project().undo_stack.size(), 1u) << t.status().toStdString();
        EXPECT_FALSE(t.w->tools().is(ToolId::edit_split));
        EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
        EXPECT_EQ(e->data.find(ek::hatching)->as_list(), c.hatching);
        // Looking at indices 0 to 2 covers the longest result, three strokes, and shows that the
        // override is at the expected place and has left no copy at another.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(t.w->project().scene_object_style_overrides.contains(
                          scene_key("draw", {id, QStringLiteral("hatch"), qint64(i)})),
                      i == c.override_at)
                << i;
        const DataMap after = edit_trim::deep_copy(e->data);
        t.mw.undo_last_action();
        EXPECT_EQ(e->data, before);
        EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(second));
        // The selected object was a single stroke, so undo has to bring back the stroke's key and
        // not that of the whole polyline.
        EXPECT_EQ(t.w->selection().selected_scene_object_keys, (std::vector<SceneObjectKey>{target}));
        t.mw.redo_last_action();
        EXPECT_EQ(e->data, after);
        EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
        t.mw.undo_last_action();
        EXPECT_EQ(e->data, before);
    }
}

// Adds a slope record whose upper edge runs along north 0 from east 0 to 20, with heights 10, 20
// and 30, and whose lower edge lies at north -5. The three upper points are kept as members so
// that tests can check for the same objects after an undo.
struct ReliefWindow : Window {
    PointPtr u0 = make_point("u0", 0, 0, 10), u1 = make_point("u1", 0, 10, 20), u2 = make_point("u2", 0, 20, 30);
    ReliefWindow()
    {
        ReliefSymbolRecord rec;
        rec.upper = {u0, u1, u2};
        rec.lower = {make_point("", -5, 0, 0), make_point("", -5, 20, 0)};
        rec.strokes = {{5, 0, 5, -5}, {15, 0, 15, -5}};
        mw.project().slope_symbols.assign({rec});
        w->scene()._invalidate_selectable_scene_cache();
    }
    // Reads the record from the project at each call, so checks after a split, undo or redo see
    // its present state.
    const ReliefSymbolRecord& rec() const { return mw.project().slope_symbols[0]; }
    void split_selected(const SceneObjectKey& key, QPointF a, QPointF b)
    {
        w->selection().selected_scene_object_keys = {key};
        mw.menu_cad_edit_split();
        click(a);
        click(b);
    }
};

// Turns the strokes into plain arrays of east and north for both ends, which can be compared with
// literals and are printed when a check fails.
std::vector<std::array<double, 4>> strokes_of(const ReliefSymbolRecord& r)
{
    std::vector<std::array<double, 4>> out;
    for (const ReliefStroke& s : r.strokes)
        out.push_back({s.e1, s.n1, s.e2, s.n2});
    return out;
}

TEST(Split, ReliefEdgeKeepsItsStartAndTheFarPartBecomesHachures)
{
    ReliefWindow t;
    t.split_selected(scene_key("slope_symbol", {0, QStringLiteral("upper")}), {4, 1}, {12, -1});
    ASSERT_EQ(t.mw.project().undo_stack.size(), 1u) << t.status().toStdString();
    // The picks drop onto the edge at east 4 and 12. The edge keeps u0 and a new point at 4, the
    // stretch from 4 to 12 goes, and the rest from 12 to 20 is added behind the existing strokes.
    ASSERT_EQ(t.rec().upper.size(), 2u);
    EXPECT_EQ(t.rec().upper[0], t.u0);
    EXPECT_EQ(t.rec().upper[1]->east, 4.0);
    EXPECT_NEAR(t.rec().upper[1]->height, 14.0, 1e-9);
    EXPECT_EQ(strokes_of(t.rec()), (std::vector<std::array<double, 4>>{{5, 0, 5, -5}, {15, 0, 15, -5}, {12, 0, 20, 0}}));
    t.mw.undo_last_action();
    EXPECT_EQ(t.rec().upper, (std::vector<PointPtr>{t.u0, t.u1, t.u2}));
    EXPECT_EQ(t.rec().strokes.size(), 2u);
    t.mw.redo_last_action();
    EXPECT_EQ(t.rec().strokes.size(), 3u);
    t.mw.undo_last_action();
    EXPECT_EQ(t.rec().upper, (std::vector<PointPtr>{t.u0, t.u1, t.u2}));

    // Picks at both ends would leave nothing of the edge: refused, no entry.
    t.split_selected(scene_key("slope_symbol", {0, QStringLiteral("lower")}), {-2, -5}, {22, -5});
    EXPECT_EQ(t.status(), QStringLiteral("Split failed: points coincide or object is unsupported."));
    EXPECT_TRUE(t.mw.project().undo_stack.empty());
    // The entry undone above can still be redone: a refused split must leave the redo stack alone
    // as well.
    EXPECT_EQ(t.mw.project().redo_stack.size(), 1u);
    EXPECT_EQ(t.rec().lower.size(), 2u);
}

TEST(Split, ReliefStrokeIsCutInPlaceAndLaterKeysMove)
{
    ReliefWindow t;
    // Strokes are keyed by their index in the record, so adding or removing one changes the keys
    // of those behind it.
    const auto stroke = [](int j) { return scene_key("slope_symbol", {0, QStringLiteral("stroke"), qint64(j)}); };
    t.w->project().scene_object_style_overrides.set(stroke(1), DataMap{{"color", DataValue(QStringLiteral("#0000FF"))}});
    t.split_selected(stroke(0), {5, -1}, {6, -3});
    ASSERT_EQ(t.mw.project().undo_stack.size(), 1u) << t.status().toStdString();
    // The picks drop onto the stroke at north -1 and -3. Its pieces take indices 0 and 1, and the
    // old stroke 1 becomes stroke 2.
    EXPECT_EQ(strokes_of(t.rec()),
              (std::vector<std::array<double, 4>>{{5, 0, 5, -1}, {5, -3, 5, -5}, {15, 0, 15, -5}}));
    EXPECT_FALSE(t.w->project().scene_object_style_overrides.contains(stroke(1)));
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(stroke(2)));
    t.mw.undo_last_action();
    EXPECT_EQ(strokes_of(t.rec()), (std::vector<std::array<double, 4>>{{5, 0, 5, -5}, {15, 0, 15, -5}}));
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(stroke(1)));
    EXPECT_FALSE(t.w->project().scene_object_style_overrides.contains(stroke(2)));

    // Both ends: the stroke goes and the override of the next one follows it down.
    t.split_selected(stroke(0), {5, 1}, {5, -6});
    // A stroke may vanish completely, while the same kind of picks on a relief edge is refused.
    EXPECT_EQ(strokes_of(t.rec()), (std::vector<std::array<double, 4>>{{15, 0, 15, -5}}));
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(stroke(0)));
}

// A split that does not happen leaves the selection as the mode found it; one that
// happens clears it, and its undo gives back what the user had selected.
TEST(Split, SelectionAfterAnAbortedOrUndoneSplitIsTheOneTheModeFound)
{
    struct Case {
        const char* name;
        int selected;   // 0: nothing, 1: the line, 2: the line and the circle
        bool complete;  // both picks made, else the right button
    };
    for (const Case& c : {Case{"picked, aborted", 0, false}, Case{"preselected, aborted", 1, false},
                          Case{"two selected, aborted", 2, false}, Case{"picked, split", 0, true},
                          Case{"preselected, split", 1, true}, Case{"two selected, split", 2, true}}) {
        SCOPED_TRACE(c.name);
        Window t;
        const DrawElementPtr l = t.add(ek::type_line, DataMap{{ek::p1, DataValue::pair(0, 0)}, {ek::p2, DataValue::pair(10, 0)}});
        const DrawElementPtr o = t.add(ek::type_circle, DataMap{{ek::center, DataValue::pair(0, 20)}, {ek::radius, DataValue(3.0)}});
        std::vector<SceneObjectKey> sel;
        if (c.selected >= 1)
            sel.push_back(scene_key("draw", {qint64(l->uid)}));
        if (c.selected == 2)
            sel.push_back(scene_key("draw", {qint64(o->uid)}));
        t.w->selection().selected_scene_object_keys = sel;
        t.mw.menu_cad_edit_split();
        // A single selected line is already the target. With nothing or two objects selected the
        // line still has to be clicked, and that click narrows the selection to it, as checked
        // below.
        if (c.selected != 1)
            t.click({5, 0});
        EXPECT_EQ(*t.w->tools().get<SplitTool>().edit_split_stage, QStringLiteral("point1"));
        EXPECT_EQ(t.w->selection().selected_scene_object_keys, (std::vector<SceneObjectKey>{scene_key("draw", {qint64(l->uid)})}));
        t.click({3, 0});
        if (!c.complete) {
            canvas_press_release(t.w, Qt::RightButton, t.at(6, 0));
            EXPECT_FALSE(t.w->tools().is(ToolId::edit_split));
            // The mode had replaced the selection with its target, so leaving it must put back
            // what was there before, including an empty selection or both objects.
            EXPECT_EQ(t.w->selection().selected_scene_object_keys, sel);
            EXPECT_TRUE(t.mw.project().undo_stack.empty());
            continue;
        }
        t.click({6, 0});
        ASSERT_EQ(t.mw.project().undo_stack.size(), 1u);
        EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
        t.mw.undo_last_action();
        EXPECT_EQ(t.w->selection().selected_scene_object_keys, sel);
        t.mw.redo_last_action();
        EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
        // Redone after the user selected something: its undo gives that selection back.
        t.mw.undo_last_action();
        const std::vector<SceneObjectKey> later{scene_key("draw", {qint64(o->uid)})};
        t.w->selection().selected_scene_object_keys = later;
        t.mw.redo_last_action();
        EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
        t.mw.undo_last_action();
        // Redo has to note the selection it finds when it runs; giving back the one from the first
        // split would return `sel` here instead of the circle.
        EXPECT_EQ(t.w->selection().selected_scene_object_keys, later);
    }
}

} // namespace
