/*
 * Builds a text report of which canvas operations are defined where, by scanning source files as
 * text with regular expressions rather than parsing C++. The wanted names come from the symbol
 * registry plus a fixed relief list. One search collects DrawingWidget members from the canvas
 * units, the other collects free functions from the area and symbol-mode units, including
 * functions that macros generate by token pasting. Both searches fill sets holding only wanted
 * names, so the set sizes can be printed directly against the total. A file that cannot be opened
 * contributes no names and stops nothing.
 */
#include "standalone/migration_status.h"

#include "areas/area_symbol_registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <map>

namespace {

const char* const kReliefNames[] = {"start_rock_mode",        "stop_cliff_mode",         "start_cliff_mode",
                                    "start_slope_mode",       "start_delete_rock_mode",  "start_delete_cliff_mode",
                                    "start_delete_slope_mode", "start_delete_slope_fort_mode"};

// This one file stands for the whole tree: search_main gives up without it, and the report uses
// the same path to tell a missing tree from one with gaps. Both must keep asking for the same
// path.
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
    // Group 1 takes the qualifier and group 2 the bare name, so "void
    // DrawingWidget::start_rock_mode(" yields "DrawingWidget::" and "start_rock_mode". The
    // lookahead keeps an unindented "return f(" from passing as return type plus name.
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
        // Indented lines are skipped because calls and in-class members stand there, so a
        // definition counts only when it starts in column one. trimmed() also drops the '\r' that
        // splitting on '\n' leaves in CRLF files, so the ';' test works there too. A one-line body
        // such as "void f() { g(); }" ends in '}' and is still read.
        if (line.isEmpty() || line.at(0).isSpace() || line.trimmed().endsWith(QLatin1Char(';')))
            continue;
        const QRegularExpressionMatch m = definition_line().match(line);
        if (m.hasMatch())
            out.push_back({m.captured(1), m.captured(2)});
    }
    return out;
}

// Reads the drawing_widget*.cpp files directly inside canvas, not in its subfolders. Members of
// other classes are passed over because the qualifier must match exactly. If the main unit is
// absent, nothing is read, even when sibling units exist.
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

// Lines with their continuations ("\" at the end) joined into one.
QStringList logical_lines(const QStringList& lines)
{
    QStringList out;
    QString cur;
    for (const QString& line : lines) {
        if (line.endsWith(QLatin1Char('\\'))) {
            // The backslash becomes a space so that the last word of one line and the first word
            // of the next do not fuse into one identifier.
            cur += line.left(line.size() - 1) + QLatin1Char(' ');
            continue;
        }
        out << cur + line;
        cur.clear();
    }
    // A file whose last line ends in a backslash leaves text pending here; without this step that
    // macro would be lost.
    if (!cur.isEmpty())
        out << cur;
    return out;
}

// Function-like macros of a tree written with token pasting: templates whose body
// defines functions named from their parameter ("void start_##k##_contour_mode(...) {"),
// and lists that apply a macro to each of their items ("X(forest) X(grass)").
struct Macros {
    // "\x01" cannot occur in a C++ identifier, so replacing it later touches nothing but the
    // parameter's place.
    std::map<QString, QStringList> templates; // macro -> defined names with "\x01" for the parameter
    std::map<QString, QStringList> lists;     // macro -> items
};

// Sorts each one-parameter macro into templates or lists by what its body contains. Templates are
// tried first, and a macro that defines functions is not also examined as a list. A body with
// neither form is ignored, and a later macro of the same name and kind replaces the earlier one.
void read_macros(const QStringList& lines, Macros& m)
{
    static const QRegularExpression define(QStringLiteral(R"(^\s*#\s*define\s+(\w+)\((\w+)\)\s*(.*)$)"));
    for (const QString& line : logical_lines(lines)) {
        const QRegularExpressionMatch d = define.match(line);
        if (!d.hasMatch())
            continue;
        const QString name = d.captured(1), param = d.captured(2), body = d.captured(3);
        const QString p = QRegularExpression::escape(param);
        // A match must start at the beginning of the body or after ';', '{' or '}', which lets one
        // macro define several functions in a row. The parameter must be part of the function's
        // name, and the '{' at the end rules out plain declarations.
        const QRegularExpression def(QStringLiteral(R"((?:^|[;{}])\s*(?:static\s+|inline\s+)*[\w:<>\*&]+[\s\*&]+((?:\w+##)?%1(?:##\w+)?)\s*\([^()]*\)\s*(?:const\s*)?\{)")
                                         .arg(p));
        QStringList names;
        for (auto it = def.globalMatch(body); it.hasNext();) {
            // The parameter where it is pasted: "a_##k##_b", "k##_b" or "a_##k".
            QString n = it.next().captured(1);
            // Only a parameter bounded by "##" or by the end of the name is replaced, so with
            // parameter k "mask_##k##_mode" becomes "mask_\x01_mode" and the k inside "mask"
            // survives.
            n.replace(QRegularExpression(QStringLiteral("(^|##)%1(##|$)").arg(p)), QStringLiteral("\x01"));
            names << n.remove(QStringLiteral("##"));
        }
        if (!names.isEmpty()) {
            m.templates[name] = names;
            continue;
        }
        // With parameter X, the body "X(forest) X(grass)" gives the items forest and grass.
        const QRegularExpression item(QStringLiteral(R"(\b%1\((\w+)\))").arg(p));
        QStringList items;
        for (auto it = item.globalMatch(body); it.hasNext();)
            items << it.next().captured(1);
        if (!items.isEmpty())
            m.lists[name] = items;
    }
}

// The names that the tree's macro uses at the start of a line define: TEMPLATE(item)
// or LIST(TEMPLATE).
void expanded_definitions(const QStringList& lines, const Macros& m, std::set<QString>& out)
{
    // The whole line must be a single macro call with one plain word as argument, starting in
    // column one; the ';' is optional.
    static const QRegularExpression use(QStringLiteral(R"(^(\w+)\((\w+)\)\s*;?\s*$)"));
    auto instantiate = [&](const QString& macro, const QString& arg) {
        const auto t = m.templates.find(macro);
        if (t == m.templates.end())
            return;
        // Each name is copied before the replacement, so the stored template stays usable for the
        // next item. For "start_\x01_contour_mode" the argument forest gives
        // "start_forest_contour_mode".
        for (QString n : t->second)
            out.insert(n.replace(QLatin1Char('\x01'), arg));
    };
    for (const QString& line : lines) {
        const QRegularExpressionMatch u = use.match(line);
        if (!u.hasMatch())
            continue;
        // In LIST(TEMPLATE) the argument names the template and the list supplies the items; in
        // TEMPLATE(item) the roles are the other way round. Looking the macro up among the lists
        // decides which form the line has.
        const auto list = m.lists.find(u.captured(1));
        if (list != m.lists.end()) {
            for (const QString& item : list->second)
                instantiate(u.captured(2), item);
        } else {
            instantiate(u.captured(1), u.captured(2));
        }
    }
}

QStringList files_under(const QString& dir, const QStringList& patterns)
{
    QStringList files;
    if (!QFileInfo(dir).isDir())
        return files;
    QDirIterator it(dir, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // QDirIterator promises no order. Sorting makes runs repeatable, which matters when two
    // headers define the same macro, since the last one read wins.
    files.sort();
    return files;
}

// Headers are gathered from the entire root before any unit is read, so a unit can use a macro
// whatever folder its header is in. Plain definitions and macro-made ones then go into the same
// set.
void search_widgets(const QString& root, const std::set<QString>& wanted, std::set<QString>& found)
{
    // The lists a unit applies may stand in any header of the tree.
    Macros macros;
    for (const QString& header : files_under(root, {QStringLiteral("*.h")}))
        read_macros(lines_of(header), macros);
    for (const char* folder : {"areas", "symbol_modes"}) {
        for (const QString& file : files_under(QDir(root).filePath(QString::fromLatin1(folder)), {QStringLiteral("*.cpp")})) {
            // Units with "_stubs" in their file name do not count as implementations.
            if (QFileInfo(file).fileName().contains(QLatin1String("_stubs")))
                continue;
            const QStringList lines = lines_of(file);
            for (const Definition& d : definitions_in(lines))
                if (d.qualifier.isEmpty() && wanted.count(d.name))
                    found.insert(d.name);
            // Working on a copy keeps macros defined inside one .cpp from leaking into the units
            // read after it.
            Macros own = macros;
            read_macros(lines, own);
            std::set<QString> expanded;
            expanded_definitions(lines, own, expanded);
            for (const QString& n : expanded)
                if (wanted.count(n))
                    found.insert(n);
        }
    }
}

// leftJustified does not cut by default, so text longer than the width is kept whole.
QString padded(const QString& text, int width) { return text.leftJustified(width, QLatin1Char(' ')); }

QString truth(bool b) { return padded(b ? QStringLiteral("True") : QStringLiteral("False"), 4); }

// The registry's main-only set is tested first and wins whatever the searches found. Otherwise the
// note hangs on the main side: both gives "OK", main alone "delegate", and without a main
// definition the row reads "GAP" even if a widget unit has the function.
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
    // The total counts the vector while the findings are sets, so a repeated name would make the
    // total impossible to reach. The name list therefore has to stay free of duplicates.
    const QString total = QString::number(names.size());
    QStringList out;
    out << QString::fromUtf8("=== Условные знаки: migration_status ===") << QString();
    out << QStringLiteral("main: ") + main_unit_path(source_root);
    // Without a tree every name is absent: said, so that it is not read as a tree with gaps.
    if (!QFileInfo(main_unit_path(source_root)).isFile())
        out << QString::fromUtf8("Дерево исходников не найдено: ") + QDir::cleanPath(QDir(source_root).absolutePath());
    out << QString();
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
    // A row looks only at the symbol's finalize method. The other methods of a symbol and the
    // relief operations show up in the totals above but have no row.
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
