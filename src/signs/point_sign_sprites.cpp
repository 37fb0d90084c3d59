#include "signs/point_sign_sprites.h"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>
#include <functional>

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
    int origin = 0; // the anchor's whole pixel inside the image (both axes)
};

struct Cache {
    std::unordered_map<SpriteKey, Sprite, SpriteKeyHash> sprites;
    std::size_t bytes = 0;
};

Cache& cache()
{
    thread_local Cache c;
    return c;
}

// Anchors snap to an eighth of a pixel: an antialiased edge then differs by a few levels.
constexpr int kPhases = 8;

// A zoom through many scales would otherwise pile up sprites of scales no longer shown.
constexpr std::size_t kMaxBytes = std::size_t(48) << 20;

Sprite make_sprite(const SpriteKey& key, const std::shared_ptr<const BlockGraphics>& g, double reach_px,
                   const SignColors& colors, std::optional<double> dot)
{
    Sprite s;
    s.g = g;
    // The reach, the cosmetic pen's half width with its antialiased fringe, the phase.
    s.origin = int(std::ceil(reach_px)) + 3;
    const int side = 2 * s.origin + 1;
    s.image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    s.image.fill(Qt::transparent);
    QPainter q(&s.image);
    q.setRenderHint(QPainter::Antialiasing, key.antialias);
    QTransform t;
    t.rotate(key.rotation);
    t = t * QTransform(key.sx, 0, 0, key.sy, 0, 0);
    const int fx = key.phase % kPhases, fy = key.phase / kPhases;
    q.setTransform(QTransform(t.m11(), t.m12(), t.m21(), t.m22(), s.origin + fx / double(kPhases),
                              s.origin + fy / double(kPhases)));
    draw_block_gfx_local(q, *g, colors, dot, key.skip_underlay);
    return s;
}

} // namespace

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
    antialias_ = p.testRenderHint(QPainter::Antialiasing);
}

bool PointSignSprites::draw(QPainter& p, const std::shared_ptr<const BlockGraphics>& g, double reach, double east,
                            double north, double k, double rotation_deg, const SignColors& colors,
                            std::optional<double> center_dot, bool skip_underlay)
{
    if (!usable_ || !g)
        return false;
    const double reach_px = reach * std::fabs(k) * device_scale_;
    if (!(reach_px <= kMaxReachPx) || !std::isfinite(rotation_deg))
        return false;
    const QPointF anchor = device_.map(QPointF(east, north));
    const double qx = std::floor(anchor.x() * kPhases + 0.5), qy = std::floor(anchor.y() * kPhases + 0.5);
    if (!(std::fabs(qx) < 1e9 && std::fabs(qy) < 1e9))
        return false;
    const int ix = int(std::floor(qx / kPhases)), iy = int(std::floor(qy / kPhases));
    const int fx = int(qx) - kPhases * ix, fy = int(qy) - kPhases * iy;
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
                        kPhases * fy + fx};
    Cache& c = cache();
    auto it = c.sprites.find(key);
    if (it == c.sprites.end()) {
        Sprite s = make_sprite(key, g, reach_px, colors, center_dot);
        const std::size_t size = std::size_t(s.image.sizeInBytes());
        if (c.bytes + size > kMaxBytes) {
            c.sprites.clear();
            c.bytes = 0;
        }
        c.bytes += size;
        it = c.sprites.emplace(key, std::move(s)).first;
    }
    if (!identity_set_) {
        p.setTransform(identity_world_, false);
        identity_set_ = true;
    }
    p.drawImage(QPoint(ix - it->second.origin, iy - it->second.origin), it->second.image);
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

void PointSignSprites::clear_cache()
{
    cache().sprites.clear();
    cache().bytes = 0;
}
