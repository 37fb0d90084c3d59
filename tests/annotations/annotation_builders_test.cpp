// The annotation elements as built from complete picks, checked against positions worked
// out by hand from the plan geometry (normals, chainages, text widths), not by the code.
#include "canvas/annotation_layout.h"
#include "cogo/annotation_builders.h"
#include "cogo/bucket_grid.h"
#include "model/element_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace ab = annotation_builders;
namespace ek = element_keys;

namespace {

QPointF xy(const DrawElementPtr& e, const QString& key)
{
    const DataValue* v = e->data.find(key);
    EXPECT_TRUE(v && v->is_pair()) << key.toStdString();
    if (!v || !v->is_pair())
        return {};
    return QPointF(v->first().to_double(), v->second().to_double());
}

QString text(const DrawElementPtr& e) { return e->data.find(ek::text)->as_text(); }
double num(const DrawElementPtr& e, const QString& key) { return e->data.find(key)->to_double(); }

void expect_at(const QPointF& got, double e, double n, double tol = 1e-9)
{
    EXPECT_NEAR(got.x(), e, tol);
    EXPECT_NEAR(got.y(), n, tol);
}

// The labels of the stationing texts in element order.
QStringList labels(const std::vector<DrawElementPtr>& els)
{
    QStringList out;
    for (const DrawElementPtr& e : els)
        if (e->element_type == ek::type_stationing_text)
            out << text(e);
    return out;
}

const DrawElementPtr* find_label(const std::vector<DrawElementPtr>& els, const QString& label)
{
    for (const DrawElementPtr& e : els)
        if (e->element_type == ek::type_stationing_text && text(e) == label)
            return &e;
    return nullptr;
}

} // namespace

TEST(Stationing, StraightLineFromItsWestEnd)
{
    const auto els = ab::stationing_elements({{0, 0}, {254.3, 0}}, {0, 0}, 1.0);
    ASSERT_EQ(els.size(), 10u);
    // Station texts and ticks in pairs, then the vertex labels.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(els[i]->element_type, i % 2 ? ek::type_stationing_mark : ek::type_stationing_text) << i;
    EXPECT_EQ(labels(els), (QStringList{"ПК 0", "ПК 1", "ПК 2", "ПК 2+54.30", "Т.1", "Т.2"}));
    // Heading east the right-hand side is south: labels 1.5 m south, read southwards.
    expect_at(xy(els[0], ek::position), 0, -1.5);
    EXPECT_DOUBLE_EQ(num(els[0], ek::rotation), 90.0);
    EXPECT_DOUBLE_EQ(num(els[0], ek::font_size), 3.0);
    expect_at(xy(els[1], ek::start), 0, 0.5);
    expect_at(xy(els[1], ek::end), 0, -0.5);
    expect_at(xy(els[2], ek::position), 100, -1.5);
    expect_at(xy(els[6], ek::position), 254.3, -1.5);
    expect_at(xy(els[7], ek::station_point), 254.3, 0);
    // "Т.1" is 3 characters: 1.5 + 3 * 0.6 * 3.0 = 6.9 m left (north) of the line.
    expect_at(xy(els[8], ek::position), 0, 6.9);
    EXPECT_DOUBLE_EQ(num(els[8], ek::rotation), 90.0);
    expect_at(xy(els[9], ek::position), 254.3, 6.9);
    expect_at(xy(els[9], ek::station_point), 254.3, 0);
    const DataValue* colour = els[0]->data.find(ek::color);
    ASSERT_TRUE(colour && colour->is_list());
    EXPECT_EQ(colour->as_list().size(), 3u);
}

TEST(Stationing, LastStationLabels)
{
    struct Case { double length; const char* last; };
    const Case cases[] = {
        {300.0, "ПК 3"}, {299.996, "ПК 3"}, {205.2, "ПК 2+05.20"}, {254.3, "ПК 2+54.30"}, {100.004, "ПК 1"},
        {0.5, "ПК 0+00.50"}, {1234.56, "ПК 12+34.56"},
    };
    for (const Case& c : cases) {
        const QStringList l = labels(ab::stationing_elements({{10, 20}, {10 + c.length, 20}}, {10, 20}, 1.0));
        ASSERT_GE(l.size(), 3) << c.length;
        EXPECT_EQ(l[l.size() - 3], QString::fromUtf8(c.last)) << c.length;
    }
    // 300 m exactly: the end is ПК 3 itself, stations at 0, 100, 200, 300 only.
    EXPECT_EQ(labels(ab::stationing_elements({{0, 0}, {300, 0}}, {0, 0}, 1.0)),
              (QStringList{"ПК 0", "ПК 1", "ПК 2", "ПК 3", "Т.1", "Т.2"}));
}

TEST(Stationing, BendLabelsAndTicksAcrossTheLeg)
{
    // 120 m east, then 150 m north: the bend carries no station and gets ПК 1+20.00.
    const auto els = ab::stationing_elements({{0, 0}, {120, 0}, {120, 150}}, {0, 0}, 1.0);
    EXPECT_EQ(labels(els), (QStringList{"ПК 0", "ПК 1", "ПК 2", "ПК 2+70.00", "Т.1", "Уг.2", "Т.3", "ПК 1+20.00"}));
    ASSERT_EQ(els.size(), 13u);
    // ПК 2 lies 80 m up the north leg; heading north the right-hand side is east.
    expect_at(xy(els[4], ek::station_point), 120, 80);
    expect_at(xy(els[5], ek::start), 119.5, 80);
    expect_at(xy(els[5], ek::end), 120.5, 80);
    EXPECT_NEAR(num(els[4], ek::rotation), 0.0, 1e-9);
    // The bend label: right of the chord (0,0)->(120,150), last text and tick of the list.
    const double len = std::hypot(120.0, 150.0);
    const QPointF p(150.0 / len, -120.0 / len);
    expect_at(xy(els[11], ek::position), 120 + 1.5 * p.x(), 1.5 * p.y());
    EXPECT_EQ(els[12]->element_type, ek::type_stationing_mark);
    expect_at(xy(els[12], ek::start), 120 - 0.5 * p.x(), -0.5 * p.y());
    EXPECT_NEAR(num(els[11], ek::rotation), std::atan2(-p.y(), p.x()) * 180 / M_PI, 1e-9);

    // The bend exactly on ПК 1, or within 0.1 m of it: no bend label.
    for (double bend : {100.0, 100.08}) {
        const QStringList l = labels(ab::stationing_elements({{0, 0}, {bend, 0}, {bend, 150}}, {0, 0}, 1.0));
        EXPECT_FALSE(l.contains(QStringLiteral("ПК 1+00.08"))) << bend;
        EXPECT_EQ(l.size(), 7) << bend; // 4 stations, 3 vertex labels
    }
}

TEST(Stationing, StartNearerTheLastVertexRunsBackwards)
{
    const std::vector<QPointF> line{{0, 0}, {50, 0}, {50, 50}, {150, 50}};
    const auto els = ab::stationing_elements(line, {150, 50}, 1.0);
    const DrawElementPtr* t1 = find_label(els, QStringLiteral("Т.1"));
    const DrawElementPtr* t4 = find_label(els, QStringLiteral("Т.4"));
    ASSERT_TRUE(t1 && t4);
    expect_at(xy(*t1, ek::station_point), 150, 50);
    expect_at(xy(*t4, ek::station_point), 0, 0);
    expect_at(xy(els[0], ek::station_point), 150, 50);
    // Heading west from the start: ПК 1 is the far end of the first leg, 100 m on.
    expect_at(xy(els[2], ek::station_point), 50, 50);
    // West-bound, the right-hand side is north.
    expect_at(xy(els[0], ek::position), 150, 51.5);
    // Halfway between both ends counts as the first end.
    const auto fwd = ab::stationing_elements({{0, 0}, {10, 0}}, {5, 3}, 1.0);
    expect_at(xy(fwd[0], ek::station_point), 0, 0);
}

TEST(Stationing, ScaleAndDegenerateLines)
{
    // 1:500: every size halves.
    const auto half = ab::stationing_elements({{0, 0}, {0, 40}}, {0, 0}, 0.5);
    expect_at(xy(half[0], ek::position), 0.75, 0);
    EXPECT_DOUBLE_EQ(num(half[0], ek::font_size), 1.5);
    expect_at(xy(half[1], ek::start), -0.25, 0);
    // A line of zero length: ПК 0 unrotated at the start, and both vertex labels there.
    const auto zero = ab::stationing_elements({{7, 8}, {7, 8}}, {7, 8}, 1.0);
    EXPECT_EQ(labels(zero), (QStringList{"ПК 0", "Т.1", "Т.2"}));
    expect_at(xy(zero[0], ek::position), 7, 8);
    EXPECT_DOUBLE_EQ(num(zero[0], ek::rotation), 0.0);
    expect_at(xy(zero[3], ek::position), 7, 8);
    EXPECT_TRUE(ab::stationing_elements({{1, 1}}, {1, 1}, 1.0).empty());
}

TEST(CoordinateLabels, CrossPairAndPartnerRule)
{
    const auto [north, east] = ab::coord_cross_pair({1000, 2000}, 0.5);
    EXPECT_EQ(text(north), "2000.00");
    expect_at(xy(north, ek::position), 1000.5, 2000.5);
    EXPECT_DOUBLE_EQ(num(north, ek::rotation), 0.0);
    EXPECT_EQ(text(east), "1000.00");
    expect_at(xy(east, ek::position), 1000.5, 1999.5);
    EXPECT_DOUBLE_EQ(num(east, ek::rotation), 90.0);
    EXPECT_EQ(north->data.size(), 3u);
    EXPECT_TRUE(ab::coord_cross_partners(*north, *east, 0.5));
    EXPECT_TRUE(ab::coord_cross_partners(*east, *north, 0.5));
    EXPECT_FALSE(ab::coord_cross_partners(*north, *north, 0.5)); // both rotation 0
    EXPECT_FALSE(ab::coord_cross_partners(*north, *east, 1.0));  // 1 m apart, not 2 m
    const auto [n2, e2] = ab::coord_cross_pair({1000.04, 2000}, 0.5);
    EXPECT_TRUE(ab::coord_cross_partners(*north, *e2, 0.5));
    const auto [n3, e3] = ab::coord_cross_pair({1000.06, 2000}, 0.5);
    EXPECT_FALSE(ab::coord_cross_partners(*north, *e3, 0.5));
}

TEST(CoordinateLabels, LeaderTextsAndUnderline)
{
    const DrawElementPtr e = ab::coord_leader_element({100.123, 200.456}, {110, 210});
    EXPECT_EQ(e->data.find(ek::north_text)->as_text(), "X= 200.46");
    EXPECT_EQ(e->data.find(ek::east_text)->as_text(), "Y= 100.12");
    expect_at(xy(e, ek::point), 100.123, 200.456);
    const auto [s, t] = _coord_leader_underline_world_endpoints(e->data, 1.0);
    ASSERT_TRUE(s && t);
    expect_at(*s, 110, 210);
    expect_at(*t, 121.3, 210); // 9 characters: 0.6 * 2 * 9 + 0.5
    DataMap longer = e->data;
    longer.set(ek::north_text, DataValue(QStringLiteral("X= 12345.678")));
    longer.set(ek::east_text, DataValue(QStringLiteral("Y= 1234.5")));
    EXPECT_NEAR(_coord_leader_underline_world_endpoints(longer, 1.0).second->x() - 110, 14.9, 1e-9);
}

TEST(HeightMarks, FloorAndSlopeMarkData)
{
    const DrawElementPtr f = ab::floor_height_mark({10, 20}, QStringLiteral("  +1.20 "), 90.0, 1.0);
    EXPECT_EQ(text(f), "+1.20");
    EXPECT_DOUBLE_EQ(num(f, ek::triangle_side), 1.2);
    const DataValue* tri = f->data.find(ek::triangle_local_vertices);
    ASSERT_TRUE(tri && tri->is_list() && tri->as_list().size() == 3);
    const double h = 1.2 * std::sqrt(3.0) / 2.0;
    const QPointF want[] = {{0, -h / 3}, {-0.6, 2 * h / 3}, {0.6, 2 * h / 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(tri->as_list()[i].first().to_double(), want[i].x(), 1e-12);
        EXPECT_NEAR(tri->as_list()[i].second().to_double(), want[i].y(), 1e-12);
    }
    EXPECT_NEAR(want[0].y(), -0.3464, 1e-4);
    expect_at(xy(f, ek::text_local_position), 1.1, 0);
    // Turned 90 clockwise the text starts 1.1 m south of the mark.
    expect_at(*_floor_slope_mark_text_world(f->data), 10, 18.9);

    const DrawElementPtr s = ab::slope_height_mark({0, 0}, QStringLiteral("h=2.5"), 0.0, 2.0);
    EXPECT_DOUBLE_EQ(num(s, ek::circle_radius), 0.8);
    expect_at(xy(s, ek::text_local_position), 1.8, 0);
    expect_at(*_floor_slope_mark_text_world(s->data), 1.8, 0);
}

TEST(WaterEdge, MarkLayoutAndTextBases)
{
    const DrawElementPtr e = ab::water_edge_mark({500, 300}, QStringLiteral(" 123.45"), QStringLiteral("12.05.2024 "));
    ASSERT_EQ(e->data.size(), 3u);
    EXPECT_EQ(e->data.find(ek::top_text)->as_text(), "123.45");
    const auto [ascent, descent] = water_edge_font_ratios();
    const auto l = _get_water_edge_layout_from_data(e->data, 1.0);
    ASSERT_TRUE(l);
    expect_at(l->line_start, 501.6, 300);
    expect_at(l->line_end, 512.4, 300);
    expect_at(l->top_text_pos, 503.76, 300 + 0.5 + 1.8 * descent);
    expect_at(l->bottom_text_pos, 501.6, 300 - 0.5 - 1.8 * ascent);
    auto [top, bottom] = _water_edge_top_bottom_world(e->data, 1.0);
    ASSERT_TRUE(top && bottom);
    expect_at(*top, l->top_text_pos.x(), l->top_text_pos.y());
    // A dragged text keeps its stored base; the other stays derived.
    DataMap moved = e->data;
    moved.set(ek::bottom_text_world_pos, DataValue::pair(490.0, 280.0));
    std::tie(top, bottom) = _water_edge_top_bottom_world(moved, 1.0);
    expect_at(*bottom, 490, 280);
    expect_at(*top, 503.76, 300 + 0.5 + 1.8 * descent);
    // No position, no layout: neither base, whatever is stored.
    DataMap lost = moved;
    lost.remove(ek::position);
    std::tie(top, bottom) = _water_edge_top_bottom_world(lost, 1.0);
    EXPECT_FALSE(top || bottom);
    // k = 1 when the denominator is not above 0 or not a number.
    EXPECT_DOUBLE_EQ(water_edge_scale_k(QStringLiteral("0")), 1.0);
    EXPECT_DOUBLE_EQ(water_edge_scale_k(QStringLiteral("-500")), 1.0);
    EXPECT_DOUBLE_EQ(water_edge_scale_k(QStringLiteral("abc")), 1.0);
    EXPECT_DOUBLE_EQ(annotation_scale_k(QStringLiteral("200")), 0.2);
}

TEST(Stationing, StationOnAnEarlierLegTakesThatLegsDirection)
{
    // East 200 m, north 50, west 100, then south through the first leg: ПК 4 falls on
    // (100, 0), a point of the first leg, and takes the first leg's direction (east).
    const auto els = ab::stationing_elements({{0, 0}, {200, 0}, {200, 50}, {100, 50}, {100, -100}}, {0, 0}, 1.0);
    const DrawElementPtr* pk4 = find_label(els, QStringLiteral("ПК 4"));
    ASSERT_TRUE(pk4);
    expect_at(xy(*pk4, ek::station_point), 100, 0);
    expect_at(xy(*pk4, ek::position), 100, -1.5);
    EXPECT_NEAR(num(*pk4, ek::rotation), 90.0, 1e-9);
    // ПК 2 stands on the corner (200, 0): the leg before the vertex gives its direction.
    const DrawElementPtr* pk2 = find_label(els, QStringLiteral("ПК 2"));
    ASSERT_TRUE(pk2);
    expect_at(xy(*pk2, ek::position), 200, -1.5);
    EXPECT_TRUE(find_label(els, QStringLiteral("ПК 5")));
}

TEST(BucketGridSearch, SameAnswersAsAFullScan)
{
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> u(-500.0, 500.0);
    for (const double cell : {1.0, 37.0, 100.0}) {
        std::vector<QPointF> pts;
        for (int i = 0; i < 400; ++i)
            pts.emplace_back(std::nearbyint(u(rng)), std::nearbyint(u(rng))); // integers: ties happen
        pts.push_back(pts[10]);                                               // a duplicate, later id
        BucketGrid grid(cell);
        for (std::size_t i = 0; i < pts.size(); ++i)
            grid.insert_point(int(i), pts[i]);
        for (int q = 0; q < 300; ++q) {
            const QPointF p(std::nearbyint(u(rng) * 1.5), std::nearbyint(u(rng) * 1.5));
            int best = 0;
            for (std::size_t i = 1; i < pts.size(); ++i)
                if (std::hypot(pts[i].x() - p.x(), pts[i].y() - p.y()) <
                    std::hypot(pts[best].x() - p.x(), pts[best].y() - p.y()))
                    best = int(i);
            ASSERT_EQ(grid.nearest(p, pts).value_or(-1), best) << cell << " " << p.x() << "," << p.y();
            const double reach = 3.0 + q % 40;
            std::vector<int> near;
            for (int id : grid.query(p, reach))
                if (std::abs(pts[id].x() - p.x()) <= reach && std::abs(pts[id].y() - p.y()) <= reach)
                    near.push_back(id);
            std::vector<int> want;
            for (std::size_t i = 0; i < pts.size(); ++i)
                if (std::abs(pts[i].x() - p.x()) <= reach && std::abs(pts[i].y() - p.y()) <= reach)
                    want.push_back(int(i));
            ASSERT_EQ(near, want) << cell;
        }
    }
    BucketGrid boxes(10.0);
    boxes.insert_box(0, QRectF(QPointF(0, 0), QPointF(5, 5)));
    boxes.insert_box(1, QRectF(QPointF(-1000, -1000), QPointF(1000, 1000))); // wide: always offered
    EXPECT_EQ(boxes.query({3, 3}, 0.0), (std::vector<int>{0, 1}));
    EXPECT_EQ(boxes.query({300, 3}, 0.0), (std::vector<int>{1}));
    EXPECT_FALSE(BucketGrid(5.0).nearest({0, 0}, {}).has_value());
}

TEST(Stationing, StationCountAgreesWithTheStationsBuilt)
{
    struct Case {
        std::vector<QPointF> line;
        std::size_t stations;
    };
    // Survey-sized coordinates; the counts are those of the "ПК" labels built.
    const double e = 6543210.0, n = 512345.0;
    const std::vector<Case> cases{
        {{{e, n}, {e + 254.3, n}}, 4},
        {{{e, n}, {e + 300.0, n}}, 4},
        {{{e, n}, {e + 50.0, n}}, 2},
        {{{e, n}, {e, n}}, 1},
        {{{e, n}, {e + 100.0, n}, {e + 100.0, n + 150.0}}, 4},
        {{{e, n}, {e + 999850.0, n}}, 10000},
    };
    for (const Case& c : cases) {
        const std::size_t counted = ab::stationing_station_count(c.line);
        EXPECT_EQ(counted, c.stations) << c.line.back().x() - e;
        const QStringList built = labels(ab::stationing_elements(c.line, c.line.front(), 1.0)).filter(QStringLiteral("ПК"));
        EXPECT_EQ(static_cast<std::size_t>(built.size()), counted) << c.line.back().x() - e;
    }
    EXPECT_EQ(ab::stationing_station_count({{e, n}, {e + 999900.5, n}}), ab::max_stations + 1);
    EXPECT_GT(ab::stationing_station_count({{0, 0}, {1e300, 0}}), ab::max_stations);
    EXPECT_EQ(ab::stationing_station_count({{e, n}}), 0u);
}
