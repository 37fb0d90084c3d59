#pragma once
// Select › Properties as a canvas tool: the style of everything selected (colour; width,
// line style and dash lengths of linear objects; font, size and flags of texts) in one
// dialog (selection/properties_dialog.h), applied as one undoable command. A whole drawing
// element is styled in its own data, every other selected primitive through its entry in
// the project's style overrides. Only the fields the user changed are written. The tool
// works on the selection the view hands over and ends with its modal dialog, so it is no
// canvas mode: no press, no stage of its own.
#include "app/command.h"
#include "input/canvas_tool.h"
#include "model/data_value.h"
#include "model/draw_element.h"
#include "selection/scene_style_overrides.h"

#include <QString>

#include <vector>

// One editable thing of the selection.
struct PropertiesTarget {
    QString target_type; // "draw" (the element's data) or "scene" (the key's override)
    QString object_type; // "linear" or "text"
    SceneObjectKey key;
    DrawElementPtr element; // the element a "draw" key names, when it is live
};

struct SelectedTargets {
    std::vector<PropertiesTarget> targets;
    int skipped = 0; // repeated keys
};
// The targets of the selected keys: a whole live drawing element once, by its data; every
// other key once, by its override.
SelectedTargets _selected_targets(const Project& project, const std::vector<SceneObjectKey>& keys);

// A key of a drawing element ("draw", uid[, part]), and the part it names (empty for the
// whole element and for other keys).
bool is_properties_draw_key(const SceneObjectKey& key);
QString properties_draw_part(const SceneObjectKey& key);
// The map's entries with each record deep-copied, so that no later edit reaches a copy.
std::vector<SceneStyleOverrideMap::Entry> deep_entries(const SceneStyleOverrideMap& map);

struct DrawSnapshot {
    DrawElementPtr element;
    DataMap data_before, data_after;
};

struct PropertiesChanges {
    std::vector<DrawSnapshot> snapshots;
    SceneStyleOverrideMap overrides_before, overrides_after;
    bool empty() const { return snapshots.empty() && overrides_before == overrides_after; }
};

class ApplyPropertiesCommand : public Command {
public:
    ApplyPropertiesCommand(Workbench* workbench, PropertiesChanges changes);
    void execute() override { restore(true); }
    void undo() override { restore(false); }
    QString className() const override { return QStringLiteral("_ApplyPropertiesCommand"); }

private:
    void restore(bool after);
    Workbench* workbench_;
    PropertiesChanges changes_;
};

inline const QString PROPERTIES_COMMAND_NAME = QStringLiteral("Свойства выбранных объектов");

class PropertiesTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    // The targets of the canvas's selection.
    SelectedTargets targets() const;
    // The Select-mode context menu's "Свойства": the dialog over the selection, then one
    // command when "Применить" changed anything; with nothing selected, a box that tells
    // how to select.
    void open();
};
