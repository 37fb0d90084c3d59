/*
 * Makes structural lines share points where they meet in plan, so that no two of them cross
 * without a common vertex at an accepted place. Each line becomes a chain of vertices and then
 * segments, and a grid over one set of segments limits which pairs or points are tested. The finds
 * are collected as inserts, given by chain segment and parameter, and are merged into the lines'
 * point lists only after the search, so chain positions stay valid throughout. Earlier lines are
 * not edited in place: rebuilt copies are returned with their list index. Heights of fresh points,
 * however, are written through the shared pointers.
 */
#include "surface/structural_line_crossings.h"

#include "surface/structural_line_tin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace {

// The grid search widens its boxes by this same amount, so that places within the tolerance are
// not lost at a cell border.
constexpr double kSame = 1e-6; // metres: places nearer than this are one

using PP = const Point*;

// The numbering of `line` is that of split_structural_line_crossings;
// join_points_on_structural_lines stores the plain list index i instead. `k` may differ from the
// position in a segment vector, because segments_of drops very short segments without renumbering.
struct Seg {
    int line = 0; // 0: the new line; i + 1: entry i of the list
    int k = 0;    // position of the segment's start in the line's chain
    PointPtr a, b;
};

// A place on the chain between vertices k and k + 1, with t running from 0 to 1 between them.
// Ordering by k and then t gives the order along the line.
struct Insert {
    int k = 0;
    double t = 0.0;
    PointPtr p;
    // Into the base: a point no line generated (a measured one) is never one of a
    // line's `generated`, which leave the point list with the line.
    bool base = false;
};

// Plan distance: height plays no part, so two points above one another count as the same place.
double dist(const Point& p, const Point& q) { return std::hypot(p.east - q.east, p.north - q.north); }

// Parameter of p along a--b and p's distance from the segment (its ends included).
std::pair<double, double> project(const Point& p, const Point& a, const Point& b)
{
    const double dx = b.east - a.east, dy = b.north - a.north;
    const double l2 = dx * dx + dy * dy;
    // Clamping makes places beyond an end measure to that end. For a segment from east 0 to east
    // 10, a point at east 4, north 3 gives t = 0.4 and distance 3, while one at east 12, north 0
    // gives t = 1 and distance 2. A segment without length gives t = 0 and the distance to a.
    const double t = l2 > 0 ? std::clamp(((p.east - a.east) * dx + (p.north - a.north) * dy) / l2, 0.0, 1.0) : 0.0;
    return {t, std::hypot(p.east - a.east - t * dx, p.north - a.north - t * dy)};
}

// Whether p lies on a--b away from both ends; its parameter in `t`.
bool inside_segment(const Point& p, const Seg& s, double& t)
{
    // Places at an end are turned away first, as they are already a vertex there. In that case `t`
    // is not written, so callers may read it only after a true result.
    if (dist(p, *s.a) <= kSame || dist(p, *s.b) <= kSame)
        return false;
    const auto [u, d] = project(p, *s.a, *s.b);
    t = u;
    return d <= kSame;
}

std::vector<Seg> segments_of(const std::vector<StructuralLineVertex>& chain, int line)
{
    std::vector<Seg> out;
    // Segments no longer than kSame are left out, which spares the later steps a division by
    // nearly zero. A chain of fewer than two vertices yields nothing.
    for (std::size_t k = 1; k < chain.size(); ++k)
        if (dist(*chain[k - 1].point, *chain[k].point) > kSame)
            out.push_back({line, static_cast<int>(k - 1), chain[k - 1].point, chain[k].point});
    return out;
}

// The new line's segments by grid cell, so that each earlier segment meets only those
// near it.
class SegmentCells {
public:
    // Holds a reference to the vector, so the segments must outlive this object and must not
    // change while it is in use.
    explicit SegmentCells(const std::vector<Seg>& segs) : segs_(segs)
    {
        if (segs.empty())
            return;
        x0_ = y0_ = INFINITY;
        double x1 = -INFINITY, y1 = -INFINITY;
        for (const Seg& s : segs)
            for (PP p : {s.a.get(), s.b.get()}) {
                x0_ = std::min(x0_, p->east), x1 = std::max(x1, p->east);
                y0_ = std::min(y0_, p->north), y1 = std::max(y1, p->north);
            }
        x1_ = x1, y1_ = y1;
        // The cell size follows the segment count, for about the square root of it along the
        // diagonal. With 25 segments in a box of 300 by 400 m the diagonal is 500 and a cell 500 /
        // 5 = 100 m. The lower limit keeps the size above zero.
        cell_ = std::max(1e-3, std::hypot(x1 - x0_, y1 - y0_) / std::sqrt(static_cast<double>(segs.size())));
        for (std::size_t i = 0; i < segs.size(); ++i)
            visit(*segs[i].a, *segs[i].b, [&](std::int64_t c) { cells_[c].push_back(static_cast<int>(i)); });
    }
    // Positions (ascending) of the new segments whose cells a--b passes.
    std::vector<int> near(const Point& a, const Point& b) const
    {
        std::vector<int> out;
        each_near(a, b, [&](int i) { out.push_back(i); });
        // A segment lies in several cells and would be reported from each. Sorting drops the
        // repeats and fixes the order of the pairs, on which the numbering of new crossing points
        // depends.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
    // The same, unsorted and possibly repeated, without a list.
    template <typename F> void each_near(const Point& a, const Point& b, F f) const
    {
        // visit clamps to the box, so without this test a distant segment would be matched with
        // whatever lies in the border cells.
        if (segs_.empty() || std::max(a.east, b.east) < x0_ - kSame || std::min(a.east, b.east) > x1_ + kSame ||
            std::max(a.north, b.north) < y0_ - kSame || std::min(a.north, b.north) > y1_ + kSame)
            return;
        visit(a, b, [&](std::int64_t c) {
            if (auto it = cells_.find(c); it != cells_.end())
                for (int i : it->second)
                    f(i);
        });
    }

private:
    template <typename F> void visit(const Point& a, const Point& b, F f) const
    {
        // Clamping to the box keeps indices from going negative and bounds the loops below,
        // however long the queried segment is.
        auto cell = [&](double v, double o, double hi) {
            return static_cast<std::int64_t>(std::floor((std::clamp(v, o, hi) - o) / cell_));
        };
        const std::int64_t c0 = cell(std::min(a.east, b.east) - kSame, x0_, x1_);
        const std::int64_t c1 = cell(std::max(a.east, b.east) + kSame, x0_, x1_);
        const std::int64_t r0 = cell(std::min(a.north, b.north) - kSame, y0_, y1_);
        const std::int64_t r1 = cell(std::max(a.north, b.north) + kSame, y0_, y1_);
        // Covers the cells of the segment's bounding box, not just those it passes through, so
        // callers still have to test the geometry. The key holds the row above 32 bits and the
        // column below: row 2, column 3 becomes 2 * 2^32 + 3.
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c)
                f(r * (std::int64_t{1} << 32) + c);
    }
    const std::vector<Seg>& segs_;
    double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0, cell_ = 1;
    std::unordered_map<std::int64_t, std::vector<int>> cells_;
};

// Every pair of a later segment (of the new line) and an earlier one near it: the
// earlier lines' segments in list and chain order, then the new line's own pairs.
template <typename F>
void for_each_meeting(const std::vector<Seg>& fresh_segs, const std::vector<std::vector<Seg>>& earlier, F f)
{
    const SegmentCells cells(fresh_segs);
    for (const std::vector<Seg>& line : earlier)
        for (const Seg& s2 : line)
            for (int i : cells.near(*s2.a, *s2.b))
                f(fresh_segs[static_cast<std::size_t>(i)], s2);
    for (std::size_t j = 0; j < fresh_segs.size(); ++j)
        for (int i : cells.near(*fresh_segs[j].a, *fresh_segs[j].b))
            if (fresh_segs[static_cast<std::size_t>(i)].k + 1 < fresh_segs[j].k)
                f(fresh_segs[j], fresh_segs[static_cast<std::size_t>(i)]);
}

// Where the open segments cross at one point inside both: the parameters along each.
bool proper_crossing(const Seg& s1, const Seg& s2, double& t1, double& t2)
{
    const Point &c = *s2.a;
    const double ax = s1.a->east - c.east, ay = s1.a->north - c.north;
    const double rx = s1.b->east - s1.a->east, ry = s1.b->north - s1.a->north;
    const double dx = s2.b->east - c.east, dy = s2.b->north - c.north;
    // Solves a + t1 * r = c + t2 * d with cross products. For (0,0)-(10,0) and (4,-2)-(4,6) denom
    // is 10 * 8 = 80, t1 = 32 / 80 = 0.4 and t2 = 20 / 80 = 0.25.
    const double denom = rx * dy - ry * dx;
    const double lr = std::hypot(rx, ry), ld = std::hypot(dx, dy);
    // The limit scales with both lengths, so it judges the angle alone. Written as a negated
    // comparison, it also turns away NaN and segments of zero length.
    if (!(std::fabs(denom) > 1e-12 * lr * ld))
        return false;
    t1 = (dx * ay - dy * ax) / denom;
    t2 = (rx * ay - ry * ax) / denom;
    // The parameters are turned into metres, so the margin at the ends is kSame whatever the
    // segment's length.
    return t1 * lr > kSame && (1 - t1) * lr > kSame && t2 * ld > kSame && (1 - t2) * ld > kSame;
}

// The base points of the line with the base inserts after the base vertex of their
// chain segment, in chain order.
std::vector<PointPtr> base_with_inserts(const std::vector<PointPtr>& base, const std::vector<StructuralLineVertex>& chain,
                                        std::vector<Insert> inserts)
{
    // The base position of each chain vertex's base segment (chain and base hold the
    // base points in one order; null base points are not in the chain).
    std::vector<std::size_t> base_at(chain.size(), 0);
    std::size_t b = 0;
    bool first = true;
    for (std::size_t k = 0; k < chain.size(); ++k) {
        if (chain[k].generated < 0) {
            // Stepping on before the search matters when one point occurs twice in the base, as it
            // would otherwise match its first place again. For base A, null, B and chain A, g0, B
            // the positions are 0, 0, 2, so an insert after g0 lands right behind A.
            if (!first)
                ++b;
            while (b < base.size() && base[b] != chain[k].point)
                ++b;
            first = false;
        }
        base_at[k] = b;
    }
    std::sort(inserts.begin(), inserts.end(), [](const Insert& l, const Insert& r) { return std::tie(l.k, l.t) < std::tie(r.k, r.t); });
    std::vector<PointPtr> out;
    std::size_t next = 0;
    for (std::size_t j = 0; j < base.size(); ++j) {
        out.push_back(base[j]);
        for (; next < inserts.size() && base_at[static_cast<std::size_t>(inserts[next].k)] == j; ++next)
            out.push_back(inserts[next].p);
    }
    // Inserts whose base position was not reached go before the last point, so that the line keeps
    // its end.
    for (; next < inserts.size(); ++next)
        out.insert(out.end() - 1, inserts[next].p);
    return out;
}

// The line with the inserts among its generated or base points, in chain order.
StructuralLine with_inserts(const StructuralLine& line, const std::vector<StructuralLineVertex>& chain,
                            std::vector<Insert> inserts)
{
    std::vector<Insert> into_base;
    inserts.erase(std::remove_if(inserts.begin(), inserts.end(),
                                 [&](Insert& in) {
                                     if (in.base)
                                         into_base.push_back(std::move(in));
                                     return in.base;
                                 }),
                  inserts.end());
    // For each chain position, the index of the first generated point at or after it;
    // generated.size() means none follows. Chain A, g0, g1, B gives 0, 0, 1, 2, 2.
    std::vector<std::size_t> next_generated(chain.size() + 1, line.generated.size());
    for (std::size_t j = chain.size(); j-- > 0;)
        next_generated[j] = chain[j].generated >= 0 ? static_cast<std::size_t>(chain[j].generated) : next_generated[j + 1];
    std::vector<std::pair<std::size_t, Insert>> at;
    // An insert lies behind vertex k, so the lookup starts at k + 1. In that chain, one between g0
    // and g1 (k = 1) gets slot 1 and goes before g1.
    for (Insert& in : inserts)
        at.emplace_back(next_generated[static_cast<std::size_t>(in.k) + 1], std::move(in));
    // Inserts from different segments share a slot when no generated point lies between them, so k
    // and t have to settle their order.
    std::sort(at.begin(), at.end(), [](const auto& l, const auto& r) {
        return std::tie(l.first, l.second.k, l.second.t) < std::tie(r.first, r.second.k, r.second.t);
    });
    StructuralLine out{into_base.empty() ? line.base : base_with_inserts(line.base, chain, std::move(into_base)), {}};
    std::size_t next = 0;
    // Runs one past the last generated point so that the inserts of the end slot are written too.
    for (std::size_t g = 0; g <= line.generated.size(); ++g) {
        for (; next < at.size() && at[next].first == g; ++next)
            out.generated.push_back(at[next].second.p);
        if (g < line.generated.size())
            out.generated.push_back(line.generated[g]);
    }
    return out;
}

void add_insert(std::vector<Insert>& to, const Seg& s, double t, const PointPtr& p, bool base = false)
{
    // A vertex is the end of two neighbouring segments and so is met twice against the same
    // segment. The same point may still enter another segment of the line.
    for (const Insert& in : to)
        if (in.k == s.k && in.p == p)
            return;
    to.push_back({s.k, t, p, base});
}

double height_along(const Seg& s, double t) { return s.a->height + (s.b->height - s.a->height) * t; }

} // namespace

StructuralLineSplit split_structural_line_crossings(const std::vector<StructuralLineEntry>& lines,
                                                    StructuralLine line, const std::unordered_set<const Point*>& fresh,
                                                    int n, const PlaceFilter& accept)
{
    StructuralLineSplit out;
    // Slot 0 stands for the new line, and entry i of the list has slot i + 1 in records, chains
    // and inserts. Entries that are not a StructuralLine get a null record and an empty chain,
    // which keeps the numbering aligned.
    std::vector<const StructuralLine*> records{nullptr};
    std::vector<std::vector<StructuralLineVertex>> chains{{}};
    std::vector<std::vector<Seg>> earlier;
    std::unordered_set<PP> owned; // points some line generated: a line may hold them
    for (const StructuralLineEntry& e : lines) {
        const auto* rec = std::get_if<StructuralLine>(&e);
        records.push_back(rec);
        chains.push_back(rec ? structural_line_vertices(*rec) : std::vector<StructuralLineVertex>{});
        earlier.push_back(segments_of(chains.back(), static_cast<int>(records.size()) - 1));
        if (rec)
            for (const PointPtr& p : rec->generated)
                owned.insert(p.get());
    }
    for (const PointPtr& p : line.generated)
        owned.insert(p.get());
    for (PP p : fresh)
        owned.insert(p);
    const auto taken = [&](const Point& p) { return !accept || accept(p.east, p.north); };

    // A fresh point at the place of an earlier vertex is that vertex.
    {
        std::unordered_map<PP, PointPtr> same;
        const std::vector<Seg> segs = segments_of(structural_line_vertices(line), 0);
        for_each_meeting(segs, earlier, [&](const Seg& s1, const Seg& s2) {
            for (const PointPtr& p : {s1.a, s1.b})
                for (const PointPtr& q : {s2.a, s2.b})
                    if (p != q && fresh.count(p.get()) && !same.count(p.get()) && !same.count(q.get()) &&
                        dist(*p, *q) <= kSame)
                        same.emplace(p.get(), q);
        });
        for (PointPtr& g : line.generated)
            if (auto it = same.find(g.get()); it != same.end())
                g = it->second;
    }

    // The chain is built again because the replacement above may have changed the generated
    // points.
    chains[0] = structural_line_vertices(line);
    const std::vector<Seg> segs = segments_of(chains[0], 0);
    std::vector<std::vector<Insert>> inserts(records.size());
    for_each_meeting(segs, earlier, [&](const Seg& s1, const Seg& s2) {
        // Set by contact at a vertex, even when the filter refuses the place. It stops the
        // crossing test below from making a second point where a vertex already lies.
        bool touch = false;
        double t = 0;
        // A vertex of one line inside the other's segment splits that segment: a fresh
        // point takes the earlier line's height there; a measured one goes into the base.
        for (const PointPtr& p : {s1.a, s1.b}) {
            if (!inside_segment(*p, s2, t))
                continue;
            touch = true;
            if (!taken(*p))
                continue;
            if (fresh.count(p.get()))
                p->height = height_along(s2, t);
            add_insert(inserts[static_cast<std::size_t>(s2.line)], s2, t, p, !owned.count(p.get()));
        }
        for (const PointPtr& q : {s2.a, s2.b}) {
            if (!inside_segment(*q, s1, t))
                continue;
            touch = true;
            if (taken(*q))
                add_insert(inserts[0], s1, t, q, !owned.count(q.get()));
        }
        for (const PointPtr& p : {s1.a, s1.b})
            for (const PointPtr& q : {s2.a, s2.b})
                touch = touch || dist(*p, *q) <= kSame;
        double t1 = 0, t2 = 0;
        if (touch || !proper_crossing(s1, s2, t1, t2))
            return;
        const Point& c = *s2.a;
        // Place and height are both taken along the earlier segment, so the new point does not
        // bend that line. With end heights 100 and 104 and t2 = 0.25 it gets height 101.
        const double north = c.north + (s2.b->north - c.north) * t2, east = c.east + (s2.b->east - c.east) * t2;
        if (accept && !accept(east, north))
            return;
        PointPtr x = make_point(QStringLiteral("SL_%1_x_%2").arg(n).arg(out.made.size() + 1), north, east,
                                height_along(s2, t2));
        out.made.push_back(x);
        // Both lines receive the same point object. The segments are not split during the search:
        // several crossings on one segment are put in order by their parameter when the line is
        // rebuilt.
        add_insert(inserts[0], s1, t1, x);
        add_insert(inserts[static_cast<std::size_t>(s2.line)], s2, t2, x);
    });
    out.line = inserts[0].empty() ? std::move(line) : with_inserts(line, chains[0], std::move(inserts[0]));
    for (std::size_t i = 1; i < records.size(); ++i)
        if (!inserts[i].empty())
            out.changed.emplace_back(i - 1, with_inserts(*records[i], chains[i], std::move(inserts[i])));
    return out;
}

std::vector<std::pair<std::size_t, StructuralLine>>
join_points_on_structural_lines(const std::vector<StructuralLineEntry>& lines, const std::vector<PointPtr>& points,
                                const PlaceFilter& accept)
{
    std::vector<std::pair<std::size_t, StructuralLine>> out;
    std::vector<std::vector<StructuralLineVertex>> chains;
    std::vector<Seg> segs;
    // A point that belongs to one of the lines is skipped below for all of them, even where it
    // lies on another line.
    std::unordered_set<PP> held; // the lines' own points
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto* rec = std::get_if<StructuralLine>(&lines[i]);
        chains.push_back(rec ? structural_line_vertices(*rec) : std::vector<StructuralLineVertex>{});
        for (const Seg& s : segments_of(chains.back(), static_cast<int>(i)))
            segs.push_back(s);
        if (rec) {
            for (const PointPtr& p : rec->base)
                held.insert(p.get());
            for (const PointPtr& p : rec->generated)
                held.insert(p.get());
        }
    }
    if (segs.empty())
        return out;
    const SegmentCells cells(segs);
    std::vector<std::vector<Insert>> inserts(lines.size());
    for (const PointPtr& p : points) {
        // Situational points do not join lines. Coordinates that are not finite must be stopped
        // here, before the grid turns them into cell numbers.
        if (!p || p->situational.value_or(false) || !std::isfinite(p->east) || !std::isfinite(p->north))
            continue;
        // The point is searched as a segment of no length. Repeated reports do no harm, as
        // add_insert drops them, and a point lying on several lines joins each one.
        cells.each_near(*p, *p, [&](int i) {
            const Seg& s = segs[static_cast<std::size_t>(i)];
            double t = 0;
            if (!held.count(p.get()) && inside_segment(*p, s, t) && (!accept || accept(p->east, p->north)))
                add_insert(inserts[static_cast<std::size_t>(s.line)], s, t, p, true);
        });
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!inserts[i].empty())
            out.emplace_back(i, with_inserts(std::get<StructuralLine>(lines[i]), chains[i], std::move(inserts[i])));
    return out;
}
