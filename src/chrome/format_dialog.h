#pragma once
// The shared frame of the Format dialogs (point, line type, text, dimensions): modal over
// the main window, edited live through the window's own fields, OK keeps and persists,
// Cancel, Esc and the title-bar close put back what the dialog found on opening.
#include "app/menu_texts.h"

#include <QColor>
#include <QDialog>
#include <QString>

#include <functional>

class MainWindow;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

// A colour text as #rrggbb in lower case; empty or unreadable gives "#000000".
QString normalize_format_color(const QString& value);
// The text colour that reads on a button of this background: white below HSL lightness 128.
QString format_button_text_color(const QColor& background);

class FormatDialog : public QDialog {
public:
    FormatDialog(MainWindow& window, const Tr3& title, int min_width);

    MainWindow& window;
    bool _updating = false;
    QGridLayout* grid = nullptr;
    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;

    void accept() override;
    void reject() override;

protected:
    QString text(const Tr3& t) const;
    QVBoxLayout* root = nullptr;
    // Adds label and field as the next grid row.
    void add_row(const Tr3& label, QWidget* field);
    // Puts the OK and Cancel row under the field column and connects them; call last.
    void finish_layout();
    // The same with the two buttons at the right edge, at least these widths.
    void finish_layout_right(int ok_width, int cancel_width);
    // Show a colour on a colour button: its text, background and readable text colour.
    static void paint_color_button(QPushButton* button, const QString& color);
    // Runs the toolkit's colour dialog from `initial`; false when the user cancelled.
    bool pick_color(const QString& initial, const Tr3& title, QString* chosen);

    // Every field, from the widgets, through the applier (OK).
    virtual void apply_current(bool persist) = 0;
    // The opening values back through the applier (Cancel).
    virtual void restore_original() = 0;

    void closeEvent(QCloseEvent* event) override;

    int label_width = 145;
    int field_width = 130;

private:
    QHBoxLayout* add_button_row();
    int rows_ = 0;
    bool finished_ = false;
};

// The menu runner: the project check, the repeatable last command under the dialog's
// title, then the dialog run modally.
void run_format_dialog(MainWindow& window, const Tr3& title, std::function<void(MainWindow*)> handler,
                       const std::function<FormatDialog*(MainWindow&)>& build);
