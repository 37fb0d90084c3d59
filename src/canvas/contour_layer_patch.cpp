// The contour image after a local contour edit: at 10^6 points a deleted point replaces
// a few contour lines, and drawing the image whole strokes every line in view again.
// Only the screen boxes that the lines which went or came reach are drawn again, with
// the lines that reach them, in the list parts of a whole redraw and composited as it
// composites them, so every pixel comes out as a whole redraw makes it.
#include "canvas/paint_pipeline.h"
#include "canvas/workers.h"

#include <QPainter>
#include <QRegion>

#include <cmath>

namespace {

// How far a stroke reaches past its vertices: half the 2 px index pen, its round cap,
// and the antialiased rim, with a pixel to spare.
constexpr double kReach = 3.0;

std::size_t part_of(const std::vector<std::pair<std::size_t, std::size_t>>& parts, std::size_t i)
{
    for (std::size_t k = 0; k < parts.size(); ++k)
        if (i < parts[k].second)
            return k;
    return parts.size();
}

// The pixels of the boxes, grown by the reach and kept within the image.
std::optional<QRegion> screen_region(const SceneState& state, const std::vector<QRectF>& boxes, const QRect& image)
{
    QRegion region;
    const QTransform& t = state.transform();
    for (const QRectF& b : boxes) {
        const QRectF r = t.mapRect(b).adjusted(-kReach, -kReach, kReach, kReach);
        if (!std::isfinite(r.left()) || !std::isfinite(r.right()) || !std::isfinite(r.top()) ||
            !std::isfinite(r.bottom()))
            return std::nullopt;
        if (r.right() < image.left() || r.left() > image.right() + 1 || r.bottom() < image.top() ||
            r.top() > image.bottom() + 1)
            continue;
        const int x0 = static_cast<int>(std::floor(std::max<double>(r.left(), image.left())));
        const int y0 = static_cast<int>(std::floor(std::max<double>(r.top(), image.top())));
        const int x1 = static_cast<int>(std::ceil(std::min<double>(r.right(), image.right() + 1)));
        const int y1 = static_cast<int>(std::ceil(std::min<double>(r.bottom(), image.bottom() + 1)));
        if (x1 > x0 && y1 > y0)
            region += QRect(x0, y0, x1 - x0, y1 - y0);
    }
    return region;
}

long long region_area(const QRegion& region)
{
    long long a = 0;
    for (const QRect& r : region)
        a += static_cast<long long>(r.width()) * r.height();
    return a;
}

} // namespace

bool PaintPipeline::contours_plain() const
{
    try {
        return hooks.contour_looks_plain && hooks.contour_looks_plain();
    } catch (...) {
        return false;
    }
}

bool PaintPipeline::redraw_contour_boxes(const PaintFrameInputs& in, const ImageKey& key, int bands,
                                         std::function<void()>* later)
{
    LayerImage& li = layer_images_[kContours];
    const Damage& d = damage_[kContours];
    if (!redraw_changed_contours || !li.valid || d.full || d.since != li.key.content || key.dpr != 1.0 ||
        li.image.devicePixelRatio() != 1.0 || li.bands != bands)
        return false;
    // A selected or restyled contour follows its key, which a patch may give to another
    // line, and may be drawn wider than the reach. While every contour is plain, before
    // and now, the image reads nothing of the scene-object styles.
    if (!li.plain || !contours_plain())
        return false;
    ImageKey same = li.key;
    same.content = key.content;
    same.revision = key.revision;
    if (!(same == key))
        return false;
    // Another style revision alone (a restyled point label, a drawn element) leaves it as it is.
    if (!d.moved)
        return key.content == li.key.content;
    const std::vector<ContourPathEntry>& paths = _contour_cache_paths;
    if (d.prior.size() != paths.size())
        return false;
    std::vector<QRectF> boxes = d.boxes;
    // A kept line that falls in another list part now is composited in another order.
    const auto before = contour_parts(d.prior_count, bands), now = contour_parts(paths.size(), bands);
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (d.prior[i] >= 0 && part_of(before, static_cast<std::size_t>(d.prior[i])) != part_of(now, i))
            boxes.push_back(paths[i].bounds);
    const QRect image(QPoint(0, 0), li.image.size());
    const std::optional<QRegion> region = screen_region(in.state, boxes, image);
    if (!region)
        return false;
    ++contour_box_redraws;
    if (region->isEmpty())
        return true;
    // Past half the image a whole redraw costs about the same.
    if (region_area(*region) * 2 > static_cast<long long>(image.width()) * image.height())
        return false;
    bool invertible = false;
    const QTransform back = in.state.transform().inverted(&invertible);
    if (!invertible)
        return false;
    // The lines whose strokes reach the region, as plane boxes.
    std::vector<QRectF> within;
    for (const QRect& r : *region)
        within.push_back(back.mapRect(QRectF(r).adjusted(-kReach, -kReach, kReach, kReach)));

    std::vector<QImage*> targets{&li.image};
    for (std::size_t k = 1; k < now.size(); ++k) {
        if (part_images_.size() < k)
            part_images_.emplace_back();
        QImage& img = part_images_[k - 1];
        if (img.size() != li.image.size() || img.format() != li.image.format())
            img = QImage(li.image.size(), li.image.format());
        img.setDevicePixelRatio(li.image.devicePixelRatio());
        targets.push_back(&img);
    }
    // Bits are taken once here: a worker must never make an image detach.
    for (QImage* t : targets)
        t->bits();
    auto draw = [this, &in, &li, &paths, region = *region, within = std::move(within), now = std::move(now),
                 targets = std::move(targets)] {
        try {
            run_on_workers(static_cast<int>(now.size()), [&](int k) {
                QPainter p(targets[static_cast<std::size_t>(k)]);
                p.setClipRegion(region);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.fillRect(region.boundingRect(), Qt::transparent);
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                p.setRenderHint(QPainter::Antialiasing, true);
                draw_contours_direct(p, in.state, paths, now[static_cast<std::size_t>(k)].first,
                                     now[static_cast<std::size_t>(k)].second, &within);
            });
            QPainter p(&li.image);
            p.setClipRegion(region);
            for (std::size_t k = 1; k < targets.size(); ++k)
                p.drawImage(QPointF(0, 0), *targets[k]);
        } catch (...) {
            li.valid = false;  // some parts drawn again, some not
            throw;
        }
    };
    if (later)
        *later = std::move(draw);
    else
        draw();
    return true;
}
