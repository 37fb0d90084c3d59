#include "canvas/contour_vertex_walk.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// to_screen_coords on (east, north) in one register, the same operations in the same
// order: x = padding + (east - min_east) * scale + offset_x, and y = height - (...) as
// (-t) + height. x gets + (-0.0), which leaves every value as it is.
struct PackedMap {
    __m128d min, scale, pad, off, flip, base;
    explicit PackedMap(const SceneState& s)
        : min(_mm_set_pd(s.min_north, s.min_east)), scale(_mm_set1_pd(s.scale)), pad(_mm_set1_pd(s.padding)),
          off(_mm_set_pd(s.offset_y, s.offset_x)), flip(_mm_set_pd(-0.0, 0.0)),
          base(_mm_set_pd(static_cast<double>(s.height), -0.0))
    {
    }
    __m128d operator()(const QPointF& p) const
    {
        const __m128d v = _mm_set_pd(p.y(), p.x());
        const __m128d t = _mm_add_pd(_mm_add_pd(pad, _mm_mul_pd(_mm_sub_pd(v, min), scale)), off);
        return _mm_add_pd(_mm_xor_pd(t, flip), base);
    }
};

void push(std::vector<QPointF>& out, __m128d v)
{
    double xy[2];
    _mm_storeu_pd(xy, v);
    out.emplace_back(xy[0], xy[1]);
}
#endif

// The chord test as first written, for the cases the fast bounds below leave open.
bool fits_exactly(const QPointF* poly, std::size_t a, std::size_t b, double tol)
{
    const QPointF d = poly[b] - poly[a];
    const double len = std::hypot(d.x(), d.y());
    for (std::size_t k = a + 1; k < b; ++k) {
        const QPointF v = poly[k] - poly[a];
        const double off = len > 1e-12 ? std::abs(v.x() * d.y() - v.y() * d.x()) / len : std::hypot(v.x(), v.y());
        if (off > tol)
            return false;
    }
    return true;
}

// Whether every vertex between a and b lies within tol of the chord a-b, decided as
// fits_exactly decides: off = |cross| / hypot(d) against tol. With len = sqrt(d.d) within
// a few units in the last place of hypot, a cross product beyond tol * len by a relative
// 1e-12 decides either way; only those within that margin take the quotient.
bool fits(const QPointF* poly, std::size_t a, std::size_t b, double tol)
{
    const double dx = poly[b].x() - poly[a].x(), dy = poly[b].y() - poly[a].y();
    const double len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 1e-12 * (1.0 + 1e-9) && len < 1e150))
        return fits_exactly(poly, a, b, tol);
    const double above = tol * len * (1.0 + 1e-12), below = tol * len * (1.0 - 1e-12);
    const double ax = poly[a].x(), ay = poly[a].y();
    for (std::size_t k = a + 1; k < b; ++k) {
        const double c = std::abs((poly[k].x() - ax) * dy - (poly[k].y() - ay) * dx);
        if (c > above)
            return false;
        // Not a number fits, as its quotient does.
        if (c >= below && c / std::hypot(dx, dy) > tol)
            return false;
    }
    return true;
}

} // namespace

void thin_screen_vertices(const SceneState& state, const QPointF* pts, std::size_t n, std::vector<QPointF>& out)
{
    out.clear();
    if (n == 0)
        return;
#if defined(__SSE2__)
    const PackedMap map(state);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    auto near = [&](__m128d p, __m128d last) {
        return _mm_cmplt_pd(_mm_and_pd(_mm_sub_pd(p, last), magnitude), one);
    };
    __m128d last = map(pts[0]);
    push(out, last);
    const std::size_t stop = n - 1;  // the last vertex is kept whatever its place
    std::size_t i = 1;
    // Runs of near vertices four at a time, one branch for the four; the first far one
    // is found from their masks. A kept vertex is a dozen or more on at fit view.
    while (i + 4 <= stop) {
        const __m128d a = near(map(pts[i]), last), b = near(map(pts[i + 1]), last);
        const __m128d c = near(map(pts[i + 2]), last), d = near(map(pts[i + 3]), last);
        if (_mm_movemask_pd(_mm_and_pd(_mm_and_pd(a, b), _mm_and_pd(c, d))) == 3) {
            i += 4;
            continue;
        }
        const unsigned bits = static_cast<unsigned>(_mm_movemask_pd(a) | _mm_movemask_pd(b) << 2 |
                                                    _mm_movemask_pd(c) << 4 | _mm_movemask_pd(d) << 6);
        i += static_cast<std::size_t>(__builtin_ctz(~bits)) / 2;
        last = map(pts[i]);
        push(out, last);
        ++i;
    }
    for (; i < stop; ++i) {
        const __m128d p = map(pts[i]);
        if (_mm_movemask_pd(near(p, last)) != 3) {
            push(out, p);
            last = p;
        }
    }
    if (n > 1)
        push(out, map(pts[n - 1]));
#else
    QPointF last = state.to_screen_coords(pts[0].x(), pts[0].y());
    out.push_back(last);
    for (std::size_t i = 1; i < n; ++i) {
        const QPointF p = state.to_screen_coords(pts[i].x(), pts[i].y());
        if (i + 1 < n && std::abs(p.x() - last.x()) < 1.0 && std::abs(p.y() - last.y()) < 1.0)
            continue;
        out.push_back(p);
        last = p;
    }
#endif
}

void drop_straight_runs(const QPointF* poly, std::size_t n, double tol, std::vector<QPointF>& out)
{
    out.clear();
    if (n < 3) {
        out.assign(poly, poly + n);
        return;
    }
    std::size_t anchor = 0;
    out.push_back(poly[0]);
    for (std::size_t j = 2; j < n; ++j) {
        if (j - anchor <= 16 && fits(poly, anchor, j, tol))
            continue;
        anchor = j - 1;
        out.push_back(poly[anchor]);
    }
    out.push_back(poly[n - 1]);
}
