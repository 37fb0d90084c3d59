/*
 * Turns finished picks into DrawElement objects, each a type name plus a DataMap filled under the
 * shared element keys; adding them to the drawing is left to the caller. The single marks are
 * built in one go, while stationing runs in passes: stationing_elements orients the line, cuts it
 * into segments, places stations by chainage, indexes both in bucket grids, then emits station,
 * vertex and bend labels using that one index. Points are (east, north), and label offsets scale
 * with k. coord_cross_pair and coord_cross_partners share one layout, so a change of offset or
 * rotation in one must be made in the other.
 */
#include "cogo/annotation_builders.h"

#include "canvas/annotation_layout.h"
#include "canvas/element_geometry.h"
#include "cogo/bucket_grid.h"
#include "model/element_keys.h"
#include "model/numbers.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace ek = element_keys;

namespace annotation_builders {

namespace {

constexpr double kStationInterval = 100.0;
// Serves both as a chainage tolerance (a station this close to the end gives way to the end) and
// as the distance within which a station counts as lying on a segment.
constexpr double kChainageTol = 1e-6;
// Segments shorter than this get no stations and stay out of the index, because station_direction
// divides by the squared length.
constexpr double kShortSegment = 1e-10;
constexpr double kBendStationReach = 0.1;

DataValue xy_value(const QPointF& p) { return DataValue::pair(p.x(), p.y()); }

DataValue black() { return DataValue(DataList{DataValue(0), DataValue(0), DataValue(0)}); }

// Takes its arguments in atan2 order. Callers negate or swap components to get the clockwise angle
// from east: for a reading direction v that is degrees(-v.y(), v.x()), so south (0, -1) gives 90.
double degrees(double y, double x) { return std::atan2(y, x) * 180.0 / M_PI; }

// A zero vector stays zero instead of being divided by zero, so callers must expect a null
// direction when the two points coincide.
QPointF unit(const QPointF& v)
{
    const double len = std::hypot(v.x(), v.y());
    return len > 0.0 ? v / len : QPointF(0.0, 0.0);
}

double distance(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// The right-hand normal of a direction (east, north): (north, -east).
QPointF right_normal(const QPointF& d) { return QPointF(d.y(), -d.x()); }

DrawElementPtr text_element(const QPointF& position, const QString& text, double rotation)
{
    DataMap d;
    d.set(ek::position, xy_value(position));
    d.set(ek::text, DataValue(text));
    d.set(ek::rotation, DataValue(rotation));
    return std::make_shared<DrawElement>(ek::type_text, std::move(d));
}

// ---- stationing ------------------------------------------------------------------------

struct Segment {
    QPointF a, b;
    double length = 0.0;
};

struct Station {
    double chainage = 0.0;
    QPointF position;
};

std::vector<Segment> segments_of(const std::vector<QPointF>& vertices)
{
    std::vector<Segment> out;
    for (std::size_t i = 1; i < vertices.size(); ++i)
        out.push_back({vertices[i - 1], vertices[i], distance(vertices[i - 1], vertices[i])});
    return out;
}

// Step 4: the start, every 100 m along the line, and the end when it is no station.
std::vector<Station> place_stations(const std::vector<Segment>& segs, const QPointF& start, double total)
{
    std::vector<Station> out{{0.0, start}};
    // c is the chainage of the next station and a that of the current segment's start; c runs on
    // across segments, so the spacing follows the whole line. Legs of 150 m and 100 m give 0, 100,
    // 200 (f = 50 / 100 on the second leg) and the end, 250.
    double c = kStationInterval;
    double a = 0.0;
    for (const Segment& s : segs) {
        const double b = a + s.length;
        if (s.length >= kShortSegment) {
            // A station falling on a vertex fails the test against b and is placed by the next
            // segment at f = 0. The test against total keeps a last round station from doubling
            // the end: a 200 m line gives 0, 100 and 200 once.
            while (c < b - kChainageTol && c < total - kChainageTol) {
                const double f = (c - a) / (b - a);
                out.push_back({c, s.a + (s.b - s.a) * f});
                c += kStationInterval;
            }
        }
        a = b;
    }
    // total > 0 also ensures that segs is not empty before back() is called.
    if (total > 0.0 && std::abs(out.back().chainage - total) > kChainageTol)
        out.push_back({total, segs.back().b});
    return out;
}

// The unit chord through a station's neighbours (towards the next for the first, from the
// previous for the last).
QPointF chord_direction(const std::vector<Station>& st, std::size_t i)
{
    const std::size_t n = st.size();
    // A lone station, as on a line whose vertices all coincide, has no neighbour and gets a null
    // direction.
    if (i == 0)
        return n > 1 ? unit(st[1].position - st[0].position) : QPointF();
    if (i + 1 == n)
        return unit(st[i].position - st[i - 1].position);
    return unit(st[i + 1].position - st[i - 1].position);
}

// The segments (longer than 1e-10 m) bucketed by their boxes, the stations by position:
// a station looks only at the segments around it, a vertex only at the stations near it.
struct StationIndex {
    // The ids in the two grids are indexes into the segment list and the station list; positions
    // repeats the station order, so an id from stations can index it directly.
    BucketGrid segments;
    BucketGrid stations{kStationInterval};
    std::vector<QPointF> positions;

    // The segment cell is four mean segment lengths, kept between 1 m and 100 m: 1000 m in 100
    // segments gives 40 m cells.
    StationIndex(const std::vector<Segment>& segs, const std::vector<Station>& st, double total)
        : segments(std::clamp(4.0 * total / double(std::max<std::size_t>(1, segs.size())), 1.0, kStationInterval))
    {
        for (std::size_t i = 0; i < segs.size(); ++i)
            if (segs[i].length > kShortSegment)
                segments.insert_box(int(i), QRectF(segs[i].a, segs[i].b)
                                                .normalized()
                                                .adjusted(-kChainageTol, -kChainageTol, kChainageTol, kChainageTol));
        for (std::size_t i = 0; i < st.size(); ++i) {
            positions.push_back(st[i].position);
            stations.insert_point(int(i), st[i].position);
        }
    }
};

// Step 5: the first segment the station lies on, else the chord.
QPointF station_direction(const std::vector<Segment>& segs, const StationIndex& index, const std::vector<Station>& st,
                          std::size_t i)
{
    const QPointF p = st[i].position;
    // Where two segments meet at a station both can match, and the first id returned decides the
    // direction. The projection t must fall inside the segment, so a point on its extension is
    // refused.
    for (int id : index.segments.query(p, kChainageTol)) {
        const Segment& s = segs[static_cast<std::size_t>(id)];
        const QPointF d = s.b - s.a;
        const double t = QPointF::dotProduct(p - s.a, d) / (s.length * s.length);
        if (t >= 0.0 && t <= 1.0 && distance(p, s.a + d * t) <= kChainageTol)
            return d / s.length;
    }
    return chord_direction(st, i);
}

// Shared by chainage and vertex labels. The anchor on the line is stored apart from the text
// position, which is offset from it.
DataMap stationing_text_data(const QPointF& position, const QString& text, double rotation, const QPointF& station,
                             double k)
{
    DataMap d;
    d.set(ek::position, xy_value(position));
    d.set(ek::text, DataValue(text));
    d.set(ek::rotation, DataValue(rotation));
    d.set(ek::station_point, xy_value(station));
    d.set(ek::font_size, DataValue(3.0 * k));
    d.set(ek::color, black());
    return d;
}

// A label 1.5 k right of the line with its tick across it.
void add_text_and_tick(std::vector<DrawElementPtr>& out, const QPointF& at, const QPointF& dir, const QString& label,
                       double k)
{
    // The text reads away from the line along p: for a line heading east p is south and the
    // rotation is 90, for one heading north it is 0. The tick reaches 0.5 k to each side, so its
    // length is k.
    const QPointF p = right_normal(dir);
    out.push_back(std::make_shared<DrawElement>(
        ek::type_stationing_text, stationing_text_data(at + p * (1.5 * k), label, degrees(-p.y(), p.x()), at, k)));
    DataMap m;
    m.set(ek::start, xy_value(at - p * (0.5 * k)));
    m.set(ek::end, xy_value(at + p * (0.5 * k)));
    m.set(ek::station_point, xy_value(at));
    m.set(ek::color, black());
    out.push_back(std::make_shared<DrawElement>(ek::type_stationing_mark, std::move(m)));
}

// Numbers start at 1 and only the two ends take the point prefix: three vertices read "Т.1",
// "Уг.2", "Т.3".
QString vertex_label(std::size_t j, std::size_t count)
{
    const QString number = QString::number(j + 1);
    if (j == 0 || j + 1 == count)
        return QStringLiteral("Т.") + number;
    return QStringLiteral("Уг.") + number;
}

// Step 7: left of the line, reading towards it, with the direction of the nearest station.
void add_vertex_labels(std::vector<DrawElementPtr>& out, const std::vector<QPointF>& tv,
                       const std::vector<Station>& st, const StationIndex& index, double k)
{
    for (std::size_t j = 0; j < tv.size(); ++j) {
        // The fallback 0 is a valid index because place_stations puts the start in first.
        const std::size_t nearest = static_cast<std::size_t>(index.stations.nearest(tv[j], index.positions).value_or(0));
        const QPointF dir = chord_direction(st, nearest);
        const QPointF q = -right_normal(dir);
        const QString label = vertex_label(j, tv.size());
        // Estimated as 0.6 of the font size 3 k per code point. The text starts that far out and
        // reads inwards, so its end stays about 1.5 k from the line: "Уг.2" has 4 characters,
        // width 7.2 k, and starts 8.7 k away. Changing the font size in stationing_text_data means
        // changing the 3.0 here.
        const double width = label.toUcs4().size() * 0.6 * 3.0 * k;
        out.push_back(std::make_shared<DrawElement>(
            ek::type_stationing_text,
            stationing_text_data(tv[j] + q * (1.5 * k + width), label, degrees(dir.x(), dir.y()), tv[j], k)));
    }
}

// Step 8: inner vertices with no station within 0.1 m get a chainage label of their own.
void add_bend_labels(std::vector<DrawElementPtr>& out, const std::vector<QPointF>& tv, const StationIndex& index,
                     double k)
{
    double chainage = 0.0;
    for (std::size_t j = 1; j + 1 < tv.size(); ++j) {
        // Must be added before the skip below, or later bends would lose the length of this leg.
        chainage += distance(tv[j - 1], tv[j]);
        bool has_station = false;
        // Closeness is measured in the plane, not along the line, so a station on another stretch
        // passing the vertex also suppresses its label.
        for (int id : index.stations.query(tv[j], kBendStationReach))
            has_station = has_station ||
                          distance(index.positions[static_cast<std::size_t>(id)], tv[j]) <= kBendStationReach;
        if (has_station)
            continue;
        QPointF dir = unit(tv[j + 1] - tv[j - 1]);
        // The neighbours coincide when the line doubles back on itself; east then stands in so
        // that the tick keeps its length.
        if (dir.isNull())
            dir = QPointF(1.0, 0.0);
        add_text_and_tick(out, tv[j], dir, station_label(chainage), k);
    }
}

} // namespace

std::pair<DrawElementPtr, DrawElementPtr> coord_cross_pair(const QPointF& node, double k)
{
    const double d = 1.0 * k;
    return {text_element(node + QPointF(d, d), fixed(node.y(), 2), 0.0),
            text_element(node + QPointF(d, -d), fixed(node.x(), 2), 90.0)};
}

// Only type, rotation and position are compared, not the wording. k must be the one the cross was
// drawn with: a cross made at k = 1 has a gap of 2, while a test at k = 2 expects 4 within 0.2 and
// fails. A missing position or rotation means no partner.
bool coord_cross_partners(const DrawElement& a, const DrawElement& b, double k)
{
    namespace eg = element_geometry;
    if (a.element_type != ek::type_text || b.element_type != ek::type_text)
        return false;
    const std::optional<QPointF> pa = eg::xy_at(a.data, ek::position), pb = eg::xy_at(b.data, ek::position);
    const std::optional<double> ra = eg::number_at(a.data, ek::rotation), rb = eg::number_at(b.data, ek::rotation);
    if (!pa || !pb || !ra || !rb)
        return false;
    const bool rotations = (*ra == 0.0 && *rb == 90.0) || (*ra == 90.0 && *rb == 0.0);
    const QPointF d = *pb - *pa;
    return rotations && std::abs(d.x()) < 0.1 * k && std::abs(std::abs(d.y()) - 2.0 * k) < 0.1 * k;
}

// The element itself is skipped by pointer and null entries are passed over. More than one partner
// can come back when crosses overlap.
std::vector<DrawElementPtr> coord_cross_partners_in(const DrawElementPtr& element,
                                                    const std::vector<DrawElementPtr>& all, double k)
{
    std::vector<DrawElementPtr> out;
    if (!element)
        return out;
    for (const DrawElementPtr& e : all)
        if (e && e != element && coord_cross_partners(*element, *e, k))
            out.push_back(e);
    return out;
}

DrawElementPtr coord_leader_element(const QPointF& point, const QPointF& text_position)
{
    DataMap d;
    d.set(ek::point, xy_value(point));
    d.set(ek::text_position, xy_value(text_position));
    // In the label X is the north and Y the east, the reverse of the QPointF axes, hence y() under
    // "X= ".
    d.set(ek::north_text, DataValue(QStringLiteral("X= ") + fixed(point.y(), 2)));
    d.set(ek::east_text, DataValue(QStringLiteral("Y= ") + fixed(point.x(), 2)));
    return std::make_shared<DrawElement>(ek::type_coord_leader, std::move(d));
}

QString station_label(double chainage)
{
    // Splitting whole centimetres keeps rounding from producing "+100.00": 99.999 becomes 10000 cm
    // and reads "ПК 1". 105.07 gives n = 1, rest = 507 and "ПК 1+05.07", where the padding
    // supplies the zeros.
    const std::int64_t cm = std::llround(round_decimals(chainage, 2) * 100.0);
    const std::int64_t n = cm / 10000, rest = cm % 10000;
    QString label = QStringLiteral("ПК ") + QString::number(n);
    if (rest > 0)
        label += QStringLiteral("+%1.%2").arg(rest / 100, 2, 10, QLatin1Char('0')).arg(rest % 100, 2, 10, QLatin1Char('0'));
    return label;
}

// Follows the spacing rule of place_stations and must change with it. For 250 m, inner is
// ceil(2.5) - 1 = 2, so 4 stations; for 200 m the tolerance makes it 1, so 3.
std::size_t stationing_station_count(const std::vector<QPointF>& vertices)
{
    if (vertices.size() < 2)
        return 0;
    double total = 0.0;
    for (const Segment& s : segments_of(vertices))
        total += s.length;
    if (!(total > 0.0))
        return 1;
    // The stations at 100 m, 200 m, ... short of the end by more than the tolerance, then
    // the start and the end (floating point: a count beyond any size_t stays "too many").
    const double inner = std::max(0.0, std::ceil((total - kChainageTol) / kStationInterval) - 1.0);
    // Written negated so that infinity also lands here; casting a double too large for size_t
    // would be undefined.
    if (!(inner < 1e15))
        return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(inner) + 2;
}

// `start` only chooses which end has chainage 0; the stations begin at that end vertex, not at
// `start` itself. On a tie the given vertex order is kept.
std::vector<DrawElementPtr> stationing_elements(const std::vector<QPointF>& vertices, const QPointF& start, double k)
{
    if (vertices.size() < 2)
        return {};
    std::vector<QPointF> tv = vertices;
    if (distance(start, tv.front()) > distance(start, tv.back()))
        std::reverse(tv.begin(), tv.end());
    const std::vector<Segment> segs = segments_of(tv);
    double total = 0.0;
    for (const Segment& s : segs)
        total += s.length;
    const std::vector<Station> st = place_stations(segs, tv.front(), total);
    // Built after the stations are final, since its ids refer to positions in segs and st.
    const StationIndex index(segs, st, total);
    std::vector<DrawElementPtr> out;
    for (std::size_t i = 0; i < st.size(); ++i) {
        const QString label = i == 0 ? QStringLiteral("ПК 0") : station_label(st[i].chainage);
        add_text_and_tick(out, st[i].position, station_direction(segs, index, st, i), label, k);
    }
    add_vertex_labels(out, tv, st, index, k);
    add_bend_labels(out, tv, index, k);
    return out;
}

DrawElementPtr floor_height_mark(const QPointF& position, const QString& text, double rotation, double k)
{
    // The triangle helper receives k, not this side, so changing the factor here does not reshape
    // the stored vertices. The text begins 0.5 k beyond half a side: 1.1 k from the position.
    const double side = 1.2 * k;
    DataList triangle;
    for (const QPointF& v : floor_mark_default_triangle(k))
        triangle.push_back(xy_value(v));
    DataMap d;
    d.set(ek::position, xy_value(position));
    d.set(ek::triangle_local_vertices, DataValue(std::move(triangle)));
    d.set(ek::text, DataValue(text.trimmed()));
    d.set(ek::text_local_position, DataValue::pair(side / 2.0 + 0.5 * k, 0.0));
    d.set(ek::rotation, DataValue(rotation));
    d.set(ek::triangle_side, DataValue(side));
    return std::make_shared<DrawElement>(ek::type_floor_height_mark, std::move(d));
}

DrawElementPtr slope_height_mark(const QPointF& position, const QString& text, double rotation, double k)
{
    DataMap d;
    d.set(ek::position, xy_value(position));
    d.set(ek::circle_radius, DataValue(0.4 * k));
    d.set(ek::text, DataValue(text.trimmed()));
    // Radius plus a 0.5 k gap, so the text starts 0.9 k from the centre; the first term must
    // follow circle_radius.
    d.set(ek::text_local_position, DataValue::pair(0.4 * k + 0.5 * k, 0.0));
    d.set(ek::rotation, DataValue(rotation));
    return std::make_shared<DrawElement>(ek::type_slope_height_mark, std::move(d));
}

// Takes neither k nor rotation, so the element carries no size or angle of its own.
DrawElementPtr water_edge_mark(const QPointF& center, const QString& top_text, const QString& bottom_text)
{
    DataMap d;
    d.set(ek::position, xy_value(center));
    d.set(ek::top_text, DataValue(top_text.trimmed()));
    d.set(ek::bottom_text, DataValue(bottom_text.trimmed()));
    return std::make_shared<DrawElement>(ek::type_water_edge_mark, std::move(d));
}

} // namespace annotation_builders
