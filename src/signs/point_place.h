#pragma once
// Placing point signs: the eight families, the place command and the one place tool
// that every family's place mode runs.
#include "app/command.h"
#include "app/workbench.h"
#include "input/canvas_tool.h"
#include "model/symbol_records.h"
#include "signs/sign_catalog.h"

#include <array>
#include <optional>

enum class PointFamily { geodetic, geological, structure, networks, roads, hydro, landmark, trees };
inline constexpr PointFamily POINT_FAMILIES[] = {PointFamily::geodetic, PointFamily::geological,
                                                 PointFamily::structure, PointFamily::networks,
                                                 PointFamily::roads,    PointFamily::hydro,
                                                 PointFamily::landmark, PointFamily::trees};

QString point_family_tag(PointFamily f);
std::optional<PointFamily> point_family_of_tag(const QString& tag);
const std::vector<SignCatalogRow>& point_family_catalog(PointFamily f);
ModelList<PointSignPlacement>& point_family_list(Project& p, PointFamily f);

PointSignPlacement placement_from_point(const SignCatalogRow& row, const Point& point);
PointSignPlacement placement_from_coords(const SignCatalogRow& row, double east, double north, double height = 0.0);

// True, after telling the user, when the block library has no drawing for the row's
// block: such a sign would be invisible on the plan and left out of the DXF and the PDF.
bool refuse_sign_without_block(Workbench& workbench, const SignCatalogRow& row);

// Adds one record to a family list; undo removes that record again.
class PointPlaceCommand : public Command {
public:
    PointPlaceCommand(Workbench& workbench, PointFamily family, PointSignPlacement placement);
    void execute() override;
    // Throws when the record at the remembered index is no longer this command's own.
    void undo() override;
    QString className() const override;
    const PointSignPlacement& placement() const { return placement_; }

private:
    Workbench& workbench_;
    PointFamily family_;
    PointSignPlacement placement_;
    QString title_;
    std::optional<std::size_t> insert_index_;
};

// One click places the chosen row's sign on the survey point within the snap distance
// (a free-place row anywhere, snapping to a near point); the right button leaves;
// double clicks place nothing more.
class PointPlaceTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    void begin(PointFamily family, const QString& symbol_id);
    void end() { symbol_id_.reset(); }
    bool active() const { return symbol_id_.has_value(); }
    PointFamily family() const { return family_; }
    const std::optional<QString>& symbol_id() const { return symbol_id_; }

    // The record a left click at the screen position makes, or nothing.
    std::optional<PointSignPlacement> placement_at(const QPointF& screen_pos) const;
    // Left click: true when a sign was placed.
    bool try_place_at(const QPointF& screen_pos);

    double snap_distance = 15.0;
    // The catalog row each family's place mode was started for, while that mode runs.
    std::array<std::optional<QString>, 8> mode_symbol_ids;
    std::optional<QString>& mode_symbol_id(PointFamily f) { return mode_symbol_ids[static_cast<std::size_t>(f)]; }

private:
    const Point* nearest_point(const QPointF& screen_pos) const;
    PointFamily family_ = PointFamily::geodetic;
    std::optional<QString> symbol_id_;
};
