/*
 * Carries the cached contour path entries over to an edited contour list and rebuilds the entries
 * whose lines have no match. The base recorded for the old list names the vertex buffer of each
 * entry and holds a copy of its vertices; match_lines looks lines up by buffer address, then
 * confirms each hit by content. patch_contour_path_entries decides from those matches whether
 * patching is possible, moves kept entries to their new places and makes the rest. The base runs
 * parallel to the entry list, so both are replaced together at the end, and a base must have been
 * taken for the same entries and iteration count before a patch can succeed.
 */
#include "canvas/contour_path_patch.h"

#include "canvas/workers.h"

#include <atomic>
#include <cstring>
#include <unordered_map>

void ContourPathBase::clear()
{
    valid = false;
    source.clear();
    vertices.clear();
    vertex_count = 0;
}

bool ContourPathPatch::changed() const
{
    // An entry that went or came leaves a box, and a difference in length shows at once; what
    // remains is whether each entry kept its place. With prior_count 3, a prior of {0, 1, 2} is
    // unchanged.
    if (!boxes.empty() || prior.size() != prior_count)
        return true;
    for (std::size_t i = 0; i < prior.size(); ++i)
        if (prior[i] != static_cast<long>(i))
            return true;
    return false;
}

namespace {

// From this many vertices to compare, the comparison is shared out to the workers.
constexpr std::size_t kCompareOnWorkersFrom = std::size_t(1) << 17;

// The key must index into this very list: neither index is checked, so a key from an older list
// could read out of range.
const Polyline2D& line_of(const std::vector<ElevationContour>& contours, const ContourKey& k)
{
    return contours[static_cast<std::size_t>(k.level)].polylines[static_cast<std::size_t>(k.polyline)];
}

bool same_vertices(const ContourPathBase& base, std::size_t j, const Polyline2D& line)
{
    const Polyline2D& was = base.vertices[j];
    // The sizes are compared first, so memcmp stays within both buffers. The comparison is by
    // bytes: 0.0 against -0.0 counts as different, which costs a fresh entry but cannot keep a
    // wrong one.
    return was.size() == line.size() && std::memcmp(was.data(), line.data(), line.size() * sizeof(EastNorth)) == 0;
}

// The old entry each line of at least 2 points takes over (-1: none), in list order.
struct Match {
    std::size_t level, polyline;
    long old;
};

std::vector<Match> match_lines(const std::vector<ContourPathEntry>& entries, const ContourPathBase& base,
                               const std::vector<ElevationContour>& contours, std::size_t& fresh_vertices)
{
    // The addresses serve as lookup keys and are not dereferenced here, since a buffer may have
    // been freed since the base was taken.
    std::unordered_map<const EastNorth*, std::size_t> at;
    at.reserve(base.source.size() * 2);
    for (std::size_t j = 0; j < base.source.size(); ++j)
        at.emplace(base.source[j], j);
    // Live lines have buffers of their own, so no two lines name the same entry: the
    // candidates' vertices are compared side by side on the workers.
    std::vector<Match> out;
    out.reserve(entries.size() + 16);
    std::size_t candidate_vertices = 0;
    for (std::size_t li = 0; li < contours.size(); ++li) {
        const ElevationContour& level = contours[li];
        for (std::size_t pi = 0; pi < level.polylines.size(); ++pi) {
            const Polyline2D& line = level.polylines[pi];
            // Lines of fewer than 2 points get no match and so no entry; indexes into the matches
            // therefore differ from polyline indexes once such a line is passed.
            if (line.size() < 2)
                continue;
            const auto it = at.find(line.data());
            long old = -1;
            // A kept entry brings its old thick flag along, so a level that changed between thick
            // and thin gets new entries even where its vertices are the same.
            if (it != at.end() && entries[it->second].thick == level.thick) {
                old = static_cast<long>(it->second);
                candidate_vertices += line.size();
            }
            out.push_back({li, pi, old});
        }
    }
    const int parts = candidate_vertices < kCompareOnWorkersFrom ? 1 : canvas_worker_count();
    run_on_workers(parts, [&](int p) {
        // Consecutive ranges that meet without gap or overlap: 10 matches in 4 parts give 0-2,
        // 2-5, 5-7 and 7-10, each end exclusive. Each part writes to its own matches, so no lock
        // is needed.
        const std::size_t b = out.size() * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
        const std::size_t e = out.size() * static_cast<std::size_t>(p + 1) / static_cast<std::size_t>(parts);
        for (std::size_t i = b; i < e; ++i) {
            Match& m = out[i];
            const Polyline2D& line = contours[m.level].polylines[m.polyline];
            if (m.old >= 0 && !same_vertices(base, static_cast<std::size_t>(m.old), line))
                m.old = -1;
        }
    });
    // Counted after the comparison, because a candidate whose vertices turned out different has
    // become a new line by now.
    fresh_vertices = 0;
    for (const Match& m : out)
        if (m.old < 0)
            fresh_vertices += contours[m.level].polylines[m.polyline].size();
    return out;
}

} // namespace

void take_contour_path_base(const std::vector<ContourPathEntry>& entries, const std::vector<ElevationContour>& contours,
                            int iterations, ContourPathBase& base)
{
    base.clear();
    // The count is part of what the entries were made of: a patch asked for with another one is
    // refused.
    base.iterations = iterations;
    base.source.reserve(entries.size());
    base.vertices.reserve(entries.size());
    for (const ContourPathEntry& e : entries) {
        const Polyline2D& line = line_of(contours, e.key);
        base.source.push_back(line.data());
        base.vertices.push_back(line);
        base.vertex_count += line.size();
    }
    // Set last, when source and vertices have one item per entry.
    base.valid = true;
}

bool patch_contour_path_entries(std::vector<ContourPathEntry>& entries, ContourPathBase& base,
                                const std::vector<ElevationContour>& contours, int iterations,
                                ContourPathPatch& patch)
{
    if (!base.valid || base.iterations != iterations || base.source.size() != entries.size())
        return false;
    std::size_t fresh_vertices = 0;
    const std::vector<Match> matches = match_lines(entries, base, contours, fresh_vertices);
    // Kept lines drawn in another order would change the pixels where they overlap; and
    // a list made mostly anew is smoothed faster by the parallel build.
    long last = -1;
    // The old places of kept lines must rise through the new list; new lines in between do not
    // matter. Olds of 0, -1, 2 pass, while 0, 2, 1 is refused at the 1.
    for (const Match& m : matches) {
        if (m.old < 0)
            continue;
        if (m.old < last)
            return false;
        last = m.old;
    }
    // New vertices may make up about three quarters of the old total, with 16 more allowed so that
    // short lists can still be patched. For a base of 1000 vertices the limit is 3064 / 4: 766 new
    // ones are patched, 767 are refused. This is the last refusal, and up to here entries, base
    // and patch are unmodified.
    if (fresh_vertices * 4 > base.vertex_count * 3 + 64)
        return false;
    patch.boxes.clear();
    patch.prior.clear();
    patch.prior_count = entries.size();
    std::vector<char> kept(entries.size(), 0);
    for (const Match& m : matches)
        if (m.old >= 0)
            kept[static_cast<std::size_t>(m.old)] = 1;
    // The boxes of the entries that go are read here, before the loop below moves entries out of
    // the old list.
    for (std::size_t j = 0; j < entries.size(); ++j)
        if (!kept[j])
            patch.boxes.push_back(entries[j].bounds);
    std::vector<ContourPathEntry> out(matches.size());
    ContourPathBase after;
    after.iterations = iterations;
    after.source.resize(matches.size());
    after.vertices.resize(matches.size());
    std::vector<std::size_t> fresh;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const Match& m = matches[i];
        const Polyline2D& line = contours[m.level].polylines[m.polyline];
        after.source[i] = line.data();
        after.vertex_count += line.size();
        if (m.old >= 0) {
            out[i] = std::move(entries[static_cast<std::size_t>(m.old)]);
            // The entry's old key may name another line now, since an edit shifts levels and
            // polylines along; the smoothed path itself stays valid.
            out[i].key = {static_cast<int>(m.level), static_cast<int>(m.polyline)};
            // Equal to the line (compared above): the copy moves with its entry.
            after.vertices[i] = std::move(base.vertices[static_cast<std::size_t>(m.old)]);
        } else {
            fresh.push_back(i);
            after.vertices[i] = line;
        }
        patch.prior.push_back(m.old);
    }
    // New lines are smoothed as the build smooths them: many at once on the workers.
    std::atomic<std::size_t> next{0};
    run_on_workers(fresh_vertices < 50000 ? 1 : canvas_worker_count(), [&](int) {
        // Each fetch_add hands out a different index, so a worker that draws short lines simply
        // takes more of them. The results go to separate slots of out, which has its full size
        // already and does not reallocate.
        for (std::size_t k; (k = next.fetch_add(1)) < fresh.size();) {
            const Match& m = matches[fresh[k]];
            out[fresh[k]] = contour_path_entry(contours[m.level], m.level, m.polyline, iterations);
        }
    });
    // The bounds of new entries exist once they are smoothed, so these boxes follow those of the
    // entries that went.
    for (std::size_t i : fresh)
        patch.boxes.push_back(out[i].bounds);
    entries = std::move(out);
    after.valid = true;
    base = std::move(after);
    return true;
}
