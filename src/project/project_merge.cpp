// The merge's reading of the other file: every record through the project reader's
// type-checked readers, points matched on a 0.001 m grid.
#include "project/project_merge.h"

#include "model/json_value.h"
#include "project/project.h"
#include "project/project_read_values.h"
#include "selection/scene_object_key.h"
#include "selection/scene_state_io.h"
#include "selection/scene_style_overrides.h"
#include "surface/overlap_rebuild.h"
#include "surface/parallel_tasks.h"
#include "surface/surface_host.h"
#include "surface/triangle_runs.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <cstdint>
#include <future>
#include <set>
#include <unordered_map>

namespace project {

namespace rv = read_values;
using rapidjson::Value;

namespace {

// Heads of per-cell chains by cell key: open addressing with linear probing.
class CellTable {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    std::uint32_t head(std::uint64_t key) const
    {
        if (keys_.empty())
            return kNone;
        for (std::size_t i = slot(key);; i = (i + 1) & mask_) {
            if (heads_[i] == kNone)
                return kNone;
            if (keys_[i] == key)
                return heads_[i];
        }
    }
    // The slot's head, made kNone when the key is new.
    std::uint32_t& head_slot(std::uint64_t key)
    {
        if ((used_ + 1) * 2 > keys_.size())
            grow();
        std::size_t i = slot(key);
        while (heads_[i] != kNone && keys_[i] != key)
            i = (i + 1) & mask_;
        if (heads_[i] == kNone) {
            keys_[i] = key;
            ++used_;
        }
        return heads_[i];
    }

private:
    std::size_t slot(std::uint64_t k) const
    {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdull;
        k ^= k >> 33;
        return static_cast<std::size_t>(k) & mask_;
    }
    void grow()
    {
        std::vector<std::uint64_t> keys = std::move(keys_);
        std::vector<std::uint32_t> heads = std::move(heads_);
        const std::size_t cap = std::max<std::size_t>(64, keys.size() * 2);
        keys_.assign(cap, 0);
        heads_.assign(cap, kNone);
        mask_ = cap - 1;
        used_ = 0;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (heads[i] != kNone)
                head_slot(keys[i]) = heads[i];
    }
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> heads_;
    std::size_t mask_ = 0, used_ = 0;
};

// Points of the list by 0.002 m cell. A point within the strict 0.001 m window of a
// position lies in the position's cell or the neighbour on the nearer side, in each
// axis: four cells. Among the matches the one earliest in the list wins.
class PointFinder {
public:
    explicit PointFinder(ModelList<PointPtr>& points) : points_(points)
    {
        next_.reserve(points.size() + 1024);
        for (std::size_t i = 0; i < points.size(); ++i)
            index(i);
    }

    PointPtr find(double north, double east) const
    {
        std::size_t best = SIZE_MAX;
        auto consider = [&](std::size_t i) {
            const Point& p = *points_[i];
            if (i < best && std::fabs(p.north - north) < 0.001 && std::fabs(p.east - east) < 0.001)
                best = i;
        };
        const double ce = std::floor(east / kCell), cn = std::floor(north / kCell);
        if (std::fabs(ce) < 1e15 && std::fabs(cn) < 1e15) {
            const auto e0 = static_cast<std::int64_t>(ce), n0 = static_cast<std::int64_t>(cn);
            const std::int64_t e1 = east - ce * kCell < kCell / 2 ? e0 - 1 : e0 + 1;
            const std::int64_t n1 = north - cn * kCell < kCell / 2 ? n0 - 1 : n0 + 1;
            for (std::int64_t e : {e0, e1})
                for (std::int64_t n : {n0, n1})
                    for (std::uint32_t i = cells_.head(key(e, n)); i != CellTable::kNone; i = next_[i])
                        consider(i);
        }
        for (std::size_t i : unindexed_) // positions too large for the grid
            consider(i);
        return best == SIZE_MAX ? nullptr : points_[best];
    }

    void append(const PointPtr& p)
    {
        points_.push_back(p);
        index(points_.size() - 1);
    }

    // The point of a vertex record: the matching one, else a new one appended.
    PointPtr find_or_make(const Value& vertex)
    {
        const Value& r = rv::record(vertex);
        const double north = rv::number(r, "north"), east = rv::number(r, "east");
        if (PointPtr found = find(north, east))
            return found;
        auto p = make_point(rv::text(r, "name"), north, east, rv::number(r, "height"), rv::text(r, "annotation"));
        append(p);
        return p;
    }

    std::vector<PointPtr> find_or_make_all(const Value& vertices)
    {
        if (!vertices.IsArray())
            throw ProjectReadError("a vertex list is not an array");
        std::vector<PointPtr> out;
        out.reserve(vertices.Size());
        for (const auto& v : vertices.GetArray())
            out.push_back(find_or_make(v));
        return out;
    }

    // Longest allowed TIN side: 0.3 x the diagonal of every point's extent, at least 50 m.
    double side_limit() const
    {
        if (!(box_[0] <= box_[2]))
            return 50.0;
        return std::max(50.0, 0.3 * std::hypot(box_[2] - box_[0], box_[3] - box_[1]));
    }

private:
    static constexpr double kCell = 0.002;
    static std::uint64_t key(std::int64_t e, std::int64_t n)
    {
        return static_cast<std::uint64_t>(e) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(n);
    }
    void index(std::size_t i)
    {
        const Point& p = *points_[i];
        next_.push_back(CellTable::kNone);
        if (!std::isfinite(p.east) || !std::isfinite(p.north))
            return; // a non-finite position matches nothing
        box_ = {std::min(box_[0], p.east), std::min(box_[1], p.north), std::max(box_[2], p.east),
                std::max(box_[3], p.north)};
        const double ce = std::floor(p.east / kCell), cn = std::floor(p.north / kCell);
        if (!(std::fabs(ce) < 1e15 && std::fabs(cn) < 1e15)) {
            unindexed_.push_back(i);
            return;
        }
        // Chains run newest first: a later point goes in front.
        std::uint32_t& head = cells_.head_slot(key(static_cast<std::int64_t>(ce), static_cast<std::int64_t>(cn)));
        next_[i] = head;
        head = static_cast<std::uint32_t>(i);
    }

    ModelList<PointPtr>& points_;
    CellTable cells_;
    std::vector<std::uint32_t> next_;
    std::vector<std::size_t> unindexed_;
    std::array<double, 4> box_{{INFINITY, INFINITY, -INFINITY, -INFINITY}};
};

using Triple = std::array<const Point*, 3>;
Triple sorted_triple(const TinTriangle& t)
{
    Triple k{t.p[0].get(), t.p[1].get(), t.p[2].get()};
    std::sort(k.begin(), k.end());
    return k;
}

// A set of sorted corner triples in one open-addressed table: millions of triangles go in
// without a node allocation each.
class TripleSet {
public:
    explicit TripleSet(std::size_t expected)
    {
        std::size_t cap = 16;
        while (cap < expected * 2)
            cap <<= 1;
        slots_.assign(cap, Triple{nullptr, nullptr, nullptr});
        mask_ = cap - 1;
    }
    // False when the triple was there already.
    bool insert(const Triple& t)
    {
        if (size_ * 2 >= slots_.size())
            grow();
        for (std::size_t i = mixed(t) & mask_;; i = (i + 1) & mask_) {
            if (slots_[i][0] == nullptr && slots_[i][1] == nullptr && slots_[i][2] == nullptr) {
                slots_[i] = t;
                ++size_;
                return true;
            }
            if (slots_[i] == t)
                return false;
        }
    }

private:
    // Addresses end in zero bits: each is mixed through all bits before the table mask.
    static std::size_t mixed(const Triple& t)
    {
        std::uint64_t h = 0x9e3779b97f4a7c15ull;
        for (const Point* p : t) {
            std::uint64_t x = reinterpret_cast<std::uintptr_t>(p) + h;
            x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
            x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
            h = x ^ (x >> 31);
        }
        return static_cast<std::size_t>(h);
    }

    void grow()
    {
        std::vector<Triple> old = std::move(slots_);
        slots_.assign(old.size() * 2, Triple{nullptr, nullptr, nullptr});
        mask_ = slots_.size() - 1;
        size_ = 0;
        for (const Triple& t : old)
            if (t[0] || t[1] || t[2])
                insert(t);
    }

    std::vector<Triple> slots_;
    std::size_t mask_ = 0, size_ = 0;
};

// Where each record of one of the file's lists landed (-1: not merged).
using Landing = std::vector<qint64>;

struct MergeRun {
    MergeLists& lists;
    const Value& g;
    PointFinder finder;
    Landing boundaries, structural, levels;
    std::vector<DrawElementPtr> elements_at_file_positions;
};

// A list member read under its own guard: a fault ends the list, what came before stays.
template <typename Each>
void guarded_list(const Value& g, const char* key, Each&& each)
{
    try {
        for (const auto& v : rv::array_member(g, key).GetArray())
            each(v);
    } catch (const std::exception&) {
    }
}

// The file's points made on worker threads, each with whether it matches a point already
// in the list (null for a faulty record: the ordered pass reads it again and reports it).
struct PointsRead {
    std::vector<PointPtr> points;
    std::vector<char> matched;
};
PointsRead points_read(const PointFinder& finder, const Value& records)
{
    const std::size_t n = records.Size();
    PointsRead out{std::vector<PointPtr>(n), std::vector<char>(n, 0)};
    const std::size_t chunk = 4096;
    parallel_tasks((n + chunk - 1) / chunk, surface_worker_threads(), [&](std::size_t c) {
        for (std::size_t i = c * chunk; i < std::min(n, (c + 1) * chunk); ++i) {
            try {
                out.points[i] = rv::point_record(records[static_cast<rapidjson::SizeType>(i)]);
                out.matched[i] = finder.find(out.points[i]->north, out.points[i]->east) != nullptr;
            } catch (const std::exception&) {
                out.points[i] = nullptr;
            }
        }
    });
    return out;
}

int merge_points(MergeRun& run)
{
    int added = 0;
    const Value& records = rv::array_member(run.g, "points");
    PointsRead read = points_read(run.finder, records);
    std::size_t i = 0;
    for (const auto& v : records.GetArray()) {
        const std::size_t at = i++;
        if (read.matched[at])
            continue;
        PointPtr p = read.points[at] ? read.points[at] : rv::point_record(v);
        if (run.finder.find(p->north, p->east))
            continue;
        run.finder.append(p);
        ++added;
    }
    return added;
}

void merge_boundaries(MergeRun& run)
{
    for (const auto& v : rv::array_member(run.g, "contours").GetArray()) {
        std::vector<PointPtr> pts = run.finder.find_or_make_all(rv::array_member(rv::record(v), "points"));
        if (pts.empty()) {
            run.boundaries.push_back(-1);
            continue;
        }
        run.boundaries.push_back(static_cast<qint64>(run.lists.boundaries->size()));
        run.lists.boundaries->push_back(std::move(pts));
    }
}

double side(const PointPtr& a, const PointPtr& b) { return std::hypot(a->east - b->east, a->north - b->north); }

const char* const kCornerKeys[3] = {"point_a", "point_b", "point_c"};

// The TIN corners that match a point already in the list, looked up on worker threads
// (null where none does, or the record is faulty: the ordered pass then makes the point
// or reports the fault). A point appended later cannot come earlier in the list, so a
// match found here is the one the ordered pass would find.
std::vector<PointPtr> vertices_found_before(const PointFinder& finder, const Value& records)
{
    const std::size_t n = records.Size();
    std::vector<PointPtr> out(n * 3);
    const std::size_t chunk = 4096;
    parallel_tasks((n + chunk - 1) / chunk, surface_worker_threads(), [&](std::size_t c) {
        for (std::size_t i = c * chunk; i < std::min(n, (c + 1) * chunk); ++i) {
            const Value& r = records[static_cast<rapidjson::SizeType>(i)];
            if (!r.IsObject())
                continue;
            for (std::size_t k = 0; k < 3; ++k) {
                try {
                    const Value& vx = rv::record(rv::member_or_empty(r, kCornerKeys[k]));
                    out[i * 3 + k] = finder.find(rv::number(vx, "north"), rv::number(vx, "east"));
                } catch (const std::exception&) {
                }
            }
        }
    });
    return out;
}

// Every corner of every record matched a listed point: no point is made, so the side
// limit stays and the triangles are made and tested in parallel runs; the repeats are
// still taken out in file order, the first one staying.
void merge_found_tin(MergeRun& run, TripleSet& known, const std::vector<PointPtr>& found)
{
    ModelList<TinTriangle>& tin = *run.lists.tin_triangles;
    const std::size_t n = found.size() / 3;
    const double limit = run.finder.side_limit();
    std::vector<Triple> triples(n);
    std::vector<char> keep(n, 0);
    triangle_runs::in_runs(n, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            const PointPtr* t = &found[i * 3];
            if (side(t[0], t[1]) > limit || side(t[1], t[2]) > limit || side(t[2], t[0]) > limit)
                continue;
            keep[i] = 1;
            triples[i] = {t[0].get(), t[1].get(), t[2].get()};
            std::sort(triples[i].begin(), triples[i].end());
        }
    });
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i] && !known.insert(triples[i]))
            keep[i] = 0;
    std::vector<std::size_t> from(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        from[i + 1] = from[i] + (keep[i] ? 1 : 0);
    std::vector<TinTriangle> added(from[n]);
    triangle_runs::in_runs(n, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
            if (keep[i])
                added[from[i]] = TinTriangle{{found[i * 3], found[i * 3 + 1], found[i * 3 + 2]}};
    });
    tin.reserve(tin.size() + added.size());
    tin.insert(tin.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

void merge_tin(MergeRun& run)
{
    ModelList<TinTriangle>& tin = *run.lists.tin_triangles;
    const Value& records = rv::array_member(run.g, "tin_triangles");
    if (records.Empty())
        return;
    // The TIN's own triples are gathered while the file's corners are looked up.
    TripleSet known(tin.size() + records.Size());
    std::future<void> gathered = std::async(std::launch::async, [&] {
        for (const TinTriangle& t : tin)
            known.insert(sorted_triple(t));
    });
    const std::vector<PointPtr> found = vertices_found_before(run.finder, records);
    gathered.get();
    if (std::find(found.begin(), found.end(), nullptr) == found.end()) {
        merge_found_tin(run, known, found);
        return;
    }
    tin.reserve(tin.size() + records.Size());
    std::size_t at = 0;
    for (const auto& v : records.GetArray()) {
        const Value& r = rv::record(v);
        TinTriangle t;
        for (std::size_t k = 0; k < 3; ++k, ++at)
            t.p[k] = found[at] ? found[at] : run.finder.find_or_make(rv::member_or_empty(r, kCornerKeys[k]));
        const double limit = run.finder.side_limit();
        if (side(t[0], t[1]) > limit || side(t[1], t[2]) > limit || side(t[2], t[0]) > limit)
            continue;
        if (!known.insert(sorted_triple(t)))
            continue;
        tin.push_back(std::move(t));
    }
}

void merge_symbol_list(MergeRun& run, const MergeSymbolList& list)
{
    const bool block = is_block_area_list(list.key);
    const bool talus = std::strcmp(list.key, "talus_areas") == 0;
    const bool fortified = std::strcmp(list.key, "slope_fortified_symbols") == 0;
    guarded_list(run.g, list.key, [&](const Value& v) {
        const Value& r = rv::record(v);
        if (list.areas) {
            AreaSymbolRecord rec;
            rec.contour = run.finder.find_or_make_all(rv::array_member(r, "contour"));
            if (rec.contour.size() < 3)
                return;
            if (block) {
                rec.symbol_id = rv::text(r, "symbol_id");
                rec.block_name = rv::text(r, "block_name");
            }
            if (talus)
                rec.circles = rv::talus_circles(r);
            list.areas->push_back(std::move(rec));
            return;
        }
        ReliefSymbolRecord rec;
        rec.upper = run.finder.find_or_make_all(rv::array_member(r, "upper"));
        rec.lower = run.finder.find_or_make_all(rv::array_member(r, "lower"));
        for (const auto& s : rv::array_member(r, "strokes").GetArray())
            rec.strokes.push_back(rv::stroke_record(s));
        if (fortified)
            rec.circles = rv::relief_circles(r);
        list.relief->push_back(std::move(rec));
    });
}

void merge_structural_lines(MergeRun& run)
{
    guarded_list(run.g, "structural_lines", [&](const Value& v) {
        const Value& r = rv::record(v);
        StructuralLine line;
        line.base = run.finder.find_or_make_all(rv::array_member(r, "base"));
        line.generated = run.finder.find_or_make_all(rv::array_member(r, "generated"));
        run.structural.push_back(static_cast<qint64>(run.lists.structural_lines->size()));
        run.lists.structural_lines->push_back(std::move(line));
    });
}

// A level both projects hold stays one record: the file's lines join the record there.
void merge_contour_levels(MergeRun& run)
{
    ModelList<ElevationContour>& levels = *run.lists.elevation_contours;
    std::map<double, std::size_t> at;
    for (std::size_t i = 0; i < levels.size(); ++i)
        at.emplace(levels[i].elevation, i);
    auto existing = [&](double z) -> std::optional<std::size_t> {
        auto it = at.lower_bound(z - 1e-6);
        if (it != at.end() && std::fabs(it->first - z) <= 1e-6)
            return it->second;
        return std::nullopt;
    };
    guarded_list(run.g, "contour_lines", [&](const Value& v) {
        ElevationContour c = rv::contour_record(v);
        if (const std::optional<std::size_t> i = existing(c.elevation)) {
            run.levels.push_back(static_cast<qint64>(*i));
            auto& lines = levels[*i].polylines;
            lines.insert(lines.end(), std::make_move_iterator(c.polylines.begin()),
                         std::make_move_iterator(c.polylines.end()));
            return;
        }
        run.levels.push_back(static_cast<qint64>(levels.size()));
        at.emplace(c.elevation, levels.size());
        levels.push_back(std::move(c));
    });
}

void merge_grid_nodes(MergeRun& run)
{
    std::vector<GridNode>& nodes = **run.lists.grid_nodes;
    std::set<std::pair<double, double>> have;
    for (const GridNode& n : nodes)
        have.emplace(n.x(), n.y());
    guarded_list(run.g, "grid_nodes", [&](const Value& v) {
        const Value& r = rv::record(v);
        const double e = rv::number(r, "east"), n = rv::number(r, "north");
        if (have.emplace(e, n).second)
            nodes.emplace_back(e, n);
    });
}

void merge_draw_elements(MergeRun& run)
{
    guarded_list(run.g, "draw_elements", [&](const Value& v) {
        try {
            auto e = std::make_shared<DrawElement>(DrawElement::from_dict(json_value::from_json(v)));
            run.lists.draw_elements->push_back(e);
            run.elements_at_file_positions.push_back(e);
        } catch (const std::exception&) {
            run.elements_at_file_positions.push_back(nullptr); // skipped alone
        }
    });
}

// A key that names a record by its position in the file's list names it where that
// record landed; keys of records not merged, and positional keys of lists the merge
// does not renumber, are dropped.
std::optional<SceneObjectKey> landed_key(const MergeRun& run, SceneObjectKey key)
{
    const Landing* landing = nullptr;
    if (key.kind == QLatin1String("surface_contour"))
        landing = &run.boundaries;
    else if (key.kind == QLatin1String("struct_line"))
        landing = &run.structural;
    else if (key.kind == QLatin1String("contour"))
        landing = &run.levels;
    else if (scene_keys::is_area_kind(key.kind) || scene_keys::is_relief_kind(key.kind) ||
             scene_keys::is_point_sign_family(key.kind) || scene_keys::is_line_sign_family(key.kind))
        return std::nullopt;
    if (!landing)
        return key; // by name, or an element already mapped
    const std::optional<qint64> at = key_int(key, 0);
    if (!at || *at < 0 || static_cast<std::size_t>(*at) >= landing->size() || (*landing)[*at] < 0)
        return std::nullopt;
    key.items[0] = (*landing)[static_cast<std::size_t>(*at)];
    return key;
}

void merge_overrides(MergeRun& run)
{
    if (!run.lists.overrides)
        return;
    std::vector<SceneStyleOverrideMap::Entry> entries = run.lists.overrides->entries();
    guarded_list(run.g, "scene_object_style_overrides", [&](const Value& v) {
        const Value& r = rv::record(v);
        const auto k = r.FindMember("key");
        const auto s = r.FindMember("style");
        if (k == r.MemberEnd() || s == r.MemberEnd() || !k->value.IsArray() || !s->value.IsObject())
            return;
        const auto b = r.FindMember("by_position");
        const bool by_position = b != r.MemberEnd() && b->value.IsBool() && b->value.GetBool();
        auto key = scene_key_from_file(json_value::from_json(k->value).as_list(), by_position,
                                       run.elements_at_file_positions);
        if (key)
            key = landed_key(run, std::move(*key));
        if (key)
            entries.emplace_back(std::move(*key), json_value::from_json(s->value).as_map());
    });
    // A repeated key keeps its first position and its last style: later entries win.
    *run.lists.overrides = SceneStyleOverrideMap(std::move(entries));
}

bool rebuild_overlaps(MergeLists& lists, int prev_contours_count)
{
    if (!lists.surface)
        return false;
    try {
        const bool changed = resolve_overlap_regions_after_merge(*lists.surface, prev_contours_count);
        lists.surface->log_tin_debug(QStringLiteral("MERGE_OVERLAP_RESOLVE"), changed ? "True" : "False");
        return changed;
    } catch (const std::exception& e) {
        lists.surface->log_tin_debug(QStringLiteral("MERGE_OVERLAP_ERROR"), QString::fromUtf8(e.what()));
    }
    // A rebuild that failed part way may have redrawn some contours already.
    return true;
}

} // namespace

int apply_merge_project_data(MergeLists& lists, const Value& document, int prev_contours_count,
                             const std::function<void()>& release_document, bool* rebuilt)
{
    int added = 0;
    {
        const Value& doc = rv::record(document);
        const Value& g = rv::object_member(doc, "graphics");
        MergeRun run{lists, g, PointFinder(*lists.points), {}, {}, {}, {}};
        added = merge_points(run);
        merge_boundaries(run);
        merge_tin(run);
        for (const MergeSymbolList& list : lists.symbols)
            merge_symbol_list(run, list);
        merge_structural_lines(run);
        merge_contour_levels(run);
        merge_grid_nodes(run);
        merge_draw_elements(run);
        merge_overrides(run);
    }
    // The file's text and document and the point finder are let go before the rebuild,
    // which needs the most memory of the merge.
    if (release_document)
        release_document();
    const bool changed = rebuild_overlaps(lists, prev_contours_count);
    if (rebuilt)
        *rebuilt = changed;
    if (lists.refresh)
        lists.refresh();
    return added;
}

MergeLists merge_lists_of(Project& p)
{
    MergeLists l;
    l.points = &p.points;
    l.tin_triangles = &p.tin_triangles;
    l.elevation_contours = &p.elevation_contours;
    l.structural_lines = &p.structural_lines;
    l.grid_nodes = &p.grid_nodes;
    l.draw_elements = &p.draw_elements;
    l.symbols = {{"forest_areas", &p.forest_areas},
                 {"sparse_forest_areas", &p.sparse_forest_areas},
                 {"forest_regrowth_areas", &p.forest_regrowth_areas},
                 {"windfall_areas", &p.windfall_areas},
                 {"clearcut_areas", &p.clearcut_areas},
                 {"forest_dxf_areas", &p.forest_dxf_areas},
                 {"bush_dxf_areas", &p.bush_dxf_areas},
                 {"herb_dxf_areas", &p.herb_dxf_areas},
                 {"garden_dxf_areas", &p.garden_dxf_areas},
                 {"aquatic_dxf_areas", &p.aquatic_dxf_areas},
                 {"surface_dxf_areas", &p.surface_dxf_areas},
                 {"cliff_symbols", nullptr, &p.cliff_symbols},
                 {"rock_symbols", nullptr, &p.rock_symbols},
                 {"slope_symbols", nullptr, &p.slope_symbols},
                 {"slope_fortified_symbols", nullptr, &p.slope_fortified_symbols},
                 {"grass_areas", &p.grass_areas},
                 {"garden_areas", &p.garden_areas},
                 {"bog_areas", &p.bog_areas},
                 {"tall_grass_areas", &p.tall_grass_areas},
                 {"reed_areas", &p.reed_areas},
                 {"lawn_areas", &p.lawn_areas},
                 {"stone_areas", &p.stone_areas},
                 {"gravel_areas", &p.gravel_areas},
                 {"boulder_areas", &p.boulder_areas},
                 {"talus_areas", &p.talus_areas},
                 {"landslide_areas", &p.landslide_areas},
                 {"bush_areas", &p.bush_areas}};
    l.boundaries = &p.completed_contours;
    l.overrides = &p.scene_object_style_overrides;
    return l;
}

} // namespace project
