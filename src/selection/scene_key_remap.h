#pragma once
// Keys that name records by position (contours by level and polyline, boundaries,
// structural lines, symbol records and their pattern items) do not follow insertions and
// removals by themselves. A command that inserts or removes such records captures the
// keyed state first, applies one position map to the selection, the draw-order buckets,
// the hidden keys and the style overrides at once on execute and redo, and restores the
// capture on undo.
#include "canvas/canvas_types.h"
#include "selection/scene_style_overrides.h"

#include <QHash>
#include <QPointF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The canvas's keyed state; a null member is a state the host does not keep.
struct SceneKeyedRefs {
    std::vector<SceneObjectKey>* selection = nullptr;
    std::vector<std::pair<SceneObjectKey, QString>>* buckets = nullptr;
    QSet<SceneObjectKey>* hidden = nullptr;
    SceneStyleOverrideMap* overrides = nullptr;
    QHash<QString, QPointF>* offsets = nullptr;
    // Bumped when the hidden keys change (the caches compare it).
    std::function<void()> hidden_changed;
    bool empty() const { return !selection && !buckets && !hidden && !overrides && !offsets; }
};

struct SceneKeyedSnapshot {
    std::vector<SceneObjectKey> selection;
    std::vector<std::pair<SceneObjectKey, QString>> buckets;
    QSet<SceneObjectKey> hidden;
    std::vector<SceneStyleOverrideMap::Entry> overrides;
    QHash<QString, QPointF> offsets;
};

SceneKeyedSnapshot capture_scene_keyed_state(const SceneKeyedRefs& refs);
void restore_scene_keyed_state(const SceneKeyedRefs& refs, const SceneKeyedSnapshot& snapshot);

// Old position to new position, or nothing when the record is gone.
using PositionMap = std::function<std::optional<qint64>(qint64)>;

// Applies the map to the keys of one kind: the item at item_index (0 = the first item
// after the kind) holds the position; when prefix is given, only keys whose items before
// item_index equal it are touched (the polylines of one contour level). A key whose
// record is gone is dropped; a key that names no whole number there is left alone.
void apply_scene_position_map(const SceneKeyedRefs& refs, const QString& kind, std::size_t item_index,
                              const PositionMap& map, const std::vector<SceneObjectKey::Item>& prefix = {});

// The map of a list from which the positions in removed (any order) were taken out.
PositionMap position_map_after_removal(std::vector<qint64> removed);
// Every key of that kind dropped (a list replaced as a whole, such as regenerated contours).
void drop_scene_keys_of_kind(const SceneKeyedRefs& refs, const QString& kind);

// The capture of one command: taken on its first execute, put back by its undo.
class SceneKeyedUndo {
public:
    void capture_once(const SceneKeyedRefs& refs)
    {
        if (!snapshot_ && !refs.empty())
            snapshot_ = capture_scene_keyed_state(refs);
    }
    void restore(const SceneKeyedRefs& refs) const
    {
        if (snapshot_)
            restore_scene_keyed_state(refs, *snapshot_);
    }
    // For a command that captures in its own execute: each execute (and so each redo)
    // captures afresh, so that its undo keeps what was set between an undo and the redo.
    void forget() { snapshot_.reset(); }

private:
    std::optional<SceneKeyedSnapshot> snapshot_;
};

// The selection, bucket, hidden and override entries whose key `mine` accepts (offsets
// are not taken): the keys of one record a command removes, kept for its undo.
SceneKeyedSnapshot collect_scene_keys_where(const SceneKeyedRefs& refs,
                                            const std::function<bool(const SceneObjectKey&)>& mine);
// Puts such a collection back beside the current keys (an override set since then on the
// same key gives way to the collected one).
void add_scene_keys(const SceneKeyedRefs& refs, const SceneKeyedSnapshot& keys);

// Drops the entries whose key `gone` accepts from the selection, the buckets and the
// overrides, and with hidden_too from the hidden keys.
void drop_scene_keys_where(const SceneKeyedRefs& refs, const std::function<bool(const SceneObjectKey&)>& gone,
                           bool hidden_too);

// Keys of survey points that are gone ("point" and "point_label" keys, label offsets):
// dropped everywhere.
void drop_point_scene_keys(const SceneKeyedRefs& refs, const QSet<QString>& names);
// The names among `names` that such keys or offsets hold: the only ones whose keys a
// drop can take.
QSet<QString> point_names_with_keys(const SceneKeyedRefs& refs, const QSet<QString>& names);
