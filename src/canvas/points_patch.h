#pragma once
// The point layer's payload kept up to date through small edits: the survey list is
// compared with the payload by point object and by a print of every field the layer
// draws, and only the points that went, came or changed are taken out, put in or read
// again. Their plane positions, before and after, are what the layer must draw again.
#include "canvas/paint_layers.h"

#include <QPointF>

#include <algorithm>
#include <cstdint>
#include <vector>

// A print of the fields of a point the canvas shows (position, height, name, annotation,
// format, size, colour, the situational flag).
std::uint64_t point_print(const Point& p);

// The plane box of the positions of one block of kPointBlock payload entries (empty when
// none is a number), for finding the few entries near a place without walking them all.
constexpr std::size_t kPointBlock = 4096;
struct PointBlockBox {
    bool any = false;
    double min_east = 0, max_east = 0, min_north = 0, max_north = 0;
    void widen(double east, double north)
    {
        if (!(east == east) || !(north == north))
            return;
        if (!any) {
            *this = {true, east, east, north, north};
            return;
        }
        min_east = std::min(min_east, east);
        max_east = std::max(max_east, east);
        min_north = std::min(min_north, north);
        max_north = std::max(max_north, north);
    }
};

struct PointsBase {
    std::vector<std::uint64_t> prints;  // per payload entry
    // Per block of payload entries, taken in the same pass.
    std::vector<PointBlockBox> blocks;
    // Payload positions of the situational points, ascending: found in the same pass.
    std::vector<std::size_t> situational;
    bool valid = false;
    // Lists a patch builds the next payload and prints in (kept between patches: fresh
    // lists of 10^6 entries cost more in page faults than the copy).
    std::vector<PointsCacheEntry> spare_entries;
    std::vector<std::uint64_t> spare_prints;
    void clear()
    {
        prints.clear();
        blocks.clear();
        situational.clear();
        valid = false;
    }
};

// The prints of a payload just built.
void take_points_base(const PointsPayload& payload, PointsBase& base);

// The texts a damaged place showed or shows, as far as they are known: a label box can
// then be drawn again instead of whole frame rows. Unknown for the state of a point
// before an edit in place (its old fields are gone) and for situational points (their
// label shows the TIN's height).
struct PointFootprint {
    bool known = false;
    QString name, annotation;
    double height = 0.0;
};

struct PointsPatch {
    // Plane positions of the points that went, came or changed (old and new places).
    std::vector<QPointF> damage;
    // What was drawn or is to be drawn at each place of `damage`.
    std::vector<PointFootprint> footprints;
    // A kept point object changed its plane position in place.
    bool moved = false;
    // Entries taken out; the caller keeps their objects alive while it still compares
    // other lists by the addresses of points.
    std::vector<PointPtr> released;
    // The patch followed a recorded edit and read no kept point: edits in place are
    // left to recheck_points_payload.
    bool unchecked = false;
};

// Brings the payload and its base to `points` as build_points_payload would give them;
// false, with nothing changed, when more than a few points differ. A payload that is
// already current gives true with an empty patch. `edit`, when given, is the edit that
// led from the payload's list to `points` (the journal's record): the lists are then not
// compared and the kept points not read (the patch says so), only the ends of the
// unchanged stretches checked.
struct ListEdit;
bool patch_points_payload(PointsPayload& payload, PointsBase& base, const std::vector<PointPtr>& points,
                          PointsPatch& patch, const ListEdit* edit = nullptr);

// Reads every point of a payload that stands for `points` entry for entry (the caller
// knows it by the list's handle) and takes up the ones edited in place since their
// prints were taken; false, with nothing changed, when the sizes already disagree.
bool recheck_points_payload(PointsPayload& payload, PointsBase& base, const std::vector<PointPtr>& points,
                            PointsPatch& patch);
