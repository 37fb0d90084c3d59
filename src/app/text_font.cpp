/*
 * Builds the list of offered text fonts and brings stored font names and sizes to usable values.
 * Families come from the fixed list and then from the font folder, whose files are handed to Qt's
 * font database through a per-path cache that lives for the whole run. Without a GUI application
 * the list leaves out the folder's families and the style check answers true.
 */
#include "app/text_font.h"

#include "app/runtime_bootstrap.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>

#include <cmath>
#include <map>

namespace {

// A set but empty override differs from no override: it makes program_font_families() return an
// empty list.
std::optional<QString>& font_folder_override()
{
    static std::optional<QString> folder;
    return folder;
}

// Absolute file path → the families its one registration gave (empty when it failed).
std::map<QString, QStringList>& registered_files()
{
    static std::map<QString, QStringList> files;
    return files;
}

int& registration_calls()
{
    static int calls = 0;
    return calls;
}

bool has_gui_application() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

bool is_font_file(const QFileInfo& info)
{
    const QString name = info.fileName().toLower();
    return info.isFile()
           && (name.endsWith(QLatin1String(".ttf")) || name.endsWith(QLatin1String(".otf"))
               || name.endsWith(QLatin1String(".ttc")));
}

// A file that cannot be registered is cached too, with an empty list, so it is neither retried nor
// counted again in this run. The returned reference stays good because std::map does not move its
// entries on insertion.
const QStringList& families_of_file(const QString& path)
{
    auto& files = registered_files();
    auto it = files.find(path);
    if (it == files.end()) {
        QStringList families;
        ++registration_calls();
        const int id = QFontDatabase::addApplicationFont(path);
        if (id >= 0)
            families = QFontDatabase::applicationFontFamilies(id);
        it = files.emplace(path, families).first;
    }
    return it->second;
}

// The toolkit's italic flag leaves out oblique faces (DejaVu Sans has only those), yet a
// font set to italic draws with them: they count as italic here.
bool is_italic(const QFontDatabase& db, const QString& family, const QString& style)
{
    return db.italic(family, style) || db.font(family, style, 12).style() == QFont::StyleOblique;
}

bool any_style(const QFontDatabase& db, const QString& family, const QStringList& styles, bool bold)
{
    for (const QString& s : styles)
        if (bold ? db.bold(family, s) : is_italic(db, family, s))
            return true;
    return false;
}

} // namespace

QString program_font_folder()
{
    if (font_folder_override())
        return *font_folder_override();
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\teskar\\ZAV\\fonts");
#else
    return QDir(program_folder()).filePath(QStringLiteral("fonts"));
#endif
}

void set_program_font_folder_for_tests(std::optional<QString> folder) { font_folder_override() = std::move(folder); }

QStringList program_font_families()
{
    QStringList out;
    const QString folder = program_font_folder();
    if (folder.isEmpty() || !has_gui_application())
        return out;
    const QDir dir(folder);
    if (!dir.exists())
        return out;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : entries)
        if (is_font_file(info))
            out += families_of_file(info.absoluteFilePath());
    return out;
}

int registered_font_file_count() { return registration_calls(); }

QStringList _load_available_text_fonts()
{
    QStringList list;
    QSet<QString> seen;
    // The first spelling wins: after the fixed "Arial", a folder family "ARIAL" is dropped.
    auto add_family = [&](const QString& name) {
        const QString n = name.trimmed();
        if (n.isEmpty() || seen.contains(n.toLower()))
            return;
        seen.insert(n.toLower());
        list.append(n);
    };
    for (const QString& f : TEXT_FONTS)
        add_family(f);
    for (const QString& f : program_font_families())
        add_family(f);
    return list;
}

QString normalize_text_font(const QString& value)
{
    const QString v = value.trimmed();
    if (v.isEmpty())
        return DEFAULT_TEXT_FONT;
    for (const QString& f : _load_available_text_fonts())
        if (f.compare(v, Qt::CaseInsensitive) == 0)
            return f;
    return v;
}

double normalize_text_size_mm(double value)
{
    // Checked first because std::max(0.1, NaN) would give 0.1 instead of the default. A finite
    // 0.05 or -3 is raised to 0.1.
    if (!std::isfinite(value))
        return DEFAULT_TEXT_SIZE_MM;
    return std::max(0.1, value);
}

bool _font_supports_style(const QString& family, bool bold, bool italic)
{
    if (!has_gui_application())
        return true;
    try {
        const QString f = family.isEmpty() ? DEFAULT_TEXT_FONT : family;
        const QFontDatabase db;
        const QStringList styles = db.styles(f);
        if (styles.isEmpty())
            return true;
        for (const QString& s : styles)
            if (db.bold(f, s) == bold && is_italic(db, f, s) == italic)
                return true;
        // Without one style that has both flags, a family with separate bold and italic styles is
        // enough. Each nested call has one flag set, so the recursion stops there.
        if (bold && italic)
            return _font_supports_style(f, true, false) && _font_supports_style(f, false, true);
        // The exact comparison above rejects a family whose only style is bold italic when just
        // bold is asked; here the other flag is ignored, so that family counts.
        if (bold || italic)
            return any_style(db, f, styles, bold);
        return true;
    } catch (...) {
        return true;
    }
}
