// The canvas's selection outside the Select tool: its hash index, the draw-order buckets,
// what a grip drag leaves out of its background and the grip under the cursor (the tool
// itself is selection/select_tool.h).
#include "app/debug_log.h"
#include "app/menu_texts.h"
#include "cogo/dimension_records.h"
#include "canvas/drawing_widget.h"
#include "selection/canvas_selection.h"
#include "canvas/paint_element_hooks.h"
#include "input/canvas_tool.h"
#include "input/mode_services.h"
#include "model/numbers.h"
#include "selection/point_label_layout.h"
#include "selection/scene_hit_test.h"
#include "selection/edit_modes.h"
#include "selection/scene_object_key.h"
#include "selection/selection_index.h"
#include "app/workbench.h"

#include <QElapsedTimer>
#include <QStatusBar>

#include <cmath>

namespace {

namespace sel_text {
// The three wordings carry the same four placeholders, because the move fills them by name
// whichever language is shown.
const Tr3 z_move{"Z-перенос '{bucket}': выбрано={n}, перенесено={m}, время={t} мс",
                 "Z-move '{bucket}': selected={n}, moved={m}, time={t} ms",
                 "Z 轉移 '{bucket}'：已選={n}，已移動={m}，耗時={t} 毫秒"};
} // namespace sel_text

// Without a workbench there is no language to ask for, so the Russian wording is used.
QString tr(const DrawingWidget& w, const Tr3& text)
{
    return w.workbench() ? w.workbench()->tr(text.ru, text.en, text.zh) : QString::fromUtf8(text.ru);
}

void status(DrawingWidget& w, const QString& text)
{
    if (w.workbench())
        w.workbench()->show_status(text, 0);
}


// Refreshes the index and repaints after a change made here. The selectable list is
// kept: what can be picked does not depend on what is selected.
void selection_changed(DrawingWidget& w)
{
    // Called for its effect, the returned index being dropped: the index is brought up to date
    // before the repaint is asked for.
    _synced_selection_index(w);
    w.update();
}

} // namespace

// ---- The index -------------------------------------------------------------------------

const SelectionIndex& _synced_selection_index(const DrawingWidget& w)
{
    // The bucket list goes in with the selection, so a change to either calls for another pass
    // through here.
    return w.selection().synced(w.project().scene_object_z_orders);
}

// Gives the index as it stands, with no sync: after a change to the selection or the buckets, go
// through _synced_selection_index first.
const SelectionIndex& _selection_index_ref(const DrawingWidget& w) { return w.selection().index(); }

bool _is_scene_object_selected(DrawingWidget& w, const SceneObjectKey& key)
{
    // The contour list is handed over only when there is a workbench; otherwise the index gets a
    // null pointer in its place.
    return _synced_selection_index(w).is_selected(key, w._workbench ? &w.project().elevation_contours.vec()
                                                                     : nullptr);
}

bool _is_dimension_group_selected(DrawingWidget& w, const DrawElement& element)
{
    // An exception while the group is worked out counts as "not selected" and does not reach the
    // caller.
    try {
        return w.workbench() &&
               is_dimension_group_selected(element, w.project().draw_elements.vec(), w.selection().selected_scene_object_keys);
    } catch (...) {
        return false;
    }
}

// ---- Draw order ------------------------------------------------------------------------

void _move_selected_scene_objects_to_bucket(DrawingWidget& w, const QString& requested)
{
    QElapsedTimer clock;
    clock.start();
    // "front" and "back" are short forms of the two bucket names. The full names pass as they are,
    // and any other text returns before anything is changed or reported.
    QString bucket = requested;
    if (bucket == QLatin1String("front"))
        bucket = QStringLiteral("above_points");
    else if (bucket == QLatin1String("back"))
        bucket = QStringLiteral("below_contours");
    if (bucket != QLatin1String("above_points") && bucket != QLatin1String("below_contours"))
        return;
    QSet<SceneObjectKey> seen;
    // Position of each key in the bucket list, so that a selected key is found without a walk per
    // key. The positions hold throughout the loop below, since it only rewrites entries in place
    // or appends.
    QHash<SceneObjectKey, std::size_t> at;
    for (std::size_t i = 0; i < w.project().scene_object_z_orders.size(); ++i)
        at.insert(w.project().scene_object_z_orders[i].first, i);
    for (const SceneObjectKey& key : w.selection().selected_scene_object_keys) {
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const auto it = at.constFind(key);
        if (it != at.constEnd()) {
            w.project().scene_object_z_orders[*it].second = bucket;
        } else {
            // The size is read before the append, so it is the position the new entry takes: with
            // 5 entries listed, the new one is at 5.
            at.insert(key, w.project().scene_object_z_orders.size());
            w.project().scene_object_z_orders.emplace_back(key, bucket);
        }
    }
    // Must follow the writes above, as the sync in it reads the new buckets.
    _invalidate_scene_order_cache(w);
    w.scene()._invalidate_selectable_scene_cache();
    selection_changed(w);
    // Nanoseconds to milliseconds: 2500000 gives 2.5. The repaint is only requested by then, so
    // its cost is not in the figure.
    const double ms = clock.nsecsElapsed() / 1e6;
    // n counts the selection as listed, repeats included; m counts distinct keys, also those that
    // were in the bucket already. Keys A, A, B give n = 2 + 1 = 3 and m = 2.
    const QString n = QString::number(w.selection().selected_scene_object_keys.size()), m = QString::number(seen.size());
    // The move is complete by now, so a failure in composing or showing the message is dropped and
    // the log line is still written.
    try {
        status(w, fill_placeholders(tr(w, sel_text::z_move),
                                    {{"{bucket}", bucket}, {"{n}", n}, {"{m}", m}, {"{t}", fixed(ms, 1)}}));
    } catch (...) {
    }
    debug_log(QStringLiteral("edgeflip_debug.log"), QStringLiteral("[Z-MOVE] bucket=%1 selected=%2 moved=%3 elapsed_ms=%4\n")
                                                       .arg(bucket, n, m, fixed(ms, 3)));
}

void _invalidate_scene_order_cache(DrawingWidget& w)
{
    // The canvas keeps no picture of the whole scene: its layer images are keyed on the
    // keyed-state revision, which the buckets are part of, so they are redrawn anyway.
    _synced_selection_index(w);
}

// ---- Drag exclusions and the grip under the cursor --------------------------------------

bool _is_edit_drag_background_key_excluded(const DrawingWidget& w, const SceneObjectKey& key)
{
    // Outside a drag the set is empty, which settles the question before any key is hashed.
    if (w.scene()._edit_drag_background_excluded_keys.isEmpty() || key.kind.isEmpty())
        return false;
    if (w.scene()._edit_drag_background_excluded_keys.contains(key))
        return true;
    // A label key with several items is also left out when the set holds a key of its first item
    // alone: items 7 and 2 match an entry with just 7.
    if (key.kind == QLatin1String("point_label") && key.items.size() >= 2)
        return w.scene()._edit_drag_background_excluded_keys.contains(SceneObjectKey{key.kind, {key.items[0]}});
    return false;
}

bool _is_edit_drag_background_draw_element_excluded(const DrawingWidget& w, qint64 element_id)
{
    return w.scene()._edit_drag_background_excluded_keys.contains(scene_key("draw", {element_id}));
}

bool _is_edit_drag_background_symbol_excluded(const DrawingWidget& w, const QString& kind, qint64 area_idx)
{
    return w.scene()._edit_drag_background_excluded_keys.contains(scene_key(kind, {area_idx}));
}

// Picks the grip nearest to the cursor among all selected objects, or nothing when none is within
// reach.
std::optional<ControlHandle> _find_selected_control_handle(DrawingWidget& w, const QPointF& screen_pos)
{
    if (w.selection().selected_scene_object_keys.empty())
        return std::nullopt;
    const SceneState state = w._build_scene_state();
    if (!state.valid)
        return std::nullopt;
    // The selected objects are gathered in one go; a key the map lacks is looked up singly below,
    // and one that still gives no object is skipped.
    const auto map = w.scene()._selectable_map_for_keys(state, w.selection().selected_scene_object_keys);
    std::optional<ControlHandle> best;
    // Both the reach in screen units and the best distance so far: after a grip at 5, one at 8 is
    // passed over.
    double best_d = 12.0;
    QSet<SceneObjectKey> done;
    for (const SceneObjectKey& key : w.selection().selected_scene_object_keys) {
        if (done.contains(key))
            continue;
        done.insert(key);
        const SceneObject* cached = map->find(key);
        const CanvasScene::SceneObjectRef obj =
            cached ? CanvasScene::SceneObjectRef(map->list, cached) : w.scene()._get_scene_object_by_key(key, state);
        if (!obj)
            continue;
        for (std::size_t i = 0; i < obj->control_points.size(); ++i) {
            const QPointF& g = obj->control_points[i];
            const double d = std::hypot(g.x() - screen_pos.x(), g.y() - screen_pos.y());
            // Only a greater distance is refused, so a grip at exactly 12 counts, and of two
            // equally near the later one wins.
            if (d > best_d)
                continue;
            best_d = d;
            const auto& idx = obj->control_point_indices;
            // The object's own index for the grip where it has one, else the grip's place in the
            // list: with indices 4 and 9 for three grips, the results are 4, 9 and 2.
            const int ci = idx && i < idx->size() ? (*idx)[i] : static_cast<int>(i);
            best = ControlHandle{obj, ci, g};
        }
    }
    return best;
}
