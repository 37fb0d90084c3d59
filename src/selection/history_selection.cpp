/*
 * Keeps the canvas selection in step with undo and redo. After an undo, keys that no longer name a
 * record are dropped, and the selection before and after that filtering is stored under the
 * command. The redo of that command looks the entry up and puts the earlier selection back. The
 * undo function must run once the model has changed, because it tests the keys against the current
 * project.
 */
#include "selection/history_selection.h"

#include "app/workbench.h"
#include "selection/scene_key_remap.h"

#include <algorithm>
#include <variant>

struct HistorySelectionMemo {
    struct Entry {
        // The pointer serves only as an identity for comparison and is not dereferenced here.
        const Command* command = nullptr;
        std::vector<SceneObjectKey> found; // as the undo found it
        std::vector<SceneObjectKey> left;  // as the undo left it
    };
    std::vector<Entry> entries;
};

namespace {

// Reads one item of a key as a list position. A missing item, one that is not an integer, a
// negative value or one past the end gives nothing.
std::optional<std::size_t> position(const SceneObjectKey& key, std::size_t item, std::size_t size)
{
    if (key.items.size() <= item || !std::holds_alternative<qint64>(key.items[item]))
        return std::nullopt;
    const qint64 v = std::get<qint64>(key.items[item]);
    if (v < 0 || static_cast<std::size_t>(v) >= size)
        return std::nullopt;
    return static_cast<std::size_t>(v);
}

bool waits_for_redo(const Project& p, const Command* c)
{
    return std::any_of(p.redo_stack.begin(), p.redo_stack.end(), [c](const CommandPtr& r) { return r.get() == c; });
}

} // namespace

bool scene_key_names_a_record(const Project& p, const SceneObjectKey& key, bool has_canvas)
{
    const QString& kind = key.kind;
    if (kind == QLatin1String("surface_contour"))
        return has_canvas && position(key, 0, p.completed_contours.size());
    if (kind == QLatin1String("struct_line"))
        return bool(position(key, 0, p.structural_lines.size()));
    if (kind == QLatin1String("contour")) {
        // The level is checked first, because the second position only has a meaning within that
        // level's polylines.
        const std::optional<std::size_t> level = position(key, 0, p.elevation_contours.size());
        return level && position(key, 1, p.elevation_contours[*level].polylines.size());
    }
    if (kind == QLatin1String("draw") || kind == QLatin1String("dimension")) {
        if (key.items.empty() || !std::holds_alternative<qint64>(key.items[0]))
            return false;
        const qint64 uid = std::get<qint64>(key.items[0]);
        return std::any_of(p.draw_elements.begin(), p.draw_elements.end(),
                           [uid](const DrawElementPtr& e) { return e && qint64(e->uid) == uid; });
    }
    if (kind == QLatin1String("point") || kind == QLatin1String("point_label")) {
        if (key.items.empty() || !std::holds_alternative<QString>(key.items[0]))
            return false;
        const QString& name = std::get<QString>(key.items[0]);
        return std::any_of(p.points.begin(), p.points.end(), [&](const PointPtr& p) { return p && p->name == name; });
    }
    return true;
}

void selection_after_undo(Workbench& w, std::shared_ptr<HistorySelectionMemo>& memo, const Command* undone)
{
    // The canvas's selection, as the keyed state hands it over; nothing without a canvas.
    std::vector<SceneObjectKey>* selected = w.drawing_widget() ? w.scene_keyed_state().selection : nullptr;
    if (!selected)
        return;
    if (!memo)
        memo = std::make_shared<HistorySelectionMemo>();
    const Project& p = w.project();
    // Only entries waiting for their redo are kept; an older one of this command is stale.
    auto& entries = memo->entries;
    // An entry whose command has left the redo stack can no longer be redone, so it goes here;
    // this also keeps the memo from growing.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const HistorySelectionMemo::Entry& e) {
                                     return e.command == undone || !waits_for_redo(p, e.command);
                                 }),
                  entries.end());
    std::vector<SceneObjectKey>& selection = *selected;
    std::vector<SceneObjectKey> left;
    for (const SceneObjectKey& k : selection)
        if (scene_key_names_a_record(p, k, true))
            left.push_back(k);
    // The filter only removes keys, so equal sizes mean nothing was dropped. No entry is stored
    // then, and the redo will leave the selection alone.
    if (left.size() == selection.size())
        return;
    entries.push_back({undone, selection, left});
    selection = std::move(left);
}

void selection_after_redo(Workbench& w, std::shared_ptr<HistorySelectionMemo>& memo, const Command* redone)
{
    std::vector<SceneObjectKey>* selected = w.drawing_widget() && memo ? w.scene_keyed_state().selection : nullptr;
    if (!selected)
        return;
    auto& entries = memo->entries;
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [redone](const HistorySelectionMemo::Entry& e) { return e.command == redone; });
    if (it == entries.end())
        return;
    std::vector<SceneObjectKey>& selection = *selected;
    // A selection changed since the undo is kept as it is. The entry is used up either way.
    if (selection == it->left)
        selection = it->found;
    entries.erase(it);
}
