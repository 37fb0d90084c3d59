// The canvas's scene objects: label layout of survey points, the objects of drawing
// elements and symbols, and the cached list of every pickable object of the view.
#include "app/contour_settings.h"
#include "edit/edit_tools.h"
#include "app/point_commands.h"
#include "canvas/contour_display.h"
#include "selection/canvas_scene.h"
#include "selection/scene_canvas.h"
#include "selection/selection.h"
#include "input/tool_registry.h"
#include "project/project.h"
#include "canvas/paint_elements.h"
#include "canvas/paint_layers.h"
#include "model/numbers.h"
#include "selection/draw_scene_objects.h"
#include "selection/point_label_layout.h"
#include "canvas/point_label_font.h"
#include "selection/scene_pick_index.h"
#include "selection/scene_object_key.h"
#include "selection/selectable_list_shift.h"
#include "app/workbench.h"

#include <QPen>

#include <cmath>
#include <cstring>

namespace {

// Doubles enter the cache key by their bit pattern, so a match means identical bits with no
// tolerance: 0.0 and -0.0 give different keys, while a NaN matches a NaN of the same pattern.
// Copying with memcpy reads those bits without breaking the aliasing rules.
std::uint64_t bits_of(double d)
{
    std::uint64_t u = 0;
    std::memcpy(&u, &d, sizeof(u));
    return u;
}

// A list contributes two numbers, its generation and its size, and its items are not read.
// Building a key therefore stays cheap however many objects the project holds, but an edit that
// moves neither number goes unnoticed through this entry.
template <typename T>
void add_list(SceneCacheHandle& h, const ModelList<T>& list)
{
    h.push_back(list.generation());
    h.push_back(list.size());
}

// Falls back to 1000 when there is no project, when the scale text does not parse, or when it
// parses to an infinity or NaN. Apart from that the parsed number is returned as it is.
double survey_denominator(const Project* pj)
{
    const std::optional<double> n = pj ? parse_real(pj->survey_scale) : std::nullopt;
    return n && std::isfinite(*n) ? *n : 1000.0;
}

// The faces of label layouts, one set per thread (layer images are drawn on workers).
LabelFaces& thread_label_faces()
{
    // Thread-local storage lets layout run on several threads without a lock, as no two threads
    // share a face.
    thread_local LabelFaces faces;
    thread_local std::size_t uses = 0;
    // Both conditions must hold, so a small set is kept however often it is used: the reset comes
    // on a call after the 4096th, once more than 64 faces have piled up. The set is rebuilt in the
    // same storage, but the faces inside it are replaced. Do not keep a LabelFace reference across
    // a later call of this function on the same thread.
    if (++uses > 4096 && faces.size() > 64) {
        faces.~LabelFaces();
        new (&faces) LabelFaces();
        uses = 0;
    }
    return faces;
}

// Each name here adds one entry to the cache key. A layer that affects what can be picked must be
// listed, or switching it would leave the old list in use.
const char* const VIEW_SWITCHES[] = {"action_points",         "action_point_name",  "action_point_height",
                                     "action_point_desc",     "action_contours",    "action_structure_lines",
                                     "action_draw",           "action_symbols",     "action_surface_contours"};

} // namespace

// ---- Point labels ----------------------------------------------------------------------

double CanvasScene::_point_label_height_m() const
{
    // The height is 1.6 mm on paper turned into metres on the ground: 1.6 m at a denominator of
    // 1000, 0.8 m at 500. Without a workbench the denominator is 1000.
    return 1.6 * survey_denominator(canvas().workbench() ? &canvas().project() : nullptr) / 1000.0;
}

// The empty style map stands for a label with no overrides of its own. The returned face belongs
// to the calling thread's set, and font_px is raised to at least 4 so that a far zoomed-out view
// still gives a usable size.
LabelFace& CanvasScene::_plain_label_face(double h, double pixels_per_meter, double& font_px) const
{
    const QFont font = _point_label_font_from_merged_style(DataMap(), h, pixels_per_meter);
    font_px = std::max(4, font.pixelSize());
    return thread_label_faces().get(font);
}

// A plain label at this view: its font, a bound of one character's advance (the font's
// widest, at least one and a half ems) and its anchor's step from the point.
LabelReach CanvasScene::_plain_label_reach(const SceneState& state) const
{
    LabelReach r;
    r.labels = canvas()._is_layer_visible(QStringLiteral("action_point_name")) ||
               canvas()._is_layer_visible(QStringLiteral("action_point_height")) ||
               canvas()._is_layer_visible(QStringLiteral("action_point_desc"));
    const double h = _point_label_height_m();
    const QFont font = _point_label_font_from_merged_style(DataMap(), h, std::max(state.scale, 1e-6));
    LabelFace& face = thread_label_faces().get(font);
    r.font_px = std::max(4, font.pixelSize());
    // The wider of two bounds is taken, so a font that reports a small maximum width still gets
    // room: at 10 pixels one character counts for at least 15.
    r.char_advance = std::max(face.raw().maxCharWidth(), 1.5 * r.font_px);
    r.separator = std::max(face.separator(), 0.0);
    // Subtracting two mapped points leaves a step on the screen instead of a position. With h at
    // 1.6 the step stands for 0.96 m east and 0.48 m north.
    r.anchor_delta = state.to_screen_coords(state.min_east + 0.6 * h, state.min_north + 0.3 * h) -
                     state.to_screen_coords(state.min_east, state.min_north);
    return r;
}

QPointF CanvasScene::_point_label_anchor_world(const QString& name, const QPointF& world_en, double h) const
{
    return canvas().project().point_label_anchor_world(name, world_en, h);
}

DataMap CanvasScene::_point_label_merged_style(const QString& name, const QString& part) const
{
    return point_label_merged_style(canvas().project().scene_object_style_overrides, name, part);
}

// Fills in the layer switches and the shown height from the canvas as they stand now, then hands
// over to _label_segments. _custom_point_label_layout takes both from its caller instead.
std::vector<PointLabelSegment> CanvasScene::_layout_point_label_segments_screen(const Point& point,
                                                                                  const QPointF& world_en,
                                                                                  const SceneState& state, double h)
{
    PointLabelSwitches sw{canvas()._is_layer_visible(QStringLiteral("action_point_name")),
                          canvas()._is_layer_visible(QStringLiteral("action_point_height")),
                          canvas()._is_layer_visible(QStringLiteral("action_point_desc"))};
    return _label_segments(point, world_en, state, h, point_shown_height(point, canvas().workbench()), sw);
}

std::vector<PointLabelSegment> CanvasScene::_label_segments(const Point& point, const QPointF& world_en,
                                                              const SceneState& state, double h,
                                                              double display_height, PointLabelSwitches sw,
                                                              PlainLabelFace* plain) const
{
    PointLabelLayoutInput in;
    in.name = point.name;
    in.display_height = display_height;
    in.annotation = point.annotation;
    in.switches = sw;
    // A height override for this point may replace h. It has to be settled before the anchor is
    // computed, because the anchor's distance from the point depends on the final height.
    in.label_height_m = point_label_height_for(canvas().project().scene_object_style_overrides, point.name, h);
    in.pixels_per_meter = std::max(state.scale, 1e-6);
    const QPointF a = _point_label_anchor_world(point.name, world_en, in.label_height_m);
    in.anchor_screen = state.to_screen_coords(a.x(), a.y());
    const EditTextTool& text_edit = canvas().text_edit();
    // The edited key and its buffer are passed on whichever point is being laid out. The key
    // travels with the text so that the layout can tell which label part the buffer belongs to.
    if (const SceneObjectKey* edited = text_edit.edited_label_key()) {
        in.edit_key = *edited;
        in.edit_buffer = text_edit.edit_text_buffer;
    }
    return layout_point_label_segments(canvas().project().scene_object_style_overrides, in, thread_label_faces(), plain);
}

std::optional<QString> CanvasScene::_edited_point_label_name() const
{
    const SceneObjectKey* key = canvas().text_edit().edited_label_key();
    if (!key)
        return std::nullopt;
    return key_text(*key, 0);
}

// Asks for the whole project about the same three sources that _custom_point_label_layout checks
// for one point: moved labels, style records and a label being edited. A new source of custom
// layout has to be added in both places.
bool CanvasScene::_has_custom_point_label_layouts() const
{
    return !canvas().project()._point_label_offsets_world.isEmpty() || canvas().project().scene_object_style_overrides.has_any_point_label_records() ||
           canvas().text_edit().edited_label_key() != nullptr;
}

// Returns nothing when the point has no moved label, no style record and no edit in progress,
// which tells the caller that no layout of its own was made.
std::optional<std::vector<PointLabelSegment>> CanvasScene::_custom_point_label_layout(
    const Point& point, QPointF screen, const SceneState& state, double h, double display_height,
    PointLabelSwitches sw) const
{
    // An empty optional never equals a name, so with no edit in progress this is false even for a
    // point whose name is empty.
    const bool edited = _edited_point_label_name() == point.name;
    if (!edited && !canvas().project()._point_label_offsets_world.contains(point.name) &&
        !canvas().project().scene_object_style_overrides.has_point_label_records(point.name))
        return std::nullopt;
    return _label_segments(point, QPointF(point.east, point.north), state, h, display_height, sw);
}

// ---- Drawing elements and symbols ------------------------------------------------------

namespace {

// The context keeps plain pointers to the state and the factory, so both must outlive it. Without
// a workbench it takes the light theme's black base colour and an empty survey scale.
DrawSceneContext draw_context(const SceneCanvas& w, const SceneState& state, const SceneObjectFactory& f,
                              bool full)
{
    DrawSceneContext c;
    c.state = &state;
    c.factory = &f;
    const bool dark = w.workbench() && w.workbench()->is_dark_theme();
    c.base = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    c.survey_scale = w.workbench() ? w.project().survey_scale : QString();
    c.fill_color = _get_fill_color(w.cached_dark_theme());
    c.full_build = full;
    return c;
}

} // namespace

std::vector<SceneObject> CanvasScene::_build_draw_scene_objects_for_element(const DrawElement& element,
                                                                              const SceneState& state)
{
    // The factory is a named local because the context points to it while the objects are built.
    const SceneObjectFactory f = _scene_object_factory();
    return build_draw_scene_objects(element, draw_context(canvas(), state, f, false));
}

std::optional<SceneObject> CanvasScene::_make_surface_contour_scene_object(int index,
                                                                            const std::vector<PointPtr>& boundary,
                                                                            const SceneState& state) const
{
    // A line needs two points, and an invalid state cannot map any. The count is tested again
    // after the mapping, on the points that are really drawn.
    if (boundary.size() < 2 || !state.valid)
        return std::nullopt;
    const std::vector<QPointF> pts = state.to_screen_points(boundary);
    if (pts.size() < 2)
        return std::nullopt;
    SceneObject o = _scene_object_factory().polyline(scene_key("surface_contour", {qint64(index)}), pts, true, false,
                                                     QColor(255, 0, 255), 2.0);
    o.control_points = pts;
    // Control point i gets index i, so three points carry 0, 1 and 2.
    std::vector<int> idx(pts.size());
    for (std::size_t i = 0; i < idx.size(); ++i)
        idx[i] = static_cast<int>(i);
    o.control_point_indices = std::move(idx);
    return o;
}

// ---- The cached list -------------------------------------------------------------------

namespace {

// After a pan, the cached list moved into a new list object (holders of a weak pointer to
// the old one see it gone) with its key map over it. Only when nothing but the cache and
// its map holds the old list: a caller's list is never changed under it.
std::shared_ptr<const SelectableSceneObjects> panned_list(CanvasScene& scene, const SceneCacheHandle& handle)
{
    auto& old = scene._selectable_scene_objects_cache;
    if (!old || !scene._selectable_scene_objects_cache_handle)
        return nullptr;
    // No step means the two keys cannot be bridged by a shift, and the caller goes on to a full
    // build.
    const std::optional<QPointF> step = selectable_pan_step(*scene._selectable_scene_objects_cache_handle, handle);
    if (!step)
        return nullptr;
    auto& map = scene._selectable_scene_object_map_cache;
    // A map shares ownership of its list, so it accounts for one use only if it was made over this
    // very list.
    const bool map_holds = map && map->list == old;
    // The expected count is 1 for the cache alone and 2 with its map. Any higher count means a
    // caller still holds the list. The map must have a single holder as well, since it is about to
    // be moved from.
    if (old.use_count() != 1 + (map_holds ? 1 : 0) || (map_holds && map.use_count() != 1))
        return nullptr;
    auto list = std::make_shared<SelectableSceneObjects>();
    {
        // Casting away const is allowed because the lists this code caches are created non-const;
        // the const empty list for an invalid view is returned without being cached.
        auto& from = *std::const_pointer_cast<SelectableSceneObjects>(old);
        list->objects = std::move(from.objects);
        list->pick_boxes = std::move(from.pick_boxes);
    }
    shift_selectable_objects(*list, *step);
    std::shared_ptr<const SelectableSceneObjectMap> moved_map =
        map_holds ? rebased_selectable_map(std::move(map), list) : nullptr;
    // Drops a map that belonged to some other list, which was not moved above. The next map
    // request then makes a fresh one.
    map.reset();
    // The new list replaces the old one only after the shift, and its key follows at once, so the
    // cached list and key describe the same view.
    old = list;
    scene._selectable_scene_objects_cache_handle = handle;
    if (moved_map) {
        map = std::move(moved_map);
        scene._selectable_scene_object_map_cache_handle = handle;
    }
    return old;
}

} // namespace

// Builds the key that decides whether the cached list still fits. Anything that changes the
// pickable objects must add an entry here, or a stale list would match and be returned.
SceneCacheHandle CanvasScene::_selectable_scene_cache_handle(const SceneState& state) const
{
    SceneCacheHandle h;
    // The key has 116 entries, or 118 while a label is edited, so this reservation avoids any
    // regrowth.
    h.reserve(120);
    const Workbench* wb = canvas().workbench() ? canvas().workbench() : nullptr;
    h.push_back(static_cast<std::uint64_t>(state.width));
    h.push_back(static_cast<std::uint64_t>(state.height));
    h.push_back(bits_of(state.scale));
    h.push_back(bits_of(state.offset_x));
    h.push_back(bits_of(state.offset_y));
    h.push_back(bits_of(state.min_east));
    h.push_back(bits_of(state.min_north));
    h.push_back(wb && wb->is_dark_theme());
    add_list(h, canvas().project().points);
    add_list(h, canvas().project().draw_elements);
    add_list(h, canvas().project().elevation_contours);
    add_list(h, canvas().project().structural_lines);
    // The member pointers in one braced list must share a type for the loop variable to be
    // deduced, hence several loops. A new project list of pickable objects belongs in the loop of
    // its type.
    for (auto list : {&Project::forest_areas, &Project::sparse_forest_areas, &Project::forest_regrowth_areas,
                      &Project::windfall_areas, &Project::clearcut_areas, &Project::grass_areas,
                      &Project::garden_areas, &Project::tall_grass_areas, &Project::reed_areas,
                      &Project::bush_areas, &Project::stone_areas, &Project::lawn_areas,
                      &Project::bog_areas, &Project::landslide_areas, &Project::forest_dxf_areas,
                      &Project::bush_dxf_areas, &Project::herb_dxf_areas, &Project::garden_dxf_areas,
                      &Project::aquatic_dxf_areas, &Project::surface_dxf_areas, &Project::talus_areas,
                      &Project::gravel_areas, &Project::boulder_areas})
        add_list(h, canvas().project().*list);
    for (auto list : {&Project::geodetic_symbols, &Project::geological_symbols, &Project::structure_symbols,
                      &Project::networks_symbols, &Project::roads_symbols, &Project::hydro_symbols,
                      &Project::landmark_symbols, &Project::trees_symbols})
        add_list(h, canvas().project().*list);
    for (auto list : {&Project::lines_networks_symbols, &Project::lines_fences_symbols,
                      &Project::lines_vegetation_symbols, &Project::lines_walls_symbols,
                      &Project::lines_railways_symbols})
        add_list(h, canvas().project().*list);
    for (auto list : {&Project::cliff_symbols, &Project::slope_symbols, &Project::rock_symbols,
                      &Project::slope_fortified_symbols})
        add_list(h, canvas().project().*list);
    add_list(h, canvas().project().completed_contours);
    h.push_back(canvas().project().scene_object_style_overrides.size());
    h.push_back(canvas().project().scene_object_style_overrides.revision());
    h.push_back(static_cast<std::uint64_t>(canvas().project().deleted_scene_object_keys.size()));
    h.push_back(static_cast<std::uint64_t>(canvas().project()._deleted_scene_keys_revision));
    // Beyond the list identities: the View switches (a hidden layer is never picked), the
    // survey scale, the contour smoothing, the label offsets and the model revision.
    for (const char* name : VIEW_SWITCHES)
        h.push_back(canvas()._is_layer_visible(QString::fromLatin1(name)));
    h.push_back(bits_of(survey_denominator(canvas().workbench() ? &canvas().project() : nullptr)));
    h.push_back(static_cast<std::uint64_t>(contour_chaikin_iterations(wb ? wb->contour_display_settings() : nullptr)));
    h.push_back(canvas().project()._point_label_offsets_revision);
    h.push_back(canvas().project().model_revision);
    // A label part edited in place is laid out with the edit buffer.
    const EditTextTool& text_edit = canvas().text_edit();
    const SceneObjectKey* edited = text_edit.edited_label_key();
    // The flag is written in both cases and the two hashes only during an edit. Typing changes the
    // buffer's hash and so leads to a new list, and ending the edit shortens the key.
    h.push_back(edited != nullptr);
    if (edited) {
        h.push_back(qHash(*edited));
        h.push_back(qHash(text_edit.edit_text_buffer));
    }
    return h;
}

// Tries the cheapest way first: the cached list for an equal key, then the cached list shifted for
// a pan, and only then a full build. The caller shares ownership of the result, and holding on to
// it prevents the list from being shifted or written over later.
std::shared_ptr<const SelectableSceneObjects> CanvasScene::_build_selectable_scene_objects(
    std::optional<SceneState> given)
{
    const SceneState state = given ? *given : canvas()._build_scene_state();
    // The cache is left untouched here, so a list built earlier can still serve the next valid
    // view.
    if (!state.valid || !canvas().workbench())
        return std::make_shared<const SelectableSceneObjects>();
    SceneCacheHandle handle = _selectable_scene_cache_handle(state);
    if (_selectable_scene_objects_cache && _selectable_scene_objects_cache_handle == handle)
        return _selectable_scene_objects_cache;
    if (auto moved = panned_list(*this, handle))
        return moved;
    // This must come after both attempts at reuse, because it empties the cached list, its key and
    // the map.
    auto list = _recycled_selectable_list();
    _build_selectable_groups(state, list->objects);
    // The key map is made on its first request.
    _selectable_scene_objects_cache = list;
    _selectable_scene_objects_cache_handle = std::move(handle);
    return _selectable_scene_objects_cache;
}

// The previous list when no caller holds it any more: its memory is written over instead
// of mapping 10^8 bytes afresh on every pan, and its objects are left for the build to
// write over.
std::shared_ptr<SelectableSceneObjects> CanvasScene::_recycled_selectable_list()
{
    // The map goes first because it holds a share of the list; with it in place the count below
    // could not fall to 1.
    _selectable_scene_object_map_cache.reset();
    // Moving instead of copying keeps the count unchanged, so 1 means that this local is the sole
    // owner.
    std::shared_ptr<const SelectableSceneObjects> old = std::move(_selectable_scene_objects_cache);
    _selectable_scene_objects_cache_handle.reset();
    if (old && old.use_count() == 1) {
        auto list = std::const_pointer_cast<SelectableSceneObjects>(old);
        // The boxes describe the previous objects and must not outlive them, while the objects
        // themselves stay to be overwritten.
        list->pick_boxes.clear();
        return list;
    }
    return std::make_shared<SelectableSceneObjects>();
}

std::shared_ptr<const SelectableSceneObjectMap> CanvasScene::_get_selectable_scene_object_map(
    std::optional<SceneState> state)
{
    const auto list = _build_selectable_scene_objects(state);
    // The map is matched by list identity, not by key. A map rebased after a pan already points to
    // the shifted list and is kept, while a rebuilt list gets a new map. The map keeps its list
    // alive, so a caller holding the map also holds the list.
    if (!_selectable_scene_object_map_cache || _selectable_scene_object_map_cache->list != list) {
        _selectable_scene_object_map_cache = std::make_shared<const SelectableSceneObjectMap>(list);
        _selectable_scene_object_map_cache_handle = _selectable_scene_objects_cache_handle;
    }
    return _selectable_scene_object_map_cache;
}
