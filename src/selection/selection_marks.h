#pragma once
// The marks of a large selection (the circles of selected points and the square grips)
// stamped from small images drawn once per shape and 1/64-pixel phase (the rasterizer's
// own step) instead of one antialiased path fill each: a window over 10^5 objects draws
// its marks in milliseconds. Small selections keep the painter's own drawing.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// The number of marks from which a selection's circles and grips are stamped; tests move
// it to compare the stamps with the painter's own drawing of the same selection.
std::size_t& selection_stamps_from();

class SelectionMarkStamper {
public:
    // Stamps into `target` (ARGB32 premultiplied, device pixels = logical pixels) in the
    // order of the calls, as a painter would draw them one over another. The stamps are
    // gathered and laid down by flush(), in bands of rows on worker threads.
    SelectionMarkStamper(QImage& target, QColor colour, bool antialias);
    ~SelectionMarkStamper();

    // The outline circle of a selected point: a 2 px pen, no fill.
    void circle(const QPointF& centre, double radius);
    // A grip: the 7 x 7 square around the spot, filled, with a 1 px pen.
    void grip(const QPointF& spot);

    // A spot's whole pixel and 1/64-pixel phase, found on any thread.
    struct Spot {
        int x = 0, y = 0;
        std::uint16_t phase = 0;
    };
    // False for a spot off the target (nothing is stamped there).
    bool spot_of(const QPointF& spot, Spot& out) const;
    // circle() at a spot found by spot_of.
    void circle_at(const Spot& spot, double radius);

    // Circles larger than this are left to the painter.
    static constexpr double kMaxRadius = 24.0;

    // Lays down the gathered stamps (before the target is painted on otherwise).
    void flush();

    struct Sprite;
    // A sprite placed with its top left pixel at (x, y); [ink_x0, ink_x1) x [ink_y0,
    // ink_y1) is the box of its pixels that are not transparent, in the sprite's own
    // pixels, so that a stamp hidden under later ones is told without reading its sprite.
    // `sprite` is the sprite's block (Sprite::block), `rows` its height: laying a stamp
    // reads nothing else of it.
    struct Stamp {
        const std::uint32_t* sprite = nullptr;
        int x = 0, y = 0;
        std::int8_t ink_x0 = 0, ink_y0 = 0, ink_x1 = 0, ink_y1 = 0;
        std::int8_t rows = 0;
    };
    // Makes the grip's sprite of every phase; grip_stamp() may then run on several threads
    // at once, and add() takes its stamps in their order.
    void prepare_grips();
    bool grip_stamp(const QPointF& spot, Stamp& out) const;
    // grip_stamp() at a spot found by spot_of.
    void grip_stamp_at(const Spot& spot, Stamp& out) const;
    void add(const std::vector<Stamp>& stamps);
    // Room for this many more stamps (a window's millions are not grown into).
    void reserve(std::size_t stamps);

    struct Sprite {
        int rows = 0;  // the sprite's height and width
        int half = 0;  // the sprite's pixel (half, half) holds the spot's whole pixel
        // Per row, the columns [first, end) that are not transparent, and the longest run
        // of opaque columns, four bytes a row.
        struct Row {
            std::int8_t first, end, opaque_first, opaque_end;
        };
        // One word per row (its Row), then the pixels, rows of `rows`: a stamp's spans and
        // pixels lie together, where two allocations and the sprite's own record cost a
        // cache miss each for every stamp that shows.
        std::vector<std::uint32_t> block;
        // The stamp of this sprite at the spot's whole pixel (0, 0).
        Stamp at_origin;
    };

private:
    bool locate(const QPointF& spot, int& x, int& y, int& px, int& py) const;
    const Sprite& sprite(bool is_grip, double radius, int phase_x, int phase_y);
    void lay_band(uchar* bits, int row_begin, int row_end, const std::vector<std::uint32_t>& in_band) const;
    // Bands of rows [cuts[b], cuts[b + 1]) holding about equal numbers of stamps.
    std::vector<int> band_cuts(int bands) const;
    void place(bool is_grip, double radius, const QPointF& spot);
    void place_at(bool is_grip, double radius, int x, int y, int px, int py);

    QImage& target_;
    QColor colour_;
    bool antialias_;
    // The sprites of this colour and hinting, kept between frames (interface thread only);
    // node-based, so the gathered stamps may point into it.
    std::unordered_map<std::uint64_t, Sprite>& sprites_;
    // The gathered stamps: a buffer kept between frames (a window's millions of stamps
    // would fault in fresh pages every frame), this stamper's own while another holds it.
    std::vector<Stamp> own_pending_;
    bool holds_shared_ = false;
    std::vector<Stamp>& pending_;
    // The sprites of this frame by phase, for the grip and for the last circle radius, as
    // their stamps at the origin (no sprite yet: a null sprite).
    std::vector<Stamp> grip_phases_, circle_phases_;
    double circle_radius_ = -1.0;
    QImage scratch_;
    std::unique_ptr<QPainter> scratch_painter_;
};
