#include "app/language.h"

UiLanguage language_of(const QString& setting)
{
    QString v = setting.trimmed();
    if (v.isEmpty())
        v = QStringLiteral("Русский");
    const QString low = v.toLower();
    if (low.contains(QStringLiteral("рус")) || v == QStringLiteral("Русский") || v == QLatin1String("Russian"))
        return UiLanguage::Russian;
    if (low.contains(QLatin1String("eng")) || low.contains(QStringLiteral("англ")) || v == QLatin1String("English")
        || v == QStringLiteral("Английский"))
        return UiLanguage::English;
    if (low.contains(QStringLiteral("китай")) || v.contains(QStringLiteral("中")) || v == QStringLiteral("中國人")
        || v == QStringLiteral("Китайский"))
        return UiLanguage::Chinese;
    return UiLanguage::Russian;
}

QString choose_text(const QString& setting, const QString& ru, const QString& en, const QString& zh)
{
    switch (language_of(setting)) {
    case UiLanguage::English:
        return en;
    case UiLanguage::Chinese:
        return zh;
    case UiLanguage::Russian:
        break;
    }
    return ru;
}

QString choose_dialog_text(const QString& setting, const char* ru, const char* en, const char* zh)
{
    if (setting.contains(QLatin1String("English")) || setting.contains(QStringLiteral("Англ")))
        return QString::fromUtf8(en);
    if (setting.contains(QStringLiteral("中國")) || setting.contains(QStringLiteral("Китай")))
        return QString::fromUtf8(zh);
    return QString::fromUtf8(ru);
}

namespace {

struct CommandTitle {
    const char* name;
    const char* ru;
    const char* en;
    const char* zh;
};

const CommandTitle kCommandTitles[] = {
    {"Масштабирование", "масштабировать", "zoom", "縮放"},
    {"Панорамирование", "панорамировать", "pan", "平移"},
    {"Увеличить вид", "увеличить", "zoom in", "放大"},
    {"Уменьшить вид", "уменьшить", "zoom out", "縮小"},
    {"Показать в рамке", "показать в рамке", "zoom window", "框選縮放"},
    {"Показать всё", "показать всё", "fit view", "適配視圖"},
    {"Построить/Перестроить TIN-поверхность", "построить/перестроить TIN-поверхность", "build/rebuild TIN surface",
     "構建/重建 TIN 表面"},
    {"Создать контур поверхности", "создать контур поверхности", "create surface contour", "創建表面等高線"},
    {"Удалить площадной знак", "удалить площадной знак", "delete area symbol", "刪除面狀符號"},
    {"Изменить ребро", "изменить ребро", "edit edge", "修改邊"},
    {"Создать обрыв", "создать обрыв", "create cliff", "創建懸崖"},
    {"Удалить обрыв", "удалить обрыв", "delete cliff", "刪除懸崖"},
    {"Создать скалу", "создать скалу", "create rock", "創建岩石"},
    {"Удалить скалу", "удалить скалу", "delete rock", "刪除岩石"},
    {"Создать откос", "создать откос", "create slope", "創建坡面"},
    {"Удалить откос", "удалить откос", "delete slope", "刪除坡面"},
    {"Создать откос укреплённый", "создать откос укреплённый", "create fortified slope", "創建加固坡面"},
    {"Создать откос укрепленный", "создать откос укрепленный", "create fortified slope", "創建加固坡面"},
    {"Удалить откос укреплённый", "удалить откос укреплённый", "delete fortified slope", "刪除加固坡面"},
    {"Удалить откос укрепленный", "удалить откос укрепленный", "delete fortified slope", "刪除加固坡面"},
    {"Редактирование (Выбор)", "редактирование (выбор объекта)", "edit (object selection)", "編輯（選擇對象）"},
};

} // namespace

QString localize_command_name(const QString& name, const QString& language_setting)
{
    for (const auto& row : kCommandTitles) {
        if (name == QString::fromUtf8(row.name))
            return choose_text(language_setting, QString::fromUtf8(row.ru), QString::fromUtf8(row.en),
                               QString::fromUtf8(row.zh));
    }
    return name;
}
