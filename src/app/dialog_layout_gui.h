#pragma once
// The closing rows shared by the program's form dialogs: a sunken rule, then OK and
// Cancel at the right.
#include <QString>

class QDialog;
class QPushButton;
class QVBoxLayout;

struct OkCancelButtons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

OkCancelButtons add_rule_and_ok_cancel(QDialog* dialog, QVBoxLayout* layout, const QString& ok_text,
                                       const QString& cancel_text);
