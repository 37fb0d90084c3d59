/*
 * Builds the pickable outlines of placed point signs and computes where a transform would put a
 * sign. A record is addressed by its family tag and its index in that family's list, so a key
 * names another record once earlier entries are removed. An outline starts from the block's local
 * box, which is scaled and rotated into plan coordinates and then projected to the screen; a block
 * without a box gets a circle around its anchor. The same keys lead back to one record for a
 * rebuild, or to a set of indices for hiding and previewing the selection.
 */
#include "signs/point_sign_scene.h"

#include "selection/scene_object_key.h"
#include "signs/block_library.h"

#include <algorithm>
#include <cmath>

namespace {

// Runs parallel to kLists: position f in both must mean the same family. The tags must also equal
// those of point_family_tag, because the canvas code matches selection keys by them.
const char* const kFamilies[] = {"geodetic", "geological", "structure", "networks",
                                 "roads",    "hydro",      "landmark",  "trees"};
const ModelList<PointSignPlacement> Project::*const kLists[] = {
    &Project::geodetic_symbols, &Project::geological_symbols, &Project::structure_symbols,
    &Project::networks_symbols, &Project::roads_symbols,      &Project::hydro_symbols,
    &Project::landmark_symbols, &Project::trees_symbols};

// A stored scale of 0 counts as 1, so such a record keeps its normal size instead of shrinking to
// a point.
double scale_of(const PointSignPlacement& s) { return s.block_scale == 0.0 ? 1.0 : s.block_scale; }

// Nearly square boxes, the bounds included: a box drawn to exactly 18 x 25 or 69 x 50
// must not fall outside by the rounding of its padding.
bool box_is_round(double w, double h)
{
    // The limits are 18 / 25 = 0.72 and 69 / 50 = 1.38, and eps keeps both inside. A 30 x 20 box
    // gives 1.5 and is not round. The height must not be zero; the caller clamps it.
    const double ratio = w / h, eps = 1e-9;
    return ratio >= 0.72 - eps && ratio <= 1.38 + eps;
}

} // namespace

SceneObjectKey point_sign_block_key(const QString& family_tag, qint64 index)
{
    return scene_key(family_tag, {index, QStringLiteral("block")});
}

std::optional<std::array<QPointF, 4>> placement_world_bbox_corners(const PointSignPlacement& s,
                                                                   const QString& survey_scale)
{
    if (s.block_name.isEmpty())
        return std::nullopt;
    const std::optional<std::array<double, 4>> b = block_local_bbox(s.block_name);
    if (!b)
        return std::nullopt;
    const double k = geodetic_display_scale_k(survey_scale) * scale_of(s);
    const double r = s.rotation_deg.value_or(0.0) * M_PI / 180.0;
    // Scales and rotates about the block's origin, then shifts to the sign's position. Positive
    // angles turn from east towards north: with k = 2 and 90 degrees, the local point (1, 0) lands
    // 2 units north of the sign.
    auto map = [&](double x, double y) {
        return QPointF(s.east + k * (x * std::cos(r) - y * std::sin(r)), s.north + k * (x * std::sin(r) + y * std::cos(r)));
    };
    const auto& [x0, y0, x1, y1] = *b;
    // The corners run around the box in sequence; any other order would make the closed outline
    // cross itself.
    return std::array<QPointF, 4>{map(x0, y0), map(x1, y0), map(x1, y1), map(x0, y1)};
}

std::optional<SceneObject> build_point_placement_scene_object(const SceneObjectKey& key, const PointSignPlacement& s,
                                                              const QString& survey_scale, const SceneState& state,
                                                              const SceneObjectFactory& factory)
{
    // Coordinates that are not finite have no place on the screen, so the record gets no object
    // and cannot be picked.
    if (!std::isfinite(s.east) || !std::isfinite(s.north))
        return std::nullopt;
    const QPointF anchor = state.to_screen_coords(s.east, s.north);
    const QColor pen(0, 120, 255);
    if (const auto corners = placement_world_bbox_corners(s, survey_scale)) {
        std::vector<QPointF> pts;
        for (const QPointF& c : *corners)
            pts.push_back(state.to_screen_coords(c.x(), c.y()));
        QPointF centre(0, 0);
        double x0 = pts[0].x(), x1 = x0, y0 = pts[0].y(), y1 = y0;
        for (const QPointF& p : pts) {
            // The mean of the four corners is the middle of the box, which need not be the anchor
            // when the block is drawn off its origin.
            centre += p / double(pts.size());
            x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x()), y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
        }
        // The box has a value here, because the corners exist only when this lookup succeeds.
        // Using the unrotated box keeps the choice of outline independent of the sign's rotation,
        // and the lower bound avoids a division by zero.
        const auto b = *block_local_bbox(s.block_name);
        const double w = std::max(b[2] - b[0], 1e-9), h = std::max(b[3] - b[1], 1e-9);
        SceneObject o;
        if (box_is_round(w, h)) {
            double r = 0.0;
            // The circle reaches the farthest corner and so encloses the whole box; the minimum of
            // 4 keeps an outline visible when zoomed far out.
            for (const QPointF& p : pts)
                r = std::max(r, std::hypot(p.x() - centre.x(), p.y() - centre.y()));
            o = factory.circle(key, centre, std::max(r, 4.0), false, pen, 1.0);
        } else {
            o = factory.polyline(key, pts, true, false, pen, 1.0);
        }
        o.control_points = pts;
        // The anchor goes last, after the four corners, so the insertion position is the fifth
        // control point.
        o.control_points.push_back(anchor);
        o.pick_interior = true;
        // Half the screen diagonal plus a margin of 10, but at least 24: a 60 x 80 extent gives
        // 60, while 6 x 8 would give 15 and is raised to 24.
        o.pick_radius_px = std::max(24.0, std::hypot(x1 - x0, y1 - y0) / 2.0 + 10.0);
        return o;
    }
    const double k = geodetic_display_scale_k(survey_scale) * scale_of(s);
    // Reached when the block has no name or no local box. The radius goes from block units to plan
    // units through k and to pixels through the scene scale.
    const double r = std::max(block_background_radius(s.block_name) * k * state.scale, 4.0);
    SceneObject o = factory.circle(key, anchor, r, false, pen, 1.0);
    o.control_points = {anchor};
    o.pick_interior = true;
    o.pick_radius_px = 24.0;
    return o;
}

void build_point_sign_scene_objects(const Project& project, const SceneState& state, const SceneObjectFactory& factory,
                                    std::vector<SceneObject>& out)
{
    for (std::size_t f = 0; f < 8; ++f) {
        const ModelList<PointSignPlacement>& list = project.*kLists[f];
        const QString tag = QString::fromLatin1(kFamilies[f]);
        // The key carries the position in the list, not a count of objects built, so a skipped
        // record does not shift the keys after it.
        for (std::size_t i = 0; i < list.size(); ++i)
            if (auto o = build_point_placement_scene_object(point_sign_block_key(tag, qint64(i)), list[i],
                                                            project.survey_scale, state, factory))
                out.push_back(std::move(*o));
    }
}

std::optional<SceneObject> build_point_sign_scene_object_at_key(const Project& project, const SceneObjectKey& key,
                                                                const SceneState& state,
                                                                const SceneObjectFactory& factory)
{
    for (std::size_t f = 0; f < 8; ++f) {
        if (key.kind != QLatin1String(kFamilies[f]))
            continue;
        const ModelList<PointSignPlacement>& list = project.*kLists[f];
        const std::optional<qint64> i = key_int(key, 0);
        // A key can outlive its record, so an index that is missing, negative or past the end
        // gives no object.
        if (!i || *i < 0 || std::size_t(*i) >= list.size())
            return std::nullopt;
        return build_point_placement_scene_object(key, list[std::size_t(*i)], project.survey_scale, state, factory);
    }
    return std::nullopt;
}

PointSignPlacement preview_placement_for_transform(const PointSignPlacement& s, double base_east, double base_north,
                                                   double target_east, double target_north, const QString& mode,
                                                   double angle_degrees, double scale_factor)
{
    // Works on a copy, so the stored record stays untouched while the preview follows the cursor.
    PointSignPlacement p = s;
    if (mode == QLatin1String("move") || mode == QLatin1String("copy")) {
        p.east += target_east - base_east;
        p.north += target_north - base_north;
    } else if (mode == QLatin1String("rotate")) {
        const double a = angle_degrees * M_PI / 180.0;
        // Both offsets are taken before either coordinate is overwritten. With the base at (0, 0),
        // a sign at (10, 0) turned by 90 degrees goes to (0, 10), and its own rotation grows by
        // the same 90.
        const double de = s.east - base_east, dn = s.north - base_north;
        p.east = base_east + de * std::cos(a) - dn * std::sin(a);
        p.north = base_north + de * std::sin(a) + dn * std::cos(a);
        p.rotation_deg = s.rotation_deg.value_or(0.0) + angle_degrees;
    } else if (mode == QLatin1String("scale")) {
        p.east = base_east + (s.east - base_east) * scale_factor;
        p.north = base_north + (s.north - base_north) * scale_factor;
        // Goes through scale_of, so a stored 0 scaled by 2 becomes 2 and does not stay 0. The
        // position grows from the base in step: base east 100, sign east 110 and factor 2 give
        // 120.
        p.block_scale = scale_of(s) * scale_factor;
    }
    return p;
}

std::vector<std::size_t> point_sign_indices_from_keys(const QString& family_tag, const std::vector<SceneObjectKey>& keys)
{
    std::vector<std::size_t> out;
    for (const SceneObjectKey& k : keys) {
        if (k.kind != family_tag || k.items.empty())
            continue;
        const std::optional<qint64> i = key_int(k, 0);
        // Only negative or unreadable indices are dropped; the list is not known here, so callers
        // that index it must check the upper bound.
        if (!i || *i < 0)
            continue;
        // Several keys may name the same record; keeping it once prevents a sign from being
        // previewed twice.
        if (std::find(out.begin(), out.end(), std::size_t(*i)) == out.end())
            out.push_back(std::size_t(*i));
    }
    return out;
}
