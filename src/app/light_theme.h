#pragma once
// Dialogs, message boxes and preview windows follow the application's theme: light, or
// dark while the main window's dark theme is on. The "light" in the older names below is
// the look they had when dialogs were always light; they apply the current one.
#include <QObject>
#include <QPalette>
#include <QString>

#include <optional>

class MainWindow;
class QWidget;

extern const char* const STYLESHEET_DIALOG;
extern const char* const STYLESHEET_PREVIEW;

QPalette get_light_palette();
std::optional<QPalette> get_light_app_palette();
// The dialog look of the theme in force; the theme switch sets it.
void set_dialogs_dark(bool dark);
bool dialogs_dark();
QPalette get_dialog_palette();
// style "preview" or "dialog" (anything else counts as "dialog"). Never throws.
void apply_light_theme(QWidget* widget, const QString& style = QStringLiteral("dialog"));
void apply_light_to_dialog(QWidget* widget, const QString& style = QStringLiteral("dialog"));
void apply_light_theme_to_window(QWidget* widget, const QString& style = QStringLiteral("dialog"));
void _remove_help_button(QWidget* widget);

// Application-wide filter: on every Show of a dialog (not file, progress or input
// dialogs, nor one with the property skip_dialog_theme_filter) it removes the help
// button and applies the dialog look of the theme in force. Never consumes events.
class _DialogThemeEventFilter : public QObject {
public:
    explicit _DialogThemeEventFilter(MainWindow* window);
    bool eventFilter(QObject* obj, QEvent* event) override;

    MainWindow* main_window;
};

bool install_dialog_theme_filter(MainWindow* window);
