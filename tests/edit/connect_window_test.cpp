// Editing > Connect through the real main window and canvas (offscreen): two selected
// objects joined at once, the pick mode, the refusals, every supported kind and the
// exact undo and redo of each join.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "common/canvas_events.h"
#include "common/project_window.h"
#include "geometry/connect_geometry.h"
#include "model/element_keys.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <QStatusBar>

namespace ek = element_keys;

namespace {

using edit_trim::Polyline;

// Drives the Connect command in a real main window and checks both what it joins and what it
// leaves alone. Tests put records straight into the project's lists, then start the command either
// with two keys already selected, which joins at once, or through canvas clicks in the pick mode.
// Afterwards they compare the lists, style overrides, selection, status text and undo stack. The
// first test calls the point-joining function by itself; the later ones rely on its tolerance and
// end order. Contour, structural line and line sign keys are list positions, so removing a record
// shifts the keys behind it.
struct Window : ProjectWindow {
    Window()
    {
        mw.language = QStringLiteral("English");
        // The two survey points span -20 to 30 both ways, which gives the canvas an extent to map
        // from. The clicks used below, such as (-15, 25) and (15, 0), fall inside it.
        mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 30, 30, 0)});
    }
    DrawElementPtr line(double e1, double n1, double e2, double n2, const QString& layer = QStringLiteral("Draw"))
    {
        auto e = std::make_shared<DrawElement>(
            ek::type_line, DataMap{{ek::p1, DataValue::pair(e1, n1)}, {ek::p2, DataValue::pair(e2, n2)}}, layer);
        mw.project().draw_elements.push_back(e);
        // The element went into the list directly, so the scene's cache of selectable objects is
        // dropped; a later click has to find the new line.
        w->scene()._invalidate_selectable_scene_cache();
        return e;
    }
    static SceneObjectKey key(const DrawElementPtr& e) { return scene_key("draw", {qint64(e->uid)}); }
    void connect_selected(std::vector<SceneObjectKey> keys)
    {
        // The order of the keys counts: for drawing elements the first one keeps its identity and
        // takes the joined points.
        w->selection().selected_scene_object_keys = std::move(keys);
        mw.menu_cad_edit_connect();
    }
    void click(double e, double n) { canvas_press_release(w, Qt::LeftButton, at(e, n)); }
};

Polyline points_of(const DrawElementPtr& e)
{
    Polyline out;
    const DataValue* v = e->data.find(ek::points);
    if (v && v->is_list())
        for (const DataValue& p : v->as_list())
            out.emplace_back(p.first().to_double(), p.second().to_double());
    return out;
}

// The four end pairs, their order on ties and the tolerance.
TEST(ConnectPoints, EndPairsInOrder)
{
    struct Case {
        const char* name;
        Polyline a, b;
        std::optional<Polyline> joined;
    };
    // The first line's end against the second's start wins over the reverse, and two starts win
    // over two ends. The joint is written once: {0,0},{10,0} with {10.001,0},{20,0} keeps 10 from
    // the first and drops 10.001. For two starts the first line is turned round, so {0,0},{0,5}
    // with {0,0},{5,0} runs from 0,5 over 0,0 to 5,0. Gaps of 0.0019 and 0.0021 enclose the
    // tolerance from both sides.
    const std::vector<Case> cases = {
        {"end to start", {{0, 0}, {10, 0}}, {{10.001, 0}, {20, 0}}, Polyline{{0, 0}, {10, 0}, {20, 0}}},
        {"start to end: the second's end is the joint", {{10.001, 0}, {20, 0}}, {{0, 0}, {10, 0}},
         Polyline{{0, 0}, {10, 0}, {20, 0}}},
        {"two starts", {{0, 0}, {0, 5}}, {{0, 0}, {5, 0}}, Polyline{{0, 5}, {0, 0}, {5, 0}}},
        {"two ends", {{0, 5}, {0, 0}}, {{5, 0}, {0, 0}}, Polyline{{0, 5}, {0, 0}, {5, 0}}},
        {"ring halves the same way: end to start wins", {{0, 0}, {5, 0}, {5, 5}}, {{5, 5}, {0, 5}, {0, 0}},
         Polyline{{0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 0}}},
        {"ring halves opposite ways: two starts win over two ends", {{0, 0}, {5, 0}, {5, 5}},
         {{0, 0}, {0, 5}, {5, 5}}, Polyline{{5, 5}, {5, 0}, {0, 0}, {0, 5}, {5, 5}}},
        {"0.0021 apart", {{0, 0}, {10, 0}}, {{10.0021, 0}, {20, 0}}, std::nullopt},
        {"0.0019 apart", {{0, 0}, {10, 0}}, {{10.0019, 0}, {20, 0}}, Polyline{{0, 0}, {10, 0}, {20, 0}}},
        {"one vertex", {{0, 0}}, {{0, 0}, {1, 0}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Polyline> got = edit_trim::_connect_points(c.a, c.b);
        ASSERT_EQ(got.has_value(), c.joined.has_value());
        if (!got)
            continue;
        ASSERT_EQ(got->size(), c.joined->size());
        for (std::size_t i = 0; i < got->size(); ++i) {
            // The bound is far below the 0.001 gap in the cases, so a joint placed midway at
            // 10.0005 or taken from the wrong line at 10.001 fails.
            EXPECT_NEAR((*got)[i].x(), (*c.joined)[i].x(), 1e-12);
            EXPECT_NEAR((*got)[i].y(), (*c.joined)[i].y(), 1e-12);
        }
    }
}

TEST(Connect, TwoSelectedLinesJoinAtOnceKeepingTheFirstsStyleAndUndoExactly)
{
    Window t;
    // One line before the pair and one after it make positions visible: the result must stay in
    // a's place, and an undo must put b back between a and the last line.
    const DrawElementPtr before = t.line(-10, -10, -5, -10);
    const DrawElementPtr a = t.line(0, 0, 10, 0, QStringLiteral("Roads"));
    a->data.set(QStringLiteral("color"), DataValue(QStringLiteral("#FF0000")));
    const DrawElementPtr b = t.line(10.001, 0, 20, 0, QStringLiteral("Other"));
    const DrawElementPtr after = t.line(-10, 10, -5, 10);
    t.w->project().scene_object_style_overrides.set(Window::key(b), DataMap{{"color", DataValue(QStringLiteral("#00FF00"))}});
    // This copy holds pointers and so compares which elements stand where. The join rewrites a in
    // place, which the list can't show, so a's data is copied separately.
    const std::vector<DrawElementPtr> list0 = t.mw.project().draw_elements.vec();
    const DataMap a0 = a->data;

    t.connect_selected({Window::key(a), Window::key(b)});
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_connect));
    EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
    ASSERT_EQ(t.mw.project().undo_stack.size(), 1u);
    EXPECT_EQ(t.mw.project().undo_stack.back()->name(), QStringLiteral("Connect"));
    EXPECT_EQ(t.mw.project().draw_elements.vec(), (std::vector<DrawElementPtr>{before, a, after}));
    EXPECT_EQ(a->element_type, ek::type_polyline);
    EXPECT_EQ(a->layer, QStringLiteral("Roads"));
    EXPECT_EQ(a->data.find(QStringLiteral("color"))->as_text(), QStringLiteral("#FF0000"));
    EXPECT_FALSE(a->data.find(ek::p1));
    EXPECT_EQ(points_of(a), (Polyline{{0, 0}, {10, 0}, {20, 0}}));
    EXPECT_FALSE(t.w->project().scene_object_style_overrides.contains(Window::key(b)));

    // Undo, redo, undo: the second undo starts from the state that the redo rebuilt, so a redo
    // that restores too little shows up in round two.
    for (int round = 0; round < 2; ++round) {
        t.mw.undo_last_action();
        EXPECT_EQ(t.mw.project().draw_elements.vec(), list0);
        EXPECT_EQ(a->element_type, ek::type_line);
        EXPECT_EQ(a->data, a0);
        EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(Window::key(b)));
        // The join cleared the selection as part of its command.
        EXPECT_EQ(t.w->selection().selected_scene_object_keys, (std::vector<SceneObjectKey>{Window::key(a), Window::key(b)}));
        if (round == 0) {
            t.mw.redo_last_action();
            EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
            EXPECT_EQ(t.mw.project().draw_elements.vec(), (std::vector<DrawElementPtr>{before, a, after}));
            EXPECT_EQ(points_of(a), (Polyline{{0, 0}, {10, 0}, {20, 0}}));
        }
    }
}

TEST(Connect, PickModeSecondFirstKeepsTheSecondsElementAndEndsTheMode)
{
    Window t;
    const DrawElementPtr a = t.line(0, 0, 10, 0);
    const DrawElementPtr b = t.line(10.001, 0, 20, 0, QStringLiteral("B layer"));
    // Nothing is selected, so the command can't join at once and starts the pick mode.
    t.mw.menu_cad_edit_connect();
    ASSERT_TRUE(t.w->tools().is(ToolId::edit_connect));
    EXPECT_EQ(t.status(), QStringLiteral("Select the first line to connect"));
    t.click(-15, 25);
    EXPECT_EQ(t.status(), QStringLiteral("No linear object found."));
    t.click(15, 0);
    EXPECT_EQ(t.status(), QStringLiteral("Select the second line with a common endpoint"));
    EXPECT_EQ(t.w->selection().selected_scene_object_keys, (std::vector<SceneObjectKey>{Window::key(b)}));
    // The first object again: nothing happens, the mode waits.
    t.click(15, 0);
    EXPECT_TRUE(t.w->tools().is(ToolId::edit_connect));
    EXPECT_TRUE(t.mw.project().undo_stack.empty());
    t.click(5, 0);
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_connect));
    EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
    // b was picked first and survives, although a stands earlier in the list. Its start at 10.001
    // meets a's end at 10, so a's points come first and b's follow without their start.
    EXPECT_EQ(t.mw.project().draw_elements.vec(), (std::vector<DrawElementPtr>{b}));
    EXPECT_EQ(b->layer, QStringLiteral("B layer"));
    const Polyline pts = points_of(b);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[1], QPointF(10, 0)); // the joint is the second's end
    EXPECT_EQ(pts.front(), QPointF(0, 0));
    EXPECT_EQ(pts.back(), QPointF(20, 0));
}

TEST(Connect, RefusalsChangeNothing)
{
    Window t;
    const DrawElementPtr a = t.line(0, 0, 10, 0);
    const DrawElementPtr far = t.line(10.0021, 0, 20, 0);
    // First and last vertex are both (10, 0), exactly a's end, so distance can't be the reason for
    // this refusal: the line is closed on itself.
    auto ring = std::make_shared<DrawElement>(
        ek::type_polyline,
        DataMap{{ek::points, DataValue(DataList{DataValue::pair(10, 0), DataValue::pair(10, 10), DataValue::pair(0, 10),
                                                DataValue::pair(10, 0)})}});
    t.mw.project().draw_elements.push_back(ring);
    const std::vector<DrawElementPtr> list0 = t.mw.project().draw_elements.vec();
    for (const DrawElementPtr& other : {far, ring}) {
        t.connect_selected({Window::key(a), Window::key(other)});
        EXPECT_EQ(t.status(), QStringLiteral("Lines do not share an endpoint or are unsupported."));
        // Nothing changes, the selection included: no history entry would give it back.
        EXPECT_EQ(t.w->selection().selected_scene_object_keys, (std::vector<SceneObjectKey>{Window::key(a), Window::key(other)}));
        EXPECT_FALSE(t.w->tools().is(ToolId::edit_connect));
    }
    // In the mode: the refusal ends it.
    t.w->selection().selected_scene_object_keys.clear();
    // The refusals above left two keys selected. With them still there the command would try that
    // pair again and not enter the mode, hence the clearing first.
    t.mw.menu_cad_edit_connect();
    t.click(5, 0);
    t.click(15, 0);
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_connect));
    EXPECT_EQ(t.status(), QStringLiteral("Lines do not share an endpoint or are unsupported."));
    // A line and a contour are no pair.
    t.mw.project().elevation_contours.assign({ElevationContour{100.0, {{{10, 0}, {10, 5}}}, false}});
    // The contour's polyline starts at (10, 0), a's end, so the refusal must come from the mix of
    // kinds and not from a gap.
    t.connect_selected({Window::key(a), scene_key("contour", {0, 0})});
    EXPECT_EQ(t.mw.project().draw_elements.vec(), list0);
    EXPECT_TRUE(t.mw.project().undo_stack.empty());
}

TEST(Connect, ContourPolylinesOfOneLevelAndTheKeysOfLaterOnes)
{
    Window t;
    const std::vector<Polyline2D> lines = {{{0, 0}, {5, 0}}, {{20, 20}, {25, 20}}, {{5, 0}, {5, 5}}, {{-9, -9}, {-8, -9}}};
    // Both levels get the same polylines, so an edit or key shift that lands on the wrong level is
    // noticed.
    t.mw.project().elevation_contours.assign({ElevationContour{100.0, lines, false}, ElevationContour{101.0, lines, false}});
    // A contour key is the level's index and the polyline's index in it. Once polyline 2 is gone,
    // polyline 3 becomes 2, and its override has to move from {0, 3} to {0, 2}; {1, 3} belongs to
    // the other level and stays.
    const SceneObjectKey later = scene_key("contour", {0, 3});
    const SceneObjectKey other_level = scene_key("contour", {1, 3});
    t.w->project().scene_object_style_overrides.set(later, DataMap{{"color", DataValue(QStringLiteral("#0000FF"))}});
    t.w->project().scene_object_style_overrides.set(other_level, DataMap{{"color", DataValue(QStringLiteral("#00FFFF"))}});
    // Polyline 2 is picked first, polyline 0 (the lower position) takes the result; the
    // ends meet as start-of-first to end-of-second, so both keep their direction.
    t.connect_selected({scene_key("contour", {0, 2}), scene_key("contour", {0, 0})});
    ASSERT_EQ(t.mw.project().undo_stack.size(), 1u);
    const auto& got = t.mw.project().elevation_contours[0].polylines;
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (Polyline2D{{0, 0}, {5, 0}, {5, 5}}));
    EXPECT_EQ(got[1], lines[1]);
    EXPECT_EQ(got[2], lines[3]);
    EXPECT_EQ(t.mw.project().elevation_contours[1].polylines, lines);
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(scene_key("contour", {0, 2})));
    EXPECT_FALSE(t.w->project().scene_object_style_overrides.contains(later));
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(other_level));
    t.mw.undo_last_action();
    EXPECT_EQ(t.mw.project().elevation_contours[0].polylines, lines);
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(later));
    EXPECT_FALSE(t.w->project().scene_object_style_overrides.contains(scene_key("contour", {0, 2})));
    // Different levels are refused.
    t.connect_selected({scene_key("contour", {0, 0}), scene_key("contour", {1, 2})});
    // The two picked polylines share (5, 0), so a gap isn't the reason here. The undo before has
    // emptied the stack and the refusal adds nothing.
    EXPECT_EQ(t.mw.project().undo_stack.size(), 0u);
}

TEST(Connect, StructuralLinesKeepTheirPointsAndTakeOverTheGenerated)
{
    Window t;
    const PointPtr p1 = make_point("1", 0, 0, 10), p2 = make_point("2", 0, 10, 11), p3 = make_point("3", 0, 20, 12);
    const PointPtr g1 = make_point("g1", 1, 1, 1), g2 = make_point("g2", 2, 2, 2);
    // make_point takes north before east, so the base points run along the east axis. q2 is a
    // separate point 0.001 beyond p2, near enough to join.
    const PointPtr q2 = make_point("2b", 0, 10.001, 11);
    t.mw.project().structural_lines.assign({StructuralLineEntry(StructuralLine{{p1, p2}, {g1}}),
                                  StructuralLineEntry(StructuralLine{{q2, p3}, {g2}})});
    const auto snap = t.mw.project().structural_lines.vec();
    t.connect_selected({scene_key("struct_line", {0}), scene_key("struct_line", {1})});
    ASSERT_EQ(t.mw.project().structural_lines.size(), 1u);
    const StructuralLine& joined = std::get<StructuralLine>(t.mw.project().structural_lines[0]);
    // Pointers are compared: the joint is p2 itself, the first line's point, and q2 drops out of
    // the result.
    EXPECT_EQ(joined.base, (std::vector<PointPtr>{p1, p2, p3}));
    EXPECT_EQ(joined.generated, (std::vector<PointPtr>{g1, g2}));
    t.mw.undo_last_action();
    ASSERT_EQ(t.mw.project().structural_lines.size(), 2u);
    EXPECT_EQ(std::get<StructuralLine>(t.mw.project().structural_lines[0]).base, std::get<StructuralLine>(snap[0]).base);
    EXPECT_EQ(std::get<StructuralLine>(t.mw.project().structural_lines[1]).generated, (std::vector<PointPtr>{g2}));
}

TEST(Connect, LineSignsOfOneFamilyAndTheirOverrides)
{
    Window t;
    auto rec = [](std::vector<LineSignVertex> v) { return LineSignRecord{QStringLiteral("fence"), QString(), v}; };
    t.mw.project().lines_fences_symbols.assign({rec({{"a", 0, 0}, {"b", 5, 0}}), rec({{"", 9, 9}, {"", 9, 8}}),
                                      rec({{"c", 5, 0}, {"d", 5, 5}}), rec({{"", -9, 9}, {"", -9, 8}})});
    // The sign's key is its list position: with sign 2 removed, sign 3 becomes 2 and its override
    // has to follow, then return to 3 on undo.
    t.w->project().scene_object_style_overrides.set(scene_key("lines_fences", {3}), DataMap{{"color", DataValue(QStringLiteral("#111111"))}});
    t.connect_selected({scene_key("lines_fences", {0}), scene_key("lines_fences", {2})});
    ASSERT_EQ(t.mw.project().lines_fences_symbols.size(), 3u);
    const std::vector<LineSignVertex>& v = t.mw.project().lines_fences_symbols[0].vertices;
    // Two plus two vertices make three, as b and c at (5, 0) merge into one. Which of the two
    // names the joint takes isn't checked.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].point_name, QStringLiteral("a"));
    EXPECT_EQ(QPointF(v[2].east, v[2].north), QPointF(5, 5));
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(scene_key("lines_fences", {2})));
    EXPECT_FALSE(t.w->project().scene_object_style_overrides.contains(scene_key("lines_fences", {3})));
    t.mw.undo_last_action();
    EXPECT_EQ(t.mw.project().lines_fences_symbols.size(), 4u);
    EXPECT_TRUE(t.w->project().scene_object_style_overrides.contains(scene_key("lines_fences", {3})));
}

} // namespace
