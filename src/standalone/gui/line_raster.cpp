#include "standalone/gui/line_raster.h"

#include "canvas/workers.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace standalone {

struct LineRaster::Keys {
    std::unique_ptr<std::atomic<std::uint64_t>[]> at;
    std::size_t size = 0;
};

namespace {

constexpr std::uint64_t kEmpty = ~std::uint64_t(0);

struct Clip {
    double x, y, z, w;
};

Clip to_clip(const float* m, const float* p)
{
    const double x = p[0], y = p[1], z = p[2];
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14], m[3] * x + m[7] * y + m[11] * z + m[15]};
}

Clip between(const Clip& a, const Clip& b, double t)
{
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w)};
}

// The part of a-b inside the view volume (-w <= x, y, z <= w), false when none is.
bool clip(Clip& a, Clip& b)
{
    const double da[6] = {a.w + a.x, a.w - a.x, a.w + a.y, a.w - a.y, a.w + a.z, a.w - a.z};
    const double db[6] = {b.w + b.x, b.w - b.x, b.w + b.y, b.w - b.y, b.w + b.z, b.w - b.z};
    double t0 = 0, t1 = 1;
    for (int k = 0; k < 6; ++k) {
        if (da[k] < 0 && db[k] < 0)
            return false;
        if (da[k] < 0)
            t0 = std::max(t0, da[k] / (da[k] - db[k]));
        else if (db[k] < 0)
            t1 = std::min(t1, da[k] / (da[k] - db[k]));
    }
    if (t0 > t1)
        return false;
    const Clip a0 = a;
    a = between(a0, b, t0);
    b = between(a0, b, t1);
    return true;
}

void keep_nearest(std::atomic<std::uint64_t>& at, std::uint64_t key)
{
    std::uint64_t now = at.load(std::memory_order_relaxed);
    while (key < now && !at.compare_exchange_weak(now, key, std::memory_order_relaxed)) {
    }
}

// Whether p lies inside the diamond |x - xc| + |y - yc| < 1/2 about its pixel's centre.
bool in_diamond(const double (&p)[3])
{
    return std::fabs(p[0] - std::floor(p[0]) - 0.5) + std::fabs(p[1] - std::floor(p[1]) - 0.5) < 0.5;
}

// One segment's pixels, with its window ends (x, y in pixels, z from 0 to 1): those whose
// diamond the segment meets, but for the pixel of its second end when that end lies in
// the pixel's diamond, as GL's rule for lines of one pixel has it. A segment meets the
// diamonds where it crosses the centre lines across its major axis, and those its ends
// lie in.
// The span of pixels a part of the work has touched.
struct Bounds {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1; // inclusive
    void add(int x, int y)
    {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
};

void draw_segment(std::atomic<std::uint64_t>* keys, int w, int h, const double (&a)[3], const double (&b)[3],
                  std::uint32_t segment, Bounds& touched)
{
    const bool x_major = std::fabs(b[0] - a[0]) >= std::fabs(b[1] - a[1]);
    const int u = x_major ? 0 : 1, v = 1 - u;
    const double length = b[u] - a[u];
    if (length == 0)
        return;
    const int along = x_major ? w : h, across = x_major ? h : w;
    const bool end_left_out = in_diamond(b);
    const int end_i = int(std::floor(b[u])), end_j = int(std::floor(b[v]));
    const auto plot = [&](int i, int j, double t) {
        if (i < 0 || i >= along || j < 0 || j >= across || (end_left_out && i == end_i && j == end_j))
            return;
        const double z = std::clamp(a[2] + std::clamp(t, 0.0, 1.0) * (b[2] - a[2]), 0.0, 1.0);
        const std::uint64_t depth = std::uint64_t(z * 16777215.0 + 0.5);
        const int x = x_major ? i : j, y = x_major ? j : i;
        touched.add(x, y);
        keep_nearest(keys[std::size_t(y) * std::size_t(w) + std::size_t(x)], depth << 32 | segment);
    };
    const double lo = std::min(a[u], b[u]), hi = std::max(a[u], b[u]);
    const int first = std::max(0, int(std::ceil(lo - 0.5))), last = std::min(along - 1, int(std::floor(hi - 0.5)));
    for (int i = first; i <= last; ++i) {
        const double t = (i + 0.5 - a[u]) / length;
        plot(i, int(std::floor(a[v] + t * (b[v] - a[v]))), t);
    }
    if (in_diamond(a)) {
        const int i = int(std::floor(a[u]));
        plot(i, int(std::floor(a[v])), (i + 0.5 - a[u]) / length);
    }
}

std::uint32_t byte_of(float c) { return std::uint32_t(std::lround(std::clamp(double(c), 0.0, 1.0) * 255.0)); }

} // namespace

LineRaster::LineRaster() : keys_(std::make_unique<Keys>()) {}

LineRaster::~LineRaster() = default;

void LineRaster::draw(const std::vector<float>& ends, const std::vector<float>& colors, const float* mvp, int w, int h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    const std::size_t pixels = std::size_t(w) * std::size_t(h);
    if (w != w_ || h != h_ || keys_->size != pixels) {
        w_ = w;
        h_ = h;
        keys_->at = std::make_unique<std::atomic<std::uint64_t>[]>(pixels);
        keys_->size = pixels;
        for (std::size_t i = 0; i < pixels; ++i)
            keys_->at[i].store(kEmpty, std::memory_order_relaxed);
        colors_.assign(pixels, 0);
        depths_.assign(pixels, 0);
        first_row_ = end_row_ = first_column_ = end_column_ = 0;
    }
    const std::size_t segments = std::min(ends.size() / 6, colors.size() / 8);
    const int parts = 4 * canvas_worker_count();
    const std::size_t chunk = (segments + std::size_t(parts) - 1) / std::size_t(parts);
    std::atomic<std::uint64_t>* keys = keys_->at.get();
    std::vector<Bounds> touched(static_cast<std::size_t>(parts));
    run_parts_on_workers(parts, [&](int part) {
        Bounds mine; // on this worker's stack: the parts' bounds share cache lines
        const std::size_t stop = std::min(segments, std::size_t(part + 1) * chunk);
        for (std::size_t s = std::size_t(part) * chunk; s < stop; ++s) {
            Clip a = to_clip(mvp, &ends[6 * s]), b = to_clip(mvp, &ends[6 * s + 3]);
            if (!std::isfinite(a.x + a.y + a.z + a.w + b.x + b.y + b.z + b.w) || !clip(a, b))
                continue;
            const auto window = [&](const Clip& c, double (&out)[3]) {
                out[0] = (c.x / c.w + 1.0) * 0.5 * w_;
                out[1] = (c.y / c.w + 1.0) * 0.5 * h_;
                out[2] = (c.z / c.w + 1.0) * 0.5;
            };
            double pa[3], pb[3];
            window(a, pa);
            window(b, pb);
            draw_segment(keys, w_, h_, pa, pb, std::uint32_t(s), mine);
        }
        touched[std::size_t(part)] = mine;
    });
    // What the last frame lit is cleared; what this one touched is read below.
    for (int y = first_row_; y < end_row_; ++y) {
        const std::ptrdiff_t from = std::ptrdiff_t(y) * w_ + first_column_, to = std::ptrdiff_t(y) * w_ + end_column_;
        std::fill(colors_.begin() + from, colors_.begin() + to, 0u);
        std::fill(depths_.begin() + from, depths_.begin() + to, 0u);
    }
    Bounds all;
    for (const Bounds& b : touched)
        if (b.x1 >= 0)
            all.add(b.x0, b.y0), all.add(b.x1, b.y1);
    first_row_ = all.x1 >= 0 ? all.y0 : 0;
    end_row_ = all.x1 >= 0 ? all.y1 + 1 : 0;
    first_column_ = all.x1 >= 0 ? all.x0 : 0;
    end_column_ = all.x1 >= 0 ? all.x1 + 1 : 0;
    resolve(colors);
}

void LineRaster::resolve(const std::vector<float>& colors)
{
    // Only the span touched is read, and made empty again for the next frame.
    const int rows = end_row_ - first_row_;
    if (rows <= 0)
        return;
    const int parts = std::min(rows, 4 * canvas_worker_count());
    run_parts_on_workers(parts, [&](int part) {
        for (int y = first_row_ + rows * part / parts; y < first_row_ + rows * (part + 1) / parts; ++y)
            for (int x = first_column_; x < end_column_; ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(w_) + std::size_t(x);
                const std::uint64_t key = keys_->at[i].load(std::memory_order_relaxed);
                if (key == kEmpty) {
                    colors_[i] = depths_[i] = 0;
                    continue;
                }
                keys_->at[i].store(kEmpty, std::memory_order_relaxed);
                const float* c = &colors[8 * std::size_t(key & 0xffffffffu)];
                colors_[i] = byte_of(c[0]) | byte_of(c[1]) << 8 | byte_of(c[2]) << 16 | byte_of(c[3]) << 24;
                const std::uint32_t d = std::uint32_t(key >> 32);
                depths_[i] = (d >> 16 & 0xffu) | (d >> 8 & 0xffu) << 8 | (d & 0xffu) << 16;
            }
    });
}

} // namespace standalone
