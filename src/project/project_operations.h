#pragma once
// Project lifecycle on the main window: properties, save, save as, open, new and close.
#include "model/model_list.h"
#include "project/project_document.h"

#include <QString>

#include <array>

class MainWindow;
class Project;

namespace project {

// Whether Save wrote the file, and the error text when an error stopped it (a stop by
// the user is no error).
struct SaveOutcome {
    bool written = false;
    QString error;
};

// Whether the project has a name of its own (not the placeholder) and a folder.
bool is_named_project(const Project& project);
void project_properties(MainWindow& host);
// Saves the project into its own file. In the background (File > Save), a large file's
// commit goes on after the return; `written` then says the document was written, and
// the box or the error comes when the commit ends (finish_pending_save).
SaveOutcome save_project(MainWindow& host, bool background = false);
// Waits for a save's commit still running in the background and shows its outcome; a
// failed commit leaves the project unsaved. Nothing when none runs.
void finish_pending_save(MainWindow& host);
void save_project_as(MainWindow& host);
void open_project(MainWindow& host);
// Opens the given file without asking for it (the part of Open after the file dialog).
bool open_project_file(MainWindow& host, const QString& path);
void new_project(MainWindow& host);
bool close_project(MainWindow& host);

ProjectViewSettings collect_project_view_settings(const MainWindow& host);
void apply_project_view_settings(MainWindow& host, const ProjectViewSettings& vs);
bool restore_project_viewport(MainWindow& host, const ProjectViewSettings& vs);

// The model of the window as the project file holds it. With lend, the points and the
// TIN are lent (ProjectModel::lent_points, lent_tin) rather than copied: for a write
// that follows at once, while the window's lists stay as they are.
ProjectModel collect_project_model(const MainWindow& host, bool lend = false);

// The path Save writes: the project's folder (for an opened project, the folder of the
// opened file) and its name made safe as a file name, with ".json".
QString project_file_path(const Project& project);

} // namespace project
