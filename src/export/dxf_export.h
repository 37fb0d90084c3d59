#pragma once
// The plan as a DXF drawing: the document frame (header, text style, linetypes, the fixed
// layer table), the sections in their fixed order and the one-step save. Everything here
// runs without a window on a snapshot of the model, so events processed for the progress
// dialog between stages cannot change what is being written.
#include "areas/reed_pattern.h"
#include "canvas/contour_display.h"
#include "dxf/dxf_writer.h"
#include "model/draw_element.h"
#include "model/model_list.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "model/symbol_records.h"
#include "selection/scene_style_overrides.h"

#include <QPointF>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What the writer reads of the project, copied when the export starts.
struct DxfExportSnapshot {
    QString language = QStringLiteral("Русский");
    QString survey_scale = QStringLiteral("1000");
    int chaikin_iterations = 2;
    std::vector<ElevationContour> elevation_contours;
    ModelList<TinTriangle> tin_triangles;
    // Which point-sign families (geodetic, geological, structures, utility networks,
    // roads, hydrography, landmarks, trees) and line-sign families (utility networks,
    // fences, vegetation, walls, railways) have entries: their stages are named only then.
    std::array<bool, 8> point_sign_families{};
    std::array<bool, 5> line_sign_families{};
    // The drawing elements (copies that keep their uid) and the style overrides over them.
    std::vector<DrawElement> draw_elements;
    SceneStyleOverrideMap style_overrides;
    std::vector<PointPtr> points;
    std::vector<StructuralLineEntry> structural_lines;
    std::vector<std::vector<PointPtr>> surface_boundaries;
    std::vector<GridNode> grid_nodes;
    // The point-sign lists in the order of point_sign_families.
    std::array<std::vector<PointSignPlacement>, 8> point_signs;
    // The line-sign lists: utility networks, fences, vegetation, walls, railways.
    std::array<std::vector<LineSignRecord>, 5> line_signs;
    // The current point format of new points: "point", "circle" or "filled-circle", the
    // size in paper millimetres and the colour as "#rrggbb".
    QString point_format = QStringLiteral("point");
    double point_size_mm = 0.3;
    QString point_color = QStringLiteral("#000000");
    // Ground areas and relief signs (cliffs, rocks, slopes, fortified slopes).
    std::vector<AreaSymbolRecord> stone_areas, landslide_areas, gravel_areas, talus_areas, boulder_areas;
    std::array<std::vector<ReliefSymbolRecord>, 4> relief;
    // The boulder figure, read once per export; unreadable when the file is there but
    // cannot be read (then no boulder gets a fill and the export notes it once).
    std::optional<std::vector<QPointF>> boulder_pattern;
    bool boulder_pattern_unreadable = false;
    // Vegetation and surface areas by fill kind ("forest", "windfall", "herb_dxf",
    // "surface_dxf", ...), and the reed figure, read once per export.
    std::map<QString, std::vector<AreaSymbolRecord>> vegetation_areas;
    std::optional<ReedPattern> reed_pattern;
};

class Project;
// The model lists and header values of the project document that the writer reads
// (language, contour smoothing, point format and sign flags stay the caller's).
void fill_dxf_snapshot_from_project(DxfExportSnapshot& snap, const Project& project);

// An object, or the rest of a section, that could not be written.
struct DxfSkippedObject {
    QString section;
    QString what;
};

struct DxfExportReport {
    std::size_t created = 0;
    std::vector<DxfSkippedObject> skipped;
};

// The colour constants of every section (ACI numbers).
namespace dxf_aci {
constexpr int red = 1;
constexpr int gray = 8;
constexpr int brown = 33;
constexpr int black = 7;
constexpr int blue = 5;
constexpr int green = 3;
constexpr int magenta = 6;
} // namespace dxf_aci

// Lineweight in hundredths of a millimetre of a width in millimetres: at least 0.01 mm,
// rounded to hundredths, then the nearest positive value of the DXF enumeration
// (5 .. 211). 13 for a width that is not a number.
int _dxf_lineweight_from_mm(double width_mm);

// Survey-scale denominator of the header text; 1000 when it is not a finite number.
double dxf_survey_scale(const QString& survey_scale);

// Version chosen by a save-dialog filter text: "2000", "2004", "2007" in this order,
// anything else R2010.
dxf::Version dxf_version_from_filter(const QString& filter);

// Writer state shared by the sections.
// A fill collected before the lines it lies under and written later in one pass.
struct DxfFillRecord {
    enum class Kind { hatch, circle } kind = Kind::hatch;
    std::string layer = "Draw";
    int aci = 7;
    std::vector<dxf::Point2> ring; // hatch: not closed by repetition
    dxf::Point2 centre;            // circle
    double radius = 0.0;
};

struct DxfWriterState {
    explicit DxfWriterState(dxf::Version v) : doc(v) {}
    dxf::NewDocument doc;
    double k = 1.0;                            // max(1, S) / 1000
    double k_plain = 1.0;                      // S / 1000, not floored (points and signs)
    std::vector<DxfFillRecord> fills;
    std::string text_style = "TESKAR_TEXT";    // "STANDARD" when the style could not be made
    std::size_t created = 0;
    std::vector<DxfSkippedObject> skipped;

    // Takes or creates the layer and sets its colour and lineweight (25 when the width
    // cannot be converted).
    dxf::LayerDef& ensure_layer(const std::string& name, int aci, double width_mm);
    // Notes a failure that a guarded step absorbed (logged with the section's name).
    void skip(const QString& section, const QString& what);
};

// The 17 layers of the table, in creation order: name, ACI, width in millimetres.
struct DxfLayerRow {
    const char* name;
    int aci;
    double width_mm;
};
const std::vector<DxfLayerRow>& dxf_layer_table();

// Nearest palette colour of an RGB colour. Colours with every component at most 25 give
// 7 (black on paper), not the darkest red that the palette search would find.
int _nearest_dxf_aci(int r, int g, int b);

// Sections of the drawing elements (dxf_export_elements.cpp): the fill collection, the
// collected fills, the element geometry and the drawing texts, in that call order.
void collect_drawing_fills(DxfWriterState& st, const DxfExportSnapshot& snap);
void write_collected_fills(DxfWriterState& st);
struct DxfTextEntry {
    DataMap data; // text, position, rotation, format and alignment keys
    double height = 2.0;
    bool dimension = false;
};
void write_drawing_elements(DxfWriterState& st, const DxfExportSnapshot& snap, std::vector<DxfTextEntry>& texts);
void write_drawing_texts(DxfWriterState& st, const std::vector<DxfTextEntry>& texts);

// Sections of the annotations (dxf_export_annotations.cpp): grid crosses; coordinate
// leaders and stationing; floor-height, slope-height and water-edge marks.
void write_grid_crosses(DxfWriterState& st, const std::vector<GridNode>& nodes);
void write_annotations(DxfWriterState& st, const DxfExportSnapshot& snap);
void write_height_marks(DxfWriterState& st, const DxfExportSnapshot& snap);

// Sections of the area and relief symbols (dxf_export_areas.cpp): the ground areas
// (stone, landslides, gravel, talus, boulders) and the relief signs.
void write_ground_areas(DxfWriterState& st, const DxfExportSnapshot& snap);
void write_relief_symbols(DxfWriterState& st, const DxfExportSnapshot& snap);
// Sections of the vegetation and surface areas (dxf_export_vegetation.cpp): the forest
// outlines, the forest regrowth circles (into the fill list) and the windfall areas
// before the collected fills; every other vegetation and surface area after them.
void write_vegetation_areas_early(DxfWriterState& st, const DxfExportSnapshot& snap);
void write_vegetation_areas_late(DxfWriterState& st, const DxfExportSnapshot& snap);
// Reads the boulder and reed figures of the program's symbol data into the snapshot.
void load_dxf_area_patterns(DxfExportSnapshot& snap);

// One line-sign family on its layer (dxf_export_line_signs.cpp): every record drawn by
// its canvas drawer in the light theme and written in drawing order, with the style
// override under (prefix, index). Returns the records written; a record that fails or
// draws nothing is skipped and noted.
std::size_t export_line_sign_records_to_dxf(DxfWriterState& st, const std::vector<LineSignRecord>& records,
                                            const std::string& layer, const QString& prefix, int aci,
                                            const SceneStyleOverrideMap& overrides);

// One point-sign family on its layer (dxf_export_point_signs.cpp): each placement's block
// exploded in world coordinates at the canvas's size (survey scale x block_scale).
// Returns the placements written; one without a block is noted as skipped. A lineweight
// (hundredths of mm) other than -1 is set on every entity written, else they take the layer's.
std::size_t export_point_sign_placements_to_dxf(DxfWriterState& st, const std::vector<PointSignPlacement>& placements,
                                                const QString& survey_scale, const std::string& layer, int aci,
                                                int lineweight = -1);

// Sections of the survey model (dxf_export_survey.cpp).
void write_structural_lines(DxfWriterState& st, const std::vector<StructuralLineEntry>& lines);
void write_tin_faces(DxfWriterState& st, const DxfExportSnapshot& snap);
void write_surface_boundaries(DxfWriterState& st, const std::vector<std::vector<PointPtr>>& boundaries);
void write_survey_points(DxfWriterState& st, const DxfExportSnapshot& snap, const HeightAt& tin_height);

// Header variables, "TESKAR_TEXT", "DASHED" and the layer table.
void build_dxf_document_frame(DxfWriterState& st);

// Every polyline of every contour, smoothed as the canvas draws it, at its elevation.
void write_elevation_contours(DxfWriterState& st, const std::vector<ElevationContour>& contours, int iterations);

// Label text of an index contour: two decimals without trailing zeros; a height that
// rounds to zero from below is "0".
QString dxf_index_label_text(double elevation);

// Masked labels of the index contours (a WIPEOUT, then the TEXT, per label), turned so
// that their tops face the higher side found by height_at. The pass as a whole is
// guarded: a failure is noted and the contour lines already written stay.
void write_index_contour_labels(DxfWriterState& st, const std::vector<ElevationContour>& contours,
                                int iterations, const HeightAt& height_at);

// Writes the document to the path in one step. A folder or file that refuses write
// access gives a FileError with the language's "no write permission" text; any other
// failure is passed on with its own text.
void save_dxf_document(dxf::NewDocument& doc, const QString& path, const QString& language);

// The whole plan writer. progress (may be empty) gets the label of each stage before it
// runs; the caller processes events there. Throws on every failure that no section
// absorbs; nothing reaches the disk before the last stage, except, with a spill folder,
// the entities past the first few megabytes, which wait in a file there.
DxfExportReport export_scene_to_dxf(const DxfExportSnapshot& snapshot, const QString& filename,
                                    dxf::Version version,
                                    const std::function<void(const QString& label)>& progress = {},
                                    const QString& spill_folder = QString());
