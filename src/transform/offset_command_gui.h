#pragma once
// Editing > Offset: the world geometry of a picked linear object, the undoable command
// that adds parallel copies of objects at one signed distance (the sources stay), the
// orange preview of a copy.
#include "app/command.h"
#include "canvas/canvas_types.h"
#include "geometry/boundary_spec.h"
#include "model/data_value.h"
#include "model/scene_state.h"
#include "selection/scene_object.h"
#include "selection/scene_style_overrides.h"

#include <functional>
#include <optional>
#include <vector>

class CanvasToolView;
class Workbench;

// The world geometry of a key: its scene object in the view (stored geometry first, else
// the on-screen form), else the record the key names; nothing for texts, points, labels,
// dimensions and keys that do not resolve. Without a workbench only the scene object counts.
std::optional<BoundarySpec> geometry_spec_from_key(CanvasToolView& canvas, Workbench* wb, const SceneObjectKey& key,
                                                   const SceneState& state);
bool is_offsettable_key(CanvasToolView& canvas, Workbench* wb, const SceneObjectKey& key, const SceneState& state);

// Writes a geometry into element data; false when the type cannot take it.
bool _apply_offset_spec_to_draw_data(DataMap& data, const QString& element_type, const BoundarySpec& spec);
// The outline style of a symbol key as the canvas shows it, its override laid over it.
DataMap _effective_symbol_contour_style(CanvasToolView& canvas, Workbench* wb, const SceneObjectKey& key);
// A symbol outline style written into drawing-line data (line type, width, dash lengths).
void _apply_linear_style_map_to_draw_data(DataMap& data, const DataMap& style, const QString& survey_scale);

class OffsetSceneObjectsCommand : public Command {
public:
    OffsetSceneObjectsCommand(Workbench* main_window, std::vector<SceneObjectKey> keys, double signed_distance);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("OffsetSceneObjectsCommand"); }

    // The keys that are not empty, each once, in first-seen order.
    std::vector<SceneObjectKey> _normalized_keys() const;
    // How many copies the first execution made.
    int copies_made() const { return copies_; }

    Workbench* main_window;
    std::vector<SceneObjectKey> keys;
    double signed_distance;

    // What one execution changed: every list it appended to and the style overrides,
    // before and after, put back by one call (true for the after-state).
    struct Restorer {
        const void* list = nullptr;
        std::function<void(bool after)> put;
        std::function<void()> take_after;
    };

private:
    friend struct OffsetCommit;
    void _first_execute();
    void _restore(bool after);
    void _notify_changed();

    std::vector<Restorer> restorers_;
    std::optional<SceneStyleOverrideMap> overrides_before_, overrides_after_;
    bool executed_ = false;
    int copies_ = 0;
};

// The offset geometries of the preview by key and distance, each with the source
// geometry it was built from: moving the cursor back and forth, or repainting, offsets
// a long contour once per distance.
struct OffsetPreviewCache {
    struct Entry {
        SceneObjectKey key;
        double distance = 0.0;
        double tolerance = 0.0; // of the open-curve simplification, from the view's scale
        BoundarySpec source;
        std::optional<std::vector<QPointF>> world; // nothing: the copy cannot be built
        bool closed = false;
    };
    // Most recent first; a few distances per key are kept.
    std::vector<Entry> entries;
    static constexpr std::size_t capacity = 16;
};

// The preview of a scene object's copy at d: the offset geometry as a screen polyline in
// the transform preview pen, without fill; nothing when the copy cannot be built.
std::optional<SceneObject> build_offset_preview_object(CanvasToolView& canvas, Workbench* wb, const SceneObject& object,
                                                       double d, const SceneState& state,
                                                       OffsetPreviewCache* cache = nullptr);
