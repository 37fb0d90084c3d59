#include "canvas/line_raster.h"

#include "canvas/pixel_blend.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Whole values below and above, for the coordinates of one frame (beyond 1e9 px they only
// bound loops that the view box has already cut).
double floor_of(double v) { return floor_to_int(std::clamp(v, -1e9, 1e9)); }
double ceil_of(double v) { return -floor_to_int(std::clamp(-v, -1e9, 1e9)); }

struct Raster {
    uchar* bits;
    qsizetype bpl;
    int w, h, origin_y;
    CoverageColour colour;

    Raster(QImage& img, int origin, const QColor& c)
        : bits(img.bits()), bpl(img.bytesPerLine()), w(img.width()), h(img.height()), origin_y(origin),
          colour(c.rgba())
    {
    }

    void plot(int x, int y, quint32 c)
    {
        y -= origin_y;
        if (c == 0 || x < 0 || x >= w || y < 0 || y >= h)
            return;
        QRgb& d = reinterpret_cast<QRgb*>(bits + y * bpl)[x];
        d = colour.over(d, c);
    }

    // Pixel centres sit at half-integers. Steps run along the major axis from centre to
    // centre; the line's position across it shares the coverage of two pixels.
    void line(double x0, double y0, double x1, double y1)
    {
        const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
        if (steep) {
            std::swap(x0, y0);
            std::swap(x1, y1);
        }
        if (x0 > x1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const double dx = x1 - x0;
        const double g = dx > 0.0 ? (y1 - y0) / dx : 0.0;
        // Major range: the centres inside the segment, cut to the visible rows or columns.
        double lo = ceil_of(x0 - 0.5), hi = floor_of(x1 - 0.5);
        const double major_lo = steep ? origin_y : 0.0, major_hi = steep ? origin_y + h - 1.0 : w - 1.0;
        if (hi < lo) {
            // Shorter than a pixel along its major axis: its midpoint, weighted by length.
            const double mx = (x0 + x1) / 2.0, my = (y0 + y1) / 2.0;
            put(steep, floor_to_int(mx), my - 0.5, std::min(1.0, std::max(dx, 0.0)));
            return;
        }
        lo = std::max(lo, major_lo);
        hi = std::min(hi, major_hi);
        // Keep to the centres whose minor position reaches the visible minor range. A line
        // whose ends lie a pixel inside that range reaches it at every centre (its crossings
        // of the range's sides lie a pixel beyond its ends, |g| <= 1): nothing to cut.
        const double minor_lo = (steep ? 0.0 : origin_y) - 1.0;
        const double minor_hi = (steep ? w : origin_y + h) + 1.0;
        const bool inside = std::min(y0, y1) >= minor_lo + 1.0 && std::max(y0, y1) <= minor_hi - 1.0;
        if (g != 0.0 && !inside) {
            double a = x0 + (minor_lo + 0.5 - y0) / g - 0.5, b = x0 + (minor_hi + 0.5 - y0) / g - 0.5;
            if (a > b)
                std::swap(a, b);
            lo = std::max(lo, floor_of(a));
            hi = std::min(hi, ceil_of(b));
        }
        if (steep)
            whole_steps<true>(lo, hi, x0, y0, g);
        else
            whole_steps<false>(lo, hi, x0, y0, g);
    }

    // put() of weight 1 for the centres lo .. hi, which lie in the visible major range:
    // the same coverages (far = f * 1 * 255 rounded, near = 255 - far, both within 0..255
    // as f < 1), only the minor position checked per pixel.
    template <bool Steep>
    void whole_steps(double lo, double hi, double x0, double y0, double g)
    {
        const unsigned minor_room = static_cast<unsigned>(Steep ? w : h);
        const int minor_origin = Steep ? 0 : origin_y;
        for (double m = lo; m <= hi; m += 1.0) {
            const double minor = y0 + (m + 0.5 - x0) * g - 0.5;
            if (!(std::abs(minor) < 1e9))
                continue;
            const int mn = floor_to_int(minor);
            const quint32 far = static_cast<quint32>(static_cast<int>((minor - mn) * 255.0 + 0.5));
            const int mj = static_cast<int>(m) - (Steep ? origin_y : 0);
            const int at = mn - minor_origin;
            if (static_cast<unsigned>(at) < minor_room)
                blend_at<Steep>(at, mj, 255 - far);
            if (static_cast<unsigned>(at + 1) < minor_room)
                blend_at<Steep>(at + 1, mj, far);
        }
    }

    // Image pixel of (minor, major), both inside the image.
    template <bool Steep>
    void blend_at(int minor, int major, quint32 c)
    {
        if (c == 0)
            return;
        QRgb& d = Steep ? reinterpret_cast<QRgb*>(bits + major * bpl)[minor] : reinterpret_cast<QRgb*>(bits + minor * bpl)[major];
        d = colour.over(d, c);
    }

    void put(bool steep, double major, double minor, double weight)
    {
        if (!(std::abs(minor) < 1e9))
            return;
        const int mn = floor_to_int(minor);
        const double f = minor - mn;
        const int mj = static_cast<int>(major);
        const int far = static_cast<int>(f * weight * 255.0 + 0.5);
        const int near = static_cast<int>(weight * 255.0 + 0.5) - far;
        const quint32 cn = static_cast<quint32>(std::clamp(near, 0, 255));
        const quint32 cf = static_cast<quint32>(std::clamp(far, 0, 255));
        if (steep) {
            plot(mn, mj, cn);
            plot(mn + 1, mj, cf);
        } else {
            plot(mj, mn, cn);
            plot(mj, mn + 1, cf);
        }
    }
};

} // namespace

std::optional<LineRasterTarget> line_raster_target(QPainter& painter)
{
    QPaintDevice* dev = painter.device();
    if (!dev || dev->devType() != QInternal::Image || painter.hasClipping() ||
        !painter.testRenderHint(QPainter::Antialiasing))
        return std::nullopt;
    QImage* img = static_cast<QImage*>(dev);
    const QTransform t = painter.transform();
    if (img->format() != QImage::Format_ARGB32_Premultiplied || img->devicePixelRatio() != 1.0 ||
        t.type() > QTransform::TxTranslate || t.dx() != 0.0 || t.dy() != std::floor(t.dy()))
        return std::nullopt;
    return LineRasterTarget{img, static_cast<int>(-t.dy())};
}

void raster_lines(const LineRasterTarget& target, const std::vector<QLineF>& lines, const QColor& colour)
{
    QImage& img = *target.image;
    Raster r(img, target.origin_y, colour);
    // Long edges of a deep zoom reach far outside: only their visible steps are walked.
    const double limit = 1e15;
    for (const QLineF& l : lines) {
        if (!(std::abs(l.x1()) < limit && std::abs(l.y1()) < limit && std::abs(l.x2()) < limit &&
              std::abs(l.y2()) < limit))
            continue;
        r.line(l.x1(), l.y1(), l.x2(), l.y2());
    }
}
