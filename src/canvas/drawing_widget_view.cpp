// The canvas mapping, conversions, zoom and fit, the zoom window, refresh_view and the
// coalesced repaint.
#include "canvas/drawing_widget.h"
#include "canvas/history_refresh_scope.h"
#include "canvas/point_edit_journal.h"
#include "canvas/point_scans.h"
#include "canvas/view_centre_keeper_gui.h"

#include "app/view_commands.h"
#include "input/canvas_input_state.h"
#include "input/view_math.h"
#include "model/numbers.h"
#include "app/workbench.h"

#include <QPainter>
#include <QPen>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Whole pixels cut toward zero; positions beyond the int range stick to its ends.
std::optional<int> truncate_to_pixel(double v)
{
    // NaN has to be caught first: both range tests below are false for it, and casting it to int
    // is undefined.
    if (std::isnan(v))
        return std::nullopt;
    // Both limits are tested before the cast, since converting a double outside the int range is
    // undefined too. So 3e9 gives INT_MAX, while 7.9 gives 7 and -7.9 gives -7.
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

void show_status(Workbench* wb, const QString& text)
{
    if (wb)
        wb->show_status(text);
}

// Zoom window as the command Repeat runs again (what View > Zoom window starts).
void repeat_zoom_window(Workbench& wb, bool supports_redo)
{
    // The stored function keeps a reference to the workbench, which must therefore outlive it. The
    // canvas is looked up at each run instead of being captured, so a repeat with no canvas
    // present does nothing.
    wb.set_last_command(QStringLiteral("Показать в рамке"), std::function<void()>([&wb] {
                            if (DrawingWidget* canvas = wb.drawing_widget())
                                canvas->start_zoom_window();
                        }),
                        supports_redo);
}

} // namespace

// ---- Mapping -----------------------------------------------------------------------------

std::optional<PointsBounds> DrawingWidget::_get_points_bounds() const
{
    // Bounds and handle are dropped together. With no old bounds left, the next points to arrive
    // count as a first extent and do not trigger the view correction further down.
    if (!_workbench || project().points.empty()) {
        _points_bounds_cache.reset();
        _points_bounds_handle.reset();
        return std::nullopt;
    }
    const ModelList<PointPtr>& pts = project().points;
    // Generation and size together identify the list state that the cached bounds belong to; while
    // both match, the points are not scanned again.
    const ListHandle handle{pts.generation(), pts.size()};
    if (_points_bounds_cache && _points_bounds_handle && *_points_bounds_handle == handle)
        return _points_bounds_cache;
    std::optional<PointsBounds> b;
    // When the journal can describe the step from the cached list state to the present one, the
    // old bounds are adjusted by that edit. If there is no such record, or the adjustment gives no
    // answer, b stays empty and the full scan below decides.
    if (_points_bounds_cache && _points_bounds_handle)
        if (const PointListEdit* edit = point_edit_journal().edit(*_points_bounds_handle, handle))
            b = bounds_after_edit(*_points_bounds_cache, *edit, pts.vec());
    if (!b)
        b = points_bounds_of(pts.vec());
    if (!b) {
        _points_bounds_cache.reset();
        _points_bounds_handle.reset();
        return std::nullopt;
    }
    // The view is held on the ground, not on the extent: a point added beyond it (or one
    // removed at its edge) leaves the plan where it was on screen.
    if (_points_bounds_cache)
        keep_view_on_extent_change(const_cast<DrawingWidget&>(*this), *_points_bounds_cache, *b);
    // The cache is replaced only now because the call above needs the old extent next to the new
    // one. That call takes a non-const widget, so this const getter can have an effect on the
    // view.
    _points_bounds_cache = b;
    _points_bounds_handle = handle;
    return b;
}

// Gathers the mapping between plane and widget for one moment: size, extent, offsets and scale.
// The extent comes from the survey points, failing that from the contours, and failing that from
// the triangles. The conversions, fit and zoom below start from this state, so a change to the
// formulas here has to be matched in each of them.
SceneState DrawingWidget::_build_scene_state() const
{
    SceneState s;
    // A widget that has not been laid out yet can have zero size; at least one pixel keeps the
    // later arithmetic meaningful.
    s.width = std::max(1, width());
    s.height = std::max(1, height());
    s.padding = _scene_padding;

    std::optional<PointsBounds> extent;
    bool from_points = false;
    if (_workbench) {
        extent = _get_points_bounds();
        // Noted before the fallbacks run, so that an extent taken from contours or triangles does
        // not later pass for one backed by points.
        from_points = extent.has_value();
        auto grow = [&extent](double east, double north) {
            if (!extent) {
                // The first vertex seeds a box of zero size, and later ones can only widen it.
                extent = PointsBounds{north, north, east, east};
                return;
            }
            extent->min_north = std::min(extent->min_north, north);
            extent->max_north = std::max(extent->max_north, north);
            extent->min_east = std::min(extent->min_east, east);
            extent->max_east = std::max(extent->max_east, east);
        };
        // Contours count only when there are no survey points; they do not widen an extent that
        // the points already gave.
        if (!extent) {
            for (const ElevationContour& c : project().elevation_contours)
                for (const Polyline2D& line : c.polylines)
                    for (const EastNorth& v : line)
                        grow(v.x(), v.y());
        }
        if (!extent) {
            for (const TinTriangle& t : project().tin_triangles)
                for (const PointPtr& p : t.p)
                    if (p)
                        grow(p->east, p->north);
        }
    }
    // As the extent left them (a changed extent keeps the view on the ground).
    s.offset_x = offset_x;
    s.offset_y = offset_y;

    // Without an extent the state is marked invalid, yet the ranges and scale stay non-zero for
    // code that divides by them. A zoom factor of 0 is replaced by 1 for the same reason.
    if (!extent) {
        s.valid = false;
        s.east_range = 1.0;
        s.north_range = 1.0;
        s.scale = zoom_factor != 0.0 ? zoom_factor : 1.0;
        s.base_scale = s.scale;
        return s;
    }

    s.min_east = extent->min_east;
    s.max_east = extent->max_east;
    s.min_north = extent->min_north;
    s.max_north = extent->max_north;
    // At least one plane unit in each direction, so a single point or a straight row of points
    // does not cause a division by zero.
    s.east_range = std::max(s.max_east - s.min_east, 1.0);
    s.north_range = std::max(s.max_north - s.min_north, 1.0);
    const double usable_w = std::max(s.width - 2.0 * s.padding, 1.0);
    const double usable_h = std::max(s.height - 2.0 * s.padding, 1.0);
    // The tighter direction decides, so the whole extent fits. A 1000 x 600 widget with padding 50
    // leaves 900 x 500; an extent 900 east by 250 north gives min(1, 2) = 1 pixel per unit.
    s.base_scale = std::min(usable_w / s.east_range, usable_h / s.north_range);
    // The floor keeps the scale positive even for a zoom factor of 0, because the screen-to-world
    // formulas divide by it.
    s.scale = std::max(s.base_scale * zoom_factor, 1e-9);
    s.valid = true;
    // This is a pointer into the project's list, not a copy, so the state should not be kept
    // across a change to the points. It is null when the extent came from a fallback.
    s.points = from_points ? &project().points.vec() : nullptr;
    return s;
}

std::optional<NorthEast> DrawingWidget::screen_to_world_coordinates(const QPointF& screen_pos) const
{
    // Survey points are required here even though contours or triangles alone would give a valid
    // state; such a drawing gets no coordinates.
    if (!_workbench || project().points.empty())
        return std::nullopt;
    const SceneState s = _build_scene_state();
    if (!s.valid)
        return std::nullopt;
    const double east = s.min_east + (screen_pos.x() - s.padding - s.offset_x) / s.scale;
    // Screen y grows downward and north grows upward, hence the subtraction from the height. With
    // height 600, padding 50, offset 0, scale 2 and min_north 100, y = 450 gives 100 + (600 - 450
    // - 50) / 2 = 150.
    const double north = s.min_north + (s.height - screen_pos.y() - s.padding - s.offset_y) / s.scale;
    return NorthEast{north, east};
}

std::optional<QPoint> DrawingWidget::world_to_screen_coordinates(const NorthEast& world) const
{
    if (!_workbench || project().points.empty())
        return std::nullopt;
    const SceneState s = _build_scene_state();
    if (!s.valid)
        return std::nullopt;
    const QPointF p = s.to_screen_coords(world.east, world.north);
    const std::optional<int> x = truncate_to_pixel(p.x());
    const std::optional<int> y = truncate_to_pixel(p.y());
    // Only a NaN coordinate ends here; a position far off the screen is still returned, held at
    // the int limits.
    if (!x || !y)
        return std::nullopt;
    return QPoint(*x, *y);
}

std::optional<QPoint> DrawingWidget::world_to_screen_coordinates(const std::optional<NorthEast>& world) const
{
    if (!world)
        return std::nullopt;
    return world_to_screen_coordinates(*world);
}

std::optional<QPointF> DrawingWidget::_screen_to_world_east_north(const QPointF& screen_pos) const
{
    const std::optional<NorthEast> w = screen_to_world_coordinates(screen_pos);
    if (!w)
        return std::nullopt;
    // The order changes: NorthEast is built north first, while the QPointF carries east as x and
    // north as y.
    return QPointF(w->east, w->north);
}

void DrawingWidget::update_cursor_coordinates(const QPointF& mouse_pos)
{
    if (!_workbench)
        return;
    const std::optional<NorthEast> w = screen_to_world_coordinates(mouse_pos);
    // With no mapping available, the coordinates shown last are left in place.
    if (!w)
        return;
    _workbench->show_cursor_coordinates(w->north, w->east);
}

// ---- Fit and zoom ---------------------------------------------------------------------------

void DrawingWidget::fit_to_content()
{
    if (!_workbench || project().points.empty()) {
        zoom_factor = 1.0;
        offset_x = 0.0;
        offset_y = 0.0;
        update();
        return;
    }
    // The state is built before the offsets are assigned, because building it can move the view
    // when the extent has changed. Its base_scale does not depend on the zoom factor, so the old
    // zoom does no harm to the fit.
    const SceneState s = _build_scene_state();
    zoom_factor = 1.0;
    // Puts the middle of the extent at the middle of the widget. With width 1000, padding 50, an
    // extent 900 wide and base_scale 1, the offset is 500 - 50 - 450 = 0.
    offset_x = s.width / 2.0 - s.padding - ((s.max_east - s.min_east) / 2.0) * s.base_scale;
    offset_y = s.height / 2.0 - s.padding - ((s.max_north - s.min_north) / 2.0) * s.base_scale;
    update();
}

namespace {

// The step about the widget centre, bounded like every zoom of the view.
void zoom_step(DrawingWidget* w, double step)
{
    const double cx = w->width() / 2.0;
    const double cy = w->height() / 2.0;
    const double old_zoom = w->zoom_factor;
    const double old_ox = w->offset_x;
    const double old_oy = w->offset_y;
    const double new_zoom = bounded_zoom(zoom_base_scale(w->_build_scene_state()), old_zoom, old_zoom * step);
    // At a zoom limit the bounded value equals the old one and no command is run. The zero test
    // guards the division below.
    if (new_zoom != old_zoom && old_zoom != 0.0) {
        const double r = new_zoom / old_zoom;
        const double new_ox = cx - (cx - old_ox) * r;
        const double new_oy = cy - (cy - old_oy) * r;
        ZoomCommand cmd(w, old_zoom, old_ox, old_oy, new_zoom, new_ox, new_oy);
        cmd.execute();
    }
    w->update();
}

} // namespace

void DrawingWidget::zoom_in_view() { zoom_step(this, 1.2); }

// The reciprocal of 1.2, so a step in followed by a step out returns to the same zoom, up to
// rounding, unless a limit cut one of them short.
void DrawingWidget::zoom_out_view() { zoom_step(this, 0.8333333333333334); }

void DrawingWidget::zoom_to_screen_rect(const QRect& rect)
{
    // New zoom and offsets are collected in locals and handed over together by the command near
    // the end, so an early return does not leave a half-applied zoom.
    try {
        const double old_zoom = zoom_factor;
        const double old_ox = offset_x;
        const double old_oy = offset_y;
        double new_zoom = old_zoom;
        double new_ox = old_ox;
        double new_oy = old_oy;
        const double x = rect.x();
        const double y = rect.y();
        const double w = rect.width();
        const double h = rect.height();
        if (_workbench && !project().points.empty()) {
            const SceneState s = _build_scene_state();
            const double left = (x - s.offset_x - s.padding) / s.scale + s.min_east;
            const double right = (x + w - s.offset_x - s.padding) / s.scale + s.min_east;
            const double top = (s.height - y - s.offset_y - s.padding) / s.scale + s.min_north;
            const double bottom = (s.height - (y + h) - s.offset_y - s.padding) / s.scale + s.min_north;
            // A very small rectangle is treated as at least one plane unit wide and high, which
            // also keeps the divisions below defined.
            const double plane_w = std::max(std::abs(right - left), 1.0);
            const double plane_h = std::max(std::abs(top - bottom), 1.0);
            const double usable_w = std::max(s.width - 2.0 * s.padding, 1.0);
            const double usable_h = std::max(s.height - 2.0 * s.padding, 1.0);
            const double wanted_base = std::min(usable_w / plane_w, usable_h / plane_h);
            // wanted_base is in pixels per plane unit, while the zoom factor is a multiple of
            // base_scale, hence the division. A 900 x 500 usable area and a 90 x 100 unit window
            // want min(10, 5) = 5; with base_scale 2 that is zoom 2.5, before bounding.
            new_zoom = bounded_zoom(zoom_base_scale(s), old_zoom, wanted_base / s.base_scale);
            if (new_zoom == old_zoom)
                return;
            const double new_base = new_zoom * s.base_scale;
            const double centre_e = (left + right) / 2.0;
            const double centre_n = (bottom + top) / 2.0;
            // The offsets use the bounded zoom, not the wanted one, so the window's centre still
            // lands in the middle of the widget when a limit applies.
            new_ox = s.width / 2.0 - s.padding - (centre_e - s.min_east) * new_base;
            new_oy = s.height / 2.0 - s.padding - (centre_n - s.min_north) * new_base;
        } else {
            if (w <= 0.0 || h <= 0.0)
                return;
            // The factor 1.1 leaves a margin around the window: a 100 pixel wide rectangle in an
            // 1100 pixel widget is enlarged 10 times and fills 1000 of them, if width is the
            // tighter side.
            const double wanted = old_zoom * std::min(width() / (1.1 * w), height() / (1.1 * h));
            new_zoom = bounded_zoom(zoom_base_scale(_build_scene_state()), old_zoom, wanted);
            if (new_zoom == old_zoom || old_zoom == 0.0)
                return;
            const double f = new_zoom / old_zoom;
            new_ox = old_ox - ((x + w / 2.0) - width() / 2.0) * f;
            new_oy = old_oy + ((y + h / 2.0) - height() / 2.0) * f;
        }
        // Infinite or NaN values must not reach the view, where they would spoil every later
        // conversion.
        if (!std::isfinite(new_zoom) || !std::isfinite(new_ox) || !std::isfinite(new_oy))
            return;
        ZoomCommand cmd(this, old_zoom, old_ox, old_oy, new_zoom, new_ox, new_oy);
        cmd.execute();
        if (_workbench)
            repeat_zoom_window(*_workbench, false);
        update();
    } catch (...) {
    }
}

// ---- Zoom window ----------------------------------------------------------------------------

void DrawingWidget::start_zoom_window()
{
    zoom_window.lay(false);
    _update_hardware_cursor_for_modes();
    show_status(_workbench, QStringLiteral("Выберите первый угол прямоугольника"));
}

void DrawingWidget::cancel_zoom_window()
{
    // This is also the normal way out: complete_zoom_window ends here whether or not a zoom took
    // place.
    zoom_window.lift();
    _update_hardware_cursor_for_modes();
    update();
    show_status(_workbench, QString());
}

void DrawingWidget::complete_zoom_window()
{
    if (!zoom_window.zoom_window_active)
        return;
    try {
        const QRect rect = zoom_window.rect();
        // A side under 10 pixels counts as a cancel, not as a window: 9 x 300 is dropped, 10 x 10
        // is accepted. Repeat is not set in that case.
        if (rect.width() < 10 || rect.height() < 10) {
            cancel_zoom_window();
            return;
        }
        zoom_to_screen_rect(rect);
        // Set again after the zoom, this time with redo support, replacing the entry that
        // zoom_to_screen_rect may just have made.
        if (_workbench)
            repeat_zoom_window(*_workbench, true);
    } catch (...) {
    }
    // Placed after the try block so that the mode ends even when the zoom throws.
    cancel_zoom_window();
}

// ---- Refresh and repaint ------------------------------------------------------------------------

void DrawingWidget::refresh_view(bool immediate)
{
    // The caches go on every call (within a step of the history they are checked against
    // the model instead); only the repaint waits.
    if (HistoryRefreshScope::active()) {
        paint_pipeline().refresh_for_edit();
        _interacting = false;
    } else {
        _invalidate_layer_caches(false);
    }
    if (immediate) {
        // An immediate refresh takes over any waiting one: flag and timer are both cleared, so the
        // same change is not painted a second time later.
        _refresh_pending = false;
        if (_refresh_debounce_timer)
            _refresh_debounce_timer->stop();
        update();
        return;
    }
    _refresh_pending = true;
    // Starting a running timer begins its wait anew, so in a burst of calls the repaint comes 150
    // ms after the last one.
    if (_refresh_debounce_timer)
        _refresh_debounce_timer->start(150);
}

void DrawingWidget::_on_refresh_debounce_timeout()
{
    if (!_refresh_pending)
        return;
    _refresh_pending = false;
    update();
}

void DrawingWidget::_request_coalesced_repaint(int interval_ms)
{
    if (!_repaint_timer) {
        update();
        return;
    }
    // Unlike refresh_view, a running timer is left alone, so a steady stream of requests cannot
    // keep pushing the repaint back.
    if (!_repaint_timer->isActive())
        _repaint_timer->start(std::max(0, interval_ms));
}

// ---- Survey-point snap ------------------------------------------------------------------------

std::optional<DrawingWidget::NearestPoint> DrawingWidget::find_nearest_point(const QPointF& screen_pos,
                                                                             std::optional<double> snap_override,
                                                                             const Point* exclude_point)
{
    if (!_workbench || project().points.empty())
        return std::nullopt;
    const SceneState state = _build_scene_state();
    if (!state.valid)
        return std::nullopt;
    // Two kinds of miss reach the caller: nullopt when there is nothing to search, and a result
    // without a point when the search found none.
    const SnapHit hit = snap_to_survey_point(_input(), project(), state, screen_pos, snap_override, exclude_point);
    NearestPoint result;
    if (hit.point) {
        result.point = hit.point;
        result.distance = hit.distance;
    }
    return result;
}

// Nothing is rebuilt here; only the revision number in the input state moves on.
void DrawingWidget::invalidate_snap_index() { ++_input().snap_revision; }
