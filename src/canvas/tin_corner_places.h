#pragma once
// The places of a TIN's corners in the point list, as Open's read resolved them: the TIN
// edge build names each edge by its two places instead of rounding and hashing the
// coordinates of millions of scattered point objects.
#include "model/model_list.h"
#include "model/surface_records.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct TinCornerPlaces {
    using Corners = std::array<std::uint32_t, 3>;
    // Per triangle, the places of its corners in `points`.
    std::shared_ptr<const std::vector<Corners>> corners;
    const std::vector<PointPtr>* points = nullptr;
    // Set by the build when the places named the edges (they fit the triangles and no two
    // of the TIN's corners round to the same micrometres), for tests.
    mutable bool used = false;
};

// The places the last Open read, with the lists they describe, until the canvas's TIN
// edge build takes them. Interface thread only (or a frame's build while the interface
// thread waits for it).
struct OpenedTinCorners {
    std::pair<std::uint64_t, std::size_t> tin{0, 0}, points{0, 0};
    std::shared_ptr<const std::vector<TinCornerPlaces::Corners>> corners;
};

inline OpenedTinCorners& opened_tin_corners()
{
    static OpenedTinCorners opened;
    return opened;
}

// Keeps the read's places for the lists as the window took them (an empty list of places
// drops what an earlier Open left).
inline void offer_opened_tin_corners(const ModelList<TinTriangle>& tin, const ModelList<PointPtr>& points,
                                     std::vector<TinCornerPlaces::Corners> corners)
{
    OpenedTinCorners& o = opened_tin_corners();
    o.tin = {tin.generation(), tin.size()};
    o.points = {points.generation(), points.size()};
    o.corners = corners.empty() || corners.size() != tin.size()
                    ? nullptr
                    : std::make_shared<const std::vector<TinCornerPlaces::Corners>>(std::move(corners));
}
