#pragma once
// The text fonts offered for texts and dimension values: five fixed families, then the
// families of the font files in the program font folder. Each font file is registered
// with the font database once per run; the folder itself is listed anew at every call,
// so a file put there later is still offered.
#include <QString>
#include <QStringList>

#include <optional>

inline const QStringList TEXT_FONTS = {QStringLiteral("Open Sans"), QStringLiteral("Arial"),
                                       QStringLiteral("Tahoma"), QStringLiteral("Times New Roman"),
                                       QStringLiteral("Courier New")};
inline const QString DEFAULT_TEXT_FONT = QStringLiteral("Open Sans");
constexpr double DEFAULT_TEXT_SIZE_MM = 2.0;
inline const QString DEFAULT_TEXT_COLOR = QStringLiteral("#000000");

// c:\teskar\ZAV\fonts on Windows, else "fonts" in the resource folder. Never a project's.
QString program_font_folder();
// Tests point the font folder at a folder of their own; nullopt puts back the program's.
void set_program_font_folder_for_tests(std::optional<QString> folder);

// The families of the folder's font files (.ttf, .otf, .ttc in any case; plain files
// only, by name), as the font database reports them, in file order; repeats kept.
// Needs a GUI application; without one, or without the folder, the list is empty.
QStringList program_font_families();
// How many times this run has handed a font file to the font database.
int registered_font_file_count();

// TEXT_FONTS, then the folder's families, no two equal ignoring case.
QStringList _load_available_text_fonts();
// The name as the available list spells it (ignoring case, trimmed), else the trimmed
// name itself; empty or blank gives "Open Sans". An unknown family is kept.
QString normalize_text_font(const QString& value);
// The size as given, at least 0.1; no finite number gives 2.0.
double normalize_text_size_mm(double value);
// Whether the family has a style with these flags (one flag at a time in practice). A
// family the font database does not know counts as having every style.
bool _font_supports_style(const QString& family, bool bold = false, bool italic = false);
