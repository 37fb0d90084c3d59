#pragma once
// Storing and deleting area symbols, each one undo step. Keys of most area kinds name a
// record by its place among the kind's drawable records (those of at least 3 contour
// points, the area-symbol cache's entries); talus, gravel and boulder keys use the record
// index itself. A deletion renumbers the selection, draw-order buckets, hidden keys and
// style overrides of its kind by that rule.
#include "app/command.h"
#include "selection/scene_key_remap.h"
#include "canvas/canvas_types.h"
#include "model/model_list.h"
#include "model/symbol_records.h"
#include "selection/scene_style_overrides.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class Project;
class Workbench;

// The list of an area list name ("forest_areas"), or null for a name that is none.
ModelList<AreaSymbolRecord>* area_list_by_attr(Project& project, const QString& areas_attr);
// "forest_areas" -> "forest"; empty for a name that is no area list.
QString area_key_kind(const QString& areas_attr);
// The key position of the record at record_index: the record index for talus, gravel and
// boulder, else its place among the records of at least 3 contour points (nothing when
// the record has fewer points, or is outside the list).
std::optional<qint64> area_key_position(const QString& kind, const std::vector<AreaSymbolRecord>& list,
                                        std::size_t record_index);

inline const QString AREA_DELETE_TITLE = QStringLiteral("Удалить площадной знак");

class DeleteAreaCommand : public Command {
public:
    DeleteAreaCommand(Workbench& workbench, QString areas_attr, qint64 area_index);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("DeleteAreaCommand"); }

    // The removed record once executed.
    const std::optional<AreaSymbolRecord>& area() const { return area_; }
    // Runs after every execution and undo that changed the list, after the refresh.
    std::function<void()> on_changed;

private:
    void notify();

    Workbench& workbench_;
    QString areas_attr_;
    QString kind_;
    qint64 area_index_;
    std::optional<AreaSymbolRecord> area_;
    std::optional<qint64> key_position_;
    SceneKeyedSnapshot removed_keys_; // the removed record's own keys, for undo
};

// Appends one record; undo takes away exactly that record, or throws when it is no longer
// at its place (the executor shows "Ошибка отмены: …" and keeps the list).
class AreaCreateCommand : public Command {
public:
    AreaCreateCommand(Workbench& workbench, QString areas_attr, AreaSymbolRecord record, QString title);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("AreaCreateCommand"); }

    const AreaSymbolRecord& record() const { return record_; }
    // Reed tufts live in every layer cache: its areas drop them all on execute and undo.
    bool drop_layer_caches = false;

private:
    void refresh();

    Workbench& workbench_;
    QString areas_attr_;
    AreaSymbolRecord record_;
    std::optional<std::size_t> insert_index_;
};

// The same record: the same survey point objects in the same order, the same block.
bool same_area_record(const AreaSymbolRecord& a, const AreaSymbolRecord& b);

// Deletes the record at index through the executor: false for an index outside the list
// or when the executor did not record the deletion.
bool delete_area_by_index_with_undo(Workbench& workbench, qint64 index, const QString& areas_attr,
                                    std::function<void()> on_changed = {});
