#pragma once
// The symbol block library: library blocks flattened into plain drawing records, in
// paper millimetres at the sign's nominal size, the insertion point at the origin.
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

using BlockPoly = std::vector<std::pair<double, double>>;

struct LineSeg {
    double x0, y0, x1, y1;
};
// Counter-clockwise from start to end angle (degrees); a full circle is 0 to 360.
struct ArcSeg {
    double cx, cy, r, start_deg, end_deg;
};
struct Disc {
    double cx, cy, r;
};

struct BlockGraphics {
    std::vector<LineSeg> lines;
    std::vector<ArcSeg> arcs;
    std::vector<BlockPoly> strokes;        // outlines; a closed one repeats its first point
    std::vector<BlockPoly> fills;          // solid polygons in the fill colour
    std::vector<BlockPoly> interior_fills; // the underlay in the background colour
    std::vector<Disc> interior_circles;    // underlay discs
    double background_radius = 1.0;        // how far the sign's area elements reach
};

// No library holds the asked block.
class BlockUnavailable : public std::runtime_error {
public:
    explicit BlockUnavailable(const QString& name);
    QString name;
};

// Ground metres per block unit at survey scale 1:N (N / 1000; 1000 when not a number).
double geodetic_display_scale_k(const QString& survey_scale);

// The cached graphics of a block from the library beside the program (the primary
// file, then the fallback); throws BlockUnavailable.
std::shared_ptr<const BlockGraphics> get_block_graphics(const QString& block_name);
double block_background_radius(const QString& block_name);
std::optional<std::array<double, 4>> block_local_bbox(const QString& block_name);
std::optional<std::array<double, 3>> get_block_primary_ellipse_params(const QString& block_name);
// The box of flattened graphics, grown by a small margin.
std::array<double, 4> graphics_local_bbox(const BlockGraphics& g);

// What keeps the signs of these blocks from being drawn, told for the user in the
// language of the `language` setting: the library file missing or unreadable, or the
// drawings it lacks (with what the reader had to repair); empty when all are there.
QString block_library_problem(const QStringList& block_names, const QString& language);

// How often each library file was parsed in this process (primary, fallback).
std::pair<int, int> block_library_parse_counts();
