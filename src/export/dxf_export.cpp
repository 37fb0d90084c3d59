/*
 * Writes a snapshot of the scene to a DXF file. export_scene_to_dxf() sets up the document, its
 * layers and the scale factors, then runs the writers one after another on a shared DxfWriterState
 * and saves at the end. The order of the writers is the drawing order, so fills come before lines
 * and height marks come last. Label and sign stages catch their own failures and record them as
 * skipped, while a failure to create or save the document ends the export. The report returns the
 * number of entities and the skipped items.
 */
#include "export/dxf_export.h"

#include "app/debug_log.h"
#include "app/errors.h"
#include "app/language.h"
#include "model/numbers.h"
#include "surface/tin_surface.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

// Receives both the skipped items and a failure to create the document.
const QString kDebugLog = QStringLiteral("edgeflip_debug.log");

struct StageText {
    const char* ru;
    const char* en;
    const char* zh;
};

// The texts are stored as UTF-8 bytes and are converted here, at the moment they are shown.
QString text_of(const QString& language, const StageText& t)
{
    return choose_text(language, QString::fromUtf8(t.ru), QString::fromUtf8(t.en), QString::fromUtf8(t.zh));
}

namespace stage {
const StageText start{"Инициализация DXF...", "Initializing DXF...", "正在初始化 DXF…"};
const StageText contours{"Экспорт горизонталей...", "Exporting contours...", "正在導出等高線…"};
const StageText fills{"Экспорт заливок...", "Exporting fills...", "正在導出填充…"};
const StageText lines_texts{"Экспорт линий и текстов...", "Exporting lines and texts...", "正在導出線條和文本…"};
// The order has to match the layer names in write_point_sign_families() and the families in the
// snapshot, as all of them are read with the same index.
const StageText point_signs[8] = {
    {"Экспорт геодезических знаков...", "Exporting geodetic symbols...", "正在導出大地測量符號…"},
    {"Экспорт геологических знаков...", "Exporting geological symbols...", "正在導出地質符號…"},
    {"Экспорт знаков сооружений...", "Exporting structure symbols...", "正在導出構築物符號…"},
    {"Экспорт знаков инженерных сетей...", "Exporting utility network symbols...", "正在導出工程網絡符號…"},
    {"Экспорт дорожных знаков…", "Exporting road symbols…", "正在導出道路標誌…"},
    {"Экспорт гидрографических знаков…", "Exporting hydrography symbols…", "正在導出水文標誌…"},
    {"Экспорт знаков ориентиров/камней/скал…", "Exporting landmark/stone/rock symbols…", "正在導出定向標/岩石標誌…"},
    {"Экспорт знаков деревьев/кустов…", "Exporting tree/bush symbols…", "正在導出樹木/灌木標誌…"},
};
// The line-sign stages have no Chinese texts of their own.
const StageText line_signs[5] = {
    {"Экспорт линейных знаков инженерных сетей...", "Exporting linear utility network symbols...",
     "Exporting linear utility network symbols..."},
    {"Экспорт линейных знаков ограждений...", "Exporting linear fence symbols...", "Exporting linear fence symbols..."},
    {"Экспорт линейных знаков растительности...", "Exporting linear vegetation symbols...",
     "Exporting linear vegetation symbols..."},
    {"Экспорт линейных знаков подпорных стенок...", "Exporting linear wall symbols...",
     "Exporting linear wall symbols..."},
    {"Экспорт линейных знаков железных дорог...", "Exporting linear railway symbols...",
     "Exporting linear railway symbols..."},
};
const StageText tin{"Экспорт треугольников TIN...", "Exporting TIN triangles...", "正在導出 TIN 三角形…"};
const StageText boundaries{"Экспорт контуров поверхности...", "Exporting surface contours...", "正在導出表面輪廓…"};
const StageText points{"Экспорт точек...", "Exporting points...", "正在導出點…"};
const StageText height_marks{"Экспорт высотных отметок...", "Exporting height marks...", "正在導出高程標記…"};
const StageText save{"Сохранение файла...", "Saving file...", "正在保存文件…"};
} // namespace stage

const StageText kNoWritePermission{"Нет прав записи в выбранную папку.", "No write permission for the selected folder.",
                                   "沒有對所選文件夾的寫入權限。"};

// The lineweights a DXF file may name, in hundredths of a millimetre: 13 stands for 0.13 mm. Other
// values have to be rounded to one of these.
constexpr int kLineweights[] = {5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53,
                                60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

QString current_error()
{
    return describe_current_exception();
}

// True when the file or its folder exists and refuses write access. QSaveFile reports a
// refused temporary file as a plain open error, so the reason is asked of the system.
bool write_access_refused(const QString& path)
{
    const QFileInfo file(path);
    // An existing file is asked first, because it can be read-only inside a writable folder. A
    // folder that does not exist counts as not refused, so the caller reports the original error
    // instead.
    if (file.exists() && !file.isWritable())
        return true;
    const QFileInfo folder(file.absolutePath());
    return folder.exists() && folder.isDir() && !folder.isWritable();
}

// Turns the offset (x, y) counterclockwise and adds it to the point (px, py). At 90° around
// (10,20) the offset (2,0) gives (10,22).
dxf::Point2 rotated(double px, double py, double cos_a, double sin_a, double x, double y)
{
    return {px + x * cos_a - y * sin_a, py + x * sin_a + y * cos_a};
}

} // namespace

// Rounds a width to the nearest permitted lineweight. 0.1 mm becomes 10, which is 1 away from 9
// and 3 away from 13, so the result is 9. A width that is not a finite number gives 13.
int _dxf_lineweight_from_mm(double width_mm)
{
    if (!std::isfinite(width_mm))
        return 13;
    // The lower limit turns zero and negative widths into 1, which ends up as the thinnest weight,
    // 5. The layers in the table with width 0.0 depend on this.
    const double target = std::nearbyint(std::max(0.01, width_mm) * 100.0);
    int best = kLineweights[0];
    double best_gap = std::abs(target - best);
    for (int lw : kLineweights) {
        const double gap = std::abs(target - lw);
        // The strict comparison keeps the thinner weight on a tie: 0.45 mm is 5 away from both 40
        // and 50 and gives 40.
        if (gap < best_gap) {
            best = lw;
            best_gap = gap;
        }
    }
    return best;
}

// Text that is not a finite number counts as 1:1000. Zero and negative numbers pass through, so
// the caller has to limit them where a positive scale is needed.
double dxf_survey_scale(const QString& survey_scale)
{
    const std::optional<double> s = parse_real(survey_scale);
    return (s && std::isfinite(*s)) ? *s : 1000.0;
}

// Looks for the year in the text of the chosen file filter. A filter without one of these three
// years gives R2010.
dxf::Version dxf_version_from_filter(const QString& filter)
{
    if (filter.contains(QLatin1String("2000")))
        return dxf::Version::R2000;
    if (filter.contains(QLatin1String("2004")))
        return dxf::Version::R2004;
    if (filter.contains(QLatin1String("2007")))
        return dxf::Version::R2007;
    return dxf::Version::R2010;
}

// Colour and lineweight are set on every call, so calling it again for the same layer replaces its
// earlier settings.
dxf::LayerDef& DxfWriterState::ensure_layer(const std::string& name, int aci, double width_mm)
{
    dxf::LayerDef& layer = doc.layer(name);
    layer.color = aci;
    try {
        layer.lineweight = _dxf_lineweight_from_mm(width_mm);
    } catch (...) {
        layer.lineweight = 25;
    }
    return layer;
}

// Keeps the item for the final report and writes the same line to the error stream and the debug
// log. It does not stop the export.
void DxfWriterState::skip(const QString& section, const QString& what)
{
    skipped.push_back({section, what});
    const QString line = QStringLiteral("[DXF][SKIP] ") + section + QStringLiteral(": ") + what;
    std::cerr << line.toUtf8().constData() << std::endl;
    debug_log(kDebugLog, line + QLatin1Char('\n'));
}

// The layers created in every document, even when nothing is drawn on them. The widths are in
// millimetres and are rounded by _dxf_lineweight_from_mm().
const std::vector<DxfLayerRow>& dxf_layer_table()
{
    using namespace dxf_aci;
    static const std::vector<DxfLayerRow> rows = {
        {"Boundary", red, 0.1},
        {"TIN_surface", gray, 0.1},
        {"Contour_line", brown, 0.1},
        {"Index_contours", brown, 0.3},
        {"Elevation_points", black, 0.0},
        {"Elevation_points_num", blue, 0.0},
        {"Elevation_points_hight", black, 0.0},
        {"Elevation_points_txt", green, 0.0},
        {"Structural_line", magenta, 0.1},
        {"Vegetation", black, 0.1},
        {"Relief", black, 0.25},
        {"Ground", black, 0.1},
        {"Grid", green, 0.1},
        {"Geodesy punkts", black, 0.1},
        {"Geology points", black, 0.1},
        {"Draw", black, 0.13},
        {"Annotations", black, 0.13},
    };
    return rows;
}

// Has to run before any writer, since it sets the text style name and creates the layers they
// refer to.
void build_dxf_document_frame(DxfWriterState& st)
{
    try {
        if (!st.doc.has_text_style("TESKAR_TEXT"))
            st.doc.text_style("TESKAR_TEXT");
        dxf::TextStyleDef& style = st.doc.text_style("TESKAR_TEXT");
        style.font_file = "tahoma.ttf";
        style.oblique = 10.0;
        st.text_style = "TESKAR_TEXT";
    } catch (...) {
        // When the style cannot be set up, the texts fall back to the standard one and the export
        // goes on.
        st.text_style = "STANDARD";
    }
    try {
        if (!st.doc.has_linetype("DASHED")) {
            dxf::LinetypeDef& lt = st.doc.linetype("DASHED");
            lt.description = "Dashed __ __";
            // A positive length is a dash and a negative one a gap: 12 units drawn, 6 left out.
            lt.pattern = {12.0, -6.0};
        }
    } catch (...) {
    }
    for (const DxfLayerRow& row : dxf_layer_table())
        st.ensure_layer(row.name, row.aci, row.width_mm);
}

// Writes each polyline of each level as one entity on the layer for thick or thin contours. A
// polyline that cannot be smoothed is still exported in its original form.
void write_elevation_contours(DxfWriterState& st, const std::vector<ElevationContour>& contours, int iterations)
{
    std::vector<dxf::Point2> vertices;
    for (const ElevationContour& level : contours) {
        dxf::Style style;
        style.layer = level.thick ? "Index_contours" : "Contour_line";
        style.color = dxf_aci::brown;
        style.lineweight = level.thick ? 30 : 25;
        for (const Polyline2D& poly : level.polylines) {
            std::vector<QPointF> pts;
            try {
                pts = _smooth_contour_polyline(poly, iterations);
            } catch (...) {
                pts.clear();
            }
            if (pts.empty()) {
                // Unsmoothed, without the vertices that are not numbers (they would end
                // the whole export).
                for (const QPointF& p : poly)
                    if (std::isfinite(p.x()) && std::isfinite(p.y()))
                        pts.push_back(p);
            }
            // A single point makes no line. This can also happen after the filter above has
            // dropped vertices.
            if (pts.size() < 2)
                continue;
            vertices.clear();
            vertices.reserve(pts.size());
            for (const QPointF& p : pts)
                vertices.push_back({p.x(), p.y()});
            // The vertices are flat, so the height of the contour is passed once for the whole
            // polyline.
            st.doc.add_lwpolyline(vertices, false, style, std::nullopt, level.elevation);
            ++st.created;
        }
    }
}

QString dxf_index_label_text(double elevation)
{
    return _format_index_contour_label(elevation).trimmed();
}

// Places the labels first and draws them afterwards, each one as a mask with the text over it. The
// text height and the scale both come from st.k, which must be set before the call.
void write_index_contour_labels(DxfWriterState& st, const std::vector<ElevationContour>& contours,
                                int iterations, const HeightAt& height_at)
{
    const QString section = QStringLiteral("index-contour labels");
    std::vector<IndexContourLabel> labels;
    try {
        const double survey_scale = st.k * 1000.0;
        // A failing height lookup counts as no heights: the label is not turned.
        const HeightAt guarded = [&height_at](double north, double east) -> std::optional<double> {
            // Without a height function the surface counts as flat at 0, whereas a lookup that
            // throws gives no height at all.
            if (!height_at)
                return 0.0;
            try {
                return height_at(north, east);
            } catch (...) {
                return std::nullopt;
            }
        };
        // Levels are passed one at a time through this list of one, so that a level that fails
        // loses only its own labels.
        std::vector<ElevationContour> one(1);
        for (std::size_t i = 0; i < contours.size(); ++i) {
            const ElevationContour& level = contours[i];
            if (!level.thick)
                continue;
            try {
                const QString text = dxf_index_label_text(level.elevation);
                if (text.isEmpty())
                    continue;
                one[0].elevation = level.elevation;
                one[0].thick = true;
                one[0].polylines = level.polylines;
                std::vector<IndexContourLabel> found = build_index_contour_labels(one, survey_scale, iterations, guarded);
                for (IndexContourLabel& l : found) {
                    // The placed label takes the text used in the export, so the width calculated
                    // below fits what is written.
                    l.text = text;
                    labels.push_back(std::move(l));
                }
            } catch (...) {
                st.skip(section, QStringLiteral("contour %1: ").arg(i) + current_error());
            }
        }

        const double k = st.k;
        // Sizes are millimetres on paper times k, which gives drawing units: at 1:1000 k is 1 and
        // the text is 1.5 high, at 1:500 it is 0.75.
        const double h = 1.5 * k;
        const double mask_h = 1.7 * k;
        const double pi = std::acos(-1.0);
        dxf::Style mask_style;
        mask_style.layer = "Index_contours";
        dxf::Style text_style;
        text_style.layer = "Index_contours";
        text_style.color = dxf_aci::brown;
        text_style.true_color = (120u << 16) | (72u << 8) | 0u;
        for (const IndexContourLabel& l : labels) {
            // Counts whole characters; QString's own size would count some characters twice.
            const int n = static_cast<int>(l.text.toUcs4().size());
            // The width is estimated at 0.6 of the height per character. At k = 1 a label of three
            // characters is 0.6 * 1.5 * 3 = 2.7 wide, and its mask, with 1 to spare at each end,
            // 4.7.
            const double w = 0.6 * h * std::max(1, n);
            const double mask_w = w + 2.0 * k;
            const double rad = l.angle * pi / 180.0;
            const double c = std::cos(rad), s = std::sin(rad);
            try {
                // The mask covers the contour under the label, so it must be added before the
                // text, or it would cover the text too. The corners go round from the lower left.
                st.doc.add_wipeout({rotated(l.x, l.y, c, s, -mask_w / 2, -mask_h / 2),
                                    rotated(l.x, l.y, c, s, mask_w / 2, -mask_h / 2),
                                    rotated(l.x, l.y, c, s, mask_w / 2, mask_h / 2),
                                    rotated(l.x, l.y, c, s, -mask_w / 2, mask_h / 2)},
                                   mask_style);
                ++st.created;
            } catch (...) {
                st.skip(section, QStringLiteral("mask of \"%1\": ").arg(l.text) + current_error());
            }
            // Guarded apart from the mask, so a label is still written when its mask fails.
            try {
                dxf::TextDef t;
                t.text = l.text.toStdString();
                // The text starts at its lower left, so it is shifted back by half its width and
                // down by 0.35 of its height to sit centred on the contour. At k = 1, three
                // characters and angle 0 the shift is (-1.35, -0.525).
                const dxf::Point2 at = rotated(l.x, l.y, c, s, -w / 2, -0.35 * h);
                t.insert = {at.x, at.y, 0.0};
                t.height = h;
                t.rotation = l.angle;
                t.style = st.text_style;
                t.oblique = 10.0;
                st.doc.add_text(t, text_style);
                ++st.created;
            } catch (...) {
                st.skip(section, QStringLiteral("label \"%1\": ").arg(l.text) + current_error());
            }
        }
    } catch (...) {
        st.skip(section, current_error());
    }
}

// Turns a refused write into a message in the user's language. Other DXF errors are passed on
// unchanged.
void save_dxf_document(dxf::NewDocument& doc, const QString& path, const QString& language)
{
    try {
        doc.save(path);
    } catch (const dxf::DxfPermissionError&) {
        throw FileError(text_of(language, kNoWritePermission));
    } catch (const dxf::DxfError&) {
        // A general save error may also come from missing write access, so the file and folder are
        // checked before the error is passed on.
        if (write_access_refused(path))
            throw FileError(text_of(language, kNoWritePermission));
        throw;
    }
}

namespace {

// Each family has its own guard, so one that fails is noted under its layer name and the next ones
// are still written.
template <class StageLabel>
void write_point_sign_families(DxfWriterState& st, const DxfExportSnapshot& snap, const StageLabel& stage_label)
{
    static const char* const layers[8] = {"Geodesy punkts",          "Geology points",     "Structure points",
                                          "Utility networks points", "Roads points",       "Hydrography points",
                                          "Landmarks rocks points",  "Trees bushes points"};
    for (std::size_t i = 0; i < 8; ++i) {
        if (!snap.point_sign_families[i])
            continue;
        stage_label(stage::point_signs[i]);
        try {
            st.created += export_point_sign_placements_to_dxf(st, snap.point_signs[i], snap.survey_scale, layers[i],
                                                              dxf_aci::black);
        } catch (...) {
            st.skip(QString::fromLatin1(layers[i]), current_error());
        }
    }
}

// The five line-sign families under one guard: a failure ends the stage.
template <class StageLabel>
void write_line_sign_families(DxfWriterState& st, const DxfExportSnapshot& snap, const StageLabel& stage_label)
{
    static const char* const layers[5] = {"Utility networks lines", "Fences lines", "Vegetation lines", "Walls lines",
                                          "Railways lines"};
    static const char* const prefixes[5] = {"lines_networks", "lines_fences", "lines_vegetation", "lines_walls",
                                            "lines_railways"};
    try {
        for (std::size_t i = 0; i < 5; ++i) {
            if (!snap.line_sign_families[i])
                continue;
            stage_label(stage::line_signs[i]);
            // Checked after the progress text, so a chosen family without records still shows its
            // stage.
            if (snap.line_signs[i].empty())
                continue;
            st.created += export_line_sign_records_to_dxf(st, snap.line_signs[i], layers[i],
                                                          QString::fromLatin1(prefixes[i]), dxf_aci::black,
                                                          snap.style_overrides);
        }
    } catch (...) {
        st.skip(QStringLiteral("line signs"), current_error());
    }
}

} // namespace

// Runs all the stages in a fixed order. `progress` may be empty; it is called with the text of a
// stage before that stage starts.
DxfExportReport export_scene_to_dxf(const DxfExportSnapshot& snap, const QString& filename, dxf::Version version,
                                    const std::function<void(const QString& label)>& progress,
                                    const QString& spill_folder)
{
    const QString& lang = snap.language;
    auto stage_label = [&](const StageText& t) {
        if (progress)
            progress(text_of(lang, t));
    };

    stage_label(stage::start);
    std::unique_ptr<DxfWriterState> state;
    try {
        state = std::make_unique<DxfWriterState>(version);
        // Has to be set before the first entity is added. An empty folder name leaves spilling
        // off.
        if (!spill_folder.isEmpty())
            state->doc.spill_entities_to(spill_folder);
        // These header settings affect only how lines are displayed, so a failure here is ignored,
        // unlike one in the creation of the document around it.
        try {
            state->doc.set_header_int("$ENDCAPS", 280, 0);
            state->doc.set_header_int("$JOINSTYLE", 280, 0);
            state->doc.set_header_int("$LWDISPLAY", 290, 1);
        } catch (...) {
        }
    } catch (...) {
        debug_log(kDebugLog, QStringLiteral("[DXF][INIT][ERR] ") + current_error() + QLatin1Char('\n'));
        throw;
    }
    DxfWriterState& st = *state;
    build_dxf_document_frame(st);
    // k turns paper millimetres into drawing units: the scale "500" gives 0.5. It is limited to a
    // scale of at least 1, so sizes derived from it stay positive, while k_plain takes the number
    // as it is.
    st.k = std::max(1.0, dxf_survey_scale(snap.survey_scale)) / 1000.0;
    st.k_plain = dxf_survey_scale(snap.survey_scale) / 1000.0;
    st.created = 0;

    // 1-2: contour lines, then their labels.
    stage_label(stage::contours);
    write_elevation_contours(st, snap.elevation_contours, snap.chaikin_iterations);
    TinHeightLookup lookup;
    const ModelList<TinTriangle>& tin = snap.tin_triangles;
    // Used twice, for the contour labels and for the survey points. It refers to the lookup and
    // the triangles by reference, so both must outlive those stages.
    const HeightAt height_at = [&](double north, double east) -> std::optional<double> {
        return lookup.interpolate_height_from_surface(tin, north, east);
    };
    write_index_contour_labels(st, snap.elevation_contours, snap.chaikin_iterations, height_at);

    // 3: fills of closed drawing polylines, collected now and written under the lines.
    stage_label(stage::fills);
    // Only collects. The fills are written after the forest outlines, together with the regrowth
    // circles gathered there.
    collect_drawing_fills(st, snap);
    // 4: structural lines.
    stage_label(stage::lines_texts);
    write_structural_lines(st, snap.structural_lines);
    // 5: forest outlines, the regrowth circles (collected), windfall areas.
    write_vegetation_areas_early(st, snap);
    // 6: the collected fills.
    write_collected_fills(st);
    // 7: the other vegetation and surface areas.
    write_vegetation_areas_late(st, snap);
    // 8-9: the ground areas, then the relief signs.
    write_ground_areas(st, snap);
    write_relief_symbols(st, snap);
    // 10-13: grid crosses, drawing geometry, every drawing text over it, annotations.
    write_grid_crosses(st, snap.grid_nodes);
    // Filled while the drawing elements are written and put out afterwards, so that no later
    // element covers an earlier text.
    std::vector<DxfTextEntry> texts;
    write_drawing_elements(st, snap, texts);
    write_drawing_texts(st, texts);
    write_annotations(st, snap);
    // 14-15: the point-sign families, each under its own guard, then the line signs.
    write_point_sign_families(st, snap, stage_label);
    write_line_sign_families(st, snap, stage_label);
    // 16-18: the surface and the survey points.
    stage_label(stage::tin);
    write_tin_faces(st, snap);
    stage_label(stage::boundaries);
    write_surface_boundaries(st, snap.surface_boundaries);
    stage_label(stage::points);
    write_survey_points(st, snap, height_at);
    // 19: the height marks, over everything else.
    stage_label(stage::height_marks);
    write_height_marks(st, snap);

    stage_label(stage::save);
    save_dxf_document(st.doc, filename, lang);
    // The list of skipped items is moved out, which is fine because the state is not used after
    // this point.
    return DxfExportReport{st.created, std::move(st.skipped)};
}
