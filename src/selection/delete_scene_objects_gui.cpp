/*
 * Deletes whatever a list of scene keys names, as one undoable command. The command first saves
 * copies of the lists the key kinds can touch, then builds a Deletion, which widens the keys to
 * whole dimension groups, drops their entries from the keyed state, edits the project lists step
 * by step and renumbers the position-based keys that remain. Points are only gathered on the way;
 * the point-delete base class removes them last. Undo therefore runs backwards: the base class
 * first, then the saved lists and the keyed state.
 */
#include "selection/delete_scene_objects_gui.h"

#include "app/workbench.h"
#include "areas/area_fill_scene.h"
#include "areas/project_area_fills.h"
#include "canvas/mode_canvas.h"
#include "cogo/dimension_records.h"
#include "edit/edit_model_gui.h"
#include "project/project.h"
#include "project/project_operations.h"
#include "selection/canvas_scene.h"
#include "input/canvas_tool.h"
#include "input/tool_registry.h"
#include "selection/scene_object_key.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

namespace {

using Key = SceneObjectKey;
using scene_keys::is_area_kind;
using scene_keys::is_relief_kind;

const QString K_POINT = QStringLiteral("point");
const QString K_LABEL = QStringLiteral("point_label");
const QString K_CONTOUR = QStringLiteral("contour");
const QString K_STRUCT = QStringLiteral("struct_line");
const QString K_DRAW = QStringLiteral("draw");
const QString K_DIMENSION = QStringLiteral("dimension");

// Looks the kind up with "_areas" appended, so "talus" is searched as "talus_areas". The match
// relies on area_lists() and AREA_LIST_KEYS having the same order. A kind that is no area gives
// null, which the callers test for.
ModelList<AreaSymbolRecord>* area_list_of(Workbench& w, const QString& kind)
{
    const auto lists = w.project().area_lists();
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (kind + QStringLiteral("_areas") == QLatin1String(project::AREA_LIST_KEYS[i]))
            return lists[i];
    return nullptr;
}

// Gives null for a kind that is not one of the four relief symbols. The names below are paired
// with relief_lists() by index, so a new relief list needs its name added at the same place.
ModelList<ReliefSymbolRecord>* relief_list_of(Workbench& w, const QString& kind)
{
    // relief_lists gives cliff, rock, slope and fortified slope.
    static const char* const kinds[] = {"cliff_symbol", "rock_symbol", "slope_symbol", "slope_fort_symbol"};
    const auto lists = w.project().relief_lists();
    for (std::size_t i = 0; i < lists.size(); ++i)
        if (kind == QLatin1String(kinds[i]))
            return lists[i];
    return nullptr;
}

// Lists and names are parallel arrays of the same length N, which the template enforces; their
// matching order is up to the caller. An unknown kind gives null.
template <typename T, std::size_t N>
ModelList<T>* family_list_of(const std::array<ModelList<T>*, N>& lists, const std::array<const char*, N>& names,
                             const QString& kind)
{
    for (std::size_t i = 0; i < N; ++i)
        if (kind == QLatin1String(names[i]))
            return lists[i];
    return nullptr;
}

// An area or relief key that names the whole record: the two-item form, or the fill
// and outline parts (and the edges of a relief symbol).
bool names_symbol_record(const Key& k)
{
    if (!is_area_kind(k.kind) && !is_relief_kind(k.kind))
        return false;
    // A key with only its number stands for the record as a whole.
    if (k.items.size() == 1)
        return true;
    const std::optional<QString> part = key_text(k, 1);
    if (!part || k.items.size() != 2)
        return false;
    if (*part == QLatin1String("fill"))
        return true;
    return is_area_kind(k.kind) ? *part == QLatin1String("contour")
                                : *part == QLatin1String("upper") || *part == QLatin1String("lower");
}

// A pattern item of an area or a hachure or circle of a relief symbol.
bool names_pattern_item(const Key& k)
{
    // Such a key has exactly three items: the number of the area or symbol, the part name and the
    // whole-number position of the item within that part.
    if ((!is_area_kind(k.kind) && !is_relief_kind(k.kind)) || k.items.size() != 3 || !key_int(k, 2))
        return false;
    const std::optional<QString> part = key_text(k, 1);
    if (!part)
        return false;
    if (is_relief_kind(k.kind))
        return *part == QLatin1String("stroke") || *part == QLatin1String("circle");
    static const char* const parts[] = {"line", "stroke", "circle", "polygon", "triangle", "tree"};
    return std::any_of(std::begin(parts), std::end(parts), [&](const char* p) { return *part == QLatin1String(p); });
}

// Distinct positions inside [0, size), highest first.
std::vector<qint64> valid_positions_desc(std::vector<qint64> positions, std::size_t size)
{
    // Out-of-range positions are dropped first, so the result can be erased without further
    // checks. With size 6, the input {2, 9, 5, 2, -1} gives {5, 2}.
    positions.erase(std::remove_if(positions.begin(), positions.end(),
                                   [&](qint64 p) { return p < 0 || p >= static_cast<qint64>(size); }),
                    positions.end());
    std::sort(positions.begin(), positions.end(), std::greater<>());
    // std::unique only joins neighbours, so it has to follow the sort.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

// Needs positions that are in range, distinct and descending, as valid_positions_desc returns
// them. Erasing 4 and then 1 works because removing a later element leaves the earlier ones in
// place; in ascending order, erasing 1 would move the element at 4 to 3.
template <typename T>
void erase_desc(std::vector<T>& v, const std::vector<qint64>& desc)
{
    for (qint64 p : desc)
        v.erase(v.begin() + p);
}

// A dimension parent and every element that shares its group id.
std::vector<DrawElementPtr> dimension_group(const DrawElementPtr& parent, const std::vector<DrawElementPtr>& all)
{
    std::vector<DrawElementPtr> out{parent};
    for (const DrawElementPtr& e : find_related_dimension_elements(parent.get(), all))
        out.push_back(e);
    return out;
}

// The element itself for a dimension parent, else the parent of its group (group ids
// compared as text: files hold them as texts or numbers).
DrawElementPtr parent_dimension(const DrawElementPtr& e, const std::vector<DrawElementPtr>& all)
{
    if (is_dimension_parent(*e))
        return e;
    // An element without a group id belongs to no dimension, so it has no parent. The caller then
    // treats it as a single element.
    const QString id = dimension_group_id(e.get());
    if (id.isEmpty())
        return nullptr;
    for (const DrawElementPtr& p : all)
        if (p && is_dimension_parent(*p) && dimension_group_id(p.get()) == id)
            return p;
    return nullptr;
}

// Null when the key carried no number or when no element has that uid, for example because it was
// already deleted. Null entries in the list are skipped.
DrawElementPtr element_by_uid(const std::vector<DrawElementPtr>& all, std::optional<qint64> uid)
{
    if (!uid)
        return nullptr;
    for (const DrawElementPtr& e : all)
        if (e && static_cast<qint64>(e->uid) == *uid)
            return e;
    return nullptr;
}

// One application of the deletion to the model as it is. Keys keep their original
// numbers throughout: the steps touch disjoint lists, pattern items are removed before
// their records and contour levels from the highest down, so no step sees a position
// that an earlier one shifted.
class Deletion {
public:
    // The effective flags are sized by the normalised keys, not by the expanded ones, because each
    // expanded key reports back to the key it came from.
    Deletion(Workbench& w, const std::vector<Key>& normalised, SceneKeyedRefs refs)
        : w_(w), refs_(std::move(refs)), effective_(normalised.size(), false)
    {
        expand(normalised);
    }

    // Points named by keys are collected before the structural lines go, because that step looks
    // in points_to_delete to avoid listing a generated point twice.
    void run()
    {
        filter_keyed_state();
        remove_pattern_items();
        hide_parts();
        remove_draw_elements();
        collect_points();
        remove_contours();
        remove_struct_lines();
        remove_signs();
        remove_symbol_records();
    }
    // True when at least one of the given keys had something to act on; otherwise the command
    // counts as having done nothing.
    bool applied_any() const { return std::find(effective_.begin(), effective_.end(), true) != effective_.end(); }
    // What went or was hidden, each object once: a survey point, a drawing element or a
    // whole dimension group, a record, a pattern item, and a label part whose point stays
    // (the parts of a deleted point go with it and are not counted again).
    int removed_count() const
    {
        // Works on a copy, so the label units are added afresh on each call. Labels wait until
        // here because only after all steps is it known whether their point was deleted too.
        std::set<QString> units = units_;
        for (const auto& [name, label] : hidden_labels_)
            if (!deleted_point_names_.count(name))
                units.insert(label);
        return static_cast<int>(units.size());
    }
    // Gathered by collect_points and remove_struct_lines but still in the project's point list
    // after run(); the command hands them to the point delete.
    std::vector<PointPtr> points_to_delete;

private:
    void expand(const std::vector<Key>& normalised);
    void append(const Key& k, int origin);
    void filter_keyed_state();
    void remove_pattern_items();
    // The fill cache entry of an area key's number, checked against the record it names.
    std::optional<AreaFillEntry> fill_entry_of(const QString& kind, qint64 index, std::size_t record) const;
    void hide_parts();
    void remove_draw_elements();
    void collect_points();
    void remove_contours();
    void remove_struct_lines();
    void remove_signs();
    void remove_symbol_records();
    // Moves the keyed state's numbers for one kind down past the removed positions. "at" is the
    // key item that holds the position, and "prefix" gives the items before it, so that lines of
    // one contour level do not affect those of another. Nothing happens when no position was
    // removed.
    void renumber(const QString& kind, std::size_t at, const std::vector<qint64>& removed,
                  const std::vector<SceneObjectKey::Item>& prefix = {})
    {
        if (!refs_.empty() && !removed.empty())
            apply_scene_position_map(refs_, kind, at, position_map_after_removal(removed), prefix);
    }
    // Every key of one kind whose item 0 is a whole number: (position, origin).
    std::vector<std::pair<qint64, int>> positions_of(const QString& kind) const
    {
        std::vector<std::pair<qint64, int>> out;
        for (std::size_t i = 0; i < work_.size(); ++i)
            if (work_[i].kind == kind)
                if (const std::optional<qint64> p = key_int(work_[i], 0))
                    out.emplace_back(*p, origin_[i]);
        return out;
    }
    // Removes the positions of the keys of one kind from a list; marks the keys that
    // named a record and returns the positions removed.
    template <typename T>
    std::vector<qint64> remove_records(ModelList<T>& list, const std::vector<std::pair<qint64, int>>& keyed)
    {
        // Two keys may name the same position, such as an area and its fill. Both are marked as
        // effective, but the record is erased and counted once.
        std::vector<qint64> positions;
        for (const auto& [p, origin] : keyed)
            if (p >= 0 && p < static_cast<qint64>(list.size())) {
                positions.push_back(p);
                effective_[static_cast<std::size_t>(origin)] = true;
                // The list's address is part of the unit, so position 3 in one list and position 3
                // in another count as two objects.
                counted(QStringLiteral("record/") + QString::number(reinterpret_cast<quintptr>(&list)), {p});
            }
        positions = valid_positions_desc(std::move(positions), list.size());
        if (!positions.empty()) {
            // The erasing is done on a copy that then replaces the list in one assignment; with
            // nothing to remove, the list is not assigned at all.
            std::vector<T> v = list.vec();
            erase_desc(v, positions);
            list = std::move(v);
        }
        return positions;
    }

    void counted(const QString& kind, const std::vector<qint64>& path)
    {
        QString unit = kind;
        for (qint64 p : path)
            unit += QLatin1Char('/') + QString::number(p);
        units_.insert(unit);
    }

    Workbench& w_;
    // The canvas's overrides, buckets, selection and hidden keys that must follow the model; empty
    // when there is no workbench.
    SceneKeyedRefs refs_;
    std::set<QString> units_;
    std::set<std::pair<QString, QString>> hidden_labels_; // (point name, key)
    std::set<QString> deleted_point_names_;
    // The expanded keys. origin_ runs parallel to it and holds, for each one, the index of the
    // normalised key that brought it in.
    std::vector<Key> work_;
    std::vector<int> origin_;
    // The same keys as work_, for quick lookup; append keeps the two in step.
    QSet<Key> work_set_;
    // One flag per normalised key, set through origin_ when a step found its object.
    std::vector<bool> effective_;
};

// A key already present keeps its first origin, so a later given key that expands to the same
// object does not take it over.
void Deletion::append(const Key& k, int origin)
{
    if (work_set_.contains(k))
        return;
    work_set_.insert(k);
    work_.push_back(k);
    origin_.push_back(origin);
}

// Any member of a dimension pulls in the whole group. If a text with uid 11 belongs to a parent
// with uid 10, its draw key adds the parent's dimension key and the draw keys of 10, 11 and the
// other members, all with the origin of the text's key.
void Deletion::expand(const std::vector<Key>& normalised)
{
    const std::vector<DrawElementPtr>& all = w_.project().draw_elements.vec();
    for (std::size_t i = 0; i < normalised.size(); ++i) {
        const Key& k = normalised[i];
        const int origin = static_cast<int>(i);
        append(k, origin);
        if (k.kind != K_DRAW && k.kind != K_DIMENSION)
            continue;
        const DrawElementPtr e = element_by_uid(all, key_int(k, 0));
        // A dimension key is taken to name the parent itself, while a draw key may name any
        // member, so its parent has to be searched for.
        const DrawElementPtr parent = e ? (k.kind == K_DIMENSION ? e : parent_dimension(e, all)) : nullptr;
        if (!parent)
            continue;
        append(dimension_scene_key(*parent), origin);
        for (const DrawElementPtr& member : dimension_group(parent, all))
            append(scene_key(K_DRAW, {static_cast<qint64>(member->uid)}), origin);
    }
}

// Overrides, buckets and the selection lose the entries of what goes: the keys
// themselves, every part of a deleted drawing element and the parts of a hidden label.
// Run before any renumbering, so that a renumbered key is never taken for a deleted one.
void Deletion::filter_keyed_state()
{
    QSet<qint64> draw_ids;
    for (const Key& k : work_)
        if (k.kind == K_DRAW)
            if (const auto id = key_int(k, 0))
                draw_ids.insert(*id);
    const auto gone = [&](const Key& k) {
        if (work_set_.contains(k))
            return true;
        // A label part goes with its whole label: when the key holding just the point name is
        // being deleted, every longer label key starting with that name counts as gone.
        if (k.kind == K_LABEL && k.items.size() >= 2)
            return work_set_.contains(scene_key(K_LABEL, {k.items[0]}));
        return false;
    };
    drop_scene_keys_where(refs_, gone, false);
    // A deleted element goes whole: no key of it stays anywhere, hidden ones included.
    drop_scene_keys_where(
        refs_, [&](const Key& k) { return k.kind == K_DRAW && draw_ids.contains(key_int(k, 0).value_or(-1)); },
        true);
}

// Direct area kinds are numbered by record, so the entry is searched by its source index. For the
// other cached kinds the key's number is the position in the cache, accepted only if that entry
// really comes from the expected record. With no match there is no entry, and no pattern item of a
// generated fill is removed.
std::optional<AreaFillEntry> Deletion::fill_entry_of(const QString& kind, qint64 index, std::size_t record) const
{
    if (!area_fill_kind_is_cached(kind))
        return std::nullopt;
    const std::shared_ptr<const AreaFillPayload> fills = project_area_fills(w_.project(), kind);
    if (scene_keys::is_direct_area_kind(kind)) {
        for (const AreaFillEntry& e : fills->areas)
            if (e.source_index == static_cast<int>(record))
                return e;
        return std::nullopt;
    }
    if (index < 0 || index >= static_cast<qint64>(fills->areas.size()) ||
        fills->areas[static_cast<std::size_t>(index)].source_index != static_cast<int>(record))
        return std::nullopt;
    return fills->areas[static_cast<std::size_t>(index)];
}

// Items are grouped by symbol and part so that each pattern is edited once, with all its positions
// together. Erasing them key by key would shift the later positions between keys.
void Deletion::remove_pattern_items()
{
    // (kind, index, part) -> item positions with their keys' origins.
    std::map<std::tuple<QString, qint64, QString>, std::vector<std::pair<qint64, int>>> groups;
    bool any = false;
    for (std::size_t i = 0; i < work_.size(); ++i)
        if (names_pattern_item(work_[i])) {
            any = true;
            groups[{work_[i].kind, *key_int(work_[i], 0), *key_text(work_[i], 1)}].emplace_back(*key_int(work_[i], 2),
                                                                                              origin_[i]);
        }
    if (!any)
        return;
    const edit_trim::EditModel model = edit_model_of(w_);
    for (const auto& [group, items] : groups) {
        const auto& [kind, index, part] = group;
        std::vector<qint64> asked;
        for (const auto& it : items)
            asked.push_back(it.first);
        std::vector<qint64> removed;
        // Shared by the stored strokes and circles: erases the valid asked positions from the
        // given container and leaves them in "removed" for the marking and renumbering below.
        const auto take = [&](auto& items_of) {
            removed = valid_positions_desc(asked, items_of.size());
            erase_desc(items_of, removed);
        };
        if (is_relief_kind(kind)) {
            ModelList<ReliefSymbolRecord>* list = relief_list_of(w_, kind);
            if (!list || index < 0 || index >= static_cast<qint64>(list->size()))
                continue;
            // Edits a copy of the list and writes it back only if an item really went, so a
            // request with stale positions leaves the model alone.
            std::vector<ReliefSymbolRecord> v = list->vec();
            ReliefSymbolRecord& rec = v[static_cast<std::size_t>(index)];
            if (part == QLatin1String("stroke"))
                take(rec.strokes);
            else
                take(rec.circles);
            if (!removed.empty())
                *list = std::move(v);
        } else {
            ModelList<AreaSymbolRecord>* list = area_list_of(w_, kind);
            // An area key's number need not be the record's position in the list, so it is
            // resolved before the record is touched.
            const std::optional<std::size_t> at = edit_trim::resolve_area_record_index(model, kind, index);
            if (!list || !at || *at >= list->size())
                continue;
            std::vector<AreaSymbolRecord> v = list->vec();
            // The circles of this kind are stored in the record itself, so they are erased
            // directly, without a cache entry.
            if (kind == QLatin1String("talus")) {
                if (part == QLatin1String("circle"))
                    take(v[*at].circles);
            } else if (const std::optional<AreaFillEntry> entry = fill_entry_of(kind, index, *at)) {
                // A generated fill is copied into the record first, then loses the element.
                materialize_area_fill_part(v[*at], kind, part, *entry);
                removed = remove_area_fill_elements(v[*at], kind, part, asked);
            }
            if (!removed.empty())
                *list = std::move(v);
        }
        // Keys whose position was out of range are not marked or counted, since nothing was
        // removed for them.
        for (const auto& [item, origin] : items)
            if (std::find(removed.begin(), removed.end(), item) != removed.end()) {
                effective_[static_cast<std::size_t>(origin)] = true;
                counted(kind + QLatin1Char('/') + part, {index, item});
            }
        // Only the item number changes here, within this symbol and part: after stroke 3 is
        // removed, the key of stroke 5 becomes that of stroke 4.
        renumber(kind, 2, removed, {index, part});
    }
    if (refs_.hidden) {
        for (const Key& k : work_)
            if (names_pattern_item(k))
                refs_.hidden->remove(k);
        if (refs_.hidden_changed)
            refs_.hidden_changed();
    }
}

// Point labels are hidden, not removed: the point stays. A drawing sub-part is not hidden:
// its element goes as a whole in the next step.
void Deletion::hide_parts()
{
    // Without a hidden set there is nowhere to record a hidden label, so label keys then have no
    // effect.
    if (!refs_.hidden)
        return;
    QSet<QString> names;
    for (const Key& k : work_)
        if (k.kind == K_LABEL)
            names.insert(key_text(k, 0).value_or(QString()));
    if (names.isEmpty())
        return;
    // A label of no point hides nothing.
    QSet<QString> present;
    for (const PointPtr& p : w_.project().points)
        if (p && names.contains(p->name))
            present.insert(p->name);
    bool changed = false;
    for (std::size_t i = 0; i < work_.size(); ++i) {
        const Key& k = work_[i];
        if (k.kind != K_LABEL || !present.contains(key_text(k, 0).value_or(QString())))
            continue;
        // The key counts as effective even if the label was hidden before; only a real addition to
        // the set triggers the change callback below.
        effective_[static_cast<std::size_t>(origin_[i])] = true;
        hidden_labels_.emplace(*key_text(k, 0), QStringLiteral("label/") + scene_key_debug_text(k));
        if (!refs_.hidden->contains(k)) {
            refs_.hidden->insert(k);
            changed = true;
        }
    }
    if (changed && refs_.hidden_changed)
        refs_.hidden_changed();
}

// Collects the doomed elements by pointer first and filters the list afterwards. The pointers stay
// valid because the list still owns the elements until the new one is assigned.
void Deletion::remove_draw_elements()
{
    std::unordered_set<const DrawElement*> gone;
    const std::vector<DrawElementPtr>& all = w_.project().draw_elements.vec();
    for (std::size_t i = 0; i < work_.size(); ++i) {
        const Key& k = work_[i];
        if (k.kind != K_DRAW && k.kind != K_DIMENSION)
            continue;
        const DrawElementPtr e = element_by_uid(all, key_int(k, 0));
        if (!e)
            continue;
        effective_[static_cast<std::size_t>(origin_[i])] = true;
        const DrawElementPtr parent = parent_dimension(e, all);
        // A member is counted under its parent's uid, so selecting three parts of one dimension
        // gives one object.
        counted(K_DRAW, {static_cast<qint64>((parent ? parent : e)->uid)});
        for (const DrawElementPtr& member : parent ? dimension_group(parent, all) : std::vector<DrawElementPtr>{e})
            gone.insert(member.get());
    }
    if (gone.empty())
        return;
    std::vector<DrawElementPtr> kept;
    // Null entries never match a collected element, so they stay in the list.
    for (const DrawElementPtr& e : all)
        if (!gone.count(e.get()))
            kept.push_back(e);
    w_.project().draw_elements = std::move(kept);
}

// Every point of a deleted name; they leave the list with the TIN upkeep of the point
// delete.
void Deletion::collect_points()
{
    // Maps each name to the key that asked for it. The points are then walked once, so several
    // points with the same name are all deleted by a single key.
    std::map<QString, int> names;
    for (std::size_t i = 0; i < work_.size(); ++i)
        if (work_[i].kind == K_POINT)
            if (const std::optional<QString> n = key_text(work_[i], 0))
                names.emplace(*n, origin_[i]);
    if (names.empty())
        return;
    for (const PointPtr& p : w_.project().points)
        if (p)
            if (const auto it = names.find(p->name); it != names.end()) {
                points_to_delete.push_back(p);
                effective_[static_cast<std::size_t>(it->second)] = true;
                deleted_point_names_.insert(p->name);
                // Counted by address rather than by name, so two points that share a name count as
                // two objects.
                units_.insert(QStringLiteral("point/") + QString::number(reinterpret_cast<quintptr>(p.get())));
            }
}

// Groups the asked lines by level, highest level first. Erasing level 6 before level 2 leaves
// number 2 valid, so the keys' original level numbers can be used throughout the loop.
void Deletion::remove_contours()
{
    std::map<qint64, std::vector<std::pair<qint64, int>>, std::greater<>> levels;
    for (std::size_t i = 0; i < work_.size(); ++i)
        if (work_[i].kind == K_CONTOUR)
            if (const auto level = key_int(work_[i], 0), line = key_int(work_[i], 1); level && line)
                levels[*level].emplace_back(*line, origin_[i]);
    if (levels.empty())
        return;
    // All levels are edited on one copy, which replaces the project's list at the end.
    std::vector<ElevationContour> v = w_.project().elevation_contours.vec();
    std::vector<qint64> removed_levels;
    for (const auto& [level, lines] : levels) {
        if (level < 0 || level >= static_cast<qint64>(v.size()))
            continue;
        std::vector<std::vector<QPointF>>& polylines = v[static_cast<std::size_t>(level)].polylines;
        std::vector<qint64> asked;
        for (const auto& [line, origin] : lines)
            if (line >= 0 && line < static_cast<qint64>(polylines.size())) {
                asked.push_back(line);
                effective_[static_cast<std::size_t>(origin)] = true;
                counted(K_CONTOUR, {level, line});
            }
        const std::vector<qint64> removed = valid_positions_desc(asked, polylines.size());
        if (removed.empty())
            continue;
        erase_desc(polylines, removed);
        // Line numbers are shifted while the level still has its original number in the keys; the
        // level numbers follow only after the loop.
        renumber(K_CONTOUR, 1, removed, {level});
        if (polylines.empty()) {
            v.erase(v.begin() + level);
            removed_levels.push_back(level);
        }
    }
    renumber(K_CONTOUR, 0, removed_levels);
    w_.project().elevation_contours = std::move(v);
}

void Deletion::remove_struct_lines()
{
    const std::vector<std::pair<qint64, int>> keyed = positions_of(K_STRUCT);
    if (keyed.empty())
        return;
    // This copy is taken before the records are erased, because the removed positions refer to the
    // old list and are needed to reach the generated points of the deleted lines.
    const std::vector<StructuralLineEntry> before = w_.project().structural_lines.vec();
    const std::vector<qint64> removed = remove_records(w_.project().structural_lines, keyed);
    // Generated points go by identity only: a point of another line may carry the same
    // name. One that a kept line also holds (a merge links both to one point) stays.
    std::unordered_set<const Point*> held;
    for (const StructuralLineEntry& e : w_.project().structural_lines)
        if (const auto* line = std::get_if<StructuralLine>(&e))
            for (const PointPtr& g : line->generated)
                held.insert(g.get());
    std::unordered_set<const Point*> generated;
    for (qint64 p : removed)
        if (const auto* line = std::get_if<StructuralLine>(&before[static_cast<std::size_t>(p)]))
            for (const PointPtr& g : line->generated)
                if (g && !held.count(g.get()))
                    generated.insert(g.get());
    // Walking the project's list keeps its order and takes only points that are still in it. A
    // point already collected by name is not added again.
    for (const PointPtr& p : w_.project().points)
        if (p && generated.count(p.get()) &&
            std::find(points_to_delete.begin(), points_to_delete.end(), p) == points_to_delete.end())
            points_to_delete.push_back(p);
    renumber(K_STRUCT, 0, removed);
}

void Deletion::remove_signs()
{
    // The sign lists and the family names are paired by index, here and for the line signs below,
    // so both must keep the same order.
    const auto point_lists = w_.project().point_sign_lists();
    for (std::size_t i = 0; i < point_lists.size(); ++i) {
        const QString kind = QString::fromLatin1(scene_keys::POINT_SIGN_FAMILIES[i]);
        // The removal runs first, as an argument, and the positions it returns drive the
        // renumbering. With no key of this family, both do nothing.
        renumber(kind, 0, remove_records(*point_lists[i], positions_of(kind)));
    }
    const auto line_lists = w_.project().line_sign_lists();
    for (std::size_t i = 0; i < line_lists.size(); ++i) {
        const QString kind = QString::fromLatin1(scene_keys::LINE_SIGN_FAMILIES[i]);
        renumber(kind, 0, remove_records(*line_lists[i], positions_of(kind)));
    }
}

// Area and relief records named as a whole. For the area kinds of the symbol cache the
// key counts the records that have an outline of at least 3 points, so the keys of the
// later ones shift by the removed entries, not by record positions.
void Deletion::remove_symbol_records()
{
    // Grouping by kind lets all records of a list go in one pass, so every position is read
    // against the unshortened list.
    std::map<QString, std::vector<std::pair<qint64, int>>> by_kind;
    for (std::size_t i = 0; i < work_.size(); ++i)
        if (names_symbol_record(work_[i]))
            if (const auto p = key_int(work_[i], 0))
                by_kind[work_[i].kind].emplace_back(*p, origin_[i]);
    if (by_kind.empty())
        return;
    const edit_trim::EditModel model = edit_model_of(w_);
    for (const auto& [kind, keyed] : by_kind) {
        if (is_relief_kind(kind)) {
            // Relief keys carry the record's own position, so the removed positions serve directly
            // for the renumbering.
            if (ModelList<ReliefSymbolRecord>* list = relief_list_of(w_, kind))
                renumber(kind, 0, remove_records(*list, keyed));
            continue;
        }
        ModelList<AreaSymbolRecord>* list = area_list_of(w_, kind);
        if (!list)
            continue;
        std::vector<std::pair<qint64, int>> records;
        std::vector<qint64> entries;
        // Keeps two numbers apart: the record position for erasing and the key's entry for
        // renumbering. If record 1 of four has only two outline points, entries 0, 1, 2 stand for
        // records 0, 2, 3; deleting entry 1 erases record 2, and the key of entry 2 becomes 1.
        for (const auto& [entry, origin] : keyed)
            if (const auto at = edit_trim::resolve_area_record_index(model, kind, entry); at && *at < list->size()) {
                records.emplace_back(static_cast<qint64>(*at), origin);
                entries.push_back(entry);
            }
        remove_records(*list, records);
        renumber(kind, 0, entries);
    }
}

} // namespace

// Drops keys without a kind and repeated keys, keeping the order of first appearance. The order
// matters because Deletion uses the index in this list as a key's origin.
std::vector<SceneObjectKey> normalise_scene_keys(const std::vector<SceneObjectKey>& keys)
{
    std::vector<SceneObjectKey> out;
    QSet<SceneObjectKey> seen;
    for (const SceneObjectKey& k : keys)
        if (!k.kind.isEmpty() && !seen.contains(k)) {
            seen.insert(k);
            out.push_back(k);
        }
    return out;
}

// The base class starts with no points; execute fills its list once the deletion knows which
// points go.
DeleteSceneObjectsCommand::DeleteSceneObjectsCommand(Workbench* workbench, std::vector<SceneObjectKey> keys_)
    : _DeletePointsBase(QStringLiteral("Удалить выбранные объекты"), workbench, {}), keys(std::move(keys_))
{
}

namespace {

SceneKeyedRefs keyed_refs(Workbench* w) { return w ? w->scene_keyed_state() : SceneKeyedRefs{}; }

// Adds a closure that puts the list's present content back. The set of addresses makes sure a list
// shared by several keys is copied once, and a null list is skipped. The closure holds a plain
// pointer, so the project's lists must outlive the command's use of it.
template <typename T>
void save_list(std::vector<std::function<void()>>& out, std::set<const void*>& seen, ModelList<T>* list)
{
    if (!list || !seen.insert(list).second)
        return;
    out.push_back([list, copy = list->vec()] { *list = copy; });
}

} // namespace

// Saves only the lists that the kinds of these keys can change. A structural line also needs the
// points, because its generated points may be deleted with it.
void DeleteSceneObjectsCommand::capture_before(const std::vector<SceneObjectKey>& normalised)
{
    Workbench& w = *bench;
    std::vector<std::function<void()>> restorers;
    std::set<const void*> seen;
    for (const SceneObjectKey& k : normalised) {
        if (k.kind == K_POINT || k.kind == K_STRUCT)
            save_list(restorers, seen, &w.project().points);
        if (k.kind == K_STRUCT)
            save_list(restorers, seen, &w.project().structural_lines);
        if (k.kind == K_CONTOUR)
            save_list(restorers, seen, &w.project().elevation_contours);
        if (k.kind == K_DRAW || k.kind == K_DIMENSION)
            save_list(restorers, seen, &w.project().draw_elements);
        save_list(restorers, seen, area_list_of(w, k.kind));
        save_list(restorers, seen, relief_list_of(w, k.kind));
        save_list(restorers, seen,
                  family_list_of(w.project().point_sign_lists(), scene_keys::POINT_SIGN_FAMILIES, k.kind));
        save_list(restorers, seen, family_list_of(w.project().line_sign_lists(), scene_keys::LINE_SIGN_FAMILIES, k.kind));
    }
    before_ = std::move(restorers);
    keyed_.capture_once(keyed_refs(bench));
}

// Does nothing before the first capture. The saved copies are not used up, so the same state can
// be restored after every redo.
void DeleteSceneObjectsCommand::restore_before()
{
    if (!before_)
        return;
    for (const auto& restore : *before_)
        restore();
    keyed_.restore(keyed_refs(bench));
}

// The project is marked as changed even when there is no canvas to refresh.
void DeleteSceneObjectsCommand::notify(bool viewport)
{
    Workbench& w = *bench;
    w.project().project_dirty = true;
    ModeCanvas* canvas = mode_canvas(w);
    if (!canvas)
        return;
    // An exception while dropping the caches is swallowed, so the repaint below is still requested
    // and the finished edit is not reported as failed.
    try {
        canvas->invalidate_contour_paths_cache();
        canvas->_invalidate_layer_caches(viewport);
        canvas->scene()._invalidate_selectable_scene_cache();
        canvas->tools().view().invalidate_scene_order();
    } catch (...) {
    }
    canvas->_request_coalesced_repaint();
}

void DeleteSceneObjectsCommand::execute()
{
    if (!bench)
        return;
    const std::vector<SceneObjectKey> normalised = normalise_scene_keys(keys);
    // Only the first run captures the before-state; a redo starts from that same state after undo
    // and reuses the copies.
    const bool first = !before_;
    if (first)
        capture_before(normalised);
    // Built anew on each run, so keys are expanded and looked up against the model as it is now.
    Deletion deletion(*bench, normalised, keyed_refs(bench));
    try {
        deletion.run();
    } catch (...) {
        // A step may fail after earlier ones have changed their lists, so everything captured is
        // put back before the exception goes on to the caller.
        restore_before();
        throw;
    }
    *removed_report = deletion.removed_count();
    if (!deletion.applied_any()) {
        // Nothing to remove: the model and the canvas stay as they were, no entry.
        restore_before();
        // Dropping the copies makes the next execution count as a first one and capture the lists
        // again.
        before_.reset();
        applied_nothing = true;
        return;
    }
    // Replaces the base class's list on each run. The point delete comes after all other steps, so
    // its own before-state already contains their results, which is why undo has to reverse it
    // first.
    points_to_delete = std::move(deletion.points_to_delete);
    if (!points_to_delete.empty()) {
        _DeletePointsBase::execute();
        points_deleted_ = true;
    }
    // Tells notify whether points can have changed: directly through a point key, or through the
    // generated points of a structural line.
    const bool viewport = std::any_of(normalised.begin(), normalised.end(), [](const SceneObjectKey& k) {
        return k.kind == K_POINT || k.kind == K_STRUCT;
    });
    notify(viewport);
}

void DeleteSceneObjectsCommand::undo()
{
    // Nothing was captured when the command never ran or had nothing to remove, so there is
    // nothing to undo.
    if (!bench || !before_)
        return;
    // The point delete's own before-state first (points, TIN, contours around the
    // upkeep), then the lists and keyed state as they were before the whole command.
    if (points_deleted_)
        _DeletePointsBase::undo();
    restore_before();
    notify(true);
}
