#pragma once
// The settings file "teskar_settings.json": its values and defaults, the rules applied
// to every key on reading, the first-start and full documents, where the file lives,
// and atomic writing.
#include "app/runtime_bootstrap.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

inline const QString SETTINGS_FILE_NAME = QStringLiteral("teskar_settings.json");

// The drawing-format defaults of new points, lines and texts and the dimension style of
// new dimensions: kept by the settings file and held by the main window under the same
// names.
struct DrawingFormatValues {
    QString point_format = QStringLiteral("point");
    double point_size_mm = 0.3;
    QString point_color = QStringLiteral("#000000");
    QString line_type = QStringLiteral("solid");
    double line_width_mm = 0.1;
    double line_dash_length_mm = 5.0;
    double line_dash_length2_mm = 1.0;
    double line_dash_gap_mm = 1.0;
    QString line_color = QStringLiteral("#000000");
    QString text_font = QStringLiteral("Open Sans");
    double text_size_mm = 2.0;
    bool text_bold = false;
    bool text_italic = false;
    bool text_underline = false;
    QString text_color = QStringLiteral("#000000");
    // Dimension style of new dimensions.
    QString dim_arrow_style = QStringLiteral("arrow");
    double dim_arrow_size_mm = 2.5;
    double dim_offset_from_object_mm = 10.0;
    double dim_extension_line_mm = 1.5;
    QString dim_color = QStringLiteral("#000000");
    QString dim_angle_display = QStringLiteral("degrees");
    QString dim_value_precision = QStringLiteral("0.00");
    QString dim_text_font = QStringLiteral("Open Sans");
    double dim_text_size_mm = 2.0;
    bool dim_text_bold = false;
    bool dim_text_italic = false;
    bool dim_text_underline = false;
    QString dim_text_color = QStringLiteral("#000000");
};

// Every value the settings file keeps (the fields of the main window of the same names;
// dark_theme is the window's is_dark_theme).
struct SettingsValues : DrawingFormatValues {
    bool dark_theme = false;
    QString autosave_path;
    int autosave_interval = 5;
    QString language = QStringLiteral("Русский");
};

// Interval bounds of the autosave timer, minutes.
constexpr int AUTOSAVE_INTERVAL_MIN = 1;
constexpr int AUTOSAVE_INTERVAL_MAX = 60;

// "AutoSave" inside the home folder's "Downloads", else "Загрузки", else the home
// folder itself (nothing is created).
QString default_autosave_folder(const QString& home_folder);
// Defaults of every value, the autosave folder below the given home folder.
SettingsValues default_settings_values(const QString& home_folder);

// The document of a first start: the theme, the autosave folder and interval, the
// language, "_customized" true and an empty "ui".
QByteArray first_start_document(const SettingsValues& values);
// The whole document written on every save; a non-empty toolbar_state adds the "ui"
// section.
QByteArray settings_document(const SettingsValues& values, const QString& toolbar_state);

// What reading a document decided besides the values.
struct SettingsReadOutcome {
    int cross_cursor_size = 24;
    QString pending_toolbar_state;
};

// Reads a settings document into `values` key by key with each key's rule; a missing
// key keeps the value held. Throws std::exception for text that is not JSON, a top
// level or a section that is not an object; values read before the failure keep what
// was read. A document without the "_customized" mark resets the autosave folder, the
// interval and the language and sets the cursor size 50.
void read_settings_document(const QByteArray& bytes, SettingsValues& values, const QString& default_autosave,
                            SettingsReadOutcome& outcome);

// Where the settings file may live, in the order tried.
struct SettingsLocations {
    // Folders tried in order: the program's folder, the per-user folder, the working
    // directory. Empty entries are skipped.
    QStringList candidate_folders;
    // Where the first-start document goes when it cannot be written where planned.
    QString per_user_folder;
};

// The program's folder, the per-user folder ("Teskar" in APPDATA when set, else in the
// per-user data location) and the working directory; the override when one is set.
SettingsLocations settings_locations();
// Tests point the settings file at their own folders with this.
std::optional<SettingsLocations>& settings_locations_override();
// Keeps the settings file in the one given folder (tests and benchmarks).
inline void keep_settings_in(const QString& folder)
{
    SettingsLocations where;
    where.candidate_folders = QStringList{folder};
    where.per_user_folder = folder;
    settings_locations_override() = where;
}
// The settings file and the program's folder both in the given folder: what a test or
// benchmark run writes stays there.
inline void keep_run_files_in(const QString& folder)
{
    keep_settings_in(folder);
    keep_program_folder_in(folder);
}

// First candidate holding the file; else the first candidate whose folder exists or can
// be created; else the bare file name.
QString find_settings_file_path(const SettingsLocations& locations);
// The given path when the file exists; otherwise writes the first-start document there
// (folder created), falling back to the per-user folder; returns the path of the file
// that exists afterwards, or the given path when no write succeeded.
QString ensure_settings_file_exists(const QString& settings_file, const SettingsValues& values,
                                    const SettingsLocations& locations);

// Writes the file through a temporary file renamed over the old one, so a failed write
// leaves the previous file whole. Creates the folder. Throws FileError.
void write_file_atomically(const QString& path, const QByteArray& bytes);
