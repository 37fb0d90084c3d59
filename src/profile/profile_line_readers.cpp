/*
 * Turns text files and DXF drawings into LoadedPolyline values. Text is decoded, cut into lines
 * and tokens and read by column rules; DXF entities become candidates, of which the longest is
 * kept. Both ways end in _clean_polyline, which keeps points and flags equal in number. Text
 * columns hold north before east, and column_rules turns them round into QPointF(east, north). A
 * separate check compares a line and its exchanged reading with a box and picks the better fit.
 * The functions share no state.
 */
#include "profile/profile_line_readers.h"

#include "app/point_import.h"
#include "dxf/dxf_reader.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <stdexcept>

// ---- Cleaning and arcs --------------------------------------------------------------------

LoadedPolyline _clean_polyline(const std::vector<QPointF>& points, std::vector<bool> flags)
{
    // The loop reads flags[i] for each point, so the lengths must agree before it starts.
    if (flags.size() != points.size())
        flags.assign(points.size(), true);
    LoadedPolyline out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!out.points.empty()) {
            const QPointF& last = out.points.back();
            // The comparison is with the last kept point, not the previous input, so tiny steps
            // can't add up unseen: x of 0, 0.6e-9 and 1.2e-9 keeps the first and the third. Of two
            // equal neighbours the first one's flag stays.
            if (std::abs(points[i].x() - last.x()) < 1e-9 && std::abs(points[i].y() - last.y()) < 1e-9)
                continue;
        }
        out.points.push_back(points[i]);
        out.original_flags.push_back(flags[i]);
    }
    return out;
}

// The radius is the distance from centre to start; the end point plays no part.
QPointF _arc_midpoint(const QPointF& start, const QPointF& end, const QPointF& centre, double start_deg,
                      double end_deg)
{
    (void)end;
    // Brings the end angle up to the start or beyond, so the middle lies on the counter-clockwise
    // arc: 350 to 10 becomes 350 to 370 with its middle at 360, not at 180. Equal angles stay as
    // they are and give the start point.
    if (end_deg < start_deg) // whole turns at once: a huge gap never loops
        end_deg += 360.0 * std::ceil((start_deg - end_deg) / 360.0);
    const double mid = (start_deg + end_deg) / 2.0 * M_PI / 180.0;
    const double r = std::hypot(start.x() - centre.x(), start.y() - centre.y());
    return QPointF(centre.x() + r * std::cos(mid), centre.y() + r * std::sin(mid));
}

// ---- TXT ------------------------------------------------------------------------------------

namespace {

bool is_line_break(QChar c)
{
    switch (c.unicode()) {
    case '\n': case '\r': case 0x0B: case 0x0C: case 0x1C: case 0x1D: case 0x1E:
    case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// CR LF counts as one break. Empty lines stay in the list, but a break at the very end adds none:
// "a\n\nb\n" gives "a", "" and "b".
QStringList split_lines(const QString& text)
{
    QStringList lines;
    int start = 0;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        if (!is_line_break(text[i]))
            continue;
        lines.push_back(text.mid(start, i - start));
        if (text[i] == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.push_back(text.mid(start));
    return lines;
}

// Trimmed of white space, then of leading and trailing commas and semicolons.
QString clean_token(const QString& raw)
{
    const QString t = raw.trimmed();
    int b = 0, e = t.size();
    auto sep = [](QChar c) { return c == QLatin1Char(',') || c == QLatin1Char(';'); };
    while (b < e && sep(t[b]))
        ++b;
    while (e > b && sep(t[e - 1]))
        --e;
    return t.mid(b, e - b);
}

// Splits at runs of white space and semicolons, and of commas too when `commas`.
QStringList split_tokens(const QString& line, bool commas)
{
    QStringList out;
    QString cur;
    // Empty tokens are dropped, so "1;;2" has two columns, not three. Cleaning also takes the
    // comma off the end of "12,5," while the decimal comma inside survives.
    auto flush = [&] {
        const QString t = clean_token(cur);
        if (!t.isEmpty())
            out.push_back(t);
        cur.clear();
    };
    for (QChar c : line) {
        if (c.isSpace() || c == QLatin1Char(';') || (commas && c == QLatin1Char(',')))
            flush();
        else
            cur.push_back(c);
    }
    flush();
    return out;
}

// A comma or a point as decimal separator; texts that are not finite numbers don't read.
std::optional<double> read_number(QString s)
{
    // All commas are replaced, so "1,234,5" becomes "1.234.5" and is refused rather than read as a
    // grouped number. The C locale keeps the user's regional settings out of the result.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// An optional sign and then ASCII digits; an empty text or a lone sign is not whole.
bool is_whole(const QString& s)
{
    int i = (s.startsWith(QLatin1Char('+')) || s.startsWith(QLatin1Char('-'))) ? 1 : 0;
    if (i >= s.size())
        return false;
    for (; i < s.size(); ++i)
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9'))
            return false;
    return true;
}

// Checks the tokens from `from` up to but not including `to`; the caller makes sure that `to` is
// within the list.
bool all_whole(const QStringList& t, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (!is_whole(t[i]))
            return false;
    return true;
}

// "5400123" and "45" give 5400123.45. A signed fraction such as "-3" passes is_whole, but "5.-3"
// does not read and the result is empty.
std::optional<double> joined(const QString& whole, const QString& fraction)
{
    return read_number(whole + QLatin1Char('.') + fraction);
}

struct NorthEastText {
    std::optional<double> north, east;
};

// The whole-number rules: a number whose decimal comma was taken as a column separator.
// Nothing when no rule applies; a rule that applies and fails gives empty values.
std::optional<NorthEastText> whole_number_rules(const QStringList& t)
{
    const int n = t.size();
    // "5400123,45,312000,5" split at commas gives four whole tokens: north 5400123.45 and east
    // 312000.5.
    if (n == 4 && all_whole(t, 0, 4))
        return NorthEastText{joined(t[0], t[1]), joined(t[2], t[3])};
    // The first token is the name and may be any text; tokens after the fifth, such as a height,
    // are not looked at.
    if (n >= 5 && all_whole(t, 1, 5))
        return NorthEastText{joined(t[1], t[2]), joined(t[3], t[4])};
    // Here only north had a decimal part: "5400123,45,312000" gives north 5400123.45 and east
    // 312000.
    if (n == 3 && all_whole(t, 0, 3))
        return NorthEastText{joined(t[0], t[1]), read_number(t[2])};
    return std::nullopt;
}

std::optional<QPointF> column_rules(const QStringList& t, bool with_whole_numbers)
{
    if (t.size() < 2)
        return std::nullopt;
    NorthEastText ne;
    std::optional<NorthEastText> whole;
    if (with_whole_numbers)
        whole = whole_number_rules(t);
    // Once a whole-number rule applies its answer is final, even with empty values; the plain
    // columns are not tried after it. With three or more plain columns the first is the name and
    // those after the third are ignored.
    if (whole)
        ne = *whole;
    else if (t.size() >= 3)
        ne = {read_number(t[1]), read_number(t[2])};
    else
        ne = {read_number(t[0]), read_number(t[1])};
    if (!ne.north || !ne.east)
        return std::nullopt;
    return QPointF(*ne.east, *ne.north);
}

std::optional<QString> decode_as(const QByteArray& bytes, const QString& encoding)
{
    // "UTF-8", "utf_8" and "utf8" all become the same name. An unknown encoding gives nothing, as
    // undecodable bytes do, so the caller moves on to its next one.
    const QString e = encoding.toLower().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    if (e == QLatin1String("utf8")) {
        if (!point_import::is_valid_utf8(bytes.constData(), static_cast<std::size_t>(bytes.size())))
            return std::nullopt;
        return point_import::decode_points_text(bytes); // drops a byte-order mark
    }
    if (e == QLatin1String("cp1251") || e == QLatin1String("windows1251"))
        return point_import::decode_cp1251(bytes);
    // Latin-1 has a character for every byte value, so this decoding can't fail; an encoding
    // listed after it is not reached once the file has been read.
    if (e == QLatin1String("latin1") || e == QLatin1String("iso88591"))
        return QString::fromLatin1(bytes.constData(), bytes.size());
    return std::nullopt;
}

} // namespace

LoadedPolyline load_polyline_from_txt(const QString& text)
{
    std::vector<QPointF> pts;
    for (const QString& raw : split_lines(text)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Commas are first left inside the tokens, so "P1 5400123,45 312000,5" reads with decimal
        // commas. Only if that fails are they separators: "P1,5400123.45,312000.5" is one token at
        // first and three at the second try. A line that neither try reads, such as a heading, is
        // skipped.
        std::optional<QPointF> v = column_rules(split_tokens(line, false), false);
        if (!v)
            v = column_rules(split_tokens(line, true), true);
        if (v)
            pts.push_back(*v);
    }
    return _clean_polyline(pts, std::vector<bool>(pts.size(), true));
}

LoadedPolyline load_polyline_from_txt_file(const QString& path, const QStringList& encodings)
{
    QString error = QStringLiteral("no encoding given");
    // A failure to open, read or decode only records its reason and goes on to the next encoding.
    // With an empty list the starting text of `error` is what gets thrown.
    for (const QString& encoding : encodings) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = file.errorString();
            continue;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            error = file.errorString();
            continue;
        }
        if (const std::optional<QString> text = decode_as(bytes, encoding))
            return load_polyline_from_txt(*text);
        error = QStringLiteral("'%1' codec can't decode the file").arg(encoding);
    }
    throw std::runtime_error(error.toStdString());
}

// ---- DXF ------------------------------------------------------------------------------------

namespace {

bool finite(double v) { return std::isfinite(v); }

// The candidate of one entity; nothing for other kinds and for unreadable data.
std::optional<LoadedPolyline> dxf_candidate(const dxf::Entity& e)
{
    std::vector<QPointF> pts;
    std::vector<bool> flags;
    if (e.type == "LWPOLYLINE" || e.type == "POLYLINE" || e.type == "LINE") {
        // One vertex that is not finite rejects the whole entity, since leaving it out would
        // change the shape of the line.
        for (const dxf::Vertex& v : e.vertices) {
            if (!finite(v.x) || !finite(v.y))
                return std::nullopt;
            pts.emplace_back(v.x, v.y);
        }
        if (e.type == "LINE" ? pts.size() != 2 : pts.size() < 2)
            return std::nullopt;
        flags.assign(pts.size(), true);
    } else if (e.type == "ARC") {
        const double cx = e.point.x, cy = e.point.y, r = e.radius, a0 = e.start_angle, a1 = e.end_angle;
        if (!e.has_point || !finite(cx) || !finite(cy) || !finite(r) || !finite(a0) || !finite(a1))
            return std::nullopt;
        const QPointF c(cx, cy);
        const QPointF s = c + r * QPointF(std::cos(a0 * M_PI / 180.0), std::sin(a0 * M_PI / 180.0));
        const QPointF t = c + r * QPointF(std::cos(a1 * M_PI / 180.0), std::sin(a1 * M_PI / 180.0));
        // An arc becomes two chords: centre (0, 0), radius 10, from 0 to 90 degrees gives (10, 0),
        // about (7.07, 7.07) and (0, 10). The false flag marks the middle point as inserted.
        pts = {s, _arc_midpoint(s, t, c, a0, a1), t};
        flags = {true, false, true};
    } else {
        return std::nullopt;
    }
    return _clean_polyline(pts, flags);
}

double plan_length(const std::vector<QPointF>& pts)
{
    double len = 0.0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        len += std::hypot(pts[i].x() - pts[i - 1].x(), pts[i].y() - pts[i - 1].y());
    return len;
}

} // namespace

LoadedPolyline load_polyline_from_dxf(const QString& path)
{
    // Stands outside the try block below, so errors in reading the file reach the caller, while an
    // exception from a single entity only skips that entity.
    const dxf::Document doc = dxf::read(path, dxf::ReadMode::plain);
    LoadedPolyline best;
    // Below any real length, so that even a candidate of length zero is kept when there is no
    // better one.
    double best_len = -1.0;
    for (const dxf::Entity& e : doc.entities) {
        std::optional<LoadedPolyline> c;
        try {
            c = dxf_candidate(e);
        } catch (...) {
            continue;
        }
        if (!c)
            continue;
        // Measured on the cleaned points, so an arc counts with its two chords, slightly less than
        // its true length.
        const double len = plan_length(c->points);
        if (len > best_len) {
            best_len = len;
            best = std::move(*c);
        }
    }
    return best;
}

// ---- TXT axis check ---------------------------------------------------------------------------

namespace {

struct AxisScore {
    int count = 0;
    double distance = 0.0;
};

// Needs at least one point, as it starts the extents from the first. The distance is the east gap
// plus the north gap between box centres: centres (0, 0) and (300, 400) give 700, not 500.
AxisScore score_line(const std::vector<QPointF>& pts, const PlanBox& box, double margin)
{
    AxisScore s;
    double min_e = pts.front().x(), max_e = min_e, min_n = pts.front().y(), max_n = min_n;
    for (const QPointF& p : pts) {
        if (p.x() >= box.min_e - margin && p.x() <= box.max_e + margin && p.y() >= box.min_n - margin &&
            p.y() <= box.max_n + margin)
            ++s.count;
        min_e = std::min(min_e, p.x());
        max_e = std::max(max_e, p.x());
        min_n = std::min(min_n, p.y());
        max_n = std::max(max_n, p.y());
    }
    s.distance = std::abs((min_e + max_e) / 2.0 - (box.min_e + box.max_e) / 2.0) +
                 std::abs((min_n + max_n) / 2.0 - (box.min_n + box.max_n) / 2.0);
    return s;
}

} // namespace

TxtAxisChoice choose_txt_line_axes(const LoadedPolyline& line, const PlanBox& box)
{
    TxtAxisChoice out{line, false, false};
    // An empty line goes back unchanged, with both marks false; score_line could not take it.
    if (line.points.empty())
        return out;
    const double span = std::max(box.max_e - box.min_e, box.max_n - box.min_n);
    // A span of 2000 m gives a margin of 500; a span of 200 m would give 50 and is raised to 100.
    const double margin = std::max(100.0, 0.25 * span);
    std::vector<QPointF> swapped;
    swapped.reserve(line.points.size());
    for (const QPointF& p : line.points)
        swapped.emplace_back(p.y(), p.x());
    const AxisScore s1 = score_line(line.points, box, margin);
    const AxisScore s2 = score_line(swapped, box, margin);
    // The line as read is preferred. An exchange needs more vertices inside, or equal counts and a
    // distance below a fifth of the other: against 1000, a distance of 150 exchanges and 250 does
    // not.
    if (s2.count > s1.count || (s2.count == s1.count && s2.distance + 1e-9 < 0.2 * s1.distance)) {
        // Only the coordinates change places; the order of the vertices stays, so the copied flags
        // still match.
        out.line.points = std::move(swapped);
        out.exchanged = true;
    }
    // Can be true together with `exchanged`, as distance alone may decide when both counts are
    // zero.
    out.outside = s1.count == 0 && s2.count == 0;
    return out;
}
