/*
 * Takes a trim or extend from the picked target to a command on the undo stack. perform_edit
 * resolves the boundary chain, chooses the branch for the key's kind and receives an apply and an
 * undo step; run_edit_steps adds the canvas refresh to both and passes them to the workbench as
 * one command. The other functions serve the branches: they find elements and segment ends, filter
 * trimmed pieces, and rebuild vertices with their heights. A step whose record no longer fits
 * calls record_gone, which the command catches.
 */
#include "edit/edit_targets_gui.h"

#include "input/canvas_tool.h"
#include "canvas/annotation_layout.h"
#include "edit/boundary_lookup.h"
#include "edit/edit_model_gui.h"
#include "edit/edit_trim_gui.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "model/element_keys.h"
#include "selection/grip_edit.h"
#include "geometry/trim_primitives.h"
#include "selection/scene_object_key.h"
#include "surface/surface_host.h"
#include "surface/tin_surface.h"

#include <QMultiHash>
#include <QPair>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ek = element_keys;
namespace eg = element_geometry;

namespace edit_trim {

bool run_edit_steps(const EditRequest& r, LineEdit edit, EditSteps steps)
{
    CanvasToolView* canvas = r.w;
    // Without a canvas the command gets no workbench either, and notify_edit then does nothing.
    Workbench* window = canvas ? &r.wb : nullptr;
    // The refresh comes after the step, so an apply that throws RecordGone skips it and the
    // project is not marked changed.
    auto apply = [canvas, window, f = std::move(steps.apply)] {
        f();
        edit_runtime::notify_edit(canvas, window);
    };
    auto undo = [canvas, window, f = std::move(steps.undo)] {
        f();
        edit_runtime::notify_edit(canvas, window);
    };
    std::unique_ptr<edit_runtime::EditStepCommand> command;
    if (edit == LineEdit::trim)
        command = std::make_unique<TrimToLineCommand>(window, trim_title(r.wb), std::move(apply), std::move(undo));
    else
        command = std::make_unique<ExtendToLineCommand>(window, extend_title(r.wb), std::move(apply), std::move(undo));
    command->target_kind = r.key.kind;
    // Kept only to compare addresses, because ownership moves into execute_command and the command
    // may no longer exist afterwards.
    const Command* made = command.get();
    r.wb.execute_command(std::move(command));
    const auto& stack = r.wb.project().undo_stack;
    // Success means that this very command is on top of the stack; a command that was run but not
    // recorded counts as no edit.
    return !stack.empty() && stack.back().get() == made;
}

bool perform_edit(Workbench& wb, CanvasToolView* w, const BoundarySpec& boundary, const SceneObjectKey& key,
                  QPointF click_world, LineEdit edit, const EditBranches& branches)
{
    try {
        const std::optional<Polyline> chain = trim_boundary_chain_world(&boundary);
        // A chain needs two points to form an edge, and the key needs a kind for choosing the
        // branch and at least one item for finding the record.
        if (!chain || chain->size() < 2 || key.kind.isEmpty() || key.items.empty())
            return false;
        const EditRequest req{wb, w, boundary, *chain, key, click_world};
        // The symbol branch is the default, so a kind not tested below reaches it and must be
        // refused there if it is unknown.
        StepsOf branch = branches.symbol;
        if (key.kind == QLatin1String("draw"))
            branch = branches.draw;
        else if (key.kind == QLatin1String("contour"))
            branch = branches.contour;
        else if (key.kind == QLatin1String("struct_line"))
            branch = branches.structural_line;
        else if (scene_keys::is_line_sign_family(key.kind))
            branch = branches.line_sign;
        std::optional<EditSteps> steps = branch(req);
        return steps && run_edit_steps(req, edit, std::move(*steps));
    } catch (...) {
        // Any exception while the edit is computed or run is reported to the caller as no edit.
        return false;
    }
}

DrawElementPtr target_element(const EditRequest& r)
{
    const DrawElementPtr e = _find_draw_element_for_edit(edit_model_of(r.wb), r.key);
    // An element found by key is accepted only if the project's own list holds one with the same
    // uid.
    return e && element_by_uid(r.wb, e->uid) ? e : nullptr;
}

// Gives the two ends of a single-segment part and the names of the fields its new ends are written
// to. lines_too decides whether a plain line counts as such a part.
std::optional<SegmentPart> segment_part(const EditRequest& r, const DrawElement& e, bool lines_too)
{
    const DataMap& d = e.data;
    const QString type = e.element_type.toLower();
    const std::optional<QString> part = key_text(r.key, 1);
    if (type == ek::type_coord_leader && part == ek::part_leader)
        return SegmentPart{eg::xy_at(d, ek::point), _coord_leader_leader_end_world(d), ek::point,
                           QStringLiteral("leader_end_pos")};
    if (type == ek::type_coord_leader && part == ek::part_underline) {
        const auto ends = _coord_leader_underline_world_endpoints(d, annotation_scale_k(r.wb.project().survey_scale));
        return SegmentPart{ends.first, ends.second, QStringLiteral("underline_start_pos"),
                           QStringLiteral("underline_end_pos")};
    }
    if (type == ek::type_water_edge_mark && part == ek::part_line) {
        const auto layout = _get_water_edge_layout_from_data(d, water_edge_scale_k(r.wb.project().survey_scale));
        // An empty part differs from nullopt: the key did name this segment, but it has no ends,
        // so the caller stops here and does not try other shapes.
        if (!layout)
            return SegmentPart{};
        return SegmentPart{layout->line_start, layout->line_end, QStringLiteral("line_start_world_pos"),
                           QStringLiteral("line_end_world_pos")};
    }
    if (type == ek::type_stationing_mark)
        return SegmentPart{eg::pair_of(d.find(ek::start)), eg::pair_of(d.find(ek::end)), ek::start, ek::end};
    if (lines_too && type == ek::type_line)
        return SegmentPart{eg::pair_of(d.find(ek::p1)), eg::pair_of(d.find(ek::p2)), ek::p1, ek::p2};
    return std::nullopt;
}

namespace {

// Runs of consecutive kept edges of one piece; a ring's run over its closing vertex is
// joined into one.
std::vector<Polyline> kept_runs(const Polyline& piece, const BoundaryIndex& own, double tol)
{
    std::vector<Polyline> runs;
    bool open_run = false;
    for (std::size_t i = 0; i + 1 < piece.size(); ++i) {
        // The midpoint is tested because the ends can mislead. For a target (0,0), (0,10),
        // (10,10), (10,0), an edge from (10,0) back to (0,0) has both ends on the target, but its
        // midpoint (5,0) is 5 away, so the edge is dropped.
        const QPointF mid = (piece[i] + piece[i + 1]) / 2.0;
        if (!own.any_edge_within(mid, tol)) {
            open_run = false;
            continue;
        }
        if (!open_run)
            runs.push_back({piece[i]});
        runs.back().push_back(piece[i + 1]);
        open_run = true;
    }
    // A ring repeats its first vertex at the end, so the smallest one, a triangle, has four
    // points.
    const bool ring = piece.size() >= 4 && _dist_sq(piece.front(), piece.back()) < _WORLD_TOL * _WORLD_TOL;
    if (ring && runs.size() >= 2 && _dist_sq(runs.back().back(), runs.front().front()) < _WORLD_TOL * _WORLD_TOL) {
        // The first point of the front run is the last point of the back run, so it is skipped.
        // For the ring A B C D A without edge BC, the runs A B and C D A become C D A B.
        runs.back().insert(runs.back().end(), runs.front().begin() + 1, runs.front().end());
        runs.erase(runs.begin());
    }
    return runs;
}

} // namespace

// Removes from the pieces every edge that does not lie on the target's own line, which can split
// one piece into several. Missing or empty pieces, or a target without an edge, pass through
// unchanged.
TrimPieces keep_own_edges(const TrimPieces& pieces, const Polyline& target)
{
    if (!pieces || pieces->empty() || target.size() < 2)
        return pieces;
    const BoundaryIndex own(target, nullptr);
    // The tolerance grows with the coordinates: a magnitude of 6,000,000 gives 6e-4, while up to
    // 1,000,000 the floor of 1e-4 holds.
    const double tol = std::max(1e-4, 1e-10 * magnitude_of(target));
    std::vector<Polyline> out;
    for (const Polyline& piece : *pieces)
        for (Polyline& run : kept_runs(piece, own, tol))
            out.push_back(std::move(run));
    if (out.empty())
        return std::nullopt;
    return out;
}

// The new edge must be in the record before the strokes are recomputed, as the recompute works on
// the record itself.
void set_relief_edge(const CanvasToolView& w, const QString& kind, ReliefSymbolRecord& rec, bool upper,
                     std::vector<PointPtr> edge)
{
    (upper ? rec.upper : rec.lower) = std::move(edge);
    grip_edit::_recompute_symbol_strokes_after_contour_edit(kind, rec, w.survey_scale_factor(), w.cliff_stroke_factor());
}

std::optional<std::size_t> index_item(const SceneObjectKey& key, std::size_t i)
{
    const std::optional<qint64> v = key_int(key, i);
    // A negative value cast to an unsigned index would become a huge one, so it is refused first.
    if (!v || *v < 0)
        return std::nullopt;
    return static_cast<std::size_t>(*v);
}

void record_gone() { throw edit_runtime::RecordGone{}; }

// index is written only when the element is found, so callers must test the returned pointer
// before using it.
DrawElementPtr element_by_uid(Workbench& wb, std::uint64_t uid, std::size_t* index)
{
    const ModelList<DrawElementPtr>& elements = wb.project().draw_elements;
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (elements[i] && elements[i]->uid == uid) {
            if (index)
                *index = i;
            return elements[i];
        }
    return nullptr;
}

// Points without coordinates are left out, so positions in the result can differ from indices in
// pts.
Polyline vertex_positions(const std::vector<PointPtr>& pts)
{
    Polyline out;
    for (const PointPtr& p : pts)
        if (std::optional<QPointF> xy = _vertex_xy_tuple(p))
            out.push_back(*xy);
    return out;
}

namespace {

// The foot of a point on the nearest edge, with t running from 0 at the edge's start to 1 at its
// end. An infinite distance means that no usable edge was found.
struct EdgeHit {
    double t = 0.0;
    double dist_sq = std::numeric_limits<double>::infinity();
    std::size_t edge = 0;
};

EdgeHit nearest_edge(const std::vector<PointPtr>& old, QPointF p)
{
    EdgeHit best;
    for (std::size_t i = 0; i + 1 < old.size(); ++i) {
        const QPointF a(old[i]->east, old[i]->north), b(old[i + 1]->east, old[i + 1]->north);
        const double dx = b.x() - a.x(), dy = b.y() - a.y(), len2 = dx * dx + dy * dy;
        // An edge of almost no length has no direction, and dividing by its squared length would
        // spoil t.
        if (len2 <= _EPS * _EPS)
            continue;
        // Clamping keeps the foot on the edge. For the edge (0,0) to (10,0) and the point (12,3),
        // t is 1.2 before and 1 after, so the foot is (10,0) and the squared distance 13.
        const double t = std::clamp(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2, 0.0, 1.0);
        const double d = _dist_sq(p, QPointF(a.x() + t * dx, a.y() + t * dy));
        if (d < best.dist_sq)
            best = {t, d, i};
    }
    return best;
}

} // namespace

namespace {

// Old vertices by their position on a 1e-5 m grid: a new vertex finds the old one it
// stands on in constant time (the outlines of imported areas hold 10^4 vertices).
class VertexIndex {
public:
    // The points must not be null, since their coordinates are read here; rebuild_vertices filters
    // them beforehand.
    explicit VertexIndex(const std::vector<PointPtr>& pts)
    {
        cells_.reserve(static_cast<int>(pts.size()));
        for (const PointPtr& p : pts)
            cells_.insert(cell(QPointF(p->east, p->north)), p);
    }
    PointPtr at(QPointF p) const
    {
        const auto [cx, cy] = cell(p);
        // A cell is as wide as the tolerance, so a match can lie at most one cell away. Positions
        // 0.9e-5 and 1.1e-5 fall in cells 0 and 1 though only 0.2e-5 apart, hence the search of
        // all nine cells. The inner loop walks the points that share one cell.
        for (qint64 dx = -1; dx <= 1; ++dx)
            for (qint64 dy = -1; dy <= 1; ++dy)
                for (auto it = cells_.constFind({cx + dx, cy + dy}); it != cells_.cend() && it.key() == qMakePair(cx + dx, cy + dy); ++it)
                    if (_dist_sq(p, QPointF((*it)->east, (*it)->north)) < _WORLD_TOL * _WORLD_TOL)
                        return *it;
        return nullptr;
    }

private:
    static QPair<qint64, qint64> cell(QPointF p)
    {
        return {static_cast<qint64>(std::floor(p.x() / _WORLD_TOL)), static_cast<qint64>(std::floor(p.y() / _WORLD_TOL))};
    }
    QMultiHash<QPair<qint64, qint64>, PointPtr> cells_;
};

} // namespace

// Builds the vertex list for new positions. A position that falls on an old vertex reuses that
// point object, with its name and height; any other position gets a new unnamed point whose height
// comes from the old line or from height_off_line.
std::vector<PointPtr> rebuild_vertices(const std::vector<PointPtr>& old_raw, const Polyline& pts,
                                       const std::function<double(QPointF)>& height_off_line)
{
    std::vector<PointPtr> old;
    for (const PointPtr& p : old_raw)
        if (p && _vertex_xy_tuple(p))
            old.push_back(p);
    const VertexIndex index(old);
    const double tol = std::max(_WORLD_TOL, 1e-10 * magnitude_of(pts));
    std::vector<PointPtr> out;
    out.reserve(pts.size());
    for (const QPointF& p : pts) {
        if (PointPtr kept = index.at(p)) {
            out.push_back(kept);
            continue;
        }
        double h = 0.0;
        const EdgeHit hit = nearest_edge(old, p);
        // With fewer than two old vertices there is no edge to interpolate on, so the callback,
        // the single old height or 0 is used.
        if (old.size() < 2)
            h = height_off_line ? height_off_line(p) : (old.empty() ? 0.0 : old.front()->height);
        else if (hit.dist_sq <= tol * tol || !height_off_line)
            h = old[hit.edge]->height + hit.t * (old[hit.edge + 1]->height - old[hit.edge]->height);
        else
            h = height_off_line(p);
        // make_point takes north before east, whereas QPointF holds east as x, hence the swapped
        // order.
        out.push_back(make_point(QString(), p.y(), p.x(), h));
    }
    return out;
}

std::optional<double> surface_height_at(Workbench& wb, QPointF en)
{
    // The first triangle that contains the point gives the height; incomplete triangles are passed
    // over. The point is handed over as north, then east.
    for (const TinTriangle& t : wb.project().tin_triangles) {
        if (!t[0] || !t[1] || !t[2])
            continue;
        if (point_in_triangle(en.y(), en.x(), *t[0], *t[1], *t[2]))
            return barycentric_interpolation(en.y(), en.x(), *t[0], *t[1], *t[2]);
    }
    return std::nullopt;
}

SceneKeyedRefs keyed_state(Workbench& wb) { return wb.scene_keyed_state(); }

PositionMap position_map_after_insert(qint64 at, qint64 count)
{
    // Positions up to and including at stay, and later ones move up by count. With at 3 and count
    // 2, position 3 stays and 4 becomes 6, leaving 4 and 5 for the inserted elements.
    return [at, count](qint64 p) -> std::optional<qint64> { return p > at ? p + count : p; };
}

void copy_draw_overrides(const SceneKeyedRefs& refs, std::uint64_t from, std::uint64_t to)
{
    if (!refs.overrides)
        return;
    // The loop adds to the same map, so it walks a separate copy of the entries.
    const std::vector<SceneStyleOverrideMap::Entry> entries = refs.overrides->entries();
    for (const auto& [key, style] : entries) {
        if (key.kind != QLatin1String("draw") || key.items.empty() || key.items[0] != SceneObjectKey::Item(qint64(from)))
            continue;
        SceneObjectKey copy = key;
        // Only the uid item is replaced; the remaining items still name the same part, so
        // overrides of single parts are copied too.
        copy.items[0] = qint64(to);
        refs.overrides->set(copy, style);
    }
}

DataMap deep_copy(const DataMap& m) { return DataValue(m).deep_copy().as_map(); }

} // namespace edit_trim
