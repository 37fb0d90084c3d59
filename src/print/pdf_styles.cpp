/*
 * Turns a drawing element's data into colour, line width and dash pattern on a PdfCanvas, and
 * finds the font files that the print registers. A styled line takes its pattern in metres from
 * the data, converts it to page points and is then cut into dashes here instead of by the canvas.
 * Missing or unreadable values fall back to defaults such as black or solid. Font searches share
 * one index of the platform's font files, built on the first lookup and dropped when the folders
 * are replaced, while answers for styled text fonts are kept for each request.
 */
#include "print/pdf_styles.h"

#include "model/numbers.h"
#include "print/pdf_canvas.h"
#include "print/print_tiling.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineF>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

namespace {

QString text_of(const DataValue* v)
{
    return v && v->is_text() ? v->as_text().trimmed() : QString();
}

// "#rrggbb" (the "#" may be missing) as 0..1 components; nullopt otherwise.
std::optional<Rgb01> hex_rgb(QString t)
{
    if (!t.startsWith(QLatin1Char('#')))
        t.prepend(QLatin1Char('#'));
    // The length is checked after the "#" is added, so "ff8000" passes and gives 1, 0.502, 0,
    // while the short form "#f80" is refused.
    if (t.size() != 7)
        return std::nullopt;
    Rgb01 out{};
    for (int i = 0; i < 3; ++i) {
        const QString pair = t.mid(1 + 2 * i, 2);
        bool ok = false;
        const int v = pair.toInt(&ok, 16);
        // toInt accepts a sign, so without this test a pair like "+f" would pass as 15.
        if (!ok || pair.contains(QLatin1Char('+')) || pair.contains(QLatin1Char('-')))
            return std::nullopt;
        out[static_cast<std::size_t>(i)] = v / 255.0;
    }
    return out;
}

// Numbers stored as text are read too; any other kind of value counts as missing.
std::optional<double> number_of(const DataValue* v)
{
    if (!v)
        return std::nullopt;
    if (v->is_number())
        return v->to_double();
    if (v->is_text())
        return parse_real(v->as_text());
    return std::nullopt;
}

// A positive length from the data; the default when missing, zero or not a number.
double length_or(const DataMap& data, const char* key, double def)
{
    const std::optional<double> v = number_of(data.find(QString::fromLatin1(key)));
    if (!v || *v == 0.0 || !std::isfinite(*v))
        return def;
    return *v;
}

// Lays the dash pattern along the page polyline by hand, continuously across its
// vertices: the pieces under the pen, as separate segments.
std::vector<QLineF> dash_walk(const QPolygonF& pts, const std::vector<double>& pattern)
{
    // Entries are raised to 0.1 pt so that each one moves the walk forward. The pattern must not
    // be empty, because entries[idx] is read without a check.
    std::vector<double> entries;
    for (double e : pattern)
        entries.push_back(std::max(0.1, e));
    std::vector<QLineF> out;
    // idx, pos and down live outside the segment loop, which carries the pattern round the
    // corners. With {3, 1} and segments of 2 and 4 pt, the first segment is all dash; on the
    // second the dash ends at 1, the gap at 2, and a new dash runs from 2 to 4.
    std::size_t idx = 0;
    double pos = 0.0;
    bool down = true;
    for (int i = 0; i + 1 < pts.size(); ++i) {
        const QPointF a = pts[i], b = pts[i + 1];
        const double len = QLineF(a, b).length();
        // A repeated vertex has no direction to divide by; skipping it leaves the place in the
        // pattern as it was.
        if (!(len > 1e-9))
            continue;
        const QPointF dir = (b - a) / len;
        double t = 0.0;
        while (len - t > 1e-9) {
            const double step = std::min(entries[idx] - pos, len - t);
            if (down && step > 1e-9)
                out.emplace_back(a + dir * t, a + dir * (t + step));
            t += step;
            pos += step;
            // The tolerance ends an entry that rounding left a hair short, so the next step is not
            // a vanishing one.
            if (pos >= entries[idx] - 1e-9) {
                idx = (idx + 1) % entries.size();
                pos = 0.0;
                // Even entries are dashes and odd ones gaps, so the pattern needs an even number
                // of entries to keep alternating when it wraps.
                down = idx % 2 == 0;
            }
        }
    }
    return out;
}

// --- font files ---

QString windows_fonts_folder()
{
    QString windir = qEnvironmentVariable("WINDIR");
    if (windir.isEmpty())
        windir = QStringLiteral("C:\\Windows");
    return QDir(QDir::fromNativeSeparators(windir)).filePath(QStringLiteral("Fonts"));
}

// by_name is the index of file name to path, empty until the first search. It belongs to the
// folders it was scanned from, so it has to be reset when they change.
struct PlatformFonts {
    std::optional<QStringList> folders; // replaced by tests
    std::optional<std::map<QString, QString>> by_name;
};

PlatformFonts& platform_fonts()
{
    static PlatformFonts p;
    return p;
}

// First file of each name under the platform font folders, scanned once per run.
QString platform_font_file(const QString& file_name)
{
    PlatformFonts& p = platform_fonts();
    if (!p.by_name) {
        p.by_name.emplace();
        for (const QString& folder : pdf_platform_font_folders()) {
            QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
            while (it.hasNext()) {
                it.next();
                // emplace leaves an existing name alone, so the folder listed first wins when two
                // hold a file of the same name.
                p.by_name->emplace(it.fileName(), it.filePath());
            }
        }
    }
    const auto it = p.by_name->find(file_name);
    return it == p.by_name->end() ? QString() : it->second;
}

// Where a file name is looked for: itself (the working folder), the named folders,
// then the platform's font folders.
QStringList file_candidates(const QString& file_name, const QStringList& folders)
{
    QStringList out{file_name};
    for (const QString& f : folders)
        out << QDir(f).filePath(file_name);
    const QString platform = platform_font_file(file_name);
    if (!platform.isEmpty())
        out << platform;
    return out;
}

// The file test comes first, so candidate folders that do not exist on this platform just drop
// out.
bool register_existing(const QString& name, const QString& path)
{
    return QFileInfo(path).isFile() && pdf_fonts::register_ttf(name, path);
}

// One family: part is the lower-case text looked for in the family name, and each list holds file
// names in order of preference. Tahoma's italic rows name its upright files.
struct FamilyFiles {
    const char* part;
    QStringList regular, bold, italic, bold_italic;
};

const std::vector<FamilyFiles>& family_table()
{
    static const std::vector<FamilyFiles> t = {
        {"times", {"times.ttf"}, {"timesbd.ttf"}, {"timesi.ttf"}, {"timesbi.ttf"}},
        {"courier", {"cour.ttf"}, {"courbd.ttf"}, {"couri.ttf"}, {"courbi.ttf"}},
        {"tahoma", {"tahoma.ttf"}, {"tahomabd.ttf"}, {"tahoma.ttf"}, {"tahomabd.ttf"}},
        {"open sans",
         {"OpenSans-Regular.ttf", "OpenSans.ttf"},
         {"OpenSans-Bold.ttf"},
         {"OpenSans-Italic.ttf", "OpenSans-Regular.ttf"},
         {"OpenSans-BoldItalic.ttf", "OpenSans-Bold.ttf"}},
    };
    return t;
}

// The first row whose part occurs in the name wins, so "Times New Roman" takes the times files. A
// family that matches no row gets the Arial files.
QStringList family_file_names(const QString& font_family, bool bold, bool italic)
{
    static const FamilyFiles arial{"", {"arial.ttf"}, {"arialbd.ttf"}, {"ariali.ttf"}, {"arialbi.ttf"}};
    const QString fam = font_family.toLower().trimmed();
    const FamilyFiles* row = &arial;
    for (const FamilyFiles& f : family_table()) {
        if (fam.contains(QLatin1String(f.part))) {
            row = &f;
            break;
        }
    }
    if (bold && italic)
        return row->bold_italic;
    if (bold)
        return row->bold;
    return italic ? row->italic : row->regular;
}

QStringList text_font_folders()
{
    QStringList folders{QDir::currentPath()};
#ifdef Q_OS_WIN
    folders << QStringLiteral("c:\\teskar\\ZAV\\fonts");
#endif
    folders << windows_fonts_folder();
    return folders;
}

} // namespace

// Keys must match in full, and the first of several equal entries wins. The pointer goes into
// entries and is good only while that vector is unchanged.
const DataMap* PdfStyleOverrides::find(const DataList& key) const
{
    for (const auto& e : entries)
        if (e.first == key)
            return &e.second;
    return nullptr;
}

// An exception from the canvas is swallowed, so one bad polygon does not end the page.
void _draw_polygon(PdfCanvas& c, const QPolygonF& pts, bool stroke, bool fill)
{
    if (pts.size() < 3)
        return;
    try {
        c.polyline(pts, true, stroke, fill);
    } catch (...) {
    }
}

QString _normalize_point_format(const DataValue& value)
{
    const QString t = value.is_text() ? value.as_text() : QString();
    if (t == QLatin1String("circle") || t == QLatin1String("filled-circle"))
        return t;
    return QStringLiteral("point");
}

Rgb01 _normalize_point_color_rgb(const DataValue& value)
{
    QString t = value.is_text() ? value.as_text() : QString();
    if (value.is_null() || t.isEmpty())
        t = QStringLiteral("#000000");
    return hex_rgb(t.trimmed()).value_or(Rgb01{0.0, 0.0, 0.0});
}

// "color" holds components of 0 to 255 and goes before "line_color". They are clamped, so 300,
// 128, -5 becomes 1, 0.502, 0. If one of the first three is not a number, the whole list is passed
// over and the hex text is tried, then black.
Rgb01 _draw_color_rgb01(const DataMap& data)
{
    if (const DataValue* c = data.find(QStringLiteral("color")); c && c->is_list() && c->as_list().size() >= 3) {
        const DataList& l = c->as_list();
        if (l[0].is_number() && l[1].is_number() && l[2].is_number()) {
            Rgb01 out{};
            for (std::size_t i = 0; i < 3; ++i) {
                const double v = l[i].to_double() / 255.0;
                out[i] = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
            }
            return out;
        }
    }
    const QString lc = text_of(data.find(QStringLiteral("line_color")));
    if (!lc.isEmpty())
        if (const std::optional<Rgb01> rgb = hex_rgb(lc))
            return *rgb;
    return Rgb01{0.0, 0.0, 0.0};
}

DataMap _merged_draw_export_data(const PdfStyleOverrides& overrides, const DrawElement& element,
                                 const DataList& subkey_parts)
{
    DataMap out;
    for (const auto& [k, v] : element.data)
        out.set(k, v.deep_copy());
    const auto apply = [&](const DataList& key) {
        if (const DataMap* o = overrides.find(key))
            for (const auto& [k, v] : *o)
                out.set(k, v.deep_copy());
    };
    // The element's general override goes on first and the sub-key's second, so the more specific
    // one has the last word on a key both hold.
    DataList key{DataValue("draw"), DataValue(static_cast<std::int64_t>(element.uid))};
    apply(key);
    if (!subkey_parts.empty()) {
        key.insert(key.end(), subkey_parts.begin(), subkey_parts.end());
        apply(key);
    }
    return out;
}

// "line_style" decides when it holds a known code, and "line_type" is asked only after that.
// "dashed" is turned into "dash", the spelling the pattern code compares with.
QString _draw_style_code(const DataMap& data)
{
    QString style = text_of(data.find(QStringLiteral("line_style")));
    if (style == QLatin1String("dashed"))
        style = QStringLiteral("dash");
    if (style == QLatin1String("solid") || style == QLatin1String("dash") || style == QLatin1String("dash_dot") ||
        style == QLatin1String("dotted"))
        return style;
    const QString type = text_of(data.find(QStringLiteral("line_type")));
    if (type == QLatin1String("dashed"))
        return QStringLiteral("dash");
    if (type == QLatin1String("solid") || type == QLatin1String("dash_dot") || type == QLatin1String("dotted"))
        return type;
    return QStringLiteral("solid");
}

// Measures a ground length by mapping both its ends, so the shift of the mapping cancels out. At
// 2.5 points per metre 1 m gives 2.5 pt, while 0.02 m would give 0.05 and is raised to 0.1.
double _page_len_from_world(const PageMapping& to_page, double length_m)
{
    const double d = QLineF(to_page(0.0, 0.0), to_page(length_m, 0.0)).length();
    return std::isfinite(d) ? std::max(0.1, d) : 0.1;
}

// The code and its dash and gap lengths in points, an empty list for solid. For dash_dot with a 2
// m dash, a 1 m gap and no dot length at 3 points per metre, the dot is 0.4 m and the pattern {6,
// 3, 1.2, 3}. A dotted line takes its dot from the dash length even when a dot length is given.
std::pair<QString, std::vector<double>> _draw_style_page_pattern(const DataMap& data, const PageMapping& to_page)
{
    const QString code = _draw_style_code(data);
    if (code == QLatin1String("solid"))
        return {code, {}};
    const double dash = std::max(1e-6, length_or(data, "dash_length_m", 1.0));
    const double gap = std::max(1e-6, length_or(data, "gap_length_m", 1.0));
    double dot = std::max(1e-6, length_or(data, "dot_length_m", 0.2 * dash));
    if (code == QLatin1String("dotted"))
        dot = std::max(1e-6, 0.2 * dash);
    const double d = _page_len_from_world(to_page, dash);
    const double g = _page_len_from_world(to_page, gap);
    const double o = _page_len_from_world(to_page, dot);
    if (code == QLatin1String("dash"))
        return {code, {d, g}};
    if (code == QLatin1String("dash_dot"))
        return {code, {d, g, o, g}};
    return {code, {o, g}};
}

void _apply_draw_line_pdf_style(PdfCanvas& c, const DataMap& data, const PageMapping& to_page, double scale_k)
{
    const Rgb01 rgb = _draw_color_rgb01(data);
    c.set_stroke_rgb(rgb[0], rgb[1], rgb[2]);
    c.set_fill_rgb(rgb[0], rgb[1], rgb[2]);
    const double width_mm = length_or(data, "line_width_mm", 0.13);
    // A scale that is not finite counts as 1; the width and the factor each have a floor, so the
    // line never gets zero width.
    const double k = std::isfinite(scale_k) ? scale_k : 1.0;
    c.set_line_width(std::max(0.1, width_mm) * std::max(0.01, k) * PT_PER_MM);
    // Butt caps end a dash at its exact length; round or square ones would eat into the gaps.
    c.set_line_cap(0);
    c.set_line_join(0);
    c.set_dash(_draw_style_page_pattern(data, to_page).second);
}

void _draw_styled_page_polyline(PdfCanvas& c, const QPolygonF& page_points, const DataMap& data,
                                const PageMapping& to_page, bool closed, double scale_k)
{
    QPolygonF pts = page_points;
    // The closing segment is made by repeating the first point, so the dash pattern runs on over
    // it. An outline that already ends where it began gets no second copy.
    if (closed && pts.size() >= 2 && pts.front() != pts.back())
        pts << pts.front();
    if (pts.size() < 2)
        return;
    _apply_draw_line_pdf_style(c, data, to_page, scale_k);
    const auto [code, pattern] = _draw_style_page_pattern(data, to_page);
    if (code == QLatin1String("solid") || pattern.empty()) {
        std::vector<QLineF> segs;
        for (int i = 0; i + 1 < pts.size(); ++i)
            segs.emplace_back(pts[i], pts[i + 1]);
        c.lines(segs);
        return;
    }
    // The style call above set the dash on the canvas as well. It is cleared because dash_walk
    // returns finished dashes, which would otherwise be dashed again.
    c.set_dash({});
    c.lines(dash_walk(pts, pattern));
}

QString _register_pdf_font()
{
    struct Candidate {
        const char* name;
        const char* file;
    };
    // Two spellings of a file name are listed because file names are case-sensitive on some
    // platforms. The order is the preference, narrow Arial first.
    static const Candidate candidates[] = {{"ArialNarrow", "ARIALN.TTF"}, {"ArialNarrow", "arialn.ttf"},
                                           {"Arial", "Arial.ttf"},        {"Arial", "arial.ttf"},
                                           {"DejaVuSans", "DejaVuSans.ttf"}};
    try {
        const QStringList folders{windows_fonts_folder()};
        for (const Candidate& cand : candidates)
            for (const QString& path : file_candidates(QString::fromLatin1(cand.file), folders))
                if (register_existing(QString::fromLatin1(cand.name), path))
                    return QString::fromLatin1(cand.name);
    } catch (...) {
    }
    return QStringLiteral("Helvetica");
}

// All places are listed for the first file name before the second name is tried, so a preferred
// file in a late folder still beats a substitute in an early one.
QStringList _pdf_font_paths_for_family(const QString& font_family, bool bold, bool italic)
{
    QStringList out;
    const QStringList folders = text_font_folders();
    for (const QString& file : family_file_names(font_family, bold, italic))
        out << file_candidates(file, folders);
    return out;
}

QString _register_pdf_text_font(const QString& font_family, bool bold, bool italic, const QString& fallback_font)
{
    using Key = std::tuple<QString, bool, bool, QString>;
    static std::map<Key, QString> cache; // _PDF_TEXT_FONT_CACHE
    // The fallback is part of the key because it can be the answer itself.
    const Key key{font_family, bold, italic, fallback_font};
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    QString part = font_family.isEmpty() ? QStringLiteral("Text") : font_family;
    // Each run of other characters becomes one underscore, and those at the ends are cut off:
    // "Open Sans" in bold italic is registered as "Teskar_Open_Sans_BI".
    part.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    while (part.startsWith(QLatin1Char('_')))
        part.remove(0, 1);
    while (part.endsWith(QLatin1Char('_')))
        part.chop(1);
    if (part.isEmpty())
        part = QStringLiteral("Text");
    const QString name = QStringLiteral("Teskar_%1_%2%3")
                             .arg(part, bold ? QStringLiteral("B") : QStringLiteral("R"),
                                  italic ? QStringLiteral("I") : QString());
    QString chosen = fallback_font;
    try {
        for (const QString& path : _pdf_font_paths_for_family(font_family, bold, italic)) {
            if (register_existing(name, path)) {
                chosen = name;
                break;
            }
        }
    } catch (...) {
    }
    cache.emplace(key, chosen);
    return chosen;
}

QStringList pdf_platform_font_folders()
{
    const PlatformFonts& p = platform_fonts();
    if (p.folders)
        return *p.folders;
    QStringList out = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
#ifndef Q_OS_WIN
    out << QStringLiteral("/usr/share/fonts") << QStringLiteral("/usr/local/share/fonts");
#endif
    out.removeDuplicates();
    return out;
}

// Dropping the index makes the next search scan the new folders. Text fonts already answered by
// _register_pdf_text_font keep their answer.
void set_pdf_platform_font_folders(const std::optional<QStringList>& folders)
{
    PlatformFonts& p = platform_fonts();
    p.folders = folders;
    p.by_name.reset();
}
