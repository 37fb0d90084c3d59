/*
 * Supplies the wording of the menus, prompts and message boxes as constant triples, one string per
 * language. Code passes a triple and the language setting to tr3 and gets the one string to show.
 * Menu texts add a field name and a kind to the triple, so a row can be matched to a live menu or
 * item and applied again after a language switch. Symbol sub-menus carry their titles with them
 * instead. Placeholders stay in the strings and are filled by the code that shows them, so every
 * translation of a message has to keep the same ones.
 */
#pragma once
// Texts of the menu bar, the menu command starters and the point import, in Russian,
// English and Chinese. Kept as tables so that a language switch can re-apply every
// text without rebuilding the menus.
#include <QString>

#include <vector>

// SymbolSubmenu stores just a pointer, so the full Qt header is not needed here.
class QMenu;

// One text in the three languages.
struct Tr3 {
    // The triples below are initialised by position, in the order Russian, English, Chinese.
    // Swapped strings still compile and would show up only as the wrong language on screen. A
    // triple written with two strings compiles too and leaves zh null. The members are bare
    // pointers, so they must point at literals or other storage that outlives the triple.
    const char* ru;
    const char* en;
    const char* zh;
};

// The current language's text of a triple (language rule of app/language.h).
QString tr3(const QString& language_setting, const Tr3& text);

// The kind says which property of a menu or item a row sets: the title of a menu, the text of an
// item, or one of its two tips. One field may therefore have several rows, and a row is identified
// by field and kind together.
enum class MenuTextKind { title, text, status_tip, tool_tip };

struct MenuText {
    // Must match the field name in MenuBarFields letter for letter, since it is compared as text
    // at run time. A misspelt name compiles.
    const char* field; // the main window's field name of the menu or item
    MenuTextKind kind;
    Tr3 text;
};

// Every fixed menu title and item text, in menu-bar order, with the status and tool tips.
const std::vector<MenuText>& menu_text_table();
// The row of a field and kind, or null.
const MenuText* find_menu_text(const QString& field, MenuTextKind kind = MenuTextKind::text);

// A symbol sub-menu with its titles in the three languages (re-titled on a language switch).
struct SymbolSubmenu {
    // The entry does not own the menu: there is no destructor, and a copy points at the same
    // QMenu. Removing an entry from its map leaves the menu itself in place.
    QMenu* menu = nullptr;
    // These are QStrings and not a Tr3, so the entry keeps its own text and titles can be put
    // together at run time without literals behind them.
    QString ru;
    QString en;
    QString zh;
};

// Status and box texts of the starters and the imports.
namespace ui_text {
// "{}" is the item's text.
inline constexpr Tr3 not_available{"{}: функция пока недоступна", "{}: not available yet", "{}：功能尚不可用"};

// Being inline constexpr, the constants can be defined in this header and included from many
// source files while the program still has one object for each.
inline constexpr Tr3 project_not_open_title{"Проект не открыт", "Project not open", "未打開項目"};
// The text spells out menu paths such as File → New. If those entries are renamed in the menu text
// table, the three versions here have to follow by hand.
inline constexpr Tr3 project_not_open_text{
    "Сначала нужно создать новый проект или открыть существующий.\n\nИспользуйте команды:\n• Файл → Новый\n• Файл → Открыть",
    "You need to create a new project or open an existing one first.\n\nUse commands:\n• File → New\n• File → Open",
    "請先創建新項目或打開現有項目。\n\n使用命令：\n• 文件 → 新建\n• 文件 → 打開"};

inline constexpr Tr3 no_points_title{"Нет точек", "No points", "沒有點"};
inline constexpr Tr3 no_points_text{"Сначала загрузите точки.", "Load points first.", "請先加載點。"};
inline constexpr Tr3 no_grid_title{"Нет сетки", "No grid", "沒有網格"};
inline constexpr Tr3 no_grid_text{"Сначала создайте сетку.", "Create grid first.", "請先創建網格。"};
inline constexpr Tr3 no_elements_title{"Нет элементов", "No elements", "沒有元素"};
inline constexpr Tr3 no_elements_text{"Нет элементов для удаления.", "No elements to delete.", "沒有要刪除的元素。"};
inline constexpr Tr3 stationing_title{"Пикетаж по линии", "Stationing along line", "沿線里程"};
// Stationing has two separate preconditions, each with its own message: a line to run along, and a
// point to choose as the start. A drawing with lines but no points needs the second one.
inline constexpr Tr3 stationing_no_lines{
    "Нет линий для создания пикетажа. Сначала создайте линию или полилинию.",
    "No lines available for stationing. Create a line or polyline first.", "沒有可用於里程的線。請先創建線或折線。"};
inline constexpr Tr3 stationing_no_points{"Нет точек для выбора начальной точки пикетажа.",
                                          "No points available to select start point for stationing.",
                                          "沒有可用於選擇里程起點的點。"};

inline constexpr Tr3 status_create_point{"Укажите место новой точки", "Specify location for the new point",
                                         "指定新點的位置"};
inline constexpr Tr3 status_delete_point{"Выберите точки для удаления", "Select points to delete", "選擇要刪除的點"};
inline constexpr Tr3 status_edit_height{"Выберите точку для изменения высоты", "Select a point to change height",
                                        "選擇要修改高程的點"};
// In this mode the right button exits at once, whereas the prompts of the drawing tools below
// announce a menu on the right button.
inline constexpr Tr3 edge_mode_activated{"Режим активирован. Кликните по внутреннему ребру (ЛКМ), ПКМ — выход.",
                                         "Mode activated. Click an internal edge (LMB), RMB to exit.",
                                         "模式已啟用。點擊內部邊（左鍵），右鍵退出。"};
// An internal edge is one shared by two triangles. An edge on the outer border of the surface
// belongs to a single triangle, so it does not qualify.
inline constexpr Tr3 edge_mode_prompt{"Режим: Изменить ребро — кликните по внутреннему ребру двух треугольников",
                                      "Mode: Edit edge — click an internal edge of two triangles",
                                      "模式：編輯邊 — 點擊兩個三角形的內部邊"};
inline constexpr Tr3 edge_mode_fallback{"Режим: Изменить ребро (fallback) — выберите ребро ЛКМ",
                                        "Mode: Edit edge (fallback) — select an edge with LMB",
                                        "模式：編輯邊（後備）— 用左鍵選擇一條邊"};

// Text import
inline constexpr Tr3 txt_dialog_title{"Выберите файл с точками", "Select points file", "選擇點文件"};
// Qt file dialog syntax: ";;" separates the filters, and the patterns of each stand in
// parentheses. A translation may change the words but must keep the separators and patterns, or
// the dialog offers the wrong files.
inline constexpr Tr3 txt_dialog_filter{"Текстовые файлы (*.txt);;Все файлы (*.*)", "Text files (*.txt);;All files (*.*)",
                                       "文本文件 (*.txt);;所有文件 (*.*)"};
// DXF import
inline constexpr Tr3 dxf_dialog_title{"Выберите DXF файл с точками", "Select DXF file with points",
                                      "選擇包含點的 DXF 文件"};
inline constexpr Tr3 dxf_dialog_filter{"DXF файлы (*.dxf);;Все файлы (*.*)", "DXF files (*.dxf);;All files (*.*)",
                                       "DXF 文件 (*.dxf);;所有文件 (*.*)"};
// GeoJSON import
inline constexpr Tr3 geojson_title{"Загрузить из GeoJSON", "Load from GeoJSON", "從 GeoJSON 載入"};
// One filter with two patterns, separated by a space as Qt expects. Unlike the text and DXF
// filters it has no "all files" choice.
inline constexpr Tr3 geojson_filter{"GeoJSON файлы (*.geojson *.json)", "GeoJSON files (*.geojson *.json)",
                                    "GeoJSON 文件 (*.geojson *.json)"};
// The braces here are not Qt's own %1 markers, so QString::arg would leave them as they are. The
// caller has to replace "{}" itself.
inline constexpr Tr3 geojson_load_error{"Ошибка загрузки: {}", "Load error: {}", "載入錯誤：{}"};
inline constexpr Tr3 geojson_invalid{"Некорректный GeoJSON", "Invalid GeoJSON", "無效的 GeoJSON"};
inline constexpr Tr3 geojson_no_points{"Точек не найдено", "No points found", "未找到點"};
// For a file whose points carry no elevations. It takes one number, the points loaded, and
// explains why TIN and contours cannot be built from such data.
inline constexpr Tr3 geojson_no_heights{
    "Загружено точек: {}\n\nВнимание: В загруженном массиве GeoJSON отсутствуют высоты (Z-координаты).\n\n"
    "Вы можете создать только ситуационные объекты (Точки, Условные знаки).\n\n"
    "Для построения TIN и горизонталей загрузите массив с координатами XYZ.",
    "Loaded points: {}\n\nWarning: The loaded GeoJSON does not contain elevations (Z-coordinates).\n\n"
    "You can only create situational objects (Points, Symbols).\n\n"
    "To build TIN and contours, load a dataset with XYZ coordinates.",
    "已載入點：{}\n\n警告：載入的 GeoJSON 不包含高程（Z 座標）。\n\n您只能創建情境對象（點、符號）。\n\n"
    "要構建 TIN 和等高線，請載入包含 XYZ 座標的數據集。"};
// The two placeholders have no names, so their order carries the meaning: first all points loaded,
// then those with elevations. With 120 and 80 the English text reads "Loaded points: 120" and, on
// the next line, "Points with elevations: 80". A translation that turned the two phrases round
// would swap the numbers.
inline constexpr Tr3 geojson_loaded{"Загружено точек: {}\nТочек с высотами: {}", "Loaded points: {}\nPoints with elevations: {}",
                                    "已載入點：{}\n帶高程的點：{}"};

// View > Refresh
inline constexpr Tr3 refresh_cleaned{"Вид обновлён, артефакты TIN очищены: {}", "View refreshed, relief artifacts cleaned: {}",
                                     "視圖已刷新，地形偽影已清理：{}"};
// The plain form, without a number. refresh_cleaned above is the one that reports a count.
inline constexpr Tr3 refresh_done{"Вид обновлён", "View refreshed", "視圖已刷新"};
} // namespace ui_text

// Prompts, results and menus of the CAD drawing tools (CAD tools > Drawing). {n}, {r},
// {c} and {label} are filled by the tools.
namespace draw_text {
inline constexpr Tr3 menu_undo{"Отменить", "Undo", "撤銷"};
inline constexpr Tr3 menu_continue{"Продолжить", "Continue", "繼續"};
inline constexpr Tr3 menu_finish{"Завершить", "Finish", "完成"};
inline constexpr Tr3 menu_exit{"Выйти", "Exit", "退出"};
// Fits tools that need a fixed number of vertices, where a remaining count exists.
// removed_selected below reports how many are left selected instead, which suits shapes of open
// length such as a polyline.
inline constexpr Tr3 removed_remaining{"Точка {label} удалена. Осталось: {r}", "Point {label} removed. Remaining: {r}",
                                       "點 {label} 已刪除。剩餘：{r}"};
inline constexpr Tr3 removed_selected{"Точка {label} удалена. Выбрано: {n}{c}", "Point {label} removed. Selected: {n}{c}",
                                      "點 {label} 已刪除。已選：{n}{c}"};
inline constexpr Tr3 error_title{"Ошибка", "Error", "錯誤"};

inline constexpr Tr3 line_prompt{
    "Режим рисования: укажите 2 вершины отрезка (ЛКМ — в сцене, привязка к пикетам). ПКМ — меню.",
    "Drawing mode: pick 2 line vertices (LMB — anywhere, snaps to survey points). RMB — menu.",
    "繪圖模式：指定線段的 2 個頂點（左鍵 — 場景中任意位置，吸附到測點）。右鍵 — 選單。"};
// {n} and {r} add up to the two vertices of a line: after the first pick n is 1 and r is 1, giving
// "Vertices: 1/2. Remaining: 1." The total is written into the text and not filled in.
inline constexpr Tr3 line_progress{"Выбрано вершин: {n}/2. Осталось: {r}. ЛКМ — точка, привязка к пикетам.",
                                   "Vertices: {n}/2. Remaining: {r}. LMB — point, snaps to survey points.",
                                   "已選頂點：{n}/2。剩餘：{r}。左鍵 — 點，吸附到測點。"};
inline constexpr Tr3 line_made{"Отрезок создан", "Line created", "線段已創建"};

inline constexpr Tr3 polyline_prompt{
    "Полилиния: ЛКМ — вершины в сцене (привязка к пикетам), к первой — замкнуть. ПКМ — меню.",
    "Polyline: LMB — vertices anywhere (snap to survey points), to first — close. RMB — menu.",
    "多段線：左鍵 — 場景中的頂點（吸附到測點），點擊第一個頂點 — 閉合。右鍵 — 選單。"};
// Closing a polyline does not end the tool: the left button still adds vertices and finishing is a
// separate step. Closing a polygon, by contrast, finishes it, as polygon_prompt says.
inline constexpr Tr3 polyline_closed{"Полилиния замкнута. ЛКМ — добавить вершину, ПКМ — меню.",
                                     "Polyline closed. LMB — add vertex, RMB — menu.",
                                     "多段線已閉合。左鍵 — 添加頂點，右鍵 — 選單。"};
// There is no space between {n} and {c}, because the closed marker brings its own. A closed line
// of 4 vertices reads "Vertices: 4 (closed)." For an open line {c} must be replaced with nothing,
// or the braces would be shown.
inline constexpr Tr3 polyline_vertices{"Вершин: {n}{c}. ЛКМ — добавить, к первой — замкнуть. ПКМ — меню.",
                                       "Vertices: {n}{c}. LMB — add, to first — close. RMB — menu.",
                                       "頂點：{n}{c}。左鍵 — 添加，點擊第一個 — 閉合。右鍵 — 選單。"};
// The leading space in Russian and English belongs to the text and must not be trimmed. Chinese
// needs none, as its full-width brackets already bring spacing.
inline constexpr Tr3 closed_marker{" (замкнута)", " (closed)", "（已閉合）"};
inline constexpr Tr3 polyline_made{"Полилиния создана", "Polyline created", "多段線已創建"};

inline constexpr Tr3 circle_center_prompt{"Режим рисования: выберите точку центра окружности. ПКМ - меню.",
                                          "Drawing mode: select circle center point. RMB - menu.",
                                          "繪圖模式：選擇圓心點。右鍵 - 選單。"};
inline constexpr Tr3 circle_3points_prompt{"Режим рисования: выберите 3 точки для окружности. ПКМ - меню.",
                                           "Drawing mode: select 3 points for circle. RMB - menu.",
                                           "繪圖模式：為圓選擇 3 個點。右鍵 - 選單。"};
inline constexpr Tr3 arc_3points_prompt{"Режим рисования: выберите 3 точки для дуги. ПКМ - меню.",
                                        "Drawing mode: select 3 points for arc. RMB - menu.",
                                        "繪圖模式：為弧選擇 3 個點。右鍵 - 選單。"};
// A centre alone does not fix a circle, so this way of drawing asks for the radius as a number in
// metres. The three-point way takes the radius from the points.
inline constexpr Tr3 radius_title{"Радиус окружности", "Circle radius", "圓半徑"};
inline constexpr Tr3 radius_label{"Введите радиус окружности (метры):", "Enter circle radius (meters):",
                                  "輸入圓半徑（米）："};
inline constexpr Tr3 circle_center_again{"Выберите точку центра окружности.", "Select circle center point.",
                                         "選擇圓心點。"};
inline constexpr Tr3 circle_made{"Окружность создана", "Circle created", "圓已創建"};
// Used with a total of three: after two picks n is 2 and r is 1, so the text reads "Vertices: 2/3.
// Remaining: 1."
inline constexpr Tr3 three_progress{"Выбрано вершин: {n}/3. Осталось: {r}.", "Vertices: {n}/3. Remaining: {r}.",
                                    "已選頂點：{n}/3。剩餘：{r}。"};
// No circle passes through three points on one line, such as (0,0), (1,1) and (2,2), so the user
// has to pick again.
inline constexpr Tr3 collinear{"Точки лежат на одной прямой. Выберите другие точки.",
                               "Points are collinear. Select other points.", "點位於同一直線上。請選擇其他點。"};
inline constexpr Tr3 arc_impossible{
    "Невозможно построить дугу через выбранные точки. Проверьте, что точки не лежат на одной прямой.",
    "Cannot build arc through the selected points. Ensure the points are not collinear.",
    "無法通過所選點構建弧。請確認這些點不在同一直線上。"};
inline constexpr Tr3 arc_made{"Дуга создана", "Arc created", "弧已創建"};

inline constexpr Tr3 rectangle_prompt{
    "Режим рисования: выберите 2 точки для одной стороны прямоугольника. ПКМ - меню.",
    "Drawing mode: select 2 points for one side of rectangle. RMB - menu.", "繪圖模式：為矩形的一條邊選擇 2 個點。右鍵 - 選單。"};
inline constexpr Tr3 stairs_prompt{"Режим рисования: выберите 2 точки для одной стороны лестницы. ПКМ - меню.",
                                   "Drawing mode: select 2 points for one side of stairs. RMB - menu.",
                                   "繪圖模式：為樓梯的一條邊選擇 2 個點。右鍵 - 選單。"};
// The numbers are fixed in the text, so it is right after the first of the two picks and at no
// other moment. It names no shape, which lets rectangle and stairs share it.
inline constexpr Tr3 side_one_pick{"Выбрано вершин: 1/2. Осталось: 1.", "Vertices: 1/2. Remaining: 1.",
                                   "已選頂點：1/2。剩餘：1。"};
// Two picked points give one side, and the shape may lie on either side of it, hence this extra
// step. Here the right button confirms, although the prompt before it offers a menu on the same
// button.
inline constexpr Tr3 rectangle_side{"Выберите сторону для прямоугольника. ЛКМ/ПКМ/Enter - подтвердить.",
                                    "Select side for rectangle. LMB/RMB/Enter - confirm.",
                                    "選擇矩形所在的一側。左鍵/右鍵/Enter - 確認。"};
inline constexpr Tr3 stairs_side{"Выберите сторону для лестницы. ЛКМ/ПКМ/Enter - подтвердить.",
                                 "Select side for stairs. LMB/RMB/Enter - confirm.", "選擇樓梯所在的一側。左鍵/右鍵/Enter - 確認。"};
// The text does not mention a cancellation. It asks for the two points of a side again, as
// rectangle_prompt does but without the button hints.
inline constexpr Tr3 rectangle_cancelled{"Выберите 2 точки для одной стороны прямоугольника.",
                                         "Select 2 points for one side of rectangle.", "為矩形的一條邊選擇 2 個點。"};
inline constexpr Tr3 stairs_cancelled{"Выберите 2 точки для одной стороны лестницы.",
                                      "Select 2 points for one side of stairs.", "為樓梯的一條邊選擇 2 個點。"};
inline constexpr Tr3 rectangle_made{"Прямоугольник создан", "Rectangle created", "矩形已創建"};
inline constexpr Tr3 stairs_made{"Лестница создана", "Stairs created", "樓梯已創建"};
// Both remedies lower the number of steps, which grows with the side and shrinks with the step
// width. A 12 m side with 0.3 m steps comes to 40 of them, with 0.4 m steps to 30.
inline constexpr Tr3 stairs_too_many_steps{"Слишком много ступеней: укажите сторону короче или ступень шире.",
                                           "Too many steps: pick a shorter side or a wider step.",
                                           "台階過多：請選擇較短的邊或較寬的台階。"};
inline constexpr Tr3 rectangle_width_title{"Ширина прямоугольника", "Rectangle width", "矩形寬度"};
inline constexpr Tr3 rectangle_width_label{"Введите ширину прямоугольника (метры):", "Enter rectangle width (meters):",
                                           "輸入矩形寬度（米）："};
inline constexpr Tr3 stairs_title{"Параметры лестницы", "Stairs parameters", "樓梯參數"};
inline constexpr Tr3 stairs_width_label{"Ширина лестницы (метры):", "Stairs width (meters):", "樓梯寬度（米）："};
inline constexpr Tr3 step_width_label{"Ширина ступени (метры):", "Step width (meters):", "踏步寬度（米）："};

inline constexpr Tr3 polygon_prompt{
    "Режим рисования: выберите точки для полигона. ЛКМ - добавить, замкнуть на первую - завершить. ПКМ - меню.",
    "Drawing mode: select points for polygon. LMB - add, close on first - finish. RMB - menu.",
    "繪圖模式：為多邊形選擇點。左鍵 - 添加，閉合到第一個點 - 完成。右鍵 - 選單。"};
// Has no {c}, unlike the polyline counter: clicking the first vertex finishes the polygon, so no
// closed state is left to report.
inline constexpr Tr3 polygon_vertices{"Вершин: {n}. ЛКМ — добавить, к первой — завершить. ПКМ — меню.",
                                      "Vertices: {n}. LMB — add, to first — finish. RMB — menu.",
                                      "頂點：{n}。左鍵 — 添加，點擊第一個 — 完成。右鍵 — 選單。"};
inline constexpr Tr3 polygon_made{"Полигон создан", "Polygon created", "多邊形已創建"};

inline constexpr Tr3 text_prompt{"Текст: укажите точку вставки.", "Text: select insertion point.", "文字：指定插入點。"};
// Enter is taken for a new line and so cannot end the typing. A click outside the frame does that
// and leads to the rotation step, where the left button saves the text.
inline constexpr Tr3 text_editing{"Введите текст. Enter - новая строка; клик вне рамки - выбор поворота.",
                                  "Enter text. Enter - new line; click outside frame - choose rotation.",
                                  "輸入文字。Enter - 換行；點擊框外 - 選擇旋轉角度。"};
inline constexpr Tr3 text_rotating{"Переместите курсор для выбора угла поворота. ЛКМ - сохранить текст.",
                                   "Move cursor to choose rotation. LMB - save text.", "移動游標選擇旋轉角度。左鍵 - 保存文字。"};
inline constexpr Tr3 text_made{"Текст создан", "Text created", "文字已創建"};
} // namespace draw_text

// Texts of the text and DXF imports.
namespace import_text {
// Reads the same as draw_text::error_title but is a separate constant, so a change of wording has
// to be made in both.
inline constexpr Tr3 error_title{"Ошибка", "Error", "錯誤"};
// Ends in a colon and has no placeholder. The detail that follows it has to be appended by the
// caller.
inline constexpr Tr3 read_failed{"Не удалось прочитать файл:", "Could not read the file:", "無法讀取文件："};
inline constexpr Tr3 load_done_title{"Загрузка завершена", "Loading complete", "載入完成"};
inline constexpr Tr3 txt_loaded{"Успешно загружено {} точек", "{} points loaded", "已成功載入 {} 個點"};
inline constexpr Tr3 dxf_loaded{"Успешно загружено {} точек из DXF файла", "{} points loaded from the DXF file",
                                "已從 DXF 文件成功載入 {} 個點"};
inline constexpr Tr3 warning_title{"Предупреждение", "Warning", "警告"};
inline constexpr Tr3 txt_none{"Не удалось загрузить точки из файла", "No points could be loaded from the file",
                              "無法從文件載入點"};
// Covers two outcomes in one message, a file that yields no points and one whose points lack a Z
// coordinate, so it does not tell the user which of them occurred.
inline constexpr Tr3 dxf_none{"Не удалось загрузить точки из DXF файла или файл не содержит точек с координатой Z",
                              "No points could be loaded from the DXF file, or it holds no points with a Z coordinate",
                              "無法從 DXF 文件載入點，或文件不含帶 Z 坐標的點"};
} // namespace import_text

// Names the imports are recorded under for Repeat (translated where they are shown).
namespace ui_text_ru {
// These are single Russian strings and not triples: the recorded name stays the same in whatever
// language the window runs. A changed wording also changes the name that gets recorded, so the
// place that translates it must change too. Compare them as QString, since == on two const char*
// compares addresses and not text.
inline constexpr const char* txt_last_command = "Загрузить из txt";
inline constexpr const char* dxf_last_command = "Загрузить из dxf";
inline constexpr const char* geojson_last_command = "Загрузить из GeoJSON";
} // namespace ui_text_ru
