#pragma once
// The record side of the line edits (Trim, Extend): one picked target of the main
// window, its lookup again when a step runs, the vertex lists rebuilt from new world
// positions, and the keyed canvas state that follows inserted and removed records.
#include "canvas/canvas_types.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "geometry/boundary_spec.h"
#include "geometry/trim_refine.h"
#include "model/draw_element.h"
#include "model/model_list.h"
#include "model/point.h"
#include "model/symbol_records.h"
#include "selection/scene_key_remap.h"

#include <QPointF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CanvasToolView;
class Workbench;

namespace edit_trim {

// One edit of one target: where it came from and what the tool picked. The canvas is
// optional (a workbench without a window); the relief symbols take their strokes from it.
struct EditRequest {
    Workbench& wb;
    CanvasToolView* w;
    const BoundarySpec& spec;
    Polyline chain;
    SceneObjectKey key;
    QPointF click;
};

// Steps of one command: apply writes the change into the records as they are when it
// runs, undo puts the copies taken before back.
struct EditSteps {
    std::function<void()> apply;
    std::function<void()> undo;
};

// The two commands, one per trimmed or extended target; `target_kind` is the kind of
// the target's scene key ("contour", "draw", ...).
class TrimToLineCommand : public edit_runtime::EditStepCommand {
public:
    using EditStepCommand::EditStepCommand;
    QString className() const override { return QStringLiteral("TrimToLineCommand"); }
};
class ExtendToLineCommand : public edit_runtime::EditStepCommand {
public:
    using EditStepCommand::EditStepCommand;
    QString className() const override { return QStringLiteral("ExtendToLineCommand"); }
};
enum class LineEdit { trim, extend };

// Runs the steps as one command titled in the current language; true when recorded.
bool run_edit_steps(const EditRequest& r, LineEdit edit, EditSteps steps);

// The steps of one target kind; nothing when the target cannot be edited.
using StepsOf = std::optional<EditSteps> (*)(const EditRequest&);
struct EditBranches {
    StepsOf draw, contour, structural_line, line_sign, symbol;
};
// One edit of the target of `key` against the boundary, run as one command: true when a
// command ran, false when nothing changed (refusals and errors alike).
bool perform_edit(Workbench& wb, CanvasToolView* w, const BoundarySpec& boundary, const SceneObjectKey& key,
                  QPointF click_world, LineEdit edit, const EditBranches& branches);

// The element a "draw" key names, when it is in the window's list.
DrawElementPtr target_element(const EditRequest& r);
// A part of an element stored as one segment between two fields: the leader and the
// underline of a coordinate leader, the line of a water-edge mark, a stationing mark
// (and, with lines_too, a drawing line's p1 and p2). Nothing for any other part.
struct SegmentPart {
    std::optional<QPointF> a, b;
    QString first, second;
};
std::optional<SegmentPart> segment_part(const EditRequest& r, const DrawElement& e, bool lines_too);

// The pieces of a line-like target (contour, structural line, line sign, relief edge)
// with every edge that does not lie on the target itself taken out: a closed contour cut
// by an open boundary keeps its own arcs, never the cut chord or the outline of another
// line. Pieces that lose an edge fall apart there. No result when a non-empty result
// keeps nothing of the target (there was nothing of it to cut).
TrimPieces keep_own_edges(const TrimPieces& pieces, const Polyline& target);

// A relief symbol's edge replaced; its hachures (and a fortified slope's dots) are drawn
// again between the new edges, as a grip drag of an edge does.
void set_relief_edge(const CanvasToolView& w, const QString& kind, ReliefSymbolRecord& rec, bool upper,
                     std::vector<PointPtr> edge);

// A key item as a list position; nothing for a missing or negative one.
std::optional<std::size_t> index_item(const SceneObjectKey& key, std::size_t i);
// Thrown by an apply step that finds its record gone (edit_runtime::RecordGone).
[[noreturn]] void record_gone();

// The record at `at` of the list that `find` gives when the step runs is rewritten by
// `write`; undo puts back the copy taken now.
template <typename Rec>
EditSteps record_steps(std::function<ModelList<Rec>*()> find, std::size_t at, std::function<void(Rec&)> write)
{
    const Rec snap = (*find())[at];
    EditSteps s;
    s.apply = [find, at, write] {
        ModelList<Rec>* cur = find();
        if (!cur || at >= cur->size())
            record_gone();
        std::vector<Rec> v = cur->vec();
        write(v[at]);
        cur->assign(std::move(v));
    };
    s.undo = [find, at, snap] {
        ModelList<Rec>* cur = find();
        if (!cur || at >= cur->size())
            return;
        std::vector<Rec> v = cur->vec();
        v[at] = snap;
        cur->assign(std::move(v));
    };
    return s;
}

// The element of a uid in the project's list and its position; nothing when absent.
DrawElementPtr element_by_uid(Workbench& wb, std::uint64_t uid, std::size_t* index = nullptr);
// Reads as (east, north) the vertices that have both coordinates.
Polyline vertex_positions(const std::vector<PointPtr>& pts);

// The vertices at new positions: a position where an old vertex stands keeps that point
// object; one on an old edge takes a new unnamed point with the height interpolated
// along that edge; any other position takes a new unnamed point of `height_off_line`
// (without one, the height along the nearest edge).
std::vector<PointPtr> rebuild_vertices(const std::vector<PointPtr>& old, const Polyline& pts,
                                       const std::function<double(QPointF)>& height_off_line = {});

// Height of the TIN at an (east, north) position, or nothing outside it.
std::optional<double> surface_height_at(Workbench& wb, QPointF en);

// The canvas's keyed state (selection, buckets, hidden keys, overrides, label offsets).
SceneKeyedRefs keyed_state(Workbench& wb);
// Positions after `count` records were inserted right after `at`.
PositionMap position_map_after_insert(qint64 at, qint64 count);
// The style override of `from` (and of its parts) copied to `to`.
void copy_draw_overrides(const SceneKeyedRefs& refs, std::uint64_t from, std::uint64_t to);

// A full copy of an element's data.
DataMap deep_copy(const DataMap& m);

} // namespace edit_trim
