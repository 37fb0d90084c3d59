/*
 * Appends messages to a trace file when an environment variable asks for it, opening and closing
 * the file for each message.
 */
#include "app/debug_log.h"

#include <QFile>
#include <QtGlobal>

bool is_debug_io_enabled()
{
    const QString v = QString::fromLocal8Bit(qgetenv("TSK_DEBUG_IO")).trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("on") || v == QLatin1String("yes")
        || v == QLatin1String("true");
}

void debug_log(const QString& path, const QString& message)
{
    if (!is_debug_io_enabled())
        return;
    try {
        QFile f(path);
        // Append mode keeps earlier messages and creates a missing file.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        f.write(message.toUtf8());
        f.close();
    } catch (...) {
    }
}
