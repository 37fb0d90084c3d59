#include "signs/point_sign_sprites.h"

#include "canvas/pixel_blend.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace {

struct SpriteKey {
    const BlockGraphics* g;
    double sx, sy; // device pixels per block unit along x and y (y negative when mirrored)
    int rotation;  // whole degrees
    QRgb stroke, fill, background;
    double dot; // centre dot radius in block units, 0 for none
    bool skip_underlay, antialias;
    int phase; // eighths of a pixel: kPhases * y + x

    bool operator==(const SpriteKey& o) const
    {
        return g == o.g && sx == o.sx && sy == o.sy && rotation == o.rotation && stroke == o.stroke
            && fill == o.fill && background == o.background && dot == o.dot && skip_underlay == o.skip_underlay
            && antialias == o.antialias && phase == o.phase;
    }
};

struct SpriteKeyHash {
    std::size_t operator()(const SpriteKey& k) const
    {
        std::size_t h = std::hash<const void*>()(k.g);
        auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
        mix(std::hash<double>()(k.sx));
        mix(std::hash<double>()(k.sy));
        mix(std::hash<double>()(k.dot));
        mix(std::size_t(k.rotation) * 131 + std::size_t(k.phase) * 7 + (k.skip_underlay ? 1 : 0) + (k.antialias ? 2 : 0));
        mix(std::size_t(k.stroke) ^ (std::size_t(k.fill) << 20) ^ (std::size_t(k.background) << 40));
        return h;
    }
};

struct Sprite {
    std::shared_ptr<const BlockGraphics> g; // keeps the key's block address from being reused
    QImage image;
    QPoint origin; // the anchor's whole pixel inside the image
    // The image's pixels, read per blit without a call into the image.
    const QRgb* pixels = nullptr;
    int width = 0, height = 0;
    qsizetype stride = 0; // pixels per row
};

// Anchors snap to an eighth of a pixel: an antialiased edge then differs by a few levels.
constexpr int kPhases = 8;

struct Cache {
    std::unordered_map<SpriteKey, Sprite, SpriteKeyHash> sprites;
    std::size_t bytes = 0;
    // Counts the times the sprites were dropped: a run's pointers into the map (whose
    // nodes otherwise stay put) are good while it is unchanged.
    std::uint64_t generation = 0;
    // The sprites of the last run ended on this thread by phase: the next painter of a
    // fill of the same block and scale finds them without hashing.
    SpriteKey recent{};
    std::array<const Sprite*, kPhases * kPhases> recent_by_phase{};

    void clear()
    {
        sprites.clear();
        bytes = 0;
        ++generation;
        recent_by_phase.fill(nullptr);
    }
};

Cache& cache()
{
    thread_local Cache c;
    return c;
}

// A zoom through many scales would otherwise pile up sprites of scales no longer shown.
constexpr std::size_t kMaxBytes = std::size_t(48) << 20;

QRect covered_pixels(const QImage& image)
{
    int x0 = image.width(), y0 = image.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = y;
            }
    }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

Sprite make_sprite(const SpriteKey& key, const std::shared_ptr<const BlockGraphics>& g, double reach_px,
                   const SignColors& colors, std::optional<double> dot)
{
    Sprite s;
    s.g = g;
    // The reach, the cosmetic pen's half width with its antialiased fringe, the phase.
    const int centre = int(std::ceil(reach_px)) + 3;
    const int side = 2 * centre + 1;
    s.image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    s.image.fill(Qt::transparent);
    QPainter q(&s.image);
    q.setRenderHint(QPainter::Antialiasing, key.antialias);
    QTransform t;
    t.rotate(key.rotation);
    t = t * QTransform(key.sx, 0, 0, key.sy, 0, 0);
    const int fx = key.phase % kPhases, fy = key.phase / kPhases;
    q.setTransform(QTransform(t.m11(), t.m12(), t.m21(), t.m22(), centre + fx / double(kPhases),
                              centre + fy / double(kPhases)));
    draw_block_gfx_local(q, *g, colors, dot, key.skip_underlay);
    q.end();
    // Only the pixels the sign covers are blended per placement: a small sign's margin
    // would otherwise cost more than the sign.
    const QRect covered = covered_pixels(s.image);
    if (covered.isEmpty()) {
        s.image = QImage();
        return s;
    }
    // Rows padded with transparent pixels to whole groups of four, which are blended at
    // once (a transparent pixel leaves the one below as it was).
    const QRect kept(covered.topLeft(), QSize((covered.width() + 3) / 4 * 4, covered.height()));
    if (kept != s.image.rect())
        s.image = s.image.copy(kept);
    s.origin = QPoint(centre - covered.left(), centre - covered.top());
    s.pixels = reinterpret_cast<const QRgb*>(s.image.constBits());
    s.width = s.image.width();
    s.height = s.image.height();
    s.stride = s.image.bytesPerLine() / qsizetype(sizeof(QRgb));
    return s;
}

// Source-over of a sprite onto the part of a premultiplied image within `bounds`, as the
// raster engine draws the image there.
void blend_onto(uchar* bits, qsizetype bytes_per_line, const QRect& bounds, const Sprite& sprite, int at_x, int at_y)
{
    const int x0 = std::max(at_x, bounds.left()), x1 = std::min(at_x + sprite.width, bounds.right() + 1);
    const int y0 = std::max(at_y, bounds.top()), y1 = std::min(at_y + sprite.height, bounds.bottom() + 1);
    if (x0 >= x1 || y0 >= y1)
        return;
    const QRgb* src = sprite.pixels + (y0 - at_y) * sprite.stride + (x0 - at_x);
    for (int y = y0; y < y1; ++y, src += sprite.stride)
        blend_premultiplied_row(reinterpret_cast<QRgb*>(bits + y * bytes_per_line) + x0, src, x1 - x0);
}

} // namespace

// The sprites of one run by phase, made on first use into the thread's cache.
struct PointSignSprites::Run {
    SpriteKey key{}; // phase 0
    std::shared_ptr<const BlockGraphics> g;
    SignColors colors;
    std::optional<double> dot;
    double reach_px = 0.0;
    Cache* cache = nullptr;
    std::uint64_t generation = 0;
    std::array<const Sprite*, kPhases * kPhases> by_phase{};

    // Takes up the run of `k`, handing the last one to the cache.
    void start(const SpriteKey& k)
    {
        if (generation == cache->generation && k == key)
            return;
        end();
        key = k;
        generation = cache->generation;
        if (cache->recent == key)
            by_phase = cache->recent_by_phase;
        else
            by_phase.fill(nullptr);
    }
    void end()
    {
        if (generation != cache->generation)
            return;
        cache->recent = key;
        cache->recent_by_phase = by_phase;
    }

    const Sprite& at(int phase)
    {
        Cache& c = *cache;
        if (generation != c.generation) {
            by_phase.fill(nullptr);
            generation = c.generation;
        }
        const Sprite*& sprite = by_phase[std::size_t(phase)];
        if (sprite)
            return *sprite;
        SpriteKey k = key;
        k.phase = phase;
        auto it = c.sprites.find(k);
        if (it == c.sprites.end()) {
            Sprite s = make_sprite(k, g, reach_px, colors, dot);
            const std::size_t size = std::size_t(s.image.sizeInBytes());
            if (c.bytes + size > kMaxBytes) {
                c.clear();
                by_phase.fill(nullptr);
                generation = c.generation;
            }
            c.bytes += size;
            it = c.sprites.emplace(k, std::move(s)).first;
        }
        sprite = &it->second;
        return *sprite;
    }
};

PointSignSprites::~PointSignSprites()
{
    if (run_)
        run_->end();
}

PointSignSprites::PointSignSprites(QPainter& p)
{
    const QPaintEngine* engine = p.paintEngine();
    world_ = p.transform();
    device_ = p.deviceTransform();
    // Blending a sprite equals blending its primitives one by one only in source-over.
    usable_ = engine && engine->type() == QPaintEngine::Raster && device_.type() <= QTransform::TxScale
           && p.compositionMode() == QPainter::CompositionMode_SourceOver;
    if (!usable_)
        return;
    bool invertible = false;
    const QTransform world_inverse = world_.inverted(&invertible);
    if (!invertible) {
        usable_ = false;
        return;
    }
    // The world transform under which world coordinates are device pixels.
    const QTransform to_device = world_inverse * device_;
    const QTransform unit = to_device.inverted(&invertible);
    usable_ = invertible;
    identity_world_ = unit;
    device_scale_ = std::max(std::fabs(device_.m11()), std::fabs(device_.m22()));
    m11_ = device_.m11();
    m22_ = device_.m22();
    dx_ = device_.dx();
    dy_ = device_.dy();
    antialias_ = p.testRenderHint(QPainter::Antialiasing);
    // Into an image painted without clip or opacity, a sprite is blended here directly:
    // the engine's set-up per image costs more than a small sign's few pixels.
    QPaintDevice* d = p.device();
    if (d && d->devType() == QInternal::Image && !p.hasClipping() && p.opacity() == 1.0) {
        QImage* image = static_cast<QImage*>(d);
        if (image->format() == QImage::Format_ARGB32_Premultiplied && !image->isNull()) {
            target_bits_ = image->bits();
            target_line_ = image->bytesPerLine();
            target_rect_ = image->rect();
        }
    }
}

bool PointSignSprites::select(const std::shared_ptr<const BlockGraphics>& g, double reach, double k,
                              double rotation_deg, const SignColors& colors, std::optional<double> center_dot,
                              bool skip_underlay)
{
    selected_ = false;
    if (!usable_ || !g)
        return false;
    const double reach_px = reach * std::fabs(k) * device_scale_;
    if (!(reach_px <= kMaxReachPx) || !std::isfinite(rotation_deg))
        return false;
    double turn = std::nearbyint(std::fmod(rotation_deg, 360.0));
    if (turn < 0)
        turn += 360.0;
    const SpriteKey key{g.get(),
                        k * device_.m11(),
                        k * device_.m22(),
                        int(turn) % 360,
                        colors.stroke.rgba(),
                        colors.fill.rgba(),
                        colors.background.rgba(),
                        center_dot.value_or(0.0),
                        skip_underlay,
                        antialias_,
                        0};
    if (!run_) {
        run_ = std::make_unique<Run>();
        run_->cache = &cache();
        // Not the cache's generation: the first start() looks at its recent run.
        run_->generation = run_->cache->generation - 1;
    }
    Run& r = *run_;
    r.start(key);
    // Held for sprites made later in the run.
    r.g = g;
    r.colors = colors;
    r.dot = center_dot;
    r.reach_px = reach_px;
    selected_ = true;
    return true;
}

bool PointSignSprites::blit(QPainter& p, double east, double north)
{
    if (!selected_)
        return false;
    // The anchor in eighths of a pixel, mapped as QTransform maps a point by a scale.
    const double vx = (m11_ * east + dx_) * kPhases + 0.5, vy = (m22_ * north + dy_) * kPhases + 0.5;
    if (!(vx >= 1.0 - 1e9 && vx < 1e9 && vy >= 1.0 - 1e9 && vy < 1e9))
        return false;
    const int qx = floor_to_int(vx), qy = floor_to_int(vy);
    const int fx = qx & (kPhases - 1), fy = qy & (kPhases - 1);
    const int ix = (qx - fx) / kPhases, iy = (qy - fy) / kPhases;
    const Sprite& sprite = run_->at(kPhases * fy + fx);
    if (!sprite.pixels)
        return true;
    const int at_x = ix - sprite.origin.x(), at_y = iy - sprite.origin.y();
    if (target_bits_) {
        blend_onto(target_bits_, target_line_, target_rect_, sprite, at_x, at_y);
        return true;
    }
    if (!identity_set_) {
        p.setTransform(identity_world_, false);
        identity_set_ = true;
    }
    p.drawImage(QPoint(at_x, at_y), sprite.image);
    return true;
}

void PointSignSprites::transform_changed() { identity_set_ = false; }

void PointSignSprites::finish(QPainter& p)
{
    if (identity_set_)
        p.setTransform(world_, false);
    identity_set_ = false;
}

std::size_t PointSignSprites::cached_count() { return cache().sprites.size(); }

void PointSignSprites::clear_cache() { cache().clear(); }
