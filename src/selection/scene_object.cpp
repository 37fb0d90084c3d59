/*
 * Builds the styled screen primitives that a click can pick and finds them again by key. A factory
 * method fills in geometry, grips, pen and brush, then passes the object to styled(), which looks
 * up the override record of its key and lays it over those values, so an override wins over the
 * caller's arguments. The key map works on a finished list: it hashes the keys and stores
 * positions in an open-addressed table. Since the table refers to objects by position, the list
 * must keep its order and length while a map over it is in use.
 */
#include "selection/scene_object.h"

#include "canvas/annotation_layout.h"
#include "canvas/element_geometry.h"
#include "canvas/workers.h"
#include "selection/hash_slots.h"
#include "selection/scene_style_overrides.h"

#include <algorithm>
#include <cmath>

namespace {

std::optional<double> number_in(const DataMap& record, const char* key)
{
    return element_geometry::number_at(record, QString::fromLatin1(key));
}

// The lengths alternate between drawn and blank, starting with a drawn one. For "dash" with a dash
// of 4 and no gap in the record, the result is {4, 1}.
std::vector<double> object_pattern(const DataMap& record, const QString& style, double pen_width)
{
    // Entries have a floor of 1.0, so a stored gap of 0.4 becomes 1.0. A NaN also ends as 1.0,
    // because std::max keeps its first argument when the comparison fails.
    const auto len = [&](const char* key, double def) { return std::max(1.0, number_in(record, key).value_or(def)); };
    if (style == QLatin1String("dash"))
        return {len("dash_length_m", 1.0), len("gap_length_m", 1.0)};
    if (style == QLatin1String("dash_dot"))
        return {len("dash_length_m", 1.5), len("gap_length_m", 1.0), len("dot_length_m", 0.5),
                len("gap_length_m", 1.0)};
    // Reached for "dotted", whose dot length follows the pen width: a width of 3 with no gap given
    // yields {3, 1}.
    return {std::max(1.0, pen_width > 0 ? pen_width : 1.0), len("gap_length_m", 1.0)};
}

void apply_outline(SceneObject& obj, const DataMap& record)
{
    // The width has to be settled before the pattern is made, since a dotted pattern reads
    // obj.pen_width. Without the key the width from the factory stays.
    if (const std::optional<double> px = number_in(record, "line_width_px"))
        obj.pen_width = std::max(1.0, *px);
    const DataValue* style_value = record.find(QStringLiteral("line_style"));
    const QString style = style_value && style_value->is_text() ? style_value->as_text() : QString();
    // A missing, non-text or unrecognised style matches neither branch and leaves the pen style
    // and pattern as they were.
    if (style == QLatin1String("solid")) {
        // Style and pattern change together, so a solid pen does not keep an earlier dash pattern.
        obj.pen_style = ScenePenStyle::Solid;
        obj.dash_pattern.reset();
    } else if (style == QLatin1String("dash") || style == QLatin1String("dash_dot") ||
               style == QLatin1String("dotted")) {
        obj.pen_style = ScenePenStyle::Custom;
        obj.dash_pattern = object_pattern(record, style, obj.pen_width);
    }
}

void apply_text(SceneObject& obj, const DataMap& record)
{
    // An absent key keeps the value the object was built with, while a key that is present but
    // holds no number sets the rotation to 0.
    if (const DataValue* r = record.find(QStringLiteral("rotation_deg")))
        obj.rotation_deg = element_geometry::number_of(r).value_or(0.0);
    // A value that is not text still engages the optional, with an empty string; it stays unset
    // just when the key is absent.
    if (const DataValue* f = record.find(QStringLiteral("font_family")))
        obj.font_family = f->is_text() ? f->as_text() : QString();
    if (const DataValue* b = record.find(QStringLiteral("font_bold")))
        obj.bold = b->truthy();
    if (const DataValue* i = record.find(QStringLiteral("font_italic")))
        obj.italic = i->truthy();
    if (const DataValue* u = record.find(QStringLiteral("font_underline")))
        obj.underline = u->truthy();
}

} // namespace

// Must run after the shape is set, because the shape decides which settings are read. Colour
// applies to all shapes, outline settings to lines, polylines, polygons and circles, font settings
// to "text"; a "point" or "dimension_text" takes the colour alone.
void apply_style_record_to_object(SceneObject& obj, const DataMap& record)
{
    if (record.empty())
        return;
    try {
        if (const std::optional<QColor> c = record_colour(record)) {
            obj.pen_color = *c;
            // Recolours an existing brush but never creates one, so an unfilled object does not
            // become filled through a colour override.
            if (obj.brush_color)
                obj.brush_color = *c;
        }
        const QString& s = obj.shape;
        if (s == QLatin1String("line") || s == QLatin1String("polyline") || s == QLatin1String("polygon") ||
            s == QLatin1String("circle"))
            apply_outline(obj, record);
        else if (s == QLatin1String("text"))
            apply_text(obj, record);
    } catch (...) {
        // A record that cannot be read leaves what was applied so far.
    }
}

// Uses the shoelace sums: a2 is twice the signed area, and the weighted sums are divided by 3 *
// a2. For the square (0,0), (2,0), (2,2), (0,2), a2 is 8 and cx and cy are both 24, giving (1, 1).
// The sign cancels in the division, so the direction of the ring does not matter.
QPointF _polygon_centroid(const std::vector<QPointF>& points)
{
    if (points.empty())
        return QPointF(0, 0);
    double a2 = 0.0, cx = 0.0, cy = 0.0;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF& p = points[i];
        // The modulo joins the last vertex to the first, so the ring need not repeat its start. If
        // it does, the extra edge has zero length and adds nothing to the sums.
        const QPointF& q = points[(i + 1) % n];
        const double c = p.x() * q.y() - q.x() * p.y();
        a2 += c;
        cx += (p.x() + q.x()) * c;
        cy += (p.y() + q.y()) * c;
    }
    // One or two points, collinear points or lobes that cancel out give an area near zero, and
    // dividing by it would throw the result far away or make it NaN.
    if (std::abs(a2) <= 1e-12) {
        QPointF sum(0, 0);
        for (const QPointF& p : points)
            sum += p;
        return sum / static_cast<double>(n);
    }
    return QPointF(cx / (3.0 * a2), cy / (3.0 * a2));
}

std::vector<QPointF> _scene_circle_control_points(const QPointF& c, double radius)
{
    // The floor keeps the four outer grips apart from the centre for tiny circles; a radius of 0.2
    // puts them 1 pixel away.
    const double r = std::max(radius, 1.0);
    return {c, QPointF(c.x(), c.y() - r), QPointF(c.x() + r, c.y()), QPointF(c.x(), c.y() + r),
            QPointF(c.x() - r, c.y())};
}

// With no overrides the record is empty, which apply_style_record_to_object treats as nothing to
// do.
DataMap SceneObjectFactory::record_for(const SceneObjectKey& key) const
{
    if (!overrides_ || overrides_->empty())
        return {};
    if (key.kind == QLatin1String("point_label"))
        return point_label_merged_style(*overrides_, key);
    return scene_style_override_for(*overrides_, key);
}

// Has to be the last step of a build: it reads the key and shape and overwrites pen values, so
// fields assigned afterwards would undo the override. The object is changed in place and the same
// reference comes back.
SceneObject& SceneObjectFactory::styled(SceneObject& obj) const
{
    if (overrides_ && !overrides_->empty())
        apply_style_record_to_object(obj, record_for(obj.key));
    return obj;
}

SceneObject SceneObjectFactory::line(const SceneObjectKey& key, QPointF p1, QPointF p2, std::optional<QColor> pen,
                                     double width) const
{
    SceneObject o;
    o.key = key;
    o.shape = QStringLiteral("line");
    o.p1 = p1;
    o.p2 = p2;
    o.control_points = {p1, p2};
    o.pen_color = pen;
    o.pen_width = width;
    // styled() returns an lvalue reference, so returning it directly would copy the object with
    // its lists; the move avoids that.
    return std::move(styled(o));
}

SceneObject SceneObjectFactory::polyline(const SceneObjectKey& key, std::vector<QPointF> points, bool closed,
                                         bool filled, std::optional<QColor> pen, double width,
                                         std::optional<QColor> brush) const
{
    SceneObject o;
    o.key = key;
    // The shape follows the fill, not the closed flag. A filled ring counts as a closed outline
    // even with closed false, as is_closed_outline() accepts "polygon" by itself.
    o.shape = filled ? QStringLiteral("polygon") : QStringLiteral("polyline");
    // The copy for the grips must come before the move on the next line, which empties the
    // parameter.
    o.control_points = points;
    o.points = std::move(points);
    o.closed = closed;
    o.filled = filled;
    o.pen_color = pen;
    o.pen_width = width;
    o.brush_color = brush;
    return std::move(styled(o));
}

SceneObject SceneObjectFactory::circle(const SceneObjectKey& key, QPointF center, double radius_px, bool filled,
                                       std::optional<QColor> pen, double width, std::optional<QColor> brush) const
{
    SceneObject o;
    o.key = key;
    o.shape = QStringLiteral("circle");
    o.center = center;
    // Keeps the radius as given, while the grips use the one raised to at least 1.
    o.radius_px = radius_px;
    o.filled = filled;
    o.control_points = _scene_circle_control_points(center, radius_px);
    o.pen_color = pen;
    o.pen_width = width;
    o.brush_color = brush;
    return std::move(styled(o));
}

SceneObject SceneObjectFactory::text(const SceneObjectKey& key, QPointF anchor, const QString& text,
                                     double rotation_deg, double font_px, std::optional<QColor> pen,
                                     bool italic) const
{
    SceneObject o;
    o.key = key;
    fill_text(o, anchor, text, rotation_deg, font_px, pen, italic);
    return o;
}

// Sets just the fields a text needs and leaves the rest alone, so leftovers of a reused object
// would survive unless reset_scene_object() ran first. The key must be set beforehand, as styled()
// looks up the override by it.
void SceneObjectFactory::fill_text(SceneObject& o, QPointF anchor, const QString& text, double rotation_deg,
                                   double font_px, std::optional<QColor> pen, bool italic) const
{
    o.shape = QStringLiteral("text");
    o.anchor = anchor;
    o.text = text;
    o.rotation_deg = std::isfinite(rotation_deg) ? rotation_deg : 0.0;
    // The finite test is needed besides the floor, because an infinite size would pass through
    // std::max. Sizes of 2.5 and NaN both give 4, and 9 stays 9.
    o.font_px = std::max(std::isfinite(font_px) ? font_px : 4.0, 4.0);
    o.italic = italic;
    // Writes into the vector's existing memory, so refilling a reused object need not allocate.
    o.control_points.assign(1, anchor);
    o.pen_color = pen;
    styled(o);
}

namespace {

// An absent key, a value that is not text and an empty text all fall back to the default.
QString text_or(const DataMap& data, const char* key, const char* def)
{
    const DataValue* v = data.find(QString::fromLatin1(key));
    const QString t = v && v->is_text() ? v->as_text() : QString();
    return t.isEmpty() ? QString::fromLatin1(def) : t;
}

bool flag(const DataMap& data, const char* key)
{
    const DataValue* v = data.find(QString::fromLatin1(key));
    return v && v->truthy();
}

} // namespace

// Fonts, alignment and rotation come from the dimension's own data and are frozen in the shared
// pick record. The override applied at the end can change the colour of the object but does not
// reach into that record.
SceneObject SceneObjectFactory::dimension_text(const SceneObjectKey& key, QPointF anchor, const DataMap& data,
                                               double font_px, std::optional<QColor> pen) const
{
    DimensionTextPick pick;
    pick.anchor = anchor;
    pick.font_px = std::max(font_px, 4.0);
    pick.rotation_deg =
        dimension_text_screen_rotation_deg(element_geometry::number_at(data, QStringLiteral("rotation")).value_or(0.0));
    const DataValue* t = data.find(QStringLiteral("text"));
    pick.text = t && t->is_text() ? t->as_text() : QString();
    pick.align_h = text_or(data, "align_h", "center");
    pick.align_v = text_or(data, "align_v", "middle");
    pick.anchor_corner = text_or(data, "anchor_corner", "");
    if (const DataValue* f = data.find(QStringLiteral("font_family")); f && f->is_text())
        pick.font_family = f->as_text();
    pick.font_bold = flag(data, "font_bold");
    pick.font_italic = flag(data, "font_italic");
    pick.font_underline = flag(data, "font_underline");
    // Leaves the optional empty when the key is absent, so that a missing baseline stays distinct
    // from one of 0 degrees.
    if (data.contains(QStringLiteral("baseline_deg")))
        pick.baseline_deg = element_geometry::number_at(data, QStringLiteral("baseline_deg")).value_or(0.0);
    SceneObject o;
    o.key = key;
    o.shape = QStringLiteral("dimension_text");
    o.anchor = anchor;
    o.text = pick.text;
    o.font_px = pick.font_px;
    // Text and font size are copied out above first, because the pick is moved from here.
    o.text_pick = std::make_shared<const DimensionTextPick>(std::move(pick));
    o.control_points = {anchor};
    o.pen_color = pen;
    return std::move(styled(o));
}

SceneObject SceneObjectFactory::point(const SceneObjectKey& key, QPointF center, double radius_px,
                                      std::optional<QColor> pen, std::optional<QColor> brush) const
{
    SceneObject o;
    o.key = key;
    fill_point(o, center, radius_px, pen, brush);
    return o;
}

// Expects a blank object with its key set, as fill_text() does. The radius is stored as given,
// without a lower limit.
void SceneObjectFactory::fill_point(SceneObject& o, QPointF center, double radius_px, std::optional<QColor> pen,
                                    std::optional<QColor> brush) const
{
    o.shape = QStringLiteral("point");
    o.center = center;
    o.radius_px = radius_px;
    o.control_points.assign(1, center);
    o.pen_color = pen;
    o.brush_color = brush;
    styled(o);
}

void reset_scene_object(SceneObject& obj)
{
    // Assigning a temporary instead would be a move, which can replace the lists' memory with
    // empty buffers. Optional lists are still dropped, and the shared text pick is released.
    static const SceneObject blank;
    obj = blank; // copying from empty vectors keeps their memory
}

namespace {

using hash_slots::home_of;
using hash_slots::spread;

// The hashes of the keys in list order, in runs on the workers for long lists. The items
// of each key lie elsewhere on the heap: those a few objects ahead are fetched while the
// current key is hashed.
std::vector<std::uint32_t> key_hashes(const std::vector<SceneObject>& objects)
{
    constexpr std::size_t ahead = 8;
    const std::size_t n = objects.size();
    std::vector<std::uint32_t> out(n);
    // Below 20000 keys a single run does the whole list.
    const int workers = n < 20000 ? 1 : canvas_worker_count();
    run_on_workers(workers, [&](int t) {
        hash_slots::KeyHasher hash;
        // The end of one run is computed as the start of the next, so the runs cover the list
        // without gap or overlap: 20000 keys on three workers split at 6666 and 13333. Each run
        // writes its own part of out, so no lock is needed.
        const std::size_t end = n * std::size_t(t + 1) / std::size_t(workers);
        for (std::size_t i = n * std::size_t(t) / std::size_t(workers); i < end; ++i) {
            // The bound matters because finding the address to fetch already reads the object
            // ahead.
            if (i + ahead < end)
                __builtin_prefetch(objects[i + ahead].key.items.data());
            // Must give the same value as spread(key) in find(); if the two differed, lookups
            // would start at the wrong slot and miss.
            out[i] = spread(hash(objects[i].key));
        }
    });
    return out;
}

} // namespace

// The view's 10^6 and more objects: hashed and placed on the workers, the table's fresh
// pages first touched there too (a view's first selection waits for this map).
SelectableSceneObjectMap::SelectableSceneObjectMap(std::shared_ptr<const SelectableSceneObjects> objects)
    : list(std::move(objects))
{
    // A null list is handled as an empty one, and find() then answers null.
    const std::size_t n = list ? list->objects.size() : 0;
    hash_slots::empty_slots(table_, n);
    if (n == 0)
        return;
    const std::vector<SceneObject>& objs = list->objects;
    // The first object of a key stays.
    count_ = hash_slots::place_in_stretches(table_, key_hashes(objs), {}, [&](std::uint32_t j, std::uint32_t i) {
        // Full keys are compared, since different keys can share a hash.
        return objs[j].key == objs[i].key;
    });
}

// The result points into the shared list, so it is valid only while that list lives and its
// objects are not moved.
const SceneObject* SelectableSceneObjectMap::find(const SceneObjectKey& key) const
{
    if (!list || table_.empty())
        return nullptr;
    const std::uint32_t h = spread(key);
    const std::size_t mask = table_.size() - 1;
    // Probes slot by slot and wraps by the mask: in a table of 8, slot 7 is followed by slot 0. An
    // empty slot proves the key absent, so the table must always keep one free or a miss would
    // loop forever.
    for (std::size_t at = home_of(h, table_.size()); table_[at].second != 0; at = (at + 1) & mask) {
        // Slots hold the position plus one, so object 0 is stored as 1 and cannot be taken for an
        // empty slot.
        const SceneObject& o = list->objects[table_[at].second - 1];
        // The cheap hash comparison comes first and spares most full key comparisons.
        if (table_[at].first == h && o.key == key)
            return &o;
    }
    return nullptr;
}

void SelectableSceneObjectMap::find_run(const SceneObjectKey* keys, std::size_t n, const SceneObject** out) const
{
    if (!list || table_.empty()) {
        std::fill(out, out + n, nullptr);
        return;
    }
    const std::size_t mask = table_.size() - 1;
    constexpr std::size_t kRun = 32;
    std::uint32_t h[kRun];
    // Works in blocks that fit the stack arrays, so 70 keys go as 32, 32 and 6. Splitting a block
    // into passes lets the memory fetches of its keys overlap instead of waiting one by one.
    for (std::size_t s = 0; s < n; s += kRun) {
        const std::size_t m = std::min(kRun, n - s);
        for (std::size_t k = 0; k < m; ++k) {
            h[k] = spread(keys[s + k]);
            __builtin_prefetch(&table_[home_of(h[k], table_.size())]);
        }
        // The first object under each key's hash, then its key's items.
        const SceneObject* first[kRun];
        for (std::size_t k = 0; k < m; ++k) {
            first[k] = nullptr;
            for (std::size_t at = home_of(h[k], table_.size()); table_[at].second != 0; at = (at + 1) & mask)
                if (table_[at].first == h[k]) {
                    // This is just the first object with an equal hash and may belong to another
                    // key, so it serves as a fetch hint and not as the answer.
                    first[k] = &list->objects[table_[at].second - 1];
                    __builtin_prefetch(first[k]);
                    break;
                }
        }
        // A separate pass, because the address of the items is read from the object itself, which
        // the previous pass has only begun to fetch.
        for (std::size_t k = 0; k < m; ++k)
            if (first[k] && !first[k]->key.items.empty())
                __builtin_prefetch(first[k]->key.items.data());
        // find() repeats the probe with the full key comparison. Where no slot carried the hash it
        // could not succeed, so null is written without calling it.
        for (std::size_t k = 0; k < m; ++k)
            out[s + k] = first[k] ? find(keys[s + k]) : nullptr;
    }
}
