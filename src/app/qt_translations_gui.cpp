/*
 * Keeps at most one of Qt's own translators installed in the application, picked by the language
 * setting. The setting becomes a catalogue name, and two function statics remember the translator
 * and the catalogue it holds. Asking again for a catalogue that is already loaded returns at once;
 * a failed load leaves nothing remembered, so the next call tries again.
 */
#include "app/qt_translations.h"

#include "app/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

QString qt_translation_catalogue(const QString& language_setting)
{
    switch (language_of(language_setting)) {
    case UiLanguage::Russian:
        return QStringLiteral("qtbase_ru");
    case UiLanguage::Chinese:
        return QStringLiteral("qtbase_zh_TW");
    case UiLanguage::English:
        break;
    }
    return QString();
}

bool install_qt_translations(const QString& language_setting)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    // The translator is a child of the application; QPointer goes null when that parent deletes
    // it, so a later call never touches a dead object.
    static QPointer<QTranslator> installed;
    static QString installed_catalogue;
    const QString catalogue = qt_translation_catalogue(language_setting);
    if (installed && catalogue == installed_catalogue)
        return true;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    installed_catalogue.clear();
    if (catalogue.isEmpty())
        return true;
    auto* translator = new QTranslator(app);
    if (!translator->load(catalogue, QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    installed_catalogue = catalogue;
    return true;
}
