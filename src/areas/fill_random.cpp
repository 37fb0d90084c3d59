/*
 * Produces repeatable pseudo-random numbers for the fills, and the seeds they start from. A seed
 * or key goes through init_by_array into mt_; next_u32 then hands out the words one by one and
 * calls twist when the block is used up, and res53 joins two words into a double. Each draw
 * advances the shared state, so two users get the same marks only if they draw in the same order.
 */
#include "areas/fill_random.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int N = 624;
constexpr int M = 397;
constexpr std::uint32_t MATRIX_A = 0x9908b0dfu;
constexpr std::uint32_t UPPER = 0x80000000u;
constexpr std::uint32_t LOWER = 0x7fffffffu;
} // namespace

void FillRandom::init_genrand(std::uint32_t s)
{
    mt_[0] = s;
    for (int i = 1; i < N; ++i)
        mt_[i] = 1812433253u * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
    // Marks the block as used up, so the first next_u32 twists before it returns a word.
    mti_ = N;
}

void FillRandom::init_by_array(const std::vector<std::uint32_t>& key)
{
    init_genrand(19650218u);
    const int len = static_cast<int>(key.size());
    int i = 1, j = 0;
    // Takes the larger length so that every key word is mixed in and every state word is reached.
    // The key must not be empty, since key[j] is read at once; from_key puts a single 0 in its
    // place.
    for (int k = std::max(N, len); k > 0; --k) {
        mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525u)) + key[j] + static_cast<std::uint32_t>(j);
        if (++i >= N) {
            // Slot 0 gets a copy of the last word because the next step, at i = 1, reads mt_[i -
            // 1].
            mt_[0] = mt_[N - 1];
            i = 1;
        }
        if (++j >= len)
            j = 0;
    }
    for (int k = N - 1; k > 0; --k) {
        mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941u)) - static_cast<std::uint32_t>(i);
        if (++i >= N) {
            mt_[0] = mt_[N - 1];
            i = 1;
        }
    }
    // A set top bit guarantees that the state is not all zeros, from which the generator could
    // never leave.
    mt_[0] = 0x80000000u;
}

void FillRandom::twist()
{
    // Works in place, so the ascending order matters: from k = 227 on, (k + M) % N wraps to 0 and
    // reads words already renewed in this pass.
    for (int k = 0; k < N; ++k) {
        const std::uint32_t y = (mt_[k] & UPPER) | (mt_[(k + 1) % N] & LOWER);
        mt_[k] = mt_[(k + M) % N] ^ (y >> 1) ^ ((y & 1u) ? MATRIX_A : 0u);
    }
    mti_ = 0;
}

std::uint32_t FillRandom::next_u32()
{
    if (mti_ >= N)
        twist();
    std::uint32_t y = mt_[mti_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

double FillRandom::res53()
{
    // a keeps 27 bits and b 26, so a * 2^26 + b stays below 2^53 and the result below 1. The first
    // word drawn must go to a.
    const std::uint32_t a = next_u32() >> 5, b = next_u32() >> 6;
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

FillRandom FillRandom::from_key(const std::vector<std::uint32_t>& key)
{
    FillRandom r;
    r.init_by_array(key.empty() ? std::vector<std::uint32_t>{0u} : key);
    return r;
}

FillRandom::FillRandom(std::int64_t seed)
{
    // The sign is dropped: 5 and -5 start the same sequence.
    const std::uint64_t m = fill_seed_magnitude(seed);
    std::vector<std::uint32_t> key{static_cast<std::uint32_t>(m & 0xffffffffu)};
    if (m >> 32)
        key.push_back(static_cast<std::uint32_t>(m >> 32));
    init_by_array(key);
}

std::uint64_t fill_seed_magnitude(std::int64_t v)
{
    const std::uint64_t u = static_cast<std::uint64_t>(v);
    // Negation is done on the unsigned value, because negating the most negative signed value
    // would overflow.
    return v < 0 ? (~u + 1u) : u;
}

std::optional<std::int64_t> fill_truncate_i64(double v)
{
    // 2^63 is exact in a double; [-2^63, 2^63) converts without overflow.
    constexpr double LIMIT = 9223372036854775808.0;
    if (!std::isfinite(v))
        return std::nullopt;
    const double t = std::trunc(v);
    if (t >= LIMIT || t < -LIMIT)
        return std::nullopt;
    return static_cast<std::int64_t>(t);
}

std::optional<std::int64_t> contour_fill_seed(const std::vector<QPointF>& contour)
{
    if (contour.empty())
        return std::int64_t(0);
    double minx = contour[0].x(), maxx = minx, miny = contour[0].y(), maxy = miny;
    for (const QPointF& p : contour) {
        minx = std::min(minx, p.x());
        maxx = std::max(maxx, p.x());
        miny = std::min(miny, p.y());
        maxy = std::max(maxy, p.y());
    }
    const std::optional<std::int64_t> s = fill_truncate_i64((minx + maxx + miny + maxy) * 1000.0);
    if (!s)
        return std::nullopt;
    // Only the bounding box and the point count matter, not the point order. Four corners of a
    // square from (0, 0) to (10, 10) give 20000 XOR 1024 = 18976.
    const std::uint64_t n = static_cast<std::uint64_t>(contour.size()) << 8;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(*s) ^ n);
}
