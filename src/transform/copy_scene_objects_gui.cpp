/*
 * Copies the chosen scene objects and keeps the result undoable. The first execute() captures the
 * screen geometry of objects that have no record to clone, then a Copier appends the copies to the
 * project's lists: records are cloned first and transformed afterwards, while points and plain
 * primitives are placed as they are made. Appended tails and added style overrides become
 * undo/redo steps; later executions replay them forwards and undo() runs them backwards.
 * Triangulation upkeep is kept apart from the steps, done after them and undone before them.
 */
#include "transform/copy_scene_objects_gui.h"

#include "canvas/canvas_tool_view_gui.h"
#include "edit/edit_targets_gui.h"
#include "model/element_keys.h"
#include "project/project_operations.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"
#include "selection/selection.h"
#include "surface/surface_host.h"
#include "transform/transform_shared_gui.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace ek = element_keys;
using Key = SceneObjectKey;

// The scene objects the copies are made from, in the frame of the first execution.
struct CopyPrepared {
    // Stays empty without a canvas, with an invalid canvas state or when no key needed screen
    // geometry; a primitive copy then gives up.
    std::optional<SceneState> state;
    QHash<Key, std::shared_ptr<const SceneObject>> objects;
};

namespace {

// The base a name would be made from: the name, or the name without a "_<digits>" end.
bool meets_a_base(const QString& name, const QSet<QString>& bases)
{
    if (bases.contains(name))
        return true;
    // With the base "A_copy", the name "A_copy_12" is cut at its last underscore and matches,
    // while "A_copy_" and "A_copy_b" do not. Such names cannot clash with anything take_unique()
    // builds, so leaving them out is harmless.
    const int cut = name.lastIndexOf(QLatin1Char('_'));
    if (cut <= 0 || cut == name.size() - 1)
        return false;
    for (int i = cut + 1; i < name.size(); ++i)
        if (!name[i].isDigit())
            return false;
    return bases.contains(name.left(cut));
}

} // namespace

// Collects just the names that could stand in the way of a copy, not the whole list, so
// take_unique() may only be asked about bases that were given here.
PointNameSet::PointNameSet(const ModelList<PointPtr>& points, const QSet<QString>& bases)
{
    // Every base ends in "_copy": a name without it meets none (a cheap test first).
    static const QLatin1String mark("_copy");
    for (const PointPtr& p : points)
        if (p && p->name.contains(mark) && meets_a_base(p->name, bases))
            taken_.insert(p->name);
}

QString PointNameSet::take_unique(const QString& base)
{
    // With "A_copy" and "A_copy_2" taken, the base "A_copy" yields "A_copy_3"; numbering starts at
    // 2 and the first gap is used. The result is entered as taken at once, so a second copy in the
    // same run cannot get it too.
    QString name = base;
    for (int n = 2; taken_.contains(name); ++n)
        name = base + QLatin1Char('_') + QString::number(n);
    taken_.insert(name);
    return name;
}

namespace {

std::optional<QPointF> screen_to_plan(const QPointF& s, const SceneState& state)
{
    // A zero scale would divide by zero below, so it counts as no answer even in a state marked
    // valid.
    if (!state.valid || state.scale == 0.0)
        return std::nullopt;
    // Screen y grows downwards and north upwards, so y is first mirrored by the height. With
    // height 600, padding 20, no offset, scale 2 and min_north 100, a screen y of 380 gives 100 +
    // (600 - 380 - 20) / 2 = 200.
    return QPointF(state.min_east + (s.x() - state.padding - state.offset_x) / state.scale,
                   state.min_north + (state.height - s.y() - state.padding - state.offset_y) / state.scale);
}

// Must stay in step with the branches of Copier::copy(). A kind accepted here gets no geometry
// captured on its own account, so it would yield no copy if copy() sent it down the primitive
// path. A "draw" key with more than one item goes that path.
bool kind_copies_as_record(const QString& kind, std::size_t items)
{
    return kind == QLatin1String("point") || (kind == QLatin1String("draw") && items == 1) ||
           kind == QLatin1String("contour") || kind == QLatin1String("struct_line") ||
           scene_keys::is_line_sign_family(kind) || scene_keys::is_point_sign_family(kind);
}

} // namespace

// A plain drawing element from a scene object's screen geometry, every point taken to
// the plan and through tf; nothing for points, dimensions and degenerate shapes.
std::optional<DrawElement> element_from_scene_object(const SceneObject& o, const SceneState& state,
                                                     const std::function<QPointF(QPointF)>& tf)
{
    if (!state.valid)
        return std::nullopt;
    const auto plan = [&](QPointF s) -> std::optional<QPointF> {
        const std::optional<QPointF> p = screen_to_plan(s, state);
        return p ? std::optional<QPointF>(tf(*p)) : std::nullopt;
    };
    const auto pair = [](QPointF p) { return DataValue::pair(p.x(), p.y()); };
    // Turns pixel sizes into plan sizes for the radius and the text height; the floor keeps those
    // divisions finite. Only positions pass through tf, so a transform that scales does not change
    // these sizes here.
    const double scale = std::max(state.scale, 1e-6);
    DataMap d;
    QString type;
    if (o.shape == QLatin1String("line")) {
        const auto a = plan(o.p1), b = plan(o.p2);
        if (!a || !b)
            return std::nullopt;
        type = ek::type_line;
        d.set(ek::p1, pair(*a));
        d.set(ek::p2, pair(*b));
    } else if (o.shape == QLatin1String("polyline") || o.shape == QLatin1String("polygon")) {
        DataList pts;
        for (const QPointF& s : o.points)
            if (const auto p = plan(s))
                pts.push_back(pair(*p));
        // Closes the ring by repeating its first point, unless the transformed ends are already
        // equal: a square of four corners is stored as five points. An outline of two points is
        // left open.
        if (o.is_closed_outline() && pts.size() >= 3 && !(pts.front() == pts.back()))
            pts.push_back(pts.front());
        if (pts.size() < 2)
            return std::nullopt;
        type = ek::type_polyline;
        d.set(ek::points, DataValue(std::move(pts)));
        // A polygon is stored as filled whatever its own flag says; a polyline follows the flag.
        d.set(ek::filled, o.shape == QLatin1String("polygon") || o.filled);
    } else if (o.shape == QLatin1String("circle")) {
        const auto c = plan(o.center);
        const double r = o.radius_px / scale;
        // Written as a negated comparison so that a NaN radius is refused along with zero and
        // negative ones.
        if (!c || !(r > 0))
            return std::nullopt;
        type = ek::type_circle;
        d.set(ek::center, pair(*c));
        d.set(ek::radius, r);
        d.set(ek::filled, o.filled);
    } else if (o.shape == QLatin1String("text")) {
        const auto a = plan(o.anchor);
        if (!a)
            return std::nullopt;
        type = ek::type_text;
        d.set(ek::position, pair(*a));
        d.set(ek::text, o.text);
        d.set(ek::rotation, o.rotation_deg);
        // A missing font size counts as 12 px and anything under 4 px is raised to 4 before the
        // conversion. At scale 2, font_px 0 gives 6 and font_px 3 gives 2.
        d.set(ek::font_size_m, std::max(o.font_px > 0 ? o.font_px : 12.0, 4.0) / scale);
        d.set(ek::font_italic, o.italic);
    } else {
        return std::nullopt;
    }
    return DrawElement(type, std::move(d), QStringLiteral("Draw"));
}

// One first execution: the copies appended, each list's appended tail and every added
// style override noted as one undo/redo step once the copies are in their final place.
class CopySceneObjectsCommand::Copier {
public:
    // The steps belong to the caller and must outlive the Copier, because the finishers and
    // rollback() write to them.
    Copier(CopySceneObjectsCommand& cmd, std::vector<Step>& steps)
        : cmd_(cmd), w_(*cmd.main_window), canvas_(canvas_tool_view_of(w_)), steps_(steps)
    {
    }

    // The count of given keys (by marker) that produced a copy.
    void run(const std::vector<Key>& keys)
    {
        // Has to come before the first copy: it reads the names from the point list as it stood.
        find_point_sources(keys);
        QSet<Key> markers;
        std::vector<Key> new_keys;
        for (const Key& k : keys) {
            // Keys that share a marker give one copy, made from the first of them. The marker is
            // entered before the attempt, so when the first key fails the later ones are not tried
            // either.
            const Key marker = marker_for_key(k);
            if (markers.contains(marker))
                continue;
            markers.insert(marker);
            if (copy(k, new_keys))
                copied_markers_.insert(marker);
        }
        // The keys name the fresh copies, so the transform leaves the sources where they are. The
        // snapshot is thrown away because undo removes the copies whole and never needs their
        // untransformed state.
        TransformSnapshot scratch;
        cmd_._apply_to(new_keys, scratch);
        for (const auto& [source, copy] : whole_copies_)
            cmd_._after_whole_copy(*source, *copy);
        // Must follow the transform and the hook: tails are copied by value here, so contour lines
        // and sign records taken any earlier would come back untransformed on redo.
        finish();
        // The report lists the given keys, including those that shared a marker with a copied one,
        // while the count is of distinct markers. Three keys with two markers, both copied, report
        // three keys and the number 2.
        for (const Key& k : keys)
            if (copied_markers_.contains(marker_for_key(k)))
                cmd_.copied_report->push_back(k);
        *cmd_.moved_report = copied_markers_.size();
    }

    // Takes back what was appended so far (a step that throws).
    void rollback()
    {
        // Appends have no steps until finish() runs, so the pending tails are turned into steps
        // first; undoing them last to first then empties the lists of the copies.
        finish();
        for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
            it->undo();
        steps_.clear();
    }

private:
    QPointF tf(QPointF p) const { return cmd_.transform_position(p); }

    // Record kinds hand back the key of their copy through push(), and run() transforms it later.
    // Points and primitives go through tf on creation and add no key, otherwise they would be
    // moved twice.
    bool copy(const Key& k, std::vector<Key>& new_keys)
    {
        const QString& kind = k.kind;
        if (kind == QLatin1String("point"))
            return copy_point(k);
        if (kind == QLatin1String("draw") && k.items.size() == 1)
            return push(copy_draw_whole(k), new_keys);
        if (kind == QLatin1String("contour"))
            return push(copy_contour(k), new_keys);
        if (kind == QLatin1String("struct_line"))
            return push(copy_structural_line(k), new_keys);
        if (scene_keys::is_line_sign_family(kind))
            return push(copy_line_sign(k), new_keys);
        if (scene_keys::is_point_sign_family(kind))
            return push(copy_point_sign(k), new_keys);
        return copy_as_draw_primitive(k);
    }
    static bool push(std::optional<Key> k, std::vector<Key>& out)
    {
        if (k)
            out.push_back(std::move(*k));
        return k.has_value();
    }

    // The list's tail from its size before the first append becomes one step.
    template <typename T>
    void track(ModelList<T>& list)
    {
        // Has to be called before the append, since the size read on the first call divides old
        // items from new. Later appends to the same list join that tail: a list of 10 that gains
        // three copies gets one step holding items 10 to 12.
        if (!tracked_.insert(&list).second)
            return;
        const std::size_t from = list.size();
        finishers_.push_back([this, &list, from] {
            if (list.size() <= from)
                return;
            auto tail = std::make_shared<std::vector<T>>(list.vec().begin() + from, list.vec().end());
            // Undo removes by count from the end, so whatever was added after the copies must have
            // been undone already. For lists of pointers, redo puts back the same objects, so keys
            // built on their uid still fit.
            steps_.push_back({[&list, tail] {
                                  const std::size_t n = std::min(tail->size(), list.size());
                                  list.erase(list.end() - static_cast<std::ptrdiff_t>(n), list.end());
                              },
                              [&list, tail] { list.insert(list.end(), tail->begin(), tail->end()); }});
        });
    }
    template <typename T>
    std::size_t append(ModelList<T>& list, T value)
    {
        track(list);
        list.push_back(std::move(value));
        return list.size() - 1;
    }

    void finish()
    {
        // Emptied after use, so a rollback() that comes after a completed finish() does not record
        // the same tails again.
        for (const auto& f : finishers_)
            f();
        finishers_.clear();
    }

    void add_override(const Key& key, DataMap style)
    {
        SceneStyleOverrideMap& map = w_.project().scene_object_style_overrides;
        map.set(key, style);
        auto kept = std::make_shared<DataMap>(std::move(style));
        // Recorded at once, whereas list tails wait for finish(). Overrides therefore precede the
        // tails in redo order, and on undo the tails go first.
        steps_.push_back({[&map, key] { map.erase(key); }, [&map, key, kept] { map.set(key, *kept); }});
    }

    // ---- survey points: the copy keeps every field but the name ---------------------
    // The first point of each name the keys give, and the names copies of them would
    // meet: one pass over the points each.
    void find_point_sources(const std::vector<Key>& keys)
    {
        for (const Key& k : keys)
            if (k.kind == QLatin1String("point"))
                if (const std::optional<QString> name = key_text(k, 0))
                    sources_.insert(*name, nullptr);
        // Without point keys the name set is never built, which spares a pass over all points.
        if (sources_.isEmpty())
            return;
        // The first point with a wanted name wins; the null test keeps later namesakes from
        // replacing it. A name that no point bears keeps its null value, and copy_point() refuses
        // it.
        for (const PointPtr& p : w_.project().points)
            if (p)
                if (auto it = sources_.find(p->name); it != sources_.end() && !*it)
                    *it = p;
        QSet<QString> bases;
        for (auto it = sources_.cbegin(); it != sources_.cend(); ++it)
            if (*it)
                bases.insert(it.key() + QStringLiteral("_copy"));
        names_.emplace(w_.project().points, bases);
    }

    bool copy_point(const Key& k)
    {
        const std::optional<QString> name = key_text(k, 0);
        if (!name || !names_)
            return false;
        const PointPtr src = sources_.value(*name);
        if (!src)
            return false;
        // Cloning first and overwriting name and position afterwards carries any other field of
        // Point along, including fields added later.
        auto p = std::make_shared<Point>(*src);
        p->name = names_->take_unique(src->name + QStringLiteral("_copy"));
        const QPointF at = tf(QPointF(src->east, src->north));
        p->east = at.x();
        p->north = at.y();
        append(w_.project().points, std::move(p));
        return true;
    }

    // ---- drawing elements ----------------------------------------------------------
    std::optional<Key> copy_draw_whole(const Key& k)
    {
        const std::optional<qint64> uid = key_int(k, 0);
        const DrawElementPtr src = find_element(uid);
        if (!src)
            return std::nullopt;
        // The data is copied deeply because the transform later changes the copy's data in place;
        // sharing nested values would move the source as well. An empty type falls back to a line
        // and an empty layer to "Draw".
        auto e = std::make_shared<DrawElement>(src->element_type.isEmpty() ? ek::type_line : src->element_type,
                                               edit_trim::deep_copy(src->data),
                                               src->layer.isEmpty() ? QStringLiteral("Draw") : src->layer);
        e->draw = src->draw;
        // This hook sees the copy while it still has the source's coordinates and is in no list;
        // _after_whole_copy() is its counterpart once the transform is done.
        cmd_._before_whole_transform(*e);
        append(w_.project().draw_elements, e);
        whole_copies_.emplace_back(src, e);
        copy_draw_overrides(*src, *e);
        return scene_key("draw", {qint64(e->uid)});
    }
    DrawElementPtr find_element(std::optional<qint64> uid) const
    {
        if (uid)
            for (const DrawElementPtr& e : w_.project().draw_elements)
                if (e && static_cast<qint64>(e->uid) == *uid)
                    return e;
        return nullptr;
    }

    void copy_draw_overrides(const DrawElement& src, const DrawElement& copy)
    {
        if (!canvas_)
            return;
        // Matches are gathered first and added after the loop, because add_override() writes to
        // the very map being walked.
        std::vector<std::pair<Key, DataMap>> found;
        for (const auto& [key, style] : w_.project().scene_object_style_overrides.entries())
            if (key.kind == QLatin1String("draw") && key_int(key, 0) == static_cast<qint64>(src.uid)) {
                // Only the first item, the uid, is exchanged, so overrides on parts of the element
                // follow too: for source 5 and copy 9, the key items {5, 2} become {9, 2}.
                Key moved = key;
                moved.items[0] = qint64(copy.uid);
                found.emplace_back(std::move(moved), edit_trim::deep_copy(style));
            }
        for (auto& [key, style] : found)
            add_override(key, std::move(style));
    }

    // ---- records by list and position --------------------------------------------------
    std::optional<Key> copy_contour(const Key& k)
    {
        auto& levels = w_.project().elevation_contours;
        const std::optional<std::size_t> level = in_range(key_int(k, 0), levels.size());
        if (!level)
            return std::nullopt;
        std::vector<Polyline2D>& lines = levels[*level].polylines;
        const std::optional<std::size_t> line = in_range(key_int(k, 1), lines.size());
        if (!line)
            return std::nullopt;
        // Comes before the push, as track_level() reads the line count that separates old lines
        // from copies.
        track_level(*level);
        // Pushing an element of the vector onto itself is allowed: the standard library copies it
        // before the old storage is released.
        lines.push_back(lines[*line]);
        return scene_key("contour", {qint64(*level), qint64(lines.size() - 1)});
    }
    // The same scheme as track(), for lines that sit in a plain vector inside a level. The steps
    // hold the level's index rather than a reference to the vector and look it up on each run, so
    // a level that is no longer there is skipped.
    void track_level(std::size_t level)
    {
        if (!tracked_levels_.insert(level).second)
            return;
        auto& levels = w_.project().elevation_contours;
        const std::size_t from = levels[level].polylines.size();
        finishers_.push_back([this, &levels, level, from] {
            const std::vector<Polyline2D>& lines = levels[level].polylines;
            if (lines.size() <= from)
                return;
            auto tail = std::make_shared<std::vector<Polyline2D>>(lines.begin() + from, lines.end());
            steps_.push_back({[&levels, level, tail] {
                                  if (level >= levels.size())
                                      return;
                                  auto& l = levels[level].polylines;
                                  l.erase(l.end() - static_cast<std::ptrdiff_t>(std::min(tail->size(), l.size())), l.end());
                              },
                              [&levels, level, tail] {
                                  if (level < levels.size())
                                      levels[level].polylines.insert(levels[level].polylines.end(), tail->begin(),
                                                                     tail->end());
                              }});
        });
    }

    // The record's points are new objects (shared inside the record as in the source),
    // not members of the survey list.
    static std::vector<PointPtr> detached(const std::vector<PointPtr>& pts,
                                          std::unordered_map<const Point*, PointPtr>& made)
    {
        std::vector<PointPtr> out;
        out.reserve(pts.size());
        for (const PointPtr& p : pts) {
            if (!p) {
                // Null entries are kept so that positions in the copy match those in the source.
                out.push_back(nullptr);
                continue;
            }
            // The lookup enters a null on first sight and the reference fills it in. Both lists of
            // one record must be given the same map, or a point found in both would become two
            // separate points.
            PointPtr& q = made[p.get()];
            if (!q)
                q = std::make_shared<Point>(*p);
            out.push_back(q);
        }
        return out;
    }

    std::optional<Key> copy_structural_line(const Key& k)
    {
        const std::optional<std::size_t> i = in_range(key_int(k, 0), w_.project().structural_lines.size());
        if (!i)
            return std::nullopt;
        // Copying the entry copies only its pointers. Until detached() replaces them the points
        // still belong to the source, and transforming the copy would move both.
        StructuralLineEntry entry = w_.project().structural_lines[*i];
        std::unordered_map<const Point*, PointPtr> made;
        if (StructuralLine* line = std::get_if<StructuralLine>(&entry)) {
            line->base = detached(line->base, made);
            line->generated = detached(line->generated, made);
            // A line's generated points are survey points (the file saves them as such
            // and Open lists them): the copies join the list with the copied line.
            for (const PointPtr& g : line->generated)
                if (g)
                    append(w_.project().points, g);
        } else {
            CliffStructuralLine& cliff = std::get<CliffStructuralLine>(entry);
            cliff.upper = detached(cliff.upper, made);
            cliff.lower = detached(cliff.lower, made);
        }
        return scene_key("struct_line", {qint64(append(w_.project().structural_lines, std::move(entry)))});
    }

    std::optional<Key> copy_line_sign(const Key& k)
    {
        ModelList<LineSignRecord>* list =
            list_of_kind(w_.project().line_sign_lists(), scene_keys::LINE_SIGN_FAMILIES, k.kind);
        const std::optional<std::size_t> i = list ? in_range(key_int(k, 0), list->size()) : std::nullopt;
        if (!i)
            return std::nullopt;
        // The record is cloned before append() grows the list it comes from, so no reference into
        // the list has to survive the growth.
        const std::size_t at = append(*list, LineSignRecord((*list)[*i]));
        if (canvas_)
            if (const DataMap* style = w_.project().scene_object_style_overrides.find(scene_key(k.kind, {qint64(*i)}))) {
                // Only colour and line width go over to the copy; other fields of the source's
                // override are dropped, and when neither is set no override is made.
                DataMap kept;
                for (const QString& f : {ek::color, ek::line_width_mm})
                    if (const DataValue* v = style->find(f))
                        kept.set(f, v->deep_copy());
                if (!kept.empty())
                    add_override(scene_key(k.kind, {qint64(at)}), std::move(kept));
            }
        return scene_key(k.kind, {qint64(at)});
    }

    std::optional<Key> copy_point_sign(const Key& k)
    {
        ModelList<PointSignPlacement>* list =
            list_of_kind(w_.project().point_sign_lists(), scene_keys::POINT_SIGN_FAMILIES, k.kind);
        const std::optional<std::size_t> i = list ? in_range(key_int(k, 0), list->size()) : std::nullopt;
        if (!i)
            return std::nullopt;
        const std::size_t at = append(*list, PointSignPlacement((*list)[*i]));
        return scene_key(k.kind, {qint64(at), QStringLiteral("block")});
    }

    // ---- everything else: a plain element from the geometry on screen -------------------
    bool copy_as_draw_primitive(const Key& k)
    {
        // Looks up what was captured before the first copy instead of asking the canvas now, when
        // the model has already changed. An object that was not captured gives no copy and is not
        // reported.
        const std::shared_ptr<const SceneObject> obj = cmd_._prepared(k);
        const std::optional<SceneState> state = cmd_._prepared_state();
        if (!obj || !state)
            return false;
        std::optional<DrawElement> made = element_from_scene_object(*obj, *state, [this](QPointF p) { return tf(p); });
        if (!made)
            return false;
        // Runs before the element joins the list, with the transform already applied, so the hook
        // can still adjust it freely.
        cmd_._after_primitive(*made, *obj, *state);
        append(w_.project().draw_elements, std::make_shared<DrawElement>(std::move(*made)));
        return true;
    }

    CopySceneObjectsCommand& cmd_;
    Workbench& w_;
    CanvasToolView* canvas_; // the overrides are copied only with a canvas
    std::vector<Step>& steps_;
    // One waiting recorder for each list or contour level touched; finish() runs them in the order
    // of first use.
    std::vector<std::function<void()>> finishers_;
    // Addresses of the lists already being tracked, so that each gets a single tail.
    std::unordered_set<const void*> tracked_;
    std::unordered_set<std::size_t> tracked_levels_;
    // Set only when the keys name at least one point.
    std::optional<PointNameSet> names_;
    // Point name to source point; null means the name was asked for but not found.
    QHash<QString, PointPtr> sources_;
    // Source and copy of each whole drawing element, kept for the hook that runs after the
    // transform.
    std::vector<std::pair<DrawElementPtr, DrawElementPtr>> whole_copies_;
    QSet<Key> copied_markers_;
};

CopySceneObjectsCommand::CopySceneObjectsCommand(Workbench* mw, std::vector<SceneObjectKey> keys_, QPointF delta_)
    : MoveSceneObjectsCommand(mw, std::move(keys_), delta_)
{
    description = QStringLiteral("Копировать выбранные объекты");
}

CopySceneObjectsCommand::~CopySceneObjectsCommand() = default;

std::shared_ptr<const SceneObject> CopySceneObjectsCommand::_prepared(const SceneObjectKey& key) const
{
    // execute() drops the capture once copying is done, so hooks get an answer during the copying
    // and null afterwards.
    return prepared_ ? prepared_->objects.value(key) : nullptr;
}

std::optional<SceneState> CopySceneObjectsCommand::_prepared_state() const
{
    return prepared_ ? prepared_->state : std::nullopt;
}

// The on-screen geometry of every primitive (and what the hooks read), taken before the
// first copy changes the model (a copied point would otherwise move its label's layout).
void CopySceneObjectsCommand::_prepare_scene_objects(const std::vector<SceneObjectKey>& keys)
{
    prepared_ = std::make_shared<CopyPrepared>();
    // Starts with the keys the hooks ask for, which may include kinds that are copied as records,
    // then adds those that can only be copied from their geometry.
    std::vector<Key> wanted = _prepared_keys(keys);
    for (const Key& k : keys)
        if (!kind_copies_as_record(k.kind, k.items.size()))
            wanted.push_back(k);
    CanvasToolView* canvas = canvas_tool_view_of(*main_window);
    if (!canvas || wanted.empty())
        return;
    const SceneState state = canvas->scene_state();
    if (!state.valid)
        return;
    // The state kept is the one the objects are fetched with; converting their pixels back to the
    // plan with another scale or offset would misplace the copies.
    prepared_->state = state;
    for (const Key& k : wanted)
        if (!prepared_->objects.contains(k))
            if (std::shared_ptr<const SceneObject> o = canvas->object_of(k, state))
                prepared_->objects.insert(k, std::move(o));
}

void CopySceneObjectsCommand::execute()
{
    if (!main_window)
        return;
    SurfaceHost* surface = main_window->surface_host();
    // Recorded steps mean the copies were made before, so this is a redo: the same copies are put
    // back and nothing is computed anew. The triangulation follows the steps because it relies on
    // the points they return.
    if (steps_) {
        for (const Step& s : *steps_)
            s.redo();
        if (surface && !tin_.steps.empty())
            redo_tin_upkeep(*surface, tin_);
        _redo_selection();
        _notify_changed();
        return;
    }
    const std::vector<Key> keys = _normalized_keys();
    _prepare_scene_objects(keys);
    std::vector<Step> steps;
    Copier copier(*this, steps);
    auto& points = main_window->project().points;
    // Marks where the copied points will start, including the generated points that come with
    // structural lines.
    const std::size_t points_before = points.size();
    {
        // If a step throws, the guard takes back what was appended and the exception goes on to
        // the caller. steps_ is still unset then, so undo() has nothing to do.
        RollbackGuard guard([&] { copier.rollback(); });
        copier.run(keys);
        guard.commit();
    }
    prepared_.reset();
    // No copy was made, so steps_ stays unset and undo() returns at once.
    if (steps.empty()) {
        applied_nothing = true;
        return;
    }
    steps_ = std::move(steps);
    // Only the appended points are passed on: with 100 points before and 103 after, the last
    // three. The upkeep is recorded in tin_ for later undo and redo.
    if (surface && points.size() > points_before)
        keep_tin_current_after_copy(*surface, std::vector<PointPtr>(points.vec().begin() + static_cast<std::ptrdiff_t>(points_before), points.vec().end()), tin_);
    _notify_changed();
}

void CopySceneObjectsCommand::undo()
{
    if (!steps_)
        return;
    // Triangulation first, while the copied points it refers to are still in the list.
    if (SurfaceHost* surface = main_window->surface_host(); surface && !tin_.steps.empty())
        undo_tin_upkeep(*surface, tin_);
    // Last step first, since each one removes from the end of its list. The steps are kept for the
    // next execute().
    for (auto it = steps_->rbegin(); it != steps_->rend(); ++it)
        it->undo();
    if (Selection* selection = selection_of(*main_window); selection && restores_selection)
        selection->selected_scene_object_keys = *restores_selection;
    _notify_changed();
}

void CopySceneObjectsCommand::_redo_selection()
{
    // The mode that made the copies ended with nothing selected.
    if (Selection* selection = selection_of(*main_window); selection && restores_selection)
        selection->selected_scene_object_keys.clear();
}
