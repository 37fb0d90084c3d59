#include "transform/move_scene_objects_gui.h"

#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "edit/edit_model_gui.h"
#include "model/element_keys.h"
#include "project/project_document.h"
#include "project/project_operations.h"
#include "selection/scene_object_key.h"
#include "transform/moved_tin_upkeep_gui.h"

#include <QSet>

#include <unordered_set>

namespace {

namespace ek = element_keys;
using Key = SceneObjectKey;

template <typename T, std::size_t N>
ModelList<T>* list_of_kind(const std::array<ModelList<T>*, N>& lists, const std::array<const char*, N>& names,
                           const QString& kind)
{
    for (std::size_t i = 0; i < N; ++i)
        if (kind == QLatin1String(names[i]))
            return lists[i];
    return nullptr;
}

ModelList<AreaSymbolRecord>* area_list(MainWindow& w, const QString& kind)
{
    return list_of_kind(project::area_lists(w), project::AREA_LIST_KEYS, kind + QStringLiteral("_areas"));
}

ModelList<ReliefSymbolRecord>* relief_list(MainWindow& w, const QString& kind)
{
    // The order of project::relief_lists.
    static const std::array<const char*, 4> kinds = {"cliff_symbol", "rock_symbol", "slope_symbol",
                                                     "slope_fort_symbol"};
    return list_of_kind(project::relief_lists(w), kinds, kind);
}

// A position inside [0, size), or nothing.
std::optional<std::size_t> in_range(std::optional<qint64> i, std::size_t size)
{
    if (!i || *i < 0 || static_cast<std::uint64_t>(*i) >= size)
        return std::nullopt;
    return static_cast<std::size_t>(*i);
}

DataMap deep_copy(const DataMap& m)
{
    DataMap out;
    for (const auto& [k, v] : m)
        out.set(k, v.deep_copy());
    return out;
}

} // namespace

// One application of the displacement to the model as it is, recording every value it
// changes into the snapshot. Each point object moves once, however many keys reach it.
class MoveSceneObjectsCommand::Applier {
public:
    Applier(MoveSceneObjectsCommand& cmd, TransformSnapshot& snap)
        : cmd_(cmd), w_(*cmd.main_window), canvas_(w_.drawing_widget), snap_(snap)
    {
    }

    int run(const std::vector<Key>& keys)
    {
        int moved = 0;
        QSet<Key> markers;
        for (const Key& k : keys) {
            if (k.kind.isEmpty())
                continue;
            const Key marker = marker_for_key(k);
            if (markers.contains(marker))
                continue;
            markers.insert(marker);
            if (apply(k))
                ++moved;
        }
        for (TransformSnapshot::ElementSlot& s : snap_.elements)
            s.after = deep_copy(s.element->data);
        return moved;
    }

private:
    QPointF tf(QPointF p) const { return cmd_.transform_position(p); }

    bool apply(const Key& k)
    {
        const QString& kind = k.kind;
        if (kind == QLatin1String("point"))
            return move_point(k);
        if (kind == QLatin1String("point_label"))
            return move_label(k);
        if (kind == QLatin1String("draw"))
            return move_draw(k);
        if (kind == QLatin1String("contour"))
            return move_contour(k);
        if (kind == QLatin1String("struct_line"))
            return move_structural_line(k);
        if (scene_keys::is_line_sign_family(kind))
            return move_line_sign(k);
        if (scene_keys::is_point_sign_family(kind))
            return move_point_sign(k);
        if (scene_keys::is_relief_kind(kind))
            return move_relief(k);
        if (scene_keys::is_area_kind(kind))
            return move_area(k);
        return false; // surface boundaries, dimensions and the rest stay
    }

    // ---- survey points and vertices ----------------------------------------------------
    bool shift_point(const PointPtr& p)
    {
        if (!p)
            return false;
        if (!moved_points_.insert(p.get()).second)
            return true;
        const QPointF before(p->east, p->north);
        const QPointF after = tf(before);
        p->east = after.x();
        p->north = after.y();
        snap_.points.push_back({p, before, after});
        return true;
    }
    bool shift_points(const std::vector<PointPtr>& pts)
    {
        bool any = false;
        for (const PointPtr& p : pts)
            any = shift_point(p) || any;
        return any;
    }

    // A few keys scan the list; many build a name index once.
    bool move_point(const Key& k)
    {
        const std::optional<QString> name = key_text(k, 0);
        if (!name)
            return false;
        if (++point_keys_ <= 8) {
            for (const PointPtr& p : w_.points)
                if (p && p->name == *name)
                    return shift_point(p);
            return false;
        }
        if (points_by_name_.empty() && !w_.points.empty()) {
            points_by_name_.reserve(static_cast<int>(w_.points.size()));
            for (const PointPtr& p : w_.points)
                if (p && !points_by_name_.contains(p->name))
                    points_by_name_.insert(p->name, p);
        }
        return shift_point(points_by_name_.value(*name));
    }

    bool move_label(const Key& k)
    {
        const std::optional<QString> name = key_text(k, 0);
        if (!name || !canvas_)
            return false;
        std::optional<QPointF> before;
        if (canvas_->_point_label_offsets_world.contains(*name))
            before = canvas_->_point_label_offsets_world.value(*name);
        const QPointF base = before.value_or(QPointF(0, 0));
        const QPointF after = base + cmd_.delta;
        canvas_->_set_point_label_offset(*name, after);
        snap_.labels.push_back({*name, before, after});
        return true;
    }

    // ---- drawing elements -----------------------------------------------------------
    DrawElementPtr element(std::optional<qint64> uid)
    {
        if (!uid)
            return nullptr;
        if (elements_by_uid_.empty())
            for (const DrawElementPtr& e : w_.draw_elements)
                if (e)
                    elements_by_uid_.emplace(static_cast<qint64>(e->uid), e);
        const auto it = elements_by_uid_.find(*uid);
        return it == elements_by_uid_.end() ? nullptr : it->second;
    }

    void touch_element(const DrawElementPtr& e)
    {
        if (touched_elements_.insert(e.get()).second)
            snap_.elements.push_back({e, deep_copy(e->data), {}});
    }

    // A pair field shifted in place; false when absent or not a pair.
    bool shift_pair_field(DataMap& d, const QString& field)
    {
        DataValue* v = d.find(field);
        if (!v || !v->is_pair())
            return false;
        const QPointF p = tf(QPointF(v->first().to_double(), v->second().to_double()));
        *v = DataValue::pair(p.x(), p.y());
        return true;
    }
    DataValue shifted_pair(const DataValue& v) const
    {
        if (!v.is_pair())
            return v.deep_copy();
        const QPointF p = tf(QPointF(v.first().to_double(), v.second().to_double()));
        return DataValue::pair(p.x(), p.y());
    }
    bool shift_pair_list(DataMap& d, const QString& field)
    {
        DataValue* v = d.find(field);
        if (!v || !v->is_list() || v->as_list().empty())
            return false;
        DataList out;
        out.reserve(v->as_list().size());
        for (const DataValue& p : v->as_list())
            out.push_back(shifted_pair(p));
        *v = DataValue(std::move(out));
        return true;
    }
    // A hatch line: a pair (or two-item list) of points.
    DataValue shifted_hatch(const DataValue& h) const
    {
        if (h.is_pair())
            return DataValue::pair(shifted_pair(h.first()), shifted_pair(h.second()));
        if (h.is_list() && h.as_list().size() >= 2)
            return DataValue(DataList{shifted_pair(h.as_list()[0]), shifted_pair(h.as_list()[1])});
        return h.deep_copy();
    }
    bool shift_hatching(DataMap& d, std::optional<qint64> only)
    {
        DataValue* v = d.find(ek::hatching);
        if (!v || !v->is_list() || v->as_list().empty())
            return false;
        const DataList& src = v->as_list();
        if (only && !in_range(only, src.size()))
            return false;
        DataList out;
        out.reserve(src.size());
        for (std::size_t i = 0; i < src.size(); ++i)
            out.push_back(!only || static_cast<qint64>(i) == *only ? shifted_hatch(src[i]) : src[i].deep_copy());
        *v = DataValue(std::move(out));
        return true;
    }

    bool move_draw(const Key& k)
    {
        const DrawElementPtr e = element(key_int(k, 0));
        if (!e)
            return false;
        touch_element(e);
        const QString type = e->element_type.isEmpty() ? ek::type_line : e->element_type;
        const bool moved = k.items.size() <= 1 ? move_draw_whole(e->data) : move_draw_part(e->data, type, k);
        return moved;
    }

    bool move_draw_whole(DataMap& d)
    {
        static const char* const fields[] = {
            "p1", "p2", "center", "position", "start", "end", "point", "text_position",
            "leader_end_pos", "underline_start_pos", "underline_end_pos", "north_text_pos", "east_text_pos",
            "text_world_position", "line_start_world_pos", "line_end_world_pos", "top_text_world_pos",
            "bottom_text_world_pos"};
        bool any = false;
        for (const char* f : fields)
            any = shift_pair_field(d, QString::fromLatin1(f)) || any;
        any = shift_pair_list(d, ek::points) || any;
        any = shift_hatching(d, std::nullopt) || any;
        return any;
    }

    bool shift_fields(DataMap& d, std::initializer_list<const char*> fields)
    {
        bool any = false;
        for (const char* f : fields)
            any = shift_pair_field(d, QString::fromLatin1(f)) || any;
        return any;
    }

    bool move_draw_part(DataMap& d, const QString& type, const Key& k)
    {
        const QString part = key_text(k, 1).value_or(QString());
        const auto is = [&](const char* t) { return type == QLatin1String(t); };
        if (part == QLatin1String("hatch"))
            return key_int(k, 2) && shift_hatching(d, key_int(k, 2));
        if (is("coord_leader")) {
            if (part == QLatin1String("leader"))
                return shift_fields(d, {"point", "leader_end_pos"});
            if (part == QLatin1String("underline"))
                return shift_fields(d, {"underline_start_pos", "underline_end_pos", "leader_end_pos"});
            if (part == QLatin1String("north_text"))
                return shift_fields(d, {"north_text_pos"});
            if (part == QLatin1String("east_text"))
                return shift_fields(d, {"east_text_pos"});
        }
        if (part == QLatin1String("triangle") && is("floor_height_mark"))
            return shift_fields(d, {"position"});
        if (part == QLatin1String("text") && (is("floor_height_mark") || is("slope_height_mark")))
            return move_mark_text(d);
        if (part == QLatin1String("circle") && (is("slope_height_mark") || is("water_edge_mark")))
            return shift_fields(d, {"position"});
        if (is("water_edge_mark")) {
            if (part == QLatin1String("line"))
                return shift_fields(d, {"line_start_world_pos", "line_end_world_pos"});
            if (part == QLatin1String("top_text"))
                return shift_fields(d, {"top_text_world_pos"});
            if (part == QLatin1String("bottom_text"))
                return shift_fields(d, {"bottom_text_world_pos"});
        }
        return false;
    }

    // The text of a height mark: its own place, or the mark's position when it has none.
    bool move_mark_text(DataMap& d)
    {
        static const QString text_pos = QStringLiteral("text_world_position");
        if (shift_pair_field(d, text_pos))
            return true;
        const DataValue* pos = d.find(ek::position);
        if (!pos || !pos->is_pair())
            return false;
        d.set(text_pos, shifted_pair(*pos));
        return true;
    }

    // ---- records by list and position --------------------------------------------------
    template <typename List, typename Value, typename Access>
    void record_slot(List* list, std::size_t index, Value before, Value after, Access access)
    {
        snap_.records.push_back([list, index, before = std::move(before), after = std::move(after),
                                 access](bool to_after) {
            if (index < list->size())
                access((*list)[index]) = to_after ? after : before;
        });
    }

    bool move_contour(const Key& k)
    {
        auto& levels = w_.elevation_contours;
        const std::optional<std::size_t> level = in_range(key_int(k, 0), levels.size());
        if (!level)
            return false;
        const std::optional<std::size_t> line = in_range(key_int(k, 1), levels[*level].polylines.size());
        if (!line)
            return false;
        Polyline2D& pl = levels[*level].polylines[*line];
        Polyline2D before = pl, after;
        after.reserve(pl.size());
        for (const EastNorth& p : pl)
            after.push_back(tf(p));
        pl = after;
        snap_.records.push_back([&levels, level = *level, li = *line, before = std::move(before),
                                 after = std::move(after)](bool to_after) {
            if (level < levels.size() && li < levels[level].polylines.size())
                levels[level].polylines[li] = to_after ? after : before;
        });
        return true;
    }

    bool move_structural_line(const Key& k)
    {
        const std::optional<std::size_t> i = in_range(key_int(k, 0), w_.structural_lines.size());
        if (!i)
            return false;
        StructuralLineEntry& entry = w_.structural_lines[*i];
        if (StructuralLine* line = std::get_if<StructuralLine>(&entry)) {
            const bool a = shift_points(line->base);
            return shift_points(line->generated) || a;
        }
        CliffStructuralLine& cliff = std::get<CliffStructuralLine>(entry);
        const bool a = shift_points(cliff.upper);
        return shift_points(cliff.lower) || a;
    }

    bool move_line_sign(const Key& k)
    {
        ModelList<LineSignRecord>* list =
            list_of_kind(project::line_sign_lists(w_), scene_keys::LINE_SIGN_FAMILIES, k.kind);
        const std::optional<std::size_t> i = list ? in_range(key_int(k, 0), list->size()) : std::nullopt;
        if (!i)
            return false;
        std::vector<LineSignVertex>& vertices = (*list)[*i].vertices;
        std::vector<LineSignVertex> before = vertices;
        for (LineSignVertex& v : vertices) {
            const QPointF p = tf(QPointF(v.east, v.north));
            v.east = p.x();
            v.north = p.y();
        }
        record_slot(list, *i, std::move(before), vertices, [](LineSignRecord& r) -> auto& { return r.vertices; });
        return true;
    }

    bool move_point_sign(const Key& k)
    {
        ModelList<PointSignPlacement>* list =
            list_of_kind(project::point_sign_lists(w_), scene_keys::POINT_SIGN_FAMILIES, k.kind);
        const std::optional<std::size_t> i = list ? in_range(key_int(k, 0), list->size()) : std::nullopt;
        if (!i)
            return false;
        PointSignPlacement& s = (*list)[*i];
        const QPointF before(s.east, s.north), after = tf(before);
        s.east = after.x();
        s.north = after.y();
        snap_.records.push_back([list, i = *i, before, after](bool to_after) {
            if (i >= list->size())
                return;
            const QPointF& p = to_after ? after : before;
            (*list)[i].east = p.x();
            (*list)[i].north = p.y();
        });
        return true;
    }

    bool move_relief(const Key& k)
    {
        ModelList<ReliefSymbolRecord>* list = relief_list(w_, k.kind);
        const std::optional<std::size_t> i = list ? in_range(key_int(k, 0), list->size()) : std::nullopt;
        const std::optional<QString> part = key_text(k, 1);
        if (!i || !part)
            return false;
        ReliefSymbolRecord& r = (*list)[*i];
        if (*part == QLatin1String("upper"))
            return shift_points(r.upper);
        if (*part == QLatin1String("lower"))
            return shift_points(r.lower);
        if (*part == QLatin1String("stroke"))
            return shift_entry(list, *i, r.strokes, key_int(k, 2), &ReliefSymbolRecord::strokes,
                               [&](ReliefStroke& s) {
                                   const QPointF a = tf(QPointF(s.e1, s.n1)), b = tf(QPointF(s.e2, s.n2));
                                   s = {a.x(), a.y(), b.x(), b.y()};
                               });
        if (*part == QLatin1String("circle"))
            return shift_entry(list, *i, r.circles, key_int(k, 2), &ReliefSymbolRecord::circles,
                               [&](ReliefCircle& c) {
                                   const QPointF p = tf(QPointF(c.e, c.n));
                                   c.e = p.x();
                                   c.n = p.y();
                               });
        return false;
    }

    // Entry j of a record's list shifted; the restorer puts the whole list back.
    template <typename List, typename Record, typename Entry, typename Shift>
    bool shift_entry(List* list, std::size_t i, std::vector<Entry>& entries, std::optional<qint64> j,
                     std::vector<Entry> Record::*field, Shift shift)
    {
        const std::optional<std::size_t> at = in_range(j, entries.size());
        if (!at)
            return false;
        std::vector<Entry> before = entries;
        shift(entries[*at]);
        record_slot(list, i, std::move(before), entries, [field](Record& r) -> auto& { return r.*field; });
        return true;
    }

    bool shift_all_circles(ModelList<AreaSymbolRecord>* list, std::size_t i)
    {
        std::vector<TalusCircle>& circles = (*list)[i].circles;
        if (circles.empty())
            return false;
        std::vector<TalusCircle> before = circles;
        for (TalusCircle& c : circles) {
            const QPointF p = tf(QPointF(c.x, c.y));
            c.x = p.x();
            c.y = p.y();
        }
        record_slot(list, i, std::move(before), circles, [](AreaSymbolRecord& r) -> auto& { return r.circles; });
        return true;
    }

    bool move_area(const Key& k)
    {
        ModelList<AreaSymbolRecord>* list = area_list(w_, k.kind);
        const std::optional<QString> part = key_text(k, 1);
        const std::optional<qint64> index = key_int(k, 0);
        if (!list || !part || !index)
            return false;
        const std::optional<std::size_t> i =
            edit_trim::resolve_area_record_index(edit_model_of(w_), k.kind, *index);
        if (!i || *i >= list->size())
            return false;
        AreaSymbolRecord& r = (*list)[*i];
        // The records keep no pattern of their own but the talus circles, which are
        // placed inside the outline: they go with it.
        if (*part == QLatin1String("contour") || *part == QLatin1String("fill")) {
            const bool a = shift_points(r.contour);
            return shift_all_circles(list, *i) || a;
        }
        if (*part == QLatin1String("circle"))
            return shift_entry(list, *i, r.circles, key_int(k, 2), &AreaSymbolRecord::circles,
                               [&](TalusCircle& c) {
                                   const QPointF p = tf(QPointF(c.x, c.y));
                                   c.x = p.x();
                                   c.y = p.y();
                               });
        return false;
    }

    MoveSceneObjectsCommand& cmd_;
    MainWindow& w_;
    DrawingWidget* canvas_;
    TransformSnapshot& snap_;
    std::unordered_set<const Point*> moved_points_;
    std::unordered_set<const DrawElement*> touched_elements_;
    QHash<QString, PointPtr> points_by_name_;
    int point_keys_ = 0;
    std::unordered_map<qint64, DrawElementPtr> elements_by_uid_;
};

MoveSceneObjectsCommand::MoveSceneObjectsCommand(MainWindow* mw, std::vector<SceneObjectKey> keys_, QPointF delta_)
    : Command(QStringLiteral("Переместить выбранные объекты")), main_window(mw), keys(std::move(keys_)),
      delta(delta_)
{
}

MoveSceneObjectsCommand::~MoveSceneObjectsCommand() = default;

std::vector<SceneObjectKey> MoveSceneObjectsCommand::_normalized_keys() const
{
    std::vector<SceneObjectKey> out;
    QSet<SceneObjectKey> seen;
    for (const SceneObjectKey& k : keys) {
        if (k.kind.isEmpty() || seen.contains(k))
            continue;
        seen.insert(k);
        out.push_back(k);
    }
    return out;
}

SceneObjectKey MoveSceneObjectsCommand::marker_for_key(const SceneObjectKey& key)
{
    static const QString star = QStringLiteral("*");
    if (key.kind == QLatin1String("draw") && key.items.size() == 1)
        return scene_key(key.kind, {key.items[0], star});
    if (key.kind == QLatin1String("point_label") && !key.items.empty())
        return scene_key(key.kind, {key.items[0], star});
    if (scene_keys::is_point_sign_family(key.kind) && !key.items.empty())
        return scene_key(key.kind, {key.items[0], QStringLiteral("block")});
    return key;
}

void MoveSceneObjectsCommand::execute()
{
    if (!main_window)
        return;
    if (state_) {
        _restore(true);
        return;
    }
    TransformSnapshot snap;
    Applier applier(*this, snap);
    int moved = 0;
    {
        RollbackGuard guard([&] {
            state_ = std::move(snap);
            _restore(false);
            state_.reset();
        });
        moved = applier.run(_normalized_keys());
        guard.commit();
    }
    *moved_report = moved;
    if (moved == 0 || snap.empty()) {
        applied_nothing = true;
        return;
    }
    state_ = std::move(snap);
    if (restores_selection && main_window->drawing_widget)
        main_window->drawing_widget->selected_scene_object_keys.clear();
    _keep_tin_current();
    _notify_changed();
}

void MoveSceneObjectsCommand::undo()
{
    if (state_)
        _restore(false);
}

void MoveSceneObjectsCommand::_restore(bool after)
{
    const TransformSnapshot& s = *state_;
    if (!after)
        undo_tin_upkeep(*main_window, tin_);
    for (const TransformSnapshot::PointSlot& p : s.points) {
        const QPointF& at = after ? p.after : p.before;
        p.point->east = at.x();
        p.point->north = at.y();
    }
    for (const TransformSnapshot::ElementSlot& e : s.elements)
        e.element->data = deep_copy(after ? e.after : e.before);
    for (const auto& restore : s.records)
        restore(after);
    if (DrawingWidget* canvas = main_window->drawing_widget)
        for (const TransformSnapshot::LabelSlot& l : s.labels)
            canvas->_set_point_label_offset(l.name, after ? l.after : l.before);
    if (after)
        redo_tin_upkeep(*main_window, tin_);
    if (DrawingWidget* canvas = main_window->drawing_widget; canvas && restores_selection) {
        if (after)
            canvas->selected_scene_object_keys.clear();
        else
            canvas->selected_scene_object_keys = *restores_selection;
    }
    _notify_changed();
}

void MoveSceneObjectsCommand::_keep_tin_current()
{
    std::vector<MovedVertex> moved;
    moved.reserve(state_->points.size());
    for (const TransformSnapshot::PointSlot& p : state_->points)
        moved.push_back({p.point, p.before, p.after});
    try {
        keep_tin_current_after_move(*main_window, moved, tin_);
    } catch (...) {
    }
}

void MoveSceneObjectsCommand::_notify_changed()
{
    main_window->project_dirty = true;
    if (DrawingWidget* canvas = main_window->drawing_widget) {
        try {
            canvas->_invalidate_contour_paths_cache();
            canvas->_invalidate_layer_caches(true);
            canvas->_invalidate_selectable_scene_cache();
            canvas->_invalidate_scene_order_cache();
            canvas->invalidate_snap_index();
        } catch (...) {
        }
        canvas->update();
    }
}
