// Trim, Extend and Split at survey coordinates (N ≈ 6 172 000, E ≈ 7 400 000), each
// result compared with the surveyor's hand computation: circle–line crossings solved in
// the test, arc angles from atan2. Undo of each gives the records back exactly.
#include "app/editing_registry_gui.h"
#include "app/main_window.h"
#include "common/project_window.h"
#include "edit/boundary_edit_tool.h"
#include "edit/edit_trim_gui.h"
#include "model/element_keys.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ek = element_keys;

namespace {

const QPointF kSite(7400012.345, 6172023.456); // a circle's centre: east, north

struct Site : ProjectWindow {
    Site()
    {
        mw.language = QStringLiteral("English");
        // Two survey points frame the view: about 3 px per metre.
        mw.project().points.assign({make_point("SW", kSite.y() - 100, kSite.x() - 100, 0),
                                    make_point("NE", kSite.y() + 100, kSite.x() + 100, 0)});
    }
    DrawElementPtr add(const QString& type, DataMap data)
    {
        auto e = std::make_shared<DrawElement>(type, std::move(data));
        mw.project().draw_elements.push_back(e);
        w->scene()._invalidate_selectable_scene_cache();
        return e;
    }
    DrawElementPtr line(QPointF a, QPointF b)
    {
        return add(ek::type_line, DataMap{{ek::p1, DataValue::pair(a.x(), a.y())}, {ek::p2, DataValue::pair(b.x(), b.y())}});
    }
    DrawElementPtr circle(QPointF c, double r)
    {
        return add(ek::type_circle, DataMap{{ek::center, DataValue::pair(c.x(), c.y())}, {ek::radius, DataValue(r)}});
    }
    void click(QPointF p) { canvas_press_release(w, Qt::LeftButton, at(p.x(), p.y())); }
    // Split of the selected target between two picks.
    void split(const SceneObjectKey& target, QPointF p1, QPointF p2)
    {
        w->selection().selected_scene_object_keys = {target};
        mw.menu_cad_edit_split();
        click(p1);
        click(p2);
    }
};

QPointF xy(const DataValue* v)
{
    EXPECT_TRUE(v && v->is_pair());
    return v && v->is_pair() ? QPointF(v->first().to_double(), v->second().to_double()) : QPointF();
}

// The crossings of the line through a and b with the circle (c, r), by the line's
// parameter t (a + t (b - a)), in ascending order.
std::vector<QPointF> circle_crossings(QPointF a, QPointF b, QPointF c, double r)
{
    const QPointF d = b - a, f = a - c;
    const double A = QPointF::dotProduct(d, d), B = 2.0 * QPointF::dotProduct(f, d),
                 C = QPointF::dotProduct(f, f) - r * r;
    const double disc = B * B - 4.0 * A * C;
    if (disc < 0)
        return {};
    const double s = std::sqrt(disc);
    return {a + d * ((-B - s) / (2.0 * A)), a + d * ((-B + s) / (2.0 * A))};
}

void expect_line(const DrawElementPtr& e, QPointF p1, QPointF p2, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(e->element_type, ek::type_line) << "a line stays a line";
    EXPECT_FALSE(e->data.contains(ek::points));
    const QPointF g1 = xy(e->data.find(ek::p1)), g2 = xy(e->data.find(ek::p2));
    EXPECT_LT(std::hypot(g1.x() - p1.x(), g1.y() - p1.y()), 1e-6);
    EXPECT_LT(std::hypot(g2.x() - p2.x(), g2.y() - p2.y()), 1e-6);
}

} // namespace

// A line trimmed by a full circle: its cut ends lie on the circle itself (not on the
// 5-degree chords it is drawn with), and a line stays a line, wherever the click is.
TEST(SurveyHandChecks, TrimByAFullCircleCutsExactlyOnTheCircle)
{
    const double r = 50.0;
    const double chord_mid = r * std::sin(2.5 * M_PI / 180.0); // a crossing halfway between chord vertices
    struct Case {
        const char* what;
        QPointF a, b;    // the line, relative to the centre
        QPointF click;   // relative to the centre
        int kept;        // the pieces expected: 1 or 2
    };
    const Case cases[] = {
        {"from inside out, clicked outside", {10, 5}, {80, 30}, {72, 27.1428571}, 1},
        {"crossing halfway between chord vertices, clicked outside", {0, chord_mid}, {90, chord_mid},
         {80, chord_mid}, 1},
        {"through, clicked outside on one side", {-80, 12}, {80, 12}, {-70, 12}, 1},
        {"through, clicked inside", {-80, 12}, {80, 12}, {0, 12}, 2},
        {"through at a steep angle, clicked outside", {-30, -90}, {25, 85}, {22.1714286, 76}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        site.circle(kSite, r);
        const QPointF a = kSite + c.a, b = kSite + c.b;
        const DrawElementPtr target = site.line(a, b);
        const DataMap before = target->data;
        run_cad_edit_trim(site.mw);
        site.click(kSite + QPointF(-r * std::sqrt(0.5), -r * std::sqrt(0.5))); // the circle as boundary
        ASSERT_EQ(site.w->tools().get<TrimTool>().edit_trim_boundary_spec->kind, BoundarySpec::Kind::circle);
        site.click(kSite + c.click);
        ASSERT_EQ(site.mw.project().undo_stack.size(), 1u) << site.status().toStdString();

        const std::vector<QPointF> x = circle_crossings(a, b, kSite, r);
        ASSERT_EQ(x.size(), 2u);
        const auto& elements = site.mw.project().draw_elements;
        const bool inside_a = std::hypot(c.a.x(), c.a.y()) < r;
        if (c.kept == 2) {
            ASSERT_EQ(elements.size(), 3u);
            expect_line(target, a, x[0], "the piece before the circle");
            expect_line(elements.back(), x[1], b, "the piece after it");
        } else {
            ASSERT_EQ(elements.size(), 2u);
            const QPointF clicked = kSite + c.click;
            const bool near_b = std::hypot(clicked.x() - b.x(), clicked.y() - b.y()) <
                                std::hypot(clicked.x() - a.x(), clicked.y() - a.y());
            if (inside_a)
                expect_line(target, a, x[1], "the inner part");
            else if (near_b)
                expect_line(target, a, x[1], "all but the clicked end");
            else
                expect_line(target, x[0], b, "all but the clicked end");
        }
        site.mw.undo_last_action();
        EXPECT_EQ(target->data, before);
        EXPECT_EQ(target->element_type, ek::type_line);
        EXPECT_EQ(site.mw.project().draw_elements.size(), 2u);
    }
}

namespace {

double angle_at(const DrawElementPtr& e, const QString& key) { return e->data.find(key)->to_double(); }

DrawElementPtr add_arc(Site& site, QPointF c, double r, double start, double end)
{
    return site.add(ek::type_arc, DataMap{{ek::center, DataValue::pair(c.x(), c.y())},
                                          {ek::radius, DataValue(r)},
                                          {ek::start_angle, DataValue(start)},
                                          {ek::end_angle, DataValue(end)}});
}

QPointF on_circle(QPointF c, double r, double deg)
{
    return c + QPointF(r * std::cos(deg * M_PI / 180.0), r * std::sin(deg * M_PI / 180.0));
}

} // namespace

// Extend grows only the end nearer the click, for arcs as for lines: an arc of radius 10
// against the circle (20, 0) r 15 meets it at ±acos(0.6875) = ±46.567°.
TEST(SurveyHandChecks, ExtendGrowsOnlyThePickedEnd)
{
    const QPointF boundary_centre = kSite + QPointF(20, 0);
    const double hit = std::acos((10.0 * 10.0 + 20.0 * 20.0 - 15.0 * 15.0) / (2.0 * 10.0 * 20.0)) * 180.0 / M_PI;
    struct Case {
        const char* what;
        double start, end; // the arc's angles
        double pick_deg;   // where on the arc the target is clicked
        double want_start, want_end;
    };
    const Case cases[] = {
        {"counter-clockwise, clicked near its end", 0, 30, 25, 0, hit},
        {"counter-clockwise, clicked near its start", 0, 30, 5, -hit, 30},
        {"clockwise, clicked near its start", 30, 0, 25, hit, 0},
        {"clockwise, clicked near its end", 30, 0, 5, 30, -hit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        site.circle(boundary_centre, 15.0);
        const DrawElementPtr arc = add_arc(site, kSite, 10.0, c.start, c.end);
        const DataMap before = arc->data;
        run_cad_edit_extend(site.mw);
        site.click(boundary_centre + QPointF(15.0, 0.0));
        ASSERT_EQ(site.w->tools().get<ExtendTool>().edit_extend_boundary_spec->kind, BoundarySpec::Kind::circle);
        site.click(on_circle(kSite, 10.0, c.pick_deg));
        ASSERT_EQ(site.mw.project().undo_stack.size(), 1u) << site.status().toStdString();
        EXPECT_NEAR(angle_at(arc, ek::start_angle), c.want_start, 1e-6);
        EXPECT_NEAR(angle_at(arc, ek::end_angle), c.want_end, 1e-6);
        site.mw.undo_last_action();
        EXPECT_EQ(arc->data, before);
    }

    // A line grows at the end nearer the click, to the circle along its own direction.
    Site site;
    site.circle(boundary_centre, 15.0);
    const QPointF a = kSite + QPointF(-10, 3), b = kSite + QPointF(2, 3);
    const DrawElementPtr line = site.line(a, b);
    const DataMap before = line->data;
    run_cad_edit_extend(site.mw);
    site.click(boundary_centre + QPointF(15.0, 0.0));
    site.click(kSite + QPointF(0, 3));
    const std::vector<QPointF> x = circle_crossings(a, b, boundary_centre, 15.0);
    ASSERT_EQ(x.size(), 2u);
    expect_line(line, a, x[0], "the end at b meets the circle's near side");
    site.mw.undo_last_action();
    EXPECT_EQ(line->data, before);
}

// Split of a ring (a rectangle stored as a closed five-point polyline, a closed contour)
// leaves one open polyline running from the far pick through the ring's first vertex
// to the near pick; an open polyline still gives its two pieces.
TEST(SurveyHandChecks, SplitOfARingLeavesOnePiece)
{
    const std::vector<QPointF> rect{kSite, kSite + QPointF(40, 0), kSite + QPointF(40, 20), kSite + QPointF(0, 20),
                                    kSite};
    const QPointF p1 = kSite + QPointF(40, 5), p2 = kSite + QPointF(25, 20); // picks on the 2nd and 3rd sides
    const std::vector<QPointF> want{p2, rect[3], rect[0], rect[1], p1};

    // A drawing polyline.
    {
        Site site;
        DataList pts;
        for (const QPointF& p : rect)
            pts.push_back(DataValue::pair(p.x(), p.y()));
        const DrawElementPtr ring = site.add(ek::type_polyline, DataMap{{ek::points, DataValue(pts)}});
        const DataMap before = ring->data;
        site.split(scene_key("draw", {qint64(ring->uid)}), p1, p2);
        ASSERT_EQ(site.mw.project().undo_stack.size(), 1u) << site.status().toStdString();
        ASSERT_EQ(site.mw.project().draw_elements.size(), 1u) << "one piece, no second element";
        const auto& got = ring->data.find(ek::points)->as_list();
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            const QPointF g = xy(&got[i]);
            EXPECT_LT(std::hypot(g.x() - want[i].x(), g.y() - want[i].y()), 1e-6) << "vertex " << i;
        }
        site.mw.undo_last_action();
        EXPECT_EQ(ring->data, before);
    }
    // A closed contour ring of a level, with an open polyline after it.
    {
        Site site;
        ElevationContour level;
        level.elevation = 150.5;
        level.polylines = {Polyline2D(rect.begin(), rect.end()),
                           {kSite + QPointF(-50, -50), kSite + QPointF(-10, -50)}};
        site.mw.project().elevation_contours.push_back(level);
        site.split(scene_key("contour", {qint64(0), qint64(0)}), p1, p2);
        const auto& lines = site.mw.project().elevation_contours[0].polylines;
        ASSERT_EQ(lines.size(), 2u) << "the ring becomes one polyline";
        ASSERT_EQ(lines[0].size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_LT(std::hypot(lines[0][i].x() - want[i].x(), lines[0][i].y() - want[i].y()), 1e-6) << "vertex " << i;
        EXPECT_EQ(lines[1], level.polylines[1]);
        // The open polyline after it is cut in two as before.
        site.split(scene_key("contour", {qint64(0), qint64(1)}), kSite + QPointF(-40, -50), kSite + QPointF(-30, -50));
        ASSERT_EQ(site.mw.project().undo_stack.size(), 2u) << site.status().toStdString();
        const auto& cut = site.mw.project().elevation_contours[0].polylines;
        ASSERT_EQ(cut.size(), 3u);
        EXPECT_LT(std::hypot(cut[1].back().x() - (kSite.x() - 40), cut[1].back().y() - (kSite.y() - 50)), 1e-6);
        EXPECT_LT(std::hypot(cut[2].front().x() - (kSite.x() - 30), cut[2].front().y() - (kSite.y() - 50)), 1e-6);
        site.mw.undo_last_action();
        site.mw.undo_last_action();
        EXPECT_EQ(site.mw.project().elevation_contours[0].polylines, level.polylines);
    }
}
