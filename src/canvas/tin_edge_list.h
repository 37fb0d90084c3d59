#pragma once
// The TIN edge list of the canvas cache: the edges in blocks, each with the code of the
// triangle slot it was first seen in (tin_edge_patch.h), so that a patch moves only the
// blocks it changes. The painters read it as spans (paint_layers.h).
#include "canvas/block_list.h"
#include "canvas/paint_layers.h"
#include "model/scene_state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

class TinEdgeList {
public:
    TinEdgeList() = default;
    TinEdgeList(BlockList<TinEdge> edges, BlockList<std::uint64_t> owners)
        : edges_(std::move(edges)), owners_(std::move(owners))
    {
    }
    std::size_t size() const { return edges_.size(); }
    bool empty() const { return edges_.empty(); }
    const TinEdge& operator[](std::size_t i) const { return edges_[i]; }
    std::uint64_t owner(std::size_t i) const { return owners_[i]; }
    // The first entry whose owner's code is not below `code`.
    std::size_t lower_bound(std::uint64_t code) const
    {
        return owners_.partition_point([code](std::uint64_t o) { return o < code; });
    }
    // Entries out at the ascending old positions, then in at their codes' places.
    void erase_at(const std::vector<std::size_t>& positions)
    {
        edges_.erase_at(positions);
        owners_.erase_at(positions);
    }
    void insert(std::uint64_t code, const TinEdge& e)
    {
        const std::vector<std::size_t> at = {lower_bound(code)};
        edges_.insert_at(at, {e});
        owners_.insert_at(at, {code});
    }
    std::vector<TinEdge> flat() const { return edges_.flat(); }
    // The plane box of each block's edges; `open` when an end is not finite (the block is
    // then always walked). Kept under the blocks' stamps: only changed blocks are read.
    struct BlockBox {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool open = false;
        // The box of no edge, to take edges in.
        static BlockBox none();
        void take(const TinEdge& e)
        {
            take(e.a);
            take(e.b);
        }
        void take(const QPointF& p)
        {
            open = open || !std::isfinite(p.x()) || !std::isfinite(p.y());
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
        // Then the edges of `later`, taken after this box's.
        void take(const BlockBox& later);
    };
    // Interface thread only.
    std::vector<BlockBox> block_boxes() const;
    // The boxes of the blocks, one a block, as the build that filled them took them in.
    void keep_block_boxes(const std::vector<BlockBox>& boxes);
    operator TinEdgeSpans() const
    {
        TinEdgeSpans s;
        for (const std::vector<TinEdge>& b : edges_.blocks())
            s.add(b.data(), b.size());
        return s;
    }

private:
    BlockList<TinEdge> edges_;
    BlockList<std::uint64_t> owners_;
    mutable std::unordered_map<std::uint64_t, BlockBox> boxes_;
};

// The blocks of the list whose boxes meet the plane box of frame rows [top, bottom) (with
// the margins render_tin_surface_rows culls by), as spans in list order: a band drawn from
// them gives what one drawn from the whole list does, without walking the whole list and
// without copying an edge. `boxes` are the list's block_boxes().
TinEdgeSpans tin_list_spans_for_rows(const SceneState& state, const TinEdgeList& edges,
                                     const std::vector<TinEdgeList::BlockBox>& boxes, int top, int bottom);
