/*
 * Gathers circles and grips as stamps, each a pointer to a cached sprite and a top-left pixel, and
 * composes them into the target image when flush() runs. A spot is split by locate() into a whole
 * pixel and a phase, sprite() paints the picture for that phase on first use, and lay_band()
 * blends the stamps row by row. Large batches are cut into bands of rows that workers compose
 * independently, with the order of the calls kept inside each band. Stamps point into the sprite
 * cache, so the cache entries have to stay in place until the flush is over.
 */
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
    // The key holds the radius's upper 32 bits, the grip flag at bit 16, and the phases, 0 to 63,
    // in the two low bytes. Between radii 4 and 8 one step of those upper bits is 4 / 2^20, about
    // 0.000004 px, and radii within the same step share a sprite.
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
    // The margin has to hold the shape, half its pen and a phase of almost one pixel. For radius 3
    // half is 6 and size 14: the outline reaches 4 px from a centre between 6 and 6.98, so it
    // stays within columns 2 to 10.
    s.half = is_grip ? 5 : int(std::ceil(radius + 1.0)) + 2;
    const int size = 2 * s.half + 2;
    // One painter on a scratch image draws every new sprite of the frame: a painter
    // begun per sprite would cost more than the thousands of phases it draws.
    if (!scratch_painter_ || scratch_.width() < size) {
        // The painter has to end before the image under it is replaced.
        scratch_painter_.reset();
        scratch_ = QImage(std::max(size, 64), std::max(size, 64), QImage::Format_ARGB32_Premultiplied);
        scratch_painter_ = std::make_unique<QPainter>(&scratch_);
        scratch_painter_->setRenderHint(QPainter::Antialiasing, antialias_);
    }
    QPainter& p = *scratch_painter_;
    // Transparent laid source-over would change nothing, so the fill needs Source mode to wipe the
    // previous sprite.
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
    // A deep copy, as the next sprite is painted over the same scratch pixels.
    s.image = scratch_.copy(0, 0, size, size);
    s.rows = s.image.height();
    s.spans.resize(std::size_t(size));
    s.opaque.resize(std::size_t(size));
    for (int y = 0; y < size; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(s.image.constScanLine(y));
        // Trims transparent pixels from both ends; a row with nothing in it ends as {size, size},
        // an empty range.
        int first = 0, end = size;
        while (first < end && row[first] == 0)
            ++first;
        while (end > first && row[end - 1] == 0)
            --end;
        s.spans[std::size_t(y)] = {first, end};
        // Only the longest run is kept, the first one on a tie. A circle's row may cross the
        // outline twice; leaving out the shorter run merely makes lay_band() hide less, never a
        // pixel that should show.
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

// One band of rows, its stamps (in_band) in their order. A pixel under an opaque pixel of
// a later stamp ends as that pixel whatever lies below it, so the band is walked back to
// front first: each stamp keeps, per row, only the columns from its first to its last
// pixel not yet covered by later opaque pixels (none: the stamp is left out), and the
// stamps are then laid front to back over those columns alone.
void SelectionMarkStamper::lay_band(uchar* bits, int row_begin, int row_end,
                                    const std::vector<std::uint32_t>& in_band) const
{
    const int width = target_.width();
    // One byte per target pixel of the band, set once a later stamp is opaque there.
    std::vector<std::uint8_t> covered(std::size_t(width) * std::size_t(row_end - row_begin), 0);
    struct Shown {
        std::uint32_t stamp;
        std::uint32_t spans;  // into open, one per row from y0
        int y0, y1;
    };
    std::vector<Shown> shown;  // back to front
    std::vector<std::pair<std::int16_t, std::int16_t>> open;
    for (std::size_t k = in_band.size(); k-- > 0;) {
        const Stamp& st = pending_[in_band[k]];
        const Sprite& s = *st.sprite;
        // Sprite rows that fall in the band: with rows 32 to 64, st.y = 28 and 14 sprite rows, y0
        // = 4 and y1 = 14. A stamp that misses the band gets an empty range and is left out below.
        const int y0 = std::max(row_begin - st.y, 0), y1 = std::min(s.rows, row_end - st.y);
        const auto row_of = [&](int sy) { return covered.data() + std::size_t(st.y + sy - row_begin) * width; };
        const std::size_t at = open.size();
        bool any = false;
        for (int sy = y0; sy < y1; ++sy) {
            const auto [first, end] = s.spans[std::size_t(sy)];
            // Clips to the target in sprite columns: at st.x = -3 column 3 is the first one on the
            // target.
            const int x0 = std::max(first, -st.x), x1 = std::min(end, width - st.x);
            int from = 0, to = 0;
            if (x0 < x1) {
                const std::uint8_t* row = row_of(sy) + st.x;
                const void* gap = std::memchr(row + x0, 0, std::size_t(x1 - x0));
                if (gap) {
                    from = int(static_cast<const std::uint8_t*>(gap) - row);
                    to = x1;
                    // Needs no lower bound, since the gap found above stops it at the latest.
                    while (row[to - 1])
                        --to;
                    any = true;
                }
            }
            // Empty rows are stored too, because the second pass finds a row's range by its
            // distance from y0.
            open.emplace_back(std::int16_t(from), std::int16_t(to));
        }
        if (!any) {
            open.resize(at);
            continue;
        }
        shown.push_back({in_band[k], std::uint32_t(at), y0, y1});
        // Marked only after the visibility test, or the stamp would hide itself. A stamp left out
        // above needs no marking, as its pixels in the band are covered already.
        for (int sy = y0; sy < y1; ++sy) {
            const auto [first, end] = s.opaque[std::size_t(sy)];
            const int x0 = std::max(first, -st.x), x1 = std::min(end, width - st.x);
            if (x0 < x1)
                std::memset(row_of(sy) + st.x + x0, 1, std::size_t(x1 - x0));
        }
    }
    const qsizetype stride = target_.bytesPerLine();
    // The list was built from the last stamp to the first, so walking it backwards restores the
    // order of the calls that source-over blending depends on.
    for (std::size_t k = shown.size(); k-- > 0;) {
        const Shown& sh = shown[k];
        const Stamp& st = pending_[sh.stamp];
        const Sprite& s = *st.sprite;
        for (int sy = sh.y0; sy < sh.y1; ++sy) {
            const auto [x0, x1] = open[sh.spans + std::size_t(sy - sh.y0)];
            const auto* src = reinterpret_cast<const std::uint32_t*>(s.image.constScanLine(sy));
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
    // Each stamp counts once, at its middle row, clamped so that one partly off the target still
    // counts.
    for (const Stamp& st : pending_)
        ++per_row[std::size_t(std::clamp(st.y + st.sprite->rows / 2, 0, rows - 1))];
    std::vector<int> cuts{0};
    std::size_t sum = 0;
    for (int y = 0; y < rows && int(cuts.size()) < bands; ++y) {
        sum += per_row[std::size_t(y)];
        // Cut number n falls after the row where the running sum reaches n / bands of the stamps:
        // for 4 bands and 4000 stamps the first cut comes at 1000. At most one cut is made per
        // row, so no band is empty, but crowded last rows can leave fewer bands than asked for.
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
    // Small batches stay on the calling thread, and each worker is to have at least 32 rows: a
    // target 200 rows high gets at most 6.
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
    // Each worker sorts its stretch of the stamps into the bands they reach.
    std::vector<std::vector<std::vector<std::uint32_t>>> sorted(
        static_cast<std::size_t>(workers), std::vector<std::vector<std::uint32_t>>(static_cast<std::size_t>(bands)));
    // The stretches are contiguous and complete: 5000 stamps over 3 workers split at 1666 and
    // 3333. Each worker writes only to its own lists, so no lock is needed; a stamp that straddles
    // a cut goes into every band it touches.
    run_on_workers(workers, [&](int t) {
        const std::size_t begin = pending_.size() * std::size_t(t) / std::size_t(workers);
        const std::size_t end = pending_.size() * std::size_t(t + 1) / std::size_t(workers);
        auto& mine = sorted[std::size_t(t)];
        for (std::size_t i = begin; i < end; ++i) {
            const Stamp& st = pending_[i];
            const int top = std::max(st.y, 0), bottom = std::min(st.y + st.sprite->rows, rows);
            if (top >= bottom)
                continue;
            const int last = band_of_row[std::size_t(bottom - 1)];
            for (int b = band_of_row[std::size_t(top)]; b <= last; ++b)
                mine[std::size_t(b)].push_back(std::uint32_t(i));
        }
    });
    std::atomic<int> next{0};
    // Needs the sorting finished in all workers. Joining the stretches in worker order gives back
    // the order of the calls, and bands share no rows, so workers never write the same pixel.
    run_on_workers(workers, [&](int) {
        std::vector<std::uint32_t> in_band;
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
    if (!locate(spot, x, y, px, py))
        return;
    // The circle table serves one radius at a time; a new radius empties it, and sprite() then
    // finds earlier pictures again through the cache. Callers that group circles by radius avoid
    // refilling it.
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

// Fills the whole phase table up front because sprite() changes the cache and the scratch painter,
// which threads calling grip_stamp() must not do.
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

// Needs prepare_grips() first, as it reads the table without checking for a missing sprite. For a
// spot off the target it returns false and leaves out untouched.
bool SelectionMarkStamper::grip_stamp(const QPointF& spot, Stamp& out) const
{
    int x = 0, y = 0, px = 0, py = 0;
    if (!locate(spot, x, y, px, py))
        return false;
    const Sprite* s = grip_phases_[std::size_t(px * kPhases + py)];
    out = Stamp{s, x - s->half, y - s->half};
    return true;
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
