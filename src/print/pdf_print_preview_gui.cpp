// Scene coordinates are ground metres with x = east and y = -north, so that north is up.
#include "print/pdf_print_preview_gui.h"

#include "app/dialog_service.h"
#include "app/errors.h"
#include "app/light_theme.h"
#include "print/pdf_output_run_gui.h"
#include "print/print_outline.h"
#include "project/project.h"
#include "app/workbench.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRubberBand>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

// ---------------------------------------------------------------------------------
// View

PdfPreviewGraphicsView::PdfPreviewGraphicsView(QGraphicsScene* scene, QWidget* parent)
    : ProfileGraphicsView(scene, parent)
{
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
}

// An empty scene is fitted as a square of 100 by 100 units. When the items have no width or no
// height, the view stays as it is.
void PdfPreviewGraphicsView::fit_all()
{
    QRectF r = scene() && !scene()->items().isEmpty() ? scene()->itemsBoundingRect() : QRectF(0, 0, 100, 100);
    if (!(r.width() > 0.0) || !(r.height() > 0.0))
        return;
    _fit_scene_rect(r);
}

void PdfPreviewGraphicsView::_fit_scene_rect(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    // The negated comparison also turns away NaN, which a plain "<= 0" would let through.
    if (!(r.width() > 0.0) || !(r.height() > 0.0))
        return;
    // The margin is 5 % of the longer side on every side: 200 by 100 becomes 220 by 120. fit_into
    // computes its zoom from the same margin, so the two must be changed together.
    const double grow = 0.05 * std::max(r.width(), r.height());
    const QRectF target = r.adjusted(-grow, -grow, grow, grow);
    // The scene's own rectangle only grows: the view scrolls over what is drawn now, and
    // over the fitted square of an empty scene.
    QRectF room = target;
    if (scene() && !scene()->items().isEmpty())
        room = room.united(scene()->itemsBoundingRect());
    // Set before fitInView, because the view can only centre on what its scene rectangle lets it
    // scroll to.
    setSceneRect(room);
    fitInView(target, Qt::KeepAspectRatio);
}

// Escape ends a running pan and is consumed; in any other state the key goes on to the base class.
void PdfPreviewGraphicsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && _panning) {
        _panning = false;
        viewport()->unsetCursor();
        event->accept();
        return;
    }
    ProfileGraphicsView::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------
// Scene items

namespace {

// The width counts in view pixels at any zoom. Without the cosmetic flag it would be in scene
// units, that is metres of ground.
QPen cosmetic(int r, int g, int b, double width)
{
    QPen pen(QColor(r, g, b), width);
    pen.setCosmetic(true);
    return pen;
}

// Scene point of an (east, north) position.
QPointF scene_of(double e, double n) { return QPointF(e, -n); }

// Exactly two finite coordinates: a pair or a list of two numbers.
std::optional<QPointF> exact_xy(const DataValue* v)
{
    if (!v)
        return std::nullopt;
    double e = 0.0, n = 0.0;
    if (v->is_pair() && v->first().is_number() && v->second().is_number()) {
        e = v->first().to_double();
        n = v->second().to_double();
    } else if (v->is_list() && v->as_list().size() == 2 && v->as_list()[0].is_number() &&
               v->as_list()[1].is_number()) {
        e = v->as_list()[0].to_double();
        n = v->as_list()[1].to_double();
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(e) || !std::isfinite(n))
        return std::nullopt;
    // The result is already a scene point: (500, 200) gives (500, -200). Callers must not flip it
    // again.
    return scene_of(e, n);
}

// The union mapped into the single fitted sheet; identity otherwise.
struct FitMap {
    // While this is off, points and lengths pass unchanged, so the drawing code needs no separate
    // path for the tiled view.
    bool on = false;
    QPointF from, to;
    double s = 1.0;
    // Scales about the centre of the plan and moves that centre to the centre of the sheet. With
    // from (100, -100), to (10, -10) and s 0.5, the point (104, -100) lands on (12, -10).
    QPointF operator()(const QPointF& p) const { return on ? to + s * (p - from) : p; }
    double length(double d) const { return on ? s * d : d; }
};

// The part of a tile inside its overlap strips. A tile from 0 to 100 with an overlap of 10 shows
// 10 to 90; with an overlap of 50 nothing would remain, so the whole tile is shown instead.
QRectF shown_rect(const SheetTile& t, double overlap)
{
    double x0 = t.x0 + overlap, y0 = t.y0 + overlap, x1 = t.x1 - overlap, y1 = t.y1 - overlap;
    if (!(x1 > x0) || !(y1 > y0))
        x0 = t.x0, y0 = t.y0, x1 = t.x1, y1 = t.y1;
    // The larger northing comes first because it is the smaller y in the scene, which makes this
    // the top-left corner.
    return QRectF(scene_of(x0, y1), scene_of(x1, y0));
}

void add_sheet(QGraphicsScene& scene, const QRectF& rect, const QString& label)
{
    scene.addRect(rect, cosmetic(0, 0, 0, 1.0), Qt::NoBrush);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPointSizeF(12.0);
    auto* text = new QGraphicsSimpleTextItem(label);
    text->setFont(font);
    text->setBrush(Qt::black);
    const QRectF br = text->boundingRect();
    // Scales the label to 15 % of the sheet's height, but at least 1 scene unit: on a sheet 200
    // high it is 30 high, so a text box of height 20 gets a scale of 1.5. The test avoids a
    // division by zero.
    if (br.height() > 0.0)
        text->setScale(std::max(1.0, 0.15 * rect.height()) / br.height());
    const double s = text->scale();
    // setPos places the item's origin, not its box, so the box's own offset is taken off after
    // scaling. This centres the label across the sheet, just below the top edge.
    text->setPos(rect.center().x() - (br.left() + br.width() / 2.0) * s,
                 rect.top() + std::max(1.0, 0.02 * rect.height()) - br.top() * s);
    // The scene owns the item from here on and deletes it at the next clear().
    scene.addItem(text);
}

// The inset is 7 view pixels at the zoom the redraw ends with (the sheet fitted with its
// 5 % margin), so that a redraw of the same sheet maps the plan the same way.
FitMap fit_into(const QRectF& sheet, const QRectF& box, const QSize& viewport)
{
    FitMap map;
    const double longer = std::max(sheet.width(), sheet.height());
    // View pixels per scene unit once the view has been fitted; 0.1 of the longer side is the 5 %
    // margin counted twice. A 200 by 100 sheet in an 880 by 480 viewport gives 4, so 7 pixels are
    // an inset of 1.75 units.
    const double zoom = std::min(viewport.width() / (sheet.width() + 0.1 * longer),
                                 viewport.height() / (sheet.height() + 0.1 * longer));
    double inset = zoom > 0.0 ? 7.0 / zoom : 0.0;
    // In a tiny viewport 7 pixels could eat up the sheet. An inset above a tenth of the longer
    // side, or none at all, is replaced by 1 % of that side.
    if (!(inset > 0.0) || inset > 0.1 * longer)
        inset = 0.01 * longer;
    const QRectF target = sheet.adjusted(inset, inset, -inset, -inset);
    // A plan or target without area cannot be scaled; the map is returned switched off.
    if (!(target.width() > 0 && target.height() > 0 && box.width() > 0 && box.height() > 0))
        return map;
    // The smaller ratio keeps the proportions and the whole plan inside the target.
    const double s = std::min(target.width() / box.width(), target.height() / box.height());
    if (s > 0.0) {
        map.on = true;
        map.from = box.center();
        map.to = target.center();
        map.s = s;
    }
    return map;
}

// Draws a simplified form of one element. An empty type counts as a line, and a type not handled
// here draws nothing, as does an element whose coordinates cannot be read.
void add_element(QGraphicsScene& scene, const DrawElement& e, const FitMap& map, const QPen& pen)
{
    const DataMap& d = e.data;
    const QString type = e.element_type.isEmpty() ? QStringLiteral("line") : e.element_type;
    if (type == QLatin1String("line")) {
        const auto a = exact_xy(d.find(QStringLiteral("p1"))), b = exact_xy(d.find(QStringLiteral("p2")));
        if (a && b)
            scene.addLine(QLineF(map(*a), map(*b)), pen);
    } else if (type == QLatin1String("polyline")) {
        const DataValue* pts = d.find(QStringLiteral("points"));
        if (!pts || !pts->is_list() || pts->as_list().size() < 2)
            return;
        QPainterPath path;
        bool started = false;
        // An unreadable vertex is left out and its neighbours are joined directly. The first
        // readable one starts the path, wherever it stands in the list.
        for (const DataValue& v : pts->as_list())
            if (const auto p = exact_xy(&v)) {
                started ? path.lineTo(map(*p)) : path.moveTo(map(*p));
                started = true;
            }
        if (path.elementCount() >= 2)
            scene.addPath(path, pen, Qt::NoBrush);
    } else if (type == QLatin1String("circle") || type == QLatin1String("arc")) {
        const auto c = exact_xy(d.find(QStringLiteral("center")));
        const DataValue* rv = d.find(QStringLiteral("radius"));
        if (!c || !rv || !rv->is_number() || !std::isfinite(rv->to_double()))
            return;
        // Large circles and arcs are shown small: only where they stand matters here.
        const double r = std::min(rv->to_double(), 10.0);
        if (type == QLatin1String("circle")) {
            if (!(rv->to_double() > 0.0))
                return;
            // The limit of 10 was applied in ground metres, so in the fitted view the circle
            // shrinks or grows with the plan.
            const double rs = map.length(r);
            const QPointF m = map(*c);
            scene.addEllipse(QRectF(m.x() - rs, m.y() - rs, 2 * rs, 2 * rs), pen, Qt::NoBrush);
            return;
        }
        // Angles are in degrees; a missing or non-numeric one takes the default.
        auto angle = [&](const char* key, double def) {
            const DataValue* v = d.find(QLatin1String(key));
            return v && v->is_number() ? v->to_double() : def;
        };
        const double a0 = angle("start_angle", 0.0) * M_PI / 180.0, a1 = angle("end_angle", 360.0) * M_PI / 180.0;
        // An arc is shown only as the straight chord between its two ends. The sine is negated
        // because y points down in the scene: with r = 10, an angle of 90 degrees gives the offset
        // (0, -10), which is north. The ends are computed on the ground and mapped afterwards.
        const QPointF p0 = *c + QPointF(r * std::cos(a0), -r * std::sin(a0));
        const QPointF p1 = *c + QPointF(r * std::cos(a1), -r * std::sin(a1));
        scene.addLine(QLineF(map(p0), map(p1)), pen);
    }
}

// Only levels marked thick are drawn. Their points are stored as east and north, so they still
// need scene_of before the map.
void add_index_contours(QGraphicsScene& scene, const std::vector<ElevationContour>& levels, const FitMap& map)
{
    const QPen pen = cosmetic(180, 120, 80, 0.8);
    for (const ElevationContour& level : levels) {
        if (!level.thick)
            continue;
        for (const Polyline2D& line : level.polylines) {
            if (line.size() < 2)
                continue;
            QPainterPath path;
            path.moveTo(map(scene_of(line[0].x(), line[0].y())));
            for (std::size_t i = 1; i < line.size(); ++i)
                path.lineTo(map(scene_of(line[i].x(), line[i].y())));
            scene.addPath(path, pen, Qt::NoBrush);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------
// Window

PdfPrintPreviewWindow::PdfPrintPreviewWindow(Workbench* bench, const PdfPrintSettings& settings, QWidget* parent)
    : QMainWindow(parent ? parent : (bench ? bench->dialog_parent() : nullptr)), _bench(bench),
      _settings(settings.normalized())
{
    // The window deletes itself on closing, so a pointer kept elsewhere is dead afterwards unless
    // it is a guarded one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setWindowTitle(tr3("Просмотр печати PDF", "PDF Print Preview", "PDF 打印預覽"));
    resize(1100, 750);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    scene = new QGraphicsScene(this);
    view = new PdfPreviewGraphicsView(scene, central);
    layout->addWidget(view, 1);
    auto* row = new QHBoxLayout();
    chk_center = new QCheckBox(tr3("центрировать", "center", "居中"), central);
    chk_fit_to_sheet = new QCheckBox(tr3("вписать в лист", "fit to sheet", "適合頁面"), central);
    btn_print_all = new QPushButton(tr3("Печатать всё", "Print all", "全部打印"), central);
    btn_print_sel = new QPushButton(tr3("Печатать Лист(ы)", "Print sheet(s)", "打印指定頁"), central);
    btn_exit = new QPushButton(tr3("Выход", "Exit", "退出"), central);
    row->addWidget(chk_center);
    row->addWidget(chk_fit_to_sheet);
    row->addStretch(1);
    for (QPushButton* b : {btn_print_all, btn_print_sel, btn_exit})
        row->addWidget(b);
    layout->addLayout(row);
    setCentralWidget(central);
    _build_toolbar();

    // At construction a grid that cannot be cut ends here: the caller reports it.
    _render(_compute_tiles());

    // After construction redraws go through _render_or_warn, since an exception must not leave a
    // slot and enter Qt's event loop.
    connect(chk_center, &QCheckBox::toggled, this, [this] { _render_or_warn(); });
    connect(chk_fit_to_sheet, &QCheckBox::toggled, this, [this] { _render_or_warn(); });
    connect(btn_print_all, &QPushButton::clicked, this, [this] { _on_print_all(); });
    connect(btn_print_sel, &QPushButton::clicked, this, [this] { _on_print_selected(); });
    connect(btn_exit, &QPushButton::clicked, this, &QWidget::close);
    apply_light_theme(this, QStringLiteral("preview"));
}

// Without a bench there is no chosen language, and the Russian text is used.
QString PdfPrintPreviewWindow::tr3(const char* ru, const char* en, const char* zh) const
{
    return _bench ? _bench->tr(ru, en, zh) : QString::fromUtf8(ru);
}

void PdfPrintPreviewWindow::_build_toolbar()
{
    toolbar = new QToolBar(this);
    toolbar->setOrientation(Qt::Vertical);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(22, 22));
    addToolBar(Qt::LeftToolBarArea, toolbar);
    auto add = [&](const char* ru, const char* en, const char* zh, const char* icon, void (PdfPreviewGraphicsView::*slot)()) {
        QAction* a = toolbar->addAction(preview_icon(QString::fromLatin1(icon)), tr3(ru, en, zh));
        // The member pointer is captured by value because the connection outlives this call, in
        // which it is a local parameter.
        connect(a, &QAction::triggered, view, [this, slot] { (view->*slot)(); });
    };
    add("Увеличить вид", "Zoom in", "放大", "zoom_in.svg", &PdfPreviewGraphicsView::zoom_in);
    add("Уменьшить вид", "Zoom out", "縮小", "zoom_out.svg", &PdfPreviewGraphicsView::zoom_out);
    toolbar->addSeparator();
    add("Показать всё", "Show all", "顯示全部", "zoom_fit.svg", &PdfPreviewGraphicsView::fit_all);
    add("Показать в рамке", "Zoom window", "框選縮放", "zoom_in_box.svg", &PdfPreviewGraphicsView::start_zoom_window);
}

// Gives an empty grid when the contours have no bounding box. It may throw, so it changes no state
// and leaves the handling to its callers.
SheetGrid PdfPrintPreviewWindow::_compute_tiles() const
{
    const std::optional<PrintBBox> box = bbox_from_contours(_bench->project().completed_contours.vec());
    if (!box)
        return SheetGrid{};
    return chk_fit_to_sheet->isChecked() ? compute_single_fit_sheet(*box, _settings, chk_center->isChecked())
                                         : compute_tiles_for_bbox(*box, _settings, chk_center->isChecked());
}

// The grid is computed before _render clears anything, so after a warning the previous drawing and
// its tiles are still in place. False means nothing was redrawn.
bool PdfPrintPreviewWindow::_render_or_warn()
{
    SheetGrid grid;
    try {
        grid = _compute_tiles();
    } catch (const std::exception& e) {
        _bench->dialog_service()->warning(this, tr3("Ошибка", "Error", "錯誤"), exception_message(e));
        return false;
    }
    _render(grid);
    return true;
}

void PdfPrintPreviewWindow::_render(const SheetGrid& grid)
{
    const Project& project = _bench->project();
    // Deletes all earlier items, which is why no pointer to an item is kept between redraws.
    scene->clear();
    _tiles = grid.tiles;
    _rows = grid.rows;
    _cols = grid.cols;
    // Remembers which state of the model the drawing shows; _current_or_redrawn compares against
    // it before printing.
    _drawn_revision = _bench->project().model_revision;

    const double overlap = _settings.overlap_m();
    const QString label = tr3("Лист ", "Sheet ", "圖幅 ");
    for (const SheetTile& t : _tiles)
        add_sheet(*scene, shown_rect(t, overlap), label + QString::number(t.index));

    QPainterPath outline;
    for (const QPolygonF& ring : outline_rings(project.completed_contours.vec())) {
        QPolygonF s;
        for (const QPointF& p : ring)
            s << scene_of(p.x(), p.y());
        // Closes the ring, unless its last point already equals the first.
        if (!s.isEmpty() && s.first() != s.last())
            s << s.first();
        outline.addPolygon(s);
    }
    FitMap map;
    // The plan is moved into the sheet only in the fitted mode, with an outline to measure and
    // exactly one sheet. Otherwise the map stays off and the plan is drawn at its true position.
    if (chk_fit_to_sheet->isChecked() && !outline.isEmpty() && _tiles.size() == 1)
        map = fit_into(shown_rect(_tiles[0], overlap), outline.boundingRect(), view->viewport()->size());
    if (!outline.isEmpty()) {
        QPainterPath mapped;
        for (const QPolygonF& poly : outline.toSubpathPolygons()) {
            QPolygonF m;
            for (const QPointF& p : poly)
                m << map(p);
            mapped.addPolygon(m);
        }
        scene->addPath(mapped, cosmetic(220, 0, 0, 3.0), Qt::NoBrush);
    }
    const QPen grey = cosmetic(100, 100, 100, 1.2);
    for (const DrawElementPtr& e : project.draw_elements)
        if (e && e->draw)
            add_element(*scene, *e, map, grey);
    add_index_contours(*scene, project.elevation_contours.vec(), map);
    // Comes last because it measures the items present. It also brings about the zoom that
    // fit_into reckoned with.
    view->fit_all();
}

void PdfPrintPreviewWindow::update_settings(const PdfPrintSettings& settings)
{
    _settings = settings.normalized();
    _render_or_warn();
}

// The model can change while this window is open. An equal revision needs no redraw; otherwise the
// redraw decides, and false means a warning was shown and printing must not start. The settings
// are not compared, since changing them redraws at once.
bool PdfPrintPreviewWindow::_current_or_redrawn()
{
    return _bench->project().model_revision == _drawn_revision || _render_or_warn();
}

void PdfPrintPreviewWindow::_print(const std::optional<std::set<int>>& sheets)
{
    // Copied because the run handles events and asks for the settings more than once; a call of
    // update_settings in between must not change a print under way.
    const PdfPrintSettings settings = _settings;
    run_pdf_output(*_bench, this, [settings] { return settings; }, sheets, chk_center->isChecked(),
                   chk_fit_to_sheet->isChecked());
}

void PdfPrintPreviewWindow::_on_print_all()
{
    if (_current_or_redrawn())
        _print(std::nullopt);
}

void PdfPrintPreviewWindow::_on_print_selected()
{
    // Comes first because a redraw may change the number of sheets, and that number bounds the
    // selection below.
    if (!_current_or_redrawn())
        return;
    if (_tiles.empty()) {
        _bench->dialog_service()->information(this, tr3("Нет листов", "No sheets", "沒有頁"),
                                   tr3("Нет листов для печати.", "No sheets to print.", "沒有可打印的頁。"));
        return;
    }
    bool ok = false;
    const QString text = _bench->dialog_service()->get_text(
        this, tr3("Печатать лист(ы)", "Print sheet(s)", "打印指定頁"),
        tr3("Введите номера листов (например 1,2,5-7):", "Enter sheet numbers (e.g. 1,2,5-7):", "輸入頁碼（例如 1,2,5-7）："),
        QString(), &ok);
    // Only a cancelled prompt ends silently; empty text that was confirmed goes on to the parser.
    if (!ok)
        return;
    std::set<int> sheets;
    try {
        sheets = parse_sheet_selection(text, static_cast<int>(_tiles.size()));
    } catch (const std::exception& e) {
        // A selection the parser rejects prints nothing, not even the sheets that could be read.
        _bench->dialog_service()->warning(this, tr3("Ошибка", "Error", "錯誤"), exception_message(e));
        return;
    }
    _print(sheets);
}

void PdfPrintPreviewWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Once the window has its size.
    QTimer::singleShot(0, view, [v = view] { v->fit_all(); });
}

void PdfPrintPreviewWindow::closeEvent(QCloseEvent* event)
{
    // Emitted before the base class handles the event, while the window still exists in full for
    // the receivers.
    emit closed();
    QMainWindow::closeEvent(event);
}

QWidget* open_pdf_print_preview(Workbench* bench, PdfPrintSettingsDialog*, const PdfPrintSettings& settings,
                                QWidget* open_preview)
{
    // An open preview is updated and returned, so there is no second window. The cast gives null
    // for a null pointer or another kind of widget, and then a new one is built, which the caller
    // has to show. Errors differ too: the update warns by itself, while the constructor lets them
    // through.
    if (auto* w = qobject_cast<PdfPrintPreviewWindow*>(open_preview)) {
        w->update_settings(settings);
        return w;
    }
    return new PdfPrintPreviewWindow(bench, settings, bench ? bench->dialog_parent() : nullptr);
}
