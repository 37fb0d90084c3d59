// The area and relief layers of the GeoJSON model adapter: every area record as its
// outline followed by its pattern at map scale, every relief symbol as band, edges,
// hachures and dots. Patterns are plain geometry with this format's own steps and turns.
#include "areas/area_fill_builders.h"
#include "areas/stone_tile.h"
#include "areas/boulder_pattern.h"
#include "areas/reed_pattern.h"
#include "export/geojson_export.h"
#include "project/project.h"
#include "surface/parallel_tasks.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

const QString kColor = QStringLiteral("color");

DataValue pos(double x, double y, double z) { return DataValue(DataList{DataValue(x), DataValue(y), DataValue(z)}); }
DataValue two(DataValue a, DataValue b) { return DataValue(DataList{std::move(a), std::move(b)}); }
// A GeoJSON polygon's coordinates are a list of rings, so the single outer ring is wrapped in one
// more list.
DataValue polygon(DataList ring) { return DataValue(DataList{DataValue(std::move(ring))}); }

bool finite(double v) { return std::isfinite(v); }

// A record is written whole or not at all: a point without usable coordinates makes it
// bad before anything of it is added.
void check_points(const std::vector<PointPtr>& pts)
{
    // The null test comes first because the others dereference the point. NaN and infinity both
    // fail, and the exception ends in one_record, which takes back the record's features and
    // counts it.
    for (const PointPtr& p : pts)
        if (!p || !finite(p->east) || !finite(p->north) || !finite(p->height))
            throw std::runtime_error("a point without coordinates");
}

struct Box {
    double minx, maxx, miny, maxy;
};

// Starts from the first point, so the contour must not be empty; the record writers call it only
// after their test for three points.
Box box_of(const std::vector<PointPtr>& c)
{
    Box b{c[0]->east, c[0]->east, c[0]->north, c[0]->north};
    for (const PointPtr& p : c) {
        b.minx = std::min(b.minx, p->east);
        b.maxx = std::max(b.maxx, p->east);
        b.miny = std::min(b.miny, p->north);
        b.maxy = std::max(b.maxy, p->north);
    }
    return b;
}

// Positions (x, y, z) laid out flat for add_flat_feature: one buffer, reused feature after
// feature, instead of a nested list per position.
struct FlatRing {
    std::vector<double> xyz;

    void clear() { xyz.clear(); }
    void add(double x, double y, double z)
    {
        xyz.push_back(x);
        xyz.push_back(y);
        xyz.push_back(z);
    }
    // Needs at least one position. The three values reach add by value, so the buffer may grow
    // while they are appended.
    void close() { add(xyz[0], xyz[1], xyz[2]); }
    // Counts positions, not numbers: four corners hold 12 doubles and give 4, the count
    // add_flat_feature is handed along with the data pointer.
    std::size_t size() const { return xyz.size() / 3; }
};

// The unit circle's positions counter-clockwise from due east; the layers' sizes computed once.
std::vector<QPointF> unit_circle(int vertices)
{
    std::vector<QPointF> out;
    for (int j = 0; j < vertices; ++j) {
        // The end angle is left out: with 32 vertices j runs to 31, j = 8 is due north, and the
        // caller repeats the first position to close the ring.
        const double a = 2.0 * M_PI * j / vertices;
        out.emplace_back(std::cos(a), std::sin(a));
    }
    return out;
}

template <typename F>
void with_unit_circle(int vertices, F&& use)
{
    // Both tables are built on the first call and only read afterwards. Initialisation of function
    // statics is thread-safe in C++, which matters because write_records calls this from several
    // threads.
    static const std::vector<QPointF> unit32 = unit_circle(32), unit64 = unit_circle(64);
    if (vertices == 32)
        use(unit32);
    else if (vertices == 64)
        use(unit64);
    else
        use(unit_circle(vertices));
}

// The circle's ring: `vertices` positions, then the first again.
void circle_ring(FlatRing& ring, double cx, double cy, double z, double r, int vertices)
{
    // Whatever the shared buffer held is dropped, so an earlier shape must already have been
    // handed to the exporter. 32 vertices leave 33 positions here.
    ring.clear();
    with_unit_circle(vertices, [&](const std::vector<QPointF>& unit) {
        for (const QPointF& u : unit)
            ring.add(cx + r * u.x(), cy + r * u.y(), z);
    });
    ring.close();
}

// The points' (east, north, height), closed by the first when the last differs in any value.
void closed_ring(const std::vector<PointPtr>& pts, FlatRing& ring)
{
    ring.clear();
    for (const PointPtr& p : pts)
        ring.add(p->east, p->north, p->height);
    // The points must not be empty. The comparison is exact, so a last point that is off by the
    // smallest amount still gets a closing position after it.
    const Point& a = *pts.front();
    const Point& z = *pts.back();
    if (a.east != z.east || a.north != z.north || a.height != z.height)
        ring.close();
}

// The same as nested lists of (east, north) pairs.
DataList closed_plan_ring(const std::vector<PointPtr>& pts)
{
    DataList ring;
    for (const PointPtr& p : pts)
        ring.push_back(two(p->east, p->north));
    const Point& a = *pts.front();
    const Point& z = *pts.back();
    if (a.east != z.east || a.north != z.north || a.height != z.height)
        ring.push_back(ring.front());
    return ring;
}

// A column-by-column grid: x from x0 while x <= x1, y from y0 (half a row higher in odd
// columns when raised) while y <= y1; coordinates advance by repeated addition.
struct PlacementGrid {
    double x0, x1, col_step, y0, y1, row_step;
    bool raised;

    // Bounds the node count before any loop runs. The test is written as !(step > 0) so that a NaN
    // step fails too, and a zero step would never end the loops. For a width and height of 20 and
    // steps of 6 it counts 4 columns and 5 rows, one row more than the unraised column's 0, 6, 12,
    // 18, and compares 20 with the cap.
    bool within_cap() const
    {
        if (!(col_step > 0.0) || !(row_step > 0.0))
            return false;
        const double cols = std::floor((x1 - x0) / col_step) + 1.0;
        const double rows = std::floor((y1 - y0) / row_step) + 2.0;
        return std::isfinite(cols) && std::isfinite(rows) && cols * rows <= AREA_FILL_NODE_CAP;
    }
};

// The grid nodes that _point_in_poly accepts, found row by row: the crossings of one
// row are computed once (with the very same expression) and every node of the row is a
// binary search, so the answer is exactly the ray test's at a fraction of its cost.
class InsideScan {
public:
    // Keeps a reference, so the contour must outlive the scan. Use one scan for one grid only: the
    // stored crossings are found by parity and row number, and a second grid with other rows would
    // be given the first one's.
    explicit InsideScan(const std::vector<PointPtr>& contour) : contour_(contour) {}

    template <typename F>
    void for_each_inside(const PlacementGrid& g, F&& visit)
    {
        // A grid over the cap visits nothing and raises no error, so the record keeps its outline,
        // has no pattern and is not counted as skipped.
        if (!g.within_cap())
            return;
        int column = 0;
        for (double x = g.x0; x <= g.x1; x += g.col_step, ++column) {
            // Raised odd columns have their own y values, half a step higher, and so their own set
            // of rows. All columns of one parity repeat the same additions from the same start and
            // share exactly the same y.
            const int parity = g.raised && column % 2 == 1 ? 1 : 0;
            std::size_t row = 0;
            for (double y = g.y0 + (parity ? g.row_step / 2.0 : 0.0); y <= g.y1; y += g.row_step, ++row) {
                const std::vector<double>& cross = crossings(parity, row, y);
                // Counts the crossings strictly to the right of x; an odd count means inside. With
                // crossings at 2 and 8, x = 5 has one beyond and is visited, while x = 1 has two
                // and x = 9 has none, so both are passed over.
                const auto beyond = cross.end() - std::upper_bound(cross.begin(), cross.end(), x);
                if (beyond % 2 == 1)
                    visit(x, y, column);
            }
        }
    }

private:
    const std::vector<double>& crossings(int parity, std::size_t row, double py)
    {
        std::vector<std::vector<double>>& rows = rows_[parity];
        // Rows are asked for in order from 0, so a missing row is the next one to append. The
        // returned reference holds until a later row is added, which is long enough for the
        // caller's single lookup.
        if (row < rows.size())
            return rows[row];
        std::vector<double> out;
        const std::size_t n = contour_.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Point& a = *contour_[i];
            const Point& b = *contour_[(i + 1) % n];
            // The half-open test counts a vertex lying exactly on the row once for a contour
            // passing through it, and ignores horizontal edges. The modulo joins the last point to
            // the first, so the contour need not be closed.
            if ((a.north > py) != (b.north > py))
                out.push_back((b.east - a.east) * (py - a.north) / (b.north - a.north + 1e-12) + a.east);
        }
        // The binary search in for_each_inside depends on this order.
        std::sort(out.begin(), out.end());
        rows.push_back(std::move(out));
        return rows.back();
    }

    const std::vector<PointPtr>& contour_;
    std::vector<std::vector<double>> rows_[2];
};

// Runs one record; a bad one adds nothing and is counted.
template <typename F>
void one_record(GeoJSONExporter& ex, int& skipped, F&& write)
{
    // Remembering the size makes the rollback simple: a record only appends, so cutting back to
    // this length removes its outline and any pattern written before the failure. Nothing is
    // thrown onward, so in the threaded path no bad record ends its run.
    const std::size_t before = ex.features.size();
    try {
        write();
    } catch (...) {
        ex.features.resize(before);
        ++skipped;
    }
}

// The records of one list in order, each whole or not at all, written by
// write(exporter, ring, record); the answer is the number left out. A long list is cut
// into runs built on a few threads into builders of their own, whose features are then
// appended in order.
template <typename Record, typename Write>
int write_records(const ModelList<Record>& list, GeoJSONExporter& ex, Write&& write)
{
    constexpr std::size_t kRun = 32;
    const std::size_t n = list.size();
    // Below 128 records the list is written directly into ex, with one ring buffer for all of
    // them.
    if (n < 4 * kRun) {
        FlatRing ring;
        int skipped = 0;
        for (const Record& rec : list)
            one_record(ex, skipped, [&] { write(ex, ring, rec); });
        return skipped;
    }
    // Rounds up: 130 records make 5 runs, the last holding records 128 and 129.
    const std::size_t runs = (n + kRun - 1) / kRun;
    // Each run has its own exporter, skip counter and ring buffer, so the tasks share only data
    // they read and need no lock. The builders take the author, precision and reference system of
    // ex. A write callback must therefore use the exporter and ring it is given and not capture
    // shared ones.
    std::vector<GeoJSONExporter> parts(runs, GeoJSONExporter(ex.author, ex.coordinate_precision, ex.crs));
    std::vector<int> skipped(runs, 0);
    parallel_tasks(runs, std::min(4u, surface_worker_threads()), [&](std::size_t r) {
        FlatRing ring;
        for (std::size_t i = r * kRun; i < std::min(n, (r + 1) * kRun); ++i)
            one_record(parts[r], skipped[r], [&] { write(parts[r], ring, list[i]); });
    });
    std::size_t added = 0;
    for (const GeoJSONExporter& part : parts)
        added += part.features.size();
    ex.features.reserve(ex.features.size() + added);
    int total = 0;
    // Runs may finish in any order; appending by run number restores the order of the list, so the
    // result does not depend on the thread count.
    for (std::size_t r = 0; r < runs; ++r) {
        std::move(parts[r].features.begin(), parts[r].features.end(), std::back_inserter(ex.features));
        parts[r].features = {};
        total += skipped[r];
    }
    return total;
}

// ---------------------------------------------------------------------------------
// Vegetation

const QString kPolygon = QStringLiteral("Polygon");
const QString kLineString = QStringLiteral("LineString");
const QString kPoint = QStringLiteral("Point");

using Shape = std::vector<QPointF>;

// What a pattern function needs for one record. The pointers are borrowed: the contour from the
// record, the ring from the run, the reed shapes from the whole export. The ring is scratch space
// that each circle or line overwrites.
struct VegetationContext {
    GeoJSONExporter& ex;
    double k;
    QString layer;
    DataMap props;
    const std::vector<PointPtr>* contour;
    const std::vector<Shape>* reed; // the turned and scaled reed shapes, as offsets
    FlatRing* ring;

    // Writes whatever the ring holds now, with the properties common to the kind. The outline goes
    // through here with its real heights, while the pattern shapes are put at height 0.
    void add(const QString& geometry, const QString& type) const
    {
        ex.add_flat_feature(geometry, ring->xyz.data(), ring->size(), layer, type, props);
    }
    void circle(double x, double y, double r, int n, const QString& type) const
    {
        circle_ring(*ring, x, y, 0.0, r, n);
        add(kPolygon, type);
    }
    void line(double x1, double y1, double x2, double y2, const QString& type) const
    {
        ring->clear();
        ring->add(x1, y1, 0.0);
        ring->add(x2, y2, 0.0);
        add(kLineString, type);
    }
};

// Together with the factor 0.5 as cosine this sets strokes at 60 degrees: a length of 1.2 k runs
// 0.6 k sideways and about 1.04 k up.
const double kSin60 = std::sqrt(3.0) / 2.0;

using VegetationFeatures = void (*)(const VegetationContext&, double x, double y);

// One row of the table below: which list to read, how its features are named, how the nodes are
// spaced and what to draw at each. Lengths are multiples of k, so with k = 0.5 the forest row
// gives columns 4 apart, rows 6 apart and odd columns 3 higher.
struct VegetationKind {
    ModelList<AreaSymbolRecord> Project::*list;
    const char* layer;
    const char* type;
    double col_step, row_step; // in k
    bool raised;
    double x_pad, y_pad; // grid end beyond maxx / maxy, in k
    bool color;
    VegetationFeatures features;
};

void forest_features(const VegetationContext& c, double x, double y) { c.circle(x, y, c.k, 32, QStringLiteral("tree")); }

void sparse_forest_features(const VegetationContext& c, double x, double y)
{
    c.circle(x, y, c.k, 32, QStringLiteral("sparse_forest_tree"));
    // The stroke starts at the lowest point of the circle, one radius below the node, and runs 1.5
    // k to the right.
    c.line(x, y - c.k, x + 1.5 * c.k, y - c.k, QStringLiteral("sparse_forest_stroke"));
}

void garden_features(const VegetationContext& c, double x, double y)
{
    c.circle(x, y, 0.75 * c.k, 32, QStringLiteral("garden_tree"));
}

void regrowth_features(const VegetationContext& c, double x, double y)
{
    c.circle(x, y, 0.4 * c.k, 32, QStringLiteral("sapling"));
}

void bush_features(const VegetationContext& c, double x, double y)
{
    c.circle(x, y, 0.4 * c.k, 64, QStringLiteral("bush_circle"));
    // Two more circles sit 0.5 k from the node, for k = 1 at about (0.49, -0.10) and (-0.15,
    // 0.48). The scan has tested only the node, so each of these centres gets its own test and is
    // left out when it falls outside the contour.
    for (const double deg : {-12.0, 108.0}) {
        const double a = deg * M_PI / 180.0;
        const double sx = x + 0.5 * c.k * std::cos(a), sy = y + 0.5 * c.k * std::sin(a);
        if (_point_in_poly(sx, sy, *c.contour))
            c.circle(sx, sy, 0.4 * c.k, 64, QStringLiteral("bush_circle"));
    }
}

void lawn_features(const VegetationContext& c, double x, double y)
{
    const double k = c.k;
    // Two blades lean away from the node at 60 degrees to either side, and a small dot stands 0.7
    // k to the left and right of their foot.
    c.line(x, y, x + 1.2 * k * 0.5, y + 1.2 * k * kSin60, QStringLiteral("lawn_blade"));
    c.line(x, y, x - 1.2 * k * 0.5, y + 1.2 * k * kSin60, QStringLiteral("lawn_blade"));
    c.circle(x - 0.7 * k, y, 0.1 * k, 32, QStringLiteral("lawn_dot"));
    c.circle(x + 0.7 * k, y, 0.1 * k, 32, QStringLiteral("lawn_dot"));
}

void windfall_features(const VegetationContext& c, double x, double y)
{
    c.line(x - 0.8 * c.k, y, x + 0.8 * c.k, y, QStringLiteral("windfall_horizontal"));
    // Shares its left end with the horizontal stroke and climbs as far as it runs, 1.6 k, which
    // makes 45 degrees.
    c.line(x - 0.8 * c.k, y, x + 0.8 * c.k, y + 1.6 * c.k, QStringLiteral("windfall_diagonal"));
}

void clearcut_features(const VegetationContext& c, double x, double y)
{
    c.line(x - 0.9 * c.k, y, x + 0.9 * c.k, y, QStringLiteral("clearcut_horizontal"));
    c.line(x, y - 0.8 * c.k, x, y + 0.8 * c.k, QStringLiteral("clearcut_vertical"));
}

void bog_features(const VegetationContext& c, double x, double y)
{
    c.line(x, y, x + 1.5 * c.k * 0.5, y + 1.5 * c.k * kSin60, QStringLiteral("bog_stroke"));
}

void grass_features(const VegetationContext& c, double x, double y)
{
    c.line(x, y, x + 1.2 * c.k * 0.5, y + 1.2 * c.k * kSin60, QStringLiteral("grass_stroke"));
}

void tall_grass_features(const VegetationContext& c, double x, double y)
{
    // Three upright strokes, 2 k high and 0.5 k apart, start at the node and extend to its right,
    // so the tuft is not centred on it.
    for (const double d : {0.0, 0.5 * c.k, 1.0 * c.k})
        c.line(x + d, y - c.k, x + d, y + c.k, QStringLiteral("tall_grass_stroke"));
}

void reed_features(const VegetationContext& c, double x, double y)
{
    // Reed shapes carry this fill instead of the properties in the context, which is why they
    // bypass add. The map is built once and then only read, also from several threads.
    static const DataMap fill{{QStringLiteral("fill"), QStringLiteral("black")}};
    for (const Shape& shape : *c.reed) {
        c.ring->clear();
        for (const QPointF& p : shape)
            c.ring->add(x + p.x(), y + p.y(), 0.0);
        c.ex.add_flat_feature(kPolygon, c.ring->xyz.data(), c.ring->size(), c.layer, QStringLiteral("reed_pattern"),
                              fill);
    }
}

// The entries are written to the export in this order, one whole list after the other. The fields
// are positional and must follow VegetationKind.
const VegetationKind kVegetationKinds[] = {
    {&Project::forest_areas, "Vegetation", "forest", 8, 12, true, 0, 0, true, forest_features},
    {&Project::sparse_forest_areas, "Vegetation", "sparse_forest", 8, 12, true, 4, 6, true, sparse_forest_features},
    {&Project::garden_areas, "Vegetation", "garden", 6, 6, false, 3, 3, true, garden_features},
    {&Project::forest_regrowth_areas, "Vegetation", "forest_regrowth", 6, 6, true, 3, 3, true, regrowth_features},
    {&Project::bush_areas, "Vegetation", "bush", 10, 10, true, 0, 0, false, bush_features},
    {&Project::lawn_areas, "Vegetation", "lawn", 10.0 / 1.5, 10, true, 0, 0, true, lawn_features},
    {&Project::windfall_areas, "Vegetation", "windfall", 8, 8, true, 4, 4, false, windfall_features},
    {&Project::clearcut_areas, "Vegetation", "clearcut", 8, 8, true, 4, 4, false, clearcut_features},
    {&Project::bog_areas, "Vegetation", "bog", 6, 6, true, 3, 3, false, bog_features},
    {&Project::grass_areas, "Grass", "grass", 6, 6, true, 3, 3, false, grass_features},
    {&Project::tall_grass_areas, "TallGrass", "tall_grass", 2.5, 5, true, 2.5, 2.5, false, tall_grass_features},
    {&Project::reed_areas, "Reed", "reed", 6, 12, true, 6, 6, false, reed_features},
};

// The reed shapes about the middle of their bounding box, turned a quarter counter-clockwise
// and scaled by k, as (dx, dy) pairs; the first point appended where a shape is open.
std::vector<Shape> reed_offsets(double k)
{
    std::vector<Shape> out;
    const std::optional<ReedPattern> reed = load_reed_pattern();
    // Without a pattern the list stays empty, and reed areas are then written as outlines only.
    if (!reed)
        return out;
    // One box is taken over all shapes together, so they keep their places relative to each other
    // when centred.
    double minx = INFINITY, maxx = -INFINITY, miny = INFINITY, maxy = -INFINITY;
    for (const auto& shape : *reed)
        for (const QPointF& p : shape) {
            minx = std::min(minx, p.x());
            maxx = std::max(maxx, p.x());
            miny = std::min(miny, p.y());
            maxy = std::max(maxy, p.y());
        }
    const double cx = (minx + maxx) / 2.0, cy = (miny + maxy) / 2.0;
    for (const auto& shape : *reed) {
        Shape s;
        for (const QPointF& p : shape)
            s.emplace_back(-(p.y() - cy) * k, (p.x() - cx) * k);
        if (shape.front() != shape.back())
            s.push_back(s.front());
        out.push_back(std::move(s));
    }
    return out;
}

void write_vegetation_record(const VegetationKind& kind, const AreaSymbolRecord& rec, VegetationContext& ctx)
{
    const std::vector<PointPtr>& c = rec.contour;
    // A contour of fewer than three points is passed over quietly: nothing is written and it does
    // not count as skipped. A bad coordinate, by contrast, throws and is counted.
    if (c.size() < 3)
        return;
    check_points(c);
    ctx.contour = &c;
    closed_ring(c, *ctx.ring);
    ctx.add(kPolygon, QLatin1String(kind.type));
    const double k = ctx.k;
    const Box b = box_of(c);
    // The grid starts at the lower left corner of the contour's own box, so the pattern moves with
    // the area. Nodes in the padding lie outside the contour and are rejected by the scan, but
    // they do count towards the cap.
    const PlacementGrid g{b.minx, b.maxx + kind.x_pad * k, kind.col_step * k,
                          b.miny, b.maxy + kind.y_pad * k, kind.row_step * k, kind.raised};
    InsideScan scan(c);
    scan.for_each_inside(g, [&](double x, double y, int) { kind.features(ctx, x, y); });
}

// ---------------------------------------------------------------------------------
// Ground areas

// Height of the gravel mark: an isosceles triangle on a 0.8 base with the area of the
// triangle of sides 1.45, 1.25 and 0.8 (Heron), per unit of k.
const double kGravelHeight = 1.2484365222148863;
// Each further mark of a record is turned 42 degrees more clockwise: 0, -42, -84 and so on,
// repeating after 60 marks. The counting starts anew for each record, so the turns do not depend
// on how the records are split into runs.
const double kTurnDeg = -42.0;

// The boulder ring is shared by all runs and only read; the ring buffer belongs to the run and is
// overwritten by each shape.
struct GroundContext {
    GeoJSONExporter& ex;
    double k;
    const std::vector<QPointF>* boulder; // centred on the middle of its bounding box
    FlatRing* ring;

    // The ring buffer's positions as one feature.
    void add(const QString& geometry, const QString& layer, const QString& type, const DataMap& props = DataMap()) const
    {
        ex.add_flat_feature(geometry, ring->xyz.data(), ring->size(), layer, type, props);
    }
};

// Scales about the mark's own origin, then turns counter-clockwise for positive degrees, then
// moves to (x, y); marks must therefore be centred beforehand. A point (1, 0) with scale 2 and 90
// degrees at (10, 10) lands on (10, 12). The ring is left open for the caller to close.
void turned(FlatRing& ring, const std::vector<QPointF>& pts, double x, double y, double scale, double deg)
{
    const double a = deg * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
    ring.clear();
    for (const QPointF& p : pts) {
        const double tx = p.x() * scale, ty = p.y() * scale;
        ring.add(x + tx * ca - ty * sa, y + tx * sa + ty * ca, 0.0);
    }
}

// Lays whole tiles of triangles over the area and picks triangle by triangle. InsideScan does not
// fit here, because the tested points are triangle centres and not grid nodes.
void stone_pattern(const GroundContext& g, const std::vector<PointPtr>& c, const Box& b)
{
    const double W = 16.5 * g.k, H = 8.9 * g.k;
    // The margin of two tiles on each side is there because a tile that starts outside the box can
    // still reach into it with some of its triangles.
    const PlacementGrid grid{b.minx - 2 * W, b.maxx + 2 * W, W, b.miny - 2 * H, b.maxy + 2 * H, H, true};
    // The loops below are written out here and do not pass through for_each_inside, so the cap is
    // tested here. It limits the tiles, not the triangles in them.
    if (!grid.within_cap())
        return;
    int column = 0;
    for (double x = grid.x0; x <= grid.x1; x += W, ++column) {
        const bool mirrored = column % 2 == 1;
        for (double y = grid.y0 + (mirrored ? H / 2.0 : 0.0); y <= grid.y1; y += H)
            for (const StoneTriangle& t : STONE_TILE) {
                auto corner = [&](double tx, double ty) {
                    // Odd columns show the tile mirrored left to right as well as half a tile
                    // higher, so neighbouring columns differ. The corner is then scaled from tile
                    // units to W by H.
                    const double mx = mirrored ? STONE_TILE_W - tx : tx;
                    return QPointF(x + mx / STONE_TILE_W * W, y + ty / STONE_TILE_H * H);
                };
                const QPointF A = corner(t.ax, t.ay), B = corner(t.bx, t.by), C = corner(t.cx, t.cy);
                const QPointF m = (A + B + C) / 3.0;
                // The centre of gravity decides for the whole triangle. Nothing is clipped, so a
                // triangle near the edge can reach over the outline.
                if (!_point_in_poly(m.x(), m.y(), c))
                    continue;
                FlatRing& ring = *g.ring;
                ring.clear();
                ring.add(A.x(), A.y(), 0.0);
                ring.add(B.x(), B.y(), 0.0);
                ring.add(C.x(), C.y(), 0.0);
                ring.close();
                g.add(kPolygon, QStringLiteral("Stones"), QStringLiteral("stone_triangle"));
            }
    }
}

void gravel_pattern(const GroundContext& g, const std::vector<PointPtr>& c, const Box& b)
{
    const double s = 5.0 * g.k, half_c = 0.4 * g.k, half_h = kGravelHeight * g.k / 2.0;
    // The corners are already in map units and centred at half the height, hence the scale of 1.0
    // below. The triangle turns about the node, its base 0.8 k wide.
    const std::vector<QPointF> mark{{-half_c, -half_h}, {half_c, -half_h}, {0.0, half_h}};
    int written = 0;
    InsideScan(c).for_each_inside(PlacementGrid{b.minx, b.maxx, s, b.miny, b.maxy, s, true},
                                  [&](double x, double y, int) {
                                      turned(*g.ring, mark, x, y, 1.0, kTurnDeg * written++);
                                      g.ring->close();
                                      g.add(kPolygon, QStringLiteral("Gravel"), QStringLiteral("gravel_triangle"));
                                  });
}

void boulder_pattern(const GroundContext& g, const std::vector<PointPtr>& c, const Box& b)
{
    // With no usable boulder ring the area keeps just the outline that write_ground_record has
    // already added.
    if (g.boulder->size() < 3)
        return;
    const double s = 7.0 * g.k;
    const PlacementGrid grid{b.minx - 2 * s, b.maxx + 2 * s, s, b.miny - 2 * s, b.maxy + 2 * s, s, true};
    const bool open = g.boulder->front() != g.boulder->back();
    int written = 0;
    InsideScan(c).for_each_inside(grid, [&](double x, double y, int) {
        // The boulder is stored in symbol units, so k is applied here as the scale, unlike the
        // gravel mark.
        turned(*g.ring, *g.boulder, x, y, g.k, kTurnDeg * written++);
        if (open)
            g.ring->close();
        g.add(kPolygon, QStringLiteral("Ground"), QStringLiteral("boulder_pattern"));
    });
}

void talus_pattern(const GroundContext& g, const AreaSymbolRecord& rec, const Box& b)
{
    const QString radius = QStringLiteral("radius");
    // Circles stored with the record take precedence over the generated grid and are written where
    // they stand, with no test against the contour.
    if (!rec.circles.empty()) {
        for (const TalusCircle& t : rec.circles)
            if (!finite(t.x) || !finite(t.y) || !finite(t.radius))
                throw std::runtime_error("a talus circle without coordinates");
        for (const TalusCircle& t : rec.circles) {
            g.ring->clear();
            g.ring->add(t.x, t.y, 0.0);
            // Dots are points with a radius property, not polygons. A stored radius of zero or
            // less is replaced by 0.1 k, the radius the generated dots have: 0.2 for k = 2.
            g.add(kPoint, QStringLiteral("Ground"), QStringLiteral("talus_circle"),
                  DataMap{{radius, t.radius > 0.0 ? t.radius : 0.1 * g.k}});
        }
        return;
    }
    const double s = 1.55 * g.k;
    const DataMap props{{radius, 0.1 * g.k}};
    InsideScan(rec.contour).for_each_inside(
        PlacementGrid{b.minx, b.maxx + s / 2.0, s, b.miny, b.maxy + s / 2.0, s, true},
        [&](double x, double y, int) {
            g.ring->clear();
            g.ring->add(x, y, 0.0);
            g.add(kPoint, QStringLiteral("Ground"), QStringLiteral("talus_circle"), props);
        });
}

enum class Ground { stones, gravel, boulders, talus, landslides };

struct GroundKind {
    ModelList<AreaSymbolRecord> Project::*list;
    const char* layer;
    const char* type;
    Ground pattern;
};

// The outline always comes before its pattern. Should the pattern step throw, one_record removes
// the outline as well. The three-point test also covers talus, so stored circles are not written
// for a shorter contour.
void write_ground_record(const GroundKind& kind, const AreaSymbolRecord& rec, const GroundContext& g)
{
    const std::vector<PointPtr>& c = rec.contour;
    if (c.size() < 3)
        return;
    check_points(c);
    closed_ring(c, *g.ring);
    g.add(kPolygon, QLatin1String(kind.layer), QLatin1String(kind.type));
    const Box b = box_of(c);
    switch (kind.pattern) {
    case Ground::stones: stone_pattern(g, c, b); break;
    case Ground::gravel: gravel_pattern(g, c, b); break;
    case Ground::boulders: boulder_pattern(g, c, b); break;
    case Ground::talus: talus_pattern(g, rec, b); break;
    // Landslide areas have an outline and no pattern.
    case Ground::landslides: break;
    }
}

// ---------------------------------------------------------------------------------
// Relief symbols

struct ReliefKind {
    ModelList<ReliefSymbolRecord> Project::*list;
    const char* layer;
    const char* prefix; // "cliff" gives "cliff_fill", "cliff_upper", ...
    bool dots;
};

// Everything is tested before the first feature is added. The dots are tested for kinds that do
// not write them too, so a cliff with a bad dot is left out as a whole.
void check_relief(const ReliefSymbolRecord& r)
{
    check_points(r.upper);
    check_points(r.lower);
    for (const ReliefStroke& s : r.strokes)
        if (!finite(s.e1) || !finite(s.n1) || !finite(s.e2) || !finite(s.n2))
            throw std::runtime_error("a hachure without coordinates");
    for (const ReliefCircle& d : r.circles)
        if (!finite(d.e) || !finite(d.n) || !finite(d.r))
            throw std::runtime_error("a dot without coordinates");
}

DataList edge_line(const std::vector<PointPtr>& pts)
{
    DataList out;
    for (const PointPtr& p : pts)
        out.push_back(pos(p->east, p->north, p->height));
    return out;
}

void write_relief_record(const ReliefKind& kind, const ReliefSymbolRecord& r, GeoJSONExporter& ex)
{
    check_relief(r);
    const QString layer = QLatin1String(kind.layer);
    auto type = [&](const char* part) { return QLatin1String(kind.prefix) + QLatin1Char('_') + QLatin1String(part); };
    auto add = [&](const char* geometry, DataValue coords, const char* part, const DataMap& props = DataMap()) {
        ex.add_feature(QLatin1String(geometry), coords, layer, type(part), std::nullopt, props);
    };
    // The fill needs both edges, while each edge line needs only its own two points. A symbol with
    // one usable edge thus still gets that line and its hachures.
    if (r.upper.size() >= 2 && r.lower.size() >= 2) {
        std::vector<PointPtr> band = r.upper;
        // The lower edge is appended backwards so that the ring goes round the band: an upper edge
        // A, B and a lower edge C, D running the same way give A, B, D, C and back to A. Appended
        // forwards, the sides would cross.
        band.insert(band.end(), r.lower.rbegin(), r.lower.rend());
        // The fill is written in plan only, while the edge lines after it keep the heights of
        // their points.
        add("Polygon", polygon(closed_plan_ring(band)), "fill",
            DataMap{{QStringLiteral("fill_rgb"), DataValue(DataList{DataValue(254), DataValue(254), DataValue(254)})}});
    }
    if (r.upper.size() >= 2)
        add("LineString", DataValue(edge_line(r.upper)), "upper");
    if (r.lower.size() >= 2)
        add("LineString", DataValue(edge_line(r.lower)), "lower",
            DataMap{{QStringLiteral("linetype"), QStringLiteral("DASHED")}});
    for (const ReliefStroke& s : r.strokes)
        add("LineString", two(pos(s.e1, s.n1, 0.0), pos(s.e2, s.n2, 0.0)), "stroke");
    if (kind.dots)
        for (const ReliefCircle& d : r.circles)
            add("Point", pos(d.e, d.n, 0.0), "circle", DataMap{{QStringLiteral("radius_m"), d.r}});
}

const GroundKind kAreasBeforeRelief[] = {
    {&Project::stone_areas, "Stones", "stones", Ground::stones},
    {&Project::gravel_areas, "Gravel", "gravel", Ground::gravel},
    {&Project::boulder_areas, "Ground", "boulder", Ground::boulders},
    {&Project::talus_areas, "Ground", "talus", Ground::talus},
};
const ReliefKind kReliefKinds[] = {
    {&Project::cliff_symbols, "Cliff", "cliff", false},
    {&Project::rock_symbols, "Rock", "rock", false},
    {&Project::slope_symbols, "Slope", "slope", false},
    {&Project::slope_fortified_symbols, "Slope", "slope_fortified", true},
};
// Kept apart from the other areas because _export_ground_signs writes it after the relief symbols.
const GroundKind kLandslides{&Project::landslide_areas, "Ground", "landslide", Ground::landslides};

// The boulder ring about the middle of its bounding box, in symbol millimetres.
std::vector<QPointF> centred_boulder()
{
    std::vector<QPointF> ring = load_boulder_pattern().value_or(std::vector<QPointF>{});
    // An empty ring means no pattern was loaded; boulder_pattern then draws no marks.
    if (ring.empty())
        return ring;
    double minx = INFINITY, maxx = -INFINITY, miny = INFINITY, maxy = -INFINITY;
    for (const QPointF& p : ring) {
        minx = std::min(minx, p.x());
        maxx = std::max(maxx, p.x());
        miny = std::min(miny, p.y());
        maxy = std::max(maxy, p.y());
    }
    // Centring makes the turn in turned spin the boulder in place instead of swinging it around
    // the node.
    const QPointF mid((minx + maxx) / 2.0, (miny + maxy) / 2.0);
    for (QPointF& p : ring)
        p -= mid;
    return ring;
}

} // namespace

// The nested-list counterpart of circle_ring, with the same positions and closing point. It needs
// at least one vertex, since the first position is repeated at the end.
DataValue geojson_circle_polygon(double cx, double cy, double z, double r, int vertices)
{
    DataList ring;
    with_unit_circle(vertices, [&](const std::vector<QPointF>& unit) {
        ring.reserve(unit.size() + 1);
        for (const QPointF& u : unit)
            ring.push_back(pos(cx + r * u.x(), cy + r * u.y(), z));
    });
    ring.push_back(ring.front());
    return polygon(std::move(ring));
}

int _export_vegetation(const Project& project, GeoJSONExporter& ex, double k)
{
    int skipped = 0;
    // Turned and scaled once for the whole export; the runs share the result and only read it.
    const std::vector<Shape> reed = reed_offsets(k);
    for (const VegetationKind& kind : kVegetationKinds) {
        DataMap props;
        if (kind.color)
            props.set(kColor, QStringLiteral("#000000"));
        const QString layer = QLatin1String(kind.layer);
        skipped += write_records(project.*kind.list, ex,
                                 [&](GeoJSONExporter& out, FlatRing& ring, const AreaSymbolRecord& rec) {
                                     // The context is made anew for each record because the
                                     // exporter and the ring differ from run to run. The contour
                                     // starts as null and is set by write_vegetation_record before
                                     // any pattern function uses it.
                                     VegetationContext ctx{out, k, layer, props, nullptr, &reed, &ring};
                                     write_vegetation_record(kind, rec, ctx);
                                 });
    }
    return skipped;
}

int _export_ground_signs(const Project& project, GeoJSONExporter& ex, double k)
{
    int skipped = 0;
    const std::vector<QPointF> boulder = centred_boulder();
    auto ground = [&](const GroundKind& kind) {
        return write_records(project.*kind.list, ex, [&](GeoJSONExporter& out, FlatRing& ring, const AreaSymbolRecord& rec) {
            write_ground_record(kind, rec, GroundContext{out, k, &boulder, &ring});
        });
    };
    // The order of these steps is the order of the features: stones, gravel, boulders and talus,
    // then the relief symbols, and landslides last. The result adds up the records left out in all
    // of them.
    for (const GroundKind& kind : kAreasBeforeRelief)
        skipped += ground(kind);
    for (const ReliefKind& kind : kReliefKinds)
        skipped += write_records(project.*kind.list, ex, [&](GeoJSONExporter& out, FlatRing&, const ReliefSymbolRecord& r) {
            write_relief_record(kind, r, out);
        });
    skipped += ground(kLandslides);
    return skipped;
}
