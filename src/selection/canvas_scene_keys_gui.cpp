// The canvas's keyed scene state: style overrides, hidden keys and label offsets, how
// painters and scene objects read them, and the revision that tells cached layer images
// they changed.
#include "selection/canvas_scene.h"
#include "selection/scene_canvas.h"
#include "selection/selection.h"
#include "input/tool_registry.h"
#include "project/project.h"
#include "edit/edit_tools.h"
#include "canvas/paint_element_hooks.h"
#include "selection/scene_object_key.h"
#include "selection/selection_index.h"

#include <QPen>

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

} // namespace

CanvasScene::CanvasScene(std::unique_ptr<SceneCanvas> canvas) : _canvas(std::move(canvas)) {}

CanvasScene::~CanvasScene() = default;

DataMap CanvasScene::_get_scene_style_override(const SceneObjectKey& key) const
{
    try {
        return scene_style_override_for(canvas().project().scene_object_style_overrides, key);
    } catch (...) {
        return {};
    }
}

SceneObjectFactory CanvasScene::_scene_object_factory() const
{
    return SceneObjectFactory(&canvas().project().scene_object_style_overrides);
}

SceneObject& CanvasScene::_apply_scene_object_style_overrides(SceneObject& obj) const
{
    return _scene_object_factory().styled(obj);
}

QPen& CanvasScene::_apply_pen_override(QPen& pen, const SceneObjectKey& key, double view_scale) const
{
    if (canvas().project().scene_object_style_overrides.empty())
        return pen;
    try {
        const DataMap record = _get_scene_style_override(key);
        if (!record.empty())
            apply_pen_style_record(pen, record, view_scale,
                                   override_scale_k(canvas().workbench() ? canvas().project().survey_scale : QString()));
    } catch (...) {
    }
    return pen;
}

DataMap CanvasScene::_draw_text_style_map(const DrawElement& element, const QString& subkey) const
{
    return draw_text_style_map(canvas().project().scene_object_style_overrides, element, subkey);
}

bool CanvasScene::_is_scene_object_deleted(const SceneObjectKey& key) const
{
    if (canvas().project().deleted_scene_object_keys.isEmpty())
        return false;
    if (canvas().project().deleted_scene_object_keys.contains(key))
        return true;
    const std::optional<SceneObjectKey> whole = scene_whole_key(key);
    return whole && canvas().project().deleted_scene_object_keys.contains(*whole);
}

std::uint64_t CanvasScene::_scene_style_revision() const
{
    std::uint64_t h = canvas().project().scene_object_style_overrides.revision();
    h = mix(h, static_cast<std::uint64_t>(canvas().project()._deleted_scene_keys_revision));
    h = mix(h, static_cast<std::uint64_t>(canvas().project().deleted_scene_object_keys.size()));
    h = mix(h, canvas().project()._point_label_offsets_revision);
    h = mix(h, _edit_drag_exclusion_revision);
    h = mix(h, static_cast<std::uint64_t>(canvas().project()._point_label_offsets_world.size()));
    // The selection and the buckets are keyed per layer (selection_kind_revision) on the
    // index, which the frame's inputs brought up to date: a sync compares the whole
    // selection, too dear to repeat for every layer key.
    // A label part edited in place shows the edit buffer.
    const EditTextTool& text_edit = canvas().text_edit();
    if (canvas().tools().is(ToolId::edit_text) && text_edit.edit_text_key)
        h = mix(mix(h, qHash(*text_edit.edit_text_key)), qHash(text_edit.edit_text_buffer));
    return h;
}

void CanvasScene::_set_point_label_offset(const QString& name, std::optional<QPointF> offset)
{
    canvas().project().set_point_label_offset(name, offset);
}

void CanvasScene::_bump_hidden_scene_keys_revision()
{
    ++canvas().project()._deleted_scene_keys_revision;
}

void CanvasScene::_clear_scene_keyed_state()
{
    canvas().project().clear_scene_keyed_state();
    // A new or closed project keeps no selection of the old one.
    canvas().selection().selected_scene_object_keys.clear();
    _invalidate_selectable_scene_cache();
}

void CanvasScene::_install_selection_paint_hooks(PaintHooks& h)
{
    h.apply_pen_override = [this](QPen& pen, const SceneObjectKey& key, double scale) {
        _apply_pen_override(pen, key, scale);
    };
    h.is_scene_object_deleted = [this](const SceneObjectKey& key) { return _is_scene_object_deleted(key); };
    h.scene_style_revision = [this] { return _scene_style_revision(); };
    // Without label records or offsets the labels read only the hidden keys (none while
    // the set is empty) and the drag exclusions.
    h.plain_point_layer_revision = [this] {
        const std::uint64_t hidden =
            canvas().project().deleted_scene_object_keys.isEmpty()
                ? 0
                : mix(canvas().project()._deleted_scene_keys_revision,
                      static_cast<std::uint64_t>(canvas().project().deleted_scene_object_keys.size()));
        return mix(mix(1, _edit_drag_exclusion_revision), hidden);
    };
    // Asked while a frame is drawn, after its inputs brought the index up to date.
    h.selection_kind_revision = [this](const QString& kind) { return canvas().selection().index().kind_revision(kind); };
    h.scene_order_revision = [this] { return canvas().selection().index().order_revision(); };
    h.layout_point_label_segments_screen = [this](const Point& p, QPointF screen, const SceneState& state,
                                                  double label_h, double display_height, PointLabelSwitches sw) {
        return _custom_point_label_layout(p, screen, state, label_h, display_height, sw);
    };
    h.has_custom_point_label_layouts = [this] { return _has_custom_point_label_layouts(); };
    _install_selection_state_hooks(h);
    canvas().element_hooks().draw_text_style_map = [this](const DrawElement& e, const QString& part) {
        return _draw_text_style_map(e, part);
    };
}

void CanvasScene::_invalidate_selectable_scene_cache()
{
    _selectable_scene_objects_cache.reset();
    _selectable_scene_objects_cache_handle.reset();
    _selectable_scene_object_map_cache.reset();
    _selectable_scene_object_map_cache_handle.reset();
    _drop_pick_caches();
    _selection_layer.drop();
    _selection_mark_records.drop();
}
