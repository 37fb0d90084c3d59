#include "export/kml_export.h"

#include "app/errors.h"
#include "app/language.h"
#include "dxf/dxf_reader.h"
#include "model/numbers.h"

#include <QDir>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <proj.h>

#include <charconv>
#include <deque>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace {

// --- PROJ ---

struct ContextDeleter {
    void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
struct PjDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using ContextPtr = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

// The project file supplies the definition: only WKT or PROJJSON text is taken, so a
// definition cannot name pipelines, grids or remote resources.
bool is_wkt_or_projjson(PJ_CONTEXT* ctx, const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    if (t.startsWith('{'))
        return true;
    return proj_context_guess_wkt_dialect(ctx, t.constData()) != PJ_GUESSED_NOT_WKT;
}

ContextPtr offline_context()
{
    ContextPtr ctx(proj_context_create());
    if (!ctx)
        throw DataError(QStringLiteral("PROJ context could not be created"));
    proj_context_set_enable_network(ctx.get(), 0);
    return ctx;
}

QString proj_error(PJ_CONTEXT* ctx)
{
    const char* s = proj_context_errno_string(ctx, proj_context_errno(ctx));
    return s && *s ? QString::fromUtf8(s) : QStringLiteral("PROJ could not read the coordinate system");
}

QString missing_crs_text(const QString& language)
{
    return choose_text(language, QStringLiteral("Для экспорта KML выберите МСК в свойствах проекта."),
                       QStringLiteral("Select a local CRS (MSK) in project properties before exporting KML."),
                       QStringLiteral("導出 KML 前，請先在項目屬性中選擇 MSK。"));
}

// (easting, northing) of the plan to (longitude, latitude), whatever axis order the two
// systems declare.
class ToWgs84 {
public:
    ToWgs84(const QString& definition, const QString& language) : ctx_(offline_context())
    {
        const QByteArray text = definition.trimmed().toUtf8();
        if (text.isEmpty() || !is_wkt_or_projjson(ctx_.get(), text))
            throw DataError(missing_crs_text(language));
        PjPtr src;
        if (text.startsWith('{')) {
            src.reset(proj_create(ctx_.get(), text.constData()));
        } else {
            PROJ_STRING_LIST warnings = nullptr, errors = nullptr;
            src.reset(proj_create_from_wkt(ctx_.get(), text.constData(), nullptr, &warnings, &errors));
            QString first = errors && errors[0] ? QString::fromUtf8(errors[0]) : QString();
            proj_string_list_destroy(warnings);
            proj_string_list_destroy(errors);
            if (!src)
                throw DataError(first.isEmpty() ? proj_error(ctx_.get()) : first);
        }
        if (!src || !proj_is_crs(src.get()))
            throw DataError(src ? QStringLiteral("the definition is not a coordinate reference system")
                                : proj_error(ctx_.get()));
        PjPtr dst(proj_create(ctx_.get(), "EPSG:4326"));
        if (!dst)
            throw DataError(proj_error(ctx_.get()));
        PjPtr raw(proj_create_crs_to_crs_from_pj(ctx_.get(), src.get(), dst.get(), nullptr, nullptr));
        if (!raw)
            throw DataError(proj_error(ctx_.get()));
        pj_.reset(proj_normalize_for_visualization(ctx_.get(), raw.get()));
        if (!pj_)
            throw DataError(proj_error(ctx_.get()));
    }

    // Throws for a point PROJ cannot transform (it answers HUGE_VAL, not an error).
    std::pair<double, double> operator()(double x, double y) const
    {
        const PJ_COORD out = proj_trans(pj_.get(), PJ_FWD, proj_coord(x, y, 0.0, 0.0));
        if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y))
            throw DataError(QStringLiteral("point outside the coordinate system"));
        return {out.xy.x, out.xy.y};
    }

private:
    ContextPtr ctx_;
    PjPtr pj_;
};

// --- The document in memory ---

enum Style {
    text_style,
    point_height_text_style,
    index_text_style,
    white_text_style,
    point_style,
    line_style,
    contour_style,
    white_line_style,
    polygon_style,
    contour_polygon_style,
    white_polygon_style,
};

struct Placemark {
    enum Kind { point, line, polygon } kind = point;
    QString name;
    Style style = point_style;
    // A point's position inline: most placemarks are points, and a file of 10^6 survey
    // points holds three million of them.
    std::pair<double, double> single{};
    std::vector<std::pair<double, double>> lonlat;
    const std::pair<double, double>* coords() const { return kind == point ? &single : lonlat.data(); }
    std::size_t count() const { return kind == point ? 1 : lonlat.size(); }
};

struct Folder {
    QString name;
    // A placemark, or (subfolder >= 0) a sub-folder, in the order they were made.
    struct Item {
        int subfolder = -1;
        Placemark placemark;
    };
    std::deque<Item> items; // no copies while a layer of 10^6 placemarks grows
};

struct KmlTree {
    std::vector<Folder> folders;
    std::vector<int> top;
    QHash<QString, int> by_key;

    // The layer folder or, with a category, its sub-folder, made on first use.
    int folder_index(const QString& layer, const QString& subgroup)
    {
        const int layer_index = find_or_make(layer, layer, -1);
        if (subgroup.isEmpty())
            return layer_index;
        return find_or_make(layer + QLatin1Char('/') + subgroup, subgroup, layer_index);
    }

private:
    int find_or_make(const QString& key, const QString& name, int parent)
    {
        const auto it = by_key.constFind(key);
        if (it != by_key.constEnd())
            return it.value();
        const int index = static_cast<int>(folders.size());
        folders.push_back(Folder{name, {}});
        by_key.insert(key, index);
        if (parent < 0)
            top.push_back(index);
        else
            folders[static_cast<std::size_t>(parent)].items.push_back(Folder::Item{index, {}});
        return index;
    }
};

const std::set<QString>& excluded_layers()
{
    static const std::set<QString> s{QStringLiteral("Grid"), QStringLiteral("Boundary"),
                                     QStringLiteral("Structural_line"), QStringLiteral("Elevation_points_txt")};
    return s;
}

QString layer_of(const dxf::Entity& e)
{
    const QString name = QString::fromStdString(e.layer);
    return name.isEmpty() ? QStringLiteral("0") : name;
}

// What the passes need of an entity's layer and type, worked out once per pair met: a
// file of 10^6 entities holds a few dozen.
struct EntityKind {
    QString layer;
    QString type;
    QString category;
    bool excluded = false;
    std::set<QString>* layer_categories = nullptr;
    QString subgroup; // set with the folder
    int folder = -1;  // the folder, once the second pass has made it
};

class KindCache {
public:
    EntityKind& of(const dxf::Entity& e)
    {
        auto& by_type = pairs_[e.layer];
        auto it = by_type.find(e.type);
        if (it != by_type.end())
            return it->second;
        EntityKind k;
        k.layer = layer_of(e);
        k.type = QString::fromStdString(e.type);
        k.excluded = excluded_layers().count(k.layer) > 0;
        k.category = _entity_subgroup(k.layer, k.type);
        k.layer_categories = &categories_[k.layer];
        return by_type.emplace(e.type, std::move(k)).first->second;
    }

private:
    std::unordered_map<std::string, std::unordered_map<std::string, EntityKind>> pairs_;
    std::map<QString, std::set<QString>> categories_;
};

bool is_white_layer(const QString& layer)
{
    return layer == QLatin1String("Ground") || layer == QLatin1String("Relief") || layer == QLatin1String("Vegetation");
}

Style text_style_of(const QString& layer)
{
    if (layer == QLatin1String("Elevation_points_hight"))
        return point_height_text_style;
    if (layer == QLatin1String("Index_contours"))
        return index_text_style;
    if (layer == QLatin1String("Draw") || layer == QLatin1String("Annotations"))
        return white_text_style;
    return text_style;
}

Style line_style_of(const QString& layer, const QString& subgroup)
{
    if (layer == QLatin1String("Contour_line") || layer == QLatin1String("Index_contours"))
        return contour_style;
    if (is_white_layer(layer) && subgroup == QLatin1String("lines"))
        return white_line_style;
    return line_style;
}

Style polygon_style_of(const QString& layer, const QString& subgroup)
{
    if ((layer == QLatin1String("Index_contours") && subgroup == QLatin1String("mask")) ||
        (is_white_layer(layer) && subgroup == QLatin1String("polygons")))
        return white_polygon_style;
    if (layer == QLatin1String("Contour_line") || layer == QLatin1String("Index_contours"))
        return contour_polygon_style;
    return polygon_style;
}

// --- Point lists of the entities (plan metres) ---

using XY = std::pair<double, double>;

std::vector<XY> vertex_points(const dxf::Entity& e)
{
    std::vector<XY> out;
    out.reserve(e.vertices.size());
    for (const dxf::Vertex& v : e.vertices)
        out.emplace_back(v.x, v.y);
    return out;
}

std::vector<XY> solid_points(const dxf::Entity& e)
{
    std::vector<const dxf::Vertex*> kept;
    auto same = [](const dxf::Vertex& a, const dxf::Vertex& b) {
        return std::abs(a.x - b.x) <= 1e-9 && std::abs(a.y - b.y) <= 1e-9 && std::abs(a.z - b.z) <= 1e-9;
    };
    for (std::size_t i = 0; i < e.vertices.size() && i < 4; ++i)
        if (kept.empty() || !same(*kept.back(), e.vertices[i]))
            kept.push_back(&e.vertices[i]);
    if (kept.size() >= 2 && same(*kept.back(), *kept.front()))
        kept.pop_back();
    std::vector<XY> out;
    for (const dxf::Vertex* v : kept)
        out.emplace_back(v->x, v->y);
    return out;
}

std::vector<std::vector<XY>> hatch_polygons(const dxf::Entity& e)
{
    std::vector<std::vector<XY>> out;
    for (const dxf::HatchPath& path : e.extra().paths) {
        if (!(path.flags & 2) || path.vertices.size() < 3) // edge paths are passed over
            continue;
        std::vector<XY> ring;
        for (const dxf::Vertex& v : path.vertices)
            ring.emplace_back(v.x, v.y);
        out.push_back(std::move(ring));
    }
    return out;
}

std::vector<XY> approx_circle(double cx, double cy, double r, int segments = 72)
{
    std::vector<XY> out;
    for (int i = 0; i < segments; ++i) {
        const double a = 2.0 * M_PI * i / segments;
        out.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return out;
}

// One step per 5 degrees of the counter-clockwise sweep, at least 8.
std::vector<XY> arc_points(const dxf::Entity& e)
{
    const double start = e.start_angle * M_PI / 180.0;
    double end = e.end_angle * M_PI / 180.0;
    if (end < start)
        end += 2.0 * M_PI;
    const double span = std::max(end - start, 0.0);
    const double span_deg = span * 180.0 / M_PI;
    const int steps = std::max(8, static_cast<int>(std::floor(span_deg / 5.0 + 1e-9)));
    std::vector<XY> out;
    for (int j = 0; j <= steps; ++j) {
        const double a = start + span * j / steps;
        out.emplace_back(e.point.x + e.radius * std::cos(a), e.point.y + e.radius * std::sin(a));
    }
    return out;
}

// --- Conversion ---

class Converter {
public:
    explicit Converter(const ToWgs84& to_wgs84) : to_wgs84_(to_wgs84) {}

    // Converts one entity into its folder; throws to skip it.
    void convert(const dxf::Entity& e, const QString& type, Folder& folder, const QString& layer,
                 const QString& subgroup)
    {
        if (type == QLatin1String("POINT")) {
            if (e.vertices.empty())
                throw DataError(QStringLiteral("POINT without location"));
            add_point(folder, QString(), point_style, e.vertices[0].x, e.vertices[0].y);
        } else if (type == QLatin1String("LINE") || type == QLatin1String("LWPOLYLINE") ||
                   type == QLatin1String("POLYLINE")) {
            add_line(folder, vertex_points(e), layer, subgroup);
        } else if (type == QLatin1String("3DFACE") || type == QLatin1String("SOLID")) {
            add_polygon(folder, solid_points(e), layer, subgroup);
        } else if (type == QLatin1String("HATCH")) {
            for (const std::vector<XY>& ring : hatch_polygons(e))
                add_polygon(folder, ring, layer, subgroup);
        } else if (type == QLatin1String("CIRCLE")) {
            add_polygon(folder, approx_circle(e.point.x, e.point.y, e.radius), layer, subgroup);
        } else if (type == QLatin1String("ARC")) {
            add_line(folder, arc_points(e), layer, subgroup);
        } else if (type == QLatin1String("TEXT") || type == QLatin1String("MTEXT")) {
            const QString name = QString::fromStdString(e.extra().text).trimmed();
            if (!name.isEmpty())
                add_point(folder, name, text_style_of(layer), e.point.x, e.point.y);
        }
    }

private:
    void add(Folder& folder, Placemark::Kind kind, const QString& name, Style style, const std::vector<XY>& pts)
    {
        Placemark p{kind, name, style, {}, {}};
        p.lonlat.reserve(pts.size());
        for (const XY& xy : pts)
            p.lonlat.push_back(to_wgs84_(xy.first, xy.second));
        folder.items.push_back(Folder::Item{-1, std::move(p)});
    }
    void add_point(Folder& folder, const QString& name, Style style, double x, double y)
    {
        Placemark p{Placemark::point, name, style, to_wgs84_(x, y), {}};
        folder.items.push_back(Folder::Item{-1, std::move(p)});
    }
    void add_line(Folder& folder, const std::vector<XY>& pts, const QString& layer, const QString& subgroup)
    {
        if (pts.size() >= 2)
            add(folder, Placemark::line, QString(), line_style_of(layer, subgroup), pts);
    }
    void add_polygon(Folder& folder, const std::vector<XY>& pts, const QString& layer, const QString& subgroup)
    {
        if (pts.size() >= 3)
            add(folder, Placemark::polygon, QString(), polygon_style_of(layer, subgroup), pts);
    }

    const ToWgs84& to_wgs84_;
};

// --- Writing ---

QString kml_colour(int r, int g, int b)
{
    return QStringLiteral("ff%1%2%3").arg(b, 2, 16, QLatin1Char('0')).arg(g, 2, 16, QLatin1Char('0')).arg(r, 2, 16, QLatin1Char('0'));
}

const char* style_id(Style s)
{
    static const char* ids[] = {"text_style",       "point_height_text_style", "index_text_style",
                                "white_text_style", "point_style",             "line_style",
                                "contour_style",    "white_line_style",        "polygon_style",
                                "contour_polygon_style", "white_polygon_style"};
    return ids[s];
}

constexpr const char* POINT_ICON = "https://maps.google.com/mapfiles/kml/shapes/placemark_circle.png";

void write_styles(QXmlStreamWriter& w)
{
    const QString black = kml_colour(0, 0, 0), yellow = kml_colour(255, 255, 0), brown = kml_colour(170, 85, 0),
                  white = kml_colour(255, 255, 255);
    auto begin = [&](Style s) {
        w.writeStartElement(QStringLiteral("Style"));
        w.writeAttribute(QStringLiteral("id"), QLatin1String(style_id(s)));
    };
    auto label_only = [&](Style s, const QString& colour) {
        begin(s);
        w.writeStartElement(QStringLiteral("IconStyle"));
        w.writeTextElement(QStringLiteral("scale"), QStringLiteral("0"));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("LabelStyle"));
        w.writeTextElement(QStringLiteral("color"), colour);
        w.writeTextElement(QStringLiteral("scale"), QStringLiteral("0.9"));
        w.writeEndElement();
        w.writeEndElement();
    };
    auto line = [&](const QString& colour, const char* width) {
        w.writeStartElement(QStringLiteral("LineStyle"));
        if (!colour.isEmpty())
            w.writeTextElement(QStringLiteral("color"), colour);
        w.writeTextElement(QStringLiteral("width"), QLatin1String(width));
        w.writeEndElement();
    };
    auto poly = [&](const QString& colour) {
        w.writeStartElement(QStringLiteral("PolyStyle"));
        if (!colour.isEmpty())
            w.writeTextElement(QStringLiteral("color"), colour);
        w.writeTextElement(QStringLiteral("fill"), QStringLiteral("1"));
        w.writeTextElement(QStringLiteral("outline"), QStringLiteral("1"));
        w.writeEndElement();
    };
    label_only(text_style, black);
    label_only(point_height_text_style, yellow);
    label_only(index_text_style, brown);
    label_only(white_text_style, white);

    begin(point_style);
    w.writeStartElement(QStringLiteral("IconStyle"));
    w.writeTextElement(QStringLiteral("color"), yellow);
    w.writeTextElement(QStringLiteral("scale"), QStringLiteral("0.8"));
    w.writeStartElement(QStringLiteral("Icon"));
    w.writeTextElement(QStringLiteral("href"), QLatin1String(POINT_ICON));
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("LabelStyle"));
    w.writeTextElement(QStringLiteral("scale"), QStringLiteral("0.8"));
    w.writeEndElement();
    w.writeEndElement();

    const std::pair<Style, QString> lines[] = {{line_style, QString()}, {contour_style, brown}, {white_line_style, white}};
    for (const auto& [s, colour] : lines) {
        begin(s);
        line(colour, "2");
        w.writeEndElement();
    }
    begin(polygon_style);
    line(QString(), "1");
    poly(QString());
    w.writeEndElement();
    begin(contour_polygon_style);
    line(brown, "1");
    poly(QString());
    w.writeEndElement();
    begin(white_polygon_style);
    line(white, "1");
    poly(white);
    w.writeEndElement();
}

// Shortest round-trip decimals in plain notation: six significant digits would move a
// point by metres.
void append_number(std::string& out, double v)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    out.append(buf, res.ec == std::errc() ? static_cast<std::size_t>(res.ptr - buf) : 0);
}

QString coordinates_text(const Placemark& pm, bool close)
{
    const std::pair<double, double>* pts = pm.coords();
    const std::size_t n = pm.count();
    static thread_local std::string s;
    s.clear();
    auto put = [&s](const std::pair<double, double>& p) {
        if (!s.empty())
            s.push_back(' ');
        append_number(s, p.first);
        s.push_back(',');
        append_number(s, p.second);
    };
    for (std::size_t i = 0; i < n; ++i)
        put(pts[i]);
    if (close && n > 0 && pts[0] != pts[n - 1])
        put(pts[0]);
    return QString::fromLatin1(s.data(), static_cast<int>(s.size()));
}

void write_placemark(QXmlStreamWriter& w, const Placemark& p)
{
    w.writeStartElement(QStringLiteral("Placemark"));
    w.writeTextElement(QStringLiteral("name"), p.name);
    static const std::vector<QString> urls = [] {
        std::vector<QString> u;
        for (int s = text_style; s <= white_polygon_style; ++s)
            u.push_back(QLatin1Char('#') + QLatin1String(style_id(static_cast<Style>(s))));
        return u;
    }();
    w.writeTextElement(QStringLiteral("styleUrl"), urls[static_cast<std::size_t>(p.style)]);
    const QString clamp = QStringLiteral("clampToGround");
    switch (p.kind) {
    case Placemark::point:
        w.writeStartElement(QStringLiteral("Point"));
        w.writeTextElement(QStringLiteral("altitudeMode"), clamp);
        w.writeTextElement(QStringLiteral("coordinates"), coordinates_text(p, false));
        w.writeEndElement();
        break;
    case Placemark::line:
        w.writeStartElement(QStringLiteral("LineString"));
        w.writeTextElement(QStringLiteral("tessellate"), QStringLiteral("1"));
        w.writeTextElement(QStringLiteral("altitudeMode"), clamp);
        w.writeTextElement(QStringLiteral("coordinates"), coordinates_text(p, false));
        w.writeEndElement();
        break;
    case Placemark::polygon:
        // KML rings repeat their first position at the end.
        w.writeStartElement(QStringLiteral("Polygon"));
        w.writeTextElement(QStringLiteral("tessellate"), QStringLiteral("1"));
        w.writeTextElement(QStringLiteral("altitudeMode"), clamp);
        w.writeStartElement(QStringLiteral("outerBoundaryIs"));
        w.writeStartElement(QStringLiteral("LinearRing"));
        w.writeTextElement(QStringLiteral("coordinates"), coordinates_text(p, true));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
        break;
    }
    w.writeEndElement();
}

// The writer fills a text that goes to the file, as UTF-8, in large pieces: on a device
// QXmlStreamWriter converts and writes every token on its own.
class ChunkedOutput {
public:
    explicit ChunkedOutput(QSaveFile& file) : file_(file) {}
    QString* text() { return &text_; }
    void maybe_flush()
    {
        if (text_.size() >= (2 << 20))
            flush();
    }
    void flush()
    {
        const QByteArray data = text_.toUtf8();
        if (!data.isEmpty() && file_.write(data) != data.size())
            throw FileError(file_.errorString());
        text_.clear();
    }

private:
    QSaveFile& file_;
    QString text_;
};

void write_folder(QXmlStreamWriter& w, ChunkedOutput& out, const KmlTree& tree, const Folder& f)
{
    w.writeStartElement(QStringLiteral("Folder"));
    w.writeTextElement(QStringLiteral("name"), f.name);
    for (const Folder::Item& item : f.items) {
        if (item.subfolder >= 0)
            write_folder(w, out, tree, tree.folders[static_cast<std::size_t>(item.subfolder)]);
        else
            write_placemark(w, item.placemark);
        out.maybe_flush();
    }
    w.writeEndElement();
}

void save_kml(const KmlTree& tree, const QString& document_name, const QString& kml_path)
{
    QSaveFile file(kml_path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(file.errorString());
    ChunkedOutput out(file);
    // The declaration by hand: a writer on a text leaves out the encoding.
    out.text()->append(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    QXmlStreamWriter w(out.text());
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartElement(QStringLiteral("kml"));
    w.writeDefaultNamespace(QStringLiteral("http://www.opengis.net/kml/2.2"));
    w.writeStartElement(QStringLiteral("Document"));
    w.writeTextElement(QStringLiteral("name"), document_name.isEmpty() ? QStringLiteral("Teskar") : document_name);
    write_styles(w);
    for (int i : tree.top)
        write_folder(w, out, tree, tree.folders[static_cast<std::size_t>(i)]);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    if (w.hasError())
        throw FileError(QStringLiteral("the KML could not be written"));
    out.flush();
    if (!file.commit())
        throw FileError(file.errorString());
}

} // namespace

QString _entity_subgroup(const QString& layer, const QString& t)
{
    if (layer == QLatin1String("Index_contours")) {
        if (t == QLatin1String("LINE") || t == QLatin1String("POLYLINE") || t == QLatin1String("LWPOLYLINE"))
            return QStringLiteral("contours");
        if (t == QLatin1String("TEXT") || t == QLatin1String("MTEXT"))
            return QStringLiteral("text");
        if (t == QLatin1String("HATCH") || t == QLatin1String("SOLID"))
            return QStringLiteral("mask");
        return QString();
    }
    if (t == QLatin1String("POINT"))
        return QStringLiteral("points");
    if (t == QLatin1String("TEXT") || t == QLatin1String("MTEXT"))
        return QStringLiteral("text");
    if (t == QLatin1String("LINE"))
        return QStringLiteral("lines");
    if (t == QLatin1String("POLYLINE") || t == QLatin1String("LWPOLYLINE"))
        return QStringLiteral("polylines");
    if (t == QLatin1String("HATCH") || t == QLatin1String("SOLID") || t == QLatin1String("3DFACE") ||
        t == QLatin1String("CIRCLE"))
        return QStringLiteral("polygons");
    return QString();
}

void _convert_dxf_to_kml_by_layers(const QString& dxf_path, const QString& kml_path, const QString& prj_string,
                                   const QString& document_name, const QString& language, const KmlProgress& progress)
{
    const dxf::Document doc = dxf::read(dxf_path, dxf::ReadMode::recover);
    const std::vector<dxf::Entity>& entities = doc.entities;
    const std::size_t n = std::max<std::size_t>(1, entities.size());
    const ToWgs84 to_wgs84(prj_string, language);

    // First pass: the kinds each layer holds.
    KindCache kinds;
    for (const dxf::Entity& e : entities) {
        EntityKind& k = kinds.of(e);
        if (!k.excluded && !k.category.isEmpty())
            k.layer_categories->insert(k.category);
    }

    KmlTree tree;
    Converter converter(to_wgs84);
    const QString step_text = choose_text(language, QStringLiteral("Преобразование DXF в KML... {} / {}"),
                                          QStringLiteral("Converting DXF to KML... {} / {}"),
                                          QStringLiteral("正在將 DXF 轉換為 KML… {} / {}"));
    for (std::size_t i = 1; i <= entities.size(); ++i) {
        const dxf::Entity& e = entities[i - 1];
        EntityKind& k = kinds.of(e);
        if (k.excluded)
            continue;
        if (k.folder < 0) {
            // A layer of a single kind has no sub-folders; the contour layer always sorts.
            if (k.layer != QLatin1String("Index_contours") && k.layer_categories->size() <= 1)
                k.subgroup.clear();
            else
                k.subgroup = k.category;
            k.folder = tree.folder_index(k.layer, k.subgroup);
        }
        Folder& folder = tree.folders[static_cast<std::size_t>(k.folder)];
        try {
            converter.convert(e, k.type, folder, k.layer, k.subgroup);
        } catch (...) {
            continue;
        }
        if (progress && (i % 250 == 0 || i == n))
            progress(fmt_braces(step_text, static_cast<long long>(i), static_cast<long long>(n)));
    }
    if (progress)
        progress(choose_text(language, QStringLiteral("Сохранение KML..."), QStringLiteral("Saving KML..."),
                             QStringLiteral("正在保存 KML…")));
    save_kml(tree, document_name, kml_path);
}

void _export_scene_to_kml(const DxfExportSnapshot& snapshot, const QString& filename, const QString& msk_prj,
                          const QString& project_name, const QString& language, const KmlProgress& progress)
{
    const QString definition = msk_prj.trimmed();
    {
        const ContextPtr ctx = offline_context();
        if (definition.isEmpty() || !is_wkt_or_projjson(ctx.get(), definition.toUtf8()))
            throw DataError(missing_crs_text(language));
    }
    if (progress)
        progress(choose_text(language, QStringLiteral("Подготовка геометрии для KML..."),
                             QStringLiteral("Preparing geometry for KML..."), QStringLiteral("正在為 KML 準備幾何…")));
    // A private folder: no other program can take the file's name between its creation
    // and the DXF writer's save; removed when this function ends, however it ends.
    QTemporaryDir temp(QDir(QDir::tempPath()).filePath(QStringLiteral("teskar_kml_XXXXXX")));
    if (!temp.isValid())
        throw FileError(temp.errorString());
    const QString dxf_path = temp.filePath(QStringLiteral("plan.dxf"));
    export_scene_to_dxf(snapshot, dxf_path, dxf::Version::R2010);
    if (progress)
        progress(choose_text(language, QStringLiteral("Преобразование DXF в KML..."),
                             QStringLiteral("Converting DXF to KML..."), QStringLiteral("正在將 DXF 轉換為 KML…")));
    _convert_dxf_to_kml_by_layers(dxf_path, filename, definition, project_name, language, progress);
}
