#pragma once
// The drawing-elements layer: lines, polylines, circles, arcs, texts, dimension texts,
// stationing and coordinate leaders, and the masking fills of closed rectangles, stairs
// and polygons. Widget-free: the canvas fills an ElementPaintContext per frame.
#include "canvas/canvas_types.h"
#include "model/data_value.h"
#include "model/draw_element.h"
#include "model/scene_state.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

// What the element painters ask of the canvas and of the selection subsystem. Every
// query left empty answers "no" (and the text style map answers the element's data).
struct ElementPaintContext {
    double survey_scale = 1000.0;  // denominator as it stands: k = survey_scale / 1000
    bool draw_switch = true;       // View > Draw
    const std::vector<DrawElementPtr>* elements = nullptr;
    std::function<bool(const SceneObjectKey&)> is_selected;
    std::function<bool(const SceneObjectKey&)> is_drag_excluded;
    // Parts hidden by Delete (a whole element is removed instead).
    std::function<bool(const SceneObjectKey&)> is_hidden;
    std::function<void(QPen&, const SceneObjectKey&, double scale)> apply_pen_override;
    // The element's data merged with the style override of its key or part.
    std::function<DataMap(const DrawElement&, const QString& part)> text_style_map;
    // The whole object an element is a member of when that object's key has a record (a
    // dimension's lines and text); that record lies between the element's data and its own.
    std::function<std::optional<SceneObjectKey>(const DrawElement&)> group_key;
    // The style override record of a key (empty when none).
    std::function<DataMap(const SceneObjectKey&)> record;
    std::function<bool(const DrawElement&)> is_dimension_group_selected;
    // Left out of the grip-drag background (the drag draws it).
    std::function<bool(const DrawElement&)> skip_main_draw;
    // A grip drag holds the text grip of this dimension parent.
    std::function<bool(const DrawElement& parent)> dimension_text_dragged;
    // The elements picked in the pick-to-delete mode; null while the mode is off.
    const std::vector<DrawElementPtr>* picked_for_delete = nullptr;
    // Previews of a dimension being placed: the lines in plane coordinates, the text on
    // screen. Called only while their tool is on.
    std::function<void(QPainter&, const SceneState&)> dimension_preview_world;
    std::function<void(QPainter&, const SceneState&)> dimension_preview_screen;
    // The pending mark lists of the frame, filled with the marks met in the list.
    std::vector<DrawElementPtr>* pending_floor = nullptr;
    std::vector<DrawElementPtr>* pending_slope = nullptr;
    std::vector<DrawElementPtr>* pending_water = nullptr;

    double k() const { return survey_scale / 1000.0; }
    bool selected(const SceneObjectKey& key) const;
    bool excluded(const SceneObjectKey& key) const;
    bool hidden(const SceneObjectKey& key) const;
    bool picked(const DrawElement& e) const;
    void override_pen(QPen& pen, const SceneObjectKey& key, double scale) const;
    DataMap style_map(const DrawElement& e, const QString& part = QString()) const;
    std::optional<SceneObjectKey> group_of(const DrawElement& e) const;
    DataMap record_of(const SceneObjectKey& key) const;
    bool skip(const DrawElement& e) const;
};

// ("draw", identity) and ("draw", identity, part).
SceneObjectKey draw_key(const DrawElement& e);
SceneObjectKey draw_part_key(const DrawElement& e, const QString& part);
// ("draw", identity, "hatch", i): the stairs hatch line at position i of its list.
SceneObjectKey draw_hatch_key(const DrawElement& e, std::size_t index);

enum class MarkKind { none, floor, slope, water };
// The mark kind of a type name, compared lower-cased with every name the marks go by.
MarkKind mark_kind_of(const QString& element_type);

// The masking colour: the canvas background, (254, 254, 254) light, (30, 30, 30) dark.
QColor _get_fill_color(bool dark);

// The pen of a line-like element: colour, width (px, or paper mm x k x scale, at least 1)
// and the dash pattern in pen widths (every entry above zero); cosmetic, flat, mitre.
QPen _line_pen_from_data(const DataMap& data, double k, double scale, bool dark);
// Font pixel size of a height in ground metres: height x scale in 4..64, rounded.
int text_pixel_size(double height_m, double scale);
// A text font from a style map: family, bold, italic and underline with their defaults.
QFont text_font_from_style(const DataMap& style, const QString& default_family, bool default_italic, int pixel_size);

// The whole layer (nothing when the state is invalid, the switch off or no elements).
void render_draw_elements(QPainter& painter, const SceneState& state, bool dark, const ElementPaintContext& ctx);
// The masking fills in the background colour; every failure is swallowed.
void draw_rectangle_stairs_fills(QPainter& painter, const SceneState& state, bool dark,
                                 const ElementPaintContext& ctx);
// True for a closed rectangle, stairs or polygon ring (not a plain polyline).
bool element_masks_below(const DrawElement& e);
