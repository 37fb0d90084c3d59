#pragma once
// An index of the whole TIN made without holding up the interface: the part that reads
// the points runs on the calling thread, the rest on a worker, and the index is taken up
// by the next call of its accessor. For the locator and the window index of the local
// TIN updates, which befriend it (their build counters and validity are their own).
#include "model/model_list.h"
#include "model/surface_records.h"

#include <functional>
#include <future>
#include <memory>

struct BackgroundIndex {
    template <class Index>
    using Prepared = std::future<std::unique_ptr<Index>>;

    // `current` is emptied and freed off the interface thread (unmapping a large index
    // costs as much as a part of its build), after the new one is made; `read` reads `tin`
    // into a fresh index here and gives what the worker does to complete it.
    template <class Index>
    static void prepare(Index& current, Prepared<Index>& slot, const ModelList<TinTriangle>& tin,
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
        slot = std::async(std::launch::async,
                          [fresh = std::move(fresh), old = std::move(old), finish = std::move(finish)]() mutable {
                              if (fresh)
                                  finish(*fresh);
                              // Freed once the new one is ready, on a thread of its own: the
                              // first edit after an Open waits for the new index, not for this.
                              try {
                                  freeing<Index>() =
                                      std::async(std::launch::async, [old = std::move(old)]() mutable { old.reset(); });
                              } catch (...) {
                                  old.reset(); // no thread to be had: freed here
                              }
                              return std::move(fresh);
                          });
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
    // name entries of another build. A failed one leaves `current` out of date.
    template <class Index>
    static void take(Index& current, Prepared<Index>& slot)
    {
        std::unique_ptr<Index> ready;
        try {
            ready = slot.get();
        } catch (...) {
        }
        if (!ready) {
            current.built_ = false;
            return;
        }
        const auto build = current.build_ + 1;
        current = std::move(*ready);
        current.build_ = build;
    }
};
