#pragma once
// A grid of TIN triangles by bounding box with their list positions, for the local TIN
// updates: finding the first triangle (in list order) that contains a plan position,
// the triangles around an edge, and a triangle's current position, without reading the
// whole TIN. Kept current across the local edits that report themselves; any other
// change of the list rebuilds it on the next use.
#include "canvas/canvas_types.h"
#include "model/model_list.h"
#include "model/surface_records.h"
#include "surface/tin_index_edit.h"
#include "surface/uninit_vector.h"

#include <array>
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class TinLocator {
public:
    using Corners = std::array<const Point*, 3>;
    struct Item {
        std::uint32_t id; // increases with the list position
        Corners p;
    };

    void ensure(const ModelList<TinTriangle>& tin);
    bool current_for(const ModelList<TinTriangle>& tin) const;

    // Live triangles whose box meets [min_e, max_e] x [min_n, max_n], ascending id.
    std::vector<Item> near(double min_e, double min_n, double max_e, double max_n) const;
    // The current list position of a live id, and the id at a position.
    std::size_t position_of(std::uint32_t id) const;
    std::uint32_t id_at(std::size_t position) const;

    // The ids one edit took out and put in, for taking it back on the same index.
    using Edit = TinIndexEdit;
    // After `tin` had the triangles at `removed_positions` taken out (the others keep
    // their order) and `added` appended: keeps the index current when it was current
    // for the list before the edit, else drops it. `record` receives the edit's ids.
    void apply_edit(const ModelList<TinTriangle>& tin, const ListHandle& before,
                    const std::vector<int>& removed_positions, const std::vector<TinTriangle>& added,
                    Edit* record = nullptr);
    // After `tin` went back from the list `edit` left (handle `before`) to the one it
    // found: its triangles come back under their old ids, so positions and order are
    // those of the list before the edit. Drops the index when it is not that index.
    void undo_edit(const ModelList<TinTriangle>& tin, const ListHandle& before, const Edit& edit);
    void invalidate() { built_ = false; }
    // Forgets the entries from id `first` on when all of them are dead (a run taken back
    // whole), so that the ids below stay the list positions. False when some live.
    bool drop_entries_from(std::uint32_t first);
    // Every live triangle is in the grid (none without a finite box).
    bool all_placed() const { return built_ && unplaced_ == 0; }

    // A run of local edits that leaves the slots of the triangles it takes out empty in
    // the list instead of closing the list up after each (which moves the whole tail):
    // while it lasts the slot of a live id is the id itself. Starts only on a current
    // index (built afresh when it holds ids of earlier edits); false when it did not.
    bool begin_holding_slots(const ModelList<TinTriangle>& tin);
    // After the run's empty slots were closed up in `tin` (the order of the rest kept).
    void end_holding_slots(const ModelList<TinTriangle>& tin, const ListHandle& before);
    bool holding_slots() const { return holding_; }
    // Counts the builds (and renumberings): ids and edits name entries of one of them.
    std::uint64_t build_id() const { return build_; }
    // The list slot of a live id.
    std::size_t slot_of(std::uint32_t id) const { return holding_ ? id : position_of(id); }

    // Whether the whole TIN is free of crossing edges, once known for the current list.
    std::optional<bool> crossing_free;

    // Makes the locator of `tin` without holding up the interface: the triangles' boxes
    // are read here in parallel runs, the cell table is made from them on a worker, and
    // tin_locator() takes it up on its next call (waiting for it when it is not done
    // yet). A list that changed meanwhile finds it out of date, as any other.
    static void prepare(const ModelList<TinTriangle>& tin);

    // While a prepared locator is still being completed, the local edits need not wait
    // for it. The triangles of `tin` (as it stands, or as one deferred edit left it)
    // whose box meets the box, in list order with their positions; false when no such
    // answer is to be had without the locator.
    struct Found {
        std::size_t position;
        Corners p;
    };
    static bool boxes_meeting_before_ready(const ModelList<TinTriangle>& tin, double min_e, double min_n,
                                           double max_e, double max_n, std::vector<Found>& out);
    // A prepared locator is still being completed (tin_locator() would wait for it).
    static bool in_the_making();
    // Every triangle was read with a finite box (as all_placed()), for that answer.
    static bool all_placed_before_ready(const ModelList<TinTriangle>& tin);
    // An edit of `tin` made since `before` (as apply_edit) or the undo of one deferred
    // edit (as undo_edit), kept for the prepared locator to replay when it is taken up;
    // false (nothing kept) when there is no such locator still being completed.
    static bool defer_edit(const ModelList<TinTriangle>& tin, const ListHandle& before,
                           const std::vector<int>& removed_positions, const std::vector<TinTriangle>& added,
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
        std::array<double, 4> box; // min e, min n, max e, max n
        bool alive;
    };
    // The triangles of a build are also boxed by runs of this many, for the answers
    // given before the cell table is made.
    static constexpr std::size_t kRun = 256;
    // The build's entries whose box meets the box, ascending id (from the runs' boxes).
    void read_entries_meeting(const std::array<double, 4>& box, std::vector<std::uint32_t>& out) const;
    void apply_edit_between(const void* list, const ListHandle& before, const ListHandle& after,
                            const std::vector<int>& removed_positions, const std::vector<TinTriangle>& added,
                            Edit* record);
    void undo_edit_between(const void* list, const ListHandle& before, const ListHandle& after, const Edit& edit,
                           const ModelList<TinTriangle>* now);
    void build(const ModelList<TinTriangle>& tin);
    struct Bounds {
        double min_e = std::numeric_limits<double>::infinity(), min_n = min_e;
        double max_e = -min_e, max_n = -min_e;
    };
    // The entries of the list's triangles (the part of a build that reads the points).
    Bounds read_boxes(const ModelList<TinTriangle>& tin);
    // The rest of a build, from the entries alone.
    void build_cells(Bounds b, const void* list, const ListHandle& handle);
    // Drops the dead entries and numbers the live ones by their list position, keeping
    // the grid and the boxes (no triangle is read again).
    void renumber();
    void place(std::uint32_t id);
    void cell_range(const std::array<double, 4>& box, std::int64_t r[4]) const;
    void fenwick_add(std::size_t i, int delta);
    void fenwick_rebuild(std::size_t capacity);

    bool built_ = false;
    bool holding_ = false;
    const void* list_ = nullptr;
    ListHandle handle_{0, 0};
    double min_e_ = 0, min_n_ = 0, cell_ = 1;
    std::int64_t nx_ = 1, ny_ = 1;
    UninitVector<Entry> entries_;
    std::vector<std::array<double, 4>> run_boxes_; // per kRun entries of the build
    std::vector<std::uint32_t> first_; // per cell, into order_ (triangles of the build)
    std::vector<std::uint32_t> order_;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> extra_; // cell -> added ids
    std::vector<std::uint32_t> wide_; // triangles over too many cells, checked always
    std::vector<int> fenwick_;        // live counts by id
    std::size_t live_ = 0;
    std::size_t unplaced_ = 0;        // entries ever made without a finite box
    std::uint64_t build_ = 0;         // counts the builds: ids name entries of one build
    std::size_t built_entries_ = 0;   // entries in the cell table (the rest were added)
};

// The locator of the TIN the local updates edit (interface thread only), with a
// prepared one taken up.
TinLocator& tin_locator();
