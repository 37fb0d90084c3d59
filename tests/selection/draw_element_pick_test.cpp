// The nearest drawing element: distances and reach of each element type in screen pixels,
// ties by list order, and the grid index against the plain scan on survey-like data.
#include "model/element_keys.h"
#include "selection/draw_element_pick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace ek = element_keys;
using namespace draw_element_pick;

namespace {

// One pixel per metre, plan (0, 0) at screen (50, 650).
SceneState view(double scale = 1.0, double min_e = 0.0, double min_n = 0.0)
{
    // Scale and base_scale get one value, so a test chooses only the pixels per metre and the plan
    // corner. The corner matters for survey-sized coordinates, which would otherwise land millions
    // of pixels off.
    SceneState s;
    s.valid = true;
    s.min_east = min_e;
    s.min_north = min_n;
    s.scale = s.base_scale = scale;
    s.width = 1000;
    s.height = 700;
    return s;
}

QPointF screen(const SceneState& v, double e, double n) { return v.to_screen_coords(e, n); }

DataValue xy(double e, double n) { return DataValue::pair(e, n); }

DrawElementPtr element(const QString& type, DataMap data)
{
    return std::make_shared<DrawElement>(type, std::move(data));
}

DrawElementPtr line(double e1, double n1, double e2, double n2)
{
    return element(ek::type_line, {{ek::p1, xy(e1, n1)}, {ek::p2, xy(e2, n2)}});
}

// Vertices are stored just as given. A closed ring is made by repeating the first vertex at the
// end, as the tables below do.
DrawElementPtr polyline(std::initializer_list<std::pair<double, double>> pts)
{
    DataList l;
    for (const auto& [e, n] : pts)
        l.push_back(xy(e, n));
    return element(ek::type_polyline, {{ek::points, DataValue(std::move(l))}});
}

DrawElementPtr text(double e, double n, const char* t, const QString& type = ek::type_text)
{
    return element(type, {{ek::position, xy(e, n)}, {ek::text, DataValue(t)}});
}

// An empty result has two causes: the element yields no geometry at all, or it has some but the
// cursor is out of its reach. Callers see both as "not picked".
std::optional<double> distance_of(const DrawElementPtr& e, const SceneState& v, QPointF pos, double k = 1.0)
{
    PickGeometry g;
    if (!pick_geometry(*e, k, g))
        return std::nullopt;
    return pick_distance(g, v, pos);
}

struct Case {
    const char* what;
    DrawElementPtr element;
    QPointF at; // plan (east, north) of the cursor
    // Empty means that the element must not be picked at this cursor.
    std::optional<double> expected_px;
};

} // namespace

TEST(DrawElementPick, DistanceAndReachOfEachType)
{
    // A scale other than 1 keeps metres and pixels apart: a cursor 10 m beside a line must give
    // 20, not 10.
    const SceneState v = view(2.0); // 2 px per metre
    auto circle = [](double r) {
        return element(ek::type_circle, {{ek::center, xy(100, 100)}, {ek::radius, DataValue(r)}});
    };
    // The cursor of this case lies exactly on the line, so only the draw flag can keep it from
    // being picked.
    auto hidden = line(0, 0, 100, 0);
    hidden->draw = false;
    // Plan offsets double into pixels. Beyond the line's end, (106, 8) is 6 m and 8 m off the
    // point (100, 0), so 10 m or 20 px; at 15.5 m the 31 px are already too far. The closing chord
    // runs from (100, 100) to (0, 0), and (45, 55) lies 10 / sqrt(2) = 7.07 m from it, or 14.14
    // px. The circle of 10 m seen from 17 m gives 7 m or 14 px, and from its own centre 10 m or 20
    // px.
    const Case cases[] = {
        {"line, beside its middle", line(0, 0, 100, 0), {50, 10}, 20.0},
        {"line, beyond its end", line(0, 0, 100, 0), {106, 8}, 20.0},
        {"line, out of reach", line(0, 0, 100, 0), {50, 15.5}, std::nullopt},
        {"line from start/end keys", element(ek::type_line, {{ek::start, xy(0, 0)}, {ek::end, xy(0, 100)}}), {10, 50}, 20.0},
        {"hidden line", hidden, {50, 0}, std::nullopt},
        {"polyline, closing chord of three vertices", polyline({{0, 0}, {100, 0}, {100, 100}}), {45, 55}, 2 * 5 * std::sqrt(2.0)},
        {"polyline of two vertices has no chord", polyline({{0, 0}, {100, 100}}), {100, 0}, std::nullopt},
        {"closed polyline counted once", polyline({{0, 0}, {100, 0}, {100, 100}, {0, 0}}), {45, 55}, 2 * 5 * std::sqrt(2.0)},
        {"circle: distance to the ring", circle(10), {100, 117}, 14.0},
        {"circle inside the ring", circle(10), {100, 100}, 20.0},
        {"circle of radius 0", circle(0), {100, 100}, std::nullopt},
        {"text at its anchor", text(10, 10, "A"), {10, 20}, 20.0},
        // 40 characters of 2 m at k = 1: width 40 * 2 * 0.6 * 2 px = 96 px, reach 48 px.
        {"long text reaches half its width", text(10, 10, "0123456789012345678901234567890123456789"), {10, 33}, 46.0},
        {"long text, beyond half its width", text(10, 10, "0123456789012345678901234567890123456789"), {10, 35}, std::nullopt},
        {"empty text", text(10, 10, ""), {10, 10}, std::nullopt},
        {"dimension text with its own size",
         element(ek::type_dimension_text,
                 {{ek::position, xy(0, 0)}, {ek::text, DataValue("12.50")}, {ek::font_size_m, DataValue(20.0)}}),
         {0, 29}, 58.0}, // width 5 * 20 * 0.6 * 2 = 120 px, reach 60 px
        {"stationing text", element(ek::type_stationing_text, {{ek::position, xy(0, 0)}, {ek::text, DataValue("ПК1")}}),
         {0, 4}, 8.0},
        {"stationing mark", element(ek::type_stationing_mark, {{ek::start, xy(0, 0)}, {ek::end, xy(0, 10)}}), {7, 5}, 14.0},
        {"coordinate leader reaches 2R", element(ek::type_coord_leader,
                                                 {{ek::point, xy(0, 0)}, {ek::text_position, xy(0, 100)},
                                                  {ek::north_text, DataValue("X")}, {ek::east_text, DataValue("Y")}}),
         {-25, 50}, 50.0},
        {"coordinate leader without its text position", element(ek::type_coord_leader, {{ek::point, xy(0, 0)}}), {0, 0},
         std::nullopt},
        {"slope mark ring", element(ek::type_slope_height_mark, {{ek::position, xy(0, 0)}, {ek::circle_radius, DataValue(5.0)}}),
         {0, 30}, 50.0},
        {"floor mark ring of 0.6 k", element(ek::type_floor_height_mark, {{ek::position, xy(0, 0)}}), {0, 10}, 18.8},
        {"a type that is never picked", element(ek::type_aligned_dimension, {{ek::p1, xy(0, 0)}}), {0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> d = distance_of(c.element, v, screen(v, c.at.x(), c.at.y()));
        // This stops the test at the first case that disagrees, and it makes the dereference of
        // expected_px below sound: past this line both values are present or both are empty.
        ASSERT_EQ(d.has_value(), c.expected_px.has_value()) << c.what;
        if (d)
            EXPECT_NEAR(*d, *c.expected_px, 1e-6) << c.what;
    }
}

TEST(DrawElementPick, WaterEdgeTextRectanglesCount)
{
    const SceneState v = view(1.0);
    const DrawElementPtr mark = element(ek::type_water_edge_mark, {{ek::position, xy(0, 0)},
                                                                  {ek::top_text, DataValue("125.40")},
                                                                  {ek::bottom_text, DataValue("12.05.2024")}});
    // Inside the top text's rectangle (which starts beyond the circle and the gap).
    PickGeometry g;
    ASSERT_TRUE(pick_geometry(*mark, 1.0, g));
    // Points into g.shapes, so g must stay alive and unchanged while top is in use.
    const PickShape* top = nullptr;
    // Only the first rectangle is kept, so the top text's rectangle has to come before the bottom
    // one's in the shape list.
    for (const PickShape& s : g.shapes)
        if (s.kind == PickShape::rect && !top)
            top = &s;
    ASSERT_NE(top, nullptr);
    // The corners a and b are opposite each other and in plan metres, so their mean is the
    // rectangle's centre, and it still has to go through screen().
    const QPointF inside = (top->a + top->b) / 2.0;
    // An exact comparison is right here because a point inside a rectangle has distance zero by
    // rule, not by rounding. An empty result would also fail, since it never equals a number.
    EXPECT_EQ(pick_distance(g, v, screen(v, inside.x(), inside.y())), 0.0);
    EXPECT_FALSE(pick_distance(g, v, screen(v, 0, 200)).has_value());
}

TEST(DrawElementPick, NearestWinsAndEqualDistancesKeepListOrder)
{
    const SceneState v = view(1.0);
    // The expected indexes below are positions in this list: the texts are 0 and 2, the line at
    // north 20 is 1 and the line at north 14 is 3.
    const std::vector<DrawElementPtr> els = {text(10, 10, "B"), line(0, 20, 100, 20), text(10, 10, "A"),
                                             line(0, 14, 100, 14)};
    const auto at = [&](double e, double n) { return find_nearest_by_scan(els, v, screen(v, e, n), 1.0); };
    // Both texts are at distance 0 while the line at north 14 is 4 px away, so only list order
    // decides.
    EXPECT_EQ(at(10, 10)->index, 0); // the two texts tie: the earlier one
    // The line at north 14 is 2 px away and the one at north 20 is 4 px away; at north 18 below,
    // the two swap.
    EXPECT_EQ(at(50, 16)->index, 3);
    EXPECT_EQ(at(50, 18)->index, 1);
    EXPECT_FALSE(at(500, 500).has_value());
    EXPECT_FALSE(find_nearest_by_scan({}, v, QPointF(0, 0), 1.0).has_value());
    SceneState invalid = v;
    invalid.valid = false;
    EXPECT_FALSE(find_nearest_by_scan(els, invalid, QPointF(0, 0), 1.0).has_value());
}

// A site at real coordinates with every kind of element, many of them at one place (ties)
// and a few long ones across it; the grid must give exactly the scan's answer.
TEST(DrawElementPick, GridAgreesWithThePlainScanOnASurvey)
{
    // The fixed seed gives the same elements and cursors on each run with the same standard
    // library, so a failure can be repeated.
    std::mt19937 rng(40);
    std::uniform_real_distribution<double> E(512000.0, 514000.0), N(6120000.0, 6121500.0), off(-15.0, 15.0);
    std::vector<DrawElementPtr> els;
    for (int i = 0; i < 3000; ++i) {
        const double e = E(rng), n = N(rng);
        // The remainder spreads the kinds evenly through the list, about 333 of each, so equal
        // distances can arise between elements far apart in list order.
        switch (i % 9) {
        case 0: els.push_back(line(e, n, e + off(rng), n + off(rng))); break;
        case 1: els.push_back(polyline({{e, n}, {e + off(rng), n}, {e + off(rng), n + off(rng)}})); break;
        case 2: els.push_back(text(e, n, i % 2 ? "Колодец" : "5")); break;
        // The offset may be negative, hence the absolute value for a radius.
        case 3:
            els.push_back(element(ek::type_circle, {{ek::center, xy(e, n)}, {ek::radius, DataValue(std::abs(off(rng)))}}));
            break;
        case 4: els.push_back(element(ek::type_arc, {{ek::points, DataValue(DataList{xy(e, n), xy(e + 5, n + 3), xy(e + 10, n)})}})); break;
        // Index 5 is the first of these, so a grid that visits its entries in another order must
        // still prefer the lowest index.
        case 5: els.push_back(text(512500.0, 6120500.0, "tie")); break; // many at one point
        case 6:
            els.push_back(element(ek::type_coord_leader, {{ek::point, xy(e, n)}, {ek::text_position, xy(e + 4, n + 4)},
                                                          {ek::north_text, DataValue("X= 1.00")},
                                                          {ek::east_text, DataValue("Y= 2.00")}}));
            break;
        case 7: els.push_back(element(ek::type_slope_height_mark, {{ek::position, xy(e, n)}})); break;
        // Each of these spans the full 2000 m of the site, the hard case for a grid, because one
        // element has to be found from places far from its vertices.
        default: els.push_back(polyline({{512000, n}, {514000, n + 3}})); break; // across the site
        }
    }
    // It still counts in els.size(), so the index must skip it without shifting the indexes of the
    // others or the list length it remembers.
    els.push_back(line(NAN, 0, 1, 1)); // unreadable: never picked
    DrawElementPickIndex index;
    // From the whole site in 100 by 75 px at 0.05 to a window only 125 m wide at 8, so the reach
    // in metres varies widely.
    for (double scale : {0.05, 0.6, 8.0}) {
        const SceneState v = view(scale, 512000.0, 6120000.0);
        index.rebuild(els, 1.0, {1, els.size(), 0, 1.0});
        std::uniform_real_distribution<double> X(0, 1000), Y(0, 700);
        int hits = 0;
        for (int q = 0; q < 400; ++q) {
            QPointF pos(X(rng), Y(rng));
            // Ten of the 400 queries go to the shared point, which can lie outside the window at
            // the large scale; the pick does not need it to be inside.
            if (q % 40 == 0)
                pos = screen(v, 512500.0, 6120500.0); // on the tie
            const auto a = find_nearest_by_scan(els, v, pos, 1.0);
            // No survey scale is passed here, as the index received it in rebuild; the scan takes
            // it on each call.
            const auto b = index.find_nearest(els, v, pos);
            ASSERT_EQ(a.has_value(), b.has_value()) << "scale " << scale << " query " << q;
            if (a) {
                ++hits;
                EXPECT_EQ(a->index, b->index) << "scale " << scale << " query " << q;
            }
        }
        // Two empty answers also agree, so without this floor the comparison could pass with
        // nothing ever picked.
        EXPECT_GT(hits, 20) << scale;
    }
}

TEST(DrawElementPick, IndexRebuildsForItsHandle)
{
    DrawElementPickIndex index;
    // The second field matches the length of the list below, the third is the revision and the
    // fourth the survey scale. A change in a single field is enough to make the index outdated.
    const DrawElementPickIndex::Handle h{7, 1, 3, 1.0};
    EXPECT_FALSE(index.built_for(h));
    std::vector<DrawElementPtr> els = {line(0, 0, 100, 0)};
    index.rebuild(els, 1.0, h);
    EXPECT_TRUE(index.built_for(h));
    EXPECT_FALSE(index.built_for({7, 1, 4, 1.0})); // a command moved the revision
    EXPECT_FALSE(index.built_for({7, 1, 3, 0.5})); // another survey scale
    const SceneState v = view(1.0);
    EXPECT_EQ(index.find_nearest(els, v, screen(v, 50, 5))->index, 0);
    // A list of another length than the one built from gives nothing rather than a stale index.
    els.push_back(line(0, 5, 100, 5));
    // The first line is still 5 px away and the new one is right under the cursor, yet neither may
    // be returned until rebuild is called again.
    EXPECT_FALSE(index.find_nearest(els, v, screen(v, 50, 5)).has_value());
}
