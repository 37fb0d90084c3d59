// The groups of the selectable build, in the order that decides ties of the hit test:
// points and label parts, contours, structural lines, drawing elements, area symbols,
// relief symbols, talus, gravel and boulder, surface boundaries.
#include "app/contour_settings.h"
#include "canvas/canvas_caches.h"
#include "app/point_commands.h"
#include "areas/area_fill_scene.h"
#include "areas/project_area_fills.h"
#include "canvas/contour_display.h"
#include "cogo/dimension_scene.h"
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
#include "selection/scene_object_key.h"
#include "selection/scene_pick_index.h"
#include "selection/scene_record_lists.h"
#include "selection/scene_services.h"
#include "signs/point_sign_scene.h"
#include "app/workbench.h"

#include <cmath>

// Turns the project's points, contours, lines, drawing elements and symbols into one flat vector
// of selectable objects in screen coordinates. _build_selectable_groups drives it: the point group
// comes first because it overwrites the vector from the front and cuts off the rest, while later
// groups append. An exception costs the remainder of its group, and deleted keys are filtered out
// at the end. SymbolBuild holds the area and relief code that _build_symbol_scene_objects also
// uses. Keys carry record or cache-entry numbers which the key lookup reads back, so both sides
// must number alike.
QColor scene_symbol_line_colour(const QString& kind, bool dark)
{
    // These kinds keep their brown in both themes; kinds not named in this function follow the
    // theme, light grey on dark and black on light.
    if (kind == QLatin1String("landslide") || kind == QLatin1String("talus") || kind == QLatin1String("gravel") ||
        kind == QLatin1String("cliff_symbol") || kind == QLatin1String("rock_symbol"))
        return QColor(139, 69, 19);
    if (kind == QLatin1String("boulder"))
        return QColor(120, 72, 0);
    return dark ? QColor(200, 200, 200) : QColor(0, 0, 0);
}

// Returns the project's own list, not a copy, or null for a kind outside the table. cache_kind and
// direct_kind dereference the result without a test, so a name added to AREA_KINDS needs an entry
// here as well.
ModelList<AreaSymbolRecord>* scene_area_list(Project& project, const QString& kind)
{
    // Pointers to members let one static table serve whichever project is passed in; the list is
    // bound to the project at the return.
    static const std::pair<const char*, ModelList<AreaSymbolRecord> Project::*> lists[] = {
        {"forest", &Project::forest_areas},         {"forest_dxf", &Project::forest_dxf_areas},
        {"sparse_forest", &Project::sparse_forest_areas}, {"forest_regrowth", &Project::forest_regrowth_areas},
        {"windfall", &Project::windfall_areas},     {"clearcut", &Project::clearcut_areas},
        {"grass", &Project::grass_areas},           {"garden", &Project::garden_areas},
        {"tall_grass", &Project::tall_grass_areas}, {"reed", &Project::reed_areas},
        {"bush", &Project::bush_areas},             {"bush_dxf", &Project::bush_dxf_areas},
        {"herb_dxf", &Project::herb_dxf_areas},     {"garden_dxf", &Project::garden_dxf_areas},
        {"aquatic_dxf", &Project::aquatic_dxf_areas}, {"surface_dxf", &Project::surface_dxf_areas},
        {"stone", &Project::stone_areas},           {"lawn", &Project::lawn_areas},
        {"bog", &Project::bog_areas},               {"landslide", &Project::landslide_areas},
        {"talus", &Project::talus_areas},           {"gravel", &Project::gravel_areas},
        {"boulder", &Project::boulder_areas}};
    for (const auto& [name, list] : lists)
        if (kind == QLatin1String(name))
            return &(project.*list);
    return nullptr;
}

// Null for a kind that is not one of the four. _live_symbol_object relies on that to tell relief
// keys from area keys, while relief_kind dereferences the result directly.
ModelList<ReliefSymbolRecord>* scene_relief_list(Project& project, const QString& kind)
{
    if (kind == QLatin1String("cliff_symbol"))
        return &project.cliff_symbols;
    if (kind == QLatin1String("slope_symbol"))
        return &project.slope_symbols;
    if (kind == QLatin1String("rock_symbol"))
        return &project.rock_symbols;
    if (kind == QLatin1String("slope_fort_symbol"))
        return &project.slope_fortified_symbols;
    return nullptr;
}

namespace {


// Runs one group and swallows whatever it throws. How much is lost depends on how the callers cut
// their groups: the relief symbols have a call of their own, so a throw there still lets talus,
// gravel and boulder be built.
template <typename F>
void guarded(F&& group)
{
    try {
        group();
    } catch (...) {
        // A failing group ends there; what it made stays and the next group runs.
    }
}

// Appends the objects of area and relief symbols to `out`. It stores references to the state, the
// factory and the vector, so it must not outlive them; both users keep it as a local. It is filled
// by aggregate initialisation, so the order of the members matters.
struct SymbolBuild {
    const SceneState& state;
    const SceneObjectFactory& f;
    QColor fill;
    bool dark;
    // Picks the fill colour of area outlines: true gives the line colour at alpha 1 of 255, false
    // the theme's fill colour in `fill`.
    bool full;
    std::vector<SceneObject>& out;

    std::vector<QPointF> screen(const std::vector<PointPtr>& pts) const { return state.to_screen_points(pts); }
    // World radius to pixels, with a floor of 2 so that tiny circles can still be hit. At scale 10
    // a radius of 0.5 gives 5 pixels, while 0.1 gives 1 and is raised to 2. A negative radius
    // counts as 0.
    double radius(double r) const { return std::max(std::max(r, 0.0) * std::max(state.scale, 1e-6), 2.0); }

    // Emits the fill, the outline and the record's circles, in that order. A contour of two points
    // gives an outline without a fill, and a shorter one gives neither, though its circles are
    // still made.
    void area(const QString& kind, qint64 index, const AreaSymbolRecord& rec)
    {
        const QColor c = scene_symbol_line_colour(kind, dark);
        const std::vector<QPointF> ring = screen(rec.contour);
        // Item 0 of the key is the index, item 1 the part name and, for circles, item 2 the
        // number. _live_symbol_object reads the items by these positions.
        const auto key = [&](const char* part) { return scene_key(kind, {index, QString::fromLatin1(part)}); };
        if (ring.size() >= 3) {
            SceneObject fo = f.polyline(key("fill"), ring, true, true, c, 1.0,
                                        full ? QColor(c.red(), c.green(), c.blue(), 1) : fill);
            // The fill carries a single control point at the centroid of the ring, where the live
            // lookup of the same key puts one on each vertex.
            fo.control_points = {_polygon_centroid(ring)};
            out.push_back(std::move(fo));
        }
        if (ring.size() >= 2) {
            SceneObject co = f.polyline(key("contour"), ring, true, false, c);
            co.pen_style = ScenePenStyle::Dash;
            // With no explicit pattern the pen's plain Dash style applies; the lower relief edge
            // instead sets Custom with its own pattern.
            co.dash_pattern.reset();
            out.push_back(std::move(co));
        }
        for (std::size_t j = 0; j < rec.circles.size(); ++j) {
            const TalusCircle& tc = rec.circles[j];
            // A skipped circle leaves a gap in the numbers, because the key uses its position in
            // the record: if circle 1 of three is not finite, the keys are 0 and 2.
            if (!std::isfinite(tc.x) || !std::isfinite(tc.y) || !std::isfinite(tc.radius))
                continue;
            out.push_back(f.circle(scene_key(kind, {index, QStringLiteral("circle"), qint64(j)}),
                                   state.to_screen_coords(tc.x, tc.y), radius(tc.radius), true, c, 1.0, c));
        }
    }

    // Emits the band between the two edges, then the edges, strokes and circles. The parts are
    // independent: a record with just one usable edge still gets that edge, but no band.
    void relief(const QString& kind, qint64 index, const ReliefSymbolRecord& rec)
    {
        const QColor c = scene_symbol_line_colour(kind, dark);
        const std::vector<QPointF> up = screen(rec.upper), low = screen(rec.lower);
        const auto key = [&](const char* part) { return scene_key(kind, {index, QString::fromLatin1(part)}); };
        if (up.size() >= 2 && low.size() >= 2) {
            std::vector<QPointF> ring = up;
            // The lower edge is appended backwards so that the ring runs round the band. Upper A B
            // C and lower D E F, both drawn the same way, give A B C F E D; appended forwards, the
            // closing sides would cross.
            ring.insert(ring.end(), low.rbegin(), low.rend());
            out.push_back(f.polyline(key("fill"), ring, true, true, c, 1.0, fill));
        }
        if (up.size() >= 2)
            out.push_back(f.polyline(key("upper"), up, false, false, c, 2.0));
        if (low.size() >= 2) {
            SceneObject lo = f.polyline(key("lower"), low, false, false, c, 2.0);
            // The dashes, 6 on and 4 off, tell the lower edge from the solid upper one.
            // _live_symbol_object repeats the same values and must be changed together with these.
            lo.pen_style = ScenePenStyle::Custom;
            lo.dash_pattern = std::vector<double>{6, 4};
            out.push_back(std::move(lo));
        }
        for (std::size_t j = 0; j < rec.strokes.size(); ++j) {
            const ReliefStroke& s = rec.strokes[j];
            out.push_back(f.line(scene_key(kind, {index, QStringLiteral("stroke"), qint64(j)}),
                                 state.to_screen_coords(s.e1, s.n1), state.to_screen_coords(s.e2, s.n2), c));
        }
        for (std::size_t j = 0; j < rec.circles.size(); ++j) {
            const ReliefCircle& d = rec.circles[j];
            if (!std::isfinite(d.e) || !std::isfinite(d.n) || !std::isfinite(d.r))
                continue;
            out.push_back(f.circle(scene_key(kind, {index, QStringLiteral("circle"), qint64(j)}),
                                   state.to_screen_coords(d.e, d.n), radius(d.r), false, c));
        }
    }

    // One selectable object per generated fill element, in the order lines, strokes,
    // trees, placements (or surface marks), circles, polygons, triangles.
    void fill_elements(const QString& kind, qint64 n, const AreaFillEntry& e, double k)
    {
        const QColor c = scene_symbol_line_colour(kind, dark);
        // Remembers where this entry's objects begin, so that the closing loop touches them and
        // not what earlier areas left in `out`.
        const std::size_t first = out.size();
        const auto key = [&](const char* part, std::size_t j) {
            return scene_key(kind, {n, QString::fromLatin1(part), qint64(j)});
        };
        const auto at = [&](const QPointF& w) { return state.to_screen_coords(w.x(), w.y()); };
        for (std::size_t j = 0; j < e.fill.lines.size(); ++j)
            out.push_back(f.line(key("line", j), at(e.fill.lines[j].a), at(e.fill.lines[j].b), c));
        for (std::size_t j = 0; j < e.fill.strokes.size(); ++j)
            out.push_back(f.line(key("stroke", j), at(e.fill.strokes[j].a), at(e.fill.strokes[j].b), c));
        for (std::size_t j = 0; j < e.fill.trees.size(); ++j)
            out.push_back(f.circle(key("tree", j), at(e.fill.trees[j]), radius(e.fill.tree_radius), false, c));
        // The pick radius depends on the kind, the entry and the survey scale factor but not on
        // the single mark, so one value serves all circles of the branch below.
        const double pick_r = radius(area_placement_pick_radius_world(kind, e, k));
        // Surface marks replace the placements rather than adding to them. Both branches use the
        // part name "tree", so the key does not tell which list a circle came from.
        if (kind == QLatin1String("surface_dxf") && !e.outline_marks.empty()) {
            for (std::size_t j = 0; j < e.outline_marks.size(); ++j)
                out.push_back(f.circle(key("tree", j), at({e.outline_marks[j].east, e.outline_marks[j].north}), pick_r,
                                       false, c));
        } else {
            for (std::size_t j = 0; j < e.placements.size(); ++j)
                out.push_back(f.circle(key("tree", j), at({e.placements[j].east, e.placements[j].north}), pick_r,
                                       false, c));
        }
        const bool bush = kind == QLatin1String("bush") || kind == QLatin1String("bush_dxf");
        for (std::size_t j = 0; j < e.fill.circles.size(); ++j) {
            const FillCircle& fc = e.fill.circles[j];
            // For the two bush kinds the satellite circles get no object of their own. As with
            // skipped non-finite centres, the numbers of the remaining circles do not close up.
            if ((bush && is_area_bush_satellite_circle(fc)) || !std::isfinite(fc.east) || !std::isfinite(fc.north))
                continue;
            out.push_back(f.circle(key("circle", j), at({fc.east, fc.north}), radius(fc.radius), fc.filled, c));
        }
        // Shared by polygons and triangles. The part name keeps their keys apart, since both lists
        // are numbered from 0; a ring with fewer than 3 points makes no object but uses up its
        // number.
        const auto rings = [&](const char* part, const std::vector<FillRing>& list) {
            for (std::size_t j = 0; j < list.size(); ++j) {
                std::vector<QPointF> pts;
                for (const QPointF& p : list[j])
                    pts.push_back(at(p));
                if (pts.size() >= 3)
                    out.push_back(f.polyline(key(part, j), pts, true, true, c, 1.0, c));
            }
        };
        rings("polygon", e.fill.polygons);
        rings("triangle", e.fill.triangles);
        // The pattern metadata is set in one pass at the end, so an element type added above gets
        // it without further code.
        for (std::size_t i = first; i < out.size(); ++i) {
            apply_area_pattern_pick_metadata(out[i]);
            apply_area_pattern_selection_affordance(out[i]);
        }
    }

    // The 20 cache kinds are numbered by their cache entries (records of at least 3
    // contour vertices).
    void cache_kind(Project& pj, const QString& kind)
    {
        // The key number is the entry's place in the payload, not the record's place in the list.
        // With contours of 5, 2 and 4 vertices the payload has two entries, and the third record
        // gets number 1.
        const ModelList<AreaSymbolRecord>* list = scene_area_list(pj, kind);
        const std::shared_ptr<const AreaFillPayload> fills = project_area_fills(pj, kind);
        const double k = _survey_scale_factor(pj.survey_scale);
        for (std::size_t n = 0; n < fills->areas.size(); ++n) {
            const AreaFillEntry& e = fills->areas[n];
            // An entry whose source record is not in the list is passed over. The numbers of the
            // entries after it stay as they are.
            if (e.source_index < 0 || static_cast<std::size_t>(e.source_index) >= list->size())
                continue;
            area(kind, static_cast<qint64>(n), (*list)[static_cast<std::size_t>(e.source_index)]);
            fill_elements(kind, static_cast<qint64>(n), e, k);
        }
    }
    void direct_kind(Project& pj, const QString& kind)
    {
        // Unlike cache_kind, the key number here is the record's position in the list, so a record
        // with too few vertices still takes up a number.
        const ModelList<AreaSymbolRecord>* list = scene_area_list(pj, kind);
        // Stays null for a kind without a fill cache; such records get their outline, fill and
        // circles from area() alone.
        std::shared_ptr<const AreaFillPayload> fills;
        if (area_fill_kind_is_cached(kind))
            fills = project_area_fills(pj, kind);
        const double k = _survey_scale_factor(pj.survey_scale);
        // Moves on only when an entry matches the current record. With entries for records 0 and
        // 2, record 1 finds the entry of record 2 waiting and leaves it, and record 2 then takes
        // it. Entries out of order would stall this walk.
        std::size_t next = 0; // entries follow the records in order
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::size_t first = out.size();
            area(kind, static_cast<qint64>(i), (*list)[i]);
            // Starts before area(), so the outline and fill get the pattern metadata as well as
            // the circles. In cache_kind the objects from area() go without it.
            for (std::size_t o = first; o < out.size(); ++o) { // talus circles
                apply_area_pattern_pick_metadata(out[o]);
                apply_area_pattern_selection_affordance(out[o]);
            }
            if (fills && next < fills->areas.size() && fills->areas[next].source_index == static_cast<int>(i))
                fill_elements(kind, static_cast<qint64>(i), fills->areas[next++], k);
        }
    }
    void relief_kind(Project& pj, const QString& kind)
    {
        const ModelList<ReliefSymbolRecord>* list = scene_relief_list(pj, kind);
        for (std::size_t i = 0; i < list->size(); ++i)
            relief(kind, static_cast<qint64>(i), (*list)[i]);
    }
};

} // namespace

// Builds all area and relief symbols, without points, lines or signs. The key lookup scans the
// result when its map lacks a symbol key. Nothing is caught here, so an exception reaches the
// caller; a hidden symbol layer or a missing workbench gives an empty list.
std::vector<SceneObject> CanvasScene::_build_symbol_scene_objects(const SceneState& state)
{
    std::vector<SceneObject> out;
    if (!canvas().workbench() || !canvas()._is_layer_visible(QStringLiteral("action_symbols")))
        return out;
    const SceneObjectFactory f = _scene_object_factory();
    SymbolBuild b{state, f, ::_get_fill_color(canvas().cached_dark_theme()), canvas().workbench()->is_dark_theme(), false, out};
    // Names 0 to 19 of AREA_KINDS are the cached kinds and 20 to 22 the direct ones, with the
    // relief kinds built in between. Reordering AREA_KINDS therefore changes both the numbering
    // scheme of a kind and its place in ties.
    for (std::size_t i = 0; i < 20; ++i)
        b.cache_kind(canvas().project(), QString::fromLatin1(scene_keys::AREA_KINDS[i]));
    for (const char* kind : scene_keys::RELIEF_KINDS)
        b.relief_kind(canvas().project(), QString::fromLatin1(kind));
    for (std::size_t i = 20; i < 23; ++i)
        b.direct_kind(canvas().project(), QString::fromLatin1(scene_keys::AREA_KINDS[i]));
    return out;
}

// With `only` null everything is built; otherwise just the listed points and contour lines, plus
// the remaining groups when `others` is set. The workbench must exist, as it is dereferenced at
// once. A hidden point layer clears `out`, so no object of the previous list survives in either
// case.
void CanvasScene::_build_selectable_groups(const SceneState& state, std::vector<SceneObject>& out,
                                           const SelectableSubset* only)
{
    Project& pj = canvas().project();
    const SceneObjectFactory f = _scene_object_factory();
    const bool dark = canvas().workbench()->is_dark_theme();
    const QColor ink = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    // Allows 4 objects per point, the point and its three label parts, and 2 per drawing element:
    // 1000 points and 200 elements reserve 5424. A subset is usually far smaller, so it skips
    // this.
    if (!only)
        out.reserve(pj.points.size() * 4 + pj.draw_elements.size() * 2 + 1024);
    // `out` may hold the objects of the previous list: the point group writes over them.
    if (canvas()._is_layer_visible(QStringLiteral("action_points")))
        guarded([&] { _build_point_objects(state, f, ink, out, only ? &only->points : nullptr); });
    else
        out.clear();
    if (canvas()._is_layer_visible(QStringLiteral("action_contours")))
        guarded([&] { _build_contour_objects(state, f, out, only ? &only->contours : nullptr); });
    if (!only || only->others)
        _build_unindexed_groups(state, f, ink, out);
    // One pass over all groups. Points are not tested earlier, so this is where a deleted one
    // goes; remove_if keeps the order of the rest, on which ties depend.
    if (!canvas().project().deleted_scene_object_keys.isEmpty())
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [&](const SceneObject& o) { return _is_scene_object_deleted(o.key); }),
                  out.end());
}

// Structural lines, drawing elements, symbols, signs and surface boundaries.
void CanvasScene::_build_unindexed_groups(const SceneState& state, const SceneObjectFactory& f, const QColor& ink,
                                          std::vector<SceneObject>& out)
{
    Project& pj = canvas().project();
    const bool dark = canvas().workbench()->is_dark_theme();
    if (canvas()._is_layer_visible(QStringLiteral("action_structure_lines")))
        guarded([&] {
            // The lookup functions repeat this pair of colours for "struct_line" keys, so a change
            // here has to be made there too.
            const QColor c = dark ? QColor(255, 105, 180) : QColor(255, 0, 255);
            // The key takes the index stored with the base line, not the loop position; the lookup
            // compares against the same stored index.
            for (const auto& [index, poly] : canvas_structural_cache(canvas().widget()).bases) {
                std::vector<QPointF> pts;
                for (const QPointF& p : poly)
                    pts.push_back(state.to_screen_coords(p.x(), p.y()));
                if (pts.size() >= 2)
                    out.push_back(f.polyline(scene_key("struct_line", {qint64(index)}), pts, false, false, c, 2.0));
            }
        });
    if (canvas()._is_layer_visible(QStringLiteral("action_draw")))
        guarded([&] {
            // The context points at `state` and the factory of the caller, so it may not be kept
            // beyond this group.
            DrawSceneContext ctx;
            ctx.state = &state;
            ctx.factory = &f;
            ctx.base = ink;
            ctx.survey_scale = pj.survey_scale;
            ctx.fill_color = ::_get_fill_color(canvas().cached_dark_theme());
            ctx.full_build = true;
            for (const DrawElementPtr& e : pj.draw_elements) {
                // Dimensions and the elements that belong to one through dim_parent_id are left
                // out here, because the call after the loop adds each dimension as a whole.
                // Without this test their parts could be picked separately.
                if (!e || !e->draw || e->element_type == QLatin1String("aligned_dimension") ||
                    e->element_type == QLatin1String("angular_dimension") ||
                    e->data.contains(QStringLiteral("dim_parent_id")))
                    continue;
                for (SceneObject& o : build_draw_scene_objects(*e, ctx))
                    out.push_back(std::move(o));
            }
            // A dimension is one object over its lines and text.
            append_dimension_scene_objects(pj.draw_elements.vec(), state, ink, pj.survey_scale, out);
        });
    if (canvas()._is_layer_visible(QStringLiteral("action_symbols"))) {
        // One builder serves the three groups below. They share nothing but `out`, so a group that
        // breaks off does not disturb the next.
        SymbolBuild b{state, f, ::_get_fill_color(canvas().cached_dark_theme()), dark, true, out};
        guarded([&] {
            for (std::size_t i = 0; i < 20; ++i)
                b.cache_kind(pj, QString::fromLatin1(scene_keys::AREA_KINDS[i]));
        });
        guarded([&] {
            for (const char* kind : scene_keys::RELIEF_KINDS)
                b.relief_kind(pj, QString::fromLatin1(kind));
        });
        guarded([&] {
            for (std::size_t i = 20; i < 23; ++i)
                b.direct_kind(pj, QString::fromLatin1(scene_keys::AREA_KINDS[i]));
        });
        guarded([&] { build_point_sign_scene_objects(canvas().project(), state, f, out); });
        guarded([&] { build_line_sign_scene_objects(canvas(), state, f, dark, out); });
    }
    if (canvas()._is_layer_visible(QStringLiteral("action_surface_contours")))
        guarded([&] {
            // The position in completed_contours becomes the key number; a contour that yields no
            // object is skipped without shifting the others.
            for (std::size_t i = 0; i < canvas().project().completed_contours.size(); ++i)
                if (auto o = _make_surface_contour_scene_object(static_cast<int>(i), canvas().project().completed_contours[i], state))
                    out.push_back(std::move(*o));
        });
}

namespace {

// The objects of `out` written over in order, then new ones; finish() drops the rest.
struct ReusedObjects {
    // Slots before `used` hold finished objects, and those from `used` on are leftovers or a slot
    // still being filled.
    std::vector<SceneObject>& out;
    std::size_t used = 0;

    // Hands out the slot at `used` without claiming it; a second call before keep() returns the
    // same slot, reset again. The reference is good until the next call, since emplace_back may
    // move the vector's storage.
    SceneObject& next()
    {
        if (used == out.size())
            return out.emplace_back();
        // Callers append to key.items, so a reused slot has to come back empty, or the old point's
        // name would stay in front of the new one.
        reset_scene_object(out[used]);
        return out[used];
    }
    void keep() { ++used; }
    // With 10 old objects and 7 written, the last 3 are erased. A slot taken but not kept goes as
    // well.
    void finish() { out.erase(out.begin() + static_cast<std::ptrdiff_t>(used), out.end()); }
};

} // namespace

// The points and their label parts, written over the objects `out` holds (the previous
// list's): their lists keep their memory. `out` ends with these objects only.
void CanvasScene::_build_point_objects(const SceneState& state, const SceneObjectFactory& f, const QColor& ink,
                                       std::vector<SceneObject>& out, const std::vector<std::uint32_t>* only)
{
    ReusedObjects objects{out};
    // If the build breaks off, the tail of the previous list must still be cut before guarded()
    // swallows the exception; otherwise outdated points would stay selectable behind the new ones.
    try {
        const double h = _point_label_height_m();
        const PointLabelSwitches sw{canvas()._is_layer_visible(QStringLiteral("action_point_name")),
                                    canvas()._is_layer_visible(QStringLiteral("action_point_height")),
                                    canvas()._is_layer_visible(QStringLiteral("action_point_desc"))};
        const bool labels = sw.name || sw.height || sw.desc;
        const double radius = std::max(2, canvas().point_size());
        const PointsPayload& pts = canvas_points_cache(canvas().widget());
        PlainLabelFace plain;
        // A QString shares its data when assigned, so one static string spares an allocation for
        // every point.
        static const QString point_kind = QStringLiteral("point");
        const std::size_t count = only ? only->size() : pts.entries.size();
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t at = only ? (*only)[k] : k;
            // An index beyond the current entries is ignored instead of read.
            if (at >= pts.entries.size())
                continue;
            const PointsCacheEntry& e = pts.entries[at];
            const Point& p = *e.point;
            SceneObject& po = objects.next();
            po.key.kind = point_kind;
            po.key.items.emplace_back(p.name);
            f.fill_point(po, state.to_screen_coords(e.pos.x(), e.pos.y()), radius, ink, ink);
            objects.keep();
            if (!labels)
                continue;
            for (const PointLabelSegment& seg :
                 _label_segments(p, e.pos, state, h, point_shown_height(p, canvas().workbench()), sw, &plain)) {
                // Tested before a slot is taken, so a hidden label part costs no reset or text
                // fill.
                if (_is_scene_object_deleted(seg.key))
                    continue;
                SceneObject& to = objects.next();
                to.key = seg.key;
                f.fill_text(to, seg.anchor, seg.text, 0.0, seg.font_px, ink, seg.italic);
                objects.keep();
            }
        }
    } catch (...) {
        objects.finish();
        throw;
    }
    objects.finish();
}

void CanvasScene::_build_contour_objects(const SceneState& state, const SceneObjectFactory& f,
                                         std::vector<SceneObject>& out,
                                         const std::vector<std::pair<std::uint32_t, std::uint32_t>>* only)
{
    const int iterations = contour_chaikin_iterations(canvas().workbench()->contour_display_settings());
    const auto& levels = canvas().project().elevation_contours;
    if (only) {
        // The pairs are checked against the current levels, because _contour_scene_object indexes
        // with them unchecked. Objects come out in the order of the pairs, whereas the full build
        // goes level by level.
        for (const auto& [ci, pi] : *only)
            if (ci < levels.size() && pi < levels[ci].polylines.size())
                if (auto o = _contour_scene_object(state, f, ci, pi, iterations))
                    out.push_back(std::move(*o));
        return;
    }
    for (std::size_t ci = 0; ci < levels.size(); ++ci)
        for (std::size_t pi = 0; pi < levels[ci].polylines.size(); ++pi)
            if (auto o = _contour_scene_object(state, f, ci, pi, iterations))
                out.push_back(std::move(*o));
}

// One contour polyline: the smoothed path as painted with grips on the stored vertices,
// or (iterations < 0) the stored vertices themselves with grips numbered 0, 1, 2, ...
std::optional<SceneObject> CanvasScene::_contour_scene_object(const SceneState& state, const SceneObjectFactory& f,
                                                                std::size_t ci, std::size_t pi, int iterations)
{
    const ElevationContour& level = canvas().project().elevation_contours[ci];
    const QColor c = level.thick ? QColor(120, 72, 0) : QColor(160, 100, 40);
    // `raw` keeps world coordinates for the smoothing, `grips` the same vertices on screen.
    // `grips` and `indices` grow together, so entry n of one belongs to entry n of the other.
    std::vector<QPointF> raw, grips;
    std::vector<int> indices;
    for (std::size_t v = 0; v < level.polylines[pi].size(); ++v) {
        const QPointF& p = level.polylines[pi][v];
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue;
        raw.push_back(p);
        grips.push_back(state.to_screen_coords(p.x(), p.y()));
        // If vertex 1 of four is not finite, the smoothed form numbers its grips 0, 2, 3, the
        // stored positions, and the unsmoothed form 0, 1, 2.
        indices.push_back(iterations < 0 ? static_cast<int>(indices.size()) : static_cast<int>(v));
    }
    if (raw.size() < 2)
        return std::nullopt;
    std::vector<QPointF> screen;
    if (iterations < 0) {
        screen = grips;
    } else {
        std::vector<QPointF> smooth;
        // A failure of the smoothing costs the curve but not the object: the line stays selectable
        // along its stored vertices.
        try {
            smooth = _smooth_contour_polyline(raw, iterations);
        } catch (...) {
            smooth = raw;
        }
        screen.reserve(smooth.size());
        for (const QPointF& p : smooth)
            screen.push_back(state.to_screen_coords(p.x(), p.y()));
    }
    if (screen.size() < 2)
        return std::nullopt;
    SceneObject o = f.polyline(scene_key("contour", {qint64(ci), qint64(pi)}), std::move(screen), false, false, c,
                               level.thick ? 2.0 : 1.0);
    // Replaces the control points with the stored vertices; the smoothed path can have many more
    // points than there are grips.
    o.control_points = std::move(grips);
    o.control_point_indices = std::move(indices);
    return o;
}
