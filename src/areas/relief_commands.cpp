/*
 * Creates and deletes relief symbols as undoable commands over the project's per-kind record
 * lists. The kind picks a row of names from a fixed table and the list to edit. A cliff has a
 * second entry among the structural lines, which both commands keep in step with the record by
 * matching the edge points. Creating appends to the end, while deleting can hit the middle of a
 * list, so it also renumbers scene keys, which hold list positions. Each undo relies on the
 * indexes and copies its own execute saved, and a finished change marks the project dirty and
 * redraws.
 */
#include "areas/relief_commands.h"

#include "app/workbench.h"
#include "project/project.h"
#include "selection/scene_key_remap.h"
#include "selection/scene_object_key.h"

#include <array>
#include <stdexcept>

namespace {

// Row order must follow the ReliefKind enumerators, because the lookup by kind uses the enum value
// as the array index and never checks the row's own kind field.
const std::array<ReliefKindRow, 4>& rows()
{
    static const std::array<ReliefKindRow, 4> table = {{
        {ReliefKind::cliff, "cliff_symbols", "cliff_symbol", "Создать обрыв", "Удалить обрыв", "CliffCreateCommand",
         "CliffDeleteCommand"},
        {ReliefKind::rock, "rock_symbols", "rock_symbol", "Создать скалу", "Удалить скалу", "RockCreateCommand",
         "RockDeleteCommand"},
        {ReliefKind::slope, "slope_symbols", "slope_symbol", "Создать откос", "Удалить откос", "SlopeCreateCommand",
         "SlopeDeleteCommand"},
        {ReliefKind::slope_fortified, "slope_fortified_symbols", "slope_fort_symbol", "Создать откос укреплённый",
         "Удалить откос укреплённый", "SlopeFortifiedCreateCommand", "SlopeFortifiedDeleteCommand"},
    }};
    return table;
}

// Both edges must hold the same points in the same order, but strokes and circles are compared by
// count alone. Two records over the same edges with 12 strokes each therefore match even if the
// strokes differ.
bool same_relief_record(const ReliefSymbolRecord& a, const ReliefSymbolRecord& b)
{
    return a.upper == b.upper && a.lower == b.lower && a.strokes.size() == b.strokes.size() &&
           a.circles.size() == b.circles.size();
}

// The dirty flag is set before the redraw, and a redraw that throws is swallowed, so a painting
// failure can't make a command fail after the model has already changed.
void refresh(Workbench& wb)
{
    wb.project().project_dirty = true;
    if (WorkbenchCanvas* c = wb.canvas()) {
        try {
            c->refresh_view();
        } catch (...) {
        }
    }
}

} // namespace

const ReliefKindRow& relief_kind_row(ReliefKind kind) { return rows()[static_cast<std::size_t>(kind)]; }

const ReliefKindRow* relief_kind_row(const QString& name)
{
    for (const ReliefKindRow& r : rows())
        if (name == QLatin1String(r.list_attr) || name == QLatin1String(r.key_prefix))
            return &r;
    return nullptr;
}

ModelList<ReliefSymbolRecord>& relief_list(Project& project, ReliefKind kind)
{
    // The lists are taken by enum value as well, so Project::relief_lists() has to return them in
    // ReliefKind order.
    return *project.relief_lists()[static_cast<std::size_t>(kind)];
}

bool is_cliff_companion_of(const StructuralLineEntry& entry, const ReliefSymbolRecord& record)
{
    const auto* c = std::get_if<CliffStructuralLine>(&entry);
    return c && c->upper == record.upper && c->lower == record.lower;
}

ReliefCreateCommand::ReliefCreateCommand(Workbench& workbench, ReliefKind kind, ReliefSymbolRecord record)
    : Command(QString::fromUtf8(relief_kind_row(kind).create_name)),
      workbench_(workbench),
      kind_(kind),
      record_(std::move(record))
{
}

QString ReliefCreateCommand::className() const { return QString::fromLatin1(relief_kind_row(kind_).create_class); }

void ReliefCreateCommand::execute()
{
    ModelList<ReliefSymbolRecord>& list = relief_list(workbench_.project(), kind_);
    // The index is taken before the append and so equals the new record's position: with 3 records
    // in the list it is 3. Running the command again after an undo records a fresh position.
    insert_index_ = list.size();
    list.push_back(record_);
    companion_index_.reset();
    if (kind_ == ReliefKind::cliff) {
        ModelList<StructuralLineEntry>& lines = workbench_.project().structural_lines;
        companion_index_ = lines.size();
        lines.push_back(CliffStructuralLine{QStringLiteral("cliff"), record_.upper, record_.lower});
    }
    refresh(workbench_);
}

void ReliefCreateCommand::undo()
{
    ModelList<ReliefSymbolRecord>& list = relief_list(workbench_.project(), kind_);
    // Only the record this command appended goes: another record at its place must not
    // be lost.
    if (!insert_index_ || *insert_index_ >= list.size() || !same_relief_record(list[*insert_index_], record_))
        throw std::runtime_error("знак рельефа уже не на своём месте");
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*insert_index_));
    // The throw above comes before any change, so a refused undo leaves both lists as they were. A
    // companion that is no longer at its saved index is left in place without an error.
    if (companion_index_) {
        ModelList<StructuralLineEntry>& lines = workbench_.project().structural_lines;
        if (*companion_index_ < lines.size() && is_cliff_companion_of(lines[*companion_index_], record_))
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*companion_index_));
        companion_index_.reset();
    }
    refresh(workbench_);
}

ReliefDeleteCommand::ReliefDeleteCommand(Workbench& workbench, ReliefKind kind, qint64 index)
    : Command(QString::fromUtf8(relief_kind_row(kind).delete_name)), workbench_(workbench), kind_(kind), index_(index)
{
}

QString ReliefDeleteCommand::className() const { return QString::fromLatin1(relief_kind_row(kind_).delete_class); }

void ReliefDeleteCommand::execute()
{
    ModelList<ReliefSymbolRecord>& list = relief_list(workbench_.project(), kind_);
    // A stale or negative index changes nothing and is flagged through applied_nothing. On a first
    // run removed_ then stays empty, which turns undo into a no-op.
    if (index_ < 0 || index_ >= static_cast<qint64>(list.size())) {
        applied_nothing = true;
        return;
    }
    const QString prefix = QString::fromLatin1(relief_kind_row(kind_).key_prefix);
    const SceneKeyedRefs refs = workbench_.scene_keyed_state();
    const auto mine = [&](const SceneObjectKey& k) { return k.kind == prefix && key_int(k, 0) == index_; };
    // The record's own keys are gathered before the erase and the renumbering. Afterwards the same
    // position number belongs to the next record, and its keys would be collected instead.
    removed_keys_ = collect_scene_keys_where(refs, mine);
    const auto at = static_cast<std::size_t>(index_);
    removed_ = list[at];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
    // Deleting index 2 of 5 records turns the keys of records 3 and 4 into 2 and 3, so their
    // selection and styles follow them.
    apply_scene_position_map(refs, prefix, 0, position_map_after_removal({index_}));
    companion_.reset();
    if (kind_ == ReliefKind::cliff) {
        ModelList<StructuralLineEntry>& lines = workbench_.project().structural_lines;
        // Only the first matching companion goes, even if two cliffs share the same edges. The
        // loop must stop after the erase, since the list has shifted under the index. The entry is
        // copied with its position first, so undo can put it back.
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (is_cliff_companion_of(lines[i], *removed_)) {
                companion_.emplace(i, lines[i]);
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                // Structural lines are keyed by position too.
                apply_scene_position_map(refs, QStringLiteral("struct_line"), 0,
                                         position_map_after_removal({static_cast<qint64>(i)}));
                break;
            }
    }
    refresh(workbench_);
}

void ReliefDeleteCommand::undo()
{
    if (!removed_)
        return;
    ModelList<ReliefSymbolRecord>& list = relief_list(workbench_.project(), kind_);
    // The position is clamped, so a list that has become shorter gets the record at its end.
    const std::size_t at = std::min(static_cast<std::size_t>(std::max<qint64>(0, index_)), list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), *removed_);
    // The current keys move back up, so overrides set since the deletion stay on their
    // records; then the removed record's own keys come back.
    const SceneKeyedRefs refs = workbench_.scene_keyed_state();
    const QString prefix = QString::fromLatin1(relief_kind_row(kind_).key_prefix);
    const qint64 pos = index_;
    // This reverses the renumbering of execute: with index 2, keys at 2 and 3 move to 3 and 4,
    // while 0 and 1 stay. It has to run before the saved keys are added, or those would be pushed
    // to 3 along with the others.
    apply_scene_position_map(refs, prefix, 0, [pos](qint64 p) -> std::optional<qint64> { return p >= pos ? p + 1 : p; });
    add_scene_keys(refs, removed_keys_);
    if (companion_) {
        ModelList<StructuralLineEntry>& lines = workbench_.project().structural_lines;
        // The companion goes back the same way, and the structural line keys are shifted from the
        // clamped position at which it was really inserted.
        const std::size_t i = std::min(companion_->first, lines.size());
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), companion_->second);
        const auto back = static_cast<qint64>(i);
        apply_scene_position_map(refs, QStringLiteral("struct_line"), 0,
                                 [back](qint64 p) -> std::optional<qint64> { return p >= back ? p + 1 : p; });
        companion_.reset();
    }
    refresh(workbench_);
}
