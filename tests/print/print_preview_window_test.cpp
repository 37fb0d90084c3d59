// The print preview window on the real main window: the sheets and plan it draws, its
// options and navigation, printing from it, and its refusals.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "common/save_dialogs.h"
#include "print/pdf_print_preview_gui.h"
#include "print/pdf_print_settings_dialog.h"
#include "print/poppler.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QToolBar>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// A main window with scripted dialogs and one rectangular boundary. The folder is declared before
// the window, so it is removed only after the window is destroyed.
struct Session {
    QTemporaryDir dir;
    MainWindow w;
    SaveDialogs* s = nullptr;
    PdfPrintSettingsDialog* d = nullptr;
    Session()
    {
        auto svc = std::make_unique<SaveDialogs>();
        // Taken before the move, which empties svc. The window owns the object from then on, and
        // the tests use this pointer to queue answers and read back what was shown.
        s = svc.get();
        w.set_dialogs(std::move(svc));
        w.language = QStringLiteral("English");
        w.project().project_name = QStringLiteral("Участок");
        w.project().project_folder = dir.path();
        // After the name, make_point takes the northing and then the easting. The rectangle
        // therefore runs from 1000 to 1350 across and from 2000 to 2500 upwards.
        w.drawing_widget->project().completed_contours = std::vector<std::vector<PointPtr>>{
            {make_point("1", 2000, 1000, 0), make_point("2", 2000, 1350, 0), make_point("3", 2500, 1350, 0),
             make_point("4", 2500, 1000, 0)}};
    }
    // The first call opens the settings dialog, and later calls click Preview again in that same
    // dialog, so a test can change a setting in between. The result is null if no preview window
    // exists, hence the ASSERT_NE that follows in the tests.
    PdfPrintPreviewWindow* preview()
    {
        if (!d) {
            w.menu_file_print_pdf();
            d = qobject_cast<PdfPrintSettingsDialog*>(w._pdf_print_settings_dlg.data());
        }
        d->btn_preview->click();
        return qobject_cast<PdfPrintPreviewWindow*>(d->_preview.data());
    }
};

// Ascending order lists the bottom item first, and siblings of equal height in the order they were
// added, so index 0 can stand for the first sheet. The cast compares the item's type, so a
// rectangle is not returned among the paths.
template <class T>
std::vector<T*> items_of(QGraphicsScene* scene)
{
    std::vector<T*> out;
    const QList<QGraphicsItem*> all = scene->items(Qt::AscendingOrder);
    for (QGraphicsItem* i : all)
        if (auto* t = qgraphicsitem_cast<T*>(i))
            out.push_back(t);
    return out;
}

QStringList labels(QGraphicsScene* scene)
{
    QStringList out;
    for (auto* t : items_of<QGraphicsSimpleTextItem>(scene))
        out << t->text();
    // Sorting makes the comparison independent of drawing order. It is a text sort, so "Sheet 10"
    // would come before "Sheet 2"; the lists compared here stop at six.
    out.sort();
    return out;
}

TEST(PrintPreview, SheetsMeetEdgeToEdgeBetweenTheMatchLines)
{
    Session t;
    PdfPrintPreviewWindow* p = t.preview();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->windowTitle(), "PDF Print Preview");
    // The sheets drawn below are 170 wide, so two of them reach 1340, short of the boundary's
    // 1350. A third column is needed, and two rows of three make six.
    ASSERT_EQ(p->tiles().size(), 6u);
    EXPECT_DOUBLE_EQ(p->tiles()[0].x0, 990.0);
    EXPECT_DOUBLE_EQ(p->tiles()[0].x1, 1180.0);
    const auto rects = items_of<QGraphicsRectItem>(p->scene);
    ASSERT_EQ(rects.size(), 6u);
    const QRectF first = rects[0]->rect(), second = rects[1]->rect();
    // The drawn rectangle is the tile cut back to its match lines, 10 on either side: 990 + 10 =
    // 1000 and 1180 - 10 = 1170. The next sheet starts at that same 1170, so no gap or overlap
    // shows.
    EXPECT_DOUBLE_EQ(first.left(), 1000.0);
    EXPECT_DOUBLE_EQ(first.right(), 1170.0);
    EXPECT_DOUBLE_EQ(second.left(), 1170.0);
    EXPECT_DOUBLE_EQ(second.right(), 1340.0);
    // A cosmetic pen keeps its width in screen pixels at any zoom.
    EXPECT_TRUE(rects[0]->pen().isCosmetic());
    EXPECT_EQ(labels(p->scene), (QStringList{"Sheet 1", "Sheet 2", "Sheet 3", "Sheet 4", "Sheet 5", "Sheet 6"}));
    // The label sits inside its sheet near the northern edge.
    const QRectF label = items_of<QGraphicsSimpleTextItem>(p->scene)[0]->sceneBoundingRect();
    // Measured in scene coordinates, because the item's own rectangle leaves out its scaling. The
    // top of a sheet is its northern edge, as northings are negated in the scene.
    EXPECT_NEAR(label.height(), 0.15 * first.height(), 1e-6);
    EXPECT_NEAR(label.top(), first.top() + 0.02 * first.height(), 1e-6);
    EXPECT_NEAR(label.center().x(), first.center().x(), 1e-6);
}

TEST(PrintPreview, ToolbarShowsItsTextsWhereAnIconIsMissing)
{
    Session t;
    // Set before the first preview() call, so that the dialog and the preview are both created in
    // this language.
    t.w.language = QStringLiteral("Русский");
    PdfPrintPreviewWindow* p = t.preview();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Просмотр печати PDF"));
    QStringList texts;
    for (QAction* a : p->toolbar->actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Увеличить вид", "Уменьшить вид", "Показать всё", "Показать в рамке"}));
    // The test's working folder holds no icons.
    EXPECT_TRUE(p->toolbar->actions()[0]->icon().isNull());
    EXPECT_EQ(p->btn_print_sel->text(), QStringLiteral("Печатать Лист(ы)"));
    EXPECT_EQ(p->chk_center->text(), QStringLiteral("центрировать"));
}

TEST(PrintPreview, TwoOverlappingBoundariesShowOneRedOutline)
{
    Session t;
    // Two squares of side 200 that share a 100 by 100 corner. The second repeats its first point
    // at the end and the first does not, so both closed and open point lists are covered.
    t.w.drawing_widget->project().completed_contours = std::vector<std::vector<PointPtr>>{
        {make_point("1", 2000, 1000, 0), make_point("2", 2000, 1200, 0), make_point("3", 2200, 1200, 0),
         make_point("4", 2200, 1000, 0)},
        {make_point("5", 2100, 1100, 0), make_point("6", 2100, 1300, 0), make_point("7", 2300, 1300, 0),
         make_point("8", 2300, 1100, 0), make_point("5b", 2100, 1100, 0)}};
    PdfPrintPreviewWindow* p = t.preview();
    ASSERT_NE(p, nullptr);
    std::vector<QGraphicsPathItem*> red;
    // Other items in the scene may be paths too, so the boundary is picked out by its pen colour.
    for (auto* i : items_of<QGraphicsPathItem>(p->scene))
        if (i->pen().color() == QColor(220, 0, 0))
            red.push_back(i);
    ASSERT_EQ(red.size(), 1u);
    const QList<QPolygonF> rings = red[0]->path().toSubpathPolygons();
    // A single ring means the squares were merged. Two separate outlines in one path would pass
    // the item count above but give two rings here.
    ASSERT_EQ(rings.size(), 1);
    // Eastings become x unchanged and northings become negative y, so 2000 to 2300 turns into
    // -2000 to -2300 with north at the top.
    EXPECT_EQ(red[0]->path().boundingRect(), QRectF(QPointF(1000, -2300), QPointF(1300, -2000)));
    EXPECT_DOUBLE_EQ(red[0]->pen().widthF(), 3.0);
}

TEST(PrintPreview, FitToSheetShowsOneSheetAndCenterThenChangesNothing)
{
    Session t;
    PdfPrintPreviewWindow* p = t.preview();
    ASSERT_NE(p, nullptr);
    p->chk_fit_to_sheet->setChecked(true);
    // The toggle takes effect inside setChecked, so the scene can be read at once without running
    // the event loop.
    auto rects = items_of<QGraphicsRectItem>(p->scene);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(labels(p->scene), QStringList{"Sheet 1"});
    const QRectF sheet = rects[0]->rect();
    QRectF outline;
    for (auto* i : items_of<QGraphicsPathItem>(p->scene))
        if (i->pen().color() == QColor(220, 0, 0))
            outline = i->path().boundingRect();
    // The outline stays an empty rectangle if no red path was found, so this also guards the
    // comparisons below.
    ASSERT_FALSE(outline.isEmpty());
    EXPECT_TRUE(sheet.contains(outline));
    // Scaled to fill the sheet but for the inset.
    EXPECT_GT(outline.width(), 0.9 * sheet.width());

    p->chk_center->setChecked(true);
    // Fetched anew because changing an option may rebuild the scene, and pointers to the earlier
    // items would then dangle.
    rects = items_of<QGraphicsRectItem>(p->scene);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0]->rect(), sheet);
    for (auto* i : items_of<QGraphicsPathItem>(p->scene))
        if (i->pen().color() == QColor(220, 0, 0))
            EXPECT_EQ(i->path().boundingRect(), outline);
}

TEST(PrintPreview, LargeCirclesAndArcsAreShownAtTenMetres)
{
    Session t;
    auto el = [](const char* type, DataMap d) { return std::make_shared<DrawElement>(type, std::move(d)); };
    // If the draw flag were ignored, this would add a second line item to the one counted below.
    auto hidden = el("line", {{"p1", DataValue::pair(0, 0)}, {"p2", DataValue::pair(5, 5)}});
    hidden->draw = false;
    // DataValue::pair holds x and then y, the reverse of the northing-first order in make_point.
    t.w.project().draw_elements.assign({el("circle", {{"center", DataValue::pair(1100, 2100)}, {"radius", 25.0}}),
                              el("circle", {{"center", DataValue::pair(1200, 2100)}, {"radius", 4.0}}),
                              el("arc", {{"center", DataValue::pair(1100, 2300)}, {"radius", 25.0},
                                         {"start_angle", 0.0}, {"end_angle", 90.0}}),
                              el("text", {{"position", DataValue::pair(1100, 2200)}, {"text", "X"}}), hidden});
    t.w.project().elevation_contours.assign({ElevationContour{150.0, {{QPointF(1000, 2000), QPointF(1010, 2010)}}, true},
                                   ElevationContour{151.0, {{QPointF(1000, 2000), QPointF(1010, 2010)}}, false}});
    PdfPrintPreviewWindow* p = t.preview();
    ASSERT_NE(p, nullptr);
    const auto circles = items_of<QGraphicsEllipseItem>(p->scene);
    ASSERT_EQ(circles.size(), 2u);
    // Radius 25 is cut to 10 about the centre (1100, -2100), which gives left 1090, top -2110 and
    // a side of 20. Radius 4 is below the limit, so the next circle keeps its true size of 8
    // across.
    EXPECT_EQ(circles[0]->rect(), QRectF(1090, -2110, 20, 20));
    EXPECT_EQ(circles[1]->rect(), QRectF(1196, -2104, 8, 8));
    const auto lines = items_of<QGraphicsLineItem>(p->scene);
    ASSERT_EQ(lines.size(), 1u); // the arc's chord; the hidden line is left out
    // The arc is drawn as one straight line between its ends, with its radius also cut to 10. From
    // the centre (1100, -2300), 0 degrees gives (1110, -2300) and 90 degrees, being north, gives
    // (1100, -2310).
    EXPECT_NEAR(lines[0]->line().p1().x(), 1110, 1e-9);
    EXPECT_NEAR(lines[0]->line().p1().y(), -2300, 1e-9);
    EXPECT_NEAR(lines[0]->line().p2().x(), 1100, 1e-9);
    EXPECT_NEAR(lines[0]->line().p2().y(), -2310, 1e-9);
    EXPECT_EQ(lines[0]->pen().color(), QColor(100, 100, 100));
    int brown = 0;
    for (auto* i : items_of<QGraphicsPathItem>(p->scene))
        brown += i->pen().color() == QColor(180, 120, 80);
    EXPECT_EQ(brown, 1); // the index level only
}

// Plays a left-button drag straight into the viewport. sendEvent delivers at once, so the view has
// handled the release when this returns. As in real input, the move names no button of its own but
// reports the left one as held, and the release reports none held.
void drag(QWidget* viewport, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &press);
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &release);
}

TEST(PrintPreview, ZoomWindowNeedsMoreThanFivePixelsBothWays)
{
    Session t;
    PdfPrintPreviewWindow* p = t.preview();
    ASSERT_NE(p, nullptr);
    // Lets the fit that is queued on showing run first; otherwise it could change the transform
    // after it was recorded.
    QCoreApplication::processEvents();
    const QTransform before = p->view->transform();
    p->view->start_zoom_window();
    // 5 pixels across and 40 down: the width is not above five, so the drag is refused although
    // the height is ample. The mode ends all the same, and each further attempt has to arm it
    // again.
    drag(p->view->viewport(), QPoint(100, 100), QPoint(105, 140));
    EXPECT_EQ(p->view->transform(), before);
    EXPECT_FALSE(p->view->zoom_window_mode());
    // Esc disarms without zooming.
    p->view->start_zoom_window();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(p->view, &esc);
    EXPECT_FALSE(p->view->zoom_window_mode());
    EXPECT_EQ(p->view->transform(), before);
    p->view->start_zoom_window();
    // One pixel wider, 6 by 40, is enough, and the horizontal scale grows.
    drag(p->view->viewport(), QPoint(100, 100), QPoint(106, 140));
    EXPECT_GT(p->view->transform().m11(), before.m11());
}

TEST(PrintPreview, WheelZoomsAndEscEndsAPan)
{
    Session t;
    PdfPrintPreviewWindow* p = t.preview();
    ASSERT_NE(p, nullptr);
    QCoreApplication::processEvents();
    QWidget* vp = p->view->viewport();
    const QPoint at(200, 200);
    // The delta is passed as the angle, where 120 is one notch of a common wheel; the pixel delta
    // stays empty.
    auto wheel = [&](QPoint delta) {
        QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QCoreApplication::sendEvent(vp, &e);
    };
    const double m0 = p->view->transform().m11();
    wheel(QPoint(0, 120));
    // One notch in multiplies the scale by 1.25 and one notch out by 0.8. As 1.25 * 0.8 = 1, the
    // second turn brings back the starting scale.
    EXPECT_NEAR(p->view->transform().m11(), m0 * 1.25, 1e-9 * m0);
    wheel(QPoint(0, -120));
    EXPECT_NEAR(p->view->transform().m11(), m0, 1e-9 * m0);
    // The vertical part is 0 here, and only a positive one zooms in.
    wheel(QPoint(120, 0)); // horizontal: out
    EXPECT_NEAR(p->view->transform().m11(), m0 * 0.8, 1e-9 * m0);

    // No release is sent after this press, so it must be Esc that ends the pan.
    QMouseEvent press(QEvent::MouseButtonPress, at, vp->mapToGlobal(at), Qt::MiddleButton, Qt::MiddleButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &press);
    EXPECT_TRUE(p->view->panning());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(p->view, &esc);
    EXPECT_FALSE(p->view->panning());
}

TEST(PrintPreview, EmptySceneFitsTheHundredMetreSquare)
{
    Session t;
    t.w.drawing_widget->project().completed_contours.clear();
    PdfPrintPreviewWindow* p = t.preview();
    ASSERT_NE(p, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(p->tiles().empty());
    const QRectF shown = p->view->mapToScene(p->view->viewport()->rect()).boundingRect();
    // The square from 0 to 100 with a margin of 5 on each side. The view keeps its proportions, so
    // the longer side depends on the window's shape; only the shorter one is held to at most 121,
    // that is 110 plus a tenth.
    EXPECT_TRUE(shown.contains(QRectF(-5, -5, 110, 110))) << shown.width() << " " << shown.height();
    EXPECT_LT(std::min(shown.width(), shown.height()), 110 * 1.1);
    EXPECT_NEAR(shown.center().x(), 50, 1.0);
    EXPECT_NEAR(shown.center().y(), 50, 1.0);
    // Print sheet(s) without sheets says so and asks nothing.
    p->btn_print_sel->click();
    ASSERT_NE(t.s->last("information"), nullptr);
    EXPECT_EQ(t.s->last("information")->title, "No sheets");
    EXPECT_EQ(t.s->last("information")->text, "No sheets to print.");
    EXPECT_EQ(t.s->count("text"), 0);
}

TEST(PrintPreview, FitsAgainOnceShown)
{
    Session t;
    PdfPrintPreviewWindow* p = t.preview();
    ASSERT_NE(p, nullptr);
    // Uses up the fit queued by the first showing, so the one seen below can come only from the
    // second.
    QCoreApplication::processEvents();
    p->hide();
    p->show();
    // Zooms made before the next event-loop turn are undone by the fit after showing.
    p->view->zoom_in();
    p->view->zoom_in();
    const double zoomed = p->view->transform().m11();
    QCoreApplication::processEvents();
    const double after_show = p->view->transform().m11();
    EXPECT_LT(after_show, zoomed);
    // An explicit fit leaves the scale as it was, which shows that the queued one had already
    // fitted the whole scene.
    p->view->fit_all();
    EXPECT_NEAR(p->view->transform().m11(), after_show, 1e-9 * after_show);
}

TEST(PrintPreview, OverlapTooLargeWarnsAndKeepsTheScene)
{
    Session t;
    PdfPrintPreviewWindow* p = t.preview();
    ASSERT_NE(p, nullptr);
    const int items = p->scene->items().size();
    t.d->spin_overlap->setValue(95.0);
    // The refused request hands back the same open window rather than a new or an empty one.
    EXPECT_EQ(t.preview(), p);
    ASSERT_EQ(t.s->count("warning"), 1);
    EXPECT_EQ(t.s->last("warning")->title, "Error");
    EXPECT_EQ(t.s->last("warning")->text, QStringLiteral("Перекрытие слишком большое для выбранного формата/масштаба."));
    EXPECT_EQ(p->scene->items().size(), items);
    EXPECT_EQ(p->tiles().size(), 6u);
    EXPECT_TRUE(p->isVisible());
    // Exit closes and destroys the window; the dialog forgets it.
    p->btn_exit->click();
    // A deferred delete is not carried out by processEvents here, so it is delivered explicitly
    // before the dialog's pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(t.d->_preview.data(), nullptr);
}

TEST(PrintPreview, PrintSheetsChecksTheTypedList)
{
    Session t;
    PdfPrintPreviewWindow* p = t.preview();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->tiles().size(), 6u);
    const QString path = t.dir.filePath("sel.pdf");
    t.s->text_answers.push_back("2-12");
    // Queued although no file should be asked for: if the range check came too late, the save
    // would go ahead and both checks below would fail.
    t.s->file_answers.push_back(path);
    p->btn_print_sel->click();
    ASSERT_NE(t.s->last("warning"), nullptr);
    EXPECT_EQ(t.s->last("warning")->title, "Error");
    // 2 to 6 exist, so the message names 7, the first sheet out of range.
    EXPECT_EQ(t.s->last("warning")->text, QStringLiteral("Лист 7 вне диапазона 1..6"));
    EXPECT_EQ(t.s->count("save"), 0);
    EXPECT_FALSE(QFile::exists(path));

    // The refused attempt left its file answer unused, so the queue is emptied before the next one
    // is added.
    t.s->file_answers.clear();
    // A range typed backwards is accepted and prints sheets 1 to 3, hence three pages.
    t.s->text_answers.push_back("3-1");
    t.s->file_answers.push_back(path);
    p->btn_print_sel->click();
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(poppler::info(path).pages, 3);
}

TEST(PrintPreview, FittedPrintAllGivesOneSheetWithoutScale)
{
    Session t;
    PdfPrintPreviewWindow* p = t.preview();
    ASSERT_NE(p, nullptr);
    p->chk_fit_to_sheet->setChecked(true);
    const QString path = t.dir.filePath("fit.pdf");
    t.s->file_answers.push_back(path);
    p->btn_print_all->click();
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(poppler::info(path).pages, 1);
    const QString text = poppler::page_text(path, 1);
    // Finding the sheet label proves that text was extracted, without which the missing "1:" of a
    // scale would mean nothing.
    EXPECT_TRUE(text.contains("Sheet 1")) << text.toStdString();
    EXPECT_FALSE(text.contains("1:")) << text.toStdString();
}

TEST(PrintPreview, PrintingAfterAPlanChangeUsesTheSheetsItShows)
{
    Session t;
    PdfPrintPreviewWindow* p = t.preview();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->tiles().size(), 6u);
    // The plan shrinks to one sheet while the preview stays open.
    t.w.drawing_widget->project().completed_contours = std::vector<std::vector<PointPtr>>{
        {make_point("1", 2000, 1000, 0), make_point("2", 2000, 1050, 0), make_point("3", 2050, 1050, 0)}};
    // The contours were replaced directly, so the revision is raised by hand to mark the model as
    // changed.
    ++t.w.project().model_revision;
    // Sheet 2 was valid among the six shown before. Its refusal with the range 1..1 shows that the
    // sheets are laid out anew before the typed list is checked.
    t.s->text_answers.push_back("2");
    p->btn_print_sel->click();
    EXPECT_EQ(p->tiles().size(), 1u);
    ASSERT_NE(t.s->last("warning"), nullptr);
    EXPECT_EQ(t.s->last("warning")->text, QStringLiteral("Лист 2 вне диапазона 1..1"));
    EXPECT_EQ(t.s->count("save"), 0);
}

} // namespace
