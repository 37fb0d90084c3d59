/*
 * Narrows a click to the survey points and contour lines worth measuring, leaning towards too many
 * candidates rather than too few. build() takes a label bound and a name hash from each point,
 * sorts the placed points into a uniform plan grid and boxes the contour polylines. The queries
 * turn the click and its reach into a plan rectangle, gather from the grid or the boxes, and then
 * test each candidate more closely. The index holds positions in the caller's lists, not records,
 * so a query must be given the lists that were built from. points_named() also writes its last
 * answer into mutable members, although it is const.
 */
#include "selection/scene_pick_index.h"

#include "canvas/paint_layers.h"
#include "canvas/workers.h"
#include "model/surface_records.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The pad around a text's box in the hit test, and a pixel of rounding on every side.
constexpr double kTextPad = 6.0;
constexpr double kSlack = 1.0;
// The average load the cell size aims at; crowded cells may hold far more.
constexpr std::size_t kPointsPerCell = 4;
// Limit for each axis, not for the whole grid: 4096 x 4096 is 16,777,216 cells, so a cell number
// still fits an int and a std::uint32_t.
constexpr int kMostCells = 4096;
// A height taken from the surface is not known here: its text is at most this long
// (sign, 18 digits, point, two decimals).
constexpr int kSurfaceHeightChars = 24;

// UTF-16 units of the height as the label writes it (two decimals); a rounding carry
// is allowed for.
int height_chars(double v)
{
    // An infinity would never fall below 10 in the loop and would run on to the 400 cap; four
    // units hold a text such as -inf.
    if (!std::isfinite(v))
        return 4;
    // The added 1 covers a carry into a new digit: -99.999 becomes 100.999, the loop counts 3
    // digits, and 3 + 4 gives 7 units, just what -100.00 takes.
    double a = std::abs(v) + 1.0;
    int digits = 1;
    while (a >= 10.0 && digits < 400) {
        a /= 10.0;
        ++digits;
    }
    // The four beyond the digits are the sign, the point and the two decimals.
    return digits + 4;
}

// An empty text still counts as one line.
int lines_of(const QString& s) { return 1 + static_cast<int>(s.count(QLatin1Char('\n'))); }

struct WorldRect {
    double e0, n0, e1, n1;
};

// The plan rectangle under a screen rectangle; nothing for a view that maps no plan.
std::optional<WorldRect> world_rect(const SceneState& s, double x0, double y0, double x1, double y1)
{
    // Written as a negated comparison so that a NaN scale is refused too, along with zero and
    // negative ones.
    if (!(s.scale > 0.0) || !std::isfinite(s.scale))
        return std::nullopt;
    const auto east = [&](double x) { return (x - s.padding - s.offset_x) / s.scale + s.min_east; };
    const auto north = [&](double y) { return (s.height - y - s.padding - s.offset_y) / s.scale + s.min_north; };
    // Screen y grows downwards and north grows upwards, so the lower edge y1 gives n0. With height
    // 600, scale 2, min_north 100 and no padding or offset, y from 200 to 300 becomes north 250 to
    // 300.
    WorldRect r{east(x0), north(y1), east(x1), north(y0)};
    if (!std::isfinite(r.e0) || !std::isfinite(r.e1) || !std::isfinite(r.n0) || !std::isfinite(r.n1))
        return std::nullopt;
    return r;
}

std::vector<std::uint32_t> all_of(std::size_t n)
{
    std::vector<std::uint32_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint32_t>(i);
    return v;
}

} // namespace

// The placed positions' extent and the longest label bound.
struct ScenePickIndex::Extent {
    // Starts inside out, so that the first point sets all four sides and adding an empty extent
    // changes nothing. The other sides are derived from x0, which therefore has to stay declared
    // first.
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    std::size_t placed = 0;
    int chars = 0, lines = 1;
    void add(const Extent& o)
    {
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
        placed += o.placed;
        chars = std::max(chars, o.chars);
        lines = std::max(lines, o.lines);
    }
};

namespace {

// Below 65,536 records a single part does the whole list.
int worker_parts(std::size_t n) { return n < (std::size_t(1) << 16) ? 1 : canvas_worker_count(); }

// Cuts 0..n into neighbouring ranges without gap or overlap: 10 records in 3 parts give 0-3, 3-6
// and 6-10. The callers write only to elements of their own range or part, which is why they need
// no lock.
template <typename F>
void in_stretches(std::size_t n, int parts, const F& f)
{
    run_on_workers(parts, [&](int t) {
        f(t, n * std::size_t(t) / std::size_t(parts), n * std::size_t(t + 1) / std::size_t(parts));
    });
}

} // namespace

// read_points() has to run before place_points(), which relies on the `always` flags and on the
// extent. The longest label bounds are kept for points_near(), which sizes its search rectangle by
// them.
void ScenePickIndex::build(const std::vector<PointsCacheEntry>& entries, const std::vector<ElevationContour>& contours,
                           const Labels& labels)
{
    const Extent extent = read_points(entries, labels);
    max_chars_ = extent.chars;
    max_lines_ = extent.lines;
    place_points(entries, extent);
    box_contours(contours);
}

// Each point's label bound and name hash; the extent of the placed positions.
ScenePickIndex::Extent ScenePickIndex::read_points(const std::vector<PointsCacheEntry>& entries, const Labels& labels)
{
    const std::size_t n = entries.size();
    facts_.assign(n, PointFacts());
    const int parts = worker_parts(n);
    // One extent for each part, so that no two workers update the same bounds; they are merged
    // after the run.
    std::vector<Extent> extents(static_cast<std::size_t>(parts));
    in_stretches(n, parts, [&](int t, std::size_t begin, std::size_t end) {
        Extent& x = extents[std::size_t(t)];
        for (std::size_t i = begin; i < end; ++i) {
            // The point is dereferenced unchecked: no entry may hold a null one.
            const Point& p = *entries[i].point;
            PointFacts& f = facts_[i];
            f.name_hash = qHash(p.name);
            // The lengths of all parts are added as if they stood in one row, and all lines of a
            // multi-line text count towards the width. That errs towards a label too wide, which
            // costs a closer look but loses no candidate.
            std::size_t chars = 0;
            int lines = 1;
            if (labels.name) {
                chars += static_cast<std::size_t>(p.name.size());
                lines = std::max(lines, lines_of(p.name));
            }
            if (labels.height)
                chars += static_cast<std::size_t>(labels.surface_height && labels.surface_height(p) ? kSurfaceHeightChars
                                                                                                     : height_chars(p.height));
            if (labels.desc && !p.annotation.isEmpty()) {
                chars += static_cast<std::size_t>(p.annotation.size());
                lines = std::max(lines, lines_of(p.annotation));
            }
            // The compact fields saturate. A label of 300 lines is stored as 255, which is no
            // longer an upper bound, so a text that reaches either cap is flagged `always` below
            // and skips the geometric test.
            f.chars = static_cast<std::uint16_t>(std::min<std::size_t>(chars, 0xFFFF));
            f.lines = static_cast<std::uint8_t>(std::min(lines, 0xFF));
            const QPointF& at = entries[i].pos;
            f.always = chars >= 0xFFFF || lines >= 0xFF || !std::isfinite(at.x()) || !std::isfinite(at.y()) ||
                       (labels.custom && labels.custom(p.name));
            // Flagged points stay out of the extent: a position that is not finite would spoil the
            // grid, and an oversized label would widen the search rectangle of every pick.
            if (f.always)
                continue;
            x.x0 = std::min(x.x0, at.x());
            x.y0 = std::min(x.y0, at.y());
            x.x1 = std::max(x.x1, at.x());
            x.y1 = std::max(x.y1, at.y());
            ++x.placed;
            x.chars = std::max<int>(x.chars, f.chars);
            x.lines = std::max<int>(x.lines, f.lines);
        }
    });
    Extent all;
    for (const Extent& x : extents)
        all.add(x);
    return all;
}

// The grid of the placed points, each cell's points in cache order.
void ScenePickIndex::place_points(const std::vector<PointsCacheEntry>& entries, const Extent& extent)
{
    const std::size_t n = entries.size();
    always_.clear();
    for (std::size_t i = 0; i < n; ++i)
        if (facts_[i].always)
            always_.push_back(static_cast<std::uint32_t>(i));
    starts_.clear();
    items_.clear();
    // Zero columns mark an empty grid; points_near() checks for it before it reads starts_.
    columns_ = rows_ = 0;
    if (extent.placed == 0)
        return;
    const double w = extent.x1 - extent.x0, h = extent.y1 - extent.y0;
    const double cells = std::max<double>(1.0, double(extent.placed) / double(kPointsPerCell));
    // 400 points over 200 x 50 aim at 100 cells, so the side is sqrt(10000 / 100) = 10, giving 21
    // columns and 6 rows. When the points lie on one axis-parallel line the area is zero, and the
    // longer side is divided instead.
    double cell = w > 0.0 && h > 0.0 ? std::sqrt(w * h / cells) : std::max(w, h) / cells;
    // The two quotients keep a long thin extent within kMostCells on each axis. The last term
    // keeps the divisor above zero when all points share one position.
    cell_ = std::max({cell, w / (kMostCells - 1), h / (kMostCells - 1), 1e-9});
    x0_ = extent.x0;
    y0_ = extent.y0;
    columns_ = std::min(kMostCells, static_cast<int>(w / cell_) + 1);
    rows_ = std::min(kMostCells, static_cast<int>(h / cell_) + 1);
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> cell_of(n);
    in_stretches(n, worker_parts(n), [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (facts_[i].always) {
                cell_of[i] = kNone;
                continue;
            }
            const QPointF& p = entries[i].pos;
            // The clamp keeps a coordinate that rounding pushes past an edge inside the grid.
            const int c = std::clamp(static_cast<int>((p.x() - x0_) / cell_), 0, columns_ - 1);
            const int r = std::clamp(static_cast<int>((p.y() - y0_) / cell_), 0, rows_ - 1);
            cell_of[i] = static_cast<std::uint32_t>(r * columns_ + c);
        }
    });
    // A counting sort. Counts go one slot up, so that the running sum turns them into start
    // offsets: cells holding 2, 0 and 3 points give starts 0, 2, 2, 5, the last being the end of
    // the final cell.
    starts_.assign(std::size_t(columns_) * std::size_t(rows_) + 1, 0);
    for (const std::uint32_t c : cell_of)
        if (c != kNone)
            ++starts_[c + 1];
    for (std::size_t c = 1; c < starts_.size(); ++c)
        starts_[c] += starts_[c - 1];
    items_.resize(extent.placed);
    // Write positions are a copy because starts_ must survive the filling. Taking the points in
    // ascending order keeps cache order within each cell.
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
        if (cell_of[i] != kNone)
            items_[next[cell_of[i]]++] = static_cast<std::uint32_t>(i);
}

void ScenePickIndex::box_contours(const std::vector<ElevationContour>& contours)
{
    contour_boxes_.clear();
    for (std::size_t ci = 0; ci < contours.size(); ++ci)
        for (std::size_t pi = 0; pi < contours[ci].polylines.size(); ++pi) {
            // The box starts inside out. A polyline without a finite vertex leaves it so and gets
            // no entry, which means contours_near() can't return it.
            ContourBox b{static_cast<std::uint32_t>(ci), static_cast<std::uint32_t>(pi),
                         std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
            for (const QPointF& p : contours[ci].polylines[pi]) {
                if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                    continue;
                b.x0 = std::min(b.x0, p.x());
                b.y0 = std::min(b.y0, p.y());
                b.x1 = std::max(b.x1, p.x());
                b.y1 = std::max(b.y1, p.y());
            }
            // The smoothed line keeps within its vertices' hull, so within their box.
            if (b.x0 <= b.x1)
                contour_boxes_.push_back(b);
        }
}

// A deliberately generous width: 5 characters at font size 10, advance 8 and separator 3 give (8 +
// 6) * 5 + 6 + 5 = 81 pixels.
double ScenePickIndex::label_width(const LabelReach& label, int chars) const
{
    const double f = label.font_px;
    return (label.char_advance + 0.6 * f) * chars + 2.0 * label.separator + 0.5 * f;
}

bool ScenePickIndex::point_reaches(const PointFacts& f, const QPointF& p, const QPointF& click,
                                   const LabelReach& label, double reach_px) const
{
    // A square around the point, which contains the circle of that radius, so the corners admit a
    // few points more.
    const double r = reach_px + kSlack;
    if (std::abs(click.x() - p.x()) <= r && std::abs(click.y() - p.y()) <= r)
        return true;
    if (!label.labels)
        return false;
    const double fp = label.font_px;
    const QPointF a = p + label.anchor_delta;
    // The box starts at the anchor and grows right and down. With font size 10, anchor y 100 and r
    // 9, a label of one line spans y 77 to 117, and each further line adds 10 at the bottom.
    return click.x() >= a.x() - kTextPad - r && click.x() <= a.x() + label_width(label, f.chars) + kTextPad + r &&
           click.y() >= a.y() - 0.8 * fp - kTextPad - r &&
           click.y() <= a.y() + 0.2 * fp + (f.lines - 1) * fp + kTextPad + r;
}

std::vector<std::uint32_t> ScenePickIndex::points_near(const std::vector<PointsCacheEntry>& entries,
                                                       const SceneState& state, const QPointF& click,
                                                       const LabelReach& label, double reach_px) const
{
    // A list of another length isn't the one indexed, so all of it is returned. Only the length is
    // compared: a list changed in place needs a new build().
    if (entries.size() != facts_.size())
        return all_of(entries.size());
    // Where a point must lie for its point or its label to reach the click.
    const double r = reach_px + kSlack;
    // These are distances from the click back to the point, so they mirror the label's box: a
    // label running right means its point may lie far to the left. With anchor x 5, width 81, pad
    // 6 and r 9, `left` is 101. The longest label of the index is used, so that one rectangle
    // serves all points.
    double left = r, right = r, up = r, down = r;
    if (label.labels) {
        const double fp = label.font_px;
        const QPointF d = label.anchor_delta;
        left = std::max(left, d.x() + label_width(label, max_chars_) + kTextPad + r);
        right = std::max(right, -d.x() + kTextPad + r);
        up = std::max(up, d.y() + 0.2 * fp + (max_lines_ - 1) * fp + kTextPad + r);
        down = std::max(down, -d.y() + 0.8 * fp + kTextPad + r);
    }
    std::vector<std::uint32_t> out;
    const std::optional<WorldRect> w =
        world_rect(state, click.x() - left - kSlack, click.y() - up - kSlack, click.x() + right + kSlack,
                   click.y() + down + kSlack);
    if (!w)
        return all_of(entries.size());
    if (columns_ > 0 && w->e1 >= x0_ && w->n1 >= y0_) {
        const auto at = [&](double v, double origin, int count) {
            // Clamped while still a double, since converting an out-of-range double to int is
            // undefined. The results -1 and count stand for either side of the grid and leave the
            // loops below empty.
            return static_cast<int>(std::clamp(std::floor((v - origin) / cell_), -1.0, double(count)));
        };
        const int c0 = std::max(0, at(w->e0, x0_, columns_)), c1 = std::min(columns_ - 1, at(w->e1, x0_, columns_));
        const int r0 = std::max(0, at(w->n0, y0_, rows_)), r1 = std::min(rows_ - 1, at(w->n1, y0_, rows_));
        for (int row = r0; row <= r1; ++row)
            for (int c = c0; c <= c1; ++c) {
                const std::size_t cell = std::size_t(row) * std::size_t(columns_) + std::size_t(c);
                for (std::uint32_t k = starts_[cell]; k < starts_[cell + 1]; ++k) {
                    const std::uint32_t i = items_[k];
                    const QPointF p = state.to_screen_coords(entries[i].pos.x(), entries[i].pos.y());
                    // The rectangle allowed for the longest label; here the point's own label
                    // bound decides.
                    if (point_reaches(facts_[i], p, click, label, reach_px))
                        out.push_back(i);
                }
            }
    }
    // Flagged points have no cell, so adding them untested creates no duplicates. The sort then
    // restores cache order, which the walk by rows had broken.
    out.insert(out.end(), always_.begin(), always_.end());
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// Whether a smoothed line can come near p: each of its points lies within the hull of
// three consecutive vertices (the corner cutting's reach), so within their box; the
// turns over the ends are taken too, in case the line closes.
bool line_comes_near(const std::vector<QPointF>& line, const QPointF& p, double r)
{
    // Vertices that aren't finite are left out, so the neighbours of a gap are treated as
    // consecutive.
    std::vector<QPointF> pts;
    pts.reserve(line.size());
    for (const QPointF& v : line)
        if (std::isfinite(v.x()) && std::isfinite(v.y()))
            pts.push_back(v);
    const std::size_t n = pts.size();
    const auto near_box = [&](const QPointF& a, const QPointF& b, const QPointF& c) {
        return p.x() >= std::min({a.x(), b.x(), c.x()}) - r && p.x() <= std::max({a.x(), b.x(), c.x()}) + r &&
               p.y() >= std::min({a.y(), b.y(), c.y()}) - r && p.y() <= std::max({a.y(), b.y(), c.y()}) + r;
    };
    if (n < 3)
        return n == 2 && near_box(pts[0], pts[1], pts[1]);
    // The indices wrap round: with 4 vertices the last two triples are 2, 3, 0 and 3, 0, 1.
    for (std::size_t i = 0; i < n; ++i)
        if (near_box(pts[i], pts[(i + 1) % n], pts[(i + 2) % n]))
            return true;
    return false;
}

} // namespace

std::vector<std::pair<std::uint32_t, std::uint32_t>> ScenePickIndex::contours_near(
    const std::vector<ElevationContour>& contours, const SceneState& state, const QPointF& click, double reach_px) const
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    const double r = reach_px + 2.0 * kSlack;
    const std::optional<WorldRect> w = world_rect(state, click.x() - r, click.y() - r, click.x() + r, click.y() + r);
    // The rectangle is symmetric about the click, so its centre is the click in plan and half its
    // width the reach in plan units: r = 10 pixels at scale 2 gives 5.
    const QPointF at(0.5 * (w ? w->e0 + w->e1 : 0.0), 0.5 * (w ? w->n0 + w->n1 : 0.0));
    const double reach = w ? 0.5 * (w->e1 - w->e0) : 0.0;
    for (const ContourBox& b : contour_boxes_) {
        if (w && !(b.x0 <= w->e1 && b.x1 >= w->e0 && b.y0 <= w->n1 && b.y1 >= w->n0))
            continue;
        // Without a plan mapping every boxed line is returned. Otherwise the stored positions are
        // checked against the lists first, so that a shorter list is not read past its end.
        if (!w || (b.level < contours.size() && b.polyline < contours[b.level].polylines.size() &&
                   line_comes_near(contours[b.level].polylines[b.polyline], at, reach)))
            out.emplace_back(b.level, b.polyline);
    }
    return out;
}

std::vector<std::uint32_t> ScenePickIndex::points_named(const std::vector<PointsCacheEntry>& entries,
                                                        const std::vector<QString>& names) const
{
    std::vector<std::uint32_t> out;
    if (names.empty())
        return out;
    // The stored hashes belong to a list of another length, so the names are compared directly and
    // nothing is cached.
    if (entries.size() != facts_.size()) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (std::find(names.begin(), names.end(), entries[i].point->name) != names.end())
                out.push_back(static_cast<std::uint32_t>(i));
        return out;
    }
    // The key is the list's address, its length and the names in their order; the same names in
    // another order are searched again.
    if (named_entries_ == &entries && named_entries_size_ == entries.size() && named_for_ == names)
        return named_;
    std::vector<std::uint32_t> hashes;
    for (const QString& s : names)
        hashes.push_back(qHash(s));
    std::sort(hashes.begin(), hashes.end());
    // The hash spares most string comparisons. Equal names have equal hashes, but different names
    // may share one, so the text itself still decides.
    for (std::size_t i = 0; i < facts_.size(); ++i)
        if (std::binary_search(hashes.begin(), hashes.end(), facts_[i].name_hash) &&
            std::find(names.begin(), names.end(), entries[i].point->name) != names.end())
            out.push_back(static_cast<std::uint32_t>(i));
    named_for_ = names;
    named_ = out;
    named_entries_ = &entries;
    named_entries_size_ = entries.size();
    return out;
}
