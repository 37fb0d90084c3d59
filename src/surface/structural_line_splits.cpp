/*
 * Splits structural lines already in the list where they meet one another or pass a relief point,
 * and keeps the result as records that can be put in and taken back. The pass works on a copy of
 * the list: each line goes against the earlier ones whose boxes meet its own, then loose points
 * are joined to the outcome. The host functions limit the places with a filter, write the changed
 * records and add the made points. The command and the revert function replay those stored splits,
 * so redo computes nothing again.
 */
#include "surface/structural_line_splits.h"

#include "surface/outline_crossings.h"
#include "surface/structural_lines.h"
#include "surface/surface_boundaries.h"
#include "surface/surface_host.h"
#include "surface/tin_build_scope.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

// Starts inverted, so that the first point added sets all four sides; until then it meets no other
// box.
struct Box {
    double e0 = INFINITY, n0 = INFINITY, e1 = -INFINITY, n1 = -INFINITY;
    void add(const Point& p)
    {
        e0 = std::min(e0, p.east), e1 = std::max(e1, p.east);
        n0 = std::min(n0, p.north), n1 = std::max(n1, p.north);
    }
    bool meets(const Box& o) const
    {
        // The same 1e-6 m within which places count as one: a box ending at east 10 and one
        // starting at 10.0000005 still meet, so a touching pair is not passed over.
        constexpr double m = 1e-6;
        return e0 <= o.e1 + m && o.e0 <= e1 + m && n0 <= o.n1 + m && o.n0 <= n1 + m;
    }
};

// None for a cliff or a line with fewer than two base points: it has no segment to split, and the
// pass skips it both as the later and as the earlier line.
std::optional<Box> box_of(const StructuralLineEntry& entry)
{
    const auto* line = std::get_if<StructuralLine>(&entry);
    if (!line || line->base.size() < 2)
        return std::nullopt;
    Box b;
    for (const std::vector<PointPtr>* list : {&line->base, &line->generated})
        for (const PointPtr& p : *list)
            if (p)
                b.add(*p);
    return b;
}

// Compares the points by identity, not by coordinates: a point moved or renamed in place leaves
// the record the same.
bool same_line(const StructuralLine& a, const StructuralLine& b)
{
    return a.base == b.base && a.generated == b.generated;
}

bool same_entry(const StructuralLineEntry& entry, const StructuralLine& rec)
{
    const auto* line = std::get_if<StructuralLine>(&entry);
    return line && same_line(*line, rec);
}

// The largest m of the names "SL_{n}_x_{m}" of the list, by n.
std::map<int, int> crossing_name_tops(const std::vector<PointPtr>& points)
{
    static const QRegularExpression re(QStringLiteral("^SL_(\\d{1,9})_x_(\\d{1,9})$"));
    std::map<int, int> tops;
    for (const PointPtr& p : points)
        if (p && p->name.startsWith(QLatin1String("SL_"))) {
            const QRegularExpressionMatch m = re.match(p->name);
            if (m.hasMatch()) {
                int& top = tops[m.captured(1).toInt()];
                top = std::max(top, m.captured(2).toInt());
            }
        }
    return tops;
}

// Names the points made for line number n after those the list has already.
class CrossingNames {
public:
    CrossingNames(const std::vector<StructuralLineEntry>& lines, const std::vector<PointPtr>& points)
        : lines_(lines), points_(points)
    {
    }
    // Goes on after the highest suffix in use: with "SL_3_x_7" listed, two points made for n = 3
    // become "SL_3_x_8" and "SL_3_x_9". The scan of the list waits for the first call, so a pass
    // that makes no point does without it.
    void name(int& n, const std::vector<PointPtr>& made)
    {
        if (!tops_)
            tops_ = crossing_name_tops(points_);
        if (n <= 0) {
            // Asked for once and then counted up: the lists searched do not gain the points made
            // here, so asking again would give two unnumbered lines the same number.
            if (free_ <= 0)
                free_ = next_structural_line_number(lines_, points_);
            n = free_++;
        }
        int& top = (*tops_)[n];
        for (const PointPtr& p : made)
            p->name = QStringLiteral("SL_%1_x_%2").arg(n).arg(++top);
    }

private:
    const std::vector<StructuralLineEntry>& lines_;
    const std::vector<PointPtr>& points_;
    std::optional<std::map<int, int>> tops_;
    int free_ = 0;
};

} // namespace

StructuralLineSplits split_crossing_structural_lines(const std::vector<StructuralLineEntry>& lines,
                                                     const std::vector<PointPtr>& points, const PlaceFilter& accept)
{
    StructuralLineSplits out;
    std::vector<StructuralLineEntry> work = lines;
    std::vector<std::optional<Box>> boxes;
    // Taken once and not renewed: a split puts points on segments the line already has, which
    // widens its extent by no more than the tolerance.
    for (const StructuralLineEntry& e : work)
        boxes.push_back(box_of(e));
    CrossingNames names(lines, points);
    std::vector<char> touched(work.size(), 0);
    // Each line against the lines before it, as if drawn in list order.
    for (std::size_t i = 0; i < work.size(); ++i) {
        if (!boxes[i])
            continue;
        std::vector<std::size_t> near;
        std::vector<StructuralLineEntry> earlier;
        for (std::size_t j = 0; j < i; ++j)
            if (boxes[j] && boxes[j]->meets(*boxes[i])) {
                near.push_back(j);
                // From the working copy, so that this line meets the earlier ones with the splits
                // they have gained so far.
                earlier.push_back(work[j]);
            }
        const StructuralLine& rec = std::get<StructuralLine>(work[i]);
        int n = structural_line_number(rec);
        // No point counts as fresh here, so existing vertices keep their heights and none is
        // replaced by an earlier line's vertex.
        StructuralLineSplit split = split_structural_line_crossings(earlier, rec, {}, n, accept);
        if (split.changed.empty() && same_line(split.line, rec))
            continue;
        if (!split.made.empty())
            names.name(n, split.made);
        // `rec` refers to this element, so it must not be read as the old record from here on.
        work[i] = std::move(split.line);
        touched[i] = 1;
        for (auto& [k, after] : split.changed) {
            work[near[k]] = std::move(after);
            touched[near[k]] = 1;
        }
        out.made.insert(out.made.end(), split.made.begin(), split.made.end());
    }
    // After the crossings, because a point that became a vertex there is now held by a line and
    // must not be joined again.
    for (auto& [i, after] : join_points_on_structural_lines(work, points, accept)) {
        work[i] = std::move(after);
        touched[i] = 1;
    }
    // One change for each touched position, from the record as given to the final one, however
    // often it was split in between.
    for (std::size_t i = 0; i < work.size(); ++i)
        if (touched[i])
            out.changed.push_back({i, std::get<StructuralLine>(lines[i]), std::get<StructuralLine>(work[i])});
    return out;
}

void apply_line_record_changes(std::vector<StructuralLineEntry>& lines, const std::vector<LineRecordChange>& changes,
                               bool forward)
{
    auto step = [&](const LineRecordChange& c) {
        // A position that is out of range or holds some other record is left alone, so a line
        // replaced since then is not overwritten.
        if (c.at < lines.size() && same_entry(lines[c.at], forward ? c.before : c.after))
            lines[c.at] = forward ? c.after : c.before;
    };
    // Backward runs from the last change to the first: had one position gone from A to B and then
    // from B to C, C must turn back into B before the first change can find its B.
    if (forward)
        std::for_each(changes.begin(), changes.end(), step);
    else
        std::for_each(changes.rbegin(), changes.rend(), step);
}

void apply_line_record_changes(SurfaceHost& host, const std::vector<LineRecordChange>& changes, bool forward)
{
    ModelList<StructuralLineEntry>* lines = host.structural_lines();
    if (!lines || changes.empty())
        return;
    std::vector<StructuralLineEntry> v = lines->vec();
    apply_line_record_changes(v, changes, forward);
    lines->assign(std::move(v));
}

namespace {

// The splits of the host's lines at the places `accept` takes, made in the host, when
// some boundary of `indices` holds the place (inside or on its outline).
StructuralLineSplits split_in_host(SurfaceHost& host, const std::vector<int>& indices, const PlaceFilter& accept)
{
    ModelList<StructuralLineEntry>* lines = host.structural_lines();
    ModelList<SurfaceBoundary>* bl = host.completed_contours();
    if (!lines || lines->empty() || !bl)
        return {};
    std::vector<std::vector<QPointF>> rings;
    for (int i : normalized_indices(indices, static_cast<int>(bl->size())))
        rings.push_back(boundary_ring((*bl)[static_cast<std::size_t>(i)]));
    // Without an outline the filter would refuse every place, so the pass is spared.
    if (rings.empty())
        return {};
    const PlaceFilter inside = [&](double e, double n) {
        // An empty `accept` means every place; it has to be tested first, since calling an empty
        // std::function throws.
        return (!accept || accept(e, n)) &&
               std::any_of(rings.begin(), rings.end(),
                           [&](const std::vector<QPointF>& ring) { return point_in_closed_path(e, n, ring, 1e-6); });
    };
    // Only computes; the host changes in the two steps after it, the same two that the command's
    // execute repeats on redo.
    StructuralLineSplits splits = split_crossing_structural_lines(lines->vec(), host.points().vec(), inside);
    apply_line_record_changes(host, splits.changed, true);
    append_missing_points(host, splits.made);
    return splits;
}

double distance_to_segment(double e, double n, const Point& a, const Point& b)
{
    const double dx = b.east - a.east, dy = b.north - a.north, len2 = dx * dx + dy * dy;
    // Clamped to the ends, so a place beyond them is measured to the nearer end: from (0, 0) to
    // (10, 0), the place (12, 0) gives t = 1.2, taken as 1, and a distance of 2. A segment of no
    // length is measured as its point `a`.
    const double t = len2 > 0 ? std::clamp(((e - a.east) * dx + (n - a.north) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(a.east + t * dx - e, a.north + t * dy - n);
}

} // namespace

StructuralLineSplits split_structural_lines_in_boundaries(SurfaceHost& host, const std::vector<int>& indices)
{
    return split_in_host(host, indices, {});
}

StructuralLineSplits split_structural_lines_along(SurfaceHost& host,
                                                  const std::vector<std::pair<PointPtr, PointPtr>>& segments)
{
    if (segments.empty())
        return {};
    const ModelList<SurfaceBoundary>* bl = host.completed_contours();
    std::vector<int> all;
    // All boundaries take part. Without a boundary list `all` stays empty, and split_in_host
    // returns no splits.
    for (int i = 0; bl && i < static_cast<int>(bl->size()); ++i)
        all.push_back(i);
    return split_in_host(host, all, [&segments](double e, double n) {
        return std::any_of(segments.begin(), segments.end(), [&](const std::pair<PointPtr, PointPtr>& s) {
            return s.first && s.second && distance_to_segment(e, n, *s.first, *s.second) <= 1e-6;
        });
    });
}

StructuralLineSplitsCommand::StructuralLineSplitsCommand(SurfaceHost* host_, StructuralLineSplits splits_)
    : host(host_), splits(std::move(splits_))
{
}

// When the splits already stand in the host, the records there are the `after` ones, so none is
// replaced.
void StructuralLineSplitsCommand::execute()
{
    apply_line_record_changes(*host, splits.changed, true);
    append_missing_points(*host, splits.made);
}

void StructuralLineSplitsCommand::undo() { revert_structural_line_splits(*host, splits); }

void revert_structural_line_splits(SurfaceHost& host, const StructuralLineSplits& splits)
{
    // The records go back first, so that the lines let go of the made points before these leave
    // the point list.
    apply_line_record_changes(host, splits.changed, false);
    remove_listed_points(host, splits.made);
}
