/*
 * Keeps one zeroed record per selectable object and hands out the same array while the map, its
 * objects, the view handle and the target size stay the same. Any difference drops the array and
 * makes a new one.
 */
#include "selection/selection_mark_records.h"

#include <limits>

bool& selection_marks_recorded()
{
    static bool on = true;
    return on;
}

SelectionMarkRecords::Record* SelectionMarkRecords::records_for(const std::shared_ptr<const SelectableSceneObjectMap>& map,
                                                                const SceneCacheHandle& handle, int width, int height)
{
    // A spot lies within 64 pixels of the target (SelectionMarkStamper::spot_of).
    constexpr int kMostSide = std::numeric_limits<std::int16_t>::max() - 65;
    if (!selection_marks_recorded() || !map || !map->list || map->list->objects.empty() || width > kMostSide || height > kMostSide) {
        drop();
        return nullptr;
    }
    const std::vector<SceneObject>& objects = map->list->objects;
    // map_ does not keep the map alive; once the map is gone, lock gives null, which cannot equal
    // the non-null map tested above.
    if (records_ && map_.lock() == map && base_ == objects.data() && count_ == objects.size() && width_ == width &&
        height_ == height && handle_ == handle)
        return records_.get();
    drop();
    // If this fails, the drop above has left no stale state, and the next call tries again.
    records_.reset(static_cast<Record*>(std::calloc(objects.size(), sizeof(Record))));
    if (!records_)
        return nullptr;
    count_ = objects.size();
    base_ = objects.data();
    map_ = map;
    handle_ = handle;
    width_ = width;
    height_ = height;
    return records_.get();
}

void SelectionMarkRecords::drop()
{
    records_.reset();
    count_ = 0;
    base_ = nullptr;
    map_.reset();
    handle_.clear();
}
