/*
 * Turns raw contour polylines into what gets drawn: smoothed lines with plane bounding boxes,
 * pens, and the text, position and angle of index labels. Smoothing feeds both the display entries
 * and the labels, so the two agree only when they are given the same iteration count. Label
 * placement measures each smoothed line, picks distances along it, converts each distance to a
 * point and tangent, then asks a height callback which side is uphill. The functions keep no state
 * between calls; building the entries is the step that may spread over several workers, which
 * share one atomic counter.
 */
#include "canvas/contour_display.h"

#include "canvas/workers.h"
#include "model/numbers.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

bool finite_point(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Order is kept, so the neighbours of a dropped point become adjacent and the line runs straight
// across the gap.
std::vector<QPointF> finite_points(const std::vector<QPointF>& in)
{
    std::vector<QPointF> out;
    out.reserve(in.size());
    for (const QPointF& p : in)
        if (finite_point(p))
            out.push_back(p);
    return out;
}

double plane_distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

} // namespace

// Each pass replaces a segment by its points at one quarter and three quarters, so the vertex
// count doubles per pass: an open line of 10 points has 80 after 3 passes.
std::vector<QPointF> _smooth_contour_polyline(const std::vector<QPointF>& polyline, int iterations)
{
    std::vector<QPointF> pts = finite_points(polyline);
    if (pts.size() < 3)
        return pts;
    const bool closed = plane_distance(pts.front(), pts.back()) < 1e-7;
    // The repeated end point goes before cutting; kept, it would add a zero-length segment at the
    // seam. The ring is then n distinct points with an implied segment from last to first.
    if (closed)
        pts.pop_back();
    const int passes = std::max(1, iterations);
    std::vector<QPointF> next;
    // Both kinds of line give two points a segment (an open line keeps its ends): written
    // in place, where growing the list point by point was most of a large site's build.
    const auto cut = [](const QPointF& p0, const QPointF& p1, QPointF* out) {
        // From (0, 0) to (4, 0) this writes (1, 0) and (3, 0).
        out[0] = QPointF(0.75 * p0.x() + 0.25 * p1.x(), 0.75 * p0.y() + 0.25 * p1.y());
        out[1] = QPointF(0.25 * p0.x() + 0.75 * p1.x(), 0.25 * p0.y() + 0.75 * p1.y());
    };
    for (int pass = 0; pass < passes; ++pass) {
        const std::size_t n = pts.size();
        next.resize(2 * n);
        QPointF* out = next.data();
        if (closed) {
            for (std::size_t i = 0; i + 1 < n; ++i)
                cut(pts[i], pts[i + 1], out + 2 * i);
            // The wrap-around segment fills the last two of the 2n places and rounds the corner at
            // the seam like the others.
            cut(pts[n - 1], pts[0], out + 2 * (n - 1));
        } else {
            // An open line has n - 1 segments, giving 2n - 2 cut points; the two kept ends fill
            // the first and last places, so no place is left unwritten.
            out[0] = pts.front();
            for (std::size_t i = 0; i + 1 < n; ++i)
                cut(pts[i], pts[i + 1], out + 1 + 2 * i);
            out[2 * n - 1] = pts.back();
        }
        // Swapping lets the next pass reuse both buffers.
        pts.swap(next);
    }
    // The passes leave the ring without its repeated point, so the first one is added again: a
    // square stored as 5 points becomes 4, then 8, and comes back as 9 after one pass.
    if (closed && !pts.empty()) {
        const QPointF& a = pts.front();
        const QPointF& b = pts.back();
        if (std::abs(a.x() - b.x()) > 1e-7 || std::abs(a.y() - b.y()) > 1e-7)
            pts.push_back(a);
    }
    return pts;
}

QPainterPath _build_polyline_path_simple(const std::vector<QPointF>& polyline)
{
    QPainterPath path;
    // Room for every vertex at once: growing it vertex by vertex copied the long lines'
    // elements several times over.
    path.reserve(static_cast<int>(std::min<std::size_t>(polyline.size(), std::numeric_limits<int>::max())));
    bool started = false;
    for (const QPointF& p : polyline) {
        if (!finite_point(p))
            continue;
        if (!started) {
            path.moveTo(p);
            started = true;
        } else {
            path.lineTo(p);
        }
    }
    return path;
}

QPainterPath contour_entry_path(const ContourPathEntry& e)
{
    return _build_polyline_path_simple(e.smoothed);
}

double contour_header_float(const QString& text)
{
    const std::optional<double> v = parse_real(text);
    return v ? *v : 0.0;
}

// Both li and pi must be in range. The key records positions in the lists, so it names another
// line once levels or polylines before it are added or removed.
ContourPathEntry contour_path_entry(const ElevationContour& level, std::size_t li, std::size_t pi, int iterations)
{
    const Polyline2D& poly = level.polylines[pi];
    ContourPathEntry e;
    e.thick = level.thick;
    e.key = {static_cast<int>(li), static_cast<int>(pi)};
    e.smoothed = _smooth_contour_polyline(poly, iterations);
    if (e.smoothed.empty())
        e.smoothed = finite_points(poly);
    // With no finite point at all, the bounds stay a null rectangle.
    if (!e.smoothed.empty()) {
        double x0 = e.smoothed.front().x(), x1 = x0, y0 = e.smoothed.front().y(), y1 = y0;
        for (const QPointF& p : e.smoothed) {
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
        e.bounds = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    }
    return e;
}

std::vector<ContourPathEntry> build_contour_path_entries(const std::vector<ElevationContour>& contours,
                                                         int iterations)
{
    // Flattening levels and polylines into one list gives every line a fixed output index, which
    // the workers need to write without locking.
    std::vector<std::pair<std::size_t, std::size_t>> items;  // (level, polyline)
    std::size_t vertices = 0;
    for (std::size_t li = 0; li < contours.size(); ++li)
        for (std::size_t pi = 0; pi < contours[li].polylines.size(); ++pi)
            if (contours[li].polylines[pi].size() >= 2) {
                items.emplace_back(li, pi);
                vertices += contours[li].polylines[pi].size();
            }
    // Sized before the work starts: the workers assign to existing elements, and growing the
    // vector meanwhile would move them.
    std::vector<ContourPathEntry> out(items.size());
    // Lines are smoothed independently: large sets go to workers that take small runs
    // of lines in turn, each written to its own place in list order.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        constexpr std::size_t kRun = 16;
        // Each fetch_add claims a run nobody else gets. With 40 lines the runs start at 0, 16 and
        // 32, the last one holding 8; the next claim gives 48 and ends the loop.
        for (std::size_t b; (b = next.fetch_add(kRun)) < items.size();)
            for (std::size_t i = b; i < std::min(items.size(), b + kRun); ++i)
                out[i] = contour_path_entry(contours[items[i].first], items[i].first, items[i].second, iterations);
    };
    run_on_workers(vertices < 50000 ? 1 : canvas_worker_count(), [&](int) { work(); });
    return out;
}

QPen _elevation_contour_segment_pen(bool thick)
{
    if (thick)
        return QPen(QColor(120, 72, 0), 2);
    return QPen(QColor(160, 100, 40), 1);
}

QString _format_index_contour_label(double value)
{
    QString s = fixed(value, 2);
    if (!std::isfinite(value))
        return s;
    // Zeros are stripped only after a decimal point, as otherwise "100" would shrink to "1".
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A height just below zero rounds to "-0.00": the label reads "0".
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QString _format_index_contour_label(const QString& value)
{
    const std::optional<double> v = parse_real(value);
    if (!v)
        return value;
    return _format_index_contour_label(*v);
}

double _polyline_length_m(const std::vector<QPointF>& points)
{
    if (points.size() < 2)
        return 0.0;
    double total = 0.0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        total += plane_distance(points[i], points[i + 1]);
    // An overflowing or non-finite sum becomes 0, which the label builder skips as a line without
    // length.
    return std::isfinite(total) ? total : 0.0;
}

// Walks the segments, adding up lengths until the target falls inside one. On (0, 0), (10, 0),
// (10, 10) a distance of 15 passes the first segment and lands halfway along the second: point
// (10, 5), tangent (0, 1).
std::optional<PointAndTangent> _point_and_tangent_at_distance(const std::vector<QPointF>& points,
                                                               double distance_m)
{
    if (points.size() < 2 || std::isnan(distance_m))
        return std::nullopt;
    // Negative distances give the start of the line; distances past the end fall through the loop
    // to the last point.
    const double target = std::max(0.0, distance_m);
    double acc = 0.0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[i + 1];
        const double seg = plane_distance(a, b);
        // Repeated points are stepped over, since the division by seg below needs a real length.
        if (!(seg > 1e-9))
            continue;
        if (acc + seg >= target) {
            const double t = (target - acc) / seg;
            const double tx = (b.x() - a.x()) / seg;
            const double ty = (b.y() - a.y()) / seg;
            return PointAndTangent{a.x() + t * (b.x() - a.x()), a.y() + t * (b.y() - a.y()), tx, ty};
        }
        acc += seg;
    }
    const QPointF& a = points[points.size() - 2];
    const QPointF& b = points.back();
    const double seg = plane_distance(a, b);
    // The last segment has no direction here, so the tangent defaults to east.
    if (!(seg > 1e-9))
        return PointAndTangent{b.x(), b.y(), 1.0, 0.0};
    if (!std::isfinite(b.x()) || !std::isfinite(b.y()))
        return std::nullopt;
    return PointAndTangent{b.x(), b.y(), (b.x() - a.x()) / seg, (b.y() - a.y()) / seg};
}

// Short lines get one label in the middle, longer ones a label every 100k metres, 25k in from the
// ends. With k = 1, a length of 100 gives 50, and 300 gives 25, 125 and 225.
std::vector<double> _index_contour_label_distances(double length_m, double k)
{
    std::vector<double> out;
    if (!std::isfinite(length_m) || !std::isfinite(k) || !(length_m > 1e-6))
        return out;
    const double L = length_m;
    if (L < 150.0 * k) {
        out.push_back(L / 2.0);
        return out;
    }
    const double first = 25.0 * k;
    const double step = 100.0 * k;
    // The small tolerance keeps a label that falls exactly on the limit: at length 150 and k = 1
    // the second one sits at 125, which is also the limit.
    const double last = L - 25.0 * k + 1e-9;
    // A non-positive step would never advance; such a k gives the single middle label.
    if (step > 0.0) {
        for (int i = 0;; ++i) {
            // Multiplying instead of adding up the step keeps rounding errors from growing along a
            // long line.
            const double d = first + i * step;
            if (d > last)
                break;
            out.push_back(d);
        }
    }
    if (out.empty())
        out.push_back(L / 2.0);
    return out;
}

std::vector<IndexContourLabel> build_index_contour_labels_of_smoothed(const std::vector<IndexPolyline>& thick_polys,
                                                                      double survey_scale, const HeightAt& height_at)
{
    std::vector<IndexContourLabel> labels;
    const double denom = std::isfinite(survey_scale) ? survey_scale : 1000.0;
    // Spacing follows the scale: 1:500 gives k = 0.5 and a label every 50 m, the same distance on
    // paper as 100 m at 1:1000. The heights are probed s metres to each side, never closer than
    // 0.5 m.
    const double k = std::max(1.0, denom) / 1000.0;
    const double s = std::max(0.5, 2.0 * k);
    const double pi = std::acos(-1.0);
    for (const IndexPolyline& poly : thick_polys) {
        const QString text = _format_index_contour_label(poly.elevation);
        if (text.isEmpty())
            continue;
        const std::vector<QPointF>& smooth = poly.points;
        const double L = _polyline_length_m(smooth);
        if (!(L > 1e-6))
            continue;
        for (double d : _index_contour_label_distances(L, k)) {
            const std::optional<PointAndTangent> pt = _point_and_tangent_at_distance(smooth, d);
            if (!pt)
                continue;
            double angle = (pt->tx == 0.0 && pt->ty == 0.0) ? 0.0 : std::atan2(pt->ty, pt->tx) * 180.0 / pi;
            // The tangent turned 90 degrees counter-clockwise, pointing to the left of the line's
            // direction.
            const double nx = -pt->ty;
            const double ny = pt->tx;
            std::optional<double> zp, zm;
            if (height_at) {
                zp = height_at(pt->y + s * ny, pt->x + s * nx);
                zm = height_at(pt->y - s * ny, pt->x - s * nx);
            }
            // Two zero heights tell nothing about the slope, so the label keeps the line's own
            // direction, as it does when either height is missing.
            if (zp && zm && !(*zp == 0.0 && *zm == 0.0)) {
                const double ux = *zp > *zm ? nx : -nx;
                const double uy = *zp > *zm ? ny : -ny;
                const double rad = angle * pi / 180.0;
                const double upx = -std::sin(rad);
                const double upy = std::cos(rad);
                // The text's top points away from the uphill side, so it is turned round. A line
                // running east with higher ground to the south goes from 0 to 180. Angles are not
                // wrapped and can reach 360.
                if (upx * ux + upy * uy < 0.0)
                    angle += 180.0;
            }
            labels.push_back({pt->x, pt->y, text, angle});
        }
    }
    return labels;
}

std::vector<IndexContourLabel> build_index_contour_labels(const std::vector<ElevationContour>& contours,
                                                          double survey_scale, int iterations,
                                                          const HeightAt& height_at)
{
    std::vector<IndexPolyline> thick;
    for (const ElevationContour& level : contours) {
        if (!level.thick)
            continue;
        for (const Polyline2D& poly : level.polylines) {
            const std::vector<QPointF> pts = finite_points(poly);
            if (pts.size() < 2)
                continue;
            std::vector<QPointF> smooth = _smooth_contour_polyline(pts, iterations);
            if (smooth.size() < 2)
                smooth = pts;
            thick.push_back({level.elevation, std::move(smooth)});
        }
    }
    return build_index_contour_labels_of_smoothed(thick, survey_scale, height_at);
}
