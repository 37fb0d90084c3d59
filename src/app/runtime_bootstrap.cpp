/*
 * Picks the first candidate folder with an icons subfolder, makes it the working directory and
 * remembers it in a global that the later lookups read. While that global is empty, program_folder
 * falls back to the executable's folder and find_resource_file to its other places.
 */
#include "app/runtime_bootstrap.h"

#include <QDir>
#include <QFileInfo>

QString executable_dir()
{
    // On Linux this link leads to the running binary. Where it cannot be resolved the canonical
    // path is empty and the working directory stands in.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.canonicalFilePath();
    if (!target.isEmpty())
        return QFileInfo(target).absolutePath();
    return QDir::currentPath();
}

namespace {
QString g_resource_folder;
}

QString program_folder()
{
    return g_resource_folder.isEmpty() ? executable_dir() : g_resource_folder;
}

void keep_program_folder_in(const QString& folder) { g_resource_folder = folder; }

std::optional<QString> ensure_working_directory_for_resources(const QStringList& candidates)
{
    try {
        for (const QString& c : candidates) {
            if (c.isEmpty())
                continue;
            const QDir dir(c);
            if (dir.exists(QStringLiteral("icons")) && QFileInfo(dir.filePath(QStringLiteral("icons"))).isDir()) {
                const QString path = dir.absolutePath();
                // The folder is remembered only once the change of directory has succeeded;
                // otherwise the next candidate is tried.
                if (QDir::setCurrent(path)) {
                    g_resource_folder = path;
                    return path;
                }
            }
        }
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<QString> ensure_working_directory_for_resources()
{
    QStringList candidates{executable_dir()};
#ifdef TESKAR_SOURCE_RESOURCES
    candidates << QString::fromUtf8(TESKAR_SOURCE_RESOURCES);
#endif
    return ensure_working_directory_for_resources(candidates);
}

QString find_resource_file(const QString& relative)
{
    QStringList folders{g_resource_folder, QDir::currentPath(), executable_dir()};
#ifdef TESKAR_SOURCE_RESOURCES
    folders << QString::fromUtf8(TESKAR_SOURCE_RESOURCES);
#endif
    // Empty entries are skipped because QDir takes an empty path as the working directory.
    for (const QString& f : folders)
        if (!f.isEmpty() && QFileInfo(QDir(f).filePath(relative)).isFile())
            return QDir(f).filePath(relative);
    return QString();
}
