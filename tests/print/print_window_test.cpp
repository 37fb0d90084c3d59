// File > Print PDF on the real window: the settings dialog, its defaults, the output run
// with its boxes and progress, and what a failed or cancelled run leaves behind.
#include "app/main_window.h"
#include "common/save_dialogs.h"
#include "canvas/drawing_widget.h"
#include "print/pdf_output_run_gui.h"
#include "surface/main_window_surface_host.h"
#include "print/pdf_print_settings_dialog.h"
#include "print/tiled_pdf_export.h"

#include "print/poppler.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

namespace {

struct Session {
    QTemporaryDir dir;
    MainWindow w;
    // Borrowed pointer: the window owns the object after set_dialogs, so it is valid only as long
    // as w is.
    SaveDialogs* s = nullptr;
    explicit Session(const QString& language = QStringLiteral("English"))
    {
        auto svc = std::make_unique<SaveDialogs>();
        // Has to be taken before the move below, which leaves svc null.
        s = svc.get();
        w.set_dialogs(std::move(svc));
        w.language = language;
        // A real name is needed because the placeholder name "Новый проект" counts as no project,
        // and the command then only warns.
        w.project().project_name = QStringLiteral("Участок");
        w.project().project_folder = dir.path();
        w.drawing_widget->project().completed_contours = std::vector<std::vector<PointPtr>>{
            {make_point("1", 2000, 1000, 0), make_point("2", 2000, 1350, 0), make_point("3", 2500, 1350, 0),
             make_point("4", 2500, 1000, 0)}};
    }
    // Returns the dialog the window tracks at the moment, which is the newest one, or null when
    // the command was refused.
    PdfPrintSettingsDialog* open()
    {
        w.menu_file_print_pdf();
        return qobject_cast<PdfPrintSettingsDialog*>(w._pdf_print_settings_dlg.data());
    }
    // The answer must be queued before the click, because the prompt is served inside it. The path
    // comes back whether or not a file was written, so failure tests can check that it does not
    // exist.
    QString create(PdfPrintSettingsDialog* d, const QString& name = QStringLiteral("plan.pdf"))
    {
        const QString path = dir.filePath(name);
        s->file_answers.push_back(path);
        d->btn_create->click();
        return path;
    }
};

TEST(PrintPdfCommand, NeedsAProject)
{
    Session t;
    t.w.project().project_name = QStringLiteral("Новый проект");
    EXPECT_EQ(t.open(), nullptr);
    EXPECT_EQ(t.s->count("warning"), 1);
    // The warning is the single recorded call; opening the dialog later adds none, so the count is
    // still 1 at the end.
    EXPECT_EQ(t.s->calls.size(), 1u);
    // The File menu item opens the dialog once a project is open.
    t.w.project().project_name = QStringLiteral("Участок");
    ASSERT_NE(t.w.print_pdf_action, nullptr);
    EXPECT_TRUE(t.w.print_pdf_action->isEnabled());
    t.w.print_pdf_action->trigger();
    ASSERT_NE(t.w._pdf_print_settings_dlg.data(), nullptr);
    EXPECT_TRUE(t.w._pdf_print_settings_dlg->isVisible());
    EXPECT_EQ(t.s->calls.size(), 1u);
}

TEST(PrintPdfCommand, DialogDefaultsAndScaleFromTheSurveyScale)
{
    struct Case {
        const char* survey;
        int scale;
    };
    // Halves round to the even neighbour: 1500.5 gives 1500 but 1501.5 gives 1502. Text that is no
    // number, infinity and values not above zero fall back to 1000, and large scales stop at
    // 1000000.
    const Case cases[] = {{"500", 500},   {"abc", 1000},    {"0", 1000},       {"-5", 1000},
                          {"1500.5", 1500}, {"1501.5", 1502}, {"2000000", 1000000}, {"inf", 1000}};
    for (const Case& c : cases)
        EXPECT_EQ(pdf_scale_default(QString::fromLatin1(c.survey)), c.scale) << c.survey;

    Session t;
    t.w.project().survey_scale = QStringLiteral("500");
    PdfPrintSettingsDialog* d = t.open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->isModal());
    EXPECT_EQ(d->windowTitle(), "PDF Print Settings");
    EXPECT_EQ(d->spin_scale->value(), 500);
    EXPECT_EQ(d->cmb_format->count(), 5);
    EXPECT_EQ(d->cmb_format->itemText(4), "A0");
    EXPECT_EQ(d->cmb_orient->itemText(1), "Landscape");
    EXPECT_EQ(d->btn_create->text(), "Create PDF");
    const PdfPrintSettings s = d->current_settings();
    EXPECT_EQ(s.page_format, "A4");
    EXPECT_EQ(s.orientation, "portrait");
    EXPECT_DOUBLE_EQ(s.margin_mm, 10.0);
    EXPECT_DOUBLE_EQ(s.overlap_mm, 10.0);
    d->cmb_orient->setCurrentIndex(1);
    d->cmb_format->setCurrentIndex(1);
    EXPECT_EQ(d->current_settings().orientation, "landscape");
    EXPECT_EQ(d->current_settings().page_format, "A3");
    // A second opening gives a new dialog; the first stays open.
    PdfPrintSettingsDialog* second = t.open();
    EXPECT_NE(second, d);
    EXPECT_TRUE(d->isVisible());
    second->btn_exit->click();
    // The pointer is read after the click, so the exit button may hide the dialog but must not
    // delete it on the spot.
    EXPECT_FALSE(second->isVisible());
}

TEST(PrintPdfCommand, CreatePdfWritesAllSheets)
{
    Session t;
    PdfPrintSettingsDialog* d = t.open();
    ASSERT_NE(d, nullptr);
    const QString path = t.create(d);
    // On failure the text of the last recorded box is printed, which usually holds the reason the
    // run stopped.
    ASSERT_EQ(t.s->count("information"), 1) << (t.s->last() ? t.s->last()->text.toStdString() : "");
    EXPECT_EQ(t.s->last("information")->title, "Done");
    EXPECT_EQ(t.s->last("information")->text, "PDF created: " + path + "\nSheets: 7");
    // The proposed file joins the project folder and the project name.
    EXPECT_EQ(t.s->proposed, QDir(t.dir.path()).filePath(QStringLiteral("Участок.pdf")));
    EXPECT_EQ(t.s->filters, "PDF files (*.pdf)");
    const poppler::Info info = poppler::info(path);
    EXPECT_EQ(info.pages, 7);
    EXPECT_EQ(info.page_sizes.value(1), "595.276 x 841.89");
    EXPECT_TRUE(poppler::page_text(path, 1).contains("Sheet Layout Diagram"));
    EXPECT_TRUE(d->isVisible());
}

TEST(PrintPdfCommand, ChinesePrint)
{
    Session t(QStringLiteral("中國人"));
    const QString path = t.create(t.open());
    ASSERT_EQ(t.s->count("information"), 1);
    EXPECT_TRUE(t.s->last("information")->text.endsWith(QStringLiteral("頁數：7")));
    // Page 1 is the layout diagram, so sheet 1 is found on page 2.
    EXPECT_TRUE(poppler::page_text(path, 2).contains(QStringLiteral("圖幅 1")));
}

TEST(PrintPdfCommand, FailuresShowTheErrorBoxAndLeaveNoFile)
{
    Session t;
    PdfPrintSettingsDialog* d = t.open();
    // Cancelled prompt: nothing at all.
    d->btn_create->click();
    EXPECT_EQ(t.s->count("save"), 1);
    EXPECT_EQ(t.s->calls.size(), 1u);

    // A print that cannot be made is refused before a file is asked for.
    const auto refused_before_the_file_dialog = [&] {
        EXPECT_EQ(t.s->count("save"), 1);
        t.s->file_answers.clear();
    };
    d->spin_overlap->setValue(95.0);
    const QString wide = t.create(d);
    refused_before_the_file_dialog();
    ASSERT_EQ(t.s->count("critical"), 1);
    EXPECT_EQ(t.s->last("critical")->title, "Error");
    EXPECT_EQ(t.s->last("critical")->text, QStringLiteral("Перекрытие слишком большое для выбранного формата/масштаба."));
    EXPECT_FALSE(QFile::exists(wide));

    d->spin_overlap->setValue(0.0);
    // At 1:50 without overlap a sheet covers 9.5 x 13.85 m, which makes 37 x 37 = 1369 sheets.
    d->spin_scale->setValue(50);
    t.create(d);
    refused_before_the_file_dialog();
    EXPECT_EQ(t.s->last("critical")->text, QStringLiteral("Слишком много листов: 1369 (не более 1000)."));

    d->spin_scale->setValue(1000);
    // The settings are valid again, so this run gets past the checks, asks for a file and fails
    // only on writing, which raises the save count to 2.
    const QString nowhere = t.create(d, QStringLiteral("missing/folder/plan.pdf"));
    EXPECT_TRUE(t.s->last("critical")->text.startsWith(QStringLiteral("Не удалось записать файл PDF")));
    EXPECT_FALSE(QFile::exists(nowhere));

    t.w.drawing_widget->project().completed_contours.clear();
    const QString none = t.create(d);
    EXPECT_EQ(t.s->count("save"), 2); // only the missing folder's
    EXPECT_EQ(t.s->last("critical")->text,
              QStringLiteral("Нет контуров поверхности для печати. Сначала создайте контур поверхности."));
    EXPECT_FALSE(QFile::exists(none));
    // One box for each failure: the overlap, the sheet count, the unwritable path and the missing
    // contours.
    EXPECT_EQ(t.s->count("critical"), 4);
    EXPECT_EQ(t.s->count("information"), 0);
    EXPECT_TRUE(d->isVisible());
}

TEST(PrintPdfCommand, PreviewButton)
{
    Session t;
    PdfPrintSettingsDialog* d = t.open();
    // An overlap the preview cannot cut reaches the dialog's error box: no window.
    d->spin_overlap->setValue(95.0);
    d->btn_preview->click();
    EXPECT_EQ(d->_preview.data(), nullptr);
    ASSERT_EQ(t.s->count("critical"), 1);
    EXPECT_EQ(t.s->last("critical")->text, QStringLiteral("Перекрытие слишком большое для выбранного формата/масштаба."));
    // Then the window opens, and a second press shows the same window.
    d->spin_overlap->setValue(10.0);
    d->btn_preview->click();
    QWidget* preview = d->_preview.data();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->windowTitle(), "PDF Print Preview");
    d->btn_preview->click();
    // The same pointer shows that the second press reuses the window instead of building another.
    EXPECT_EQ(d->_preview.data(), preview);
    EXPECT_EQ(t.s->count("information"), 0);
}

// The run prints a snapshot: a model change made by events processed between pages does
// not reach the file, the autosave does not fire meanwhile and runs again afterwards; the
// progress dialog counts the sheets.
TEST(PrintPdfCommand, PrintsASnapshotAndHoldsTheAutosave)
{
    Session t;
    int fired = 0;
    ASSERT_NE(t.w.autosave_timer, nullptr);
    // Counts real timeouts of the window's own timer. With an interval of 0 it would fire whenever
    // events are processed, so a count of 0 after the run means the timer was held throughout.
    QObject::connect(t.w.autosave_timer, &QTimer::timeout, [&] { ++fired; });
    t.w.autosave_path = t.dir.filePath(QStringLiteral("autosave.json"));
    t.w.autosave_timer->start(0);
    QStringList labels;
    int max_seen = 0;
    QTimer probe;
    // Fires each time the run processes events. The first tick already empties the live contours,
    // so a run that read the model again between pages could not finish its sheets.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        t.w.drawing_widget->project().completed_contours.clear();
        for (QProgressDialog* p : t.w.findChildren<QProgressDialog*>()) {
            labels << p->labelText();
            max_seen = std::max(max_seen, p->maximum());
        }
    });
    probe.start(0);
    PdfPrintSettingsDialog* d = t.open();
    const QString path = t.create(d);
    // Stopped before the checks so that no later event processing adds to the collected labels.
    probe.stop();
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(t.w.autosave_timer->isActive());
    // The slot refers to the local counter, which is destroyed before the window; a timer left
    // running could call it too late.
    t.w.autosave_timer->stop();
    EXPECT_TRUE(t.w.drawing_widget->project().completed_contours.empty()) << "the model change did run meanwhile";
    EXPECT_EQ(poppler::info(path).pages, 7);
    // Progress counts the six sheets; the layout page in front is not part of the maximum,
    // although the file has seven pages.
    EXPECT_EQ(max_seen, 6);
    EXPECT_TRUE(labels.contains("Creating PDF... Sheet 6 of 6")) << labels.join("|").toStdString();
    EXPECT_TRUE(d->findChildren<QProgressDialog*>().isEmpty());
}

} // namespace

// Chained QString::arg calls would take the marks in an inserted name for their own: after the
// path goes in, the next call would replace the "%1" of "odd%1name%2.pdf" with the sheet count.
// The second case has the marks in reverse order and a translated text.
TEST(PrintPdfCommand, PercentPlacesInTheFileNameAreShownAsTyped)
{
    struct Case {
        const char* language;
        const char* name;
        const char* head;
        const char* count_line;
    };
    const Case cases[] = {{"English", "odd%1name%2.pdf", "PDF created: ", "\nSheets: 7"},
                          {"Русский", "%2%1 план.pdf", "Создан PDF: ", "\nЛистов: 7"}};
    for (const Case& c : cases) {
        Session t(QString::fromUtf8(c.language));
        PdfPrintSettingsDialog* d = t.open();
        ASSERT_NE(d, nullptr);
        const QString path = t.create(d, QString::fromUtf8(c.name));
        ASSERT_EQ(t.s->count("information"), 1) << (t.s->last() ? t.s->last()->text.toStdString() : "");
        EXPECT_EQ(t.s->last("information")->text, QString::fromUtf8(c.head) + path + QString::fromUtf8(c.count_line));
        EXPECT_EQ(poppler::info(path).pages, 7) << c.name;
    }
}

namespace {

// A situational point prints the TIN's height under it, the others their own; the TIN's
// heights turn the index labels uphill.
TEST(PrintPdfCommand, SheetsShowTheHeightsTheCanvasShows)
{
    Session t;
    // The triangle is flat at 105.25, so any point inside it gets exactly that height and no
    // rounding enters the comparison.
    const PointPtr a = make_point("T1", 2200, 1010, 105.25), b = make_point("T2", 2200, 1170, 105.25),
                   c = make_point("T3", 2500, 1090, 105.25);
    // Its own height of 0.0 differs from the surface, so printing the wrong one of the two would
    // show up as "0.00".
    PointPtr s = make_point("S1", 2300, 1090, 0.0);
    s->situational = true;
    t.w.project().points.assign({a, b, c, s, make_point("P2", 2400, 1050, 12.35)});
    t.w.project().tin_triangles.assign({TinTriangle{{a, b, c}}});
    t.w.action_point_height->setChecked(true);
    PdfPrintSettingsDialog* d = t.open();
    ASSERT_NE(d, nullptr);
    const QString path = t.create(d);
    // Page 2 is sheet 1, covering east 990 to 1180 and north 2233 to 2510.
    const QString sheet = poppler::page_text(path, 2);
    EXPECT_TRUE(sheet.contains("S1")) << sheet.toStdString();
    EXPECT_EQ(sheet.count("105.25"), 2) << sheet.toStdString(); // T3 and S1; T1 and T2 lie south of sheet 1
    EXPECT_FALSE(sheet.contains("0.00"));
    EXPECT_TRUE(sheet.contains("12.35"));
    // The name ends 1 mm left of the point, the height starts 1 mm right of it.
    for (const poppler::Word& w : poppler::words(path, 2)) {
        if (w.text == "P2")
            EXPECT_NEAR(w.x1, 195.59, 0.5);
        if (w.text == "12.35")
            EXPECT_NEAR(w.x0, 201.26, 0.5);
    }
}

} // namespace

namespace {

// A sign whose block is unknown is left off the sheet; the Done box counts it.
TEST(PrintPdfCommand, ObjectsThatCouldNotBePrintedAreCounted)
{
    Session t;
    PointSignPlacement lost;
    lost.block_name = QStringLiteral("no such block");
    // The position is inside sheet 1, so the sign is lost because of its block name and not
    // because it lies off the paper.
    lost.east = 1050;
    lost.north = 2400;
    t.w.project().geodetic_symbols.assign({lost});
    const QString path = t.create(t.open());
    ASSERT_EQ(t.s->count("information"), 1);
    EXPECT_EQ(t.s->last("information")->text,
              "PDF created: " + path + "\nSheets: 7\n\nObjects that could not be printed: 1 (details in the log).");
    // A second run in the same window must start its count from zero, so its box has no such line.
    t.w.project().geodetic_symbols.clear();
    t.create(t.open(), QStringLiteral("clean.pdf"));
    EXPECT_FALSE(t.s->last("information")->text.contains("could not"));
}

} // namespace

namespace {

TEST(PrintPdfCommand, TheSnapshotCopiesAreaAndReliefSymbols)
{
    Session t;
    AreaSymbolRecord garden;
    garden.contour = {make_point("a", 2400, 1020, 0), make_point("b", 2400, 1040, 0), make_point("c", 2420, 1040, 0)};
    t.w.project().garden_areas.assign({garden});
    ReliefSymbolRecord fortified;
    fortified.upper = {make_point("u", 2300, 1020, 0), make_point("v", 2300, 1060, 0)};
    fortified.circles = {{1030, 2305, 0.4}};
    t.w.project().slope_fortified_symbols.assign({fortified});
    const PdfPrintSnapshot snap = pdf_print_snapshot(surface_host(t.w));
    // The record stored in the project shares its points with this one, so the change reaches the
    // live model. The snapshot has to hold plain coordinates, not the shared points, to keep 1020.
    garden.contour[0]->east = 0; // the print keeps what it copied
    ASSERT_EQ(snap.areas.at("garden_areas").size(), 1u);
    // Snapshot coordinates are (east, north), the reverse of make_point's order.
    EXPECT_EQ(snap.areas.at("garden_areas")[0].contour.front(), QPointF(1020, 2400));
    // A kind without symbols still has its entry; at() would throw if the key were absent.
    EXPECT_TRUE(snap.areas.at("talus_areas").empty());
    // Relief kinds are found by position, and slot 3 holds the fortified slopes; reordering the
    // slots would break this lookup without a compile error.
    ASSERT_EQ(snap.relief[3].size(), 1u);
    EXPECT_EQ(snap.relief[3][0].upper.back(), QPointF(1060, 2300));
    EXPECT_EQ(snap.relief[3][0].circles.size(), 1u);
}

} // namespace
