/*
 * Thins lines, faces and points for coarse views and merges the segments of many lines that run
 * through the same grid cells. Merging moves each kept point to the first point met in its cell
 * and keeps one segment per pair of cells and colour. MergedSegments::add_line does this line by
 * line, while Build does it in stages on workers: events are placed, then given their cell's first
 * point, then reduced to first-met segments, then gathered in event order. Each stage reads what
 * the one before left in the shared event list. That list stays after the last stage, so that
 * drop_lines can take lines out without a new build.
 */
#include "standalone/gui/scene_detail.h"

#include "canvas/workers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace standalone {

// Level 0 is the full line; from there the tolerance doubles: 0.05, 0.1, 0.2 and so on.
double line_level_tolerance(int level) { return level <= 0 ? 0.0 : 0.05 * std::pow(2.0, level - 1); }

// The coarsest level whose tolerance still fits: 0.12 gives level 2 where there are that many,
// since level 3 would need 0.2. Anything under 0.05 gives 0.
int line_level_for(double max_metres)
{
    int level = 0;
    for (int k = 1; k < kLineLevels; ++k)
        if (line_level_tolerance(k) <= max_metres)
            level = k;
    return level;
}

namespace {

// Distance from p to the segment a-b in space.
double segment_distance(const Vertex3& p, const Vertex3& a, const Vertex3& b)
{
    double ab[3], ap[3], l2 = 0, t = 0;
    for (int k = 0; k < 3; ++k) {
        ab[k] = b[std::size_t(k)] - a[std::size_t(k)];
        ap[k] = p[std::size_t(k)] - a[std::size_t(k)];
        l2 += ab[k] * ab[k];
        t += ab[k] * ap[k];
    }
    // The projection is held to the segment's ends; when a and b coincide the distance is that to
    // a.
    t = l2 > 0 ? std::clamp(t / l2, 0.0, 1.0) : 0.0;
    double d2 = 0;
    for (int k = 0; k < 3; ++k)
        d2 += (ap[k] - t * ab[k]) * (ap[k] - t * ab[k]);
    return std::sqrt(d2);
}

// Keys with the value stored when each was first met, by open addressing: each worker
// of the merge meets 10^4-10^5 cells and segments, and a node allocated per entry costs
// more than finding it.
template <class Key, class Value, class Hash>
class FirstMetTable {
public:
    explicit FirstMetTable(std::size_t expected)
    {
        // The size is a power of two, as the probing masks with size - 1, and at least twice the
        // expected count: 100 expected gives 256.
        std::size_t size = 64;
        while (size < 2 * expected)
            size *= 2;
        resize(size);
    }
    // The value stored with the key, storing `value` when the key is new; and whether
    // it was.
    std::pair<const Value*, bool> emplace(const Key& key, const Value& value)
    {
        // The probe ends because at most half the slots are in use between calls, so a free one is
        // always met.
        for (std::size_t i = slot_of(key);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& s = slots_[i];
            if (!s.used) {
                s = {key, value, true};
                // Growing moves the slots, so the new entry is looked up again instead of
                // returning a reference into the old storage. For the same reason a returned
                // pointer holds only until the next emplace.
                if (++count_ * 2 > slots_.size()) {
                    grow();
                    return {find(key), true};
                }
                return {&s.value, true};
            }
            if (s.key == key)
                return {&s.value, false};
        }
    }

private:
    struct Slot {
        Key key;
        Value value;
        bool used;
    };
    std::size_t slot_of(const Key& key) const
    {
        // The top bits of the product are the best mixed ones; the shift leaves just enough of
        // them for the table, 58 for 64 slots.
        return std::size_t((std::uint64_t(Hash()(key)) * 0x9e3779b97f4a7c15ULL) >> shift_);
    }
    void resize(std::size_t size)
    {
        slots_.assign(size, Slot{Key{}, Value{}, false});
        shift_ = 64;
        for (std::size_t s = size; s > 1; s /= 2)
            --shift_;
    }
    // Only for a key known to be stored: the loop has no exit for an absent one.
    const Value* find(const Key& key) const
    {
        for (std::size_t i = slot_of(key);; i = (i + 1) & (slots_.size() - 1))
            if (slots_[i].used && slots_[i].key == key)
                return &slots_[i].value;
    }
    void grow()
    {
        std::vector<Slot> old = std::move(slots_);
        resize(old.size() * 2);
        // The old keys are distinct, so each goes to the first free slot without comparison, and
        // the count stays as it was.
        for (const Slot& s : old)
            if (s.used)
                for (std::size_t i = slot_of(s.key);; i = (i + 1) & (slots_.size() - 1))
                    if (!slots_[i].used) {
                        slots_[i] = s;
                        break;
                    }
    }
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    int shift_ = 64;
};

} // namespace

// Returns the positions to keep, ascending, by the Douglas-Peucker method with a stack of its own
// in place of recursion. For (0,0), (5,1), (10,0) a tolerance of 0.5 keeps all three and a
// tolerance of 2 only the ends.
std::vector<std::size_t> simplified_line(const std::vector<Vertex3>& points, double tolerance)
{
    const std::size_t n = points.size();
    // Written as a negation so that a NaN tolerance keeps the whole line as well.
    if (n <= 2 || !(tolerance > 0)) {
        std::vector<std::size_t> all(n);
        for (std::size_t i = 0; i < n; ++i)
            all[i] = i;
        return all;
    }
    std::vector<char> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, n - 1}};
    while (!spans.empty()) {
        const auto [a, b] = spans.back();
        spans.pop_back();
        // Starting below zero lets a point lying exactly on the chord be chosen too; `at` stays at
        // a when the span has no point inside.
        double worst = -1;
        std::size_t at = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            const double d = segment_distance(points[i], points[a], points[b]);
            if (d > worst)
                worst = d, at = i;
        }
        // A closed ring's ends coincide: its farthest point is kept, and the ring with it.
        if (worst > tolerance || (a == 0 && b == n - 1 && points[a] == points[b] && at != a)) {
            // The point becomes an end of both halves, which are then examined by themselves. A
            // span that fails the test loses all its inner points.
            keep[at] = 1;
            spans.push_back({a, at});
            spans.push_back({at, b});
        }
    }
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i])
            out.push_back(i);
    return out;
}

std::vector<std::array<int, 3>> clustered_faces(const std::vector<Vertex3>& points,
                                                const std::vector<std::array<int, 3>>& faces, double cell)
{
    if (!(cell > 0))
        return faces;
    // Cells are taken in plan only: height plays no part, so points above one another share a
    // cell.
    const auto key = [cell](const Vertex3& p) {
        const std::int64_t cx = std::int64_t(std::floor(p[0] / cell)), cy = std::int64_t(std::floor(p[1] / cell));
        return std::uint64_t(cx) * 0x9e3779b97f4a7c15ULL ^ std::uint64_t(cy);
    };
    std::unordered_map<std::uint64_t, int> first;
    first.reserve(points.size());
    std::vector<int> rep(points.size());
    // Each point is represented by the first of its cell. With a cell of 10, the points (1,2),
    // (8,3), (12,4) get 0, 0 and 2.
    for (std::size_t i = 0; i < points.size(); ++i)
        rep[i] = first.emplace(key(points[i]), int(i)).first->second;
    struct Key {
        int a, b, c;
        bool operator==(const Key& o) const { return a == o.a && b == o.b && c == o.c; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const
        {
            return std::size_t((std::uint64_t(unsigned(k.a)) * 0x9e3779b97f4a7c15ULL ^ std::uint64_t(unsigned(k.b)))
                                   * 0xbf58476d1ce4e5b9ULL
                               ^ std::uint64_t(unsigned(k.c)));
        }
    };
    std::unordered_set<Key, KeyHash> seen;
    seen.reserve(faces.size());
    std::vector<std::array<int, 3>> out;
    for (const auto& f : faces) {
        // The sign is tested before the cast, which would turn a negative position into a huge
        // one. Faces naming missing points are left out.
        if (f[0] < 0 || f[1] < 0 || f[2] < 0 || std::size_t(f[0]) >= points.size() || std::size_t(f[1]) >= points.size()
            || std::size_t(f[2]) >= points.size())
            continue;
        const std::array<int, 3> g{rep[std::size_t(f[0])], rep[std::size_t(f[1])], rep[std::size_t(f[2])]};
        // With two corners in one cell the triangle has shrunk to a line or a point.
        if (g[0] == g[1] || g[1] == g[2] || g[0] == g[2])
            continue;
        // The sorted copy serves only as the key, so the same three corners in any order count
        // once; the face put out keeps its own winding.
        std::array<int, 3> s = g;
        std::sort(s.begin(), s.end());
        if (seen.insert(Key{s[0], s[1], s[2]}).second)
            out.push_back(g);
    }
    return out;
}

int cell_level(double spacing, double pixels_per_metre, double max_pixels, int max_level)
{
    int level = 0;
    // The size on screen doubles with each level and the first one too large ends the search.
    // Spacing 1 at 2 pixels per metre gives 4, 8, 16, so a limit of 10 yields level 2.
    if (spacing > 0)
        for (int k = 1; k <= max_level && spacing * std::pow(2.0, k) * pixels_per_metre <= max_pixels; ++k)
            level = k;
    return level;
}

// Puts the points that survive longest first, so that the first counts[k] entries of the order are
// level k. With cell 1 and two levels, points at x = 0, 1, 2, 5 on one y give counts 4, 3, 2 and
// the order 0, 3, 2, 1.
ThinningOrder thinning_order(const std::vector<Vertex3>& points, double cell, int levels)
{
    const std::size_t n = points.size();
    ThinningOrder t;
    // Without a usable cell or levels these counts stand: every level shows all points.
    t.counts.assign(std::size_t(std::max(levels, 0)) + 1, int(n));
    std::vector<int> level(n, 0);
    if (n > 0 && cell > 0 && levels > 0) {
        // Cells counted from the lowest corner, so that halving an index nests the cells.
        double x0 = INFINITY, y0 = INFINITY;
        for (const Vertex3& p : points)
            if (std::isfinite(p[0]) && std::isfinite(p[1]))
                x0 = std::min(x0, p[0]), y0 = std::min(y0, p[1]);
        using Cell = std::pair<std::int64_t, std::int64_t>;
        struct CellHash {
            std::size_t operator()(const Cell& c) const
            {
                return std::size_t(std::uint64_t(c.first) * 0x9e3779b97f4a7c15ULL ^ std::uint64_t(c.second));
            }
        };
        std::vector<Cell> base(n);
        std::vector<std::size_t> kept; // a point that cannot be placed stays at level 0
        for (std::size_t i = 0; i < n; ++i) {
            const double cx = std::floor((points[i][0] - x0) / cell), cy = std::floor((points[i][1] - y0) / cell);
            // NaN and infinity fail these comparisons, and the limit keeps the casts within 64
            // bits.
            if (cx >= 0 && cy >= 0 && cx < 4e18 && cy < 4e18)
                base[i] = {std::int64_t(cx), std::int64_t(cy)}, kept.push_back(i);
        }
        // The first point of a cell is the first of its sub-cell too: each level looks
        // only at the points the finer one kept.
        std::unordered_set<Cell, CellHash> taken;
        for (int k = 1; k <= levels; ++k) {
            taken.clear();
            std::vector<std::size_t> next;
            for (std::size_t i : kept)
                if (taken.insert({base[i].first >> k, base[i].second >> k}).second)
                    next.push_back(i);
            // A later level overwrites the earlier, leaving each point with the coarsest level it
            // survives.
            for (std::size_t i : next)
                level[i] = k;
            t.counts[std::size_t(k)] = int(next.size());
            kept = std::move(next);
        }
    }
    t.order.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        t.order[i] = i;
    // Stable, so points of equal level keep their input order.
    std::stable_sort(t.order.begin(), t.order.end(), [&](std::size_t a, std::size_t b) { return level[a] > level[b]; });
    return t;
}

std::size_t MergedSegments::CellHash::operator()(const Cell& c) const
{
    return std::size_t((std::uint64_t(c.x) * 0x9e3779b97f4a7c15ULL ^ std::uint64_t(c.y)) * 0xbf58476d1ce4e5b9ULL
                       ^ std::uint64_t(c.z));
}

std::size_t MergedSegments::SegmentHash::operator()(const Segment& s) const
{
    const CellHash h;
    // The two ends weigh differently here, so a segment must be in canonical order before it is
    // hashed or compared.
    std::size_t k = h(s.a) * 0xbf58476d1ce4e5b9ULL ^ h(s.b);
    for (float c : s.color) {
        std::uint32_t bits = 0; // 0 for -0 as well, which equals 0
        if (c != 0.0f)
            std::memcpy(&bits, &c, sizeof bits);
        k = k * 31 + bits;
    }
    return k;
}

// Adds one line to the merged result: two ends and two colours per new segment, and one owner. A
// segment already there in the same colour is not repeated and stays with the line that brought it
// first.
void MergedSegments::add_line(const std::vector<Vertex3>& points, const std::vector<std::size_t>& kept,
                              const Rgba& color, int owner)
{
    if (!(cell_ > 0))
        return;
    std::optional<Cell> previous;
    const Vertex3* previous_end = nullptr; // the end standing for the previous cell
    for (std::size_t i : kept) {
        const Vertex3& p = points[i];
        const std::optional<Cell> c = place(p);
        if (!c) {
            previous.reset(); // a point that cannot be placed breaks the line
            continue;
        }
        // Only the first point of a cell is stored; later ones take its place. The pointer is held
        // over to the next round, so the container must not move its elements when it grows.
        const Vertex3* end = &first_.try_emplace(*c, p).first->second;
        // Neighbours within one cell would give a segment of no length.
        if (previous && !(*previous == *c)) {
            bool swapped = false;
            const Segment s = canonical(*previous, *c, color, swapped);
            // The ends are put out in the key's order, not in the line's direction.
            const Vertex3 *a = swapped ? end : previous_end, *b = swapped ? previous_end : end;
            if (seen_.insert(s).second) {
                ends_.push_back(*a);
                ends_.push_back(*b);
                colors_.insert(colors_.end(), {color, color});
                owners_.push_back(owner);
            }
        }
        previous = c;
        previous_end = end;
    }
}

std::optional<MergedSegments::Cell> MergedSegments::place(const Vertex3& p) const
{
    const double cx = std::floor(p[0] / cell_), cy = std::floor(p[1] / cell_), cz = std::floor(p[2] / cell_);
    // The negated test turns away NaN along with values too large for the cast.
    if (!(std::fabs(cx) < 4e18 && std::fabs(cy) < 4e18 && std::fabs(cz) < 4e18))
        return std::nullopt;
    return Cell{std::int64_t(cx), std::int64_t(cy), std::int64_t(cz)};
}

// Orders the ends by x, then y, then z, so that both directions give one key: (3,0,0) to (1,5,0)
// comes back with (1,5,0) first and `swapped` set. The colour belongs to the key, so lines of two
// colours over the same cells both stay.
MergedSegments::Segment MergedSegments::canonical(const Cell& a, const Cell& b, const Rgba& color, bool& swapped)
{
    swapped = std::tie(b.x, b.y, b.z) < std::tie(a.x, a.y, a.z);
    return swapped ? Segment{b, a, color} : Segment{a, b, color};
}

// A kept point of a line in line order, with its cell and the first point of that cell;
// a segment ends at each point whose previous one on its line lies in another cell,
// numbered by that point.
// The workers its cell and the segment it ends are dealt to are found with the point,
// so that each worker then passes over the others' without hashing them.
struct MergedSegments::Build::Event {
    Cell cell;
    const Vertex3* point;
    const Vertex3* first; // of the point's cell
    int line;
    bool placed, ends_segment;
    // One byte each, so the worker count must not exceed 256.
    std::uint8_t cell_share, segment_share;
};

struct MergedSegments::Build::FirstMet {
    // The number of the event that ends the segment; the order of the output rests on it. The
    // points a and b match key.a and key.b.
    std::size_t at;
    const Vertex3 *a, *b;
    int line;
    Segment key;
};

// The lines refer to points and kept positions held elsewhere, and the events point into them, so
// both must outlive the build, later calls of drop_lines included. Stage 4 means finished: without
// a usable cell no stage runs.
MergedSegments::Build::Build(double cell, std::vector<LineRef> lines)
    : cell_(cell), lines_(std::move(lines)), workers_(canvas_worker_count())
{
    if (!(cell > 0))
        stage_ = 4;
}

// Defined here, where Event and FirstMet are complete types.
MergedSegments::Build::~Build() = default;

int MergedSegments::Build::share(std::size_t hash) const
{
    // Equal keys always go to the same worker, so each worker's own table sees every meeting of
    // its keys and no locking is needed.
    return int((hash * 0x9e3779b97f4a7c15ULL >> 40) % unsigned(workers_));
}

// Runs one stage per call and returns true with the fourth; calls after that do nothing more.
bool MergedSegments::Build::step()
{
    switch (stage_) {
    case 0:
        place_points();
        break;
    case 1:
        find_firsts();
        break;
    case 2:
        find_segments();
        break;
    case 3:
        gather();
        break;
    default:
        return true;
    }
    return ++stage_ >= 4;
}

void MergedSegments::Build::place_points()
{
    const MergedSegments geometry(cell_);
    std::vector<std::size_t>& offset = offsets_;
    offset.assign(lines_.size() + 1, 0);
    dropped_.assign(lines_.size(), 0);
    // Lines of 3, 0 and 2 kept points start at 0, 3 and 3, with 5 in all. Each line thus has its
    // own range to write, and event numbers follow line order however the work is split.
    for (std::size_t i = 0; i < lines_.size(); ++i)
        offset[i + 1] = offset[i] + lines_[i].kept->size();
    events_.reset(new Event[offset.back()]); // every field is set below
    event_count_ = offset.back();
    const int parts = 4 * workers_;
    // Rounded up, so the last parts may be short or empty: 100 lines in 16 parts go by 7, leaving
    // 2 for the fifteenth part and none for the last.
    const std::size_t chunk = (lines_.size() + std::size_t(parts) - 1) / std::size_t(parts);
    const CellHash cell_hash;
    const SegmentHash segment_hash;
    run_parts_on_workers(parts, [&](int part) {
        const std::size_t end = std::min(lines_.size(), std::size_t(part + 1) * chunk);
        for (std::size_t i = std::size_t(part) * chunk; i < end; ++i) {
            const LineRef& l = lines_[i];
            for (std::size_t k = 0; k < l.kept->size(); ++k) {
                Event& e = events_[offset[i] + k];
                e.point = &(*l.points)[(*l.kept)[k]];
                e.first = nullptr;
                e.line = int(i);
                const std::optional<Cell> c = geometry.place(*e.point);
                e.placed = bool(c);
                e.cell = c ? *c : Cell{0, 0, 0};
                // The previous event is looked for within the same line only, and the same part
                // has already filled it in.
                const Event* prev = k > 0 ? &events_[offset[i] + k - 1] : nullptr;
                e.ends_segment = e.placed && prev && prev->placed && !(prev->cell == e.cell);
                e.cell_share = std::uint8_t(e.placed ? share(cell_hash(e.cell)) : 0);
                bool swapped = false;
                e.segment_share = std::uint8_t(
                    e.ends_segment ? share(segment_hash(canonical(prev->cell, e.cell, l.color, swapped))) : 0);
            }
        }
    });
}

void MergedSegments::Build::find_firsts()
{
    // Each worker keeps the first point of the cells dealt to it.
    run_parts_on_workers(workers_, [&](int w) {
        FirstMetTable<Cell, const Vertex3*, CellHash> first(event_count_ / std::size_t(workers_));
        for (std::size_t at = 0; at < event_count_; ++at) {
            Event& e = events_[at];
            // A worker writes only to events of its own share. Passing over the list from the
            // front makes the point kept the earliest in line order, whatever the number of
            // workers.
            if (e.placed && e.cell_share == w)
                e.first = *first.emplace(e.cell, e.point).first;
        }
    });
}

void MergedSegments::Build::find_segments()
{
    // Each worker keeps the segments dealt to it that are met first, with their numbers.
    met_.assign(std::size_t(workers_), {});
    run_parts_on_workers(workers_, [&](int w) {
        FirstMetTable<Segment, char, SegmentHash> seen(event_count_ / std::size_t(workers_));
        for (std::size_t at = 0; at < event_count_; ++at) {
            const Event& e = events_[at];
            if (!e.ends_segment || e.segment_share != w)
                continue;
            // An event that ends a segment has its predecessor on the same line directly before
            // it.
            const Event& prev = events_[at - 1];
            bool swapped = false;
            const Segment s = canonical(prev.cell, e.cell, lines_[std::size_t(e.line)].color, swapped);
            if (seen.emplace(s, 0).second)
                met_[std::size_t(w)].push_back(
                    {at, swapped ? e.first : prev.first, swapped ? prev.first : e.first, e.line, s});
        }
    });
}

void MergedSegments::Build::gather()
{
    // Each worker's list is in the order met already: merged, not sorted.
    std::vector<FirstMet> all;
    // Event numbers are unique among the segments, so the merged order does not depend on how they
    // were dealt out.
    const auto earlier = [](const FirstMet& a, const FirstMet& b) { return a.at < b.at; };
    for (const auto& m : met_) {
        const std::size_t middle = all.size();
        all.insert(all.end(), m.begin(), m.end());
        std::inplace_merge(all.begin(), all.begin() + std::ptrdiff_t(middle), all.end(), earlier);
    }
    met_.clear();
    firsts_ = std::move(all);
    write_out();
}

void MergedSegments::Build::write_out()
{
    // The output is written anew from firsts_, both after the gathering and after each dropping of
    // lines.
    out_ = {};
    out_.ends.reserve(firsts_.size() * 2);
    out_.colors.reserve(firsts_.size() * 2);
    out_.owners.reserve(firsts_.size());
    for (const FirstMet& m : firsts_) {
        out_.ends.insert(out_.ends.end(), {*m.a, *m.b});
        const LineRef& l = lines_[std::size_t(m.line)];
        out_.colors.insert(out_.colors.end(), {l.color, l.color});
        out_.owners.push_back(l.owner);
    }
}

// Takes lines out by redoing only the cells and segments they touched. If A and B both run from
// one cell to the next and A came first, dropping A leaves the segment with B's points, colour and
// owner. False means that nothing was changed.
bool MergedSegments::Build::drop_lines(const std::vector<int>& positions)
{
    if (stage_ < 4 || !events_)
        return positions.empty();
    // The cells and segments the lines took part in: their first point or first meeting
    // may have been theirs.
    std::vector<Cell> cells;
    std::vector<Segment> segments;
    std::vector<int> fresh; // those not dropped already
    for (int line : positions) {
        if (line < 0 || std::size_t(line) >= lines_.size())
            return false;
        if (dropped_[std::size_t(line)])
            continue;
        fresh.push_back(line);
        for (std::size_t at = offsets_[std::size_t(line)]; at < offsets_[std::size_t(line) + 1]; ++at) {
            const Event& e = events_[at];
            if (e.placed && std::find(cells.begin(), cells.end(), e.cell) == cells.end())
                cells.push_back(e.cell);
            bool swapped = false;
            const Segment k = e.ends_segment ? canonical(events_[at - 1].cell, e.cell, lines_[std::size_t(line)].color, swapped)
                                             : Segment{};
            if (e.ends_segment && std::find(segments.begin(), segments.end(), k) == segments.end())
                segments.push_back(k);
        }
    }
    // Every event is compared with these lists one entry at a time below, so long lists are
    // refused. This comes before the first change to the state.
    if (cells.size() + segments.size() > 512)
        return false;
    if (fresh.empty())
        return true;
    // Marked before the search, which passes over dropped lines, including those of earlier calls.
    for (int line : fresh)
        dropped_[std::size_t(line)] = 1;
    // The earliest event of a line left in each of those cells and segments, found by
    // the workers over the parts of the list.
    const int parts = 4 * workers_;
    constexpr std::size_t none = ~std::size_t(0);
    // Each part records its finds in a row of its own, so the workers do not write to the same
    // entries.
    std::vector<std::vector<std::size_t>> cell_at(std::size_t(parts), std::vector<std::size_t>(cells.size(), none));
    std::vector<std::vector<std::size_t>> segment_at(std::size_t(parts),
                                                     std::vector<std::size_t>(segments.size(), none));
    const std::size_t chunk = (event_count_ + std::size_t(parts) - 1) / std::size_t(parts);
    const auto position = [](const auto& list, const auto& key) {
        return std::size_t(std::find(list.begin(), list.end(), key) - list.begin());
    };
    run_parts_on_workers(parts, [&](int part) {
        std::vector<std::size_t>& c_at = cell_at[std::size_t(part)];
        std::vector<std::size_t>& s_at = segment_at[std::size_t(part)];
        for (std::size_t at = std::size_t(part) * chunk; at < std::min(event_count_, std::size_t(part + 1) * chunk); ++at) {
            const Event& e = events_[at];
            if (!e.placed || dropped_[std::size_t(e.line)])
                continue;
            const std::size_t c = position(cells, e.cell);
            // Positions rise within a part, so the first find is its earliest.
            if (c < cells.size() && c_at[c] == none)
                c_at[c] = at;
            if (!e.ends_segment)
                continue;
            bool swapped = false;
            const std::size_t k = position(segments, canonical(events_[at - 1].cell, e.cell, lines_[std::size_t(e.line)].color, swapped));
            if (k < segments.size() && s_at[k] == none)
                s_at[k] = at;
        }
    });
    std::vector<const Vertex3*> first(cells.size(), nullptr);
    // The parts cover the list in order, so the first part with a find has the earliest event of
    // all. A cell that no remaining line enters keeps a null pointer.
    for (std::size_t c = 0; c < cells.size(); ++c)
        for (const auto& part : cell_at)
            if (part[c] != none) {
                first[c] = events_[part[c]].point;
                break;
            }
    // Every event of those cells now names the new first point.
    run_parts_on_workers(parts, [&](int part) {
        for (std::size_t at = std::size_t(part) * chunk; at < std::min(event_count_, std::size_t(part + 1) * chunk); ++at) {
            // This must be finished before the segments are rebuilt below, which read the first
            // points from the events.
            Event& e = events_[at];
            const std::size_t c = e.placed ? position(cells, e.cell) : cells.size();
            if (c < cells.size())
                e.first = first[c];
        }
    });
    // The segments kept: those of other lines with their ends' new points, and those
    // met first by a dropped line now met first by the next line that has them.
    std::vector<FirstMet> kept, again;
    kept.reserve(firsts_.size());
    for (FirstMet m : firsts_) {
        // Each segment a dropped line shared is taken out, even where another line met it first;
        // the search above has found that same event again, and it returns through the second
        // list.
        if (position(segments, m.key) < segments.size())
            continue;
        // Not null here: the segment belongs to a remaining line, which has a point in this cell.
        if (const std::size_t c = position(cells, m.key.a); c < cells.size())
            m.a = first[c];
        if (const std::size_t c = position(cells, m.key.b); c < cells.size())
            m.b = first[c];
        kept.push_back(m);
    }
    for (std::size_t k = 0; k < segments.size(); ++k)
        for (const auto& part : segment_at)
            if (part[k] != none) {
                const Event& e = events_[part[k]];
                const Event& prev = events_[part[k] - 1];
                bool swapped = false;
                // Called only for `swapped`; the key itself is known.
                canonical(prev.cell, e.cell, segments[k].color, swapped);
                again.push_back({part[k], swapped ? e.first : prev.first, swapped ? prev.first : e.first, e.line, segments[k]});
                break;
            }
    const auto earlier = [](const FirstMet& a, const FirstMet& b) { return a.at < b.at; };
    // Collected in the order of the segment list, these must be sorted by event before the merge;
    // the kept ones are still in order.
    std::sort(again.begin(), again.end(), earlier);
    firsts_.clear();
    std::merge(kept.begin(), kept.end(), again.begin(), again.end(), std::back_inserter(firsts_), earlier);
    write_out();
    return true;
}

MergedSegments::Merged MergedSegments::of_lines(double cell, std::vector<LineRef> lines)
{
    // Runs all stages at once for callers that need neither pauses between them nor a later
    // dropping of lines.
    Build b(cell, std::move(lines));
    while (!b.step()) {
    }
    return std::move(b.result());
}

} // namespace standalone
