#pragma once
// The canvas's scene objects, owned by the canvas and reached as canvas.scene(): the
// grip drag's state and background, the drawing-element pick index,
// the selectable-list caches, the style overrides and label layout, the scene builders,
// hit tests and key lookups and the scene paint passes (selection/canvas_scene_*_gui.cpp,
// canvas/drag_background_gui.cpp). It reads the project and the view through the canvas
// it belongs to, as selection/scene_canvas.h gives it.
#include "canvas/paint_hooks.h"
#include "model/draw_element.h"
#include "model/point.h"
#include "model/scene_state.h"
#include "selection/scene_object.h"
#include "selection/scene_style_overrides.h"
#include "selection/selection_layer.h"
#include "selection/selection_mark_records.h"

#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class SceneCanvas;
class QPainter;
class QRect;
struct PlainLabelFace;
class LabelFace;
struct LabelReach;
struct SelectableSceneObjectMap;
struct SelectableSceneObjects;
struct SelectableSubset;
class ScenePickIndex;
namespace draw_element_pick {
class DrawElementPickIndex;
}

class CanvasScene {
public:
    explicit CanvasScene(std::unique_ptr<SceneCanvas> canvas);
    ~CanvasScene();
    CanvasScene(const CanvasScene&) = delete;
    CanvasScene& operator=(const CanvasScene&) = delete;

    std::optional<QPixmap> _edit_drag_background_pixmap;
    std::optional<QSize> _edit_drag_background_size;
    QSet<SceneObjectKey> _edit_drag_background_excluded_keys;
    bool _edit_drag_fast_active = false;
    // Grid of the drawing elements' reach boxes for the nearest-element pick.
    std::shared_ptr<draw_element_pick::DrawElementPickIndex> _draw_element_pick_index;
    // The still picture under a grip drag (canvas/drag_background_gui.cpp; the drag is
    // selection/grip_drag_tool.h). The revision moves whenever the background's exclusion
    // set is filled or emptied (the layer images key on it).
    std::uint64_t _edit_drag_exclusion_revision = 0;
    void _capture_edit_drag_static_background(const std::optional<SceneObjectKey>& excluded_key);
    void _clear_edit_drag_static_background();
    // What the still picture leaves out: the excluded keys, and a label part whose point
    // is excluded; a symbol area by its list kind and index.
    bool _is_edit_drag_background_key_excluded(const SceneObjectKey& key) const;
    bool _is_edit_drag_background_symbol_excluded(const QString& kind, qint64 area_idx) const;
    std::shared_ptr<const SelectableSceneObjects> _selectable_scene_objects_cache;
    std::optional<SceneCacheHandle> _selectable_scene_objects_cache_handle;
    std::shared_ptr<const SelectableSceneObjectMap> _selectable_scene_object_map_cache;
    std::optional<SceneCacheHandle> _selectable_scene_object_map_cache_handle;
    // The pick's way around the whole list (selection/canvas_scene_pick_gui.cpp): the
    // index of points and contour lines (its handle without the view), the objects of the
    // groups without an index for one view, and the map of the objects of a few keys.
    std::shared_ptr<const ScenePickIndex> _scene_pick_index_cache;
    std::optional<SceneCacheHandle> _scene_pick_index_handle;
    std::shared_ptr<const SelectableSceneObjects> _selectable_others_cache;
    std::optional<SceneCacheHandle> _selectable_others_handle;
    std::shared_ptr<const SelectableSceneObjectMap> _selectable_others_map_cache;
    struct KeyedMap {
        SceneCacheHandle handle;
        std::vector<SceneObjectKey> keys;
        std::shared_ptr<const SelectableSceneObjectMap> map;
    };
    // One frame asks for a few key sets (the selection, the buckets, the styled keys).
    std::vector<KeyedMap> _keyed_maps;
    // Where the label parts of the last window take draw (a frame box of their glyphs),
    // and what it holds for: the view and its objects, the point payload's content and,
    // once the take became the selection, the selection's label revision.
    struct WindowLabelBox {
        SceneCacheHandle handle;
        QRect box;
        std::uint64_t points_content = 0;
        std::optional<std::uint64_t> label_revision;
    };
    std::optional<WindowLabelBox> _window_label_box;
    // The last take is the selection now (its index synced).
    void _window_take_selected();

    // Scene objects, overrides, label layout and the keyed state
    // (selection/drawing_widget_scene_objects.cpp, selection/drawing_widget_scene_keys.cpp,
    // selection/drawing_widget_scene_groups.cpp).
    DataMap _get_scene_style_override(const SceneObjectKey& key) const;
    SceneObject& _apply_scene_object_style_overrides(SceneObject& obj) const;
    QPen& _apply_pen_override(QPen& pen, const SceneObjectKey& key, double view_scale = 1.0) const;
    DataMap _draw_text_style_map(const DrawElement& element, const QString& subkey = QString()) const;
    SceneObjectFactory _scene_object_factory() const;
    // Changes whenever anything the painters ask of the keyed state changes.
    std::uint64_t _scene_style_revision() const;
    void _set_point_label_offset(const QString& name, std::optional<QPointF> offset);
    void _bump_hidden_scene_keys_revision();
    // New and Close: no overrides, hidden keys or label offsets are left.
    void _clear_scene_keyed_state();
    void _install_selection_paint_hooks(PaintHooks& hooks);
    QPointF _point_label_anchor_world(const QString& name, const QPointF& world_en, double h) const;
    DataMap _point_label_merged_style(const QString& name, const QString& part) const;
    std::vector<PointLabelSegment> _layout_point_label_segments_screen(const Point& point, const QPointF& world_en,
                                                                       const SceneState& state, double h);
    std::vector<SceneObject> _build_draw_scene_objects_for_element(const DrawElement& element,
                                                                   const SceneState& state);
    std::vector<SceneObject> _build_symbol_scene_objects(const SceneState& state);
    std::optional<SceneObject> _make_surface_contour_scene_object(int index, const std::vector<PointPtr>& boundary,
                                                                 const SceneState& state) const;
    SceneCacheHandle _selectable_scene_cache_handle(const SceneState& state) const;
    std::shared_ptr<const SelectableSceneObjects> _build_selectable_scene_objects(
        std::optional<SceneState> state = std::nullopt);
    std::shared_ptr<const SelectableSceneObjectMap> _get_selectable_scene_object_map(
        std::optional<SceneState> state = std::nullopt);
    void _invalidate_selectable_scene_cache();
    std::shared_ptr<SelectableSceneObjects> _recycled_selectable_list();
    bool _is_scene_object_deleted(const SceneObjectKey& key) const;
    std::vector<PointLabelSegment> _label_segments(const Point& point, const QPointF& world_en,
                                                   const SceneState& state, double h, double display_height,
                                                   PointLabelSwitches switches, PlainLabelFace* plain = nullptr) const;
    bool _has_custom_point_label_layouts() const;
    // The face of unstyled labels of that height at that scale from the calling thread's
    // faces, and its size in pixels as their segments carry it.
    LabelFace& _plain_label_face(double h, double pixels_per_meter, double& font_px) const;
    // The point whose label part is being edited in place.
    std::optional<QString> _edited_point_label_name() const;
    // The layout of a label with an offset, a style or an edit in progress; nothing for a
    // plain label (the point layer's fast path draws it with the same font).
    std::optional<std::vector<PointLabelSegment>> _custom_point_label_layout(const Point& point, QPointF screen,
                                                                            const SceneState& state, double h,
                                                                            double display_height,
                                                                            PointLabelSwitches switches) const;
    // Every group in build order, or (`only`) the listed records of the indexed groups
    // and, when it says so, the other groups whole.
    void _build_selectable_groups(const SceneState& state, std::vector<SceneObject>& out,
                                  const SelectableSubset* only = nullptr);
    void _build_point_objects(const SceneState& state, const SceneObjectFactory& f, const QColor& ink,
                              std::vector<SceneObject>& out, const std::vector<std::uint32_t>* only = nullptr);
    void _build_contour_objects(const SceneState& state, const SceneObjectFactory& f, std::vector<SceneObject>& out,
                                const std::vector<std::pair<std::uint32_t, std::uint32_t>>* only = nullptr);
    void _build_unindexed_groups(const SceneState& state, const SceneObjectFactory& f, const QColor& ink,
                                 std::vector<SceneObject>& out);
    double _point_label_height_m() const;
    LabelReach _plain_label_reach(const SceneState& state) const;

    // The pick without the whole list (selection/canvas_scene_pick_gui.cpp).
    std::shared_ptr<const ScenePickIndex> _scene_pick_index(const SceneCacheHandle& handle);
    std::shared_ptr<const SelectableSceneObjects> _selectable_objects_near(const SceneState& state,
                                                                           const SceneCacheHandle& handle,
                                                                           const QPointF& click);
    std::shared_ptr<const SelectableSceneObjects> _selectable_other_objects(const SceneState& state,
                                                                            const SceneCacheHandle& handle);
    // A map that finds each of `keys` as the map of the whole list does: that map when it
    // is made for the view, else one over the objects of those keys' records.
    std::shared_ptr<const SelectableSceneObjectMap> _selectable_map_for_keys(const SceneState& state,
                                                                             const std::vector<SceneObjectKey>& keys);
    // The map of the groups without an index (every key but points, labels and contours).
    std::shared_ptr<const SelectableSceneObjectMap> _selectable_other_map(const SceneState& state);
    void _drop_pick_caches();
    std::optional<SceneObject> _contour_scene_object(const SceneState& state, const SceneObjectFactory& f,
                                                     std::size_t level, std::size_t polyline, int iterations);

    // Hit tests and key resolution (selection/drawing_widget_scene_lookup.cpp). An object
    // of the cached list is shared with it (the pointer keeps the list alive); a caller
    // that changes it copies it first.
    using SceneObjectRef = std::shared_ptr<const SceneObject>;
    SceneObjectRef _find_nearest_scene_object(const QPointF& screen_pos);
    SceneObjectRef _find_nearest_trim_scene_object(const QPointF& screen_pos);
    SceneObjectRef _pick_scene_object(const QPointF& screen_pos, bool linear);
    std::optional<QString> _scene_object_z_bucket(const SceneObjectKey& key);
    bool _scene_object_has_z_override(const SceneObjectKey& key);
    DrawElementPtr _find_draw_element_by_id(qint64 element_id) const;
    SceneObjectRef _get_scene_object_by_key(const SceneObjectKey& key, std::optional<SceneState> state = std::nullopt);
    SceneObjectRef _get_live_scene_object_for_key(const SceneObjectKey& key,
                                                  std::optional<SceneState> state = std::nullopt);
    SceneObjectRef _lookup_point_key(const SceneObjectKey& key, const SceneState& state, bool live);
    SceneObjectRef _live_symbol_object(const SceneObjectKey& key, const SceneState& state);
    SceneObjectRef _rebuilt_draw_object(const SceneObjectKey& key, const SceneState& state);
    SceneObjectRef _rebuilt_boundary_object(const SceneObjectKey& key, const SceneState& state);
    // The window pick's take (selection/scene_window_take_gui.cpp).
    std::vector<SceneObjectKey> _scene_object_keys_inside_screen_rect(const QRect& rect);

    // Selection overlay and the scene-object paint passes (selection/drawing_widget_scene_paint.cpp).
    void _draw_selected_scene_objects_overlay(QPainter& painter, const SceneState& state);
    // That overlay drawn into the selection's own image once per view, selection and
    // objects, and laid over the frame from it; a grip drag draws it directly.
    SelectionLayer _selection_layer;
    // The marks of the whole list's objects as a large selection gathered them.
    SelectionMarkRecords _selection_mark_records;
    void _draw_selection_layer(QPainter& painter, const SceneState& state, bool moving);
    void _draw_scene_objects_screen(QPainter& painter, const SceneState* state, const std::vector<SceneObjectRef>& objects,
                                    bool include_deleted = false);
    void _draw_scene_object_batches(QPainter& painter, const SceneState& state, const QString& bucket);
    void _draw_style_override_scene_objects(QPainter& painter, const SceneState& state);
    void _draw_deleted_scene_object_masks(QPainter& painter, const SceneState& state, bool dark);
    void _install_selection_state_hooks(PaintHooks& hooks);

private:
    SceneCanvas& canvas() const { return *_canvas; }
    std::unique_ptr<SceneCanvas> _canvas;
};

// Whether the window take measures the parts of plain labels itself rather than laying
// out their segments and objects (the same keys either way; tests compare the two).
bool& window_take_measures_plain_labels();
