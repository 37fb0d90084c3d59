#pragma once
// The registry of the 17 area symbol kinds and the names of their canvas operations,
// in menu order; read by the developers' report of where those operations live.
#include <QString>

#include <set>
#include <vector>

struct AreaSymbolSpec {
    QString symbol_id;
    QString start_contour_method;
    QString stop_contour_method;
    QString finalize_method;
    QString draw_symbols_method;
    QString draw_preview_method;
    QString pick_method;
    QString delete_method;
    QString stop_delete_method;

    // The eight operation names in field order.
    std::vector<QString> method_names() const;
};

const std::vector<AreaSymbolSpec>& AREA_SYMBOLS();
// Operations that live on the canvas alone.
const std::set<QString>& DRAWING_WIDGET_ONLY_METHODS();
