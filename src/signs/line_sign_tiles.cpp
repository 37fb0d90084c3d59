/*
 * Draws line signs by repeating a block of DXF lines along each segment of a polyline. A lookup
 * passes through a single cache slot, which parses the file when first needed and then remembers
 * the answer for each block name, including the answer that there is no tile. Linetypes are split
 * into solid pieces while the tile is built, so drawing only has to place, turn and cut plain
 * segments.
 */
#include "signs/line_sign_tiles.h"

#include "app/runtime_bootstrap.h"
#include "dxf/dxf_reader.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

int g_reads = 0;

QString tiles_path()
{
    return QDir(QDir(program_folder()).filePath(QStringLiteral("условные_знаки")))
        .filePath(QStringLiteral("lines_sign.dxf"));
}

// Two names share one block: both the "воздушные" and the "подземные" variant are looked up as
// "линии связи". Other names pass through unchanged.
QString alias_of(const QString& name)
{
    if (name == QString::fromUtf8("линии связи воздушные") || name == QString::fromUtf8("линии связи подземные"))
        return QString::fromUtf8("линии связи");
    return name;
}

// A true colour wins over the indexed one. Index 256 takes the layer's colour, index 0 and a
// missing layer fall back to 7, and an index still outside 1 to 255 gives black.
QColor aci_colour(const dxf::Document& doc, const dxf::Entity& e)
{
    if (e.true_color)
        return QColor::fromRgb(static_cast<QRgb>(*e.true_color));
    int aci = e.color;
    if (aci == 256) {
        const dxf::Layer* layer = doc.layer(e.layer);
        // DXF marks a switched-off layer by a negative colour, so -3 still yields colour 3 here.
        aci = layer ? std::abs(layer->color) : 7;
    }
    if (aci == 0)
        aci = 7;
    if (aci < 1 || aci > 255)
        return QColor(0, 0, 0);
    return QColor::fromRgb(static_cast<QRgb>(dxf::aci_to_rgb(aci)));
}

// BYLAYER and BYBLOCK count as solid too: the linetype of the layer or of the inserting block is
// not looked up.
bool whole_line_type(const std::string& name)
{
    QString n = QString::fromStdString(name).trimmed().toUpper();
    return n.isEmpty() || n == QLatin1String("CONTINUOUS") || n == QLatin1String("BYLAYER") ||
           n == QLatin1String("BYBLOCK");
}

// The pieces of one LINE after its linetype.
void expand_line(const dxf::Document& doc, const dxf::Entity& e, std::vector<std::pair<QPointF, QPointF>>& out)
{
    // Reads two vertices without a check; tile_of skips entities that have fewer.
    const QPointF a(e.vertices[0].x, e.vertices[0].y), b(e.vertices[1].x, e.vertices[1].y);
    const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
    if (len < 1e-12)
        return;
    const dxf::Linetype* lt = whole_line_type(e.linetype) ? nullptr : doc.linetype(e.linetype);
    if (!lt || lt->pattern.empty()) {
        out.emplace_back(a, b);
        return;
    }
    const double scale = e.linetype_scale == 0.0 ? 1.0 : e.linetype_scale;
    const QPointF u = (b - a) / len;
    std::size_t kept = 0;
    for (const auto& [s0, s1] : dxf::dash_layout(lt->pattern, len, scale)) {
        const double p0 = std::clamp(s0, 0.0, len), p1 = std::clamp(s1, 0.0, len);
        if (p1 - p0 <= 1e-9)
            continue;
        out.emplace_back(a + p0 * u, a + p1 * u);
        ++kept;
    }
    // A pattern that left nothing visible is drawn solid, so the line does not vanish from the
    // tile.
    if (kept == 0)
        out.emplace_back(a, b);
}

std::optional<LineSignBlockData> tile_of(const dxf::Document& doc, const QString& block_name)
{
    const std::string name = alias_of(block_name).toStdString();
    const dxf::Block* blk = doc.block(name);
    // The block's own name has to equal the requested one exactly, however the document's lookup
    // matched it.
    if (!blk || blk->name != name)
        return std::nullopt;
    LineSignBlockData d;
    bool coloured = false;
    // The tile is as long as its lines as drawn in the block, so that a dashed line's
    // closing gap stays part of the period.
    double x0 = 0.0, x1 = 0.0;
    bool any = false;
    for (const dxf::Entity& e : blk->entities) {
        if (e.type != "LINE" || e.vertices.size() < 2)
            continue;
        // The first usable LINE gives the colour of the whole tile; the colours of later lines are
        // ignored.
        if (!coloured) {
            d.default_color = aci_colour(doc, e);
            coloured = true;
        }
        expand_line(doc, e, d.lines);
        for (double x : {e.vertices[0].x, e.vertices[1].x}) {
            // The first x seeds both limits, so the origin does not count by itself: ends at 5 and
            // 45 give a period of 40, not 45.
            x0 = any ? std::min(x0, x) : x;
            x1 = any ? std::max(x1, x) : x;
            any = true;
        }
    }
    if (!coloured)
        return std::nullopt;  // only tiles of lines are drawn
    // A tile of vertical lines at one x has no length of its own and gets 40, since a zero period
    // could not be stepped along a segment.
    d.period_x = any && x1 - x0 > 1e-9 ? x1 - x0 : 40.0;
    return d;
}

struct TilesFile {
    QString path;
    qint64 size = -1;
    QDateTime mtime;
    std::shared_ptr<const dxf::Document> doc;  // null: the read failed
    // Keyed by the name as requested, before the alias. An empty value records that the block was
    // looked up and gave no tile.
    std::map<QString, std::optional<LineSignBlockData>> tiles;
};

const dxf::Document* tiles_document(TilesFile& f, const QString& path)
{
    const QFileInfo info(path);
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime mtime = info.exists() ? info.lastModified() : QDateTime();
    // Once a document is loaded it is kept for this path even if the file changes on disk. Size
    // and time matter only while there is no document: an absent file (size -1) is looked at again
    // when it appears, a failed one when it is altered.
    if (f.path == path && (f.doc || (f.size == size && f.mtime == mtime)))
        return f.doc.get();
    // Everything is replaced together, so tiles built from an earlier document cannot outlive it.
    f = TilesFile{path, size, mtime, nullptr, {}};
    if (size < 0)
        return nullptr;
    // Counted before the parse, so a failed read counts as well, while an absent file does not.
    ++g_reads;
    try {
        f.doc = std::make_shared<const dxf::Document>(dxf::read(path));
    } catch (...) {
        f.doc.reset();
    }
    return f.doc.get();
}

std::optional<LineSignBlockData> cached_tile(const QString& path, const QString& block_name)
{
    // One slot serves all callers, so asking for path A, then B, then A again parses three times.
    static TilesFile file;
    const dxf::Document* doc = tiles_document(file, path);
    if (!doc)
        return std::nullopt;
    auto it = file.tiles.find(block_name);
    if (it == file.tiles.end())
        it = file.tiles.emplace(block_name, tile_of(*doc, block_name)).first;
    return it->second;
}

// The part of a line between x = 0 and x = w, or nothing.
std::optional<std::pair<QPointF, QPointF>> clip_x(QPointF a, QPointF b, double w)
{
    // With the ends ordered by x, one test per side is enough. A line from (-5, 0) to (15, 10) cut
    // to w = 10 becomes (0, 2.5) to (10, 7.5).
    if (a.x() > b.x())
        std::swap(a, b);
    if (b.x() < 0.0 || a.x() > w)
        return std::nullopt;
    const double dx = b.x() - a.x();
    auto at = [&](double x) { return dx <= 0.0 ? a : a + (b - a) * ((x - a.x()) / dx); };
    return std::make_pair(a.x() < 0.0 ? at(0.0) : a, b.x() > w ? at(w) : b);
}

} // namespace

std::optional<LineSignBlockData> line_sign_block_data_from(const QString& path, const QString& block_name)
{
    return cached_tile(path, block_name);
}

std::optional<LineSignBlockData> get_line_sign_block_data(const QString& block_name)
{
    return cached_tile(tiles_path(), block_name);
}

int line_sign_tiles_file_reads() { return g_reads; }

void draw_line_sign_tiles(SignCanvas& c, const LineSignBlockData& tile, const std::vector<QPointF>& pts,
                          const LineDrawContext& ctx)
{
    const double k = ctx.k;
    // Tile length in the units of the points. The lower bound keeps the step below above zero, as
    // the loop over s would otherwise not advance.
    const double P = std::max(tile.period_x * k, 1e-9);
    QPen pen(ctx.style && ctx.style->color ? *ctx.style->color : tile.default_color);
    pen.setWidthF(line_pen_width_pxf(ctx, 0.2));
    // A cosmetic pen keeps its width in pixels whatever transform the painter has.
    pen.setCosmetic(true);
    c.save();
    c.set_pen(pen);
    c.set_no_brush();
    double total = 0.0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        total += std::hypot(pts[i].x() - pts[i - 1].x(), pts[i].y() - pts[i - 1].y());
    if (total / P > LINE_SIGN_MAX_MARKS) {  // far below the survey scale: the base line
        for (std::size_t i = 1; i < pts.size(); ++i)
            c.draw_line(pts[i - 1], pts[i]);
        c.restore();
        return;
    }
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const QPointF a = pts[i - 1], b = pts[i];
        const double L = std::hypot(b.x() - a.x(), b.y() - a.y());
        // A segment without length has no direction, and dividing by L would spoil u.
        if (L <= 1e-9)
            continue;
        const QPointF u = (b - a) / L, n(-u.y(), u.x());
        // Block x runs along the segment and block y along its left normal: with k = 0.5 the tile
        // point (10, 2) lands 5 along and 1 to the side.
        auto world = [&](const QPointF& origin, const QPointF& p) { return origin + k * (p.x() * u + p.y() * n); };
        // With a period of 40, k = 0.5 and L = 50, P is 20: whole tiles start at 0 and 20, and the
        // one at 40 has 10 left, so it is cut at w = 20 block units. The tolerance avoids a sliver
        // of a tile when L is a multiple of P.
        for (double s = 0.0; s < L - 1e-9; s += P) {
            const QPointF origin = a + s * u;
            const double r = L - s;
            const bool whole = r >= P - 1e-9;
            const double w = whole ? tile.period_x + 1.0 : r / std::max(k, 1e-9);
            // Whole tiles skip the clip, so lines reaching outside 0 to the period are drawn in
            // full; only the last, partial tile is limited to 0 to w.
            for (const auto& [p, q] : tile.lines)
                if (const auto piece = whole ? std::make_optional(std::make_pair(p, q)) : clip_x(p, q, w))
                    c.draw_line(world(origin, piece->first), world(origin, piece->second));
            if (!whole)
                break;
        }
    }
    c.restore();
}
