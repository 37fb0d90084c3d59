#pragma once
// Premultiplied ARGB arithmetic of the canvas's own blends (labels, raster lines).
#include <QRgb>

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
