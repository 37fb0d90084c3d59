#pragma once
// The frame shared by the program's form dialogs: the column and the label/field grid
// of their opening rows; the closing rows, a sunken rule, then OK and Cancel at the
// right; the dialog service they ask through.
#include <QString>

class DialogService;
class MainWindow;
class QDialog;
class QGridLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The dialog's column and a grid not yet added to it (the caller fills it first).
struct FormLayout {
    QVBoxLayout* column = nullptr;
    QGridLayout* grid = nullptr;
};
FormLayout make_form_layout(QDialog* dialog);

struct OkCancelButtons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

OkCancelButtons add_rule_and_ok_cancel(QDialog* dialog, QVBoxLayout* layout, const QString& ok_text,
                                       const QString& cancel_text);

// The dialog service of the main window `parent` is, else one of the process (a dialog
// opened without the main window).
DialogService& dialogs_of_parent(QWidget* parent);
