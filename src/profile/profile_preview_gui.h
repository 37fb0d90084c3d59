#pragma once
// The profile sheet on screen at paper size, with the navigation of a CAD view: wheel
// zoom about the cursor, middle-button panning, zoom window and Show all. It only shows
// the drawing it was given.
#include "profile/profile_sheet.h"

#include <QGraphicsView>
#include <QMainWindow>
#include <QPoint>

class Workbench;
class QGraphicsScene;
class QPushButton;
class QRubberBand;
class QScreen;
class QToolBar;
class QIcon;

// Sheet millimetres to screen pixels: the logical dots per inch / 25.4, 96 dpi when the
// screen or its resolution can't be read or is 1 or less.
double mm_to_px_for_dpi(double dpi);
double _compute_mm_to_px(const QScreen* screen);

// A toolbar icon from the "icons" folder under the working directory, else beside the
// program; an empty icon when neither holds the file.
QIcon preview_icon(const QString& file);

class ProfileGraphicsView : public QGraphicsView {
    Q_OBJECT
public:
    explicit ProfileGraphicsView(QGraphicsScene* scene, QWidget* parent = nullptr);

    void zoom_in();
    void zoom_out();
    virtual void fit_all();
    void start_zoom_window();
    bool zoom_window_mode() const { return _zoom_mode; }
    bool panning() const { return _panning; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // How the other previews differ: the fit of a rectangle, and the smallest zoom window
    // (in pixels between its corners, exclusive).
    virtual void _fit_scene_rect(const QRectF& rect);
    virtual int _zoom_window_min_px() const { return 3; }
    void _cancel_zoom_window();
    void _end_zoom_window();

private:
    void _apply_zoom(double factor);

protected:
    bool _panning = false;
    QPoint _last_pan;
    bool _zoom_mode = false;
    bool _zoom_active = false;
    QPoint _zoom_origin;
    QRubberBand* _band = nullptr;
};

class ProfilePreviewWindow : public QMainWindow {
    Q_OBJECT
public:
    // parent defaults to the main window; the window is a top-level one all the same.
    ProfilePreviewWindow(Workbench* bench, ProfileDrawing drawing, const QString& title,
                         QWidget* parent = nullptr);

    double mm_to_px() const { return _mm_to_px; }
    ProfileGraphicsView* view() const { return _view; }
    QGraphicsScene* scene() const { return _scene; }
    QToolBar* zoom_toolbar() const { return _toolbar; }
    QPushButton* exit_button() const { return _exit_button; }

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString tr3(const char* ru, const char* en, const char* zh) const;
    void _init_zoom_toolbar();
    void _render();

    Workbench* _bench;
    ProfileDrawing _drawing;
    double _mm_to_px = 96.0 / 25.4;
    QGraphicsScene* _scene = nullptr;
    ProfileGraphicsView* _view = nullptr;
    QToolBar* _toolbar = nullptr;
    QPushButton* _exit_button = nullptr;
};
