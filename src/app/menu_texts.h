#pragma once
// Texts of the menu bar, the menu command starters and the point import, in Russian,
// English and Chinese. Kept as tables so that a language switch can re-apply every
// text without rebuilding the menus.
#include <QString>

#include <vector>

class QMenu;

// One text in the three languages.
struct Tr3 {
    const char* ru;
    const char* en;
    const char* zh;
};

// The current language's text of a triple (language rule of app/language.h).
QString tr3(const QString& language_setting, const Tr3& text);

enum class MenuTextKind { title, text, status_tip, tool_tip };

struct MenuText {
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
    QMenu* menu = nullptr;
    QString ru;
    QString en;
    QString zh;
};

// Status and box texts of the starters and the imports.
namespace ui_text {
// "{}" is the item's text.
inline constexpr Tr3 not_available{"{}: функция пока недоступна", "{}: not available yet", "{}：功能尚不可用"};

inline constexpr Tr3 project_not_open_title{"Проект не открыт", "Project not open", "未打開項目"};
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
inline constexpr Tr3 edge_mode_activated{"Режим активирован. Кликните по внутреннему ребру (ЛКМ), ПКМ — выход.",
                                         "Mode activated. Click an internal edge (LMB), RMB to exit.",
                                         "模式已啟用。點擊內部邊（左鍵），右鍵退出。"};
inline constexpr Tr3 edge_mode_prompt{"Режим: Изменить ребро — кликните по внутреннему ребру двух треугольников",
                                      "Mode: Edit edge — click an internal edge of two triangles",
                                      "模式：編輯邊 — 點擊兩個三角形的內部邊"};
inline constexpr Tr3 edge_mode_fallback{"Режим: Изменить ребро (fallback) — выберите ребро ЛКМ",
                                        "Mode: Edit edge (fallback) — select an edge with LMB",
                                        "模式：編輯邊（後備）— 用左鍵選擇一條邊"};

// Text import
inline constexpr Tr3 txt_dialog_title{"Выберите файл с точками", "Select points file", "選擇點文件"};
inline constexpr Tr3 txt_dialog_filter{"Текстовые файлы (*.txt);;Все файлы (*.*)", "Text files (*.txt);;All files (*.*)",
                                       "文本文件 (*.txt);;所有文件 (*.*)"};
// DXF import
inline constexpr Tr3 dxf_dialog_title{"Выберите DXF файл с точками", "Select DXF file with points",
                                      "選擇包含點的 DXF 文件"};
inline constexpr Tr3 dxf_dialog_filter{"DXF файлы (*.dxf);;Все файлы (*.*)", "DXF files (*.dxf);;All files (*.*)",
                                       "DXF 文件 (*.dxf);;所有文件 (*.*)"};
// GeoJSON import
inline constexpr Tr3 geojson_title{"Загрузить из GeoJSON", "Load from GeoJSON", "從 GeoJSON 載入"};
inline constexpr Tr3 geojson_filter{"GeoJSON файлы (*.geojson *.json)", "GeoJSON files (*.geojson *.json)",
                                    "GeoJSON 文件 (*.geojson *.json)"};
inline constexpr Tr3 geojson_load_error{"Ошибка загрузки: {}", "Load error: {}", "載入錯誤：{}"};
inline constexpr Tr3 geojson_invalid{"Некорректный GeoJSON", "Invalid GeoJSON", "無效的 GeoJSON"};
inline constexpr Tr3 geojson_no_points{"Точек не найдено", "No points found", "未找到點"};
inline constexpr Tr3 geojson_no_heights{
    "Загружено точек: {}\n\nВнимание: В загруженном массиве GeoJSON отсутствуют высоты (Z-координаты).\n\n"
    "Вы можете создать только ситуационные объекты (Точки, Условные знаки).\n\n"
    "Для построения TIN и горизонталей загрузите массив с координатами XYZ.",
    "Loaded points: {}\n\nWarning: The loaded GeoJSON does not contain elevations (Z-coordinates).\n\n"
    "You can only create situational objects (Points, Symbols).\n\n"
    "To build TIN and contours, load a dataset with XYZ coordinates.",
    "已載入點：{}\n\n警告：載入的 GeoJSON 不包含高程（Z 座標）。\n\n您只能創建情境對象（點、符號）。\n\n"
    "要構建 TIN 和等高線，請載入包含 XYZ 座標的數據集。"};
inline constexpr Tr3 geojson_loaded{"Загружено точек: {}\nТочек с высотами: {}", "Loaded points: {}\nPoints with elevations: {}",
                                    "已載入點：{}\n帶高程的點：{}"};

// View > Refresh
inline constexpr Tr3 refresh_cleaned{"Вид обновлён, артефакты TIN очищены: {}", "View refreshed, relief artifacts cleaned: {}",
                                     "視圖已刷新，地形偽影已清理：{}"};
inline constexpr Tr3 refresh_done{"Вид обновлён", "View refreshed", "視圖已刷新"};
} // namespace ui_text

// Russian-only texts of the text and DXF imports (the same in every language).
namespace ui_text_ru {
inline constexpr const char* error_title = "Ошибка";
inline constexpr const char* read_failed = "Не удалось прочитать файл:";
inline constexpr const char* load_done_title = "Загрузка завершена";
inline constexpr const char* txt_loaded = "Успешно загружено {} точек";
inline constexpr const char* dxf_loaded = "Успешно загружено {} точек из DXF файла";
inline constexpr const char* warning_title = "Предупреждение";
inline constexpr const char* txt_none = "Не удалось загрузить точки из файла";
inline constexpr const char* dxf_none = "Не удалось загрузить точки из DXF файла или файл не содержит точек с координатой Z";
inline constexpr const char* txt_last_command = "Загрузить из txt";
inline constexpr const char* dxf_last_command = "Загрузить из dxf";
inline constexpr const char* geojson_last_command = "Загрузить из GeoJSON";
} // namespace ui_text_ru
