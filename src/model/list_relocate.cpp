#include "model/list_relocate.h"

#include "model/surface_records.h"

#include <thread>

static_assert(!bytes_relocatable<TinTriangle>::value || sizeof(TinTriangle) == 3 * sizeof(PointPtr),
              "a TIN triangle moved by its bytes holds its three point references only");

void move_bytes(void* dst, const void* src, std::size_t bytes)
{
    constexpr std::size_t kPart = std::size_t(4) << 20;
    auto* d = static_cast<char*>(dst);
    const auto* s = static_cast<const char*>(src);
    const std::size_t gap = d < s ? static_cast<std::size_t>(s - d) : static_cast<std::size_t>(d - s);
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    const std::size_t parts = std::min(threads, bytes / kPart);
    if (parts < 2 || gap == 0 || gap > bytes / parts / 4) {
        std::memmove(dst, src, bytes);
        return;
    }
    // Part j moves the bytes at offsets [a, b) of the source to the same offsets of the
    // destination. The `gap` source bytes that a neighbouring part overwrites (its
    // destination reaches into them) are set aside first and written after all parts.
    const std::size_t len = bytes / parts;
    const bool down = d < s;
    struct Part {
        std::size_t a, b, aside_at;
    };
    std::vector<Part> plan;
    std::vector<char> aside;
    for (std::size_t j = 0; j < parts; ++j) {
        const std::size_t a = j * len, b = j + 1 == parts ? bytes : a + len;
        Part p{a, b, bytes};
        if (down && j + 1 < parts)
            p = {a, b - gap, b - gap};
        else if (!down && j > 0)
            p = {a + gap, b, a};
        if (p.aside_at < bytes)
            aside.insert(aside.end(), s + p.aside_at, s + p.aside_at + gap);
        plan.push_back(p);
    }
    auto run = [&](std::size_t j) { std::memmove(d + plan[j].a, s + plan[j].a, plan[j].b - plan[j].a); };
    std::vector<std::thread> helpers;
    std::size_t j = 1;
    try {
        for (; j < parts; ++j)
            helpers.emplace_back(run, j);
    } catch (...) {
        // No thread to be had: the rest are moved here.
    }
    for (std::size_t k = j; k < parts; ++k)
        run(k);
    run(0);
    for (std::thread& t : helpers)
        t.join();
    std::size_t at = 0;
    for (const Part& p : plan)
        if (p.aside_at < bytes) {
            std::memcpy(d + p.aside_at, aside.data() + at, gap);
            at += gap;
        }
}
