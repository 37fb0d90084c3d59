/*
 * Runs the main window: it builds the menus, the toolbar and the 3D view, and keeps a project in
 * step across three places. data_manager holds the working geometry, the scene holds the items
 * drawn from it, and current_project holds the project's record. Opening checks a file whole, then
 * copies its record into data_manager and the scene; saving goes the other way through
 * record_from_data_manager. Handlers report in the status bar or in boxes shown by one
 * DialogService. contour_items must stay parallel to data_manager.contours, because the delete
 * mode matches them by index.
 */
#include "standalone/gui/main_window.h"

#include "app/dialog_service.h"
#include "app/errors.h"
#include "app/runtime_bootstrap.h"
#include "model/json_value.h"
#include "standalone/gui/dialogs/settings_dialog.h"
#include "standalone/gui/scene_view.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenuBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <set>

namespace standalone {

namespace {

// Reads the literal as UTF-8, which the Cyrillic texts need: Latin-1 would turn each of their
// bytes into a character of its own.
QString t(const char* s) { return QString::fromUtf8(s); }

// Worked out from the working directory at each call, so loading and saving meet in one file as
// long as that directory stays the same between them.
QString settings_file() { return QDir::current().filePath(QStringLiteral("teskar_settings.json")); }

// Set on the window, this sheet also reaches its child widgets, and the settings dialog as well,
// since that has the window as its parent.
const char* const kStyle =
    "QMainWindow { background-color: #2b2b2b; color: #ffffff; }\n"
    "QMenuBar { background-color: #2b2b2b; color: #ffffff; }\n"
    "QMenuBar::item:selected { background-color: #3b3b3b; }\n"
    "QMenu { background-color: #2b2b2b; color: #ffffff; }\n"
    "QMenu::item:selected { background-color: #3b3b3b; }\n"
    "QToolBar { background-color: #2b2b2b; border: none; }\n"
    "QToolButton { background-color: #2b2b2b; border: none; padding: 4px; }\n"
    "QToolButton:hover { background-color: #3b3b3b; }\n"
    "QStatusBar { background-color: #2b2b2b; color: #ffffff; }\n"
    "QLineEdit { background-color: #3b3b3b; color: #ffffff; border: 1px solid #4b4b4b; padding: 2px; "
    "border-radius: 2px; }\n"
    "QLineEdit:focus { border: 1px solid #5b5b5b; }\n";

// Matches the text stored as a symbol's "type" exactly. A kind without a colour here, "lawn" or
// "stones" for example, is drawn white, and so is an unknown kind from a project file, since
// read_project_record accepts any text as the type.
Rgba kind_color(const QString& kind)
{
    if (kind == QLatin1String("forest"))
        return {0, 0.5f, 0, 1};
    if (kind == QLatin1String("grass"))
        return {0, 0.8f, 0, 1};
    if (kind == QLatin1String("bushes"))
        return {0, 0.6f, 0, 1};
    if (kind == QLatin1String("cliff"))
        return {0.5f, 0.5f, 0.5f, 1};
    if (kind == QLatin1String("slope"))
        return {0.7f, 0.7f, 0.7f, 1};
    return {1, 1, 1, 1};
}

// ---- the project record ------------------------------------------------------------

[[noreturn]] void bad(const QString& what) { throw DataError(what); }

// Tests only that the key is there. A null value passes, which "tin" relies on, and the caller
// checks the type.
const DataValue& member(const DataMap& m, const char* key)
{
    const DataValue* v = m.find(QString::fromLatin1(key));
    if (!v)
        bad(QStringLiteral("the record has no \"%1\"").arg(QLatin1String(key)));
    return *v;
}

// Hands out the list inside v without copying it, so v has to live as long as the result is used.
// `what` opens the error message and should name the thing in the file.
const DataList& list_of(const DataValue& v, const QString& what)
{
    if (!v.is_list())
        bad(what + QStringLiteral(" is not a list"));
    return v.as_list();
}

Vertex3 vertex_of(const DataValue& v, const QString& what)
{
    // Exactly three coordinates are required: both [1, 2] and [1, 2, 3, 4] are refused.
    if (!v.is_list() || v.as_list().size() != 3)
        bad(what + QStringLiteral(" is not [x, y, z]"));
    Vertex3 out{};
    for (std::size_t k = 0; k < 3; ++k) {
        const DataValue& c = v.as_list()[k];
        // Infinities and NaN are refused along with texts and nulls, so later code can calculate
        // with any vertex that came through here.
        if (!c.is_number() || !std::isfinite(c.to_double()))
            bad(what + QStringLiteral(" has a coordinate that is no number"));
        out[k] = c.to_double();
    }
    return out;
}

std::vector<Vertex3> vertices_of(const DataValue& v, const QString& what)
{
    std::vector<Vertex3> out;
    for (const DataValue& p : list_of(v, what))
        out.push_back(vertex_of(p, what));
    return out;
}

// Turns point rows into structs. The three coordinates are required; name and description may be
// missing, and a value there that is no text is passed over rather than refused. [1, 2, 3, "A"]
// gives the name "A" and leaves the description as it was made.
std::vector<DataPointRow> rows_of(const DataValue& v)
{
    std::vector<DataPointRow> rows;
    for (const DataValue& r : list_of(v, QStringLiteral("\"points\""))) {
        if (!r.is_list() || r.as_list().size() < 3)
            bad(QStringLiteral("a point row is not [x, y, z, name, description]"));
        const DataList& l = r.as_list();
        DataPointRow row;
        // The first three values are cut out as a list of their own because vertex_of insists on a
        // length of three, while a row may be longer.
        const Vertex3 p = vertex_of(DataValue(DataList(l.begin(), l.begin() + 3)), QStringLiteral("a point row"));
        row.x = p[0], row.y = p[1], row.z = p[2];
        if (l.size() > 3 && l[3].is_text())
            row.name = l[3].as_text();
        if (l.size() > 4 && l[4].is_text())
            row.description = l[4].as_text();
        rows.push_back(row);
    }
    return rows;
}

// Null stands for a project without a surface and gives nullopt; anything else must be an object
// with "vertices" and "faces". Empty lists pass here, but _add_tin then neither draws nor stores
// such a surface.
std::optional<DataSurface> tin_of(const DataValue& v)
{
    if (v.is_null())
        return std::nullopt;
    if (!v.is_map())
        bad(QStringLiteral("\"tin\" is neither null nor an object"));
    DataSurface s;
    // The vertices come before the faces because each face index is checked against their number.
    s.vertices = vertices_of(member(v.as_map(), "vertices"), QStringLiteral("a TIN vertex"));
    for (const DataValue& f : list_of(member(v.as_map(), "faces"), QStringLiteral("\"faces\""))) {
        if (!f.is_list() || f.as_list().size() != 3)
            bad(QStringLiteral("a TIN face is not [i, j, k]"));
        std::array<int, 3> face{};
        for (std::size_t k = 0; k < 3; ++k) {
            const DataValue& i = f.as_list()[k];
            // Indices count from 0, so with four vertices 0 to 3 pass and 4 is refused. Drawing
            // and exporting can then look up a face's corners without a range check.
            if (!i.is_int() || i.as_int() < 0 || std::size_t(i.as_int()) >= s.vertices.size())
                bad(QStringLiteral("a TIN face names a vertex that is not there"));
            face[k] = int(i.as_int());
        }
        s.faces.push_back(face);
    }
    return s;
}

// The counterpart of rows_of: the column order x, y, z, name, description must be the same in
// both. All five columns are written, even when the texts are empty.
DataValue rows_value(const std::vector<DataPointRow>& rows)
{
    DataList out;
    for (const DataPointRow& r : rows)
        out.push_back(DataList{r.x, r.y, r.z, r.name, r.description});
    return out;
}

DataValue vertices_value(const std::vector<Vertex3>& vs)
{
    DataList out;
    for (const Vertex3& v : vs)
        out.push_back(DataList{v[0], v[1], v[2]});
    return out;
}

// Compact JSON, every character outside ASCII escaped.
QByteArray compact_ascii_json(const DataMap& record)
{
    rapidjson::Document doc;
    json_value::to_json(DataValue(record), doc, doc.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(buffer);
    // The writer gives up on a number JSON cannot express, such as NaN or infinity. The exception
    // leaves before save_record_to has called save_file_whole, so the file on disk is not touched.
    if (!doc.Accept(writer))
        throw DataError(QStringLiteral("a value has no JSON form"));
    // The size is passed along so that the bytes are copied by the buffer's own count and not up
    // to a terminator.
    return QByteArray(buffer.GetString(), int(buffer.GetSize()));
}

} // namespace

// Reads a project file and checks its whole structure before handing it out. _load_project and
// show_symbols depend on this: they look up keys and convert values without testing for absence. A
// new required key must be checked here first, and then written by record_from_data_manager and
// set in _on_new_project.
DataMap read_project_record(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(f.errorString());
    rapidjson::Document doc;
    json_value::parse_document(f.readAll(), doc);
    const DataValue v = json_value::from_json(doc);
    if (!v.is_map())
        bad(QStringLiteral("the file holds no JSON object"));
    const DataMap& m = v.as_map();
    if (!member(m, "name").is_text() || !member(m, "path").is_text())
        bad(QStringLiteral("\"name\" or \"path\" is not a text"));
    // The converted rows are thrown away; the call is made for the exception it raises on a bad
    // row. The same holds for the TIN, the contours and the symbols below, which _load_project
    // converts again later.
    rows_of(member(m, "points"));
    tin_of(member(m, "tin"));
    for (const DataValue& c : list_of(member(m, "contours"), QStringLiteral("\"contours\"")))
        vertices_of(c, QStringLiteral("a contour vertex"));
    for (const DataValue& s : list_of(member(m, "symbols"), QStringLiteral("\"symbols\""))) {
        if (!s.is_map() || !member(s.as_map(), "type").is_text())
            bad(QStringLiteral("a symbol is not {\"points\", \"type\"}"));
        vertices_of(member(s.as_map(), "points"), QStringLiteral("a symbol vertex"));
    }
    return m;
}

// The widgets are built first, with the members' initial values, and the settings are read after
// them. A key missing from the file keeps the member's present value, so a first start without a
// file runs on the defaults.
MainWindow::MainWindow(DialogService* dialogs) : QMainWindow(nullptr), language(t("Русский")), dialogs_(dialogs)
{
    _setup_window();
    _create_menus();
    _create_toolbar();
    _create_central_widget();
    // Asking QMainWindow for its status bar creates it, so it is there before the first message.
    statusBar();
    settings = _load_settings();
    autosave_path = settings.value(QStringLiteral("autosave_path"), autosave_path).toString();
    autosave_interval = settings.value(QStringLiteral("autosave_interval"), autosave_interval).toInt();
    cursor_size = settings.value(QStringLiteral("cursor_size"), cursor_size).toInt();
    language = settings.value(QStringLiteral("language"), language).toString();
}

MainWindow::~MainWindow() = default;

// The window borrows the service it was given and never deletes it, so the service must outlive
// the window. Without one, all windows share a single static instance, built on the first call.
DialogService& MainWindow::dialogs()
{
    static DialogService real;
    return dialogs_ ? *dialogs_ : real;
}

// The timeout is in milliseconds; 0 keeps the message until another one replaces it or it is
// cleared.
void MainWindow::show_status(const QString& text, int timeout) { statusBar()->showMessage(text, timeout); }

// Gives the temporary message now shown, so the text is empty again once a timed message has run
// out.
QString MainWindow::status_text() const { return const_cast<MainWindow*>(this)->statusBar()->currentMessage(); }

// Runs f at once and turns an exception into an error box that starts with prefix. Slots need this
// because Qt does not support exceptions passing through its event loop. f may capture locals by
// reference, since it has finished when this returns. What f changed before it threw is not
// undone.
template <class F> void MainWindow::guarded(const QString& prefix, F&& f)
{
    try {
        f();
    } catch (const TeskarError& e) {
        dialogs().critical(this, t("Ошибка"), prefix + e.message());
    } catch (const std::exception& e) {
        dialogs().critical(this, t("Ошибка"), prefix + QString::fromUtf8(e.what()));
    }
}

void MainWindow::_setup_window()
{
    setWindowTitle(QStringLiteral("Teskar - Gradivo"));
    // The size it keeps where no window manager maximises it.
    resize(1280, 860);
    setWindowState(Qt::WindowMaximized);
    const QString banner = QDir(program_folder()).filePath(QStringLiteral("resources/assets/banner.png"));
    if (QFileInfo(banner).isFile())
        setWindowIcon(QIcon(banner));
    setStyleSheet(QString::fromUtf8(kStyle));
}

// When the resource lookup finds nothing, the bare name is returned, which QIcon then resolves
// against the working directory.
QString MainWindow::_icon_path(const QString& file_name) const
{
    const QString found = standalone_resource_file(QStringLiteral("icons/") + file_name);
    return found.isEmpty() ? file_name : found;
}

void MainWindow::_create_menus()
{
    // Adds one entry and connects it with the window as context, so the connection ends with the
    // window.
    auto item = [this](QMenu* menu, const char* text, const char* icon, auto slot) {
        QAction* a = menu->addAction(QIcon(_icon_path(QString::fromLatin1(icon))), t(text));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    auto status_item = [&](QMenu* menu, const char* text, const char* icon, const QString& status) {
        // The slot takes its own copy of the status text: it runs long after the string passed in
        // here has gone.
        item(menu, text, icon, [this, status] { show_status(status); });
    };
    QMenu* file = menuBar()->addMenu(t("Файл"));
    item(file, "Новый", "new.png", [this] { _on_new_project(); });
    item(file, "Открыть", "open.png", [this] { _on_open_project(); });
    item(file, "Сохранить", "save.png", [this] { _on_save_project(); });
    item(file, "Сохранить DXF", "save_dxf.png", [this] { _on_save_dxf(); });
    item(file, "Сохранить как", "save_as.png", [this] { _on_save_project_as(); });
    file->addSeparator();
    QMenu* exports = file->addMenu(t("Экспорт в ..."));
    // The key does three jobs: it picks the icon, gives the label in upper case and tells
    // _on_export which writer to call. "stl" becomes export_stl.png, "STL" and a call of
    // _on_export with "stl". A new format needs a branch there too.
    for (const char* key : {"stl", "obj", "vtk", "x3d", "geojson"}) {
        const QString k = QString::fromLatin1(key);
        const QString text = k == QLatin1String("geojson") ? QStringLiteral("GeoJSON+3D") : k.toUpper();
        QAction* a = exports->addAction(QIcon(_icon_path(QStringLiteral("export_%1.png").arg(k))), text);
        connect(a, &QAction::triggered, this, [this, k] { _on_export(k); });
    }
    file->addSeparator();
    item(file, "Свойства проекта", "properties.png", [this] { _on_project_properties(); });
    item(file, "Настройки", "settings.png", [this] { _on_settings(); });
    file->addSeparator();
    item(file, "Выход", "exit.png", [this] { close(); });

    QMenu* points = menuBar()->addMenu(t("Точки"));
    item(points, "Загрузить из txt", "import_txt.png", [this] { _on_import_txt(); });
    item(points, "Загрузить из dxf", "import_dxf.png", [this] { _on_import_dxf(); });
    points->addSeparator();
    status_item(points, "Создать новую точку", "add_point.png", t("Режим добавления точки"));
    status_item(points, "Удалить точку", "delete_point.png", t("Режим удаления точки"));
    status_item(points, "Изменить высоту", "edit_height.png", t("Режим изменения высоты"));
    status_item(points, "Удалить в контуре", "delete_in_contour.png", t("Режим удаления в контуре"));

    QMenu* surface = menuBar()->addMenu(t("Поверхность"));
    status_item(surface, "Создать структурную линию", "add_structure.png", t("Режим добавления структурной линии"));
    status_item(surface, "Удалить структурную линию", "delete_structure.png", t("Режим удаления структурной линии"));
    surface->addSeparator();
    status_item(surface, "Создать контур поверхности вручную", "add_contour.png", t("Режим добавления контура вручную"));
    item(surface, "Создать контур поверхности автоматически", "auto_contour.png", [this] { _on_add_contour_auto(); });
    item(surface, "Удалить контур", "delete_contour.png", [this] { _on_delete_contour(); });
    surface->addSeparator();
    item(surface, "Построить/Перестроить TIN-поверхность", "build_tin.png", [this] { _on_build_tin(); });
    status_item(surface, "Удалить TIN", "delete_tin.png", t("Удаление TIN-поверхности"));
    surface->addSeparator();
    status_item(surface, "Изменить ребро", "edit_edge.png", t("Режим изменения ребра"));

    QMenu* symbols = menuBar()->addMenu(t("Условные знаки"));
    struct Sym {
        const char *text, *icon, *kind;
    };
    // One row per group in the menu, with a separator between rows. The array needs four entries
    // in each row, so the last group is padded with null texts, which the loop below skips. The
    // third string is the kind named in the status message.
    const Sym groups[3][4] = {{{"Лес", "forest.png", "forest"}, {"Трава", "grass.png", "grass"},
                               {"Кусты", "bushes.png", "bushes"}, {"Газон", "lawn.png", "lawn"}},
                              {{"Обрыв", "cliff.png", "cliff"}, {"Скала", "rock.png", "rock"},
                               {"Откос неукрепленный", "slope.png", "slope"},
                               {"Откос укрепленный", "slope_reinforced.png", "slope_reinforced"}},
                              {{"Камни", "stones.png", "stones"}, {nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr},
                               {nullptr, nullptr, nullptr}}};
    for (int g = 0; g < 3; ++g) {
        if (g > 0)
            symbols->addSeparator();
        for (const Sym& s : groups[g])
            if (s.text)
                status_item(symbols, s.text, s.icon, t("Режим добавления условного знака: %1").arg(QLatin1String(s.kind)));
    }

    QMenu* map = menuBar()->addMenu(t("Карта"));
    item(map, "Увеличить вид", "zoom_in.png", [this] { _on_zoom_in(); });
    item(map, "Уменьшить вид", "zoom_out.png", [this] { _on_zoom_out(); });
    status_item(map, "Переместить", "pan.png", t("Режим перемещения"));
    item(map, "Показать всё", "show_all.png", [this] { _on_show_all(); });
    item(map, "Освежить", "refresh.png", [this] { _on_refresh(); });
    item(map, "Очистить всё", "clear.png", [this] { _on_clear(); });

    QMenu* viewm = menuBar()->addMenu(t("Вид"));
    const char* const views[][3] = {{"Точки", "points.png", "points"},
                                    {"Имя точки", "point_name.png", "point_name"},
                                    {"Высотные отметки", "point_height.png", "point_height"},
                                    {"Описание точки", "point_desc.png", "point_desc"},
                                    {"Структурные линии", "structure_lines.png", "structure_lines"},
                                    {"Контуры поверхности", "surface_contours.png", "surface_contours"},
                                    {"TIN-поверхность", "tin_surface.png", "tin_surface"},
                                    {"Горизонтали", "contours.png", "contours"},
                                    {"Условные знаки", "symbols.png", "symbols"}};
    for (const auto& v : views)
        status_item(viewm, v[0], v[1], t("Переключение отображения: %1").arg(QLatin1String(v[2])));

    QMenu* about = menuBar()->addMenu(t("О программе"));
    item(about, "Описание", "info.png", [this] { _on_about(); });
    item(about, "Справка", "help.png", [this] { _on_help(); });
    item(about, "Обратная связь", "feedback.png", [this] { _on_feedback(); });
}

// Uses the same handlers and status texts as the menus, so an action behaves alike from either
// place. The bar is kept in toolbar_, which fit_toolbar needs to change its icon size later.
void MainWindow::_create_toolbar()
{
    QToolBar* bar = addToolBar(QString());
    toolbar_ = bar;
    bar->setMovable(false);
    bar->setIconSize(QSize(32, 32));
    auto button = [&](const char* text, const char* icon, auto slot) {
        QAction* a = bar->addAction(QIcon(_icon_path(QString::fromLatin1(icon))), t(text));
        connect(a, &QAction::triggered, this, slot);
    };
    auto status_button = [&](const char* text, const char* icon, const QString& status) {
        button(text, icon, [this, status] { show_status(status); });
    };
    button("Создать", "new.png", [this] { _on_new_project(); });
    button("Открыть", "open.png", [this] { _on_open_project(); });
    button("Сохранить", "save.png", [this] { _on_save_project(); });
    bar->addSeparator();
    // Each field under its label, so that the three take little of the bar's width. The
    // frame's sheet colours the window, not the labels on its toolbar.
    auto field = [bar](const QString& text, QWidget* input) {
        // A toolbar takes one widget at a time, so label and input are wrapped in a box. The box
        // belongs to the bar and takes over the input, which was made without a parent.
        auto* box = new QWidget(bar);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* l = new QLabel(text, box);
        l->setStyleSheet(QStringLiteral("color: #ffffff; font-size: 8pt;"));
        l->setAlignment(Qt::AlignHCenter);
        column->addWidget(l);
        input->setParent(box);
        input->setFixedWidth(80);
        column->addWidget(input);
        bar->addWidget(box);
    };
    auto* scale_field = new QSpinBox;
    // The range has to be set before the value: a new QSpinBox ends at 99, and a scale of 500
    // would be cut down to that.
    scale_field->setRange(100, 10000);
    // Set before the signal is connected, so that filling in the starting value does not call
    // _on_scale_changed and put a message in the status bar. The decimal fields below keep the
    // same order.
    scale_field->setValue(scale);
    connect(scale_field, qOverload<int>(&QSpinBox::valueChanged), this, &MainWindow::_on_scale_changed);
    field(t("Масштаб 1:"), scale_field);
    // Both decimal fields show one digit after the point, which is also how their slots print the
    // value. The slot is a member function pointer, so each field can feed a different member.
    auto decimal = [&](const char* text, double lo, double hi, double value, void (MainWindow::*slot)(double)) {
        auto* f = new QDoubleSpinBox;
        f->setRange(lo, hi);
        f->setDecimals(1);
        f->setValue(value);
        connect(f, qOverload<double>(&QDoubleSpinBox::valueChanged), this, slot);
        field(t(text), f);
    };
    decimal("Сечение, м:", 0.1, 10.0, section, &MainWindow::_on_section_changed);
    decimal("Шаг утолщ.:", 1.0, 100.0, step, &MainWindow::_on_step_changed);
    bar->addSeparator();
    button("Загрузить TXT", "import_txt.png", [this] { _on_import_txt(); });
    button("Загрузить DXF", "import_dxf.png", [this] { _on_import_dxf(); });
    bar->addSeparator();
    status_button("Новая точка", "add_point.png", t("Режим добавления точки"));
    status_button("Изменить высоту", "edit_height.png", t("Режим изменения высоты"));
    button("Создать контур", "auto_contour.png", [this] { _on_add_contour_auto(); });
    status_button("Структурная линия", "add_structure.png", t("Режим добавления структурной линии"));
    button("Создать TIN", "build_tin.png", [this] { _on_build_tin(); });
    status_button("Изменить ребро", "edit_edge.png", t("Режим изменения ребра"));
    bar->addSeparator();
    for (const auto& s : {std::pair{"Лес", "forest"}, {"Трава", "grass"}, {"Кусты", "bushes"}, {"Обрыв", "cliff"},
                          {"Откос", "slope"}})
        status_button(s.first, (std::string(s.second) + ".png").c_str(),
                      t("Режим добавления условного знака: %1").arg(QLatin1String(s.second)));
    bar->addSeparator();
    button("Undo", "undo.png", [this] { _on_undo(); });
    button("Redo", "redo.png", [this] { _on_redo(); });
    bar->addSeparator();
    button("Увеличить", "zoom_in.png", [this] { _on_zoom_in(); });
    button("Уменьшить", "zoom_out.png", [this] { _on_zoom_out(); });
    button("Показать всё", "show_all.png", [this] { _on_show_all(); });
    button("Освежить", "refresh.png", [this] { _on_refresh(); });
    button("Очистить", "clear.png", [this] { _on_clear(); });
    bar->addSeparator();
    status_button("RU/EN", "language.png", t("Переключение языка"));
    status_button("Тема", "theme.png", t("Переключение темы"));
}

// Creates the view that nearly all scene code in this class works on, so it has to run before any
// handler can. The grid and the axes are ordinary scene items, which is why _clear_scene adds them
// again after emptying the scene.
void MainWindow::_create_central_widget()
{
    canvas = new QWidget(this);
    auto* layout = new QVBoxLayout(canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view = new SceneView(canvas);
    view->resize(800, 600);
    layout->addWidget(view);
    setCentralWidget(canvas);
    view->scene().camera.fov = 45.0;
    view->scene().camera.distance = 1000.0;
    SceneItem grid, axes;
    grid.kind = ItemKind::grid;
    axes.kind = ItemKind::axes;
    view->scene().add(grid);
    view->scene().add(axes);
    // Connected for the life of the window; the handler itself ignores presses while the delete
    // mode is off.
    connect(view, &SceneView::pressed, this,
            [this](int button, QPointF pos) { _on_canvas_mouse_press_delete_contour(button, pos); });
}

// ---- settings ------------------------------------------------------------------------

QVariantMap MainWindow::_load_settings() const
{
    QFile f(settings_file());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A file that is missing, broken or without an "application" object gives an empty map and no
    // message, and the constructor then keeps its defaults.
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject() || !doc.object().value(QStringLiteral("application")).isObject())
        return {};
    return doc.object().value(QStringLiteral("application")).toObject().toVariantMap();
}

// Merges the values into the "application" object and leaves every other key in the file as it
// was. A failure is shown in a box here, and false tells the caller not to announce success.
bool MainWindow::_save_settings(const QVariantMap& values)
{
    try {
        rapidjson::Document doc;
        // The starting point when there is no file yet; an existing file replaces it with its own
        // content.
        doc.SetObject();
        QFile f(settings_file());
        if (f.exists()) {
            // A file that is there but not a JSON object is left as it is: rewriting it
            // would lose whatever it holds.
            if (!f.open(QIODevice::ReadOnly))
                throw FileError(f.errorString());
            json_value::parse_document(f.readAll(), doc);
            f.close();
            if (!doc.IsObject())
                throw DataError(QStringLiteral("the file holds no JSON object"));
        }
        auto& alloc = doc.GetAllocator();
        if (!doc.HasMember("application"))
            doc.AddMember("application", rapidjson::Value(rapidjson::kObjectType), alloc);
        // Fetched after AddMember, because adding a member can move the others in memory and leave
        // an earlier reference dangling.
        rapidjson::Value& app = doc["application"];
        if (!app.IsObject())
            throw DataError(QStringLiteral("\"application\" is not an object"));
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QByteArray key = it.key().toUtf8();
            rapidjson::Value v;
            // Integers stay numbers in the file, and a value of any other type is written as its
            // text. For the map of the settings dialog that means a number for the interval and
            // texts for the path and the language.
            if (it.value().type() == QVariant::Int)
                v.SetInt(it.value().toInt());
            else {
                const QByteArray text = it.value().toString().toUtf8();
                v.SetString(text.constData(), rapidjson::SizeType(text.size()), alloc);
            }
            // RapidJSON's AddMember does not look for an existing key, so without this test each
            // save would append a duplicate. Both branches move v into the document.
            if (app.HasMember(key.constData()))
                app[key.constData()] = v;
            else
                app.AddMember(rapidjson::Value(key.constData(), rapidjson::SizeType(key.size()), alloc), v, alloc);
        }
        save_file_whole(settings_file(), json_value::write_pretty(doc, 4));
        return true;
    } catch (const TeskarError& e) {
        dialogs().critical(this, t("Ошибка"), t("Не удалось сохранить настройки: ") + e.message());
    } catch (const std::exception& e) {
        dialogs().critical(this, t("Ошибка"), t("Не удалось сохранить настройки: ") + QString::fromUtf8(e.what()));
    }
    return false;
}

void MainWindow::_on_settings()
{
    SettingsDialog dialog(this, &dialogs());
    // cursor_size is passed along, but the dialog ignores it and does not return it. The saved
    // value survives all the same, since _save_settings touches only the keys it is given.
    dialog.set_settings({{QStringLiteral("autosave_path"), autosave_path},
                         {QStringLiteral("autosave_interval"), autosave_interval},
                         {QStringLiteral("cursor_size"), cursor_size},
                         {QStringLiteral("language"), language}});
    if (dialogs().exec_dialog(&dialog) != QDialog::Accepted)
        return;
    const QVariantMap v = dialog.get_settings();
    // The new values take effect before the file is written, so they hold for this session even
    // when writing fails; in that case only the success message is left out.
    autosave_path = v.value(QStringLiteral("autosave_path")).toString();
    autosave_interval = v.value(QStringLiteral("autosave_interval")).toInt();
    language = v.value(QStringLiteral("language")).toString();
    if (_save_settings(v))
        show_status(t("Настройки сохранены"), 2000);
}

// ---- toolbar fields, history and boxes -------------------------------------------------

void MainWindow::_on_scale_changed(int value)
{
    scale = value;
    show_status(t("Масштаб изменен на 1:%1").arg(value));
}

void MainWindow::_on_section_changed(double value)
{
    // Only the number is stored. Contours already drawn stay as they are until
    // _on_add_contour_auto runs again with the new interval.
    section = value;
    show_status(t("Сечение изменено на %1 м").arg(QString::number(value, 'f', 1)));
}

void MainWindow::_on_step_changed(double value)
{
    step = value;
    show_status(t("Шаг утолщенных изменен на %1 м").arg(QString::number(value, 'f', 1)));
}

void MainWindow::_on_undo()
{
    if (undo_stack.empty())
        return;
    redo_stack.push_back(undo_stack.back());
    undo_stack.pop_back();
    show_status(t("Действие отменено"));
}

void MainWindow::_on_redo()
{
    if (redo_stack.empty())
        return;
    undo_stack.push_back(redo_stack.back());
    redo_stack.pop_back();
    show_status(t("Действие повторено"));
}

void MainWindow::_on_about()
{
    dialogs().information(this, t("О программе"),
                          t("Teskar - Топографический редактор\n\nВерсия 1.0\nРазработчики Teskar"));
}

void MainWindow::_on_help() { dialogs().information(this, t("Справка"), t("Справка находится в разработке")); }

void MainWindow::_on_feedback()
{
    dialogs().information(this, t("Обратная связь"), t("По всем вопросам обращайтесь:\nemail: support@teskar.example"));
}

// ---- scene items -------------------------------------------------------------------------

void MainWindow::_add_points(const std::vector<DataPointRow>& rows)
{
    // An empty list changes nothing: no item is added, and data_manager.points keeps what it had.
    // After _clear_scene, as when a project is loaded, that means it stays unset.
    if (rows.empty())
        return;
    SceneItem s;
    s.kind = ItemKind::markers;
    for (const DataPointRow& r : rows)
        s.points.push_back({r.x, r.y, r.z});
    s.color = {1, 1, 1, 1};
    s.size = 5.0f;
    view->scene().add(std::move(s));
    // The rows are stored whole, since the scene item holds just the positions and a later save
    // needs the names and descriptions too.
    data_manager.points = rows;
    view->update();
}

void MainWindow::_add_tin(const std::vector<Vertex3>& vertices, const std::vector<std::array<int, 3>>& faces)
{
    if (vertices.empty() || faces.empty())
        return;
    // A surface of an earlier project file may hold faces wound either way: wound
    // counter-clockwise here, so that its exports agree with a surface built now.
    DataSurface surface{vertices, faces};
    // Winding comes before the scene item is filled, so the drawn mesh and the stored surface have
    // the same faces.
    wind_faces_counter_clockwise(surface);
    SceneItem s;
    s.kind = ItemKind::mesh;
    s.points = surface.vertices;
    s.faces = surface.faces;
    s.color = {0.5f, 0.5f, 0.5f, 0.5f};
    view->scene().add(std::move(s));
    // The surface is moved only after the item above has copied its vertices and faces; the other
    // way round the mesh would be empty.
    data_manager.tin = std::move(surface);
    view->update();
}

// Draws one contour and returns its item id, or 0 for an empty one. It does not touch
// data_manager.contours, so a caller must keep that list and contour_items in step itself.
int MainWindow::_add_contour(const std::vector<Vertex3>& polyline)
{
    if (polyline.empty())
        return 0;
    SceneItem s;
    s.kind = ItemKind::line;
    s.points = polyline;
    s.color = {1, 1, 0, 1};
    s.pickable = true;
    return view->scene().add(std::move(s));
}

int MainWindow::_add_symbol(const std::vector<Vertex3>& points, const QString& kind)
{
    if (points.empty())
        return 0;
    SceneItem s;
    s.kind = ItemKind::polygon;
    s.points = points;
    s.color = kind_color(kind);
    return view->scene().add(std::move(s));
}

// Drops the drawn contours and draws them anew from data_manager.contours. An empty contour still
// puts its 0 into contour_items, and that keeps item i and contour i together for the delete mode.
void MainWindow::show_contours()
{
    view->scene().remove_many(contour_items);
    contour_items.clear();
    for (const std::vector<Vertex3>& c : data_manager.contours)
        contour_items.push_back(_add_contour(c));
    view->update();
}

// Works like show_contours, but from the symbol records. "points" and "type" are read without a
// test, so a symbol must have passed read_project_record, or be just as complete, before it goes
// into data_manager.symbols.
void MainWindow::show_symbols()
{
    view->scene().remove_many(symbol_items);
    symbol_items.clear();
    for (const DataValue& s : data_manager.symbols) {
        const DataMap& m = s.as_map();
        symbol_items.push_back(_add_symbol(vertices_of(*m.find(QStringLiteral("points")), QStringLiteral("a symbol vertex")),
                                           m.find(QStringLiteral("type"))->as_text()));
    }
    view->update();
}

// Empties the scene and data_manager together, so that neither keeps something the other has lost.
// current_project and project_path are not touched: after a plain clear the project is still open,
// and saving it then writes empty lists.
void MainWindow::_clear_scene()
{
    view->scene().clear();
    data_manager.points.reset();
    data_manager.tin.reset();
    data_manager.contours.clear();
    data_manager.symbols.clear();
    contour_items.clear();
    symbol_items.clear();
    // The delete mode ends here as well, because its picks are ids of items that have just been
    // removed.
    _delete_contour_mode = false;
    _selected_contours.clear();
    SceneItem grid, axes;
    grid.kind = ItemKind::grid;
    axes.kind = ItemKind::axes;
    view->scene().add(grid);
    view->scene().add(axes);
    view->update();
}

void MainWindow::_on_zoom_in()
{
    view->scene().zoom(1.2);
    view->update();
}

void MainWindow::_on_zoom_out()
{
    view->scene().zoom(0.8);
    view->update();
}

void MainWindow::_on_show_all()
{
    view->scene().fit_all();
    view->update();
}

void MainWindow::_on_refresh() { view->update(); }

bool MainWindow::_confirm_clear()
{
    // Anything but Yes counts as a refusal, a closed box included.
    return dialogs().question(this, t("Очистка сцены"), t("Вы уверены, что хотите очистить сцену?"),
                              QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void MainWindow::_on_clear()
{
    if (!_confirm_clear())
        return;
    _clear_scene();
    show_status(t("Сцена очищена"));
}

// ---- the contour delete mode ---------------------------------------------------------------

void MainWindow::_on_delete_contour()
{
    // Starting the mode again drops the earlier picks from the list.
    _delete_contour_mode = true;
    _selected_contours.clear();
    show_status(t("Режим удаления контура: ЛКМ — выбрать, ПКМ — удалить/выход"));
}

// Handles presses in the contour delete mode. Button 1 adds the nearest contour to the picks, and
// button 2 deletes the picks and ends the mode. With nothing picked, button 2 simply ends it.
void MainWindow::_on_canvas_mouse_press_delete_contour(int button, const QPointF& position)
{
    if (!_delete_contour_mode)
        return;
    if (button == 1) {
        // The nearest contour line as drawn, within 20 pixels, the earlier one on a tie.
        // A line's box only screens it out: the boxes of long contours cover most of the
        // view, so a box that holds the press says nothing of the line.
        const int w = view->width(), h = view->height();
        // Computed once for this press and shared by all the contours, since the camera does not
        // change in between.
        const QMatrix4x4 vp = view->scene().view_projection(w, h);
        int best = 0;
        double best_distance = INFINITY;
        for (int id : contour_items) {
            // Id 0 marks an empty contour with nothing drawn; it keeps its place in the list but
            // cannot be picked.
            const std::optional<QRectF> r = id ? view->scene().screen_rect(id, vp, w, h) : std::nullopt;
            if (!r)
                continue;
            // The horizontal gap between the press and the box, 0 when the press lies within the
            // box's width. A press 12 pixels left of the box and 16 above it is hypot(12, 16) = 20
            // away, which still passes the test below.
            const double dx = std::max({r->left() - position.x(), 0.0, position.x() - r->right()});
            const double dy = std::max({r->top() - position.y(), 0.0, position.y() - r->bottom()});
            if (std::hypot(dx, dy) > std::min(20.0, best_distance))
                continue;
            const std::optional<double> d = view->scene().screen_distance(id, position, vp, w, h);
            if (d && *d < best_distance)
                best = id, best_distance = *d;
        }
        // Pressing a contour that is already picked does nothing, so the list holds no duplicates
        // and the count in the status bar is right.
        if (!best || best_distance > 20.0
            || std::find(_selected_contours.begin(), _selected_contours.end(), best) != _selected_contours.end())
            return;
        _selected_contours.push_back(best);
        // Magenta marks a picked contour against the yellow that _add_contour gives it.
        view->scene().set_color(best, {1, 0, 1, 1});
        view->update();
        show_status(t("Выбрано контуров для удаления: %1").arg(_selected_contours.size()));
        return;
    }
    if (button != 2)
        return;
    if (!_selected_contours.empty()) {
        view->scene().remove_many(_selected_contours);
        // A set makes the test for each contour quick when many are picked.
        const std::set<int> picked(_selected_contours.begin(), _selected_contours.end());
        std::vector<std::vector<Vertex3>> kept;
        std::vector<int> kept_items;
        for (std::size_t i = 0; i < contour_items.size(); ++i)
            if (!picked.count(contour_items[i])) {
                // Contour and item id are kept under the same index i, which is what preserves the
                // pairing. With contours A, B, C and B picked, both lists come out holding the
                // entries of A and C, in that order.
                kept.push_back(std::move(data_manager.contours[i]));
                kept_items.push_back(contour_items[i]);
            }
        data_manager.contours = std::move(kept);
        contour_items = std::move(kept_items);
        // The count is read before the picks are cleared at the end.
        show_status(t("Удалено контуров: %1").arg(_selected_contours.size()));
        view->update();
    }
    _delete_contour_mode = false;
    _selected_contours.clear();
}

// ---- imports and builds -------------------------------------------------------------------

QString MainWindow::load_failure_text() const
{
    // The result starts with a line break because callers append it to their own message. Without
    // a recorded failure it is empty, and the message stands alone.
    const std::optional<LoadFailure>& f = data_manager.last_load_failure;
    if (!f)
        return QString();
    QString text = t("\nФайл: %1").arg(QDir::toNativeSeparators(f->file));
    if (f->line > 0)
        text += t("\nСтрока %1: %2").arg(f->line).arg(f->reason);
    else
        text += t("\nПричина: %1").arg(f->reason);
    return text;
}

void MainWindow::_on_import_txt()
{
    guarded(t("Не удалось импортировать из TXT: "), [this] {
        const QString path = dialogs().get_open_file_name(this, t("Импорт из TXT"), QString(), QStringLiteral("Text files (*.txt)"));
        if (path.isEmpty())
            return;
        // An unsuccessful load returns false and is explained through load_failure_text, while an
        // exception goes to guarded. In both cases the code below that draws the points is not
        // reached.
        if (!data_manager.load_txt(path)) {
            dialogs().critical(this, t("Ошибка"), t("Не удалось импортировать из TXT") + load_failure_text());
            return;
        }
        // value_or makes a copy, which matters because _add_points assigns to data_manager.points
        // while it reads the rows it was given.
        _add_points(data_manager.points.value_or(std::vector<DataPointRow>{}));
        show_status(t("Импортировано из TXT: %1").arg(path));
    });
}

void MainWindow::_on_import_dxf()
{
    guarded(t("Не удалось импортировать из DXF: "), [this] {
        const QString path = dialogs().get_open_file_name(this, t("Импорт из DXF"), QString(), QStringLiteral("DXF files (*.dxf)"));
        if (path.isEmpty())
            return;
        if (!data_manager.load_dxf(path)) {
            dialogs().critical(this, t("Ошибка"), t("Не удалось импортировать из DXF") + load_failure_text());
            return;
        }
        // A copy again, for the same reason as in the TXT import.
        _add_points(data_manager.points.value_or(std::vector<DataPointRow>{}));
        show_status(t("Импортировано из DXF: %1").arg(path));
    });
}

void MainWindow::_on_build_tin()
{
    guarded(t("Не удалось построить TIN-поверхность: "), [this] {
        if (!data_manager.build_tin()) {
            dialogs().critical(this, t("Ошибка"), t("Не удалось построить TIN-поверхность"));
            return;
        }
        // Checked even though build_tin reported success, because the surface is dereferenced
        // next. The exception goes to guarded, which puts its prefix before the text.
        if (!data_manager.tin || data_manager.tin->faces.empty())
            throw StateError(t("нет поверхности"));
        // Copied, because _add_tin takes its arguments by reference and replaces data_manager.tin
        // before it returns.
        const DataSurface tin = *data_manager.tin;
        _add_tin(tin.vertices, tin.faces);
        show_status(t("TIN-поверхность построена"));
    });
}

void MainWindow::_on_add_contour_auto()
{
    guarded(t("Не удалось построить контуры: "), [this] {
        // The contour interval, not the index-contour step, spaces the lines.
        if (!data_manager.build_contours(section)) {
            dialogs().critical(this, t("Ошибка"), t("Не удалось построить контуры"));
            return;
        }
        show_contours();
        show_status(t("Контуры построены"));
    });
}

// ---- the project ----------------------------------------------------------------------------

DataMap MainWindow::record_from_data_manager() const
{
    // Builds a record in the form read_project_record expects. Name and path come from
    // current_project, or are empty without one, and all geometry comes from data_manager. Every
    // key is set even when its list is empty, and _on_project_properties relies on that.
    DataMap r;
    r.set(QStringLiteral("name"), current_project ? current_project->value(QStringLiteral("name"), QString()) : QString());
    r.set(QStringLiteral("path"), current_project ? current_project->value(QStringLiteral("path"), QString()) : QString());
    r.set(QStringLiteral("points"), rows_value(data_manager.points.value_or(std::vector<DataPointRow>{})));
    if (data_manager.tin) {
        DataList faces;
        for (const auto& f : data_manager.tin->faces)
            faces.push_back(DataList{f[0], f[1], f[2]});
        r.set(QStringLiteral("tin"), DataMap{{QStringLiteral("vertices"), vertices_value(data_manager.tin->vertices)},
                                             {QStringLiteral("faces"), faces}});
    } else {
        // Written as null, which tin_of reads back as no surface.
        r.set(QStringLiteral("tin"), nullptr);
    }
    DataList contours;
    for (const auto& c : data_manager.contours)
        contours.push_back(vertices_value(c));
    r.set(QStringLiteral("contours"), contours);
    DataList symbols;
    // Copied in depth, so that the record shares no data with the symbols still being worked on.
    for (const DataValue& s : data_manager.symbols)
        symbols.push_back(s.deep_copy());
    r.set(QStringLiteral("symbols"), symbols);
    return r;
}

// Catches its own exceptions instead of using guarded, because callers must know whether the file
// was written before they go on.
bool MainWindow::save_record_to(const QString& path, const DataMap& record)
{
    try {
        save_file_whole(path, compact_ascii_json(record));
        return true;
    } catch (const TeskarError& e) {
        dialogs().critical(this, t("Ошибка"), t("Не удалось сохранить проект: ") + e.message());
    } catch (const std::exception& e) {
        dialogs().critical(this, t("Ошибка"), t("Не удалось сохранить проект: ") + QString::fromUtf8(e.what()));
    }
    return false;
}

// Has three answers: true to save, false to go on without saving, nullopt to stop. Cancel and a
// closed box both give nullopt, so callers must test for a value before reading it.
std::optional<bool> MainWindow::ask_to_save()
{
    const auto answer = dialogs().question(this, t("Несохраненные изменения"), t("Сохранить изменения перед закрытием?"),
                                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::No)
        return false;
    if (answer != QMessageBox::Yes)
        return std::nullopt;
    return true;
}

// Returns true when the caller may go on and replace or close the project. It asks whenever a
// project is open, without comparing it to what was last saved.
bool MainWindow::_confirm_unsaved_changes()
{
    if (!current_project)
        return true;
    const std::optional<bool> save = ask_to_save();
    // Here the answer is No or Cancel. No holds a value, false, so has_value gives true and the
    // caller goes on; Cancel holds none and stops it.
    if (!save || !*save)
        return save.has_value();
    // A failed save stops the caller: going on would drop what could not be written.
    const DataMap record = record_from_data_manager();
    if (!save_record_to(project_path, record))
        return false;
    current_project = record;
    show_status(t("Проект сохранен: %1").arg(record.value(QStringLiteral("name"), QString()).as_text()));
    return true;
}

void MainWindow::_on_new_project()
{
    if (!_confirm_unsaved_changes())
        return;
    bool ok = false;
    // An empty name stops the action just as Cancel does, since the name becomes the file name.
    const QString name = dialogs().get_text(this, t("Новый проект"), t("Введите имя проекта:"), QString(), &ok);
    if (!ok || name.isEmpty())
        return;
    const QString folder = dialogs().get_existing_directory(this, t("Выберите папку для проекта"), QString());
    if (folder.isEmpty())
        return;
    // Until here nothing of the old project has changed, so a cancelled name or folder leaves it
    // open.
    current_project = DataMap{{QStringLiteral("name"), name}, {QStringLiteral("path"), folder},
                              {QStringLiteral("points"), DataList{}}, {QStringLiteral("tin"), nullptr},
                              {QStringLiteral("contours"), DataList{}}, {QStringLiteral("symbols"), DataList{}}};
    // The name "site" in the folder /work gives /work/site.json. No file is written yet; that
    // happens with the first save.
    project_path = QDir(folder).filePath(name + QStringLiteral(".json"));
    _clear_scene();
    show_status(t("Создан новый проект: %1").arg(name));
}

void MainWindow::_on_open_project()
{
    if (!_confirm_unsaved_changes())
        return;
    const QString path = dialogs().get_open_file_name(this, t("Открыть проект"), QString(), QStringLiteral("JSON files (*.json)"));
    if (path.isEmpty())
        return;
    guarded(t("Не удалось открыть проект: "), [this, &path] {
        // Checked whole before anything changes: a bad record leaves the project open.
        DataMap record = read_project_record(path);
        current_project = std::move(record);
        project_path = path;
        // Runs after current_project has been replaced, since that is where it reads from.
        _load_project();
        show_status(t("Открыт проект: %1").arg(current_project->value(QStringLiteral("name"), QString()).as_text()));
    });
}

// Rebuilds data_manager and the scene from current_project. The lookups are not tested, because
// _on_open_project has just passed the same record through read_project_record. Clearing first
// leaves current_project alone, so r stays valid.
void MainWindow::_load_project()
{
    _clear_scene();
    const DataMap& r = *current_project;
    const std::vector<DataPointRow> rows = rows_of(*r.find(QStringLiteral("points")));
    _add_points(rows);
    if (const std::optional<DataSurface> tin = tin_of(*r.find(QStringLiteral("tin"))))
        _add_tin(tin->vertices, tin->faces);
    // Contours and symbols go into data_manager first and are then drawn by the show methods in
    // one go. Points and the surface take the other way: their add methods store and draw at once.
    for (const DataValue& c : r.find(QStringLiteral("contours"))->as_list())
        data_manager.contours.push_back(vertices_of(c, QStringLiteral("a contour vertex")));
    show_contours();
    for (const DataValue& s : r.find(QStringLiteral("symbols"))->as_list())
        data_manager.symbols.push_back(s.deep_copy());
    show_symbols();
}

void MainWindow::_on_save_project()
{
    if (!current_project)
        return;
    const DataMap record = record_from_data_manager();
    current_project = record;
    if (save_record_to(project_path, record))
        show_status(t("Проект сохранен: %1").arg(record.value(QStringLiteral("name"), QString()).as_text()));
}

void MainWindow::_on_save_project_as()
{
    if (!current_project)
        return;
    const QString path = dialogs().get_save_file_name(this, t("Сохранить проект как"), QString(), QStringLiteral("JSON files (*.json)"));
    if (path.isEmpty())
        return;
    const DataMap record = record_from_data_manager();
    // The project moves to the new path only once the file is written; after a failure it stays
    // with the old one.
    if (!save_record_to(path, record))
        return;
    current_project = record;
    project_path = path;
    show_status(t("Проект сохранен как: %1").arg(path));
}

void MainWindow::_on_save_dxf()
{
    if (!current_project)
        return;
    guarded(t("Не удалось сохранить DXF: "), [this] {
        const QString path = dialogs().get_save_file_name(this, t("Сохранить как DXF"), QString(), QStringLiteral("DXF files (*.dxf)"));
        if (path.isEmpty())
            return;
        // Writes what is in data_manager now. A DXF file is an extra output: current_project and
        // project_path stay as they are.
        if (data_manager.save_dxf(path))
            show_status(t("Проект сохранен как DXF: %1").arg(path));
        else
            dialogs().critical(this, t("Ошибка"), t("Не удалось сохранить DXF"));
    });
}

void MainWindow::_on_export(const QString& key)
{
    if (!current_project)
        return;
    guarded(t("Не удалось экспортировать проект: "), [this, &key] {
        const QString upper = key.toUpper();
        const QString path = dialogs().get_save_file_name(this, t("Экспорт в ") + upper, QString(),
                                                          QStringLiteral("%1 files (*.%2)").arg(upper, key));
        if (path.isEmpty())
            return;
        // Stays false for a key that none of the branches knows, and the user then gets the error
        // box.
        bool ok = false;
        if (key == QLatin1String("stl"))
            ok = data_manager.save_stl(path);
        else if (key == QLatin1String("obj"))
            ok = data_manager.save_obj(path);
        else if (key == QLatin1String("vtk"))
            ok = data_manager.save_vtk(path);
        else if (key == QLatin1String("x3d"))
            ok = data_manager.save_x3d(path);
        else if (key == QLatin1String("geojson"))
            ok = data_manager.save_geojson(path);
        if (ok)
            show_status(t("Проект экспортирован в %1: %2").arg(upper, path));
        else
            dialogs().critical(this, t("Ошибка"), t("Не удалось экспортировать в ") + upper);
    });
}

void MainWindow::_on_project_properties()
{
    if (!current_project)
        return;
    // Counts what a Save would write now.
    const DataMap r = record_from_data_manager();
    // The lookup is not tested because record_from_data_manager has set all the keys counted here.
    const auto count = [&r](const char* key) { return r.find(QString::fromLatin1(key))->as_list().size(); };
    dialogs().information(this, t("Свойства проекта"),
                          t("Имя: %1\nПуть: %2\nТочек: %3\nКонтуров: %4\nУсловных знаков: %5")
                              .arg(r.value(QStringLiteral("name"), QString()).as_text(), project_path)
                              .arg(count("points"))
                              .arg(count("contours"))
                              .arg(count("symbols")));
}

// Tries the icon sizes from large to small and stops at the first with which the bar fits the
// window. Starting at 32 each time lets the icons grow back when the window is widened. When even
// 16 is too wide, 16 stays.
void MainWindow::fit_toolbar()
{
    // A resize can arrive before _create_toolbar has run.
    if (!toolbar_)
        return;
    const int room = width();
    for (int size : {32, 28, 24, 20, 16}) {
        toolbar_->setIconSize(QSize(size, size));
        if (toolbar_->sizeHint().width() <= room)
            return;
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    // The base class comes first, so that the bar is fitted after Qt has handled the new size
    // itself.
    QMainWindow::resizeEvent(event);
    fit_toolbar();
}

// A list of points that exists but is empty does not count, so it raises no question on exit.
bool MainWindow::holds_imported_data() const
{
    return (data_manager.points && !data_manager.points->empty()) || data_manager.tin || !data_manager.contours.empty()
        || !data_manager.symbols.empty();
}

// Decides whether the window may close. An open project goes through the usual question, an empty
// window closes at once, and data without a project gets the same question with a choice of file.
// Any cancelled or failed step returns false, which keeps the window and the data.
bool MainWindow::_confirm_exit()
{
    if (current_project)
        return _confirm_unsaved_changes();
    if (!holds_imported_data())
        return true;
    // Without a project the data would be lost: asked as with one, Yes writing them
    // into a project file of the user's choice.
    const std::optional<bool> save = ask_to_save();
    if (!save || !*save)
        return save.has_value();
    const QString path = dialogs().get_save_file_name(this, t("Сохранить проект как"), QString(), QStringLiteral("JSON files (*.json)"));
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    DataMap record = record_from_data_manager();
    // Without a project the record has no name or folder, so both are taken from the chosen file:
    // /work/site.v2.json gives the name "site.v2" and the path /work.
    record.set(QStringLiteral("name"), info.completeBaseName());
    record.set(QStringLiteral("path"), info.absolutePath());
    if (!save_record_to(path, record))
        return false;
    current_project = record;
    project_path = path;
    show_status(t("Проект сохранен как: %1").arg(path));
    return true;
}

// The exit entry of the menu ends up here too, through close(), so both ways out ask the same
// questions. Ignoring the event keeps the window open.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (_confirm_exit())
        event->accept();
    else
        event->ignore();
}

} // namespace standalone
