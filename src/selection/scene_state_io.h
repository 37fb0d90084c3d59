#pragma once
// The scene-object state between the canvas and the project file. Keys that name a
// drawing element ("draw", "dimension") hold its run-time serial, which no file can
// keep: Save writes the element's position among the written draw_elements instead and
// marks the entry, Open maps the position back to the element read there. Everything
// read from a file is checked: unknown kinds, bad items and positions that name no
// element are dropped.
#include "canvas/canvas_types.h"
#include "model/draw_element.h"
#include "project/scene_state_entries.h"

#include <QHash>
#include <QPointF>
#include <QSet>
#include <QString>

#include <utility>
#include <vector>

class SceneStyleOverrideMap;

struct SceneStateFileForm {
    std::vector<project::StyleOverrideEntry> overrides;
    std::vector<project::HiddenKeyEntry> hidden;
    std::vector<project::LabelOffsetEntry> offsets;
};

struct SceneStateRead {
    std::vector<std::pair<SceneObjectKey, DataMap>> overrides;
    std::vector<SceneObjectKey> hidden;
    QHash<QString, QPointF> offsets;
};

SceneStateFileForm scene_state_to_file(const SceneStyleOverrideMap& overrides, const QSet<SceneObjectKey>& hidden,
                                       const QHash<QString, QPointF>& offsets,
                                       const std::vector<DrawElementPtr>& written_elements);

SceneStateRead scene_state_from_file(const std::vector<project::StyleOverrideEntry>& overrides,
                                     const std::vector<project::HiddenKeyEntry>& hidden,
                                     const std::vector<project::LabelOffsetEntry>& offsets,
                                     const std::vector<DrawElementPtr>& read_elements);

// One key of the file: nothing when it is not a valid key, or names an element by
// anything but a marked position of an element present (a "dimension" key: of a
// dimension parent).
std::optional<SceneObjectKey> scene_key_from_file(const DataList& items, bool by_position,
                                                  const std::vector<DrawElementPtr>& read_elements);
