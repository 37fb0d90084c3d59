/*
 * Turns the free-text language setting into one of three languages, picks the matching member of a
 * Russian, English and Chinese text triple, and translates the recorded names of commands for
 * display. Command names are looked up in two stages: a table of exact names first, then a list of
 * regular expressions for names that carry a number or a name. Both stages end in choose_text,
 * which asks language_of, so they follow one language rule. The form dialogs have a separate,
 * stricter rule that doesn't go through language_of. The only state is the list of compiled
 * patterns, built on first use.
 */
#include "app/language.h"

#include <QRegularExpression>

#include <vector>

// The tests run in the order Russian, English, Chinese and the first hit wins, so a setting that
// names two languages goes to the earlier one. For example " English " is trimmed, lowered to
// "english", misses the Russian test and matches on "eng".
UiLanguage language_of(const QString& setting)
{
    QString v = setting.trimmed();
    // An empty or blank setting is given the Russian name here, so it leaves at the first test
    // below.
    if (v.isEmpty())
        v = QStringLiteral("Русский");
    const QString low = v.toLower();
    // The substring test uses the lowered copy, while the whole-word comparisons use the trimmed
    // text with its case kept. "RUSSIAN" therefore misses this line, yet still ends as Russian
    // through the last return.
    if (low.contains(QStringLiteral("рус")) || v == QStringLiteral("Русский") || v == QLatin1String("Russian"))
        return UiLanguage::Russian;
    if (low.contains(QLatin1String("eng")) || low.contains(QStringLiteral("англ")) || v == QLatin1String("English")
        || v == QStringLiteral("Английский"))
        return UiLanguage::English;
    // The single character is enough for a match, so "中文" counts as Chinese as well as "中國人".
    if (low.contains(QStringLiteral("китай")) || v.contains(QStringLiteral("中")) || v == QStringLiteral("中國人")
        || v == QStringLiteral("Китайский"))
        return UiLanguage::Chinese;
    return UiLanguage::Russian;
}

// Russian leaves the switch by break and shares the final return, so the function also has a
// result for a value outside the enum.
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

// Unlike language_of, this neither trims nor lowers the setting, so the two rules can differ:
// "english" gives English there but Russian here, and "中文" gives Chinese there but Russian here,
// because this test wants "中國". The three texts must be UTF-8, and only the chosen one is
// converted.
QString choose_dialog_text(const QString& setting, const char* ru, const char* en, const char* zh)
{
    if (setting.contains(QLatin1String("English")) || setting.contains(QStringLiteral("Англ")))
        return QString::fromUtf8(en);
    if (setting.contains(QStringLiteral("中國")) || setting.contains(QStringLiteral("Китай")))
        return QString::fromUtf8(zh);
    return QString::fromUtf8(ru);
}

namespace {

// The titles of recorded commands, keyed by the Russian name a command is recorded
// under. Every title starts with a capital letter, as the command menus do.
struct CommandTitle {
    // The lookup key, compared exactly with the recorded name. It is kept apart from the Russian
    // title because the two may differ: "Редактирование (Выбор)" is shown as "Редактирование
    // (выбор объекта)".
    const char* name;
    const char* ru;
    const char* en;
    const char* zh;
};

// Rows are searched from the top and compared character by character, so each spelling in use
// needs a row of its own; that is why "укреплённый" and "укрепленный" both appear. Changing a key
// here without changing the name the command records would send that name on to the patterns.
const CommandTitle kCommandTitles[] = {
    {"Масштабирование", "Масштабирование", "Zoom", "縮放"},
    {"Панорамирование", "Панорамирование", "Pan", "平移"},
    {"Увеличить вид", "Увеличить вид", "Zoom in", "放大"},
    {"Уменьшить вид", "Уменьшить вид", "Zoom out", "縮小"},
    {"Показать в рамке", "Показать в рамке", "Zoom window", "框選縮放"},
    {"Показать всё", "Показать всё", "Fit view", "適配視圖"},
    {"Построить/Перестроить TIN-поверхность", "Построить/перестроить TIN-поверхность", "Build/rebuild TIN surface",
     "構建/重建 TIN 表面"},
    {"Создать контур поверхности", "Создать контур поверхности", "Create surface boundary", "創建表面邊界"},
    {"Создать контур вручную", "Создать контур вручную", "Create boundary manually", "手動創建邊界"},
    {"Создать контур поверхности вручную", "Создать контур поверхности вручную", "Create boundary manually",
     "手動創建邊界"},
    {"Создать контур поверхности автоматически", "Создать контур поверхности автоматически",
     "Create boundary automatically", "自動創建邊界"},
    {"Удалить контур", "Удалить контур", "Delete boundary", "刪除邊界"},
    {"Удалить выбранные контуры", "Удалить выбранные контуры", "Delete selected boundaries", "刪除選中邊界"},
    {"Удалить площадной знак", "Удалить площадной знак", "Delete area symbol", "刪除面狀符號"},
    {"Изменить ребро", "Изменить ребро", "Edit edge", "修改邊"},
    {"Создать обрыв", "Создать обрыв", "Create cliff", "創建懸崖"},
    {"Удалить обрыв", "Удалить обрыв", "Delete cliff", "刪除懸崖"},
    {"Создать скалу", "Создать скалу", "Create rock", "創建岩石"},
    {"Удалить скалу", "Удалить скалу", "Delete rock", "刪除岩石"},
    {"Создать откос", "Создать откос", "Create slope", "創建坡面"},
    {"Удалить откос", "Удалить откос", "Delete slope", "刪除坡面"},
    {"Создать откос укреплённый", "Создать откос укреплённый", "Create fortified slope", "創建加固坡面"},
    {"Создать откос укрепленный", "Создать откос укрепленный", "Create fortified slope", "創建加固坡面"},
    {"Удалить откос укреплённый", "Удалить откос укреплённый", "Delete fortified slope", "刪除加固坡面"},
    {"Удалить откос укрепленный", "Удалить откос укрепленный", "Delete fortified slope", "刪除加固坡面"},
    {"Редактирование (Выбор)", "Редактирование (выбор объекта)", "Edit (object selection)", "編輯（選擇對象）"},
    {"Изменить высоту", "Изменить высоту", "Edit height", "修改高程"},
    {"Изменить сечение рельефа", "Изменить сечение рельефа", "Change contour interval", "修改等高距"},
    {"Удалить точку", "Удалить точку", "Delete point", "刪除點"},
    {"Удалить точки", "Удалить точки", "Delete points", "刪除點"},
    {"Удалить выбранные точки", "Удалить выбранные точки", "Delete selected points", "刪除選中點"},
    {"Удалить точки в контуре", "Удалить точки в контуре", "Delete points in boundary", "刪除邊界內的點"},
    {"Создать структурную линию", "Создать структурную линию", "Create structural line", "創建結構線"},
    {"Удалить структурную линию", "Удалить структурную линию", "Delete structural line", "刪除結構線"},
    {"Удалить TIN", "Удалить TIN", "Delete TIN", "刪除 TIN"},
    {"Удалить TIN в контуре", "Удалить TIN в контуре", "Delete TIN in boundary", "刪除邊界內的 TIN"},
    {"Локальная вставка точки в TIN", "Локальная вставка точки в TIN", "Insert point into TIN locally",
     "局部插入點到 TIN"},
    {"Обновить горизонтали (локально)", "Обновить горизонтали (локально)", "Update contours locally", "局部更新等高線"},
    {"Очистить артефакты рельефа", "Очистить артефакты рельефа", "Clear relief artefacts", "清除地形偽影"},
    {"Сгладить участок горизонтали", "Сгладить участок горизонтали", "Smooth contour segment", "平滑等高線段"},
    {"Сгладить участок горизонтали (объединение)", "Сгладить участок горизонтали (объединение)",
     "Smooth contour segment (join)", "平滑等高線段（合併）"},
    {"Загрузить линию профиля", "Загрузить линию профиля", "Load profile line", "載入縱斷面線"},
    {"Объединение проектов", "Объединение проектов", "Merge projects", "合併項目"},
    {"Переместить выбранные объекты", "Переместить выбранные объекты", "Move selected objects", "移動選中對象"},
    {"Копировать выбранные объекты", "Копировать выбранные объекты", "Copy selected objects", "複製選中對象"},
    {"Повернуть выбранные объекты", "Повернуть выбранные объекты", "Rotate selected objects", "旋轉選中對象"},
    {"Масштабировать выбранные объекты", "Масштабировать выбранные объекты", "Scale selected objects",
     "縮放選中對象"},
    {"Зеркальное отражение выбранных объектов", "Зеркальное отражение выбранных объектов", "Mirror selected objects",
     "鏡像選中對象"},
    {"Подобие (смещение объектов)", "Подобие (смещение объектов)", "Offset objects", "偏移對象"},
    {"Удалить элементы", "Удалить элементы", "Delete elements", "刪除元素"},
    {"Удалить выбранные объекты", "Удалить выбранные объекты", "Delete selected objects", "刪除選中對象"},
    {"Удалить выбранные элементы", "Удалить выбранные элементы", "Delete selected elements", "刪除選中元素"},
    {"Создать отрезок", "Создать отрезок", "Create line", "創建線段"},
    {"Создать полилинию", "Создать полилинию", "Create polyline", "創建多段線"},
    {"Создать окружность", "Создать окружность", "Create circle", "創建圓"},
    {"Создать окружность по 3 точкам", "Создать окружность по 3 точкам", "Create circle by 3 points", "三點創建圓"},
    {"Создать дугу по 3 точкам", "Создать дугу по 3 точкам", "Create arc by 3 points", "三點創建圓弧"},
    {"Создать прямоугольник", "Создать прямоугольник", "Create rectangle", "創建矩形"},
    {"Создать лестницу", "Создать лестницу", "Create stairs", "創建樓梯"},
    {"Создать полигон", "Создать полигон", "Create polygon", "創建多邊形"},
    {"Создать текст", "Создать текст", "Create text", "創建文字"},
    {"Редактировать текст", "Редактировать текст", "Edit text", "編輯文字"},
    {"Создать размер", "Создать размер", "Create dimension", "創建尺寸"},
    {"Создать угловой размер", "Создать угловой размер", "Create angular dimension", "創建角度尺寸"},
    {"Создать 4-ю по 3-м", "Создать 4-ю по 3-м", "Create 4th from 3", "從3個點創建第4個"},
    {"Создать перпендикуляр", "Создать перпендикуляр", "Create perpendicular", "創建垂直線"},
    {"Создать по однократной линейной засечке", "Создать по однократной линейной засечке",
     "Create by linear intersection", "按線性交會創建"},
    {"Создать по углу и расстоянию (полярная)", "Создать по углу и расстоянию (полярная)",
     "Create by angle and distance (polar)", "按角度和距離創建（極坐標）"},
    {"Создать по линии (створ)", "Создать по линии (створ)", "Create by line (alignment)", "按直線創建（對齊）"},
    {"Создать на пересечении линий", "Создать на пересечении линий", "Create at line intersection", "在直線交點創建"},
    {"Обрезать до линии", "Обрезать до линии", "Trim to line", "修剪到線"},
    {"Удлинить до линии", "Удлинить до линии", "Extend to line", "延伸到線"},
    {"Разделить", "Разделить", "Split", "分割"},
    {"Соединить", "Соединить", "Connect", "連接"},
    {"Сгладить полилинию", "Сгладить полилинию", "Smooth polyline", "平滑多段線"},
    {"Свойства выбранных объектов", "Свойства выбранных объектов", "Properties of selected objects", "選中對象的屬性"},
};

// Names with a number or a name in them: the Russian pattern and the three titles, "%1"
// standing for the part the pattern caught.
struct CommandPattern {
    // Needs one capture group, because the lookup puts group 1 in place of "%1". The anchors ^ and
    // $ make the expression cover the whole name, so a longer name that merely contains the phrase
    // doesn't match.
    const char* pattern;
    const char* ru;
    const char* en;
    const char* zh;
};

// Order matters, since the first matching row wins. The general "Создать" row has to stay below
// the ones for points: placed above them it would catch "Создать 12 точек" with the group "12
// точек" and give "Create 12 точек" instead of "Create 12 points".
const CommandPattern kCommandPatterns[] = {
    {"^Создать точку (.+)$", "Создать точку %1", "Create point %1", "創建點 %1"},
    {"^Загрузить (\\d+) точек$", "Загрузить %1 точек", "Load %1 points", "載入 %1 個點"},
    {"^Создать (\\d+) точек$", "Создать %1 точек", "Create %1 points", "創建 %1 個點"},
    {"^Удалить (\\d+) выбранных точек$", "Удалить %1 выбранных точек", "Delete %1 selected points", "刪除 %1 個選中點"},
    {"^Удалить (\\d+) точек в контуре$", "Удалить %1 точек в контуре", "Delete %1 points in boundary",
     "刪除邊界內 %1 個點"},
    {"^Удалить (\\d+) контур\\(ов\\)$", "Удалить %1 контур(ов)", "Delete %1 boundaries", "刪除 %1 個邊界"},
    {"^Удалить контур (.+)$", "Удалить контур %1", "Delete boundary %1", "刪除邊界 %1"},
    // Signs are named by their catalog title, which stays as the catalog has it.
    {"^Создать (.+)$", "Создать %1", "Create %1", "創建 %1"},
    {"^Установить (.+)$", "Установить %1", "Place %1", "放置 %1"},
};

// The static list is filled once, on the first call, and later calls return a reference to the
// same list, so the expressions aren't built again for each name.
const std::vector<QRegularExpression>& compiled_patterns()
{
    static const std::vector<QRegularExpression> compiled = [] {
        std::vector<QRegularExpression> out;
        // One expression per row, in table order: localize_command_name uses the position in this
        // list as the index into kCommandPatterns, so no row may be skipped here.
        for (const auto& row : kCommandPatterns)
            out.emplace_back(QString::fromUtf8(row.pattern));
        return out;
    }();
    return compiled;
}

} // namespace

// The exact table has to be tried before the patterns. "Создать отрезок" also fits the general
// "Создать" pattern, which would leave the object untranslated as "Create отрезок"; the table
// gives "Create line".
QString localize_command_name(const QString& name, const QString& language_setting)
{
    for (const auto& row : kCommandTitles) {
        if (name == QString::fromUtf8(row.name))
            return choose_text(language_setting, QString::fromUtf8(row.ru), QString::fromUtf8(row.en),
                               QString::fromUtf8(row.zh));
    }
    const auto& patterns = compiled_patterns();
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const QRegularExpressionMatch m = patterns[i].match(name);
        if (!m.hasMatch())
            continue;
        // The same index leads from the compiled expression back to its titles.
        const CommandPattern& row = kCommandPatterns[i];
        // The language is chosen first and the caught part filled in afterwards. "Загрузить 250
        // точек" catches "250" and becomes "Load 250 points" in English. Since arg runs once, a
        // "%1" inside the caught text is inserted as it stands.
        return choose_text(language_setting, QString::fromUtf8(row.ru), QString::fromUtf8(row.en),
                           QString::fromUtf8(row.zh))
            .arg(m.captured(1));
    }
    // A name that neither stage knows, an empty one included, is shown as it was recorded.
    return name;
}
