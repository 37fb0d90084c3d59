// Pick distances, window boxes and the picker's ranking over hand-made screen objects.
// Expected distances are worked out by hand from the geometry of each case.
#include "selection/hash_slots.h"
#include "selection/scene_hit_test.h"
#include "selection/scene_object_key.h"
#include "selection/selection_index.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <map>
#include <numeric>
#include <random>

namespace {

// Coordinates are screen pixels with y growing downward, as in the other builders here. The key
// stays empty unless a test ranks or filters by it; the distance and box tables do not need one.
SceneObject line(QPointF a, QPointF b, SceneObjectKey key = {})
{
    SceneObject o;
    o.key = std::move(key);
    o.shape = "line";
    o.p1 = a;
    o.p2 = b;
    return o;
}
// The two switches are independent: in the distance table either of them alone brings a click
// inside the circle down to 0. The key is left empty, so a test that ranks a circle has to set it
// afterwards, as the ranking test does with its sign.
SceneObject circle(QPointF c, double r, bool filled, bool interior = false)
{
    SceneObject o;
    o.shape = "circle";
    o.center = c;
    o.radius_px = r;
    o.filled = filled;
    o.pick_interior = interior;
    return o;
}
// The anchor is the left end of the first baseline. The expected values in the tables give each
// character 0.6 of the font size, so "abc" at 10 px is 18 px wide, and a further line lies below
// the anchor.
SceneObject text(QPointF a, const QString& t, double f, double rot = 0.0)
{
    SceneObject o;
    o.shape = "text";
    o.anchor = a;
    o.text = t;
    o.font_px = f;
    o.rotation_deg = rot;
    return o;
}
// For a polyline, closed decides whether the edge from the last point back to the first exists. A
// polygon takes clicks inside it even when the flag is false, which the distance table relies on.
SceneObject poly(std::vector<QPointF> pts, const char* shape, bool closed, bool interior = false)
{
    SceneObject o;
    o.shape = shape;
    o.points = std::move(pts);
    o.closed = closed;
    o.pick_interior = interior;
    return o;
}
// The radius is set to 2 on purpose: a click at (3, 4) from the centre must still give 5, not 3,
// because a point is measured to its centre.
SceneObject point(QPointF c, SceneObjectKey key = {})
{
    SceneObject o;
    o.key = std::move(key);
    o.shape = "point";
    o.center = c;
    o.radius_px = 2;
    return o;
}

// The first corner is not repeated at the end, so the left edge from (0, 100) to (0, 0) is there
// only when the shape closes itself. A click at (0, 50) on an open polyline is therefore 50 px
// from the nearest corner.
const std::vector<QPointF> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};

// The distance function is asked directly, without the picker's 18 px limit or any priority, so
// values beyond that limit, such as 35 or 50, can be compared as they come.
TEST(HitTest, DistancesByShape)
{
    struct Case {
        const char* what;
        SceneObject obj;
        QPointF click;
        double expected;
    };
    // A polyline with one point has no segment to measure to, so its distance is infinite even for
    // a click exactly on that point, and no pick limit can let it through.
    const double inf = std::numeric_limits<double>::infinity();
    // The text cases share one padded box: "ab" at 10 px is 12 px wide and spans x from -6 to 18
    // and y from -14 to 8. So (-7, 0) is 1 px away, (5, -16) is 2 and (3, 14) is 6, while a second
    // line reaches down to that last click and makes it 0. The unfilled circle gives 35 at its
    // centre, not the 100 px to its rim, so the centre has a shorter distance of its own.
    const Case cases[] = {
        {"segment, projection inside", line({0, 0}, {10, 0}), {5, 3}, 3.0},
        {"segment, beyond its end", line({0, 0}, {10, 0}), {13, 4}, 5.0},
        {"zero-length segment", line({2, 2}, {2, 2}), {5, 6}, 5.0},
        {"unfilled circle at its centre", circle({0, 0}, 100, false), {0, 0}, 35.0},
        {"unfilled circle near its rim", circle({0, 0}, 100, false), {90, 0}, 10.0},
        {"unfilled circle outside", circle({0, 0}, 100, false), {0, 130}, 30.0},
        {"filled circle inside", circle({0, 0}, 100, true), {10, 10}, 0.0},
        {"unfilled circle picked inside", circle({0, 0}, 100, false, true), {0, 0}, 0.0},
        {"radius below 1 counts as 1", circle({0, 0}, 0.2, false), {4, 0}, 3.0},
        {"two characters of 10 px, 7 px left on the baseline", text({0, 0}, "ab", 10), {-7, 0}, 1.0},
        {"inside the padded box", text({0, 0}, "ab", 10), {17, -13}, 0.0},
        {"above the padded box", text({0, 0}, "ab", 10), {5, -16}, 2.0},
        {"second line of a text with a break", text({0, 0}, "a\nb", 10), {3, 14}, 0.0},
        {"the same place under a one-line text", text({0, 0}, "ab", 10), {3, 14}, 6.0},
        {"longest line sets the width", text({0, 0}, "a\nbbbbbbbbbb", 10), {64, 10}, 0.0},
        {"text turned 90 degrees clockwise", text({0, 0}, "abcdefghij", 10, 90), {0, 50}, 0.0},
        {"polygon inside", poly(square, "polygon", false), {50, 50}, 0.0},
        {"closed polyline inside, no interior pick", poly(square, "polyline", true), {50, 30}, 30.0},
        {"closed polyline inside with interior pick", poly(square, "polyline", true, true), {50, 30}, 0.0},
        {"open polyline has no closing edge", poly(square, "polyline", false), {0, 50}, 50.0},
        {"one-point polyline", poly({{0, 0}}, "polyline", false), {0, 0}, inf},
        {"point ignores its radius", point({0, 0}), {3, 4}, 5.0},
    };
    for (const Case& c : cases) {
        const double d = _scene_object_distance_px(c.obj, c.click);
        // Infinity minus infinity is not a number, so a tolerance comparison cannot be relied on
        // here and the infinite case is checked on its own.
        if (std::isinf(c.expected))
            EXPECT_TRUE(std::isinf(d)) << c.what;
        else
            EXPECT_NEAR(d, c.expected, 1e-9) << c.what;
    }
    // The stroke distance: a filled circle at its rim, a polygon without its interior.
    EXPECT_NEAR(_scene_object_linear_pick_distance_px(circle({0, 0}, 100, true), {10, 0}), 90.0, 1e-9);
    // The linear distance leaves the interior out: the nearest edge of the square is y = 0, 30 px
    // from the click, where the ordinary distance of a polygon gives 0 inside.
    EXPECT_NEAR(_scene_object_linear_pick_distance_px(poly(square, "polygon", false), {50, 30}), 30.0, 1e-9);
}

// The picker orders candidates by the highest priority first, then the smallest distance, then the
// lowest index. Each block below holds the earlier criteria equal or sets them against the later
// one, and the result is an index into the vector, or -1 when nothing is close enough.
TEST(HitTest, RankingByBucketThenDistanceThenBuildOrder)
{
    const SceneObjectKey contour = scene_key("contour", {qint64(0), qint64(0)});
    const SceneObjectKey drawn = scene_key("draw", {qint64(7)});
    const SceneObjectKey pt = scene_key("point", {QStringLiteral("1")});
    const QPointF click(0, 0);
    std::vector<SceneObject> objects{line({-50, 10}, {50, 10}, contour), line({-50, 17}, {50, 17}, drawn)};
    // A contour sent to back at 10 px loses to a line without bucket at 17 px.
    auto prio = [&](std::map<QString, int> by_kind) {
        // The map is captured by value because the returned function outlives the parameter it was
        // made from.
        return [by_kind](const SceneObjectKey& k) {
            auto it = by_kind.find(k.kind);
            // Kinds without an entry get the middle priority 1, so an entry of 0 puts a kind
            // behind the rest and 2 puts it in front.
            return it == by_kind.end() ? 1 : it->second;
        };
    };
    EXPECT_EQ(find_nearest_scene_object_index(objects, click, prio({{"contour", 0}}), false), 1);
    // With equal priorities distance decides again, and 10 px beats 17 px. This shows that the
    // previous result came from the bucket alone.
    EXPECT_EQ(find_nearest_scene_object_index(objects, click, prio({}), false), 0);
    // A line brought to front at 17 px beats a point at 0 px.
    objects = {point({0, 0}, pt), line({-50, 17}, {50, 17}, drawn)};
    EXPECT_EQ(find_nearest_scene_object_index(objects, click, prio({{"draw", 2}}), false), 1);
    EXPECT_EQ(find_nearest_scene_object_index(objects, click, prio({}), false), 0);
    // Equal distance and priority: the earlier object wins.
    objects = {point({3, 4}, pt), line({-5, 5}, {5, 5}, drawn)};
    // Both are exactly 5 px away: the point by the 3-4-5 triangle, the line because it runs at y =
    // 5.
    EXPECT_EQ(find_nearest_scene_object_index(objects, click, prio({}), false), 0);
    // A point sign with a 24 px pick radius is taken at 20 px; a line at 20 px is not.
    SceneObject sign = circle({20, 0}, 0.5, false);
    // The builder's radius of 0.5 is replaced by 1, so that from the click at (-1, 0) the centre
    // is 21 px away and the rim exactly 20 px: beyond the usual 18 px but within the sign's own 24
    // px.
    sign.key = scene_key("geodetic", {qint64(0)});
    sign.radius_px = 1;
    sign.pick_radius_px = 24;
    objects = {line({-50, 20}, {50, 20}, drawn)};
    // The line is tested alone first, to prove that 20 px is out of reach for an object without a
    // pick radius of its own. In the next pick it is still 20 px away, so index 1 can come only
    // from the sign.
    EXPECT_EQ(find_nearest_scene_object_index(objects, click, prio({}), false), -1);
    objects.push_back(sign);
    EXPECT_EQ(find_nearest_scene_object_index(objects, {-1, 0}, prio({}), false), 1);
    // The linear picker keeps the fixed 18 px limit and skips texts and points.
    EXPECT_EQ(find_nearest_scene_object_index(objects, {-1, 0}, prio({}), true), -1);
    objects = {point({0, 0}, pt), text({0, 0}, "ab", 10), line({-50, 12}, {50, 12}, drawn)};
    EXPECT_EQ(find_nearest_scene_object_index(objects, click, prio({}), true), 2);
}

// Fills are left out by their key, not by their geometry: the click in the middle lies inside both
// polygons, where the distance would be 0, and still yields -1.
TEST(HitTest, FillPartsAreNeverPicked)
{
    SceneObject fill = poly(square, "polygon", true);
    fill.key = scene_key("forest", {qint64(0), QStringLiteral("fill")});
    SceneObject edge = poly(square, "polyline", true);
    edge.key = scene_key("forest", {qint64(0), QStringLiteral("contour")});
    // The same geometry under a second kind shows that the rule covers relief symbols as well as
    // areas.
    SceneObject relief_fill = fill;
    relief_fill.key = scene_key("cliff_symbol", {qint64(0), QStringLiteral("fill")});
    // Every key gets the same priority, so buckets play no part in these picks.
    const auto none = [](const SceneObjectKey&) { return 1; };
    // Deep inside, farther than 18 px from every edge: nothing.
    EXPECT_EQ(find_nearest_scene_object_index({fill, relief_fill, edge}, {50, 50}, none, false), -1);
    // Near the edge the outline is taken.
    EXPECT_EQ(find_nearest_scene_object_index({fill, relief_fill, edge}, {50, 5}, none, false), 2);
    EXPECT_TRUE(is_area_symbol_fill_key(fill.key));
    EXPECT_TRUE(is_area_symbol_fill_key(relief_fill.key));
    EXPECT_FALSE(is_area_symbol_fill_key(edge.key));
    // The part name alone is not enough: a "draw" key ending in "fill" does not count as an area
    // symbol fill, so the kind has to match too.
    EXPECT_FALSE(is_area_symbol_fill_key(scene_key("draw", {qint64(1), QStringLiteral("fill")})));
}

// Window boxes are the plain extents, without the padding that picking adds to a text. "abc" at 10
// px from x = 10 ends at 10 + 3 * 6 = 28, and in "abcd\nab" the longer line sets the right side at
// 34 while the second line moves the bottom from 100 to 110. Corners come out ordered, as the line
// given from (10, 20) to (4, 2) shows.
TEST(HitTest, WindowBoxes)
{
    struct Case {
        const char* what;
        SceneObject obj;
        std::optional<ScreenBox> box;
    };
    // With nothing but its shape set, the dimension must give no box at all, rather than an empty
    // one at the origin.
    SceneObject dim;
    dim.shape = "dimension";
    const Case cases[] = {
        {"line", line({10, 20}, {4, 2}), ScreenBox{4, 2, 10, 20}},
        {"circle", circle({10, 10}, 5, false), ScreenBox{5, 5, 15, 15}},
        {"text of 3 characters", text({10, 100}, "abc", 10), ScreenBox{10, 90, 28, 100}},
        {"two-line text", text({10, 100}, "abcd\nab", 10), ScreenBox{10, 90, 34, 110}},
        {"text ignores rotation", text({10, 100}, "abc", 10, 90), ScreenBox{10, 90, 28, 100}},
        {"polyline", poly({{3, 9}, {1, 4}, {7, 2}}, "polyline", false), ScreenBox{1, 2, 7, 9}},
        {"empty polyline", poly({}, "polyline", false), std::nullopt},
        {"dimension never", dim, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto b = _scene_object_screen_bounds(c.obj);
        // The presence of a box is asserted before its values are read: once both sides agree, a
        // filled b means that c.box can be dereferenced too.
        ASSERT_EQ(b.has_value(), c.box.has_value()) << c.what;
        if (b) {
            EXPECT_DOUBLE_EQ(b->x1, c.box->x1) << c.what;
            EXPECT_DOUBLE_EQ(b->y1, c.box->y1) << c.what;
            EXPECT_DOUBLE_EQ(b->x2, c.box->x2) << c.what;
            EXPECT_DOUBLE_EQ(b->y2, c.box->y2) << c.what;
        }
    }
}

// One index is synced again and again, so each block also checks that the state left by the
// selection before it is gone.
TEST(SelectionIndexTest, LabelsContoursAndBuckets)
{
    SelectionIndex index;
    // A label key with one item stands for the whole label; a second item names one of its parts.
    const auto label = [](const char* name, const char* part = nullptr) {
        SceneObjectKey k = scene_key("point_label", {QString::fromUtf8(name)});
        if (part)
            k.items.emplace_back(QString::fromUtf8(part));
        return k;
    };
    // sync reports whether the selection changed, so the same call repeated must return false.
    EXPECT_TRUE(index.sync({label("7", "height")}, {}));
    EXPECT_FALSE(index.sync({label("7", "height")}, {}));
    // Selection spreads from a part to the whole label, but not from one part to its siblings:
    // with "height" taken, label 7 counts as selected and its "name" does not.
    EXPECT_TRUE(index.is_selected(label("7"), nullptr));
    EXPECT_TRUE(index.is_selected(label("7", "height"), nullptr));
    EXPECT_FALSE(index.is_selected(label("7", "name"), nullptr));
    const std::uint64_t r = index.revision();
    // The whole label replaces the part, and now all three parts count as selected although none
    // of them is in the selection by itself.
    index.sync({label("7")}, {});
    EXPECT_GT(index.revision(), r);
    for (const char* part : {"name", "height", "desc"})
        EXPECT_TRUE(index.is_selected(label("7", part), nullptr)) << part;

    // Polylines 0 and 1 meet within 0.25 m; 2 touches 1 only; 3 has one vertex.
    std::vector<ElevationContour> levels(1);
    // The end (10, 0) and the start (10.2, 0.1) are about 0.224 m apart, just under the limit, and
    // (20, 0) and (20, 0.2) are 0.2 m apart. The single vertex of polyline 3 lies exactly on the
    // start of polyline 0, so its refusal below is due to its vertex count and not to distance.
    levels[0].polylines = {{{0, 0}, {10, 0}}, {{10.2, 0.1}, {20, 0}}, {{20, 0.2}, {30, 5}}, {{0, 0}}};
    const auto contour = [](qint64 p) { return scene_key("contour", {qint64(0), p}); };
    index.sync({contour(0)}, {});
    EXPECT_TRUE(index.is_selected(contour(1), &levels));
    EXPECT_FALSE(index.is_selected(contour(2), &levels));  // no chains
    EXPECT_FALSE(index.is_selected(contour(3), &levels));
    // There is just one level, so level index 1 is out of range and must answer false instead of
    // being read.
    EXPECT_FALSE(index.is_selected(scene_key("contour", {qint64(1), qint64(1)}), &levels));

    // Buckets are passed separately from the selection and work while it is empty. A bucket set on
    // a whole label reaches its parts, but one set on contour 2 does not spread to contour 1,
    // which it touches.
    index.sync({}, {{label("7"), "above_points"}, {contour(2), "below_contours"}});
    EXPECT_EQ(index.bucket(label("7", "desc")), "above_points");
    EXPECT_EQ(index.bucket(contour(2)), "below_contours");
    EXPECT_EQ(index.bucket(contour(1)), QString());

    // Points and drawn lines select no label part; a label part key among them selects
    // its part and its whole label, and the test follows the selection back and forth.
    const SceneObjectKey point7 = scene_key("point", {QStringLiteral("7")});
    // The second round enters the first state from the one with a label part, so anything the
    // index remembers about label parts has to be dropped as well as gained.
    for (int round = 0; round < 2; ++round) {
        index.sync({point7, scene_key("draw", {qint64(3)})}, {});
        EXPECT_TRUE(index.is_selected(point7, nullptr));
        EXPECT_FALSE(index.is_selected(label("7", "name"), nullptr));
        EXPECT_FALSE(index.is_selected(label("7"), nullptr));
        index.sync({point7, label("8", "desc")}, {});
        EXPECT_TRUE(index.is_selected(label("8", "desc"), nullptr));
        EXPECT_TRUE(index.is_selected(label("8"), nullptr));
        EXPECT_FALSE(index.is_selected(label("7", "desc"), nullptr));
    }
}

// A selection large enough to be copied, hashed and placed on the workers: against a plain
// set, every key asked (taken, never taken, label parts through their whole label and
// back) and the distinct count; then one key more, one less, and back to empty.
TEST(SelectionIndexTest, LargeSelectionsAnswerAsASet)
{
    // A fixed seed and plain remainders of the generator's output give the same selection on every
    // run, so a failure can be repeated.
    std::mt19937 rng(11);
    const auto label = [](int name, const char* part) {
        SceneObjectKey k = scene_key("point_label", {QString::number(name)});
        if (part)
            k.items.emplace_back(QString::fromLatin1(part));
        return k;
    };
    const char* parts[] = {"name", "height", "desc"};
    std::vector<SceneObjectKey> selection;
    for (int i = 0; i < 30000; ++i) {
        // Drawing 30000 times from 20000 names makes repeated keys common, so the distinct count
        // has to differ from the length of the list.
        const int name = int(rng() % 20000);
        switch (rng() % 5) {
        case 0: selection.push_back(scene_key("point", {QString::number(name)})); break;
        case 1: selection.push_back(label(name, nullptr)); break;
        case 2: selection.push_back(scene_key("draw", {qint64(name), qint64(rng() % 3)})); break;
        // The default branch takes two of the five outcomes, so about 12000 of the keys are label
        // parts, the kind with the most involved rules.
        default: selection.push_back(label(name, parts[rng() % 3])); break;
        }
    }
    selection.push_back(selection[17]); // met twice
    // The set is the reference: it knows nothing of labels and parts, and the two helpers below
    // add those rules on top of it.
    QSet<SceneObjectKey> set(selection.begin(), selection.end());
    SelectionIndex index;
    ASSERT_TRUE(index.sync(selection, {}));
    EXPECT_EQ(index.distinct_count(), std::size_t(set.size()));
    const auto whole_of = [&](int name) { return set.contains(label(name, nullptr)); };
    const auto part_of = [&](int name) {
        return set.contains(label(name, "name")) || set.contains(label(name, "height")) ||
               set.contains(label(name, "desc"));
    };
    int taken = 0;
    // Names stop at 19999 in the selection, so the last thousand asked here were never taken and
    // must all be refused.
    for (int name = 0; name < 21000; ++name) {
        const SceneObjectKey point = scene_key("point", {QString::number(name)});
        ASSERT_EQ(index.contains(point), set.contains(point)) << name;
        ASSERT_EQ(index.is_selected(label(name, nullptr), nullptr), whole_of(name) || part_of(name)) << name;
        for (const char* part : parts) {
            const SceneObjectKey k = label(name, part);
            ASSERT_EQ(index.is_selected(k, nullptr), set.contains(k) || whole_of(name)) << name << part;
            taken += set.contains(k);
        }
        ASSERT_EQ(index.contains(scene_key("draw", {qint64(name), qint64(1)})),
                  set.contains(scene_key("draw", {qint64(name), qint64(1)})));
    }
    // Guards against a loop that agrees only because almost nothing was selected.
    EXPECT_GT(taken, 5000);
    // Without any whole label, a part is selected by its own key alone.
    std::vector<SceneObjectKey> parts_only;
    // Dropping the whole labels takes away the rule that selects a part through its label, so from
    // here each part must match the set exactly.
    for (const SceneObjectKey& k : selection)
        if (k.kind == QLatin1String("point_label") && k.items.size() == 2)
            parts_only.push_back(k);
    ASSERT_TRUE(index.sync(parts_only, {}));
    const QSet<SceneObjectKey> only(parts_only.begin(), parts_only.end());
    for (int name = 0; name < 20000; ++name)
        for (const char* part : parts)
            ASSERT_EQ(index.is_selected(label(name, part), nullptr), only.contains(label(name, part)));
    parts_only.push_back(scene_key("point", {QStringLiteral("x")}));
    ASSERT_TRUE(index.sync(parts_only, {}));
    EXPECT_TRUE(index.contains(parts_only.back()));
    // A large selection passed again unchanged must be recognised as the same one and return
    // false.
    EXPECT_FALSE(index.sync(parts_only, {}));
    parts_only.pop_back();
    ASSERT_TRUE(index.sync(parts_only, {}));
    EXPECT_FALSE(index.contains(scene_key("point", {QStringLiteral("x")})));
    EXPECT_EQ(index.distinct_count(), std::size_t(only.size()));
    ASSERT_TRUE(index.sync({}, {}));
    EXPECT_TRUE(index.empty());
    // parts_only still holds its keys; the index alone was emptied, so a key that was selected a
    // moment ago must now be refused.
    EXPECT_FALSE(index.is_selected(parts_only.front(), nullptr));
}

// A selection that outgrows the index's copy (made afresh) and shrinks again: each time
// every key of it and none of the one before answers, the count the distinct keys.
TEST(SelectionIndexTest, CopiesMadeAfreshForLongerSelectionsAnswerAsTheirSets)
{
    const auto list = [](int from, int count) {
        std::vector<SceneObjectKey> keys;
        for (int i = from; i < from + count; ++i)
            keys.push_back(i % 3 ? scene_key("point", {QString::number(6172000 + i)})
                                 : scene_key("contour", {qint64(i / 7), qint64(i % 7)}));
        return keys;
    };
    SelectionIndex index;
    int before_from = 0, before_count = 0;
    for (const auto& [from, count] : {std::pair{0, 100}, {50, 70000}, {1000, 140000}, {200000, 90000}, {5, 10}}) {
        std::vector<SceneObjectKey> keys = list(from, count);
        keys.push_back(keys.front());  // met twice
        ASSERT_TRUE(index.sync(keys, {}));
        EXPECT_EQ(index.distinct_count(), std::size_t(count)) << from;
        for (int i = std::min(from, before_from); i < std::max(from + count, before_from + before_count); i += 7) {
            const SceneObjectKey k = list(i, 1).front();
            ASSERT_EQ(index.contains(k), i >= from && i < from + count) << from << " " << i;
        }
        before_from = from;
        before_count = count;
    }
}

} // namespace

namespace {

// The cached list skips objects by their pick boxes: over random objects of every shape
// and random clicks it must pick exactly what the plain pass over every object picks.
TEST(HitTest, PickBoxesNeverChangeThePick)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0, 400), small(-40, 40), unit(0, 1);
    // This type goes to the overload that uses pick boxes, while its objects vector goes to the
    // plain one, so both passes see the same objects in the same order.
    SelectableSceneObjects list;
    for (int i = 0; i < 600; ++i) {
        const QPointF a(u(rng), u(rng));
        SceneObject o;
        switch (i % 7) {
        case 0: o = line(a, a + QPointF(small(rng), small(rng))); break;
        case 1: o = circle(a, unit(rng) * 30, i % 2 == 0, i % 3 == 0); break;
        // One text in three is turned, by up to 160 degrees either way, so its pick box has to
        // enclose a rotated rectangle.
        case 2: o = text(a, i % 2 ? "ab\ncdef" : "x", 4 + unit(rng) * 20, i % 3 ? 0.0 : small(rng) * 4); break;
        case 3: o = poly({a, a + QPointF(small(rng), 0), a + QPointF(small(rng), small(rng))}, "polygon", true); break;
        case 4: o = poly({a, a + QPointF(small(rng), small(rng))}, "polyline", false); break;
        // Own pick radii from 10 to 40 px fall on both sides of the usual 18 px, so a box widened
        // by one fixed margin would lose some of these points.
        case 5: o = point(a); o.pick_radius_px = 10 + unit(rng) * 30; break;
        // A polyline of one point has no finite distance; it must stay unpicked and must not shift
        // the indices of the others.
        default: o = poly({a}, "polyline", false); break;
        }
        o.key = scene_key("draw", {qint64(i)});
        list.objects.push_back(std::move(o));
    }
    // Priorities 0, 1 and 2 are mixed over the scene, so a nearer object may not hide a farther
    // one of higher priority. The number is read as a qint64, which holds because every key above
    // was built with one.
    const auto prio = [](const SceneObjectKey& k) { return int(std::get<qint64>(k.items[0]) % 3); };
    int hits = 0;
    for (int c = 0; c < 3000; ++c) {
        const QPointF click(u(rng), u(rng));
        for (bool linear : {false, true}) {
            const auto plain = find_nearest_scene_object_index(list.objects, click, prio, linear);
            EXPECT_EQ(find_nearest_scene_object_index(list, click, prio, linear), plain);
            hits += plain >= 0;
        }
    }
    // Two passes that both find nothing would agree too, so a good share of the 6000 picks must
    // hit something.
    EXPECT_GT(hits, 1000);
}

} // namespace

// The revision of a kind moves exactly when its selected keys, in order, differ between
// one selection and the next: a table of changes against the test's own per-kind lists,
// kinds spelled as literals and as texts made at run time (equal text, storage of their
// own), large enough that the index works on the workers.
TEST(SelectionIndexTest, KindRevisionsMoveWhenThatKindsKeysChange)
{
    // The text is built anew on each call, so two equal kinds do not share storage and comparing
    // them by address would take them for different ones.
    const auto made = [](const char* kind) { return QString::fromUtf8(QByteArray(kind)); };
    const auto points = [&](int from, int count, bool own_text) {
        std::vector<SceneObjectKey> keys;
        for (int i = from; i < from + count; ++i)
            keys.push_back(SceneObjectKey{own_text ? made("point") : QStringLiteral("point"), {QString::number(i)}});
        return keys;
    };
    const auto join = [](std::vector<SceneObjectKey> a, const std::vector<SceneObjectKey>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<SceneObjectKey> contours{SceneObjectKey{QStringLiteral("contour"), {qint64(0), qint64(1)}},
                                               SceneObjectKey{made("contour"), {qint64(2), qint64(0)}}};
    const std::vector<SceneObjectKey> other_contours{SceneObjectKey{QStringLiteral("contour"), {qint64(0), qint64(2)}}};
    const std::vector<SceneObjectKey> draws{SceneObjectKey{made("draw"), {qint64(5)}}};
    struct Step {
        const char* what;
        std::vector<SceneObjectKey> selection;
    };
    // Each step is compared with the one before. In the fourth, for example, a draw key lands
    // between points 2999 and 3000: the points keep their keys and order, so their revision must
    // stay, while contour loses its key and draw gains one, so both of those move.
    const std::vector<Step> steps{
        {"from nothing", join(points(0, 6000, false), contours)},
        {"the same keys, kinds of their own text", join(points(0, 6000, true), contours)},
        {"contours changed", join(points(0, 6000, true), other_contours)},
        {"points interleaved with a draw key", join(join(points(0, 3000, false), draws), points(3000, 3000, true))},
        {"one point more", join(join(points(0, 3000, false), draws), points(3000, 3001, false))},
        {"down to nothing", {}},
        {"nothing again", {}},
        {"draws alone", draws},
    };
    const auto of_kind = [](const std::vector<SceneObjectKey>& keys, const QString& kind) {
        std::vector<SceneObjectKey> out;
        for (const SceneObjectKey& k : keys)
            if (k.kind == kind)
                out.push_back(k);
        return out;
    };
    SelectionIndex index;
    std::vector<SceneObjectKey> before;
    for (const Step& step : steps) {
        // The revisions are noted before the sync, since an unchanged kind is checked against its
        // own earlier value and not against the index's revision.
        std::map<QString, std::uint64_t> had;
        for (const char* kind : {"point", "contour", "draw"})
            had[kind] = index.kind_revision(kind);
        index.sync(step.selection, {});
        for (const char* kind : {"point", "contour", "draw"}) {
            // The lists are compared in order, so the same keys of a kind in another order would
            // count as a change.
            const bool changed = of_kind(before, kind) != of_kind(step.selection, kind);
            if (changed)
                EXPECT_EQ(index.kind_revision(kind), index.revision()) << step.what << ": " << kind;
            else
                EXPECT_EQ(index.kind_revision(kind), had[kind]) << step.what << ": " << kind;
        }
        before = step.selection;
    }
}

namespace {

// The view's key map over a list long enough to be hashed and placed on the workers:
// every key finds the first object holding it (the objects tell their places by p1.x),
// keys never listed find nothing, a run of keys finds what each finds alone, and the
// count is the number of distinct keys. Keys repeat near and far apart, so repeats fall
// in every stretch of the table, some probing past a stretch's end.
TEST(SelectableMap, LongListsFindEachKeysFirstObject)
{
    std::mt19937 rng(5);
    const auto key_of = [](int k) {
        switch (k % 4) {
        case 0: return scene_key("point", {QString::number(6172000 + k)});
        case 1: return scene_key("point_label", {QString::number(6172000 + k), QStringLiteral("height")});
        case 2: return scene_key("contour", {qint64(k / 7), qint64(k % 7)});
        default: return scene_key("draw", {qint64(k)});
        }
    };
    auto list = std::make_shared<SelectableSceneObjects>();
    std::map<int, int> first;  // key number -> first place
    for (int i = 0; i < 60000; ++i) {
        // A third repeat an earlier key: the one just before, or any before.
        int k = i;
        if (i > 0 && rng() % 3 == 0)
            k = rng() % 2 ? int(list->objects.back().p2.x()) : int(list->objects[rng() % std::size_t(i)].p2.x());
        SceneObject o;
        o.key = key_of(k);
        o.p1 = QPointF(i, 0);
        o.p2 = QPointF(k, 0);
        list->objects.push_back(std::move(o));
        first.emplace(k, i);
    }
    // Keys at home in the table's last slots, each twice: their probes run past its end
    // and wrap to its front.
    hash_slots::Slots sized;
    hash_slots::empty_slots(sized, list->objects.size() + 24);
    std::vector<int> at_end;
    for (int k = 100000; at_end.size() < 12; ++k)
        if (hash_slots::home_of(hash_slots::spread(key_of(k)), sized.size()) + 3 >= sized.size())
            at_end.push_back(k);
    for (int round = 0; round < 2; ++round)
        for (const int k : at_end) {
            SceneObject o;
            o.key = key_of(k);
            o.p1 = QPointF(double(list->objects.size()), 0);
            first.emplace(k, int(list->objects.size()));
            list->objects.push_back(std::move(o));
        }
    const SelectableSceneObjectMap map(list);
    EXPECT_EQ(map.size(), first.size());
    std::vector<int> numbers(62000);
    std::iota(numbers.begin(), numbers.end(), 0);
    numbers.insert(numbers.end(), at_end.begin(), at_end.end());
    std::vector<SceneObjectKey> asked;
    std::vector<const SceneObject*> expected;
    for (const int k : numbers) {
        const SceneObjectKey key = key_of(k);
        const auto at = first.find(k);
        const SceneObject* o = map.find(key);
        if (at == first.end()) {
            ASSERT_EQ(o, nullptr) << k;
        } else {
            ASSERT_NE(o, nullptr) << k;
            ASSERT_EQ(int(o->p1.x()), at->second) << k;
        }
        asked.push_back(key);
        expected.push_back(o);
    }
    std::vector<const SceneObject*> found(asked.size());
    map.find_run(asked.data(), asked.size(), found.data());
    EXPECT_EQ(found, expected);
    // A short list is placed on the calling thread: the same answers.
    auto few = std::make_shared<SelectableSceneObjects>();
    few->objects.assign(list->objects.begin(), list->objects.begin() + 300);
    const SelectableSceneObjectMap small(few);
    for (int k = 0; k < 300; ++k) {
        const SceneObject* o = small.find(key_of(k));
        const auto at = first.find(k);
        ASSERT_EQ(o != nullptr, at != first.end() && at->second < 300) << k;
        if (o)
            ASSERT_EQ(int(o->p1.x()), at->second) << k;
    }
}

} // namespace

namespace {

// The pass hasher gives qHash of every key, whatever texts share an address: literals
// met again and again, equal texts apart, one buffer read at two lengths, empty texts,
// numbers, and more texts in turn than it remembers.
TEST(KeyHasher, GivesTheKeysOwnHash)
{
    static const QChar raw[] = {u'6', u'1', u'7', u'2', u'0', u'0', u'1'};
    const QString whole = QString::fromRawData(raw, 7), head = QString::fromRawData(raw, 4);
    const QString point = QStringLiteral("point"), label = QStringLiteral("point_label");
    std::vector<SceneObjectKey> keys{
        scene_key(point, {whole}),
        scene_key(label, {whole, QStringLiteral("name")}),
        scene_key(label, {head, QStringLiteral("name")}),
        scene_key(point, {head}),
        scene_key(point, {QString()}),
        scene_key(QString(), {}),
        scene_key(QStringLiteral("contour"), {qint64(12), qint64(-3)}),
        scene_key(QStringLiteral("contour"), {qint64(1) << 40, qint64(0)}),
        scene_key(QStringLiteral("draw"), {qint64(7), QStringLiteral("leader")}),
        scene_key(label, {QString(300, u'Ж'), QStringLiteral("desc")}),
    };
    std::mt19937 rng(9);
    for (int i = 0; i < 4000; ++i) {
        const QString name = QString::number(6172000 + int(rng() % 50));  // equal texts apart
        switch (rng() % 4) {
        case 0: keys.push_back(scene_key(point, {name})); break;
        case 1: keys.push_back(scene_key(label, {name, QStringLiteral("height")})); break;
        case 2: keys.push_back(keys[rng() % keys.size()]); break;  // a shared text met again
        default: keys.push_back(scene_key(QStringLiteral("draw"), {qint64(rng() % 100)})); break;
        }
    }
    hash_slots::KeyHasher hash;
    for (std::size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(hash(keys[i]), qHash(keys[i])) << i << " " << scene_key_debug_text(keys[i]).toStdString();
}

} // namespace
