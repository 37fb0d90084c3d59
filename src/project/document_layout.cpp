#include "project/document_layout.h"

#include "surface/parallel_tasks.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace project::layout {

namespace {

// A line that starts, after exactly 4 or 8 blanks, with a key, ']' or '}'.
struct LineEvent {
    std::size_t at; // offset of the first non-blank byte
    int indent;
};

int blanks_at(const char* text, std::size_t size, std::size_t i, int limit)
{
    int n = 0;
    while (i + static_cast<std::size_t>(n) < size && n <= limit && text[i + static_cast<std::size_t>(n)] == ' ')
        ++n;
    return n;
}

std::vector<LineEvent> scan_lines(const char* text, std::size_t size, unsigned threads)
{
    const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(threads * 4, size >> 20));
    std::vector<std::vector<LineEvent>> found(parts);
    parallel_tasks(parts, threads, [&](std::size_t k) {
        std::vector<LineEvent> mine;  // moved in at the end: the parts' vectors share cache lines
        const std::size_t b = size * k / parts, e = size * (k + 1) / parts;
        const char* p = text + b;
        const char* end = text + e;
        while (p < end) {
            const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            if (!nl)
                break;
            const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(nl) - text) + 1;
            p = text + i;
            const int n = blanks_at(text, size, i, 8);
            if ((n == 4 || n == 8) && i + static_cast<std::size_t>(n) < size) {
                const char c = text[i + static_cast<std::size_t>(n)];
                if (c == '"' || c == ']' || c == '}')
                    mine.push_back({i + static_cast<std::size_t>(n), n});
            }
        }
        found[k] = std::move(mine);
    });
    std::vector<LineEvent> out;
    for (auto& f : found)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

// The plain key at `at` (a quote), or empty when it holds an escape.
std::string_view key_at(const char* text, std::size_t size, std::size_t at, std::size_t* after)
{
    std::size_t i = at + 1;
    while (i < size && text[i] != '"' && text[i] != '\\' && text[i] != '\n')
        ++i;
    if (i >= size || text[i] != '"')
        return {};
    *after = i + 1;
    return std::string_view(text + at + 1, i - at - 1);
}

// Offset of the value after the key's colon, or size.
std::size_t value_at(const char* text, std::size_t size, std::size_t after_key)
{
    const char* end = text + size;
    const char* p = skip_ws(text + after_key, end);
    if (p == end || *p != ':')
        return size;
    p = skip_ws(p + 1, end);
    return static_cast<std::size_t>(p - text);
}



// The matching of find_graphics_arrays over line events. line(i) gives the text of
// event i from its first non-blank byte: a pointer and how many bytes may be read there.
template <typename Line>
std::vector<std::optional<ArrayExtent>> match_graphics_arrays(const std::vector<LineEvent>& ev, Line&& line,
                                                              const std::vector<std::string_view>& keys)
{
    std::vector<std::optional<ArrayExtent>> out(keys.size());
    std::size_t g = ev.size();
    for (std::size_t i = 0; i < ev.size(); ++i) {
        const auto [t, n] = line(i);
        if (ev[i].indent != 4 || t[0] != '"')
            continue;
        std::size_t after = 0;
        if (key_at(t, n, 0, &after) != "graphics")
            continue;
        if (g != ev.size())
            return out; // twice: left to the ordinary parse
        const std::size_t v = value_at(t, n, after);
        if (v >= n || t[v] != '{')
            return out;
        g = i;
    }
    if (g == ev.size())
        return out;
    std::vector<int> seen(keys.size(), 0);
    for (std::size_t i = g + 1; i < ev.size() && ev[i].indent != 4; ++i) {
        const auto [t, n] = line(i);
        if (ev[i].indent != 8 || t[0] != '"')
            continue;
        std::size_t after = 0;
        const std::string_view k = key_at(t, n, 0, &after);
        for (std::size_t j = 0; j < keys.size(); ++j) {
            if (k != keys[j])
                continue;
            if (++seen[j] > 1) {
                out[j].reset();
                break;
            }
            const std::size_t v = value_at(t, n, after);
            if (v >= n || t[v] != '[' || i + 1 >= ev.size())
                break;
            const LineEvent& next = ev[i + 1];
            if (next.indent != 8 || line(i + 1).first[0] != ']')
                break; // an empty or inline array: small, parsed as it stands
            out[j] = ArrayExtent{ev[i].at + v, next.at};
            break;
        }
    }
    return out;
}

} // namespace

std::vector<std::optional<ArrayExtent>> find_graphics_arrays(const char* text, std::size_t size,
                                                             const std::vector<std::string_view>& keys,
                                                             unsigned threads)
{
    const std::vector<LineEvent> ev = scan_lines(text, size, threads);
    return match_graphics_arrays(
        ev, [&](std::size_t i) { return std::make_pair(text + ev[i].at, size - ev[i].at); }, keys);
}

std::vector<std::optional<ArrayExtent>> find_graphics_arrays(const std::vector<StructureLine>& lines,
                                                             const std::vector<std::string_view>& keys)
{
    std::vector<LineEvent> ev;
    ev.reserve(lines.size());
    for (const StructureLine& l : lines)
        ev.push_back({l.at, l.indent});
    return match_graphics_arrays(
        ev, [&](std::size_t i) { return std::make_pair(lines[i].head.data(), lines[i].head.size()); }, keys);
}

namespace {

// Calls f(j) for the offset j of every line break in block[from, to), in order.
template <typename F>
void for_each_line_break(const char* block, std::size_t from, std::size_t to, F&& f)
{
    std::size_t j = from;
#if defined(__SSE2__)
    // Sixteen bytes at a time: most lines of a project file are short.
    const __m128i nl = _mm_set1_epi8('\n');
    for (; to - j >= 16; j += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + j));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nl)));
        while (mask) {
            f(j + static_cast<std::size_t>(__builtin_ctz(mask)));
            mask &= mask - 1;
        }
    }
#endif
    for (; j < to; ++j)
        if (block[j] == '\n')
            f(j);
}

} // namespace

void scan_block(const char* block, std::size_t from, std::size_t to, std::size_t text_size, int element_indent,
                std::vector<StructureLine>& lines, std::size_t& first_element)
{
    first_element = std::size_t(-1);
    const std::size_t avail = std::min(text_size, to + kBlockOverlap) - from;
    const auto e = static_cast<std::size_t>(element_indent);
    for_each_line_break(block, 0, to - from, [&](std::size_t j) {
        const std::size_t i = j + 1;
        // A top-level line has a non-blank at its 5th or 9th byte; the deeper lines that
        // make up nearly all of a file have blanks at both.
        if (e > 8 && i + e < avail && block[i + 4] == ' ' && block[i + 8] == ' ') {
            if (first_element != std::size_t(-1) || block[i + e] != '{')
                return;
        }
        const int n = blanks_at(block, avail, i, std::max(8, element_indent));
        const std::size_t at = i + static_cast<std::size_t>(n);
        if (at >= avail)
            return;
        const char c = block[at];
        if ((n == 4 || n == 8) && (c == '"' || c == ']' || c == '}'))
            lines.push_back({from + at, n, std::string(block + at, std::min(kHeadBytes, avail - at))});
        else if (n == element_indent && c == '{' && first_element == std::size_t(-1))
            first_element = from + at;
    });
}

std::vector<std::size_t> split_points(const char* text, const ArrayExtent& a, int element_indent,
                                      std::size_t pieces)
{
    std::vector<std::size_t> starts{a.open + 1};
    if (pieces <= 1 || a.close <= a.open + 1)
        return starts;
    const std::size_t span = a.close - a.open;
    for (std::size_t k = 1; k < pieces; ++k) {
        std::size_t p = a.open + span * k / pieces;
        if (p <= starts.back())
            continue;
        while (p < a.close) {
            const void* nl = std::memchr(text + p, '\n', a.close - p);
            if (!nl)
                break;
            const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(nl) - text) + 1;
            const int n = blanks_at(text, a.close, i, element_indent);
            const std::size_t at = i + static_cast<std::size_t>(n);
            if (n == element_indent && at < a.close && text[at] == '{') {
                if (at > starts.back())
                    starts.push_back(at);
                break;
            }
            p = i;
        }
    }
    return starts;
}

} // namespace project::layout
