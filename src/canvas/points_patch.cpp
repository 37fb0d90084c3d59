#include "canvas/points_patch.h"

#include "canvas/tin_edge_patch.h"
#include "canvas/workers.h"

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

// The prints of the non-null points of the list, by list position (0 for a null).
std::vector<std::uint64_t> prints_of(const std::vector<PointPtr>& points)
{
    const std::size_t n = points.size();
    std::vector<std::uint64_t> out(n, 0);
    const int parts = n < 20000 ? 1 : canvas_worker_count();
    run_on_workers(parts, [&](int p) {
        const std::size_t b = n * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
        const std::size_t e = n * static_cast<std::size_t>(p + 1) / static_cast<std::size_t>(parts);
        for (std::size_t i = b; i < e; ++i)
            if (points[i])
                out[i] = point_print(*points[i]);
    });
    return out;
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

void take_points_base(const PointsPayload& payload, PointsBase& base)
{
    base.clear();
    const std::size_t n = payload.entries.size();
    base.prints.resize(n);
    const int parts = n < 20000 ? 1 : canvas_worker_count();
    run_on_workers(parts, [&](int p) {
        const std::size_t b = n * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
        const std::size_t e = n * static_cast<std::size_t>(p + 1) / static_cast<std::size_t>(parts);
        for (std::size_t i = b; i < e; ++i)
            base.prints[i] = point_print(*payload.entries[i].point);
    });
    base.valid = true;
}

bool patch_points_payload(PointsPayload& payload, PointsBase& base, const std::vector<PointPtr>& points,
                          PointsPatch& patch)
{
    std::vector<PointsCacheEntry>& entries = payload.entries;
    if (!base.valid || base.prints.size() != entries.size())
        return false;
    // A list with holes has payload positions apart from list positions: built afresh.
    if (std::any_of(points.begin(), points.end(), [](const PointPtr& p) { return !p; }))
        return false;
    const std::size_t limit = std::max<std::size_t>(64, points.size() / 50);
    ListAlignment al;
    const auto eq = [&](std::size_t i, std::size_t j) { return entries[i].point.get() == points[j].get(); };
    if (!align_lists(entries.size(), points.size(), eq, limit, al))
        return false;
    std::vector<std::uint64_t> prints = prints_of(points);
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
    remove_in_place(entries, al.removed, 1);
    remove_in_place(base.prints, al.removed, 1);
    insert_in_place(entries, al.added, 1, [&](std::size_t k, PointsCacheEntry* out) {
        const PointPtr& p = points[al.added[k]];
        *out = {p, QPointF(p->east, p->north)};
        patch.damage.push_back(out->pos);
        patch.footprints.push_back(footprint_of(*p));
    });
    insert_in_place(base.prints, al.added, 1,
                    [&](std::size_t k, std::uint64_t* out) { *out = prints[al.added[k]]; });
    // Kept points edited in place: drawn again at their old and new places.
    bool renamed = false;
    for (std::size_t j = 0; j < points.size(); ++j) {
        if (base.prints[j] == prints[j])
            continue;
        PointsCacheEntry& e = entries[j];
        const QPointF now(e.point->east, e.point->north);
        patch.damage.push_back(e.pos);
        patch.damage.push_back(now);
        patch.footprints.push_back({});
        patch.footprints.push_back(footprint_of(*e.point));
        patch.moved = patch.moved || now != e.pos;
        e.pos = now;
        renamed = true;
    }
    base.prints.swap(prints);
    if (payload.names) {
        // A point changed in place may have changed its name: the set is made again.
        if (renamed) {
            payload.names.reset();
        } else {
            for (std::size_t j : al.added)
                payload.names->insert(points[j]->name);
            if (!gone_names.isEmpty())
                for (const QString& name : names_left_behind(entries, gone_names))
                    payload.names->remove(name);
        }
    }
    return true;
}
