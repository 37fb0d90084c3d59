#pragma once
// What the area and relief symbol tools keep on a canvas between events, by kind: the
// capture picks the overlay pass previews, the delete modes' picks, the block families'
// symbol ids and the relief captures' stage and edges. The canvas owns one of these
// (ModeCanvas::area_tool_states()); the tools' own objects live in their files here.
#include <QPointF>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <vector>

enum class ReliefKind;

struct AreaCaptureState {
    // The capture tool's picks as (east, north), copied after every change of them.
    std::vector<QPointF> selected_points;
    // Block families: the symbol chosen in the menu, and the one the running capture builds.
    std::optional<QString> pending_symbol_id;
    std::optional<QString> active_symbol_id;
};

struct AreaDeletePick {
    std::optional<int> selected_index;
};

struct ReliefCaptureState {
    // "upper" while the upper edge is picked, then "lower".
    QString state = QStringLiteral("upper");
    std::vector<QPointF> upper_points;
    std::vector<QPointF> lower_points;
};

class AreaToolStates {
public:
    // The state of a kind ("forest", "bush_dxf", "landslide"), made empty on first use.
    AreaCaptureState& capture(const QString& kind) { return captures_[kind]; }
    // Null for a kind nothing has been kept for yet.
    const AreaCaptureState* find_capture(const QString& kind) const
    {
        const auto it = captures_.find(kind);
        return it == captures_.end() ? nullptr : &it->second;
    }
    AreaDeletePick& delete_pick(const QString& kind) { return deletes_[kind]; }
    ReliefCaptureState& relief(ReliefKind kind) { return relief_[static_cast<std::size_t>(kind)]; }
    const ReliefCaptureState& relief(ReliefKind kind) const { return relief_[static_cast<std::size_t>(kind)]; }

    // The width of a cliff's hachures against the symbol's standard stroke.
    double cliff_stroke_factor = 0.75;

private:
    std::map<QString, AreaCaptureState> captures_;
    std::map<QString, AreaDeletePick> deletes_;
    std::array<ReliefCaptureState, 4> relief_;
};
