#pragma once
// The last local edits of the TIN list (canvas/list_edit_journal.h): the TIN edge cache
// reads them instead of comparing millions of triangles.
#include "canvas/list_edit_journal.h"

using TinListEdit = ListEdit;
using TinEditJournal = ListEditJournal<ListEdit>;

inline TinEditJournal& tin_edit_journal()
{
    static TinEditJournal journal;
    return journal;
}
