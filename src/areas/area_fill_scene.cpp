/*
 * Edits and queries single fill elements of an area symbol, each addressed by a part name and a
 * position. The part selects one of the optional lists in the record's stored fill; for "tree" the
 * choice among three lists depends on the kind, the block and what is stored. Removing, moving and
 * looking up work on stored lists only, so a generated fill must first be copied in with
 * materialize_area_fill_part. Removal shifts the later positions, so positions taken before it no
 * longer hold. The pick and selection functions work apart from this, on scene objects in pixels.
 */
#include "areas/area_fill_scene.h"

#include "areas/surface_fills.h"
#include "areas/vegetation_fills.h"
#include "selection/scene_object.h"
#include "signs/block_library.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// A kind missing from this list fails is_area_symbol_pattern_key, and its elements then get
// neither pick metadata nor a selection circle.
const char* const AREA_KINDS[] = {"forest", "sparse_forest", "forest_regrowth", "windfall", "clearcut", "forest_dxf",
                                  "bush_dxf", "herb_dxf", "garden_dxf", "aquatic_dxf", "surface_dxf", "grass",
                                  "tall_grass", "reed", "garden", "bog", "bush", "stone", "gravel", "boulder",
                                  "talus", "lawn", "landslide"};
// Matched against the second item of a key. The same words choose the list when materializing,
// removing, mapping and looking up, so a new part needs a branch in each of those.
const char* const PATTERN_PARTS[] = {"line", "tree", "circle", "stroke", "polygon", "triangle"};

bool is_area_kind(const QString& kind)
{
    return std::any_of(std::begin(AREA_KINDS), std::end(AREA_KINDS), [&](const char* k) { return kind == QLatin1String(k); });
}

// These kinds keep their circles in cells, an unfilled main circle followed by filled satellites,
// so circle edits treat them as groups.
bool is_bush_kind(const QString& kind) { return kind == QLatin1String("bush") || kind == QLatin1String("bush_dxf"); }

// Kinds such as forest_regrowth and the plain garden end up as none, which is still passed on to
// the vegetation pick radius.
VegetationBlockFamily family_of(const QString& kind)
{
    if (kind == QLatin1String("forest") || kind == QLatin1String("sparse_forest") || kind == QLatin1String("forest_dxf"))
        return VegetationBlockFamily::forest;
    if (is_bush_kind(kind))
        return VegetationBlockFamily::shrub;
    if (kind == QLatin1String("herb_dxf"))
        return VegetationBlockFamily::herb;
    if (kind == QLatin1String("garden_dxf"))
        return VegetationBlockFamily::garden;
    if (kind == QLatin1String("aquatic_dxf"))
        return VegetationBlockFamily::aquatic;
    return VegetationBlockFamily::none;
}

// An empty list that is present counts as stored, so a part whose elements were all deleted is not
// filled again from the generated ones.
template <typename T>
void take_generated(std::optional<std::vector<T>>& stored, const std::vector<T>& generated)
{
    if (!stored)
        stored = generated;
}

// Returns the positions really erased, highest first and without duplicates. Positions out of
// range are ignored, and an absent list gives an empty result.
template <typename T>
std::vector<qint64> erase_positions(std::optional<std::vector<T>>& list, std::vector<qint64> positions)
{
    std::vector<qint64> removed;
    if (!list)
        return removed;
    // Going from the highest down keeps the remaining positions valid: for {1, 3} item 3 goes
    // first and item 1 has not moved. Sorting also puts duplicates side by side, which std::unique
    // needs; otherwise a repeated position would erase a neighbour too.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (qint64 p : positions)
        if (p >= 0 && p < static_cast<qint64>(list->size())) {
            list->erase(list->begin() + p);
            removed.push_back(p);
        }
    return removed;
}

// Which stored list a tree element of the kind lives in.
enum class TreeList { trees, placements, outline_marks };
// With an entry, the generated fill decides; with null, the stored lists do. Materialized trees
// are therefore found again later without the entry, as long as no placements are stored beside
// them.
TreeList tree_list_of(const AreaSymbolRecord& record, const QString& kind, const AreaFillEntry* entry)
{
    if (kind == QLatin1String("surface_dxf"))
        return surface_dxf_pattern_field(record, entry) == QLatin1String("outline_marks") ? TreeList::outline_marks
                                                                                            : TreeList::placements;
    if (kind == QLatin1String("forest_regrowth") || kind == QLatin1String("garden"))
        return TreeList::trees;
    // Placements win when the entry has both, so trees are used only where no blocks were placed.
    if (entry && entry->placements.empty() && !entry->fill.trees.empty())
        return TreeList::trees;
    if (!entry && record.stored.trees && !record.stored.placements)
        return TreeList::trees;
    return TreeList::placements;
}

} // namespace

bool is_area_symbol_pattern_key(const SceneObjectKey& key)
{
    // The type test has to come before the std::get below, which throws when the item holds
    // something other than a string.
    if (key.items.size() < 3 || !is_area_kind(key.kind) || !std::holds_alternative<QString>(key.items[1]))
        return false;
    const QString& part = std::get<QString>(key.items[1]);
    return std::any_of(std::begin(PATTERN_PARTS), std::end(PATTERN_PARTS), [&](const char* p) { return part == QLatin1String(p); });
}

// The filled flag is the only thing that tells a satellite from a main circle.
bool is_area_bush_satellite_circle(const FillCircle& c) { return c.filled; }

// Gives 0 past the end and 1 for a satellite, which counts alone. For circles unfilled, filled,
// filled, unfilled, index 0 gives 3, index 1 gives 1 and index 3 gives 1.
std::size_t bush_circle_group_length(const std::vector<FillCircle>& circles, std::size_t main_idx)
{
    if (main_idx >= circles.size())
        return 0;
    if (is_area_bush_satellite_circle(circles[main_idx]))
        return 1;
    std::size_t n = 1;
    // A cell ends at the next unfilled circle, at the end of the list or after six satellites,
    // whichever comes first.
    while (n < 7 && main_idx + n < circles.size() && is_area_bush_satellite_circle(circles[main_idx + n]))
        ++n;
    return n;
}

// Symbol ids come before block names: the record's id, the entry's id, the record's block, then
// the entry's block. With a null entry only the record's own two are tried.
QString surface_dxf_pattern_field(const AreaSymbolRecord& record, const AreaFillEntry* entry)
{
    QString id = record.symbol_id;
    if (id.isEmpty() && entry)
        id = entry->symbol_id;
    if (id.isEmpty())
        id = surface_symbol_of_block(record.block_name).value_or(QString());
    if (id.isEmpty() && entry)
        id = surface_symbol_of_block(entry->block_name).value_or(QString());
    return surface_symbol_has_outline_marks(id) ? QStringLiteral("outline_marks") : QStringLiteral("placements");
}

// The result is in world units. Forest kinds use the real tree radius when it is positive;
// otherwise the vegetation rule decides from the family, symbol and k.
double area_placement_pick_radius_world(const QString& kind, const AreaFillEntry& entry, double k)
{
    if (kind == QLatin1String("surface_dxf"))
        return surface_placement_pick_radius_world(entry.block_name, k, entry.symbol_id);
    const VegetationBlockFamily family = family_of(kind);
    if (family == VegetationBlockFamily::forest && entry.fill.tree_radius > 0.0)
        return entry.fill.tree_radius;
    double background = 1.0;
    if (family == VegetationBlockFamily::herb || family == VegetationBlockFamily::garden ||
        family == VegetationBlockFamily::aquatic) {
        // A failed block lookup must not stop picking, so any exception falls back to a background
        // radius of 1.0.
        try {
            background = block_background_radius(entry.block_name);
        } catch (...) {
            background = 1.0;
        }
    }
    return vegetation_placement_pick_radius_world(family, entry.symbol_id, k, background);
}

// Small elements get a minimum reach in pixels so that they can be hit at all. Objects whose key
// is not a pattern key are left as they are.
void apply_area_pattern_pick_metadata(SceneObject& o)
{
    if (!is_area_symbol_pattern_key(o.key))
        return;
    if (o.shape == QLatin1String("circle")) {
        o.pick_interior = true;
        const double r = std::max(o.radius_px > 0.0 ? o.radius_px : 2.0, 1.0);
        // An unset radius was taken as 2 above. With radius 4 a bush circle gets 3.8 * 4 + 8 =
        // 23.2, while another kind computes 12 and is raised to 14.
        o.pick_radius_px = is_bush_kind(o.key.kind) ? std::max(14.0, 3.8 * r + 8.0) : std::max(14.0, 1.5 * r + 6.0);
    } else if (o.shape == QLatin1String("line")) {
        const double w = o.pen_width > 0.0 ? o.pen_width : 1.0;
        // The width matters only above 2 px; a 1 px pen computes 10 and is raised to 12.
        o.pick_radius_px = std::max(12.0, 2.0 * w + 8.0);
    } else if (o.shape == QLatin1String("polyline") || o.shape == QLatin1String("polygon")) {
        o.pick_interior = true;
        if (!o.points.empty()) {
            double x0 = o.points[0].x(), x1 = x0, y0 = o.points[0].y(), y1 = y0;
            for (const QPointF& p : o.points) {
                x0 = std::min(x0, p.x());
                x1 = std::max(x1, p.x());
                y0 = std::min(y0, p.y());
                y1 = std::max(y1, p.y());
            }
            // Grows with the diagonal of the bounding box: a 30 by 40 shape has diagonal 50 and
            // gets 0.2 * 50 + 6 = 16. Diagonals up to 40 stay at 14. Without points the radius
            // keeps its earlier value.
            o.pick_radius_px = std::max(14.0, 0.2 * std::hypot(x1 - x0, y1 - y0) + 6.0);
        }
    }
}

// Replaces the object's selection circle and control points with ones built from its pixel
// geometry, so that geometry must be set beforehand.
void apply_area_pattern_selection_affordance(SceneObject& o)
{
    if (!is_area_symbol_pattern_key(o.key))
        return;
    QPointF c;
    double r = 0.0;
    if (o.shape == QLatin1String("circle")) {
        c = o.center;
        r = std::max(o.radius_px > 0.0 ? o.radius_px : 2.0, 4.0);
        // The 4 px minimum is applied before this scaling, so the smallest bush circle becomes 3.5
        // * 4 + 4 = 18.
        if (is_bush_kind(o.key.kind))
            r = std::max(3.5 * r + 4.0, 14.0);
    } else if (o.shape == QLatin1String("line")) {
        c = (o.p1 + o.p2) / 2.0;
        // Half the length plus a margin of 6, around the midpoint: a line from (0, 0) to (30, 40)
        // gets 25 + 6 = 31.
        r = std::max(std::hypot(o.p2.x() - o.p1.x(), o.p2.y() - o.p1.y()) / 2.0 + 6.0, 10.0);
    } else if ((o.shape == QLatin1String("polyline") || o.shape == QLatin1String("polygon")) && !o.points.empty()) {
        // The centre is the mean of the vertices, not the centroid of the surface. The radius then
        // reaches the farthest vertex plus 4, so every vertex lies inside the circle.
        for (const QPointF& p : o.points)
            c += p;
        c /= static_cast<double>(o.points.size());
        double far = 0.0;
        for (const QPointF& p : o.points)
            far = std::max(far, std::hypot(p.x() - c.x(), p.y() - c.y()));
        r = std::max(far + 4.0, 10.0);
    } else {
        // Other shapes, and polylines or polygons without points, keep their existing circle and
        // control points.
        return;
    }
    o.selection_circle = std::make_tuple(c.x(), c.y(), r);
    const double g = std::max(r, 4.0);
    // The centre comes first, then top, right, bottom and left, with y growing downwards.
    o.control_points = {c, QPointF(c.x(), c.y() - g), QPointF(c.x() + g, c.y()), QPointF(c.x(), c.y() + g),
                        QPointF(c.x() - g, c.y())};
}

// Copies the whole generated list of one part, so a position in the generated fill names the same
// element in the new stored list. A list already stored is kept, and an unknown part does nothing.
void materialize_area_fill_part(AreaSymbolRecord& record, const QString& kind, const QString& part,
                                const AreaFillEntry& entry)
{
    AreaStoredFill& s = record.stored;
    if (part == QLatin1String("line"))
        take_generated(s.lines, entry.fill.lines);
    else if (part == QLatin1String("stroke"))
        take_generated(s.strokes, entry.fill.strokes);
    else if (part == QLatin1String("circle"))
        take_generated(s.circles, entry.fill.circles);
    else if (part == QLatin1String("polygon"))
        take_generated(s.polygons, entry.fill.polygons);
    else if (part == QLatin1String("triangle"))
        take_generated(s.triangles, entry.fill.triangles);
    else if (part == QLatin1String("tree")) {
        switch (tree_list_of(record, kind, &entry)) {
        case TreeList::trees:
            take_generated(s.trees, entry.fill.trees);
            // Trees are bare points that share one radius, so it has to be stored with them. A
            // radius stored earlier is kept.
            if (!s.tree_radius)
                s.tree_radius = entry.fill.tree_radius;
            break;
        case TreeList::placements: take_generated(s.placements, entry.placements); break;
        case TreeList::outline_marks: take_generated(s.outline_marks, entry.outline_marks); break;
        }
    }
}

// Returns the requested positions that were erased. The result is empty when the part is unknown
// or its list is not stored.
std::vector<qint64> remove_area_fill_elements(AreaSymbolRecord& record, const QString& kind, const QString& part,
                                              std::vector<qint64> positions)
{
    AreaStoredFill& s = record.stored;
    if (part == QLatin1String("line"))
        return erase_positions(s.lines, positions);
    if (part == QLatin1String("stroke"))
        return erase_positions(s.strokes, positions);
    if (part == QLatin1String("polygon"))
        return erase_positions(s.polygons, positions);
    if (part == QLatin1String("triangle"))
        return erase_positions(s.triangles, positions);
    if (part == QLatin1String("circle")) {
        if (!is_bush_kind(kind) || !s.circles)
            return erase_positions(s.circles, positions);
        // A bush cell goes whole: its main circle and the satellites after it.
        std::vector<qint64> cells;
        // All cells are worked out before anything is erased, because erasing would shift the
        // indexes. A position past the end adds nothing, its group length being 0, and overlapping
        // cells are merged by erase_positions.
        for (qint64 p : positions)
            if (p >= 0)
                for (std::size_t i = 0; i < bush_circle_group_length(*s.circles, static_cast<std::size_t>(p)); ++i)
                    cells.push_back(p + static_cast<qint64>(i));
        erase_positions(s.circles, cells);
        // Satellites erased along with a main circle are not reported, so the size of this result
        // is not the number of circles erased. For a main circle at 0 with two satellites, asking
        // for 0 erases 0, 1 and 2 and returns only 0.
        std::vector<qint64> removed;
        for (qint64 p : positions)
            if (p >= 0 && std::find(cells.begin(), cells.end(), p) != cells.end())
                removed.push_back(p);
        return removed;
    }
    if (part == QLatin1String("tree")) {
        // No entry is at hand here, so the list is chosen from the record alone.
        switch (tree_list_of(record, kind, nullptr)) {
        case TreeList::trees: return erase_positions(s.trees, positions);
        case TreeList::placements: return erase_positions(s.placements, positions);
        case TreeList::outline_marks: return erase_positions(s.outline_marks, positions);
        }
    }
    return {};
}

// Transforms the whole stored fill in place: points go through position, lengths through size and
// rotations through plan_angle. Absent lists stay absent, so parts that are still generated are
// not touched.
void map_area_stored_fill(AreaStoredFill& f, const std::function<QPointF(QPointF)>& position,
                          const std::function<double(double)>& size, const std::function<double(double)>& plan_angle)
{
    const auto segments = [&](std::optional<std::vector<FillSegment>>& list) {
        if (list)
            for (FillSegment& s : *list) {
                s.a = position(s.a);
                s.b = position(s.b);
            }
    };
    const auto rings = [&](std::optional<std::vector<FillRing>>& list) {
        if (list)
            for (FillRing& r : *list)
                for (QPointF& p : r)
                    p = position(p);
    };
    segments(f.lines);
    segments(f.strokes);
    rings(f.polygons);
    rings(f.triangles);
    if (f.circles)
        for (FillCircle& c : *f.circles) {
            // East and north go through one call, since a rotation needs both old values to find
            // either new one.
            const QPointF p = position(QPointF(c.east, c.north));
            c.east = p.x();
            c.north = p.y();
            c.radius = size(c.radius);
        }
    if (f.trees)
        for (QPointF& p : *f.trees)
            p = position(p);
    // The radius shared by all the trees is scaled once, apart from their points.
    if (f.tree_radius)
        f.tree_radius = size(*f.tree_radius);
    if (f.placements)
        for (FillBlockPlacement& b : *f.placements) {
            const QPointF p = position(QPointF(b.east, b.north));
            b.east = p.x();
            b.north = p.y();
            // A placement without a rotation stays without one instead of gaining an explicit
            // angle.
            if (b.rotation_deg)
                b.rotation_deg = plan_angle(*b.rotation_deg);
        }
    if (f.outline_marks)
        for (SurfaceOutlineMark& m : *f.outline_marks) {
            const QPointF p = position(QPointF(m.east, m.north));
            m.east = p.x();
            m.north = p.y();
            m.size_m = size(m.size_m);
            m.width_m = size(m.width_m);
            m.height_m = size(m.height_m);
            m.rotation_deg = plan_angle(m.rotation_deg);
        }
}

namespace {

// Calls move only when the list is present and j is in range; false means nothing changed.
template <typename T, typename Move>
bool move_item(std::optional<std::vector<T>>& list, qint64 j, Move move)
{
    if (!list || j < 0 || j >= static_cast<qint64>(list->size()))
        return false;
    move((*list)[static_cast<std::size_t>(j)]);
    return true;
}

template <typename T>
bool has_item(const std::optional<std::vector<T>>& list, qint64 j)
{
    return list && j >= 0 && j < static_cast<qint64>(list->size());
}

// QPointF's == allows a tiny tolerance, unlike the exact comparison of plain doubles used for
// circles. Giving both end iterators makes lists of different length unequal.
bool same_segments(const std::vector<FillSegment>& a, const std::vector<FillSegment>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const FillSegment& x, const FillSegment& y) { return x.a == y.a && x.b == y.b; });
}

// An absent list and an empty one differ: absent leaves the part to be generated, empty means it
// has no elements.
template <typename T, typename Eq>
bool same_optional(const std::optional<std::vector<T>>& a, const std::optional<std::vector<T>>& b, Eq eq)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || eq(*a, *b);
}

} // namespace

// Changes one stored element in place and returns false when it does not exist. The size callback
// is used for circles only; the radius shared by the trees stays, since changing it would resize
// all of them.
bool map_area_fill_element(AreaSymbolRecord& record, const QString& kind, const QString& part, qint64 j,
                           const std::function<QPointF(QPointF)>& position, const std::function<double(double)>& size)
{
    AreaStoredFill& s = record.stored;
    const auto seg = [&](FillSegment& x) {
        x.a = position(x.a);
        x.b = position(x.b);
    };
    const auto ring = [&](FillRing& r) {
        for (QPointF& p : r)
            p = position(p);
    };
    // Placements and marks keep their own turn and size: only where they stand changes.
    const auto place = [&](auto& item) {
        const QPointF p = position(QPointF(item.east, item.north));
        item.east = p.x();
        item.north = p.y();
    };
    if (part == QLatin1String("line"))
        return move_item(s.lines, j, seg);
    if (part == QLatin1String("stroke"))
        return move_item(s.strokes, j, seg);
    if (part == QLatin1String("polygon"))
        return move_item(s.polygons, j, ring);
    if (part == QLatin1String("triangle"))
        return move_item(s.triangles, j, ring);
    if (part == QLatin1String("circle")) {
        // This has to come before the group length: a negative j cast to std::size_t would become
        // a huge index.
        if (!has_item(s.circles, j))
            return false;
        // A bush cell goes whole.
        const std::size_t n = is_bush_kind(kind) ? bush_circle_group_length(*s.circles, static_cast<std::size_t>(j)) : 1;
        // The group length never runs past the list, so j + i is valid. Each satellite goes
        // through the same mapping as its main circle, which keeps the cell together. If j is
        // itself a satellite, it moves alone.
        for (std::size_t i = 0; i < n; ++i) {
            FillCircle& c = (*s.circles)[static_cast<std::size_t>(j) + i];
            place(c);
            c.radius = size(c.radius);
        }
        return true;
    }
    if (part == QLatin1String("tree")) {
        switch (tree_list_of(record, kind, nullptr)) {
        case TreeList::trees: return move_item(s.trees, j, [&](QPointF& p) { p = position(p); });
        case TreeList::placements: return move_item(s.placements, j, place);
        case TreeList::outline_marks: return move_item(s.outline_marks, j, place);
        }
    }
    return false;
}

// Moves by d in world units; the size callback returns its argument, so circle radii stay the
// same.
bool translate_area_fill_element(AreaSymbolRecord& record, const QString& kind, const QString& part, qint64 j,
                                 QPointF d)
{
    return map_area_fill_element(
        record, kind, part, j, [d](QPointF p) { return p + d; }, [](double r) { return r; });
}

// Chooses the list just as map_area_fill_element does, so true here means that function will find
// the element. Elements that are only generated give false.
bool area_fill_part_has_element(const AreaSymbolRecord& record, const QString& kind, const QString& part, qint64 j)
{
    const AreaStoredFill& s = record.stored;
    if (part == QLatin1String("line"))
        return has_item(s.lines, j);
    if (part == QLatin1String("stroke"))
        return has_item(s.strokes, j);
    if (part == QLatin1String("polygon"))
        return has_item(s.polygons, j);
    if (part == QLatin1String("triangle"))
        return has_item(s.triangles, j);
    if (part == QLatin1String("circle"))
        return has_item(s.circles, j);
    if (part == QLatin1String("tree")) {
        switch (tree_list_of(record, kind, nullptr)) {
        case TreeList::trees: return has_item(s.trees, j);
        case TreeList::placements: return has_item(s.placements, j);
        case TreeList::outline_marks: return has_item(s.outline_marks, j);
        }
    }
    return false;
}

// Order counts: the same elements in another sequence compare as different. A field added to a
// stored element has to be added here too, or a change to it goes unnoticed.
bool same_area_stored_fill(const AreaStoredFill& a, const AreaStoredFill& b)
{
    const auto rings = [](const std::vector<FillRing>& x, const std::vector<FillRing>& y) { return x == y; };
    const auto points = [](const std::vector<QPointF>& x, const std::vector<QPointF>& y) { return x == y; };
    const auto circles = [](const std::vector<FillCircle>& x, const std::vector<FillCircle>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const FillCircle& p, const FillCircle& q) {
            return p.east == q.east && p.north == q.north && p.radius == q.radius && p.filled == q.filled;
        });
    };
    const auto placements = [](const std::vector<FillBlockPlacement>& x, const std::vector<FillBlockPlacement>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const FillBlockPlacement& p, const FillBlockPlacement& q) {
            // The rotation is optional, so an absent one is not equal to an explicit 0.
            return p.east == q.east && p.north == q.north && p.block_name == q.block_name && p.rotation_deg == q.rotation_deg;
        });
    };
    const auto marks = [](const std::vector<SurfaceOutlineMark>& x, const std::vector<SurfaceOutlineMark>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const SurfaceOutlineMark& p, const SurfaceOutlineMark& q) {
            return p.kind == q.kind && p.east == q.east && p.north == q.north && p.size_m == q.size_m &&
                   p.width_m == q.width_m && p.height_m == q.height_m && p.rotation_deg == q.rotation_deg;
        });
    };
    // The tree radius is compared even when neither side stores trees.
    return same_optional(a.lines, b.lines, same_segments) && same_optional(a.strokes, b.strokes, same_segments) &&
           same_optional(a.circles, b.circles, circles) && same_optional(a.polygons, b.polygons, rings) &&
           same_optional(a.triangles, b.triangles, rings) && same_optional(a.trees, b.trees, points) &&
           same_optional(a.placements, b.placements, placements) &&
           same_optional(a.outline_marks, b.outline_marks, marks) && a.tree_radius == b.tree_radius;
}
