#pragma once
// A grid of TIN triangles by centroid, for finding the triangles near a local change
// without reading the whole TIN. Entries hold the triangles' point objects (not
// owned: valid while the TIN they were taken from holds them) and read coordinates
// live, so height edits need no update.
#include "canvas/canvas_types.h"
#include "model/model_list.h"
#include "model/surface_records.h"
#include "surface/tin_index_edit.h"
#include "surface/uninit_vector.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <unordered_map>
#include <vector>

class TinWindowIndex {
public:
    using Corners = std::array<const Point*, 3>;

    // Rebuilds unless the index was built for (or kept current with) this very list.
    void ensure(const ModelList<TinTriangle>& tin);
    // The entries one edit took out and put in, for taking it back on the same index.
    using Edit = TinIndexEdit;
    // Applies a local edit of `tin` made since `before`; without an index for `before`
    // the index is dropped instead. `record` receives the edit's entries.
    void apply_edit(const ModelList<TinTriangle>& tin, const ListHandle& before, const std::vector<TinTriangle>& removed,
                    const std::vector<TinTriangle>& added, Edit* record = nullptr);
    // After `tin` went back from the list `edit` left (handle `before`) to the one it
    // found: the removed entries live again with their old order, so queries list them
    // where they stand in the list again, as a new build would. Drops the index when it
    // is not that index, or not in list order.
    void undo_edit(const ModelList<TinTriangle>& tin, const ListHandle& before, const Edit& edit);
    void invalidate() { built_ = false; }
    // `tin` was closed up over empty slots (the order of the rest kept) since `before`.
    void closed_up(const ModelList<TinTriangle>& tin, const ListHandle& before)
    {
        if (built_ && list_ == &tin && handle_ == before)
            handle_ = {tin.generation(), tin.size()};
        else
            built_ = false;
    }

    // Triangles whose centroid lies in [min_e, max_e] x [min_n, max_n], in list order
    // (triangles added by edits after those of the build, in the order they came).
    std::vector<Corners> query(double min_e, double min_n, double max_e, double max_n) const;
    // The larger side of the plan extent of the vertices seen (0 before a build).
    double extent() const { return built_ ? std::max(vmax_e_ - vmin_e_, vmax_n_ - vmin_n_) : 0.0; }

    // As TinLocator::prepare: the centroids are read here in parallel runs, the cells are
    // made on a worker, and tin_window_index() takes the index up on its next call.
    static void prepare(const ModelList<TinTriangle>& tin);
    // While a prepared index is still being completed: what query() will answer for
    // `tin`, found through the locator (a centroid lies in its triangle's box); false when
    // that cannot be had without waiting.
    static bool query_before_ready(const ModelList<TinTriangle>& tin, double min_e, double min_n, double max_e,
                                   double max_n, std::vector<Corners>& out);
    // As TinLocator's: the edit (or the undo of a deferred one) kept for the prepared
    // index to replay; false when there is none still being completed.
    static bool defer_edit(const ModelList<TinTriangle>& tin, const ListHandle& before,
                           const std::vector<TinTriangle>& removed, const std::vector<TinTriangle>& added,
                           Edit* record);
    static bool defer_undo(const ModelList<TinTriangle>& tin, const ListHandle& before, const Edit& edit);
    // An edit of `tin` as it stands now would be deferred.
    static bool deferring(const ModelList<TinTriangle>& tin);
    // Replays one deferred edit on the index taken up (its record, for an edit).
    TinIndexEdit replay(const struct DeferredTinEdit& edit);

private:
    friend struct BackgroundIndex;
    struct Entry {
        Corners p;
        std::uint64_t seq;
        bool alive;
    };
    void build(const ModelList<TinTriangle>& tin);
    void apply_edit_between(const void* list, const ListHandle& before, const ListHandle& after,
                            const std::vector<TinTriangle>& removed, const std::vector<TinTriangle>& added,
                            Edit* record);
    void undo_edit_between(const void* list, const ListHandle& before, const ListHandle& after, const Edit& edit);
    // The part of a build that reads the points: every triangle's corners and centroid
    // (alive: the centroid is finite), and the vertex extent.
    void read_centroids(const ModelList<TinTriangle>& tin);
    // The rest, from what read_centroids left.
    void build_cells(const void* list, const ListHandle& handle);
    UninitVector<std::array<double, 2>> cents_; // during a build only
    std::int64_t cell_of(double e, double n) const;
    // The entry made or killed, or -1.
    std::int64_t add(const Corners& c, std::uint64_t seq);
    std::int64_t remove(const Corners& c);

    bool built_ = false;
    const void* list_ = nullptr;
    ListHandle handle_{0, 0};
    double min_e_ = 0, min_n_ = 0, cell_ = 1;
    double vmin_e_ = 0, vmin_n_ = 0, vmax_e_ = 0, vmax_n_ = 0;
    void see_vertices(const Corners& c);
    std::int64_t nx_ = 1, ny_ = 1;
    std::uint64_t next_seq_ = 0;
    std::uint64_t build_ = 0; // counts the builds: entry ids name entries of one build
    // The live entries' order is the list's (false once triangles were filed again
    // without a change of the list, as a move of their vertices does).
    bool in_list_order_ = true;
    UninitVector<Entry> entries_;
    std::vector<std::uint32_t> first_;   // per cell, into order_ (CSR of the build)
    std::vector<std::uint32_t> order_;   // entry ids by cell
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> extra_; // cell -> added entry ids
};

// The index of the TIN the patch reads (interface thread only), with a prepared one
// taken up.
TinWindowIndex& tin_window_index();
