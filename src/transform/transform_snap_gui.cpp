/*
 * Finds the point a transform command should snap to near a screen position, and draws the dashed
 * preview of the selection while a command waits for its next point. A search asks the view for
 * the nearest survey point, then lets a grip at the same distance or nearer replace it; grips come
 * from a grid kept between calls and rebuilt when the view hands out another object list. The
 * preview works in screen pixels: it copies each selected object, maps the copy's points by the
 * active tool's transform and hands the copies to the view. Both halves need a valid scene state
 * to relate pixels to plan coordinates, though a survey point can still be found without one.
 */
#include "transform/transform_snap_gui.h"

#include "selection/scene_object_key.h"
#include "transform/mirror_scene_objects_gui.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

// The grips of one selectable list (identified by the list object, which the canvas
// replaces whenever the view or the model changes) in square cells of the widget area
// and a margin; grips farther out are kept apart and scanned only by a query that
// reaches there.
struct TransformTool::GripGrid {
    struct Item {
        double x, y;
        // Running number over the accepted grips, inside and outside alike, so that ties can be
        // settled whatever order the cells are visited in.
        std::uint32_t order;
    };
    const SelectableSceneObjects* list = nullptr;
    // Does not keep the list alive; it only tells whether the object behind the raw pointer still
    // exists.
    std::weak_ptr<const SelectableSceneObjects> keep;
    double x0 = 0.0, y0 = 0.0, cell = 16.0;
    int cols = 0, rows = 0;
    std::vector<std::uint32_t> start; // cols * rows + 1 offsets into items
    std::vector<Item> items;          // by cell, list order inside a cell
    std::vector<Item> outside;

    GripGrid(const std::shared_ptr<const SelectableSceneObjects>& objects, int width, int height)
        : list(objects.get()), keep(objects)
    {
        constexpr double margin = 64.0;
        x0 = -margin;
        y0 = -margin;
        // Rounded up to whole cells, at least one: a width of 800 gives (800 + 128) / 16 = 58
        // columns.
        cols = std::max(1, int(std::ceil((width + 2 * margin) / cell)));
        rows = std::max(1, int(std::ceil((height + 2 * margin) / cell)));
        std::vector<std::pair<std::uint32_t, Item>> inside;
        std::uint32_t order = 0;
        for (const SceneObject& o : objects->objects)
            for (const QPointF& g : o.control_points) {
                // A NaN passes every range test in cell_of and would then be cast to an integer,
                // so such grips are dropped before they get a number.
                if (!std::isfinite(g.x()) || !std::isfinite(g.y()))
                    continue;
                const Item it{g.x(), g.y(), order++};
                if (const std::optional<std::uint32_t> c = cell_of(it.x, it.y))
                    inside.emplace_back(*c, it);
                else
                    outside.push_back(it);
            }
        // Counting sort, first pass: each cell's count goes one slot to the right, so that the
        // running sum below turns it into that cell's first offset. Counts 2, 0, 1 become 0, 2, 2,
        // 3, and cell c owns the items from start[c] up to start[c + 1].
        start.assign(std::size_t(cols) * rows + 1, 0);
        for (const auto& [c, it] : inside)
            ++start[c + 1];
        for (std::size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        items.resize(inside.size());
        // Write positions are a copy, since start must keep the offsets for queries. Walking
        // `inside` in its own order keeps list order within a cell.
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (const auto& [c, it] : inside)
            items[fill[c]++] = it;
    }

    std::optional<std::uint32_t> cell_of(double x, double y) const
    {
        // Rounding down matters left of the grid: x = -65 gives -0.0625 and so column -1, which is
        // rejected, where truncation would give column 0. The range is tested on doubles, before
        // the cast to unsigned.
        const double cx = std::floor((x - x0) / cell), cy = std::floor((y - y0) / cell);
        if (cx < 0 || cy < 0 || cx >= cols || cy >= rows)
            return std::nullopt;
        return std::uint32_t(cy) * std::uint32_t(cols) + std::uint32_t(cx);
    }
};

namespace {

using Grid = TransformTool::GripGrid;

// Nearer wins; at equal distance the later grip in list order.
void consider(const Grid::Item& it, QPointF pos, double& best, std::optional<std::uint32_t>& order, QPointF& at)
{
    const double d = std::hypot(it.x - pos.x(), it.y - pos.y());
    // A grip exactly at the starting limit is accepted while no grip has been taken yet, so the
    // search radius is inclusive.
    if (d > best || (d == best && order && it.order < *order))
        return;
    best = d;
    order = it.order;
    at = QPointF(it.x, it.y);
}

} // namespace

std::optional<GripHit> nearest_grip(const Grid& g, QPointF pos, double best)
{
    std::optional<std::uint32_t> order;
    QPointF at;
    // The cell range and the outside test use the starting radius, because `best` shrinks as grips
    // are found. For x = 100 and r = 10 the columns run from floor(154 / 16) = 9 to floor(174 /
    // 16) = 10. A position far off the grid gives an empty range, and the loops do not run.
    const double r = best;
    const int cx0 = std::max(0, int(std::floor((pos.x() - r - g.x0) / g.cell)));
    const int cx1 = std::min(g.cols - 1, int(std::floor((pos.x() + r - g.x0) / g.cell)));
    const int cy0 = std::max(0, int(std::floor((pos.y() - r - g.y0) / g.cell)));
    const int cy1 = std::min(g.rows - 1, int(std::floor((pos.y() + r - g.y0) / g.cell)));
    for (int cy = cy0; cy <= cy1; ++cy)
        for (int cx = cx0; cx <= cx1; ++cx) {
            const std::size_t c = std::size_t(cy) * std::size_t(g.cols) + std::size_t(cx);
            for (std::uint32_t i = g.start[c]; i < g.start[c + 1]; ++i)
                consider(g.items[i], pos, best, order, at);
        }
    // Cells are half open: a grip exactly on the right or bottom edge belongs to `outside`, hence
    // >= there and < on the left and top.
    const bool reaches_out = pos.x() - r < g.x0 || pos.y() - r < g.y0 || pos.x() + r >= g.x0 + g.cols * g.cell ||
                             pos.y() + r >= g.y0 + g.rows * g.cell;
    if (reaches_out)
        for (const Grid::Item& it : g.outside)
            consider(it, pos, best, order, at);
    if (!order)
        return std::nullopt;
    return GripHit{at, best};
}

std::optional<QPointF> TransformTool::screen_to_world(const QPointF& screen_pos, const SceneState& state) const
{
    if (!state.valid || state.scale == 0.0)
        return std::nullopt;
    // Undoes the padding, the offset and the scale; north also flips the axis, since screen y is
    // counted from the top. With height 600, padding 20, no offset, scale 2 and min_north 500, a
    // screen y of 480 gives 500 + 100 / 2 = 550.
    const double east = state.min_east + (screen_pos.x() - state.padding - state.offset_x) / state.scale;
    const double north = state.min_north + (state.height - screen_pos.y() - state.padding - state.offset_y) / state.scale;
    return QPointF(east, north);
}

// The survey point comes first and narrows `best`, so the grip search only has to beat that
// distance; at a tie the grip wins. An exception in one search is swallowed and leaves the other
// its chance.
std::optional<SnapCandidate> TransformTool::find_snap_candidate(const QPointF& screen_pos,
                                                                       std::optional<double> snap_override)
{
    const double r = snap_override ? *snap_override : view().snap_radius();
    double best = r;
    std::optional<QPointF> world, screen;
    const SceneState state = view().scene_state();
    try {
        const auto hit = view().nearest_survey_point(screen_pos, r);
        if (hit && hit->point && hit->distance <= best) {
            best = hit->distance;
            world = QPointF(hit->point->east, hit->point->north);
            if (state.valid)
                screen = state.to_screen_point(*hit->point);
        }
    } catch (...) {
    }
    if (state.valid) {
        try {
            if (const auto list = view().selectable_objects(state)) {
                // The pointer alone is not enough: a new list may be allocated at the address of a
                // freed one, and the expired weak pointer reveals that.
                if (!grip_grid_ || grip_grid_->list != list.get() || grip_grid_->keep.expired())
                    grip_grid_ = std::make_shared<GripGrid>(list, state.width, state.height);
                if (const std::optional<GripHit> g = nearest_grip(*grip_grid_, screen_pos, best))
                    if (const std::optional<QPointF> at = screen_to_world(g->screen, state)) {
                        // Taken over only once the grip has a plan position, so a failed
                        // conversion leaves the survey point in place.
                        best = g->distance;
                        world = at;
                        screen = g->screen;
                    }
            }
        } catch (...) {
        }
    }
    if (!world)
        return std::nullopt;
    // A survey point found under an invalid state has no screen position, so the queried position
    // stands in for it.
    return SnapCandidate{*world, screen.value_or(screen_pos), best};
}

QPointF TransformTool::snap_world(const QPointF& screen_pos, const QPointF& world)
{
    const std::optional<SnapCandidate> c = find_snap_candidate(screen_pos);
    return c ? c->world : world;
}

std::optional<QPointF> TransformTool::world_point_from_click(const QPointF& screen_pos)
{
    // Without a free plan position there is no result at all, even if something to snap to lies
    // near.
    const std::optional<QPointF> world = view().free_world_at(screen_pos);
    if (!world)
        return std::nullopt;
    return snap_world(screen_pos, *world);
}

// ---- Preview ---------------------------------------------------------------------------

void _apply_transform_preview_pen(SceneObject& moved, const SceneObject& source_obj)
{
    moved.pen_color = _TRANSFORM_PREVIEW_COLOR;
    moved.pen_width = _TRANSFORM_PREVIEW_WIDTH;
    moved.pen_style = ScenePenStyle::Dash;
    moved.dash_pattern = _TRANSFORM_PREVIEW_DASH;
    moved.brush_color.reset();
    // A polygon is filled in the preview whether or not its source is marked filled, a circle only
    // when it is.
    if (source_obj.shape == QLatin1String("polygon") ||
        (source_obj.shape == QLatin1String("circle") && source_obj.filled))
        moved.brush_color = _TRANSFORM_PREVIEW_COLOR;
}

namespace {

// A copy of the object without its key, every point of its geometry and its grips
// mapped; shapes without geometry of their own stay as they are.
template <typename Map>
SceneObject mapped_preview(const SceneObject& obj, Map map)
{
    // The map moves points only. Radius, font size and rotation are copied unchanged, so the
    // rotating and scaling callers adjust them afterwards.
    SceneObject out = obj;
    out.key = SceneObjectKey();
    const QString& s = obj.shape;
    if (s == QLatin1String("line")) {
        out.p1 = map(out.p1);
        out.p2 = map(out.p2);
    } else if (s == QLatin1String("polyline") || s == QLatin1String("polygon")) {
        for (QPointF& p : out.points)
            p = map(p);
    } else if (s == QLatin1String("circle") || s == QLatin1String("point")) {
        out.center = map(out.center);
    } else if (s == QLatin1String("text")) {
        out.anchor = map(out.anchor);
    }
    for (QPointF& g : out.control_points)
        g = map(g);
    _apply_transform_preview_pen(out, obj);
    return out;
}

} // namespace

std::optional<SceneObject> translated_preview_object(const SceneObject& obj, double dx, double dy)
{
    const QPointF d(dx, dy);
    return mapped_preview(obj, [d](QPointF p) { return p + d; });
}

std::optional<SceneObject> rotated_preview_object(const SceneObject& obj, QPointF base_screen, double angle_degrees)
{
    // With y growing downward this matrix turns clockwise for a positive angle: at 90 degrees the
    // offset (1, 0) becomes (0, 1), which lies below the base.
    const double r = angle_degrees * M_PI / 180.0, c = std::cos(r), s = std::sin(r);
    SceneObject out = mapped_preview(obj, [&](QPointF p) {
        const QPointF d = p - base_screen;
        return base_screen + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
    });
    if (obj.shape == QLatin1String("text"))
        out.rotation_deg += angle_degrees; // clockwise on screen, as the turn is
    return out;
}

std::optional<SceneObject> scaled_preview_object(const SceneObject& obj, QPointF base_screen, double k)
{
    SceneObject out = mapped_preview(obj, [&](QPointF p) { return base_screen + k * (p - base_screen); });
    // Sizes start from the source object and are held within limits, so a strong reduction still
    // leaves something to see: a circle of radius 3 at k = 0.1 gets 0.5, not 0.3. A font size of 0
    // counts as 12, so k = 2 gives 24.
    if (obj.shape == QLatin1String("circle"))
        out.radius_px = std::clamp(obj.radius_px * k, 0.5, 1e7);
    else if (obj.shape == QLatin1String("point"))
        out.radius_px = std::clamp(obj.radius_px * k, 2.0, 1e7);
    else if (obj.shape == QLatin1String("text"))
        out.font_px = std::clamp((obj.font_px == 0.0 ? 12.0 : obj.font_px) * k, 4.0, 16384.0);
    return out;
}

namespace {

bool is_sign_family(const QString& kind)
{
    return scene_keys::is_point_sign_family(kind) || scene_keys::is_line_sign_family(kind);
}

bool previewing_stage(const TransformTool& w)
{
    // No stage at all counts as not previewing.
    const auto& s = w.edit_move_stage;
    return s && (*s == QLatin1String("target_point") || *s == QLatin1String("mirror_axis_p2") ||
                 *s == QLatin1String("mirror_confirm"));
}

} // namespace

void TransformTool::draw_preview_overlay(QPainter& painter, const SceneState& state)
{
    if (kind().isEmpty() || !previewing_stage(*this) || !edit_move_base_world || !edit_move_current_world ||
        !state.valid)
        return;
    const QPointF bs = state.to_screen_coords(edit_move_base_world->x(), edit_move_base_world->y());
    const QPointF cs = state.to_screen_coords(edit_move_current_world->x(), edit_move_current_world->y());
    const QPointF d = cs - bs;
    // Measured between the plan points, not the pixels; the object previews take it negated, the
    // sign previews as it is.
    const double a = angle_from_base(*edit_move_base_world, *edit_move_current_world);
    double k = edit_scale_factor_live.value_or(1.0);
    // Zero and non-finite factors become 1, so the preview keeps its size; a negative one is
    // raised to 1e-9.
    k = std::clamp(k == 0.0 || !std::isfinite(k) ? 1.0 : k, 1e-9, 1e6);
    std::vector<std::shared_ptr<const SceneObject>> previews;
    for (const SceneObjectKey& key : selected_keys()) {
        // Signs stay out of these copies; their previews are requested from the view separately,
        // at the end.
        if (is_sign_family(key.kind))
            continue;
        const std::shared_ptr<const SceneObject> obj = view().object_of(key, state);
        if (!obj)
            continue;
        std::optional<SceneObject> p;
        // Any active tool other than rotate, scale and mirror is previewed as a move by the pixel
        // offset d. For mirror, bs and cs are the two points of the axis.
        if (view().active_tool_is(ToolId::edit_rotate))
            p = rotated_preview_object(*obj, bs, -a); // screen y grows downward
        else if (view().active_tool_is(ToolId::edit_scale))
            p = scaled_preview_object(*obj, bs, k);
        else if (view().active_tool_is(ToolId::edit_mirror))
            p = mirrored_preview_object(*obj, bs, cs);
        else
            p = translated_preview_object(*obj, d.x(), d.y());
        if (p)
            previews.push_back(std::make_shared<const SceneObject>(std::move(*p)));
    }
    painter.save();
    QPen pen(_TRANSFORM_PREVIEW_COLOR);
    pen.setWidthF(_TRANSFORM_PREVIEW_WIDTH);
    // A cosmetic pen keeps its width in pixels under any painter transform.
    pen.setCosmetic(true);
    pen.setDashPattern(QVector<qreal>(_TRANSFORM_PREVIEW_DASH.begin(), _TRANSFORM_PREVIEW_DASH.end()));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(bs, cs);
    // Marks the base point of the tools that work about it; a move has no such point.
    if (active_any({ToolId::edit_rotate, ToolId::edit_scale, ToolId::edit_mirror}))
        painter.drawEllipse(bs, 5.0, 5.0);
    view().draw_scene_objects(painter, state, previews, true);
    painter.restore();
    // Line signs are previewed as the signs themselves (Mirror has no preview of them).
    const QString mode = view().active_tool_is(ToolId::edit_mirror)   ? QStringLiteral("mirror")
                         : view().active_tool_is(ToolId::edit_rotate) ? QStringLiteral("rotate")
                         : view().active_tool_is(ToolId::edit_scale)  ? QStringLiteral("scale")
                                                                      : QStringLiteral("move");
    // Takes plan points rather than pixels, and gets both the angle and the factor whatever the
    // mode.
    view().draw_sign_transform_previews(painter, state, *edit_move_base_world, *edit_move_current_world, mode, a, k,
                                        _TRANSFORM_PREVIEW_COLOR);
}
