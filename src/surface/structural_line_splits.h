#pragma once
// Structural lines that already cross, or pass a measured point, when a TIN is built
// (a saved project, a merge, a line drawn before the point was surveyed): they are split
// there by the rule of a newly drawn line, each later line (in list order) against the
// lines before it, so that every segment can be a TIN edge.
#include "app/command.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "surface/structural_line_crossings.h"

#include <cstddef>
#include <utility>
#include <vector>

class SurfaceHost;

// One line record replaced: its position in the list, before and after.
struct LineRecordChange {
    std::size_t at = 0;
    StructuralLine before, after;
};

struct StructuralLineSplits {
    std::vector<LineRecordChange> changed;
    // The points made where lines cross ("SL_{n}_x_{m}", n the later line's number, m
    // above any such name already used).
    std::vector<PointPtr> made;
    bool empty() const { return changed.empty(); }
};

// The splits of the lines as they are: crossings between vertices, vertices inside
// another line's segment, and relief points of `points` that no line passes through as
// a vertex lying inside a segment (to 1e-6 m). A measured point keeps its height; a
// crossing takes the earlier line's. Places `accept` refuses are left as they are.
StructuralLineSplits split_crossing_structural_lines(const std::vector<StructuralLineEntry>& lines,
                                                     const std::vector<PointPtr>& points, const PlaceFilter& accept);

// Puts the records `after` (forward) or `before` in where the list holds the other one.
void apply_line_record_changes(std::vector<StructuralLineEntry>& lines, const std::vector<LineRecordChange>& changes,
                               bool forward);
void apply_line_record_changes(SurfaceHost& host, const std::vector<LineRecordChange>& changes, bool forward);

// The splits inside or on the outlines of the boundaries `indices`, made in the host:
// the records replaced and the made points appended to the point list. Nothing without
// lines.
StructuralLineSplits split_structural_lines_in_boundaries(SurfaceHost& host, const std::vector<int>& indices);
// Takes such splits back: the records as they were, the made points out of the list.
void revert_structural_line_splits(SurfaceHost& host, const StructuralLineSplits& splits);

// The splits at places on `segments` (to 1e-6 m) inside or on the outline of a boundary,
// made in the host like split_structural_lines_in_boundaries: where segments that a
// line gained (by losing a point) now cross another line or pass a measured point.
StructuralLineSplits split_structural_lines_along(SurfaceHost& host,
                                                  const std::vector<std::pair<PointPtr, PointPtr>>& segments);

// Splits made for an edit, kept in its undo step: execute puts them in again, undo takes
// them back.
class StructuralLineSplitsCommand : public Command {
public:
    StructuralLineSplitsCommand(SurfaceHost* host, StructuralLineSplits splits);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("StructuralLineSplitsCommand"); }

    SurfaceHost* host;
    StructuralLineSplits splits;
};
