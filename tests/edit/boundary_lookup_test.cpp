// Scene keys to boundary specs over model records, including records as a damaged
// project file may leave them (wrong types, non-finite numbers, indices outside lists).
#include "edit/boundary_lookup.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace edit_trim;

namespace {

// Coordinates are stored as pairs in the order east, north.
DataValue xy(double e, double n) { return DataValue::pair(e, n); }
DataValue pts(std::initializer_list<std::pair<double, double>> list)
{
    DataList out;
    for (const auto& p : list)
        out.push_back(xy(p.first, p.second));
    return DataValue(std::move(out));
}

// Owns the record lists a test fills. view() hands out pointers into them, so the Model must
// outlive the EditModel made from it.
struct Model {
    ModelList<DrawElementPtr> draw;
    ModelList<ElevationContour> contours;
    ModelList<StructuralLineEntry> structural;
    ModelList<LineSignRecord> fences;
    ModelList<AreaSymbolRecord> forest, talus;
    ModelList<ReliefSymbolRecord> cliffs;
    EditModel view() const
    {
        EditModel m;
        m.has_main_window = true;
        m.draw_elements = &draw;
        m.elevation_contours = &contours;
        m.structural_lines = &structural;
        // The names stored with the lists are the same strings that scene keys use as their kind,
        // which is how a key finds its list.
        m.line_signs = {{QStringLiteral("lines_fences"), &fences}};
        m.areas = {{QStringLiteral("forest"), &forest}, {QStringLiteral("talus"), &talus}};
        m.reliefs = {{QStringLiteral("cliff_symbol"), &cliffs}};
        return m;
    }
    // Returns the uid of the new element. Drawing keys identify an element by this number, not by
    // its position in the list.
    qint64 add(const QString& type, DataMap data)
    {
        draw.push_back(std::make_shared<DrawElement>(type, std::move(data)));
        return static_cast<qint64>(draw.back()->uid);
    }
};

std::vector<PointPtr> points_of(std::initializer_list<std::pair<double, double>> list)
{
    std::vector<PointPtr> out;
    // The pairs are written east, north, but make_point takes north first, hence the swapped
    // members.
    for (const auto& p : list)
        out.push_back(make_point(QString(), p.second, p.first, 0));
    return out;
}

// Covers lines, polylines, arcs, circles and hatch lines. The lookup returns an optional: unusable
// geometry or an unknown identity gives an empty result, not an exception or a half-filled spec.
TEST(BoundaryLookup, DrawingElementsFromTheirStoredGeometry)
{
    Model m;
    const double nan = std::nan("");
    const qint64 line = m.add("line", {{"p1", xy(1, 2)}, {"p2", xy(3, 4)}});
    const qint64 bad_text = m.add("line", {{"p1", DataValue(DataList{DataValue("abc"), DataValue(0)})}, {"p2", xy(3, 4)}});
    const qint64 bad_nan = m.add("line", {{"p1", xy(nan, 0)}, {"p2", xy(3, 4)}});
    // Five points with the last equal to the first. The repeated point is dropped and the result
    // is a closed outline of four.
    const qint64 rect = m.add("polyline", {{"points", pts({{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}})}});
    // Also ends where it starts, but dropping the last point would leave only two, so it stays an
    // open polyline of three.
    const qint64 tri = m.add("polyline", {{"points", pts({{0, 0}, {4, 0}, {0, 0}})}});
    // Both flags are set, and is_regular_polyline wins: the result is open, while the next element
    // with is_polygon alone is closed.
    const qint64 regular = m.add("polyline", {{"points", pts({{0, 0}, {4, 0}, {4, 3}})},
                                              {"is_polygon", DataValue(true)},
                                              {"is_regular_polyline", DataValue(true)}});
    const qint64 polygon = m.add("polyline", {{"points", pts({{0, 0}, {4, 0}, {4, 3}})}, {"is_polygon", DataValue(true)}});
    // The upper-case type name is found as well, so the type comparison ignores case.
    const qint64 cw = m.add("ARC", {{"center", xy(0, 0)}, {"radius", DataValue(10.0)},
                                    {"start_angle", DataValue(90.0)}, {"end_angle", DataValue(0.0)}});
    const qint64 circle = m.add("circle", {{"center", xy(5, 5)}, {"radius", DataValue(2.5)}});
    const qint64 zero = m.add("circle", {{"center", xy(5, 5)}, {"radius", DataValue(0.0)}});
    // Two hatch lines: the first has two points and is usable, the second has only one.
    const qint64 hatched = m.add("polyline", {{"points", pts({{0, 0}, {9, 0}, {9, 9}})},
                                              {"hatching", DataValue(DataList{pts({{1, 1}, {2, 2}}), pts({{3, 3}})})}});
    const EditModel v = m.view();
    const auto spec = [&](std::vector<SceneObjectKey::Item> items) {
        return _world_boundary_spec_from_scene_key(v, scene_key("draw", std::move(items)));
    };

    EXPECT_EQ(spec({line}), BoundarySpec::segment({1, 2}, {3, 4}));
    EXPECT_EQ(spec({line, QStringLiteral("text")}), BoundarySpec::segment({1, 2}, {3, 4})) << "any part of a line";
    EXPECT_FALSE(spec({bad_text})) << "a text coordinate";
    EXPECT_FALSE(spec({bad_nan})) << "a NaN coordinate";
    EXPECT_EQ(spec({rect}), BoundarySpec::polyline({{0, 0}, {4, 0}, {4, 3}, {0, 3}}, true));
    EXPECT_EQ(spec({tri}), BoundarySpec::polyline({{0, 0}, {4, 0}, {0, 0}}, false)) << "3 points are never stripped";
    EXPECT_EQ(spec({regular})->closed, false);
    EXPECT_EQ(spec({polygon})->closed, true);
    EXPECT_EQ(spec({cw}), BoundarySpec::arc(0, 0, 10, 90, 0)) << "stored angles keep their clockwise direction";
    EXPECT_EQ(spec({circle}), BoundarySpec::circle(5, 5, 2.5));
    EXPECT_FALSE(spec({zero}));
    // The key holds the element's uid, the part name and the index of the hatch line. The result
    // is that hatch line, not the outline it belongs to.
    EXPECT_EQ(spec({hatched, QStringLiteral("hatch"), qint64(0)}), BoundarySpec::segment({1, 1}, {2, 2}));
    // -1 lies before the list, 1 is the hatch line with a single point, and 2 lies past the end.
    for (const qint64 j : {qint64(-1), qint64(1), qint64(2)})
        EXPECT_FALSE(spec({hatched, QStringLiteral("hatch"), j})) << "hatch " << j;
    EXPECT_FALSE(spec({qint64(999999)})) << "an identity that no element has";
    EXPECT_FALSE(spec({QStringLiteral("7")})) << "an identity that is not a number";
}

// The radius is text, so the stored centre and angles cannot be used alone. The three points (10,
// 0), (0, 10) and (-10, 0) lie on a circle of radius 10 around the origin and run from 0 through
// 90 to 180 degrees. The results are computed, hence the tolerance.
TEST(BoundaryLookup, ArcReadFromItsThreePointsWhenTheStoredValuesAreUnusable)
{
    Model m;
    const qint64 arc = m.add("arc", {{"points", pts({{10, 0}, {0, 10}, {-10, 0}})},
                                     {"center", xy(0, 0)},
                                     {"radius", DataValue("ten")},
                                     {"start_angle", DataValue(0.0)},
                                     {"end_angle", DataValue(180.0)}});
    const std::optional<BoundarySpec> s = _world_boundary_spec_from_scene_key(m.view(), scene_key("draw", {arc}));
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->r, 10, 1e-9);
    EXPECT_NEAR(s->start_deg, 0, 1e-9);
    EXPECT_NEAR(s->end_deg, 180, 1e-9);
}

// The part name in the key selects which line of the annotation is meant: the leader runs from the
// point to the text position, the underline between its own two stored ends. A part that is not a
// line, such as the north text, gives nothing.
TEST(BoundaryLookup, AnnotationParts)
{
    Model m;
    const qint64 leader = m.add("coord_leader", {{"point", xy(100, 200)},
                                                 {"text_position", xy(110, 205)},
                                                 {"underline_start_pos", xy(110, 205)},
                                                 {"underline_end_pos", xy(125, 205)}});
    const qint64 bare = m.add("coord_leader", {{"text_position", xy(110, 205)}});
    const EditModel v = m.view();
    EXPECT_EQ(_world_boundary_spec_from_scene_key(v, scene_key("draw", {leader, QStringLiteral("leader")})),
              BoundarySpec::segment({100, 200}, {110, 205}));
    EXPECT_EQ(_world_boundary_spec_from_scene_key(v, scene_key("draw", {leader, QStringLiteral("underline")})),
              BoundarySpec::segment({110, 205}, {125, 205}));
    EXPECT_FALSE(_world_boundary_spec_from_scene_key(v, scene_key("draw", {bare, QStringLiteral("leader")})))
        << "a leader without its point";
    EXPECT_FALSE(_world_boundary_spec_from_scene_key(v, scene_key("draw", {leader, QStringLiteral("north_text")})));
}

// Survey records are found by their position in a list, and how that position is counted depends
// on the kind of record.
TEST(BoundaryLookup, SurveyRecords)
{
    Model m;
    ElevationContour level;
    // The first polyline repeats its first vertex at the end; the second has a single vertex and
    // cannot form a boundary.
    level.polylines = {{{0, 0}, {5, 0}, {5, 5}, {0, 0}}, {{0, 0}}};
    m.contours.push_back(level);
    m.structural.push_back(StructuralLine{points_of({{1, 1}, {2, 2}, {3, 1}}), {}});
    m.structural.push_back(CliffStructuralLine{});
    // Each vertex is a name followed by east and north, so the expected path runs from (7, 8) to
    // (9, 10).
    m.fences.push_back(LineSignRecord{{}, {}, {{"a", 7, 8}, {"b", 9, 10}}});
    m.forest.push_back(AreaSymbolRecord{points_of({{0, 0}, {1, 0}}), {}, {}, {}}); // not in the cache
    m.forest.push_back(AreaSymbolRecord{points_of({{0, 0}, {6, 0}, {6, 6}}), {}, {}, {}});
    // The same two-point outline as the skipped forest record, to show that talus treats it
    // differently.
    m.talus.push_back(AreaSymbolRecord{points_of({{0, 0}, {1, 0}}), {}, {}, {}});
    ReliefSymbolRecord cliff;
    cliff.upper = points_of({{0, 0}, {10, 0}});
    cliff.lower = points_of({{0, -2}, {10, -2}});
    // A stroke is stored as the east and north of one end followed by those of the other.
    cliff.strokes = {{1, 0, 1, -2}};
    m.cliffs.push_back(cliff);
    const EditModel v = m.view();
    const auto spec = [&](const char* kind, std::vector<SceneObjectKey::Item> items) {
        return _world_boundary_spec_from_scene_key(v, scene_key(kind, std::move(items)));
    };

    EXPECT_EQ(spec("contour", {qint64(0), qint64(0)}),
              BoundarySpec::polyline({{0, 0}, {5, 0}, {5, 5}, {0, 0}}, false))
        << "a closed contour is an open polyline repeating its first vertex";
    EXPECT_FALSE(spec("contour", {qint64(0), qint64(1)})) << "one vertex";
    // Only one contour level exists, so index 1 lies past the end, and the next check lies before
    // the beginning.
    EXPECT_FALSE(spec("contour", {qint64(1), qint64(0)}));
    EXPECT_FALSE(spec("contour", {qint64(-1), qint64(0)}));
    EXPECT_EQ(spec("struct_line", {qint64(0)}), BoundarySpec::polyline({{1, 1}, {2, 2}, {3, 1}}, false));
    EXPECT_FALSE(spec("struct_line", {qint64(1)})) << "a cliff line has no base";
    EXPECT_EQ(spec("lines_fences", {qint64(0)}), BoundarySpec::polyline({{7, 8}, {9, 10}}, false));
    EXPECT_EQ(spec("forest", {qint64(0), QStringLiteral("contour")}),
              BoundarySpec::polyline({{0, 0}, {6, 0}, {6, 6}}, true))
        << "the cache index skips records of fewer than 3 contour points";
    // The forest list has two records, but only one has enough points to be counted, so index 1
    // finds nothing.
    EXPECT_FALSE(spec("forest", {qint64(1), QStringLiteral("contour")}));
    EXPECT_EQ(spec("talus", {qint64(0), QStringLiteral("contour")}), BoundarySpec::polyline({{0, 0}, {1, 0}}, true))
        << "talus keys index the list itself";
    EXPECT_FALSE(spec("forest", {qint64(0), QStringLiteral("fill")}));
    EXPECT_EQ(spec("cliff_symbol", {qint64(0), QStringLiteral("lower")}),
              BoundarySpec::polyline({{0, -2}, {10, -2}}, false));
    EXPECT_EQ(spec("cliff_symbol", {qint64(0), QStringLiteral("stroke"), qint64(0)}),
              BoundarySpec::segment({1, 0}, {1, -2}));
    EXPECT_FALSE(spec("cliff_symbol", {qint64(0), QStringLiteral("stroke"), qint64(-1)}));
    // These kinds have no lookup in the records, so their keys give nothing even with index 0.
    for (const char* kind : {"point", "surface_contour", "dimension", "geodetic", "point_label"})
        EXPECT_FALSE(spec(kind, {qint64(0)})) << kind;

    // A copy that differs only in the window flag. The key is one that resolved above, so the flag
    // alone causes the empty result.
    EditModel no_window = v;
    no_window.has_main_window = false;
    EXPECT_FALSE(_world_boundary_spec_from_scene_key(no_window, scene_key("contour", {qint64(0), qint64(0)})));
}

// The object's key is tried against the stored records first; its screen shape is not needed when
// that succeeds.
TEST(BoundaryLookup, StoredGeometryWinsOverTheScreenForm)
{
    Model m;
    const qint64 line = m.add("line", {{"p1", xy(500000, 6000000)}, {"p2", xy(500100, 6000050)}});
    SceneState state;
    state.valid = true;
    state.min_east = 499000;
    state.min_north = 5999000;
    state.scale = 1e-4; // zoomed so far out that the line is one pixel
    state.height = 800;
    SceneObject obj;
    obj.key = scene_key("draw", {line});
    obj.shape = QStringLiteral("line");
    // Both screen ends coincide, so the exact end points expected below can only come from the
    // stored element.
    obj.p1 = obj.p2 = state.to_screen_coords(500000, 6000000);
    const EditModel v = m.view();
    EXPECT_EQ(boundary_from_scene_object(v, &state, obj), BoundarySpec::segment({500000, 6000000}, {500100, 6000050}));

    // Without a valid view nothing is built, not even for a key that resolves.
    SceneState invalid = state;
    invalid.valid = false;
    EXPECT_FALSE(boundary_from_scene_object(v, &invalid, obj));
    // A null view is accepted and treated like an invalid one.
    EXPECT_FALSE(boundary_from_scene_object(v, nullptr, obj));
}

// Objects that no record answers for are built from their screen shape, by converting pixels back
// to world coordinates.
TEST(BoundaryLookup, ScreenFormsConvertBackToWorldMetres)
{
    SceneState state;
    state.valid = true;
    state.min_east = 1000;
    state.min_north = 2000;
    state.scale = 4;
    state.height = 600;
    // The offsets are not zero, so a conversion back that forgot them would miss the expected
    // coordinates.
    state.offset_x = 12;
    state.offset_y = -7;
    const auto screen = [&](double e, double n) { return state.to_screen_coords(e, n); };
    SceneObject poly;
    poly.key = scene_key("surface_contour", {qint64(0)});
    poly.shape = QStringLiteral("polyline");
    poly.points = {screen(1000, 2000), screen(1010, 2000), screen(1010, 2010), screen(1000, 2010), screen(1000, 2000)};
    // The empty model cannot resolve the key, which forces the use of the screen shape.
    const std::optional<BoundarySpec> p = boundary_from_scene_object(EditModel{}, &state, poly);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->closed) << "a repeated closing point closes the path";
    // Five screen points went in; the repeated last one is dropped once the path counts as closed.
    ASSERT_EQ(p->points.size(), 4u);
    EXPECT_NEAR(p->points[2].x(), 1010, 1e-9);
    EXPECT_NEAR(p->points[2].y(), 2010, 1e-9);

    SceneObject circle;
    circle.shape = QStringLiteral("circle");
    circle.center = screen(1005, 2005);
    circle.radius_px = 10;
    const std::optional<BoundarySpec> c = boundary_from_scene_object(EditModel{}, &state, circle);
    ASSERT_TRUE(c);
    // A radius needs only the scale: 10 pixels at 4 pixels per metre are 2.5 metres.
    EXPECT_NEAR(c->r, 2.5, 1e-12);
    EXPECT_NEAR(c->cx, 1005, 1e-9);
    circle.radius_px = 0;
    // A circle without extent gives no boundary, as with the stored circle of radius zero.
    EXPECT_FALSE(boundary_from_scene_object(EditModel{}, &state, circle));

    SceneObject text;
    text.shape = QStringLiteral("text");
    // A text shape has no edge that could serve as a boundary.
    EXPECT_FALSE(boundary_from_scene_object(EditModel{}, &state, text));
    EXPECT_FALSE(screen_to_world_static({1, 1}, nullptr));
}

} // namespace
