#pragma once
// Qt's own texts (standard dialog buttons, file, input and colour dialogs) in the
// language of the `language` setting, beside the program's own texts.
#include <QString>

// The Qt translation catalogue of a `language` setting: "qtbase_ru", "qtbase_zh_TW"
// (our Chinese texts are traditional), empty for English.
QString qt_translation_catalogue(const QString& language_setting);

// Installs the catalogue of the setting in the application (replacing the one installed
// before; English removes it). False when the catalogue cannot be loaded: Qt's texts
// then stay English. Cheap when the language is unchanged.
bool install_qt_translations(const QString& language_setting);
