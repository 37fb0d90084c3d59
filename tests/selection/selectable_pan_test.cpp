// After a pan the canvas moves its selectable list instead of building it again: the
// moved list must hold what a fresh build of the new view holds, and every click and the
// frame of a selection must come out as from a fresh build, over a chain of pans.
#include "common/project_window.h"
#include "input/mode_services.h"
#include "selection/select_tool.h"
#include "selection/selection.h"
#include "app/starter_services.h"
#include "selection/scene_hit_test.h"
#include "selection/scene_object_key.h"
#include "selection/selection_index.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPainter>

#include <cmath>

namespace {

// Survey points at seven-digit coordinates (two on one spot, labels with descriptions),
// contours, drawn lines, a circle and a text, a forest, a talus with circles, a slope and
// a dimension.
struct Site : ProjectWindow {
    // The order matters: the project is filled first, the view is fitted to it, and only then can
    // the dimension be placed by clicks, because at() needs the final view to turn world
    // coordinates into pixels.
    Site()
    {
        w->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        std::vector<PointPtr> pts;
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 11; ++c)
                pts.push_back(make_point(QString::number(100 + r * 11 + c), n(r * 13.7 + (c % 3) * 0.41),
                                         e(c * 17.3 + (r % 2) * 4.1), 140.0 + 0.37 * r - 0.11 * c,
                                         c % 4 == 0 ? QStringLiteral("опора") : QString()));
        // Both points share one position, so a click there has two equally near candidates and the
        // moved list must settle the tie as a fresh build does. The loop above names its points
        // 100 to 198: row 2, column 3 gives 100 + 22 + 3 = 125.
        pts.push_back(make_point(QStringLiteral("ПК1"), n(40.0), e(60.0), 141.0));
        pts.push_back(make_point(QStringLiteral("ПК1а"), n(40.0), e(60.0), 141.0));
        mw.project().points.assign(pts);
        mw.project().elevation_contours = std::vector<ElevationContour>{
            {141.0, {{QPointF(e(3), n(5)), QPointF(e(40.2), n(31.7)), QPointF(e(95.5), n(20.1)), QPointF(e(150), n(60))}},
             true}};
        // Takes easting before northing, as DataValue::pair and QPointF do here, while make_point
        // takes the northing first. Swapped arguments would still compile and put the object far
        // off the site.
        auto line = [&](double e1, double n1, double e2, double n2) {
            return std::make_shared<DrawElement>(
                "line", DataMap{{"p1", DataValue::pair(e(e1), n(n1))}, {"p2", DataValue::pair(e(e2), n(n2))}});
        };
        auto circle = std::make_shared<DrawElement>(
            "circle", DataMap{{"center", DataValue::pair(e(88.8), n(77.7))}, {"radius", DataValue(6.5)}});
        auto text = std::make_shared<DrawElement>(
            "text", DataMap{{"position", DataValue::pair(e(20.5), n(99.1))}, {"text", DataValue("Сарай")}});
        mw.project().draw_elements.assign(std::vector<DrawElementPtr>{line(1.3, 2.2, 77.9, 41.3), line(50, 90, 52.5, 12.25),
                                                            circle, text});
        AreaSymbolRecord forest;
        forest.contour = {make_point("f1", n(60), e(100), 0), make_point("f2", n(60), e(140), 0),
                          make_point("f3", n(95), e(130), 0)};
        mw.project().forest_areas = std::vector<AreaSymbolRecord>{forest};
        // The copy holds the same PointPtr vertices as the forest, so the two areas coincide
        // exactly and clicks inside them have overlapping candidates. Moving a vertex through one
        // record would move it in the other.
        AreaSymbolRecord talus = forest;
        talus.circles = {{e(120.5), n(70.25), 0.8}, {e(125.1), n(72.3), 1.1}};
        mw.project().talus_areas = std::vector<AreaSymbolRecord>{talus};
        ReliefSymbolRecord slope;
        slope.upper = {make_point("u1", n(5), e(100), 0), make_point("u2", n(15), e(120), 0),
                       make_point("u3", n(12), e(150), 0)};
        slope.lower = {make_point("l1", n(-2), e(101), 0), make_point("l2", n(3), e(148), 0)};
        slope.strokes = {{e(110), n(9), e(110.5), n(3)}};
        mw.project().slope_symbols = std::vector<ReliefSymbolRecord>{slope};
        // Must come before the two presses below, which are computed from this view.
        w->fit_to_content();
        mw.dimension_linear_action->trigger();
        // The two presses land on grid points 100 and 101: column 1 of row 0 lies at easting
        // offset 17.3 and northing offset 0.41. The "dimension" kind expected in the first test
        // comes from them.
        canvas_press_release(w, Qt::LeftButton, at(e(0), n(0)));
        canvas_press_release(w, Qt::LeftButton, at(e(17.3), n(0.41)));
        // Leaves the dimension tool, so that later presses select objects instead of placing
        // another dimension.
        start_edit_select_mode(*w);
    }
    // The large base is deliberate test data: doubles near 2.4 million are about 5e-10 apart, so
    // screen positions carry real rounding, which small coordinates would hide.
    static double e(double x) { return 2417305.0 + x; }
    static double n(double y) { return 6183412.0 + y; }

    // Paints straight into an image by calling the draw routine, without waiting for a paint
    // event. Size and format are the same on each call for an unchanged widget, so two frames can
    // be compared with ==.
    QImage frame()
    {
        QImage img(w->width(), w->height(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels; without the fill, spots that nothing paints could
        // differ between two equal frames.
        img.fill(Qt::white);
        QPainter p(&img);
        w->_paint_event_draw(p);
        return img;
    }
};

// The tolerance is absolute, in pixels and per axis. It absorbs the rounding of adding a pan to a
// stored position against computing the position anew, and is far below anything visible.
bool near(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) <= 1e-9 && std::abs(a.y() - b.y()) <= 1e-9;
}

// Lists of different length never match, and the size test also keeps b[i] in range. Two empty
// lists match.
template <typename List>
bool near_all(const List& a, const List& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!near(a[i], b[i]))
            return false;
    return true;
}

// Every field of `moved` as in `fresh`, positions to within rounding.
std::string difference(const SceneObject& moved, const SceneObject& fresh)
{
    // std::tie holds references only, so nothing is copied; the tuples stay valid because both
    // objects outlive the comparison. A new SceneObject field that a pan leaves alone belongs in
    // this list, or the test will not notice it being lost.
    const auto fields = [](const SceneObject& o) {
        return std::tie(o.key, o.shape, o.closed, o.radius_px, o.filled, o.text, o.rotation_deg, o.font_px, o.italic,
                        o.font_family, o.bold, o.underline, o.dim_id, o.parent_id, o.control_point_indices,
                        o.pen_color, o.pen_width, o.pen_style, o.dash_pattern, o.brush_color, o.pick_radius_px,
                        o.pick_interior, o.draw_element_type);
    };
    // Compared exactly, radius_px and pen_width included: a pan shifts the view but does not scale
    // it, so these have no rounding to excuse.
    if (fields(moved) != fields(fresh))
        return "fields";
    if (!near(moved.p1, fresh.p1) || !near(moved.p2, fresh.p2) || !near(moved.center, fresh.center) ||
        !near(moved.anchor, fresh.anchor))
        return "positions";
    if (!near_all(moved.points, fresh.points) || !near_all(moved.control_points, fresh.control_points))
        return "vertices or grips";
    if (moved.segment_lines.size() != fresh.segment_lines.size())
        return "segments";
    for (std::size_t i = 0; i < moved.segment_lines.size(); ++i)
        if (!near(moved.segment_lines[i].first, fresh.segment_lines[i].first) ||
            !near(moved.segment_lines[i].second, fresh.segment_lines[i].second))
            return "segments";
    // Presence is compared first, so the dereferences run only when both sides have a text; two
    // absent ones count as equal.
    if (bool(moved.text_pick) != bool(fresh.text_pick) ||
        (moved.text_pick && (!near(moved.text_pick->anchor, fresh.text_pick->anchor) ||
                             moved.text_pick->text != fresh.text_pick->text)))
        return "dimension text";
    // The first two tuple elements are a position and get the tolerance; the third must be equal
    // exactly.
    if (bool(moved.selection_circle) != bool(fresh.selection_circle) ||
        (moved.selection_circle &&
         (!near(QPointF(std::get<0>(*moved.selection_circle), std::get<1>(*moved.selection_circle)),
                QPointF(std::get<0>(*fresh.selection_circle), std::get<1>(*fresh.selection_circle))) ||
          std::get<2>(*moved.selection_circle) != std::get<2>(*fresh.selection_circle))))
        return "selection circle";
    return {};
}

TEST(SelectablePan, PansMoveTheListAsAFreshBuildWouldMakeIt)
{
    Site s;
    const SelectionIndex& index = s.w->selection().synced(s.w->project().scene_object_z_orders);
    // Ranks a key by its z-order bucket: "above_points" gives 2, "below_contours" 0 and any other
    // bucket 1. The lambda keeps a reference to the index, which has to stay alive as long as the
    // lambda is used.
    const KeyPriority priority = [&index](const SceneObjectKey& key) {
        const QString b = index.bucket(key);
        return b == QLatin1String("above_points") ? 2 : (b == QLatin1String("below_contours") ? 0 : 1);
    };
    s.w->scene()._get_selectable_scene_object_map(); // the list, its map and pick boxes of the first view
    s.w->scene()._find_nearest_scene_object(QPointF(10, 10));
    // Whole pixels, fractions, a long way and back: one chain of moves, never rebuilt.
    const std::vector<QPointF> pans = {{37, 23}, {-12.5, 7.25}, {0.3, -0.7}, {-431.17, 289.03},
                                       {433.9, -301.3}, {1.0 / 3.0, 2.0 / 7.0}, {-3, -11}};
    std::size_t picked = 0;
    for (std::size_t step = 0; step < pans.size(); ++step) {
        SCOPED_TRACE(step);
        // Only the address is kept, for comparison, and it is never dereferenced. A shared_ptr
        // here would make the test a holder of the list during the pan, which is the separate case
        // at the end of the second test.
        const SelectableSceneObjects* before = s.w->scene()._build_selectable_scene_objects().get();
        // Pans add up: after the fourth step the view is off by (-406.37, 318.58) from the start.
        // Rounding errors add up along the chain too, and must still stay within the tolerance at
        // the last step.
        s.w->_pan_by(pans[step].x(), pans[step].y());
        s.w->_end_interaction();
        const auto moved = s.w->scene()._build_selectable_scene_objects();
        ASSERT_NE(moved.get(), before) << "moved into a new list (a rebuild writes over the old one)";
        std::vector<SceneObject> fresh;
        // The reference list goes into a local vector, built from the scene state after the pan,
        // so it can be compared with the canvas's own list side by side.
        s.w->scene()._build_selectable_groups(s.w->_build_scene_state(), fresh);
        // Has to be an ASSERT: the loops below use indices of one list in the other. The next
        // check rules out a comparison of two nearly empty lists.
        ASSERT_EQ(moved->objects.size(), fresh.size());
        ASSERT_GT(fresh.size(), 300u);
        if (step == 0) {
            QSet<QString> kinds;
            for (const SceneObject& o : fresh)
                kinds.insert(o.key.kind);
            for (const char* kind : {"point", "point_label", "contour", "draw", "dimension", "forest", "talus",
                                     "slope_symbol"})
                EXPECT_TRUE(kinds.contains(QLatin1String(kind))) << kind;
        }
        // Objects are compared index by index, so the move must also keep the order of the list.
        for (std::size_t i = 0; i < fresh.size(); ++i)
            ASSERT_EQ(difference(moved->objects[i], fresh[i]), "")
                << i << " " << scene_key_debug_text(fresh[i].key).toStdString();
        // The map finds the first object of each key in the moved list.
        const auto map = s.w->scene()._get_selectable_scene_object_map();
        // The map must refer to the moved list itself; one left over from the previous view would
        // return objects at their old positions.
        ASSERT_EQ(map->list, moved);
        for (std::size_t i = 0; i < fresh.size(); i += 7) {
            const SceneObject* o = map->find(fresh[i].key);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->key, fresh[i].key);
        }
        // Clicks over the whole view, every 9 pixels.
        for (int y = 3; y < s.w->height(); y += 9)
            for (int x = 5; x < s.w->width(); x += 9) {
                const QPointF click(x, y);
                // A negative index means that nothing is in reach. The last argument is false for
                // the ordinary pick and true below, where the result is matched with the trim
                // lookup.
                const std::ptrdiff_t want = find_nearest_scene_object_index(fresh, click, priority, false);
                const auto got = s.w->scene()._find_nearest_scene_object(click);
                ASSERT_EQ(bool(got), want >= 0) << x << "," << y;
                if (got) {
                    // The cast is in range: the assertion above has already tied a found object to
                    // want >= 0.
                    ASSERT_EQ(got->key, fresh[std::size_t(want)].key) << x << "," << y;
                    ++picked;
                }
                const std::ptrdiff_t want_linear = find_nearest_scene_object_index(fresh, click, priority, true);
                const auto linear = s.w->scene()._find_nearest_trim_scene_object(click);
                ASSERT_EQ(bool(linear), want_linear >= 0) << x << "," << y;
                if (linear)
                    ASSERT_EQ(linear->key, fresh[std::size_t(want_linear)].key) << x << "," << y;
            }
    }
    // Keeps the click comparison from passing on misses alone; over the seven views this asks for
    // about 286 hits per view on average.
    EXPECT_GT(picked, 2000u);
}

// The frame of a selection drawn from the moved list is the frame of a fresh build, and
// a list some caller still holds is never moved under it.
TEST(SelectablePan, SelectionFrameAfterPansIsTheFreshFrame)
{
    Site s;
    // The two presses that follow are opposite corners of the window, just inside the canvas
    // edges, so it takes in nearly the whole view.
    s.w->tools().get<SelectTool>().start_window();
    canvas_press_release(s.w, Qt::LeftButton, QPoint(2, 2));
    canvas_press_release(s.w, Qt::LeftButton, QPoint(s.w->width() - 3, s.w->height() - 3));
    ASSERT_GT(s.w->selection().selected_scene_object_keys.size(), 300u);
    // Painted once before the pans so that they start from a view that has already been drawn.
    s.frame();
    for (const QPointF& pan : {QPointF(37, 23), QPointF(-12.5, 7.25), QPointF(0.3, -0.7)}) {
        s.w->_pan_by(pan.x(), pan.y());
        s.w->_end_interaction();
    }
    const QImage moved = s.frame();
    // The moved frame must be taken before this call: afterwards the list is built anew, and the
    // next frame serves as the reference. The images must match pixel for pixel, with no
    // tolerance.
    s.w->scene()._invalidate_selectable_scene_cache();
    EXPECT_TRUE(moved == s.frame());
    const auto held = s.w->scene()._build_selectable_scene_objects();
    // A copy, not a reference, so the last check compares the held list with its position from
    // before the pan.
    const QPointF first = held->objects.front().center;
    s.w->_pan_by(5, 5);
    s.w->_end_interaction();
    EXPECT_NE(s.w->scene()._build_selectable_scene_objects(), held);
    EXPECT_EQ(held->objects.front().center, first);
}

} // namespace
