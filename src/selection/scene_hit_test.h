#pragma once
// Pick distances, window boxes and the two pickers over a list of scene objects, in
// screen pixels. Widget-free: the canvas supplies the list, the bucket priority of a key
// and the click.
#include "selection/scene_object.h"

#include <QPointF>

#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

inline constexpr double kDefaultPickRadiusPx = 18.0;

// The plane distance from p to the closed segment a-b (to a when a and b coincide).
double _distance_point_to_segment(const QPointF& p, const QPointF& a, const QPointF& b);

// A key of three or more items whose kind is an area or relief kind and whose third item
// is "fill": never picked.
bool is_area_symbol_fill_key(const SceneObjectKey& key);
// Objects with a stroke a line operation can use: lines, polylines, polygons, circles, arcs.
bool is_linear_trim_scene_object(const SceneObject& obj);

// The general pick distance of one object, infinity when it cannot be picked.
double _scene_object_distance_px(const SceneObject& obj, const QPointF& click);
// The distance to the object's stroke only (no interiors).
double _scene_object_linear_pick_distance_px(const SceneObject& obj, const QPointF& click);

// Screen box (x1, y1, x2, y2) for window selection; none for shapes a window never takes.
struct ScreenBox {
    double x1, y1, x2, y2;
};
std::optional<ScreenBox> _scene_object_screen_bounds(const SceneObject& obj);
// The box of a text object of that anchor, text and font size (a size of 0 or less
// counts as 12 px), as the one above gives it.
ScreenBox text_screen_box(QPointF anchor, const QChar* text, int length, double font_px);

// Best object under the click among `objects` in list order: highest bucket priority,
// then strictly nearer; each object within its own pick radius (linear: 18 px, stroke
// distance, linear objects only). `priority` maps a key to 0, 1 or 2; it is asked only
// for objects within reach. Fill keys are never picked. Nothing: -1.
using KeyPriority = std::function<int(const SceneObjectKey&)>;
std::ptrdiff_t find_nearest_scene_object_index(const std::vector<SceneObject>& objects, const QPointF& click,
                                               const KeyPriority& priority, bool linear);
// The same over a cached list, skipping by the list's pick boxes (made on first use).
std::ptrdiff_t find_nearest_scene_object_index(const SelectableSceneObjects& list, const QPointF& click,
                                               const KeyPriority& priority, bool linear);

// The same over lists that follow one another in build order: the part and the position
// in it of the best object; index -1 for none.
struct PartPick {
    std::size_t part = 0;
    std::ptrdiff_t index = -1;
};
PartPick find_nearest_scene_object_in_parts(const std::vector<const SelectableSceneObjects*>& parts,
                                            const QPointF& click, const KeyPriority& priority, bool linear);

// (x1, y1, x2, y2) that holds every click within the object's reach (its pick radius,
// at least 18 px); an object that is never picked gets an empty box, a dimension (whose
// text box the dimension painters measure) an unbounded one.
std::array<double, 4> scene_object_pick_box(const SceneObject& obj);
