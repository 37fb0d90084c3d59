#pragma once
// The last local edits of the TIN list (canvas/list_edit_journal.h): the TIN edge cache
// reads them instead of comparing millions of triangles.
#include "canvas/list_edit_journal.h"
#include "model/surface_records.h"

using TinListEdit = ListEdit;
using TinEditJournal = ListEditJournal<ListEdit>;

inline TinEditJournal& tin_edit_journal()
{
    static TinEditJournal journal;
    return journal;
}

// The triangles around a local edit as they stood before it (their list positions, in
// order): every triangle whose box meets the box of the edit's corners grown by the edge
// keys' rounding, so every other holder of an edge the edit touches. Recorded when the
// TIN's locator could answer at once; the edge list reads it to patch itself while its
// base is still being made.
struct TinEditSurroundings {
    std::pair<std::uint64_t, std::size_t> before, after;
    std::vector<std::pair<std::size_t, TinTriangle>> around;
};

inline ListEditJournal<TinEditSurroundings>& tin_edit_surroundings()
{
    static ListEditJournal<TinEditSurroundings> journal;
    return journal;
}
