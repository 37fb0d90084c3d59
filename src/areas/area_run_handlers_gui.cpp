// The run handlers of the Symbols menu's area entries and of "Удалить площадной знак":
// each checks for a project, starts its canvas mode, shows its prompt after the start
// (a start stops the other modes, and some of those stops clear the status bar) and
// makes itself the repeatable last command.
#include "areas/area_menus.h"

#include "app/repeat_tool.h"
#include "app/workbench.h"
#include "areas/area_capture_canvas_gui.h"
#include "areas/area_delete_chains_gui.h"
#include "areas/area_tool_states.h"
#include "areas/vegetation_area_catalog.h"
#include "canvas/mode_canvas.h"
#include "input/mode_services.h"
#include "input/tool_start_gui.h"
#include "project/project.h"

#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace {

// One text in the three interface languages, kept untranslated until it is shown, so the same
// labels can serve both the prompt and the repeat name. The field order matters: the helpers below
// fill it positionally as ru, en, zh.
struct Texts {
    QString ru;
    QString en;
    QString zh;
};

// Swallows every exception on purpose. In launch_contour_mode this call sits between the tool's
// start and the registering of Repeat, so a failure to translate or show a text must not cut that
// sequence short while the tool is already running.
void show_status(Workbench& w, const Texts& t)
{
    try {
        Workbench& bench = w;
        bench.show_status(bench.tr(t.ru, t.en, t.zh));
    } catch (...) {
    }
}

// For captures whose right-click menu ends in Exit; surface_prompt has the same Russian and
// English wording with Finish instead. The name goes into the middle of a sentence, which is why
// some callers pass a lower-case English name here and a capitalised one for Repeat.
Texts close_contour_prompt(const Texts& name)
{
    return {QStringLiteral("Постройте контур знака %1: ЛКМ — выбирать точки, ПКМ — меню (Отменить/Продолжить/Выйти). "
                           "Замкните на первую точку для завершения.")
                .arg(name.ru),
            QStringLiteral("Build %1 boundary: LMB to pick points, RMB menu (Undo/Continue/Exit). Close on the first "
                           "point to finish.")
                .arg(name.en),
            QStringLiteral("構建%1邊界：左鍵選點，右鍵菜單（撤銷/繼續/退出）。回到第一點完成。").arg(name.zh)};
}

Texts surface_prompt(const Texts& name)
{
    return {QStringLiteral("Постройте контур знака %1: ЛКМ — выбирать точки, ПКМ — меню (Отменить/Продолжить/Завершить). "
                           "Замкните на первую точку для завершения.")
                .arg(name.ru),
            QStringLiteral("Build %1 boundary: LMB to pick points, RMB menu (Undo/Continue/Finish). Close on the first "
                           "point to finish.")
                .arg(name.en),
            QStringLiteral("構建%1邊界：左鍵選點。右鍵菜單：撤銷/繼續/完成。").arg(name.zh)};
}

// Gives the same texts as surface_prompt, but takes bare UTF-8 literals, for handlers whose prompt
// name differs from their repeat name. A change of wording in one has to be made in the other as
// well.
Texts finish_prompt(const char* ru_name, const char* en_name, const char* zh_name)
{
    return {QStringLiteral("Постройте контур знака %1: ЛКМ — выбирать точки, ПКМ — меню (Отменить/Продолжить/Завершить). "
                           "Замкните на первую точку для завершения.")
                .arg(QString::fromUtf8(ru_name)),
            QStringLiteral("Build %1 boundary: LMB to pick points, RMB menu (Undo/Continue/Finish). Close on the first "
                           "point to finish.")
                .arg(QString::fromUtf8(en_name)),
            QStringLiteral("構建%1邊界：左鍵選點。右鍵菜單：撤銷/繼續/完成。").arg(QString::fromUtf8(zh_name))};
}

// The Russian and English texts are those of close_contour_prompt, but the Chinese one is joined
// from two pieces without a template. So zh_name must carry the verb and the word for boundary,
// not just the symbol's name, and zh_tail must begin with its own colon. The callers' tails
// differ: the reed one has no sentence about closing on the first point.
Texts exit_prompt(const char* ru_name, const char* en_name, const char* zh_name, const char* zh_tail)
{
    return {QStringLiteral("Постройте контур знака %1: ЛКМ — выбирать точки, ПКМ — меню (Отменить/Продолжить/Выйти). "
                           "Замкните на первую точку для завершения.")
                .arg(QString::fromUtf8(ru_name)),
            QStringLiteral("Build %1 boundary: LMB to pick points, RMB menu (Undo/Continue/Exit). Close on the first "
                           "point to finish.")
                .arg(QString::fromUtf8(en_name)),
            QString::fromUtf8(zh_name) + QString::fromUtf8(zh_tail)};
}

// The literals hold non-ASCII text, so they are decoded explicitly as UTF-8. The result owns its
// strings and does not depend on the pointers passed in.
Texts t3(const char* ru, const char* en, const char* zh)
{
    return {QString::fromUtf8(ru), QString::fromUtf8(en), QString::fromUtf8(zh)};
}

// Starts the tool, then shows the prompt; a start that throws registers no repeat. Repeat
// starts the tool again by its id, with the symbol for a symbol of a block family (the
// family's tool is shared by its symbols).
void launch_contour_mode(Workbench& w, const Texts& prompt, ToolId tool, const Texts& repeat_name,
                         const QString& symbol = {})
{
    Workbench& bench = w;
    // Without a project nothing is started, no prompt is shown and the last repeatable command
    // stays what it was.
    if (!bench.check_project_exists())
        return;
    // Becomes true only once start_tool has returned. With no canvas, or after a throw, it stays
    // false and the previous last command is kept, so Repeat does not point at a tool that did not
    // start.
    bool started = false;
    try {
        if (ModeCanvas* canvas = mode_canvas(bench)) {
            start_tool(*canvas, tool);
            started = true;
        }
    } catch (...) {
    }
    show_status(w, prompt);
    if (!started)
        return;
    // Guarded apart from the start: if registering Repeat throws, the capture already running goes
    // on and the menu handler still returns normally.
    try {
        set_last_tool_command(bench, bench.tr(repeat_name.ru, repeat_name.en, repeat_name.zh), tool, true, symbol);
    } catch (...) {
    }
}

// k = max(1, S) / 1000 for the survey scale 1:S; 1 when the scale is not a number.
double survey_scale_k(Workbench& w)
{
    bool ok = false;
    // The scale is stored as text and must be the bare denominator: "500" parses, while "1:500" or
    // an empty field does not and falls back to k = 1, the same as scale 1:1000. Qt also accepts
    // "inf" and "nan" as numbers, hence the separate finite check.
    const double s = w.project().survey_scale.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(s))
        return 1.0;
    // "500" gives 0.5 and "2000" gives 2.0. Zero and negative values are raised to 1 first, giving
    // 0.001, so k is always positive.
    return std::max(1.0, s) / 1000.0;
}

// Fixed notation with a decimal point in every interface language, since QString::number does not
// follow the locale: 5.0 becomes "5.00".
QString two_decimals(double v) { return QString::number(v, 'f', 2); }

// The step comes as ready text because stones show two sizes and the others one. It goes into the
// prompt alone; the tool is started by its id and is not handed the step, so changing a figure in
// the callers changes the message, not the tool's input.
void run_soil(Workbench& w, const char* kind, const QString& step, ToolId tool)
{
    // at() throws for a kind missing from the label table, and nothing here catches it, so kind
    // must be one of that table's keys.
    const Tr3& l = SOIL_LEGACY_SYMBOL_LABELS().at(QString::fromUtf8(kind));
    const Texts label = t3(l.ru, l.en, l.zh);
    // Both placeholders are filled by one two-argument arg() call, which replaces them in a single
    // pass; a percent sign inside the label cannot be mistaken for the step's place.
    const Texts prompt{
        QStringLiteral("Постройте контур знака %1: ЛКМ — выбирать точки, ПКМ — меню (Отменить/Продолжить/Завершить). "
                       "Замкните на первую точку для завершения. Шаг паттерна: %2 м.")
            .arg(label.ru, step),
        QStringLiteral("Build %1 boundary: LMB to pick points, RMB menu (Undo/Continue/Finish). Close on the first "
                       "point to finish. Pattern step: %2 m.")
            .arg(label.en, step),
        QStringLiteral("構建%1邊界：左鍵選點。右鍵菜單：撤銷/繼續/完成。圖案步長：%2 米。").arg(label.zh, step)};
    launch_contour_mode(w, prompt, tool, label);
}

// The block-filled families: the pending id is written before anything else, so even
// without a project the family remembers the last chosen symbol.
struct BlockFamily {
    // Used as the key of AreaToolStates::capture, which creates an empty state for a key it does
    // not know. A misspelt kind therefore raises no error and just puts the symbol id into a state
    // of its own.
    const char* kind; // the capture kind whose pending symbol id this is
    ToolId tool;
    // Chooses two things together: the catalog in which the labels are looked up, and the prompt
    // that says Finish instead of Exit.
    bool surface;
};
const BlockFamily FOREST{"forest_dxf", ToolId::forest_dxf_contour, false};
const BlockFamily SHRUB{"bush_dxf", ToolId::bush_dxf_contour, false};
const BlockFamily HERB{"herb_dxf", ToolId::herb_dxf_contour, false};
const BlockFamily GARDEN{"garden_dxf", ToolId::garden_dxf_contour, false};
const BlockFamily AQUATIC{"aquatic_dxf", ToolId::aquatic_dxf_contour, false};
const BlockFamily SURFACE{"surface_dxf", ToolId::surface_dxf_contour, true};

// Surface ids are searched in the surface menu rows, the others in the area symbol labels. An id
// found in neither is returned as its own label in all three languages, so the prompt and Repeat
// still have a name to show.
Texts block_labels(const BlockFamily& family, const QString& id)
{
    if (family.surface) {
        for (const SurfaceMenuRow& row : SURFACE_MENU_SPECS())
            if (row.symbol_id == id)
                return {row.ru, row.en, row.zh};
    } else if (const AreaSymbolLabel* l = area_symbol_label(id)) {
        return t3(l->ru, l->en, l->zh);
    }
    return {id, id, id};
}

// The one path behind every handler made by TESKAR_BLOCK_HANDLER. The symbols of a family share
// one tool id, so the choice travels in two ways: as the pending id on the canvas, in place before
// start_tool runs, and as the symbol stored with the repeat command. For krummholz that is the
// "bush_dxf" state, the tool bush_dxf_contour and the symbol "krummholz".
void run_block_area(Workbench& w, const BlockFamily& family, const char* symbol_id)
{
    const QString id = QString::fromLatin1(symbol_id);
    if (ModeCanvas* canvas = mode_canvas(w))
        canvas->area_tool_states().capture(QString::fromLatin1(family.kind)).pending_symbol_id = id;
    // Labels are fixed tables: looking them up once per handler keeps them as made.
    const Texts labels = block_labels(family, id);
    launch_contour_mode(w, family.surface ? surface_prompt(labels) : close_contour_prompt(labels), family.tool, labels,
                        id);
}

} // namespace

// The only prompt here that neither names its symbol nor mentions closing on the first point, so
// it is written out in full and not built by a helper.
void run_symbols_forest(Workbench& w)
{
    launch_contour_mode(w,
                        t3("Постройте контур условного знака: выбирайте точки ЛКМ. ПКМ — меню: Отменить/Продолжить/Выйти.",
                           "Build the symbol boundary: pick points with LMB. RMB menu: Undo/Continue/Exit.",
                           "構建符號邊界：左鍵選點。右鍵菜單：撤銷/繼續/退出。"),
                        ToolId::forest_contour, t3("Лес высокоствольный", "High-stem forest", "高干林"));
}

void run_symbols_sparse_forest(Workbench& w)
{
    launch_contour_mode(w, close_contour_prompt(t3("Редколесье", "sparse forest", "疏林")),
                        ToolId::sparse_forest_contour, t3("Редколесье", "Sparse forest", "疏林"));
}

void run_symbols_forest_regrowth(Workbench& w)
{
    launch_contour_mode(w,
                        exit_prompt("Поросль леса", "forest regrowth symbol", "構建森林再生符號邊界",
                                    "：左鍵選點，右鍵菜單（撤銷/繼續/退出）。閉合到第一個點以完成。"),
                        ToolId::forest_regrowth_contour, t3("Поросль леса", "Forest regrowth", "森林再生"));
}

void run_symbols_windfall(Workbench& w)
{
    launch_contour_mode(w,
                        exit_prompt("Бурелом", "windfall symbol", "構建倒木符號邊界",
                                    "：左鍵選點，右鍵菜單（撤銷/繼續/退出）。閉合到第一點完成。"),
                        ToolId::windfall_contour, t3("Бурелом", "Windfall", "倒木區"));
}

void run_symbols_clearcut(Workbench& w)
{
    launch_contour_mode(w,
                        exit_prompt("Вырубка", "clearcut symbol", "構建伐採符號邊界",
                                    "：左鍵選點，右鍵菜單（撤銷/繼續/退出）。閉合到第一點完成。"),
                        ToolId::clearcut_contour, t3("Вырубка", "Clearcut", "伐採區"));
}

void run_symbols_grass(Workbench& w)
{
    const Texts name = t3("Растительность травяная луговая разнотравье", "Meadow herbaceous vegetation (mixed herbs)",
                          "草甸草本植被（雜類草）");
    launch_contour_mode(w, close_contour_prompt(name), ToolId::grass_contour, name);
}

void run_symbols_tall_grass(Workbench& w)
{
    const Texts name = t3("Растительность высокотравная высотой 1 м и более", "Tall herbaceous vegetation 1 m and higher",
                          "高草植被（1米及以上）");
    launch_contour_mode(w, close_contour_prompt(name), ToolId::tall_grass_contour, name);
}

void run_symbols_reed(Workbench& w)
{
    launch_contour_mode(w,
                        exit_prompt("Заросли камыша, тростника", "reed symbol", "構建蘆葦符號邊界",
                                    "：左鍵選點。右鍵菜單：撤銷/繼續/退出。"),
                        ToolId::reed_contour, t3("Заросли камыша, тростника", "Reed", "蘆葦"));
}

void run_symbols_bushes(Workbench& w)
{
    launch_contour_mode(w, finish_prompt("Заросли кустарника", "shrub thicket", "灌木叢"), ToolId::bush_contour,
                        t3("Заросли кустарника", "Shrub thickets", "灌木叢"));
}

void run_symbols_lawn(Workbench& w)
{
    launch_contour_mode(w, finish_prompt("Газон", "lawn", "草坪"), ToolId::lawn_contour, t3("Газон", "Lawn", "草坪"));
}

void run_symbols_garden(Workbench& w)
{
    launch_contour_mode(w,
                        exit_prompt("Сад", "garden", "構建花園邊界", "：左鍵選點，右鍵菜單（撤銷/繼續/退出）。回到第一點完成。"),
                        ToolId::garden_contour, t3("Сад", "Garden", "花園"));
}

void run_symbols_talus(Workbench& w)
{
    launch_contour_mode(w, finish_prompt("Осыпь", "talus", "碎石坡"), ToolId::talus_contour,
                        t3("Осыпь", "Talus", "碎石坡"));
}

// The project is checked here, ahead of launch_contour_mode's own check, because the scale is read
// from it to build the prompt. At 1:500 the factor is 0.5 and the step reads "8.25 × 4.45".
void run_symbols_stones(Workbench& w)
{
    if (!w.check_project_exists())
        return;
    const double k = survey_scale_k(w);
    run_soil(w, "stone", two_decimals(16.5 * k) + QStringLiteral(" × ") + two_decimals(8.9 * k),
             ToolId::stone_contour);
}

void run_symbols_gravel(Workbench& w)
{
    if (w.check_project_exists())
        run_soil(w, "gravel", two_decimals(5.0 * survey_scale_k(w)), ToolId::gravel_contour);
}

void run_symbols_boulder(Workbench& w)
{
    if (w.check_project_exists())
        run_soil(w, "boulder", two_decimals(7.0 * survey_scale_k(w)), ToolId::boulder_contour);
}

// Builds its own prompt instead of going through run_soil, as its menu ends in Exit and its name
// has no entry among the soil label kinds. At 1:2000 the step reads "20.00".
void run_symbols_bog(Workbench& w)
{
    if (!w.check_project_exists())
        return;
    const QString step = two_decimals(10.0 * survey_scale_k(w));
    const Texts prompt{
        QStringLiteral("Постройте контур знака Земли заболоченные: ЛКМ — выбирать точки, ПКМ — меню "
                       "(Отменить/Продолжить/Выйти). Замкните на первую точку для завершения. Шаг паттерна: %1 м.")
            .arg(step),
        QStringLiteral("Build waterlogged soils boundary: LMB to pick points, RMB menu (Undo/Continue/Exit). Close on "
                       "the first point to finish. Pattern step: %1 m.")
            .arg(step),
        QStringLiteral("構建沼澤土邊界：左鍵選點，右鍵菜單（撤銷/繼續/退出）。回到第一點完成。圖案步長：%1 米。").arg(step)};
    launch_contour_mode(w, prompt, ToolId::bog_contour, t3("Земли заболоченные", "Waterlogged soils", "沼澤土"));
}

// One handler per symbol id of the block-filled families; Repeat finds it again by the
// symbol id (area_run_handler).
#define TESKAR_BLOCK_HANDLER(family, id) \
    void run_symbols_##id(Workbench& w) { run_block_area(w, family, #id); }
// The list is expanded twice, once into handler definitions and once into rows of
// area_run_handler, so an id added here gets both. The id is turned into the function name and
// into the string key: krummholz gives run_symbols_krummholz and "krummholz". It must therefore be
// a valid identifier and equal the symbol id used in the catalogs.
#define TESKAR_BLOCK_IDS(X) \
    X(FOREST, forest_depressed) X(FOREST, forest_crooked) X(FOREST, forest_nursery) \
    X(FOREST, sparse_forest_depressed) X(FOREST, forest_regrowth_rare) X(FOREST, forest_burnt) \
    X(SHRUB, krummholz) X(SHRUB, bamboo_thicket) X(SHRUB, mangrove_thicket) X(SHRUB, solitary_bushes) \
    X(SHRUB, shrub_groups) X(SHRUB, thorn_shrub_groups) X(SHRUB, thorn_shrub_thicket) X(SHRUB, saxaul) \
    X(SHRUB, semi_shrubs) X(SHRUB, dwarf_shrubs) \
    X(HERB, hygrophilous_grass) X(HERB, steppe_grass) X(HERB, moss_vegetation) X(HERB, lichen_vegetation) \
    X(GARDEN, berry_plantation) X(GARDEN, vineyard) X(GARDEN, fruit_nursery) X(GARDEN, industrial_plantation) \
    X(GARDEN, flooded_rice_field) \
    X(AQUATIC, algae) X(AQUATIC, aquatic_floating_herbs) X(AQUATIC, aquatic_submerged_herbs) X(AQUATIC, aquatic_moss)
// The surface ids are not in the shared list: they are written out below and again in the table of
// area_run_handler. A new surface needs both entries, or its handler exists but the lookup gives
// null.
TESKAR_BLOCK_IDS(TESKAR_BLOCK_HANDLER)
TESKAR_BLOCK_HANDLER(SURFACE, polygonal_surface)
TESKAR_BLOCK_HANDLER(SURFACE, spotted_surface)
TESKAR_BLOCK_HANDLER(SURFACE, hummocky_surface_a)
TESKAR_BLOCK_HANDLER(SURFACE, hummocky_surface_b)
TESKAR_BLOCK_HANDLER(SURFACE, tussocky_surface)
TESKAR_BLOCK_HANDLER(SURFACE, cemetery_surface)
TESKAR_BLOCK_HANDLER(SURFACE, takyr_surface)
TESKAR_BLOCK_HANDLER(SURFACE, gabion_surface)
#undef TESKAR_BLOCK_HANDLER

AreaRunHandler area_run_handler(const QString& area_symbol_id)
{
#define TESKAR_BLOCK_ROW(family, id) {QStringLiteral(#id), &run_symbols_##id},
    // Built on the first call and kept for the program's life. The plain kinds are typed by hand
    // because key and function name may differ, as with "bush" and run_symbols_bushes.
    static const std::map<QString, AreaRunHandler> table = {
        {QStringLiteral("forest"), &run_symbols_forest},
        {QStringLiteral("sparse_forest"), &run_symbols_sparse_forest},
        {QStringLiteral("forest_regrowth"), &run_symbols_forest_regrowth},
        {QStringLiteral("windfall"), &run_symbols_windfall},
        {QStringLiteral("clearcut"), &run_symbols_clearcut},
        {QStringLiteral("grass"), &run_symbols_grass},
        {QStringLiteral("tall_grass"), &run_symbols_tall_grass},
        {QStringLiteral("reed"), &run_symbols_reed},
        {QStringLiteral("bush"), &run_symbols_bushes},
        {QStringLiteral("lawn"), &run_symbols_lawn},
        {QStringLiteral("garden"), &run_symbols_garden},
        TESKAR_BLOCK_IDS(TESKAR_BLOCK_ROW)
        TESKAR_BLOCK_ROW(SURFACE, polygonal_surface) TESKAR_BLOCK_ROW(SURFACE, spotted_surface)
        TESKAR_BLOCK_ROW(SURFACE, hummocky_surface_a) TESKAR_BLOCK_ROW(SURFACE, hummocky_surface_b)
        TESKAR_BLOCK_ROW(SURFACE, tussocky_surface) TESKAR_BLOCK_ROW(SURFACE, cemetery_surface)
        TESKAR_BLOCK_ROW(SURFACE, takyr_surface) TESKAR_BLOCK_ROW(SURFACE, gabion_surface)
    };
#undef TESKAR_BLOCK_ROW
    // The match is exact and case-sensitive. Stones, gravel, boulder, talus and bog have handlers
    // but no row, so "talus" gives null; callers must test the result before calling it.
    const auto it = table.find(area_symbol_id);
    return it == table.end() ? nullptr : it->second;
}

// ---- "Удалить площадной знак" ----------------------------------------------------------

bool has_any_area_or_relief_symbol(Workbench& w)
{
    Project& p = w.project();
    // Null entries are skipped, and the search stops at the first list that holds a record.
    for (ModelList<AreaSymbolRecord>* list : p.area_lists())
        if (list && !list->empty())
            return true;
    for (ModelList<ReliefSymbolRecord>* list : p.relief_lists())
        if (list && !list->empty())
            return true;
    return false;
}

// A test with a side effect: on false it has already told the user why, so the caller need not add
// a message of its own.
bool area_symbols_to_delete(Workbench& w)
{
    if (has_any_area_or_relief_symbol(w))
        return true;
    show_status(w, t3("Нет участков для удаления.", "No symbol areas to delete.", "沒有可刪除的符號區域。"));
    return false;
}

QString delete_area_symbol_prompt(Workbench& w)
{
    // The kinds are spelled out by hand in each language, so a change to the list has to be made
    // three times. The last four, from cliff to landslide, are relief symbols, which is why the
    // check above looks at both groups of lists.
    const Texts t = t3("Щёлкните по границе или элементу знака (Лес/Редколесье/Поросль леса/Бурелом/Вырубка/Трава/Сад/"
                      "Земли заболоченные/Высокотравье/Заросли камыша, тростника/Кусты/Газон/Камни/Щебень/Валуны/Осыпь/"
                      "Обрыв/Скала/Откос/Оползень) для удаления. ПКМ — выход.",
                      "Click symbol boundary or element (Forest/Sparse forest/Forest regrowth/Windfall/Clearcut/Grass/"
                      "Garden/Waterlogged soils/Tall Grass/Reed/Bushes/Lawn/Stones/Gravel/Boulders/Talus/Cliff/Rock/"
                      "Slope/Landslide) to delete. RMB — exit.",
                      "單擊符號邊界或元素（森林/疏林/森林再生/倒木/伐採/草地/花園/沼澤土/高草/蘆葦/灌木/草坪/石頭/碎石/"
                      "巨石/碎石坡/懸崖/岩石/坡面/滑坡）以刪除。右鍵退出。");
    return w.tr(t.ru, t.en, t.zh);
}

// A failure to build or show the text is dropped here, as the delete mode is already running by
// then; delete_area_symbol_prompt itself lets exceptions through to its caller.
void show_delete_area_symbol_prompt(Workbench& w)
{
    try {
        w.show_status(delete_area_symbol_prompt(w));
    } catch (...) {
    }
}

