// The window chrome: the language button and the re-texting it runs, the two themes, and
// the icons of the main menus.
#include "app/main_window.h"

#include "app/light_theme.h"
#include "app/qt_translations.h"
#include "canvas/drawing_widget.h"
#include "chrome/chrome_gui.h"
#include "chrome/theme_tables.h"
#include "chrome/toolbar_texts.h"
#include "surface/main_window_surface_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressDialog>
#include <QSvgRenderer>
#include <QToolBar>

// ---------------------------------------------------------------- language

void cycle_language(MainWindow& w)
{
    // Changed before anything else, because the texts and the button's code below are taken from
    // this field.
    w.language = next_language(w.language);
    // An application setting: it is written at once and leaves the project unchanged.
    try {
        // Neither a false result nor an exception stops the switch: the interface still changes
        // language when the settings cannot be written.
        w.save_settings();
    } catch (...) {
    }
    try {
        w.update_ui_language();
    } catch (...) {
    }
    if (QLabel* code = chrome_state(w).lang_code_label)
        code->setText(language_code(w.language));
}

// Each group has its own guard, so a failure costs only the rest of that group. If the block
// titles throw, for instance, the toolbar actions and inputs are skipped, but the coordinates, the
// window title and the status bar are still re-texted.
void MainWindow::update_ui_language()
{
    try {
        _refresh_menu_translations();
    } catch (...) {
    }
    try {
        refresh_toolbar_block_titles(*this);
        refresh_toolbar_actions(*this);
        refresh_toolbar_inputs_block(surface_host(*this));
    } catch (...) {
    }
    try {
        // Called without values, so the labels show 0.000 in the new language until coordinates
        // are next passed in.
        update_statusbar_coords();
    } catch (...) {
    }
    try {
        update_window_title();
    } catch (...) {
    }
    try {
        refresh_status_bar_texts(*this);
    } catch (...) {
    }
}

// A project's own name is shown as it is; only the placeholder for an unnamed project is
// translated. The null checks let this run before the status bar is built.
void refresh_status_bar_texts(MainWindow& w)
{
    if (w.project_label)
        w.project_label->setText(w.has_named_project() ? w.project().project_name
                                                       : w._tr("Название проекта", "Project name", "項目名稱"));
    if (w.permanent_label)
        w.permanent_label->setText(w._tr("Teskar — топографические планы и модели рельефа",
                                         "Teskar — topographic plans and terrain models", "Teskar — 地形圖與地形模型"));
}

// Runs on a language change through update_ui_language and on a theme change through toggle_theme,
// so its steps must be repeatable and must not assume that the language has changed.
void MainWindow::_refresh_menu_translations()
{
    // Qt's own dialog texts follow the same setting.
    install_qt_translations(language);
    _apply_menu_texts();
    apply_delete_menu_icons(*this);
    _apply_main_dropdown_menu_icons();
    if (action_refresh_view)
        apply_toolbar_icon(*this, action_refresh_view, QStringLiteral("refresh"));
    if (QAction* del = chrome_state(*this).delete_area_symbol_toolbar_action) {
        const QString text = _tr("Удалить площадной знак", "Delete area symbol", "刪除面狀符號");
        del->setText(text);
        del->setToolTip(text);
    }
    _apply_main_dropdown_menu_icons();
}

// ---------------------------------------------------------------- menu icons

namespace {

// The first root that has the file wins, so the order of icon_roots() decides between copies. The
// key may contain a folder: "edit/remove" becomes icons/edit/remove.svg under each root. An empty
// string means that no root has it.
QString light_menu_icon_path(const QString& icon_key)
{
    for (const QString& root : icon_roots()) {
        const QString path = QDir(root).filePath(QStringLiteral("icons/") + icon_key + QStringLiteral(".svg"));
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// An 18 px white square with the drawing fitted to 92 % and centred.
QIcon rendered_menu_icon(const QString& svg_path, int height)
{
    QPixmap pm(height, height);
    // A new pixmap has undefined content, so it is filled before drawing. The fill is also the
    // whole result when the SVG cannot be loaded: a plain white square, not a null icon.
    pm.fill(Qt::white);
    QSvgRenderer renderer(svg_path);
    if (renderer.isValid()) {
        // For a height of 18 the side is 16.56 and the offset 0.72 on each edge.
        const double side = height * 0.92;
        const double off = (height - side) / 2.0;
        QPainter painter(&pm);
        renderer.render(&painter, QRectF(off, off, side, side));
    }
    return QIcon(pm);
}

} // namespace

// When no file is found the action keeps the icon it has; nothing is cleared.
void apply_light_menu_icon(QAction* action, const QString& icon_key)
{
    if (!action || icon_key.isEmpty())
        return;
    const QString path = light_menu_icon_path(icon_key);
    if (!path.isEmpty())
        action->setIcon(QIcon(path));
}

void apply_delete_menu_icons(MainWindow& w)
{
    const QString path = light_menu_icon_path(QStringLiteral("edit/remove"));
    // Rendered once and shared by all six delete actions. An empty path is not checked here,
    // because rendered_menu_icon then returns the white square.
    const QIcon icon = rendered_menu_icon(path, 18);
    for (QAction* a : {w.delete_point_action, w.delete_in_contour_action, w.delete_structural_action,
                       w.delete_contour_action, w.delete_tin_action, w.delete_draw_element_action})
        if (a)
            a->setIcon(icon);
}

void MainWindow::_apply_main_dropdown_menu_icons()
{
    for (const auto& [field, key] : main_menu_icon_table()) {
        // Targets are found by field name, and the result may be a menu or an action. A menu takes
        // its icon through menuAction(), the entry that stands for it in its parent; a name that
        // yields neither is skipped.
        QObject* target = menu_object(QString::fromUtf8(field));
        if (auto* menu = qobject_cast<QMenu*>(target))
            apply_light_menu_icon(menu->menuAction(), QString::fromUtf8(key));
        else if (auto* action = qobject_cast<QAction*>(target))
            apply_light_menu_icon(action, QString::fromUtf8(key));
    }
}

// ---------------------------------------------------------------- themes

namespace {

bool is_toolbar_child(MainWindow& w, const QWidget* widget)
{
    const auto bars = all_toolbars(w);
    // The walk starts at the parent, so a toolbar does not count as its own child; a null widget
    // gives false.
    for (const QWidget* p = widget ? widget->parentWidget() : nullptr; p; p = p->parentWidget())
        if (std::find(bars.begin(), bars.end(), p) != bars.end())
            return true;
    return false;
}

bool is_dialog_child(const QWidget* widget)
{
    // Unlike the toolbar test, this walk starts at the widget itself.
    for (const QWidget* p = widget; p; p = p->parentWidget())
        if (qobject_cast<const QDialog*>(p) || qobject_cast<const QMessageBox*>(p)
            || qobject_cast<const QInputDialog*>(p) || qobject_cast<const QProgressDialog*>(p))
            return true;
    return false;
}

// Works from `dark` alone and does not touch is_dark_theme itself. Whoever switches the theme must
// set the flag as well, as toggle_theme does, because the icon functions read the flag.
void apply_theme(MainWindow& w, bool dark)
{
    ChromeState& s = chrome_state(w);
    w.setStyleSheet(window_style_sheet(dark));
    w.setPalette(theme_palette(dark));
    // The whole application follows: dialogs, message boxes and preview windows.
    set_dialogs_dark(dark);
    QApplication::setPalette(theme_palette(dark));
    if (w.menu_bar)
        w.menu_bar->setStyleSheet(menu_bar_style_sheet(dark));
    s._current_toolbar_stylesheet = toolbar_style_sheet(dark);
    for (QToolBar* bar : all_toolbars(w)) {
        // Cleared first: the buttons of a block docked on the side kept the old sheet's
        // look when the new one replaced it directly.
        bar->setStyleSheet(QString());
        bar->setStyleSheet(s._current_toolbar_stylesheet);
    }
    // Under the dark theme the dialogs keep their own light styles.
    // Dialogs the window owns take their own look from the dialog theme.
    auto skip = [&](QWidget* widget) { return is_toolbar_child(w, widget) || is_dialog_child(widget); };
    // findChildren searches the whole tree below the window, toolbars and owned dialogs included,
    // hence the filter.
    for (QLabel* label : w.findChildren<QLabel*>())
        if (!skip(label))
            label->setStyleSheet(theme_label_style(dark));
    for (QLineEdit* field : w.findChildren<QLineEdit*>())
        if (!skip(field))
            field->setStyleSheet(theme_line_edit_style(dark));
    // The loop above passes over labels inside toolbars, so these three are styled by name
    // wherever they sit.
    for (QLabel* label : {s.scale_label, s.height_label, s.step_label})
        if (label)
            label->setStyleSheet(theme_label_style(dark));
}

} // namespace

void MainWindow::set_dark_theme() { apply_theme(*this, true); }
void MainWindow::set_light_theme() { apply_theme(*this, false); }

void update_theme_icon(MainWindow& w)
{
    QAction* button = chrome_state(w).theme_action;
    if (!button)
        return;
    const QString wanted = w.is_dark_theme ? QStringLiteral("icons_dark/theme.svg") : QStringLiteral("icons/theme_dark.svg");
    const QString fallback = w.is_dark_theme ? QStringLiteral("icons/theme.svg") : QStringLiteral("icons/theme_dark.svg");
    // Names are the outer loop, so the wanted icon in the last root still beats the fallback in
    // the first. Under the light theme both names are the same file.
    for (const QString& relative : {wanted, fallback})
        for (const QString& root : icon_roots()) {
            const QString path = QDir(root).filePath(relative);
            if (QFileInfo(path).isFile()) {
                button->setIcon(QIcon(QPixmap(path)));
                return;
            }
        }
    // Reached only when no root has either file; the icon is cleared so that the other theme's
    // picture does not stay on the button.
    button->setIcon(QIcon());
}

void apply_delete_area_symbol_toolbar_icon(MainWindow& w)
{
    QAction* button = chrome_state(w).delete_area_symbol_toolbar_action;
    if (!button)
        return;
    const QString name = w.is_dark_theme ? QStringLiteral("clear_sign_dark.svg") : QStringLiteral("clear_sign.svg");
    for (const QString& root : icon_roots()) {
        const QString path = QDir(root).filePath(QStringLiteral("условные_знаки/icon/") + name);
        if (QFileInfo(path).isFile()) {
            const QPixmap pm = toolbar_icon_pixmap(path, toolbar_icon_size(w));
            // The search ends at the first root that has the file, even if the picture cannot be
            // rendered; the button then keeps its previous icon, as it does when no root has the
            // file.
            if (!pm.isNull())
                button->setIcon(QIcon(pm));
            return;
        }
    }
}

void toggle_theme(MainWindow& w)
{
    // Flipped first, because update_theme_icon, the area symbol icon and the label styles below
    // all read the flag.
    w.is_dark_theme = !w.is_dark_theme;
    if (w.is_dark_theme)
        w.set_dark_theme();
    else
        w.set_light_theme();
    update_theme_icon(w);
    w.save_settings();
    // Only colours change: the layer images are keyed on the theme and drawn again at the
    // next paint; the model's geometry caches stay.
    if (w.drawing_widget)
        w.drawing_widget->update();
    try {
        // Re-run for the icons rather than the texts: the language is unchanged, but the toolbar
        // icon of the refresh action is applied again after the switch.
        w._refresh_menu_translations();
    } catch (...) {
    }
    try {
        refresh_toolbar_block_titles(w);
    } catch (...) {
    }
    refresh_toolbar_actions(w);
    apply_delete_area_symbol_toolbar_icon(w);
    refresh_toolbar_inputs_block(surface_host(w));
    ChromeState& s = chrome_state(w);
    // Repeats the last step of apply_theme, since the toolbar refreshes above have run in between.
    for (QLabel* label : {s.scale_label, s.height_label, s.step_label})
        if (label)
            label->setStyleSheet(theme_label_style(w.is_dark_theme));
}
