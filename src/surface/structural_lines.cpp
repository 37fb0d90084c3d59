/*
 * Computes the points and records of structural lines and applies their creation and deletion to
 * the host as undoable commands. The densify and deletion functions return new records and leave
 * the host alone; the two commands write records, points and scene keys into it. Points are shared
 * by pointer, so identity rather than name decides which line holds which point. A creation splits
 * the new record against the earlier lines on its first run, and a redo reuses that result. Both
 * commands change the lists first and then run their TIN upkeep; undo takes the upkeep back first.
 */
#include "surface/structural_lines.h"

#include "geometry/plan_geometry.h"
#include "model/numbers.h"
#include "surface/structural_line_crossings.h"
#include "surface/structural_line_splits.h"
#include "surface/structural_line_tin.h"
#include "surface/surface_host.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

const char* const CREATE_STRUCTURAL_LINE_NAME = "Создать структурную линию";
const char* const DELETE_STRUCTURAL_LINE_NAME = "Удалить структурную линию";

namespace {

// One static empty list, so that the accessors below can return a reference for an entry that is
// no structural line.
const std::vector<PointPtr>& no_points()
{
    static const std::vector<PointPtr> none;
    return none;
}

const std::vector<PointPtr>& generated_of(const StructuralLineEntry& entry)
{
    const auto* line = std::get_if<StructuralLine>(&entry);
    return line ? line->generated : no_points();
}

// The vectors compare their point pointers in order, so two lines with equal coordinates but
// separate point objects are different records.
bool same_record(const StructuralLineEntry& entry, const StructuralLine& rec)
{
    const auto* line = std::get_if<StructuralLine>(&entry);
    return line && line->base == rec.base && line->generated == rec.generated;
}

// An exception from the host ends here, so the canvas refresh that follows in the callers still
// runs.
void mark_dirty(SurfaceHost& host)
{
    try {
        host.set_project_dirty(true);
    } catch (...) {
    }
}

// The n of an "SL_{n}_{i}_{k}" name, or 0.
int line_number_of(const QString& name)
{
    // At most nine digits keep the value inside an int: "SL_12_0_3" gives 12, while a ten-digit
    // number does not match and counts as 0.
    static const QRegularExpression re(QStringLiteral("^SL_([0-9]{1,9})_"));
    const QRegularExpressionMatch m = re.match(name);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The base and generated points of the lines.
std::unordered_set<const Point*> points_of_lines(const ModelList<StructuralLineEntry>& lines)
{
    // Both commands ask this once their own line is out of the list: a point still found here
    // belongs to a line that stays and must not leave the point list.
    std::unordered_set<const Point*> held;
    for (const StructuralLineEntry& e : lines) {
        for (const PointPtr& p : structural_line_base(e))
            held.insert(p.get());
        for (const PointPtr& p : generated_of(e))
            held.insert(p.get());
    }
    return held;
}

} // namespace

double structural_line_step(const QString& survey_scale)
{
    const std::optional<double> v = parse_real(survey_scale);
    const double denominator = v && std::isfinite(*v) ? *v : 1000.0;
    // "500" gives 1 m and "1000" gives 2 m; "20" would give 0.04 and is raised to 0.1. The floor
    // also covers zero and negative scales, so the division by the step in densify stays defined.
    return std::max(0.1, denominator / 500.0);
}

int structural_line_number(const StructuralLine& line)
{
    // Null points and points whose names do not fit the pattern are passed over;
    // split_at_crossings takes a result of 0 as a call for a new number.
    for (const PointPtr& p : line.generated)
        if (int n = 0; p && (n = line_number_of(p->name)) > 0)
            return n;
    return 0;
}

int next_structural_line_number(const std::vector<StructuralLineEntry>& lines, const std::vector<PointPtr>& points)
{
    // The count is only a lower bound: 3 entries with 7 as the largest number in use give 8, 5
    // entries with 2 as the largest give 6.
    int n = static_cast<int>(lines.size());
    for (const PointPtr& p : points)
        if (p)
            n = std::max(n, line_number_of(p->name));
    // The lines are searched besides the point list, so a number still counts when its points are
    // held by a record but no longer listed.
    for (const StructuralLineEntry& e : lines)
        for (const PointPtr& p : generated_of(e))
            if (p)
                n = std::max(n, line_number_of(p->name));
    return n + 1;
}

namespace {

// The points every `step` metres along each base segment, strictly before its end,
// leaving out those `skip` refuses.
template <typename Skip>
StructuralLine densify(const std::vector<PointPtr>& base, double step, int n, Skip skip)
{
    StructuralLine rec;
    rec.base = base;
    // Written as i + 1 < size so that an empty or one-point base gives no segment instead of
    // wrapping below zero.
    for (std::size_t i = 0; i + 1 < base.size(); ++i) {
        const Point& p1 = *base[i];
        const Point& p2 = *base[i + 1];
        const double dx = p2.east - p1.east, dy = p2.north - p1.north;
        const double dist = std::sqrt(dx * dx + dy * dy);
        // The negated test also catches a NaN length. A skipped segment still uses up its i, so
        // the names of later segments keep matching their base positions.
        if (!(dist > 1e-9))
            continue;
        // A 10 m segment with step 3 gets points at 3, 6 and 9 m. With step 5 the count is 2, but
        // k = 2 gives t = 1 and breaks off, so no point doubles the end vertex.
        const auto steps = static_cast<long long>(std::floor(dist / step));
        for (long long k = 1; k <= steps; ++k) {
            const double t = static_cast<double>(k) * step / dist;
            if (t >= 1.0)
                break;
            const double e = p1.east + dx * t, north = p1.north + dy * t;
            // A refused point leaves a gap in the k numbers; the later points are not renumbered.
            if (skip(e, north))
                continue;
            const QString name = QStringLiteral("SL_%1_%2_%3").arg(n).arg(i).arg(k);
            // The height follows t linearly: from 100 to 104 at t = 0.3 it is 101.2.
            rec.generated.push_back(make_point(name, north, e, p1.height + (p2.height - p1.height) * t));
        }
    }
    return rec;
}

struct NearSegment {
    std::size_t segment = 0;
    double t = 0.0;        // along the segment, 0 to 1
    double distance = 0.0; // from the segment (its ends included)
};

// The base segment nearest the point, with the point's parameter on it.
std::optional<NearSegment> nearest_segment(const std::vector<PointPtr>& base, const Point& p)
{
    std::optional<NearSegment> best;
    for (std::size_t i = 0; i + 1 < base.size(); ++i) {
        const QPointF a(base[i]->east, base[i]->north), b(base[i + 1]->east, base[i + 1]->north);
        const QPointF d = b - a;
        const double l2 = QPointF::dotProduct(d, d);
        // The square of the 1e-9 length limit in densify, so both pass over the same degenerate
        // segments and the division below has a usable divisor.
        if (!(l2 > 1e-18))
            continue;
        // The clamp moves a foot beyond an end back to that end: on a segment from (0,0) to (10,0)
        // the point (12,0) has a raw t of 1.2, which becomes 1, and its distance is 2.
        const double t = std::clamp(QPointF::dotProduct(QPointF(p.east, p.north) - a, d) / l2, 0.0, 1.0);
        const double dist = std::hypot(p.east - a.x() - t * d.x(), p.north - a.y() - t * d.y());
        // Strictly nearer, so a point closest to a shared vertex stays with the earlier segment at
        // t = 1 when both distances are equal.
        if (!best || dist < best->distance)
            best = NearSegment{i, t, dist};
    }
    return best;
}

} // namespace

StructuralLine densify_structural_line(const std::vector<PointPtr>& base, double step, int n)
{
    return densify(base, step, n, [](double, double) { return false; });
}

StructuralLine densify_structural_line_over(const std::vector<PointPtr>& picks, const std::vector<PointPtr>& measured,
                                            double step, int n)
{
    // Without a segment there is nothing to run over the ground, and the code below reads picks[0]
    // and sizes joins by picks.size() - 1, which would wrap for no picks.
    if (picks.size() < 2)
        return densify_structural_line(picks, step, n);
    // The bounding box of the picks, widened by one step in the loop below, rejects far points
    // cheaply before the search over the segments.
    double e0 = picks[0]->east, e1 = e0, n0 = picks[0]->north, n1 = n0;
    for (const PointPtr& p : picks) {
        e0 = std::min(e0, p->east), e1 = std::max(e1, p->east);
        n0 = std::min(n0, p->north), n1 = std::max(n1, p->north);
    }
    // The picks are left out by identity: they are vertices already, and they do not push
    // generated points away. On a 10 m segment with step 3 the point at 9 m stays although the end
    // pick is 1 m off.
    const std::unordered_set<const Point*> picked = [&] {
        std::unordered_set<const Point*> s;
        for (const PointPtr& p : picks)
            s.insert(p.get());
        return s;
    }();
    // The measured points near the line; those strictly inside a segment become its
    // vertices, in their order along it.
    std::vector<PointPtr> near;
    // One bucket for each segment between picks, holding the parameter t with the point so that
    // the bucket can be sorted along the segment.
    std::vector<std::vector<std::pair<double, PointPtr>>> joins(picks.size() - 1);
    for (const PointPtr& p : measured) {
        if (!p || picked.count(p.get()) || p->east < e0 - step || p->east > e1 + step || p->north < n0 - step ||
            p->north > n1 + step)
            continue;
        const std::optional<NearSegment> s = nearest_segment(picks, *p);
        if (!s || s->distance > step)
            continue;
        // Kept even when the point does not become a vertex: one lying past an end of the line
        // still holds generated points at a distance.
        near.push_back(p);
        const double len = std::hypot(picks[s->segment + 1]->east - picks[s->segment]->east,
                                      picks[s->segment + 1]->north - picks[s->segment]->north);
        // Compared in metres, not in t, so the margin does not depend on the segment's length. A
        // point at an end would otherwise add a segment of almost no length.
        if (s->t * len > 1e-6 && (1.0 - s->t) * len > 1e-6)
            joins[s->segment].emplace_back(s->t, p);
    }
    // Picks and joined points alternate: with picks A, B, C and measured M at t = 0.4 and N at t =
    // 0.2 on the first segment, the base becomes A, N, M, B, C.
    std::vector<PointPtr> base{picks.front()};
    for (std::size_t i = 0; i < joins.size(); ++i) {
        // Only t is compared, and the stable sort leaves points with equal t in the order of the
        // measured list.
        std::stable_sort(joins[i].begin(), joins[i].end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        for (const auto& j : joins[i])
            base.push_back(j.second);
        base.push_back(picks[i + 1]);
    }
    // A generated point closer than a step to a measured one would put a second, made-up
    // height beside the measured one in the TIN.
    const double clear = step - 1e-9;
    // The steps start afresh at each joined vertex, so the first point after one lies a full step
    // from it; the 1e-9 taken off in clear keeps rounding from refusing that point. With step 2 a
    // point 1.5 m from a measured one is left out.
    return densify(base, step, n, [&](double e, double north) {
        return std::any_of(near.begin(), near.end(),
                           [&](const PointPtr& p) { return std::hypot(p->east - e, p->north - north) < clear; });
    });
}

namespace {

// The base segment each generated point of the chain lies on (-1: none, a point the
// chain leaves out).
std::vector<int> segments_of_generated(const StructuralLine& line)
{
    std::vector<int> seg(line.generated.size(), -1);
    // The last base vertex passed on the walk along the chain; a generated point belongs to the
    // segment that starts there. It is -1 until the first base vertex.
    int b = -1;
    for (const StructuralLineVertex& v : structural_line_vertices(line)) {
        if (v.generated >= 0) {
            seg[static_cast<std::size_t>(v.generated)] = b;
            continue;
        }
        // Searches forward from the last match only, so a base that returns to a point finds the
        // right occurrence: in A, B, A the last vertex gives 2, not 0.
        for (int i = b + 1; i < static_cast<int>(line.base.size()); ++i)
            if (line.base[static_cast<std::size_t>(i)] == v.point) {
                b = i;
                break;
            }
    }
    return seg;
}

// Hands out the segment numbers i of "SL_{n}_{i}_{k}" names that the line's points do
// not use yet.
class SegmentNumbers {
public:
    SegmentNumbers(const StructuralLine& line, int n)
    {
        // The pattern contains n, so it is built for each line; names with another line number do
        // not reserve anything.
        const QRegularExpression re(QStringLiteral("^SL_%1_([0-9]{1,9})_[0-9]{1,9}$").arg(n));
        for (const PointPtr& p : line.generated)
            if (const QRegularExpressionMatch m = p ? re.match(p->name) : QRegularExpressionMatch(); m.hasMatch()) {
                used_.insert(m.captured(1).toInt());
                top_ = std::max(top_, m.captured(1).toInt());
            }
    }
    // Gives the wanted number when free, else one past the largest used. With 0, 1 and 2 in use,
    // take(1) gives 3 and a second take(1) gives 4; with 0 and 2 in use it gives 1.
    int take(int wanted)
    {
        const int i = used_.count(wanted) ? ++top_ : wanted;
        used_.insert(i);
        top_ = std::max(top_, i);
        return i;
    }

private:
    std::set<int> used_;
    int top_ = -1;
};

} // namespace

std::optional<LineAfterDeletion> structural_line_without(const StructuralLine& line,
                                                         const std::unordered_set<const Point*>& gone, double step,
                                                         int n)
{
    const auto is_gone = [&gone](const PointPtr& p) { return p && gone.count(p.get()) > 0; };
    const bool base_hit = std::any_of(line.base.begin(), line.base.end(), is_gone);
    if (!base_hit && std::none_of(line.generated.begin(), line.generated.end(), is_gone))
        return std::nullopt;
    LineAfterDeletion out;
    out.line.base = line.base;
    // With the base whole every segment survives, so the points are only filtered; made and
    // dropped stay empty.
    if (!base_hit) {
        out.line.generated = line.generated;
        out.line.generated.erase(std::remove_if(out.line.generated.begin(), out.line.generated.end(), is_gone),
                                 out.line.generated.end());
        return out;
    }
    // Positions in the old base, ascending; null base points leave along with the deleted ones.
    std::vector<std::size_t> kept; // base positions that stay
    for (std::size_t i = 0; i < line.base.size(); ++i)
        if (line.base[i] && !is_gone(line.base[i]))
            kept.push_back(i);
    out.line.base.clear();
    for (std::size_t i : kept)
        out.line.base.push_back(line.base[i]);
    // The generated points of each old segment; those on no segment stay at the end.
    const std::vector<int> seg = segments_of_generated(line);
    std::vector<std::vector<PointPtr>> on(line.base.size());
    std::vector<PointPtr> off;
    for (std::size_t g = 0; g < line.generated.size(); ++g) {
        const PointPtr& p = line.generated[g];
        if (!p || is_gone(p))
            continue;
        (seg[g] >= 0 ? on[static_cast<std::size_t>(seg[g])] : off).push_back(p);
    }
    // Reads all the old names, those of deleted points included, so a new segment does not take
    // over one of their numbers.
    SegmentNumbers numbers(line, n);
    std::vector<char> stays(line.base.size(), 0);
    for (std::size_t j = 0; j + 1 < kept.size(); ++j) {
        // Neighbours in the old base still bound the same segment, which keeps its points and
        // names. If position 2 of 0 to 4 is deleted, kept is 0, 1, 3, 4: segments 0-1 and 3-4
        // stay, and 1-3 is made anew with j = 1.
        if (kept[j + 1] == kept[j] + 1) {
            stays[kept[j]] = 1;
            out.line.generated.insert(out.line.generated.end(), on[kept[j]].begin(), on[kept[j]].end());
            continue;
        }
        StructuralLine piece = densify_structural_line({line.base[kept[j]], line.base[kept[j + 1]]}, step, n);
        // A segment too short for a point takes no number. Otherwise the wanted number is the
        // segment's place in the new base.
        const int i = piece.generated.empty() ? 0 : numbers.take(static_cast<int>(j));
        for (std::size_t k = 0; k < piece.generated.size(); ++k) {
            // The piece was made from a base of two points, so its names all carry segment 0 and
            // must be replaced by the number just taken.
            piece.generated[k]->name = QStringLiteral("SL_%1_%2_%3").arg(n).arg(i).arg(k + 1);
            out.made.push_back(piece.generated[k]);
            out.line.generated.push_back(piece.generated[k]);
        }
    }
    // Covers the segments next to a deleted base point, those cut off before the first or after
    // the last kept point included.
    for (std::size_t s = 0; s < on.size(); ++s)
        if (!stays[s])
            out.dropped.insert(out.dropped.end(), on[s].begin(), on[s].end());
    // The loop over kept needs two positions, so nothing was made here and the points on segments
    // are in dropped already; only those on no segment remain to be added.
    if (out.line.base.size() < 2) {
        out.dropped.insert(out.dropped.end(), off.begin(), off.end());
        out.line.generated.clear();
        return out;
    }
    out.line.generated.insert(out.line.generated.end(), off.begin(), off.end());
    return out;
}

std::vector<PointPtr> measured_points_for_structural_line(const std::vector<PointPtr>& points,
                                                          const std::vector<StructuralLineEntry>& lines)
{
    // Collected by identity, so a measured point whose name happens to look like a generated one
    // still counts as measured.
    std::unordered_set<const Point*> generated;
    for (const StructuralLineEntry& e : lines)
        for (const PointPtr& p : generated_of(e))
            generated.insert(p.get());
    std::vector<PointPtr> out;
    // A situational point stays out of every TIN, so no line runs over it.
    for (const PointPtr& p : points)
        if (p && !p->situational.value_or(false) && !generated.count(p.get()))
            out.push_back(p);
    return out;
}

const std::vector<PointPtr>& structural_line_base(const StructuralLineEntry& entry)
{
    const auto* line = std::get_if<StructuralLine>(&entry);
    return line ? line->base : no_points();
}

std::optional<int> nearest_structural_line(const std::vector<StructuralLineEntry>& lines,
                                           const std::function<QPointF(const Point&)>& to_screen, const QPointF& pos,
                                           double tolerance)
{
    std::optional<int> best;
    double best_d = 0.0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<PointPtr>& base = structural_line_base(lines[i]);
        for (std::size_t k = 0; k + 1 < base.size(); ++k) {
            if (!base[k] || !base[k + 1])
                continue;
            // The distance is measured after projection, so the tolerance means the same number of
            // pixels at every zoom.
            const QPointF a = to_screen(*base[k]);
            const QPointF b = to_screen(*base[k + 1]);
            const double d = distance_point_to_segment2d(pos.x(), pos.y(), a.x(), a.y(), b.x(), b.y());
            if (!best || d < best_d) { // strictly nearer: the earlier line keeps a tie
                best = static_cast<int>(i);
                best_d = d;
            }
        }
    }
    // The limit is inclusive and applies to the winner only, after all the lines were compared.
    if (best && best_d <= tolerance)
        return best;
    return std::nullopt;
}

// ---- create --------------------------------------------------------------------------

_CreateSL::_CreateSL(SurfaceHost* mw_, StructuralLine rec_)
    : Command(QString::fromUtf8(CREATE_STRUCTURAL_LINE_NAME)), mw(mw_), rec(std::move(rec_))
{
}

void _CreateSL::split_at_crossings(const std::unordered_set<const Point*>& fresh,
                                   std::unordered_set<const Point*>& present)
{
    // Set before the early return, so that a redo does not split again even when the first run
    // found nothing to split.
    split_ = true;
    ModelList<StructuralLineEntry>* lines = mw->structural_lines();
    if (!lines || rec.base.size() < 2)
        return;
    // The line's own number names its crossing points; a line without generated points
    // takes the next free one.
    int n = structural_line_number(rec);
    // Must come before the split, which moves rec away and so leaves nothing to read a number
    // from.
    if (n <= 0)
        n = next_structural_line_number(lines->vec(), mw->points().vec());
    StructuralLineSplit split = split_structural_line_crossings(lines->vec(), std::move(rec), fresh, n);
    rec = std::move(split.line);
    // The earlier lines' vertices it now passes are listed already (or were deleted).
    const std::unordered_set<const Point*> made = [&] {
        std::unordered_set<const Point*> s(fresh);
        for (const PointPtr& p : split.made)
            s.insert(p.get());
        return s;
    }();
    // Points the record now holds that are neither fresh nor made by the split. Those found in the
    // list join present, which keeps execute from listing them a second time.
    std::unordered_set<const Point*> others;
    for (const PointPtr& p : rec.generated)
        if (!made.count(p.get()))
            others.insert(p.get());
    if (!others.empty())
        for (const PointPtr& p : mw->points())
            if (others.count(p.get()))
                present.insert(p.get());
    // The old record is copied while the list still holds it; execute writes the new one
    // afterwards, and undo needs both.
    for (auto& [at, after] : split.changed)
        if (const auto* before = std::get_if<StructuralLine>(&(*lines)[at]))
            changed_.push_back({at, *before, std::move(after)});
}

void _CreateSL::execute()
{
    try {
        // The line's points not in the list yet are appended once each, in their order;
        // the list is only looked through for the line's own points.
        std::unordered_set<const Point*> own, present;
        for (const PointPtr& p : rec.generated)
            own.insert(p.get());
        if (!own.empty())
            for (const PointPtr& p : mw->points())
                if (own.count(p.get()))
                    present.insert(p.get());
        // Taking the listed points out of own leaves the ones this line brings along, which is
        // what the split expects as fresh. On a redo rec already has its split form.
        if (!split_) {
            for (const Point* p : present)
                own.erase(p);
            split_at_crossings(own, present);
        }
        std::vector<PointPtr> added;
        // The insert tests and marks in one go: for generated points P, Q, P with Q listed
        // already, P is added once.
        for (const PointPtr& p : rec.generated)
            if (present.insert(p.get()).second)
                added.push_back(p);
        mw->points().insert(mw->points().end(), added.begin(), added.end());
        // The new record is appended after this, so the positions stored in changed_ still fit the
        // list; true applies the split records and undo passes false.
        apply_line_record_changes(*mw, changed_, true);
        if (ModelList<StructuralLineEntry>* lines = mw->structural_lines()) {
            const bool listed = std::any_of(lines->begin(), lines->end(),
                                            [&](const StructuralLineEntry& e) { return same_record(e, rec); });
            if (!listed)
                lines->push_back(rec);
        }
        mw->set_project_dirty(true);
    } catch (...) {
    }
    // Runs after the points and the record are in place, and is null when no upkeep was recorded.
    if (upkeep)
        upkeep->redo(*mw);
    refresh_surface_canvas(*mw);
}

void _CreateSL::undo()
{
    if (upkeep)
        upkeep->undo(*mw);
    try {
        std::unordered_set<const Point*> held; // by the lines that stay: not removed
        if (ModelList<StructuralLineEntry>* lines = mw->structural_lines()) {
            // Found by its content, not by a stored position.
            auto it = std::find_if(lines->begin(), lines->end(),
                                   [&](const StructuralLineEntry& e) { return same_record(e, rec); });
            if (it != lines->end())
                lines->erase(it);
        }
        // The earlier lines get their old records back before held is gathered. Crossing points
        // that only the split gave them are then free to go, while their own vertices that this
        // line passes through stay listed.
        apply_line_record_changes(*mw, changed_, false);
        if (ModelList<StructuralLineEntry>* lines = mw->structural_lines()) {
            held = points_of_lines(*lines);
        }
        std::unordered_set<const Point*> generated;
        for (const PointPtr& p : rec.generated)
            if (!held.count(p.get()))
                generated.insert(p.get());
        // Works on a copy and hands it back whole, so the host's list changes in a single
        // assignment.
        std::vector<PointPtr> pts = mw->points().vec();
        pts.erase(std::remove_if(pts.begin(), pts.end(), [&](const PointPtr& p) { return generated.count(p.get()) > 0; }),
                  pts.end());
        mw->points().assign(std::move(pts));
    } catch (...) {
    }
    mark_dirty(*mw);
    refresh_surface_canvas(*mw);
}

// ---- delete --------------------------------------------------------------------------

DeleteStructuralLineCommand::DeleteStructuralLineCommand(SurfaceHost* main_window_, int line_index_)
    : Command(QString::fromUtf8(DELETE_STRUCTURAL_LINE_NAME)), main_window(main_window_), line_index(line_index_)
{
}

// The selection and the hidden keys of the host's canvas; the buckets and overrides
// are renumbered on their own above.
SceneKeyedRefs DeleteStructuralLineCommand::selection_and_hidden_keys(SurfaceHost& host)
{
    SceneKeyedRefs refs = host.scene_keyed_state();
    refs.buckets = nullptr;
    refs.overrides = nullptr;
    return refs;
}

// Names of the removed points that no remaining point carries.
QSet<QString> DeleteStructuralLineCommand::removed_point_names()
{
    // Scene keys go by name, and two points may share one, so a name still in use must not be
    // dropped. The removed points have to be out of the list by now, or their own names would be
    // struck out too.
    QSet<QString> names;
    for (const RemovedPoint& r : removed_points_)
        if (r.point)
            names.insert(r.point->name);
    for (const PointPtr& p : main_window->points())
        if (p)
            names.remove(p->name);
    return names;
}

void DeleteStructuralLineCommand::execute()
{
    ModelList<StructuralLineEntry>* lines = main_window->structural_lines();
    const bool inside = lines && line_index >= 0 && static_cast<std::size_t>(line_index) < lines->size();
    // A cliff entry belongs to the relief symbols: never deleted here.
    if (!inside || !std::holds_alternative<StructuralLine>((*lines)[static_cast<std::size_t>(line_index)])) {
        // On a first execution record is still empty here, so a later undo returns at once.
        applied_nothing = true;
        return;
    }
    auto* z_orders = main_window->scene_object_z_orders();
    auto* overrides = main_window->scene_object_style_overrides();
    // Copied before the renumbering and only once; a redo keeps the first copies.
    if (!saved_z_orders_ && z_orders)
        saved_z_orders_ = *z_orders;
    if (!saved_overrides_ && overrides)
        saved_overrides_ = overrides->entries();
    try {
        // Copied before the erase, since undo inserts this record again.
        record = std::get<StructuralLine>((*lines)[static_cast<std::size_t>(line_index)]);
        lines->erase(lines->begin() + line_index);
        // By identity only: a point of another line may carry the same name. A point
        // that another line also holds (a merge links both to one survey point) stays.
        const std::unordered_set<const Point*> held = points_of_lines(*lines);
        std::unordered_set<const Point*> generated;
        for (const PointPtr& p : record->generated)
            if (!held.count(p.get()))
                generated.insert(p.get());
        // A redo fills the list afresh, with positions that fit the points as they are then.
        removed_points_.clear();
        std::vector<PointPtr> kept;
        const std::vector<PointPtr>& pts = main_window->points().vec();
        kept.reserve(pts.size());
        // i is the position in the full list before removal, so the entries come out ascending, as
        // with_points_back needs them.
        for (std::size_t i = 0; i < pts.size(); ++i) {
            if (generated.count(pts[i].get()))
                removed_points_.push_back({i, pts[i]});
            else
                kept.push_back(pts[i]);
        }
        if (!removed_points_.empty())
            main_window->points().assign(std::move(kept));
        if (z_orders)
            renumber_struct_line_keys(*z_orders, line_index);
        if (overrides) {
            std::vector<SceneStyleOverrideMap::Entry> entries = overrides->entries();
            renumber_struct_line_keys(entries, line_index);
            overrides->assign(std::move(entries));
        }
        // The state is captured before the positions are mapped and the point keys dropped,
        // because undo restores this copy rather than mapping back.
        const SceneKeyedRefs keyed = selection_and_hidden_keys(*main_window);
        keyed_.capture_once(keyed);
        apply_scene_position_map(keyed, QStringLiteral("struct_line"), 0, position_map_after_removal({line_index}));
        // Keys of the removed generated points lapse with them (the buckets and overrides
        // come back from their own copies on undo).
        drop_point_scene_keys(main_window->scene_keyed_state(), removed_point_names());
    } catch (...) {
    }
    // The steps run after the lists are final; undo walks them in reverse.
    for (const CommandPtr& step : upkeep)
        step->execute();
    mark_dirty(*main_window);
    refresh_surface_canvas(*main_window);
}

std::vector<PointPtr> DeleteStructuralLineCommand::removed_points() const
{
    std::vector<PointPtr> out;
    out.reserve(removed_points_.size());
    for (const RemovedPoint& r : removed_points_)
        out.push_back(r.point);
    return out;
}

std::vector<PointPtr> DeleteStructuralLineCommand::with_points_back(const std::vector<PointPtr>& pts,
                                                                    const std::vector<RemovedPoint>& removed)
{
    std::unordered_set<const Point*> present;
    present.reserve(pts.size());
    for (const PointPtr& p : pts)
        present.insert(p.get());
    // Each removed point goes back to its old position (ascending), when not present.
    std::vector<PointPtr> out;
    out.reserve(pts.size() + removed.size());
    std::size_t next = 0;
    // With A, C, E present and B removed from 1 and D from 3, A is copied, B added, C copied, D
    // added and E follows as the tail. This works because the positions are ascending and out
    // grows to the old index each time.
    for (const RemovedPoint& r : removed) {
        if (present.count(r.point.get()))
            continue;
        // If the list has become shorter than the old position, the copying stops at its end and
        // the point goes there.
        while (out.size() < r.position && next < pts.size())
            out.push_back(pts[next++]);
        out.push_back(r.point);
    }
    out.insert(out.end(), pts.begin() + static_cast<std::ptrdiff_t>(next), pts.end());
    return out;
}

void DeleteStructuralLineCommand::undo()
{
    // No record means that nothing was deleted, so there is nothing to put back.
    if (!record)
        return;
    for (auto it = upkeep.rbegin(); it != upkeep.rend(); ++it)
        (*it)->undo();
    try {
        if (ModelList<StructuralLineEntry>* lines = main_window->structural_lines()) {
            // The clamp allows the size itself, so a line that was last, or whose list has since
            // shrunk, is inserted at the end.
            const int at = std::clamp(line_index, 0, static_cast<int>(lines->size()));
            lines->insert(lines->begin() + at, *record);
        }
        if (!removed_points_.empty())
            main_window->points().assign(with_points_back(main_window->points().vec(), removed_points_));
        // Put back as a whole copy: the renumbering discarded the deleted line's keys, so they
        // could not be worked out from what is left.
        if (auto* z = main_window->scene_object_z_orders(); z && saved_z_orders_)
            *z = *saved_z_orders_;
        if (auto* o = main_window->scene_object_style_overrides(); o && saved_overrides_)
            o->assign(*saved_overrides_);
        // Uses the same masked references as the capture, so it leaves alone the buckets and
        // overrides restored just above.
        keyed_.restore(selection_and_hidden_keys(*main_window));
    } catch (...) {
    }
    mark_dirty(*main_window);
    refresh_surface_canvas(*main_window);
}
