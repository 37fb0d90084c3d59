#include "selection/selection_marks.h"

#include "canvas/workers.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

constexpr int kPhases = 64;

// Premultiplied colour times an alpha of 0..255, rounded as the raster engine does.
inline std::uint32_t byte_mul(std::uint32_t x, std::uint32_t a)
{
    std::uint32_t t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

} // namespace

namespace {

using SpriteCache = std::unordered_map<std::uint64_t, SelectionMarkStamper::Sprite>;

SpriteCache& sprite_cache(QColor colour, bool antialias)
{
    static std::map<std::pair<QRgb, bool>, SpriteCache> caches;
    SpriteCache& c = caches[{colour.rgba(), antialias}];
    if (c.size() > 65536)  // radii come and go with the point sizes
        c.clear();
    return c;
}

} // namespace

std::size_t& selection_stamps_from()
{
    static std::size_t from = 200;
    return from;
}

SelectionMarkStamper::SelectionMarkStamper(QImage& target, QColor colour, bool antialias)
    : target_(target), colour_(colour), antialias_(antialias), sprites_(sprite_cache(colour, antialias))
{
}

SelectionMarkStamper::~SelectionMarkStamper()
{
    flush();
}

const SelectionMarkStamper::Sprite& SelectionMarkStamper::sprite(bool is_grip, double radius, int phase_x,
                                                                 int phase_y)
{
    std::uint64_t bits = 0;
    static_assert(sizeof(bits) == sizeof(radius));
    std::memcpy(&bits, &radius, sizeof bits);
    // The radius's high bits keep sign, exponent and 31 bits of mantissa: radii of marks
    // differ far more than that.
    const std::uint64_t key = ((bits >> 32) << 32) | (std::uint64_t(is_grip) << 16) |
                              (std::uint64_t(phase_x) << 8) | std::uint64_t(phase_y);
    auto it = sprites_.find(key);
    if (it != sprites_.end())
        return it->second;
    Sprite s;
    s.half = is_grip ? 5 : int(std::ceil(radius + 1.0)) + 2;
    const int size = 2 * s.half + 2;
    // One painter on a scratch image draws every new sprite of the frame: a painter
    // begun per sprite would cost more than the thousands of phases it draws.
    if (!scratch_painter_ || scratch_.width() < size) {
        scratch_painter_.reset();
        scratch_ = QImage(std::max(size, 64), std::max(size, 64), QImage::Format_ARGB32_Premultiplied);
        scratch_painter_ = std::make_unique<QPainter>(&scratch_);
        scratch_painter_->setRenderHint(QPainter::Antialiasing, antialias_);
    }
    QPainter& p = *scratch_painter_;
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(0, 0, size, size), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QPointF at(s.half + double(phase_x) / kPhases, s.half + double(phase_y) / kPhases);
    if (is_grip) {
        p.setPen(QPen(colour_, 1.0));
        p.setBrush(colour_);
        p.drawRect(QRectF(at.x() - 3.5, at.y() - 3.5, 7.0, 7.0));
    } else {
        QPen pen(colour_, 2.0);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(at, radius, radius);
    }
    s.image = scratch_.copy(0, 0, size, size);
    s.spans.resize(std::size_t(size));
    for (int y = 0; y < size; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(s.image.constScanLine(y));
        int first = 0, end = size;
        while (first < end && row[first] == 0)
            ++first;
        while (end > first && row[end - 1] == 0)
            --end;
        s.spans[std::size_t(y)] = {first, end};
    }
    return sprites_.emplace(key, std::move(s)).first->second;
}

void SelectionMarkStamper::stamp(const Stamp& st, uchar* bits, int row_begin, int row_end) const
{
    const Sprite& s = *st.sprite;
    const int h = s.image.height();
    const int y0 = std::max(row_begin - st.y, 0), y1 = std::min(h, row_end - st.y);
    const int width = target_.width();
    const qsizetype stride = target_.bytesPerLine();
    for (int sy = y0; sy < y1; ++sy) {
        const auto [first, end] = s.spans[std::size_t(sy)];
        const int x0 = std::max(first, -st.x), x1 = std::min(end, width - st.x);
        if (x0 >= x1)
            continue;
        const auto* src = reinterpret_cast<const std::uint32_t*>(s.image.constScanLine(sy));
        auto* dst = reinterpret_cast<std::uint32_t*>(bits + (st.y + sy) * stride) + st.x;
        for (int sx = x0; sx < x1; ++sx) {
            const std::uint32_t c = src[sx];
            const std::uint32_t a = c >> 24;
            if (a == 255)
                dst[sx] = c;
            else if (a != 0)
                dst[sx] = c + byte_mul(dst[sx], 255 - a);
        }
    }
}

void SelectionMarkStamper::flush()
{
    if (pending_.empty())
        return;
    const int rows = target_.height();
    // Every band walks all stamps in order and writes only its own rows, so each pixel
    // sees the stamps in the order they were made.
    const int bands = pending_.size() < 2000 ? 1 : std::min(canvas_worker_count(), std::max(1, rows / 32));
    uchar* bits = target_.bits();  // detached once, before the bands share the pixels
    run_on_workers(bands, [&](int b) {
        const int begin = rows * b / bands, end = rows * (b + 1) / bands;
        for (const Stamp& st : pending_)
            if (st.y < end && st.y + st.sprite->image.height() > begin)
                stamp(st, bits, begin, end);
    });
    pending_.clear();
}

void SelectionMarkStamper::place(bool is_grip, double radius, const QPointF& spot)
{
    if (!std::isfinite(spot.x()) || !std::isfinite(spot.y()) || std::abs(spot.x()) > 1e7 ||
        std::abs(spot.y()) > 1e7)
        return;
    double wx = std::floor(spot.x()), wy = std::floor(spot.y());
    int px = int(std::nearbyint((spot.x() - wx) * kPhases)), py = int(std::nearbyint((spot.y() - wy) * kPhases));
    if (px == kPhases) {
        px = 0;
        wx += 1.0;
    }
    if (py == kPhases) {
        py = 0;
        wy += 1.0;
    }
    if (wx < -64.0 || wy < -64.0 || wx > target_.width() + 64.0 || wy > target_.height() + 64.0)
        return;  // off the image
    const Sprite& s = sprite(is_grip, radius, px, py);
    pending_.push_back(Stamp{&s, int(wx) - s.half, int(wy) - s.half});
}

void SelectionMarkStamper::circle(const QPointF& centre, double radius)
{
    place(false, radius, centre);
}

void SelectionMarkStamper::grip(const QPointF& spot)
{
    place(true, 0.0, spot);
}
