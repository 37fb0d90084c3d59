/*
 * Sets up the labels of the window's status bar and shows the description and help boxes. The
 * labels are stored in window members, so that code elsewhere can update the coordinates and the
 * project name without searching for them. Texts are chosen by interface language and label
 * colours by theme, both at the moment of the call; a later change of either does not reach labels
 * already built. The two boxes build their text as HTML and fall back to a short fixed message if
 * that fails.
 */
#include "app/main_window.h"

#include "app/app_version.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>

namespace {

QString label_colour(bool dark)
{
    return dark ? QStringLiteral("#FFFFFF") : QStringLiteral("#000000");
}

} // namespace

// Meant to run once per window: each call creates four new labels and adds them to the bar, and a
// second call would leave the first four in place beside them.
void MainWindow::build_status_bar()
{
    // The member statusBar hides the base class method of the same name, hence the qualified call.
    // That method creates the bar if the window has none yet.
    if (!statusBar)
        statusBar = QMainWindow::statusBar();
    const QString colour = label_colour(is_dark_theme);
    // A monospaced font keeps the digits equally wide, so the numbers do not jump sideways as the
    // cursor moves.
    const QString mono = QStringLiteral("font-family: 'Consolas', 'Courier New', monospace; font-size: 9pt; color: %1;")
                             .arg(colour);
    const QString plain = QStringLiteral("font-size: 9pt; color: %1;").arg(colour);

    nord_label = new QLabel(QStringLiteral("North: 0.000"), this);
    nord_label->setStyleSheet(mono);
    nord_label->setFixedWidth(140);
    statusBar->addWidget(nord_label);

    east_label = new QLabel(QStringLiteral("East: 0.000"), this);
    east_label->setStyleSheet(mono);
    int width = 0;
    try {
        // The width is measured from a sample with seven digits before the point and three after,
        // using the word for East in the current language, plus 10 pixels of margin.
        const QString sample = _tr("Восток: 9999999.999", "East: 9999999.999", "東: 9999999.999");
        // Applies the style sheet now; otherwise font() could still report the default font and
        // the measured width would be wrong.
        east_label->ensurePolished();
        width = QFontMetrics(east_label->font()).horizontalAdvance(sample) + 10;
    } catch (...) {
        width = 0;
    }
    // A measurement of zero still gives 0 + 10 = 10, and an exception leaves 0, so 10 or less
    // means that measuring failed and a fixed width is used.
    if (width <= 10) {
        try {
            // The Russian word is the longer one, so it gets 160 pixels and the other languages
            // 140.
            width = language.trimmed().startsWith(QStringLiteral("рус"), Qt::CaseInsensitive) ? 160 : 140;
        } catch (...) {
            width = 150;
        }
    }
    east_label->setFixedWidth(width);
    statusBar->addWidget(east_label);

    project_label = new QLabel(_tr("Название проекта", "Project name", "項目名稱"), this);
    project_label->setStyleSheet(plain);
    project_label->setAlignment(Qt::AlignCenter);
    // The coordinate labels are added without a stretch factor, so the spare width of the bar goes
    // to the project name.
    statusBar->addWidget(project_label, 2);

    permanent_label = new QLabel(_tr("Teskar — топографические планы и модели рельефа",
                                     "Teskar — topographic plans and terrain models", "Teskar — 地形圖與地形模型"),
                                 this);
    permanent_label->setStyleSheet(plain);
    // Added as a permanent widget, it stays visible while showMessage displays a temporary text,
    // which can cover the labels added with addWidget.
    statusBar->addPermanentWidget(permanent_label);
}

void MainWindow::show_about_description()
{
    try {
        // One topic of the description: a heading and a line of text, each in Russian, English and
        // Chinese. The tables below fill it by position, so the order of the fields matters.
        struct Section {
            const char* ru_heading;
            const char* en_heading;
            const char* zh_heading;
            const char* ru_line;
            const char* en_line;
            const char* zh_line;
        };
        static const Section sections[] = {
            {"Проекты:", "Projects:", "項目：",
             "создание нового, открытие/сохранение в JSON; загрузка точек из TXT/DXF.",
             "create/open/save JSON; import points from TXT/DXF.", "新建/打開/保存 JSON；從 TXT/DXF 導入點。"},
            {"Исходные данные:", "Inputs:", "輸入：", "точки с координатами (N, E, H), контуры, структурные линии.",
             "points with (N, E, H), boundaries, structural lines.", "點 (北、東、高程)、邊界、結構線。"},
            {"Сохранение и экспорт:", "Save & Export:", "保存與導出：",
             "проект (JSON), DXF (слои: точки, подписи, контуры, TIN), экспорт в OBJ/GeoJSON/PDF.",
             "project (JSON), DXF (layers: points, labels, contours, TIN), export OBJ/GeoJSON/PDF.",
             "項目 (JSON)、DXF（圖層：點、標註、等高線、TIN）、導出 OBJ/GeoJSON/PDF。"},
            {"Свойства проекта:", "Project Properties:", "項目屬性：",
             "имя и папка проекта, масштаб, шаг горизонталей, шаг утолщённых.",
             "name/folder, scale, contour interval, index contour step.", "名稱/文件夾、比例、等高距、加粗等高線步距。"},
            {"Настройки:", "Settings:", "設置：", "автосохранение (путь/интервал), размер курсора, язык интерфейса.",
             "autosave (path/interval), cursor size, UI language.", "自動保存（路徑/間隔）、光標大小、界面語言。"},
            {"Меню ‘Точки’:", "‘Points’:", "「點」：",
             "создать/удалить точки, редактировать высоту, загрузка из TXT/DXF.",
             "create/delete points, edit height, import TXT/DXF.", "創建/刪除點、編輯高程、從 TXT/DXF 導入。"},
            {"Меню ‘Поверхность’:", "‘Surface’:", "「表面」：",
             "контур вручную/авто, структурные линии, построить/удалить TIN, изменить ребро TIN.",
             "boundary manual/auto, structural lines, build/delete TIN, edit TIN edge.",
             "邊界（手動/自動）、結構線、構建/刪除 TIN、編輯 TIN 邊。"},
            {"Меню ‘Условные знаки’:", "‘Symbols’:", "「符號」：",
             "Лес, Трава, Кусты, Газон, Камни, Обрыв, Скала, Откос/Укреплённый, удаление знаков.",
             "Forest, Grass, Bushes, Lawn, Stones, Cliff, Rock, Slope/Fortified, delete symbols.",
             "森林、草地、灌木、草坪、石頭、懸崖、岩石、坡面/加固，刪除符號。"},
            {"Редактирование:", "Editing:", "編輯：",
             "панорамирование (средняя кнопка), масштабирование (колёсико/рамка), Undo/Redo.",
             "pan (middle button), zoom (wheel/window), Undo/Redo.", "平移（中鍵）、縮放（滾輪/框選）、撤銷/重做。"},
            {"Дополнительно:", "Extras:", "其他：",
             "локализация интерфейса, статус‑строка координат, контекстное меню (повтор/отмена).",
             "localization, coordinate status bar, context menu (repeat/undo).", "本地化、坐標狀態欄、上下文菜單（重做/撤銷）。"},
        };
        QString html = QStringLiteral("<b>Teskar</b>") +
                       _tr(" — инструмент для создания TIN‑поверхностей и оформления плана.",
                           " — a tool for creating TIN surfaces and drafting.", "——用於創建 TIN 表面與製圖。");
        for (const Section& s : sections) {
            // The texts go into markup and are escaped first: "Save & Export:" becomes "Save &amp;
            // Export:". The tags are added outside the escaped parts.
            html += QStringLiteral("<br><br><b>") + _tr(s.ru_heading, s.en_heading, s.zh_heading).toHtmlEscaped() +
                    QStringLiteral("</b><br>") + _tr(s.ru_line, s.en_line, s.zh_line).toHtmlEscaped();
        }
        dialogs().information(this, _tr("Описание", "Description", "說明"), html);
    } catch (...) {
        // The fallback text is fixed and does not use _tr, so an error in choosing the language
        // cannot strike a second time.
        try {
            dialogs().information(this, QStringLiteral("Описание"), QStringLiteral("Краткое описание недоступно."));
        } catch (...) {
        }
    }
}

void MainWindow::show_about_help()
{
    try {
        const QString tagline = _tr("Teskar — топографические планы и модели рельефа",
                                    "Teskar — topographic plans and terrain models", "Teskar — 地形圖與地形模型");
        // The version is inserted after the language has been chosen, so each translation needs
        // its own %1.
        const QString version = _tr("Топографический редактор - версия %1", "Topographic editor - version %1",
                                    "地形編輯器 - 版本 %1")
                                    .arg(APP_VERSION);
        const QString date = _tr("Дата: %1", "Date: %1", "日期：%1").arg(APP_RELEASE_DATE);
        // The three values are escaped and then inserted by one arg() call, so a percent sign
        // followed by a digit in one of them is not taken for a placeholder.
        const QString html =
            QStringLiteral("<div style=\"font-family: Arial, Helvetica, sans-serif; font-size: 10pt;\">"
                           "<b style=\"color: #2e7d32;\">%1</b><br><br>"
                           "<span style=\"color: #000000;\">Teskar - Gradivo</span><br><br>"
                           "%2<br>%3</div>")
                .arg(tagline.toHtmlEscaped(), version.toHtmlEscaped(), date.toHtmlEscaped());
        dialogs().information(this, _tr("Справка", "Help", "幫助"), html);
    } catch (...) {
        try {
            dialogs().information(this, QStringLiteral("Help"), QStringLiteral("Help is not available."));
        } catch (...) {
        }
    }
}
