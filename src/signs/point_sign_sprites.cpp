#include "signs/point_sign_sprites.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <array>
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
    QPoint origin; // the anchor's whole pixel inside the image
};

// Anchors snap to an eighth of a pixel: an antialiased edge then differs by a few levels.
constexpr int kPhases = 8;

struct Cache {
    std::unordered_map<SpriteKey, Sprite, SpriteKeyHash> sprites;
    std::size_t bytes = 0;
    // The sprites of the last key by phase: a run of one block at one scale and turn (a
    // forest fill) then looks its sprites up without hashing. The map's nodes stay put.
    SpriteKey recent{};
    std::array<const Sprite*, kPhases * kPhases> recent_by_phase{};

    void clear()
    {
        sprites.clear();
        bytes = 0;
        recent_by_phase.fill(nullptr);
    }
    bool same_but_phase(const SpriteKey& k) const
    {
        SpriteKey a = k;
        a.phase = recent.phase;
        return a == recent;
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
    if (covered.size() != s.image.size())
        s.image = s.image.copy(covered);
    s.origin = QPoint(centre - covered.left(), centre - covered.top());
    return s;
}

// Source-over of a premultiplied sprite onto a premultiplied image, by the rule the
// raster engine blends with (x * a / 255 rounded, per channel).
inline QRgb byte_mul(QRgb x, uint a)
{
    uint t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    uint u = ((x >> 8) & 0xff00ffu) * a;
    u = (u + ((u >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return u | t;
}

void blend_onto(uchar* bits, qsizetype bytes_per_line, const QRect& bounds, const QImage& sprite, QPoint at)
{
    const QRect into = QRect(at, sprite.size()).intersected(bounds);
    const uchar* from = sprite.constBits();
    const qsizetype from_line = sprite.bytesPerLine();
    for (int y = into.top(); y <= into.bottom(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(from + (y - at.y()) * from_line) + (into.left() - at.x());
        QRgb* dst = reinterpret_cast<QRgb*>(bits + y * bytes_per_line) + into.left();
        for (int x = 0; x < into.width(); ++x) {
            const QRgb s = src[x];
            const uint alpha = qAlpha(s);
            if (alpha == 255)
                dst[x] = s;
            else if (s != 0)
                dst[x] = s + byte_mul(dst[x], 255 - alpha);
        }
    }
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
    if (!c.same_but_phase(key)) {
        c.recent = key;
        c.recent_by_phase.fill(nullptr);
    }
    const Sprite*& sprite = c.recent_by_phase[std::size_t(key.phase)];
    if (!sprite) {
        auto it = c.sprites.find(key);
        if (it == c.sprites.end()) {
            Sprite s = make_sprite(key, g, reach_px, colors, center_dot);
            const std::size_t size = std::size_t(s.image.sizeInBytes());
            if (c.bytes + size > kMaxBytes) {
                c.clear();
                c.recent = key;
            }
            c.bytes += size;
            it = c.sprites.emplace(key, std::move(s)).first;
        }
        sprite = &it->second;
    }
    if (sprite->image.isNull())
        return true;
    if (target_bits_) {
        blend_onto(target_bits_, target_line_, target_rect_, sprite->image, QPoint(ix, iy) - sprite->origin);
        return true;
    }
    if (!identity_set_) {
        p.setTransform(identity_world_, false);
        identity_set_ = true;
    }
    p.drawImage(QPoint(ix, iy) - sprite->origin, sprite->image);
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
