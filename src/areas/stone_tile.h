#pragma once
// The stone pattern's tile: twelve triangles in a 15.328 × 8.048 frame, shared by the
// canvas, DXF, PDF and GeoJSON outputs so that all four draw the same stones.

struct StoneTriangle {
    double ax, ay, bx, by, cx, cy;
};

inline constexpr StoneTriangle STONE_TILE[12] = {
    {1.598, 0.0, 2.324, 1.406, 1.336, 1.56},       {1.582, 2.266, 0.316, 3.216, 0.0, 2.266},
    {2.294, 2.492, 3.78, 1.952, 3.808, 2.95},      {4.786, 4.824, 5.664, 4.346, 5.942, 5.902},
    {4.96, 6.37, 5.546, 7.18, 4.038, 7.654},       {6.064, 6.64, 7.484, 7.336, 6.782, 8.048},
    {11.818, 5.708, 13.226, 6.428, 11.668, 6.698}, {13.328, 5.686, 14.27, 4.416, 14.278, 5.996},
    {13.758, 6.952, 15.328, 7.146, 14.898, 8.048}, {8.604, 3.544, 9.046, 2.026, 7.782, 2.974},
    {9.632, 0.002, 9.65, 1.584, 10.584, 0.308},    {10.366, 1.804, 11.468, 2.936, 9.906, 2.692},
};
inline constexpr double STONE_TILE_W = 15.328;
inline constexpr double STONE_TILE_H = 8.048;
