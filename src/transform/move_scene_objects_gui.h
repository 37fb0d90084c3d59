#pragma once
// Editing > Move as one undoable command: the objects named by scene-object keys are
// displaced by one plan vector. The first execution records the value of everything it
// touched before and after (survey points and record vertices keep their identity, so
// records that share a survey point go on sharing it after undo and redo); later
// executions and undos only put one of the two records back. Moved TIN vertices keep
// the surface and its contours current inside the same command.
#include "app/command.h"
#include "canvas/canvas_types.h"
#include "model/draw_element.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "selection/scene_key_remap.h"
#include "selection/scene_style_overrides.h"
#include "transform/moved_tin_upkeep_gui.h"
#include "transform/plan_transform.h"

#include <QHash>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class Workbench;

// The before and after values of what a transform changed. Points and drawing elements
// are restored into the same objects; the other records by list and position.
struct TransformSnapshot {
    struct PointSlot {
        PointPtr point;
        QPointF before, after; // (east, north)
    };
    struct ElementSlot {
        DrawElementPtr element;
        DataMap before, after;
    };
    struct LabelSlot {
        QString name;
        std::optional<QPointF> before, after;
    };
    std::vector<PointSlot> points;
    std::vector<ElementSlot> elements;
    std::vector<LabelSlot> labels;
    // The canvas's style overrides around the first override the command wrote.
    std::optional<SceneStyleOverrideMap> overrides_before, overrides_after;
    // One restorer per other record touched: called with true for the after-state.
    std::vector<std::function<void(bool after)>> records;

    bool empty() const { return points.empty() && elements.empty() && labels.empty() && records.empty() && !overrides_before; }
};

class MoveSceneObjectsCommand : public Command {
public:
    MoveSceneObjectsCommand(Workbench* main_window, std::vector<SceneObjectKey> keys, QPointF delta);
    // Any plan transform (Rotate, Scale, Mirror), under the command's own name.
    MoveSceneObjectsCommand(Workbench* main_window, std::vector<SceneObjectKey> keys, PlanTransform transform,
                            const QString& name);
    ~MoveSceneObjectsCommand() override;
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("MoveSceneObjectsCommand"); }

    // The keys in first-seen order, repeats dropped.
    std::vector<SceneObjectKey> _normalized_keys() const;
    // Several keys of one movable thing share a marker and act once.
    static SceneObjectKey marker_for_key(const SceneObjectKey& key);
    // How many keys moved something at the first execution (-1 before it).
    int moved_count() const { return *moved_report; }
    // The same count, shared with the caller (an unrecorded command is dropped).
    std::shared_ptr<int> moved_report = std::make_shared<int>(-1);

    Workbench* main_window;
    std::vector<SceneObjectKey> keys;
    QPointF delta; // (d_east, d_north); (0, 0) for the other transforms
    // What the command does to positions, angles and sizes.
    PlanTransform transform;
    // Set by the canvas mode: the move empties the selection, and its undo puts this one
    // back (the selection as it was when the mode began).
    std::optional<std::vector<SceneObjectKey>> restores_selection;
    // Set by the canvas mode for transforms that keep the selection (Rotate, Scale): the
    // selection the command ran on, which redo (and undo, without restores_selection)
    // puts back, so that a TIN rebuild's key snapshot does not decide it.
    std::optional<std::vector<SceneObjectKey>> selection_after;

protected:
    // Where one plan position goes (the command's transform).
    virtual QPointF transform_position(QPointF en) const { return transform.position(en); }
    // The applier over the given keys, recording into snap; the count of keys that
    // changed something. No TIN upkeep and no notification (the copies use it on their
    // new records).
    int _apply_to(const std::vector<SceneObjectKey>& keys, TransformSnapshot& snap);
    void _notify_changed();

private:
    class Applier;
    void _apply_move();
    void _restore(bool after);
    void _keep_tin_current();

    std::optional<TransformSnapshot> state_;
    MovedTinUpkeep tin_;
};
