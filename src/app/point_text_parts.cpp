// Text point import of large files in parallel parts. The file is cut at line breaks;
// the encoding is still chosen for the whole file (UTF-8, else Windows-1251, else
// Latin-1), and each part is then parsed on its own: plain lines straight from their
// bytes, any other line decoded and read by the general rules. Line numbers of the
// warnings count across the parts, so the result is the serial one.
#include "app/point_import.h"

#include "surface/parallel_read.h"
#include "surface/parallel_tasks.h"

#include <QFile>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

namespace point_import {

namespace {

enum class Encoding { utf8, cp1251, latin1 };

// Smaller files are read in one piece.
constexpr int kSerialBelowBytes = 1 << 18;

unsigned worker_threads() { return std::max(1u, std::min(16u, std::thread::hardware_concurrency())); }

struct Part {
    int begin = 0; // byte range of the part's text, its final line break excluded
    int end = 0;
    int lines = 0;
    TextParseResult result;
};

// About `parts` byte ranges, each ending just before a line feed (and the carriage
// return in front of it), the next one starting after that line feed.
std::vector<Part> split_at_line_feeds(const char* data, int size, int parts)
{
    std::vector<Part> out;
    int begin = 0;
    for (int k = 1; k < parts; ++k) {
        const int at = std::max(begin, static_cast<int>(static_cast<long long>(size) * k / parts));
        const void* nl = std::memchr(data + at, '\n', static_cast<std::size_t>(size - at));
        if (!nl)
            break;
        const int pos = static_cast<int>(static_cast<const char*>(nl) - data);
        Part p;
        p.begin = begin;
        p.end = (pos > begin && data[pos - 1] == '\r') ? pos - 1 : pos;
        out.push_back(std::move(p));
        begin = pos + 1;
    }
    Part last;
    last.begin = begin;
    last.end = size;
    out.push_back(std::move(last));
    return out;
}

// The file's encoding. A part boundary never falls inside a UTF-8 sequence (a line
// feed byte is never part of one), so the file is valid UTF-8 exactly when every part
// is; Windows-1251 leaves only byte 0x98 undefined.
Encoding choose_encoding(const char* data, const std::vector<Part>& parts, unsigned threads)
{
    std::vector<char> utf8(parts.size(), 0), cp1251(parts.size(), 0);
    parallel_tasks(parts.size(), threads, [&](std::size_t k) {
        // The line breaks between parts are plain ASCII and change neither answer.
        const char* b = data + parts[k].begin;
        const std::size_t n = static_cast<std::size_t>(parts[k].end - parts[k].begin);
        utf8[k] = is_valid_utf8(b, n);
        cp1251[k] = std::memchr(b, '\x98', n) == nullptr;
    });
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c != 0; }))
        return Encoding::utf8;
    if (std::all_of(cp1251.begin(), cp1251.end(), [](char c) { return c != 0; }))
        return Encoding::cp1251;
    return Encoding::latin1;
}

QString decode_part(const char* b, int n, Encoding enc)
{
    switch (enc) {
    case Encoding::utf8: return QString::fromUtf8(b, n);
    case Encoding::cp1251: return decode_cp1251(QByteArray::fromRawData(b, n)).value_or(QString());
    case Encoding::latin1: break;
    }
    return QString::fromLatin1(b, n);
}

// Byte classes: the ASCII white space of QChar::isSpace (the other spaces it knows lie
// above 0x7F), and the field separators, which are that white space, "," and ";".
constexpr unsigned char kSpace = 1, kSeparator = 2;

constexpr std::array<unsigned char, 256> byte_classes()
{
    std::array<unsigned char, 256> t{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        t[c] = kSpace | kSeparator;
    t[static_cast<unsigned char>(',')] = kSeparator;
    t[static_cast<unsigned char>(';')] = kSeparator;
    return t;
}

constexpr std::array<unsigned char, 256> kByteClass = byte_classes();

inline bool ascii_space(char c) { return kByteClass[static_cast<unsigned char>(c)] & kSpace; }
inline bool ascii_separator(char c) { return kByteClass[static_cast<unsigned char>(c)] & kSeparator; }

// A number field of plain decimal form; false for anything else (the caller then reads
// the line the general way, which decides and words the warning). A finite result of
// from_chars over the whole field means the field held only digits, signs, points and
// exponents, as the general reading's own fast path asks.
// Survey coordinates as written (an optional "-", at most 15 digits, at most one point):
// the digits as a whole number and the power of ten are both exact in a double, so the
// one division is correctly rounded, the same value as from_chars gives.
bool short_decimal(const char* b, const char* e, double* value)
{
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                        1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = b < e && *b == '-';
    if (negative)
        ++b;
    std::uint64_t m = 0;
    int digits = 0, decimals = -1;
    for (; b < e; ++b) {
        if (*b >= '0' && *b <= '9') {
            m = m * 10 + static_cast<unsigned>(*b - '0');
            ++digits;
            if (decimals >= 0)
                ++decimals;
        } else if (*b == '.' && decimals < 0) {
            decimals = 0;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 15)
        return false;
    const double v = static_cast<double>(m) / kPow10[std::max(decimals, 0)];
    *value = negative ? -v : v;
    return true;
}

bool plain_number(const char* b, const char* e, double* value)
{
    if (e - b >= 64)
        return false;
    if (short_decimal(b, e, value))
        return true;
    if (*b == '+' && e - b > 1 && b[1] != '+' && b[1] != '-')
        ++b;
    const auto res = std::from_chars(b, e, *value, std::chars_format::general);
    return res.ec == std::errc() && res.ptr == e && std::isfinite(*value);
}

// Bytes of at most n code points of UTF-8 text.
std::ptrdiff_t utf8_prefix(const char* b, const char* e, int n)
{
    const char* q = b;
    for (int count = 0; q < e; ++q) {
        if ((static_cast<unsigned char>(*q) & 0xC0) != 0x80 && count++ == n)
            break;
    }
    return q - b;
}

// One line parsed straight from its bytes: printable ASCII, or UTF-8 holding none of the
// white space above 0x7F. False when it needs the general reading (a number field that
// is not plain).
// The annotation of the line before: survey files repeat their descriptions, and equal
// texts then share one string.
struct LastAnnotation {
    const char* bytes = nullptr;
    std::ptrdiff_t size = 0;
    QString text;
};

bool parse_plain_line(const char* s, const char* t, bool utf8, LastAnnotation& last, TextParseResult& out)
{
    while (s < t && ascii_space(*s))
        ++s;
    while (t > s && ascii_space(t[-1]))
        --t;
    if (s == t || *s == '#')
        return true;
    const char* fb[5];
    const char* fe[5];
    int count = 0;
    for (const char* k = s; k < t;) {
        while (k < t && ascii_separator(*k))
            ++k;
        if (k >= t)
            break;
        const char* b = k;
        while (k < t && !ascii_separator(*k))
            ++k;
        if (count < 5) {
            fb[count] = b;
            fe[count] = k;
        }
        ++count;
    }
    if (count < 4)
        return true;
    double v[3];
    for (int f = 0; f < 3; ++f)
        if (!plain_number(fb[f + 1], fe[f + 1], &v[f]))
            return false;
    auto text = [utf8](const char* b, std::ptrdiff_t n) {
        return utf8 ? QString::fromUtf8(b, static_cast<int>(n)) : QString::fromLatin1(b, static_cast<int>(n));
    };
    QString annotation;
    if (count >= 5) {
        const std::ptrdiff_t n = utf8 ? utf8_prefix(fb[4], fe[4], 20) : std::min<std::ptrdiff_t>(fe[4] - fb[4], 20);
        if (n != last.size || !last.bytes || std::memcmp(fb[4], last.bytes, static_cast<std::size_t>(n)) != 0)
            last = {fb[4], n, text(fb[4], n)};
        annotation = last.text;
    }
    out.points.push_back(std::make_shared<Point>(text(fb[0], fe[0] - fb[0]), v[0], v[1], v[2], annotation));
    return true;
}

// Whether the byte at q can start or be white space or a NUL that only the decoded
// text tells: in UTF-8 the spaces above 0x7F are U+0085, U+00A0 (C2 85, C2 A0) and
// those from U+1680 to U+3000 (lead bytes E1 to E3).
inline bool odd_byte(const char* q, const char* e, bool utf8)
{
    const auto c = static_cast<unsigned char>(*q);
    if (c == 0)
        return true;
    if (c < 0x80)
        return false;
    if (!utf8)
        return true;
    if (c == 0xC2)
        return q + 1 < e && (static_cast<unsigned char>(q[1]) == 0x85 || static_cast<unsigned char>(q[1]) == 0xA0);
    return c >= 0xE1 && c <= 0xE3;
}

// The first line feed or carriage return in [b, e), or e.
inline const char* line_end(const char* b, const char* e)
{
    const void* nl = std::memchr(b, '\n', static_cast<std::size_t>(e - b));
    const char* end = nl ? static_cast<const char*>(nl) : e;
    const void* cr = std::memchr(b, '\r', static_cast<std::size_t>(end - b));
    return cr ? static_cast<const char*>(cr) : end;
}

// The first byte in [b, e) that is NUL or above 0x7F, or e; eight bytes at a time.
inline const char* unusual_byte(const char* b, const char* e)
{
    constexpr std::uint64_t kLow = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    while (e - b >= 8) {
        std::uint64_t w;
        std::memcpy(&w, b, 8);
        if (((w - kLow) & ~w & kHigh) | (w & kHigh))
            break;
        b += 8;
    }
    while (b < e && *b != 0 && static_cast<unsigned char>(*b) < 0x80)
        ++b;
    return b;
}

// Parses the lines of bytes [b, e), numbered from first_line; returns how many there
// are. Plain lines are read from their bytes; any other (white space above 0x7F, a NUL
// byte, Windows-1251 or Latin-1 letters, a number that is not plain) is decoded and
// read as text.
int parse_byte_lines(const char* b, const char* e, int first_line, Encoding enc, TextParseResult& out)
{
    const bool utf8 = enc == Encoding::utf8;
    LastAnnotation last;
    int line_no = first_line - 1;
    const char* i = b;
    while (true) {
        const char* j = line_end(i, e);
        bool plain = true;
        for (const char* q = unusual_byte(i, j); q < j && plain; q = unusual_byte(q + 1, j))
            plain = !odd_byte(q, e, utf8);
        ++line_no;
        if (!plain || !parse_plain_line(i, j, utf8, last, out)) {
            const QString line = decode_part(i, static_cast<int>(j - i), enc);
            parse_range_of_text(line.constData(), 0, line.size(), line_no, out);
        }
        if (j >= e)
            break;
        i = (*j == '\r' && j + 1 < e && j[1] == '\n') ? j + 2 : j + 1;
    }
    return line_no - first_line + 1;
}

// Parses one part, its lines numbered from first_line; the first part without the
// white space at the start of the file (a byte-order mark dropped first). False when
// the first part is only white space: the start of the text then lies further on and
// the caller reads serially. (White space at the very end changes nothing: every line
// is trimmed, and empty lines are skipped.)
bool parse_part(const char* data, Part& p, bool first, int first_line, Encoding enc)
{
    int from = p.begin;
    if (first) {
        if (enc == Encoding::utf8 && p.end - from >= 3 && std::memcmp(data + from, "\xEF\xBB\xBF", 3) == 0)
            from += 3;
        while (from < p.end && ascii_space(data[from]))
            ++from;
        if (from < p.end && static_cast<unsigned char>(data[from]) >= 0x80) {
            // Perhaps more white space, of a kind only the decoded text tells.
            const QString text = decode_part(data + from, p.end - from, enc);
            const QChar* d = text.constData();
            int b = 0;
            while (b < text.size() && d[b].isSpace())
                ++b;
            if (b == text.size())
                return false;
            p.lines = parse_range_of_text(d, b, text.size(), first_line, p.result);
            return true;
        }
        if (from == p.end)
            return false;
    }
    p.lines = parse_byte_lines(data + from, data + p.end, first_line, enc, p.result);
    return true;
}

TextParseResult join_parts(const char* data, std::vector<Part>& parts, Encoding enc)
{
    TextParseResult out;
    std::size_t total = 0;
    for (const Part& p : parts)
        total += p.result.points.size();
    out.points.reserve(total);
    int first_line = 1;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        Part& p = parts[k];
        if (!p.result.warnings.isEmpty() && k > 0) {
            // Numbered again from the lines of the parts before it.
            p.result = {};
            parse_part(data, p, false, first_line, enc);
        }
        out.points.insert(out.points.end(), std::make_move_iterator(p.result.points.begin()),
                          std::make_move_iterator(p.result.points.end()));
        out.warnings << p.result.warnings;
        first_line += p.lines;
        p.result = {};
    }
    return out;
}

} // namespace

TextParseResult parse_points_bytes(const QByteArray& bytes, unsigned threads)
{
    if (threads == 0)
        threads = worker_threads();
    if (bytes.size() < kSerialBelowBytes || threads == 1)
        return parse_points_text(decode_points_text(bytes));
    const char* data = bytes.constData();
    std::vector<Part> parts = split_at_line_feeds(data, bytes.size(), static_cast<int>(threads) * 3);
    if (parts.size() == 1)
        return parse_points_text(decode_points_text(bytes));
    const Encoding enc = choose_encoding(data, parts, threads);
    std::vector<char> ok(parts.size(), 1);
    parallel_tasks(parts.size(), threads,
                   [&](std::size_t k) { ok[k] = parse_part(data, parts[k], k == 0, 1, enc); });
    if (!ok[0])
        return parse_points_text(decode_points_text(bytes));
    return join_parts(data, parts, enc);
}

namespace {

// The whole file. Large files are read by several threads at once: fresh memory is
// expensive to touch the first time, and the page faults then spread over the cores.
QByteArray read_whole_file(QFile& file, unsigned threads)
{
    const qint64 size = file.size();
#ifdef Q_OS_UNIX
    const int fd = file.handle();
    if (fd >= 0 && size >= (8 << 20) && size < std::numeric_limits<int>::max()) {
        QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
        char* buf = bytes.data();
        const std::size_t n = static_cast<std::size_t>(size);
        const std::size_t parts = std::min<std::size_t>(threads, n >> 22);
        const std::size_t total = pread_in_parts(fd, buf, n, parts, threads);
        if (total != n)
            throw std::runtime_error("the file changed while it was read");
        return bytes;
    }
#endif
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(file.errorString().toStdString());
    return bytes;
}

} // namespace

TextParseResult read_points_text_file_parsed(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    return parse_points_bytes(read_whole_file(file, worker_threads()));
}

} // namespace point_import
