/*
 * Gives dialogs and preview windows their look: a style sheet and a palette, both chosen by one
 * module-wide dark flag. set_dialogs_dark only stores the flag, so a widget styled earlier keeps
 * its look until apply_light_theme runs on it again. That function does the actual work, and the
 * two other apply functions pass their arguments down to it. Exceptions raised while styling are
 * swallowed, so a failure leaves a widget partly styled rather than stopping the caller.
 */
#include "app/light_theme.h"

#include "chrome/theme_tables.h"


#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QProgressDialog>
#include <QWidget>

// Only declarations, without selector or braces: the sheets paste this between their own braces,
// relying on the compiler joining adjacent string literals. Both macros are undefined again once
// the light sheets are built.
#define TESKAR_BUTTON_LOOK                                                                                   \
    "min-height: 26px; padding: 6px 14px; font-size: 12px; border-radius: 5px; color: #000000; "            \
    "background-color: #E8E8E8; border: 1px solid #A0A0A0;"
// Complete rules, unlike the macro above, so this goes after a closing brace.
#define TESKAR_BUTTON_STATES                                                                                 \
    "QPushButton:hover { background-color: #D8D8D8; border-color: #909090; }\n"                           \
    "QPushButton:pressed { background-color: #C0C0C0; }\n"

// The QWidget rule comes first because it also matches the derived classes; the later rules have
// the same weight and override it by order. The extern declaration in the header gives this
// constant external linkage, which a const at namespace scope would otherwise lack.
const char* const STYLESHEET_DIALOG =
    "QWidget { background-color: #F0F0F0; color: #000000; }\n"
    "QLabel { color: #000000; }\n"
    "QLineEdit, QPlainTextEdit, QComboBox { color: #000000; background-color: #FFFFFF; "
    "border: 1px solid #CCCCCC; min-height: 24px; }\n"
    // No border on spin boxes: a styled frame makes the sheet draw their step buttons too,
    // and it draws them without arrows.
    "QSpinBox, QDoubleSpinBox { color: #000000; background-color: #FFFFFF; min-height: 24px; }\n"
    "QPushButton, QDialogButtonBox QPushButton { " TESKAR_BUTTON_LOOK " }\n" TESKAR_BUTTON_STATES
    "QDialogButtonBox QPushButton:hover { background-color: #D8D8D8; border-color: #909090; }\n"
    "QDialogButtonBox QPushButton:pressed { background-color: #C0C0C0; }\n"
    "QCheckBox { color: #000000; min-height: 22px; }\n"
    "QToolBar { background-color: #F0F0F0; }\n";

const char* const STYLESHEET_PREVIEW =
    "QMainWindow, QWidget { background-color: #F0F0F0; color: #000000; }\n"
    "QPushButton { " TESKAR_BUTTON_LOOK " }\n" TESKAR_BUTTON_STATES
    "QCheckBox { color: #000000; min-height: 22px; }\n"
    "QToolBar { background-color: #F0F0F0; }\n"
    "QGraphicsView { background-color: #FFFFFF; border: 1px solid #CCCCCC; }\n";

#undef TESKAR_BUTTON_LOOK
#undef TESKAR_BUTTON_STATES

#define TESKAR_DARK_BUTTON_LOOK                                                                              \
    "min-height: 26px; padding: 6px 14px; font-size: 12px; border-radius: 5px; color: #FFFFFF; "            \
    "background-color: #3E3E42; border: 1px solid #606060;"
#define TESKAR_DARK_BUTTON_STATES                                                                            \
    "QPushButton:hover { background-color: #505055; border-color: #707070; }\n"                           \
    "QPushButton:pressed { background-color: #5A5A5E; }\n"

// Not declared in the header, so it is local to this source and reached only through
// apply_light_theme. Its rules mirror STYLESHEET_DIALOG one for one; a size changed in one sheet
// needs the same change in the other, or dialogs alter their layout with the theme.
const char* const STYLESHEET_DIALOG_DARK =
    "QWidget { background-color: #2D2D30; color: #FFFFFF; }\n"
    "QLabel { color: #FFFFFF; }\n"
    "QLineEdit, QPlainTextEdit, QComboBox { color: #FFFFFF; background-color: #3E3E42; "
    "border: 1px solid #555555; min-height: 24px; }\n"
    "QSpinBox, QDoubleSpinBox { color: #FFFFFF; background-color: #3E3E42; min-height: 24px; }\n"
    "QPushButton, QDialogButtonBox QPushButton { " TESKAR_DARK_BUTTON_LOOK " }\n" TESKAR_DARK_BUTTON_STATES
    "QDialogButtonBox QPushButton:hover { background-color: #505055; border-color: #707070; }\n"
    "QDialogButtonBox QPushButton:pressed { background-color: #5A5A5E; }\n"
    "QCheckBox { color: #FFFFFF; min-height: 22px; }\n"
    "QToolBar { background-color: #2D2D30; }\n";

// The sheet itself stays white in a preview: it stands for paper.
const char* const STYLESHEET_PREVIEW_DARK =
    "QMainWindow, QWidget { background-color: #2D2D30; color: #FFFFFF; }\n"
    "QPushButton { " TESKAR_DARK_BUTTON_LOOK " }\n" TESKAR_DARK_BUTTON_STATES
    "QCheckBox { color: #FFFFFF; min-height: 22px; }\n"
    "QToolBar { background-color: #2D2D30; }\n"
    "QGraphicsView { background-color: #FFFFFF; border: 1px solid #555555; }\n";

#undef TESKAR_DARK_BUTTON_LOOK
#undef TESKAR_DARK_BUTTON_STATES

namespace {
// False until set_dialogs_dark is called, so dialogs start light.
bool g_dialogs_dark = false;
} // namespace

void set_dialogs_dark(bool dark) { g_dialogs_dark = dark; }
bool dialogs_dark() { return g_dialogs_dark; }

QPalette get_dialog_palette() { return g_dialogs_dark ? theme_palette(true) : get_light_palette(); }

// Roles not set here keep the values of a default-constructed QPalette.
QPalette get_light_palette()
{
    QPalette p;
    // 240 is 0xF0, the same grey as the #F0F0F0 background in the light sheets, so change them
    // together.
    p.setColor(QPalette::Window, QColor(240, 240, 240));
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Button, QColor(224, 224, 224));
    p.setColor(QPalette::ButtonText, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0, 120, 215));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::BrightText, Qt::black);
    p.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
    return p;
}

// An empty result means that building the palette threw; otherwise it equals get_light_palette,
// whatever the dark flag says.
std::optional<QPalette> get_light_app_palette()
{
    try {
        return get_light_palette();
    } catch (...) {
        return std::nullopt;
    }
}

void _remove_help_button(QWidget* widget)
{
    try {
        if (!widget)
            return;
        // Changing window flags re-creates the native window and hides a visible one,
        // so touch them only when the hint is really there (the application attribute
        // AA_DisableWindowContextHelpButton keeps it off in the first place).
        const Qt::WindowFlags flags = widget->windowFlags();
        if (flags.testFlag(Qt::WindowContextHelpButtonHint)) {
            // Has to be read before the flags change, because setWindowFlags hides the widget and
            // the answer would then be false, leaving an open dialog hidden.
            const bool visible = widget->isVisible();
            widget->setWindowFlags(flags & ~Qt::WindowContextHelpButtonHint);
            if (visible)
                widget->show();
        }
    } catch (...) {
    }
}

void apply_light_theme(QWidget* widget, const QString& style)
{
    try {
        if (!widget)
            return;
        // Only the exact word "preview" selects the preview sheets; an empty or differently cased
        // style falls back to the dialog look.
        const bool preview = style == QLatin1String("preview");
        const char* sheet = g_dialogs_dark ? (preview ? STYLESHEET_PREVIEW_DARK : STYLESHEET_DIALOG_DARK)
                                           : (preview ? STYLESHEET_PREVIEW : STYLESHEET_DIALOG);
        widget->setStyleSheet(QString::fromUtf8(sheet));
        widget->setPalette(get_dialog_palette());
        // The two properties record on the widget which look it was given, with the style already
        // reduced to "preview" or "dialog".
        widget->setProperty("dialog_look_dark", g_dialogs_dark);
        widget->setProperty("dialog_look_style", preview ? QStringLiteral("preview") : QStringLiteral("dialog"));
        widget->setAutoFillBackground(true);
        // Done last, since it may show the window again, which then appears with its new look
        // already set.
        _remove_help_button(widget);
    } catch (...) {
    }
}

// Same result as apply_light_theme, null widget included.
void apply_light_to_dialog(QWidget* widget, const QString& style)
{
    try {
        apply_light_theme(widget, style);
    } catch (...) {
    }
}

void apply_light_theme_to_window(QWidget* widget, const QString& style)
{
    try {
        apply_light_to_dialog(widget, style);
    } catch (...) {
    }
}
