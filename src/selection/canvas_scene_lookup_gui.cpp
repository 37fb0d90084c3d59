// The two pickers of the canvas (over the objects near the click, selection/
// canvas_scene_pick_gui.cpp) and the resolution of a key to its scene object: from the
// objects of the groups without an index when the key is there, else rebuilt from the
// model for that key alone; the live lookup of a grip drag always rebuilds from the
// records as they are.
#include "app/contour_settings.h"
#include "canvas/canvas_caches.h"
#include "selection/canvas_scene.h"
#include "selection/scene_canvas.h"
#include "selection/selection.h"
#include "input/tool_registry.h"
#include "project/project.h"
#include "canvas/paint_elements.h"
#include "canvas/paint_layers.h"
#include "cogo/dimension_scene.h"
#include "model/numbers.h"
#include "selection/scene_hit_test.h"
#include "selection/scene_object_key.h"
#include "selection/scene_record_lists.h"
#include "signs/point_sign_scene.h"
#include "selection/selection_index.h"
#include "app/workbench.h"
#include "selection/scene_services.h"

#include <cmath>

namespace {

using Ref = CanvasScene::SceneObjectRef;

// Finds the object under a screen position and resolves a key to its object, returning shared
// pointers that are null when nothing fits. Picked and cached objects point into a shared list,
// while rebuilt ones own their data. _get_scene_object_by_key asks the map of the unindexed groups
// first and then rebuilds; _get_live_scene_object_for_key goes to the records and turns exceptions
// into null. The two call each other for some kinds, dimensions in one direction and point signs
// in the other, so no kind may be forwarded both ways.
Ref shared(SceneObject obj) { return std::make_shared<const SceneObject>(std::move(obj)); }

// An object of the cached list, kept alive by the list itself.
Ref in_list(const std::shared_ptr<const SelectableSceneObjects>& list, const SceneObject* obj)
{
    // Uses the aliasing constructor of shared_ptr: the reference count is the list's, the pointer
    // is the element's. The result therefore stays valid after the cache lets go of the list, at
    // the price of holding the whole list. `obj` must be an element of `list`.
    return obj ? Ref(list, obj) : Ref();
}

QColor base_colour(const Workbench* wb)
{
    return wb && wb->is_dark_theme() ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

// Reads item i of the key as an index below `size`. With size 3, 2 is accepted, while 3, -1 and a
// missing or non-integer item give nullopt. The callers index with the result without another
// check.
std::optional<std::size_t> index_in(const SceneObjectKey& key, std::size_t i, std::size_t size)
{
    const std::optional<qint64> v = key_int(key, i);
    if (!v || *v < 0 || static_cast<std::size_t>(*v) >= size)
        return std::nullopt;
    return static_cast<std::size_t>(*v);
}

// Grip numbers for an object whose control points match its vertices one to one: 3 gives 0, 1, 2.
std::vector<int> counting(std::size_t n)
{
    std::vector<int> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<int>(i);
    return v;
}

} // namespace

// ---- Pickers ---------------------------------------------------------------------------

// The best object under the position, by bucket, then distance, as over the whole list:
// the objects of the points and contour lines near the position come first, then the
// groups without an index, each in build order.
CanvasScene::SceneObjectRef CanvasScene::_pick_scene_object(const QPointF& screen_pos, bool linear)
{
    const SceneState state = canvas()._build_scene_state();
    if (!state.valid || !canvas().workbench())
        return nullptr;
    const SceneCacheHandle handle = _selectable_scene_cache_handle(state);
    // Both lists come from the same state and handle, so their screen coordinates agree. Their
    // order in the array matters, as it stands for the build order of the full list.
    const std::shared_ptr<const SelectableSceneObjects> parts[] = {_selectable_objects_near(state, handle, screen_pos),
                                                                   _selectable_other_objects(state, handle)};
    const SelectionIndex& index = canvas().selection().synced(canvas().project().scene_object_z_orders);
    // Ranks the buckets 2, 1 and 0. A key without a bucket gets 1, between the two named ones.
    const auto priority = [&index](const SceneObjectKey& key) {
        const QString b = index.bucket(key);
        return b == QLatin1String("above_points") ? 2 : (b == QLatin1String("below_contours") ? 0 : 1);
    };
    const PartPick hit = find_nearest_scene_object_in_parts({parts[0].get(), parts[1].get()}, screen_pos, priority, linear);
    // A negative index means no hit and has to be tested before hit.part is used.
    if (hit.index < 0)
        return nullptr;
    const auto& list = parts[hit.part];
    return in_list(list, &list->objects[static_cast<std::size_t>(hit.index)]);
}

CanvasScene::SceneObjectRef CanvasScene::_find_nearest_scene_object(const QPointF& screen_pos)
{
    return _pick_scene_object(screen_pos, false);
}

CanvasScene::SceneObjectRef CanvasScene::_find_nearest_trim_scene_object(const QPointF& screen_pos)
{
    return _pick_scene_object(screen_pos, true);
}

// An empty bucket name means the key has no override and becomes nullopt, which is what
// _scene_object_has_z_override tests.
std::optional<QString> CanvasScene::_scene_object_z_bucket(const SceneObjectKey& key)
{
    const QString b = canvas().selection().synced(canvas().project().scene_object_z_orders).bucket(key);
    return b.isEmpty() ? std::nullopt : std::optional<QString>(b);
}

bool CanvasScene::_scene_object_has_z_override(const SceneObjectKey& key)
{
    return _scene_object_z_bucket(key).has_value();
}

// ---- Key lookup ------------------------------------------------------------------------

DrawElementPtr CanvasScene::_find_draw_element_by_id(qint64 element_id) const
{
    if (!canvas().workbench())
        return nullptr;
    // Goes through the elements in order and skips null entries; the first one with the id is
    // returned.
    for (const DrawElementPtr& e : canvas().project().draw_elements)
        if (e && static_cast<qint64>(e->uid) == element_id)
            return e;
    return nullptr;
}

// The object of a "draw" key, rebuilt from its element.
CanvasScene::SceneObjectRef CanvasScene::_rebuilt_draw_object(const SceneObjectKey& key, const SceneState& state)
{
    const std::optional<qint64> id = key_int(key, 0);
    const DrawElementPtr e = id ? _find_draw_element_by_id(*id) : nullptr;
    if (!e)
        return nullptr;
    // One element can give several objects, so all of them are built and the one with exactly this
    // key is kept. A key whose part no longer exists gives null.
    for (SceneObject& o : _build_draw_scene_objects_for_element(*e, state))
        if (o.key == key)
            return shared(std::move(o));
    return nullptr;
}

CanvasScene::SceneObjectRef CanvasScene::_rebuilt_boundary_object(const SceneObjectKey& key,
                                                                      const SceneState& state)
{
    // The layer switch is left to the caller; here just the index is checked, before
    // completed_contours is read.
    const auto i = index_in(key, 0, canvas().project().completed_contours.size());
    const auto o = i ? _make_surface_contour_scene_object(static_cast<int>(*i), canvas().project().completed_contours[*i], state)
                     : std::nullopt;
    return o ? shared(*o) : nullptr;
}

// "point" and "point_label": the survey point of the key's name, at its cached position,
// or (live) where the point now is.
CanvasScene::SceneObjectRef CanvasScene::_lookup_point_key(const SceneObjectKey& key, const SceneState& state,
                                                               bool live)
{
    if (!canvas()._is_layer_visible(QStringLiteral("action_points")))
        return nullptr;
    const std::optional<QString> name = key_text(key, 0);
    if (!name)
        return nullptr;
    // Searches by name, so if two entries share one, the first is found. The pointer refers into
    // the points cache and is used within this call only.
    const PointsCacheEntry* entry = nullptr;
    for (const PointsCacheEntry& e : canvas_points_cache(canvas().widget()).entries)
        if (e.point && e.point->name == *name) {
            entry = &e;
            break;
        }
    if (!entry)
        return nullptr;
    // During a drag the record's coordinates can be ahead of the cached position; `live` takes
    // them from the record, so the point and its label follow.
    const QPointF world = live ? QPointF(entry->point->east, entry->point->north) : entry->pos;
    const SceneObjectFactory f = _scene_object_factory();
    const QColor ink = base_colour(canvas().workbench());
    if (key.kind == QLatin1String("point"))
        return shared(f.point(key, state.to_screen_coords(world.x(), world.y()), std::max(2, canvas().point_size()), ink, ink));
    const std::vector<PointLabelSegment> segs =
        _layout_point_label_segments_screen(*entry->point, world, state, _point_label_height_m());
    if (segs.empty())
        return nullptr;
    // The second key item decides between one label part and the whole label. A part that is
    // hidden or not laid out gives null, not the whole label instead.
    const std::optional<QString> part = key_text(key, 1);
    if (part && (*part == QLatin1String("name") || *part == QLatin1String("height") || *part == QLatin1String("desc"))) {
        for (const PointLabelSegment& s : segs)
            if (s.key == key)
                return _is_scene_object_deleted(key)
                           ? nullptr
                           : shared(f.text(key, s.anchor, s.text, 0.0, s.font_px, ink, s.italic));
        return nullptr;
    }
    // The whole label is one text at the first segment's anchor, in the largest font of its parts:
    // "P1" at 12 pixels and "101.25" at 10 become "P1 | 101.25" at 12.
    QStringList texts;
    double font = 0.0;
    for (const PointLabelSegment& s : segs) {
        texts << s.text;
        font = std::max(font, s.font_px);
    }
    return shared(f.text(key, segs.front().anchor, texts.join(QStringLiteral(" | ")), 0.0, font, ink, true));
}

CanvasScene::SceneObjectRef CanvasScene::_get_scene_object_by_key(const SceneObjectKey& key,
                                                                      std::optional<SceneState> given)
{
    if (key.kind.isEmpty() || !canvas().workbench())
        return nullptr;
    const SceneState state = given ? *given : canvas()._build_scene_state();
    if (!state.valid)
        return nullptr;
    const QString& kind = key.kind;
    // Points are resolved before the map is asked, since it covers just the groups without an
    // index.
    if (kind == QLatin1String("point") || kind == QLatin1String("point_label"))
        return _lookup_point_key(key, state, false);
    const bool element = kind == QLatin1String("draw") || kind == QLatin1String("dimension");
    const bool sign = scene_keys::is_point_sign_family(kind) || scene_keys::is_line_sign_family(kind);
    // Tested before the map and the rebuilds, so a key on a hidden layer gives null. Area and
    // relief keys are not covered here; their rebuild does its own layer test.
    if ((element && !canvas()._is_layer_visible(QStringLiteral("action_draw"))) ||
        (sign && !canvas()._is_layer_visible(QStringLiteral("action_symbols"))))
        return nullptr;
    if (element || sign || scene_keys::is_area_kind(kind) || scene_keys::is_relief_kind(kind)) {
        // The result shares ownership of map->list, so it may outlive this local map.
        const auto map = _selectable_other_map(state);
        if (const SceneObject* o = map->find(key))
            return in_list(map->list, o);
    }
    // Reached when the map has no object for the key; the sign is then built for that key alone.
    if (scene_keys::is_point_sign_family(kind)) {
        auto o = build_point_sign_scene_object_at_key(canvas().project(), key, state, _scene_object_factory());
        return o ? shared(std::move(*o)) : nullptr;
    }
    if (kind == QLatin1String("contour")) {
        if (!canvas()._is_layer_visible(QStringLiteral("action_contours")))
            return nullptr;
        const auto& levels = canvas().project().elevation_contours;
        const auto ci = index_in(key, 0, levels.size());
        // The line index is read only if the level index held, because levels[*ci] would otherwise
        // be out of range.
        const auto pi = ci ? index_in(key, 1, levels[*ci].polylines.size()) : std::nullopt;
        if (!pi)
            return nullptr;
        // Uses the display's smoothing setting, so the object matches the one in the pick list.
        // The live lookup passes -1 instead.
        const auto o = _contour_scene_object(state, _scene_object_factory(), *ci, *pi,
                                             contour_chaikin_iterations(canvas().workbench()->contour_display_settings()));
        return o ? shared(*o) : nullptr;
    }
    if (kind == QLatin1String("surface_contour")) {
        if (!canvas()._is_layer_visible(QStringLiteral("action_surface_contours")))
            return nullptr;
        return _rebuilt_boundary_object(key, state);
    }
    if (kind == QLatin1String("struct_line")) {
        if (!canvas()._is_layer_visible(QStringLiteral("action_structure_lines")))
            return nullptr;
        const std::optional<qint64> index = key_int(key, 0);
        // Compares with the index stored beside the base line, as the group builder wrote it into
        // the key. The cache position may differ from it.
        for (const auto& [i, poly] : canvas_structural_cache(canvas().widget()).bases) {
            if (!index || i != *index)
                continue;
            std::vector<QPointF> pts;
            for (const QPointF& p : poly)
                pts.push_back(state.to_screen_coords(p.x(), p.y()));
            if (pts.size() < 2)
                return nullptr;
            const QColor c = canvas().workbench()->is_dark_theme() ? QColor(255, 105, 180) : QColor(255, 0, 255);
            return shared(_scene_object_factory().polyline(key, pts, false, false, c, 2.0));
        }
        return nullptr;
    }
    if (kind == QLatin1String("dimension"))
        return _get_live_scene_object_for_key(key, state);
    if (kind == QLatin1String("draw"))
        return _rebuilt_draw_object(key, state);
    if (scene_keys::is_area_kind(kind) || scene_keys::is_relief_kind(kind)) {
        // The dearest way to resolve a key: all area and relief symbols are built to find one. It
        // runs only after a miss in the map.
        for (SceneObject& o : _build_symbol_scene_objects(state))
            if (o.key == key)
                return shared(std::move(o));
    }
    // A line sign that the map lacks also ends here, as this function has no rebuild for that
    // family.
    return nullptr;
}

// ---- Live lookup -----------------------------------------------------------------------

// Relief edges, hachures and dots, and area outlines and fills, from their records.
CanvasScene::SceneObjectRef CanvasScene::_live_symbol_object(const SceneObjectKey& key, const SceneState& state)
{
    const SceneObjectFactory f = _scene_object_factory();
    const bool dark = canvas().workbench()->is_dark_theme();
    const QColor c = scene_symbol_line_colour(key.kind, dark);
    const std::optional<QString> part = key_text(key, 1);
    if (!part)
        return nullptr;
    // A non-null list means a relief kind, and that branch returns in each case. Area kinds carry
    // on below it.
    if (const auto* list = scene_relief_list(canvas().project(), key.kind)) {
        const auto i = index_in(key, 0, list->size());
        if (!i)
            return nullptr;
        const ReliefSymbolRecord& rec = (*list)[*i];
        if (*part == QLatin1String("upper") || *part == QLatin1String("lower")) {
            const bool lower = *part == QLatin1String("lower");
            std::vector<QPointF> pts = state.to_screen_points(lower ? rec.lower : rec.upper);
            if (pts.size() < 2)
                return nullptr;
            // Same colour, width and dashes as SymbolBuild::relief, so the edge does not change
            // its look when a drag switches to the live object.
            SceneObject o = f.polyline(key, std::move(pts), false, false, c, 2.0);
            if (lower) {
                o.pen_style = ScenePenStyle::Custom;
                o.dash_pattern = std::vector<double>{6, 4};
            }
            return shared(std::move(o));
        }
        if (*part == QLatin1String("stroke")) {
            // Item 2 is the number within the record, checked against the strokes as they are now;
            // a stroke that has gone gives null.
            const auto j = index_in(key, 2, rec.strokes.size());
            if (!j)
                return nullptr;
            const ReliefStroke& s = rec.strokes[*j];
            return shared(f.line(key, state.to_screen_coords(s.e1, s.n1), state.to_screen_coords(s.e2, s.n2), c));
        }
        if (*part == QLatin1String("circle")) {
            const auto j = index_in(key, 2, rec.circles.size());
            if (!j)
                return nullptr;
            const ReliefCircle& d = rec.circles[*j];
            // The same conversion as SymbolBuild::radius for a radius of 0 or more: 0.3 at scale 5
            // is 1.5 pixels and becomes 2.
            const double r = std::max(d.r * std::max(state.scale, 1e-6), 2.0);
            return shared(f.circle(key, state.to_screen_coords(d.e, d.n), r, false, c));
        }
        return nullptr;
    }
    auto* list = scene_area_list(canvas().project(), key.kind);
    // Circles and generated fill elements have no live form here and go to the ordinary lookup, as
    // does a kind without a list.
    if (!list || (*part != QLatin1String("contour") && *part != QLatin1String("fill")))
        return _get_scene_object_by_key(key, state);
    const std::optional<qint64> index = key_int(key, 0);
    std::optional<std::size_t> at;
    if (index && *index >= 0) {
        // Direct kinds number their keys by list position, so the index can be used as it is; its
        // upper bound is checked after this block.
        if (scene_keys::is_direct_area_kind(key.kind)) {
            at = static_cast<std::size_t>(*index);
        } else {
            // Undoes the numbering of cache_kind by counting the records with at least 3 vertices.
            // With contours of 5, 2 and 4 vertices and index 1, the first makes `seen` 0, the
            // second is not counted, and the third makes it 1, so `at` is 2. Starting at -1 gives
            // the first counted record number 0.
            qint64 seen = -1;
            for (std::size_t i = 0; i < list->size() && !at; ++i)
                if ((*list)[i].contour.size() >= 3 && ++seen == *index)
                    at = i;
        }
    }
    if (!at || *at >= list->size())
        return nullptr;
    std::vector<QPointF> ring = state.to_screen_points((*list)[*at].contour);
    if (ring.size() < 2)
        return nullptr;
    const bool fill = *part == QLatin1String("fill");
    SceneObject o = f.polyline(key, ring, true, fill, c, 1.0, fill ? std::optional<QColor>(::_get_fill_color(canvas().cached_dark_theme()))
                                                                   : std::nullopt);
    const QString& k = key.kind;
    if (!fill && (k == QLatin1String("talus") || k == QLatin1String("gravel") || k == QLatin1String("boulder") ||
                  k == QLatin1String("landslide"))) {
        o.pen_style = ScenePenStyle::Dash;
        o.dash_pattern.reset();
    }
    // Outline and fill both get a grip on each vertex, numbered like the record's contour, so that
    // a grip number names the vertex to move.
    o.control_points = ring;
    o.control_point_indices = counting(ring.size());
    return shared(std::move(o));
}

CanvasScene::SceneObjectRef CanvasScene::_get_live_scene_object_for_key(const SceneObjectKey& key,
                                                                            std::optional<SceneState> given)
{
    if (key.kind.isEmpty() || !canvas().workbench())
        return nullptr;
    const SceneState state = given ? *given : canvas()._build_scene_state();
    if (!state.valid)
        return nullptr;
    // Covers the whole dispatch, so to the caller a failed rebuild looks the same as a key that no
    // longer exists.
    try {
        const QString& kind = key.kind;
        if (kind == QLatin1String("dimension")) {
            const std::optional<qint64> id = key_int(key, 0);
            const DrawElementPtr e = id ? _find_draw_element_by_id(*id) : nullptr;
            // The id alone is not enough: an element of another type under that id gives null.
            if (!e || (e->element_type != QLatin1String("aligned_dimension") &&
                       e->element_type != QLatin1String("angular_dimension")))
                return nullptr;
            const auto o = build_dimension_scene_object(*e, canvas().project().draw_elements.vec(), state,
                                                        base_colour(canvas().workbench()), canvas().project().survey_scale);
            return o ? shared(*o) : nullptr;
        }
        if (kind == QLatin1String("draw"))
            return _rebuilt_draw_object(key, state);
        if (kind == QLatin1String("contour")) {
            const auto& levels = canvas().project().elevation_contours;
            const auto ci = index_in(key, 0, levels.size());
            const auto pi = ci ? index_in(key, 1, levels[*ci].polylines.size()) : std::nullopt;
            // An iteration count of -1 asks for the stored vertices without smoothing, so path
            // points and grips coincide while one is dragged.
            const auto o = pi ? _contour_scene_object(state, _scene_object_factory(), *ci, *pi, -1) : std::nullopt;
            return o ? shared(*o) : nullptr;
        }
        if (kind == QLatin1String("surface_contour")) {
            return _rebuilt_boundary_object(key, state);
        }
        if (kind == QLatin1String("struct_line")) {
            // Here the key number is used as a position in structural_lines itself, and not looked
            // up in the cache of base lines, so the current vertices are read.
            const auto i = index_in(key, 0, canvas().project().structural_lines.size());
            if (!i)
                return nullptr;
            // The list holds a variant; for an entry of another type get_if gives null, the point
            // list stays empty and the size test below returns null.
            const auto* line = std::get_if<StructuralLine>(&canvas().project().structural_lines[*i]);
            std::vector<QPointF> pts = line ? state.to_screen_points(line->base) : std::vector<QPointF>();
            if (pts.size() < 2)
                return nullptr;
            const QColor c = canvas().workbench()->is_dark_theme() ? QColor(255, 105, 180) : QColor(255, 0, 255);
            SceneObject o = _scene_object_factory().polyline(key, pts, false, false, c, 2.0);
            o.control_points = pts;
            o.control_point_indices = counting(pts.size());
            return shared(std::move(o));
        }
        if (scene_keys::is_line_sign_family(kind)) {
            if (!canvas()._is_layer_visible(QStringLiteral("action_symbols")))
                return nullptr;
            const auto o = line_sign_scene_object(canvas(), state, key, _scene_object_factory(), canvas().workbench()->is_dark_theme());
            // A deleted sign is refused even though its record could still be drawn.
            return o && !_is_scene_object_deleted(key) ? shared(*o) : nullptr;
        }
        if (scene_keys::is_point_sign_family(kind))
            return _get_scene_object_by_key(key, state);
        if (scene_keys::is_relief_kind(kind) || scene_keys::is_area_kind(kind))
            return _live_symbol_object(key, state);
        // The flag selects the record's current coordinates over the cached position.
        if (kind == QLatin1String("point") || kind == QLatin1String("point_label"))
            return _lookup_point_key(key, state, true);
        // A kind not handled above gets whatever the ordinary lookup finds.
        return _get_scene_object_by_key(key, state);
    } catch (...) {
        return nullptr;
    }
}
