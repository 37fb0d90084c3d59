/*
 * Builds the opening and closing parts of a form dialog around one shared column. The caller fills
 * the grid from make_form_layout, adds it to the column, and then passes that column to
 * add_rule_and_ok_cancel. The buttons come back unconnected.
 */
#include "app/dialog_layout_gui.h"

#include "app/dialog_service.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

FormLayout make_form_layout(QDialog* dialog)
{
    FormLayout f;
    f.column = new QVBoxLayout(dialog);
    f.column->setContentsMargins(12, 10, 12, 10);
    f.column->setSpacing(8);
    // Created without a parent; it gets its owner when the caller adds it to the column.
    f.grid = new QGridLayout();
    f.grid->setVerticalSpacing(6);
    f.grid->setHorizontalSpacing(10);
    return f;
}

OkCancelButtons add_rule_and_ok_cancel(QDialog* dialog, QVBoxLayout* layout, const QString& ok_text,
                                       const QString& cancel_text)
{
    auto* rule = new QFrame(dialog);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);

    auto* row = new QHBoxLayout();
    // The leading stretch takes the spare width and pushes both buttons to the right.
    row->addStretch();
    OkCancelButtons b;
    b.ok = new QPushButton(ok_text, dialog);
    b.cancel = new QPushButton(cancel_text, dialog);
    row->addWidget(b.ok);
    row->addWidget(b.cancel);
    layout->addLayout(row);
    return b;
}
