#include "selection/selection_marks.h"

#include "canvas/workers.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>

namespace {

constexpr int kPhases = 64;

// Premultiplied colour times an alpha of 0..255, rounded as the raster engine does.
inline std::uint32_t byte_mul(std::uint32_t x, std::uint32_t a)
{
    // Two channels are worked on at once, each in its own 16-bit lane, which holds the largest
    // product 255 * 255. Adding the product's high byte and 0x80 before the shift divides by 255
    // with rounding: 200 * 128 = 25600, plus 100 and 128 is 25828, and shifted by 8 gives 100.
    std::uint32_t t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

// Source-over of the sprite row's columns [x0, x1).
inline void lay_row(const std::uint32_t* src, std::uint32_t* dst, int x0, int x1)
{
    for (int x = x0; x < x1; ++x) {
        const std::uint32_t c = src[x];
        const std::uint32_t a = c >> 24;
        if (a == 255)
            dst[x] = c;
        else if (a != 0)
            dst[x] = c + byte_mul(dst[x], 255 - a);
    }
}


// Rows of bits, one per pixel: [a, b) with a < b.
inline std::uint64_t mask_from(int a) { return ~std::uint64_t(0) << (a & 63); }
inline std::uint64_t mask_to(int last) { return ~std::uint64_t(0) >> (63 - (last & 63)); }

inline bool bits_all_set(const std::uint64_t* row, int a, int b)
{
    const int wa = a >> 6, wb = (b - 1) >> 6;
    if (wa == wb) {
        const std::uint64_t m = mask_from(a) & mask_to(b - 1);
        return (row[wa] & m) == m;
    }
    if ((row[wa] & mask_from(a)) != mask_from(a))
        return false;
    for (int w = wa + 1; w < wb; ++w)
        if (row[w] != ~std::uint64_t(0))
            return false;
    return (row[wb] & mask_to(b - 1)) == mask_to(b - 1);
}

// The clear bits of the row's word w that lie in [a, b).
inline std::uint64_t clear_in_word(const std::uint64_t* row, int w, int a, int b)
{
    std::uint64_t z = ~row[w];
    if (w == a >> 6)
        z &= mask_from(a);
    if (w == (b - 1) >> 6)
        z &= mask_to(b - 1);
    return z;
}

// The first clear bit of [a, b), b for none.
inline int bits_first_clear(const std::uint64_t* row, int a, int b)
{
    for (int w = a >> 6; w <= (b - 1) >> 6; ++w)
        if (const std::uint64_t z = clear_in_word(row, w, a, b))
            return w * 64 + __builtin_ctzll(z);
    return b;
}

// The last clear bit of [a, b), a - 1 for none.
inline int bits_last_clear(const std::uint64_t* row, int a, int b)
{
    for (int w = (b - 1) >> 6; w >= a >> 6; --w)
        if (const std::uint64_t z = clear_in_word(row, w, a, b))
            return w * 64 + 63 - __builtin_clzll(z);
    return a - 1;
}

inline void bits_set(std::uint64_t* row, int a, int b)
{
    const int wa = a >> 6, wb = (b - 1) >> 6;
    if (wa == wb) {
        row[wa] |= mask_from(a) & mask_to(b - 1);
        return;
    }
    row[wa] |= mask_from(a);
    for (int w = wa + 1; w < wb; ++w)
        row[w] = ~std::uint64_t(0);
    row[wb] |= mask_to(b - 1);
}

} // namespace

namespace {

using SpriteCache = std::unordered_map<std::uint64_t, SelectionMarkStamper::Sprite>;

// One cache per colour and hinting, since both are painted into the sprites. The size is checked
// when a stamper is made and not while sprites are added, because clearing ends every pointer that
// stamps hold into the map.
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

namespace {

struct SharedPending {
    std::vector<SelectionMarkStamper::Stamp> stamps;
    bool held = false;
};

SharedPending& shared_pending()
{
    static SharedPending p;
    return p;
}

// The first stamper alive gets the shared buffer with the capacity of earlier frames; one made
// while it is held falls back to its own vector. The flag is a plain bool without a lock, so
// stampers are to be made and destroyed on one thread.
std::vector<SelectionMarkStamper::Stamp>& take_pending(std::vector<SelectionMarkStamper::Stamp>& own, bool& holds)
{
    SharedPending& p = shared_pending();
    holds = !p.held;
    if (!holds)
        return own;
    p.held = true;
    p.stamps.clear();
    return p.stamps;
}

} // namespace

// The members' declaration order matters: own_pending_ and holds_shared_ come before pending_, so
// that take_pending() gets a constructed vector and the flag it sets is not reset by its default
// initializer afterwards.
SelectionMarkStamper::SelectionMarkStamper(QImage& target, QColor colour, bool antialias)
    : target_(target), colour_(colour), antialias_(antialias), sprites_(sprite_cache(colour, antialias)),
      pending_(take_pending(own_pending_, holds_shared_))
{
}

SelectionMarkStamper::~SelectionMarkStamper()
{
    // An exception leaving a destructor would end the program, so a failed flush loses its marks
    // instead.
    try {
        flush();
    } catch (...) {
    }
    if (holds_shared_) {
        // A flush that threw may have left stamps behind; clear() removes them and keeps the
        // capacity for the next holder.
        pending_.clear();
        shared_pending().held = false;
    }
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
    const QImage image = scratch_.copy(0, 0, size, size);
    s.rows = size;
    std::vector<Sprite::Row> spans(static_cast<std::size_t>(size));
    for (int y = 0; y < size; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        int first = 0, end = size;
        while (first < end && row[first] == 0)
            ++first;
        while (end > first && row[end - 1] == 0)
            --end;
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
        spans[std::size_t(y)] = {std::int8_t(first), std::int8_t(end), std::int8_t(best.first),
                                 std::int8_t(best.second)};
    }
    int ix0 = size, iy0 = size, ix1 = 0, iy1 = 0;
    for (int y = 0; y < size; ++y) {
        const int first = spans[std::size_t(y)].first, end = spans[std::size_t(y)].end;
        if (first >= end)
            continue;
        ix0 = std::min(ix0, first);
        ix1 = std::max(ix1, end);
        iy0 = std::min(iy0, y);
        iy1 = y + 1;
    }
    if (ix0 >= ix1)
        ix0 = ix1 = iy0 = iy1 = 0;
    static_assert(sizeof(Sprite::Row) == sizeof(std::uint32_t));
    s.block.resize(std::size_t(size) * std::size_t(size + 1));
    std::memcpy(s.block.data(), spans.data(), sizeof(std::uint32_t) * spans.size());
    for (int y = 0; y < size; ++y)
        std::memcpy(s.block.data() + std::size_t(size) * std::size_t(y + 1), image.constScanLine(y),
                    sizeof(std::uint32_t) * std::size_t(size));
    Sprite& made = sprites_.emplace(key, std::move(s)).first->second;
    made.at_origin = Stamp{made.block.data(), -made.half, -made.half, std::int8_t(ix0), std::int8_t(iy0),
                           std::int8_t(ix1), std::int8_t(iy1), std::int8_t(size)};
    return made;
}

namespace {

// A stamp's row spans and pixels in its sprite's block.
inline SelectionMarkStamper::Sprite::Row span_of(const SelectionMarkStamper::Stamp& st, int sy)
{
    const auto* b = reinterpret_cast<const std::int8_t*>(st.sprite + sy);
    return {b[0], b[1], b[2], b[3]};
}

inline const std::uint32_t* pixels_of(const SelectionMarkStamper::Stamp& st, int sy)
{
    return st.sprite + std::size_t(st.rows) * std::size_t(sy + 1);
}

} // namespace

// One band of rows, its stamps (in_band) in their order. A pixel under an opaque pixel of
// a later stamp ends as that pixel whatever lies below it, so the band is walked back to
// front first: each stamp keeps, per row, only the columns from its first to its last
// pixel not yet covered by later opaque pixels (none: the stamp is left out), and the
// stamps are then laid front to back over those columns alone. The covered pixels are
// bits, and a stamp whose whole ink box is covered is left out before its sprite is read:
// over a dense window nearly every stamp is.
void SelectionMarkStamper::lay_band(uchar* bits, int row_begin, int row_end,
                                    const std::vector<std::uint32_t>& in_band) const
{
    const int width = target_.width();
    const std::size_t words = std::size_t(width + 63) / 64;
    std::vector<std::uint64_t> covered(words * std::size_t(row_end - row_begin), 0);
    const auto row_bits = [&](int y) { return covered.data() + std::size_t(y - row_begin) * words; };
    struct Shown {
        std::uint32_t stamp;
        std::uint32_t spans;  // into open, one per row from y0
        int y0, y1;
    };
    // Each worker's lists are kept between bands and frames: a window's millions of shown
    // stamps would grow them into fresh pages every frame.
    thread_local std::vector<Shown> shown;  // back to front
    thread_local std::vector<std::pair<std::int16_t, std::int16_t>> open;
    shown.clear();
    open.clear();
    // Sprites lie apart from the stamps: the spans of those a few stamps on are fetched
    // while this one is tested (the ones left out cost a fetch for nothing).
    constexpr std::size_t kAhead = 8;
    for (std::size_t k = in_band.size(); k-- > 0;) {
        if (k >= kAhead)
            __builtin_prefetch(pending_[in_band[k - kAhead]].sprite);
        const Stamp& st = pending_[in_band[k]];
        const int ry0 = std::max(st.y + st.ink_y0, row_begin), ry1 = std::min(st.y + st.ink_y1, row_end);
        const int cx0 = std::max(st.x + st.ink_x0, 0), cx1 = std::min(st.x + st.ink_x1, width);
        if (ry0 >= ry1 || cx0 >= cx1)
            continue;
        bool hidden = true;
        for (int y = ry0; y < ry1 && hidden; ++y)
            hidden = bits_all_set(row_bits(y), cx0, cx1);
        if (hidden)
            continue;
        const int y0 = std::max(row_begin - st.y, 0), y1 = std::min(int(st.rows), row_end - st.y);
        const std::size_t at = open.size();
        bool any = false;
        for (int sy = y0; sy < y1; ++sy) {
            const Sprite::Row r = span_of(st, sy);
            const int x0 = std::max(st.x + r.first, 0), x1 = std::min(st.x + r.end, width);
            int from = 0, to = 0;
            if (x0 < x1) {
                const std::uint64_t* row = row_bits(st.y + sy);
                const int gap = bits_first_clear(row, x0, x1);
                if (gap < x1) {
                    from = gap - st.x;
                    to = bits_last_clear(row, x0, x1) + 1 - st.x;
                    any = true;
                }
            }
            open.emplace_back(std::int16_t(from), std::int16_t(to));
        }
        if (!any) {
            open.resize(at);
            continue;
        }
        shown.push_back({in_band[k], std::uint32_t(at), y0, y1});
        for (int sy = y0; sy < y1; ++sy) {
            const Sprite::Row r = span_of(st, sy);
            const int x0 = std::max(st.x + r.opaque_first, 0), x1 = std::min(st.x + r.opaque_end, width);
            if (x0 < x1)
                bits_set(row_bits(st.y + sy), x0, x1);
        }
    }
    const qsizetype stride = target_.bytesPerLine();
    for (std::size_t k = shown.size(); k-- > 0;) {
        if (k >= 2) {
            const Shown& later = shown[k - 2];
            const Stamp& ls = pending_[later.stamp];
            for (int sy = later.y0; sy < later.y1; sy += 4)
                __builtin_prefetch(pixels_of(ls, sy));
        }
        const Shown& sh = shown[k];
        const Stamp& st = pending_[sh.stamp];
        for (int sy = sh.y0; sy < sh.y1; ++sy) {
            const auto [x0, x1] = open[sh.spans + std::size_t(sy - sh.y0)];
            const std::uint32_t* src = pixels_of(st, sy);
            auto* dst = reinterpret_cast<std::uint32_t*>(bits + (st.y + sy) * stride) + st.x;
            lay_row(src, dst, x0, x1);
        }
    }
}

std::vector<int> SelectionMarkStamper::band_cuts(int bands) const
{
    const int rows = target_.height();
    // A window's marks fill only some of the rows: the bands follow the stamps' rows.
    std::vector<std::size_t> per_row(std::size_t(rows), 0);
    for (const Stamp& st : pending_)
        ++per_row[std::size_t(std::clamp(st.y + (st.ink_y0 + st.ink_y1) / 2, 0, rows - 1))];
    std::vector<int> cuts{0};
    std::size_t sum = 0;
    for (int y = 0; y < rows && int(cuts.size()) < bands; ++y) {
        sum += per_row[std::size_t(y)];
        if (sum * std::size_t(bands) >= pending_.size() * cuts.size() && y + 1 < rows)
            cuts.push_back(y + 1);
    }
    cuts.push_back(rows);
    return cuts;
}

void SelectionMarkStamper::flush()
{
    if (pending_.empty())
        return;
    const int rows = target_.height();
    uchar* bits = target_.bits();  // detached once, before the bands share the pixels
    const int workers = pending_.size() < 2000 ? 1 : std::min(canvas_worker_count(), std::max(1, rows / 32));
    if (workers == 1) {
        std::vector<std::uint32_t> all(pending_.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = std::uint32_t(i);
        lay_band(bits, 0, rows, all);
        pending_.clear();
        return;
    }
    // More bands than workers, taken in turn; each pixel sees the stamps in the order they
    // were made.
    const std::vector<int> cuts = band_cuts(std::min(2 * workers, std::max(1, rows / 16)));
    const int bands = int(cuts.size()) - 1;
    std::vector<int> band_of_row(static_cast<std::size_t>(rows));
    for (int b = 0; b < bands; ++b)
        for (int y = cuts[std::size_t(b)]; y < cuts[std::size_t(b) + 1]; ++y)
            band_of_row[std::size_t(y)] = b;
    // Each worker sorts its stretch of the stamps into the bands they reach, into lists
    // kept between frames (the interface thread's, as the stamps are).
    static std::vector<std::vector<std::vector<std::uint32_t>>> sorted;
    sorted.resize(static_cast<std::size_t>(workers));
    for (auto& stretch : sorted) {
        stretch.resize(static_cast<std::size_t>(bands));
        for (auto& band : stretch)
            band.clear();
    }
    run_on_workers(workers, [&](int t) {
        const std::size_t begin = pending_.size() * std::size_t(t) / std::size_t(workers);
        const std::size_t end = pending_.size() * std::size_t(t + 1) / std::size_t(workers);
        auto& mine = sorted[std::size_t(t)];
        for (std::size_t i = begin; i < end; ++i) {
            const Stamp& st = pending_[i];
            const int top = std::max(st.y + st.ink_y0, 0), bottom = std::min(st.y + st.ink_y1, rows);
            if (top >= bottom)
                continue;
            const int last = band_of_row[std::size_t(bottom - 1)];
            for (int b = band_of_row[std::size_t(top)]; b <= last; ++b)
                mine[std::size_t(b)].push_back(std::uint32_t(i));
        }
    });
    std::atomic<int> next{0};
    run_on_workers(workers, [&](int) {
        thread_local std::vector<std::uint32_t> in_band;
        for (int b; (b = next.fetch_add(1)) < bands;) {
            in_band.clear();
            for (const auto& stretch : sorted)
                in_band.insert(in_band.end(), stretch[std::size_t(b)].begin(), stretch[std::size_t(b)].end());
            lay_band(bits, cuts[std::size_t(b)], cuts[std::size_t(b) + 1], in_band);
        }
    });

    pending_.clear();
}

// The whole pixel and the phase of a spot, false for a spot off the target.
bool SelectionMarkStamper::locate(const QPointF& spot, int& x, int& y, int& px, int& py) const
{
    // Turns away NaN, infinity and values too large for the casts to int further down.
    if (!std::isfinite(spot.x()) || !std::isfinite(spot.y()) || std::abs(spot.x()) > 1e7 ||
        std::abs(spot.y()) > 1e7)
        return false;
    double wx = std::floor(spot.x()), wy = std::floor(spot.y());
    px = int(std::nearbyint((spot.x() - wx) * kPhases));
    py = int(std::nearbyint((spot.y() - wy) * kPhases));
    // Rounding can reach a full pixel, which then carries over: 12.999 has 0.999 * 64 = 63.9,
    // rounded to 64, and becomes pixel 13 at phase 0. For 12.3 it is pixel 12 at phase 19.
    if (px == kPhases) {
        px = 0;
        wx += 1.0;
    }
    if (py == kPhases) {
        py = 0;
        wy += 1.0;
    }
    // At radius kMaxRadius half is 27, so a mark centred more than 64 px outside cannot reach the
    // target.
    if (wx < -64.0 || wy < -64.0 || wx > target_.width() + 64.0 || wy > target_.height() + 64.0)
        return false;
    x = int(wx);
    y = int(wy);
    return true;
}

void SelectionMarkStamper::place(bool is_grip, double radius, const QPointF& spot)
{
    int x = 0, y = 0, px = 0, py = 0;
    if (locate(spot, x, y, px, py))
        place_at(is_grip, radius, x, y, px, py);
}

bool SelectionMarkStamper::spot_of(const QPointF& spot, Spot& out) const
{
    int px = 0, py = 0;
    if (!locate(spot, out.x, out.y, px, py))
        return false;
    out.phase = static_cast<std::uint16_t>(px * kPhases + py);
    return true;
}

void SelectionMarkStamper::circle_at(const Spot& spot, double radius)
{
    place_at(false, radius, spot.x, spot.y, spot.phase / kPhases, spot.phase % kPhases);
}

void SelectionMarkStamper::place_at(bool is_grip, double radius, int x, int y, int px, int py)
{
    if (!is_grip && radius != circle_radius_) {
        circle_radius_ = radius;
        circle_phases_.assign(std::size_t(kPhases * kPhases), Stamp{});
    }
    std::vector<Stamp>& phases = is_grip ? grip_phases_ : circle_phases_;
    if (phases.empty())
        phases.assign(std::size_t(kPhases * kPhases), Stamp{});
    Stamp& known = phases[std::size_t(px * kPhases + py)];
    if (!known.sprite)
        known = sprite(is_grip, radius, px, py).at_origin;
    Stamp st = known;
    st.x += x;
    st.y += y;
    pending_.push_back(st);
}

void SelectionMarkStamper::prepare_grips()
{
    if (grip_phases_.empty())
        grip_phases_.assign(std::size_t(kPhases * kPhases), Stamp{});
    for (int px = 0; px < kPhases; ++px)
        for (int py = 0; py < kPhases; ++py) {
            Stamp& known = grip_phases_[std::size_t(px * kPhases + py)];
            if (!known.sprite)
                known = sprite(true, 0.0, px, py).at_origin;
        }
}

bool SelectionMarkStamper::grip_stamp(const QPointF& spot, Stamp& out) const
{
    int x = 0, y = 0, px = 0, py = 0;
    if (!locate(spot, x, y, px, py))
        return false;
    out = grip_phases_[std::size_t(px * kPhases + py)];
    out.x += x;
    out.y += y;
    return true;
}

void SelectionMarkStamper::grip_stamp_at(const Spot& spot, Stamp& out) const
{
    out = grip_phases_[spot.phase];
    out.x += spot.x;
    out.y += spot.y;
}

void SelectionMarkStamper::reserve(std::size_t stamps)
{
    pending_.reserve(pending_.size() + stamps);
}

// The stamps are taken unchecked: their sprite pointers must be those grip_stamp() filled in,
// since lay_band() follows them directly.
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
