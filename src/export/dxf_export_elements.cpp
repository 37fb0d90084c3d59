// Drawing elements in the DXF plan: their styles (colour, lineweight, constant width,
// dash linetypes, text styles and heights), the mask fills of closed polylines, the
// element geometry and the texts written over it.
#include "app/errors.h"
#include "canvas/element_geometry.h"
#include "cogo/dimension_text.h"
#include "export/dxf_export_styles.h"
#include "model/numbers.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Section names passed to st.skip: they tell which pass left something out. An underline that
// fails counts under the texts, a circle's fill under the elements, and the mask fills of closed
// polylines under "fills".
const QString kElements = QStringLiteral("drawing elements");
const QString kTexts = QStringLiteral("drawing texts");
const QString kFills = QStringLiteral("fills");
constexpr double kPi = 3.14159265358979323846;

// The keys that turn a text into a formatted one: has_format_data looks for any of them, and
// text_entry copies them from the style map first and from the element's data otherwise.
const char* const kTextFormatKeys[] = {"font_family", "font_size_m", "font_bold", "font_italic",
                                       "font_underline", "color", "text_color"};

} // namespace

namespace dxf_export_detail {

// Numbers come as numbers, as text with blanks around it, or as booleans read as 1 and 0; a null
// or a list gives nothing. Range and finiteness are not checked here, so each caller applies its
// own test.
std::optional<double> number_in(const DataValue* v)
{
    if (!v)
        return std::nullopt;
    if (v->is_number())
        return v->to_double();
    if (v->is_text())
        return parse_real(v->as_text().trimmed());
    if (v->is_bool())
        return v->as_bool() ? 1.0 : 0.0;
    return std::nullopt;
}

// A value that is missing, zero, empty or unreadable gives nothing.
std::optional<double> positive_or_none(const DataMap& d, const char* key)
{
    const std::optional<double> v = number_in(d.find(QString::fromLatin1(key)));
    // Zero counts as not set, so that the caller's default takes over. A negative number passes
    // through: a caller that needs a floor applies it itself, as draw_line_width_mm does when it
    // lifts -5 to 0.1.
    if (!v || !std::isfinite(*v) || *v == 0.0)
        return std::nullopt;
    return v;
}

// Missing and non-text values both come back as an empty string, so a caller cannot tell them from
// a text that is stored empty.
QString text_in(const DataMap& d, const char* key)
{
    const DataValue* v = d.find(QString::fromLatin1(key));
    return (v && v->is_text()) ? v->as_text() : QString();
}

// The default covers a missing key and a stored null alike; any other value counts by its
// truthiness.
bool flag_in(const DataMap& d, const char* key, bool def)
{
    const DataValue* v = d.find(QString::fromLatin1(key));
    if (!v || v->is_null())
        return def;
    return v->truthy();
}

// (east, north) of a pair or a list of at least two numbers.
std::optional<QPointF> point_in(const DataValue* v)
{
    if (!v)
        return std::nullopt;
    std::optional<double> x, y;
    if (v->is_pair()) {
        x = number_in(&v->first());
        y = number_in(&v->second());
    } else if (v->is_list() && v->as_list().size() >= 2) {
        x = number_in(&v->as_list()[0]);
        y = number_in(&v->as_list()[1]);
    }
    // Beyond any survey (1e300 from a hand-edited file) it is no position either; the
    // limit is the one Open holds points to.
    constexpr double kMaxPlanCoordinate = 1e9;
    // The comparisons are negated so that NaN is refused too: NaN <= limit is false, while a plain
    // "greater than limit" test would let it pass.
    if (!x || !y || !(std::fabs(*x) <= kMaxPlanCoordinate) || !(std::fabs(*y) <= kMaxPlanCoordinate))
        return std::nullopt;
    return QPointF(*x, *y);
}

// A missing or null position means the origin (0, 0), but one that is present and malformed
// throws. The catch around each element or text turns that into one counted skip, and the rest of
// the pass goes on.
QPointF position_or_origin(const DataMap& d, const char* key)
{
    const DataValue* v = d.find(QString::fromLatin1(key));
    if (!v || v->is_null())
        return QPointF();
    const std::optional<QPointF> p = point_in(v);
    if (!p)
        throw DataError(QStringLiteral("'%1' is not a pair of numbers").arg(QLatin1String(key)));
    return *p;
}

} // namespace dxf_export_detail

namespace {

using namespace dxf_export_detail;


// Lets callers insist on exactly two coordinates where point_in would also accept a longer list
// and drop the rest. A value that is neither a pair nor a list counts as 0.
int coordinate_count(const DataValue& v)
{
    if (v.is_pair())
        return 2;
    if (v.is_list())
        return static_cast<int>(v.as_list().size());
    return 0;
}

// One bad vertex throws for the whole list instead of being left out, since a line drawn without
// it would have a false shape. A missing or non-list value gives an empty vector.
std::vector<QPointF> points_in(const DataMap& d, const char* key)
{
    std::vector<QPointF> out;
    const DataValue* v = d.find(QString::fromLatin1(key));
    if (!v || !v->is_list())
        return out;
    for (const DataValue& item : v->as_list()) {
        const std::optional<QPointF> p = point_in(&item);
        if (!p)
            throw DataError(QStringLiteral("a vertex is not a pair of numbers"));
        out.push_back(*p);
    }
    return out;
}

// At least four points whose first and last have two coordinates and agree within 1e-6 m.
bool is_closed_ring(const DataMap& d, const std::vector<QPointF>& pts)
{
    // Four is the smallest ring: three corners and the first one repeated.
    if (pts.size() < 4)
        return false;
    // The pointer is used unchecked because pts must come from points_in on the same "points" key;
    // having four points proves that the list is there. Passing points from elsewhere would break
    // this.
    const DataValue* v = d.find(QStringLiteral("points"));
    const DataList& list = v->as_list();
    // An end vertex with three numbers passes point_in but makes the ring count as open.
    if (coordinate_count(list.front()) != 2 || coordinate_count(list.back()) != 2)
        return false;
    return std::abs(pts.front().x() - pts.back().x()) <= 1e-6 && std::abs(pts.front().y() - pts.back().y()) <= 1e-6;
}

// Fractions are cut, not rounded, and the ends are held: 127.9 gives 127, 300 gives 255, -4 gives
// 0. Clamping before the cast keeps the conversion to int defined; the caller has already ruled
// out NaN and infinity.
int clamp_component(double v) { return static_cast<int>(std::clamp(std::trunc(v), 0.0, 255.0)); }

} // namespace

// The "color" list wins, then the hex text in "line_color", then a default Rgb. A list with even
// one unreadable or infinite component is passed over as a whole, so channels of the two sources
// are not mixed.
Rgb dxf_export_detail::draw_line_rgb(const DataMap& d)
{
    const DataValue* c = d.find(QStringLiteral("color"));
    if (c && c->is_list() && c->as_list().size() >= 3) {
        const DataList& l = c->as_list();
        const std::optional<double> r = number_in(&l[0]), g = number_in(&l[1]), b = number_in(&l[2]);
        if (r && g && b && std::isfinite(*r) && std::isfinite(*g) && std::isfinite(*b))
            return {clamp_component(*r), clamp_component(*g), clamp_component(*b)};
    }
    QString hex = text_in(d, "line_color").trimmed();
    // The '#' is optional in the data: "ff8000" becomes "#ff8000" and gives 255, 128, 0. The
    // length test after this counts the '#', so a three-digit short form falls through to the
    // default.
    if (!hex.startsWith(QLatin1Char('#')))
        hex.prepend(QLatin1Char('#'));
    if (hex.size() == 7) {
        bool ok = false;
        const uint v = hex.mid(1).toUInt(&ok, 16);
        if (ok)
            return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
    }
    return {};
}

namespace {

// Reduces two keys to one of four codes: solid, dash, dash_dot or dotted. "line_style" is asked
// first and "line_type" after it; a value known to neither ends as solid, so callers can treat
// whatever is left after the named codes as dotted.
QString draw_line_style_code(const DataMap& d)
{
    QString style = text_in(d, "line_style").trimmed();
    if (style == QLatin1String("dashed"))
        style = QStringLiteral("dash");
    if (style == QLatin1String("solid") || style == QLatin1String("dash") || style == QLatin1String("dash_dot") ||
        style == QLatin1String("dotted"))
        return style;
    const QString type = text_in(d, "line_type").trimmed();
    if (type == QLatin1String("dashed"))
        return QStringLiteral("dash");
    if (type == QLatin1String("solid") || type == QLatin1String("dash_dot") || type == QLatin1String("dotted"))
        return type;
    return QStringLiteral("solid");
}

double draw_line_width_mm(const DataMap& d)
{
    // Width in millimetres on paper, with 0.13 when nothing usable is stored and a floor of 0.1: a
    // stored 0 gives 0.13, 0.05 gives 0.1, and 0.3 stays.
    const double w = positive_or_none(d, "line_width_mm").value_or(0.13);
    return std::max(0.1, w);
}

// Lengths in ground metres, all positive; the sign that marks a gap is added only when a linetype
// pattern is built from them.
struct DashLengths {
    double dash, gap, dot;
};

// Stored lengths are already in metres, while the defaults scale with k, the ground metres per
// paper millimetre. With k = 0.5 and nothing stored, dash and gap are 0.5 m and the dot is 0.1 m.
DashLengths draw_dash_lengths(const DataMap& d, const QString& style, double k)
{
    const auto len = [&](const char* key, double def) {
        const std::optional<double> v = positive_or_none(d, key);
        // The floor keeps each length above the 1e-9 tolerance of add_dash_pieces, whose loop
        // would otherwise stop advancing.
        return v ? std::max(1e-6, *v) : def;
    };
    DashLengths l;
    l.dash = len("dash_length_m", 1.0 * k);
    l.gap = len("gap_length_m", 1.0 * k);
    l.dot = len("dot_length_m", 0.2 * l.dash);
    // A dotted line takes its dot from the dash length, so a stored dot_length_m has an effect on
    // dash_dot alone.
    if (style == QLatin1String("dotted"))
        l.dot = std::max(1e-6, 0.2 * l.dash);
    return l;
}

// Millimetres make the length fit for a linetype name: 0.5 m becomes "500". Lengths that round to
// the same millimetre get the same name and so share one linetype.
std::string whole_mm(double metres) { return std::to_string(static_cast<long long>(std::nearbyint(metres * 1000.0))); }

// Names the linetype after its lengths, so elements with equal dashes share a definition and
// others get their own. Dash 0.5 and gap 0.25 give TESKAR_DASH_500_250.
std::string ensure_draw_linetype(DxfWriterState& st, const QString& style, const DashLengths& l)
{
    if (style == QLatin1String("solid"))
        return "CONTINUOUS";
    std::string name;
    std::vector<double> pattern;
    if (style == QLatin1String("dash")) {
        name = "TESKAR_DASH_" + whole_mm(l.dash) + "_" + whole_mm(l.gap);
        // In a DXF pattern a positive number is a drawn stretch and a negative one a gap, hence
        // the minus signs here, which add_dash_pieces does not use.
        pattern = {l.dash, -l.gap};
    } else if (style == QLatin1String("dash_dot")) {
        name = "TESKAR_DASHDOT_" + whole_mm(l.dash) + "_" + whole_mm(l.gap) + "_" + whole_mm(l.dot);
        pattern = {l.dash, -l.gap, l.dot, -l.gap};
    } else {
        name = "TESKAR_DOTTED_" + whole_mm(l.dot) + "_" + whole_mm(l.gap);
        pattern = {l.dot, -l.gap};
    }
    try {
        // Defined on first use only; later elements with the same name refer to the existing
        // pattern, which is left as it is. If defining it fails, the element still gets a dashed
        // linetype name.
        if (!st.doc.has_linetype(name)) {
            dxf::LinetypeDef& lt = st.doc.linetype(name);
            lt.description = name;
            lt.pattern = pattern;
        }
        return name;
    } catch (...) {
        return "DASHED";
    }
}

// Colour, true colour, lineweight and linetype of a drawing element on "Draw"; a failure
// keeps what was set before it.
dxf::Style draw_dxf_style(DxfWriterState& st, const DataMap& d)
{
    dxf::Style s;
    s.layer = "Draw";
    // Layer and black are set before the try, so even an element whose colour cannot be worked out
    // gets a usable style.
    s.color = dxf_aci::black;
    try {
        const Rgb c = draw_line_rgb(d);
        s.color = _nearest_dxf_aci(c.r, c.g, c.b);
        s.true_color = c.packed();
        s.lineweight = _dxf_lineweight_from_mm(draw_line_width_mm(d));
        const QString code = draw_line_style_code(d);
        s.linetype = ensure_draw_linetype(st, code, draw_dash_lengths(d, code, st.k));
        // The pattern lengths are already ground metres that include k, so a further scale would
        // count it twice.
        s.linetype_scale = 1.0;
    } catch (...) {
    }
    return s;
}

double draw_line_width_world_m(const DxfWriterState& st, const DataMap& d)
{
    return std::max(1e-6, draw_line_width_mm(d) * st.k);
}

// Writes one two-point polyline for a "line" element or a hatching stroke. Its dashes come from
// the linetype in the style; the segment is not cut into pieces as add_styled_polyline does.
void add_draw_segment(DxfWriterState& st, const QPointF& a, const QPointF& b, const DataMap& d)
{
    // Coinciding ends draw nothing and are not reported, so a line that lacks both p1 and p2
    // vanishes here.
    if (std::hypot(b.x() - a.x(), b.y() - a.y()) <= 1e-12)
        return;
    st.doc.add_lwpolyline(std::vector<dxf::Point2>{{a.x(), a.y()}, {b.x(), b.y()}}, false, draw_dxf_style(st, d),
                          draw_line_width_world_m(st, d));
}

// Dash pieces of a polyline: the pattern runs on across vertices, one segment per piece.
void add_dash_pieces(DxfWriterState& st, const std::vector<QPointF>& pts, const DataMap& d, const QString& code)
{
    const DashLengths l = draw_dash_lengths(d, code, st.k);
    // Stretches alternate between drawn and gap, so an even index is drawn. Each pattern needs an
    // even number of entries, or the roles would swap on wrapping round.
    std::vector<double> pattern;
    if (code == QLatin1String("dash"))
        pattern = {l.dash, l.gap};
    else if (code == QLatin1String("dash_dot"))
        pattern = {l.dash, l.gap, l.dot, l.gap};
    else
        pattern = {std::max(1e-6, 0.2 * l.dash), l.gap};
    const dxf::Style style = draw_dxf_style(st, d);
    const double width = draw_line_width_world_m(st, d);
    // Place in the pattern, kept outside the segment loop so that it carries over vertices. With
    // dash 1 and gap 1, two segments of 1.5 m go: drawn 0 to 1, gap to 1.5; then gap to 0.5 and
    // drawn 0.5 to 1.5.
    std::size_t element = 0;
    double in_element = 0.0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const QPointF a = pts[i], b = pts[i + 1];
        const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
        // Skipping a repeated vertex avoids a division by a zero length in the lambda and leaves
        // the place in the pattern unchanged.
        if (len <= 1e-9)
            continue;
        const auto at = [&](double t) { return QPointF(a.x() + (b.x() - a.x()) * t / len, a.y() + (b.y() - a.y()) * t / len); };
        double used = 0.0;
        while (used < len - 1e-9) {
            // The step ends at whichever comes first, the end of the stretch or the end of the
            // segment. A dash that meets a vertex is therefore written as two pieces, one on each
            // side of the corner.
            const double step = std::min(pattern[element] - in_element, len - used);
            if (element % 2 == 0 && step > 1e-9) {
                const QPointF p = at(used), q = at(used + step);
                st.doc.add_lwpolyline(std::vector<dxf::Point2>{{p.x(), p.y()}, {q.x(), q.y()}}, false, style, width);
            }
            used += step;
            in_element += step;
            // The tolerance absorbs the rounding left by the repeated additions; an exact
            // comparison could leave a sliver of a stretch to be walked as a step of its own.
            if (in_element >= pattern[element] - 1e-9) {
                in_element = 0.0;
                element = (element + 1) % pattern.size();
            }
        }
    }
}

void add_styled_polyline(DxfWriterState& st, std::vector<QPointF> pts, const DataMap& d, bool closed)
{
    // The dash walk knows nothing of the closed flag, so the closing side must be in the list
    // itself. Ends that already compare equal get no second copy.
    if (closed && pts.size() >= 2 && pts.front() != pts.back())
        pts.push_back(pts.front());
    if (pts.size() < 2)
        return;
    const QString code = draw_line_style_code(d);
    // Broken styles are written as separate pieces; a solid line stays one polyline that keeps its
    // closed flag.
    if (code != QLatin1String("solid")) {
        add_dash_pieces(st, pts, d, code);
        return;
    }
    std::vector<dxf::Point2> v;
    v.reserve(pts.size());
    for (const QPointF& p : pts)
        v.push_back({p.x(), p.y()});
    st.doc.add_lwpolyline(v, closed, draw_dxf_style(st, d), draw_line_width_world_m(st, d));
}

} // namespace

// Builds the element's data in layers, the later winning key by key: stored data, the override of
// the whole element, then that of the part named by sub. For stroke 3 of element 12 the lookups
// are draw/12 and then draw/12/hatch/3.
DataMap dxf_export_detail::merged_data(const DxfExportSnapshot& snap, const DrawElement& e,
                                       const std::vector<SceneObjectKey::Item>& sub)
{
    DataMap out;
    for (const auto& [k, v] : e.data)
        out.set(k, v.deep_copy());
    SceneObjectKey key{QStringLiteral("draw"), {static_cast<qint64>(e.uid)}};
    const auto lay = [&] {
        if (const DataMap* o = snap.style_overrides.find(key))
            for (const auto& [k, v] : *o)
                out.set(k, v.deep_copy());
    };
    // The element's layer must go on before the key is lengthened, because the lambda reads the
    // key as it stands at the call.
    lay();
    if (!sub.empty()) {
        key.items.insert(key.items.end(), sub.begin(), sub.end());
        lay();
    }
    return out;
}

DataMap dxf_export_detail::text_style_map(const DxfExportSnapshot& snap, const DrawElement& e, const QString& sub)
{
    SceneObjectKey key{QStringLiteral("draw"), {static_cast<qint64>(e.uid)}};
    // An empty sub must not be added: the key would then have an extra item and miss the element's
    // own override.
    if (!sub.isEmpty())
        key.items.emplace_back(sub);
    return draw_text_style_map_from(e.data, scene_style_override_for(snap.style_overrides, key));
}

// Presence alone counts, whatever the value, so a key stored as false makes the text formatted
// too. Without any of the keys the text uses the export's common style and black.
bool dxf_export_detail::has_format_data(const DataMap& d)
{
    for (const char* key : kTextFormatKeys)
        if (d.contains(QString::fromLatin1(key)))
            return true;
    return false;
}

namespace {

QString font_file_for_family(const QString& family, bool bold, bool italic)
{
    struct Row {
        const char* contains;
        const char* files[4]; // regular, bold, italic, bold italic
    };
    // Searched in order for the first name contained in the family, so "Times New Roman" finds
    // "times". Plain "Arial" matches no row and takes the fallback after the table. The Tahoma row
    // repeats its upright files for italic, where the slant comes from the style's oblique angle.
    static const Row rows[] = {
        {"times", {"times.ttf", "timesbd.ttf", "timesi.ttf", "timesbi.ttf"}},
        {"courier", {"cour.ttf", "courbd.ttf", "couri.ttf", "courbi.ttf"}},
        {"tahoma", {"tahoma.ttf", "tahomabd.ttf", "tahoma.ttf", "tahomabd.ttf"}},
        {"open sans", {"OpenSans-Regular.ttf", "OpenSans-Bold.ttf", "OpenSans-Italic.ttf", "OpenSans-BoldItalic.ttf"}},
        {"arial narrow", {"arialn.ttf", "arialnb.ttf", "arialni.ttf", "arialnbi.ttf"}},
    };
    static const Row other{"", {"arial.ttf", "arialbd.ttf", "ariali.ttf", "arialbi.ttf"}};
    const QString f = family.trimmed().toLower();
    const Row* row = &other;
    for (const Row& r : rows)
        if (f.contains(QLatin1String(r.contains))) {
            row = &r;
            break;
        }
    // Bold adds 1 and italic adds 2, which must match the column order of files: bold italic is
    // column 3.
    return QString::fromLatin1(row->files[(bold ? 1 : 0) + (italic ? 2 : 0)]);
}

} // namespace

// Returns the name of a text style made from family, weight and slant, defining it in the document
// as a side effect. Open Sans in bold italic gives TESKAR_TEXT_OPEN_SANS_BI. If anything fails,
// the text falls back to the common style.
std::string dxf_export_detail::draw_text_style_name(DxfWriterState& st, const DataMap& d)
{
    if (!has_format_data(d))
        return st.text_style;
    try {
        QString family = text_in(d, "font_family");
        if (family.isEmpty())
            family = QStringLiteral("Arial Narrow");
        const bool bold = flag_in(d, "font_bold", false);
        // Italic is on unless the data turns it off, whereas bold has to be asked for.
        const bool italic = flag_in(d, "font_italic", true);
        QString safe = family;
        safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
        while (safe.startsWith(QLatin1Char('_')))
            safe.remove(0, 1);
        while (safe.endsWith(QLatin1Char('_')))
            safe.chop(1);
        safe = safe.toUpper();
        // A family written without any Latin letter or digit shrinks to one underscore, which is
        // then stripped, so the name needs a stand-by word.
        if (safe.isEmpty())
            safe = QStringLiteral("TEXT");
        const std::string name = "TESKAR_TEXT_" + safe.toStdString() + "_" + (bold ? "B" : "R") + (italic ? "I" : "");
        dxf::TextStyleDef& style = st.doc.text_style(name);
        style.font_file = font_file_for_family(family, bold, italic).toStdString();
        style.oblique = italic ? 10.0 : 0.0;
        return name;
    } catch (...) {
        return st.text_style;
    }
}

// First match wins: the style's size in metres, the data's size in paper millimetres, then its
// metres, its "height" and the default. 2.5 mm at k = 0.5 gives 1.25 m. The first two take any
// finite number, zero included; the next two treat zero as not set.
double dxf_export_detail::draw_text_height(const DxfWriterState& st, const DataMap& data, const DataMap& style,
                                           double def)
{
    if (const std::optional<double> m = number_in(style.find(QStringLiteral("font_size_m"))); m && std::isfinite(*m))
        return *m;
    if (const std::optional<double> mm = number_in(data.find(QStringLiteral("font_size_mm"))); mm && std::isfinite(*mm))
        return *mm * st.k;
    if (const std::optional<double> m = positive_or_none(data, "font_size_m"))
        return *m;
    if (const std::optional<double> h = positive_or_none(data, "height"))
        return *h;
    return def;
}

namespace {

QStringList text_lines(const QString& text)
{
    // The two-character break comes first in the pattern, otherwise "\r\n" would count as two
    // breaks and leave an empty line between.
    return text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
}

// Turns an offset in the text's own axes counter-clockwise about the anchor. At 90 degrees the
// offset (0, -1.2) lands at (+1.2, 0), so the next line of a text that reads upwards lies to its
// right.
dxf::Point2 turned(const QPointF& anchor, double cos_a, double sin_a, double x, double y)
{
    return {anchor.x() + x * cos_a - y * sin_a, anchor.y() + x * sin_a + y * cos_a};
}

// A TEXT entity holds a single line, so the callers split the text and place each row themselves.
// Rotation is in degrees, counter-clockwise.
void add_text_line(DxfWriterState& st, const QString& line, const dxf::Point2& at, double height, double rotation,
                   const std::string& style_name, const dxf::Style& style)
{
    dxf::TextDef t;
    t.text = line.toStdString();
    t.insert = {at.x, at.y, 0.0};
    t.height = height;
    t.rotation = rotation;
    t.style = style_name;
    st.doc.add_text(t, style);
}

void write_one_text(DxfWriterState& st, const DxfTextEntry& e)
{
    const DataMap& d = e.data;
    const bool formatted = has_format_data(d);
    const Rgb colour = formatted ? draw_line_rgb(d) : Rgb{};
    const QPointF anchor = position_or_origin(d, "position");
    const double h = e.height;
    // The sign flips because DXF angles run counter-clockwise: a stored 30 is written as -30. A
    // missing or unreadable angle gives 0.
    double rotation = -number_in(d.find(QStringLiteral("rotation"))).value_or(0.0);
    std::vector<DimensionTextRowPlacement> placements;
    if (e.dimension)
        std::tie(rotation, placements) = dimension_text_dxf_line_placements(d, h);
    dxf::Style style;
    style.layer = "Draw";
    style.color = formatted ? _nearest_dxf_aci(colour.r, colour.g, colour.b) : dxf_aci::black;
    if (formatted)
        style.true_color = colour.packed();
    const std::string style_name = draw_text_style_name(st, d);
    const double rad = rotation * kPi / 180.0;
    const double c = std::cos(rad), s = std::sin(rad);
    const QStringList lines = text_lines(text_in(d, "text"));
    const double gap = 1.2 * h;
    if (e.dimension) {
        for (const DimensionTextRowPlacement& p : placements)
            add_text_line(st, p.row, turned(anchor, c, s, p.x, p.y), h, rotation, style_name, style);
    } else {
        // Rows step down from the anchor by 1.2 heights: with h = 2 the third row sits 4.8 below
        // it, measured across the text's direction.
        for (int r = 0; r < lines.size(); ++r)
            add_text_line(st, lines[r], turned(anchor, c, s, 0.0, -r * gap), h, rotation, style_name, style);
    }
    if (formatted && !e.dimension && flag_in(d, "font_underline", false)) {
        // Has a try of its own, since the text is already in the document: a failed underline is
        // noted, but the text still counts as created.
        try {
            dxf::Style line_style = style;
            line_style.color = _nearest_dxf_aci(colour.r, colour.g, colour.b);
            for (int r = 0; r < lines.size(); ++r) {
                // Counts code points and not UTF-16 units, so a character outside the basic plane
                // is measured once.
                const double n = static_cast<double>(lines[r].toUcs4().size());
                // The real glyph widths are not known here, so 0.6 of the height stands for each
                // character: five characters at h = 2 give 6 m. An empty row still gets a stroke
                // of 0.2 h.
                const double w = std::max(0.2 * h, n * 0.6 * h);
                const double y = -0.12 * h - r * gap;
                const dxf::Point2 a = turned(anchor, c, s, 0.0, y), b = turned(anchor, c, s, w, y);
                st.doc.add_line({a.x, a.y, 0.0}, {b.x, b.y, 0.0}, line_style);
            }
        } catch (...) {
            st.skip(kTexts, QStringLiteral("underline: ") + describe_current_exception());
        }
    }
    ++st.created;
}

void write_circle(DxfWriterState& st, const DataMap& d)
{
    const std::optional<double> r = number_in(d.find(QStringLiteral("radius")));
    // A circle without a usable radius is left out without a skip entry.
    if (!r || !std::isfinite(*r) || *r <= 0.0)
        return;
    const QPointF c = position_or_origin(d, "center");
    st.doc.add_circle({c.x(), c.y(), 0.0}, *r, draw_dxf_style(st, d));
    if (!flag_in(d, "filled", false))
        return;
    // The outline is already written, so a failed fill is noted and the circle itself stays.
    try {
        std::vector<dxf::Point2> ring;
        // The filled disc is a polygon of 64 corners on the circle, the first not repeated. Its
        // sides fall short of the circle by about 0.0012 of the radius, some 12 mm at 10 m.
        for (int j = 0; j < 64; ++j)
            ring.push_back({c.x() + *r * std::cos(2 * kPi * j / 64), c.y() + *r * std::sin(2 * kPi * j / 64)});
        const Rgb colour = draw_line_rgb(d);
        dxf::Style fill;
        fill.layer = "Draw";
        fill.color = _nearest_dxf_aci(colour.r, colour.g, colour.b);
        fill.true_color = colour.packed();
        st.doc.add_hatch(std::vector<std::vector<dxf::Point2>>{ring}, fill);
    } catch (...) {
        st.skip(kElements, QStringLiteral("circle fill: ") + describe_current_exception());
    }
}

// Writes the outline and then the strokes listed under "hatching". With fewer than two points
// there is no outline, yet the strokes are still written.
void write_polyline(DxfWriterState& st, const DxfExportSnapshot& snap, const DrawElement& e, const DataMap& d)
{
    const std::vector<QPointF> pts = points_in(d, "points");
    if (pts.size() >= 2)
        add_styled_polyline(st, pts, d, is_closed_ring(d, pts));
    const DataValue* hatching = d.find(QStringLiteral("hatching"));
    if (!hatching || !hatching->is_list())
        return;
    const DataList& treads = hatching->as_list();
    for (std::size_t i = 0; i < treads.size(); ++i) {
        const DataValue& t = treads[i];
        std::optional<QPointF> a, b;
        // A stroke may be a pair or a list of two, and each end needs exactly two coordinates.
        // Other entries are passed over without a report.
        if (t.is_pair() && coordinate_count(t.first()) == 2 && coordinate_count(t.second()) == 2) {
            a = point_in(&t.first());
            b = point_in(&t.second());
        } else if (t.is_list() && t.as_list().size() == 2 && coordinate_count(t.as_list()[0]) == 2 &&
                   coordinate_count(t.as_list()[1]) == 2) {
            a = point_in(&t.as_list()[0]);
            b = point_in(&t.as_list()[1]);
        }
        if (a && b)
            add_draw_segment(st, *a, *b,
                             merged_data(snap, e, {QStringLiteral("hatch"), static_cast<qint64>(i)}));
    }
}

// The arc is written as a polyline through computed points, so that it shares the dash and width
// handling of other lines. A sweep of at most 0.001 degrees draws nothing.
void write_arc(DxfWriterState& st, const DataMap& d)
{
    const std::optional<element_geometry::ArcGeometry> g = element_geometry::arc_geometry_from_data(d);
    if (!g || std::abs(g->end_deg - g->start_deg) <= 0.001)
        return;
    add_styled_polyline(st, element_geometry::build_arc_points(g->cx, g->cy, g->radius, g->start_deg, g->end_deg), d,
                        false);
}

// Gathers what write_one_text needs, so that the text can be written after the geometry without
// the element or the snapshot. A key that the writer reads must be copied here, or it will look
// missing there.
DxfTextEntry text_entry(const DxfWriterState& st, const DxfExportSnapshot& snap, const DrawElement& e,
                        const DataMap& d, bool dimension)
{
    DxfTextEntry entry;
    entry.dimension = dimension;
    const DataMap style = text_style_map(snap, e);
    // With no size stored anywhere the height is 2 mm on paper: 1 m at k = 0.5.
    entry.height = draw_text_height(st, d, style, 2.0 * st.k);
    for (const char* key : {"text", "position", "rotation"})
        if (const DataValue* v = d.find(QString::fromLatin1(key)))
            entry.data.set(QString::fromLatin1(key), *v);
    for (const char* key : kTextFormatKeys) {
        const QString k = QString::fromLatin1(key);
        if (const DataValue* v = style.find(k))
            entry.data.set(k, *v);
        else if (const DataValue* v = d.find(k))
            entry.data.set(k, *v);
    }
    // The extra keys describe how a dimension text is aligned to its line; a plain text has no use
    // for them.
    if (dimension)
        for (const char* key : {"align_h", "align_v", "anchor_corner", "baseline_deg"})
            if (const DataValue* v = d.find(QString::fromLatin1(key)))
                entry.data.set(QString::fromLatin1(key), *v);
    return entry;
}

// An element without a type counts as a line, here as well as in the fills pass and the skip
// reports.
QString element_type_of(const DrawElement& e)
{
    return e.element_type.isEmpty() ? QStringLiteral("line") : e.element_type;
}

// Geometry goes straight into the document, while texts are only queued in texts for
// write_drawing_texts, which puts them over it. A text without content is dropped, and an unknown
// type writes nothing.
void write_element(DxfWriterState& st, const DxfExportSnapshot& snap, const DrawElement& e,
                   std::vector<DxfTextEntry>& texts)
{
    const QString type = element_type_of(e);
    const DataMap d = merged_data(snap, e);
    if (type == QLatin1String("line")) {
        const QPointF a = position_or_origin(d, "p1");
        const QPointF b = position_or_origin(d, "p2");
        add_draw_segment(st, a, b, d);
    } else if (type == QLatin1String("polyline")) {
        write_polyline(st, snap, e, d);
    } else if (type == QLatin1String("text") || type == QLatin1String("dimension_text")) {
        if (!text_in(d, "text").isEmpty())
            texts.push_back(text_entry(st, snap, e, d, type == QLatin1String("dimension_text")));
    } else if (type == QLatin1String("circle")) {
        write_circle(st, d);
    } else if (type == QLatin1String("arc")) {
        write_arc(st, d);
    }
}

void write_fill(DxfWriterState& st, const DxfFillRecord& f)
{
    dxf::Style s;
    s.layer = f.layer;
    s.color = f.aci;
    if (f.kind == DxfFillRecord::Kind::circle) {
        st.doc.add_circle({f.centre.x, f.centre.y, 0.0}, f.radius, s);
    } else {
        // Outside R2000 a "Draw" fill also carries the true colour 254, 254, 254, almost white,
        // next to its index; R2000 has to do with the index alone.
        if (st.doc.version() != dxf::Version::R2000 && f.layer == "Draw")
            s.true_color = (254u << 16) | (254u << 8) | 254u;
        st.doc.add_hatch(std::vector<std::vector<dxf::Point2>>{f.ring}, s, 2);
    }
    ++st.created;
}

} // namespace

// Clamps first, since a component outside 0 to 255 would spill into its neighbour when the three
// are packed. A colour with all parts at most 25 is taken as black: 20, 25, 10 is, while 26, 0, 0
// goes to the palette search.
int _nearest_dxf_aci(int r, int g, int b)
{
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    if (r <= 25 && g <= 25 && b <= 25)
        return dxf_aci::black;
    return dxf::rgb_to_aci((static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
                           static_cast<std::uint32_t>(b));
}

// Collects the masks of closed polylines into st.fills; nothing is written until
// write_collected_fills runs. It reads the merged data, so an override can make a polyline
// fillable.
void collect_drawing_fills(DxfWriterState& st, const DxfExportSnapshot& snap)
{
    const int aci = st.doc.version() == dxf::Version::R2000 ? 9 : dxf_aci::black;
    for (const DrawElement& e : snap.draw_elements) {
        if (!e.draw || element_type_of(e) != QLatin1String("polyline"))
            continue;
        try {
            const DataMap d = merged_data(snap, e);
            const std::vector<QPointF> pts = points_in(d, "points");
            if (pts.size() < 2)
                continue;
            // Five points are four corners and the repeated first, so a closed four-sided figure
            // is filled even without a flag. Other shapes need is_polygon set or a "hatching" key,
            // and all of them must be closed.
            const bool fillable = flag_in(d, "is_polygon", false) || d.contains(QStringLiteral("hatching")) ||
                                  pts.size() == 5;
            if (!fillable || !is_closed_ring(d, pts))
                continue;
            DxfFillRecord f;
            f.aci = aci;
            // Stops one short to leave out the repeated end point, as the ring is stored open.
            for (std::size_t i = 0; i + 1 < pts.size(); ++i)
                f.ring.push_back({pts[i].x(), pts[i].y()});
            if (f.ring.size() >= 3)
                st.fills.push_back(std::move(f));
        } catch (const DataError&) {
            // A malformed polyline: the element pass skips and counts it once.
        } catch (...) {
            st.skip(kFills, QStringLiteral("element %1: ").arg(e.uid) + describe_current_exception());
        }
    }
}

// Writes the "Draw" fills first and the other layers after them, so that those lie on top; within
// each group the collected order stays. The pointers refer into st.fills, which must not grow
// until the loop below is done.
void write_collected_fills(DxfWriterState& st)
{
    std::vector<const DxfFillRecord*> order;
    for (const DxfFillRecord& f : st.fills)
        if (f.layer == "Draw")
            order.push_back(&f);
    for (const DxfFillRecord& f : st.fills)
        if (f.layer != "Draw")
            order.push_back(&f);
    for (const DxfFillRecord* f : order) {
        try {
            write_fill(st, *f);
        } catch (...) {
            st.skip(kFills, QString::fromStdString(f->layer) + QStringLiteral(": ") + describe_current_exception());
        }
    }
}

// The catch sits inside the loop, so a failing element costs itself alone. What it wrote before
// failing stays in the document, and texts keeps the entries queued so far.
void write_drawing_elements(DxfWriterState& st, const DxfExportSnapshot& snap, std::vector<DxfTextEntry>& texts)
{
    for (const DrawElement& e : snap.draw_elements) {
        if (!e.draw)
            continue;
        try {
            write_element(st, snap, e, texts);
        } catch (...) {
            st.skip(kElements, element_type_of(e) + QStringLiteral(" %1: ").arg(e.uid) + describe_current_exception());
        }
    }
}

// Meant to run after write_drawing_elements, which fills texts; entities added later lie above the
// earlier ones. A failing text is reported with its own wording.
void write_drawing_texts(DxfWriterState& st, const std::vector<DxfTextEntry>& texts)
{
    for (const DxfTextEntry& e : texts) {
        try {
            write_one_text(st, e);
        } catch (...) {
            st.skip(kTexts, text_in(e.data, "text") + QStringLiteral(": ") + describe_current_exception());
        }
    }
}
