#pragma once
// Closing an export's busy box; closing must not end the export's own error handling.
#include <QProgressDialog>

#include <memory>

inline void close_export_progress(std::unique_ptr<QProgressDialog>& dlg)
{
    if (!dlg)
        return;
    try {
        dlg->close();
    } catch (...) {
    }
    dlg.reset();
}
