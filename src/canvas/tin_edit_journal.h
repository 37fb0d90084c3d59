#pragma once
// The last local edits of the TIN list, as the edits themselves describe them: the list's
// handle (generation, size) before and after, the positions taken out (in the list
// before) and put in (in the list after), both ascending; every other triangle kept its
// order. The TIN edge cache reads it to learn what changed instead of comparing millions
// of triangles; an edit it does not find, or one that does not fit, is compared as
// before. Interface thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

struct TinListEdit {
    std::pair<std::uint64_t, std::size_t> before, after;
    std::vector<std::size_t> removed, added;
};

class TinEditJournal {
public:
    using Handle = std::pair<std::uint64_t, std::size_t>;
    void record(TinListEdit edit)
    {
        edits_.push_back(std::move(edit));
        while (edits_.size() > kKept)
            edits_.pop_front();
    }
    void forget() { edits_.clear(); }
    // The one recorded edit that led from `from` straight to `to`, if any.
    const TinListEdit* edit(const Handle& from, const Handle& to) const
    {
        for (auto it = edits_.rbegin(); it != edits_.rend(); ++it)
            if (it->before == from && it->after == to)
                return &*it;
        return nullptr;
    }

private:
    static constexpr std::size_t kKept = 8;
    std::deque<TinListEdit> edits_;
};

inline TinEditJournal& tin_edit_journal()
{
    static TinEditJournal journal;
    return journal;
}
