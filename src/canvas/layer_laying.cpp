/*
 * Puts a finished layer or a plain colour onto the frame by writing the target's rows on the
 * canvas workers. Both entry points first ask direct_target whether the painter's pixels can be
 * reached; it answers with the bits, the shift and the device rectangles to touch. over_rows then
 * cuts those rectangles into bands of rows and hands each row to a blend or a fill. Without a
 * target, QPainter does the same drawing on the calling thread and the result is false.
 */
#include "canvas/layer_laying.h"

#include "canvas/pixel_blend.h"
#include "canvas/workers.h"

#include <QPaintEngine>
#include <QRegion>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// The raster image a painter writes to, where its pixels can be written directly: the
// engine's own device (a widget's backing store), pixels of ratio 1, drawn source-over
// at full opacity, no clip of the painter's own and at most a whole-pixel shift.
struct DirectTarget {
    uchar* bits = nullptr;
    qsizetype bpl = 0;
    int dx = 0, dy = 0;
    std::vector<QRect> rects;  // device pixels the painter may reach, disjoint
};

std::optional<DirectTarget> direct_target(QPainter& painter, int width, int height)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!painter.isActive() || !engine || engine->type() != QPaintEngine::Raster)
        return std::nullopt;
    QPaintDevice* dev = engine->paintDevice();
    if (!dev || dev->devType() != QInternal::Image)
        return std::nullopt;
    QImage* img = static_cast<QImage*>(dev);
    if ((img->format() != QImage::Format_ARGB32_Premultiplied && img->format() != QImage::Format_RGB32) ||
        img->devicePixelRatioF() != 1.0 || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.hasClipping())
        return std::nullopt;
    // The device transform also takes in a widget's offset inside its backing store, which the
    // painter's own transform leaves out.
    const QTransform t = painter.deviceTransform();
    // A fractional shift would need resampling, and the bound of 1e6 keeps the casts to int below
    // in range.
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()) ||
        std::abs(t.dx()) > 1e6 || std::abs(t.dy()) > 1e6)
        return std::nullopt;
    DirectTarget d;
    d.dx = static_cast<int>(t.dx());
    d.dy = static_cast<int>(t.dy());
    // The engine already writes into these bits; constBits() never detaches them.
    d.bits = const_cast<uchar*>(img->constBits());
    d.bpl = img->bytesPerLine();
    // Cut to the image as well as to the layer's size, so that row and column offsets stay inside
    // both buffers.
    const QRect area = QRect(d.dx, d.dy, width, height).intersected(img->rect());
    const QRegion system = engine->systemClip();
    // An empty system clip means that no clip is set, not that nothing may be drawn.
    if (system.isEmpty()) {
        if (!area.isEmpty())
            d.rects.push_back(area);
    } else {
        for (const QRect& r : system) {
            const QRect cut = r.intersected(area);
            if (!cut.isEmpty())
                d.rects.push_back(cut);
        }
    }
    // May hold no rectangles when all is clipped away; the callers then draw nothing and still
    // return true.
    return d;
}

// Runs f(top, bottom) over the target's rows in bands, one per worker.
template <typename F>
void over_rows(const DirectTarget& d, int threads, const F& f)
{
    int top = INT_MAX, bottom = INT_MIN;
    long pixels = 0;
    for (const QRect& r : d.rects) {
        top = std::min(top, r.top());
        bottom = std::max(bottom, r.bottom() + 1);
        pixels += static_cast<long>(r.width()) * r.height();
    }
    if (d.rects.empty())
        return;
    // Small areas are not worth waking the workers for.
    const int wanted = threads > 0 ? threads : canvas_worker_count();
    // At least about eight rows go to a band: 2000 x 40 pixels with 8 workers wanted gives min(8,
    // 40 / 8) = 5 bands.
    const int n = pixels < 65536 ? 1 : std::max(1, std::min(wanted, (bottom - top) / 8));
    run_on_workers(n, [&](int b) {
        // Each band ends where the next begins, so no row is blended twice: 100 rows in 3 bands
        // split at 0, 33, 66 and 100.
        const int y0 = top + static_cast<int>(static_cast<long>(bottom - top) * b / n);
        const int y1 = top + static_cast<int>(static_cast<long>(bottom - top) * (b + 1) / n);
        for (const QRect& r : d.rects) {
            const int from = std::max(y0, r.top()), to = std::min(y1, r.bottom() + 1);
            for (int y = from; y < to; ++y)
                f(r, y);
        }
    });
}

} // namespace

bool lay_layer_image(QPainter& painter, const QImage& layer, int threads)
{
    if (layer.isNull())
        return true;
    std::optional<DirectTarget> d;
    if (layer.format() == QImage::Format_ARGB32_Premultiplied && layer.devicePixelRatioF() == 1.0)
        d = direct_target(painter, layer.width(), layer.height());
    if (!d) {
        painter.drawImage(QPointF(0, 0), layer);
        return false;
    }
    const uchar* src = layer.constBits();
    const qsizetype src_bpl = layer.bytesPerLine();
    over_rows(*d, threads, [&](const QRect& r, int y) {
        // r and y are device pixels; the layer's own are found by taking off the shift, so with dx
        // = 10 device column 25 reads layer column 15.
        QRgb* to = reinterpret_cast<QRgb*>(d->bits + static_cast<qsizetype>(y) * d->bpl) + r.left();
        const QRgb* from = reinterpret_cast<const QRgb*>(src + static_cast<qsizetype>(y - d->dy) * src_bpl) +
                           (r.left() - d->dx);
        blend_premultiplied_row(to, from, r.width());
    });
    return true;
}

bool fill_frame(QPainter& painter, int width, int height, const QColor& colour, int threads)
{
    std::optional<DirectTarget> d;
    // Overwriting equals source-over only for an opaque colour, whose premultiplied value is also
    // its plain one.
    if (colour.alpha() == 255)
        d = direct_target(painter, width, height);
    if (!d) {
        painter.fillRect(QRectF(0, 0, width, height), colour);
        return false;
    }
    const QRgb pixel = colour.rgba();
    over_rows(*d, threads, [&](const QRect& r, int y) {
        QRgb* row = reinterpret_cast<QRgb*>(d->bits + static_cast<qsizetype>(y) * d->bpl) + r.left();
        std::fill_n(row, r.width(), pixel);
    });
    return true;
}
