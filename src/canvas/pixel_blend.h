#pragma once
// Premultiplied ARGB arithmetic of the canvas's own blends (labels, raster lines).
#include <QRgb>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// x * a / 255 for the four channels of a pixel, two channels per multiply.
inline quint32 byte_mul(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

// A colour through each coverage level 0..255, premultiplied, and what each leaves of
// the pixel below: source-over is then source_at[c] + byte_mul(d, keep_at[c]).
struct CoverageColour {
    QRgb source_at[256];
    quint32 keep_at[256];
    explicit CoverageColour(QRgb colour = 0) { set(colour); }
    void set(QRgb colour)
    {
        const QRgb src = qPremultiply(colour);
        for (quint32 c = 0; c < 256; ++c) {
            source_at[c] = c == 255 ? src : byte_mul(src, c);
            keep_at[c] = 255 - qAlpha(source_at[c]);
        }
    }
    quint32 over(quint32 d, quint32 c) const { return source_at[c] + byte_mul(d, keep_at[c]); }
};

// floor() for values well inside the int range, without the library call that x86-64
// without SSE4.1 makes of std::floor.
inline int floor_to_int(double v)
{
    const int i = static_cast<int>(v);
    return v < i ? i - 1 : i;
}

#if defined(__SSE2__)
namespace pixel_blend_detail {

// x * a / 255 rounded as byte_mul does it, in 16-bit lanes.
inline __m128i mul_255(__m128i x, __m128i a)
{
    const __m128i t = _mm_mullo_epi16(x, a);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
}

// Source-over of two pixels (16-bit lanes) through their coverages (each repeated in its
// pixel's four lanes): the scalar table's source_at[c] + byte_mul(d, keep_at[c]).
inline __m128i over_2(__m128i d, __m128i cov, __m128i src)
{
    const __m128i s = mul_255(src, cov);
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_add_epi16(s, mul_255(d, _mm_sub_epi16(_mm_set1_epi16(255), a)));
}

// What two premultiplied pixels (16-bit lanes) leave of the two below them:
// byte_mul(d, 255 - alpha(s)) per channel.
inline __m128i kept_under_2(__m128i d, __m128i s)
{
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    return mul_255(d, _mm_sub_epi16(_mm_set1_epi16(255), a));
}

} // namespace pixel_blend_detail
#endif

// Source-over of n premultiplied pixels onto a premultiplied row, bit for bit as the
// raster engine blends an image: s + byte_mul(d, 255 - alpha(s)) per pixel (an opaque
// pixel replaces, a transparent one keeps). Groups of four go through SSE2, a group of
// transparent pixels passed over.
inline void blend_premultiplied_row(QRgb* dst, const QRgb* src, int n)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= n; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff)
            continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
        const __m128i lo = pixel_blend_detail::kept_under_2(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero));
        const __m128i hi = pixel_blend_detail::kept_under_2(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_add_epi8(s, _mm_packus_epi16(lo, hi)));
    }
#endif
    for (; x < n; ++x) {
        const QRgb s = src[x];
        if (s != 0)
            dst[x] = s + byte_mul(dst[x], 255 - qAlpha(s));
    }
}

// Source-over through the coverages [from, to) of a row, by the colour's tables of
// coverage levels. The row holds `room` pixels from x = 0 (no pixel at or past it is
// touched) and cov[to .. to + 2] must read as 0: groups of four pixels go through SSE2
// (a pixel of no coverage is written back unchanged), bit for bit the scalar result.
inline void blend_coverage_row(QRgb* row, const uchar* cov, int from, int to, int room, const CoverageColour& colour)
{
    int x = from;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i src = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(colour.source_at[255])), zero);
    const __m128i src2 = _mm_unpacklo_epi64(src, src);
    for (; x < to && x + 4 <= room; x += 4) {
        quint32 c4;
        std::memcpy(&c4, cov + x, 4);
        if (c4 == 0)
            continue;
        const __m128i c16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c4)), zero);
        const __m128i pairs = _mm_unpacklo_epi16(c16, c16);  // c0 c0 c1 c1 c2 c2 c3 c3
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i lo = pixel_blend_detail::over_2(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(pairs, pairs), src2);
        const __m128i hi = pixel_blend_detail::over_2(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(pairs, pairs), src2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(lo, hi));
    }
#else
    (void)room;
#endif
    for (; x < to; ++x) {
        const quint32 c = cov[x];
        if (c != 0)
            row[x] = colour.over(row[x], c);
    }
}
