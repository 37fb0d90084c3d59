#pragma once
// Editing > Delete as one undoable command over scene-object keys: records, drawing
// elements (a dimension as a whole group), pattern items and survey points leave the
// model, point labels and drawing sub-parts are hidden, and every positional key of the
// canvas (selection, buckets, hidden keys, style overrides) is renumbered so that it
// keeps naming the same object. Survey points leave as the point delete does: the TIN
// upkeep that follows patches the surface, and undo brings the triangles and contours
// back with the points.
#include "app/point_commands.h"
#include "canvas/canvas_types.h"
#include "selection/scene_key_remap.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Workbench;

class DeleteSceneObjectsCommand : public _DeletePointsBase {
public:
    DeleteSceneObjectsCommand(Workbench* workbench, std::vector<SceneObjectKey> keys);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("DeleteSceneObjectsCommand"); }

    // How many of the given keys removed or hid something at the last execution; a
    // command that removed nothing changes nothing and is not recorded.
    int removed_count() const { return *removed_report; }
    // The same count, shared with the caller (the executor may drop an unrecorded
    // command): -1 until the command ran.
    std::shared_ptr<int> removed_report = std::make_shared<int>(-1);

    std::vector<SceneObjectKey> keys;

private:
    void capture_before(const std::vector<SceneObjectKey>& normalised);
    void restore_before();
    void notify(bool viewport);

    // One restorer per model list the keys name: puts back a copy of the list as it was
    // (the records copied, survey points and drawing elements kept as the same objects).
    std::optional<std::vector<std::function<void()>>> before_;
    SceneKeyedUndo keyed_;
    bool points_deleted_ = false;
};

// The keys in order with absent and repeated ones dropped.
std::vector<SceneObjectKey> normalise_scene_keys(const std::vector<SceneObjectKey>& keys);
