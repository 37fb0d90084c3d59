// The canvas side of the paint pass: gathers one frame's inputs from the main window and
// the canvas fields, runs the pipeline, and keeps the interaction and repaint timers.
#include "canvas/drawing_widget.h"
#include "canvas/canvas_caches.h"
#include "transform/transform_tools.h"
#include "selection/selection.h"
#include "selection/selection_index.h"
#include "surface/surface_tools.h"
#include "areas/relief_commands.h"

#include "areas/area_fill_paint_gui.h"
#include "areas/area_outlines_gui.h"
#include "areas/area_tool_states.h"
#include "areas/project_area_fills.h"
#include "signs/line_sign_paint_gui.h"
#include "app/point_commands.h"
#include "app/settings_document.h"
#include "canvas/paint_element_hooks.h"
#include "canvas/paint_pipeline.h"
#include "canvas/paint_services.h"
#include "canvas/point_label_font.h"
#include "input/canvas_input_state.h"
#include "model/numbers.h"
#include "signs/point_sign_painter.h"
#include "app/workbench.h"

#include <QAction>
#include <QDebug>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Reads the smoothing count from a setting that may be a number or text. A missing, unreadable or
// non-finite value gives 2; otherwise the fraction is cut off and the result held to 1 to 6, so
// 3.9 gives 3, 0 gives 1 and "9" gives 6.
int chaikin_iterations_of(const DataMap& settings)
{
    const DataValue* v = settings.find(QStringLiteral("chaikin_iterations"));
    if (!v)
        return 2;
    double d = 2.0;
    if (v->is_number()) {
        d = v->to_double();
    } else if (v->is_text()) {
        const std::optional<double> t = parse_real(v->as_text());
        if (!t)
            return 2;
        d = *t;
    } else {
        return 2;
    }
    // Tested before the cast, because converting a NaN or an infinity to int is undefined.
    if (!std::isfinite(d))
        return 2;
    return std::clamp(static_cast<int>(d), 1, 6);
}

int chaikin_iterations_of(const DataMap* settings) { return settings ? chaikin_iterations_of(*settings) : 2; }

template <typename L>
std::function<bool()> has_items(Project* pj, L Project::*list)
{
    // The list is looked at when the function is called, not when it is made, so records added
    // later are seen. A null project counts as having none.
    return [pj, list] { return pj && !(pj->*list).empty(); };
}

// Talus from its stored circles, every other kind (landslide too) from the project's
// fill cache.
void paint_area_kind(DrawingWidget& w, QPainter& painter, const SceneState& state, bool dark, const QString& kind,
                     Project& project, const ModelList<AreaSymbolRecord>& list)
{
    // Landslides leave here, before the fill context is made: their painter takes the canvas
    // itself and finds the records from there, so the list argument goes unused.
    if (kind == QLatin1String("landslide")) {
        paint_canvas_landslides(mode_canvas(w), painter, state, dark);
        return;
    }
    AreaFillPaintContext ctx{state, dark, project.survey_scale, nullptr, nullptr};
    // Lets the painter ask, record by record, whether a grip drag has taken that area out of the
    // background. The lambdas hold the canvas by reference, and the context lives no longer than
    // this call.
    ctx.skip = [&w](const QString& k, int i) { return w._skip_symbol_area_main_draw(k, i); };
    ctx.apply_pen_override = [&w](QPen& pen, const SceneObjectKey& key, double scale) {
        w.paint_hooks().apply_pen_override(pen, key, scale);
    };
    if (kind == QLatin1String("talus")) {
        paint_talus_areas(painter, ctx, list.vec());
        return;
    }
    // Reads the fills of this kind through project_area_fills, the same call that the pass's
    // prepare step makes for cached kinds.
    paint_area_fill_kind(painter, ctx, kind, *project_area_fills(project, kind));
}

// What one paint pass reads of the project, the view and the tools.
PaintFrameInputs paint_frame_inputs(DrawingWidget& w)
{
    // The list fields set below point into the project, the tools and the scene instead of
    // copying, so the inputs hold for one frame and must not be kept after those lists change.
    PaintFrameInputs in;
    w.selection().synced(w.project().scene_object_z_orders);  // the layer workers read the selection from it
    in.state = w._build_scene_state();
    in.interacting = w._interacting;
    // Without a workbench the model fields keep their defaults; the boundary, tool and view fields
    // further down are filled either way.
    if (w._workbench) {
        const Workbench& wb = *w._workbench;
        const Project& pj = w.project();
        in.dark = wb.is_dark_theme();
        in.survey_scale = pj.survey_scale;
        in.model_revision = pj.model_revision;
        in.survey_revision = pj.survey_revision;
        in.points = &pj.points;
        in.tin_triangles = &pj.tin_triangles;
        in.elevation_contours = &pj.elevation_contours;
        in.structural_lines = &pj.structural_lines;
        in.grid_nodes = &pj.grid_nodes;
        in.rock_symbols = &pj.rock_symbols;
        // The format values may be absent; the point format, size and colour then stay at the
        // defaults of the inputs.
        if (const DrawingFormatValues* f = wb.format_values()) {
            in.point_format = f->point_format;
            in.point_size_mm = f->point_size_mm;
            in.point_color = f->point_color;
        }
        in.contour_iterations = chaikin_iterations_of(wb.contour_display_settings());
        in.contour_height = pj.contour_height;
        in.thick_contour_step = pj.thick_contour_step;
    }
    // Each name is the object name of a View action, and a misspelt one would not be noticed by
    // the compiler. Without a workbench all of these switches come out false.
    LayerSwitches& sw = in.switches;
    sw.points = w._is_layer_visible(QStringLiteral("action_points"));
    sw.point_name = w._is_layer_visible(QStringLiteral("action_point_name"));
    sw.point_height = w._is_layer_visible(QStringLiteral("action_point_height"));
    sw.point_desc = w._is_layer_visible(QStringLiteral("action_point_desc"));
    sw.structure_lines = w._is_layer_visible(QStringLiteral("action_structure_lines"));
    sw.surface_contours = w._is_layer_visible(QStringLiteral("action_surface_contours"));
    sw.tin_surface = w._is_layer_visible(QStringLiteral("action_tin_surface"));
    sw.contours = w._is_layer_visible(QStringLiteral("action_contours"));
    sw.symbols = w._is_layer_visible(QStringLiteral("action_symbols"));
    sw.grid = w._is_layer_visible(QStringLiteral("action_grid"));
    sw.draw = w._is_layer_visible(QStringLiteral("action_draw"));

    // Read through project() outside the workbench test above, as the canvas has a project
    // document of its own when no workbench is there.
    in.boundaries.completed_contours = &w.project().completed_contours.vec();
    in.boundaries.contour_selection_mode = w.tools().is(ToolId::contour_selection);
    // The picks are passed along whether or not the tool is active; the mode flag beside them
    // tells the pipeline if it is.
    in.boundaries.selected_contour_points = &w.tools().get<BoundaryCaptureTool>().selected_contour_points;
    in.boundaries.tin_build_contour_pick_mode = w.tools().is(ToolId::tin_build_contour_pick);
    in.boundaries.tin_build_contour_pick_selected = &w.tools().get<TinBuildScopePickTool>().tin_build_contour_pick_selected;
    in.delete_contour_mode = w.tools().is(ToolId::delete_contour);
    in.selected_contours_for_delete = &w.tools().get<DeleteBoundaryTool>().selected_contours_for_delete;
    in.struct_line_delete_active = w.tools().is(ToolId::struct_line_delete);
    // Copied as a value, unlike the pick lists around it, which are passed by address.
    in.struct_line_selected_index = w.tools().get<DeleteStructLineTool>().struct_line_selected_index;

    in.points_bounds = w._get_points_bounds();
    in.cliff_mode = w.tools().is(ToolId::cliff);
    // The relief tools follow one pattern: a flag for the active mode and the addresses of the
    // upper and lower picks, kept by kind in the area tool states.
    in.cliff_upper_points = &w.area_tool_states().relief(ReliefKind::cliff).upper_points;
    in.cliff_lower_points = &w.area_tool_states().relief(ReliefKind::cliff).lower_points;
    in.rock_mode = w.tools().is(ToolId::rock);
    in.rock_upper_points = &w.area_tool_states().relief(ReliefKind::rock).upper_points;
    in.rock_lower_points = &w.area_tool_states().relief(ReliefKind::rock).lower_points;
    in.slope_mode = w.tools().is(ToolId::slope);
    in.slope_upper_points = &w.area_tool_states().relief(ReliefKind::slope).upper_points;
    in.slope_lower_points = &w.area_tool_states().relief(ReliefKind::slope).lower_points;
    in.slope_fort_mode = w.tools().is(ToolId::slope_fort);
    in.slope_fort_upper_points = &w.area_tool_states().relief(ReliefKind::slope_fortified).upper_points;
    in.slope_fort_lower_points = &w.area_tool_states().relief(ReliefKind::slope_fortified).lower_points;

    in.edit_drag_fast_active = w.scene()._edit_drag_fast_active;
    // The optional image becomes a pointer, null when there is none, so no pixmap is copied per
    // frame. The size is handed over separately for _paint_event_draw to compare with the view.
    in.edit_drag_background_pixmap = w.scene()._edit_drag_background_pixmap ? &*w.scene()._edit_drag_background_pixmap : nullptr;
    in.edit_drag_background_size = w.scene()._edit_drag_background_size;
    return in;
}

} // namespace

// Makes the pipeline on the first call and fills in its hooks; later calls return the same object.
// The area and sign passes capture the project pointer found during that first call, so they stay
// bound to that project, whereas hooks that go through project() ask for the current one each time
// they run.
PaintPipeline& DrawingWidget::paint_pipeline()
{
    if (_paint)
        return *_paint;
    // Stored before the hooks are installed: a paint_hooks() call made during the installation
    // comes back to this function and must find the pipeline there, or it would start another one
    // and recurse.
    _paint = std::make_shared<PaintPipeline>();
    PaintHooks& h = _paint->hooks;
    // Without a window no area or sign pass runs.
    Project* mw = _workbench ? &project() : nullptr;
    // The area and sign passes run only while their main-window lists hold records; their
    // painters are filled in by the symbol subsystems.
    // Until the symbol painters draw them in full, every record is drawn at its outline:
    // what can be picked is what can be seen.
    auto area = [this, mw](const char* kind, ModelList<AreaSymbolRecord> Project::*list) {
        // One area kind as a pass. The tag picks the painter and the member pointer picks the
        // records, so the two must name the same kind in the tables below.
        PaintHooks::AreaPass p;
        p.kind = QString::fromLatin1(kind);
        p.has_areas = has_items(mw, list);
        // Dereferences the project without a test. That relies on has_areas being asked first, as
        // it answers false when there is no project.
        p.draw = [this, mw, list, k = p.kind](QPainter& painter, const SceneState& state, bool dark) {
            paint_area_kind(*this, painter, state, dark, k, *mw, mw->*list);
        };
        p.version = [mw, list] {
            // Puts the list's generation above bit 20 and its length below, so a change of either
            // gives another number: generation 3 with 5 records gives 3145728 + 5 = 3145733. The
            // two parts stay apart while the list has fewer than 1048576 records.
            return mw ? ((mw->*list).generation() << 20) ^ static_cast<std::uint64_t>((mw->*list).size()) : 0;
        };
        // The landslide's hachures read the canvas's own caches: it is drawn alone.
        if (p.kind != QLatin1String("landslide"))
            p.prepare = [mw, k = p.kind] {
                // Called for its effect on the project's cache, with the result dropped, so that
                // the fills can be ready before draw asks for them. Kinds that are not cached have
                // nothing to prepare.
                if (mw && area_fill_kind_is_cached(k))
                    project_area_fills(*mw, k);
            };
        return p;
    };
    install_relief_paint_hooks(mode_canvas(*this), h);
    // The landslide capture's preview (the other captures draw their tools' picks).
    element_hooks().area_contour_previews.emplace(QStringLiteral("landslide"), [this](QPainter& painter) {
        // The picks, the theme and the mouse position are read each time the preview is painted,
        // so the hook needs no renewal when the capture moves on.
        const QString kind = QStringLiteral("landslide");
        const bool dark = _workbench && _workbench->is_dark_theme();
        paint_area_contour_preview(painter, _build_scene_state(), dark, kind, area_tool_states().capture(kind).selected_points,
                                   QPointF(_input().mouse_position));
    });
    // The caches belong to the project and not to the pipeline, hence a hook; without a project
    // there is nothing to drop.
    h.invalidate_area_caches = [mw] {
        if (mw)
            mw->area_fill_caches.invalidate_all();
    };
    // In these tables the tag is passed on as text to paint_area_kind, which singles out
    // "landslide" and "talus" by comparing it. Renaming a tag therefore changes which painter
    // runs, while the compiler checks the member pointer alone.
    h.area_passes_first = {area("landslide", &Project::landslide_areas), area("forest", &Project::forest_areas),
                           area("sparse_forest", &Project::sparse_forest_areas),
                           area("forest_regrowth", &Project::forest_regrowth_areas),
                           area("windfall", &Project::windfall_areas), area("clearcut", &Project::clearcut_areas)};
    h.area_passes_grass = {area("grass", &Project::grass_areas), area("tall_grass", &Project::tall_grass_areas),
                           area("reed", &Project::reed_areas)};
    h.area_passes_block_group = {area("forest_dxf", &Project::forest_dxf_areas),
                                 area("bush_dxf", &Project::bush_dxf_areas),
                                 area("herb_dxf", &Project::herb_dxf_areas),
                                 area("garden_dxf", &Project::garden_dxf_areas),
                                 area("aquatic_dxf", &Project::aquatic_dxf_areas),
                                 area("surface_dxf", &Project::surface_dxf_areas),
                                 area("bush", &Project::bush_areas)};
    h.area_passes_last = {area("stone", &Project::stone_areas),   area("gravel", &Project::gravel_areas),
                          area("boulder", &Project::boulder_areas), area("talus", &Project::talus_areas),
                          area("lawn", &Project::lawn_areas),     area("garden", &Project::garden_areas),
                          area("bog", &Project::bog_areas)};
    // One family of point signs as a pass. As with the areas, draw relies on has_symbols being
    // false when there is no project.
    auto point_signs = [this, mw](const char* family, ModelList<PointSignPlacement> Project::*list) {
        PaintHooks::SignPass p;
        p.family = QString::fromLatin1(family);
        p.has_symbols = has_items(mw, list);
        // The family is resolved from its tag once, when the pass is made. A tag that resolves to
        // nothing leaves f empty, and such a pass paints the stored list even during a preview.
        p.draw = [this, mw, list, f = point_family_of_tag(p.family)](QPainter& painter, const SceneState& state,
                                                                     bool dark) {
            // While a preview hides the selected signs, the stored list would show them at their
            // old places as well; the substitute list from point_signs_shown_in_place is painted
            // instead.
            if (f && point_sign_preview_hides_selection(mode_canvas(*this)))
                paint_point_signs(painter, state, dark, point_signs_shown_in_place(mode_canvas(*this), *f), mw->survey_scale);
            else
                paint_point_signs(painter, state, dark, (mw->*list).vec(), mw->survey_scale);
        };
        return p;
    };
    // One family of line signs as a pass. The family tag doubles as the prefix handed to the
    // painter along with the style overrides, which are read afresh at each paint.
    auto line_signs = [this, mw](const char* family, ModelList<LineSignRecord> Project::*list) {
        PaintHooks::SignPass p;
        p.family = QString::fromLatin1(family);
        p.has_symbols = has_items(mw, list);
        p.draw = [this, mw, list, prefix = p.family](QPainter& painter, const SceneState& state, bool dark) {
            paint_line_sign_records(painter, state, dark, prefix, (mw->*list).vec(), project().scene_object_style_overrides,
                                    override_scale_k(mw->survey_scale));
        };
        return p;
    };
    h.sign_passes = {point_signs("geodetic", &Project::geodetic_symbols),
                     point_signs("geological", &Project::geological_symbols),
                     point_signs("structure", &Project::structure_symbols),
                     point_signs("networks", &Project::networks_symbols),
                     point_signs("roads", &Project::roads_symbols),
                     point_signs("hydro", &Project::hydro_symbols),
                     point_signs("landmark", &Project::landmark_symbols),
                     point_signs("trees", &Project::trees_symbols),
                     line_signs("lines_networks", &Project::lines_networks_symbols),
                     line_signs("lines_fences", &Project::lines_fences_symbols),
                     line_signs("lines_vegetation", &Project::lines_vegetation_symbols),
                     line_signs("lines_walls", &Project::lines_walls_symbols),
                     line_signs("lines_railways", &Project::lines_railways_symbols)};
    h.has_scene_object_z_orders = [this] { return !project().scene_object_z_orders.empty(); };
    // Walks the stored orders and returns the bucket of the first pair with this key. An object
    // without an order of its own gives a null string, which callers must take as no bucket. The
    // cost grows with the number of stored orders.
    h.scene_object_bucket = [this](const SceneObjectKey& key) {
        for (const auto& [k, bucket] : project().scene_object_z_orders)
            if (k == key)
                return bucket;
        return QString();
    };
    // Tests for emptiness first, which spares the key lookup whenever no drag has excluded
    // anything.
    h.is_edit_drag_background_key_excluded = [this](const SceneObjectKey& key) {
        return !scene()._edit_drag_background_excluded_keys.isEmpty() && scene()._edit_drag_background_excluded_keys.contains(key);
    };
    // True when nothing could make a single contour look different: no object left out of a drag
    // background, no stored draw order, no style override and no selected contour. The first three
    // count objects of whatever kind, so an override on a road sign also answers false; that errs
    // toward the slower, detailed treatment.
    h.contour_looks_plain = [this] {
        return scene()._edit_drag_background_excluded_keys.isEmpty() && project().scene_object_z_orders.empty() &&
               project().scene_object_style_overrides.empty() && !selection().index().has_contour_keys();
    };
    // A function that does nothing, so the hook can be called before a real one takes its place.
    h.draw_cogo_modes = [](QPainter&, bool) {};
    h.collect_pending_height_marks = [this] {
        if (!_workbench || project().draw_elements.empty())
            return;
        ElementHooks& marks = element_hooks();
        // The three lists gather by appending, so they are emptied before each collection;
        // otherwise a mark would be listed again with each frame.
        marks.pending_floor_height_marks.clear();
        marks.pending_slope_height_marks.clear();
        marks.pending_water_edge_marks.clear();
        for (const DrawElementPtr& e : project().draw_elements) {
            // The list may hold null elements, and elements switched off for drawing are left out
            // too.
            if (!e || !e->draw)
                continue;
            // An element that the main draw skips must not get its height mark either, or the mark
            // would stay behind without it.
            if (paint_hooks().skip_draw_element_main_draw(*e))
                continue;
            // Several spellings stand for the same kind of mark, compared in lower case:
            // "Floor_Mark" joins the floor marks. An element of a type not named here goes into
            // none of the lists.
            const QString type = e->element_type.toLower();
            if (type == QLatin1String("floor_height_mark") || type == QLatin1String("floor_height") ||
                type == QLatin1String("floor_mark") || type == QLatin1String("floor_level_mark"))
                marks.pending_floor_height_marks.push_back(e);
            else if (type == QLatin1String("slope_height_mark") || type == QLatin1String("slope_height") ||
                     type == QLatin1String("slope_mark"))
                marks.pending_slope_height_marks.push_back(e);
            else if (type == QLatin1String("water_edge_mark") || type == QLatin1String("water_edge") ||
                     type == QLatin1String("water_level_mark"))
                marks.pending_water_edge_marks.push_back(e);
        }
    };
    // The zoom window is drawn through this hook because it is an overlay that can lie over
    // whichever tool is active.
    h.draw_interaction_overlays = [this](QPainter& p, const SceneState&, bool) {
        if (zoom_window.zoom_window_active)
            zoom_window.draw(p);
    };
    if (mw)
        h.point_display_height = [this](const Point& p) { return point_shown_height(p, _workbench); };
    // The installers run once, with the pipeline. Those given h fill the hooks directly; the
    // others get the canvas or nothing at all and have to reach what they need through it.
    install_label_font_substitutions();
    install_line_sign_canvas_hooks(mode_canvas(*this));
    install_area_capture_canvas_hooks(mode_canvas(*this));
    install_element_paint_hooks(*this, h);
    scene()._install_selection_paint_hooks(h);
    _install_edit_trim_hooks();
    install_dimension_hooks(mode_canvas(*this));
    install_cogo_paint_hooks(mode_canvas(*this));
    return *_paint;
}

// Asks _layer_switch first, if one is set, and turns to the workbench when that has no answer. A
// canvas without a workbench shows no layer, even with a _layer_switch set.
bool DrawingWidget::_is_layer_visible(const QString& action_name) const
{
    if (!_workbench)
        return false;
    try {
        if (_layer_switch) {
            // An empty answer means that the name is unknown there, which differs from a switch
            // that is off; the former goes on to the workbench.
            if (const std::optional<bool> v = _layer_switch(action_name))
                return *v;
        }
        return _workbench->view_switch_checked(action_name);
    } catch (...) {
        // A failed query hides that one layer and lets the rest of the frame be painted.
        return false;
    }
}

double DrawingWidget::_survey_scale_factor() const
{
    // The leading :: reaches the free function of the same name; without it the name would resolve
    // to this member, which takes no argument.
    return ::_survey_scale_factor(_workbench ? project().survey_scale : QString());
}

void DrawingWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Exceptions stop here because Qt does not support throwing out of an event handler. The frame
    // stays as far as it got, and a warning is logged.
    try {
        _paint_event_draw(painter);
    } catch (const std::exception& e) {
        qWarning("paint: %s", e.what());
    } catch (...) {
        qWarning("paint: unknown failure");
    }
    // Ends the painter on the failure path as well, before the widget's paint event returns.
    if (painter.isActive())
        painter.end();
}

void DrawingWidget::_paint_event_draw(QPainter& painter)
{
    PaintPipeline& pipe = paint_pipeline();
    const PaintFrameInputs in = paint_frame_inputs(*this);
    // The fast path needs the drag background at exactly the size of the current view. After a
    // resize from 800 x 600 to 900 x 600 the sizes differ and the frame counts as a normal one.
    const bool fast = in.edit_drag_fast_active && in.edit_drag_background_pixmap &&
                      !in.edit_drag_background_pixmap->isNull() && in.edit_drag_background_size &&
                      *in.edit_drag_background_size == QSize(in.state.width, in.state.height);
    // Fast frames leave the remembered theme alone, so it stays that of the last full frame.
    if (!fast)
        _cached_dark_theme = in.dark;
    _last_paint_report = pipe.paint(painter, in);
    // Points the frame took over from a recorded edit unread are read on the next turn,
    // so the frame does not wait for them. One found edited in place may have moved the
    // extent too: it is walked again.
    if (pipe.points_recheck_due() && _workbench)
        QTimer::singleShot(0, this, [this] {
            // By the time this turn comes the workbench may be gone, so it is tested again. With
            // the widget as the timer's context object, the call is dropped if the widget is
            // destroyed first.
            if (!_workbench || !paint_pipeline().recheck_points(&project().points))
                return;
            // Without a handle the stored extent matches no point list, so the next
            // _get_points_bounds walks the points again; update() then asks for a frame with the
            // new extent.
            _points_bounds_handle.reset();
            update();
        });
}

void DrawingWidget::_invalidate_layer_caches(bool)
{
    // The flag is accepted for callers that tell view-only updates apart; no cache here
    // depends on it.
    paint_pipeline().invalidate_layer_caches();
    // Ends simplified rendering by the flag alone: the timer, the status and the repaint that
    // _end_interaction looks after are left as they are.
    _interacting = false;
}

// Called for each step of a movement; each call puts the end off by another 200 ms. Steps at 0 and
// 150 ms end the interaction at about 350 ms.
void DrawingWidget::_begin_interaction()
{
    _interacting = true;
    // The flag is set with or without a timer; if there is none, something else has to call
    // _end_interaction.
    if (_interaction_end_timer) {
        _interaction_end_timer->stop();
        _interaction_end_timer->start(200);
    }
}

void DrawingWidget::_end_interaction()
{
    _interacting = false;
    if (_interaction_end_timer)
        _interaction_end_timer->stop();
    // The scale tool writes its status again once the view rests. A failure there is swallowed, so
    // that the repaint below is still requested.
    if (tools().is(ToolId::edit_scale)) {
        try {
            tools().get<TransformTool>().show_status();
        } catch (...) {
        }
    }
    // The full repaint is requested on the next turn of the event loop and not from within the
    // caller.
    QTimer::singleShot(0, this, [this] { update(); });
}

void DrawingWidget::_update_cursor_area(const QPoint& old_pos, const QPoint& new_pos)
{
    // Six pixels beyond the cursor size on each side. With a size of 20 the margin is 26, so each
    // position gets a square of 52 x 52.
    const int margin = _input().cross_cursor_size + 6;
    const QRect a(old_pos.x() - margin, old_pos.y() - margin, 2 * margin, 2 * margin);
    const QRect b(new_pos.x() - margin, new_pos.y() - margin, 2 * margin, 2 * margin);
    // One rectangle over both positions erases the old cursor and draws the new one: a move from
    // (100, 100) to (110, 100) with a margin of 26 gives 62 x 52. Above 240 in either direction a
    // fixed square about the new position is used, which bounds the area to repaint.
    QRect r = a.united(b);
    if (r.width() > 240 || r.height() > 240)
        r = QRect(new_pos.x() - 120, new_pos.y() - 120, 240, 240);
    _input().last_cursor_rect = r;
    update(r);
}

void DrawingWidget::_enter_fast_path(int ms)
{
    try {
        _fast_path_override = true;
        // Starting a running timer again restarts its wait, so repeated calls prolong the burst.
        // Short times are raised to 50 ms: 10 becomes 50, while 200 stays.
        if (_fast_path_timer)
            _fast_path_timer->start(std::max(50, ms));
        update();
    } catch (...) {
    }
}

void DrawingWidget::_clear_fast_path_override()
{
    _fast_path_override = false;
    // The second repaint of the burst, now with the override off.
    update();
}

DrawingWidget& canvas_widget(ModeCanvas& canvas); // canvas/mode_canvas_gui.cpp

const std::vector<ContourPathEntry>& canvas_contour_paths(ModeCanvas& w) { return canvas_contour_paths(canvas_widget(w)); }

const std::vector<ContourPathEntry>& canvas_contour_paths(DrawingWidget& w)
{
    // Fills in just the fields for contour paths, deriving them as paint_frame_inputs does. The
    // two must stay in step: if one took the iteration count or the contour steps from elsewhere,
    // a frame and a caller of this function would ask the pipeline for different paths.
    PaintFrameInputs in;
    in.switches.contours = w._is_layer_visible(QStringLiteral("action_contours"));
    if (w._workbench) {
        in.elevation_contours = &w.project().elevation_contours;
        in.contour_iterations = chaikin_iterations_of(w._workbench->contour_display_settings());
        in.contour_height = w.project().contour_height;
        in.thick_contour_step = w.project().thick_contour_step;
    }
    return w.paint_pipeline().get_contour_paths(in);
}

std::vector<EdgeCandidate> canvas_edge_grid_candidates(DrawingWidget& w, double world_x, double world_y, double world_tol)
{
    // The getters from here on hand the pipeline a null list when there is no workbench, even
    // though project() would return an empty document.
    return w.paint_pipeline().edge_grid_candidates(w._workbench ? &w.project().tin_triangles : nullptr, world_x,
                                                 world_y, world_tol);
}

const PointsPayload& canvas_points_cache(DrawingWidget& w)
{
    const ModelList<PointPtr>* points = w._workbench ? &w.project().points : nullptr;
    // With no points left the remembered extent must go too, or the view could still be mapped by
    // points that no longer exist.
    if (!points || points->empty()) {
        w._points_bounds_cache.reset();
        w._points_bounds_handle.reset();
    }
    return w.paint_pipeline().get_points_cache(points);
}

std::uint64_t canvas_points_content(DrawingWidget& w) { return w.paint_pipeline().points_content(); }

const TinEdgeList& canvas_tin_edges(DrawingWidget& w)
{
    // Takes the points as well as the triangles; both come from the same project, so they belong
    // to the same state of the model.
    return w.paint_pipeline().get_tin_edges(w._workbench ? &w.project().tin_triangles : nullptr,
                                            w._workbench ? &w.project().points : nullptr);
}

const StructuralPayload& canvas_structural_cache(DrawingWidget& w)
{
    return w.paint_pipeline().get_structural_cache(w._workbench ? &w.project().structural_lines : nullptr);
}

const std::vector<GridCross>& canvas_grid_cache(DrawingWidget& w)
{
    // The survey scale goes in next to the nodes, so the crosses depend on both; without a
    // workbench it is an empty string.
    return w.paint_pipeline().get_grid_cache(w._workbench ? &w.project().grid_nodes : nullptr,
                                           w._workbench ? w.project().survey_scale : QString());
}

bool DrawingWidget::_skip_symbol_area_main_draw(const QString& kind, int area_index)
{
    try {
        return paint_hooks().is_edit_drag_background_symbol_excluded(kind, area_index);
    } catch (...) {
        // If the question fails the area is drawn: showing it twice during a drag is better than
        // losing it from the picture.
        return false;
    }
}
