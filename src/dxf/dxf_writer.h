#pragma once
// DXF writer: new documents of R2000, R2004, R2007 and R2010, saved whole.
//
// The document holds the tables (layers, text styles, linetypes), blocks and the
// model-space entities in the order they were added; save() writes HEADER, CLASSES,
// TABLES, BLOCKS, ENTITIES and OBJECTS with handles, owners and $HANDSEED. Entities are
// encoded when added, so a document of 10^6 entities costs its file size in memory.
//
// Texts are UTF-8. R2007 and later files are UTF-8; earlier ones are ANSI_1252 with
// every character outside ASCII written as \U+XXXX. Line breaks and control characters
// in a typed text never reach the file as such (see text::encode_value), so no text can
// break the group structure.
#include "dxf/dxf_reader.h"

#include <QFile>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QString;

namespace dxf {

enum class Version { R2000, R2004, R2007, R2010 };

// The system refused write access to the file or its folder.
class DxfPermissionError : public DxfError {
public:
    using DxfError::DxfError;
};

// "R2000", "R2004", "R2007", "R2010" (also "AC1015", ...); nullopt for anything else.
std::optional<Version> version_from_name(std::string_view name);
const char* version_name(Version v);   // "R2010"
const char* version_acadver(Version v); // "AC1024"

// The nearest value of the DXF lineweight enumeration (0, 5, 9, ... 211 hundredths of
// a millimetre; the lower one at a tie); -1 BYLAYER, -2 BYBLOCK and -3 default stay.
// Every lineweight the writer stores goes through it.
int valid_lineweight(int lw);

// Drawing attributes of one entity.
struct Style {
    std::string layer = "0";
    int color = 256;                         // ACI; 256 BYLAYER, 0 BYBLOCK
    std::optional<std::uint32_t> true_color; // 0xRRGGBB; written from R2004 on
    int lineweight = -1;                     // hundredths of mm; -1 BYLAYER, -2 BYBLOCK, -3 default
    std::string linetype;                    // empty = BYLAYER
    double linetype_scale = 1.0;
};

struct LayerDef {
    int color = 7;
    std::string linetype = "Continuous";
    int lineweight = -3;
    std::optional<std::uint32_t> true_color;
    bool off = false;
};

struct TextStyleDef {
    std::string font_file = "txt";
    double oblique = 0.0; // degrees
    double height = 0.0;  // 0 = not fixed
    double width_factor = 1.0;
};

struct LinetypeDef {
    std::string description;
    // Elements: positive dash, negative gap, 0 dot (drawing units).
    std::vector<double> pattern;
};

struct Point2 {
    double x = 0.0;
    double y = 0.0;
};

struct PolyVertex {
    double x = 0.0;
    double y = 0.0;
    double bulge = 0.0;
    double start_width = 0.0;
    double end_width = 0.0;
};

struct TextDef {
    std::string text; // UTF-8; line breaks become blanks
    Vec3 insert;
    double height = 1.0;
    double rotation = 0.0;  // degrees, counter-clockwise
    std::string style = "Standard";
    double oblique = 0.0;   // degrees; 0 leaves the style's angle
    double width_factor = 1.0;
    int halign = 0;         // 72: 0 left, 1 centre, 2 right, 3 aligned, 4 middle, 5 fit
    int valign = 0;         // 73: 0 baseline, 1 bottom, 2 middle, 3 top
    // The second alignment point (11); defaults to insert when justified.
    std::optional<Vec3> align_point;
};

// Writes entities into model space or a block definition.
class EntitySink {
public:
    virtual ~EntitySink() = default;

    void add_line(const Vec3& a, const Vec3& b, const Style& s = {});
    void add_point(const Vec3& p, const Style& s = {});
    void add_circle(const Vec3& centre, double radius, const Style& s = {});
    // Counter-clockwise from start to end, degrees.
    void add_arc(const Vec3& centre, double radius, double start_deg, double end_deg, const Style& s = {});
    // flags: closed adds 1; linetype_generation adds 128.
    void add_lwpolyline(const std::vector<PolyVertex>& vertices, bool closed, const Style& s = {},
                        std::optional<double> constant_width = std::nullopt, double elevation = 0.0,
                        bool linetype_generation = false);
    void add_lwpolyline(const std::vector<Point2>& vertices, bool closed, const Style& s = {},
                        std::optional<double> constant_width = std::nullopt, double elevation = 0.0,
                        bool linetype_generation = false);
    void add_polyline3d(const std::vector<Vec3>& vertices, bool closed, const Style& s = {});
    void add_text(const TextDef& t, const Style& s = {});
    // A hatch over closed polyline paths (each path a ring; bulges kept). solid = pattern
    // SOLID; hatch_style 0 normal, 1 outer, 2 ignore islands.
    void add_hatch(const std::vector<std::vector<PolyVertex>>& paths, const Style& s = {},
                   int hatch_style = 0, double elevation = 0.0);
    void add_hatch(const std::vector<std::vector<Point2>>& paths, const Style& s = {},
                   int hatch_style = 0, double elevation = 0.0);
    // SOLID corners in DXF order (the third and fourth swap against the outline order).
    void add_solid(const std::vector<Vec3>& corners, const Style& s = {});
    void add_3dface(const std::vector<Vec3>& corners, const Style& s = {});
    // A mask over a polygon in the plane. Four corners of a (rotated) rectangle or
    // parallelogram give its own U and V vectors; any other polygon the frame of its
    // bounding box. The clip boundary is stored normalised to -0.5 .. 0.5.
    void add_wipeout(const std::vector<Point2>& polygon, const Style& s = {}, double elevation = 0.0);
    void add_insert(const std::string& block, const Vec3& p, const Style& s = {}, double rotation_deg = 0.0,
                    double sx = 1.0, double sy = 1.0, double sz = 1.0);

    std::size_t entity_count() const { return count_; }

protected:
    void grow(double x, double y, double z);
    // Checks, extents and the AcDbCircle part shared by CIRCLE and ARC.
    void circle_head(const char* type, const char* kind, const Vec3& c, double r, const Style& s);
    void done();
    void for_each_part(const std::function<void(std::string_view)>& f) const;
    friend class NewDocument;
    class NewDocument* doc_ = nullptr;
    std::string owner_;   // block record handle
    std::string out_;     // encoded entities (the last chunk)
    std::vector<std::string> chunks_;
    std::unique_ptr<QFile> spill_; // the earlier chunks, when they wait in a file
    bool spill_failed_ = false;
    std::size_t count_ = 0;
    bool paper_ = false;
};

class BlockDef : public EntitySink {
public:
    std::string name;
    Vec3 base_point;
    std::string record_handle, begin_handle, end_handle;
};

class NewDocument : public EntitySink {
public:
    explicit NewDocument(Version v = Version::R2010);
    NewDocument(const NewDocument&) = delete;
    NewDocument& operator=(const NewDocument&) = delete;
    ~NewDocument() override;

    Version version() const { return version_; }
    bool utf8() const;

    // Header variables written after the ones the writer manages ($ACADVER, $HANDSEED,
    // $DWGCODEPAGE). Setting a name again replaces its value.
    void set_header_int(const std::string& name, int code, long long value);
    void set_header_real(const std::string& name, double value);
    void set_header_text(const std::string& name, int code, const std::string& value);
    void set_header_point(const std::string& name, const Vec3& p, bool with_z = true);

    // Table entries by name (case-insensitive): get or create.
    LayerDef& layer(const std::string& name);
    TextStyleDef& text_style(const std::string& name);
    LinetypeDef& linetype(const std::string& name);
    bool has_layer(const std::string& name) const;
    bool has_text_style(const std::string& name) const;
    bool has_linetype(const std::string& name) const;
    BlockDef& block(const std::string& name);
    bool has_block(const std::string& name) const;

    // Model-space entities past the first few megabytes wait in a file of this folder
    // until the document is written, instead of in memory (a plan of 10^6 points makes
    // about 600 MB). Call before the first entity. Throws DxfError when the file cannot
    // be made.
    void spill_entities_to(const QString& folder);

    // The whole file as bytes.
    std::string to_bytes();
    // Writes the file in one step (QSaveFile): an existing file stays unchanged when
    // writing fails. Throws DxfError with the system's reason (DxfPermissionError when
    // write access is refused).
    void save(const QString& path);

    // Internal: next free handle (hex).
    std::string new_handle();
    const std::string& model_record() const { return model_record_; }
    void note_layer(const std::string& name);
    const std::string& encoded_layer(const std::string& name);
    const std::string& encoded_linetype(const std::string& name);
    void note_linetype(const std::string& name);
    void note_style(const std::string& name);

private:
    struct HeaderVar {
        std::string name;
        std::string groups; // encoded
    };
    // A deque keeps the references layer(), text_style() and linetype() hand out valid
    // while more entries are added.
    template <class T> struct Table {
        std::deque<std::pair<std::string, T>> entries;
        T* find(const std::string& name);
        const T* find(const std::string& name) const;
        T& find_or_add(const std::string& name);
    };
    void put_header(const std::string& name, std::string groups);
    void assemble(const std::function<void(std::string_view)>& out_part);

    Version version_;
    std::uint64_t next_handle_ = 0x30;
    std::vector<HeaderVar> header_;
    Table<LayerDef> layers_;
    Table<TextStyleDef> styles_;
    Table<LinetypeDef> linetypes_;
    std::vector<std::unique_ptr<BlockDef>> blocks_;
    std::string model_record_, paper_record_;
    std::map<std::string, std::string> used_layers_, used_linetypes_, used_styles_; // folded -> name
    std::size_t wipeout_count_ = 0; // model space and blocks
    std::unordered_map<std::string, std::string> layer_cache_, ltype_cache_; // given name -> encoded
    Vec3 ext_min_{1e300, 1e300, 1e300}, ext_max_{-1e300, -1e300, -1e300};
    friend class EntitySink;
};

} // namespace dxf
