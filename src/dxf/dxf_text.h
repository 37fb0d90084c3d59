#pragma once
// Text encodings of DXF files, shared by the reader and the writer.
#include <string>
#include <string_view>

namespace dxf {
namespace text {

// True for the versions whose files are UTF-8 (AC1021 = R2007 and later).
bool version_is_utf8(std::string_view acadver);

// Converts a stored string to UTF-8: decodes the code page (ignored for UTF-8 files;
// a value that is not valid UTF-8 there falls back to Windows-1252) and resolves the
// \U+XXXX escapes.
std::string decode(std::string_view raw, bool utf8_file, std::string_view codepage);

// Resolves TEXT control codes: %%c, %%d, %%p, %%%, %%nnn; drops the %%u / %%o toggles.
std::string resolve_text_codes(std::string_view s);
// MTEXT content without its formatting codes; \P becomes a line feed.
std::string mtext_plain(std::string_view s);

// Makes a UTF-8 text safe as one DXF value: line breaks and other control characters
// become blanks (or \P in MTEXT when mtext is set), and for files before R2007 every
// character outside ASCII becomes \U+XXXX (characters above U+FFFF as a surrogate pair).
std::string encode_value(std::string_view utf8, bool utf8_file, bool mtext = false);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t cp);

} // namespace text
} // namespace dxf
