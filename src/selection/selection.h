#pragma once
// The canvas's selection: the selected keys in pick order and their hash index with its
// revision. The canvas owns one and hands it to its tools; the layer workers read only
// the index, which the interface thread syncs from the keys before a frame and after
// every change it makes.
#include "selection/selection_index.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Selection {
public:
    std::vector<SceneObjectKey> selected_scene_object_keys;

    bool empty() const { return selected_scene_object_keys.empty(); }
    std::size_t size() const { return selected_scene_object_keys.size(); }
    // The index brought up to the keys and the draw-order buckets.
    const SelectionIndex& synced(const SelectionIndex::ZOrders& z_orders)
    {
        index_.sync(selected_scene_object_keys, z_orders);
        return index_;
    }
    // The index as last synced (empty before the first sync).
    const SelectionIndex& index() const { return index_; }
    std::uint64_t revision() const { return index_.revision(); }

private:
    SelectionIndex index_;
};
