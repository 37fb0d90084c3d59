#pragma once
// The generator behind the pseudo-random fills (surface marks, talus): the reference
// 32-bit Mersenne Twister seeded by init_by_array, with 53-bit doubles, so that the canvas,
// the DXF and the PDF draw the same marks and a file drawn elsewhere by the same rules
// matches. std::mt19937 with std::seed_seq seeds differently.
#include <QPointF>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class FillRandom {
public:
    // Seeded by init_by_array with the 32-bit words of |seed|, least significant first
    // (one word 0 for a zero seed).
    explicit FillRandom(std::int64_t seed);
    // Seeded by the reference init_by_array with the given key.
    static FillRandom from_key(const std::vector<std::uint32_t>& key);

    std::uint32_t next_u32();
    // [0, 1) with 53 random bits.
    double res53();
    double uniform(double a, double b) { return a + (b - a) * res53(); }

private:
    FillRandom() = default;
    void init_genrand(std::uint32_t s);
    void init_by_array(const std::vector<std::uint32_t>& key);
    void twist();

    std::array<std::uint32_t, 624> mt_{};
    int mti_ = 625;
};

// |v| as an unsigned 64-bit value (defined for the most negative value too).
std::uint64_t fill_seed_magnitude(std::int64_t v);

// T(v): v truncated towards zero, or nothing when it is not finite or does not fit in a
// signed 64-bit integer (coordinates that large cannot be seeded).
std::optional<std::int64_t> fill_truncate_i64(double v);

// The contour seed T((minx + maxx + miny + maxy) x 1000) XOR (n << 8); 0 for an empty
// contour; nothing when the sum overflows.
std::optional<std::int64_t> contour_fill_seed(const std::vector<QPointF>& contour);
