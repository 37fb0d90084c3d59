/*
 * Fills one export struct from the workbench and returns it by value: language and project data
 * first, then contour smoothing, point style, and one flag for each family of point or line signs.
 */
#include "export/dxf_snapshot_gui.h"

#include "app/contour_settings.h"
#include "app/format_defaults.h"
#include "app/settings_document.h"
#include "app/workbench.h"
#include "project/project.h"

DxfExportSnapshot dxf_export_snapshot(Workbench& bench)
{
    DxfExportSnapshot snap;
    snap.language = bench.settings().language;
    fill_dxf_snapshot_from_project(snap, bench.project());
    snap.chaikin_iterations = contour_chaikin_iterations(bench.contour_display_settings());
    // format_values() may give null; the point style is then taken from default-constructed format
    // values, so the three point fields are set either way.
    const DrawingFormatValues defaults;
    const DrawingFormatValues* format = bench.format_values();
    const PointStyle point_style = current_point_style(format ? *format : defaults);
    snap.point_format = point_style.point_format;
    snap.point_size_mm = point_style.point_size_mm;
    snap.point_color = point_style.point_color;
    const Project& p = bench.project();
    // The place in this array is the flag's index: structure_symbols stands third, so it sets
    // point_sign_families[2]. Reordering the entries changes what each flag means.
    const ModelList<PointSignPlacement>* point_families[8] = {&p.geodetic_symbols, &p.geological_symbols,
                                                              &p.structure_symbols, &p.networks_symbols,
                                                              &p.roads_symbols,     &p.hydro_symbols,
                                                              &p.landmark_symbols,  &p.trees_symbols};
    for (std::size_t i = 0; i < 8; ++i)
        snap.point_sign_families[i] = !point_families[i]->empty();
    // Indexed the same way, lines_fences_symbols setting line_sign_families[1].
    const ModelList<LineSignRecord>* line_families[5] = {&p.lines_networks_symbols, &p.lines_fences_symbols,
                                                         &p.lines_vegetation_symbols, &p.lines_walls_symbols,
                                                         &p.lines_railways_symbols};
    for (std::size_t i = 0; i < 5; ++i)
        snap.line_sign_families[i] = !line_families[i]->empty();
    return snap;
}
