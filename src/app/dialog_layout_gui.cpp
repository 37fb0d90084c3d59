#include "app/dialog_layout_gui.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

OkCancelButtons add_rule_and_ok_cancel(QDialog* dialog, QVBoxLayout* layout, const QString& ok_text,
                                       const QString& cancel_text)
{
    auto* rule = new QFrame(dialog);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);

    auto* row = new QHBoxLayout();
    row->addStretch();
    OkCancelButtons b;
    b.ok = new QPushButton(ok_text, dialog);
    b.cancel = new QPushButton(cancel_text, dialog);
    row->addWidget(b.ok);
    row->addWidget(b.cancel);
    layout->addLayout(row);
    return b;
}
