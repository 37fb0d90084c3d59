/*
 * Turns survey text, DXF drawings and GeoJSON into lists of points, with failures reported as
 * warnings, an error text or a status. Text goes through decoding, then a line scanner that splits
 * fields and reads numbers; a bad line costs only itself. The DXF and GeoJSON readers name their
 * points from a running counter that starts at a number the caller passes, and drop their whole
 * result on a structural failure. next_point_number yields a number above the whole-number names
 * already in a list. The parsers keep no state between calls; only the file readers touch the
 * disk.
 */
#include "app/point_import.h"

#include "dxf/dxf_reader.h"
#include "model/numbers.h"

#include <QFile>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <stdexcept>

namespace point_import {

// ---- Decoding ----------------------------------------------------------------------------

bool is_valid_utf8(const char* data, std::size_t size)
{
    // Unsigned bytes are needed here: with a signed char the range tests on lead bytes from 0x80
    // up would fail.
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < size) {
        // Plain ASCII runs dominate survey files: skip them eight bytes at a time.
        while (i + 8 <= size) {
            // Copied with memcpy because s + i may be unaligned for a 64-bit read. The mask tests
            // the top bit of all eight bytes at once, so byte order does not matter.
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        // The skip can end exactly at the end of the data, where s[i] would read past it.
        if (i >= size)
            break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        std::uint32_t cp;
        // C0 and C1 are left out because they could only start overlong forms of ASCII, and F5
        // upwards because they would lie beyond U+10FFFF. A stray continuation byte (80 to BF)
        // matches no branch and fails too.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the data is invalid; this test also keeps the loop
        // below within bounds.
        if (i + len > size)
            return false;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: D0 96 starts as 0x10 and becomes (0x10 << 6) |
            // 0x16 = 0x416.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The lead byte alone does not rule out overlong or too large values: E0 80 80 gives 0,
        // and F4 90 80 80 gives 0x110000. Two-byte forms need no test, since C2 already starts at
        // 0x80.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        // Surrogates are halves of UTF-16 pairs and are not characters in UTF-8.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            return false;
        i += len;
    }
    return true;
}

std::optional<QString> decode_cp1251(const QByteArray& bytes)
{
    // Indexed by byte - 0x80 for bytes 0x80 to 0xBF. Zero marks a byte without a character: entry
    // 24, byte 0x98, makes the whole decoding fail.
    static const char16_t high[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
        0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
        0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
        0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
        0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
        0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
        0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    };
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* o = out.data();
    for (int i = 0; i < bytes.size(); ++i) {
        // From 0xC0 up the letters are contiguous in both encodings, so they are computed: 0xC0
        // gives 0x0410 and 0xFF gives 0x044F.
        const auto c = static_cast<unsigned char>(bytes[i]);
        char16_t u;
        if (c < 0x80)
            u = c;
        else if (c >= 0xC0)
            u = static_cast<char16_t>(0x0410 + (c - 0xC0));
        else if ((u = high[c - 0x80]) == 0)
            return std::nullopt;
        o[i] = QChar(u);
    }
    return out;
}

QString decode_points_text(const QByteArray& bytes)
{
    // UTF-8 must be tried first: it rejects most text in other encodings, while CP1251 accepts any
    // bytes but 0x98 and would turn valid UTF-8 into wrong letters.
    if (is_valid_utf8(bytes.constData(), static_cast<std::size_t>(bytes.size()))) {
        // By explicit size: the QByteArray overloads stop at the first NUL byte.
        QString text = QString::fromUtf8(bytes.constData(), bytes.size());
        // U+FEFF is not white space, so left in place it would stick to the first point's name or
        // hide a leading '#'.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    if (auto cp = decode_cp1251(bytes))
        return *cp;
    // The last resort cannot fail, as Latin-1 maps each byte to a character.
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

QString read_points_text_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // readAll has no error return and may hand back partial data, so the file's error state is
    // checked before the bytes are used.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(file.errorString().toStdString());
    return decode_points_text(bytes);
}

// ---- Text lines ----------------------------------------------------------------------------

namespace {

inline bool is_separator(QChar c)
{
    // A comma always separates, so it cannot serve as a decimal mark: "12,5" is two fields.
    return c == QLatin1Char(',') || c == QLatin1Char(';') || c.isSpace();
}

// Reads one number field; the reason in *error when it does not read or is not finite.
bool read_number(const QChar* s, int n, double* value, QString* error)
{
    // Fast path for plain decimal fields; anything unusual goes to the full parser.
    char buf[64];
    bool plain = n > 0 && n < static_cast<int>(sizeof buf);
    if (plain) {
        for (int i = 0; i < n; ++i) {
            const char16_t u = s[i].unicode();
            if (!((u >= '0' && u <= '9') || u == '.' || u == '-' || u == '+' || u == 'e' || u == 'E')) {
                plain = false;
                break;
            }
            buf[i] = static_cast<char>(u);
        }
    }
    if (plain) {
        const char* b = buf;
        const char* e = buf + n;
        // from_chars takes a minus but no leading plus. One plus is skipped, but not before a
        // second sign, so "+-5" is not read as -5 here.
        if (*b == '+' && n > 1 && b[1] != '+' && b[1] != '-')
            ++b;
        double v = 0.0;
        const auto res = std::from_chars(b, e, v, std::chars_format::general);
        // The whole field must be consumed: "1-2" stops after the 1 and goes on to the full
        // parser, as does a value out of range. No finiteness test is needed here, because letters
        // other than e and E never reach this path.
        if (res.ec == std::errc() && res.ptr == e) {
            *value = v;
            return true;
        }
    }
    const QString field(s, n);
    const std::optional<double> v = parse_real(field);
    if (!v) {
        *error = QStringLiteral("could not convert string to float: '%1'").arg(field);
        return false;
    }
    if (!std::isfinite(*v)) {
        *error = QStringLiteral("not a finite number: '%1'").arg(field);
        return false;
    }
    *value = *v;
    return true;
}

// The first n code points of s.
QString first_code_points(const QChar* s, int len, int n)
{
    int i = 0;
    int count = 0;
    while (i < len && count < n) {
        // A surrogate pair counts as one, so the cut never leaves half a character. An unpaired
        // surrogate also counts as one.
        if (s[i].isHighSurrogate() && i + 1 < len && s[i + 1].isLowSurrogate())
            i += 2;
        else
            ++i;
        ++count;
    }
    return QString(s, i);
}

} // namespace

namespace {

// Half-open offsets into the whole text, not into the line.
struct Field {
    int begin;
    int end;
};

// Splits [s, t) into fields; fills the first five, returns how many there are.
int split_fields(const QChar* d, int s, int t, Field* fields)
{
    int count = 0;
    int k = s;
    while (k < t) {
        // A run of separators counts as one, so an empty field vanishes and later fields move up:
        // "P1,,10" has two fields, P1 and 10.
        while (k < t && is_separator(d[k]))
            ++k;
        if (k >= t)
            break;
        const int fb = k;
        while (k < t && !is_separator(d[k]))
            ++k;
        if (count < 5)
            fields[count] = Field{fb, k};
        // Counting goes on past the five stored fields, so the result can exceed the size of the
        // array; callers must not use it as an index limit.
        ++count;
    }
    return count;
}

// The line for a warning: a NUL byte is shown as "\0" so that the printed line is whole.
QString warning_line(const QChar* d, int s, int t)
{
    QString line(d + s, t - s);
    line.replace(QChar(0), QLatin1String("\\0"));
    return line;
}

// One trimmed, non-empty line that is not a comment.
void parse_line(const QChar* d, int s, int t, int line_no, TextParseResult& result)
{
    QString error;
    if (std::find(d + s, d + t, QChar(0)) != d + t) {
        // A NUL byte is no part of a survey line: the line is refused as a whole.
        error = QStringLiteral("the line holds a NUL byte");
    } else {
        Field fields[5];
        const int count = split_fields(d, s, t, fields);
        // A line with fewer than four fields is skipped without a warning, unlike one whose
        // numbers do not read.
        if (count < 4)
            return;
        double values[3];
        bool ok = true;
        // Stops at the first field that fails, so the warning names that one.
        for (int f = 0; f < 3 && ok; ++f)
            ok = read_number(d + fields[f + 1].begin, fields[f + 1].end - fields[f + 1].begin, &values[f], &error);
        if (ok) {
            // The annotation is the fifth field alone, cut to 20 code points; as white space
            // separates, only its first word is kept, and further fields are ignored.
            QString annotation;
            if (count >= 5)
                annotation = first_code_points(d + fields[4].begin, fields[4].end - fields[4].begin, 20);
            result.points.push_back(std::make_shared<Point>(QString(d + fields[0].begin, fields[0].end - fields[0].begin),
                                                            values[0], values[1], values[2], annotation));
            return;
        }
    }
    // The line and the reason are filled in by one two-argument call, so a "%3" inside the line's
    // own text is not taken for a place marker.
    result.warnings << QStringLiteral("Warning: Invalid line %1: %2 - %3").arg(line_no).arg(warning_line(d, s, t), error);
}

} // namespace

int parse_range_of_text(const QChar* d, int b, int e, int first_line, TextParseResult& result)
{
    // Starts one below because the loop counts before it parses. The return value is the number of
    // line breaks in [b, e) plus one: "a\n" gives 2 and an empty range gives 1.
    int line_no = first_line - 1;
    int i = b;
    while (true) {
        int j = i;
        while (j < e && d[j] != QLatin1Char('\n') && d[j] != QLatin1Char('\r'))
            ++j;
        ++line_no;
        int s = i;
        int t = j;
        while (s < t && d[s].isSpace())
            ++s;
        while (t > s && d[t - 1].isSpace())
            --t;
        // Blank and '#' lines yield nothing but have already been counted, so warnings keep the
        // right numbers.
        if (s < t && d[s] != QLatin1Char('#'))
            parse_line(d, s, t, line_no, result);
        if (j >= e)
            break;
        // CR LF is one break, and a lone CR or LF is one as well.
        i = (d[j] == QLatin1Char('\r') && j + 1 < e && d[j + 1] == QLatin1Char('\n')) ? j + 2 : j + 1;
    }
    return line_no - first_line + 1;
}

namespace {

// [b, e) of the text without white space at both ends.
std::pair<int, int> trimmed_bounds(const QString& text)
{
    const QChar* d = text.constData();
    int b = 0;
    int e = text.size();
    while (b < e && d[b].isSpace())
        ++b;
    while (e > b && d[e - 1].isSpace())
        --e;
    return {b, e};
}

} // namespace

TextParseResult parse_points_text(const QString& text)
{
    TextParseResult result;
    const auto [b, e] = trimmed_bounds(text);
    if (b < e)
        parse_range_of_text(text.constData(), b, e, 1, result);
    return result;
}

// ---- Names ----------------------------------------------------------------------------------

std::uint64_t next_point_number(const std::vector<PointPtr>& points)
{
    // Starting at zero makes negative names irrelevant and gives 1 for a list without numbered
    // points. Names "7", "A9" and "12" give 13.
    std::int64_t largest = 0;
    for (const PointPtr& p : points) {
        if (!p)
            continue;
        // Cheap filter before the full whole-number test.
        const QString& name = p->name;
        if (name.isEmpty())
            continue;
        const QChar c = name.at(0);
        if (!(c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c.isSpace()))
            continue;
        if (const auto v = parse_whole(name); v && *v > largest)
            largest = *v;
    }
    // Converted before adding, so the largest signed value does not overflow.
    return static_cast<std::uint64_t>(largest) + 1;
}

// ---- DXF ------------------------------------------------------------------------------------

namespace {

DxfParseResult dxf_points(const dxf::Document& doc, std::uint64_t first_number)
{
    DxfParseResult result;
    std::uint64_t counter = first_number;
    auto take = [&](double x, double y, double z) {
        // y is passed before x because Point takes its north coordinate first. The counter moves
        // only for points taken, so numbering has no gaps.
        result.points.push_back(std::make_shared<Point>(QString::number(counter++), y, x, z, QString()));
    };
    // Most kinds count a vertex only with a real height: flat drawings give nothing.
    auto take_if_3d = [&](const dxf::Vertex& v) {
        if (v.has_z && v.z != 0.0)
            take(v.x, v.y, v.z);
    };
    for (const dxf::Entity& en : doc.entities) {
        const std::string& t = en.type;
        // Faces and meshes also keep vertices at height zero, as long as the height is given.
        if (t == "3DFACE" || t == "MESH") {
            for (const dxf::Vertex& v : en.vertices)
                if (v.has_z)
                    take(v.x, v.y, v.z);
        } else if (t == "LWPOLYLINE") {
            // The polyline has one elevation for all its vertices; at zero, or without one, it
            // gives no points.
            const double z = en.has_elevation ? en.elevation : 0.0;
            if (z != 0.0)
                for (const dxf::Vertex& v : en.vertices)
                    take(v.x, v.y, z);
        } else if (t == "POINT" || t == "LINE" || t == "POLYLINE" || t == "SPLINE" || t == "SOLID") {
            for (const dxf::Vertex& v : en.vertices)
                take_if_3d(v);
        } else if (t == "CIRCLE" || t == "ARC" || t == "ELLIPSE") {
            if (en.has_point && en.point_has_z && en.point.z != 0.0)
                take(en.point.x, en.point.y, en.point.z);
        }
    }
    // One non-finite coordinate discards the entire drawing, so the result holds either points or
    // an error.
    for (const PointPtr& p : result.points) {
        if (!std::isfinite(p->north) || !std::isfinite(p->east) || !std::isfinite(p->height)) {
            result.points.clear();
            result.error = QStringLiteral("non-finite coordinate in the drawing");
            break;
        }
    }
    return result;
}

} // namespace

namespace {

// Points of a document read by `read`; a reading failure becomes the result's error.
template <typename Read>
DxfParseResult dxf_points_or_error(Read read, std::uint64_t first_number)
{
    // read() is called inside the try, which is why callers pass a function and not a document.
    try {
        return dxf_points(read(), first_number);
    } catch (const std::exception& e) {
        DxfParseResult r;
        r.error = QString::fromUtf8(e.what());
        // An empty message would look like a result without an error.
        if (r.error.isEmpty())
            r.error = QStringLiteral("unreadable DXF file");
        return r;
    }
}

} // namespace

DxfParseResult parse_points_dxf(const QString& path, std::uint64_t first_number)
{
    return dxf_points_or_error([&] { return dxf::read(path, dxf::ReadMode::plain); }, first_number);
}

DxfParseResult parse_points_dxf_bytes(const QByteArray& bytes, std::uint64_t first_number)
{
    return dxf_points_or_error([&] { return dxf::read_bytes(bytes.toStdString(), dxf::ReadMode::plain); },
                               first_number);
}

// ---- GeoJSON --------------------------------------------------------------------------------

namespace {

// A type of its own, so the catch below takes only the structural failures thrown here and lets
// other exceptions through.
class GeoJsonFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::optional<double> json_number(const rapidjson::Value& v)
{
    double d;
    if (v.IsNumber())
        d = v.GetDouble();
    else if (v.IsString()) {
        // Numbers written as strings are accepted too, read by their stored length because a JSON
        // string may contain a NUL.
        const auto parsed = parse_real(QString::fromUtf8(v.GetString(), static_cast<int>(v.GetStringLength())));
        if (!parsed)
            return std::nullopt;
        d = *parsed;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

} // namespace

GeoJsonParseResult parse_points_geojson(const QByteArray& bytes, std::uint64_t first_number)
{
    GeoJsonParseResult result;
    rapidjson::Document doc;
    // A leading byte-order mark is not part of the JSON text.
    const int skip = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Iterative: deep nesting is a parse result, not a stack overflow.
    doc.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag |
              rapidjson::kParseIterativeFlag>(
        bytes.constData() + skip, static_cast<std::size_t>(bytes.size() - skip));
    if (doc.HasParseError()) {
        result.status = GeoJsonStatus::error;
        // The offset counts from after the byte-order mark, if there was one.
        result.error = QStringLiteral("%1 (offset %2)")
                           .arg(QString::fromUtf8(rapidjson::GetParseError_En(doc.GetParseError())))
                           .arg(doc.GetErrorOffset());
        return result;
    }
    if (!doc.IsObject()) {
        result.status = GeoJsonStatus::invalid_structure;
        return result;
    }
    const auto features_it = doc.FindMember("features");
    // A missing or null "features" is a wrong structure, while one of another type is an error
    // below. A lone Feature or bare geometry also ends here.
    if (features_it == doc.MemberEnd() || features_it->value.IsNull()) {
        result.status = GeoJsonStatus::invalid_structure;
        return result;
    }
    try {
        const rapidjson::Value& features = features_it->value;
        if (!features.IsArray())
            throw GeoJsonFailure("'features' is not an array");
        std::uint64_t counter = first_number;
        auto add_position = [&](const rapidjson::Value& pos) {
            if (!pos.IsArray() || pos.Size() < 2)
                return;
            const auto x = json_number(pos[0]);
            const auto y = json_number(pos[1]);
            if (!x || !y)
                return;
            double z = 0.0;
            bool has_z = false;
            if (pos.Size() >= 3 && !pos[2].IsNull()) {
                const auto h = json_number(pos[2]);
                // An unreadable height rejects the position instead of making it a plan point;
                // only an absent or null height does that. Rejected positions use up no number.
                if (!h)
                    return;
                z = *h;
                has_z = true;
            }
            auto p = std::make_shared<Point>(QString::number(counter++), *y, *x, z, QString());
            // A position without a height is a plan point only: its 0.0 is no relief height.
            if (has_z)
                ++result.with_height;
            else
                p->situational = true;
            result.points.push_back(std::move(p));
        };
        for (const rapidjson::Value& feature : features.GetArray()) {
            // A feature that is not an object fails the whole import, but one without a usable
            // geometry or type is just passed over.
            if (!feature.IsObject())
                throw GeoJsonFailure("a feature is not an object");
            const auto g = feature.FindMember("geometry");
            if (g == feature.MemberEnd() || !g->value.IsObject())
                continue;
            const rapidjson::Value& geometry = g->value;
            const auto type_it = geometry.FindMember("type");
            if (type_it == geometry.MemberEnd() || !type_it->value.IsString())
                continue;
            const std::string type(type_it->value.GetString(), type_it->value.GetStringLength());
            const auto coords = geometry.FindMember("coordinates");
            if (type == "Point") {
                if (coords != geometry.MemberEnd())
                    add_position(coords->value);
            } else if (type == "MultiPoint") {
                if (coords == geometry.MemberEnd() || !coords->value.IsArray())
                    throw GeoJsonFailure("MultiPoint coordinates are not an array");
                for (const rapidjson::Value& pos : coords->value.GetArray())
                    add_position(pos);
            }
        }
    } catch (const GeoJsonFailure& e) {
        result.status = GeoJsonStatus::error;
        result.error = QString::fromUtf8(e.what());
        // Points gathered before the failure go, and their count with them, so the two stay in
        // step.
        result.points.clear();
        result.with_height = 0;
    }
    return result;
}

} // namespace point_import
