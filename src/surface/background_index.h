#pragma once
// An index of the whole TIN made without holding up the interface: the part that reads
// the points runs on the calling thread, the rest on a worker, and the index is taken up
// by the next call of its accessor. For the locator and the window index of the local
// TIN updates, which befriend it (their build counters and validity are their own).
#include "canvas/canvas_types.h"
#include "model/model_list.h"
#include "model/surface_records.h"
#include "surface/parallel_tasks.h"
#include "surface/tin_index_edit.h"

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <vector>

// A local edit of the TIN made while a prepared index was still being completed: kept in
// order and replayed on the index when it is taken up, as if it had been there.
struct DeferredTinEdit {
    ListHandle before, after;
    std::vector<int> removed_positions;      // ascending, in the list before
    std::vector<TinTriangle> removed, added; // added: appended to the list after
    // The edit's record names it by this until the replay gives its entries.
    std::uint64_t ticket = 0;
    bool undo = false; // the undo of the edit `ticket` names (removed, added unused)
};

// A prepared index on its way: the worker completing it, the index itself (what the
// calling thread read stays readable meanwhile) and the edits made since.
template <class Index>
struct PreparedSlot {
    std::future<std::unique_ptr<Index>> future;
    const Index* reading = nullptr;
    const void* list = nullptr;
    ListHandle read_for{0, 0};
    std::vector<DeferredTinEdit> deferred;
    // The records of replayed edits, by ticket (the latest kept).
    std::deque<std::pair<std::uint64_t, TinIndexEdit>> replayed;

    bool valid() const { return future.valid(); }
    // Still being completed: an edit of `tin` as it stands at `before` can be deferred.
    bool defers(const ModelList<TinTriangle>& tin, const ListHandle& before) const
    {
        return future.valid() && list == &tin &&
               future.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
               (deferred.empty() ? read_for : deferred.back().after) == before;
    }
    // The index read for `tin` as it stands, with no edit since.
    const Index* unedited_for(const ModelList<TinTriangle>& tin) const
    {
        return future.valid() && list == &tin && deferred.empty() &&
                       read_for == ListHandle{tin.generation(), tin.size()}
                   ? reading
                   : nullptr;
    }
    std::uint64_t defer(DeferredTinEdit edit)
    {
        static std::uint64_t tickets = 0;
        if (!edit.undo)
            edit.ticket = ++tickets;
        deferred.push_back(std::move(edit));
        return deferred.back().ticket;
    }
    // The record to take an edit back with: a deferred edit's once it was replayed.
    const TinIndexEdit& resolved(const TinIndexEdit& edit) const
    {
        static const TinIndexEdit none;
        if (edit.ticket == 0 || edit.build != 0)
            return edit;
        for (const auto& [ticket, record] : replayed)
            if (ticket == edit.ticket)
                return record;
        return none;
    }
    void keep_replayed(std::uint64_t ticket, TinIndexEdit record)
    {
        replayed.emplace_back(ticket, std::move(record));
        while (replayed.size() > 64)
            replayed.pop_front();
    }
};

struct BackgroundIndex {
    template <class Index>
    using Prepared = std::future<std::unique_ptr<Index>>;

    // `current` is emptied and freed off the interface thread (unmapping a large index
    // costs as much as a part of its build), after the new one is made; `read` reads `tin`
    // into a fresh index here and gives what the worker does to complete it.
    template <class Index>
    static void prepare(Index& current, PreparedSlot<Index>& slot, const ModelList<TinTriangle>& tin,
                        const std::function<std::function<void(Index&)>(Index&)>& read)
    {
        auto old = std::make_unique<Index>(std::move(current));
        current = Index();
        current.build_ = old->build_;
        std::unique_ptr<Index> fresh;
        std::function<void(Index&)> finish;
        if (!tin.empty()) {
            fresh = std::make_unique<Index>();
            finish = read(*fresh);
        }
        slot.reading = fresh.get();
        slot.list = &tin;
        slot.read_for = {tin.generation(), tin.size()};
        slot.deferred.clear();
        slot.future = std::async(std::launch::async,
                          [fresh = std::move(fresh), old = std::move(old), finish = std::move(finish),
                           gate = hold()]() mutable {
                              yield_to_the_interface();
                              if (gate.valid())
                                  gate.wait();
                              if (fresh)
                                  finish(*fresh);
                              // Freed once the new one is ready, on a thread of its own: the
                              // first edit after an Open waits for the new index, not for this.
                              try {
                                  freeing<Index>() = std::async(std::launch::async, [old = std::move(old)]() mutable {
                                      yield_to_the_interface();
                                      old.reset();
                                  });
                              } catch (...) {
                                  old.reset(); // no thread to be had: freed here
                              }
                              return std::move(fresh);
                          });
    }

    // While valid, the workers of the prepares started meanwhile wait for it before they
    // complete their index (tests edit the TIN while an index is still in the making).
    static std::shared_future<void>& hold()
    {
        static std::shared_future<void> gate;
        return gate;
    }

    // The index a prepare replaced, being freed. Only the prepare's worker sets it, and a
    // prepare starts only once the one before was taken up.
    template <class Index>
    static std::future<void>& freeing()
    {
        static std::future<void> f;
        return f;
    }

    // Takes up the prepared index as a new build: edits recorded on the one it replaces
    // name entries of another build. The edits deferred meanwhile are replayed on it in
    // order (`replay` gives the record of one). A failed one leaves `current` out of date.
    template <class Index>
    static void take(Index& current, PreparedSlot<Index>& slot,
                     const std::function<TinIndexEdit(Index&, const DeferredTinEdit&)>& replay)
    {
        std::unique_ptr<Index> ready;
        try {
            wait_for_background(slot.future);
            ready = slot.future.get();
        } catch (...) {
        }
        slot.reading = nullptr;
        std::vector<DeferredTinEdit> deferred = std::move(slot.deferred);
        slot.deferred.clear();
        if (!ready) {
            current.built_ = false;
            return;
        }
        const auto build = current.build_ + 1;
        current = std::move(*ready);
        current.build_ = build;
        for (const DeferredTinEdit& e : deferred) {
            TinIndexEdit record = replay(current, e);
            if (!e.undo)
                slot.keep_replayed(e.ticket, std::move(record));
        }
    }
};
