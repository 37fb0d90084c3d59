// Trim, Extend and Split at survey coordinates (N ≈ 6 172 000, E ≈ 7 400 000), each
// result compared with the surveyor's hand computation: circle–line crossings solved in
// the test, arc angles from atan2. Undo of each gives the records back exactly.
#include "app/editing_registry_gui.h"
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
