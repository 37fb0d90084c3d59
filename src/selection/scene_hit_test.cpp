// Pick distances by shape. Dimension texts are measured by the dimension painters' own
// layout; other texts by a box estimated from the font size: the
// longest line's character count gives the width and every line one font height, so a
// text with line breaks is hit on each of its lines.
#include "selection/scene_hit_test.h"
#include "canvas/list_runs.h"

#include "cogo/dimension_text_paint.h"
#include "geometry/plan_geometry.h"
#include "selection/scene_object_key.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTextPad = 6.0;

// Longest line in characters (code points) and the number of lines.
struct TextExtent {
    int longest = 0;
    int lines = 1;
};

TextExtent text_extent(const QChar* c, int length)
{
    TextExtent e;
    int current = 0;
    const QChar* end = c + length;
    for (; c != end; ++c) {
        if (*c == QLatin1Char('\n')) {
            e.longest = std::max(e.longest, current);
            current = 0;
            ++e.lines;
        } else if (*c != QLatin1Char('\r') && !c->isLowSurrogate()) {
            ++current;
        }
    }
    // The last line has no break behind it, so its count is taken here.
    e.longest = std::max(e.longest, current);
    return e;
}

TextExtent text_extent(const QString& text) { return text_extent(text.constData(), static_cast<int>(text.size())); }

// The floor of half a font size matters for a count of 0, so that empty text keeps a box that can
// be hit: at 10 px, 0 characters give 5 and 3 give 18.
double text_width(double f, int chars) { return std::max(0.5 * f, 0.6 * f * chars); }

// Distance from a point to the axis-aligned box [x1, x2] x [y1, y2], 0 inside.
double box_distance(double x, double y, double x1, double y1, double x2, double y2)
{
    // Beside an edge one gap is 0; off a corner both count: for a box of 0..10 by 0..10 the point
    // (13, -4) has gaps 3 and 4 and lies 5 away.
    const double dx = x < x1 ? x1 - x : (x > x2 ? x - x2 : 0.0);
    const double dy = y < y1 ? y1 - y : (y > y2 ? y - y2 : 0.0);
    return std::hypot(dx, dy);
}

// Measures in the text's own frame, with the anchor as origin, so a rotated text needs no rotated
// box. The box reaches from 0.8 of the font size above the anchor to 0.2 below the last line, plus
// the pad: at 10 px, two lines and a pad of 6, y runs from -14 to 18.
double text_box_distance(const QPointF& anchor, const QString& text, double font_px, double rotation_deg,
                         const QPointF& click, double pad)
{
    const double f = font_px > 0.0 ? font_px : 12.0;
    const TextExtent ext = text_extent(text);
    const double a = rotation_deg * M_PI / 180.0;
    const double dx = click.x() - anchor.x(), dy = click.y() - anchor.y();
    // Turns the click back by the text's angle: at 90 degrees the offset (0, 20) becomes (20, 0),
    // 20 px along the text.
    const double lx = dx * std::cos(a) + dy * std::sin(a);
    const double ly = -dx * std::sin(a) + dy * std::cos(a);
    return box_distance(lx, ly, -pad, -0.8 * f - pad, text_width(f, ext.longest) + pad,
                        0.2 * f + (ext.lines - 1) * f + pad);
}

// Smallest distance over consecutive pairs; a closed path adds the edge from the last point back
// to the first. Fewer than two points have no edge and give infinity, which no pick radius
// reaches.
double path_distance(const std::vector<QPointF>& pts, bool closed, const QPointF& click)
{
    double best = kInf;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        best = std::min(best, _distance_point_to_segment(click, pts[i], pts[i + 1]));
    if (closed && pts.size() >= 2)
        best = std::min(best, _distance_point_to_segment(click, pts.back(), pts.front()));
    return best;
}

double dimension_text_distance(const DimensionTextPick& pick, const QPointF& click)
{
    try {
        return dimension_text_hit_distance_px(click.x(), click.y(), &pick, kTextPad);
    } catch (...) {
        // A text that cannot be measured counts as out of reach, so one failing object does not
        // end the whole search.
        return kInf;
    }
}

DimensionTextPick own_text_pick(const SceneObject& obj)
{
    DimensionTextPick p;
    p.anchor = obj.anchor;
    p.text = obj.text;
    p.font_px = obj.font_px;
    p.rotation_deg = obj.rotation_deg;
    return p;
}

} // namespace

double _distance_point_to_segment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const double vx = b.x() - a.x(), vy = b.y() - a.y();
    // Coinciding ends would make the division below 0 / 0.
    if (vx == 0.0 && vy == 0.0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    // Position of the foot of the perpendicular along a-b, 0 at a and 1 at b. The clamp keeps it
    // on the segment: for a (0, 0), b (10, 0) and p (13, 4), t is 1.3, becomes 1, and the distance
    // is 5.
    double t = ((p.x() - a.x()) * vx + (p.y() - a.y()) * vy) / (vx * vx + vy * vy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x() - (a.x() + t * vx), p.y() - (a.y() + t * vy));
}

bool is_area_symbol_fill_key(const SceneObjectKey& key)
{
    // The size is tested before items[1] is read; an item there that is not a string makes get_if
    // return null and the key is no fill key.
    if (key.items.size() < 2)
        return false;
    const auto* part = std::get_if<QString>(&key.items[1]);
    if (!part || *part != QLatin1String("fill"))
        return false;
    return scene_keys::is_area_kind(key.kind) || scene_keys::is_relief_kind(key.kind);
}

bool is_linear_trim_scene_object(const SceneObject& obj)
{
    const QString& s = obj.shape;
    // The element type is asked as well as the shape, so an arc element drawn under another shape
    // name still qualifies.
    return s == QLatin1String("line") || s == QLatin1String("polyline") || s == QLatin1String("polygon") ||
           s == QLatin1String("arc") || s == QLatin1String("circle") || obj.draw_element_type == QLatin1String("arc");
}

double _scene_object_distance_px(const SceneObject& obj, const QPointF& click)
{
    const QString& s = obj.shape;
    if (s == QLatin1String("point"))
        return std::hypot(click.x() - obj.center.x(), click.y() - obj.center.y());
    if (s == QLatin1String("text"))
        return text_box_distance(obj.anchor, obj.text, obj.font_px, obj.rotation_deg, click, kTextPad);
    if (s == QLatin1String("line"))
        return _distance_point_to_segment(click, obj.p1, obj.p2);
    if (s == QLatin1String("polyline") || s == QLatin1String("polygon")) {
        if (obj.points.size() < 2)
            return kInf;
        const bool closed = obj.is_closed_outline();
        const double d = path_distance(obj.points, closed, click);
        // A click inside counts as 0, however far the outline is. It takes a closed outline of
        // three or more points; a polyline must also have pick_interior set, a polygon need not.
        if (closed && obj.points.size() >= 3 && (s == QLatin1String("polygon") || obj.pick_interior) &&
            point_in_poly_xy(click.x(), click.y(), obj.points))
            return 0.0;
        return d;
    }
    if (s == QLatin1String("circle")) {
        // A radius under 1 px is measured as 1 px; scene_object_pick_box uses the same floor, and
        // the two must agree.
        const double r = std::max(obj.radius_px, 1.0);
        const double d = std::hypot(click.x() - obj.center.x(), click.y() - obj.center.y());
        if (d > r)
            return d - r;
        if (obj.filled || obj.pick_interior)
            return 0.0;
        // Inside an unfilled circle the distance is capped at 0.35 of the radius, so small circles
        // can be picked by their middle: at the centre, radius 40 gives 14, within the default 18
        // px, while radius 100 gives 35 and misses.
        return std::min(std::abs(r - d), 0.35 * r);
    }
    if (s == QLatin1String("dimension")) {
        // The nearest of the segments and, where there is one, the text; a dimension with neither
        // stays at infinity.
        double best = kInf;
        for (const auto& [a, b] : obj.segment_lines)
            best = std::min(best, _distance_point_to_segment(click, a, b));
        if (obj.text_pick)
            best = std::min(best, dimension_text_distance(*obj.text_pick, click));
        return best;
    }
    if (s == QLatin1String("dimension_text"))
        return dimension_text_distance(obj.text_pick ? *obj.text_pick : own_text_pick(obj), click);
    return kInf;
}

// Leaves out the interior rules of the general distance: the centre of a circle of radius 40 is 40
// px away here, not 14, and a click inside a polygon is measured to its nearest edge. The
// remaining shapes have no interior rule for strokes and share the general measure.
double _scene_object_linear_pick_distance_px(const SceneObject& obj, const QPointF& click)
{
    const QString& s = obj.shape;
    if (s == QLatin1String("polyline") || s == QLatin1String("polygon"))
        return obj.points.size() < 2 ? kInf : path_distance(obj.points, obj.is_closed_outline(), click);
    if (s == QLatin1String("circle")) {
        const double r = std::max(obj.radius_px, 1.0);
        return std::abs(std::hypot(click.x() - obj.center.x(), click.y() - obj.center.y()) - r);
    }
    return _scene_object_distance_px(obj, click);
}

std::optional<ScreenBox> _scene_object_screen_bounds(const SceneObject& obj)
{
    const QString& s = obj.shape;
    if (s == QLatin1String("line"))
        return ScreenBox{std::min(obj.p1.x(), obj.p2.x()), std::min(obj.p1.y(), obj.p2.y()),
                         std::max(obj.p1.x(), obj.p2.x()), std::max(obj.p1.y(), obj.p2.y())};
    if (s == QLatin1String("polyline") || s == QLatin1String("polygon")) {
        if (obj.points.empty())
            return std::nullopt;
        // Starts from the first point, so the box never holds a corner that no point reached.
        ScreenBox b{obj.points[0].x(), obj.points[0].y(), obj.points[0].x(), obj.points[0].y()};
        for (const QPointF& p : obj.points) {
            b.x1 = std::min(b.x1, p.x());
            b.y1 = std::min(b.y1, p.y());
            b.x2 = std::max(b.x2, p.x());
            b.y2 = std::max(b.y2, p.y());
        }
        return b;
    }
    if (s == QLatin1String("circle") || s == QLatin1String("point")) {
        const double r = obj.radius_px;
        return ScreenBox{obj.center.x() - r, obj.center.y() - r, obj.center.x() + r, obj.center.y() + r};
    }
    if (s == QLatin1String("text"))
        return text_screen_box(obj.anchor, obj.text.constData(), static_cast<int>(obj.text.size()), obj.font_px);
    return std::nullopt;
}

ScreenBox text_screen_box(QPointF a, const QChar* text, int length, double font_px)
{
    const double f = font_px > 0.0 ? font_px : 12.0;
    const TextExtent ext = text_extent(text, length);
    // Has no pad and no descent, unlike the box used for picking: at 10 px, two lines run from 10
    // above the anchor to 10 below it.
    return ScreenBox{a.x(), a.y() - f, a.x() + text_width(f, ext.longest), a.y() + (ext.lines - 1) * f};
}

namespace {

// Whether the object is within reach of the click. The measured distance goes out through d even
// when the answer is no, so d means something to the caller only after true.
bool candidate(const SceneObject& o, const QPointF& click, bool linear, double& d)
{
    if (linear && !is_linear_trim_scene_object(o))
        return false;
    // A line operation ignores the object's own pick radius and uses the default for each object.
    const double limit = linear ? kDefaultPickRadiusPx : o.pick_radius_px.value_or(kDefaultPickRadiusPx);
    d = linear ? _scene_object_linear_pick_distance_px(o, click) : _scene_object_distance_px(o, click);
    // Cheap tests first: most objects are out of reach.
    return d <= limit && !is_area_symbol_fill_key(o.key);
}

// The winner so far. One instance is carried through a whole search, over several lists too, so
// that priorities and ties are settled across all of them.
struct Best {
    std::ptrdiff_t index = -1;
    // Below the lowest bucket priority, 0, so the first candidate wins on priority whatever its
    // distance, even one beyond 18 px that its own wider radius let in.
    int priority = -1;
    double distance = kDefaultPickRadiusPx;

    bool label = false;

    // At equal distance the object built first wins, except that a sign, drawn over the
    // point's name, wins over that label part.
    // Whether the object became the best.
    bool offer(std::size_t i, const SceneObject& o, double d, const KeyPriority& priority_of)
    {
        // Without a priority function the objects rank alike and distance decides.
        const int p = priority_of ? priority_of(o.key) : 1;
        // Priority comes before distance: priority 2 at 15 px beats priority 1 at 0 px. Within one
        // priority a strictly smaller distance is needed, which leaves a tie with the earlier
        // object.
        if (!(p > priority || (p == priority && (d < distance || (d == distance && label && is_sign(o.key))))))
            return false;
        index = static_cast<std::ptrdiff_t>(i);
        priority = p;
        distance = d;
        // Remembered for the tie rule, as the winner's key is not kept here.
        label = o.key.kind == QLatin1String("point_label");
        return true;
    }
    static bool is_sign(const SceneObjectKey& k)
    {
        return scene_keys::is_point_sign_family(k.kind) || scene_keys::is_line_sign_family(k.kind);
    }
};

void grow(std::array<double, 4>& b, const QPointF& p)
{
    b[0] = std::min(b[0], p.x());
    b[1] = std::min(b[1], p.y());
    b[2] = std::max(b[2], p.x());
    b[3] = std::max(b[3], p.y());
}

} // namespace

std::array<double, 4> scene_object_pick_box(const SceneObject& o)
{
    // An inverted box holds no click, and the first grow turns it into a real one. A shape not
    // handled below keeps it, to match its infinite distance.
    std::array<double, 4> b{kInf, kInf, -kInf, -kInf};
    const QString& s = o.shape;
    if (s == QLatin1String("point")) {
        grow(b, o.center);
    } else if (s == QLatin1String("line")) {
        grow(b, o.p1);
        grow(b, o.p2);
    } else if (s == QLatin1String("polyline") || s == QLatin1String("polygon")) {
        // A single point has infinite distance, so its box stays empty.
        if (o.points.size() >= 2)
            for (const QPointF& p : o.points)
                grow(b, p);
    } else if (s == QLatin1String("circle")) {
        const double r = std::max(o.radius_px, 1.0);
        grow(b, o.center - QPointF(r, r));
        grow(b, o.center + QPointF(r, r));
    } else if (s == QLatin1String("text")) {
        const double f = o.font_px > 0.0 ? o.font_px : 12.0;
        const TextExtent ext = text_extent(o.text);
        const double w = text_width(f, ext.longest) + kTextPad;
        // The larger vertical extent from the anchor, above or below it, padded. With w it bounds
        // how far any corner of the text box lies from the anchor.
        const double h = std::max(0.8 * f, 0.2 * f + (ext.lines - 1) * f) + kTextPad;
        // A rotated text gets a square of that half side about the anchor, which holds the text at
        // any angle. At 10 px, 5 characters on one line give w 36, h 14 and r about 38.6.
        const double r = o.rotation_deg == 0.0 ? 0.0 : std::hypot(w, h);
        if (r == 0.0) {
            grow(b, o.anchor + QPointF(-kTextPad, -0.8 * f - kTextPad));
            grow(b, o.anchor + QPointF(w, 0.2 * f + (ext.lines - 1) * f + kTextPad));
        } else {
            grow(b, o.anchor - QPointF(r, r));
            grow(b, o.anchor + QPointF(r, r));
        }
    } else if (s == QLatin1String("dimension") || s == QLatin1String("dimension_text")) {
        return {-kInf, -kInf, kInf, kInf};
    }
    if (b[0] > b[2])
        return b;
    // The same box serves both kinds of pick. A line operation reaches 18 px even where the
    // object's own radius is smaller, so the larger of the two is used.
    const double reach = std::max(o.pick_radius_px.value_or(kDefaultPickRadiusPx), kDefaultPickRadiusPx);
    return {b[0] - reach, b[1] - reach, b[2] + reach, b[3] + reach};
}

std::ptrdiff_t find_nearest_scene_object_index(const std::vector<SceneObject>& objects, const QPointF& click,
                                               const KeyPriority& priority, bool linear)
{
    Best best;
    double d = 0.0;
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (candidate(objects[i], click, linear, d))
            best.offer(i, objects[i], d, priority);
    return best.index;
}

std::ptrdiff_t find_nearest_scene_object_index(const SelectableSceneObjects& list, const QPointF& click,
                                               const KeyPriority& priority, bool linear)
{
    // With a single list the part is 0, so the index alone tells the result.
    return find_nearest_scene_object_in_parts({&list}, click, priority, linear).index;
}

namespace {

// Fills the list's cache of one box per object, at the same positions as the objects.
void make_pick_boxes(const SelectableSceneObjects& list)
{
    const std::vector<SceneObject>& objects = list.objects;
    // Equal counts are taken to mean the boxes are made; this test does not see objects altered in
    // place.
    if (list.pick_boxes.size() == objects.size())
        return;
    // The first pick of a list of millions waits for its boxes: they are shared out to
    // the workers, each writing its own stretch.
    const std::size_t n = objects.size();
    // Sized before the workers start, since growing the vector while they write would move its
    // storage.
    list.pick_boxes.resize(n);
    const int parts = n < kWorkersFrom ? 1 : canvas_worker_count();
    run_on_workers(parts, [&](int p) {
        // Neighbouring stretches share their bounds, so together they cover the list without
        // overlap: 10 objects in 3 parts give 0..3, 3..6 and 6..10, ends excluded.
        const std::size_t b = n * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
        const std::size_t e = n * static_cast<std::size_t>(p + 1) / static_cast<std::size_t>(parts);
        for (std::size_t i = b; i < e; ++i)
            list.pick_boxes[i] = scene_object_pick_box(objects[i]);
    });
}

} // namespace

PartPick find_nearest_scene_object_in_parts(const std::vector<const SelectableSceneObjects*>& parts,
                                            const QPointF& click, const KeyPriority& priority, bool linear)
{
    Best best;
    std::size_t part = 0;
    double d = 0.0;
    const double x = click.x(), y = click.y();
    for (std::size_t k = 0; k < parts.size(); ++k) {
        // A null list is passed over but keeps its number, so the returned part still indexes the
        // caller's vector.
        if (!parts[k])
            continue;
        const SelectableSceneObjects& list = *parts[k];
        make_pick_boxes(list);
        const std::vector<SceneObject>& objects = list.objects;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const auto& b = list.pick_boxes[i];
            // The box only rules objects out. It must never be smaller than the object's reach, or
            // this search and the one over a plain vector would pick differently.
            if (x < b[0] || y < b[1] || x > b[2] || y > b[3])
                continue;
            // The index counts within its own list, so the part is noted in the same step as the
            // win.
            if (candidate(objects[i], click, linear, d) && best.offer(i, objects[i], d, priority))
                part = k;
        }
    }
    return best.index < 0 ? PartPick() : PartPick{part, best.index};
}
