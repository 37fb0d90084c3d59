/*
 * Applies one plan transform, a shift or another, to the selected objects as a single undoable
 * step. The first execution walks the keys through an Applier, which changes the model and records
 * before and after values in a snapshot; undo and redo then only write those values back. Survey
 * points are shared between objects, so the work is arranged to move each of them once. Labels,
 * fills and whatever stands on moved points are settled after the keys have acted, because they
 * depend on the final positions. The TIN is brought up to date last, and a failure on the way
 * rolls the step back.
 */
#include "transform/move_scene_objects_gui.h"

#include "areas/area_fill_hooks.h"
#include "areas/area_fill_scene.h"
#include "areas/area_tool_states.h"
#include "canvas/canvas_tool_view_gui.h"
#include "selection/selection.h"
#include "edit/edit_model_gui.h"
#include "model/element_keys.h"
#include "project/project_document.h"
#include "project/project_operations.h"
#include "selection/fills_follow_points.h"
#include "selection/scene_object_key.h"
#include "selection/point_label_layout.h"
#include "surface/surface_host.h"
#include "canvas/annotation_layout.h"
#include "canvas/element_geometry.h"
#include "transform/moved_tin_upkeep_gui.h"
#include "transform/transform_shared_gui.h"
#include "transform/transform_draw_rules_gui.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_set>

namespace {

namespace ek = element_keys;
using Key = SceneObjectKey;

// The list name is the kind plus a suffix, so "talus" looks for "talus_areas". move_area takes a
// null list as nothing to move.
ModelList<AreaSymbolRecord>* area_list(Workbench& w, const QString& kind)
{
    return list_of_kind(w.project().area_lists(), project::AREA_LIST_KEYS, kind + QStringLiteral("_areas"));
}

// The order of project::relief_lists.
const std::array<const char*, 4> RELIEF_LIST_KINDS = {"cliff_symbol", "rock_symbol", "slope_symbol",
                                                      "slope_fort_symbol"};

// Lists and kinds are matched by position, so the array above must keep its order.
ModelList<ReliefSymbolRecord>* relief_list(Workbench& w, const QString& kind)
{
    return list_of_kind(w.project().relief_lists(), RELIEF_LIST_KINDS, kind);
}

// Each value is copied deeply, so a snapshot shares no nested data with the live element and later
// edits cannot change what undo restores.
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
class MoveSceneObjectsCommand::Applier : public OverrideWriter {
public:
    // draw_ gets this object as its OverrideWriter, so style changes made while transforming
    // drawing elements come back through merge_override and reach the snapshot. The members it is
    // built from are declared before it.
    Applier(MoveSceneObjectsCommand& cmd, TransformSnapshot& snap)
        : cmd_(cmd), w_(*cmd.main_window), canvas_(canvas_tool_view_of(w_)), snap_(snap),
          draw_(cmd.transform, w_.project().survey_scale, this)
    {
    }

    // Null without a canvas. Code that uses the result unchecked must run only when there is one.
    const SceneStyleOverrideMap* overrides() const override
    {
        return canvas_ ? &w_.project().scene_object_style_overrides : nullptr;
    }
    void merge_override(const SceneObjectKey& key, const DataMap& style) override
    {
        if (!canvas_)
            return;
        SceneStyleOverrideMap& map = w_.project().scene_object_style_overrides;
        // The whole map is saved once, before the first write. Saving it again on a later write
        // would make undo return to a half-changed state.
        if (!snap_.overrides_before)
            snap_.overrides_before = SceneStyleOverrideMap(map.entries());
        map.merge(key, style);
    }

    // With `follow`, what stands on the moved survey points follows them (below).
    int run(const std::vector<Key>& keys, bool follow = false)
    {
        // Counts the keys that acted, not the objects changed: a point key and a structural line
        // through that same point count as two, though the point moves once.
        int moved = 0;
        QSet<Key> markers;
        // These three passes read the model before anything moves. The name index comes first
        // because planning labels looks points up; the labels need their anchors at the old
        // positions; the areas moved whole must be known before an element key of the same area
        // turns up earlier in the list.
        index_points(keys);
        plan_labels(keys);
        note_whole_areas(keys);
        for (const Key& k : keys) {
            if (k.kind.isEmpty())
                continue;
            // Keys that mean the same object in different spellings share a marker, and only the
            // first of them acts.
            const Key marker = marker_for_key(k);
            if (markers.contains(marker))
                continue;
            markers.insert(marker);
            if (apply(k))
                ++moved;
        }
        // From here on the points stand at their final places, so label offsets can be worked out
        // against them and the fills hold their final lists.
        finish_labels();
        record_fill_slots();
        // The restorers of regenerated signs are appended after those of the keys, so undo, which
        // walks backwards, runs them first.
        if (follow)
            follow_moved_points();
        // After-values are taken once at the end, when all parts of an element that were selected
        // separately have been changed.
        for (TransformSnapshot::ElementSlot& s : snap_.elements)
            s.after = deep_copy(s.element->data);
        if (snap_.overrides_before && canvas_)
            snap_.overrides_after = SceneStyleOverrideMap(w_.project().scene_object_style_overrides.entries());
        return moved;
    }

private:
    QPointF tf(QPointF p) const { return cmd_.transform_position(p); }
    const PlanTransform& transform() const { return cmd_.transform; }

    // Returns whether the key acted; a false result is left out of the count.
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
        // A point reached again reports success but stays put. With a shift of (5, 0), a point at
        // east 100 shared by two selected lines ends at 105, not 110.
        if (!moved_points_.insert(p.get()).second)
            return true;
        const QPointF before(p->east, p->north);
        const QPointF after = tf(before);
        p->east = after.x();
        p->north = after.y();
        // The slot holds the point itself, not its place in the list, so undo still finds it after
        // the list changes.
        snap_.points.push_back({p, before, after});
        return true;
    }
    bool shift_points(const std::vector<PointPtr>& pts)
    {
        bool any = false;
        // The call stands before the "||" on purpose: the other way round, the first success would
        // stop the remaining points from moving.
        for (const PointPtr& p : pts)
            any = shift_point(p) || any;
        return any;
    }

    // The first point of that name. A few names scan the list; more are found in one
    // pass that keeps only the names the keys ask for.
    PointPtr point_named(const QString& name)
    {
        if (!indexed_) {
            for (const PointPtr& p : w_.project().points)
                if (p && p->name == name)
                    return p;
            return nullptr;
        }
        // The index stores list positions, so they are checked against the current size before
        // use.
        const auto it = points_by_name_.constFind(name);
        return it == points_by_name_.constEnd() || *it >= w_.project().points.size() ? nullptr : w_.project().points[*it];
    }

    // Collects the distinct names asked for by point and label keys, the two kinds that look
    // points up by name. Once the index is on, a name outside this set would not be found, so a
    // new kind of key that calls point_named must be added here.
    void index_points(const std::vector<Key>& keys)
    {
        QSet<QString> wanted;
        for (const Key& k : keys)
            if (k.kind == QLatin1String("point") || k.kind == QLatin1String("point_label"))
                if (const std::optional<QString> name = key_text(k, 0))
                    wanted.insert(*name);
        if (wanted.size() <= 8)
            return;
        indexed_ = true;
        points_by_name_.reserve(wanted.size());
        for (std::size_t i = 0; i < w_.project().points.size(); ++i) {
            const PointPtr& p = w_.project().points[i];
            // The first point of a name wins, as in the plain scan, so both ways of searching give
            // the same point when names repeat.
            if (!p || !wanted.contains(p->name) || points_by_name_.contains(p->name))
                continue;
            points_by_name_.insert(p->name, i);
            if (points_by_name_.size() == wanted.size())
                break;
        }
    }

    bool move_point(const Key& k)
    {
        const std::optional<QString> name = key_text(k, 0);
        return name && shift_point(point_named(*name));
    }

    // ---- point labels -------------------------------------------------------------
    // A label is drawn at point + (0.6 h, 0.3 h) + its offset. Its anchor is taken before
    // any key acts, so that a label selected with its point goes once, wherever the point
    // goes; the new offset is worked out after every key acted.
    struct LabelPlan {
        QString name;
        PointPtr point;
        QPointF anchor;
        // The text height before the transform; finish_labels derives the new height from it.
        double h0 = 0.0;
        bool used = false;
    };

    void plan_labels(const std::vector<Key>& keys)
    {
        if (!canvas_)
            return;
        const double h = 1.6 * annotation_scale_k(w_.project().survey_scale);
        for (const Key& k : keys) {
            const std::optional<QString> name = k.kind == QLatin1String("point_label") ? key_text(k, 0) : std::nullopt;
            if (!name || label_plans_.contains(*name))
                continue;
            // A label without its point gets no plan, which sends move_label to its fallback.
            const PointPtr p = point_named(*name);
            if (!p)
                continue;
            LabelPlan plan{*name, p, {}, point_label_height_for(w_.project().scene_object_style_overrides, *name, h)};
            plan.anchor = w_.project().point_label_anchor_world(*name, QPointF(p->east, p->north), plan.h0);
            label_plans_.insert(*name, plan);
        }
    }

    bool move_label(const Key& k)
    {
        const std::optional<QString> name = key_text(k, 0);
        if (!name || !canvas_)
            return false;
        const auto it = label_plans_.find(*name);
        // Only notes that the label is wanted. Its offset cannot be computed yet, since a later
        // key may still move the point.
        if (it != label_plans_.end()) {
            it->used = true;
            label_order_.push_back(*name);
            return true;
        }
        // A label whose point is gone: a shift still moves its offset.
        if (!transform().is_translation())
            return false;
        // With no point there is no anchor to turn or scale, so the displacement is simply added
        // to the stored offset, or to zero when none is stored.
        const std::optional<QPointF> before = label_offset(*name);
        set_label_offset(*name, before, before.value_or(QPointF(0, 0)) + transform().displacement());
        return true;
    }

    // No stored offset is kept distinct from a zero one, so undo can hand back the absence itself.
    std::optional<QPointF> label_offset(const QString& name) const
    {
        if (!w_.project()._point_label_offsets_world.contains(name))
            return std::nullopt;
        return w_.project()._point_label_offsets_world.value(name);
    }
    void set_label_offset(const QString& name, std::optional<QPointF> before, QPointF after)
    {
        w_.project().set_point_label_offset(name, after);
        snap_.labels.push_back({name, before, after});
    }

    void finish_labels()
    {
        const PlanTransform& t = transform();
        for (const QString& name : label_order_) {
            const LabelPlan& plan = label_plans_[name];
            const double h1 = t.size(plan.h0);
            // Read after the keys acted, so this is the moved position if the point was selected
            // too.
            const QPointF at(plan.point->east, plan.point->north);
            // Takes the transformed anchor and subtracts what the drawing adds by itself. With
            // height 2, a point at (100, 100), no offset and a shift of (10, 0), the anchor goes
            // from (101.2, 100.6) to (111.2, 100.6). If the point moved to (110, 100), the offset
            // stays (0, 0); if it stayed, the offset becomes (10, 0).
            const QPointF offset = tf(plan.anchor) - at - QPointF(0.6 * h1, 0.3 * h1);
            set_label_offset(name, label_offset(name), offset);
            const Key whole = scene_key("point_label", {name});
            if (t.turns()) {
                // overrides() cannot be null here: names enter label_order_ only when there is a
                // canvas.
                const DataMap* own = overrides()->find(whole);
                const double r = own ? element_geometry::number_at(*own, QStringLiteral("rotation_deg")).value_or(0.0)
                                     : 0.0;
                merge_override(whole, DataMap{{QStringLiteral("rotation_deg"), DataValue(t.screen_angle(r))}});
            }
            if (t.sizes())
                merge_override(whole, DataMap{{ek::font_size_m, DataValue(h1)}});
        }
    }

    // ---- drawing elements -----------------------------------------------------------
    DrawElementPtr element(std::optional<qint64> uid)
    {
        if (!uid)
            return nullptr;
        // Built at the first drawing key, so a run without such keys never walks the elements. If
        // a uid occurs twice, the first element keeps it.
        if (elements_by_uid_.empty())
            for (const DrawElementPtr& e : w_.project().draw_elements)
                if (e)
                    elements_by_uid_.emplace(static_cast<qint64>(e->uid), e);
        const auto it = elements_by_uid_.find(*uid);
        return it == elements_by_uid_.end() ? nullptr : it->second;
    }

    // One slot per element, with its data as it was before the first change. Must be called before
    // the data is touched; the empty after-value is filled at the end of run.
    void touch_element(const DrawElementPtr& e)
    {
        if (touched_elements_.insert(e.get()).second)
            snap_.elements.push_back({e, deep_copy(e->data), {}});
    }

    bool move_draw(const Key& k)
    {
        const DrawElementPtr e = element(key_int(k, 0));
        if (!e)
            return false;
        touch_element(e);
        // A key with the uid alone means the whole element. Further items name a part and, where
        // it applies, a number within that part.
        if (k.items.size() <= 1)
            return draw_.whole(*e);
        return draw_.part(*e, key_text(k, 1).value_or(QString()), key_int(k, 2));
    }

    // ---- records by list and position --------------------------------------------------
    template <typename List, typename Value, typename Access>
    void record_slot(List* list, std::size_t index, Value before, Value after, Access access)
    {
        // The restorer keeps the list and a position instead of a reference to the record, which a
        // growing list would invalidate. If the list has become shorter than the position, it does
        // nothing. The access function picks the field to write and must return a reference.
        snap_.records.push_back([list, index, before = std::move(before), after = std::move(after),
                                 access](bool to_after) {
            if (index < list->size())
                access((*list)[index]) = to_after ? after : before;
        });
    }

    bool move_contour(const Key& k)
    {
        auto& levels = w_.project().elevation_contours;
        const std::optional<std::size_t> level = in_range(key_int(k, 0), levels.size());
        if (!level)
            return false;
        const std::optional<std::size_t> line = in_range(key_int(k, 1), levels[*level].polylines.size());
        if (!line)
            return false;
        // The whole line is replaced and kept in two versions, before and after.
        Polyline2D& pl = levels[*level].polylines[*line];
        Polyline2D before = pl, after;
        after.reserve(pl.size());
        for (const EastNorth& p : pl)
            after.push_back(tf(p));
        pl = after;
        // Not record_slot, because two nested positions have to be checked. The captured reference
        // is to a member of the project, not to a local, so it stays valid after this call.
        snap_.records.push_back([&levels, level = *level, li = *line, before = std::move(before),
                                 after = std::move(after)](bool to_after) {
            if (level < levels.size() && li < levels[level].polylines.size())
                levels[level].polylines[li] = to_after ? after : before;
        });
        return true;
    }

    bool move_structural_line(const Key& k)
    {
        const std::optional<std::size_t> i = in_range(key_int(k, 0), w_.project().structural_lines.size());
        if (!i)
            return false;
        StructuralLineEntry& entry = w_.project().structural_lines[*i];
        if (StructuralLine* line = std::get_if<StructuralLine>(&entry)) {
            // Both rows are shifted before the results are combined, so success in the first
            // cannot skip the second. Undo needs no record here, as each point has its own slot.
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
            list_of_kind(w_.project().line_sign_lists(), scene_keys::LINE_SIGN_FAMILIES, k.kind);
        const std::optional<std::size_t> i = list ? in_range(key_int(k, 0), list->size()) : std::nullopt;
        if (!i)
            return false;
        std::vector<LineSignVertex>& vertices = (*list)[*i].vertices;
        // Copied before the loop, since the loop changes the vertices in place.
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
            list_of_kind(w_.project().point_sign_lists(), scene_keys::POINT_SIGN_FAMILIES, k.kind);
        const std::optional<std::size_t> i = list ? in_range(key_int(k, 0), list->size()) : std::nullopt;
        if (!i)
            return false;
        PointSignPlacement& s = (*list)[*i];
        const PointSignPlacement before = s;
        const QPointF at = tf(QPointF(s.east, s.north));
        s.east = at.x();
        s.north = at.y();
        // A sign keeps its own turn in a mirror image.
        const PlanTransform& t = transform();
        // An absent rotation counts as 0 and becomes an explicit value. The whole placement is
        // recorded, so undo brings the absence back.
        if (t.turns() && !t.reflects())
            s.rotation_deg = t.plan_angle(s.rotation_deg.value_or(0.0));
        // A stored scale of 0 stands for 1: doubled, it becomes 2, while 1.5 becomes 3.
        if (t.sizes())
            s.block_scale = (s.block_scale == 0.0 ? 1.0 : s.block_scale) * t.factor();
        record_slot(list, *i, before, s, [](PointSignPlacement& r) -> auto& { return r; });
        return true;
    }

    bool move_relief(const Key& k)
    {
        ModelList<ReliefSymbolRecord>* list = relief_list(w_, k.kind);
        const std::optional<std::size_t> i = list ? in_range(key_int(k, 0), list->size()) : std::nullopt;
        const std::optional<QString> part = key_text(k, 1);
        if (!i || !part)
            return false;
        // The upper and lower lines are survey points, undone through their point slots. Strokes
        // and circles are values inside the record and are addressed by the number in the key's
        // third item.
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
                                   c.r = transform().size(c.r);
                               });
        return false;
    }

    // Entry j of a record's list shifted; the restorer puts the whole list back.
    template <typename List, typename Record, typename Entry, typename Shift>
    bool shift_entry(List* list, std::size_t i, std::vector<Entry>& entries, std::optional<qint64> j,
                     std::vector<Entry> Record::*field, Shift shift)
    {
        const std::optional<std::size_t> at = in_range(j, entries.size());
        // A missing or out-of-range number leaves the list alone, and the key is not counted.
        if (!at)
            return false;
        std::vector<Entry> before = entries;
        shift(entries[*at]);
        record_slot(list, i, std::move(before), entries, [field](Record& r) -> auto& { return r.*field; });
        return true;
    }

    void map_circle(TalusCircle& c) const
    {
        const QPointF p = tf(QPointF(c.x, c.y));
        c.x = p.x();
        c.y = p.y();
        c.radius = transform().size(c.radius);
    }

    bool shift_all_circles(ModelList<AreaSymbolRecord>* list, std::size_t i)
    {
        std::vector<TalusCircle>& circles = (*list)[i].circles;
        // A record without circles reports nothing done and leaves no entry in the snapshot.
        if (circles.empty())
            return false;
        std::vector<TalusCircle> before = circles;
        for (TalusCircle& c : circles)
            map_circle(c);
        record_slot(list, i, std::move(before), circles, [](AreaSymbolRecord& r) -> auto& { return r.circles; });
        return true;
    }

    // The fill lists a record holds go with its outline.
    bool shift_stored_fill(ModelList<AreaSymbolRecord>* list, std::size_t i)
    {
        AreaStoredFill& f = (*list)[i].stored;
        if (!f.any())
            return false;
        // The old lists must be kept before the mapping below overwrites them. They go through
        // fill_before_ and not straight to record_slot, because element keys of the same record
        // may have changed them already.
        keep_fill_before(list, i);
        map_area_stored_fill(
            f, [this](QPointF p) { return tf(p); }, [this](double s) { return transform().size(s); },
            [this](double a) { return transform().plan_angle(a); });
        return true;
    }

    // A record's fill lists as they were before this command first changed them: one
    // restorer per record, written when every key has acted, so that several elements
    // of one fill undo to the very lists they started from.
    void keep_fill_before(ModelList<AreaSymbolRecord>* list, std::size_t i)
    {
        if (fill_before_.find({list, i}) == fill_before_.end()) {
            fill_before_.emplace(std::make_pair(list, i), (*list)[i].stored);
            fill_order_.emplace_back(list, i);
        }
    }

    void record_fill_slots()
    {
        // Runs once per application, after the keys: the saved lists are moved out of the map, and
        // the current ones are read as the after-value.
        for (const auto& [list, i] : fill_order_)
            record_slot(list, i, std::move(fill_before_.at({list, i})), (*list)[i].stored,
                        [](AreaSymbolRecord& r) -> auto& { return r.stored; });
    }

    bool move_area(const Key& k)
    {
        ModelList<AreaSymbolRecord>* list = area_list(w_, k.kind);
        const std::optional<QString> part = key_text(k, 1);
        const std::optional<qint64> index = key_int(k, 0);
        if (!list || !part || !index)
            return false;
        // The number in the key is resolved to a position in the list, and only that position may
        // index it. whole_areas_ keeps the key's own number, while moved_whole_ keeps the record
        // found.
        const std::optional<std::size_t> i =
            edit_trim::resolve_area_record_index(edit_model_of(w_), k.kind, *index);
        if (!i || *i >= list->size())
            return false;
        AreaSymbolRecord& r = (*list)[*i];
        // The records keep no pattern of their own but the talus circles, which are
        // placed inside the outline: they go with it.
        if (*part == QLatin1String("contour") || *part == QLatin1String("fill")) {
            // Passed on to the regeneration at the end of run, which leaves out the records noted
            // here.
            moved_whole_.insert(&r);
            // The results are stored first so that outline, fill and circles are all processed;
            // chained directly with "||", the first success would skip the rest.
            const bool a = shift_points(r.contour);
            const bool b = shift_stored_fill(list, *i);
            return shift_all_circles(list, *i) || a || b;
        }
        if (*part == QLatin1String("circle") && k.kind == QLatin1String("talus"))
            return shift_entry(list, *i, r.circles, key_int(k, 2), &AreaSymbolRecord::circles,
                               [&](TalusCircle& c) { map_circle(c); });
        if (is_area_symbol_pattern_key(k))
            return move_fill_element(list, *i, k, *index, *part);
        return false;
    }

    void note_whole_areas(const std::vector<Key>& keys)
    {
        // A key such as ("talus", 4, "fill") notes the pair ("talus", 4). An element key of that
        // area then leaves its movement to the area, wherever the two stand in the selection.
        for (const Key& k : keys) {
            const std::optional<QString> part = key_text(k, 1);
            const std::optional<qint64> n = key_int(k, 0);
            if (part && n && scene_keys::is_area_kind(k.kind) &&
                (*part == QLatin1String("contour") || *part == QLatin1String("fill")))
                whole_areas_.insert({k.kind, *n});
        }
    }

    // Areas and relief signs standing on moved survey points, not moved whole by their
    // own keys, are made again on the new outline in this same step.
    void follow_moved_points()
    {
        // 0.75 is the factor used when there is no canvas to ask.
        const double factor = canvas_ ? canvas_->cliff_stroke_factor() : 0.75;
        for (auto& restore : regenerate_on_moved_points(w_.project(), moved_points_, moved_whole_, factor))
            snap_.records.push_back(std::move(restore));
    }

    // One element of a fill: the generated list of its part is first copied into the
    // record (unless it holds one), so the rest of the fill stays where it was drawn.
    bool move_fill_element(ModelList<AreaSymbolRecord>* list, std::size_t i, const Key& k, qint64 key_index,
                           const QString& part)
    {
        const std::optional<qint64> j = key_int(k, 2);
        if (!j)
            return false;
        // An element of an area that moves whole goes with it, once.
        if (whole_areas_.contains({k.kind, key_index}))
            return true;
        AreaSymbolRecord& r = (*list)[i];
        if (!area_fill_part_has_element(r, k.kind, part, *j)) {
            // Once per record and part: later elements of the same list find it stored.
            const std::optional<AreaFillEntry> entry = area_fill_entry_hook(w_.project())(k.kind, key_index);
            if (!entry)
                return false;
            // The generated list is built in a copy, so if the element turns out not to exist the
            // record is left exactly as it was.
            AreaSymbolRecord filled = r;
            materialize_area_fill_part(filled, k.kind, part, *entry);
            if (!area_fill_part_has_element(filled, k.kind, part, *j))
                return false;
            keep_fill_before(list, i);
            r.stored = std::move(filled.stored);
        }
        // Does nothing if the lists were saved above or by an earlier key; it matters when the
        // element was already stored.
        keep_fill_before(list, i);
        return map_area_fill_element(
            r, k.kind, part, *j, [this](QPointF p) { return tf(p); }, [this](double s) { return transform().size(s); });
    }

    MoveSceneObjectsCommand& cmd_;
    Workbench& w_;
    CanvasToolView* canvas_; // the keyed state and the labels are moved only with a canvas
    TransformSnapshot& snap_;
    // Addresses serve as identity here. The snapshot slots hold the same points for as long as the
    // command is being applied.
    std::unordered_set<const Point*> moved_points_;
    std::unordered_set<const DrawElement*> touched_elements_;
    QHash<QString, std::size_t> points_by_name_; // positions in w_.points
    // Tells point_named to trust the index. An empty index alone would not do, since the wanted
    // names may all be missing from the project.
    bool indexed_ = false;
    // Empty also means not built yet.
    std::unordered_map<qint64, DrawElementPtr> elements_by_uid_;
    DrawElementTransformer draw_;
    QHash<QString, LabelPlan> label_plans_;
    // Label names in the order of their keys. The hash above has no fixed order, so the writes
    // follow this list.
    std::vector<QString> label_order_;
    std::map<std::pair<ModelList<AreaSymbolRecord>*, std::size_t>, AreaStoredFill> fill_before_;
    // The keys of fill_before_ in the order of first change, so the restorers do not depend on the
    // address order of the map.
    std::vector<std::pair<ModelList<AreaSymbolRecord>*, std::size_t>> fill_order_;
    QSet<QPair<QString, qint64>> whole_areas_; // (kind, key number) of the areas moved whole
    std::unordered_set<const AreaSymbolRecord*> moved_whole_; // the records of those areas
};

// A plain move: the displacement is kept in delta and also turned into the transform that the
// Applier uses.
MoveSceneObjectsCommand::MoveSceneObjectsCommand(Workbench* mw, std::vector<SceneObjectKey> keys_, QPointF delta_)
    : Command(QStringLiteral("Переместить выбранные объекты")), main_window(mw), keys(std::move(keys_)),
      delta(delta_), transform(PlanTransform::translation(delta_))
{
}

MoveSceneObjectsCommand::MoveSceneObjectsCommand(Workbench* mw, std::vector<SceneObjectKey> keys_,
                                                 PlanTransform transform_, const QString& name)
    : Command(name), main_window(mw), keys(std::move(keys_)), transform(transform_)
{
}

MoveSceneObjectsCommand::~MoveSceneObjectsCommand() = default;

// Drops keys without a kind and exact repeats, keeping the first of each in its place. The stored
// keys stay as given.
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

// Maps spellings of one object to one key. For drawing elements, (7) and (7, "*") both give (7,
// "*"), while a part such as (7, "text") stays itself. For point signs, (3) and (3, "block") both
// give (3, "block"). For a point label only the first item counts.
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
    // A kept snapshot means this is a redo. The recorded values are written back instead of
    // computing the transform again, so the result is the same to the last digit.
    if (state_) {
        _restore(true);
        return;
    }
    TransformSnapshot snap;
    Applier applier(*this, snap);
    // A failure part-way (the TIN upkeep included) puts back everything done so far and
    // leaves the project as it was, its unsaved-changes flag and selection too; the
    // executor then records nothing and reports the error.
    Workbench& wb = *main_window;
    const bool was_dirty = wb.project().project_dirty;
    // The stack depth before the move; whatever lies above it later was pushed by the upkeep.
    const std::size_t entries = wb.project().undo_stack.size();
    Selection* sel = selection_of(wb);
    const std::vector<SceneObjectKey> selection = sel ? sel->selected_scene_object_keys : std::vector<SceneObjectKey>();
    RollbackGuard guard([&] {
        // A throw inside run finds state_ still unset, so the partial snapshot takes its place for
        // _restore to read. Its after-values may be missing, but the backward direction does not
        // use them.
        if (!state_)
            state_ = std::move(snap);
        // Upkeep steps still on the stack are this move's latest changes.
        while (wb.project().undo_stack.size() > entries) {
            // One failing step must not keep the older ones from being undone, so its exception is
            // swallowed and the step is dropped all the same.
            try {
                wb.project().undo_stack.back()->undo();
            } catch (...) {
            }
            wb.project().undo_stack.pop_back();
        }
        _restore(false);
        state_.reset();
        tin_ = MovedTinUpkeep();
        // Has to follow _restore, which marks the project as changed on its way out. The selection
        // is put back after it for the same reason, as _restore may set its own.
        wb.project().project_dirty = was_dirty;
        if (sel)
            sel->selected_scene_object_keys = selection;
    });
    const int moved = applier.run(_normalized_keys(), true);
    *moved_report = moved;
    // Nothing acted, so the guard is released without a rollback. state_ stays empty, which makes
    // a later undo do nothing.
    if (moved == 0 || snap.empty()) {
        guard.commit();
        applied_nothing = true;
        return;
    }
    // Must happen before the TIN upkeep, which reads the moved points from state_.
    state_ = std::move(snap);
    // The caller asked for the old selection on undo but named none for afterwards, so the
    // selection is cleared, just as _restore does on redo.
    if (restores_selection && !selection_after && sel)
        sel->selected_scene_object_keys.clear();
    _keep_tin_current();
    // As the TIN upkeep left it: a rebuild renumbers the contour keys it holds.
    if (selection_after && sel)
        selection_after = sel->selected_scene_object_keys;
    // Released only after the upkeep, so a failure there still rolls the move back.
    guard.commit();
    _notify_changed();
}

// Applies the transform to the given keys and fills the caller's snapshot. It sets no state_,
// installs no rollback and does not regenerate signs standing on moved points; those remain with
// the caller.
int MoveSceneObjectsCommand::_apply_to(const std::vector<SceneObjectKey>& keys, TransformSnapshot& snap)
{
    Applier applier(*this, snap);
    return applier.run(keys);
}

void MoveSceneObjectsCommand::undo()
{
    if (state_)
        _restore(false);
}

// Writes one side of the snapshot back into the model; state_ must be set. Nothing is recalculated
// from the transform.
void MoveSceneObjectsCommand::_restore(bool after)
{
    const TransformSnapshot& s = *state_;
    SurfaceHost* surface = main_window ? main_window->surface_host() : nullptr;
    // The upkeep came after the move, so undo takes it back before the points return, and redo
    // repeats it below once they have moved again.
    if (!after && surface)
        undo_tin_upkeep(*surface, tin_);
    for (const TransformSnapshot::PointSlot& p : s.points) {
        const QPointF& at = after ? p.after : p.before;
        p.point->east = at.x();
        p.point->north = at.y();
    }
    // Copied again so that the live element never shares values with the snapshot, which must
    // survive any number of undo and redo steps.
    for (const TransformSnapshot::ElementSlot& e : s.elements)
        e.element->data = deep_copy(after ? e.after : e.before);
    // Several keys may write one list in turn (two circles of one record): redo replays
    // the writes in order, undo walks them back, so the first write's before-state wins.
    if (after)
        for (const auto& restore : s.records)
            restore(true);
    else
        for (auto it = s.records.rbegin(); it != s.records.rend(); ++it)
            (*it)(false);
    if (canvas_tool_view_of(*main_window)) {
        for (const TransformSnapshot::LabelSlot& l : s.labels)
            main_window->project().set_point_label_offset(l.name, after ? l.after : l.before);
        // The map is replaced as a whole, not merged, so entries the move added disappear on undo.
        if (s.overrides_before)
            main_window->project().scene_object_style_overrides.assign((after ? *s.overrides_after : *s.overrides_before).entries());
    }
    if (after && surface)
        redo_tin_upkeep(*surface, tin_);
    // Redo sets selection_after if there is one, and otherwise clears the selection when only
    // restores_selection is given. Undo prefers restores_selection and falls back to
    // selection_after. With neither set, the selection is left alone in both directions.
    if (Selection* sel = selection_of(*main_window)) {
        std::vector<SceneObjectKey>& selection = sel->selected_scene_object_keys;
        if (after && selection_after)
            selection = *selection_after;
        else if (after && restores_selection)
            selection.clear();
        else if (!after && (restores_selection || selection_after))
            selection = restores_selection ? *restores_selection : *selection_after;
    }
    _notify_changed();
}

void MoveSceneObjectsCommand::_keep_tin_current()
{
    // Only survey points are listed, each with its old and new place. Moved drawings and signs are
    // not part of this list.
    std::vector<MovedVertex> moved;
    moved.reserve(state_->points.size());
    for (const TransformSnapshot::PointSlot& p : state_->points)
        moved.push_back({p.point, p.before, p.after});
    if (SurfaceHost* surface = main_window ? main_window->surface_host() : nullptr)
        keep_tin_current_after_move(*surface, moved, tin_);
}

// Runs after the first execution and after each restore, so undoing also marks the project as
// changed. The snap data is invalidated before the refresh, so that the refresh does not meet
// positions from before the change.
void MoveSceneObjectsCommand::_notify_changed()
{
    main_window->project().project_dirty = true;
    if (CanvasToolView* canvas = canvas_tool_view_of(*main_window)) {
        canvas->invalidate_point_snap();
        canvas->refresh_after_edit();
    }
}
