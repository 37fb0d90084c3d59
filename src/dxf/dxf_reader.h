#pragma once
// DXF reader: ASCII and binary DXF, R12 to R2018 group layout.
//
// Plain mode refuses a damaged document (throws dxf::DxfError); recovery mode
// repairs what it can (truncated file, missing sections or ENDSEC/EOF, stray or
// malformed group codes and values) and keeps the rest, listing what it repaired
// in Document::warnings.
//
// Entities keep their decoded geometry (the fields below, filled by kind) and their
// raw groups (Entity::raw_groups), so callers can reach any group the decoder does
// not interpret. Coordinates are as stored: no OCS to WCS conversion.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

class QFile;

namespace dxf {

class DxfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ReadMode { plain, recover };

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// One vertex of a linear entity, with what its record carried.
struct Vertex {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool has_z = false;       // the record held a z value (or an elevation applied)
    double start_width = 0.0; // LWPOLYLINE 40 / VERTEX 40
    double end_width = 0.0;   // LWPOLYLINE 41 / VERTEX 41
    double bulge = 0.0;       // 42
    int flags = 0;            // VERTEX 70
};

// One raw group: code and value text exactly as stored (trimmed of the line end).
// For binary files the value is rendered as text (reals in shortest round-trip form).
struct Group {
    int code = 0;
    std::string_view value;
};

// Storage that raw groups point into; shared by a document and the entities copied out of it.
struct RawStore;

// A hatch boundary path, always as a polyline: curved edges (arcs, ellipse arcs,
// splines) and bulged segments of polyline paths are converted to vertices.
struct HatchPath {
    int flags = 0; // 92
    bool closed = true;
    std::vector<Vertex> vertices;
};

// Data the rarer kinds carry; empty for LINE, POINT and the polylines.
struct EntityExtra {
    // TEXT / MTEXT / ATTRIB: decoded text (MTEXT formatting codes removed, %%c/%%d/%%p
    // and \U+XXXX resolved), the text style and layout.
    std::string text;
    std::string style;
    double height = 0.0;
    double width_factor = 1.0;
    double oblique = 0.0;
    int halign = 0;         // 72
    int valign = 0;         // 73 (TEXT); MTEXT attachment point 71 goes here too
    Vec3 align_point;       // 11/21/31
    bool has_align_point = false;

    // INSERT
    std::string block_name; // 2
    Vec3 scale{1.0, 1.0, 1.0};
    int column_count = 1, row_count = 1;
    double column_spacing = 0.0, row_spacing = 0.0;

    // ELLIPSE: major axis (11/21/31) relative to the centre, ratio 40, params 41/42.
    Vec3 major_axis;
    double ratio = 1.0;

    // SPLINE
    int degree = 3;
    std::vector<double> knots;
    std::vector<double> weights;
    std::vector<Vertex> fit_points;

    // POLYLINE polyface mesh and MESH: faces as vertex indices (0-based).
    std::vector<std::vector<int>> faces;

    // HATCH
    std::string pattern_name;
    bool solid_fill = false;
    int hatch_style = 0;     // 75
    std::vector<HatchPath> paths;
};

struct Entity {
    std::string type;        // "LINE", "LWPOLYLINE", ... as stored (upper case)
    std::string handle;      // 5 (105 for DIMSTYLE); empty when missing
    std::string owner;       // 330
    std::string layer = "0"; // 8
    std::string linetype;    // 6; empty = BYLAYER
    int color = 256;         // 62: ACI 1..255, 0 BYBLOCK, 256 BYLAYER; negative = layer off
    std::optional<std::uint32_t> true_color; // 420, 0x00RRGGBB
    int lineweight = -1;     // 370: hundredths of mm, -1 BYLAYER, -2 BYBLOCK, -3 default
    double linetype_scale = 1.0; // 48
    bool paper_space = false;    // 67 = 1
    int flags = 0;           // 70 (polyline flags, closed bit 1, ...)
    double thickness = 0.0;  // 39
    double elevation = 0.0;  // 38 (LWPOLYLINE), POLYLINE 30 of its 10 group
    bool has_elevation = false;
    Vec3 extrusion{0.0, 0.0, 1.0}; // 210/220/230

    // Geometry by kind:
    //  POINT            vertices[0] = location
    //  LINE             vertices = start, end
    //  LWPOLYLINE       vertices (z = elevation, has_z when 38 present); closed = flags & 1
    //  POLYLINE         vertices = its VERTEX records (polyface: the location vertices,
    //                   faces in extra().faces); SEQEND consumed
    //  3DFACE, SOLID,   vertices = the corners stored (10..13), in order; has_z per corner
    //  TRACE, WIPEOUT   (WIPEOUT: 10 insertion, 11 U vector, 12 V vector, then the 14 clip
    //                   vertices)
    //  MESH             vertices = the 92-counted vertices; faces in extra().faces
    //  SPLINE           vertices = control points; extra().fit_points
    //  CIRCLE, ARC      point = centre, radius, start_angle/end_angle in degrees
    //  ELLIPSE          point = centre, extra().major_axis/ratio, start/end param (radians)
    //  TEXT, MTEXT      point = insertion point, rotation in degrees, extra() text fields
    //  INSERT           point = insertion point, rotation, extra().block_name/scale
    //  HATCH            extra() paths and fill
    std::vector<Vertex> vertices;
    Vec3 point;
    bool has_point = false;
    bool point_has_z = false;
    double radius = 0.0;
    double start_angle = 0.0;
    double end_angle = 360.0;
    double rotation = 0.0;

    bool closed() const { return (flags & 1) != 0; }

    const EntityExtra& extra() const;
    EntityExtra& extra_mut();

    // All groups of the entity's own record, in file order (for POLYLINE: the header
    // record only; each vertex's groups are in vertex_groups).
    std::vector<Group> raw_groups() const;
    // Value of the n-th group with this code in the record, or nullopt.
    std::optional<std::string_view> raw(int code, int nth = 0) const;
    // Raw groups of the i-th VERTEX record of a POLYLINE.
    std::vector<Group> vertex_groups(std::size_t i) const;

    Entity() = default;
    Entity(const Entity& other);
    Entity& operator=(const Entity& other);
    Entity(Entity&&) noexcept = default;
    Entity& operator=(Entity&&) noexcept = default;
    ~Entity();

    // Internal: where the raw groups live.
    std::shared_ptr<const RawStore> store_;
    std::uint32_t group_begin_ = 0, group_end_ = 0;
    std::vector<std::uint32_t> vertex_group_ranges_; // pairs begin, end per VERTEX
private:
    std::unique_ptr<EntityExtra> extra_;
};

struct Layer {
    std::string name;
    int color = 7;           // ACI; negative when the layer is off
    std::optional<std::uint32_t> true_color;
    std::string linetype = "Continuous";
    int lineweight = -3;
    int flags = 0;           // 1 frozen, 4 locked
};

struct Linetype {
    std::string name;
    std::string description;
    double total_length = 0.0;  // 40
    // Pattern elements 49: positive = dash, negative = gap, 0 = dot.
    std::vector<double> pattern;
};

struct TextStyle {
    std::string name;
    std::string font_file;   // 3
    std::string bigfont_file;// 4
    double height = 0.0;
    double width_factor = 1.0;
    double oblique = 0.0;    // degrees
    int flags = 0;
};

struct Block {
    std::string name;
    std::string handle;
    Vec3 base_point;
    int flags = 0;
    std::vector<Entity> entities; // in file order
};

class Document {
public:
    std::string version;        // $ACADVER, "AC1009" when the header is missing
    std::string codepage;       // $DWGCODEPAGE
    bool binary = false;
    // Header variables with their raw groups, in file order ("$ACADVER" -> groups).
    std::vector<std::pair<std::string, std::vector<Group>>> header;

    std::vector<Entity> entities;             // model space, file order
    std::vector<Entity> paper_space_entities; // group 67 = 1 or *Paper_Space blocks
    std::vector<Layer> layers;
    std::vector<Linetype> linetypes;
    std::vector<TextStyle> styles;
    std::vector<Block> blocks;                // without *Model_Space / *Paper_Space
    std::vector<std::string> warnings;        // repairs made in recovery mode

    const Layer* layer(std::string_view name) const;       // case-insensitive
    const Linetype* linetype(std::string_view name) const; // case-insensitive
    const TextStyle* style(std::string_view name) const;   // case-insensitive
    // The block of exactly this name, else the first whose name matches ignoring case.
    const Block* block(std::string_view name) const;
    const Group* header_var(std::string_view name, int code = -1) const;

    // The entities of an INSERT's block in the coordinates of the INSERT's container:
    // scaled, rotated and moved by the reference (columns and rows included), nested
    // INSERTs expanded one level further; an INSERT nested deeper, a missing block or a
    // block that references itself throws DxfError. Circles become ellipses when the
    // scale is not uniform; OCS entities are taken as in the plane.
    // With `one_level`, the INSERTs inside the referenced block are left out instead.
    std::vector<Entity> expand_insert(const Entity& insert, bool one_level = false) const;

    std::shared_ptr<const RawStore> store_;
};

// A WIPEOUT's clip boundary as stored (image frame, about -0.5 to 0.5): its vertices
// after the insertion point and the u and v vectors. Empty for other entities.
std::vector<Vertex> wipeout_clip_boundary(const Entity& wipeout);

// Reads a file (ASCII or binary, detected from the "AutoCAD Binary DXF" sentinel).
Document read(const std::string& path_utf8, ReadMode mode = ReadMode::plain);
Document read(const QString& path, ReadMode mode = ReadMode::plain);
// Reads a document held in memory.
Document read_bytes(std::string bytes, ReadMode mode = ReadMode::plain);

// The model-space entities of a file, decoded one at a time, for work that walks a
// large drawing without holding all its entities: each lives only during its visit.
// A file in the plain layout (as this program writes it) is read a window of its
// entities at a time, about entity_stream_window_bytes each, every walk again from the
// file; any other file's bytes and group index stay in memory while the stream lives.
extern std::size_t entity_stream_window_bytes;

class EntityStream {
public:
    explicit EntityStream(const QString& path, ReadMode mode = ReadMode::plain);
    ~EntityStream();
    EntityStream(const EntityStream&) = delete;
    EntityStream& operator=(const EntityStream&) = delete;

    // Hands each model-space entity to `visit` in the order, and with the content, that
    // read() gives in Document::entities, with the same repairs; returns their count.
    // With `kind_only`, only type, layer and the paper-space flag are decoded (and fewer
    // faults are seen). In plain mode a fault throws DxfError, possibly after some visits.
    std::size_t for_each(const std::function<void(const Entity&)>& visit, bool kind_only = false);
    // Repairs made in recovery mode by the last for_each.
    const std::vector<std::string>& warnings() const { return warnings_; }
    // Whether the file is read window by window.
    bool windowed() const { return windowed_; }

private:
    bool open_windows(const QString& path);
    std::size_t walk_window(QFile& f, std::size_t w, const std::function<void(const Entity&)>& visit, bool kind_only,
                            std::vector<std::string>& warnings);
    bool windowed_ = false;
    QString path_;
    std::vector<std::uint64_t> cuts_; // byte offsets: the section's records, cut into windows
    std::string version_, codepage_;
    bool utf8_ = false;
    std::shared_ptr<RawStore> store_;
    ReadMode mode_;
    bool binary_ = false;
    std::vector<std::string> tokenizer_warnings_;
    std::vector<std::string> warnings_;
};

// Dash layout of a linetype pattern along a straight run of `length` drawing units:
// the [start, end] distances of the drawn pieces (a dot is a piece of zero length),
// the pattern scaled by `scale` and repeated from the start. An empty, all-zero or
// non-finite pattern gives one piece over the whole length.
std::vector<std::pair<double, double>> dash_layout(const std::vector<double>& pattern,
                                                   double length, double scale = 1.0);

// The 256-entry AutoCAD colour index palette: 0x00RRGGBB per ACI (0 and 256 unused).
std::uint32_t aci_to_rgb(int aci);
// Nearest ACI (1..255) to an RGB colour.
int rgb_to_aci(std::uint32_t rgb);

} // namespace dxf
