#pragma once
// The last local edits of a model list, as the edits themselves describe them: the list's
// handle (generation, size) before and after, the positions taken out (in the list
// before) and put in (in the list after), both ascending; every other item kept its
// order. The canvas caches read it to learn what changed instead of comparing millions
// of items; an edit they do not find, or one that does not fit, is compared as before.
// Interface thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

struct ListEdit {
    std::pair<std::uint64_t, std::size_t> before, after;
    std::vector<std::size_t> removed, added;
};

template <typename Edit>
class ListEditJournal {
public:
    using Handle = std::pair<std::uint64_t, std::size_t>;
    void record(Edit edit)
    {
        edits_.push_back(std::move(edit));
        while (edits_.size() > kKept)
            edits_.pop_front();
    }
    void forget() { edits_.clear(); }
    // The one recorded edit that led from `from` straight to `to`, if any.
    const Edit* edit(const Handle& from, const Handle& to) const
    {
        for (auto it = edits_.rbegin(); it != edits_.rend(); ++it)
            if (it->before == from && it->after == to)
                return &*it;
        return nullptr;
    }

private:
    static constexpr std::size_t kKept = 8;
    std::deque<Edit> edits_;
};
