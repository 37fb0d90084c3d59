// Items taken out of long lists and put back by moving their bytes, in parts on several
// threads, against the standard library's element moves and memmove.
#include "model/list_relocate.h"
#include "model/model_list.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<unsigned char> pattern(std::size_t n)
{
    std::vector<unsigned char> v(n);
    std::uint32_t x = 2463534242u;
    for (unsigned char& c : v) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<unsigned char>(x);
    }
    return v;
}

// The positions of a case for a list of n items.
std::vector<std::size_t> positions(const std::vector<double>& at, std::size_t n)
{
    std::vector<std::size_t> out;
    for (double f : at)
        out.push_back(std::min(n - 1, static_cast<std::size_t>(f * double(n))));
    return out;
}

const std::vector<std::vector<double>> kCases = {
    {0.0},                                   // the first item
    {1.0},                                   // the last
    {0.5},                                   // one in the middle: a tail of half the list
    {0.3, 0.3000004, 0.3000008},             // neighbours
    {0.0, 0.25, 0.5, 0.75, 1.0},             // spread, both ends
    {0.01, 0.02, 0.4, 0.41, 0.42, 0.9, 0.99}, // as a relief point's star lies in a TIN
};

long use_count_of(const std::shared_ptr<int>& p) { return p.use_count(); }
long use_count_of(const TinTriangle& t) { return t.p[1].use_count(); }
bool same(const std::shared_ptr<int>& a, const std::shared_ptr<int>& b) { return a == b; }
bool same(const TinTriangle& a, const TinTriangle& b) { return a.p == b.p; }

template <typename T, typename Make>
void expect_out_and_back(std::size_t n, Make make)
{
    for (const std::vector<double>& c : kCases) {
        std::vector<T> orig;
        for (std::size_t i = 0; i < n; ++i)
            orig.push_back(make(i));
        std::vector<std::size_t> pos = positions(c, n);
        pos.erase(std::unique(pos.begin(), pos.end()), pos.end());
        SCOPED_TRACE(testing::Message() << pos.size() << " positions from " << pos.front());
        ModelList<T> list;
        list = orig;
        std::vector<T> taken, kept;
        for (std::size_t i = 0, k = 0; i < n; ++i)
            (k < pos.size() && pos[k] == i ? (++k, taken) : kept).push_back(orig[i]);
        take_out_positions(list, pos);
        ASSERT_EQ(list.size(), kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i)
            ASSERT_TRUE(same(list[i], kept[i])) << "kept item " << i;
        kept.clear();
        put_in_positions(list, pos, taken);
        ASSERT_EQ(list.size(), n);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_TRUE(same(list[i], orig[i])) << "item " << i;
        taken.clear();
        list.clear();
        // Each item is held by `orig` alone again: none leaked a reference or lost one.
        for (std::size_t i = 0; i < n; i += 997)
            ASSERT_EQ(use_count_of(orig[i]), 1) << "item " << i;
    }
}

} // namespace

// Up and down by a few bytes, by an item of a triangle, by a page and by a megabyte, over
// lengths below and above the size split into parts.
TEST(ListRelocate, MoveBytesIsMemmove)
{
    for (std::size_t bytes : {std::size_t(64), std::size_t(9) << 20, (std::size_t(17) << 20) + 13})
        for (std::ptrdiff_t shift : {1, -1, 48, -48, 4096, -4096, 1 << 20, -(1 << 20)}) {
            const std::size_t gap = static_cast<std::size_t>(std::abs(shift));
            const std::vector<unsigned char> start = pattern(bytes + gap);
            std::vector<unsigned char> ours = start, theirs = start;
            const std::size_t from = shift > 0 ? gap : 0, to = shift > 0 ? 0 : gap;
            move_bytes(ours.data() + to, ours.data() + from, bytes);
            std::memmove(theirs.data() + to, theirs.data() + from, bytes);
            EXPECT_TRUE(ours == theirs) << bytes << " bytes by " << shift;
        }
}

TEST(ListRelocate, SharedPointersOutAndBackInOrder)
{
    // 700 000 pointers: 11 MB, moved in parts; and a short list moved whole.
    for (std::size_t n : {std::size_t(700000), std::size_t(50)})
        expect_out_and_back<std::shared_ptr<int>>(n, [](std::size_t i) { return std::make_shared<int>(int(i)); });
}

TEST(ListRelocate, TrianglesOutAndBackInOrder)
{
    std::vector<PointPtr> corners;
    for (int i = 0; i < 1000; ++i)
        corners.push_back(make_point(QString::number(i), 6172000.0 + i, 7400000.0 + i, 100.0));
    // 260 000 triangles: 12 MB. Each triangle's middle corner is its own point, so its
    // count tells that the triangle was neither copied nor dropped twice.
    expect_out_and_back<TinTriangle>(260000, [&](std::size_t i) {
        return TinTriangle{{corners[i % 1000], std::make_shared<Point>(*corners[(i + 1) % 1000]),
                            corners[(i + 2) % 1000]}};
    });
}
