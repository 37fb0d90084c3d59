#pragma once
// The record a triangle index keeps of one local TIN edit, so that its undo can put the
// index back in place instead of dropping it.
#include <cstdint>
#include <vector>

struct TinIndexEdit {
    std::uint64_t build = 0; // 0: nothing to take back
    std::vector<std::uint32_t> killed, added;
    // An edit deferred while its index was being made (build 0): its record comes with
    // the replay (background_index.h).
    std::uint64_t ticket = 0;
};

// The edit can be taken back only while the entries it added are still alive and the
// ones it killed are still dead; anything else means the index moved on since.
template <class Entries>
bool tin_index_edit_fits(const Entries& entries, const TinIndexEdit& edit)
{
    for (std::uint32_t id : edit.added)
        if (id >= entries.size() || !entries[id].alive)
            return false;
    for (std::uint32_t id : edit.killed)
        if (id >= entries.size() || entries[id].alive)
            return false;
    return true;
}
