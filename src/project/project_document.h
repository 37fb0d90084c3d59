#pragma once
// The project file: one JSON document holding the header, the whole drawing model and
// the per-project view state. The reader builds a complete new model and never touches
// the open one, so a damaged file changes nothing.
#include "model/data_value.h"
#include "model/draw_element.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "model/symbol_records.h"
#include "project/records_as_read.h"

#include <rapidjson/document.h>

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class FileTextBuffer;
class QFile;

namespace project {

struct ProjectHeader {
    QString name = QStringLiteral("Новый проект");
    QString folder;
    QString survey_scale = QStringLiteral("1000");
    QString contour_height = QStringLiteral("0.5");
    QString thick_contour_step = QStringLiteral("5");
    QString msk_name;
    QString msk_prj;
};

struct Viewport {
    double zoom_factor = 1.0;
    double offset_x = 0.0;
    double offset_y = 0.0;
};

struct ProjectViewSettings {
    bool show_points = true;
    bool show_point_names = true;
    bool show_point_heights = false;
    bool show_point_descriptions = false;
    bool show_structure_lines = true;
    bool show_surface_contours = true;
    bool show_tin_surface = true;
    bool show_contours = true;
    bool show_symbols = true;
    bool show_grid = true;
    bool show_draw = true;
    // Absent, not an object or empty: the camera is not restored. A value that is not a
    // number also leaves the camera alone (viewport_valid false).
    std::optional<Viewport> viewport;
};

struct ProjectSettingsBlock {
    QString autosave_path;
    int autosave_interval = 5;
    int cursor_size = 24;
    QString language = QStringLiteral("Русский");
};

// The file's list names, in the order the full writer puts them.
extern const std::array<const char*, 13> SIGN_LIST_KEYS;
extern const std::array<const char*, 4> RELIEF_LIST_KEYS;
extern const std::array<const char*, 23> AREA_LIST_KEYS;
// The six area kinds that carry a symbol id and block name.
bool is_block_area_list(const char* key);

// What Open could not take from the file, for the load box. Readers of a list call
// skip() for each record they leave out (its position in the file's list, from 0) and
// unreadable() for a list that is not a list at all; the box names them list by list.
struct LoadReport {
    enum class Why {
        damaged,      // not an object, or a value of the wrong type
        incomplete,   // a value the record cannot do without is missing
        out_of_range, // a coordinate that is not finite or beyond kMaxCoordinate
    };
    struct Skipped {
        QString list; // the file's key
        std::size_t index = 0;
        Why why = Why::damaged;
    };
    std::vector<Skipped> skipped;     // in the order met
    std::vector<QString> unreadable;  // keys of lists that are not arrays
    std::size_t points_rebuilt = 0;   // skipped points put back from their TIN vertices

    void skip(const char* list, std::size_t index, Why why = Why::damaged)
    {
        skipped.push_back({QString::fromLatin1(list), index, why});
    }
    void unreadable_list(const char* list) { unreadable.push_back(QString::fromLatin1(list)); }
    bool empty() const { return skipped.empty() && unreadable.empty() && points_rebuilt == 0; }
    // Skipped records per list, in the order the lists were met.
    std::vector<std::pair<QString, int>> per_list() const
    {
        std::vector<std::pair<QString, int>> out;
        for (const Skipped& s : skipped) {
            auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == s.list; });
            if (it == out.end())
                out.emplace_back(s.list, 1);
            else
                ++it->second;
        }
        return out;
    }
};

// Plane coordinates and heights beyond this many metres are refused on Open: no survey
// lies there, and such values poison extents, exports and the canvas mapping.
constexpr double kMaxCoordinate = 1e9;

struct ProjectModel {
    ProjectHeader header;
    std::vector<PointPtr> points;
    std::vector<std::vector<PointPtr>> boundaries;
    std::vector<TinTriangle> tin_triangles;
    std::vector<ElevationContour> elevation_contours;
    std::vector<StructuralLineEntry> structural_lines;
    std::array<std::vector<PointSignPlacement>, 8> point_signs; // by SIGN_LIST_KEYS[0..7]
    std::array<std::vector<LineSignRecord>, 5> line_signs;      // by SIGN_LIST_KEYS[8..12]
    std::array<std::vector<ReliefSymbolRecord>, 4> relief;      // by RELIEF_LIST_KEYS
    std::optional<std::vector<GridNode>> grid_nodes;
    std::vector<DrawElementPtr> draw_elements;
    // As read: the element at each position of the file's list, null where it was skipped
    // (keys of drawing elements name these positions).
    std::vector<DrawElementPtr> draw_elements_at_file_positions;
    // Scene-object state in the file's form (keys of drawing elements by position).
    std::vector<StyleOverrideEntry> style_overrides;
    std::vector<HiddenKeyEntry> hidden_keys;
    std::vector<LabelOffsetEntry> label_offsets;
    SignRecordsAsRead signs_as_read; // the sign records' objects as the file had them
    std::array<std::vector<AreaSymbolRecord>, 23> areas; // by AREA_LIST_KEYS
    ProjectViewSettings view;
    ProjectSettingsBlock settings; // written by Save as only
    // What the reader skipped or could not read; the good records of those lists are kept.
    LoadReport load_report;
    // Lists of the file that were not lists, as read: Save writes them back while the
    // model's list of that key is still empty.
    std::vector<KeptList> kept_lists;

    // Save lends the window's two largest lists instead of copying them: when set, the
    // writer reads these in place of `points` and `tin_triangles`. Only for the time of
    // one write.
    const std::vector<PointPtr>* lent_points = nullptr;
    const std::vector<TinTriangle>* lent_tin = nullptr;
    const std::vector<PointPtr>& point_list() const { return lent_points ? *lent_points : points; }
    const std::vector<TinTriangle>& tin_list() const { return lent_tin ? *lent_tin : tin_triangles; }
};

enum class WriteForm { Save, SaveAs };

// Keys of the kept lists (lists the file held that were not lists) that the next write
// replaces, because the model's list of that key now holds records.
std::vector<QString> kept_lists_replaced(const ProjectModel& m);

// Builds the document text. created is the local time text "%Y-%m-%d %H:%M:%S".
QByteArray write_project_document(const ProjectModel& m, WriteForm form, const QString& created);
// The same, streamed to a device in chunks (large projects are not held whole in
// memory). False when the device refused a write; the reason (the device's error, else
// the system's, such as a full disk or the file-size limit) then goes to *reason.
// A save file's pages are handed to the disk while it grows, so that the sync of its
// commit finds most of them done, unless the commit is not waited for (`early_flush`
// false): the disk's work then stays off the write.
bool write_project_document(const ProjectModel& m, WriteForm form, const QString& created, QIODevice& out,
                            QString* reason = nullptr, bool early_flush = true);
// File > Save of a large project: the document laid out on worker threads while a thread
// of its own writes it to the device, in order. The constructor returns once the layout
// has ended, so the model is no longer read; the text not yet written is held meanwhile
// (up to an eighth of the memory, at most 1 GB: beyond it the layout waits for the
// device). Throws when the layout fails (out of memory); a refused write stops the layout
// and shows in finish(). The device must outlive the write.
class BackgroundDocumentWrite {
public:
    BackgroundDocumentWrite(const ProjectModel& m, WriteForm form, const QString& created, QIODevice& out,
                            bool early_flush = false);
    ~BackgroundDocumentWrite(); // waits for the device
    BackgroundDocumentWrite(const BackgroundDocumentWrite&) = delete;
    BackgroundDocumentWrite& operator=(const BackgroundDocumentWrite&) = delete;
    // Bytes of the whole document (before a refused write: of what was laid out).
    qint64 size() const;
    // Waits until all of it has reached the device. False when the device refused a
    // write; the reason then goes to *reason (as write_project_document gives it).
    bool finish(QString* reason);

private:
    struct State;
    std::unique_ptr<State> s_;
};
// Why a write to the device failed: its own error when it keeps one, else the system's
// (errno read right after the failure). QSaveFile keeps none for a short write and says
// "Unknown error".
QString write_failure_reason(const QIODevice& out, int system_error);
// Models with more points and triangles than this have their point list and TIN laid
// out by worker threads in chunks of about parallel_write_chunk_bytes, written in order
// while later chunks are laid out (tests lower both).
extern std::size_t parallel_write_threshold_items;
extern std::size_t parallel_write_chunk_bytes;
// The text a background write holds at most before its layout waits; 0: an eighth of the
// memory, at most 1 GB (tests lower it).
extern std::size_t background_write_held_bytes;

// Which lists the file replaces: boundaries, TIN and contour lines only when the file
// holds at least one entry.
struct ReadResult {
    ProjectModel model;
    bool has_boundaries = false;
    bool has_tin = false;
    bool has_contour_lines = false;
    // The large arrays were read in parallel runs (for tests and benchmarks); from_file:
    // each run straight from the file (its mapped pages, or read run by run), whose text
    // was never copied whole.
    bool read_in_pieces = false;
    bool from_file = false;
    // The corners of model.tin_triangles as indices into model.points, triangle by
    // triangle, as the read resolved them (so that what follows Open need not look the
    // points up again). Empty when the read put skipped points back in their places,
    // which moves the later ones. True only of the model as read: an edit, a merge or a
    // reorder of either list makes it stale.
    std::vector<std::array<std::uint32_t, 3>> tin_corners;
};

class ProjectReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Called on the calling thread while the points load, with the share read in percent;
// the caller may process pending events there.
using ReadProgress = std::function<void(int percent)>;

// Reads a document; file_folder is the default of project_info.folder. Throws
// ProjectReadError for a file that is not UTF-8 JSON or whose records are unusable.
// The text is only read (it may be a mapped file) and need not end in a null byte.
ReadResult read_project_document(const char* text, std::size_t size, const QString& file_folder,
                                 const ReadProgress& progress = {});
ReadResult read_project_document(const QByteArray& text, const QString& file_folder);
// Reads the file at path (a large one mapped, else in parallel parts) and then the
// document; the folder of the file is the default of project_info.folder. A file that
// cannot be read throws ProjectReadError with the reason.
ReadResult read_project_file(const QString& path, const ReadProgress& progress = {});
// Arrays larger than this (points, TIN, contour lines) are read in parallel runs when
// the text has the writer's layout (tests lower it).
extern std::size_t parallel_array_threshold_bytes;

// A document whose large graphics arrays (points, tin_triangles, contour_lines) were
// parsed in parallel runs, as Open reads them. Their values live in the runs' pools and
// texts, so the runs are kept as long as the document.
struct PiecedDocument {
    struct Run {
        std::string text;
        rapidjson::Document doc;
    };
    std::deque<Run> runs;
    rapidjson::Document doc;
};

// Fills `out` when the text has the writer's layout and every run parses as a whole
// list of elements; false otherwise (the caller then parses the whole text, which gives
// the authoritative result or error). The values are as one parse would give them.
// `text_read`, when given, is called once the text is no longer read (the runs hold
// their own copies); a false after it means the text must be read again for the
// whole parse.
bool parse_document_in_pieces(const char* text, std::size_t size, PiecedDocument& out,
                              const std::function<void()>& text_read = {});

// The whole text of the open file `f` of `n` bytes, with a final zero after it, read by
// several threads at once when it is large; throws ProjectReadError when it cannot be
// read whole.
std::unique_ptr<FileTextBuffer> read_file_text(QFile& f, std::size_t n);


// Makes a project name safe as a file name: no path separators, "..", drive letters
// or control characters.
QString safe_project_file_name(const QString& name);

} // namespace project
