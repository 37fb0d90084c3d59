/*
 * Turns the settings values into a JSON document and back, and finds, creates and writes the file
 * that holds it. Reading converts the document member by member and lays the keys it finds over
 * the values passed in, so a missing or odd key costs only itself, while a section of the wrong
 * type refuses the document. The file is looked for in an ordered list of folders, and a place for
 * a new one is chosen from the same list. Writing replaces the file only when the new content is
 * complete.
 */
#include "app/settings_document.h"

#include "app/errors.h"
#include "cogo/dimension_style.h"
#include "model/data_value.h"
#include "model/json_value.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

// These key names are the file format and must match those in read_settings_document. Reading
// ignores a key it does not know, so a name changed on one side alone would quietly lose the saved
// value.
DataMap global_settings_map(const SettingsValues& v)
{
    DataMap g;
    g.set("autosave_path", v.autosave_path);
    g.set("autosave_interval", v.autosave_interval);
    g.set("language", v.language);
    g.set("point_format", v.point_format);
    g.set("point_size_mm", v.point_size_mm);
    g.set("point_color", v.point_color);
    g.set("line_type", v.line_type);
    g.set("line_width_mm", v.line_width_mm);
    g.set("line_dash_length_mm", v.line_dash_length_mm);
    g.set("line_dash_length2_mm", v.line_dash_length2_mm);
    g.set("line_dash_gap_mm", v.line_dash_gap_mm);
    g.set("line_color", v.line_color);
    g.set("text_font", v.text_font);
    g.set("text_size_mm", v.text_size_mm);
    g.set("text_bold", v.text_bold);
    g.set("text_italic", v.text_italic);
    g.set("text_underline", v.text_underline);
    g.set("text_color", v.text_color);
    g.set("dim_arrow_style", v.dim_arrow_style);
    g.set("dim_arrow_size_mm", v.dim_arrow_size_mm);
    g.set("dim_offset_from_object_mm", v.dim_offset_from_object_mm);
    g.set("dim_extension_line_mm", v.dim_extension_line_mm);
    g.set("dim_color", v.dim_color);
    g.set("dim_angle_display", v.dim_angle_display);
    g.set("dim_value_precision", v.dim_value_precision);
    g.set("dim_text_font", v.dim_text_font);
    g.set("dim_text_size_mm", v.dim_text_size_mm);
    g.set("dim_text_bold", v.dim_text_bold);
    g.set("dim_text_italic", v.dim_text_italic);
    g.set("dim_text_underline", v.dim_text_underline);
    g.set("dim_text_color", v.dim_text_color);
    // Without this mark the reader discards the autosave path, the interval and the language of
    // the document.
    g.set("_customized", true);
    return g;
}

QByteArray write_map(const DataMap& m)
{
    rapidjson::Document doc;
    json_value::to_json(DataValue(m), doc, doc.GetAllocator());
    return json_value::write_pretty(doc, 4);
}

// The members of a JSON object, each converted on its own: a member nested too deep to
// convert (no key the program reads is) is left out alone, so one such key costs none
// of the others. With sections, the members that are objects are taken the same way.
DataMap members_one_by_one(const rapidjson::Value& obj, bool sections)
{
    DataMap out;
    for (const auto& m : obj.GetObject()) {
        // The explicit length keeps a name whole even if it contains an escaped zero character.
        const QString key = QString::fromUtf8(m.name.GetString(), static_cast<int>(m.name.GetStringLength()));
        // The inner call passes false, so only the top level is opened this way. An object inside
        // a section is converted in one piece by from_json and, if too deep, is dropped as one
        // key.
        if (sections && m.value.IsObject()) {
            out.set(key, DataValue(members_one_by_one(m.value, false)));
            continue;
        }
        try {
            out.set(key, json_value::from_json(m.value));
        } catch (const std::runtime_error&) {
            // Too deep to convert. At the top level it still counts as present, so a
            // section of the wrong type is refused as before.
            if (sections)
                out.set(key, DataValue(QStringLiteral("<too deep>")));
        }
    }
    return out;
}

// The result refers to one of the caller's maps, so both must outlive it; that is why the empty
// map is passed in. A missing or null section reads as empty, and one of another type, such as a
// number, throws.
const DataMap& section(const DataMap& top, const char* name, const DataMap& empty)
{
    const DataValue* s = top.find(QString::fromLatin1(name));
    if (!s || s->is_null())
        return empty;
    if (!s->is_map())
        throw DataError(QStringLiteral("section '%1' is not an object").arg(QLatin1String(name)));
    return s->as_map();
}

// A format name of a fixed list: empty keeps the default, anything else outside the
// list gives the list's first name.
QString format_name(const DataValue& v, const QString& def, std::initializer_list<const char*> names)
{
    const QString s = style_values::as_text(v);
    if (s.isEmpty())
        return def;
    // The comparison is case sensitive: among the point formats "circle" is kept, while "Circle"
    // matches nothing and gives "point". The list must not be empty, since its first name is the
    // fallback.
    for (const char* n : names) {
        if (s == QLatin1String(n))
            return s;
    }
    return QString::fromLatin1(*names.begin());
}

double size_mm(const DataValue& v, double def)
{
    // The default serves only a value that yields no number; a number that is too small is raised
    // instead. With a default of 0.3, a value of 0.05 gives 0.1, not 0.3.
    return std::max(0.1, style_values::as_number(v).value_or(def));
}

bool is_autosave_placeholder(const QString& path)
{
    // The whole text is compared, so "AutoSave" is a placeholder but "D:/AutoSave" is a real
    // folder. Taken as a path, the bare word would depend on the working directory.
    const QString t = path.trimmed();
    return t.isEmpty() || t.compare(QLatin1String("autosave"), Qt::CaseInsensitive) == 0;
}

bool try_mkpath(const QString& folder)
{
    return !folder.isEmpty() && QDir().mkpath(folder);
}

} // namespace

// Takes the Downloads folder, else the one with the Russian name, else the home folder itself, and
// only names the result without creating it. A home of /home/u that has Downloads gives
// /home/u/Downloads/AutoSave.
QString default_autosave_folder(const QString& home_folder)
{
    QDir home(home_folder);
    QString base = home.absolutePath();
    if (home.exists(QStringLiteral("Downloads")))
        base = home.filePath(QStringLiteral("Downloads"));
    else if (home.exists(QStringLiteral("Загрузки")))
        base = home.filePath(QStringLiteral("Загрузки"));
    return QDir(base).filePath(QStringLiteral("AutoSave"));
}

SettingsValues default_settings_values(const QString& home_folder)
{
    SettingsValues v;
    v.autosave_path = default_autosave_folder(home_folder);
    return v;
}

// Writes only a few keys. The others are absent, so reading this document leaves the caller's
// values for them, and the mark makes the three global values count when it is read back.
QByteArray first_start_document(const SettingsValues& values)
{
    DataMap app;
    app.set("dark_theme", values.dark_theme);
    DataMap g;
    g.set("autosave_path", values.autosave_path);
    g.set("autosave_interval", values.autosave_interval);
    g.set("language", values.language);
    g.set("_customized", true);
    DataMap top;
    top.set("application", app);
    top.set("global_settings", g);
    top.set("ui", DataMap());
    return write_map(top);
}

QByteArray settings_document(const SettingsValues& values, const QString& toolbar_state)
{
    DataMap app;
    app.set("dark_theme", values.dark_theme);
    DataMap top;
    top.set("application", app);
    top.set("global_settings", global_settings_map(values));
    // An empty state writes no ui section at all, which the reader treats like an empty one.
    if (!toolbar_state.isEmpty()) {
        DataMap ui;
        ui.set("toolbar_blocks_state", toolbar_state);
        top.set("ui", ui);
    }
    return write_map(top);
}

// An absent key leaves its value in v alone, so the caller passes v already filled with defaults.
// Values are stored as the reading proceeds: a ui section of the wrong type throws when v has
// already taken the keys before it.
void read_settings_document(const QByteArray& bytes, SettingsValues& v, const QString& default_autosave,
                            SettingsReadOutcome& outcome)
{
    rapidjson::Document doc;
    json_value::parse_document(bytes, doc);
    if (!doc.IsObject())
        throw DataError(QStringLiteral("the settings document is not a JSON object"));
    const DataMap top = members_one_by_one(doc, true);
    // Stands in for missing sections, and has to live as long as the references app, g and ui
    // taken below.
    const DataMap empty;

    const DataMap& app = section(top, "application", empty);
    if (const DataValue* d = app.find("dark_theme"))
        v.dark_theme = d->truthy();

    const DataMap& g = section(top, "global_settings", empty);
    auto get = [&g](const char* key) -> const DataValue* { return g.find(QString::fromLatin1(key)); };

    if (const DataValue* d = get("autosave_path"); d && d->is_text())
        v.autosave_path = d->as_text();
    if (const DataValue* d = get("autosave_interval")) {
        // Whole minutes the timer can take: fractions rounded, then clamped.
        if (auto n = style_values::as_number(*d)) {
            // Clamping comes before the cast so that a huge number cannot overflow int. In the
            // default rounding mode nearbyint takes halves to the even neighbour, so before the
            // clamp 2.5 becomes 2 and 3.5 becomes 4.
            const double m = std::clamp(std::nearbyint(*n), double(AUTOSAVE_INTERVAL_MIN),
                                        double(AUTOSAVE_INTERVAL_MAX));
            v.autosave_interval = static_cast<int>(m);
        }
    }
    if (const DataValue* d = get("language"); d && d->is_text())
        v.language = d->as_text();

    // Here and for line_type the first name in the list is also what an unknown text turns into,
    // so the order of the names matters.
    if (const DataValue* d = get("point_format"))
        v.point_format = format_name(*d, QStringLiteral("point"), {"point", "circle", "filled-circle"});
    // The number passed to size_mm serves a key that is present but holds no number; an absent key
    // keeps the value already in v.
    if (const DataValue* d = get("point_size_mm"))
        v.point_size_mm = size_mm(*d, 0.3);
    if (const DataValue* d = get("point_color"))
        v.point_color = style_values::colour(*d, QStringLiteral("#000000"));
    if (const DataValue* d = get("line_type"))
        v.line_type = format_name(*d, QStringLiteral("solid"), {"solid", "dashed", "dash_dot", "dotted"});
    if (const DataValue* d = get("line_width_mm"))
        v.line_width_mm = size_mm(*d, 0.1);
    if (const DataValue* d = get("line_dash_length_mm"))
        v.line_dash_length_mm = size_mm(*d, 5.0);
    if (const DataValue* d = get("line_dash_length2_mm"))
        v.line_dash_length2_mm = size_mm(*d, 1.0);
    if (const DataValue* d = get("line_dash_gap_mm"))
        v.line_dash_gap_mm = size_mm(*d, 1.0);
    if (const DataValue* d = get("line_color"))
        v.line_color = style_values::colour(*d, QStringLiteral("#000000"));
    if (const DataValue* d = get("text_font")) {
        const QString f = style_values::as_text(*d);
        v.text_font = f.isEmpty() ? QStringLiteral("Open Sans") : f;
    }
    if (const DataValue* d = get("text_size_mm"))
        v.text_size_mm = size_mm(*d, 2.0);
    if (const DataValue* d = get("text_bold"))
        v.text_bold = d->truthy();
    if (const DataValue* d = get("text_italic"))
        v.text_italic = d->truthy();
    if (const DataValue* d = get("text_underline"))
        v.text_underline = d->truthy();
    if (const DataValue* d = get("text_color"))
        v.text_color = style_values::colour(*d, QStringLiteral("#000000"));

    // The dimension keys go through the normalize_dim functions instead of the helpers above; only
    // the three text flags are taken directly.
    if (const DataValue* d = get("dim_arrow_style"))
        v.dim_arrow_style = normalize_dim_arrow_style(*d);
    if (const DataValue* d = get("dim_arrow_size_mm"))
        v.dim_arrow_size_mm = normalize_dim_arrow_size_mm(*d);
    if (const DataValue* d = get("dim_offset_from_object_mm"))
        v.dim_offset_from_object_mm = normalize_dim_offset_mm(*d);
    if (const DataValue* d = get("dim_extension_line_mm"))
        v.dim_extension_line_mm = normalize_dim_extension_mm(*d);
    if (const DataValue* d = get("dim_color"))
        v.dim_color = normalize_dim_color(*d);
    if (const DataValue* d = get("dim_angle_display"))
        v.dim_angle_display = normalize_dim_angle_display(*d);
    if (const DataValue* d = get("dim_value_precision"))
        v.dim_value_precision = normalize_dim_precision(*d);
    if (const DataValue* d = get("dim_text_font"))
        v.dim_text_font = normalize_dim_text_font(*d);
    if (const DataValue* d = get("dim_text_size_mm"))
        v.dim_text_size_mm = normalize_dim_text_size_mm(*d);
    if (const DataValue* d = get("dim_text_bold"))
        v.dim_text_bold = d->truthy();
    if (const DataValue* d = get("dim_text_italic"))
        v.dim_text_italic = d->truthy();
    if (const DataValue* d = get("dim_text_underline"))
        v.dim_text_underline = d->truthy();
    if (const DataValue* d = get("dim_text_color"))
        v.dim_text_color = normalize_dim_text_color(*d);

    // This has to follow the reading of the keys, because it overwrites three of them. An unmarked
    // document with an interval of 20 and English ends up with 5 and Russian, while its theme,
    // point, line, text and dimension values stay. The cursor size is set only in this case.
    const DataValue* customized = get("_customized");
    if (!customized || !customized->truthy()) {
        // A file never saved by this program keeps only its format keys.
        v.autosave_path = default_autosave;
        v.autosave_interval = 5;
        v.language = QStringLiteral("Русский");
        outcome.cross_cursor_size = 50;
    }
    // Applies to marked documents as well, so a stored "AutoSave" becomes the full default folder.
    if (is_autosave_placeholder(v.autosave_path))
        v.autosave_path = default_autosave;

    const DataMap& ui = section(top, "ui", empty);
    // An empty or non-text state leaves the outcome as the caller passed it.
    if (const DataValue* d = ui.find("toolbar_blocks_state"); d && d->is_text() && !d->as_text().isEmpty())
        outcome.pending_toolbar_state = d->as_text();
}

// Returns the one shared slot by reference, so a caller can fill or reset it. While it is filled,
// settings_locations returns its content and looks at nothing else.
std::optional<SettingsLocations>& settings_locations_override()
{
    static std::optional<SettingsLocations> o;
    return o;
}

// The order of the candidates is their priority: the application's folder, the per-user folder,
// then the working directory.
SettingsLocations settings_locations()
{
    if (settings_locations_override())
        return *settings_locations_override();
    SettingsLocations l;
    // applicationDirPath needs an application object. Without one an empty entry takes the first
    // place, and find_settings_file_path passes over it.
    if (QCoreApplication::instance())
        l.candidate_folders << QCoreApplication::applicationDirPath();
    else
        l.candidate_folders << QString();
    // Windows sets APPDATA; where it is absent or empty, Qt's generic data location is used. If
    // that is empty too, per_user_folder stays empty and is skipped later.
    const QString appdata = qEnvironmentVariable("APPDATA");
    if (!appdata.isEmpty()) {
        l.per_user_folder = QDir(appdata).filePath(QStringLiteral("Teskar"));
    } else {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!data.isEmpty())
            l.per_user_folder = QDir(data).filePath(QStringLiteral("Teskar"));
    }
    l.candidate_folders << l.per_user_folder << QDir::currentPath();
    return l;
}

// Searches in two passes, so an existing file in a late folder wins over an early folder that
// could merely take a new one. A file found only in the working directory is used even though the
// application's folder exists.
QString find_settings_file_path(const SettingsLocations& locations)
{
    for (const QString& folder : locations.candidate_folders) {
        if (folder.isEmpty())
            continue;
        const QString path = QDir(folder).filePath(SETTINGS_FILE_NAME);
        if (QFileInfo(path).isFile())
            return path;
    }
    for (const QString& folder : locations.candidate_folders) {
        // mkpath also succeeds for a folder that is already there, so this does not show that a
        // file can be written in it. A read-only folder passes here, and
        // ensure_settings_file_exists then turns to the per-user folder.
        if (try_mkpath(folder))
            return QDir(folder).filePath(SETTINGS_FILE_NAME);
    }
    // With no folder available the bare name is left, which resolves against the working
    // directory.
    return SETTINGS_FILE_NAME;
}

// Returns the path to go on with, which can differ from the one passed in, so the caller must use
// the result. If neither place can be written, the original path comes back although no file
// exists there.
QString ensure_settings_file_exists(const QString& settings_file, const SettingsValues& values,
                                    const SettingsLocations& locations)
{
    if (QFileInfo(settings_file).isFile())
        return settings_file;
    const QByteArray doc = first_start_document(values);
    try {
        write_file_atomically(settings_file, doc);
        return settings_file;
    } catch (const std::exception&) {
    }
    if (!locations.per_user_folder.isEmpty()) {
        const QString fallback = QDir(locations.per_user_folder).filePath(SETTINGS_FILE_NAME);
        // A per-user file that already exists is used as it is; writing the first-start document
        // over it would wipe the user's settings.
        if (QFileInfo(fallback).isFile())
            return fallback;
        try {
            write_file_atomically(fallback, doc);
            return fallback;
        } catch (const std::exception&) {
        }
    }
    return settings_file;
}

// QSaveFile collects the bytes in a temporary file and puts it in place of the target on commit. A
// throw before that leaves the previous file as it was.
void write_file_atomically(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("cannot create the folder %1").arg(folder));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // A short write, on a full disk for instance, counts as a failure. The error text is taken
    // before cancelling so that it describes the write.
    if (file.write(bytes) != bytes.size()) {
        const QString err = file.errorString();
        file.cancelWriting();
        throw FileError(QStringLiteral("%1: %2").arg(path, err));
    }
    // Buffered data may reach the disk only here, so a write that seemed to succeed can still fail
    // at this point.
    if (!file.commit())
        throw FileError(QStringLiteral("%1: %2").arg(path, file.errorString()));
}
