// What one Move key displaces, by kind and part, checked field by field against positions
// worked out by hand: the parts of the survey marks, several keys of one thing acting
// once, stale keys that change nothing while the rest moves, and an undo that gives back
// the saved project byte for byte.
#include "transform/move_scene_objects_gui.h"
#include "surface/main_window_surface_host.h"
#include "transform/move_test_sites.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// x is added to east and y to north. The components differ in size and sign, so a swapped axis or
// a flipped sign gives a wrong result in every check.
const QPointF D(3.0, -2.0); // the displacement of every case

// The pair fields of the survey-mark elements, each at its own place.
const std::map<std::string, QPointF> MARK_FIELDS = {
    {"point", {1, 1}},
    {"leader_end_pos", {2, 1}},
    {"underline_start_pos", {3, 1}},
    {"underline_end_pos", {4, 1}},
    {"north_text_pos", {5, 1}},
    {"east_text_pos", {6, 1}},
    {"position", {7, 1}},
    {"text_world_position", {8, 1}},
    {"line_start_world_pos", {9, 1}},
    {"line_end_world_pos", {10, 1}},
    {"top_text_world_pos", {11, 1}},
    {"bottom_text_world_pos", {12, 1}},
};

// One row of the table. The moved list also sets the expected outcome: when it is empty, the
// command has to return false, count nothing and leave each field in place.
struct PartCase {
    const char* type;
    const char* part; // empty: the whole element
    std::vector<std::string> moved;
};

// Gives nullopt both for a missing field and for a value that is not a pair, so comparing the
// result with a QPointF fails the expectation instead of reading through a null pointer.
std::optional<QPointF> pair_of(const DrawElement& e, const std::string& f)
{
    const DataValue* v = e.data.find(QString::fromStdString(f));
    if (!v || !v->is_pair())
        return std::nullopt;
    return QPointF(v->first().to_double(), v->second().to_double());
}

class MoveDrawPart : public ::testing::TestWithParam<PartCase> {};

// Builds an element of the row's type, moves one part of it and then compares all twelve pair
// fields, so a shift that spills into a neighbouring field is caught as well as one that is
// missed.
TEST_P(MoveDrawPart, ShiftsExactlyTheFieldsOfThePart)
{
    const PartCase c = GetParam();
    Site s;
    s.mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0)});
    DataMap data;
    // The element gets every field whatever its type. The places differ in x only, from 1 to 12,
    // and a shift takes y from 1 to -1, so no shifted field can land on another field's starting
    // place.
    for (const auto& [f, p] : MARK_FIELDS)
        data.set(QString::fromStdString(f), DataValue::pair(p.x(), p.y()));
    // A plain number among the pairs; the move has to leave it alone.
    data.set(QStringLiteral("radius"), DataValue(2.5));
    auto e = std::make_shared<DrawElement>(QString::fromLatin1(c.type), std::move(data));
    // The project and the test hold the same element, so the checks below read through e and rely
    // on the command changing that element in place.
    s.mw.project().draw_elements.push_back(e);
    // The uid comes first and the part name second. A key with the uid alone stands for the whole
    // element, so an empty part must not be added as an item.
    std::vector<SceneObjectKey::Item> items{qint64(e->uid)};
    if (*c.part)
        items.push_back(QString::fromLatin1(c.part));
    auto cmd = std::make_unique<MoveSceneObjectsCommand>(&surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("draw", items)}, D);
    MoveSceneObjectsCommand* raw = cmd.get();
    // Taken once the element is in the project, so the undo is compared with a state that already
    // contains it.
    const QByteArray before = document_of(s.mw);
    EXPECT_EQ(s.mw.execute_command(std::move(cmd)), !c.moved.empty());
    // The count is of objects, not fields: the row that shifts all twelve fields still expects 1.
    EXPECT_EQ(raw->moved_count(), c.moved.empty() ? 0 : 1);
    for (const auto& [f, p] : MARK_FIELDS) {
        const bool moves = std::find(c.moved.begin(), c.moved.end(), f) != c.moved.end();
        // For example, position at (7, 1) must read (10, -1) when its part moves and (7, 1) when
        // it does not.
        EXPECT_EQ(pair_of(*e, f), moves ? p + D : p) << f;
    }
    EXPECT_EQ(e->data.find(QStringLiteral("radius"))->to_double(), 2.5);
    // Only a move that succeeded is undone; a refused one has changed nothing that could be taken
    // back.
    if (!c.moved.empty()) {
        s.mw.undo_last_action();
        EXPECT_EQ(document_of(s.mw), before);
    }
}

// Moving the underline also takes leader_end_pos, so (2, 1), (3, 1) and (4, 1) become (5, -1), (6,
// -1) and (7, -1) while point stays at (1, 1). Triangle and circle both stand for position,
// depending on the type. A part the type does not have, such as the triangle of a coord_leader, is
// refused. The last row, with no part, expects every pair field to shift, including those its type
// has no part for.
INSTANTIATE_TEST_SUITE_P(
    Table, MoveDrawPart,
    ::testing::Values(
        PartCase{"coord_leader", "leader", {"point", "leader_end_pos"}},
        PartCase{"coord_leader", "underline", {"underline_start_pos", "underline_end_pos", "leader_end_pos"}},
        PartCase{"coord_leader", "north_text", {"north_text_pos"}},
        PartCase{"coord_leader", "east_text", {"east_text_pos"}},
        PartCase{"coord_leader", "triangle", {}},
        PartCase{"floor_height_mark", "triangle", {"position"}},
        PartCase{"floor_height_mark", "text", {"text_world_position"}},
        PartCase{"slope_height_mark", "text", {"text_world_position"}},
        PartCase{"slope_height_mark", "circle", {"position"}},
        PartCase{"water_edge_mark", "circle", {"position"}},
        PartCase{"water_edge_mark", "line", {"line_start_world_pos", "line_end_world_pos"}},
        PartCase{"water_edge_mark", "top_text", {"top_text_world_pos"}},
        PartCase{"water_edge_mark", "bottom_text", {"bottom_text_world_pos"}},
        PartCase{"water_edge_mark", "leader", {}},
        PartCase{"floor_height_mark", "", {"point", "leader_end_pos", "underline_start_pos", "underline_end_pos",
                                          "north_text_pos", "east_text_pos", "position", "text_world_position",
                                          "line_start_world_pos", "line_end_world_pos", "top_text_world_pos",
                                          "bottom_text_world_pos"}}));

// A height mark's text without a place of its own gets one: the mark's position shifted.
TEST(MoveDispatch, MarkTextWithoutItsOwnPlaceStartsFromThePosition)
{
    Site s;
    s.mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0)});
    // Only position is set, so the text key finds no text_world_position to shift.
    auto e = std::make_shared<DrawElement>(QStringLiteral("slope_height_mark"),
                                           DataMap{{QStringLiteral("position"), DataValue::pair(4.0, 5.0)}});
    s.mw.project().draw_elements.push_back(e);
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<MoveSceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("draw", {qint64(e->uid), QStringLiteral("text")})}, D)));
    // (4, 5) plus D. The position itself stays where it was, since only the text was named.
    EXPECT_EQ(pair_of(*e, "text_world_position"), QPointF(7.0, 3.0));
    EXPECT_EQ(pair_of(*e, "position"), QPointF(4.0, 5.0));
    s.mw.undo_last_action();
    // The undo has to remove the new field altogether; writing some earlier value into it would
    // not be enough.
    EXPECT_FALSE(e->data.find(QStringLiteral("text_world_position")));
}

// Keys of one thing act once; keys that name nothing change nothing and are not
// counted, while the others still move.
TEST(MoveDispatch, RepeatedAndStaleKeysActOnceOrNotAtAll)
{
    Site s;
    PointPtr p = make_point("P", 1, 1, 0);
    s.mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0), p});
    s.mw.project().geodetic_symbols.push_back(PointSignPlacement{QString(), QString(), QString(), 10.0, 20.0, 0.0, 30.0, 1.0});
    s.mw.project().lines_fences_symbols.push_back(LineSignRecord{QString(), QString(), {{QString(), 0, 0}, {QString(), 4, 1}}});
    ReliefSymbolRecord slope;
    // The slope's upper edge holds P itself, so the check that P keeps its east also shows that
    // neither the label keys nor the slope keys move the survey point.
    slope.upper = {p};
    slope.strokes = {{0, 0, 1, 1}, {2, 2, 3, 3}};
    s.mw.project().slope_symbols.push_back(slope);
    const DrawElementPtr line = s.line(QPointF(0, 0), QPointF(5, 0));
    const qint64 uid = qint64(line->uid);
    const QByteArray before = document_of(s.mw);
    // Ten keys name existing objects and five are stale. The three label keys, the two sign keys
    // and the two line keys each come down to one move; if the line's repeat counted, p1 would end
    // at (6, -4) instead of (3, -2). The fill key adds nothing to the count, and stroke 0 stays in
    // place.
    const std::vector<SceneObjectKey> keys = {
        scene_key("point_label", {QStringLiteral("P"), QStringLiteral("name")}),
        scene_key("point_label", {QStringLiteral("P"), QStringLiteral("height")}),
        scene_key("point_label", {QStringLiteral("P")}),
        scene_key("geodetic", {qint64(0)}),
        scene_key("geodetic", {qint64(0), QStringLiteral("block")}),
        scene_key("draw", {uid}),
        scene_key("draw", {uid}),
        scene_key("lines_fences", {qint64(0)}),
        scene_key("slope_symbol", {qint64(0), QStringLiteral("stroke"), qint64(1)}),
        scene_key("slope_symbol", {qint64(0), QStringLiteral("fill")}),
        // Stale: no such element, level, sign or stroke; a kind that Move leaves alone.
        scene_key("draw", {uid + 1000}),
        scene_key("contour", {qint64(3), qint64(0)}),
        scene_key("geodetic", {qint64(4)}),
        scene_key("slope_symbol", {qint64(0), QStringLiteral("stroke"), qint64(2)}),
        scene_key("surface_contour", {qint64(0)}),
    };
    auto cmd = std::make_unique<MoveSceneObjectsCommand>(&surface_host(s.mw), keys, D);
    // The pointer is kept because cmd is null once it has been handed to execute_command, and the
    // count is read after that.
    MoveSceneObjectsCommand* raw = cmd.get();
    ASSERT_TRUE(s.mw.execute_command(std::move(cmd)));
    // Label, sign, line, fence and one stroke.
    EXPECT_EQ(raw->moved_count(), 5);
    // A label moves through an offset stored under the point's name. It equals D exactly, so three
    // keys for the same label added it once.
    EXPECT_EQ(s.w->project()._point_label_offsets_world.value(QStringLiteral("P")), D);
    EXPECT_EQ(p->east, 1.0);
    EXPECT_EQ(QPointF(s.mw.project().geodetic_symbols[0].east, s.mw.project().geodetic_symbols[0].north), QPointF(13, 18));
    EXPECT_EQ(pair_of(*line, "p1"), QPointF(3, -2));
    EXPECT_EQ(pair_of(*line, "p2"), QPointF(8, -2));
    EXPECT_EQ(s.mw.project().lines_fences_symbols[0].vertices[1].east, 7.0);
    EXPECT_EQ(s.mw.project().lines_fences_symbols[0].vertices[1].north, -1.0);
    const std::vector<ReliefStroke>& st = s.mw.project().slope_symbols[0].strokes;
    EXPECT_EQ(QPointF(st[0].e1, st[0].n1), QPointF(0, 0));
    // Both ends of stroke 1 shift: (2, 2) to (5, 0) and (3, 3) to (6, 1).
    EXPECT_EQ(QPointF(st[1].e1, st[1].n1), QPointF(5, 0));
    EXPECT_EQ(QPointF(st[1].e2, st[1].n2), QPointF(6, 1));

    s.mw.undo_last_action();
    EXPECT_EQ(document_of(s.mw), before);
    // The entry has to be gone after the undo; an offset of zero left under the name would fail
    // here.
    EXPECT_FALSE(s.w->project()._point_label_offsets_world.contains(QStringLiteral("P")));
}

// Area keys of the cached kinds count only records of at least three outline points;
// talus keys count every record. An outline carries the stored circles with it; a
// circle key moves that circle alone.
TEST(MoveDispatch, AreaKeysFindTheirRecordAndMoveOutlineAndCircles)
{
    Site s;
    // make_point takes north before east; this wrapper turns the order round so that the calls
    // below read as east, north.
    const auto at = [](const char* name, double e, double n) { return make_point(name, n, e, 0); };
    const PointPtr a = at("A", 0, 0), b = at("B", 4, 0), c = at("C", 4, 4), d = at("D", 0, 4);
    s.mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0), a, b, c, d});
    // Copies with the coordinates of A and B but separate objects. Moving A must leave x at (0,
    // 0), which shows that points are moved by identity and not by matching place.
    const PointPtr x = std::make_shared<Point>(*a), y = std::make_shared<Point>(*b);
    s.mw.project().grass_areas.push_back(AreaSymbolRecord{{x, y}, QString(), QString(), {}}); // too short: no entry
    s.mw.project().grass_areas.push_back(AreaSymbolRecord{{a, b, c}, QString(), QString(), {{1, 1, 0.5}}});
    s.mw.project().talus_areas.push_back(AreaSymbolRecord{{x, y}, QString(), QString(), {}});
    // With the two-point record counted, talus key 1 means this record. In the grass list the
    // short record is skipped, so key 0 means grass_areas[1].
    s.mw.project().talus_areas.push_back(AreaSymbolRecord{{d, x, y}, QString(), QString(), {{1, 2, 0.3}, {2, 3, 0.3}}});
    const QByteArray before = document_of(s.mw);
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<MoveSceneObjectsCommand>(
        &surface_host(s.mw),
        std::vector<SceneObjectKey>{scene_key("grass", {qint64(0), QStringLiteral("contour")}),
                                    scene_key("talus", {qint64(1), QStringLiteral("circle"), qint64(1)})},
        D)));
    // The outline's survey points move in place, and the circle with them.
    EXPECT_EQ(QPointF(a->east, a->north), QPointF(3, -2));
    EXPECT_EQ(QPointF(c->east, c->north), QPointF(7, 2));
    // The outline must still hold the very Point that the survey list holds, not a shifted copy,
    // or the two would drift apart at the next edit.
    EXPECT_EQ(s.mw.project().grass_areas[1].contour[0].get(), a.get());
    EXPECT_EQ(QPointF(s.mw.project().grass_areas[1].circles[0].x, s.mw.project().grass_areas[1].circles[0].y), QPointF(4, -1));
    EXPECT_EQ(QPointF(x->east, x->north), QPointF(0, 0));
    // D belongs to the talus outline, yet stays put because the key names only a circle. Circle 1
    // goes from (2, 3) to (5, 1) and keeps its radius.
    EXPECT_EQ(QPointF(d->east, d->north), QPointF(0, 4));
    const std::vector<TalusCircle>& circles = s.mw.project().talus_areas[1].circles;
    EXPECT_EQ(QPointF(circles[0].x, circles[0].y), QPointF(1, 2));
    EXPECT_EQ(QPointF(circles[1].x, circles[1].y), QPointF(5, 1));
    EXPECT_EQ(circles[1].radius, 0.3);
    s.mw.undo_last_action();
    EXPECT_EQ(document_of(s.mw), before);
    // The undo must put the old coordinates back into the same Point, so the outline and the
    // survey list go on sharing it.
    EXPECT_EQ(s.mw.project().grass_areas[1].contour[0].get(), a.get());
}

// Two circles of one talus record in one move: the undo gives the list it started from.
TEST(MoveDispatch, TwoCirclesOfOneRecordUndoTogether)
{
    Site s;
    const PointPtr a = make_point("A", 0, 0, 0), b = make_point("B", 0, 4, 0), c = make_point("C", 4, 4, 0);
    s.mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0), a, b, c});
    s.mw.project().talus_areas.push_back(AreaSymbolRecord{{a, b, c}, QString(), QString(), {{1, 2, 0.3}, {2, 3, 0.3}}});
    const QByteArray before = document_of(s.mw);
    // Both keys change the same circle list. A saved state taken between the two would already
    // hold circle 0 at (4, 0), and an undo that ended on it would not match the starting document.
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<MoveSceneObjectsCommand>(
        &surface_host(s.mw),
        std::vector<SceneObjectKey>{scene_key("talus", {qint64(0), QStringLiteral("circle"), qint64(0)}),
                                    scene_key("talus", {qint64(0), QStringLiteral("circle"), qint64(1)})},
        D)));
    const QByteArray after = document_of(s.mw);
    EXPECT_EQ(QPointF(s.mw.project().talus_areas[0].circles[0].x, s.mw.project().talus_areas[0].circles[0].y), QPointF(4, 0));
    EXPECT_EQ(QPointF(s.mw.project().talus_areas[0].circles[1].x, s.mw.project().talus_areas[0].circles[1].y), QPointF(5, 1));
    s.mw.undo_last_action();
    EXPECT_EQ(document_of(s.mw), before);
    // The redo must land on the same bytes as the first run, with D applied once more from the
    // restored places: circle 0 at (4, 0) again, not (7, -2).
    s.mw.redo_last_action();
    EXPECT_EQ(document_of(s.mw), after);
}

} // namespace
