#pragma once
// File > Print PDF: the modeless print settings dialog (page format, orientation,
// margins, overlap, scale) with Preview window, Exit and Create PDF.
#include "print/print_tiling.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>

class Workbench;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;

// The scale box's start value from the survey scale text: 1000 when it is not a finite
// positive number, else rounded half to even and kept within 1 .. 1000000.
int pdf_scale_default(const QString& survey_scale);

class PdfPrintSettingsDialog : public QDialog {
    Q_OBJECT
public:
    PdfPrintSettingsDialog(Workbench* bench, QWidget* parent);

    PdfPrintSettings current_settings() const;

    // Opens (or, once it exists, updates) the print preview window; tests may replace it.
    // Its errors reach the dialog's error box.
    using PreviewOpener = std::function<QWidget*(Workbench*, PdfPrintSettingsDialog*, const PdfPrintSettings&,
                                                 QWidget* open_preview)>;
    static PreviewOpener& preview_opener();

    void _on_preview();
    void _on_exit();
    void _on_create_pdf();
    void _on_preview_closed();

    Workbench* bench = nullptr;
    QPointer<QWidget> _preview;
    QComboBox* cmb_format = nullptr;
    QComboBox* cmb_orient = nullptr;
    QDoubleSpinBox* spin_margin = nullptr;
    QDoubleSpinBox* spin_overlap = nullptr;
    QSpinBox* spin_scale = nullptr;
    QPushButton* btn_preview = nullptr;
    QPushButton* btn_exit = nullptr;
    QPushButton* btn_create = nullptr;

private:
    void build_controls();
};
