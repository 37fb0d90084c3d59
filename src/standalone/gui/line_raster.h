#pragma once
// The 3D view's opaque lines drawn on the program's workers into a colour image and a
// depth image, which the view then lays over its frame in one quad that writes both.
// A software GL spends 200-250 ns of the interface thread setting up each line segment
// whatever form it is handed in, so a survey's 2 x 10^5 contour segments cost more
// than a frame; here they are shared among the workers.
//
// The pixels are those GL lines of one pixel give (the diamond rule): a line steeper
// than 45 degrees lights about one pixel per row, any other one per column, the second
// end's pixel left out when that end lies near its centre. Of all segments on a pixel
// the nearest wins, on equal depth the one given first: GL's depth test LESS with the
// segments drawn in order.
#include <cstdint>
#include <memory>
#include <vector>

namespace standalone {

class LineRaster {
public:
    LineRaster();
    ~LineRaster();

    // Draws the segments ends[2k], ends[2k + 1] (x, y, z per end) seen through mvp (a
    // column-major 4 x 4 matrix into clip space) on a w x h image; colors holds r, g,
    // b, a fractions per end and a segment takes the colour of its first end. Parts
    // beyond the near and far planes and off the image are cut off; a segment with an
    // end that is not finite is left out.
    void draw(const std::vector<float>& ends, const std::vector<float>& colors, const float* mvp, int w, int h);

    int width() const { return w_; }
    int height() const { return h_; }
    // Per pixel, rows from the bottom as GL counts them: the colour as bytes r, g, b, a
    // (all 0 where no line is), and the window depth in 24 bits as bytes (high, middle,
    // low, 0).
    const std::vector<std::uint32_t>& colors() const { return colors_; }
    const std::vector<std::uint32_t>& depths() const { return depths_; }
    // The span that holds every lit pixel, rows [first_row, end_row) and columns
    // [first_column, end_column); empty when none is lit.
    int first_row() const { return first_row_; }
    int end_row() const { return end_row_; }
    int first_column() const { return first_column_; }
    int end_column() const { return end_column_; }

private:
    struct Keys;
    void resolve(const std::vector<float>& colors);
    int w_ = 0, h_ = 0;
    std::unique_ptr<Keys> keys_; // per pixel: depth (high 32 bits) and segment, the least wins
    std::vector<std::uint32_t> colors_, depths_;
    int first_row_ = 0, end_row_ = 0, first_column_ = 0, end_column_ = 0;
};

} // namespace standalone
