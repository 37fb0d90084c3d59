#pragma once
// Finds the resource folder (the one holding "icons") and makes it the working
// directory, so that every relative resource path (banner.png, icons/, symbol data,
// diagnostic logs) resolves against it.
#include <QString>
#include <QStringList>

#include <optional>

// Candidates in order: the executable's folder, then the source tree's resources/
// (a run from a build folder). Returns the folder chosen, or nullopt when none holds
// "icons" (the working directory then stays as it was). Never throws.
std::optional<QString> ensure_working_directory_for_resources();
// The same choice over explicit candidates (tests).
std::optional<QString> ensure_working_directory_for_resources(const QStringList& candidates);
// Folder of the running executable, read before any application object exists.
QString executable_dir();

// The program's folder: the resource folder chosen at start, else the executable's
// folder.
QString program_folder();
// Tests and benchmarks keep the program's folder (where the "Project" start folder of
// the file dialogs is made) in a folder of their own; the working directory stays.
void keep_program_folder_in(const QString& folder);
// The path of a file of the resource folder (given relative to it): looked up in the
// folder chosen at start, the working directory, the executable's folder and the
// source tree's resources/; empty when none holds it.
QString find_resource_file(const QString& relative);
