// Preview of the profile sheet. A sheet point (x, y) in millimetres is drawn at scene
// point ((x + 40) * f, -y * f): 40 mm of margin on the left, y flipped for the scene.
#include "profile/profile_preview_gui.h"

#include "app/light_theme.h"
#include "app/workbench.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QRubberBand>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

// At 96 dpi this gives 96 / 25.4 = 3.78 pixels per millimetre, so 210 mm takes about 794 px. NaN
// compares false with everything, so the isfinite test is what catches it.
double mm_to_px_for_dpi(double dpi)
{
    if (!std::isfinite(dpi) || dpi <= 1.0)
        dpi = 96.0;
    return dpi / 25.4;
}

double _compute_mm_to_px(const QScreen* screen)
{
    // A null screen is passed on as 0 dpi, which selects the default.
    return mm_to_px_for_dpi(screen ? screen->logicalDotsPerInchX() : 0.0);
}

QIcon preview_icon(const QString& file)
{
    // An empty name would otherwise test the icons folder itself as if it were a file.
    if (file.isEmpty())
        return QIcon();
    for (const QString& dir : {QDir::currentPath(), QCoreApplication::applicationDirPath()}) {
        const QString path = QDir(dir).filePath(QStringLiteral("icons/") + file);
        if (QFile::exists(path))
            return QIcon(path);
    }
    return QIcon();
}

namespace {

// The window the preview opens over: the main window's dialog parent.
QWidget* owner_of(Workbench* bench)
{
    return bench ? bench->dialog_parent() : nullptr;
}

QString preview_font_family()
{
    // Takes the first installed family in list order. The last resort is returned unchecked, since
    // Qt substitutes a missing family itself.
    const QStringList families = QFontDatabase().families();
    for (const char* f : {"Tahoma", "Segoe UI"})
        if (families.contains(QLatin1String(f)))
            return QLatin1String(f);
    return QStringLiteral("Arial");
}

// Every pen, brush and text black; the same pen for both layers.
class SceneRenderer {
public:
    // Visitor for std::visit, with one call operator for each kind of primitive. f is pixels per
    // millimetre. The font family is looked up once here, not again for each text.
    SceneRenderer(QGraphicsScene* scene, double f) : scene_(scene), f_(f), family_(preview_font_family()) {}

    void operator()(const LinePrim& p) { add_line(p.x1, p.y1, p.x2, p.y2, p.lw_mm); }

    void operator()(const PolylinePrim& p)
    {
        // Written as i + 1 < size() because size() - 1 would wrap around on an empty list; with
        // fewer than two points nothing is drawn.
        for (std::size_t i = 0; i + 1 < p.points.size(); ++i)
            add_line(p.points[i][0], p.points[i][1], p.points[i + 1][0], p.points[i + 1][1], p.lw_mm);
        // With two points the closing segment would only repeat the first one backwards.
        if (p.closed && p.points.size() > 2)
            add_line(p.points.back()[0], p.points.back()[1], p.points.front()[0], p.points.front()[1], p.lw_mm);
    }

    // Filled bands under everything else, with a hairline outline.
    void operator()(const RectPrim& p)
    {
        // Scene y runs downwards, so the top-left corner comes from the sheet's y + h. For x = 0,
        // y = 0, h = 10 and f = 2 it's (80, -20), and the rectangle reaches down to scene y 0.
        const QPointF tl = at(p.x, p.y + p.h);
        // A pen of width 0 is cosmetic in Qt: it stays one pixel wide at any zoom, while positive
        // widths scale with the view.
        auto* item = scene_->addRect(QRectF(tl, QSizeF(p.w * f_, p.h * f_)), QPen(Qt::black, p.lw_mm > 0 ? width(p.lw_mm) : 0.0),
                                     p.filled ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
        item->setZValue(p.filled ? -1.0 : 0.0);
    }

    void operator()(const CirclePrim& p)
    {
        scene_->addEllipse(QRectF(at(p.cx - p.r, p.cy + p.r), QSizeF(2 * p.r * f_, 2 * p.r * f_)), pen(p.lw_mm));
    }

    void operator()(const TextPrim& p)
    {
        QFont font(family_);
        font.setItalic(false);
        // Qt wants a pixel size above 0, hence the floor of 1. At 96 dpi a height of 2.5 mm gives
        // 9.45 and so 9 px.
        font.setPixelSize(std::max(1, static_cast<int>(std::nearbyint(p.height_mm * f_))));
        font.setHintingPreference(QFont::PreferFullHinting);
        auto* item = new QGraphicsSimpleTextItem(p.text);
        item->setFont(font);
        item->setBrush(Qt::black);
        const QRectF br = item->boundingRect();
        // Case is ignored, and any value other than "center" or "right" aligns left.
        const QString align = p.align.toLower();
        const double ax = align == QLatin1String("center") ? br.center().x()
                          : align == QLatin1String("right") ? br.right() : br.left();
        // The vertical anchor is the baseline, one ascent below the top of the text's rectangle;
        // if the font reports no ascent, the bottom edge serves instead.
        const double ascent = QFontMetricsF(font).ascent();
        const double ay = br.top() + (ascent > 0 ? ascent : br.height());
        // The anchor is both the centre of rotation and the point set on (x, y), so rotated text
        // turns about its sheet position without drifting.
        item->setTransformOriginPoint(ax, ay);
        item->setPos(at(p.x, p.y) - QPointF(ax, ay));
        // Qt's positive angles turn clockwise on screen, so the sign is reversed: 90 degrees on
        // the sheet becomes -90, and the text reads upwards.
        if (std::abs(p.rotation_deg) > 1e-9)
            item->setRotation(-p.rotation_deg);
        scene_->addItem(item);
    }

private:
    QPointF at(double x, double y) const { return QPointF(x * f_ + 40.0 * f_, -y * f_); }
    // The floor keeps a line width of 0 from producing a cosmetic pen, whose thickness would
    // ignore the zoom.
    double width(double lw_mm) const { return std::max(0.1, lw_mm * f_); }
    QPen pen(double lw_mm) const { return QPen(Qt::black, width(lw_mm)); }
    void add_line(double x1, double y1, double x2, double y2, double lw)
    {
        scene_->addLine(QLineF(at(x1, y1), at(x2, y2)), pen(lw));
    }

    QGraphicsScene* scene_;
    double f_;
    QString family_;
};

} // namespace

ProfileGraphicsView::ProfileGraphicsView(QGraphicsScene* scene, QWidget* parent) : QGraphicsView(scene, parent)
{
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorUnderMouse);
    // As a child of the viewport the band shares the coordinates of event->pos() in the mouse
    // handlers, and the viewport owns it.
    _band = new QRubberBand(QRubberBand::Rectangle, viewport());
    _band->hide();
}

void ProfileGraphicsView::_apply_zoom(double factor)
{
    // A factor of zero would collapse the view and a negative one would mirror it.
    if (factor <= 0.0)
        return;
    scale(factor, factor);
}

// 1.25 and 0.8 are reciprocals, so one step in and one step out restore the scale.
void ProfileGraphicsView::zoom_in() { _apply_zoom(1.25); }
void ProfileGraphicsView::zoom_out() { _apply_zoom(0.8); }

void ProfileGraphicsView::fit_all()
{
    auto degenerate = [](const QRectF& r) { return r.isEmpty() || r.width() <= 1e-9 || r.height() <= 1e-9; };
    // The bounds of the items come first, then the scene rectangle if those are empty or flat.
    // When both are degenerate the view stays as it was.
    QRectF r = scene() ? scene()->itemsBoundingRect() : QRectF();
    if (degenerate(r))
        r = sceneRect();
    if (degenerate(r))
        return;
    _fit_scene_rect(r);
}

// A uniform scale that shows the rectangle in 95 % of the view, earlier zooms discarded.
void ProfileGraphicsView::_fit_scene_rect(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    const QRect vp = viewport()->rect();
    if (r.width() <= 0 || r.height() <= 0 || vp.width() <= 0 || vp.height() <= 0)
        return;
    // Scroll bars that come or go with the new scale resize the viewport (through a queued
    // call of the scroll area): fit again to the viewport that results, so the sheet fills
    // 95 % of the view whatever the zoom was before.
    QSize size = vp.size();
    // The passes are limited because scroll bars might appear at one scale and vanish at the next
    // without ever settling.
    for (int pass = 0; pass < 3; ++pass) {
        // A 2000 by 1000 rectangle in an 800 by 600 viewport gives min(0.4, 0.6) * 0.95 = 0.38.
        // The floor keeps the transform invertible for huge rectangles.
        const double s = std::max(1e-9, std::min(size.width() / r.width(), size.height() / r.height()) * 0.95);
        setTransform(QTransform::fromScale(s, s));
        centerOn(r.center());
        // Delivers only this view's queued meta-calls, so that the size test below sees the new
        // viewport without user input being handled in the middle of the fit.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (viewport()->size() == size)
            break;
        size = viewport()->size();
    }
}

// _zoom_mode means armed and waiting for a press; _zoom_active means the drag is under way. Both
// must be true for a move to stretch the band.
void ProfileGraphicsView::start_zoom_window()
{
    _zoom_mode = true;
    _zoom_active = false;
    viewport()->setCursor(Qt::CrossCursor);
}

// The mode is one-shot: a finished drag and Escape both end here, and another window needs
// start_zoom_window again.
void ProfileGraphicsView::_end_zoom_window()
{
    _band->hide();
    _zoom_mode = false;
    _zoom_active = false;
    viewport()->unsetCursor();
}

void ProfileGraphicsView::_cancel_zoom_window() { _end_zoom_window(); }

void ProfileGraphicsView::wheelEvent(QWheelEvent* event)
{
    // Only the sign of the delta is used, so one event is one zoom step however large the delta.
    if (event->angleDelta().y() > 0)
        zoom_in();
    else
        zoom_out();
    event->accept();
}

void ProfileGraphicsView::mousePressEvent(QMouseEvent* event)
{
    if (_zoom_mode && event->button() == Qt::LeftButton) {
        _zoom_active = true;
        _zoom_origin = event->pos();
        // Sets an empty band at the press before showing it, so the rectangle of an earlier drag
        // doesn't flash up.
        _band->setGeometry(QRect(_zoom_origin, QSize()));
        _band->show();
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        _panning = true;
        _last_pan = event->pos();
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void ProfileGraphicsView::mouseMoveEvent(QMouseEvent* event)
{
    if (_zoom_mode && _zoom_active) {
        // A drag up or to the left gives negative sizes, which normalized() turns round.
        _band->setGeometry(QRect(_zoom_origin, event->pos()).normalized());
        event->accept();
        return;
    }
    if (_panning) {
        // The step is measured from the last move, not from the press. The scroll bars go against
        // the cursor so that the sheet follows it: 10 px to the right lowers the horizontal value
        // by 10.
        const QPoint d = event->pos() - _last_pan;
        _last_pan = event->pos();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void ProfileGraphicsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (_zoom_mode && _zoom_active && event->button() == Qt::LeftButton) {
        // The mode ends even when the drag turns out too short to zoom, so a mere click cancels
        // it.
        const QRect band = _band->geometry();
        _end_zoom_window();
        // Sizes between the corner pixels: a short drag is a click, not a window.
        const int min_px = _zoom_window_min_px();
        // With the default limit of 3, a drag from x = 100 to 103 is rejected and one to 104
        // passes; the height must pass too. The corners are mapped to the scene under the old
        // transform, before the fit replaces it.
        if (band.right() - band.left() > min_px && band.bottom() - band.top() > min_px)
            _fit_scene_rect(QRectF(mapToScene(band.topLeft()), mapToScene(band.bottomRight())));
        event->accept();
        return;
    }
    if (_panning && event->button() == Qt::MiddleButton) {
        _panning = false;
        viewport()->unsetCursor();
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void ProfileGraphicsView::keyPressEvent(QKeyEvent* event)
{
    // Outside zoom-window mode Escape goes to the base class like other keys.
    if (_zoom_mode && event->key() == Qt::Key_Escape) {
        _cancel_zoom_window();
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

// The window keeps its own ProfileDrawing, so later changes in the settings don't reach a preview
// that is already open.
ProfilePreviewWindow::ProfilePreviewWindow(Workbench* bench, ProfileDrawing drawing, const QString& title,
                                           QWidget* parent)
    : QMainWindow(parent ? parent : owner_of(bench)), _bench(bench), _drawing(std::move(drawing))
{
    setWindowTitle(title);
    const QWidget* owner = owner_of(bench);
    // The owner's screen is preferred to the primary one, so that size and resolution fit the
    // monitor the user is working on.
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (area.width() > 0 && area.height() > 0)
        resize(static_cast<int>(area.width() * 0.8), static_cast<int>(area.height() * 0.8));
    else
        resize(1200, 800);
    _mm_to_px = _compute_mm_to_px(screen);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    // QGraphicsView doesn't take ownership of its scene, so the window is made the scene's parent.
    _scene = new QGraphicsScene(this);
    _view = new ProfileGraphicsView(_scene, central);
    layout->addWidget(_view, 1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    _exit_button = new QPushButton(tr3("Выход", "Exit", "退出"), central);
    connect(_exit_button, &QPushButton::clicked, this, &QWidget::close);
    row->addWidget(_exit_button);
    layout->addLayout(row);
    setCentralWidget(central);

    // Both calls rely on the members set above: the toolbar actions use _view, and _render draws
    // into _scene at _mm_to_px.
    _init_zoom_toolbar();
    _render();
    apply_light_theme(this, QStringLiteral("preview"));
}

QString ProfilePreviewWindow::tr3(const char* ru, const char* en, const char* zh) const
{
    return _bench ? _bench->tr(ru, en, zh) : QString::fromUtf8(ru);
}

void ProfilePreviewWindow::_init_zoom_toolbar()
{
    _toolbar = new QToolBar(this);
    _toolbar->setOrientation(Qt::Vertical);
    _toolbar->setMovable(false);
    _toolbar->setFloatable(false);
    _toolbar->setIconSize(QSize(22, 22));
    addToolBar(Qt::LeftToolBarArea, _toolbar);
    // Calling through the member pointer still dispatches virtually, so an overriding fit_all
    // would be the one that runs.
    auto add = [&](const char* ru, const char* en, const char* zh, const char* icon, void (ProfileGraphicsView::*slot)()) {
        QAction* a = _toolbar->addAction(preview_icon(QString::fromLatin1(icon)), tr3(ru, en, zh));
        connect(a, &QAction::triggered, _view, [this, slot] { (_view->*slot)(); });
    };
    add("Увеличить вид", "Zoom in", "放大", "zoom_in.svg", &ProfileGraphicsView::zoom_in);
    add("Уменьшить вид", "Zoom out", "縮小", "zoom_out.svg", &ProfileGraphicsView::zoom_out);
    _toolbar->addSeparator();
    add("Показать всё", "Show all", "顯示全部", "zoom_fit.svg", &ProfileGraphicsView::fit_all);
    add("Показать в рамке", "Zoom window", "框選縮放", "zoom_in_box.svg", &ProfileGraphicsView::start_zoom_window);
}

void ProfilePreviewWindow::_render()
{
    // clear() deletes the old items, so rendering again doesn't stack a second drawing on the
    // first.
    _scene->clear();
    const double f = _mm_to_px;
    SceneRenderer renderer(_scene, f);
    for (const ProfilePrimitive& p : _drawing.primitives)
        std::visit(renderer, p);
    const auto& [minx, miny, maxx, maxy] = _drawing.bbox;
    // The y flip makes maxy the top edge: with miny = 0, maxy = 100 and f = 2 the rectangle runs
    // from scene y -200 down to 0.
    _scene->setSceneRect(minx * f + 40.0 * f, -maxy * f, (maxx - minx) * f + 80.0 * f, (maxy - miny) * f);
}

void ProfilePreviewWindow::closeEvent(QCloseEvent* event)
{
    // Sent before the base handler, while the window still exists, so receivers can compare or use
    // its pointer.
    emit closed();
    QMainWindow::closeEvent(event);
}
