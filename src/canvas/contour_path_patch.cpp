/*
 * Carries smoothed contour path entries over from one contour list to the next, so that only lines
 * whose vertices differ are smoothed again. take_contour_path_base records for each entry the
 * address and a copy of the vertices it was made of. patch_contour_path_entries matches the new
 * list against that record, moves the matched entries to their new places, builds the rest on the
 * workers and then records the base anew. Entries and base must therefore describe the same list,
 * index for index, whenever a patch starts.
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
    start.clear();
    vertices.clear();
}

// Boxes alone do not tell a mere reordering, so the places are compared too: prior {1, 0} of 2
// entries has no box, yet 1 differs from 0 and the answer is true.
bool ContourPathPatch::changed() const
{
    if (!boxes.empty() || prior.size() != prior_count)
        return true;
    for (std::size_t i = 0; i < prior.size(); ++i)
        if (prior[i] != static_cast<long>(i))
            return true;
    return false;
}

namespace {

const Polyline2D& line_of(const std::vector<ElevationContour>& contours, const ContourKey& k)
{
    return contours[static_cast<std::size_t>(k.level)].polylines[static_cast<std::size_t>(k.polyline)];
}

bool same_vertices(const ContourPathBase& base, std::size_t j, const Polyline2D& line)
{
    // The closing offset that take_contour_path_base appends makes j + 1 readable for the last
    // entry too. Lengths are compared before the bytes, so memcmp stays inside both buffers.
    const std::size_t n = base.start[j + 1] - base.start[j];
    return n == line.size() &&
           std::memcmp(base.vertices.data() + base.start[j], line.data(), n * sizeof(EastNorth)) == 0;
}

// The old entry each line of at least 2 points takes over (-1: none), in list order.
struct Match {
    std::size_t level, polyline;
    long old;
};

std::vector<Match> match_lines(const std::vector<ContourPathEntry>& entries, const ContourPathBase& base,
                               const std::vector<ElevationContour>& contours, std::size_t& fresh_vertices)
{
    std::unordered_map<const EastNorth*, std::size_t> at;
    at.reserve(base.source.size() * 2);
    // If two entries share an address, emplace keeps the first; the taken flags then let a single
    // new line claim that entry.
    for (std::size_t j = 0; j < base.source.size(); ++j)
        at.emplace(base.source[j], j);
    std::vector<char> taken(entries.size(), 0);
    std::vector<Match> out;
    out.reserve(entries.size() + 16);
    fresh_vertices = 0;
    for (std::size_t li = 0; li < contours.size(); ++li) {
        const ElevationContour& level = contours[li];
        for (std::size_t pi = 0; pi < level.polylines.size(); ++pi) {
            const Polyline2D& line = level.polylines[pi];
            if (line.size() < 2)
                continue;
            long old = -1;
            const auto it = at.find(line.data());
            // The address only proposes a candidate. Thickness and vertices must agree as well,
            // since a reused buffer or a level that changed its thickness would otherwise keep a
            // wrong path.
            if (it != at.end() && !taken[it->second] && entries[it->second].thick == level.thick &&
                same_vertices(base, it->second, line)) {
                old = static_cast<long>(it->second);
                taken[it->second] = 1;
            } else {
                fresh_vertices += line.size();
            }
            out.push_back({li, pi, old});
        }
    }
    return out;
}

} // namespace

void take_contour_path_base(const std::vector<ContourPathEntry>& entries, const std::vector<ElevationContour>& contours,
                            int iterations, ContourPathBase& base)
{
    base.clear();
    base.iterations = iterations;
    base.source.reserve(entries.size());
    base.start.reserve(entries.size() + 1);
    std::size_t total = 0;
    for (const ContourPathEntry& e : entries)
        total += line_of(contours, e.key).size();
    base.vertices.reserve(total);
    for (const ContourPathEntry& e : entries) {
        const Polyline2D& line = line_of(contours, e.key);
        base.source.push_back(line.data());
        base.start.push_back(base.vertices.size());
        base.vertices.insert(base.vertices.end(), line.begin(), line.end());
    }
    // One offset past the last entry, so that the length of entry j is start[j + 1] - start[j]
    // without a special case.
    base.start.push_back(base.vertices.size());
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
    for (const Match& m : matches) {
        if (m.old < 0)
            continue;
        // Old places must rise along the new list: 0, 2, 5 passes, while 0, 2, 1 ends the patch at
        // the 1.
        if (m.old < last)
            return false;
        last = m.old;
    }
    // With 1000 vertices in the base the limit is 3064 / 4 = 766 new ones: 766 are still patched,
    // 767 are refused. The 64 lets a tiny or empty base take a few new lines.
    if (fresh_vertices * 4 > base.vertices.size() * 3 + 64)
        return false;
    patch.boxes.clear();
    patch.prior.clear();
    patch.prior_count = entries.size();
    std::vector<char> kept(entries.size(), 0);
    for (const Match& m : matches)
        if (m.old >= 0)
            kept[static_cast<std::size_t>(m.old)] = 1;
    // The boxes of the lines that went are read here, before the loop below moves entries out of
    // the old list.
    for (std::size_t j = 0; j < entries.size(); ++j)
        if (!kept[j])
            patch.boxes.push_back(entries[j].bounds);
    std::vector<ContourPathEntry> out(matches.size());
    std::vector<std::size_t> fresh;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const Match& m = matches[i];
        if (m.old >= 0) {
            out[i] = std::move(entries[static_cast<std::size_t>(m.old)]);
            // The path is reused, but the line may now sit at another level or polyline index, and
            // take_contour_path_base finds its vertices through this key.
            out[i].key = {static_cast<int>(m.level), static_cast<int>(m.polyline)};
        } else {
            fresh.push_back(i);
        }
        patch.prior.push_back(m.old);
    }
    // New lines are smoothed as the build smooths them: many at once on the workers.
    std::atomic<std::size_t> next{0};
    run_on_workers(fresh_vertices < 50000 ? 1 : canvas_worker_count(), [&](int) {
        // fetch_add hands out each k once, so each slot of out has a single writer and needs no
        // lock. A worker that draws a number past the end simply stops.
        for (std::size_t k; (k = next.fetch_add(1)) < fresh.size();) {
            const Match& m = matches[fresh[k]];
            out[fresh[k]] = contour_path_entry(contours[m.level], m.level, m.polyline, iterations);
        }
    });
    for (std::size_t i : fresh)
        patch.boxes.push_back(out[i].bounds);
    entries = std::move(out);
    // Comes after the move, because the base has to follow the new order and the rewritten keys;
    // the next patch compares against it.
    take_contour_path_base(entries, contours, iterations, base);
    return true;
}
