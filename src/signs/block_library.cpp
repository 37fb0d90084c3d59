/*
 * Turns blocks of the DXF symbol library into BlockGraphics ready to paint, and words a message
 * for the user when drawings are lacking. A request enters through get_block_graphics, which looks
 * in its cache, then in the primary file, then in the fallback file; build_from resolves the name
 * there and chooses how the shapes are collected. Documents, finished graphics and names known to
 * be unavailable live in one process-wide state, tied to the current program folder and used under
 * one recursive mutex.
 */
#include "signs/block_library.h"

#include "app/language.h"
#include "app/runtime_bootstrap.h"
#include "dxf/dxf_reader.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

const char* kLibFile = "Vallorin_lib.dxf";

struct LibraryFile {
    std::shared_ptr<const dxf::Document> doc;
    // The size and modification time of a file that failed to read: it is read again
    // only once it changes.
    std::optional<std::pair<qint64, qint64>> failed_stamp;
    // Set before the first attempt, so a missing or unreadable fallback file is not looked for
    // again until the folder changes.
    bool fallback_tried = false;
    int parses = 0;
    QString failure; // why the last read failed
};

struct LibraryState {
    QString folder;
    LibraryFile primary;
    LibraryFile fallback;
    // Keyed by the name asked for and also by the name of the block it resolved to. Callers share
    // ownership, so graphics already handed out survive a reset of this state.
    std::map<QString, std::shared_ptr<const BlockGraphics>> blocks;
    std::set<QString> unavailable; // names no library resolves, until a library changes
};

// The area fills are drawn by several workers at once, each asking for its blocks.
std::recursive_mutex& library_mutex()
{
    // Recursive because block_library_problem calls get_block_graphics while it already holds the
    // lock.
    static std::recursive_mutex m;
    return m;
}

// Callers must hold library_mutex() for as long as they use the reference. A change of program
// folder drops everything at once: documents, graphics, remembered failures and parse counts.
LibraryState& state()
{
    static LibraryState s;
    const QString folder = program_folder();
    if (s.folder != folder) {
        s = LibraryState();
        s.folder = folder;
    }
    return s;
}

QString primary_path(const LibraryState& s) { return QDir(s.folder).filePath(u("условные_знаки/") + u(kLibFile)); }

QString fallback_path(const LibraryState& s)
{
    return QDir(s.folder).filePath(u("Vallorin/условные_знаки/") + u(kLibFile));
}

// Counts every attempt, failed ones included, and stores the reason for a failure before passing
// the exception on, so that callers may swallow it and block_library_problem can still show it.
std::shared_ptr<const dxf::Document> parse(const QString& path, LibraryFile& f)
{
    ++f.parses;
    try {
        auto doc = std::make_shared<const dxf::Document>(dxf::read(path, dxf::ReadMode::recover));
        f.failure.clear();
        return doc;
    } catch (const std::exception& e) {
        f.failure = QString::fromUtf8(e.what());
        throw;
    } catch (...) {
        f.failure = u("unknown error");
        throw;
    }
}

// Once loaded, the document is kept without looking at the file again. Until then each call checks
// the disk, so a library that appears or is replaced while the program runs is picked up.
std::shared_ptr<const dxf::Document> primary_doc(LibraryState& s)
{
    if (s.primary.doc)
        return s.primary.doc;
    const QFileInfo info(primary_path(s));
    if (!info.isFile())
        return nullptr;
    // Taken before the read: a file rewritten while it is being parsed then has another stamp and
    // gets a new attempt.
    const std::pair<qint64, qint64> stamp{info.size(), info.lastModified().toMSecsSinceEpoch()};
    if (s.primary.failed_stamp && *s.primary.failed_stamp == stamp)
        return nullptr;
    try {
        s.primary.doc = parse(info.filePath(), s.primary);
        s.primary.failed_stamp.reset();
        // These names were refused without this document, which may well contain them.
        s.unavailable.clear();
    } catch (...) {
        s.primary.failed_stamp = stamp;
    }
    return s.primary.doc;
}

// Unlike the primary file, this one gets a single attempt per program folder, and a failure simply
// leaves the pointer null.
std::shared_ptr<const dxf::Document> fallback_doc(LibraryState& s)
{
    if (s.fallback.fallback_tried)
        return s.fallback.doc;
    s.fallback.fallback_tried = true;
    const QString path = fallback_path(s);
    if (!QFileInfo(path).isFile())
        return nullptr;
    try {
        s.fallback.doc = parse(path, s.fallback);
    } catch (...) {
    }
    return s.fallback.doc;
}

const dxf::Block* exact_block(const dxf::Document& doc, const std::string& name)
{
    for (const dxf::Block& b : doc.blocks)
        if (b.name == name)
            return &b;
    return nullptr;
}

// Tries the exact name, then one fixed alias, then the longest block name that is a prefix of the
// name asked for. With blocks "AB" and "AB_C", asking for "AB_CD" gives "AB_C". Returns null when
// nothing fits; the pointer belongs to the document.
const dxf::Block* resolve_block(const dxf::Document& doc, const QString& asked)
{
    const std::string name = asked.toStdString();
    if (const dxf::Block* b = exact_block(doc, name))
        return b;
    if (asked == u("115_ЛЭП_высокого_напряжения_на_деревянных_столбах"))
        if (const dxf::Block* b = exact_block(doc, u("115_ЛЭП_высокого_напряжения_на_деревянных_с").toStdString()))
            return b;
    const dxf::Block* best = nullptr;
    for (const dxf::Block& b : doc.blocks)
        if (!b.name.empty() && name.compare(0, b.name.size(), b.name) == 0
            && (!best || b.name.size() > best->name.size()))
            best = &b;
    return best;
}

// Distance from the block origin to the farthest vertex, 0 when there are none. It is measured
// from the origin and not from the centre of the shape, because the origin is the point the
// background radius is drawn around.
double vertex_reach(const std::vector<BlockPoly>& polys)
{
    double r = 0.0;
    for (const BlockPoly& p : polys)
        for (const auto& [x, y] : p)
            r = std::max(r, std::hypot(x, y));
    return r;
}

BlockPoly poly_of(const std::vector<dxf::Vertex>& vs)
{
    BlockPoly p;
    p.reserve(vs.size());
    for (const dxf::Vertex& v : vs)
        p.emplace_back(v.x, v.y);
    return p;
}

// Sorts DXF entities into the lists of a BlockGraphics. Set has_hatch before the first entity,
// since it changes how polylines and wipeouts are taken, and call finish() once after the last
// one.
struct Collector {
    BlockGraphics g;
    std::vector<Disc> circle_candidates;
    bool has_hatch = false;

    // In a hatched block the hatch supplies the fill, so a closed polyline gives at most an
    // outline, and one of three or four vertices gives nothing. Without a hatch it gives both an
    // underlay polygon and an outline. A closed square thus vanishes in the first case and becomes
    // a 4-point fill with a 5-point stroke in the second.
    void polyline(const dxf::Entity& e)
    {
        BlockPoly p = poly_of(e.vertices);
        if (p.size() < 2)
            return;
        const bool closed = e.closed();
        if (closed && p.size() >= 3 && has_hatch) {
            if (p.size() <= 4)
                return;
            p.push_back(p.front());
            g.strokes.push_back(p);
        } else if (closed && p.size() >= 3) {
            // Stored before the first point is repeated: the fill keeps each vertex as given,
            // while the stroke needs the extra point to close its line.
            g.interior_fills.push_back(p);
            p.push_back(p.front());
            g.strokes.push_back(p);
        } else if (closed) {
            p.push_back(p.front());
            g.strokes.push_back(p);
        } else {
            g.strokes.push_back(p);
        }
    }

    void entity(const dxf::Entity& e)
    {
        const std::string& t = e.type;
        if (t == "LINE" && e.vertices.size() >= 2) {
            g.lines.push_back({e.vertices[0].x, e.vertices[0].y, e.vertices[1].x, e.vertices[1].y});
        } else if (t == "CIRCLE") {
            g.arcs.push_back({e.point.x, e.point.y, e.radius, 0.0, 360.0});
            circle_candidates.push_back({e.point.x, e.point.y, e.radius});
        } else if (t == "ARC") {
            g.arcs.push_back({e.point.x, e.point.y, e.radius, e.start_angle, e.end_angle});
        } else if (t == "LWPOLYLINE" || t == "POLYLINE") {
            polyline(e);
        } else if (t == "WIPEOUT") {
            // A wipeout serves as underlay only beside a hatch; in other blocks it adds nothing
            // here.
            if (has_hatch) {
                BlockPoly p = poly_of(dxf::wipeout_clip_boundary(e));
                if (p.size() >= 3)
                    g.interior_fills.push_back(p);
            }
        } else if (t == "HATCH") {
            for (const dxf::HatchPath& path : e.extra().paths)
                if (path.vertices.size() >= 3)
                    g.fills.push_back(poly_of(path.vertices));
        } else if (t == "SOLID" || t == "TRACE") {
            const auto& v = e.vertices;
            BlockPoly p;
            // SOLID and TRACE store their corners in zigzag order, so the fourth is taken before
            // the third; in stored order the outline would cross itself like a bow tie. With three
            // corners index 3 is skipped and a triangle remains.
            for (std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(2)})
                if (i < v.size())
                    p.emplace_back(v[i].x, v[i].y);
            if (p.size() >= 3)
                g.fills.push_back(p);
        }
    }

    // Derives the values that depend on the whole block: which circles get an underlay, and the
    // background radius.
    void finish()
    {
        double largest = 0.0;
        for (const Disc& c : circle_candidates)
            largest = std::max(largest, c.r);
        // Only circles close to the largest one count as the body of the sign. Radii 1.0, 0.95 and
        // 0.5 put the limit at 0.9, so the first two are kept. If the largest is below 0.2, none
        // is.
        if (!circle_candidates.empty() && largest >= 0.2)
            for (const Disc& c : circle_candidates)
                if (c.r >= 0.9 * largest - 1e-9)
                    g.interior_circles.push_back(c);
        double r = std::max(vertex_reach(g.fills), vertex_reach(g.interior_fills));
        for (const Disc& c : g.interior_circles)
            r = std::max(r, std::hypot(c.cx, c.cy) + c.r);
        // Outlines decide the radius only when no filled shape gave one. Arcs are measured here as
        // full circles.
        if (r == 0.0) {
            for (const ArcSeg& a : g.arcs)
                r = std::max(r, std::hypot(a.cx, a.cy) + a.r);
            r = std::max(r, vertex_reach(g.strokes));
            for (const LineSeg& l : g.lines)
                r = std::max({r, std::hypot(l.x0, l.y0), std::hypot(l.x1, l.y1)});
        }
        // An empty block still gets a positive radius.
        g.background_radius = r > 0.0 ? r : 1.0;
    }
};

// Looks through the block itself and one level of INSERT references. It has to run ahead of
// collection, because a polyline may stand before the hatch in the entity list and must already be
// treated as part of a hatched block.
bool block_has_hatch(const dxf::Document& doc, const dxf::Block& block)
{
    for (const dxf::Entity& e : block.entities) {
        if (e.type == "HATCH")
            return true;
        if (e.type == "INSERT")
            if (const dxf::Block* inner = doc.block(e.extra().block_name))
                for (const dxf::Entity& ie : inner->entities)
                    if (ie.type == "HATCH")
                        return true;
    }
    return false;
}

BlockGraphics collect_block(const dxf::Block& block, const dxf::Document& doc)
{
    Collector c;
    c.has_hatch = block_has_hatch(doc, block);
    for (const dxf::Entity& e : block.entities) {
        if (e.type != "INSERT") {
            c.entity(e);
            continue;
        }
        std::vector<dxf::Entity> parts;
        try {
            // The parts of a reference go through the same Collector as the block's own entities,
            // so finish() measures them together.
            parts = doc.expand_insert(e, true);
        } catch (const dxf::DxfError&) {
            continue; // a reference that cannot be expanded adds nothing
        }
        for (const dxf::Entity& p : parts)
            c.entity(p);
    }
    c.finish();
    return c.g;
}

// The pointers lead into the block's own entity list and are valid only while its document is
// alive.
std::vector<const dxf::Entity*> entities_of(const dxf::Block& b, const char* type)
{
    std::vector<const dxf::Entity*> out;
    for (const dxf::Entity& e : b.entities)
        if (e.type == type)
            out.push_back(&e);
    return out;
}

// Ignores all entities but wipeouts. Each boundary becomes an underlay resized to a 1.5 unit side,
// and the last one with four or more points also becomes the outline. Without such a boundary the
// outline is the default square from -0.75 to 0.75.
BlockGraphics metro_vent_square(const dxf::Block& block)
{
    BlockGraphics g;
    BlockPoly square = {{-0.75, 0.75}, {0.75, 0.75}, {0.75, -0.75}, {-0.75, -0.75}, {-0.75, 0.75}};
    for (const dxf::Entity* w : entities_of(block, "WIPEOUT")) {
        BlockPoly p = poly_of(dxf::wipeout_clip_boundary(*w));
        if (p.size() < 3)
            continue;
        double x0 = p[0].first, x1 = x0, y0 = p[0].second, y1 = y0;
        for (const auto& [x, y] : p) {
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        const double side = std::max(x1 - x0, y1 - y0);
        if (side > 1e-12) {
            // Scaling about the centre of the box keeps the shape in its place. A 3 x 2 box gives
            // f = 0.5 and ends as 1.5 x 1.
            const double f = 1.5 / side, cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
            for (auto& [x, y] : p)
                x = cx + (x - cx) * f, y = cy + (y - cy) * f;
        }
        g.interior_fills.push_back(p);
        if (p.size() >= 4)
            square = p;
    }
    const double r = vertex_reach({square});
    g.background_radius = r > 0.0 ? r : 0.75;
    if (square.size() >= 2)
        g.strokes.push_back(square);
    return g;
}

// Here the wipeout boundaries are the drawing itself, so they go into the fills and not into the
// underlay as elsewhere.
BlockGraphics polygonal_surface(const dxf::Block& block)
{
    BlockGraphics g;
    for (const dxf::Entity* w : entities_of(block, "WIPEOUT")) {
        BlockPoly p = poly_of(dxf::wipeout_clip_boundary(*w));
        if (p.size() >= 3)
            g.fills.push_back(p);
    }
    const double r = vertex_reach(g.fills);
    g.background_radius = r > 0.0 ? r : 1.0;
    return g;
}

// Ellipses become filled polygons and wipeouts the underlay beneath them; other entities are not
// used.
BlockGraphics spotted_surface(const dxf::Block& block)
{
    BlockGraphics g;
    for (const dxf::Entity* e : entities_of(block, "ELLIPSE")) {
        const dxf::Vec3 m = e->extra().major_axis;
        const double a = std::hypot(m.x, m.y);
        // A major axis of no length has no direction to take an angle from.
        if (a <= 1e-12)
            continue;
        const double b = a * e->extra().ratio, phi = std::atan2(m.y, m.x);
        BlockPoly p;
        for (int i = 0; i < 36; ++i) {
            // 36 points, 10 degrees apart, go round the full ellipse, each turned by phi about the
            // centre. With a = 2, b = 1 and phi = 90 degrees, the first point lies at (0, 2) from
            // the centre and the tenth at (-1, 0).
            const double t = 2 * M_PI * i / 36;
            p.emplace_back(e->point.x + a * std::cos(t) * std::cos(phi) - b * std::sin(t) * std::sin(phi),
                           e->point.y + a * std::cos(t) * std::sin(phi) + b * std::sin(t) * std::cos(phi));
        }
        g.fills.push_back(p);
    }
    for (const dxf::Entity* w : entities_of(block, "WIPEOUT")) {
        BlockPoly p = poly_of(dxf::wipeout_clip_boundary(*w));
        if (p.size() >= 3)
            g.interior_fills.push_back(p);
    }
    const double r = std::max(vertex_reach(g.fills), vertex_reach(g.interior_fills));
    g.background_radius = r > 0.0 ? r : 1.0;
    return g;
}

// Names the block whose drawing is borrowed for two of the signs; build_from then adds a filled
// dot to it.
std::optional<QString> wood_analogue(const QString& name)
{
    if (name == u("108_б_Опоры_бетонные_квадрат"))
        return u("106_б_Опоры_деревянные_квадрат");
    if (name == u("108_а_Опоры_бетонные_круг"))
        return u("106_а_Опоры_деревянные_круг");
    return std::nullopt;
}

// Throws BlockUnavailable when this document cannot give the block.
BlockGraphics build_from(const dxf::Document& doc, const QString& asked)
{
    // The asked block must resolve even when its drawing is borrowed from another, since its
    // circles set the size of the dot.
    const dxf::Block* block = resolve_block(doc, asked);
    if (!block)
        throw BlockUnavailable(asked);
    if (asked == u("41_1а_Вентиляторы_метро_наземные_квадрат"))
        return metro_vent_square(*block);
    if (asked == u("462_а_Поверхности_полигональные"))
        return polygonal_surface(*block);
    if (asked == u("462_б_Поверхности_пятнистые"))
        return spotted_surface(*block);
    if (const std::optional<QString> wood = wood_analogue(asked)) {
        const dxf::Block* wb = exact_block(doc, wood->toStdString());
        if (!wb)
            throw BlockUnavailable(asked);
        BlockGraphics g = collect_block(*wb, doc);
        // A negative value means no circle has been seen yet. The smallest circle wins, 0.12
        // stands in when there is none, and a radius of 0 adds no dot.
        double r = -1.0;
        for (const dxf::Entity* c : entities_of(*block, "CIRCLE"))
            r = r < 0 ? c->radius : std::min(r, c->radius);
        if (r < 0)
            r = 0.12;
        if (r > 0) {
            BlockPoly disc;
            for (int i = 0; i < 20; ++i)
                disc.emplace_back(r * std::cos(2 * M_PI * i / 20), r * std::sin(2 * M_PI * i / 20));
            // Added after collect_block has finished, so background_radius remains that of the
            // borrowed drawing.
            g.fills.push_back(disc);
        }
        return g;
    }
    return collect_block(*block, doc);
}

} // namespace

BlockUnavailable::BlockUnavailable(const QString& n)
    : std::runtime_error("block not in the symbol library: " + n.toStdString()), name(n)
{
}

// Converts the scale denominator into a factor relative to 1:1000: "500" gives 0.5 and "2000"
// gives 2. Text that does not read as a finite number counts as 1000 and gives 1.
double geodetic_display_scale_k(const QString& survey_scale)
{
    bool ok = false;
    const double n = survey_scale.trimmed().toDouble(&ok);
    return (ok && std::isfinite(n) ? n : 1000.0) / 1000.0;
}

// Returns shared, immutable graphics or throws BlockUnavailable, never null. The lock is held
// through parsing and building, so workers asking for the same block at once build it a single
// time.
std::shared_ptr<const BlockGraphics> get_block_graphics(const QString& block_name)
{
    const std::lock_guard<std::recursive_mutex> lock(library_mutex());
    LibraryState& s = state();
    const auto hit = s.blocks.find(block_name);
    if (hit != s.blocks.end())
        return hit->second;
    // Reading the primary library first lets a newly readable file clear the names
    // remembered as unavailable.
    std::shared_ptr<const dxf::Document> docs[2] = {primary_doc(s), nullptr};
    if (s.unavailable.count(block_name))
        throw BlockUnavailable(block_name);
    docs[1] = fallback_doc(s);
    for (const auto& doc : docs) {
        if (!doc)
            continue;
        try {
            auto g = std::make_shared<const BlockGraphics>(build_from(*doc, block_name));
            s.blocks[block_name] = g;
            // Stores the result under the library's own name as well, so a shortened block name
            // and the longer one asked for share one object. emplace leaves an entry that is
            // already there untouched.
            if (const dxf::Block* b = resolve_block(*doc, block_name))
                s.blocks.emplace(QString::fromStdString(b->name), g);
            return g;
        } catch (const BlockUnavailable&) {
            // A document can fail a name it partly knows, for instance when the block to borrow
            // from is absent, so the next one still gets its turn.
            continue;
        }
    }
    // Reached only after both libraries have refused. Later requests fail quickly until the
    // primary file loads or the folder changes.
    s.unavailable.insert(block_name);
    throw BlockUnavailable(block_name);
}

// Does not throw: a block that cannot be had counts as radius 1, the same value an empty drawing
// gets.
double block_background_radius(const QString& block_name)
{
    try {
        return get_block_graphics(block_name)->background_radius;
    } catch (...) {
        return 1.0;
    }
}

// Box as {min x, min y, max x, max y} in block units, with a margin around it. Arcs enter as full
// circles, so the box may be larger than the visible part but does not cut it.
std::array<double, 4> graphics_local_bbox(const BlockGraphics& g)
{
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    auto add = [&](double x, double y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    };
    for (const LineSeg& l : g.lines)
        add(l.x0, l.y0), add(l.x1, l.y1);
    for (const ArcSeg& a : g.arcs)
        add(a.cx - a.r, a.cy - a.r), add(a.cx + a.r, a.cy + a.r);
    for (const auto* polys : {&g.strokes, &g.fills, &g.interior_fills})
        for (const BlockPoly& p : *polys)
            for (const auto& [x, y] : p)
                add(x, y);
    for (const Disc& c : g.interior_circles)
        add(c.cx - c.r, c.cy - c.r), add(c.cx + c.r, c.cy + c.r);
    // With no shapes at all the limits are still the infinities they started as, and the box
    // becomes a square about the origin, at least 1 unit to each side.
    if (!(x0 <= x1)) {
        const double r = std::max(g.background_radius, 1.0);
        return {-r, -r, r, r};
    }
    // The margin is 5% of the longer side but at least 0.02: a 2 x 1 box grows by 0.1 on each
    // side, a 0.1 x 0.1 box by 0.02.
    const double m = std::max(0.05 * std::max(x1 - x0, y1 - y0), 0.02);
    return {x0 - m, y0 - m, x1 + m, y1 + m};
}

std::optional<std::array<double, 4>> block_local_bbox(const QString& block_name)
{
    try {
        return graphics_local_bbox(*get_block_graphics(block_name));
    } catch (...) {
        return std::nullopt;
    }
}

// Gives the semi-major axis, the semi-minor axis and the rotation in degrees of the first usable
// ellipse: a major axis of (0, 2) with ratio 0.5 gives {2, 1, 90}. A library whose block has no
// such ellipse is passed over for the next one.
std::optional<std::array<double, 3>> get_block_primary_ellipse_params(const QString& block_name)
{
    const std::lock_guard<std::recursive_mutex> lock(library_mutex());
    LibraryState& s = state();
    for (const auto& doc : {primary_doc(s), fallback_doc(s)}) {
        if (!doc)
            continue;
        const dxf::Block* b = resolve_block(*doc, block_name);
        if (!b)
            continue;
        for (const dxf::Entity* e : entities_of(*b, "ELLIPSE")) {
            const dxf::Vec3 m = e->extra().major_axis;
            const double a = std::hypot(m.x, m.y);
            if (a <= 1e-12)
                continue;
            return std::array<double, 3>{a, a * e->extra().ratio, std::atan2(m.y, m.x) * 180.0 / M_PI};
        }
    }
    return std::nullopt;
}

// Read attempts as (primary, fallback) since the current program folder was taken up.
std::pair<int, int> block_library_parse_counts()
{
    const std::lock_guard<std::recursive_mutex> lock(library_mutex());
    const LibraryState& s = state();
    return {s.primary.parses, s.fallback.parses};
}

namespace {

QString names_for_message(const QStringList& names)
{
    // Keeps the message short: eleven names give eight lines and then "… +3".
    constexpr int shown = 8;
    QStringList lines = names.mid(0, shown);
    QString text = lines.join(QLatin1Char('\n'));
    if (names.size() > shown)
        text += QStringLiteral("\n… +%1").arg(names.size() - shown);
    return text;
}

} // namespace

// Returns an empty string when every listed block can be drawn. Otherwise the text says that the
// library is absent, that it could not be read, or which of the blocks it lacks.
QString block_library_problem(const QStringList& block_names, const QString& language)
{
    const std::lock_guard<std::recursive_mutex> lock(library_mutex());
    LibraryState& s = state();
    auto tr = [&](const char* ru, const char* en, const char* zh) { return choose_text(language, u(ru), u(en), u(zh)); };
    const std::shared_ptr<const dxf::Document> primary = primary_doc(s);
    const std::shared_ptr<const dxf::Document> fallback = primary ? nullptr : fallback_doc(s);
    // The fallback path is shown only when that file is the one in use; if neither loaded, the
    // user is pointed to the primary place.
    const QString shown_path = QDir::toNativeSeparators(primary || !fallback ? primary_path(s) : fallback_path(s));
    const QString consequence = tr("Эти знаки не будут нарисованы, и их нельзя установить.",
                                   "These signs will not be drawn and cannot be placed.",
                                   "這些符號不會被繪製，也無法放置。");
    if (!primary && !fallback) {
        const QString failure = !s.primary.failure.isEmpty() ? s.primary.failure : s.fallback.failure;
        // No recorded failure means no read was attempted and failed, so the message speaks of a
        // file not found.
        if (failure.isEmpty())
            return tr("Не найдена библиотека условных знаков:\n%1\n", "The symbol block library was not found:\n%1\n",
                      "找不到符號圖塊庫：\n%1\n").arg(shown_path)
                + tr("Точечные знаки не будут нарисованы, и их нельзя установить.",
                     "Point signs will not be drawn and cannot be placed.", "點狀符號不會被繪製，也無法放置。");
        return tr("Не удалось прочитать библиотеку условных знаков:\n%1\n%2\n",
                  "The symbol block library could not be read:\n%1\n%2\n", "無法讀取符號圖塊庫：\n%1\n%2\n")
                   .arg(shown_path, failure)
            + tr("Точечные знаки не будут нарисованы, и их нельзя установить.",
                 "Point signs will not be drawn and cannot be placed.", "點狀符號不會被繪製，也無法放置。");
    }
    QStringList missing;
    for (const QString& name : block_names) {
        if (missing.contains(name))
            continue;
        try {
            // Called only to see whether it throws; a success also leaves the block cached for
            // drawing.
            get_block_graphics(name);
        } catch (...) {
            missing << name;
        }
    }
    if (missing.isEmpty())
        return {};
    QString text = tr("В библиотеке условных знаков\n%1\nнет рисунков %2 знаков из %3:\n",
                      "The symbol block library\n%1\nlacks the drawings of %2 of %3 signs:\n",
                      "符號圖塊庫\n%1\n缺少 %3 個符號中 %2 個的圖形：\n")
                       .arg(shown_path)
                       .arg(missing.size())
                       .arg(block_names.size());
    text += names_for_message(missing) + QLatin1Char('\n');
    // One of the two is non-null here, because the case with neither has already returned. Only
    // the first warning of the reader is quoted.
    const auto& repairs = (primary ? primary : fallback)->warnings;
    if (!repairs.empty())
        text += tr("Файл повреждён: %1\n", "The file is damaged: %1\n", "檔案已損壞：%1\n")
                    .arg(QString::fromStdString(repairs.front()));
    return text + consequence;
}
