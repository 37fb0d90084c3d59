#pragma once
// The canvas's selection outside the Select tool: the selection's hash index, the
// draw-order buckets, what a grip drag leaves out of its background and the grip under
// the cursor (canvas/selected_keys_gui.cpp); the window pick's start is the Select
// tool's (input/select_mode_gui.cpp).
#include "selection/control_handle.h"
#include "selection/scene_object.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class DrawingWidget;
class SelectionIndex;
struct DrawElement;

// The selection and buckets as hash sets for the renderers, refreshed from the lists on
// the interface thread (before every frame and after every change made here).
const SelectionIndex& _synced_selection_index(const DrawingWidget& w);
// The index as last refreshed (empty before the first refresh).
const SelectionIndex& _selection_index_ref(const DrawingWidget& w);
bool _is_scene_object_selected(DrawingWidget& w, const SceneObjectKey& key);
bool _is_dimension_group_selected(DrawingWidget& w, const DrawElement& element);
void start_select_window(DrawingWidget& w);
// "front"/"above_points" or "back"/"below_contours"; any other bucket changes nothing.
void _move_selected_scene_objects_to_bucket(DrawingWidget& w, const QString& bucket);
void _invalidate_scene_order_cache(DrawingWidget& w);
bool _is_edit_drag_background_key_excluded(const DrawingWidget& w, const SceneObjectKey& key);
bool _is_edit_drag_background_draw_element_excluded(const DrawingWidget& w, qint64 element_id);
bool _is_edit_drag_background_symbol_excluded(const DrawingWidget& w, const QString& kind, qint64 area_idx);

// A grip of a selected object within 12 px of the cursor.
std::optional<ControlHandle> _find_selected_control_handle(DrawingWidget& w, const QPointF& screen_pos);
