#pragma once
// The last local edits of the survey point list (canvas/list_edit_journal.h), recorded by
// the commands that take points out or put them in: the point layer and the plan extent
// follow them instead of reading every point again. An edit also gives the box of the
// points it took out, so that the extent knows whether it can stay. It tells nothing of
// points edited in place: whoever reads it checks those later.
#include "canvas/list_edit_journal.h"
#include "model/point.h"

#include <algorithm>
#include <cmath>
#include <vector>

struct PointListEdit : ListEdit {
    // The plane box of the points taken out; `removed_finite` is false when one of them
    // has a coordinate that is not a number (no box is then of use).
    bool removed_finite = true;
    double min_east = 0, max_east = 0, min_north = 0, max_north = 0;

    // The box of the points taken out (null ones skipped).
    void take_removed_box(const std::vector<PointPtr>& removed_points)
    {
        bool any = false;
        for (const PointPtr& p : removed_points) {
            if (!p)
                continue;
            if (!std::isfinite(p->east) || !std::isfinite(p->north))
                removed_finite = false;
            if (!any) {
                min_east = max_east = p->east;
                min_north = max_north = p->north;
                any = true;
                continue;
            }
            min_east = std::min(min_east, p->east);
            max_east = std::max(max_east, p->east);
            min_north = std::min(min_north, p->north);
            max_north = std::max(max_north, p->north);
        }
    }
};

using PointEditJournal = ListEditJournal<PointListEdit>;

inline PointEditJournal& point_edit_journal()
{
    static PointEditJournal journal;
    return journal;
}
