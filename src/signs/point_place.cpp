/*
 * Turns a click on the canvas into an undoable point-sign record in one of the project's family
 * lists. The tool first resolves the click to a survey point within snapping range or, for
 * free-place tree rows, to the clicked ground position with a height taken from the surface
 * triangles. It then checks that the block has a drawing and hands a command to the workbench,
 * which appends the record and can take it back. What differs between families sits in one table
 * of names and member pointers, so the remaining code is shared. A click yields nothing until
 * begin has set the family and symbol.
 */
#include "signs/point_place.h"

#include "app/language.h"
#include "signs/block_library.h"
#include "surface/tin_surface.h"

#include <cmath>
#include <stdexcept>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The member pointers let one piece of code reach any family's record list and catalog without a
// switch; they are bound to a Project or a PointSignCatalogs at the point of use.
struct FamilyInfo {
    const char* tag;
    const char* unknown_title;
    const char* class_name;
    ModelList<PointSignPlacement> Project::*list;
    std::vector<SignCatalogRow> PointSignCatalogs::*catalog;
};

const FamilyInfo& info(PointFamily f)
{
    // Indexed by the enum value, so the rows must keep the order of PointFamily.
    // PointFamily::roads has the value 4 and picks the fifth row, "roads"; inserting a family in
    // only one of the two places would shift every later one.
    static const FamilyInfo rows[] = {
        {"geodetic", "Геодезический знак", "GeodeticPlaceCommand", &Project::geodetic_symbols,
         &PointSignCatalogs::geodetic},
        {"geological", "Геологический знак", "GeologicalPlaceCommand", &Project::geological_symbols,
         &PointSignCatalogs::geological},
        {"structure", "Знак сооружения", "StructurePlaceCommand", &Project::structure_symbols,
         &PointSignCatalogs::structure},
        {"networks", "Знак инженерных сетей", "NetworksPlaceCommand", &Project::networks_symbols,
         &PointSignCatalogs::networks},
        {"roads", "Дорожный знак", "RoadsPlaceCommand", &Project::roads_symbols, &PointSignCatalogs::roads},
        {"hydro", "Гидрографический знак", "HydroPlaceCommand", &Project::hydro_symbols, &PointSignCatalogs::hydro},
        {"landmark", "Знак ориентира", "LandmarkPlaceCommand", &Project::landmark_symbols,
         &PointSignCatalogs::landmark},
        {"trees", "Знак деревьев/кустов", "TreesPlaceCommand", &Project::trees_symbols, &PointSignCatalogs::trees},
    };
    return rows[static_cast<int>(f)];
}

bool same_record(const PointSignPlacement& a, const PointSignPlacement& b)
{
    // Exact comparison of doubles works here because the list received a copy of the same record.
    // A change to any of these fields makes the records differ, and undo then refuses to erase.
    return a.symbol_id == b.symbol_id && a.block_name == b.block_name && a.point_name == b.point_name
        && a.east == b.east && a.north == b.north && a.height == b.height && a.rotation_deg == b.rotation_deg
        && a.block_scale == b.block_scale;
}

} // namespace

QString point_family_tag(PointFamily f) { return QString::fromLatin1(info(f).tag); }

// The reverse of point_family_tag by linear search; the match is case-sensitive and an unknown tag
// gives nothing.
std::optional<PointFamily> point_family_of_tag(const QString& tag)
{
    for (PointFamily f : POINT_FAMILIES)
        if (tag == QLatin1String(info(f).tag))
            return f;
    return std::nullopt;
}

const std::vector<SignCatalogRow>& point_family_catalog(PointFamily f)
{
    return point_sign_catalogs().*(info(f).catalog);
}

ModelList<PointSignPlacement>& point_family_list(Project& p, PointFamily f) { return p.*(info(f).list); }

// The record gets its own copy of the point's name and coordinates. Rotation and block scale are
// not set here and keep the record's defaults.
PointSignPlacement placement_from_point(const SignCatalogRow& row, const Point& point)
{
    PointSignPlacement s;
    s.symbol_id = row.symbol_id;
    s.block_name = row.block_name;
    s.point_name = point.name;
    s.east = point.east;
    s.north = point.north;
    s.height = point.height;
    return s;
}

PointSignPlacement placement_from_coords(const SignCatalogRow& row, double east, double north, double height)
{
    PointSignPlacement s;
    s.symbol_id = row.symbol_id;
    s.block_name = row.block_name;
    s.east = east;
    s.north = north;
    // A NaN height would never compare equal to itself, so same_record would fail and the
    // placement could not be undone.
    s.height = std::isfinite(height) ? height : 0.0;
    return s;
}

bool refuse_sign_without_block(Workbench& workbench, const SignCatalogRow& row)
{
    try {
        // The returned graphics are dropped: only whether the call throws matters. Any exception,
        // whatever its type, leads to the message below.
        get_block_graphics(row.block_name);
        return false;
    } catch (...) {
    }
    const QString language = workbench.settings().language;
    const QString name = choose_text(language, row.menu_ru, row.menu_en, row.menu_zh);
    QString text = choose_text(language, u("Знак «%1» не установлен: в библиотеке условных знаков нет его рисунка (%2)."),
                               u("The sign «%1» was not placed: the symbol block library has no drawing for it (%2)."),
                               u("未放置符號「%1」：符號圖塊庫中沒有它的圖形（%2）。"));
    // The two-argument form fills both markers in one pass, so a percent sign inside the name is
    // not taken for a marker.
    text = text.arg(name, row.block_name);
    workbench.show_status(text);
    workbench.show_warning(choose_text(language, u("Установка знака"), u("Place sign"), u("放置符號")), text);
    return true;
}

PointPlaceCommand::PointPlaceCommand(Workbench& workbench, PointFamily family, PointSignPlacement placement)
    : workbench_(workbench), family_(family), placement_(std::move(placement))
{
    // Reads the member, not the parameter, which has already been moved from. A symbol id that the
    // catalog lacks falls back to the family's general title.
    const SignCatalogRow* row = find_sign_row(point_family_catalog(family_), placement_.symbol_id);
    title_ = row ? row->menu_ru : u(info(family_).unknown_title);
    description = u("Установить ") + title_;
}

void PointPlaceCommand::execute()
{
    ModelList<PointSignPlacement>& list = point_family_list(workbench_.project(), family_);
    // Taken before the append, so it is the new record's own position: with three signs in the
    // list it is 3. Executing again after an undo takes a fresh index.
    insert_index_ = list.size();
    list.push_back(placement_);
    workbench_.set_project_dirty(true);
    if (WorkbenchCanvas* c = workbench_.canvas())
        c->refresh_view();
}

void PointPlaceCommand::undo()
{
    ModelList<PointSignPlacement>& list = point_family_list(workbench_.project(), family_);
    // Only the record this command added is removed; anything else at that index means
    // the list changed under the history, and removing it would lose another sign.
    if (!insert_index_ || *insert_index_ >= list.size() || !same_record(list[*insert_index_], placement_))
        throw std::runtime_error((u("Ошибка отмены: ") + description).toStdString());
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*insert_index_));
    // With the index cleared, a second undo without an execute in between throws instead of
    // removing another record.
    insert_index_.reset();
    workbench_.set_project_dirty(true);
    if (WorkbenchCanvas* c = workbench_.canvas())
        c->refresh_view();
}

QString PointPlaceCommand::className() const { return QString::fromLatin1(info(family_).class_name); }

void PointPlaceTool::begin(PointFamily family, const QString& symbol_id)
{
    family_ = family;
    symbol_id_ = symbol_id;
}

// Distances are measured on the screen, so the snap reach stays the same at every zoom. The limit
// is inclusive: with a snap distance of 15, a point 9 across and 12 down is accepted. On equal
// distances the earlier point wins. The result points into the project's own point and must not be
// kept after that point goes.
const Point* PointPlaceTool::nearest_point(const QPointF& screen_pos) const
{
    Workbench* wb = workbench();
    WorkbenchCanvas* canvas = wb ? wb->canvas() : nullptr;
    if (!canvas)
        return nullptr;
    const Point* best = nullptr;
    double best_d = 0.0;
    for (const PointPtr& p : wb->project().points) {
        if (!p)
            continue;
        const std::optional<QPointF> s = canvas->world_to_screen(NorthEast{p->north, p->east});
        if (!s)
            continue;
        const double d = std::hypot(s->x() - screen_pos.x(), s->y() - screen_pos.y());
        if (d <= snap_distance && (!best || d < best_d)) {
            best = p.get();
            best_d = d;
        }
    }
    return best;
}

std::optional<PointSignPlacement> PointPlaceTool::placement_at(const QPointF& screen_pos) const
{
    Workbench* wb = workbench();
    if (!wb || !symbol_id_)
        return std::nullopt;
    const SignCatalogRow* row = find_sign_row(point_family_catalog(family_), *symbol_id_);
    if (!row)
        return std::nullopt;
    // A near survey point takes precedence even for free-place rows, so the sign gets that point's
    // name and exact coordinates.
    if (const Point* p = nearest_point(screen_pos))
        return placement_from_point(*row, *p);
    if (!(family_ == PointFamily::trees && row->free_place) || !wb->canvas())
        return std::nullopt;
    const std::optional<NorthEast> world = wb->canvas()->screen_to_world(screen_pos);
    if (!world)
        return std::nullopt;
    // The height is optional information here: a failed or non-finite interpolation gives 0 and
    // the sign is still placed.
    double h = 0.0;
    try {
        TinHeightLookup lookup;
        h = lookup.interpolate_height_from_surface(wb->project().tin_triangles, world->north, world->east);
    } catch (...) {
        h = 0.0;
    }
    return placement_from_coords(*row, world->east, world->north, std::isfinite(h) ? h : 0.0);
}

bool PointPlaceTool::try_place_at(const QPointF& screen_pos)
{
    const std::optional<PointSignPlacement> s = placement_at(screen_pos);
    if (!s)
        return false;
    // Checked only once the click has a position, so a click that misses shows no warning.
    if (const SignCatalogRow* row = find_sign_row(point_family_catalog(family_), s->symbol_id))
        if (refuse_sign_without_block(*workbench(), *row))
            return false;
    workbench()->execute_command(std::make_unique<PointPlaceCommand>(*workbench(), family_, *s));
    view().repaint();
    return true;
}
