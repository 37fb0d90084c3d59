/*
 * Turns a drawing into a KML document in longitude and latitude by way of a temporary DXF file,
 * which is read back twice. The first pass notes which categories each layer holds; the second
 * uses that to pick a folder, converts the points through PROJ and hands finished placemark text
 * to a tree of folders. The tree keeps each folder's text in a spill file, so memory stays small,
 * and at the end it is copied between a head with the styles and a closing tail. An entity that
 * cannot be converted is dropped alone, while a file error ends the whole export.
 */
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
// PROJ objects have their own release call, apart from the one for contexts, so each kind gets its
// own deleter and smart pointer type.
struct PjDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using ContextPtr = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

// The project file supplies the definition: only WKT or PROJJSON text is taken, so a
// definition cannot name pipelines, grids or remote resources.
bool is_wkt_or_projjson(PJ_CONTEXT* ctx, const QByteArray& text)
{
    // Text opening with a brace is taken as PROJJSON without parsing it here; proj_create judges
    // it later. Anything else must look like some dialect of WKT, so a code such as "EPSG:4326" or
    // a "+proj=" string is refused even though proj_create would understand it.
    const QByteArray t = text.trimmed();
    if (t.startsWith('{'))
        return true;
    return proj_context_guess_wkt_dialect(ctx, t.constData()) != PJ_GUESSED_NOT_WKT;
}

// Gives a fresh context whose network access is off, so PROJ does not fetch grids while it builds
// or runs a transformation. The explicit call also overrides a network setting taken from the
// environment.
ContextPtr offline_context()
{
    ContextPtr ctx(proj_context_create());
    if (!ctx)
        throw DataError(QStringLiteral("PROJ context could not be created"));
    proj_context_set_enable_network(ctx.get(), 0);
    return ctx;
}

// The message belongs to PROJ, so it is copied into a QString at once. The fixed text covers a
// failure that left no error number, where there is no message to show.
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
    // Builds the whole transformation up front and throws DataError at the first step that fails,
    // so an object that exists can be called. An empty definition and one in a refused form give
    // the same message, which asks the user to choose a coordinate system.
    ToWgs84(const QString& definition, const QString& language) : ctx_(offline_context())
    {
        const QByteArray text = definition.trimmed().toUtf8();
        if (text.isEmpty() || !is_wkt_or_projjson(ctx_.get(), text))
            throw DataError(missing_crs_text(language));
        PjPtr src;
        if (text.startsWith('{')) {
            src.reset(proj_create(ctx_.get(), text.constData()));
        } else {
            // PROJ allocates both lists and the caller must free them, also when the parse fails.
            // The first error is copied out before the lists go, because its text lives inside
            // them.
            PROJ_STRING_LIST warnings = nullptr, errors = nullptr;
            src.reset(proj_create_from_wkt(ctx_.get(), text.constData(), nullptr, &warnings, &errors));
            QString first = errors && errors[0] ? QString::fromUtf8(errors[0]) : QString();
            proj_string_list_destroy(warnings);
            proj_string_list_destroy(errors);
            if (!src)
                throw DataError(first.isEmpty() ? proj_error(ctx_.get()) : first);
        }
        // Text can parse well and still describe something else, an ellipsoid or a datum for
        // instance, which could not serve as the source of the plan's coordinates.
        if (!src || !proj_is_crs(src.get()))
            throw DataError(src ? QStringLiteral("the definition is not a coordinate reference system")
                                : proj_error(ctx_.get()));
        PjPtr dst(proj_create(ctx_.get(), "EPSG:4326"));
        if (!dst)
            throw DataError(proj_error(ctx_.get()));
        // The raw transformation follows the axis order each system declares, and EPSG:4326
        // declares latitude first. The normalised copy takes easting before northing and answers
        // longitude before latitude, the order KML wants. The raw one can be released afterwards.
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
        // The height goes in as 0 because the output carries no altitude. Both results are tested,
        // since one infinite number would spoil the coordinates text of the placemark.
        const PJ_COORD out = proj_trans(pj_.get(), PJ_FWD, proj_coord(x, y, 0.0, 0.0));
        if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y))
            throw DataError(QStringLiteral("point outside the coordinate system"));
        return {out.xy.x, out.xy.y};
    }

private:
    // Declared before the transformation on purpose: members are destroyed in reverse order, and
    // the PROJ object has to go before the context it was made in.
    ContextPtr ctx_;
    PjPtr pj_;
};

// --- The document, folder by folder ---

enum Style {
    // The values serve as indexes into the table in style_id and the list of style links in
    // append_placemark, which runs from the first to the last. A new style needs the same position
    // in the table, a block in write_styles, and the loop's end moved if it is added last.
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

const char* style_id(Style s)
{
    static const char* ids[] = {"text_style",       "point_height_text_style", "index_text_style",
                                "white_text_style", "point_style",             "line_style",
                                "contour_style",    "white_line_style",        "polygon_style",
                                "contour_polygon_style", "white_polygon_style"};
    return ids[s];
}

// XML text: the five characters markup needs escaped, and the characters XML 1.0 does
// not allow left out (a name carrying one would make the file unreadable).
void append_escaped(std::string& out, const QString& text)
{
    // The apostrophe passes unchanged, which is enough because the result is placed between tags
    // and not inside an attribute. The loop sees UTF-16 units; both halves of a surrogate pair lie
    // above 0x20 and pass, so characters outside the basic plane survive.
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        switch (u) {
        case '<': clean += QLatin1String("&lt;"); break;
        case '>': clean += QLatin1String("&gt;"); break;
        case '&': clean += QLatin1String("&amp;"); break;
        case '"': clean += QLatin1String("&quot;"); break;
        default:
            if ((u >= 0x20 && u != 0xFFFE && u != 0xFFFF) || u == '\t' || u == '\n' || u == '\r')
                clean += c;
        }
    }
    out += clean.toUtf8().toStdString();
}

// Shortest round-trip decimals in plain notation: six significant digits would move a
// point by metres.
void append_number(std::string& out, double v)
{
    // Fixed format without a precision gives the fewest digits that read back as the same double:
    // 37.6173 stays "37.6173". Ordinary degree values need some 20 characters at most, well within
    // the buffer, and to_chars ignores the locale, so the decimal sign is a point.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    out.append(buf, res.ec == std::errc() ? static_cast<std::size_t>(res.ptr - buf) : 0);
}

// Writes the document's text as the toolkit's XML writer lays it out with an indent of
// one space (one element a line), without holding it: the placemarks of a plan of 10^6
// points make about 700 MB of KML.
class KmlText {
public:
    // Keeps a reference to the caller's string, which must outlive the writer. The depth is the
    // indent of the next line, raised by open and lowered by close, so calls must be paired by the
    // caller; nothing here checks that the tags match.
    KmlText(std::string& out, int depth) : out_(out), depth_(depth) {}
    void open(const char* tag)
    {
        line();
        out_ += '<';
        out_ += tag;
        out_ += '>';
        ++depth_;
    }
    void close(const char* tag)
    {
        --depth_;
        line();
        out_ += "</";
        out_ += tag;
        out_ += '>';
    }
    // <tag>text</tag>, the text already escaped or plain ASCII.
    void element(const char* tag, std::string_view text)
    {
        line();
        out_ += '<';
        out_ += tag;
        out_ += '>';
        out_ += text;
        out_ += "</";
        out_ += tag;
        out_ += '>';
    }
    // For text that comes from the drawing or the user. It escapes first, whereas element writes
    // its text as it stands.
    void named(const char* tag, const QString& text)
    {
        std::string escaped;
        append_escaped(escaped, text);
        element(tag, escaped);
    }

private:
    // The line break comes before each tag, not after it, so the text ends without one. That is
    // why the pieces can be joined in any order of folders and why the tail in save_kml begins
    // with a line break.
    void line()
    {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth_), ' ');
    }
    std::string& out_;
    int depth_;
};

using LonLat = std::pair<double, double>;

// Writes "lon,lat" pairs parted by blanks, with no altitude. With close set, the points
// (37.5,55.7) (37.6,55.7) (37.6,55.8) become "37.5,55.7 37.6,55.7 37.6,55.8 37.5,55.7". A ring
// whose last point already equals its first exactly gets no extra one, and zero points give empty
// text.
void append_coordinates(std::string& s, const LonLat* pts, std::size_t n, bool close)
{
    auto put = [&s](const LonLat& p, bool first) {
        if (!first)
            s.push_back(' ');
        append_number(s, p.first);
        s.push_back(',');
        append_number(s, p.second);
    };
    for (std::size_t i = 0; i < n; ++i)
        put(pts[i], i == 0);
    if (close && n > 0 && pts[0] != pts[n - 1])
        put(pts[0], false);
}

// Used as the index into the geometry tag names in append_placemark, so the order must match
// there.
enum class Shape { point, line, polygon };

// Appends one complete placemark to the text, with its first tag indented by the given depth.
// Lines and rings also get the tessellate element, which lets them follow the terrain when clamped
// to the ground; a point has no use for it.
void append_placemark(std::string& out, int depth, Shape shape, const QString& name, Style style, const LonLat* pts,
                      std::size_t n)
{
    static const std::vector<std::string> urls = [] {
        std::vector<std::string> u;
        for (int s = text_style; s <= white_polygon_style; ++s)
            u.push_back(std::string("#") + style_id(static_cast<Style>(s)));
        return u;
    }();
    // The buffer keeps its capacity from one placemark to the next, which spares an allocation for
    // each of a very large number of them. It must be cleared first, as it still holds the
    // previous coordinates.
    static thread_local std::string coords;
    coords.clear();
    // KML rings repeat their first position at the end.
    append_coordinates(coords, pts, n, shape == Shape::polygon);
    KmlText w(out, depth);
    w.open("Placemark");
    w.named("name", name);
    w.element("styleUrl", urls[static_cast<std::size_t>(style)]);
    static const char* const geometry[] = {"Point", "LineString", "Polygon"};
    const char* tag = geometry[static_cast<int>(shape)];
    const bool ring = shape == Shape::polygon;
    w.open(tag);
    if (shape != Shape::point)
        w.element("tessellate", "1");
    w.element("altitudeMode", "clampToGround");
    if (ring) {
        w.open("outerBoundaryIs");
        w.open("LinearRing");
    }
    w.element("coordinates", coords);
    if (ring) {
        w.close("LinearRing");
        w.close("outerBoundaryIs");
    }
    w.close(tag);
    w.close("Placemark");
}

// A folder's placemarks wait, as finished text, in a file of their own in a private
// folder; the document is put together from those files at the end.
struct Folder {
    QString name;
    int depth = 2; // of the folder's own start tag
    // A run of placemark text (that many bytes of the file, in order) or a sub-folder,
    // in the order they were made.
    struct Item {
        // An index into the tree's folders, or -1 when the item is a run of text; the byte count
        // matters just for a run.
        int subfolder = -1;
        std::uint64_t bytes = 0;
    };
    // A layer folder can mix both kinds. In a layer with lines, texts and arcs the arcs have no
    // category, so they go straight into the layer folder while the others go to sub-folders; the
    // items may then read run, sub-folder, run.
    std::vector<Item> items;
    // Text not yet in the spill file. Its bytes are already counted in the items, so it has to be
    // flushed before any run is copied out.
    std::string pending;
    // Created at the first flush, so a folder without placemarks of its own has no file.
    std::unique_ptr<QFile> spill;
};

class KmlTree {
public:
    explicit KmlTree(const QString& spill_dir) : spill_dir_(spill_dir) {}

    // The layer folder or, with a category, its sub-folder, made on first use.
    int folder_index(const QString& layer, const QString& subgroup)
    {
        const int layer_index = find_or_make(layer, layer, -1);
        if (subgroup.isEmpty())
            return layer_index;
        return find_or_make(layer + QLatin1Char('/') + subgroup, subgroup, layer_index);
    }

    // Appends the placemark and adds its length to the last run. A new run starts when there is
    // none yet or when a sub-folder was made since, which keeps the order of creation. The text
    // goes to disk once 1 MiB has gathered, so a folder holds little more than that in memory.
    void add(int folder, Shape shape, const QString& name, Style style, const LonLat* pts, std::size_t n)
    {
        Folder& f = folders_[static_cast<std::size_t>(folder)];
        const std::size_t before = f.pending.size();
        append_placemark(f.pending, f.depth + 1, shape, name, style, pts, n);
        if (f.items.empty() || f.items.back().subfolder >= 0)
            f.items.push_back(Folder::Item{});
        f.items.back().bytes += f.pending.size() - before;
        if (f.pending.size() >= (1u << 20))
            flush(f);
    }

    // The folders and their placemarks, as the document's text after its styles.
    void write(QSaveFile& out)
    {
        // Every folder is flushed and rewound before the first one is copied, because write_folder
        // then reads each spill file from front to back, run after run.
        for (Folder& f : folders_) {
            flush(f);
            if (f.spill && !f.spill->seek(0))
                throw FileError(f.spill->errorString());
        }
        std::string text;
        for (int i : top_)
            write_folder(out, text, folders_[static_cast<std::size_t>(i)]);
        put(out, text);
    }

private:
    // Looks the folder up by its key and makes it when new. The key of a sub-folder includes its
    // layer, so "text" under two layers gives two folders. Indexes are handed out instead of
    // pointers because adding a folder may move the whole vector.
    int find_or_make(const QString& key, const QString& name, int parent)
    {
        const auto it = by_key_.constFind(key);
        if (it != by_key_.constEnd())
            return it.value();
        const int index = static_cast<int>(folders_.size());
        Folder f;
        f.name = name;
        // The root element has depth 0 and the document 1, so a layer folder starts at 2 and its
        // sub-folder at 3.
        f.depth = parent < 0 ? 2 : folders_[static_cast<std::size_t>(parent)].depth + 1;
        folders_.push_back(std::move(f));
        by_key_.insert(key, index);
        if (parent < 0)
            top_.push_back(index);
        else
            folders_[static_cast<std::size_t>(parent)].items.push_back(Folder::Item{index, 0});
        return index;
    }

    // The folder passed in must be an element of the tree's own vector: its position there, found
    // by subtracting pointers, names the file, so names cannot clash.
    void flush(Folder& f)
    {
        if (f.pending.empty())
            return;
        if (!f.spill) {
            f.spill = std::make_unique<QFile>(
                QDir(spill_dir_).filePath(QStringLiteral("folder_%1").arg(&f - folders_.data())));
            if (!f.spill->open(QIODevice::ReadWrite | QIODevice::Truncate))
                throw FileError(f.spill->errorString());
        }
        const auto size = static_cast<qint64>(f.pending.size());
        if (f.spill->write(f.pending.data(), size) != size)
            throw FileError(f.spill->errorString());
        f.pending.clear();
    }

    // Writes the gathered markup and empties the string for further use. It has to run before
    // anything is written to the output directly, or folder tags would land after the placemarks
    // they enclose.
    static void put(QSaveFile& out, std::string& text)
    {
        const auto size = static_cast<qint64>(text.size());
        if (size > 0 && out.write(text.data(), size) != size)
            throw FileError(out.errorString());
        text.clear();
    }

    // Writes a folder's tags around its items in the order they were made, calling itself for a
    // sub-folder. Small markup collects in the shared string, which is put out just before a run
    // is copied.
    void write_folder(QSaveFile& out, std::string& text, Folder& f)
    {
        KmlText w(text, f.depth);
        w.open("Folder");
        w.named("name", f.name);
        for (const Folder::Item& item : f.items) {
            if (item.subfolder >= 0) {
                write_folder(out, text, folders_[static_cast<std::size_t>(item.subfolder)]);
                continue;
            }
            put(out, text);
            copy_run(out, f, item.bytes);
        }
        KmlText(text, f.depth + 1).close("Folder");
    }

    // Copies the next bytes of the spill file from where the previous run ended, so the runs of a
    // folder must be copied in item order. A run of 2.5 MiB goes in pieces of 1, 1 and 0.5 MiB; a
    // short read or write throws.
    static void copy_run(QSaveFile& out, Folder& f, std::uint64_t bytes)
    {
        std::vector<char> buf(1u << 20);
        while (bytes > 0) {
            const auto want = static_cast<qint64>(std::min<std::uint64_t>(bytes, buf.size()));
            if (f.spill->read(buf.data(), want) != want || out.write(buf.data(), want) != want)
                throw FileError(out.errorString());
            bytes -= static_cast<std::uint64_t>(want);
        }
    }

    QString spill_dir_;
    std::vector<Folder> folders_;
    std::vector<int> top_;
    QHash<QString, int> by_key_;
};

// Entities on these layers get no folder and no placemark; the second pass still counts them for
// progress.
const std::set<QString>& excluded_layers()
{
    static const std::set<QString> s{QStringLiteral("Grid"), QStringLiteral("Boundary"),
                                     QStringLiteral("Structural_line"), QStringLiteral("Elevation_points_txt")};
    return s;
}

// An empty layer name becomes "0", the default layer of DXF, so both spellings share one folder.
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
    // The category of this type taken alone. The subgroup below is the one in force, which stays
    // empty when the layer holds a single category.
    QString category;
    bool excluded = false;
    // Points to a set shared by all types of the layer. It is filled in the first pass and read in
    // the second, when its size decides about sub-folders.
    std::set<QString>* layer_categories = nullptr;
    QString subgroup; // set with the folder
    int folder = -1;  // the folder, once the second pass has made it
};

// The raw layer and type strings are the keys, so a pair met before costs two lookups and no
// conversion to QString. The reference returned stays valid as more pairs are added, because
// neither map moves its elements; the same property of std::map keeps the pointers to the category
// sets good.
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
    // The mask of the index contours is tested first. The next test matches that whole layer and
    // would otherwise give the mask the contour colours instead of plain white.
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

// Takes up to four corners and drops one that repeats its predecessor within 1e-9. A triangle
// stored with its last corner doubled, a b c c, gives a b c. Fewer than three corners may remain,
// and add_polygon then draws nothing.
std::vector<XY> solid_points(const dxf::Entity& e)
{
    std::vector<const dxf::Vertex*> kept;
    auto same = [](const dxf::Vertex& a, const dxf::Vertex& b) {
        return std::abs(a.x - b.x) <= 1e-9 && std::abs(a.y - b.y) <= 1e-9 && std::abs(a.z - b.z) <= 1e-9;
    };
    for (std::size_t i = 0; i < e.vertices.size() && i < 4; ++i)
        if (kept.empty() || !same(*kept.back(), e.vertices[i]))
            kept.push_back(&e.vertices[i]);
    // A last corner equal to the first is dropped too, since the ring is closed later when it is
    // written. The size test keeps a single remaining corner from being compared with itself and
    // removed.
    if (kept.size() >= 2 && same(*kept.back(), *kept.front()))
        kept.pop_back();
    std::vector<XY> out;
    for (const dxf::Vertex* v : kept)
        out.emplace_back(v->x, v->y);
    return out;
}

// Each path kept becomes a polygon of its own. Bit 2 of the flags marks a boundary stored as a
// polyline, whose vertices can be used directly as a ring.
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

// With 72 segments there is a point every 5 degrees from due east: i = 18 is 90 degrees and gives
// (cx, cy + r). The first point is not repeated here, because append_coordinates closes the ring.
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
    // An arc runs counter-clockwise, so an end below the start lies past due east. From 350 to 10
    // degrees the end becomes 370 and the sweep 20.
    if (end < start)
        end += 2.0 * M_PI;
    const double span = std::max(end - start, 0.0);
    const double span_deg = span * 180.0 / M_PI;
    // The small addition offsets rounding from the way through radians, which could turn an exact
    // 18 into 17.999 and lose a step. A sweep of 90 degrees gives 18 steps and 19 points; one of
    // 20 degrees would give 4 and is raised to 8, with points 2.5 degrees apart.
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
    Converter(const ToWgs84& to_wgs84, KmlTree& tree) : to_wgs84_(to_wgs84), tree_(tree) {}

    // Converts one entity into its folder; throws to skip it.
    void convert(const dxf::Entity& e, const QString& type, int folder, const QString& layer,
                 const QString& subgroup)
    {
        // An entity of a type not named here adds nothing and raises no error. The same holds for
        // a line of fewer than two points, a polygon of fewer than three and a text that is blank
        // after trimming.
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
    // All points are transformed before the tree is touched. When one of them throws, no
    // half-written placemark is left behind and the entity is dropped whole.
    void add(int folder, Shape shape, const QString& name, Style style, const std::vector<XY>& pts)
    {
        lonlat_.clear();
        for (const XY& xy : pts)
            lonlat_.push_back(to_wgs84_(xy.first, xy.second));
        tree_.add(folder, shape, name, style, lonlat_.data(), lonlat_.size());
    }
    void add_point(int folder, const QString& name, Style style, double x, double y)
    {
        const LonLat p = to_wgs84_(x, y);
        tree_.add(folder, Shape::point, name, style, &p, 1);
    }
    void add_line(int folder, const std::vector<XY>& pts, const QString& layer, const QString& subgroup)
    {
        if (pts.size() >= 2)
            add(folder, Shape::line, QString(), line_style_of(layer, subgroup), pts);
    }
    void add_polygon(int folder, const std::vector<XY>& pts, const QString& layer, const QString& subgroup)
    {
        if (pts.size() >= 3)
            add(folder, Shape::polygon, QString(), polygon_style_of(layer, subgroup), pts);
    }

    const ToWgs84& to_wgs84_;
    KmlTree& tree_;
    // Working buffer for the transformed points, emptied for each shape; the tree turns them into
    // text during the call and keeps no pointer to them.
    std::vector<LonLat> lonlat_;
};

// --- Writing ---

QString kml_colour(int r, int g, int b)
{
    // KML writes colours as opacity, blue, green, red in two hexadecimal digits each. Brown (170,
    // 85, 0) gives "ff0055aa", and ff at the front means fully opaque.
    return QStringLiteral("ff%1%2%3").arg(b, 2, 16, QLatin1Char('0')).arg(g, 2, 16, QLatin1Char('0')).arg(r, 2, 16, QLatin1Char('0'));
}

constexpr const char* POINT_ICON = "https://maps.google.com/mapfiles/kml/shapes/placemark_circle.png";

// Writes one block for each value of Style, with the id that the placemarks' styleUrl refers to.
// An empty colour in the line and polygon helpers leaves the colour element out, so the viewer's
// default applies.
void write_styles(QXmlStreamWriter& w)
{
    const QString black = kml_colour(0, 0, 0), yellow = kml_colour(255, 255, 0), brown = kml_colour(170, 85, 0),
                  white = kml_colour(255, 255, 255);
    auto begin = [&](Style s) {
        w.writeStartElement(QStringLiteral("Style"));
        w.writeAttribute(QStringLiteral("id"), QLatin1String(style_id(s)));
    };
    // An icon scale of 0 hides the pin, so a text from the plan shows as a bare label.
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

// The head and the styles through the toolkit's writer, then the folders from their
// files; an existing file stays as it was when anything fails.
void save_kml(KmlTree& tree, const QString& document_name, const QString& kml_path)
{
    // The output goes to a temporary file that replaces the target at commit. An exception before
    // that destroys the object uncommitted and discards what was written.
    QSaveFile file(kml_path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(file.errorString());
    // The declaration by hand: a writer on a text leaves out the encoding.
    QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    QXmlStreamWriter w(&head);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    // This element and the document element are deliberately not ended through the writer: the
    // folders still have to go inside them, and the tail closes both by hand.
    w.writeStartElement(QStringLiteral("kml"));
    w.writeDefaultNamespace(QStringLiteral("http://www.opengis.net/kml/2.2"));
    w.writeStartElement(QStringLiteral("Document"));
    w.writeTextElement(QStringLiteral("name"), document_name.isEmpty() ? QStringLiteral("Teskar") : document_name);
    write_styles(w);
    if (w.hasError())
        throw FileError(QStringLiteral("the KML could not be written"));
    const QByteArray head_bytes = head.toUtf8();
    if (file.write(head_bytes) != head_bytes.size())
        throw FileError(file.errorString());
    tree.write(file);
    const QByteArray tail("\n </Document>\n</kml>\n");
    if (file.write(tail) != tail.size() || !file.commit())
        throw FileError(file.errorString());
}

} // namespace

// The index contours have their own names and are handled first, so a LINE there is "contours" and
// elsewhere "lines". An empty answer means the entity goes into the layer folder itself, as an ARC
// does. The answers are both folder names and the words the style functions compare with, so a
// change must be made in both.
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
    // The entities are decoded one at a time in each pass: a large plan never holds them all.
    dxf::EntityStream entities(dxf_path, dxf::ReadMode::recover);
    const ToWgs84 to_wgs84(prj_string, language);

    // First pass: the kinds each layer holds.
    KindCache kinds;
    // This pass has to finish before any folder is made: whether a layer needs sub-folders is
    // known only once all of its entities have been seen. The count it returns is the total shown
    // in the progress text.
    const std::size_t count = entities.for_each(
        [&kinds](const dxf::Entity& e) {
            EntityKind& k = kinds.of(e);
            if (!k.excluded && !k.category.isEmpty())
                k.layer_categories->insert(k.category);
        },
        true);
    const std::size_t n = std::max<std::size_t>(1, count);

    // The placemarks wait in files of a private folder, removed however this ends.
    QTemporaryDir spill(QDir(QDir::tempPath()).filePath(QStringLiteral("teskar_kml_XXXXXX")));
    if (!spill.isValid())
        throw FileError(spill.errorString());
    // Declared after the temporary folder, so its open spill files are closed before that folder
    // is removed, which matters on systems that refuse to delete an open file.
    KmlTree tree(spill.path());
    Converter converter(to_wgs84, tree);
    const QString step_text = choose_text(language, QStringLiteral("Преобразование DXF в KML... {} / {}"),
                                          QStringLiteral("Converting DXF to KML... {} / {}"),
                                          QStringLiteral("正在將 DXF 轉換為 KML… {} / {}"));
    std::size_t i = 0;
    entities.for_each([&](const dxf::Entity& e) {
        ++i;
        EntityKind& k = kinds.of(e);
        if (k.excluded)
            return;
        // Decided once per pair of layer and type. A layer with LINE and ARC has the one category
        // "lines", so both go into the layer folder; adding TEXT makes two categories, and then
        // lines and texts get sub-folders while arcs stay in the layer folder.
        if (k.folder < 0) {
            // A layer of a single kind has no sub-folders; the contour layer always sorts.
            if (k.layer != QLatin1String("Index_contours") && k.layer_categories->size() <= 1)
                k.subgroup.clear();
            else
                k.subgroup = k.category;
            k.folder = tree.folder_index(k.layer, k.subgroup);
        }
        // A failure to write a spill file must stop the export, since the document would be
        // incomplete, so it is passed on. Any other failure concerns this entity alone and skips
        // it, for example a point outside the coordinate system.
        try {
            converter.convert(e, k.type, k.folder, k.layer, k.subgroup);
        } catch (const FileError&) {
            throw;
        } catch (...) {
            return;
        }
        // Reports every 250th entity and the last one. The counter also covers excluded and
        // skipped entities, so it matches the total, though those return before reaching this
        // test.
        if (progress && (i % 250 == 0 || i == n))
            progress(fmt_braces(step_text, static_cast<long long>(i), static_cast<long long>(n)));
    });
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
        // The definition is checked before the scene is written, so a project without a coordinate
        // system fails at once and not after the long DXF step. The context serves this check
        // alone; the conversion makes its own and repeats the test.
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
    // The plan's entities wait in the private folder, not in memory, until the DXF is written.
    export_scene_to_dxf(snapshot, dxf_path, dxf::Version::R2010, {}, temp.path());
    if (progress)
        progress(choose_text(language, QStringLiteral("Преобразование DXF в KML..."),
                             QStringLiteral("Converting DXF to KML..."), QStringLiteral("正在將 DXF 轉換為 KML…")));
    _convert_dxf_to_kml_by_layers(dxf_path, filename, definition, project_name, language, progress);
}
