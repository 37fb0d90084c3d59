#pragma once
// Standalone DXF export of a whole project handed over as one map (points, contours,
// TIN, symbols, boundary, project information) into a new drawing with a fixed table
// of seven layers. Failures are logged (category "teskar.standalone.dxf_export",
// errors shown by default) and turned into results; nothing is thrown.
#include "model/data_value.h"

#include <QLoggingCategory>
#include <QString>

#include <optional>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lc_standalone_dxf_export)

struct DxfExportLayer {
    QString name;
    int color;
    QString linetype;
};

class DXFExportService {
public:
    QString dxf_version = QStringLiteral("R2010");
    std::vector<DxfExportLayer> layers = {
        {QStringLiteral("POINTS"), 1, QStringLiteral("CONTINUOUS")},
        {QStringLiteral("CONTOURS"), 2, QStringLiteral("CONTINUOUS")},
        {QStringLiteral("TIN_TRIANGLES"), 3, QStringLiteral("CONTINUOUS")},
        {QStringLiteral("BOUNDARY"), 4, QStringLiteral("CONTINUOUS")},
        {QStringLiteral("TOPOGRAPHIC_SYMBOLS"), 5, QStringLiteral("CONTINUOUS")},
        {QStringLiteral("TEXT"), 7, QStringLiteral("CONTINUOUS")},
        {QStringLiteral("DIMENSIONS"), 6, QStringLiteral("CONTINUOUS")},
    };

    // Keys, each optional: "project_info", "points", "contours", "tin_data",
    // "symbols", "boundary_contour". An item that can't be written is skipped and
    // logged, the rest are written, and the result is false.
    bool export_project_to_dxf(const QString& filename, const DataMap& project_data) const;
    bool export_simple_dxf(const QString& filename, const DataList& points,
                           const std::optional<DataList>& contours = std::nullopt) const;
};
