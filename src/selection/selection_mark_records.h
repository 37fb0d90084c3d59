#pragma once
// The selection marks of each object of the view's selectable list as the stamped drawing
// gathers them (its outline circle's pixel, phase and radius, its grips' pixels and
// phases), recorded the first time a selection shows the object and kept with the list.
// The objects of a list of 10^6 points lie over 10^8 bytes, several lines of each read
// for its marks; a later selection of the same view reads one record of 32 bytes instead.
#include "selection/scene_object.h"
#include "selection/selection_marks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

// Off: the marks are read from the objects each time, as tests compare.
bool& selection_marks_recorded();

class SelectionMarkRecords {
public:
    // A spot of the target (a stamp's whole pixel and 1/64-pixel phase), in 6 bytes.
    struct Spot {
        std::int16_t x, y;
        std::uint16_t phase;
        SelectionMarkStamper::Spot wide() const { return {x, y, phase}; }
    };
    enum Outline : std::uint8_t { kNone, kCircle, kOffTarget, kPainter };
    // Plain bytes: a zeroed record is one not yet made.
    struct Record {
        double radius;           // of a kCircle outline
        Spot circle;             // of a kCircle outline
        Spot grips[2];           // the first `grip_count` grips that fall on the target
        std::uint8_t known;      // 0: not recorded yet
        std::uint8_t outline;    // an Outline
        std::uint8_t own_layer;  // outlined by its own layer's painter unless all are
        std::uint8_t grip_count;
        std::uint8_t many_grips; // more than two control points: read from the object
    };
    static_assert(sizeof(Record) == 32, "a record is half a cache line");

    // The records of the objects of `map`'s list for a target of width x height, all
    // unknown when the map, what its list was built for (`handle`) or the target changed
    // since the last call; null where a spot would not fit a record.
    Record* records_for(const std::shared_ptr<const SelectableSceneObjectMap>& map, const SceneCacheHandle& handle,
                        int width, int height);
    // The objects may have changed in place (a grip drag): nothing recorded holds.
    void drop();

private:
    struct Free {
        void operator()(Record* r) const { std::free(r); }
    };
    // Zeroed by the system as first touched: pages no selection reaches cost nothing.
    std::unique_ptr<Record, Free> records_;
    std::size_t count_ = 0;
    const SceneObject* base_ = nullptr;
    // A map made anew (a list built or moved) is another map even at the same address.
    std::weak_ptr<const SelectableSceneObjectMap> map_;
    SceneCacheHandle handle_;
    int width_ = 0, height_ = 0;
};
