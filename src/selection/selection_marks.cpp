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
    s.rows = s.image.height();
    s.spans.resize(std::size_t(size));
    s.opaque.resize(std::size_t(size));
    for (int y = 0; y < size; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(s.image.constScanLine(y));
        int first = 0, end = size;
        while (first < end && row[first] == 0)
            ++first;
        while (end > first && row[end - 1] == 0)
            --end;
        s.spans[std::size_t(y)] = {first, end};
        std::pair<int, int> best{0, 0};
        for (int x = first; x < end;) {
            if ((row[x] >> 24) != 255) {
                ++x;
                continue;
            }
            int e = x;
            while (e < end && (row[e] >> 24) == 255)
                ++e;
            if (e - x > best.second - best.first)
                best = {x, e};
            x = e;
        }
        s.opaque[std::size_t(y)] = best;
    }
    return sprites_.emplace(key, std::move(s)).first->second;
}

void SelectionMarkStamper::stamp(const Stamp& st, uchar* bits, int row_begin, int row_end) const
{
    const Sprite& s = *st.sprite;
    const int y0 = std::max(row_begin - st.y, 0), y1 = std::min(s.rows, row_end - st.y);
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

// One band of rows: a stamp whose pixels in the band all lie under opaque pixels of later
// stamps changes nothing there (a later opaque pixel replaces whatever was below), so the
// band is walked back to front to find them, then the others are laid front to back.
void SelectionMarkStamper::lay_band(uchar* bits, int row_begin, int row_end) const
{
    const int width = target_.width();
    std::vector<std::uint32_t> in_band;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const Stamp& st = pending_[i];
        if (st.y < row_end && st.y + st.sprite->rows > row_begin)
            in_band.push_back(std::uint32_t(i));
    }
    std::vector<std::uint8_t> covered(std::size_t(width) * std::size_t(row_end - row_begin), 0);
    std::vector<char> shown(in_band.size(), 0);
    for (std::size_t k = in_band.size(); k-- > 0;) {
        const Stamp& st = pending_[in_band[k]];
        const Sprite& s = *st.sprite;
        const int y0 = std::max(row_begin - st.y, 0), y1 = std::min(s.rows, row_end - st.y);
        const auto row_of = [&](int sy) { return covered.data() + std::size_t(st.y + sy - row_begin) * width; };
        bool hidden = true;
        for (int sy = y0; sy < y1 && hidden; ++sy) {
            const auto [first, end] = s.spans[std::size_t(sy)];
            const int x0 = std::max(first, -st.x), x1 = std::min(end, width - st.x);
            if (x0 < x1 && std::memchr(row_of(sy) + st.x + x0, 0, std::size_t(x1 - x0)))
                hidden = false;
        }
        if (hidden)
            continue;
        shown[k] = 1;
        for (int sy = y0; sy < y1; ++sy) {
            const auto [first, end] = s.opaque[std::size_t(sy)];
            const int x0 = std::max(first, -st.x), x1 = std::min(end, width - st.x);
            if (x0 < x1)
                std::memset(row_of(sy) + st.x + x0, 1, std::size_t(x1 - x0));
        }
    }
    for (std::size_t k = 0; k < in_band.size(); ++k)
        if (shown[k])
            stamp(pending_[in_band[k]], bits, row_begin, row_end);
}

void SelectionMarkStamper::flush()
{
    if (pending_.empty())
        return;
    const int rows = target_.height();
    // Bands of rows on the workers: each pixel sees the stamps in the order they were made.
    const int bands = pending_.size() < 2000 ? 1 : std::min(canvas_worker_count(), std::max(1, rows / 32));
    uchar* bits = target_.bits();  // detached once, before the bands share the pixels
    run_on_workers(bands, [&](int b) { lay_band(bits, rows * b / bands, rows * (b + 1) / bands); });
    pending_.clear();
}

// The whole pixel and the phase of a spot, false for a spot off the target.
bool SelectionMarkStamper::locate(const QPointF& spot, int& x, int& y, int& px, int& py) const
{
    if (!std::isfinite(spot.x()) || !std::isfinite(spot.y()) || std::abs(spot.x()) > 1e7 ||
        std::abs(spot.y()) > 1e7)
        return false;
    double wx = std::floor(spot.x()), wy = std::floor(spot.y());
    px = int(std::nearbyint((spot.x() - wx) * kPhases));
    py = int(std::nearbyint((spot.y() - wy) * kPhases));
    if (px == kPhases) {
        px = 0;
        wx += 1.0;
    }
    if (py == kPhases) {
        py = 0;
        wy += 1.0;
    }
    if (wx < -64.0 || wy < -64.0 || wx > target_.width() + 64.0 || wy > target_.height() + 64.0)
        return false;
    x = int(wx);
    y = int(wy);
    return true;
}

void SelectionMarkStamper::place(bool is_grip, double radius, const QPointF& spot)
{
    int x = 0, y = 0, px = 0, py = 0;
    if (!locate(spot, x, y, px, py))
        return;
    if (!is_grip && radius != circle_radius_) {
        circle_radius_ = radius;
        circle_phases_.assign(std::size_t(kPhases * kPhases), nullptr);
    }
    std::vector<const Sprite*>& phases = is_grip ? grip_phases_ : circle_phases_;
    if (phases.empty())
        phases.assign(std::size_t(kPhases * kPhases), nullptr);
    const Sprite*& known = phases[std::size_t(px * kPhases + py)];
    if (!known)
        known = &sprite(is_grip, radius, px, py);
    pending_.push_back(Stamp{known, x - known->half, y - known->half});
}

void SelectionMarkStamper::prepare_grips()
{
    if (grip_phases_.empty())
        grip_phases_.assign(std::size_t(kPhases * kPhases), nullptr);
    for (int px = 0; px < kPhases; ++px)
        for (int py = 0; py < kPhases; ++py) {
            const Sprite*& known = grip_phases_[std::size_t(px * kPhases + py)];
            if (!known)
                known = &sprite(true, 0.0, px, py);
        }
}

bool SelectionMarkStamper::grip_stamp(const QPointF& spot, Stamp& out) const
{
    int x = 0, y = 0, px = 0, py = 0;
    if (!locate(spot, x, y, px, py))
        return false;
    const Sprite* s = grip_phases_[std::size_t(px * kPhases + py)];
    out = Stamp{s, x - s->half, y - s->half};
    return true;
}

void SelectionMarkStamper::add(const std::vector<Stamp>& stamps)
{
    pending_.insert(pending_.end(), stamps.begin(), stamps.end());
}

void SelectionMarkStamper::circle(const QPointF& centre, double radius)
{
    place(false, radius, centre);
}

void SelectionMarkStamper::grip(const QPointF& spot)
{
    place(true, 0.0, spot);
}
