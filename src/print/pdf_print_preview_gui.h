#pragma once
// The print preview: the numbered sheets over the united boundaries, the drawing lines
// and the index contours, with the profile preview's CAD navigation, the centre and
// fit-to-sheet options, and printing of all or typed sheets.
#include "print/print_tiling.h"
#include "profile/profile_preview_gui.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

class Workbench;
class PdfPrintSettingsDialog;
class QCheckBox;
class QGraphicsScene;
class QPushButton;
class QToolBar;

// Navigation of the print preview: the fit grows the rectangle by 5 % of its longer side,
// an empty scene fits (0, 0, 100, 100), a zoom window must be over 5 px both ways, and
// Esc also ends a pan.
class PdfPreviewGraphicsView : public ProfileGraphicsView {
    Q_OBJECT
public:
    explicit PdfPreviewGraphicsView(QGraphicsScene* scene, QWidget* parent = nullptr);
    void fit_all() override;

protected:
    void _fit_scene_rect(const QRectF& rect) override;
    int _zoom_window_min_px() const override { return 5; }
    void keyPressEvent(QKeyEvent* event) override;
};

class PdfPrintPreviewWindow : public QMainWindow {
    Q_OBJECT
public:
    // Throws the sheet grid's error (an overlap too large for the format): the window is
    // then never made.
    PdfPrintPreviewWindow(Workbench* bench, const PdfPrintSettings& settings, QWidget* parent = nullptr);

    // New settings, drawn at once; the check boxes keep their state. A grid that cannot
    // be cut is reported and the scene shown before stays.
    void update_settings(const PdfPrintSettings& settings);

    PdfPreviewGraphicsView* view = nullptr;
    QGraphicsScene* scene = nullptr;
    QCheckBox* chk_center = nullptr;
    QCheckBox* chk_fit_to_sheet = nullptr;
    QPushButton* btn_print_all = nullptr;
    QPushButton* btn_print_sel = nullptr;
    QPushButton* btn_exit = nullptr;
    QToolBar* toolbar = nullptr;

    const PdfPrintSettings& settings() const { return _settings; }
    const std::vector<SheetTile>& tiles() const { return _tiles; }

    void _on_print_all();
    void _on_print_selected();

signals:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString tr3(const char* ru, const char* en, const char* zh) const;
    void _build_toolbar();
    SheetGrid _compute_tiles() const;
    // Draws the scene again; false (a warning shown, the old scene kept) when the grid
    // cannot be cut.
    bool _render_or_warn();
    void _render(const SheetGrid& grid);
    // The plan changed since the scene was drawn: draw it again so that the printed
    // sheet numbers are the ones shown.
    bool _current_or_redrawn();
    void _print(const std::optional<std::set<int>>& sheets);

    Workbench* _bench;
    PdfPrintSettings _settings;
    std::vector<SheetTile> _tiles;
    int _rows = 0;
    int _cols = 0;
    std::uint64_t _drawn_revision = 0;
};

// The settings dialog's Preview window: builds the window, or updates the open one.
QWidget* open_pdf_print_preview(Workbench* bench, PdfPrintSettingsDialog* dialog, const PdfPrintSettings& settings,
                                QWidget* open_preview);
