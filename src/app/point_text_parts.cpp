// Text point import of large files in parallel parts. The file is cut at line breaks;
// the encoding is still chosen for the whole file (UTF-8, else Windows-1251, else
// Latin-1), and each part is then decoded and parsed on its own. Line numbers of the
// warnings count across the parts, so the result is the serial one.
#include "app/point_import.h"

#include "surface/parallel_tasks.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <cerrno>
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
    QString text;
    int text_begin = 0; // the parsed range of text
    int text_end = 0;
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

// Decodes and parses one part, its lines numbered from 1; the first part without the
// white space at the start of the file (a byte-order mark dropped first), the last
// without the white space at its end. False when the first part is only white space:
// the start of the text then lies further on and the caller reads serially.
bool parse_part(const char* data, Part& p, bool first, bool last, Encoding enc)
{
    int from = p.begin;
    if (first && enc == Encoding::utf8 && p.end - from >= 3 && std::memcmp(data + from, "\xEF\xBB\xBF", 3) == 0)
        from += 3;
    p.text = decode_part(data + from, p.end - from, enc);
    const QChar* d = p.text.constData();
    int b = 0;
    int e = p.text.size();
    if (first)
        while (b < e && d[b].isSpace())
            ++b;
    if (first && b == e)
        return false;
    if (last)
        while (e > b && d[e - 1].isSpace())
            --e;
    p.text_begin = b;
    p.text_end = e;
    p.lines = parse_range_of_text(d, b, e, 1, p.result);
    if (p.result.warnings.isEmpty())
        p.text = QString(); // kept only to number the warnings again
    return true;
}

TextParseResult join_parts(std::vector<Part>& parts)
{
    TextParseResult out;
    std::size_t total = 0;
    for (const Part& p : parts)
        total += p.result.points.size();
    out.points.reserve(total);
    int first_line = 1;
    for (Part& p : parts) {
        if (!p.result.warnings.isEmpty() && first_line != 1) {
            // Numbered again from the lines of the parts before it.
            TextParseResult again;
            parse_range_of_text(p.text.constData(), p.text_begin, p.text_end, first_line, again);
            p.result = std::move(again);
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
    parallel_tasks(parts.size(), threads, [&](std::size_t k) {
        ok[k] = parse_part(data, parts[k], k == 0, k + 1 == parts.size(), enc);
    });
    if (!ok[0])
        return parse_points_text(decode_points_text(bytes));
    return join_parts(parts);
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
        std::vector<std::size_t> got(parts, 0);
        parallel_tasks(parts, threads, [&](std::size_t k) {
            const std::size_t b = n * k / parts, e = n * (k + 1) / parts;
            std::size_t at = b;
            while (at < e) {
                const ssize_t r = ::pread(fd, buf + at, e - at, static_cast<off_t>(at));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0)
                    break;
                at += static_cast<std::size_t>(r);
            }
            got[k] = at - b;
        });
        std::size_t total = 0;
        for (std::size_t g : got)
            total += g;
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
