#include "canvas/points_patch.h"

#include "canvas/list_runs.h"
#include "canvas/tin_edge_patch.h"
#include "canvas/workers.h"
#include "model/list_relocate.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

std::uint64_t bits_of(double v)
{
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::uint64_t text_print(const QString& s)
{
    return mix(static_cast<std::uint64_t>(qHash(s)), static_cast<std::uint64_t>(s.size()));
}

// Names of `gone` that no entry carries any more.
QSet<QString> names_left_behind(const std::vector<PointsCacheEntry>& entries, QSet<QString> gone)
{
    const std::size_t n = entries.size();
    const int parts = n < 20000 ? 1 : canvas_worker_count();
    std::vector<QSet<QString>> seen(static_cast<std::size_t>(parts));
    run_on_workers(parts, [&](int p) {
        const std::size_t b = n * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
        const std::size_t e = n * static_cast<std::size_t>(p + 1) / static_cast<std::size_t>(parts);
        for (std::size_t i = b; i < e; ++i)
            if (gone.contains(entries[i].point->name))
                seen[static_cast<std::size_t>(p)].insert(entries[i].point->name);
    });
    for (const QSet<QString>& s : seen)
        for (const QString& name : s)
            gone.remove(name);
    return gone;
}

PointFootprint footprint_of(const Point& p)
{
    if (p.situational.value_or(false))
        return {};
    return {true, p.name, p.annotation, p.height};
}

} // namespace

std::uint64_t point_print(const Point& p)
{
    std::uint64_t h = mix(bits_of(p.east), bits_of(p.north));
    h = mix(h, bits_of(p.height));
    h = mix(h, text_print(p.name));
    h = mix(h, text_print(p.annotation));
    h = mix(h, p.point_format ? text_print(*p.point_format) : 1);
    h = mix(h, p.point_size_mm ? bits_of(*p.point_size_mm) : 2);
    h = mix(h, p.point_color ? text_print(*p.point_color) : 3);
    h = mix(h, p.situational ? (*p.situational ? 5 : 6) : 4);
    return h;
}

namespace {

// Parts of [0, n) for the workers, cut at block ends so that each block box is one part's.
std::pair<std::size_t, std::size_t> part_of_blocks(std::size_t n, int p, int parts)
{
    const std::size_t blocks = (n + kPointBlock - 1) / kPointBlock;
    const std::size_t b = blocks * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
    const std::size_t e = blocks * static_cast<std::size_t>(p + 1) / static_cast<std::size_t>(parts);
    return {std::min(n, b * kPointBlock), std::min(n, e * kPointBlock)};
}

} // namespace

void take_points_base(const PointsPayload& payload, PointsBase& base)
{
    base.clear();
    const std::size_t n = payload.entries.size();
    base.prints.resize(n);
    base.blocks.assign((n + kPointBlock - 1) / kPointBlock, PointBlockBox{});
    const int parts = n < 20000 ? 1 : canvas_worker_count();
    std::vector<std::vector<std::size_t>> situational(static_cast<std::size_t>(parts));
    run_on_workers(parts, [&](int p) {
        const auto [b, e] = part_of_blocks(n, p, parts);
        for (std::size_t i = b; i < e; ++i) {
            const PointsCacheEntry& entry = payload.entries[i];
            const Point& pt = *entry.point;
            base.prints[i] = point_print(pt);
            base.blocks[i / kPointBlock].widen(entry.pos.x(), entry.pos.y());
            if (pt.situational.value_or(false))
                situational[static_cast<std::size_t>(p)].push_back(i);
        }
    });
    for (const auto& s : situational)
        base.situational.insert(base.situational.end(), s.begin(), s.end());
    base.valid = true;
}

namespace {

// Room for n items in a spare list about to be written over: it grows with some slack,
// so that lists a few items longer each time are not moved again.
template <typename T>
void size_spare(std::vector<T>& v, std::size_t n)
{
    if (v.capacity() < n)
        v.reserve(n + n / 64 + 64);
    v.resize(n);
}

// copy(src, dst, len) over the runs, cut into pieces shared out to the workers.
template <typename Copy>
void copy_runs(const std::vector<MatchedRun>& runs, const Copy& copy)
{
    std::size_t total = 0;
    for (const MatchedRun& r : runs)
        total += r.len;
    const int parts = total < kWorkersFrom ? 1 : canvas_worker_count();
    const std::size_t piece = std::max<std::size_t>(16384, total / (static_cast<std::size_t>(parts) * 4) + 1);
    std::vector<MatchedRun> jobs;
    for (const MatchedRun& r : runs)
        for (std::size_t t = 0; t < r.len; t += piece)
            jobs.push_back({r.old_begin + t, r.new_begin + t, std::min(piece, r.len - t)});
    const std::size_t n = jobs.size();
    run_on_workers(std::min<int>(parts, static_cast<int>(std::max<std::size_t>(n, 1))), [&](int p) {
        for (std::size_t k = static_cast<std::size_t>(p); k < n; k += static_cast<std::size_t>(parts))
            copy(jobs[k].old_begin, jobs[k].new_begin, jobs[k].len);
    });
}

// Moves the kept entries and prints of new places [from, n) down to those places (each a
// run's: the runs fill the new list in turn, their sources at or above their places) and,
// with `blocks`, takes the boxes of the blocks from `from` on (a block boundary) as it
// goes, so the moved entries are read once. The places are shared out to the workers in
// whole blocks; a part's last sources lie in the next part's places, which that part may
// write first: they are set aside before any part starts.
void move_down_taking_boxes(std::vector<PointsCacheEntry>& entries, std::vector<std::uint64_t>& prints,
                            const std::vector<MatchedRun>& runs, std::size_t from, std::size_t n,
                            std::vector<PointBlockBox>* blocks)
{
    constexpr std::size_t kEntry = sizeof(PointsCacheEntry);
    const RunMap map(runs);
    const auto old_of = [&](std::size_t j) { return map.old_bound(j, entries.size()); };
    const std::size_t count = n - std::min(n, from);
    const std::size_t block_count = (count + kPointBlock - 1) / kPointBlock;
    const int parts = count < kWorkersFrom ? 1 : std::min<int>(canvas_worker_count(), static_cast<int>(block_count));
    std::vector<std::size_t> cut;
    for (int p = 0; p <= parts; ++p)
        cut.push_back(std::min(n, from + block_count * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts) * kPointBlock));
    struct Aside {
        std::size_t at = 0;  // the first place set aside (the part's end)
        std::vector<unsigned char> entries;
        std::vector<std::uint64_t> prints;
    };
    std::vector<Aside> aside(static_cast<std::size_t>(parts));
    auto* bytes = reinterpret_cast<unsigned char*>(entries.data());
    for (int p = 0; p + 1 < parts; ++p) {
        const std::size_t end = cut[static_cast<std::size_t>(p) + 1];
        if (end == cut[static_cast<std::size_t>(p)])
            continue;
        const std::size_t last = old_of(end - 1);
        Aside& a = aside[static_cast<std::size_t>(p)];
        a.at = end;
        if (last >= end) {
            a.entries.assign(bytes + end * kEntry, bytes + (last + 1) * kEntry);
            a.prints.assign(prints.begin() + static_cast<std::ptrdiff_t>(end),
                            prints.begin() + static_cast<std::ptrdiff_t>(last + 1));
        }
    }
    run_on_workers(parts, [&](int p) {
        const std::size_t b = cut[static_cast<std::size_t>(p)], e = cut[static_cast<std::size_t>(p) + 1];
        const Aside& a = aside[static_cast<std::size_t>(p)];
        const std::size_t set_aside = a.prints.size();
        std::size_t r = b < e ? map.run_of_old(old_of(b)) : 0;
        PointBlockBox box;
        for (std::size_t j = b; j < e; ++j) {
            while (j >= runs[r].new_begin + runs[r].len)
                ++r;
            const std::size_t src = runs[r].old_begin + (j - runs[r].new_begin);
            if (src != j) {
                if (set_aside > 0 && src >= a.at) {
                    std::memcpy(bytes + j * kEntry, a.entries.data() + (src - a.at) * kEntry, kEntry);
                    prints[j] = a.prints[src - a.at];
                } else {
                    std::memcpy(bytes + j * kEntry, bytes + src * kEntry, kEntry);
                    prints[j] = prints[src];
                }
            }
            if (blocks) {
                box.widen(entries[j].pos.x(), entries[j].pos.y());
                if ((j + 1) % kPointBlock == 0 || j + 1 == n) {
                    (*blocks)[j / kPointBlock] = box;
                    box = PointBlockBox{};
                }
            }
        }
    });
}

// Items that only went: the kept stretches, in order, close up in place, their bytes
// moved (the removed entries hold no point any more). False when the runs are not such.
// With `blocks`, the block boxes from the first changed block on are taken in the same pass.
bool close_up_payload(std::vector<PointsCacheEntry>& entries, std::vector<std::uint64_t>& prints,
                      const ListAlignment& al, const std::vector<MatchedRun>& runs, std::size_t n,
                      std::vector<PointBlockBox>* blocks = nullptr)
{
    static_assert(sizeof(PointsCacheEntry) == sizeof(PointPtr) + sizeof(QPointF));
    if (!bytes_relocatable<PointPtr>::value || !al.added.empty() || n > entries.size())
        return false;
    // The runs fill the new list in turn; every entry between them holds no point.
    std::size_t at = 0, old_end = 0;
    const auto empty_up_to = [&](std::size_t end) {
        for (; old_end < end; ++old_end)
            if (entries[old_end].point)
                return false;
        return true;
    };
    for (const MatchedRun& r : runs) {
        if (r.new_begin != at || r.old_begin < old_end || r.old_begin + r.len > entries.size() ||
            !empty_up_to(r.old_begin))
            return false;
        at += r.len;
        old_end = r.old_begin + r.len;
    }
    if (at != n || !empty_up_to(entries.size()))
        return false;
    const std::size_t first = al.removed.empty() ? n : std::min(n, al.removed.front());
    if (blocks) {
        blocks->resize((n + kPointBlock - 1) / kPointBlock);
        move_down_taking_boxes(entries, prints, runs, first / kPointBlock * kPointBlock, n, blocks);
    } else {
        for (const MatchedRun& r : runs) {
            move_bytes(entries.data() + r.new_begin, entries.data() + r.old_begin, r.len * sizeof(PointsCacheEntry));
            move_bytes(prints.data() + r.new_begin, prints.data() + r.old_begin, r.len * sizeof(std::uint64_t));
        }
    }
    // Past the new end lie copies of bytes that live on below: emptied, they release nothing.
    std::memset(static_cast<void*>(entries.data() + n), 0, (entries.size() - n) * sizeof(PointsCacheEntry));
    entries.resize(n);
    prints.resize(n);
    return true;
}

// The payload and its prints after the alignment, built in the spare lists: the kept
// stretches copied as blocks on the workers, the new points filled in. True when the
// block boxes from the first change on were taken too (asked with `boxes`).
bool realign_payload(std::vector<PointsCacheEntry>& entries, PointsBase& base, const std::vector<PointPtr>& points,
                     const ListAlignment& al, const std::vector<MatchedRun>& runs, PointsPatch& patch, bool boxes)
{
    const std::size_t n = points.size();
    if (close_up_payload(entries, base.prints, al, runs, n, boxes ? &base.blocks : nullptr))
        return boxes;
    size_spare(base.spare_entries, n);
    size_spare(base.spare_prints, n);
    copy_runs(runs, [&](std::size_t src, std::size_t dst, std::size_t len) {
        std::move(entries.begin() + static_cast<std::ptrdiff_t>(src),
                  entries.begin() + static_cast<std::ptrdiff_t>(src + len),
                  base.spare_entries.begin() + static_cast<std::ptrdiff_t>(dst));
        std::copy_n(base.prints.begin() + static_cast<std::ptrdiff_t>(src), len,
                    base.spare_prints.begin() + static_cast<std::ptrdiff_t>(dst));
    });
    for (std::size_t j : al.added) {
        const PointPtr& p = points[j];
        base.spare_entries[j] = {p, QPointF(p->east, p->north)};
        base.spare_prints[j] = point_print(*p);
        patch.damage.push_back(base.spare_entries[j].pos);
        patch.footprints.push_back(footprint_of(*p));
    }
    // What stays behind holds no point: the kept ones were moved, the removed released.
    entries.swap(base.spare_entries);
    base.prints.swap(base.spare_prints);
    return false;
}

// One pass on the workers: the kept points whose prints changed (their prints taken
// anew), and the situational points.
std::vector<std::size_t> reprint(PointsBase& base, const std::vector<PointPtr>& points)
{
    const std::size_t n = points.size();
    const int parts = n < 20000 ? 1 : canvas_worker_count();
    std::vector<std::vector<std::size_t>> changed(static_cast<std::size_t>(parts)),
        situational(static_cast<std::size_t>(parts));
    base.blocks.assign((n + kPointBlock - 1) / kPointBlock, PointBlockBox{});
    run_on_workers(parts, [&](int p) {
        const auto [b, e] = part_of_blocks(n, p, parts);
        for (std::size_t j = b; j < e; ++j) {
            const Point& pt = *points[j];
            // The payload's position of a point, kept or changed, is its plane position.
            base.blocks[j / kPointBlock].widen(pt.east, pt.north);
            const std::uint64_t h = point_print(pt);
            if (h != base.prints[j]) {
                base.prints[j] = h;
                changed[static_cast<std::size_t>(p)].push_back(j);
            }
            if (pt.situational.value_or(false))
                situational[static_cast<std::size_t>(p)].push_back(j);
        }
    });
    base.situational.clear();
    for (const auto& s : situational)
        base.situational.insert(base.situational.end(), s.begin(), s.end());
    std::vector<std::size_t> all;
    for (const auto& c : changed)
        all.insert(all.end(), c.begin(), c.end());
    return all;
}

} // namespace

namespace {

// The base after a patch that followed an edit: the block boxes from the first changed
// block on are taken again from the payload's positions (unless `boxes_taken`), and the
// situational positions carried through the runs.
void follow_edit_in_base(PointsBase& base, const std::vector<PointsCacheEntry>& entries, const ListAlignment& al,
                         const std::vector<MatchedRun>& runs, bool boxes_taken)
{
    const std::size_t n = entries.size();
    std::size_t first = n;
    if (!al.removed.empty())
        first = std::min(first, al.removed.front());
    if (!al.added.empty())
        first = std::min(first, al.added.front());
    const std::size_t blocks = (n + kPointBlock - 1) / kPointBlock, from = std::min(first, n) / kPointBlock;
    base.blocks.resize(blocks);
    const std::size_t count = boxes_taken ? 0 : blocks - std::min(blocks, from);
    const int parts = count * kPointBlock < kWorkersFrom ? 1 : canvas_worker_count();
    run_on_workers(parts, [&](int p) {
        const std::size_t b = from + count * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
        const std::size_t e = from + count * static_cast<std::size_t>(p + 1) / static_cast<std::size_t>(parts);
        for (std::size_t k = b; k < e; ++k) {
            PointBlockBox box;
            for (std::size_t i = k * kPointBlock, end = std::min(n, (k + 1) * kPointBlock); i < end; ++i)
                box.widen(entries[i].pos.x(), entries[i].pos.y());
            base.blocks[k] = box;
        }
    });
    const RunMap map(runs);
    std::vector<std::size_t> situational;
    std::size_t r = 0;
    for (std::size_t i : base.situational) {
        while (r < al.removed.size() && al.removed[r] < i)
            ++r;
        if (r < al.removed.size() && al.removed[r] == i)
            continue;
        situational.push_back(map.new_of(i));
    }
    for (std::size_t j : al.added)
        if (entries[j].point->situational.value_or(false))
            situational.push_back(j);
    std::sort(situational.begin(), situational.end());
    base.situational = std::move(situational);
}

// Kept points edited in place: drawn again at their old and new places. The names when
// a changed point may have changed its name: the set is made again.
bool take_changes_in_place(PointsPayload& payload, PointsBase& base, const std::vector<PointPtr>& points,
                           PointsPatch& patch)
{
    const std::vector<std::size_t> changed = reprint(base, points);
    for (std::size_t j : changed) {
        PointsCacheEntry& e = payload.entries[j];
        const QPointF now(e.point->east, e.point->north);
        patch.damage.push_back(e.pos);
        patch.damage.push_back(now);
        patch.footprints.push_back({});
        patch.footprints.push_back(footprint_of(*e.point));
        patch.moved = patch.moved || now != e.pos;
        e.pos = now;
    }
    if (!changed.empty())
        payload.names.reset();
    return !changed.empty();
}

} // namespace

bool patch_points_payload(PointsPayload& payload, PointsBase& base, const std::vector<PointPtr>& points,
                          PointsPatch& patch, const ListEdit* edit)
{
    std::vector<PointsCacheEntry>& entries = payload.entries;
    if (!base.valid || base.prints.size() != entries.size())
        return false;
    const std::size_t limit = std::max<std::size_t>(64, points.size() / 50);
    ListAlignment al;
    std::vector<MatchedRun> runs;
    const auto eq = [&](std::size_t i, std::size_t j) { return entries[i].point.get() == points[j].get(); };
    const bool by_edit = edit && alignment_of_edit(*edit, entries.size(), points.size(), eq, limit, al, runs);
    if (!by_edit && !align_runs(entries.size(), points.size(), eq, limit, al, runs))
        return false;
    // A list with holes has payload positions apart from list positions: built afresh. A
    // hole matches no entry, so it would be among the added.
    if (std::any_of(al.added.begin(), al.added.end(), [&](std::size_t j) { return !points[j]; }))
        return false;
    QSet<QString> gone_names;
    for (std::size_t i : al.removed) {
        PointsCacheEntry& e = entries[i];
        patch.damage.push_back(e.pos);
        // Its fields are those drawn when its print is the one taken then.
        patch.footprints.push_back(point_print(*e.point) == base.prints[i] ? footprint_of(*e.point)
                                                                           : PointFootprint{});
        gone_names.insert(e.point->name);
        patch.released.push_back(std::move(e.point));
    }
    const bool boxes_taken = realign_payload(entries, base, points, al, runs, patch, by_edit);
    if (by_edit) {
        follow_edit_in_base(base, entries, al, runs, boxes_taken);
        patch.unchecked = true;
    } else if (take_changes_in_place(payload, base, points, patch)) {
        return true;
    }
    if (payload.names) {
        for (std::size_t j : al.added)
            payload.names->insert(points[j]->name);
        if (!gone_names.isEmpty())
            for (const QString& name : names_left_behind(entries, gone_names))
                payload.names->remove(name);
    }
    return true;
}

bool recheck_points_payload(PointsPayload& payload, PointsBase& base, const std::vector<PointPtr>& points,
                            PointsPatch& patch)
{
    std::vector<PointsCacheEntry>& entries = payload.entries;
    if (!base.valid || base.prints.size() != entries.size() || entries.size() != points.size())
        return false;
    take_changes_in_place(payload, base, points, patch);
    return true;
}
