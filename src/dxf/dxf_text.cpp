/*
 * Converts text values between the bytes a DXF file stores and UTF-8, and strips the inline codes
 * of drawing text. On the way in, decode picks a character set from the file's version flag and
 * codepage, then resolves \U+XXXX escapes; resolve_text_codes and mtext_plain each take a decoded
 * string and remove the %% codes or the MTEXT formatting. On the way out, encode_value yields a
 * one-line value that decode can read back. The functions keep no state between calls except a
 * mutex-guarded cache of codecs.
 */
#include "dxf/dxf_text.h"

#include <QByteArray>
#include <QString>
#include <QTextCodec>

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace dxf {
namespace text {

// The comparison is lexicographic, which equals numeric order only because the length is fixed at
// six: "AC1015" sorts below "AC1021" and gives false, "AC1032" gives true. An empty or odd-length
// version counts as not UTF-8.
bool version_is_utf8(std::string_view v) {
    // "AC1021" and later compare as texts of the same length.
    return v.size() == 6 && v.substr(0, 2) == "AC" && v >= std::string_view("AC1021");
}

// Appends one code point as one to four bytes. For example 0x2300 takes the three-byte branch and
// becomes E2 8C 80.
void append_utf8(std::string& out, char32_t cp) {
    // Surrogates and values past the Unicode range have no valid UTF-8 form, so they become U+FFFD
    // and the output stays well formed.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

// Strict check that decode uses to tell real UTF-8 from codepage bytes. Pure ASCII and empty input
// pass.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) { ++i; continue; }
        int len = 0;
        char32_t cp = 0;
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        // A sequence cut off by the end of the text is invalid; this test also keeps the loop
        // below within bounds.
        if (i + len > n) return false;
        for (int k = 1; k < len; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Rejects overlong forms, surrogates and values past U+10FFFF. C0 80, for instance,
        // decodes to 0 in two bytes and fails the first test.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// Maps a codepage name to a Qt codec, falling back to windows-1252 for a name it cannot match. Qt
// owns the codecs, so callers must not delete the result.
QTextCodec* codec_for(std::string_view codepage) {
    static std::mutex m;
    static std::unordered_map<std::string, QTextCodec*> cache;
    std::lock_guard<std::mutex> lock(m);
    // The key is the name as given, before trimming and upper-casing, so spellings that differ
    // only in case get separate entries for the same codec.
    const std::string key(codepage);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    QTextCodec* codec = nullptr;
    QString name = QString::fromLatin1(key.data(), int(key.size())).trimmed().toUpper();
    if (name.startsWith(QLatin1String("ANSI_"))) {
        const QString num = name.mid(5);
        // toInt gives 0 for text that is not a number, which matches no case and leaves the
        // fallback to apply.
        const int n = num.toInt();
        if (n >= 1250 && n <= 1258) codec = QTextCodec::codecForName(("windows-" + num).toLatin1());
        else if (n == 932) codec = QTextCodec::codecForName("Shift_JIS");
        else if (n == 936) codec = QTextCodec::codecForName("GBK");
        else if (n == 949) codec = QTextCodec::codecForName("windows-949");
        else if (n == 950) codec = QTextCodec::codecForName("Big5");
        else if (n == 874) codec = QTextCodec::codecForName("windows-874");
    } else if (name.startsWith(QLatin1String("DOS"))) {
        // "DOS850" becomes "IBM850".
        codec = QTextCodec::codecForName(("IBM" + name.mid(3)).toLatin1());
    }
    if (!codec) codec = QTextCodec::codecForName("windows-1252");
    // The fallback is cached too, so an unknown name is looked up only once.
    cache.emplace(key, codec);
    return codec;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Replaces \U+XXXX (four hex digits, surrogate pairs joined) in a UTF-8 text.
std::string resolve_unicode_escapes(std::string_view s) {
    if (s.find("\\U+") == std::string_view::npos && s.find("\\u+") == std::string_view::npos)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    // Reads one seven-character escape at the given position. It returns false and leaves cp
    // untouched if the text is too short or a digit is not hex, and the caller then copies the
    // backslash as ordinary text.
    auto read4 = [&](std::size_t at, char32_t& cp) {
        if (at + 7 > s.size() || s[at] != '\\' || (s[at + 1] != 'U' && s[at + 1] != 'u') || s[at + 2] != '+')
            return false;
        char32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const int h = hex_value(s[at + 3 + k]);
            if (h < 0) return false;
            v = (v << 4) | char32_t(h);
        }
        cp = v;
        return true;
    };
    while (i < s.size()) {
        char32_t cp = 0;
        if (s[i] == '\\' && read4(i, cp)) {
            i += 7;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                char32_t lo = 0;
                // Characters beyond U+FFFF arrive as two escapes: \U+D83D\U+DE00 gives 0x10000 +
                // (0x3D << 10) + 0x200 = 0x1F600. Without a low half, i stays put, so the next
                // escape is handled by itself and the lone half turns into U+FFFD.
                if (read4(i, lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
                    i += 7;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
            }
            append_utf8(out, cp);
        } else {
            out.push_back(s[i++]);
        }
    }
    return out;
}

} // namespace

std::string decode(std::string_view raw, bool utf8_file, std::string_view codepage) {
    bool ascii = true, backslash = false;
    for (char c : raw) {
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
        else if (c == '\\') backslash = true;
    }
    // Most work can be skipped here: ASCII bytes need no conversion, and without a backslash there
    // can be no escape.
    if (ascii && !backslash) return std::string(raw);
    std::string utf8;
    if (ascii || (utf8_file && valid_utf8(raw))) {
        utf8.assign(raw);
    } else if (!utf8_file && valid_utf8(raw) && codepage.empty()) {
        utf8.assign(raw);
    } else {
        // A UTF-8 file whose value is not valid UTF-8 is read as ANSI_1252, whatever codepage it
        // names.
        QTextCodec* codec = codec_for(utf8_file || codepage.empty() ? std::string_view("ANSI_1252") : codepage);
        const QByteArray bytes = codec->toUnicode(raw.data(), int(raw.size())).toUtf8();
        utf8.assign(bytes.constData(), std::size_t(bytes.size()));
    }
    // Escapes are resolved only after conversion, because in codepages such as Shift_JIS the byte
    // 0x5C can be the second half of a character and not a backslash.
    return resolve_unicode_escapes(utf8);
}

std::string resolve_text_codes(std::string_view s) {
    if (s.find("%%") == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '%' && i + 2 < s.size() + 0 && s[i + 1] == '%' && i + 2 < s.size()) {
            const char c = s[i + 2];
            switch (c) {
            case 'c': case 'C': append_utf8(out, 0x2300); i += 3; continue; // diameter sign
            case 'd': case 'D': append_utf8(out, 0x00B0); i += 3; continue;
            case 'p': case 'P': append_utf8(out, 0x00B1); i += 3; continue;
            case '%': out.push_back('%'); i += 3; continue;
            // Underline, overline and strike-through toggles carry no text, so they are dropped.
            case 'u': case 'U': case 'o': case 'O': case 'k': case 'K': i += 3; continue;
            default:
                if (c >= '0' && c <= '9') {
                    std::size_t j = i + 2;
                    int v = 0, digits = 0;
                    while (j < s.size() && digits < 3 && s[j] >= '0' && s[j] <= '9') {
                        v = v * 10 + (s[j] - '0');
                        ++j;
                        ++digits;
                    }
                    // Exactly three digits form a code, used directly as a Unicode code point:
                    // %%065 gives "A". With fewer digits the text is kept as written.
                    if (digits == 3) {
                        append_utf8(out, char32_t(v));
                        i = j;
                        continue;
                    }
                }
                break;
            }
        }
        out.push_back(s[i++]);
    }
    return out;
}

// Case matters in these codes: \P is a line break, while \p starts paragraph settings that run to
// a semicolon.
std::string mtext_plain(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    const std::size_t n = s.size();
    // Gives the index just past the next semicolon, or the text length when there is none, which
    // ends the main loop.
    auto skip_to_semicolon = [&](std::size_t from) {
        const std::size_t e = s.find(';', from);
        return e == std::string_view::npos ? n : e + 1;
    };
    while (i < n) {
        const char c = s[i];
        // Bare braces only group formatting; literal ones are written \{ and \} and are kept by
        // the switch below.
        if (c == '{' || c == '}') { ++i; continue; }
        if (c != '\\' || i + 1 >= n) { out.push_back(c); ++i; continue; }
        const char k = s[i + 1];
        switch (k) {
        case 'P': case 'N': out.push_back('\n'); i += 2; break;
        case 'X': out.push_back('\n'); i += 2; break;
        case '~': out.push_back(' '); i += 2; break;
        case '\\': case '{': case '}': out.push_back(k); i += 2; break;
        case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': i += 2; break;
        case 'A': case 'H': case 'h': case 'f': case 'F': case 'C': case 'c': case 'T': case 'Q':
        case 'W': case 'p': case 'a':
            i = skip_to_semicolon(i + 2);
            break;
        case 'S': {
            // Stacked text: \Sup^down; \Sup/down; \Sup#down; -> up/down
            const std::size_t e = skip_to_semicolon(i + 2);
            std::string_view body = s.substr(i + 2, (e > i + 2 ? e - 1 : i + 2) - (i + 2));
            for (char b : body) out.push_back(b == '^' || b == '#' ? '/' : b);
            i = e;
            break;
        }
        // For an unknown code only the backslash is copied; the character after it goes through
        // the loop as normal text.
        default: out.push_back(c); ++i; break;
        }
    }
    return out;
}

std::string encode_value(std::string_view utf8, bool utf8_file, bool mtext) {
    std::string out;
    out.reserve(utf8.size() + 8);
    const QString s = QString::fromUtf8(utf8.data(), int(utf8.size()));
    for (int i = 0; i < s.size(); ++i) {
        const char16_t u = s.at(i).unicode();
        // Drops the CR of a CR LF pair so that the LF alone produces a single break.
        if (u == '\r' && i + 1 < s.size() && s.at(i + 1) == QChar('\n')) continue;
        if (u == '\n' || u == '\r') {
            // A raw line end would split the value over two lines of the file, so MTEXT gets its
            // \P code and other text a space.
            out += mtext ? "\\P" : " ";
            continue;
        }
        if (u < 0x20 || u == 0x7F) { out.push_back(' '); continue; }
        if (u < 0x80) { out.push_back(static_cast<char>(u)); continue; }
        if (utf8_file) {
            char32_t cp = u;
            if (QChar::isHighSurrogate(u) && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(u, s.at(i + 1).unicode());
                ++i;
            }
            append_utf8(out, cp);
        } else {
            char buf[8];
            // The escape is seven characters plus the terminator, exactly filling the buffer. A
            // character beyond U+FFFF is written as two escapes, one per UTF-16 unit, which
            // resolve_unicode_escapes joins again.
            std::snprintf(buf, sizeof buf, "\\U+%04X", unsigned(u));
            out += buf;
        }
    }
    return out;
}

} // namespace text
} // namespace dxf
