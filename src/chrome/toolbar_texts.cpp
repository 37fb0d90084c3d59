/*
 * Supplies the toolbar's block titles, button texts and tooltips in Russian, English and Chinese,
 * and works out the language code and the next language in the cycle. The three translate
 * functions search their own table by exact key and let choose_text pick one of the row's three
 * texts. A missing row is not an error: button texts and tooltips fall back to the key itself, and
 * block titles to a tidied form of the block id. The tables are built on first use and not changed
 * afterwards. The two language functions at the end work on the language name alone and do not
 * touch the tables.
 */
#include "chrome/toolbar_texts.h"

#include "app/language.h"

#include <QStringList>

// Rows are keyed by block id, and the three texts stand in the order Russian, English, Chinese, as
// in the two tables below. The order matters because the texts are told apart by position alone;
// two swapped texts would still compile and show up in the wrong language.
const TextTable& toolbar_block_title_table()
{
    static const TextTable t{
        {"file", {"Файл", "File", "文件"}},
        {"inputs", {"Параметры", "Parameters", "參數"}},
        {"import_points", {"Точки", "Points", "點"}},
        {"surface_tools", {"Поверхность", "Surface", "表面"}},
        {"cogo_tools", {"COGO", "COGO", "COGO"}},
        {"drawing_tools", {"Рисование", "Drawing", "繪圖"}},
        {"annotation_tools", {"Оформление", "Annotation", "標註"}},
        {"dimensions", {"Размеры", "Dimensions", "尺寸"}},
        {"symbols", {"Условные знаки", "Symbols", "符號"}},
        {"editing_tools", {"Редактирование", "Editing", "編輯"}},
        {"format", {"Формат", "Format", "格式"}},
        {"utility", {"Общие", "General", "通用"}},
    };
    return t;
}

// The key is an English phrase but is not what the user sees, not even in English: "Divide Line
// Equal" shows "Divide line into equal parts", and "Linear Dimension" shows "Linear". To reword a
// button, change the second text and leave the key alone. A changed key no longer matches what
// callers pass, and they would then get their own key back, untranslated, in every language.
const TextTable& toolbar_text_table()
{
    static const TextTable t{
        {"New", {"Новый", "New", "新的"}},
        {"Open", {"Открыть", "Open", "打開"}},
        {"Merge Projects", {"Объединить проекты", "Merge Projects", "合併項目"}},
        {"Save", {"Сохранить", "Save", "保存"}},
        {"Export KML", {"Экспорт KML", "Export KML", "導出 KML"}},
        {"Import TXT", {"Загрузить TXT", "Import TXT", "導入 TXT"}},
        {"Import DXF", {"Загрузить DXF", "Import DXF", "導入 DXF"}},
        {"New Point", {"Новая точка", "New Point", "新點"}},
        {"Edit Point Height", {"Изменить высоту точки", "Edit Point Height", "編輯點高程"}},
        {"Delete Point", {"Удалить точку", "Delete Point", "刪除點"}},
        {"Manual Contour", {"Ручной контур", "Manual Contour", "手動邊界"}},
        {"Auto Contour", {"Автоконтур", "Auto Contour", "自動等高線"}},
        {"Structural Line", {"Структурная линия", "Structural Line", "結構線"}},
        {"Create TIN", {"Создать TIN", "Create TIN", "創建 TIN"}},
        {"Edit TIN Edge", {"Изменить ребро TIN", "Edit TIN Edge", "編輯 TIN 邊"}},
        {"Smooth Contour Segment", {"Сгладить участок горизонтали", "Smooth Contour Segment", "平滑等高線段"}},
        {"4th from 3", {"4-я по 3-м", "4th from 3", "從3個點創建第4個"}},
        {"Perpendicular", {"Перпендикуляр", "Perpendicular", "垂直線"}},
        {"Linear Intersection", {"Линейная засечка", "Linear Intersection", "線性交點"}},
        {"Polar", {"Полярная", "Polar", "極坐標"}},
        {"Line Alignment", {"Створ", "Line Alignment", "對齊"}},
        {"Line Intersection", {"Пересечение линий", "Line Intersection", "線交點"}},
        {"Divide Line Equal", {"Деление на равные части", "Divide line into equal parts", "將線分成相等部分"}},
        {"Perpendicular to Line", {"Перпендикуляр на линию", "Perpendicular to line", "線的垂直線"}},
        {"Line", {"Отрезок", "Line", "線段"}},
        {"Polyline", {"Полилиния", "Polyline", "多段線"}},
        {"Circle", {"Окружность", "Circle", "圓"}},
        {"Arc", {"Дуга", "Arc", "弧"}},
        {"Rectangle", {"Прямоугольник", "Rectangle", "矩形"}},
        {"Stairs", {"Лестницы", "Stairs", "樓梯"}},
        {"Polygon", {"Полигон", "Polygon", "多邊形"}},
        {"Text", {"Текст", "Text", "文字"}},
        {"Coordinate Crosses", {"Координаты крестов", "Coordinate Crosses", "坐標十字"}},
        {"Coordinate Leader", {"Выноска координат", "Coordinate Leader", "坐標引線"}},
        {"Stationing", {"Пикетаж", "Stationing", "里程"}},
        {"Floor Height", {"Отметка высоты пола", "Floor Height", "樓面高度標記"}},
        {"Slope Height", {"Высота откоса", "Slope Height", "坡度高度"}},
        {"Water Edge", {"Урез воды", "Water Edge", "水位邊"}},
        {"Profile", {"Профиль", "Profile", "縱斷面"}},
        {"Linear Dimension", {"Линейный", "Linear", "線性"}},
        {"Angular Dimension", {"Угловой", "Angular", "角度"}},
        {"Forest", {"Лес", "Forest", "森林"}},
        {"Grass", {"Трава", "Grass", "草地"}},
        {"Bushes", {"Кусты", "Bushes", "灌木"}},
        {"Cliff", {"Обрыв", "Cliff", "懸崖"}},
        {"Slope", {"Откос", "Slope", "坡面"}},
        {"Select Object", {"Выбор объекта", "Select Object", "選擇對象"}},
        {"Delete", {"Удалить", "Delete", "刪除"}},
        {"Move", {"Переместить", "Move", "移動"}},
        {"Copy", {"Копировать", "Copy", "複製"}},
        {"Rotate", {"Повернуть", "Rotate", "旋轉"}},
        {"Scale", {"Масштабировать", "Scale", "縮放"}},
        {"Mirror", {"Зеркало", "Mirror", "鏡像"}},
        {"Offset", {"Подобие", "Offset", "偏移"}},
        {"Trim", {"Обрезать до линии", "Trim", "修剪"}},
        {"Extend", {"Удлинить до линии", "Extend", "延伸"}},
        {"Split", {"Разделить", "Split", "分割"}},
        {"Connect", {"Соединить", "Connect", "連接"}},
        {"Smooth Polyline", {"Сгладить полилинию", "Smooth polyline", "平滑多段線"}},
        {"Edit Text", {"Редактировать текст", "Edit text", "編輯文字"}},
        {"Point Format", {"Формат точки", "Point format", "點格式"}},
        {"Line Type", {"Тип линии", "Line type", "線型"}},
        {"Text Format", {"Формат текста", "Text format", "文字格式"}},
        {"Dimension Format", {"Размеры", "Dimensions", "尺寸"}},
        {"Undo", {"Отменить", "Undo", "撤銷"}},
        {"Redo", {"Вернуть", "Redo", "重做"}},
        {"Zoom In", {"Увеличить", "Zoom In", "放大"}},
        {"Zoom Out", {"Уменьшить", "Zoom Out", "縮小"}},
        {"Zoom Window", {"Показать в рамке", "Zoom Window", "框選縮放"}},
        {"Fit View", {"Показать всё", "Fit View", "適配視圖"}},
        {"Language", {"Язык", "Language", "語言"}},
        {"Theme", {"Тема", "Theme", "主題"}},
    };
    return t;
}

// Kept apart from the button texts because the same key can need different wording: "Select
// Object" gives "Select Object" on the button but "Select object" in the tooltip. Here too the
// shown English may differ from the key, as "Create contour manually" shows "Create boundary
// manually". A key found in both tables, such as "Delete" or "Move", has to be changed in both if
// its translation changes.
const TextTable& toolbar_tooltip_table()
{
    static const TextTable t{
        {"Create a new file", {"Создать новый файл", "Create a new file", "創建新文件"}},
        {"Open an existing file", {"Открыть существующий файл", "Open an existing file", "打開現有文件"}},
        {"Merge existing projects", {"Объединить проекты", "Merge existing projects", "合併項目"}},
        {"Save the current file", {"Сохранить текущий файл", "Save the current file", "保存當前文件"}},
        {"Export scene to KML", {"Экспорт сцены в KML", "Export scene to KML", "將場景導出為 KML"}},
        {"Import data from TXT file", {"Загрузить данные из файла TXT", "Import data from TXT file", "從 TXT 文件導入數據"}},
        {"Import data from DXF file", {"Загрузить данные из файла DXF", "Import data from DXF file", "從 DXF 文件導入數據"}},
        {"Create a new point", {"Создать новую точку", "Create a new point", "創建新點"}},
        {"Edit the height of a point", {"Изменить высоту точки", "Edit the height of a point", "修改點的高程"}},
        {"Delete selected point", {"Удалить выбранную точку", "Delete selected point", "刪除所選點"}},
        {"Create contour manually", {"Создать контур поверхности вручную", "Create boundary manually", "手動創建邊界"}},
        {"Create contour automatically", {"Создать контур автоматически", "Create contour automatically", "自動創建等高線"}},
        {"Create a structural line", {"Создать структурную линию", "Create a structural line", "創建結構線"}},
        {"Create a TIN surface", {"Построить TIN-поверхность", "Create a TIN surface", "創建 TIN 表面"}},
        {"Edit TIN edge", {"Изменить ребро TIN", "Edit TIN edge", "編輯 TIN 邊"}},
        {"Smooth selected contour segment", {"Сгладить выбранный участок горизонтали", "Smooth selected contour segment", "平滑所選等高線段"}},
        {"Create 4th point from 3 points", {"Создать 4-ю точку по 3-м точкам", "Create 4th point from 3 points", "從3個點創建第4個點"}},
        {"Create perpendicular point", {"Создать перпендикуляр", "Create perpendicular point", "創建垂直點"}},
        {"Create by linear intersection", {"Создать линейной засечкой", "Create by linear intersection", "按線性交會創建"}},
        {"Create by angle and distance (polar)", {"Создать по углу и расстоянию (полярная)", "Create by angle and distance (polar)", "按角度和距離創建（極坐標）"}},
        {"Create by line (alignment)", {"Создать в створе линии", "Create by line (alignment)", "按直線創建（對齊）"}},
        {"Create at line intersection", {"Создать на пересечении линий", "Create at line intersection", "在線交點處創建"}},
        {"Divide line into equal parts", {"Разделить линию на равные части", "Divide line into equal parts", "將線分成相等部分"}},
        {"Create perpendicular to line", {"Перпендикуляр на линию", "Create perpendicular to line", "線的垂直線"}},
        {"Draw a line", {"Нарисовать отрезок", "Draw a line", "繪製線段"}},
        {"Draw a polyline", {"Нарисовать полилинию", "Draw a polyline", "繪製多段線"}},
        {"Draw a circle (center, radius)", {"Нарисовать окружность (центр, радиус)", "Draw a circle (center, radius)", "繪製圓（圓心、半徑）"}},
        {"Draw an arc by 3 points", {"Нарисовать дугу по 3 точкам", "Draw an arc by 3 points", "通過3點繪製弧"}},
        {"Draw a rectangle", {"Нарисовать прямоугольник", "Draw a rectangle", "繪製矩形"}},
        {"Draw stairs", {"Нарисовать лестницу", "Draw stairs", "繪製樓梯"}},
        {"Draw a polygon", {"Нарисовать полигон", "Draw a polygon", "繪製多邊形"}},
        {"Add text", {"Добавить текст", "Add text", "添加文字"}},
        {"Add coordinate crosses", {"Добавить координатные кресты", "Add coordinate crosses", "添加坐標十字"}},
        {"Add coordinate leader", {"Добавить выноску координат", "Add coordinate leader", "添加坐標引線"}},
        {"Add stationing along line", {"Добавить пикетаж вдоль линии", "Add stationing along line", "沿線添加里程"}},
        {"Add 1st floor height mark", {"Добавить отметку высоты пола 1-го этажа", "Add 1st floor height mark", "添加一樓地面高度標記"}},
        {"Add slope, wall, parapet height", {"Добавить высоту откоса, стены, парапета", "Add slope, wall, parapet height", "添加坡、牆、女兒牆高度"}},
        {"Add water edge mark", {"Добавить отметку уреза воды", "Add water edge mark", "添加水位邊標記"}},
        {"Create profile from line in model", {"Построить профиль по линии в модели", "Create profile from line in model", "根據模型中的線創建縱斷面"}},
        {"Add linear dimension", {"Добавить линейный размер", "Add linear dimension", "添加線性尺寸"}},
        {"Add angular dimension", {"Добавить угловой размер", "Add angular dimension", "添加角度尺寸"}},
        {"Add forest symbol", {"Добавить знак леса", "Add forest symbol", "添加森林符號"}},
        {"Add grass symbol", {"Добавить знак травы", "Add grass symbol", "添加草地符號"}},
        {"Add bushes symbol", {"Добавить знак кустов", "Add bushes symbol", "添加灌木符號"}},
        {"Add cliff symbol", {"Добавить знак обрыва", "Add cliff symbol", "添加懸崖符號"}},
        {"Add slope symbol", {"Добавить знак откоса", "Add slope symbol", "添加坡面符號"}},
        {"Select Object", {"Выбор объекта", "Select object", "選擇對象"}},
        {"Delete", {"Удалить", "Delete", "刪除"}},
        {"Move", {"Переместить", "Move", "移動"}},
        {"Copy", {"Копировать", "Copy", "複製"}},
        {"Rotate", {"Повернуть", "Rotate", "旋轉"}},
        {"Scale", {"Масштабировать", "Scale", "縮放"}},
        {"Mirror", {"Зеркало", "Mirror", "鏡像"}},
        {"Offset selected object", {"Сместить выбранный объект", "Offset selected object", "偏移所選對象"}},
        {"Trim", {"Обрезать до линии", "Trim", "修剪"}},
        {"Extend", {"Удлинить до линии", "Extend", "延伸"}},
        {"Split", {"Разделить", "Split", "分割"}},
        {"Connect", {"Соединить", "Connect", "連接"}},
        {"Smooth selected polyline", {"Сгладить выбранную полилинию", "Smooth selected polyline", "平滑所選多段線"}},
        {"Edit Text", {"Редактировать текст", "Edit text", "編輯文字"}},
        {"Open point format settings", {"Открыть настройки формата точки", "Open point format settings", "打開點格式設置"}},
        {"Open line type settings", {"Открыть настройки типа линии", "Open line type settings", "打開線型設置"}},
        {"Open text format settings", {"Открыть настройки формата текста", "Open text format settings", "打開文字格式設置"}},
        {"Open dimension format settings", {"Открыть настройки формата размеров", "Open dimension format settings", "打開尺寸格式設置"}},
        {"Undo the last action", {"Отменить последнее действие", "Undo the last action", "撤銷上一步"}},
        {"Redo the last action", {"Вернуть отменённое действие", "Redo the last action", "重做上一步"}},
        {"Increase zoom level", {"Увеличить масштаб вида", "Increase zoom level", "放大視圖"}},
        {"Decrease zoom level", {"Уменьшить масштаб вида", "Decrease zoom level", "縮小視圖"}},
        {"Zoom window selection", {"Показать область в рамке", "Zoom to window selection", "框選縮放"}},
        {"Fit view to screen", {"Показать всё", "Fit view to screen", "適配到視窗"}},
        {"Change language", {"Сменить язык", "Change language", "切換語言"}},
        {"Toggle light/dark theme", {"Переключить светлую/тёмную тему", "Toggle light/dark theme", "切換淺色/深色主題"}},
    };
    return t;
}

// These are icon keys, not text keys: "google_earth" is the one that main_menu_icon_table gives to
// export_kml_action. If the key is renamed there, this set needs the same change, since nothing
// links the two strings.
const std::set<QString>& color_toolbar_icon_keys()
{
    static const std::set<QString> keys{QStringLiteral("google_earth")};
    return keys;
}

namespace {

// Compares whole keys, with case and spaces counting, so "new" does not find "New". The scan runs
// from the top and the first match wins, which means that a second row with the same key would
// never be shown. The result points into the table itself, so it stays valid only as long as the
// table does; the tables passed here are static. It is nullptr when no row matches.
const TextTriple* find_row(const TextTable& table, const QString& key)
{
    for (const auto& [k, triple] : table)
        if (key == QString::fromUtf8(k))
            return &triple;
    return nullptr;
}

// An empty key gives an empty string without a search. An unknown key comes back as it is, so a
// button without a row still shows readable text, though the same text in each language.
QString lookup(const TextTable& table, const QString& key, const QString& language)
{
    if (key.isEmpty())
        return QString();
    // Only the row is decided here. The language name is handed on unchanged, and choose_text does
    // the matching. The texts are decoded as UTF-8, which the Russian and Chinese ones need.
    if (const TextTriple* row = find_row(table, key))
        return choose_text(language, QString::fromUtf8(row->ru), QString::fromUtf8(row->en), QString::fromUtf8(row->zh));
    return key;
}

} // namespace

// For the key "Dimension Format" the texts to choose from are "Размеры", "Dimensions" and "尺寸"; a
// key without a row, say "Hatch", comes back as "Hatch".
QString translate_toolbar_text(const QString& key, const QString& language)
{
    return lookup(toolbar_text_table(), key, language);
}

// Expects the full tooltip phrase as its key, not the button's key. "New" has no row in this table
// and would come back as "New", while "Create a new file" is translated.
QString translate_toolbar_tooltip(const QString& key, const QString& language)
{
    return lookup(toolbar_tooltip_table(), key, language);
}

QString translate_toolbar_block_title(const QString& block_id, const QString& language)
{
    if (block_id.isEmpty())
        return QString();
    // The row is looked for first because lookup returns the key for a missing row, which could
    // not be told from a translation. Without this test an unknown block would show its raw id,
    // underscores included.
    if (find_row(toolbar_block_title_table(), block_id))
        return lookup(toolbar_block_title_table(), block_id, language);
    QString title = block_id;
    title.replace(QLatin1Char('_'), QLatin1Char(' '));
    // Indexing the first character needs a title that is not empty, which the early return for an
    // empty id ensures. Only this one letter is raised: "road_signs" becomes "Road signs".
    title[0] = title[0].toUpper();
    return title;
}

// Reduces a language name to a two-letter code by looking for fragments in its lower-case form, so
// "English" and "ENGLISH" give the same result. An empty name counts as Russian.
QString language_code(const QString& language)
{
    // Not trimmed, and English is tested first: "Русский/English" shows "EN".
    const QString l = (language.isEmpty() ? QStringLiteral("Русский") : language).toLower();
    // The Russian word for the language is accepted too: "Английский" in lower case contains
    // "англ".
    if (l.contains(QStringLiteral("eng")) || l.contains(QStringLiteral("англ")))
        return QStringLiteral("EN");
    // The single character is enough for "中國人", the name next_language uses for Chinese, and
    // "Китайский" is caught by the first test.
    if (l.contains(QStringLiteral("китай")) || l.contains(QStringLiteral("中")))
        return QStringLiteral("ZH");
    // Whatever matched neither test ends here, so an unknown name such as "Deutsch" also shows
    // "RU".
    return QStringLiteral("RU");
}

// Steps through the languages in a fixed circle: Russian to English, English to Chinese, Chinese
// back to Russian.
QString next_language(const QString& current)
{
    // The position in this list is the order of the cycle. A language added at the end joins it
    // without further change, since the wrap-around uses the list's size; the fallback below,
    // however, relies on English staying at index 1.
    static const QStringList order{QStringLiteral("Русский"), QStringLiteral("English"), QStringLiteral("中國人")};
    const QString value = current.isEmpty() ? order[0] : current;
    // Unlike language_code, this needs the exact name. "english" or a code such as "ZH" is not
    // found and gives -1.
    const int at = order.indexOf(value);
    // From "中國人" at index 2 the next index is (2 + 1) % 3 = 0, which is Russian again. A name not
    // in the list leads to English, the same step as from Russian, so an unexpected value still
    // brings the user back into the cycle.
    return at < 0 ? order[1] : order[(at + 1) % order.size()];
}
