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

// How far the walk of find_graphics_arrays_skipping reads line by line before it leaves
// the text to the scan of every line.
constexpr std::size_t kWalkLimit = 64u << 20;

// Start of the line after the one holding offset at, or size.
std::size_t next_line(const char* text, std::size_t size, std::size_t at)
{
    if (at >= size)
        return size;
    const void* nl = std::memchr(text + at, '\n', size - at);
    return nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text) + 1 : size;
}

// The records of one array of the writer's layout: an element is a line of exactly
// `indent` blanks and '{' alone, its kind the key on the line after it.
class RecordProbe {
public:
    RecordProbe(const char* text, std::size_t size, int indent) : text_(text), size_(size), indent_(indent) {}

    // The kind of the element whose '{' line starts at s (its indent included), or
    // empty when s starts no element.
    std::string_view kind(std::size_t s) const
    {
        const auto e = static_cast<std::size_t>(indent_);
        if (blanks_at(text_, size_, s, indent_) != indent_ || s + e + 1 >= size_ || text_[s + e] != '{' ||
            text_[s + e + 1] != '\n')
            return {};
        const std::size_t k = s + e + 2;
        if (blanks_at(text_, size_, k, indent_ + 4) != indent_ + 4)
            return {};
        const std::size_t q = k + e + 4;
        if (q >= size_ || text_[q] != '"')
            return {};
        const void* close = std::memchr(text_ + q + 1, '"', std::min<std::size_t>(size_ - q - 1, 256));
        if (!close)
            return {};
        return std::string_view(text_ + q, static_cast<std::size_t>(static_cast<const char*>(close) - (text_ + q)) + 1);
    }
    // The start of the first element after offset x when the lines up to it are all
    // inside the array (indented deeper than its elements, or closing an element) and it
    // is of `want`'s kind; npos otherwise.
    std::size_t element_after(std::size_t x, std::string_view want) const
    {
        constexpr std::size_t kProbeBytes = 1u << 20;
        const std::size_t stop = std::min(size_, x + kProbeBytes);
        for (std::size_t s = next_line(text_, size_, x); s < stop; s = next_line(text_, size_, s)) {
            const int n = blanks_at(text_, size_, s, indent_);
            if (n < indent_)
                return npos;
            if (n < indent_ + 1 && text_[s + static_cast<std::size_t>(n)] == '{')
                return kind(s) == want ? s : npos;
            if (n == indent_ && text_[s + static_cast<std::size_t>(n)] != '}')
                return npos; // an element's close is the only other line at its indent
        }
        return npos;
    }
    // The start of an element of the array beginning at first, at most a few kilobytes
    // before the array's last element ends: galloping, then halving.
    std::size_t near_last(std::size_t first) const
    {
        const std::string_view want = kind(first);
        if (want.empty())
            return first;
        std::size_t lo = first, hi = size_, step = 64u << 10;
        for (;;) {
            if (step >= size_ - lo) {
                hi = size_;
                break;
            }
            const std::size_t s = element_after(lo + step, want);
            if (s == npos) {
                hi = lo + step;
                break;
            }
            lo = s;
            step *= 2;
        }
        while (hi - lo > 4096) {
            const std::size_t mid = lo + (hi - lo) / 2;
            const std::size_t s = element_after(mid, want);
            if (s != npos && s < hi)
                lo = s;
            else
                hi = mid;
        }
        return lo;
    }
    static constexpr std::size_t npos = std::size_t(-1);

private:
    const char* text_;
    std::size_t size_;
    int indent_;
};

// The ']' of the last array of records of the text (a line of 8 blanks and ']' after
// an element's close), found by walking the lines back from the end; npos when the walk
// meets none in the last few megabytes.
std::size_t last_records_close(const char* text, std::size_t size, int element_indent)
{
    constexpr std::size_t kTailLimit = 8u << 20;
    std::size_t end = size, below = std::size_t(-1); // the line after the current one
    while (end > 0 && size - end < kTailLimit) {
        const char* nl = text + end;
        while (nl > text && nl[-1] != '\n')
            --nl;
        const std::size_t start = static_cast<std::size_t>(nl - text);
        const int n = blanks_at(text, size, start, element_indent);
        const std::size_t c = start + static_cast<std::size_t>(n);
        if (below != std::size_t(-1) && n == element_indent && c < size && text[c] == '}')
            return below;
        below = n == 8 && c < size && text[c] == ']' ? c : std::size_t(-1);
        if (start == 0)
            break;
        end = start - 1;
    }
    return std::size_t(-1);
}

} // namespace

std::optional<std::vector<std::optional<ArrayExtent>>> find_graphics_arrays_skipping(
    const char* text, std::size_t size, const std::vector<std::string_view>& keys, int element_indent)
{
    const RecordProbe probe(text, size, element_indent);
    // Elements too long for the probes (a contour line of megabytes) are crossed only in
    // the last array of records, up to the close that a walk from the end finds.
    std::optional<std::size_t> tail;
    std::vector<LineEvent> ev;
    std::size_t walked = 0;
    for (std::size_t at = 0;;) {
        const std::size_t i = next_line(text, size, at);
        if (i >= size)
            break;
        walked += i - at;
        if (walked > kWalkLimit)
            return std::nullopt;
        at = i;
        const int n = blanks_at(text, size, i, 8);
        const std::size_t c = i + static_cast<std::size_t>(n);
        if ((n != 4 && n != 8) || c >= size || (text[c] != '"' && text[c] != ']' && text[c] != '}'))
            continue;
        ev.push_back({c, n});
        std::size_t after = 0;
        const std::size_t line_end = next_line(text, size, c);
        if (n != 8 || text[c] != '"' || line_end < 2 || text[line_end - 2] != '[' ||
            std::find(keys.begin(), keys.end(), key_at(text, size, c, &after)) == keys.end())
            continue;
        // An array of one of the keys opens here: on from near its last element.
        if (probe.kind(line_end).empty())
            continue;
        at = probe.near_last(line_end);
        if (at != line_end)
            continue;
        if (!tail)
            tail = last_records_close(text, size, element_indent);
        if (*tail != std::size_t(-1) && *tail > line_end)
            at = *tail - 9; // the line break before the close's line
    }
    return match_graphics_arrays(
        ev, [&](std::size_t i) { return std::make_pair(text + ev[i].at, size - ev[i].at); }, keys);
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
    const auto indent = static_cast<std::size_t>(element_indent);
    // An element's '{' after its line break and indent, found by looking for the '{'
    // alone: inside a contour line of a hundred thousand number lines there is none,
    // where a walk line by line crossed each of them.
    auto opens_element = [&](std::size_t at) {
        if (text[at - indent - 1] != '\n')
            return false;
        for (std::size_t j = at - indent; j < at; ++j)
            if (text[j] != ' ')
                return false;
        return true;
    };
    for (std::size_t k = 1; k < pieces; ++k) {
        const std::size_t p = a.open + span * k / pieces;
        if (p <= starts.back())
            continue;
        // The line break must be at p or after it.
        for (std::size_t q = p + indent + 1; q < a.close; ++q) {
            const void* brace = std::memchr(text + q, '{', a.close - q);
            if (!brace)
                break;
            q = static_cast<std::size_t>(static_cast<const char*>(brace) - text);
            if (opens_element(q)) {
                if (q > starts.back())
                    starts.push_back(q);
                break;
            }
        }
    }
    return starts;
}

} // namespace project::layout
