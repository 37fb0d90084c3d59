/*
 * Stores and deletes area records in the project's lists as undoable commands, keeping
 * position-based scene keys in step with the lists. Both commands look their list up by name on
 * every run instead of holding a pointer, then change it, mark the project dirty and refresh the
 * canvas if there is one. Deletion also renumbers the keys of its kind and sets the removed
 * record's own keys aside, so undo depends on what execute stored. The two differ on an unknown
 * list: deletion only flags that it applied nothing, while creation throws.
 */
#include "areas/area_commands.h"

#include "app/workbench.h"
#include "project/project.h"
#include "project/project_document.h"
#include "selection/scene_key_remap.h"
#include "selection/scene_object_key.h"

#include <stdexcept>

ModelList<AreaSymbolRecord>* area_list_by_attr(Project& project, const QString& areas_attr)
{
    // The lists and AREA_LIST_KEYS run in parallel: the name at i belongs to the list at i, so
    // both must keep the same order.
    const auto lists = project.area_lists();
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (areas_attr == QLatin1String(project::AREA_LIST_KEYS[i]))
            return lists[i];
    return nullptr;
}

QString area_key_kind(const QString& areas_attr)
{
    static const QString suffix = QStringLiteral("_areas");
    if (!areas_attr.endsWith(suffix))
        return {};
    const QString kind = areas_attr.left(areas_attr.size() - suffix.size());
    // A name can carry the suffix and still be no area kind. The empty result makes
    // DeleteAreaCommand skip all key work while it still deletes the record.
    return scene_keys::is_area_kind(kind) ? kind : QString();
}

std::optional<qint64> area_key_position(const QString& kind, const std::vector<AreaSymbolRecord>& list,
                                        std::size_t record_index)
{
    if (record_index >= list.size())
        return std::nullopt;
    if (scene_keys::is_direct_area_kind(kind))
        return static_cast<qint64>(record_index);
    if (list[record_index].contour.size() < 3)
        return std::nullopt;
    // Contours of 4, 2 and 5 points give record 2 the position 1, because record 1 is not counted.
    qint64 before = 0;
    for (std::size_t i = 0; i < record_index; ++i)
        if (list[i].contour.size() >= 3)
            ++before;
    return before;
}

namespace {

bool names_position(const SceneObjectKey& key, const QString& kind, qint64 position)
{
    return key.kind == kind && key_int(key, 0) == position;
}

} // namespace

// kind_ is computed from the member areas_attr_, since the parameter has been moved from by then.
// This needs areas_attr_ to stay declared before kind_.
DeleteAreaCommand::DeleteAreaCommand(Workbench& workbench, QString areas_attr, qint64 area_index)
    : Command(AREA_DELETE_TITLE),
      workbench_(workbench),
      areas_attr_(std::move(areas_attr)),
      kind_(area_key_kind(areas_attr_)),
      area_index_(area_index)
{
}

void DeleteAreaCommand::execute()
{
    ModelList<AreaSymbolRecord>* list = area_list_by_attr(workbench_.project(), areas_attr_);
    if (!list || area_index_ < 0 || area_index_ >= static_cast<qint64>(list->size())) {
        applied_nothing = true;
        return;
    }
    const auto at = static_cast<std::size_t>(area_index_);
    // The position and the keys must be read while the record is still in the list: after the
    // erase the same index would mean its successor.
    key_position_ = kind_.isEmpty() ? std::nullopt : area_key_position(kind_, list->vec(), at);
    const SceneKeyedRefs refs = workbench_.scene_keyed_state();
    removed_keys_ = {};
    if (key_position_) {
        // The removed record's own keys are kept aside for undo; the rest of the kind
        // moves down by one.
        const qint64 pos = *key_position_;
        removed_keys_ = collect_scene_keys_where(
            refs, [&](const SceneObjectKey& k) { return names_position(k, kind_, pos); });
    }
    area_ = (*list)[at];
    list->erase(list->begin() + static_cast<std::ptrdiff_t>(at));
    if (key_position_)
        apply_scene_position_map(refs, kind_, 0, position_map_after_removal({*key_position_}));
    notify();
}

void DeleteAreaCommand::undo()
{
    if (!area_)
        return;
    ModelList<AreaSymbolRecord>* list = area_list_by_attr(workbench_.project(), areas_attr_);
    if (!list)
        return;
    // A list that has become shorter takes the record at its end: index 5 in a list of 3 inserts
    // at 3.
    const std::size_t at = std::min(static_cast<std::size_t>(std::max<qint64>(0, area_index_)), list->size());
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(at), *area_);
    if (key_position_) {
        // The current state moves back up, so overrides set since the deletion stay on
        // their records; then the removed record's own keys come back.
        const SceneKeyedRefs refs = workbench_.scene_keyed_state();
        const qint64 pos = *key_position_;
        // Opens a gap at pos before the saved keys return: with pos 2, keys 0 and 1 stay and 2
        // becomes 3. In the other order the restored keys would be shifted too.
        apply_scene_position_map(refs, kind_, 0,
                                 [pos](qint64 p) -> std::optional<qint64> { return p >= pos ? p + 1 : p; });
        add_scene_keys(refs, removed_keys_);
    }
    notify();
}

// Common ending of execute and undo, reached only after the list has changed. Each step has its
// own guard, so one that throws does not keep the next from running.
void DeleteAreaCommand::notify()
{
    workbench_.project().project_dirty = true;
    // A refresh is a secondary step: its failure leaves the change in place.
    if (WorkbenchCanvas* canvas = workbench_.canvas()) {
        try {
            canvas->invalidate_layer_caches(false);
        } catch (...) {
        }
        try {
            canvas->refresh_view();
        } catch (...) {
        }
    }
    if (on_changed) {
        try {
            on_changed();
        } catch (...) {
        }
    }
}

bool same_area_record(const AreaSymbolRecord& a, const AreaSymbolRecord& b)
{
    // Equal circle counts are required first, which keeps the index in the loop below inside both
    // vectors. Coordinates and radii must match exactly, without a tolerance.
    if (a.contour != b.contour || a.symbol_id != b.symbol_id || a.block_name != b.block_name ||
        a.circles.size() != b.circles.size())
        return false;
    for (std::size_t i = 0; i < a.circles.size(); ++i)
        if (a.circles[i].x != b.circles[i].x || a.circles[i].y != b.circles[i].y ||
            a.circles[i].radius != b.circles[i].radius)
            return false;
    return true;
}

AreaCreateCommand::AreaCreateCommand(Workbench& workbench, QString areas_attr, AreaSymbolRecord record, QString title)
    : Command(std::move(title)), workbench_(workbench), areas_attr_(std::move(areas_attr)), record_(std::move(record))
{
}

void AreaCreateCommand::execute()
{
    ModelList<AreaSymbolRecord>* list = area_list_by_attr(workbench_.project(), areas_attr_);
    if (!list)
        throw std::runtime_error("unknown area list " + areas_attr_.toStdString());
    // The size before the append is the new record's index. It is taken anew on each run, so undo
    // follows the latest execution.
    insert_index_ = list->size();
    list->push_back(record_);
    workbench_.project().project_dirty = true;
    refresh();
}

void AreaCreateCommand::refresh()
{
    WorkbenchCanvas* c = workbench_.canvas();
    if (!c)
        return;
    // The flag is read on each execute and undo, so whoever creates the command sets it before
    // handing it over.
    if (drop_layer_caches)
        c->invalidate_layer_caches(false);
    c->refresh_view();
}

void AreaCreateCommand::undo()
{
    ModelList<AreaSymbolRecord>* list = area_list_by_attr(workbench_.project(), areas_attr_);
    // Only the record this command appended goes: anything else at its place is another
    // area, which must not be lost.
    if (!list || !insert_index_ || *insert_index_ >= list->size() || !same_area_record((*list)[*insert_index_], record_))
        throw std::runtime_error("площадной знак уже не на своём месте");
    list->erase(list->begin() + static_cast<std::ptrdiff_t>(*insert_index_));
    workbench_.project().project_dirty = true;
    refresh();
}

bool delete_area_by_index_with_undo(Workbench& workbench, qint64 index, const QString& areas_attr,
                                    std::function<void()> on_changed)
{
    const ModelList<AreaSymbolRecord>* list = area_list_by_attr(workbench.project(), areas_attr);
    if (!list || index < 0 || index >= static_cast<qint64>(list->size()))
        return false;
    // Whatever is thrown while the command is built or executed becomes false, so callers have one
    // result to test.
    try {
        auto command = std::make_unique<DeleteAreaCommand>(workbench, areas_attr, index);
        command->on_changed = std::move(on_changed);
        return workbench.execute_command(std::move(command));
    } catch (...) {
        return false;
    }
}
