#pragma once
// Structural (break) lines: densification of a picked base polyline into relief
// points, and the undoable create and delete commands.
#include "app/command.h"
#include "canvas/canvas_types.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "selection/scene_key_remap.h"
#include "surface/local_tin_updates.h"
#include "surface/structural_line_splits.h"

#include <QString>

#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

class SurfaceHost;

// Both command names stay Russian in every language: the TIN upkeep recognises them.
extern const char* const CREATE_STRUCTURAL_LINE_NAME; // "Создать структурную линию"
extern const char* const DELETE_STRUCTURAL_LINE_NAME; // "Удалить структурную линию"

// Densification step in metres: max(0.1, scale / 500), the scale denominator being
// 1000 when the text is not a finite number.
double structural_line_step(const QString& survey_scale);

// The number n of the next line's "SL_{n}_{i}_{k}" names: one more than both the number
// of entries (cliffs included) and the largest n already used by a point of the list or
// a generated point of a line, so that a new line never shares names with an old one.
int next_structural_line_number(const std::vector<StructuralLineEntry>& lines, const std::vector<PointPtr>& points);
// The n of the line's generated "SL_{n}_…" names (the first that has one), or 0.
int structural_line_number(const StructuralLine& line);

// The record of a line over `base`: points every `step` metres along each segment,
// strictly before its end, heights interpolated, named "SL_{n}_{i}_{k}".
StructuralLine densify_structural_line(const std::vector<PointPtr>& base, double step, int n);
// The same over the picks as the line runs over the ground: each measured point within
// `step` of a base segment, strictly between its ends (the nearest segment, the earlier
// on a tie), becomes a vertex of the base with its own height, in its order along the
// segment; and no generated point comes closer than `step` to a measured point within
// `step` of the line.
StructuralLine densify_structural_line_over(const std::vector<PointPtr>& picks, const std::vector<PointPtr>& measured,
                                            double step, int n);
// The measured points a new line runs over: the relief points of the list that no
// structural line generated.
std::vector<PointPtr> measured_points_for_structural_line(const std::vector<PointPtr>& points,
                                                          const std::vector<StructuralLineEntry>& lines);

// A line once the points of `gone` have left the point list: none when it holds none of
// them. They leave its base and generated points; where base points went, the line runs
// straight from the base point before them to the one after, and the generated points
// of the segments it no longer has give way to points made along the new segment as
// densify_structural_line makes them, named "SL_{n}_{i}_{k}" with i the segment's
// position in the new base (past every segment number of the line's names when that
// one is taken, so that no name is used twice). A line left with fewer than two base
// points has no segment and keeps no generated point.
struct LineAfterDeletion {
    StructuralLine line;
    // The generated points the line no longer holds, those of `gone` not among them.
    std::vector<PointPtr> dropped;
    // The points made along the new segments (also in line.generated).
    std::vector<PointPtr> made;
};
std::optional<LineAfterDeletion> structural_line_without(const StructuralLine& line,
                                                         const std::unordered_set<const Point*>& gone, double step,
                                                         int n);

// The base of an entry: empty for a cliff.
const std::vector<PointPtr>& structural_line_base(const StructuralLineEntry& entry);

// Position of the entry whose base passes nearest `pos` in screen pixels, when that
// distance is at most `tolerance`; on a tie the earlier entry. Cliffs have no base.
std::optional<int> nearest_structural_line(const std::vector<StructuralLineEntry>& lines,
                                           const std::function<QPointF(const Point&)>& to_screen, const QPointF& pos,
                                           double tolerance = 10.0);

// Drops the entries of kind "struct_line" at `deleted` and moves those above one down.
template <typename Value>
void renumber_struct_line_keys(std::vector<std::pair<SceneObjectKey, Value>>& map, qint64 deleted)
{
    std::vector<std::pair<SceneObjectKey, Value>> kept;
    kept.reserve(map.size());
    for (auto& entry : map) {
        SceneObjectKey& key = entry.first;
        const bool positional = key.kind == QLatin1String("struct_line") && !key.items.empty() &&
                                std::holds_alternative<qint64>(key.items[0]);
        if (positional) {
            const qint64 at = std::get<qint64>(key.items[0]);
            if (at == deleted)
                continue;
            if (at > deleted)
                key.items[0] = at - 1;
        }
        kept.push_back(std::move(entry));
    }
    map = std::move(kept);
}

// Adds a line's generated points to the point list and its record to the list.
class _CreateSL : public Command {
public:
    _CreateSL(SurfaceHost* mw, StructuralLine rec);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("_CreateSL"); }

    SurfaceHost* mw;
    StructuralLine rec;
    // The TIN upkeep of the line (its inserts and their contour patch), recorded inside
    // this entry so that the line is undone and redone whole: redone after the line,
    // undone before it.
    std::unique_ptr<LocalTinRunUndo> upkeep;

private:
    // Splits the record and the earlier lines where they meet (first execution only);
    // the earlier lines' points the record gains join `present` when listed.
    void split_at_crossings(const std::unordered_set<const Point*>& fresh, std::unordered_set<const Point*>& present);
    // The earlier lines split where this one meets them.
    std::vector<LineRecordChange> changed_;
    bool split_ = false;
};

// Removes the line at `line_index` with its generated points (by identity); the
// positional scene keys of the later lines move down. Undo puts everything back where
// it was.
class DeleteStructuralLineCommand : public Command {
public:
    DeleteStructuralLineCommand(SurfaceHost* main_window, int line_index);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("DeleteStructuralLineCommand"); }

    SurfaceHost* main_window;
    int line_index;
    // The removed record; none until the first execution.
    std::optional<StructuralLine> record;
    // The generated points that left the point list with the line (not those another
    // line still holds).
    std::vector<PointPtr> removed_points() const;
    // The TIN upkeep of the deletion (the local rebuild or the removal of the points'
    // triangles), recorded inside this entry so that one Undo takes the line and its
    // upkeep back together: redone after the deletion, undone before it.
    std::vector<CommandPtr> upkeep;

private:
    struct RemovedPoint {
        std::size_t position;
        PointPtr point;
    };
    static std::vector<PointPtr> with_points_back(const std::vector<PointPtr>& pts,
                                                  const std::vector<RemovedPoint>& removed);
    std::vector<RemovedPoint> removed_points_;
    std::optional<std::vector<std::pair<SceneObjectKey, QString>>> saved_z_orders_;
    std::optional<std::vector<std::pair<SceneObjectKey, DataMap>>> saved_overrides_; // entries in map order
    static SceneKeyedRefs selection_and_hidden_keys(SurfaceHost& host);
    QSet<QString> removed_point_names();
    SceneKeyedUndo keyed_;
};
