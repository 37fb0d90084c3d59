#pragma once
// Line signs on the canvas: the stored records of a family, the selection overlay and the
// sign being drawn, all through the line-sign dispatcher with the scene's transform.
#include "model/data_value.h"
#include "model/scene_state.h"
#include "model/symbol_records.h"
#include "signs/line_sign_patterns.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;
class SceneStyleOverrideMap;

// The colour and width of a style override; entries that are not numbers are left out.
std::optional<LineSignOverride> line_sign_override_from(const DataMap& record);

std::vector<QPointF> line_sign_points(const LineSignRecord& record);

// Every record with a block name and two vertices that can reach the view; a record that
// fails is skipped, the others are drawn.
void paint_line_sign_records(QPainter& painter, const SceneState& state, bool dark, const QString& prefix,
                             const std::vector<LineSignRecord>& records, const SceneStyleOverrideMap& overrides,
                             double k);

// The records at `indices` again in the selection colour, at their default widths.
void paint_line_sign_selection(QPainter& painter, const SceneState& state, const std::vector<LineSignRecord>& records,
                               const std::vector<qint64>& indices, double k);

// The sign being drawn through the picked points and the rubber-band point.
void paint_line_sign_preview(QPainter& painter, const SceneState& state, bool dark, const QString& block_name,
                             const std::vector<QPointF>& picked, const std::optional<QPointF>& rubber, double k);

inline const QColor LINE_SIGN_SELECTION_COLOR(0, 120, 255);

