// Grip-drag steps and the before/after states on model records without a window. The
// expected records are written out by hand; the arc is checked by its own geometry.
#include "canvas/element_geometry.h"
#include "model/element_keys.h"
#include "selection/edit_select_drag_command.h"
#include "selection/grip_edit.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace grip_edit;
namespace ek = element_keys;

namespace {

struct Model {
    ModelList<PointPtr> points;
    ModelList<DrawElementPtr> draw_elements;
    ModelList<ElevationContour> contours;
    ModelList<StructuralLineEntry> lines;
    ModelList<std::vector<PointPtr>> boundaries;
    ModelList<AreaSymbolRecord> forest, talus;
    ModelList<ReliefSymbolRecord> slopes;
    ModelList<LineSignRecord> walls;
    ModelList<PointSignPlacement> geodetic;
    QHash<QString, QPointF> offsets;
    GripModel m;

    Model()
    {
        m.points = &points;
        m.draw_elements = &draw_elements;
        m.elevation_contours = &contours;
        m.structural_lines = &lines;
        m.completed_contours = &boundaries;
        m.areas = {{"forest", &forest}, {"talus", &talus}};
        m.reliefs = {{"slope_symbol", &slopes}};
        m.line_signs = {{"lines_walls", &walls}};
        m.point_signs = {{"geodetic", &geodetic}};
        m.label_offsets = &offsets;
    }
    PointPtr add(const QString& name, double east, double north)
    {
        PointPtr p = make_point(name, north, east, 10.0);
        points.push_back(p);
        return p;
    }
    DrawElementPtr element(const QString& type, DataMap data)
    {
        auto e = std::make_shared<DrawElement>(type, std::move(data));
        draw_elements.push_back(e);
        return e;
    }
    // Press, steps to each position, release: the command when the states differ.
    std::unique_ptr<EditSelectDragCommand> drag(const SceneObjectKey& key, int grip, QPointF start,
                                                std::vector<QPointF> moves,
                                                std::function<PointPtr(const Point*)> snap = nullptr)
    {
        DragSnapshot s = _capture_drag_snapshot(m, key, grip);
        EXPECT_FALSE(s.empty());
        const EditOperationState before = _capture_edit_operation_state(m, s);
        for (QPointF w : moves) {
            detach_area_contour_for_edit(m, s);
            apply_drag_step(m, s, DragStepInput{grip, w, w - start, snap});
        }
        finalize_dependent_geometry(m, s);
        const EditOperationState after = _capture_edit_operation_state(m, s);
        if (_edit_operation_states_equal(before, after))
            return nullptr;
        return std::make_unique<EditSelectDragCommand>(
            [this](const EditOperationState& st) { apply_edit_operation_state(m, st); }, before, after);
    }
};

DataValue pr(double e, double n) { return DataValue::pair(e, n); }

std::vector<QPointF> points_of(const DrawElement& e)
{
    std::vector<QPointF> out;
    for (const DataValue* v : element_geometry::items_of(e.data.find(ek::points)))
        out.push_back(*element_geometry::xy_of(v));
    return out;
}

} // namespace

TEST(GripDragSteps, PolylineVertexUndoRedoUndoGivesTheRecords)
{
    Model md;
    DrawElementPtr e = md.element("polyline", {{"points", DataList{pr(0, 0), pr(10, 0), pr(10, 10)}}, {"color", "red"}});
    const DataMap before = e->data;
    auto cmd = md.drag(scene_key("draw", {qint64(e->uid)}), 1, {10, 0}, {{11, 1}, {12, 3}});
    ASSERT_TRUE(cmd);
    const std::vector<QPointF> moved{{0, 0}, {12, 3}, {10, 10}};
    EXPECT_EQ(points_of(*e), moved);
    const DataMap after = e->data;
    cmd->undo();
    EXPECT_EQ(e->data, before);
    cmd->execute();
    EXPECT_EQ(e->data, after);
    cmd->undo();
    EXPECT_EQ(e->data, before);
    EXPECT_EQ(e->data.find("color")->as_text(), QStringLiteral("red"));
    // A press and release without a move, or a move back to the start, records nothing.
    EXPECT_FALSE(md.drag(scene_key("draw", {qint64(e->uid)}), 1, {10, 0}, {}));
    EXPECT_FALSE(md.drag(scene_key("draw", {qint64(e->uid)}), 1, {10, 0}, {{13, 4}, {10, 0}}));
}

TEST(GripDragSteps, ClosedListsMoveFirstAndLastTogether)
{
    Model md;
    const DataList ring{pr(0, 0), pr(4, 0), pr(4, 2), pr(0, 2), pr(0, 0)};
    DrawElementPtr rect = md.element("polyline", {{"points", ring}});
    DrawElementPtr open = md.element("polyline", {{"points", DataList{pr(0, 0), pr(4, 0), pr(4, 2)}}});
    md.drag(scene_key("draw", {qint64(rect->uid)}), 0, {0, 0}, {{-1, -1}});
    md.drag(scene_key("draw", {qint64(open->uid)}), 0, {0, 0}, {{-1, -1}});
    const std::vector<QPointF> rect_after{{-1, -1}, {4, 0}, {4, 2}, {0, 2}, {-1, -1}};
    const std::vector<QPointF> open_after{{-1, -1}, {4, 0}, {4, 2}};
    EXPECT_EQ(points_of(*rect), rect_after);
    EXPECT_EQ(points_of(*open), open_after);
    md.drag(scene_key("draw", {qint64(rect->uid)}), 4, {-1, -1}, {{-2, 0}});
    EXPECT_EQ(points_of(*rect).front(), QPointF(-2, 0));
    // Point-like vertices of a closed relief edge as well.
    Point a("", 0, 0, 0), b("", 0, 3, 0);
    std::vector<PointPtr> edge{std::make_shared<Point>(a), std::make_shared<Point>(b), std::make_shared<Point>(a)};
    _set_points_like_vertex(md.m, edge, 2, {5, 5});
    EXPECT_EQ(edge[0]->east, 5.0);
    EXPECT_EQ(edge[0]->north, 5.0);
}

TEST(GripDragSteps, ArcCentreAndCircleRadius)
{
    Model md;
    // Quarter arc of radius 5 about (100, 200), counter-clockwise from east to north.
    DrawElementPtr arc = md.element("arc", {{"points", DataList{pr(105, 200), pr(100 + 5 / std::sqrt(2.0), 200 + 5 / std::sqrt(2.0)), pr(100, 205)}},
                                            {"center", pr(100, 200)}, {"radius", 5.0},
                                            {"start_angle", 0.0}, {"end_angle", 90.0}});
    md.drag(scene_key("draw", {qint64(arc->uid)}), 0, {100, 200}, {{101, 201}});
    EXPECT_FALSE(arc->data.contains(ek::points));
    const auto g = element_geometry::arc_geometry_from_data(arc->data);
    ASSERT_TRUE(g);
    const auto end_at = [&](double deg) {
        return QPointF(g->cx + g->radius * std::cos(deg * M_PI / 180), g->cy + g->radius * std::sin(deg * M_PI / 180));
    };
    const QPointF s = end_at(g->start_deg), e = end_at(g->end_deg);
    EXPECT_NEAR(s.x(), 105, 1e-9);
    EXPECT_NEAR(s.y(), 200, 1e-9);
    EXPECT_NEAR(e.x(), 100, 1e-9);
    EXPECT_NEAR(e.y(), 205, 1e-9);
    // The centre stays on its side of the chord from (105, 200) to (100, 205).
    const auto side = [](QPointF p) { return (100 - 105) * (p.y() - 200) - (205 - 200) * (p.x() - 105); };
    EXPECT_GT(side({g->cx, g->cy}) * side({100, 200}), 0.0);

    DrawElementPtr circle = md.element("circle", {{"center", pr(50, 50)}, {"radius", 3.0}});
    md.drag(scene_key("draw", {qint64(circle->uid)}), 2, {53, 50}, {{50, 50}});
    EXPECT_DOUBLE_EQ(circle->data.find(ek::radius)->to_double(), 0.01);
    md.drag(scene_key("draw", {qint64(circle->uid)}), 0, {50, 50}, {{52, 47}});
    EXPECT_EQ(*element_geometry::xy_at(circle->data, ek::center), QPointF(52, 47));
}

TEST(GripDragSteps, ContourJunctionsOfTheSameLevelFollow)
{
    Model md;
    ElevationContour level, other;
    level.elevation = 10.0;
    level.polylines = {{{0, 0}, {5, 5}, {10, 0}},          // grabbed vertex 1 at (5, 5)
                       {{5.2, 4.8}, {8, 8}},               // within 0.25 on both axes: follows
                       {{5.3, 5.0}, {9, 9}},               // 0.3 m away: stays
                       {{4.9, 5.25}, {1, 9}}};             // exactly 0.25 in north: follows
    other.elevation = 10.5;
    other.polylines = {{{5.0, 5.0}, {7, 1}}};              // other level: stays
    md.contours.assign({level, other});
    auto cmd = md.drag(scene_key("contour", {qint64(0), qint64(0)}), 1, {5, 5}, {{6, 6}, {7, 6}});
    ASSERT_TRUE(cmd);
    const auto& polys = md.contours[0].polylines;
    EXPECT_EQ(polys[0][1], QPointF(7, 6));
    EXPECT_EQ(polys[1][0], QPointF(7, 6));
    EXPECT_EQ(polys[2][0], QPointF(5.3, 5.0));
    EXPECT_EQ(polys[3][0], QPointF(7, 6));
    EXPECT_EQ(md.contours[1].polylines[0][0], QPointF(5.0, 5.0));
    cmd->undo();
    EXPECT_EQ(md.contours[0].polylines, level.polylines);
}

TEST(GripDragSteps, BoundaryVertexHopsOntoSurveyPointsOnly)
{
    Model md;
    PointPtr a = md.add("1", 0, 0), b = md.add("2", 10, 0), c = md.add("3", 10, 10), d = md.add("4", 0, 10);
    PointPtr e = md.add("5", 13, 12);
    md.boundaries.assign({{a, b, c, d}});
    PointPtr next_target;
    const auto snap = [&](const Point* exclude) { return next_target.get() == exclude ? PointPtr() : next_target; };
    DragSnapshot s = _capture_drag_snapshot(md.m, scene_key("surface_contour", {qint64(0)}), 2);
    const EditOperationState before = _capture_edit_operation_state(md.m, s);
    next_target = e;
    EXPECT_TRUE(apply_drag_step(md.m, s, {2, {13, 12}, {3, 2}, snap}));
    EXPECT_EQ(md.boundaries[0][2], e);
    next_target = nullptr; // between points: it stays where it was put
    EXPECT_FALSE(apply_drag_step(md.m, s, {2, {11, 11}, {1, 1}, snap}));
    EXPECT_EQ(md.boundaries[0][2], e);
    next_target = d; // a neighbour's point: refused
    EXPECT_FALSE(apply_drag_step(md.m, s, {2, {0, 10}, {-10, 0}, snap}));
    next_target = b;
    EXPECT_FALSE(apply_drag_step(md.m, s, {2, {10, 0}, {0, -10}, snap}));
    EXPECT_EQ(md.boundaries[0][2], e);
    EXPECT_EQ(e->east, 13.0); // no point moved
    const EditOperationState after = _capture_edit_operation_state(md.m, s);
    ASSERT_FALSE(_edit_operation_states_equal(before, after));
    apply_edit_operation_state(md.m, before);
    EXPECT_EQ(md.boundaries[0], (std::vector<PointPtr>{a, b, c, d}));
}

TEST(GripDragSteps, AreaContourUndoGivesTheSurveyPointsBack)
{
    Model md;
    PointPtr a = md.add("1", 0, 0), b = md.add("2", 10, 0), c = md.add("3", 10, 10);
    AreaSymbolRecord rec;
    rec.contour = {a, b, c};
    rec.circles = {{1, 1, 1}};
    md.forest.assign({rec});
    const SceneObjectKey key = scene_key("forest", {qint64(0), QStringLiteral("contour")});
    // A press and release leaves the survey points in place.
    EXPECT_FALSE(md.drag(key, 1, {10, 0}, {}));
    EXPECT_EQ(md.forest[0].contour[1], b);
    auto cmd = md.drag(key, 1, {10, 0}, {{12, 1}, {13, 2}});
    ASSERT_TRUE(cmd);
    const AreaSymbolRecord& live = md.forest[0];
    EXPECT_NE(live.contour[0], a); // detached, at the same place
    EXPECT_EQ(live.contour[0]->east, 0.0);
    EXPECT_EQ(live.contour[1]->east, 13.0);
    EXPECT_EQ(b->east, 10.0); // the survey point never moves
    EXPECT_TRUE(live.circles.empty()); // the pattern is generated again from the new contour
    const PointPtr moved = live.contour[1];
    cmd->undo();
    EXPECT_EQ(md.forest[0].contour, (std::vector<PointPtr>{a, b, c}));
    EXPECT_EQ(md.forest[0].circles.size(), 1u);
    cmd->execute();
    EXPECT_EQ(md.forest[0].contour[1], moved);
    EXPECT_EQ(moved->east, 13.0);
    // A second drag of the now detached vertex, undone, puts that vertex back in place.
    auto second = md.drag(key, 1, {13, 2}, {{20, 20}});
    ASSERT_TRUE(second);
    EXPECT_EQ(moved->east, 20.0);
    second->undo();
    EXPECT_EQ(moved->east, 13.0);
    cmd->undo();
    EXPECT_EQ(md.forest[0].contour[1], b);
}

TEST(GripDragSteps, StructuralLineVertexGoesBackInPlaceAndStaysShared)
{
    Model md;
    PointPtr a = md.add("1", 0, 0), b = md.add("2", 10, 0), c = md.add("3", 10, 10);
    StructuralLine line;
    line.base = {a, b, c};
    line.generated = {make_point("SL_1_0_1", 0, 5, 10), make_point("SL_1_1_1", 5, 10, 10)};
    for (const PointPtr& g : line.generated)
        md.points.push_back(g);
    md.lines.assign({StructuralLineEntry(line)});
    auto cmd = md.drag(scene_key("struct_line", {qint64(0)}), 1, {10, 0}, {{14, 2}, {16, 0}});
    ASSERT_TRUE(cmd);
    EXPECT_EQ(b->east, 16.0); // the survey point itself moved
    // The generated points lie again at their fractions of the moved segments.
    EXPECT_NEAR(line.generated[0]->east, 8.0, 1e-12);
    EXPECT_NEAR(line.generated[1]->east, 13.0, 1e-12);
    EXPECT_NEAR(line.generated[1]->north, 5.0, 1e-12);
    cmd->undo();
    const auto& undone = std::get<StructuralLine>(md.lines[0]);
    EXPECT_EQ(undone.base[1], b);
    EXPECT_EQ(b->east, 10.0);
    EXPECT_EQ(b->north, 0.0);
    EXPECT_NEAR(line.generated[0]->east, 5.0, 1e-12);
    cmd->execute();
    EXPECT_EQ(b->east, 16.0);
    EXPECT_NEAR(line.generated[1]->east, 13.0, 1e-12);
}

// Found by the undo-history run (survey 12644): a click without a move on a grip of a
// rotated structural line, whose generated points lay a rounding step off their
// segments, put them back onto the segments and recorded that as a drag. A segment
// whose ends stay keeps its generated points exactly.
TEST(GripDragSteps, StructuralLineGeneratedPointsOfSegmentsLeftInPlaceStay)
{
    Model md;
    PointPtr a = md.add("1", 412067.1, 6172028.7), b = md.add("2", 412067.9, 6172024.7), c = md.add("3", 412072.5, 6172001.2);
    StructuralLine line;
    line.base = {a, b, c};
    // Each a rounding step off its segment, as a rotation leaves them.
    const double off = 1.5e-9;
    line.generated = {make_point("SL_1_0_1", (a->north + b->north) / 2, (a->east + b->east) / 2 + off, 10),
                      make_point("SL_1_1_1", (b->north + c->north) / 2, (b->east + c->east) / 2 + off, 10)};
    for (const PointPtr& g : line.generated)
        md.points.push_back(g);
    md.lines.assign({StructuralLineEntry(line)});
    const QPointF g0(line.generated[0]->east, line.generated[0]->north);
    const QPointF g1(line.generated[1]->east, line.generated[1]->north);
    const SceneObjectKey key = scene_key("struct_line", {qint64(0)});
    EXPECT_FALSE(md.drag(key, 0, {a->east, a->north}, {})) << "a press and release records nothing";
    EXPECT_EQ(line.generated[0]->east, g0.x());
    EXPECT_EQ(line.generated[1]->east, g1.x());
    // A drag of the first vertex moves the first segment's point only.
    ASSERT_TRUE(md.drag(key, 0, {a->east, a->north}, {{a->east - 2.0, a->north}}));
    EXPECT_NE(line.generated[0]->east, g0.x());
    EXPECT_EQ(line.generated[1]->east, g1.x());
    EXPECT_EQ(line.generated[1]->north, g1.y());
}

TEST(GripDragSteps, SignsLabelsAndReliefPartsAlternateBetweenTheirStates)
{
    Model md;
    PointPtr p = md.add("7", 3, 4);
    md.walls.assign({LineSignRecord{"w", "", {{"7", 3, 4}, {"8", 9, 9}}}});
    md.geodetic.assign({PointSignPlacement{"g", "B", "7", 3, 4, 0, 30.0, 1.0}});
    ReliefSymbolRecord slope;
    slope.upper = {std::make_shared<Point>("", 2, 0, 0), std::make_shared<Point>("", 2, 8, 0)};
    slope.lower = {std::make_shared<Point>("", 0, 0, 0), std::make_shared<Point>("", 0, 8, 0)};
    _recompute_symbol_strokes_after_contour_edit("slope_symbol", slope, 1.0);
    md.slopes.assign({slope});
    struct Case {
        SceneObjectKey key;
        int grip;
        std::function<QString()> state;
    };
    const auto xy = [](double e, double n) { return QString::number(e) + "," + QString::number(n); };
    const std::vector<Case> cases{
        {scene_key("lines_walls", {qint64(0)}), 0,
         [&] { const auto& v = md.walls[0].vertices[0]; return v.point_name + xy(v.east, v.north); }},
        {scene_key("geodetic", {qint64(0), QStringLiteral("block")}), 0,
         [&] { return xy(md.geodetic[0].east, md.geodetic[0].north) + QString::number(*md.geodetic[0].rotation_deg); }},
        {scene_key("point_label", {QStringLiteral("7"), QStringLiteral("name")}), 0,
         [&] { const QPointF o = md.offsets.value("7"); return xy(o.x(), o.y()); }},
        {scene_key("point", {QStringLiteral("7")}), 0, [&] { return xy(p->east, p->north); }},
        {scene_key("slope_symbol", {qint64(0), QStringLiteral("upper")}), 1,
         [&] { const auto& r = md.slopes[0]; return xy(r.upper[1]->east, r.upper[1]->north) + xy(r.strokes.size(), r.strokes.back().e1); }},
        {scene_key("slope_symbol", {qint64(0), QStringLiteral("stroke"), qint64(1)}), 1,
         [&] { const auto& s = md.slopes[0].strokes[1]; return xy(s.e2, s.n2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(scene_key_debug_text(c.key).toStdString());
        const QString before = c.state();
        auto cmd = md.drag(c.key, c.grip, {3, 4}, {{5, 7}, {12, 3}});
        ASSERT_TRUE(cmd);
        const QString after = c.state();
        EXPECT_NE(before, after);
        cmd->undo();
        EXPECT_EQ(c.state(), before);
        cmd->execute();
        EXPECT_EQ(c.state(), after);
        cmd->undo();
        EXPECT_EQ(c.state(), before);
    }
    // A wall vertex moved off its point keeps the name; a label moves by the offset of the press.
    md.drag(scene_key("lines_walls", {qint64(0)}), 0, {3, 4}, {{6, 6}});
    EXPECT_EQ(md.walls[0].vertices[0].point_name, QStringLiteral("7"));
    EXPECT_EQ(md.walls[0].vertices[0].east, 6.0);
    md.drag(scene_key("point_label", {QStringLiteral("7")}), 0, {3, 4}, {{4, 6}});
    EXPECT_EQ(md.offsets.value("7"), QPointF(1, 2));
    // The upper edge of 10 m after the drag carries 6 hachures.
    md.drag(scene_key("slope_symbol", {qint64(0), QStringLiteral("upper")}), 1, {8, 2}, {{10, 2}});
    EXPECT_EQ(md.slopes[0].strokes.size(), 6u);
}

TEST(GripDragSteps, OneFillElementDragsOnAStoredCopyOfTheGeneratedList)
{
    Model md;
    PointPtr a = md.add("1", 0, 0), b = md.add("2", 12, 0), c = md.add("3", 12, 12), d = md.add("4", 0, 12);
    AreaSymbolRecord rec;
    rec.contour = {a, b, c, d};
    md.forest.assign({rec});
    // The generated entry of the key's index: four trees of a 6 m grid.
    AreaFillEntry entry;
    entry.fill.trees = {{0, 0}, {0, 6}, {6, 3}, {6, 9}};
    entry.fill.tree_radius = 0.4;
    md.m.area_fill_entry = [&](const QString& kind, qint64 i) -> std::optional<AreaFillEntry> {
        return kind == QLatin1String("forest") && i == 0 ? std::optional<AreaFillEntry>(entry) : std::nullopt;
    };
    const SceneObjectKey key = scene_key("forest", {qint64(0), QStringLiteral("tree"), qint64(2)});
    // A press and release changes nothing and records nothing.
    EXPECT_FALSE(md.drag(key, 0, {6, 3}, {}));
    EXPECT_FALSE(md.forest[0].stored.trees);
    auto cmd = md.drag(key, 3, {6, 3}, {{7, 4}, {8, 5}});
    ASSERT_TRUE(cmd);
    ASSERT_TRUE(md.forest[0].stored.trees);
    EXPECT_EQ(*md.forest[0].stored.trees, (std::vector<QPointF>{{0, 0}, {0, 6}, {8, 5}, {6, 9}}));
    EXPECT_EQ(md.forest[0].stored.tree_radius, std::optional<double>(0.4));
    EXPECT_EQ(md.forest[0].contour[0], a); // the outline stays on its survey points
    cmd->undo();
    EXPECT_FALSE(md.forest[0].stored.trees);
    cmd->execute();
    EXPECT_EQ(md.forest[0].stored.trees->at(2), QPointF(8, 5));
    // An element past the end of the list does not drag.
    EXPECT_TRUE(_capture_drag_snapshot(md.m, scene_key("forest", {qint64(0), QStringLiteral("tree"), qint64(4)}), 0)
                    .empty());
}

// Found by the undo-history run (survey 8621): a contour vertex dragged away and back to
// where it was pressed took the end of the joined piece beside it, one rounding step off,
// along onto its own position; the states compared equal by QPointF's relative tolerance,
// no entry was recorded and the change stayed outside the history.
TEST(GripDragSteps, AJunctionEndMovedByOneRoundingStepIsRecorded)
{
    Model md;
    const QPointF v(412088.679, 6172048.515293939);
    const QPointF beside(v.x(), std::nextafter(v.y(), 7e6));
    ElevationContour level;
    level.elevation = 101.5;
    level.polylines = {{{412080.0, 6172040.0}, v, {412095.0, 6172041.0}}, {beside, {412090.0, 6172060.0}}};
    md.contours.assign({level});
    auto cmd = md.drag(scene_key("contour", {qint64(0), qint64(0)}), 1, v, {v + QPointF(1.5, 1.0), v});
    ASSERT_TRUE(cmd);
    EXPECT_EQ(md.contours[0].polylines[1][0].y(), v.y());
    cmd->undo();
    EXPECT_EQ(md.contours[0].polylines[1][0].y(), beside.y());
    EXPECT_EQ(md.contours[0].polylines[0][1].y(), v.y());
}
