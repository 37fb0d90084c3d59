#pragma once
// Coarser forms of the 3D view's lines and meshes for views in which their detail is
// smaller than a pixel: a survey's 10^5 contour lines and 2 x 10^5 triangles seen whole
// put several vertices and triangles on one pixel, and a software GL pays for each.
// Levels are fixed lengths in metres, so that a level is made once and kept while the
// camera moves; the view picks the coarsest whose length stays under a pixel or two.
#include "standalone/gui/scene3d.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace standalone {

// The tolerance of line level k (from 1; level 0 is the line itself), metres.
double line_level_tolerance(int level);
constexpr int kLineLevels = 13;
// The coarsest line level whose tolerance is at most max_metres (0 when none is).
int line_level_for(double max_metres);

// The positions of the points kept when the line is simplified within `tolerance`
// (Douglas-Peucker in space): the first and the last always, so a line keeps at least
// one segment.
std::vector<std::size_t> simplified_line(const std::vector<Vertex3>& points, double tolerance);

// The faces of a mesh whose vertices are merged by plan cells of `cell` metres, each
// cell's vertices into the first of them: faces that lose a corner are dropped and a
// face met twice is kept once. The vertex positions stay those of the mesh.
std::vector<std::array<int, 3>> clustered_faces(const std::vector<Vertex3>& points,
                                                const std::vector<std::array<int, 3>>& faces, double cell);

// The coarsest level k (0 to max_level) at which cells of spacing x 2^k stay within
// max_pixels on the screen, at pixels_per_metre; 0 without a spacing.
int cell_level(double spacing, double pixels_per_metre, double max_pixels, int max_level);

// Markers thinned by nested plan cells: the order in which to draw the points so that
// for every level k from 1 the first counts[k] of them keep one point of each cell of
// cell x 2^k met by any point (the first by position), and counts[0] is every point.
// A coarser level's points are among a finer one's, so one buffer serves every level.
struct ThinningOrder {
    std::vector<std::size_t> order;
    std::vector<int> counts; // levels + 1 entries, not increasing
};
ThinningOrder thinning_order(const std::vector<Vertex3>& points, double cell, int levels);

// The segments of many lines with their ends merged by cubic cells of `cell` metres
// (in height too, so that lines at different heights stay apart), each cell's first
// end standing for it: a segment within one cell is dropped, and one met
// again, either way round and in the same colour, is kept once. 10^5 short contour
// pieces seen whole become a few segments per cell.
class MergedSegments {
public:
    explicit MergedSegments(double cell) : cell_(cell) {}
    // The line through points[kept[0]], points[kept[1]], ..., named `owner` in owners().
    void add_line(const std::vector<Vertex3>& points, const std::vector<std::size_t>& kept, const Rgba& color,
                  int owner = -1);
    // Two ends per segment, a colour per end.
    const std::vector<Vertex3>& ends() const { return ends_; }
    const std::vector<Rgba>& colors() const { return colors_; }
    // The owner of the line that made each segment first, one per segment.
    const std::vector<int>& owners() const { return owners_; }

    // The ends, colours and owners that adding these lines in their order gives, made on
    // the program's workers: cells and segments are dealt among them by hash, each
    // walking every line, and the segments put back in the order they were first met.
    struct LineRef {
        const std::vector<Vertex3>* points;
        const std::vector<std::size_t>* kept;
        Rgba color;
        int owner;
    };
    struct Merged {
        std::vector<Vertex3> ends;
        std::vector<Rgba> colors;
        std::vector<int> owners;
    };
    static Merged of_lines(double cell, std::vector<LineRef> lines);
    // The same made a step at a time, each step on the workers: the points placed in
    // cells, the first point of each cell, the segments met first, their order.
    class Build {
    public:
        Build(double cell, std::vector<LineRef> lines);
        ~Build();
        // Runs the next step; true when every step has run.
        bool step();
        Merged& result() { return out_; }
        // Once every step has run: the result becomes what a build without the lines
        // at these positions of its list gives, found from the cells and segments
        // those lines took part in. False (and nothing changed) when there are too many
        // for that to pay. The lines left must still be where they were.
        bool drop_lines(const std::vector<int>& positions);
        const std::vector<LineRef>& lines() const { return lines_; }

    private:
        struct Event;
        struct FirstMet;
        int share(std::size_t hash) const; // the worker a cell or segment is dealt to
        void place_points();
        void find_firsts();
        void find_segments();
        void gather();
        void write_out();
        double cell_;
        std::vector<LineRef> lines_;
        int workers_;
        int stage_ = 0;
        std::unique_ptr<Event[]> events_;
        std::size_t event_count_ = 0;
        std::vector<std::vector<FirstMet>> met_;
        std::vector<FirstMet> firsts_; // every segment kept, in the order met
        std::vector<std::size_t> offsets_; // of each line's first event
        std::vector<char> dropped_;       // by line
        Merged out_;
    };

private:
    struct Cell {
        std::int64_t x, y, z;
        bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct CellHash {
        std::size_t operator()(const Cell& c) const;
    };
    struct Segment {
        Cell a, b;
        Rgba color;
        bool operator==(const Segment& o) const { return a == o.a && b == o.b && color == o.color; }
    };
    struct SegmentHash {
        std::size_t operator()(const Segment& s) const;
    };
    // The cell of p, or nothing when it cannot be placed.
    std::optional<Cell> place(const Vertex3& p) const;
    // The segment from cell a to cell b either way round, and whether a and b swapped.
    static Segment canonical(const Cell& a, const Cell& b, const Rgba& color, bool& swapped);
    double cell_;
    std::unordered_map<Cell, Vertex3, CellHash> first_;
    std::unordered_set<Segment, SegmentHash> seen_;
    std::vector<Vertex3> ends_;
    std::vector<Rgba> colors_;
    std::vector<int> owners_;
};

} // namespace standalone
