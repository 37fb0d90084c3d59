/*
 * Turns the selected keys into targets for the Properties dialog and applies the result as one
 * undoable command. Each key is classed as text or linear and routed either to a drawing element's
 * own data or to an override record under the key. The dialog only reports before and after
 * states; nothing in the project changes until the command restores one of them. Execute and undo
 * share that restore path, so both replace whole states instead of replaying single edits.
 */
#include "selection/properties_tool.h"

#include "app/dialog_service.h"
#include "app/workbench.h"
#include "canvas/canvas_tool_view_gui.h"
#include "project/project.h"
#include "selection/properties_dialog.h"
#include "selection/scene_object_key.h"

#include <QSet>

#include <algorithm>

namespace {

const Tr3 TITLE{"Свойства", "Properties", "屬性"};
const Tr3 SELECT_FIRST{"Выберите объекты командой «Выбор», затем откройте «Свойства».",
                       "Select objects with Select command, then open Properties.",
                       "請先使用「選擇」命令選取對象，再開啟屬性。"};
const QStringList TEXT_TYPES = {QStringLiteral("text"), QStringLiteral("stationing_text")};
const QStringList TEXT_DRAW_SUBKEYS = {QStringLiteral("text"), QStringLiteral("top_text"), QStringLiteral("east_text"),
                                       QStringLiteral("north_text"), QStringLiteral("bottom_text")};

// The checks run from key to element: ("draw", 7, "top_text") counts as text even when element 7
// is of a linear type. A key with no element and no text part falls through to linear.
QString target_object_type(const SceneObjectKey& key, const QString& element_type)
{
    if (key.kind == QLatin1String("point_label"))
        return QStringLiteral("text");
    if (!properties_draw_part(key).isEmpty() && TEXT_DRAW_SUBKEYS.contains(properties_draw_part(key)))
        return QStringLiteral("text");
    return TEXT_TYPES.contains(element_type) ? QStringLiteral("text") : QStringLiteral("linear");
}

// Linear search by uid; null means the key is no draw key, its first item is not an integer, or no
// element has that uid.
DrawElementPtr element_of(const Project& project, const SceneObjectKey& key)
{
    if (!is_properties_draw_key(key))
        return nullptr;
    const std::optional<qint64> id = key_int(key, 0);
    if (!id)
        return nullptr;
    for (const DrawElementPtr& e : project.draw_elements)
        if (e && static_cast<qint64>(e->uid) == *id)
            return e;
    return nullptr;
}

} // namespace

bool is_properties_draw_key(const SceneObjectKey& key)
{
    return key.kind == QLatin1String("draw") && !key.items.empty();
}

QString properties_draw_part(const SceneObjectKey& key)
{
    return is_properties_draw_key(key) ? key_text(key, 1).value_or(QString()) : QString();
}

// Keeps the map's entry order, so the result can be handed straight to assign().
std::vector<SceneStyleOverrideMap::Entry> deep_entries(const SceneStyleOverrideMap& map)
{
    std::vector<SceneStyleOverrideMap::Entry> entries;
    entries.reserve(map.size());
    for (const auto& [key, record] : map.entries())
        entries.emplace_back(key, DataValue(record).deep_copy().as_map());
    return entries;
}

SelectedTargets _selected_targets(const Project& project, const std::vector<SceneObjectKey>& keys)
{
    SelectedTargets out;
    QSet<quint64> draw_taken;
    QSet<SceneObjectKey> scene_taken;
    for (const SceneObjectKey& key : keys) {
        const DrawElementPtr element = element_of(project, key);
        const QString object_type = target_object_type(key, element ? element->element_type : QString());
        // With element 7 present, ("draw", 7) edits the element's data. ("draw", 7, "top_text")
        // has a second item and goes to the override branch, as does ("draw", 7) when no such
        // element exists.
        if (is_properties_draw_key(key) && key.items.size() == 1 && element && !draw_taken.contains(element->uid)) {
            draw_taken.insert(element->uid);
            out.targets.push_back({QStringLiteral("draw"), object_type, key, element});
        } else if (!scene_taken.contains(key)) {
            scene_taken.insert(key);
            out.targets.push_back({QStringLiteral("scene"), object_type, key, element});
        }
    }
    // Three keys of which two are the same point label give two targets and a skipped count of 1.
    out.skipped = std::max(0, static_cast<int>(keys.size()) - static_cast<int>(out.targets.size()));
    return out;
}

// ---- The command ----------------------------------------------------------------------------

ApplyPropertiesCommand::ApplyPropertiesCommand(Workbench* workbench, PropertiesChanges changes)
    : Command(PROPERTIES_COMMAND_NAME), workbench_(workbench), changes_(std::move(changes))
{
}

void ApplyPropertiesCommand::restore(bool after)
{
    // Copied on every restore: handing over the snapshot's own data would let later edits of the
    // element leak into the state that the next undo or redo brings back.
    for (const DrawSnapshot& s : changes_.snapshots)
        s.element->data = DataValue(after ? s.data_after : s.data_before).deep_copy().as_map();
    // The document's map, which the canvas shares.
    Workbench& w = *workbench_;
    // Assigned in place, because replacing the map object would leave the canvas reading the old
    // one.
    w.project().scene_object_style_overrides.assign(
        deep_entries(after ? changes_.overrides_after : changes_.overrides_before));
    // Set on undo as well, since undoing also alters the project.
    w.project().project_dirty = true;
    // Comes last so the canvas redraws from the restored data; without a view the project is still
    // updated.
    if (CanvasToolView* view = canvas_tool_view_of(w))
        view->refresh_after_restyle();
}

// ---- The tool -------------------------------------------------------------------------------

SelectedTargets PropertiesTool::targets() const
{
    if (!workbench())
        return {};
    return _selected_targets(workbench()->project(), selected_keys());
}

void PropertiesTool::open()
{
    Workbench* w = workbench();
    if (!w)
        return;
    const QStringList fonts = _load_project_fonts();
    SelectedTargets selected = targets();
    if (selected.targets.empty()) {
        w->show_information(tr(TITLE), tr(SELECT_FIRST));
        return;
    }
    EditSelectPropertiesDialog dialog(*w, view(), std::move(selected.targets), selected.skipped, fonts);
    // A missing dialog service counts as a cancel.
    if (!w->dialog_service() || w->dialog_service()->exec_dialog(&dialog) != QDialog::Accepted)
        return;
    PropertiesChanges changes = dialog.build_changes();
    // Accepting without a change must not leave an empty step in the undo history.
    if (changes.empty())
        return;
    w->execute_command(std::make_unique<ApplyPropertiesCommand>(w, std::move(changes)));
}
