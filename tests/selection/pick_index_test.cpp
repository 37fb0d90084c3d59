// The pick finds its candidates through the index of points and contour lines instead of
// the whole selectable list, and a few keys are looked up among their own records' objects:
// both must come out as over the whole list (the oracle: the plain scan of a fresh build
// and a map over it), at every click of the view, in every state the table sets up.
#include "common/project_window.h"
#include "input/mode_services.h"
#include "selection/select_tool.h"
#include "selection/selection.h"
#include "app/starter_services.h"
#include "selection/scene_hit_test.h"
#include "selection/scene_object_key.h"
#include "selection/selection_index.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QSet>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Sets up a small survey drawing in a project window and checks two shortcuts against a plain list
// built on the spot: picking by click, and finding objects by key. The two table tests make a new
// Site for each entry, run the entry's setup on it, and then build the list to compare with, so a
// setup may change the project freely. The last test needs no table: it clicks one point and
// compares two painted frames, made before and after the whole list is asked for.
double e(double x) { return 7400120.0 + x; }
double n(double y) { return 6172040.0 + y; }

// Survey points with names, heights and descriptions (one of two lines, one long), two on
// one spot, one name twice, heights of many digits; contour lines (one with a vertex that
// is not a number), drawn lines, a text, a forest and a slope.
struct Site : ProjectWindow {
    // The switch below looks in this set at each call, so a setup can hide a layer after the
    // window is built.
    QSet<QString> hidden_layers;

    Site()
    {
        // The lambda keeps a pointer to this Site, so the Site has to stay in place for as long as
        // the window may call it.
        w->_layer_switch = [this](const QString& name) -> std::optional<bool> { return !hidden_layers.contains(name); };
        std::vector<PointPtr> pts;
        // Row 2, column 5 gives point 325 at north 2 * 9.3 + 2 * 0.7 = 20.0, east 55.5 and height
        // 141.25 + 1.0 - 1.25 = 141.0, with a description since 5 % 4 is 1. North comes before
        // east in make_point, the reverse of QPointF below.
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 10; ++c)
                pts.push_back(make_point(QString::number(300 + r * 10 + c), n(r * 9.3 + (c % 3) * 0.7),
                                         e(c * 11.1 + (r % 2) * 3.4), 141.25 + 0.5 * r - 0.25 * c,
                                         c % 4 == 1 ? QStringLiteral("опора") : QString()));
        pts.push_back(make_point(QStringLiteral("ПК1"), n(30.0), e(50.0), 141.0));
        pts.push_back(make_point(QStringLiteral("ПК1а"), n(30.0), e(50.0), 141.0));
        // Repeats the name of the point at east 50, north 30, about 56 units away, so one name
        // stands for two places.
        pts.push_back(make_point(QStringLiteral("ПК1"), n(61.0), e(97.0), 140.5));
        pts.push_back(make_point(QStringLiteral("к2"), n(12.0), e(27.0), 12345678.125,
                                 QStringLiteral("колодец\nчугунный люк")));
        pts.push_back(make_point(QStringLiteral("к3"), n(48.0), e(8.0), 139.0,
                                 QStringLiteral("граница участка по забору из сетки-рабицы до угла сарая")));
        mw.project().points.assign(pts);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The second line of the first contour ends on its own first vertex and has a NaN east in
        // between. Ordered comparisons with NaN are false, so bounds and distances worked out over
        // this line meet a value that is neither inside nor outside.
        mw.project().elevation_contours = std::vector<ElevationContour>{
            {141.0,
             {{QPointF(e(2), n(4)), QPointF(e(30.2), n(21.7)), QPointF(e(65.5), n(15.1)), QPointF(e(110), n(50))},
              {QPointF(e(40), n(60)), QPointF(nan, n(61)), QPointF(e(52), n(66)), QPointF(e(60), n(58)), QPointF(e(40), n(60))}},
             true},
            {141.5, {{QPointF(e(5), n(35)), QPointF(e(100), n(36))}}, false}};
        // Takes east before north for both ends, unlike make_point.
        auto line = [&](double e1, double n1, double e2, double n2) {
            return std::make_shared<DrawElement>(
                "line", DataMap{{"p1", DataValue::pair(e(e1), n(n1))}, {"p2", DataValue::pair(e(e2), n(n2))}});
        };
        auto text = std::make_shared<DrawElement>(
            "text", DataMap{{"position", DataValue::pair(e(20.5), n(70.1))}, {"text", DataValue("Сарай")}});
        mw.project().draw_elements.assign(
            std::vector<DrawElementPtr>{line(1.3, 2.2, 77.9, 41.3), line(50, 30, 52.5, 12.25), text});
        AreaSymbolRecord forest;
        forest.contour = {make_point("f1", n(40), e(70), 0), make_point("f2", n(40), e(100), 0),
                          make_point("f3", n(70), e(90), 0)};
        mw.project().forest_areas = std::vector<AreaSymbolRecord>{forest};
        ReliefSymbolRecord slope;
        slope.upper = {make_point("u1", n(2), e(70), 0), make_point("u2", n(8), e(85), 0)};
        slope.lower = {make_point("l1", n(-3), e(71), 0), make_point("l2", n(1), e(84), 0)};
        // The stroke runs roughly from edge to edge: at east 78 the upper edge is at north 2 + 6 *
        // 8 / 15 = 5.2, and the stroke starts at 5.
        slope.strokes = {{e(78), n(5), e(78.5), n(-1)}};
        mw.project().slope_symbols = std::vector<ReliefSymbolRecord>{slope};
        // Comes after all the data is assigned, so that the view is fitted to the full drawing.
        w->fit_to_content();
        start_edit_select_mode(*w);
    }
};

using Setup = std::function<void(Site&)>;

void zoom_in(Site& s)
{
    for (int i = 0; i < 3; ++i)
        s.w->zoom_at_point(1, QPointF(400, 300));
    // Closes the zoom before anything is compared, so the picks are made on a view at rest.
    s.w->_end_interaction();
}

void zoom_out(Site& s)
{
    for (int i = 0; i < 4; ++i)
        s.w->zoom_at_point(-1, QPointF(500, 350));
    s.w->_end_interaction();
}

struct Case {
    const char* name;
    Setup setup;
};

// Both table tests run over this array, so a new entry is checked for clicks and for keys alike.
const Case kCases[] = {
    {"the fitted view", [](Site&) {}},
    {"zoomed in", zoom_in},
    {"zoomed out, labels at their smallest", zoom_out},
    {"labels of one offset and one styled larger",
     [](Site& s) {
         // The label is shifted off its point, and the one below grows to a font size of 9, so a
         // search that starts from the points has to reach further than for plain labels.
         s.w->scene()._set_point_label_offset(QStringLiteral("325"), QPointF(30.0, -12.0));
         s.mw.project().scene_object_style_overrides.set(scene_key("point_label", {QStringLiteral("342")}),
                                                         DataMap{{"font_size_m", DataValue(9.0)}});
     }},
    {"hidden and deleted objects",
     [](Site& s) {
         s.mw.project().deleted_scene_object_keys.insert(scene_key("point", {QStringLiteral("311")}));
         s.mw.project().deleted_scene_object_keys.insert(
             scene_key("point_label", {QStringLiteral("ПК1"), QStringLiteral("height")}));
         s.mw.project().deleted_scene_object_keys.insert(scene_key("contour", {qint64(0), qint64(1)}));
         // The keys went straight into the project's set, so the revision is raised by hand, after
         // the last of them.
         s.w->scene()._bump_hidden_scene_keys_revision();
         s.hidden_layers.insert(QStringLiteral("action_point_desc"));
     }},
    {"points hidden", [](Site& s) { s.hidden_layers.insert(QStringLiteral("action_points")); }},
    {"contours and labels hidden",
     [](Site& s) {
         s.hidden_layers.insert(QStringLiteral("action_contours"));
         s.hidden_layers.insert(QStringLiteral("action_point_name"));
         s.hidden_layers.insert(QStringLiteral("action_point_height"));
         s.hidden_layers.insert(QStringLiteral("action_point_desc"));
     }},
    {"buckets above points and below contours",
     [](Site& s) {
         // With priority_of below, this contour line ranks 2 and point 334 ranks 0, while objects
         // without an entry rank 1.
         s.mw.project().scene_object_z_orders = {
             {scene_key("contour", {qint64(0), qint64(0)}), QStringLiteral("above_points")},
             {scene_key("point", {QStringLiteral("334")}), QStringLiteral("below_contours")}};
     }},
    {"after an edit: a point moved, one added, a contour replaced",
     [](Site& s) {
         // The result is dropped on purpose: without this call the first index would be built
         // after the edit, and one left over from before it could not show up.
         s.w->scene()._find_nearest_scene_object(QPointF(200, 200)); // the index of the state before
         // Index 12 is row 1, column 2, point 312. The edit is made on a copy that replaces the
         // pointer, so the old Point keeps its values; its east goes from 25.6 to 38.6.
         auto moved = std::make_shared<Point>(*s.mw.project().points[12]);
         moved->east += 13.0;
         moved->annotation = QStringLiteral("новая опора");
         std::vector<PointPtr> pts = s.mw.project().points.vec();
         pts[12] = moved;
         pts.push_back(make_point(QStringLiteral("доп"), n(22.0), e(60.0), 150.0));
         s.mw.project().points.assign(pts);
         auto contours = s.mw.project().elevation_contours.vec();
         contours[1].polylines[0] = {QPointF(e(5), n(25)), QPointF(e(55), n(26)), QPointF(e(100), n(45))};
         s.mw.project().elevation_contours = contours;
         // Raised once, after the last direct write, to mark the model as changed.
         ++s.mw.project().model_revision;
     }},
};

KeyPriority priority_of(DrawingWidget* w)
{
    // The returned function holds a reference to this index, so it must not outlive the window's
    // selection. Call this after the setup, since the z orders are read here.
    const SelectionIndex& index = w->selection().synced(w->project().scene_object_z_orders);
    return [&index](const SceneObjectKey& key) {
        const QString b = index.bucket(key);
        return b == QLatin1String("above_points") ? 2 : (b == QLatin1String("below_contours") ? 0 : 1);
    };
}

// The object as the pick reports it, for comparison with the oracle's.
std::string seen(const SceneObject* o)
{
    if (!o)
        return "nothing";
    // Comparing text lets two NaN coordinates match, which they would not as numbers. Coordinates
    // are written to six decimals, and of the points only their number is compared.
    return scene_key_debug_text(o->key).toStdString() + " " + o->shape.toStdString() + " " +
           std::to_string(o->center.x()) + "," + std::to_string(o->center.y()) + " " +
           std::to_string(o->anchor.x()) + "," + std::to_string(o->anchor.y()) + " " +
           std::to_string(o->points.size());
}

// Clicks every 7 pixels, and on and beside every object's grips and anchors (ties).
std::vector<QPointF> clicks_over(const Site& s, const std::vector<SceneObject>& objects)
{
    std::vector<QPointF> out;
    for (int y = 1; y < s.w->height(); y += 7)
        for (int x = 2; x < s.w->width(); x += 7)
            out.emplace_back(x, y);
    for (const SceneObject& o : objects) {
        std::vector<QPointF> spots = o.control_points;
        spots.push_back(o.anchor);
        // The offsets give a direct hit, two near misses at 17.5 and about 10.8 pixels, and one
        // about 40 away. Spots outside the window are kept as clicks too.
        for (const QPointF& p : spots)
            for (const QPointF& d : {QPointF(0, 0), QPointF(17.5, 0), QPointF(-9, 6), QPointF(40, -3)})
                out.push_back(p + d);
    }
    return out;
}

TEST(PickIndex, ClicksPickWhatTheWholeListPicks)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Site s;
        c.setup(s);
        const KeyPriority priority = priority_of(s.w);
        std::vector<SceneObject> whole;
        // Built anew from the current state into a local vector, so the expected answer owes
        // nothing to the index under test.
        s.w->scene()._build_selectable_groups(s.w->_build_scene_state(), whole);
        ASSERT_GT(whole.size(), 10u);
        std::size_t picked = 0;
        for (const QPointF& click : clicks_over(s, whole))
            for (const bool linear : {false, true}) {
                // A negative result means that nothing is near enough, which seen() writes as
                // "nothing".
                const std::ptrdiff_t want = find_nearest_scene_object_index(whole, click, priority, linear);
                const auto got = linear ? s.w->scene()._find_nearest_trim_scene_object(click)
                                        : s.w->scene()._find_nearest_scene_object(click);
                // A mismatch ends the whole test here, so later table entries are not run; the
                // trace and the click position tell where it happened.
                ASSERT_EQ(seen(got.get()), seen(want < 0 ? nullptr : &whole[std::size_t(want)]))
                    << click.x() << "," << click.y() << (linear ? " linear" : "");
                picked += got ? 1 : 0;
            }
        // Keeps the comparison from passing on misses alone, when both sides would agree on
        // "nothing".
        EXPECT_GT(picked, 200u);
    }
}

TEST(PickIndex, FewKeysAreFoundAsInTheWholeListsMap)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Site s;
        c.setup(s);
        const SceneState state = s.w->_build_scene_state();
        auto whole = std::make_shared<SelectableSceneObjects>();
        // The list is filled before it is handed to the oracle map, and both use the same state as
        // the lookups below.
        s.w->scene()._build_selectable_groups(state, whole->objects);
        const SelectableSceneObjectMap oracle(whole);
        std::vector<SceneObjectKey> keys;
        for (const SceneObject& o : whole->objects)
            keys.push_back(o.key);
        // Keys of no object: a point and a contour line that are not there, a hidden one.
        keys.push_back(scene_key("point", {QStringLiteral("нет")}));
        keys.push_back(scene_key("contour", {qint64(7), qint64(0)}));
        keys.push_back(scene_key("draw", {qint64(987654)}));
        // Deleted in one table entry; in the fitted view the point exists, so there its key simply
        // occurs twice in the list.
        keys.push_back(scene_key("point", {QStringLiteral("311")}));
        // Groups of five, the last one cut short by std::min: 12 keys would give 0 to 4, 5 to 9
        // and 10 to 11.
        for (std::size_t from = 0; from < keys.size(); from += 5) {
            const std::vector<SceneObjectKey> few(keys.begin() + std::ptrdiff_t(from),
                                                  keys.begin() + std::ptrdiff_t(std::min(keys.size(), from + 5)));
            const auto map = s.w->scene()._selectable_map_for_keys(state, few);
            // A map is expected even when none of the group's keys has an object.
            ASSERT_TRUE(map);
            for (const SceneObjectKey& k : few)
                ASSERT_EQ(seen(map->find(k)), seen(oracle.find(k))) << scene_key_debug_text(k).toStdString();
        }
    }
}

// A click selects; the frame outlines the object, as it does when the whole list is made.
TEST(PickIndex, AClickSelectsWithoutTheWholeList)
{
    Site s;
    // Empties the cache first, so that a list made while the window was set up cannot decide the
    // check further down.
    s.w->scene()._invalidate_selectable_scene_cache();
    // Row 2, column 3 of the grid, point 323: an even row and a column divisible by 3 add no
    // shift, so its place is just the two products.
    const QPoint spot = s.at(e(11.1 * 3), n(9.3 * 2));
    canvas_press_release(s.w, Qt::LeftButton, spot);
    ASSERT_EQ(s.w->selection().selected_scene_object_keys.size(), 1u);
    QImage frame(s.w->size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    {
        // The block ends the painter before the image is read again.
        QPainter p(&frame);
        s.w->_paint_event_draw(p);
    }
    // Must stand before the next call, which asks for the whole map itself.
    EXPECT_FALSE(s.w->scene()._selectable_scene_objects_cache) << "no click or frame asked for the whole list";
    s.w->scene()._get_selectable_scene_object_map();
    QImage again(s.w->size(), QImage::Format_ARGB32_Premultiplied);
    again.fill(Qt::white);
    {
        QPainter p(&again);
        s.w->_paint_event_draw(p);
    }
    // Both images start with the same size, format and white fill, so a difference can come only
    // from the painting.
    EXPECT_EQ(frame, again);
}

} // namespace
