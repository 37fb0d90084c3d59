#pragma once
// Every message box and standard dialog of the program goes through this service, held
// by the main window (MainWindow::dialogs()). The default shows the real Qt dialogs;
// tests install a ScriptedDialogService that answers from queues and records each call,
// so no modal loop runs under test.
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

class QDialog;
class QWidget;

class DialogService {
public:
    using Button = QMessageBox::StandardButton;
    using Buttons = QMessageBox::StandardButtons;

    virtual ~DialogService() = default;

    // Chooses the text of the current language for box buttons (ru, en, zh); without it
    // the buttons keep Qt's own English texts.
    std::function<QString(const QString&, const QString&, const QString&)> translate;

    virtual Button warning(QWidget* parent, const QString& title, const QString& text,
                           Buttons buttons = QMessageBox::Ok, Button default_button = QMessageBox::NoButton);
    virtual Button critical(QWidget* parent, const QString& title, const QString& text,
                            Buttons buttons = QMessageBox::Ok, Button default_button = QMessageBox::NoButton);
    virtual Button information(QWidget* parent, const QString& title, const QString& text,
                               Buttons buttons = QMessageBox::Ok, Button default_button = QMessageBox::NoButton);
    virtual Button question(QWidget* parent, const QString& title, const QString& text,
                            Buttons buttons = Buttons(QMessageBox::Yes | QMessageBox::No),
                            Button default_button = QMessageBox::NoButton);

    // Empty text when cancelled.
    virtual QString get_open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter, QString* selected_filter = nullptr);
    virtual QStringList get_open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                            const QString& filter, QString* selected_filter = nullptr);
    virtual QString get_save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter, QString* selected_filter = nullptr);
    virtual QString get_existing_directory(QWidget* parent, const QString& caption, const QString& dir);

    // *ok is false when cancelled.
    virtual QString get_text(QWidget* parent, const QString& title, const QString& label,
                             const QString& text = QString(), bool* ok = nullptr,
                             QLineEdit::EchoMode mode = QLineEdit::Normal);
    virtual QString get_item(QWidget* parent, const QString& title, const QString& label,
                             const QStringList& items, int current = 0, bool editable = false,
                             bool* ok = nullptr);
    virtual int get_int(QWidget* parent, const QString& title, const QString& label, int value,
                        int min_value, int max_value, int step = 1, bool* ok = nullptr);
    virtual double get_double(QWidget* parent, const QString& title, const QString& label, double value,
                              double min_value, double max_value, int decimals = 1, bool* ok = nullptr);
    // Runs a dialog of the program modally; returns its result code (QDialog::Accepted
    // or Rejected).
    virtual int exec_dialog(QDialog* dialog);
};

// Answers dialogs from queues without showing anything. Each call is recorded in
// `calls`; a call with no queued answer gets the default button of a box (else Ok for
// one-button boxes, else Cancel/No), or "cancelled" for the other dialogs.
class ScriptedDialogService : public DialogService {
public:
    struct Call {
        QString kind;   // "warning", "critical", "information", "question", "open", "open_many",
                        // "save", "directory", "text", "item", "int", "double", "dialog"
        QString title;  // title or caption
        QString text;   // message text or label
        bool has_parent = false;
        Buttons buttons;
        Button default_button = QMessageBox::NoButton;
    };

    std::vector<Call> calls;
    std::deque<Button> box_answers;
    std::deque<QString> file_answers;   // open, save, directory; an empty text cancels
    std::deque<QStringList> files_answers;
    std::deque<QString> text_answers;   // get_text and get_item; a null QString cancels
    std::deque<double> number_answers;  // get_int and get_double
    // exec_dialog: each entry may fill the dialog's fields, then gives the result code.
    // Without an entry the dialog is rejected.
    std::deque<std::function<int(QDialog*)>> dialog_answers;

    int count(const QString& kind) const;
    const Call* last(const QString& kind = QString()) const;

    Button warning(QWidget* parent, const QString& title, const QString& text, Buttons buttons,
                   Button default_button) override;
    Button critical(QWidget* parent, const QString& title, const QString& text, Buttons buttons,
                    Button default_button) override;
    Button information(QWidget* parent, const QString& title, const QString& text, Buttons buttons,
                       Button default_button) override;
    Button question(QWidget* parent, const QString& title, const QString& text, Buttons buttons,
                    Button default_button) override;
    QString get_open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                               const QString& filter, QString* selected_filter) override;
    QStringList get_open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter, QString* selected_filter) override;
    QString get_save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                               const QString& filter, QString* selected_filter) override;
    QString get_existing_directory(QWidget* parent, const QString& caption, const QString& dir) override;
    QString get_text(QWidget* parent, const QString& title, const QString& label, const QString& text,
                     bool* ok, QLineEdit::EchoMode mode) override;
    QString get_item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                     int current, bool editable, bool* ok) override;
    int get_int(QWidget* parent, const QString& title, const QString& label, int value, int min_value,
                int max_value, int step, bool* ok) override;
    double get_double(QWidget* parent, const QString& title, const QString& label, double value,
                      double min_value, double max_value, int decimals, bool* ok) override;
    int exec_dialog(QDialog* dialog) override;

private:
    Button box(const QString& kind, QWidget* parent, const QString& title, const QString& text,
               Buttons buttons, Button default_button);
};
