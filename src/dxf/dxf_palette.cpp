// The AutoCAD colour index palette. Indices 10..249 are 24 hues in 15-degree steps,
// each in five brightness levels, alternating full and half saturation; the levels and
// the truncation below reproduce the standard table exactly.
#include "dxf/dxf_reader.h"

#include <array>
#include <climits>

namespace dxf {
namespace {

std::array<std::uint32_t, 256> build_palette() {
    std::array<std::uint32_t, 256> p{};
    const std::uint32_t fixed[10] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                     0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
    for (int i = 0; i < 10; ++i) p[i] = fixed[i];
    // Brightness levels times 2 (255, 204, 153, 127.5, 76.5) keep the arithmetic exact.
    const int level2[5] = {510, 408, 306, 255, 153};
    for (int i = 10; i < 250; ++i) {
        const int hue_step = (i - 10) / 10; // 0..23, 15 degrees each
        const int v = i % 10;
        const int level = level2[v / 2];
        const bool pastel = (v % 2) == 1;
        // Component fractions in quarters over the six 60-degree sectors.
        const int sector = hue_step / 4, k = hue_step % 4;
        int q[3] = {0, 0, 0}; // r, g, b in quarters (0..4)
        switch (sector) {
        case 0: q[0] = 4; q[1] = k; q[2] = 0; break;
        case 1: q[0] = 4 - k; q[1] = 4; q[2] = 0; break;
        case 2: q[0] = 0; q[1] = 4; q[2] = k; break;
        case 3: q[0] = 0; q[1] = 4 - k; q[2] = 4; break;
        case 4: q[0] = k; q[1] = 0; q[2] = 4; break;
        default: q[0] = 4; q[1] = 0; q[2] = 4 - k; break;
        }
        std::uint32_t rgb = 0;
        for (int c = 0; c < 3; ++c) {
            // fraction in eighths: full saturation 2q, half saturation 4 + q.
            const int eighths = pastel ? 4 + q[c] : 2 * q[c];
            const int value = (level * eighths) / 16; // floor(level/2 * eighths/8)
            rgb = (rgb << 8) | static_cast<std::uint32_t>(value);
        }
        p[i] = rgb;
    }
    const std::uint32_t greys[6] = {0x333333, 0x505050, 0x696969, 0x828282, 0xBEBEBE, 0xFFFFFF};
    for (int i = 0; i < 6; ++i) p[250 + i] = greys[i];
    return p;
}

const std::array<std::uint32_t, 256>& palette() {
    static const std::array<std::uint32_t, 256> p = build_palette();
    return p;
}

} // namespace

std::uint32_t aci_to_rgb(int aci) {
    if (aci < 0) aci = -aci; // a negative colour marks a layer that is off
    if (aci < 1 || aci > 255) return palette()[7];
    return palette()[aci];
}

int rgb_to_aci(std::uint32_t rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    int best = 7;
    long best_d = LONG_MAX;
    for (int i = 1; i < 256; ++i) {
        const std::uint32_t c = palette()[i];
        const long dr = r - int((c >> 16) & 0xFF), dg = g - int((c >> 8) & 0xFF), db = b - int(c & 0xFF);
        const long d = dr * dr + dg * dg + db * db;
        if (d < best_d) { best_d = d; best = i; }
    }
    return best;
}

} // namespace dxf
