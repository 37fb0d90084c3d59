#include "selection/history_selection.h"

#include "app/main_window.h"
#include "canvas/drawing_widget.h"

#include <algorithm>
#include <variant>

struct HistorySelectionMemo {
    struct Entry {
        const Command* command = nullptr;
        std::vector<SceneObjectKey> found; // as the undo found it
        std::vector<SceneObjectKey> left;  // as the undo left it
    };
    std::vector<Entry> entries;
};

namespace {

std::optional<std::size_t> position(const SceneObjectKey& key, std::size_t item, std::size_t size)
{
    if (key.items.size() <= item || !std::holds_alternative<qint64>(key.items[item]))
        return std::nullopt;
    const qint64 v = std::get<qint64>(key.items[item]);
    if (v < 0 || static_cast<std::size_t>(v) >= size)
        return std::nullopt;
    return static_cast<std::size_t>(v);
}

bool waits_for_redo(const MainWindow& w, const Command* c)
{
    return std::any_of(w.project().redo_stack.begin(), w.project().redo_stack.end(), [c](const CommandPtr& r) { return r.get() == c; });
}

} // namespace

bool scene_key_names_a_record(const MainWindow& w, const SceneObjectKey& key)
{
    const QString& kind = key.kind;
    if (kind == QLatin1String("surface_contour"))
        return w.drawing_widget && position(key, 0, w.drawing_widget->project().completed_contours.size());
    if (kind == QLatin1String("struct_line"))
        return bool(position(key, 0, w.project().structural_lines.size()));
    if (kind == QLatin1String("contour")) {
        const std::optional<std::size_t> level = position(key, 0, w.project().elevation_contours.size());
        return level && position(key, 1, w.project().elevation_contours[*level].polylines.size());
    }
    if (kind == QLatin1String("draw") || kind == QLatin1String("dimension")) {
        if (key.items.empty() || !std::holds_alternative<qint64>(key.items[0]))
            return false;
        const qint64 uid = std::get<qint64>(key.items[0]);
        return std::any_of(w.project().draw_elements.begin(), w.project().draw_elements.end(),
                           [uid](const DrawElementPtr& e) { return e && qint64(e->uid) == uid; });
    }
    if (kind == QLatin1String("point") || kind == QLatin1String("point_label")) {
        if (key.items.empty() || !std::holds_alternative<QString>(key.items[0]))
            return false;
        const QString& name = std::get<QString>(key.items[0]);
        return std::any_of(w.project().points.begin(), w.project().points.end(), [&](const PointPtr& p) { return p && p->name == name; });
    }
    return true;
}

void selection_after_undo(MainWindow& w, const Command* undone)
{
    if (!w.drawing_widget)
        return;
    if (!w._history_selection)
        w._history_selection = std::make_shared<HistorySelectionMemo>();
    // Only entries waiting for their redo are kept; an older one of this command is stale.
    auto& entries = w._history_selection->entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const HistorySelectionMemo::Entry& e) {
                                     return e.command == undone || !waits_for_redo(w, e.command);
                                 }),
                  entries.end());
    std::vector<SceneObjectKey>& selection = w.drawing_widget->selected_scene_object_keys;
    std::vector<SceneObjectKey> left;
    for (const SceneObjectKey& k : selection)
        if (scene_key_names_a_record(w, k))
            left.push_back(k);
    if (left.size() == selection.size())
        return;
    entries.push_back({undone, selection, left});
    selection = std::move(left);
}

void selection_after_redo(MainWindow& w, const Command* redone)
{
    if (!w.drawing_widget || !w._history_selection)
        return;
    auto& entries = w._history_selection->entries;
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [redone](const HistorySelectionMemo::Entry& e) { return e.command == redone; });
    if (it == entries.end())
        return;
    std::vector<SceneObjectKey>& selection = w.drawing_widget->selected_scene_object_keys;
    if (selection == it->left)
        selection = it->found;
    entries.erase(it);
}
