#pragma once
#include "surface/parallel_tasks.h"

// While a step of the history runs (a command's execute, an undo or a redo, with the
// canvas refresh after it), a refresh of the canvas checks its layer caches against the
// model and patches them instead of dropping them: the caches key on what they draw, and
// the step's own in-place changes are found by the checks. Background index builds stand
// still from the step's start until its frame is drawn. Interface thread only.
class HistoryRefreshScope {
public:
    HistoryRefreshScope()
    {
        ++depth();
        BackgroundPause::hold();
    }
    ~HistoryRefreshScope() { --depth(); }
    HistoryRefreshScope(const HistoryRefreshScope&) = delete;
    HistoryRefreshScope& operator=(const HistoryRefreshScope&) = delete;
    static bool active() { return depth() > 0; }

private:
    static int& depth()
    {
        static int d = 0;
        return d;
    }
};
