#include "standalone/migration_status.h"

#include "areas/area_symbol_registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

const char* const kReliefNames[] = {"start_rock_mode",        "stop_cliff_mode",         "start_cliff_mode",
                                    "start_slope_mode",       "start_delete_rock_mode",  "start_delete_cliff_mode",
                                    "start_delete_slope_mode", "start_delete_slope_fort_mode"};

QString main_unit_path(const QString& root)
{
    return QDir::cleanPath(QDir(root).absoluteFilePath(QStringLiteral("canvas/drawing_widget.cpp")));
}

// UTF-8 with replacement of bad bytes; an unreadable file reads as empty.
QStringList lines_of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
}

// A definition begins at the start of its line: an optional return type, then the
// (qualified) name, then its parenthesis; a line ending in ';' only declares.
const QRegularExpression& definition_line()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(?!return\b)(?:[A-Za-z_][\w:<>,\*&\s]*?[\s\*&])?((?:[A-Za-z_]\w*::)*)([A-Za-z_]\w*)\()"));
    return re;
}

struct Definition {
    QString qualifier; // "DrawingWidget::" or "" for a free function
    QString name;
};

std::vector<Definition> definitions_in(const QStringList& lines)
{
    std::vector<Definition> out;
    for (const QString& line : lines) {
        if (line.isEmpty() || line.at(0).isSpace() || line.trimmed().endsWith(QLatin1Char(';')))
            continue;
        const QRegularExpressionMatch m = definition_line().match(line);
        if (m.hasMatch())
            out.push_back({m.captured(1), m.captured(2)});
    }
    return out;
}

void search_main(const QString& root, const std::set<QString>& wanted, std::set<QString>& found)
{
    const QDir canvas(QDir(root).filePath(QStringLiteral("canvas")));
    if (!QFileInfo(main_unit_path(root)).isFile())
        return;
    for (const QString& file : canvas.entryList({QStringLiteral("drawing_widget*.cpp")}, QDir::Files, QDir::Name))
        for (const Definition& d : definitions_in(lines_of(canvas.filePath(file))))
            if (d.qualifier == QLatin1String("DrawingWidget::") && wanted.count(d.name))
                found.insert(d.name);
}

void search_widgets(const QString& root, const std::set<QString>& wanted, std::set<QString>& found)
{
    for (const char* folder : {"areas", "symbol_modes"}) {
        const QString dir = QDir(root).filePath(QString::fromLatin1(folder));
        if (!QFileInfo(dir).isDir())
            continue;
        QStringList files;
        QDirIterator it(dir, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString& file : files) {
            if (QFileInfo(file).fileName().contains(QLatin1String("_stubs")))
                continue;
            for (const Definition& d : definitions_in(lines_of(file)))
                if (d.qualifier.isEmpty() && wanted.count(d.name))
                    found.insert(d.name);
        }
    }
}

QString padded(const QString& text, int width) { return text.leftJustified(width, QLatin1Char(' ')); }

QString truth(bool b) { return padded(b ? QStringLiteral("True") : QStringLiteral("False"), 4); }

QString row_note(const QString& finalize, bool main, bool widget)
{
    if (DRAWING_WIDGET_ONLY_METHODS().count(finalize))
        return QStringLiteral("main-only");
    if (main && widget)
        return QStringLiteral("OK");
    if (main)
        return QStringLiteral("delegate");
    return QStringLiteral("GAP");
}

} // namespace

std::vector<QString> migration_status_names()
{
    std::vector<QString> names;
    for (const AreaSymbolSpec& s : AREA_SYMBOLS())
        for (const QString& n : s.method_names())
            names.push_back(n);
    for (const char* n : kReliefNames)
        names.push_back(QString::fromLatin1(n));
    return names;
}

MigrationStatusFound migration_status_search(const QString& source_root, const std::vector<QString>& names)
{
    const std::set<QString> wanted(names.begin(), names.end());
    MigrationStatusFound f;
    search_main(source_root, wanted, f.in_main);
    search_widgets(source_root, wanted, f.in_widget);
    return f;
}

QString migration_status_report(const QString& source_root)
{
    const std::vector<QString> names = migration_status_names();
    const MigrationStatusFound found = migration_status_search(source_root, names);
    const QString total = QString::number(names.size());
    QStringList out;
    out << QString::fromUtf8("=== Условные знаки: migration_status ===") << QString();
    out << QStringLiteral("main: ") + main_unit_path(source_root) << QString();
    out << QString::fromUtf8("Методов на DrawingWidget в main: %1 / %2").arg(found.in_main.size()).arg(total);
    out << QString::fromUtf8("Реализация в widget/*:            %1 / %2").arg(found.in_widget.size()).arg(total);
    if (!DRAWING_WIDGET_ONLY_METHODS().empty()) {
        QStringList quoted;
        for (const QString& n : DRAWING_WIDGET_ONLY_METHODS()) // a std::set of QString: code-point order
            quoted << QLatin1Char('\'') + n + QLatin1Char('\'');
        out << QString::fromUtf8("Только main (по catalog):         [") + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
        out << QString();
    }
    out << QStringLiteral("symbol_id          | main | library | note") << QString(52, QLatin1Char('-'));
    for (const AreaSymbolSpec& s : AREA_SYMBOLS()) {
        const bool main = found.in_main.count(s.finalize_method) > 0;
        const bool widget = found.in_widget.count(s.finalize_method) > 0;
        out << padded(s.symbol_id, 18) + QStringLiteral(" | ") + truth(main) + QStringLiteral(" | ") + truth(widget)
                   + QStringLiteral("   | ") + row_note(s.finalize_method, main, widget);
    }
    out << QString() << QStringLiteral("Delegaty: main -> integration.call_widget_* -> widget/*/modes, draw");
    out << QStringLiteral("mouse ne podklyuchen. Sm. README.md");
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
