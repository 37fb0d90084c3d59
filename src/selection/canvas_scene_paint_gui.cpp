// Scene objects painted in screen space: the common drawer, the draw-order batches, the
// repaint of overridden objects, the masks of hidden objects and the selection overlay
// with its grips; and the paint hooks through which the layers ask the selection.
#include "selection/canvas_scene.h"
#include "selection/scene_canvas.h"
#include "selection/selection.h"
#include "input/tool_registry.h"
#include "project/project.h"
#include "canvas/paint_element_hooks.h"
#include "canvas/paint_hooks.h"
#include "cogo/dimension_text_paint.h"
#include "canvas/workers.h"
#include "selection/scene_object_key.h"
#include "selection/scene_services.h"
#include "selection/selection_index.h"
#include "selection/selection_mark_records.h"
#include "selection/selection_marks.h"
#include "selection/select_tool.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

using Ref = CanvasScene::SceneObjectRef;
// The one colour for selected objects: the common drawer recolours pens with it, and the overlay
// uses it for outlines, stamps and grips.
const QColor kSelection(0, 120, 255);

enum class Ink { Own, Mask };

// Turns an object's stroke fields into a pen, black when no colour is set. The pen is cosmetic, so
// the width stays in screen pixels under whatever transform the painter has. The mask painter
// starts from the same pen, which keeps mask and object widths comparable.
QPen object_pen(const SceneObject& o)
{
    QPen pen(o.pen_color.value_or(QColor(0, 0, 0)));
    pen.setWidthF(o.pen_width);
    pen.setCosmetic(true);
    if (o.pen_style == ScenePenStyle::Dash)
        pen.setStyle(Qt::DashLine);
    // Comes after the style test because setDashPattern switches the pen to a custom dash style:
    // an explicit pattern therefore wins over plain Dash. An empty pattern leaves the style as it
    // was.
    if (o.dash_pattern && !o.dash_pattern->empty()) {
        QVector<qreal> d;
        // Zero and negative dash lengths are raised to 0.01, so a dot written as 0 still has a
        // length to draw.
        for (double v : *o.dash_pattern)
            d << std::max(v, 0.01);
        pen.setDashPattern(d);
    }
    return pen;
}

// Shared by the text drawer and the drag frame, which must measure with the same font or the frame
// would not fit its rows.
QFont object_font(const SceneObject& o)
{
    // A size of zero or less means 12 px. The limits apply afterwards, so 0 gives 12 while 2.6
    // gives 4.
    const double f = o.font_px > 0.0 ? o.font_px : 12.0;
    QFont font(o.font_family && !o.font_family->isEmpty() ? *o.font_family : QStringLiteral("Arial Narrow"));
    font.setPixelSize(static_cast<int>(std::nearbyint(std::clamp(f, 4.0, 16384.0))));
    font.setItalic(o.italic);
    font.setBold(o.bold.value_or(false));
    font.setUnderline(o.underline.value_or(false));
    return font;
}

// Draws the rows in a frame moved to the anchor and turned about it, so the row offset runs along
// the turned text's own downward axis. The anchor is the left end of the first row's baseline; row
// 2 of a font with a 15 px step has its baseline at 30.
void draw_text_lines(QPainter& p, const SceneObject& o)
{
    p.save();
    p.translate(o.anchor);
    p.rotate(o.rotation_deg);
    const QFont font = object_font(o);
    p.setFont(font);
    // The floor of 1 keeps rows apart for a font that reports no line spacing. The drag frame uses
    // the same step.
    const double step = std::max(1.0, QFontMetricsF(font).lineSpacing());
    // CRLF is folded to LF before splitting, otherwise rows would keep a trailing carriage return.
    const QStringList rows = QString(o.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split('\n');
    for (int i = 0; i < rows.size(); ++i)
        p.drawText(QPointF(0, i * step), rows[i]);
    p.restore();
}

// The frame around a text being dragged: the rows' bounding rectangle grown by 3 px on
// every side, turned with the text.
void draw_text_frame(QPainter& p, const SceneObject& o)
{
    const QFont font = object_font(o);
    const QFontMetricsF m(font);
    const double step = std::max(1.0, m.lineSpacing());
    const QStringList rows = QString(o.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split('\n');
    // Starts as a null rectangle, which a union ignores, so the first row alone sets the initial
    // box.
    QRectF box;
    for (int i = 0; i < rows.size(); ++i) {
        QRectF r = m.boundingRect(rows[i]);
        // An empty row measures as a null rectangle and the union would skip it. With a width of 1
        // it counts, and the frame still reaches down to that row.
        if (r.width() <= 0.0)
            r.setWidth(1.0);
        box |= r.translated(0.0, i * step);
    }
    p.save();
    p.translate(o.anchor);
    p.rotate(o.rotation_deg);
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(-3.0, -3.0, 3.0, 3.0));
    p.restore();
}

// Draws with the pen and brush the caller has set, choosing by the shape's name. A name not listed
// here, such as "dimension", draws nothing.
void draw_shape(QPainter& p, const SceneObject& o)
{
    const QString& s = o.shape;
    if (s == QLatin1String("line")) {
        p.drawLine(o.p1, o.p2);
    } else if (s == QLatin1String("polyline")) {
        // Fewer than two points draw nothing. A closed polyline goes through drawPolygon, so it
        // gets the joining edge and the brush fill; an open one is stroked without fill.
        if (o.points.size() >= 2) {
            if (o.closed)
                p.drawPolygon(o.points.data(), static_cast<int>(o.points.size()));
            else
                p.drawPolyline(o.points.data(), static_cast<int>(o.points.size()));
        }
    } else if (s == QLatin1String("polygon")) {
        if (o.points.size() >= 3)
            p.drawPolygon(o.points.data(), static_cast<int>(o.points.size()));
    } else if (s == QLatin1String("circle")) {
        p.drawEllipse(o.center, o.radius_px, o.radius_px);
    } else if (s == QLatin1String("point")) {
        // Keeps tiny points visible: a radius of 0.5 is drawn as 2. The selection outline uses a
        // larger floor of 4 and so rings the dot.
        const double r = std::max(o.radius_px, 2.0);
        p.drawEllipse(o.center, r, r);
    } else if (s == QLatin1String("text")) {
        draw_text_lines(p, o);
    }
}

} // namespace

// ---- The common drawer -----------------------------------------------------------------

void CanvasScene::_draw_scene_objects_screen(QPainter& painter, const SceneState* state,
                                               const std::vector<SceneObjectRef>& objects, bool include_deleted)
{
    if (objects.empty())
        return;
    painter.save();
    // The scale is needed for the pen overrides alone; without a state they are applied at 1.0.
    const double scale = state ? state->scale : 1.0;
    const SelectionIndex& index = canvas().selection().index();
    // The contour list helps the index decide whether a key is selected. Without a workbench a
    // null pointer is passed instead.
    const auto* contours = canvas().workbench() ? &canvas().project().elevation_contours.vec() : nullptr;
    for (const SceneObjectRef& ref : objects) {
        const SceneObject& o = *ref;
        if (!include_deleted && _is_scene_object_deleted(o.key))
            continue;
        if (_is_edit_drag_background_key_excluded(o.key))
            continue;
        // An object whose key has no kind cannot be looked up, so it counts as unselected.
        const bool selected = !o.key.kind.isEmpty() && index.is_selected(o.key, contours);
        QPen pen = object_pen(o);
        // Selection replaces the style override rather than combining with it. The width is
        // rounded to whole pixels with a floor of 1, so 0.4 becomes 1 and 2.6 becomes 3; the dash
        // style from object_pen stays.
        if (selected) {
            pen.setColor(kSelection);
            pen.setWidthF(std::max(1.0, std::nearbyint(o.pen_width)));
            if (o.shape == QLatin1String("text"))
                pen.setWidthF(1.0);
        } else {
            // The override works on the finished pen, and the cosmetic flag is set again after it
            // so that the stroke ends up in screen pixels whatever the override did.
            _apply_pen_override(pen, o.key, scale);
            pen.setCosmetic(true);
        }
        painter.setPen(pen);
        // The fill is the object's own even when it is selected; only the pen shows the selection.
        painter.setBrush(o.brush_color ? QBrush(*o.brush_color) : QBrush(Qt::NoBrush));
        draw_shape(painter, o);
    }
    painter.restore();
}

// ---- Batches, overrides, masks ---------------------------------------------------------

void CanvasScene::_draw_scene_object_batches(QPainter& painter, const SceneState& state, const QString& bucket)
{
    // Just these two buckets are painted here; for another name, or with no draw orders stored,
    // the call does nothing.
    if ((bucket != QLatin1String("above_points") && bucket != QLatin1String("below_contours")) ||
        canvas().project().scene_object_z_orders.empty())
        return;
    std::vector<SceneObjectKey> keys;
    // Line-sign keys are left out of the batch even if they carry a draw order.
    for (const auto& [key, b] : canvas().project().scene_object_z_orders)
        if (b == bucket && !scene_keys::is_line_sign_family(key.kind))
            keys.push_back(key);
    // One map serves the whole batch, which saves building each object separately. Keys the map
    // does not hold fall back to a lookup by key.
    const auto map = _selectable_map_for_keys(state, keys);
    std::vector<SceneObjectRef> objects;
    for (const SceneObjectKey& key : keys) {
        const SceneObject* cached = map->find(key);
        // The reference takes the list along with the pointer because a found object lives inside
        // that list, not on its own.
        SceneObjectRef o = cached ? SceneObjectRef(map->list, cached) : _get_scene_object_by_key(key, state);
        // The family test is repeated on the object's own key, so a line sign is kept out here
        // even when it was reached through a key of another kind.
        if (o && !scene_keys::is_line_sign_family(o->key.kind))
            objects.push_back(std::move(o));
    }
    _draw_scene_objects_screen(painter, &state, objects);
}

// Repaints objects that carry a style override through the common drawer, which applies the
// override to their pens. Kinds and parts filtered out below are not repainted by this pass.
void CanvasScene::_draw_style_override_scene_objects(QPainter& painter, const SceneState& state)
{
    if (canvas().project().scene_object_style_overrides.empty())
        return;
    std::vector<SceneObjectKey> keys;
    for (const auto& [key, record] : canvas().project().scene_object_style_overrides.entries()) {
        const QString& k = key.kind;
        if (k == QLatin1String("draw") || k == QLatin1String("point_label") || k == QLatin1String("point") ||
            k == QLatin1String("contour") || scene_keys::is_line_sign_family(k))
            continue;
        // Beyond the kinds above, the second item can also exclude a key: one whose second item is
        // "upper", "lower" or "contour" is skipped, while a key with no text there is kept.
        const std::optional<QString> part = key_text(key, 1);
        if (!part || (*part != QLatin1String("contour") && *part != QLatin1String("upper") &&
                      *part != QLatin1String("lower")))
            keys.push_back(key);
    }
    const auto map = _selectable_map_for_keys(state, keys);
    std::vector<SceneObjectRef> objects;
    for (const SceneObjectKey& key : keys) {
        const SceneObject* cached = map->find(key);
        SceneObjectRef o = cached ? SceneObjectRef(map->list, cached) : _get_scene_object_by_key(key, state);
        if (o)
            objects.push_back(std::move(o));
    }
    _draw_scene_objects_screen(painter, &state, objects);
}

// Hides deleted objects by redrawing their shapes in the background colour. It also changes the
// project: deleted keys of area and relief items are dropped from the stored set before the masks
// are drawn.
void CanvasScene::_draw_deleted_scene_object_masks(QPainter& painter, const SceneState& state, bool dark)
{
    if (canvas().project().deleted_scene_object_keys.isEmpty() || !state.valid)
        return;
    // Area and relief items are removed from their records by Delete: never masked.
    bool pruned = false;
    // Erasing returns the next position, so the iterator is advanced by hand only when nothing was
    // erased.
    for (auto it = canvas().project().deleted_scene_object_keys.begin(); it != canvas().project().deleted_scene_object_keys.end();) {
        if (it->items.size() >= 2 && (scene_keys::is_area_kind(it->kind) || scene_keys::is_relief_kind(it->kind))) {
            it = canvas().project().deleted_scene_object_keys.erase(it);
            pruned = true;
        } else {
            ++it;
        }
    }
    // One bump covers the whole pass, and it comes before the empty check so that removing the
    // last key is announced as well.
    if (pruned)
        _bump_hidden_scene_keys_revision();
    if (canvas().project().deleted_scene_object_keys.isEmpty())
        return;
    // Must equal the background the scene is painted on, or the masks would show as marks of their
    // own.
    const QColor bg = dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
    // The loop runs over a copy, so it stays valid even if a lookup below leads to a change of the
    // stored set.
    const std::vector<SceneObjectKey> keys(canvas().project().deleted_scene_object_keys.begin(), canvas().project().deleted_scene_object_keys.end());
    painter.save();
    for (const SceneObjectKey& key : keys) {
        // Label parts and drawing elements and their parts are left out by their own
        // painters; a mask would also wipe what crosses them (the outline of a stairs).
        if (key.kind == QLatin1String("point_label") || key.kind == QLatin1String("draw"))
            continue;
        const SceneObjectRef o = _get_scene_object_by_key(key, state);
        if (!o)
            continue;
        // A mask keeps the background colour whatever the key's override says, and covers
        // the wider of the object's and the override's stroke.
        QPen drawn = object_pen(*o);
        _apply_pen_override(drawn, key, state.scale);
        const double w = std::max(o->pen_width, drawn.widthF());
        // A fresh pen is solid, so the mask of a dashed object runs unbroken over its gaps.
        QPen pen(bg);
        pen.setCosmetic(true);
        // Two pixels wider than the rounded stroke, to cover its soft edges, and at least 3. With
        // an own width of 1.0 and an override of 2.6 the mask is 5 wide; with 0.5 for both it is
        // 3.
        pen.setWidthF(std::max(3.0, std::nearbyint(w) + 2.0));
        painter.setPen(pen);
        // An object with a fill is masked over its whole area. One without is masked along its
        // stroke only, leaving what shows through its inside untouched.
        painter.setBrush(o->brush_color ? QBrush(bg) : QBrush(Qt::NoBrush));
        draw_shape(painter, *o);
    }
    painter.restore();
}

// ---- The selection overlay -------------------------------------------------------------

namespace {

// The keys the overlay works from when it has no map, during a drag or after the map failed.
// Duplicates go and first appearances keep their order. A selected leader or underline brings in
// the other: a "draw" key with items 7 and "leader" yields the leader and then the underline of 7.
// listed_selection applies the same pairing to the mapped case.
std::vector<SceneObjectKey> keys_to_show(const std::vector<SceneObjectKey>& selection)
{
    std::vector<SceneObjectKey> keys;
    QSet<SceneObjectKey> seen;
    const auto add = [&](const SceneObjectKey& k) {
        if (!seen.contains(k)) {
            seen.insert(k);
            keys.push_back(k);
        }
    };
    for (const SceneObjectKey& k : selection) {
        add(k);
        // Two items are required so that the part name is not the element's own first item, which
        // is reused below to form the partner keys.
        const std::optional<QString> last = k.items.size() >= 2 ? key_text(k, k.items.size() - 1) : std::nullopt;
        if (k.kind == QLatin1String("draw") && last &&
            (*last == QLatin1String("leader") || *last == QLatin1String("underline"))) {
            add(SceneObjectKey{k.kind, {k.items[0], QStringLiteral("leader")}});
            add(SceneObjectKey{k.kind, {k.items[0], QStringLiteral("underline")}});
        }
    }
    return keys;
}

// Kinds whose outline the overlay leaves out at rest. Their grips are still drawn, and the
// outlines return while dragging or with the offset tool.
bool outlined_by_own_layer(const QString& kind)
{
    return kind == QLatin1String("contour") || scene_keys::is_line_sign_family(kind);
}

// Strokes one object's outline with the painter's current pen. The stamped drawing relies on
// stamped_circle_radius and outlined_at_rest mirroring the choices made here for an object at
// rest, so a change to a shape or radius belongs in all three.
void draw_outline(QPainter& p, const SceneObject& o, bool dragging, bool text_dragged)
{
    // A selection circle takes precedence over the shape, whatever that is.
    if (o.selection_circle) {
        const auto [x, y, r] = *o.selection_circle;
        p.drawEllipse(QPointF(x, y), r, r);
        return;
    }
    const QString& s = o.shape;
    if (s == QLatin1String("dimension") || s == QLatin1String("dimension_text")) {
        for (const auto& [a, b] : o.segment_lines)
            p.drawLine(a, b);
        // A dimension without a text pick has only its segment lines to show. A "dimension_text"
        // goes on, with a pick put together from its own text fields.
        if (!o.text_pick && s == QLatin1String("dimension"))
            return;
        DimensionTextPick own;
        own.anchor = o.anchor;
        own.text = o.text;
        own.font_px = o.font_px;
        own.rotation_deg = o.rotation_deg;
        const DimensionTextPick& pick = o.text_pick ? *o.text_pick : own;
        // A failure while painting the text is swallowed after restoring the painter, so the saved
        // state stays balanced and the remaining objects are still outlined.
        try {
            p.save();
            if (text_dragged)
                paint_dimension_text_pick_screen(p, pick, true);
            else
                paint_dimension_text_selection_rect_screen(p, pick);
            p.restore();
        } catch (...) {
            p.restore();
        }
    } else if (s == QLatin1String("line")) {
        p.drawLine(o.p1, o.p2);
    } else if ((s == QLatin1String("polyline") || s == QLatin1String("polygon")) && o.points.size() >= 2) {
        if (o.is_closed_outline())
            p.drawPolygon(o.points.data(), static_cast<int>(o.points.size()));
        else
            p.drawPolyline(o.points.data(), static_cast<int>(o.points.size()));
    } else if (s == QLatin1String("circle")) {
        // A circle without a positive radius is outlined with radius 1, so that its selection
        // still leaves a mark.
        const double r = o.radius_px > 0.0 ? o.radius_px : 1.0;
        p.drawEllipse(o.center, r, r);
    } else if (s == QLatin1String("point")) {
        const double r = std::max(o.radius_px, 4.0);
        p.drawEllipse(o.center, r, r);
    } else if (s == QLatin1String("text") && dragging) {
        draw_text_lines(p, o);
        draw_text_frame(p, o);
    }
}

// What a selection shows through the view's list.
struct ListedSelection {
    // The objects of the keys, each once, in the order of the keys (keys_to_show's order).
    std::vector<const SceneObject*> objects;
    // The line-sign keys, which their own painter outlines.
    std::vector<SceneObjectKey> sign_keys;
};

// Positions in the list stand for the keys, so that 10^6 keys are neither copied nor
// hashed into a set; the lookups and the looks at each key run on the workers.
ListedSelection listed_selection(const std::vector<SceneObjectKey>& selection, const SelectableSceneObjectMap& map)
{
    // A flag of 0 marks a key that needs nothing beyond its own object.
    enum : char { kLeaderParts = 1, kSign = 2 };
    // Both arrays are sized up front and each worker writes only its own index range, so no
    // locking is needed.
    std::vector<const SceneObject*> found(selection.size(), nullptr);
    std::vector<char> flags(selection.size(), 0);
    const int workers = selection.size() < 4096 ? 1 : canvas_worker_count();
    run_on_workers(workers, [&](int t) {
        // The bounds are computed from the total, so neighbouring ranges meet exactly and the last
        // one ends at the size: 5000 keys on 3 workers split at 1666 and 3333.
        const std::size_t begin = selection.size() * std::size_t(t) / std::size_t(workers);
        const std::size_t end = selection.size() * std::size_t(t + 1) / std::size_t(workers);
        map.find_run(selection.data() + begin, end - begin, found.data() + begin);
        for (std::size_t i = begin; i < end; ++i) {
            const SceneObjectKey& k = selection[i];
            if (scene_keys::is_line_sign_family(k.kind)) {
                flags[i] = kSign;
            } else if (k.kind == QLatin1String("draw") && k.items.size() >= 2) {
                const std::optional<QString> last = key_text(k, k.items.size() - 1);
                if (last && (*last == QLatin1String("leader") || *last == QLatin1String("underline")))
                    flags[i] = kLeaderParts;
            }
        }
    });
    // An object's distance from this base is its position in the list. That holds because the
    // map's pointers lead into this very array.
    const SceneObject* base = map.list ? map.list->objects.data() : nullptr;
    std::vector<char> seen(map.list ? map.list->objects.size() : 0, 0);
    ListedSelection out;
    out.objects.reserve(selection.size());
    // Takes null for a key without an object, and drops an object already added, for instance when
    // both leader and underline are selected.
    const auto add = [&](const SceneObject* o) {
        if (o && !seen[std::size_t(o - base)]) {
            seen[std::size_t(o - base)] = 1;
            out.objects.push_back(o);
        }
    };
    // Merging runs on one thread in key order, so the result does not depend on how the workers
    // were scheduled.
    for (std::size_t i = 0; i < selection.size(); ++i) {
        add(found[i]);
        if (flags[i] == kSign) {
            out.sign_keys.push_back(selection[i]);
        } else if (flags[i] == kLeaderParts) {
            const SceneObjectKey& k = selection[i];
            add(map.find(SceneObjectKey{k.kind, {k.items[0], QStringLiteral("leader")}}));
            add(map.find(SceneObjectKey{k.kind, {k.items[0], QStringLiteral("underline")}}));
        }
    }
    return out;
}

// What an object's shape text says of its outline at rest.
enum class OutlineShape : char { none, point, circle, poly, other };

OutlineShape outline_shape(const QString& s)
{
    if (s == QLatin1String("point"))
        return OutlineShape::point;
    if (s == QLatin1String("circle"))
        return OutlineShape::circle;
    if (s == QLatin1String("polyline") || s == QLatin1String("polygon"))
        return OutlineShape::poly;
    if (s == QLatin1String("dimension") || s == QLatin1String("dimension_text") || s == QLatin1String("line"))
        return OutlineShape::other;
    return OutlineShape::none;
}

// The radius a selected object's outline circle is drawn with, if its outline is one
// circle a stamp can draw.
std::optional<double> stamped_circle_radius(const SceneObject& o, OutlineShape shape)
{
    double r = 0.0;
    if (o.selection_circle)
        r = std::get<2>(*o.selection_circle);
    else if (shape == OutlineShape::point)
        r = std::max(o.radius_px, 4.0);
    else if (shape == OutlineShape::circle)
        r = o.radius_px > 0.0 ? o.radius_px : 1.0;
    else
        return std::nullopt;
    if (!(r > 0.0) || r > SelectionMarkStamper::kMaxRadius)
        return std::nullopt;
    return r;
}

// Whether draw_outline draws anything for an object at rest (texts are outlined only
// while dragged).
bool outlined_at_rest(const SceneObject& o, OutlineShape shape)
{
    if (o.selection_circle || shape == OutlineShape::point || shape == OutlineShape::circle ||
        shape == OutlineShape::other)
        return true;
    return shape == OutlineShape::poly && o.points.size() >= 2;
}

// A test of a text remembered for the text it was last asked of: the kinds and shapes of
// a list's objects are a few texts shared by runs of objects, told apart by their data.
template <typename T>
struct LastTextTest {
    const QChar* text = nullptr;
    T value{};
    template <typename F>
    T operator()(const QString& s, const F& test)
    {
        if (!text || s.constData() != text) {
            text = s.constData();
            value = test(s);
        }
        return value;
    }
};

// Stamps are placed at the objects' screen coordinates in an image of the device's size. This
// matches the frame only with one device pixel per unit and no transform, not even a shift.
bool stamps_fit(const QPainter& painter)
{
    const QPaintDevice* d = painter.device();
    return d && d->devicePixelRatioF() == 1.0 && painter.transform().type() == QTransform::TxNone &&
           d->width() > 0 && d->height() > 0;
}

// Outlines then grips, as the painter draws them one by one; the circles and grips
// stamped into an image laid over the frame once.
// The outline of one object as the stamped drawing makes it: a circle to stamp, or an
// outline the painter draws.
struct OutlineMark {
    SelectionMarkStamper::Spot centre;  // found on the workers
    double radius = 0.0;  // 0 for an outline the painter draws
    // Borrowed from the selectable list, which must outlive the marks.
    const SceneObject* object = nullptr;
};

// The marks of the objects, gathered on the workers (the objects lie all over the heap)
// in chunks that keep the objects' order; the grips already as stamps, the circles at
// their pixels and phases.
struct GatheredMarks {
    // One vector per chunk. Read in chunk order they give the objects' order, which decides what
    // lies on top.
    std::vector<std::vector<OutlineMark>> outlines;
    std::vector<std::vector<SelectionMarkStamper::Stamp>> grips;
};

using MarkRecord = SelectionMarkRecords::Record;

SelectionMarkRecords::Spot narrow_spot(const SelectionMarkStamper::Spot& s)
{
    return {std::int16_t(s.x), std::int16_t(s.y), s.phase};
}

// An object's outline at rest as the stamped drawing takes it: a circle to stamp at a
// spot with a radius, one off the target, one the painter draws, or none.
std::uint8_t outline_of(const SceneObject& o, const SelectionMarkStamper& stamps, LastTextTest<OutlineShape>& shape,
                        SelectionMarkStamper::Spot& spot, double& radius)
{
    const OutlineShape looks = shape(o.shape, outline_shape);
    if (const std::optional<double> r = stamped_circle_radius(o, looks)) {
        const QPointF c = o.selection_circle
                              ? QPointF(std::get<0>(*o.selection_circle), std::get<1>(*o.selection_circle))
                              : o.center;
        if (!stamps.spot_of(c, spot))
            return SelectionMarkRecords::kOffTarget;  // nothing to stamp
        radius = *r;
        return SelectionMarkRecords::kCircle;
    }
    return outlined_at_rest(o, looks) ? SelectionMarkRecords::kPainter : SelectionMarkRecords::kNone;
}

// The marks of one object as gather_marks takes them: what its shape and key say of its
// outline, and its grips on the target.
MarkRecord record_of(const SceneObject& o, const SelectionMarkStamper& stamps, LastTextTest<bool>& own_layer,
                     LastTextTest<OutlineShape>& shape)
{
    MarkRecord r{};
    r.known = 1;
    r.own_layer = own_layer(o.key.kind, outlined_by_own_layer);
    if (o.control_points.size() > 2) {
        r.many_grips = 1;
    } else {
        for (const QPointF& g : o.control_points) {
            SelectionMarkStamper::Spot spot;
            if (stamps.spot_of(g, spot))
                r.grips[r.grip_count++] = narrow_spot(spot);
        }
    }
    SelectionMarkStamper::Spot spot;
    r.outline = outline_of(o, stamps, shape, spot, r.radius);
    if (r.outline == SelectionMarkRecords::kCircle)
        r.circle = narrow_spot(spot);
    return r;
}

// The marks of the objects, gathered on the workers (the objects lie all over the heap)
// in chunks that keep the objects' order; the grips already as stamps, the circles at
// their pixels and phases. With `records` (one per object of the list starting at `base`)
// each object's marks are read from its record, made from the object the first time.
// The chunks' memory is kept from one large selection's frame to the next (a window's
// 10^8 bytes of fresh pages each frame cost more than gathering into them), and let go
// once a chunk holds far more than a frame asks for.
template <typename T>
void keep_room(std::vector<T>& v, std::size_t need)
{
    if (v.capacity() > 4 * need + 4096)
        std::vector<T>().swap(v);
    v.clear();
    v.reserve(need);
}

void gather_marks(const std::vector<const SceneObject*>& objects, bool all_outlines,
                  const SelectionMarkStamper& stamps, MarkRecord* records, const SceneObject* base, GatheredMarks& g)
{
    const int chunks = objects.size() < 4096 ? 1 : canvas_worker_count();
    g.outlines.resize(std::size_t(chunks));
    g.grips.resize(std::size_t(chunks));
    run_on_workers(chunks, [&](int t) {
        const std::size_t begin = objects.size() * std::size_t(t) / std::size_t(chunks);
        const std::size_t end = objects.size() * std::size_t(t + 1) / std::size_t(chunks);
        std::vector<OutlineMark>& outlines = g.outlines[std::size_t(t)];
        std::vector<SelectionMarkStamper::Stamp>& grips = g.grips[std::size_t(t)];
        // About one outline and one grip an object: grown by doubling, a chunk of 10^5
        // objects was copied and faulted in about twenty times.
        keep_room(outlines, end - begin);
        keep_room(grips, 2 * (end - begin));  // one or two an object; pages never written cost nothing
        SelectionMarkStamper::Stamp st{};
        LastTextTest<bool> own_layer;
        LastTextTest<OutlineShape> shape;
        // The objects lie all over a list of 10^8 bytes: the lines read of each are
        // fetched some objects ahead, and the grips' own memory after them; with records,
        // the records further ahead and the objects only of those not yet made.
        constexpr std::size_t kRecordsAhead = 32, kAhead = 16, kGripsAhead = 8;
        const auto fetch = [&](std::size_t j) {
            const SceneObject* o = objects[j];
            if (records && records[o - base].known)
                return;
            __builtin_prefetch(&o->key);
            __builtin_prefetch(&o->shape);
            __builtin_prefetch(&o->center);
            __builtin_prefetch(&o->control_points);
            __builtin_prefetch(&o->selection_circle);
        };
        const auto fetch_grips = [&](std::size_t j) {
            const SceneObject* o = objects[j];
            if (records && records[o - base].known && !records[o - base].many_grips)
                return;
            if (!o->control_points.empty())
                __builtin_prefetch(o->control_points.data());
        };
        if (records)
            for (std::size_t j = begin; j < std::min(end, begin + kRecordsAhead); ++j)
                __builtin_prefetch(&records[objects[j] - base]);
        for (std::size_t j = begin; j < std::min(end, begin + kAhead); ++j)
            fetch(j);
        for (std::size_t i = begin; i < end; ++i) {
            if (records && i + kRecordsAhead < end)
                __builtin_prefetch(&records[objects[i + kRecordsAhead] - base]);
            if (i + kAhead < end)
                fetch(i + kAhead);
            if (i + kGripsAhead < end)
                fetch_grips(i + kGripsAhead);
            const SceneObject& o = *objects[i];
            if (records) {
                MarkRecord& r = records[&o - base];
                if (!r.known)
                    r = record_of(o, stamps, own_layer, shape);
                if (r.many_grips) {
                    for (const QPointF& spot : o.control_points)
                        if (stamps.grip_stamp(spot, st))
                            grips.push_back(st);
                } else {
                    for (int k = 0; k < r.grip_count; ++k) {
                        stamps.grip_stamp_at(r.grips[k].wide(), st);
                        grips.push_back(st);
                    }
                }
                if (!all_outlines && r.own_layer)
                    continue;
                if (r.outline == SelectionMarkRecords::kCircle)
                    outlines.push_back({r.circle.wide(), r.radius, &o});
                else if (r.outline == SelectionMarkRecords::kPainter)
                    outlines.push_back({SelectionMarkStamper::Spot{}, 0.0, &o});
                continue;
            }
            for (const QPointF& spot : o.control_points)
                if (stamps.grip_stamp(spot, st))
                    grips.push_back(st);
            if (!all_outlines && own_layer(o.key.kind, outlined_by_own_layer))
                continue;
            SelectionMarkStamper::Spot spot;
            double radius = 0.0;
            const std::uint8_t outline = outline_of(o, stamps, shape, spot, radius);
            if (outline == SelectionMarkRecords::kCircle)
                outlines.push_back({spot, radius, &o});
            else if (outline == SelectionMarkRecords::kPainter)
                outlines.push_back({SelectionMarkStamper::Spot{}, 0.0, &o});
        }
    });
}

// Outlines then grips, as the painter draws them one by one; the circles and grips
// stamped into an image laid over the frame once.
void draw_selection_marks_stamped(QPainter& painter, const std::vector<const SceneObject*>& objects,
                                  bool all_outlines, SelectionMarkRecords* records,
                                  const std::shared_ptr<const SelectableSceneObjectMap>& map,
                                  const SceneCacheHandle* handle)
{
    const QPaintDevice* d = painter.device();
    QImage overlay(d->width(), d->height(), QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::transparent);
    {
        QPainter p(&overlay);
        p.setRenderHints(painter.renderHints());
        QPen pen(kSelection, 2.0);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        SelectionMarkStamper stamps(overlay, kSelection, painter.testRenderHint(QPainter::Antialiasing));
        stamps.prepare_grips();
        MarkRecord* own = records && handle ? records->records_for(map, *handle, d->width(), d->height()) : nullptr;
        static GatheredMarks kept;  // the interface thread's, one frame at a time
        GatheredMarks& marks = kept;
        gather_marks(objects, all_outlines, stamps, own, own ? map->list->objects.data() : nullptr, marks);
        std::size_t count = 0;
        for (const std::vector<OutlineMark>& chunk : marks.outlines)
            count += chunk.size();
        for (const auto& chunk : marks.grips)
            count += chunk.size();
        stamps.reserve(count);
        for (const std::vector<OutlineMark>& chunk : marks.outlines)
            for (const OutlineMark& m : chunk) {
                if (m.radius > 0.0) {
                    stamps.circle_at(m.centre, m.radius);
                } else {
                    stamps.flush();
                    draw_outline(p, *m.object, false, false);
                }
            }
        for (const auto& chunk : marks.grips)
            stamps.add(chunk);
        stamps.flush();
    }
    painter.drawImage(QPointF(0, 0), overlay);
}

} // namespace

void CanvasScene::_draw_selected_scene_objects_overlay(QPainter& painter, const SceneState& state)
{
    if (canvas().selection().empty())
        return;
    const bool dragging = canvas().tools().get<SelectTool>().grip_drag().in_progress();
    std::shared_ptr<const SelectableSceneObjectMap> map;
    bool map_failed = false;
    if (!dragging) {
        try {
            map = _selectable_map_for_keys(state, canvas().selection().selected_scene_object_keys);
        } catch (...) {
            map_failed = true;
        }
    }
    // Only the line-sign keys reach their painter, which reads no other key.
    std::vector<SceneObjectKey> keys;
    std::vector<const SceneObject*> listed;
    if (map) {
        ListedSelection l = listed_selection(canvas().selection().selected_scene_object_keys, *map);
        listed = std::move(l.objects);
        keys = std::move(l.sign_keys);
    } else {
        keys = keys_to_show(canvas().selection().selected_scene_object_keys);
    }
    try {
        draw_line_sign_selection_overlays(canvas(), painter, state, keys);
    } catch (...) {
        // The other selected objects are still outlined.
    }
    const bool all_outlines = dragging || canvas().tools().is(ToolId::edit_offset);
    std::vector<SceneObjectRef> objects;
    if (dragging) {
        for (const SceneObjectKey& k : keys)
            if (SceneObjectRef o = _get_live_scene_object_for_key(k, state))
                objects.push_back(std::move(o));
    } else if (map) {
        // Counted up to the threshold only: a large selection is not walked for it.
        std::size_t marks = 0;
        for (std::size_t i = 0; i < listed.size() && marks < selection_stamps_from(); ++i)
            marks += listed[i]->control_points.size();
        if (marks >= selection_stamps_from() && stamps_fit(painter)) {
            // Records hold for the whole list's map only (a few keys' map has a list of its own).
            const bool whole = map == _selectable_scene_object_map_cache && _selectable_scene_object_map_cache_handle;
            draw_selection_marks_stamped(painter, listed, all_outlines, &_selection_mark_records, map,
                                         whole ? &*_selectable_scene_object_map_cache_handle : nullptr);
            return;
        }
        for (const SceneObject* o : listed)
            objects.emplace_back(map->list, o);
    } else {
        if (map_failed && keys.size() > 200)
            return;
        for (const SceneObjectKey& k : keys)
            if (SceneObjectRef o = _get_scene_object_by_key(k, state))
                objects.push_back(std::move(o));
    }
    if (objects.empty())
        return;
    painter.save();
    QPen pen(kSelection, 2.0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const auto& text_grip = canvas().element_hooks().is_dimension_text_grip_dragged;
    for (const SceneObjectRef& o : objects) {
        if (!all_outlines && outlined_by_own_layer(o->key.kind))
            continue;
        bool text_dragged = dragging && o->shape == QLatin1String("dimension_text");
        if (dragging && o->shape == QLatin1String("dimension") && text_grip)
            if (const DrawElementPtr parent = _find_draw_element_by_id(o->parent_id))
                text_dragged = text_grip(*parent);
        draw_outline(painter, *o, dragging, text_dragged);
    }
    painter.setPen(QPen(kSelection, 1.0));
    painter.setBrush(kSelection);
    for (const SceneObjectRef& o : objects)
        for (const QPointF& g : o->control_points)
            painter.drawRect(QRectF(g.x() - 3.5, g.y() - 3.5, 7.0, 7.0));
    painter.restore();
}

void CanvasScene::_draw_selection_layer(QPainter& painter, const SceneState& state, bool moving)
{
    if (canvas().selection().empty())
        return;
    // Dragged objects change in place, unseen by any revision: drawn as they are. A
    // selection too small for stamped marks is drawn straight onto the frame too: its
    // painter costs less than laying a frame-sized image (measured at 10^2 keys).
    const bool dragging = canvas().tools().get<SelectTool>().grip_drag().in_progress();
    if (dragging)
        _selection_mark_records.drop();
    if (dragging || canvas().selection().size() < selection_stamps_from()) {
        _selection_layer.drop();
        _draw_selected_scene_objects_overlay(painter, state);
        return;
    }
    // What the overlay shows is what the selectable list is made of, less the view (its
    // first entries: size, scale, offsets, origin), and the selected keys (the frame's
    // inputs synced their index).
    constexpr std::ptrdiff_t kViewEntries = 7;
    SelectionLayer::Content content = _selectable_scene_cache_handle(state);
    content.erase(content.begin(), content.begin() + std::min<std::ptrdiff_t>(kViewEntries, std::ptrdiff_t(content.size())));
    content.push_back(canvas().selection().revision());
    content.push_back(canvas().selection().size());
    content.push_back(canvas().tools().is(ToolId::edit_offset));
    content.push_back(canvas().cached_dark_theme());
    if (!_selection_layer.paint(painter, state, content, moving,
                                [&](QPainter& p) { _draw_selected_scene_objects_overlay(p, state); }))
        _draw_selected_scene_objects_overlay(painter, state);
}

// ---- Hooks -----------------------------------------------------------------------------

void CanvasScene::_install_selection_state_hooks(PaintHooks& h)
{
    // The layer workers call these while the interface thread waits: they only read the
    // index, which the frame's inputs refreshed.
    h.is_scene_object_selected = [this](const SceneObjectKey& key) {
        return canvas().selection().index().is_selected(key, canvas().workbench() ? &canvas().project().elevation_contours.vec()
                                                                     : nullptr);
    };
    // Like the other hooks it captures this scene by pointer, so the hooks must not be called once
    // the scene is gone.
    h.scene_object_bucket = [this](const SceneObjectKey& key) { return canvas().selection().index().bucket(key); };
    h.selected_label_rows = [this](const SceneState& s, double label_px) {
        return selected_label_rows(*this, canvas(), s, label_px);
    };
    h.selected_label_box = [this](const SceneState& s, std::uint64_t points_content) {
        return selected_label_box(*this, canvas(), s, points_content);
    };
    h.is_edit_drag_background_key_excluded = [this](const SceneObjectKey& key) {
        return _is_edit_drag_background_key_excluded(key);
    };
    // True only if no point label can differ through this scene's state: no keys excluded for a
    // drag, no label keys in the selection index, no label style records and no deleted labels.
    // The cheap tests come first; the deleted keys are walked last.
    h.point_layer_looks_plain = [this] {
        const Project& p = canvas().project();
        if (!_edit_drag_background_excluded_keys.isEmpty() || canvas().selection().index().has_label_keys() ||
            p.scene_object_style_overrides.has_any_point_label_records())
            return false;
        for (const SceneObjectKey& k : p.deleted_scene_object_keys)
            if (k.kind == QLatin1String("point_label"))
                return false;
        return true;
    };
    h.is_edit_drag_background_symbol_excluded = [this](const QString& kind, int index) {
        return _is_edit_drag_background_symbol_excluded(kind, index);
    };
    h.draw_selected_scene_objects_overlay = [this](QPainter& p, const SceneState& s) {
        _draw_selected_scene_objects_overlay(p, s);
    };
    h.draw_selection_layer = [this](QPainter& p, const SceneState& s, bool moving) {
        _draw_selection_layer(p, s, moving);
    };
    h.draw_scene_object_batches = [this](QPainter& p, const SceneState& s, const QString& bucket) {
        _draw_scene_object_batches(p, s, bucket);
    };
    h.draw_style_override_scene_objects = [this](QPainter& p, const SceneState& s) {
        _draw_style_override_scene_objects(p, s);
    };
    h.draw_deleted_scene_object_masks = [this](QPainter& p, const SceneState& s, bool dark) {
        _draw_deleted_scene_object_masks(p, s, dark);
    };
}
