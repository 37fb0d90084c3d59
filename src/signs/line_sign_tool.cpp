/*
 * Turns picked survey points into a stored line sign. A sign goes through begin, a number of
 * presses, finalize and stop, in that order, because stop clears the picks and the symbol id that
 * finalize needs. Finalize builds a record from the catalog row and the picks and hands it to the
 * workbench inside an undoable command, which appends it to the family's list. A separate helper
 * computes moved, turned or scaled vertices for previews without touching stored records.
 */
#include "signs/line_sign_tool.h"

#include "project/project.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <stdexcept>

ModelList<LineSignRecord>& line_sign_list(Project& project, LineFamily family)
{
    // The enum value is the index, so the order of the families must match the order of the
    // project's lists. The list returned is the project's own, and changes to it are changes to
    // the project.
    return *project.line_sign_lists()[static_cast<std::size_t>(family)];
}

namespace {

// An id without a catalog row still gets a readable title, that of its family.
QString command_title(LineFamily family, const QString& symbol_id)
{
    if (const SignCatalogRow* row = find_line_sign_spec(family, symbol_id))
        return row->menu_ru;
    return QString::fromUtf8(line_family_fallback_title(family).ru);
}

// Coordinates are compared exactly on purpose: the list entry began as a copy of the command's
// record, so even a tiny difference means that it was edited.
bool same_record(const LineSignRecord& a, const LineSignRecord& b)
{
    if (a.symbol_id != b.symbol_id || a.block_name != b.block_name || a.vertices.size() != b.vertices.size())
        return false;
    for (std::size_t i = 0; i < a.vertices.size(); ++i) {
        const LineSignVertex &u = a.vertices[i], &v = b.vertices[i];
        if (u.point_name != v.point_name || u.east != v.east || u.north != v.north)
            return false;
    }
    return true;
}

} // namespace

// The base class is initialised first, so the title reads the symbol id before the record is moved
// into its member.
LineSignCreateCommand::LineSignCreateCommand(Workbench& workbench, LineFamily family, LineSignRecord record)
    : Command(QStringLiteral("Создать ") + command_title(family, record.symbol_id)),
      workbench_(workbench),
      family_(family),
      record_(std::move(record))
{
}

void LineSignCreateCommand::execute()
{
    ModelList<LineSignRecord>& list = line_sign_list(workbench_.project(), family_);
    // Taken before the append, so in a list of three the new record has index 3. Each execute sets
    // it afresh, which lets a redo land at a different place.
    insert_index_ = list.size();
    list.push_back(record_);
    workbench_.project().project_dirty = true;
    if (WorkbenchCanvas* c = workbench_.canvas())
        c->refresh_view();
}

// The check throws before anything is changed, so a refused undo leaves the list and the dirty
// flag as they were.
void LineSignCreateCommand::undo()
{
    ModelList<LineSignRecord>& list = line_sign_list(workbench_.project(), family_);
    // Only the record this command appended is taken away: an edit that moved or changed
    // it since would otherwise lose another sign.
    if (!insert_index_ || *insert_index_ >= list.size() || !same_record(list[*insert_index_], record_))
        throw std::runtime_error("the created line sign is no longer at its place");
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*insert_index_));
    workbench_.project().project_dirty = true;
    if (WorkbenchCanvas* c = workbench_.canvas())
        c->refresh_view();
}

QString LineSignCreateCommand::className() const
{
    switch (family_) {
    case LineFamily::networks: return QStringLiteral("LinesNetworksCreateCommand");
    case LineFamily::fences: return QStringLiteral("LinesFencesCreateCommand");
    case LineFamily::vegetation: return QStringLiteral("LinesVegetationCreateCommand");
    case LineFamily::walls: return QStringLiteral("LinesWallsCreateCommand");
    case LineFamily::railways: return QStringLiteral("LinesRailwaysCreateCommand");
    }
    return QStringLiteral("Command");
}

std::vector<LineSignVertex> transform_vertices_for_preview(const std::vector<LineSignVertex>& vertices,
                                                           QPointF base, QPointF target, const QString& mode,
                                                           double angle_deg, double scale)
{
    const double a = angle_deg * 3.14159265358979323846 / 180.0;
    // Zero and negative factors become 1e-9, so scaling neither mirrors the sign nor collapses it
    // completely.
    const double k = std::max(scale, 1e-9);
    std::vector<LineSignVertex> out;
    out.reserve(vertices.size());
    for (const LineSignVertex& v : vertices) {
        // Offsets are taken from the base, which therefore stays fixed under rotate and scale.
        // About a base at the origin, 90 degrees takes (1, 0) to (0, 1), from east towards north.
        const double de = v.east - base.x(), dn = v.north - base.y();
        LineSignVertex m{v.point_name, 0.0, 0.0};
        if (mode == QLatin1String("rotate")) {
            m.east = base.x() + de * std::cos(a) - dn * std::sin(a);
            m.north = base.y() + de * std::sin(a) + dn * std::cos(a);
        } else if (mode == QLatin1String("scale")) {
            m.east = base.x() + k * de;
            m.north = base.y() + k * dn;
        } else {
            // Any mode other than the two above ends up here as a shift, so a caller must not pass
            // a mode that means something else. Angle and scale play no part.
            m.east = v.east + (target.x() - base.x());
            m.north = v.north + (target.y() - base.y());
        }
        out.push_back(m);
    }
    return out;
}

// Names and coordinates are copied as they are at this moment. Null points are skipped, so the
// record can have fewer vertices than there were picks.
LineSignRecord line_sign_record_from_points(const SignCatalogRow& row, const std::vector<PointPtr>& points)
{
    LineSignRecord r;
    r.symbol_id = row.symbol_id;
    r.block_name = row.block_name;
    for (const PointPtr& p : points)
        if (p)
            r.vertices.push_back({p->name, p->east, p->north});
    return r;
}

LineSignDrawTool::LineSignDrawTool(Workbench* workbench, CanvasToolView& view, LineFamily family)
    : CanvasTool(workbench, view), family_(family)
{
}

void LineSignDrawTool::begin(const QString& symbol_id)
{
    picks_.clear();
    symbol_id_ = symbol_id;
    preview_world_.reset();
}

void LineSignDrawTool::stop()
{
    picks_.clear();
    symbol_id_.clear();
    preview_world_.reset();
}

bool LineSignDrawTool::press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return false;
    // Without a callback no point is ever found, and left presses are consumed without effect.
    const PointPtr p = nearest_point ? nearest_point(event.pos()) : nullptr;
    // Only the last pick is compared, by identity: A, A would add a segment without length and is
    // refused, while A, B, A is allowed. The press still counts as handled.
    if (!p || (!picks_.empty() && picks_.back() == p))
        return true;
    picks_.push_back(p);
    // The old preview position belonged to the segment from the previous pick; the next
    // set_preview supplies a new one.
    preview_world_.reset();
    status(picks_.size() < 2 ? LINE_STATUS_FIRST : LINE_STATUS_NEXT);
    view().repaint();
    return true;
}

void LineSignDrawTool::set_preview(const std::optional<QPointF>& world)
{
    preview_world_ = world;
    view().repaint();
}

void LineSignDrawTool::undo_pick()
{
    if (picks_.empty())
        return;
    picks_.pop_back();
    view().repaint();
}

// Leaves the picks and the symbol id in place whatever the result; the caller has to call stop or
// begin before the next sign.
bool LineSignDrawTool::finalize()
{
    if (picks_.size() < 2)
        return false;
    const SignCatalogRow* row = find_line_sign_spec(family_, symbol_id_);
    Workbench* wb = workbench();
    if (!row || !wb)
        return false;
    const std::vector<PointPtr> points = picks_;
    const bool recorded =
        wb->execute_command(std::make_unique<LineSignCreateCommand>(*wb, family_, line_sign_record_from_points(*row, points)));
    // By now the sign is stored, so a failing callback must not turn the result into a failure.
    if (recorded && on_created) {
        try {
            on_created(*row);
        } catch (...) {
        }
    }
    return recorded;
}

// World coordinates, with east as x and north as y.
std::vector<QPointF> LineSignDrawTool::pick_positions() const
{
    std::vector<QPointF> out;
    for (const PointPtr& p : picks_)
        if (p)
            out.emplace_back(p->east, p->north);
    return out;
}
