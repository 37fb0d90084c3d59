#pragma once
// The parts of the window chrome that the shell owns: the twelve toolbar blocks and their
// action registry, the inputs block, the icon lookup, the themes and the language
// button. Their state lives in one ChromeState object owned by the window.
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class MainWindow;
class QAction;
class QLabel;
class QLineEdit;
class QPixmap;
class QTimer;
class QToolBar;
class SurfaceHost;
class Workbench;

// The keys a toolbar button was made with; the texts are looked up again on every switch.
struct ToolbarActionSpec {
    QString icon;
    QString text;
    QString tooltip;
};

class ChromeState : public QObject {
public:
    explicit ChromeState(QObject* parent);
    // Buttons made by add_toolbar_action, in creation order.
    std::vector<std::pair<QPointer<QAction>, ToolbarActionSpec>> _toolbar_action_specs;
    QAction* export_kml_toolbar_action = nullptr;
    QAction* delete_area_symbol_toolbar_action = nullptr;
    QAction* theme_action = nullptr;
    QAction* undo_toolbar_action = nullptr;
    QAction* redo_toolbar_action = nullptr;
    QLabel* lang_code_label = nullptr;
    QLabel* scale_label = nullptr;
    QLabel* height_label = nullptr;
    QLabel* step_label = nullptr;
    QLineEdit* scale_input = nullptr;
    QLineEdit* height_input = nullptr;
    QLineEdit* step_input = nullptr;
    QString _current_toolbar_stylesheet;
};

ChromeState& chrome_state(MainWindow& w);

// Icon lookup roots, program folder first; tests can give their own.
std::optional<QStringList>& icon_roots_override();
QStringList icon_roots();
// Absolute path of the icon file of a key for the current theme, or empty.
QString resolve_toolbar_icon_path(const MainWindow& w, const QString& icon_key);
QSize toolbar_icon_size(const MainWindow& w);
QPixmap toolbar_icon_pixmap(const QString& icon_path, const QSize& size);
void apply_toolbar_icon(MainWindow& w, QAction* action, const QString& icon_key);
QAction* add_toolbar_action(MainWindow& w, const QString& icon_key, const QString& text_key,
                            const QString& tooltip_key, QToolBar* target);
void refresh_toolbar_actions(MainWindow& w);
std::vector<QToolBar*> all_toolbars(MainWindow& w);
QToolBar* find_toolbar_block(MainWindow& w, const QString& block_id);
void refresh_toolbar_block_titles(MainWindow& w);
// The inputs block, over the workbench's chrome state (nothing without one).
void build_inputs_block(SurfaceHost& bench, QToolBar* block);
void refresh_toolbar_inputs_block(Workbench& bench);
// Takes what the three fields hold now, as if their editing had ended (a dialog that reads
// the header opens with the typed values).
void settle_inputs_block(SurfaceHost& bench);
// Writes the header values into the three fields without running their handlers.
void write_header_into_inputs(Workbench& bench);

// Layout text (Base64 of the window state) and its restore.
std::optional<QString> toolbar_state_to_string(const QByteArray& state);
std::optional<QByteArray> toolbar_state_from_string(const QString& encoded);
bool restore_persisted_toolbar_state(MainWindow& w);
void schedule_toolbar_state_save(MainWindow& w);

// The status bar's project and program labels in the current language.
void refresh_status_bar_texts(MainWindow& w);

// Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo (once the canvas exists).
void install_history_keys(MainWindow& w);

// Language button and theme button.
void cycle_language(MainWindow& w);
void toggle_theme(MainWindow& w);
void update_theme_icon(MainWindow& w);
void apply_delete_area_symbol_toolbar_icon(MainWindow& w);
// Menu icons: the light icon of a key (scalable), and the rendered 18 px delete icon.
void apply_light_menu_icon(QAction* action, const QString& icon_key);
void apply_delete_menu_icons(MainWindow& w);
