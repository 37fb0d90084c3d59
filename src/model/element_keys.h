/*
 * Names the texts that drawing elements are stored and looked up by. The type_ constants are
 * values of DrawElement::element_type, the plain ones are keys into its data map, and the part_
 * ones name a piece of an element in a scene key. Keys and types pass through to_dict and
 * from_dict as written, so changing a text here cuts off maps written with the old one. from_dict
 * spells its keys as its own literals, which have to change together with these constants. Being
 * inline, each constant is one object shared by the files that include it.
 */
#pragma once
// The data keys and type tags of drawing elements and annotation marks: one definition
// shared by the painters, the tools that create the elements and their editors.
#include <QString>

namespace element_keys {

// --- Element types ---
inline const QString type_line = QStringLiteral("line");
// from_dict does not check a type against these tags: an unfamiliar text is kept as it stands, and
// a map without a type counts as type_line.
inline const QString type_polyline = QStringLiteral("polyline");
inline const QString type_circle = QStringLiteral("circle");
inline const QString type_arc = QStringLiteral("arc");
inline const QString type_text = QStringLiteral("text");
inline const QString type_dimension_text = QStringLiteral("dimension_text");
inline const QString type_stationing_text = QStringLiteral("stationing_text");
inline const QString type_stationing_mark = QStringLiteral("stationing_mark");
inline const QString type_coord_leader = QStringLiteral("coord_leader");
inline const QString type_aligned_dimension = QStringLiteral("aligned_dimension");
inline const QString type_angular_dimension = QStringLiteral("angular_dimension");
inline const QString type_floor_height_mark = QStringLiteral("floor_height_mark");
inline const QString type_slope_height_mark = QStringLiteral("slope_height_mark");
inline const QString type_water_edge_mark = QStringLiteral("water_edge_mark");

// --- "line" ---
inline const QString p1 = QStringLiteral("p1");
// p1 and p2 are on the point list of read_entry, as are start and end, so a two-item list read
// under them turns into a pair and first() and second() work on it.
inline const QString p2 = QStringLiteral("p2");
// Older line records and stationing ticks.
inline const QString start = QStringLiteral("start");
inline const QString end = QStringLiteral("end");

// --- "polyline" (plain, rectangle, stairs, polygon) and "arc" ---
inline const QString points = QStringLiteral("points");
inline const QString is_regular_polyline = QStringLiteral("is_regular_polyline");
// If a flag is stored as Int 1 instead of Bool true, truthy() still gives true, but as_bool()
// throws and a comparison with true fails.
inline const QString is_polygon = QStringLiteral("is_polygon");
// Nested deeper than points: a list of segments, each a pair of ends, each end a pair when it has
// two items. The general rule of read_entry stops at the segments, so this key has its own.
inline const QString hatching = QStringLiteral("hatching");
inline const QString filled = QStringLiteral("filled");
inline const QString original_flags = QStringLiteral("original_flags");

// --- "circle" and "arc" ---
inline const QString center = QStringLiteral("center");
// Numbers keep their kind through to_dict and from_dict. to_double() reads 5 and 5.0 alike,
// whereas as_real() throws on an Int 5.
inline const QString radius = QStringLiteral("radius");
inline const QString start_angle = QStringLiteral("start_angle");
inline const QString end_angle = QStringLiteral("end_angle");

// --- Texts ("text", "dimension_text", "stationing_text") ---
inline const QString position = QStringLiteral("position");
// The same text as type_text and part_text, in another role: here it is a key of the data map. The
// compiler cannot tell them apart, as they are all QString.
inline const QString text = QStringLiteral("text");
inline const QString rotation = QStringLiteral("rotation");  // clockwise on screen (dimension texts: ccw in plane)
inline const QString font_size = QStringLiteral("font_size");  // stationing texts, metres
inline const QString station_point = QStringLiteral("station_point");

// --- Line style ---
inline const QString line_type = QStringLiteral("line_type");
inline const QString line_type_label = QStringLiteral("line_type_label");
inline const QString line_style = QStringLiteral("line_style");
// The unit belongs to the key: line_width_mm and line_width_px are separate entries, and one map
// can hold both.
inline const QString line_width_mm = QStringLiteral("line_width_mm");
inline const QString line_width_px = QStringLiteral("line_width_px");
inline const QString line_color = QStringLiteral("line_color");
inline const QString color = QStringLiteral("color");
inline const QString dash_length_mm = QStringLiteral("dash_length_mm");
inline const QString dash_length2_mm = QStringLiteral("dash_length2_mm");
inline const QString dash_gap_mm = QStringLiteral("dash_gap_mm");
// One letter from dash_length_mm, yet find() compares whole keys, so a length stored under one is
// absent under the other.
inline const QString dash_length_m = QStringLiteral("dash_length_m");
inline const QString dot_length_m = QStringLiteral("dot_length_m");
inline const QString gap_length_m = QStringLiteral("gap_length_m");

// --- Text style ---
inline const QString font_family = QStringLiteral("font_family");
inline const QString font_size_mm = QStringLiteral("font_size_mm");
inline const QString font_size_m = QStringLiteral("font_size_m");
inline const QString height = QStringLiteral("height");
inline const QString font_bold = QStringLiteral("font_bold");
inline const QString font_italic = QStringLiteral("font_italic");
inline const QString font_underline = QStringLiteral("font_underline");
inline const QString text_color = QStringLiteral("text_color");
inline const QString align_h = QStringLiteral("align_h");
inline const QString align_v = QStringLiteral("align_v");

// --- Dimensions ---
inline const QString dim_id = QStringLiteral("dim_id");
inline const QString dim_parent_id = QStringLiteral("dim_parent_id");
inline const QString anchor_corner = QStringLiteral("anchor_corner");
inline const QString baseline_deg = QStringLiteral("baseline_deg");

// --- "coord_leader" ---
inline const QString point = QStringLiteral("point");
inline const QString text_position = QStringLiteral("text_position");
inline const QString north_text = QStringLiteral("north_text");
inline const QString east_text = QStringLiteral("east_text");
inline const QString north_text_rotation = QStringLiteral("north_text_rotation");
inline const QString east_text_rotation = QStringLiteral("east_text_rotation");
// Not on the point list of read_entry, and neither are the other _pos keys: a pair of numbers
// written here is read back as a two-item list, so as_list() works on it and first() throws.
inline const QString leader_end_pos = QStringLiteral("leader_end_pos");
inline const QString underline_start_pos = QStringLiteral("underline_start_pos");
inline const QString underline_end_pos = QStringLiteral("underline_end_pos");
inline const QString north_text_pos = QStringLiteral("north_text_pos");
inline const QString east_text_pos = QStringLiteral("east_text_pos");

// --- "floor_height_mark", "slope_height_mark" ---
inline const QString triangle_local_vertices = QStringLiteral("triangle_local_vertices");
// Read back as a pair through a rule of its own, with the same result as a point key;
// text_world_position has no such rule.
inline const QString text_local_position = QStringLiteral("text_local_position");
inline const QString triangle_side = QStringLiteral("triangle_side");
inline const QString text_world_position = QStringLiteral("text_world_position");
inline const QString circle_radius = QStringLiteral("circle_radius");

// --- "water_edge_mark" ---
inline const QString top_text = QStringLiteral("top_text");
inline const QString bottom_text = QStringLiteral("bottom_text");
inline const QString top_text_rotation = QStringLiteral("top_text_rotation");
inline const QString bottom_text_rotation = QStringLiteral("bottom_text_rotation");
inline const QString water_edge_circle_radius_m = QStringLiteral("water_edge_circle_radius_m");
inline const QString water_edge_line_shift = QStringLiteral("water_edge_line_shift");
inline const QString line_start_world_pos = QStringLiteral("line_start_world_pos");
inline const QString line_end_world_pos = QStringLiteral("line_end_world_pos");
inline const QString top_text_world_pos = QStringLiteral("top_text_world_pos");
inline const QString bottom_text_world_pos = QStringLiteral("bottom_text_world_pos");

// --- Parts of an element, the third item of a ("draw", identity, part) scene key ---
inline const QString part_triangle = QStringLiteral("triangle");
inline const QString part_text = QStringLiteral("text");
inline const QString part_circle = QStringLiteral("circle");
inline const QString part_line = QStringLiteral("line");
// Equal to the data key top_text but separate from it: changing one constant does not change the
// other.
inline const QString part_top_text = QStringLiteral("top_text");
inline const QString part_bottom_text = QStringLiteral("bottom_text");
inline const QString part_leader = QStringLiteral("leader");
inline const QString part_underline = QStringLiteral("underline");
inline const QString part_north_text = QStringLiteral("north_text");
inline const QString part_east_text = QStringLiteral("east_text");

} // namespace element_keys
