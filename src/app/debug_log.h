#pragma once
// Diagnostic trace files, written only while TSK_DEBUG_IO is on ("1", "on", "yes",
// "true", any case, blanks around ignored). The variable is read at every call.
#include <QString>

bool is_debug_io_enabled();
// Appends message as UTF-8 exactly as given (callers end their lines themselves).
// Every failure is ignored.
void debug_log(const QString& path, const QString& message);
