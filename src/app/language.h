#pragma once
// The language rule of every text triple, and the display titles of command names.
#include <QString>

enum class UiLanguage { Russian, English, Chinese };

// Language of a `language` setting: "рус" / "Русский" / "Russian" -> Russian,
// "eng" / "англ" / "English" / "Английский" -> English, "китай" / "中" / "中國人" /
// "Китайский" -> Chinese (case ignored, blanks trimmed); anything else Russian.
UiLanguage language_of(const QString& setting);
QString choose_text(const QString& setting, const QString& ru, const QString& en, const QString& zh);

// The form dialogs' own rule (Settings, Project properties): "English" or "Англ" anywhere
// -> English, "中國" or "Китай" -> Chinese (case kept); anything else Russian.
QString choose_dialog_text(const QString& setting, const char* ru, const char* en, const char* zh);

// Display title of a command name in the given language, capitalised: the names of the
// title table and of its patterns (a number or a name inside) give their translation,
// every other name comes back unchanged.
QString localize_command_name(const QString& name, const QString& language_setting);
