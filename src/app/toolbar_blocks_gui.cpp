// The twelve toolbar blocks: their buttons as data, the action registry, the icon lookup
// and the saved layout.
#include "chrome/chrome_gui.h"

#include "app/main_window.h"
#include "app/runtime_bootstrap.h"
#include "canvas/drawing_widget.h"
#include "chrome/theme_tables.h"
#include "chrome/toolbar_texts.h"
#include "surface/main_window_surface_host.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolBar>

#include <functional>

// Builds the toolbar blocks from a table of rows, gives their buttons icons and translated texts,
// and keeps the user's layout. init_toolbar drives it: it creates one bar per block id, fills the
// bars from block_rows, docks them in a default arrangement and then tries the saved layout on
// top. Blocks are found again by object name, "toolbar_block_" plus the id, which is also how a
// saved layout refers to them. Per-window state such as the action list lives in a ChromeState
// child of the window, which this constructor names so that chrome_state can find it. Later area
// changes reach _on_toolbar_area_changed, which starts a delayed save of the settings.
ChromeState::ChromeState(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("teskar_chrome_state")); }

// Creates the state on first use. The new object is a child of the window and names itself in its
// constructor, so the next call finds it and the window deletes it.
ChromeState& chrome_state(MainWindow& w)
{
    auto* state = w.findChild<ChromeState*>(QStringLiteral("teskar_chrome_state"), Qt::FindDirectChildrenOnly);
    return state ? *state : *new ChromeState(&w);
}

// ---------------------------------------------------------------- icons

std::optional<QStringList>& icon_roots_override()
{
    // One value for the whole process. While it is set, icon_roots returns it as it stands, so an
    // empty list means no icon file is found.
    static std::optional<QStringList> roots;
    return roots;
}

// Lists the folders searched for icons, in order of priority. Empty entries are dropped because
// QDir would read them as the current folder, and paths are compared in absolute form so that the
// same folder is not searched twice.
QStringList icon_roots()
{
    if (icon_roots_override())
        return *icon_roots_override();
    QStringList roots;
    for (const QString& r : {program_folder(), QDir::currentPath(), executable_dir(),
                             QStringLiteral(TESKAR_SOURCE_RESOURCES)})
        if (!r.isEmpty() && !roots.contains(QDir(r).absolutePath()))
            roots << QDir(r).absolutePath();
    return roots;
}

namespace {

// The folder loop is the outer one, so a preferred folder in a late root beats a fallback folder
// in an early root. With folders icons_dark, icons and roots A, B the order is A/icons_dark,
// B/icons_dark, A/icons, B/icons. Returns an empty string when nothing matches.
QString first_existing(const QStringList& folders, const QString& file)
{
    for (const QString& folder : folders)
        for (const QString& root : icon_roots()) {
            const QString path = QDir(root).filePath(folder + QLatin1Char('/') + file);
            if (QFileInfo(path).isFile())
                return QFileInfo(path).absoluteFilePath();
        }
    return QString();
}

} // namespace

// Turns an icon key into a file path, or an empty string when the key is empty or has no file. A
// key may hold a subfolder: "edit/move" looks for edit/move.svg below the icon folder.
QString resolve_toolbar_icon_path(const MainWindow& w, const QString& icon_key)
{
    if (icon_key.isEmpty())
        return QString();
    // The theme button shows the other theme's icon.
    QString name = icon_key;
    if (icon_key == QLatin1String("theme"))
        name = w.is_dark_theme ? QStringLiteral("theme") : QStringLiteral("theme_dark");
    const QString file = name + QStringLiteral(".svg");
    // Colour icons have no variant per theme, so only "icons" is searched. The test uses the
    // original key, not the name swapped for the theme button.
    if (color_toolbar_icon_keys().count(icon_key))
        return first_existing({QStringLiteral("icons")}, file);
    // The folder of the current theme comes first and the other one is the fallback, so an icon
    // drawn for one theme still shows in both.
    const QString theme = w.is_dark_theme ? QStringLiteral("icons_dark") : QStringLiteral("icons");
    const QString other = w.is_dark_theme ? QStringLiteral("icons") : QStringLiteral("icons_dark");
    return first_existing({theme, other}, file);
}

// Follows the main toolbar, and falls back to 24 by 24 when there is no toolbar yet or its icon
// size has a zero side.
QSize toolbar_icon_size(const MainWindow& w)
{
    if (w.toolbar && w.toolbar->iconSize().width() > 0 && w.toolbar->iconSize().height() > 0)
        return w.toolbar->iconSize();
    return QSize(24, 24);
}

// Draws an SVG straight at the wanted size, which keeps it sharp, and falls back to loading the
// file as an ordinary image. The result is null when the file can be read neither way.
QPixmap toolbar_icon_pixmap(const QString& icon_path, const QSize& size)
{
    QSvgRenderer renderer(icon_path);
    if (renderer.isValid()) {
        QPixmap pm(size);
        // A new pixmap has undefined content, so it must be cleared before the icon is drawn over
        // it.
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        renderer.render(&painter);
        // The painter has to let go of the pixmap before the pixmap is returned.
        painter.end();
        if (!pm.isNull())
            return pm;
    }
    QPixmap image(icon_path);
    if (image.isNull())
        return image;
    // Keeps the proportions, so the result may be smaller than asked for on one side: 48 by 24
    // scaled into 24 by 24 gives 24 by 12.
    return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Leaves the action's present icon alone when the key is empty, the file is missing or the image
// does not load, so a failed lookup never blanks a button.
void apply_toolbar_icon(MainWindow& w, QAction* action, const QString& icon_key)
{
    if (!action || icon_key.isEmpty())
        return;
    const QString path = resolve_toolbar_icon_path(w, icon_key);
    if (path.isEmpty())
        return;
    const QSize size = toolbar_icon_size(w);
    QPixmap pm;
    if (color_toolbar_icon_keys().count(icon_key)) {
        pm = toolbar_icon_pixmap(path, size);
    } else {
        // The other icons are loaded at their own size and scaled only when that differs from the
        // toolbar's.
        pm = QPixmap(path);
        if (!pm.isNull() && pm.size() != size)
            pm = pm.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (!pm.isNull())
        action->setIcon(QIcon(pm));
}

// ---------------------------------------------------------------- buttons and titles

QAction* add_toolbar_action(MainWindow& w, const QString& icon_key, const QString& text_key,
                            const QString& tooltip_key, QToolBar* target)
{
    // Without a target the button goes to the main toolbar. The action belongs to the window,
    // since adding an action to a bar does not pass ownership to it.
    QToolBar* bar = target ? target : w.toolbar;
    auto* action = new QAction(translate_toolbar_text(text_key, w.language), &w);
    action->setToolTip(translate_toolbar_tooltip(tooltip_key, w.language));
    apply_toolbar_icon(w, action, icon_key);
    if (bar)
        bar->addAction(action);
    // The untranslated keys are kept with the action so that refresh_toolbar_actions can work out
    // text, tooltip and icon again for another language or theme.
    chrome_state(w)._toolbar_action_specs.push_back({action, {icon_key, text_key, tooltip_key}});
    return action;
}

// Call after the language or theme changes. It goes through the actions recorded by
// add_toolbar_action and recomputes each part from its key; an empty key leaves that part as it
// is.
void refresh_toolbar_actions(MainWindow& w)
{
    for (auto& [action, spec] : chrome_state(w)._toolbar_action_specs) {
        if (!action)
            continue;
        // The try sits inside the loop, so an exception from one action does not keep the
        // remaining ones from being refreshed.
        try {
            if (!spec.icon.isEmpty())
                apply_toolbar_icon(w, action, spec.icon);
            if (!spec.text.isEmpty())
                action->setText(translate_toolbar_text(spec.text, w.language));
            if (!spec.tooltip.isEmpty())
                action->setToolTip(translate_toolbar_tooltip(spec.tooltip, w.language));
        } catch (...) {
        }
    }
    for (QToolBar* bar : all_toolbars(w))
        bar->update();
}

// The main toolbar comes first, then the extra ones in the order they were added. Null entries are
// left out, so callers can use each pointer without a check.
std::vector<QToolBar*> all_toolbars(MainWindow& w)
{
    std::vector<QToolBar*> bars;
    if (w.toolbar)
        bars.push_back(w.toolbar);
    for (QToolBar* bar : w.extra_toolbars)
        if (bar)
            bars.push_back(bar);
    return bars;
}

// Returns the first bar with the matching object name, or null. The main toolbar is found as
// "file" once init_toolbar has renamed it.
QToolBar* find_toolbar_block(MainWindow& w, const QString& block_id)
{
    for (QToolBar* bar : all_toolbars(w))
        if (bar->objectName() == QStringLiteral("toolbar_block_") + block_id)
            return bar;
    return nullptr;
}

namespace {

// The title is translated but the object name is not, so lookups and saved layouts do not depend
// on the language. The toggle action gets the same text because it is what menus show for the bar.
void apply_block_title(MainWindow& w, QToolBar* bar, const QString& block_id)
{
    if (!bar || block_id.isEmpty())
        return;
    const QString title = translate_toolbar_block_title(block_id, w.language);
    bar->setWindowTitle(title);
    if (QAction* toggle = bar->toggleViewAction())
        toggle->setText(title);
}

} // namespace

void refresh_toolbar_block_titles(MainWindow& w)
{
    const QString prefix = QStringLiteral("toolbar_block_");
    // The id is what follows the 14-character prefix: "toolbar_block_utility" gives "utility".
    // Bars with other names keep their titles.
    for (QToolBar* bar : all_toolbars(w))
        if (bar->objectName().startsWith(prefix))
            apply_block_title(w, bar, bar->objectName().mid(prefix.size()));
}

// ---------------------------------------------------------------- the blocks as data

namespace {

using Run = std::function<void(MainWindow&)>;
// One button. The icon is a key for resolve_toolbar_icon_path, without ".svg"; text and tooltip
// are the English strings that also serve as translation keys, so rewording one here means
// changing its entry in the translations too.
struct ButtonRow {
    const char* icon;
    const char* text;
    const char* tooltip;
    Run run;
};
// The buttons of one block, in the order they appear. The id must be one of kBlockIds, otherwise
// no bar is found for it and the row is skipped.
struct BlockRows {
    const char* block_id;
    std::vector<ButtonRow> buttons;
};

// Wraps a window method so that the table can hold it without a window; the window is passed in
// when the button is clicked.
Run call(void (MainWindow::*op)()) { return [op](MainWindow& w) { (w.*op)(); }; }
// The same for methods of the canvas. The widget is looked up at click time, so the table does not
// need it to exist, and a click without a canvas does nothing.
Run on_canvas(void (DrawingWidget::*op)())
{
    return [op](MainWindow& w) {
        if (w.drawing_widget)
            (w.drawing_widget->*op)();
    };
}

// Built once and shared by later calls. "inputs" has no entry, as build_inputs_block fills it.
// Some icon keys (google_earth, undo, redo, language, theme) and the block id "symbols" are also
// matched by fill_block, so renaming one here needs the same change there.
const std::vector<BlockRows>& block_rows()
{
    using M = MainWindow;
    static const std::vector<BlockRows> rows{
        {"file",
         {{"new_file", "New", "Create a new file", call(&M::new_project)},
          {"open_file", "Open", "Open an existing file", call(&M::open_project)},
          {"merge_project", "Merge Projects", "Merge existing projects", call(&M::merge_projects)},
          {"save_file", "Save", "Save the current file", call(&M::save_project)},
          {"google_earth", "Export KML", "Export scene to KML", call(&M::menu_file_export_kml)}}},
        {"import_points",
         {{"import_txt", "Import TXT", "Import data from TXT file", call(&M::load_points_from_txt)},
          {"import_dxf", "Import DXF", "Import data from DXF file", call(&M::menu_points_load_dxf)},
          {"new_point", "New Point", "Create a new point", call(&M::menu_points_create_new)},
          {"edit_point_height", "Edit Point Height", "Edit the height of a point", call(&M::menu_points_edit_height)},
          {"RemovePoint", "Delete Point", "Delete selected point", call(&M::menu_points_delete)}}},
        {"surface_tools",
         {{"manual_contour", "Manual Contour", "Create contour manually", call(&M::menu_surface_create_contour_manual)},
          {"auto_contour", "Auto Contour", "Create contour automatically", call(&M::menu_surface_create_contour_auto)},
          {"structural_line", "Structural Line", "Create a structural line",
           call(&M::menu_surface_create_structural_line)},
          {"create_tin", "Create TIN", "Create a TIN surface", [](M& w) { w.menu_surface_build_tin(false); }},
          {"edit_tin_edge", "Edit TIN Edge", "Edit TIN edge", call(&M::on_edit_edge_action_triggered)},
          {"transform-contour", "Smooth Contour Segment", "Smooth selected contour segment",
           call(&M::menu_surface_smooth_contour_segment)}}},
        {"cogo_tools",
         {{"4point", "4th from 3", "Create 4th point from 3 points", call(&M::menu_cad_cogo_4th_from_3)},
          {"perpendic", "Perpendicular", "Create perpendicular point", call(&M::menu_cad_cogo_perpendicular)},
          {"line_point", "Linear Intersection", "Create by linear intersection",
           call(&M::menu_cad_cogo_linear_intersection)},
          {"polar_point", "Polar", "Create by angle and distance (polar)", call(&M::menu_cad_cogo_polar)},
          {"stvor", "Line Alignment", "Create by line (alignment)", call(&M::menu_cad_cogo_line)},
          {"intersect", "Line Intersection", "Create at line intersection", call(&M::menu_cad_cogo_line_intersection)},
          {"n_point_line", "Divide Line Equal", "Divide line into equal parts", call(&M::menu_cad_cogo_divide_line_equal)},
          {"perpendic_point", "Perpendicular to Line", "Create perpendicular to line",
           call(&M::menu_cad_cogo_perpendicular_to_line)}}},
        {"drawing_tools",
         {{"line", "Line", "Draw a line", call(&M::menu_cad_drawing_line)},
          {"poliline", "Polyline", "Draw a polyline", call(&M::menu_cad_drawing_polyline)},
          {"circle", "Circle", "Draw a circle (center, radius)", call(&M::menu_cad_drawing_circle_center_radius)},
          {"arc", "Arc", "Draw an arc by 3 points", call(&M::menu_cad_drawing_arc_3points)},
          {"rectangle", "Rectangle", "Draw a rectangle", call(&M::menu_cad_drawing_rectangle)},
          {"stairs", "Stairs", "Draw stairs", call(&M::menu_cad_drawing_stairs)},
          {"poligon", "Polygon", "Draw a polygon", call(&M::menu_cad_drawing_polygon)},
          {"fonts", "Text", "Add text", call(&M::menu_cad_drawing_text)}}},
        {"annotation_tools",
         {{"grid", "Coordinate Crosses", "Add coordinate crosses", call(&M::menu_cad_annotation_coord_cross)},
          {"coord", "Coordinate Leader", "Add coordinate leader", call(&M::menu_cad_annotation_coord_leader)},
          {"piket", "Stationing", "Add stationing along line", call(&M::menu_cad_annotation_stationing)},
          {"floor", "Floor Height", "Add 1st floor height mark", call(&M::menu_cad_annotation_floor_height)},
          {"hight", "Slope Height", "Add slope, wall, parapet height", call(&M::menu_cad_annotation_slope_wall_height)},
          {"water", "Water Edge", "Add water edge mark", call(&M::menu_cad_annotation_water_edge)},
          {"section", "Profile", "Create profile from line in model", call(&M::menu_profile_select_line_in_model)}}},
        {"dimensions",
         {{"dimension/dimensions_line", "Linear Dimension", "Add linear dimension", call(&M::menu_cad_dimension_linear)},
          {"dimension/dimensions_angular", "Angular Dimension", "Add angular dimension",
           call(&M::menu_cad_dimension_angular)}}},
        {"symbols",
         {{"forest", "Forest", "Add forest symbol", call(&M::menu_symbols_forest)},
          {"grass", "Grass", "Add grass symbol", call(&M::menu_symbols_grass)},
          {"bushes", "Bushes", "Add bushes symbol", call(&M::menu_symbols_bushes)},
          {"cliff", "Cliff", "Add cliff symbol", call(&M::menu_symbols_cliff)},
          {"slope", "Slope", "Add slope symbol", call(&M::menu_symbols_slope_unfortified)}}},
        {"editing_tools",
         {{"edit/select", "Select Object", "Select Object", call(&M::menu_cad_edit_select)},
          {"edit/remove", "Delete", "Delete", call(&M::menu_cad_edit_delete)},
          {"edit/move", "Move", "Move", call(&M::menu_cad_edit_move)},
          {"edit/copy", "Copy", "Copy", call(&M::menu_cad_edit_copy)},
          {"edit/rotate", "Rotate", "Rotate", call(&M::menu_cad_edit_rotate)},
          {"edit/scale", "Scale", "Scale", call(&M::menu_cad_edit_scale)},
          {"edit/mirror", "Mirror", "Mirror", call(&M::menu_cad_edit_mirror)},
          {"edit/offset", "Offset", "Offset selected object", call(&M::menu_cad_edit_offset)},
          {"edit/trim", "Trim", "Trim", call(&M::menu_cad_edit_trim)},
          {"edit/extend", "Extend", "Extend", call(&M::menu_cad_edit_extend)},
          {"edit/split", "Split", "Split", call(&M::menu_cad_edit_split)},
          {"edit/connect", "Connect", "Connect", call(&M::menu_cad_edit_connect)},
          {"edit/spline", "Smooth Polyline", "Smooth selected polyline", call(&M::menu_cad_edit_smooth_polyline)},
          {"edit/text_edit", "Edit Text", "Edit Text", call(&M::menu_cad_edit_text)}}},
        {"format",
         {{"format/point_format", "Point Format", "Open point format settings", call(&M::menu_cad_format_point)},
          {"format/line_format", "Line Type", "Open line type settings", call(&M::menu_cad_format_line_type)},
          {"format/text_format", "Text Format", "Open text format settings", call(&M::menu_cad_format_text)},
          {"format/dimensions_format", "Dimension Format", "Open dimension format settings",
           call(&M::menu_cad_format_dimensions)}}},
        {"utility",
         {{"undo", "Undo", "Undo the last action", call(&M::undo_last_action)},
          {"redo", "Redo", "Redo the last action", call(&M::redo_last_action)},
          {"zoom_in", "Zoom In", "Increase zoom level", on_canvas(&DrawingWidget::zoom_in_view)},
          {"zoom_out", "Zoom Out", "Decrease zoom level", on_canvas(&DrawingWidget::zoom_out_view)},
          {"zoom_in_box", "Zoom Window", "Zoom window selection", call(&M::menu_map_zoom_window)},
          {"zoom_fit", "Fit View", "Fit view to screen", on_canvas(&DrawingWidget::fit_to_content)},
          {"language", "Language", "Change language", cycle_language},
          {"theme", "Theme", "Toggle light/dark theme", toggle_theme}}},
    };
    return rows;
}

// Bars are created in this order; "file" is listed too, but init_toolbar reuses the main toolbar
// for it.
const char* const kBlockIds[] = {"file",           "inputs",  "import_points", "surface_tools",
                                 "cogo_tools",     "drawing_tools", "annotation_tools", "dimensions",
                                 "symbols",        "editing_tools", "format",  "utility"};

// Tells the window when the user docks a block in another area: the toolkit has no
// signal for it, so each block remembers its area and compares after every move.
class BlockAreaWatcher : public QObject {
public:
    // The bar is the parent, so the watcher goes away with it. The area is read here, which is why
    // the watcher is made only after the blocks have been placed.
    BlockAreaWatcher(MainWindow* w, QToolBar* bar) : QObject(bar), window_(w), bar_(bar)
    {
        area_ = w->toolBarArea(bar);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
            const Qt::ToolBarArea now = window_->toolBarArea(bar_);
            if (now != area_) {
                // Stored before the call, so an event raised while the window reacts does not
                // report the same change again.
                area_ = now;
                // Qt does not support exceptions passing through its event handling, so none may
                // leave the filter.
                try {
                    window_->_on_toolbar_area_changed(bar_);
                } catch (...) {
                }
            }
        }
        // The filter only observes; returning false lets the bar handle the event as usual.
        return false;
    }

private:
    MainWindow* window_;
    QToolBar* bar_;
    Qt::ToolBarArea area_;
};

// Makes an empty block, docks it at the top and adds it to extra_toolbars, from where
// find_toolbar_block can find it. It takes over the icon size of the main toolbar and the current
// style sheet, if there is one.
QToolBar* create_block_toolbar(MainWindow& w, const QString& name, Qt::ToolBarAreas areas)
{
    auto* bar = new QToolBar(translate_toolbar_block_title(name, w.language), &w);
    // Qt's saveState and restoreState identify a bar by its object name, so this must be unique
    // and stay the same between runs.
    bar->setObjectName(QStringLiteral("toolbar_block_") + name);
    bar->setMovable(true);
    bar->setFloatable(false);
    bar->setAllowedAreas(areas);
    if (w.toolbar)
        bar->setIconSize(w.toolbar->iconSize());
    const QString sheet = chrome_state(w)._current_toolbar_stylesheet;
    if (!sheet.isEmpty())
        bar->setStyleSheet(sheet);
    w.addToolBar(Qt::TopToolBarArea, bar);
    if (QAction* toggle = bar->toggleViewAction())
        toggle->setText(bar->windowTitle());
    w.extra_toolbars.push_back(bar);
    return bar;
}

constexpr Qt::ToolBarAreas kSideAndTop = Qt::TopToolBarArea | Qt::LeftToolBarArea | Qt::RightToolBarArea;

// Made by hand because its text comes from _tr and its icon from a function of its own. It is not
// entered in _toolbar_action_specs, so refresh_toolbar_actions does not touch it.
void add_delete_area_symbol_button(MainWindow& w, QToolBar* block)
{
    ChromeState& s = chrome_state(w);
    auto* action = new QAction(&w);
    const QString text = w._tr("Удалить площадной знак", "Delete area symbol", "刪除面狀符號");
    action->setText(text);
    action->setToolTip(text);
    // Stored before the icon call below, which receives only the window and not the action.
    s.delete_area_symbol_toolbar_action = action;
    apply_delete_area_symbol_toolbar_icon(w);
    QObject::connect(action, &QAction::triggered, &w, [&w] { w.menu_symbols_delete_symbol(); });
    block->addAction(action);
}

// Shows the code of the current language next to the language button; the pointer is kept in the
// state so that the text can be changed later.
void add_language_code_label(MainWindow& w, QToolBar* block)
{
    ChromeState& s = chrome_state(w);
    s.lang_code_label = new QLabel(language_code(w.language), block);
    s.lang_code_label->setObjectName(QStringLiteral("lang_code_label"));
    s.lang_code_label->setStyleSheet(QStringLiteral("font-size: 9pt; font-weight: bold; padding: 0 6px;"));
    block->addWidget(s.lang_code_label);
}

// Adds the buttons of one table entry to its bar and connects them. Actions that need handling
// later are picked out by icon key and stored in the state.
void fill_block(MainWindow& w, QToolBar* block, const BlockRows& rows)
{
    ChromeState& s = chrome_state(w);
    for (const ButtonRow& row : rows.buttons) {
        QAction* a = add_toolbar_action(w, QString::fromUtf8(row.icon), QString::fromUtf8(row.text),
                                        QString::fromUtf8(row.tooltip), block);
        // The lambda takes its own copy of the handler. The window is the context object, so the
        // connection ends when the window is destroyed.
        const Run run = row.run;
        QObject::connect(a, &QAction::triggered, &w, [&w, run] { run(w); });
        const QString icon = QString::fromUtf8(row.icon);
        if (icon == QLatin1String("google_earth")) {
            a->setObjectName(QStringLiteral("export_kml_toolbar_action"));
            s.export_kml_toolbar_action = a;
        } else if (icon == QLatin1String("theme")) {
            s.theme_action = a;
        } else if (icon == QLatin1String("undo")) {
            s.undo_toolbar_action = a;
        } else if (icon == QLatin1String("redo")) {
            s.redo_toolbar_action = a;
        } else if (icon == QLatin1String("language")) {
            // Runs right after the language button was added, so the label lands between it and
            // the theme button.
            add_language_code_label(w, block);
        }
    }
    // This button comes after the ones from the table.
    if (QString::fromUtf8(rows.block_id) == QLatin1String("symbols"))
        add_delete_area_symbol_button(w, block);
}

// Two rows at the top so that every button shows at 1920 px; the blocks whose buttons
// have no menu entry (undo, redo, language, theme) come first in their row, where the
// toolkit squeezes last, so they still show at 1280 px.
const char* const kDefaultTopRows[2][5] = {
    {"file", "utility", "inputs", "import_points", "surface_tools"},
    {"editing_tools", "format", "dimensions", "symbols", nullptr},
};

// addToolBar moves a bar that is already docked to the end of the given area, so calling it in
// table order sets the order on screen.
void place_blocks_by_default(MainWindow& w)
{
    for (int row = 0; row < 2; ++row) {
        // The break goes after everything now in the top area, so the bars moved next start the
        // second row.
        if (row > 0)
            w.addToolBarBreak(Qt::TopToolBarArea);
        for (const char* id : kDefaultTopRows[row])
            if (id)
                if (QToolBar* bar = find_toolbar_block(w, QString::fromUtf8(id)))
                    w.addToolBar(Qt::TopToolBarArea, bar);
    }
    for (const char* id : {"cogo_tools", "drawing_tools", "annotation_tools"})
        if (QToolBar* bar = find_toolbar_block(w, QString::fromUtf8(id)))
            w.addToolBar(Qt::LeftToolBarArea, bar);
}

// A saved state names a toolbar by its object name, written as UTF-16 big-endian.
bool state_names_block(const QByteArray& state, const QString& object_name)
{
    QByteArray needle;
    for (const QChar c : object_name) {
        needle.append(char(c.unicode() >> 8));
        needle.append(char(c.unicode() & 0xFF));
    }
    return state.contains(needle);
}

// True when the state held a record for every block and left each one docked.
bool every_block_restored(MainWindow& w, const QByteArray& state)
{
    // Both checks are needed: the name search finds blocks the state does not mention, and the
    // area and floating checks find those it left undocked.
    for (QToolBar* bar : all_toolbars(w))
        if (!state_names_block(state, bar->objectName()) || w.toolBarArea(bar) == Qt::NoToolBarArea
            || bar->isFloating())
            return false;
    return true;
}

} // namespace

// The order matters: bars must exist before they are filled, and be placed before the saved layout
// is tried, because the default placement is what a rejected layout falls back to. Does nothing
// without a main toolbar.
void MainWindow::init_toolbar()
{
    if (!toolbar)
        return;
    // While this is set, _on_toolbar_area_changed ignores changes, so building the blocks does not
    // schedule a save.
    _suspend_toolbar_state_save = true;
    toolbar->clear();
    toolbar->setObjectName(QStringLiteral("toolbar_block_file"));
    apply_block_title(*this, toolbar, QStringLiteral("file"));
    toolbar->setMovable(true);
    toolbar->setFloatable(false);
    toolbar->setAllowedAreas(kSideAndTop);
    for (const char* id : kBlockIds) {
        const QString name = QString::fromUtf8(id);
        if (name == QLatin1String("file"))
            continue;
        // The inputs block may dock only at the top; the others may also go to the left or right
        // side.
        create_block_toolbar(*this, name, name == QLatin1String("inputs") ? Qt::TopToolBarArea : kSideAndTop);
    }
    for (const BlockRows& rows : block_rows())
        if (QToolBar* block = find_toolbar_block(*this, QString::fromUtf8(rows.block_id))) {
            fill_block(*this, block, rows);
            block->addSeparator();
        }
    if (QToolBar* inputs = find_toolbar_block(*this, QStringLiteral("inputs")))
        build_inputs_block(surface_host(*this), inputs);
    _suspend_toolbar_state_save = false;
    place_blocks_by_default(*this);
    restore_persisted_toolbar_state(*this);
    // Watching starts only now, so neither the default placement nor the restored layout counts as
    // a change made by the user.
    for (QToolBar* bar : all_toolbars(*this)) {
        bar->installEventFilter(new BlockAreaWatcher(this, bar));
        // A move from top to left changes the orientation, but one from left to right does not, so
        // the watcher is needed as well. When both report one move, the restarted timer merges
        // them into one save.
        connect(bar, &QToolBar::orientationChanged, this, [this, bar] { _on_toolbar_area_changed(bar); });
    }
}

// Ignores null, bars that are not blocks, and changes made while the toolbars are being built.
void MainWindow::_on_toolbar_area_changed(QToolBar* changed)
{
    try {
        if (_suspend_toolbar_state_save || !changed
            || !changed->objectName().startsWith(QStringLiteral("toolbar_block_")))
            return;
        schedule_toolbar_state_save(*this);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- layout

std::optional<QString> toolbar_state_to_string(const QByteArray& state)
{
    if (state.isEmpty())
        return std::nullopt;
    // Base64 is plain ASCII, so the binary state survives storage as text and the Latin-1
    // conversion loses nothing.
    return QString::fromLatin1(state.toBase64());
}

// The reverse of toolbar_state_to_string. Gives no value for text that is empty, not valid Base64
// or decodes to nothing.
std::optional<QByteArray> toolbar_state_from_string(const QString& encoded)
{
    if (encoded.isEmpty())
        return std::nullopt;
    // Checked before toLatin1, which cannot represent characters beyond Latin-1 and would change
    // them.
    for (const QChar c : encoded)
        if (c.unicode() > 127)
            return std::nullopt;
    // The strict option makes a bad character fail the whole decode; by default Qt skips such
    // characters and returns the rest.
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return *decoded;
}

// Returns true only when the saved layout was applied in full. The pending text is cleared only
// then; after a failure it stays set.
bool restore_persisted_toolbar_state(MainWindow& w)
{
    if (!w._pending_toolbar_state)
        return false;
    const auto bytes = toolbar_state_from_string(*w._pending_toolbar_state);
    if (!bytes)
        return false;
    // A state cut short is accepted by the toolkit and leaves blocks floating over the
    // menus; anything that does not place every block goes back to the placement before.
    const QByteArray before = w.saveState(0);
    // The 0 is the version number of the state; Qt refuses a state whose version differs from the
    // one passed here, so it must match the number used when saving.
    if (!w.restoreState(*bytes, 0) || !every_block_restored(w, *bytes)) {
        w.restoreState(before, 0);
        return false;
    }
    w._pending_toolbar_state.reset();
    return true;
}

// Groups a burst of changes into one save. The timer is made on first use and owned by the window.
void schedule_toolbar_state_save(MainWindow& w)
{
    if (!w._toolbar_state_timer) {
        w._toolbar_state_timer = new QTimer(&w);
        w._toolbar_state_timer->setSingleShot(true);
        w._toolbar_state_timer->setInterval(600);
        QObject::connect(w._toolbar_state_timer, &QTimer::timeout, &w, [&w] { w.save_settings(); });
    }
    // Starting a running timer restarts it: changes at 0 and 400 ms lead to a single save at 1000
    // ms.
    w._toolbar_state_timer->start();
}
