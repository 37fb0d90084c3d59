/*
 * Checks how loosely typed stored values become points and drawing elements, and how scene
 * coordinates and cached layers behave. The central concern is the difference between a pair and a
 * two-item list: the dictionary form holds lists only, so reading has to decide from the key and
 * the shape of the value which lists become pairs again. Bad input is expected to raise DataError
 * and not to yield a half-filled record. The later tests trace the world-to-screen mapping with
 * and without offsets, and the cache's state after a builder throws.
 */
#include "app/errors.h"
#include "model/draw_element.h"
#include "model/point.h"
#include "model/scene_state.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <vector>

namespace {

// Makes a list value, never a pair, so the tables below can spell out which of the two they mean.
DataValue list(std::initializer_list<DataValue> items) { return DataValue(DataList(items)); }

// Goes through the dictionary form in memory, where pairs have become lists, so a pair in the
// result was rebuilt by from_dict.
DrawElement round_trip(const DrawElement& e) { return DrawElement::from_dict(DataValue(e.to_dict())); }

} // namespace

TEST(PointRecord, ConstructionFromLooseValues)
{
    // North comes before east. Text, integer and real values all end up as doubles, and a null or
    // omitted optional value leaves its field unset.
    Point p = Point::from_values(QStringLiteral("12"), DataValue("6543210.5"), DataValue(std::int64_t(400100)),
                                 DataValue(1.25), QString(), DataValue(), DataValue("0.5"));
    EXPECT_EQ(p.north, 6543210.5);
    EXPECT_EQ(p.east, 400100.0);
    EXPECT_EQ(p.height, 1.25);
    ASSERT_TRUE(p.point_size_mm.has_value());
    EXPECT_EQ(*p.point_size_mm, 0.5);
    EXPECT_FALSE(p.point_format.has_value());
    EXPECT_FALSE(p.point_color.has_value());
    EXPECT_FALSE(p.situational.has_value());

    Point q = Point::from_values(QStringLiteral("a"), DataValue(1.0), DataValue(2.0), DataValue(" 3 "));
    EXPECT_FALSE(q.point_size_mm.has_value());
    EXPECT_EQ(q.height, 3.0);

    // A decimal comma, a null and a list are refused just like plain text; none of them falls back
    // to zero.
    for (const DataValue& bad : {DataValue("abc"), DataValue("0,5"), DataValue(), DataValue(DataList{})})
        EXPECT_THROW(Point::from_values(QStringLiteral("x"), bad, DataValue(0.0), DataValue(0.0)), DataError);
    // The three coordinates are valid here, so only the size "thin" can cause the error.
    EXPECT_THROW(Point::from_values(QStringLiteral("x"), DataValue(0.0), DataValue(0.0), DataValue(0.0), QString(),
                                    DataValue(), DataValue("thin")),
                 DataError);
}

TEST(PointRecord, TextForm)
{
    struct Case { Point p; const char* text; };
    // Reals appear in their shortest form, with -0.0 and 1e-05 kept. The name "%1" must come out
    // literally, which would break if the text were built by chained QString::arg calls that
    // substitute into earlier results.
    const std::vector<Case> cases = {
        {Point(QStringLiteral("1"), 100, 200.5, 0.1, QStringLiteral("угол")), "1: N=100.0, E=200.5, H=0.1, Ann=угол"},
        {Point(QStringLiteral("%1"), 6543210.123, -0.0, 1e-5), "%1: N=6543210.123, E=-0.0, H=1e-05, Ann="},
        {Point(QStringLiteral("Rp"), 1e16, 0.3, 2.0 / 3.0), "Rp: N=1e+16, E=0.3, H=0.6666666666666666, Ann="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.p.to_string(), QString::fromUtf8(c.text));
}

TEST(DrawElementRecord, LineKeepsPairsAndUnknownKeysStayLists)
{
    // A two-number list inside a nested map: reading does not descend into such maps, so it has to
    // stay a list.
    DataMap inner{{QStringLiteral("xy"), list({1.0, 2.0})}};
    DrawElement e(QStringLiteral("line"),
                  DataMap{{QStringLiteral("p1"), DataValue::pair(1.0, 2.0)},
                          {QStringLiteral("p2"), DataValue::pair(3.0, 4.0)},
                          {QStringLiteral("width"), DataValue(0.25)},
                          {QStringLiteral("size"), list({5.0, 6.0})},
                          {QStringLiteral("nested"), DataValue(inner)}},
                  QStringLiteral("Layer 1"));
    // The order of entries is part of the contract, which is why they are checked by position and
    // not only looked up by key.
    const DataMap d = e.to_dict();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d.entries()[0].first, QStringLiteral("element_type"));
    EXPECT_EQ(d.entries()[1].first, QStringLiteral("data"));
    EXPECT_EQ(d.entries()[2].first, QStringLiteral("layer"));
    EXPECT_EQ(d.entries()[3].first, QStringLiteral("draw"));
    // No pair survives in the dictionary form at the first level.
    EXPECT_TRUE(d.find(QStringLiteral("data"))->as_map().find(QStringLiteral("p1"))->is_list());

    DrawElement back = round_trip(e);
    EXPECT_EQ(back.element_type, QStringLiteral("line"));
    EXPECT_EQ(back.layer, QStringLiteral("Layer 1"));
    EXPECT_TRUE(back.data.find(QStringLiteral("p1"))->is_pair());
    EXPECT_EQ(*back.data.find(QStringLiteral("p2")), DataValue::pair(3.0, 4.0));
    // Same shape as p1, but the key "size" is not one that marks a coordinate, so it is left as a
    // list.
    EXPECT_TRUE(back.data.find(QStringLiteral("size"))->is_list());
    EXPECT_TRUE(back.data.find(QStringLiteral("nested"))->as_map().find(QStringLiteral("xy"))->is_list());
    // data order kept
    std::vector<QString> keys;
    for (const auto& kv : back.data)
        keys.push_back(kv.first);
    EXPECT_EQ(keys, (std::vector<QString>{"p1", "p2", "width", "size", "nested"}));
}

TEST(DrawElementRecord, ReadingRulesTable)
{
    struct Case { const char* key; DataValue stored; DataValue expected; const char* what; };
    const DataValue three = list({1.0, 2.0, 3.0});
    // The key decides first: [1, 2] becomes a pair under "center" but stays a list under "values".
    // Under "points" each item is judged alone, so the three-number item stays while its
    // neighbours convert. Under a key without a rule, such as "outline", the first item decides:
    // if it is not pair-like, the whole list is left alone. Hatching converts on two levels, into
    // pairs of pairs.
    const std::vector<Case> cases = {
        {"center", list({1.0, 2.0}), DataValue::pair(1.0, 2.0), "named key"},
        {"text_local_position", list({1.0, 2.0}), DataValue::pair(1.0, 2.0), "local text position"},
        {"center", three, three, "named key with three items"},
        {"points", list({list({1.0, 2.0}), three, list({5.0, 6.0})}),
         list({DataValue::pair(1.0, 2.0), three, DataValue::pair(5.0, 6.0)}), "mixed points"},
        {"points", list({}), list({}), "empty points"},
        {"triangle_local_vertices", list({list({0.0, 0.0}), list({1.0, 0.0})}),
         list({DataValue::pair(0.0, 0.0), DataValue::pair(1.0, 0.0)}), "triangle vertices"},
        {"hatching", list({list({list({1.0, 2.0}), list({3.0, 4.0})}), list({list({5.0, 6.0}), list({7.0, 8.0})})}),
         list({DataValue::pair(DataValue::pair(1.0, 2.0), DataValue::pair(3.0, 4.0)),
               DataValue::pair(DataValue::pair(5.0, 6.0), DataValue::pair(7.0, 8.0))}),
         "hatching"},
        {"outline", list({list({1.0, 2.0}), list({3.0, 4.0})}),
         list({DataValue::pair(1.0, 2.0), DataValue::pair(3.0, 4.0)}), "any key led by a pair-like item"},
        {"outline", list({three, list({3.0, 4.0})}), list({three, list({3.0, 4.0})}), "first item not pair-like"},
        {"values", list({1.0, 2.0}), list({1.0, 2.0}), "numbers stay a list"},
        {"label", DataValue("x"), DataValue("x"), "text"},
        {"none", DataValue(), DataValue(), "null"},
    };
    for (const auto& c : cases) {
        DataMap data;
        data.set(QString::fromLatin1(c.key), c.stored);
        DataMap d{{QStringLiteral("element_type"), DataValue("polyline")}, {QStringLiteral("data"), DataValue(data)}};
        DrawElement e = DrawElement::from_dict(DataValue(d));
        const DataValue* got = e.data.find(QString::fromLatin1(c.key));
        ASSERT_NE(got, nullptr) << c.what;
        // The kind is compared apart from the value, so that a failure shows directly whether a
        // list or a pair came out.
        EXPECT_EQ(got->type(), c.expected.type()) << c.what;
        EXPECT_EQ(*got, c.expected) << c.what;
        if (c.expected.is_list() && !c.expected.as_list().empty())
            for (std::size_t i = 0; i < c.expected.as_list().size(); ++i)
                EXPECT_EQ(got->as_list()[i].type(), c.expected.as_list()[i].type()) << c.what << " item " << i;
    }
}

TEST(DrawElementRecord, DefaultsAndFailures)
{
    DataMap stored{{QStringLiteral("data"), DataValue(DataMap{})}, {QStringLiteral("draw"), DataValue(false)}};
    DrawElement e = DrawElement::from_dict(DataValue(stored));
    // The stored false is not taken over: an element that has been read starts out drawn. The
    // missing type and layer fall back to "line" and "Draw".
    EXPECT_TRUE(e.draw);
    EXPECT_EQ(e.element_type, QStringLiteral("line"));
    EXPECT_EQ(e.layer, QStringLiteral("Draw"));
    EXPECT_TRUE(DrawElement::from_dict(DataValue(DataMap{})).data.empty());

    // Both the record itself and its "data" entry must be maps. An absent "data" is fine and gives
    // an empty map, as the line above shows, but one of the wrong kind is an error.
    EXPECT_THROW(DrawElement::from_dict(DataValue(DataList{})), DataError);
    EXPECT_THROW(DrawElement::from_dict(DataValue("line")), DataError);
    EXPECT_THROW(DrawElement::from_dict(DataValue(DataMap{{QStringLiteral("data"), DataValue(DataList{})}})),
                 DataError);
    // A list of pairs is written as a list of two-item lists.
    DrawElement poly(QStringLiteral("polyline"),
                     DataMap{{QStringLiteral("points"), list({DataValue::pair(1.0, 2.0), DataValue::pair(3.0, 4.0)})}});
    const DataValue& pts = poly.to_dict().find(QStringLiteral("data"))->as_map().find(QStringLiteral("points"))->as_list()[0];
    EXPECT_TRUE(pts.is_list());
}

TEST(SceneStateNumbers, MappingAndTransform)
{
    SceneState def;
    // With the defaults x = 10 + 50 = 60 and y = 0 - (20 + 50) = -70; the height is still zero, so
    // y is negative.
    EXPECT_EQ(def.to_screen_coords(10, 20), QPointF(60, -70));

    SceneState s;
    s.valid = true;
    s.min_east = 100;
    s.min_north = 200;
    s.scale = 2;
    s.padding = 50;
    s.height = 600;
    struct Case { double e, n, x, y; };
    // The last row lies west of min_east and is mapped, not clamped: x = (90 - 100) * 2 + 50 = 30
    // and y = 600 - ((300 - 200) * 2 + 50) = 350. The direct formula and the transform must agree
    // on each row.
    for (const auto& c : std::vector<Case>{{110, 205, 70, 540}, {100, 200, 50, 550}, {90, 300, 30, 350}}) {
        EXPECT_EQ(s.to_screen_coords(c.e, c.n), QPointF(c.x, c.y));
        EXPECT_EQ(s.transform().map(QPointF(c.e, c.n)), QPointF(c.x, c.y));
    }
    s.offset_x = 5;
    s.offset_y = 7;
    // The constructor takes north first, so this is the same place as (110, 205) in the east,
    // north order used above.
    Point p(QStringLiteral("a"), 205, 110, 0);
    // The offsets pull in opposite directions on screen: x = 70 + 5 = 75, but y = 540 - 7 = 533.
    EXPECT_EQ(s.to_screen_point(p), QPointF(75, 533));
    EXPECT_EQ(s.transform().map(QPointF(110, 205)), QPointF(75, 533));
    EXPECT_EQ(s.transform().inverted().map(QPointF(75, 533)), QPointF(110, 205));
}

TEST(LayerCacheNumbers, BuildsOnlyOnNewHandle)
{
    LayerCache<std::pair<int, int>, std::vector<int>> cache;
    int builds = 0;
    auto builder = [&]() { ++builds; return std::vector<int>{}; };
    EXPECT_TRUE(cache.update({1, 3}, builder).empty());
    cache.update({1, 3}, builder);
    EXPECT_EQ(builds, 1); // an empty payload is cached like any other
    cache.invalidate();
    cache.update({1, 3}, builder);
    EXPECT_EQ(builds, 2);
    // The handle is compared as a whole, so changing one half of the pair is enough to rebuild.
    cache.update({2, 3}, builder);
    EXPECT_EQ(builds, 3);

    // A failing builder empties the slot: neither the old payload nor the new handle stays,
    // and the next call under either handle builds again.
    LayerCache<int, int> c2;
    c2.update(1, [] { return 7; });
    EXPECT_THROW(c2.update(2, []() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_FALSE(c2.has_handle());
    // After the failure the payload is a default int, not the 7 built under handle 1.
    EXPECT_EQ(c2.payload(), 0);
    // Would not return 9 if handle 2 had been kept from the failed attempt, because the builder
    // would then be skipped.
    EXPECT_EQ(c2.update(2, [] { return 9; }), 9);
    EXPECT_THROW(c2.update(1, []() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_EQ(c2.update(1, [] { return 7; }), 7);
}
