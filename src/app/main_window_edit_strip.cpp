// The edit command strip: a row at the left of the status bar that holds the prompt of a
// transform while it runs, in place of the North and East labels.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "transform/transform_tools.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>

#include <algorithm>

namespace {

// "d, m:" and Offset's distance field, 72 px wide; its end of editing and Return go to
// the canvas's offset runtime.
void add_offset_distance_field(MainWindow& w, QHBoxLayout& row)
{
    w._edit_offset_dist_label = new QLabel(w._tr("d, м:", "d, m:", "d, m:"), w._edit_command_strip);
    w._edit_offset_dist_edit = new QLineEdit(QStringLiteral("1.0"), w._edit_command_strip);
    w._edit_offset_dist_edit->setObjectName(QStringLiteral("edit_offset_dist_edit"));
    w._edit_offset_dist_edit->setFixedWidth(72);
    w._edit_offset_dist_edit->setAlignment(Qt::AlignRight);
    row.addWidget(w._edit_offset_dist_label, 0);
    row.addWidget(w._edit_offset_dist_edit, 0);
    MainWindow* mw = &w;
    const auto forward = [mw](void (OffsetTool::*receiver)()) {
        return [mw, receiver] {
            try {
                if (mw->drawing_widget)
                    (mw->drawing_widget->tools().get<OffsetTool>().*receiver)();
            } catch (...) {
            }
        };
    };
    // Return first: its receiver confirms, and the end-of-editing report that follows it
    // is told apart there.
    QObject::connect(w._edit_offset_dist_edit, &QLineEdit::returnPressed, &w,
                     forward(&OffsetTool::_on_distance_return_pressed));
    QObject::connect(w._edit_offset_dist_edit, &QLineEdit::editingFinished, &w,
                     forward(&OffsetTool::_on_distance_edit_finished));
}

// The "k:" field of Scale; its end of editing and its Return go to the transform mode.
void add_scale_k_field(MainWindow& w, QWidget* strip, QHBoxLayout* row)
{
    auto* label = new QLabel(QStringLiteral("k:"), strip);
    label->setObjectName(QStringLiteral("edit_scale_k_label"));
    auto* field = new QLineEdit(strip);
    field->setObjectName(QStringLiteral("edit_scale_k"));
    field->setMaximumWidth(90);
    row->addWidget(label);
    row->addWidget(field);
    label->hide();
    field->hide();
    const auto runtime = [mw = &w]() -> TransformTool* {
        return mw->drawing_widget ? &mw->drawing_widget->tools().get<TransformTool>() : nullptr;
    };
    QObject::connect(field, &QLineEdit::editingFinished, strip, [runtime] {
        if (TransformTool* r = runtime())
            r->_on_scale_factor_edit_finished();
    });
    QObject::connect(field, &QLineEdit::returnPressed, strip, [runtime] {
        if (TransformTool* r = runtime())
            r->_on_scale_k_return_pressed();
    });
}

// The strip is no taller than the North and East labels it stands in for: a bar that grew
// with it would take its height from the canvas and move the plan.
void fit_strip_to_the_bar(MainWindow& w)
{
    const int h = w.nord_label ? w.nord_label->sizeHint().height() : 0;
    if (h <= 0)
        return;
    for (QLineEdit* field : w._edit_command_strip->findChildren<QLineEdit*>())
        field->setMaximumHeight(h);
    w._edit_command_strip->setMaximumHeight(h);
}

} // namespace

void MainWindow::show_edit_transform_status(const QString& message, bool show_scale_k, bool show_offset_distance)
{
    if (!statusBar)
        return;
    if (!_edit_command_strip) {
        _edit_command_strip = new QWidget(statusBar);
        _edit_command_strip->setObjectName(QStringLiteral("edit_command_strip"));
        auto* row = new QHBoxLayout(_edit_command_strip);
        row->setContentsMargins(0, 0, 0, 0);
        _edit_command_prompt = new QLabel(_edit_command_strip);
        _edit_command_prompt->setMinimumWidth(200);
        row->addWidget(_edit_command_prompt, 1);
        add_scale_k_field(*this, _edit_command_strip, row);
        add_offset_distance_field(*this, *row);
        fit_strip_to_the_bar(*this);
        statusBar->insertWidget(0, _edit_command_strip, 1);
    }
    if (nord_label)
        nord_label->hide();
    if (east_label)
        east_label->hide();
    _edit_command_prompt->setText(message);
    // The project label stretches twice as much as the strip: without a floor of its own
    // width a long prompt is cut off beside the d field.
    _edit_command_prompt->setMinimumWidth(std::max(200, _edit_command_prompt->fontMetrics().horizontalAdvance(message) + 8));
    if (_edit_offset_dist_label && _edit_offset_dist_edit) {
        _edit_offset_dist_label->setVisible(show_offset_distance);
        _edit_offset_dist_edit->setVisible(show_offset_distance);
    }
    for (const char* name : {"edit_scale_k_label", "edit_scale_k"})
        if (QWidget* part = _edit_command_strip->findChild<QWidget*>(QString::fromLatin1(name)))
            part->setVisible(show_scale_k);
    _edit_command_strip->show();
    statusBar->clearMessage();
}

void MainWindow::hide_edit_transform_status()
{
    if (_edit_command_strip)
        _edit_command_strip->hide();
    if (nord_label)
        nord_label->show();
    if (east_label)
        east_label->show();
    if (statusBar)
        statusBar->clearMessage();
}
