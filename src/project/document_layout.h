#pragma once
// Finding the large arrays of a project file by its layout, so that they can be parsed
// in parallel pieces. The layout is only a guess (any valid JSON may be opened): the
// pieces are always verified by the parsers, which must meet end to end, and anything
// that does not fit falls back to one ordinary parse.
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace project::layout {

// Offsets of the '[' and ']' of one array value.
struct ArrayExtent {
    std::size_t open = 0;
    std::size_t close = 0;
};

// For each key, the extent of the array value of graphics.<key> when the text is laid
// out as the writer lays it out (members of the top level indented 4, of graphics 8, a
// non-empty array closing on a line of its own); nullopt where that is not found.
// Relies on a line break never standing inside a JSON string.
std::vector<std::optional<ArrayExtent>> find_graphics_arrays(const char* text, std::size_t size,
                                                             const std::vector<std::string_view>& keys,
                                                             unsigned threads);

// find_graphics_arrays for a text in the writer's layout without reading the insides of
// the arrays named by `keys`: the lines are walked in order, and such an array of
// records (each element's '{' alone on a line indented element_indent blanks) is crossed
// by probes for the last element of its first element's kind. nullopt where the walk
// would read too much line by line (another layout): the caller scans every line then.
// A probe misled by an unusual text gives extents that the piece parsers refuse.
std::optional<std::vector<std::optional<ArrayExtent>>> find_graphics_arrays_skipping(
    const char* text, std::size_t size, const std::vector<std::string_view>& keys, int element_indent);

// A line of the top levels of the writer's layout (4 or 8 blanks, then a key, ']' or
// '}'), as found by scan_block: its offset (of the first non-blank byte), its indent and
// the text from there on, up to kHeadBytes bytes (across line breaks).
struct StructureLine {
    std::size_t at = 0;
    int indent = 0;
    std::string head;
};
constexpr std::size_t kHeadBytes = 256;
// How far past a block scan_block may look: the blanks of a line and its head.
constexpr std::size_t kBlockOverlap = kHeadBytes + 64;

// Scans the lines that start after a line break at [from, to) of a text of text_size
// bytes, given as `block`: the text from `from` on, up to kBlockOverlap bytes past `to`
// (or the end of the text). Appends the top-level lines, as find_graphics_arrays finds
// them, to `lines`, and gives the offset of the '{' of the first line that holds exactly
// element_indent blanks and then '{' (or npos when there is none).
void scan_block(const char* block, std::size_t from, std::size_t to, std::size_t text_size, int element_indent,
                std::vector<StructureLine>& lines, std::size_t& first_element);

// find_graphics_arrays over the top-level lines of a whole text, in text order.
std::vector<std::optional<ArrayExtent>> find_graphics_arrays(const std::vector<StructureLine>& lines,
                                                             const std::vector<std::string_view>& keys);

// Candidate starts of the array's elements splitting it into about `pieces` runs of
// similar size: the first is just past '['; each other is the first element opening
// '{' at the start of a line indented `element_indent` blanks found after a nominal
// split point. The candidates are checked by the piece parsers.
std::vector<std::size_t> split_points(const char* text, const ArrayExtent& a, int element_indent,
                                      std::size_t pieces);

// Blanks, line breaks, tabs and returns, skipped eight blanks at a time.
inline const char* skip_ws(const char* p, const char* end)
{
    constexpr unsigned long long kEightBlanks = 0x2020202020202020ULL;
    for (;;) {
        while (end - p >= 8) {
            unsigned long long w;
            std::memcpy(&w, p, 8);
            if (w != kEightBlanks)
                break;
            p += 8;
        }
        if (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) {
            ++p;
            continue;
        }
        return p;
    }
}

} // namespace project::layout
