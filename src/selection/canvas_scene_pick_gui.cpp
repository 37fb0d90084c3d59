// The pick and the lookup of a few keys without the whole selectable list: a click measures
// the objects of the points and contour lines the index finds near it, then the groups
// without an index (made once per view); a few selected keys are found among the objects of
// their own records. Both come out as the whole list's pick and key map would.
#include "app/point_commands.h"
#include "canvas/canvas_caches.h"
#include "canvas/paint_layers.h"
#include "project/project.h"
#include "selection/canvas_scene.h"
#include "selection/scene_canvas.h"
#include "selection/scene_hit_test.h"
#include "selection/scene_object_key.h"
#include "selection/scene_pick_index.h"
#include "selection/scene_services.h"

#include <algorithm>

namespace {

// Past this many keys a lookup takes the whole list's map: the records of a large
// selection cost as much as the list.
constexpr std::size_t kFewKeys = 256;

constexpr std::size_t kKeyedMaps = 4;

// The view's entries of a cache handle come first (size, scale, offsets, origin).
constexpr std::size_t kViewEntries = 7;

SceneCacheHandle content_part(const SceneCacheHandle& h, const PointsPayload& points)
{
    SceneCacheHandle c(h.begin() + std::ptrdiff_t(std::min(kViewEntries, h.size())), h.end());
    c.push_back(reinterpret_cast<std::uintptr_t>(points.entries.data()));
    c.push_back(points.entries.size());
    return c;
}

bool is_point_kind(const QString& kind)
{
    return kind == QLatin1String("point") || kind == QLatin1String("point_label");
}

// The kind and first item of a key: the objects of one record share them.
bool same_record(const SceneObjectKey& a, const SceneObjectKey& b)
{
    if (a.kind != b.kind)
        return false;
    if (a.items.empty() || b.items.empty())
        return a.items.empty() == b.items.empty();
    return a.items.front() == b.items.front();
}

} // namespace

std::shared_ptr<const ScenePickIndex> CanvasScene::_scene_pick_index(const SceneCacheHandle& handle)
{
    const PointsPayload& points = canvas_points_cache(canvas().widget());
    SceneCacheHandle content = content_part(handle, points);
    if (_scene_pick_index_cache && _scene_pick_index_handle == content)
        return _scene_pick_index_cache;
    Project& pj = canvas().project();
    ScenePickIndex::Labels labels;
    labels.name = canvas()._is_layer_visible(QStringLiteral("action_point_name"));
    labels.height = canvas()._is_layer_visible(QStringLiteral("action_point_height"));
    labels.desc = canvas()._is_layer_visible(QStringLiteral("action_point_desc"));
    if (_has_custom_point_label_layouts()) {
        // Asked on the workers, which only read the offsets and the style records.
        const QHash<QString, QPointF>& offsets = pj._point_label_offsets_world;
        const SceneStyleOverrideMap& styles = pj.scene_object_style_overrides;
        const std::optional<QString> edited = _edited_point_label_name();
        labels.custom = [&offsets, &styles, edited](const QString& name) {
            return offsets.contains(name) || styles.has_point_label_records(name) || (edited && *edited == name);
        };
    }
    const bool tin = !pj.tin_triangles.empty();
    labels.surface_height = [tin](const Point& p) { return tin && is_situational_point(&p); };
    auto index = std::make_shared<ScenePickIndex>();
    index->build(points.entries, pj.elevation_contours.vec(), labels);
    _scene_pick_index_cache = std::move(index);
    _scene_pick_index_handle = std::move(content);
    return _scene_pick_index_cache;
}

std::shared_ptr<const SelectableSceneObjects> CanvasScene::_selectable_objects_near(const SceneState& state,
                                                                                     const SceneCacheHandle& handle,
                                                                                     const QPointF& click)
{
    const std::shared_ptr<const ScenePickIndex> index = _scene_pick_index(handle);
    SelectableSubset only;
    if (canvas()._is_layer_visible(QStringLiteral("action_points")))
        only.points = index->points_near(canvas_points_cache(canvas().widget()).entries, state, click,
                                         _plain_label_reach(state), kDefaultPickRadiusPx);
    if (canvas()._is_layer_visible(QStringLiteral("action_contours")))
        only.contours = index->contours_near(canvas().project().elevation_contours.vec(), state, click, kDefaultPickRadiusPx);
    auto list = std::make_shared<SelectableSceneObjects>();
    _build_selectable_groups(state, list->objects, &only);
    return list;
}

std::shared_ptr<const SelectableSceneObjects> CanvasScene::_selectable_other_objects(const SceneState& state,
                                                                                      const SceneCacheHandle& handle)
{
    if (_selectable_others_cache && _selectable_others_handle == handle)
        return _selectable_others_cache;
    SelectableSubset only;
    only.others = true;
    auto list = std::make_shared<SelectableSceneObjects>();
    _build_selectable_groups(state, list->objects, &only);
    _selectable_others_cache = std::move(list);
    _selectable_others_map_cache.reset();
    _selectable_others_handle = handle;
    return _selectable_others_cache;
}

std::shared_ptr<const SelectableSceneObjectMap> CanvasScene::_selectable_map_for_keys(
    const SceneState& state, const std::vector<SceneObjectKey>& keys)
{
    SceneCacheHandle handle = _selectable_scene_cache_handle(state);
    if (_selectable_scene_object_map_cache && _selectable_scene_object_map_cache_handle == handle)
        return _selectable_scene_object_map_cache;
    if (keys.size() > kFewKeys)
        return _get_selectable_scene_object_map(state);
    for (const KeyedMap& m : _keyed_maps)
        if (m.handle == handle && m.keys == keys)
            return m.map;
    SelectableSubset only;
    std::vector<QString> names;
    std::vector<const SceneObjectKey*> other_keys;
    for (const SceneObjectKey& k : keys) {
        if (is_point_kind(k.kind)) {
            if (const std::optional<QString> name = key_text(k, 0))
                names.push_back(*name);
        } else if (k.kind == QLatin1String("contour")) {
            const std::optional<qint64> ci = key_int(k, 0), pi = key_int(k, 1);
            if (ci && pi && *ci >= 0 && *pi >= 0 && *ci <= 0xFFFFFFFFLL && *pi <= 0xFFFFFFFFLL)
                only.contours.emplace_back(static_cast<std::uint32_t>(*ci), static_cast<std::uint32_t>(*pi));
        } else {
            other_keys.push_back(&k);
        }
    }
    std::sort(only.contours.begin(), only.contours.end());
    only.contours.erase(std::unique(only.contours.begin(), only.contours.end()), only.contours.end());
    if (!names.empty())
        only.points = _scene_pick_index(handle)->points_named(canvas_points_cache(canvas().widget()).entries, names);
    auto list = std::make_shared<SelectableSceneObjects>();
    _build_selectable_groups(state, list->objects, &only);
    if (!other_keys.empty()) {
        // The other objects of those keys' records too, in their order: a key's first
        // object is the one the whole list's map finds, and a drawn element's parts
        // (leaders, underlines) are looked up beside it.
        const auto others = _selectable_other_objects(state, handle);
        for (const SceneObject& o : others->objects)
            if (std::any_of(other_keys.begin(), other_keys.end(),
                            [&](const SceneObjectKey* k) { return same_record(o.key, *k); }))
                list->objects.push_back(o);
    }
    auto map = std::make_shared<const SelectableSceneObjectMap>(std::move(list));
    if (_keyed_maps.size() >= kKeyedMaps)
        _keyed_maps.erase(_keyed_maps.begin());
    _keyed_maps.push_back({std::move(handle), keys, map});
    return map;
}

std::shared_ptr<const SelectableSceneObjectMap> CanvasScene::_selectable_other_map(const SceneState& state)
{
    const SceneCacheHandle handle = _selectable_scene_cache_handle(state);
    if (_selectable_scene_object_map_cache && _selectable_scene_object_map_cache_handle == handle)
        return _selectable_scene_object_map_cache;
    const auto others = _selectable_other_objects(state, handle);
    if (!_selectable_others_map_cache || _selectable_others_map_cache->list != others)
        _selectable_others_map_cache = std::make_shared<const SelectableSceneObjectMap>(others);
    return _selectable_others_map_cache;
}

void CanvasScene::_drop_pick_caches()
{
    _scene_pick_index_cache.reset();
    _scene_pick_index_handle.reset();
    _selectable_others_cache.reset();
    _selectable_others_handle.reset();
    _selectable_others_map_cache.reset();
    _keyed_maps.clear();
}
