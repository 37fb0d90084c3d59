/*
 * Walks the point list in contiguous parts, one worker to a part, and puts the partial results
 * together in part order once the workers are done. Each worker writes only the slot of its own
 * part, so the walks need no lock. The box takes two passes, since the part holding the first
 * point must be known before the boxes are built. After a recorded edit the old box can be widened
 * instead, and an empty result there sends the caller back to the full walk.
 */
#include "canvas/point_scans.h"

#include "canvas/list_runs.h"
#include "canvas/point_edit_journal.h"
#include "canvas/workers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int parts_for(std::size_t n)
{
    return n < kWorkersFrom ? 1 : canvas_worker_count();
}

// The end of part p is the begin of part p + 1, so parts neither overlap nor leave gaps: 10 points
// in 4 parts are cut at 0, 2, 5, 7 and 10. With fewer points than parts some parts are empty.
std::size_t part_begin(std::size_t n, int p, int parts)
{
    return n * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
}

// The box of one part, or nothing when it holds no point. The first part is walked as
// the single walk does; in the others a NaN never takes the place of a number, as it
// cannot in the single walk past its first point (std::min(a, NaN) is a).
struct PartBox {
    bool any = false;
    PointsBounds b;
};

PartBox part_box(const std::vector<PointPtr>& points, std::size_t begin, std::size_t end, bool seeded)
{
    PartBox out;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // An unseeded box starts inside out, so the first number met replaces both sides; a part of
    // NaN coordinates alone keeps the infinities, which change nothing when merged.
    if (!seeded)
        out.b = PointsBounds{inf, -inf, inf, -inf};
    for (std::size_t i = begin; i < end; ++i) {
        const PointPtr& p = points[i];
        if (!p)
            continue;
        // The seed is copied unchecked: a NaN in it stays to the end, because std::min(NaN, x)
        // returns its first argument.
        if (seeded && !out.any) {
            out.b = PointsBounds{p->north, p->north, p->east, p->east};
            out.any = true;
            continue;
        }
        out.any = true;
        out.b.min_north = std::min(out.b.min_north, p->north);
        out.b.max_north = std::max(out.b.max_north, p->north);
        out.b.min_east = std::min(out.b.min_east, p->east);
        out.b.max_east = std::max(out.b.max_east, p->east);
    }
    return out;
}

} // namespace

std::optional<PointsBounds> points_bounds_of(const std::vector<PointPtr>& points)
{
    const std::size_t n = points.size();
    const int parts = parts_for(n);
    // The first part is seeded by its first point; a part after it is seeded only when
    // every part before it was empty.
    std::vector<PartBox> boxes(static_cast<std::size_t>(parts));
    // n marks a part without points, as no index reaches it.
    std::vector<std::size_t> first_point(static_cast<std::size_t>(parts), n);
    run_on_workers(parts, [&](int p) {
        const std::size_t b = part_begin(n, p, parts), e = part_begin(n, p + 1, parts);
        for (std::size_t i = b; i < e; ++i)
            if (points[i]) {
                first_point[static_cast<std::size_t>(p)] = i;
                break;
            }
    });
    const auto seed_part = std::find_if(first_point.begin(), first_point.end(), [n](std::size_t i) { return i < n; });
    if (seed_part == first_point.end())
        return std::nullopt;
    const auto seed = static_cast<int>(seed_part - first_point.begin());
    run_on_workers(parts, [&](int p) {
        if (p < seed)
            return;
        boxes[static_cast<std::size_t>(p)] =
            part_box(points, part_begin(n, p, parts), part_begin(n, p + 1, parts), p == seed);
    });
    PointsBounds b = boxes[static_cast<std::size_t>(seed)].b;
    for (int p = seed + 1; p < parts; ++p) {
        const PartBox& x = boxes[static_cast<std::size_t>(p)];
        if (!x.any)
            continue;
        // The running box must stay the first argument, or a NaN from the seed would be lost here.
        b.min_north = std::min(b.min_north, x.b.min_north);
        b.max_north = std::max(b.max_north, x.b.max_north);
        b.min_east = std::min(b.min_east, x.b.min_east);
        b.max_east = std::max(b.max_east, x.b.max_east);
    }
    return b;
}

std::optional<PointsBounds> bounds_after_edit(const PointsBounds& before, const PointListEdit& edit,
                                              const std::vector<PointPtr>& points)
{
    const auto finite = [](double e, double n) { return std::isfinite(e) && std::isfinite(n); };
    if (!finite(before.min_east, before.min_north) || !finite(before.max_east, before.max_north) ||
        edit.after.second != points.size() || points.empty() || !points[0] || !finite(points[0]->east, points[0]->north))
        return std::nullopt;
    // Looking at front() alone is enough only while both lists ascend.
    if ((!edit.removed.empty() && edit.removed.front() == 0) || (!edit.added.empty() && edit.added.front() == 0))
        return std::nullopt;
    // Strict, because a removed point on a side may have been the only one there: with max_east
    // 100, removing 99.5 keeps the box, removing 100 does not.
    if (!edit.removed.empty() &&
        !(edit.removed_finite && edit.min_east > before.min_east && edit.max_east < before.max_east &&
          edit.min_north > before.min_north && edit.max_north < before.max_north))
        return std::nullopt;
    PointsBounds b = before;
    for (std::size_t j : edit.added) {
        if (j >= points.size())
            return std::nullopt;
        const PointPtr& p = points[j];
        if (!p)
            continue;
        if (!finite(p->east, p->north))
            return std::nullopt;
        b.min_north = std::min(b.min_north, p->north);
        b.max_north = std::max(b.max_north, p->north);
        b.min_east = std::min(b.min_east, p->east);
        b.max_east = std::max(b.max_east, p->east);
    }
    return b;
}

std::vector<std::size_t> situational_positions(const std::vector<PointPtr>& points)
{
    const std::size_t n = points.size();
    const int parts = parts_for(n);
    std::vector<std::vector<std::size_t>> found(static_cast<std::size_t>(parts));
    run_on_workers(parts, [&](int p) {
        std::vector<std::size_t> out;  // moved in at the end, as in gather_on_workers
        // Null entries are skipped but still counted, so the results index the list itself: null,
        // situational, plain, situational gives 1 and 3.
        for (std::size_t i = part_begin(n, p, parts), e = part_begin(n, p + 1, parts); i < e; ++i)
            if (points[i] && points[i]->situational.value_or(false))
                out.push_back(i);
        found[static_cast<std::size_t>(p)] = std::move(out);
    });
    return joined_parts(found);
}
