#pragma once
// The shared frame of the Format dialogs (point, line type, text, dimensions): modal over
// the workbench's window, edited live through the workbench's drawing-format defaults
// (app/workbench.h), OK keeps and persists, Cancel, Esc and the title-bar close put back
// what the dialog found on opening.
#include "app/menu_texts.h"

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

struct DrawingFormatValues;
class MenuStarters;
class Workbench;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;

// A colour text as #rrggbb in lower case; empty or unreadable gives "#000000".
QString normalize_format_color(const QString& value);
// The text colour that reads on a button of this background: white below HSL lightness 128.
QString format_button_text_color(const QColor& background);
// A field left as it opened keeps the stored value behind its rounded text (a stored
// 0.25 shows as 0.3 and stays 0.25); an edited one gives what it shows.
double kept_or_edited(const QDoubleSpinBox* spin, double opening);
// After a format setting changed: repaint the canvas, and save the settings when asked.
void repaint_and_persist_format(Workbench& bench, bool persist);
// The workbench's drawing-format defaults to read, or the built-in ones without them.
const DrawingFormatValues& current_format_values(const Workbench& bench);

class FormatDialog : public QDialog {
public:
    FormatDialog(Workbench& bench, const Tr3& title, int min_width);

    Workbench& bench;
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
    // A millimetre field from `minimum` up, stepping by its last shown decimal.
    QDoubleSpinBox* make_spin(double minimum, int decimals = 1);
    // A radio button per name in a row above the grid, checked one at a time.
    QButtonGroup* add_choice_row(const QStringList& names, const Tr3* labels,
                                 std::map<QString, QRadioButton*>& buttons);
    // The "Style" row of the Bold, Italic and Underline boxes, as wide as they ask.
    void add_style_row(QCheckBox*& bold, QCheckBox*& italic, QCheckBox*& underline);
    // A colour button as the next grid row; a click runs `choose`.
    QPushButton* add_color_row(const Tr3& label, std::function<void()> choose);
    // Holds _updating while a dialog loads values into its fields, so they apply nothing.
    class Loading {
    public:
        explicit Loading(bool& flag) : flag_(flag) { flag_ = true; }
        ~Loading() { flag_ = false; }
        Loading(const Loading&) = delete;
        Loading& operator=(const Loading&) = delete;

    private:
        bool& flag_;
    };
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

// The menu runner: the project check, the repeatable last command (the menu entry's
// starter) under the dialog's title, then the dialog run modally.
void run_format_dialog(Workbench& bench, const Tr3& title, void (MenuStarters::*starter)(),
                       const std::function<FormatDialog*(Workbench&)>& build);
