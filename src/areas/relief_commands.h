#pragma once
// Storing and deleting relief symbols (cliff, rock, slope, fortified slope), each one
// undo step. Records are named by their place in the kind's list, so a deletion moves
// the selection, draw-order buckets, hidden keys and style overrides of the kind's later
// records down by one, as the area deletion does.
#include "app/command.h"
#include "selection/scene_key_remap.h"
#include "model/model_list.h"
#include "model/surface_records.h"
#include "model/symbol_records.h"
#include "selection/scene_style_overrides.h"

#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class Project;
class Workbench;

enum class ReliefKind { cliff, rock, slope, slope_fortified };

struct ReliefKindRow {
    ReliefKind kind;
    const char* list_attr;   // "cliff_symbols"
    const char* key_prefix;  // "cliff_symbol"
    const char* create_name; // the create command's name
    const char* delete_name;
    const char* create_class;
    const char* delete_class;
};

const ReliefKindRow& relief_kind_row(ReliefKind kind);
// By list name or key prefix; null for a name that is neither.
const ReliefKindRow* relief_kind_row(const QString& attr_or_prefix);
ModelList<ReliefSymbolRecord>& relief_list(Project& project, ReliefKind kind);

// Appends the record; a cliff also appends its companion structural line (the same edge
// points). Undo takes away only this command's own record and companion; when its record
// is no longer at its place it throws (the executor shows "Ошибка отмены: …").
class ReliefCreateCommand : public Command {
public:
    ReliefCreateCommand(Workbench& workbench, ReliefKind kind, ReliefSymbolRecord record);
    void execute() override;
    void undo() override;
    QString className() const override;

    const ReliefSymbolRecord& record() const { return record_; }

private:
    Workbench& workbench_;
    ReliefKind kind_;
    ReliefSymbolRecord record_;
    std::optional<std::size_t> insert_index_;
    std::optional<std::size_t> companion_index_;
};

// Removes the record at the index; a cliff also removes the companion entry its own
// create command made (the one holding the same edge points), never another cliff's.
class ReliefDeleteCommand : public Command {
public:
    ReliefDeleteCommand(Workbench& workbench, ReliefKind kind, qint64 index);
    void execute() override;
    void undo() override;
    QString className() const override;

    const std::optional<ReliefSymbolRecord>& removed() const { return removed_; }

private:

    Workbench& workbench_;
    ReliefKind kind_;
    qint64 index_;
    std::optional<ReliefSymbolRecord> removed_;
    std::optional<std::pair<std::size_t, StructuralLineEntry>> companion_;
    SceneKeyedSnapshot removed_keys_; // the removed record's own keys, for undo
};

// True when the entry is a cliff companion holding exactly these edge point objects.
bool is_cliff_companion_of(const StructuralLineEntry& entry, const ReliefSymbolRecord& record);
