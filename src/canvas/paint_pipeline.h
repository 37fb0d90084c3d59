#pragma once
// One paint pass of the canvas, back to front in the fixed layer order, with the render
// caches of the base layers and contours. Widget-free: the canvas gathers the inputs of a
// frame and calls paint(); tests and benchmarks drive it on a QImage.
#include "canvas/contour_display.h"
#include "canvas/contour_path_patch.h"
#include "canvas/paint_hooks.h"
#include "canvas/paint_layers.h"
#include "canvas/point_boxes.h"
#include "canvas/points_patch.h"
#include "canvas/tin_edge_grid.h"
#include "canvas/tin_edge_patch.h"
#include "model/model_list.h"
#include "model/scene_state.h"
#include "model/symbol_records.h"
#include "model/surface_records.h"

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <optional>
#include <tuple>
#include <future>
#include <vector>

// The View switches of the main window, as checked.
struct LayerSwitches {
    bool points = true;
    bool point_name = true;
    bool point_height = true;
    bool point_desc = true;
    bool structure_lines = true;
    bool surface_contours = true;
    bool tin_surface = true;
    bool contours = true;
    bool symbols = true;
    bool grid = true;
    bool draw = true;
};

struct PaintFrameInputs {
    SceneState state;
    bool dark = false;
    bool interacting = false;
    // The main window's model revision: layer images drawn for another revision are stale.
    std::uint64_t model_revision = 0;
    // The part of it that the survey layer images show (drawing-element steps left out).
    std::uint64_t survey_revision = 0;
    QString survey_scale = QStringLiteral("1000");
    LayerSwitches switches;

    const ModelList<PointPtr>* points = nullptr;
    const ModelList<TinTriangle>* tin_triangles = nullptr;
    const ModelList<ElevationContour>* elevation_contours = nullptr;
    const ModelList<StructuralLineEntry>* structural_lines = nullptr;
    const std::optional<std::vector<GridNode>>* grid_nodes = nullptr;

    // Drawing-format fields of the point layer.
    QString point_format = QStringLiteral("point");
    double point_size_mm = 0.3;
    QString point_color = QStringLiteral("#000000");

    // Contour display: iteration count and the header texts of the path-cache handle.
    int contour_iterations = 2;
    QString contour_height;
    QString thick_contour_step;

    // Surface boundaries, boundary picks and the structural-line delete mode.
    BoundaryLayerInputs boundaries;
    bool delete_contour_mode = false;
    const std::vector<std::vector<PointPtr>>* selected_contours_for_delete = nullptr;
    bool struct_line_delete_active = false;
    std::optional<int> struct_line_selected_index;

    // Relief symbols: the rock list of the first rock pass, and the capture picks.
    const ModelList<ReliefSymbolRecord>* rock_symbols = nullptr;
    std::optional<PointsBounds> points_bounds;
    bool cliff_mode = false;
    const std::vector<QPointF>* cliff_upper_points = nullptr;
    const std::vector<QPointF>* cliff_lower_points = nullptr;
    bool rock_mode = false;
    const std::vector<QPointF>* rock_upper_points = nullptr;
    const std::vector<QPointF>* rock_lower_points = nullptr;
    bool slope_mode = false;
    const std::vector<QPointF>* slope_upper_points = nullptr;
    const std::vector<QPointF>* slope_lower_points = nullptr;
    bool slope_fort_mode = false;
    const std::vector<QPointF>* slope_fort_upper_points = nullptr;
    const std::vector<QPointF>* slope_fort_lower_points = nullptr;

    // Grip-drag fast path.
    bool edit_drag_fast_active = false;
    const QPixmap* edit_drag_background_pixmap = nullptr;
    std::optional<QSize> edit_drag_background_size;

    bool has_survey_points() const { return points && !points->empty(); }
};

// Which groups the last pass drew or skipped (for tests and diagnostics).
struct PaintPassReport {
    bool fast_path = false;
    int failed_groups = 0;
    bool frame_ended_early = false;
    bool preview = false;  // drawn simplified while the view moves
};

class PaintPipeline {
public:
    using ListHandle = std::pair<std::uint64_t, std::size_t>;
    using GridHandle = std::tuple<std::size_t, std::uint64_t, QString>;

    PaintHooks hooks;

    // Render caches of the base layers.
    LayerCache<ListHandle, PointsPayload> points_cache;
    LayerCache<ListHandle, TinEdgeList> tin_edges_cache;
    LayerCache<ListHandle, StructuralPayload> structural_cache;
    LayerCache<GridHandle, std::vector<GridCross>> grid_cache;
    // Smoothed contour paths and the handle they were built for.
    std::vector<ContourPathEntry> _contour_cache_paths;
    std::optional<ContourPathHandle> _contour_cache_handle;
    // Interior TIN edges for the edge pick.
    EdgeGridIndex _edge_grid_index;
    bool _edge_index_dirty = true;
    // Layer images stay valid only for the view they were drawn for; while the view moves
    // they are drawn moved and scaled instead of being drawn again.
    bool use_layer_images = true;
    // Rebuild missing layer images on worker threads, each image in horizontal bands.
    bool parallel_layers = true;
    // Bands per layer image; 0 picks one per core up to 8.
    int band_count = 0;
    // A change of the label selection redraws only the point layer's rows that the labels
    // selected before or after it reach (canvas/point_label_rows.cpp); off: the layer is
    // drawn whole, as tests compare.
    bool redraw_changed_label_rows = true;
    std::size_t label_row_redraws = 0;  // how many times it did, for tests
    std::size_t label_box_redraws = 0;  // how many of those drew boxes of the labels only
    std::size_t point_band_walks = 0;  // whole point images whose bands shared one walk, for tests
    // The version of the point payload's content (the point layer image is keyed on it).
    std::uint64_t points_content() const { return points_content_; }
    // A local contour edit patches the contour paths and redraws only the screen boxes of
    // the contour image that the lines it replaced reach (canvas/contour_layer_patch.cpp);
    // off: the paths are built again and the image drawn whole.
    bool redraw_changed_contours = true;
    std::size_t contour_box_redraws = 0;  // how many times it did, for tests
    // A patch of a few points redraws only the boxes their dots and labels reach in the
    // point layer image (canvas/point_boxes.cpp); off: the frame rows they reach.
    bool redraw_changed_point_boxes = true;
    std::size_t point_box_redraws = 0;  // how many times it did, for tests
    // The area fills as one image for the view: kept while only the view moves, shifted by
    // a pan step with the uncovered strips drawn into it; off: drawn directly every frame.
    bool use_area_fill_image = true;
    std::size_t area_image_redraws = 0;  // whole images drawn, for tests
    // A pan step draws the TIN strips it uncovers from a grid of the edges by plane cell
    // when the list holds this many edges; below it (or off: SIZE_MAX) the list is walked.
    std::size_t tin_strip_grid_from = 50000;
    // How many times the TIN edge list was patched instead of built again, for tests.
    std::size_t tin_edge_patches = 0;
    // How many builds of it named the edges by the corners' places Open read, for tests.
    std::size_t tin_edge_builds_by_places = 0;
    // Frames drawn, complete and simplified (while the view moves), for tests and benchmarks.
    std::size_t complete_frames = 0, preview_frames = 0;

    const PointsPayload& get_points_cache(const ModelList<PointPtr>* points);
    // `points`: the list the triangles' corners are taken from, whose places the last Open
    // read may name the edges by.
    const TinEdgeList& get_tin_edges(const ModelList<TinTriangle>* triangles,
                                     const ModelList<PointPtr>* points = nullptr);
    const StructuralPayload& get_structural_cache(const ModelList<StructuralLineEntry>* lines);
    const std::vector<GridCross>& get_grid_cache(const std::optional<std::vector<GridNode>>* nodes,
                                                 const QString& survey_scale);
    // Empty when the contour switch is off (cache untouched) or there are no contours.
    const std::vector<ContourPathEntry>& get_contour_paths(const PaintFrameInputs& in);
    // The contour list may have changed, as a list or in place: the paths are compared
    // with it on the next frame (and patched, or built again).
    void invalidate_contour_paths_cache();
    // Drops every render cache and layer image and marks the edge index dirty.
    void invalidate_layer_caches();
    // The TIN may have changed, in its list or in place: the edge list is compared with
    // the triangles again on the next frame (and patched, or made again), the points with
    // their prints, and the edge index and area caches are dropped.
    void recheck_tin();
    // The refresh within a step of the history: the contour paths, structural and grid
    // caches go, the TIN and point caches are checked (recheck_tin), the images stay
    // under their keys.
    void refresh_for_edit();
    void ensure_edge_grid_index(const ModelList<TinTriangle>* triangles);
    std::vector<EdgeCandidate> edge_grid_candidates(const ModelList<TinTriangle>* triangles, double x, double y,
                                                    double tol);

    // The contour layer: nothing while interacting or with the switch off.
    void render_elevation_contours_layer(QPainter& painter, const PaintFrameInputs& in);
    bool _skip_contour_path_main_elevation(const ContourKey& key) const;

    // One whole frame.
    PaintPassReport paint(QPainter& painter, const PaintFrameInputs& in);

    // The point payload followed an edit of the list without reading the points it kept:
    // recheck_points reads them (after the frame) and takes up those edited in place.
    // True when the point layer must be drawn again.
    bool points_recheck_due() const;
    bool recheck_points(const ModelList<PointPtr>* points);

private:
    struct ImageKey {
        std::uint64_t data = 0;
        // The version of the geometry the layer shows: images one patch behind are drawn
        // again over the rows the patch changed only.
        std::uint64_t content = 0;
        std::uint64_t revision = 0;
        std::uint64_t selection = 0;  // of the kinds the painter draws selected
        double min_east = 0, min_north = 0, scale = 0, offset_x = 0, offset_y = 0;
        int width = 0, height = 0;
        double dpr = 1.0;
        bool dark = false;
        bool antialias = false;
        // A key of the view alone; the caller adds what the layer draws.
        static ImageKey of_view(const SceneState& s, double dpr, bool dark, bool antialias)
        {
            ImageKey k;
            k.min_east = s.min_east;
            k.min_north = s.min_north;
            k.scale = s.scale;
            k.offset_x = s.offset_x;
            k.offset_y = s.offset_y;
            k.width = s.width;
            k.height = s.height;
            k.dpr = dpr;
            k.dark = dark;
            k.antialias = antialias;
            return k;
        }
        bool same_content(const ImageKey& o) const
        {
            return data == o.data && content == o.content && revision == o.revision && selection == o.selection &&
                   dark == o.dark && width == o.width &&
                   height == o.height && dpr == o.dpr;
        }
        bool operator==(const ImageKey& o) const
        {
            return same_content(o) && antialias == o.antialias && min_east == o.min_east &&
                   min_north == o.min_north && scale == o.scale && offset_x == o.offset_x && offset_y == o.offset_y;
        }
    };
    struct LayerImage {
        QImage image;
        ImageKey key;
        SceneState state;
        bool valid = false;
        // Point layer: the rows its selected labels reach (selected_label_rows), if known.
        std::optional<std::vector<char>> label_rows;
        // And a box holding them, if known (selected_label_box).
        std::optional<QRect> label_box;
        int bands = 0;  // the contour image's list parts follow from it
        bool plain = false;  // contour image: drawn while contour_looks_plain held
    };
    enum LayerId { kContours = 0, kTin = 1, kPoints = 2, kLayerCount = 3 };
    LayerImage layer_images_[kLayerCount];
    // What the TIN edges and the point payload were made of, for patching them, and the
    // versions of their content.
    TinEdgeBase tin_base_;
    ListHandle tin_base_for_{0, 0};
    PointsBase points_base_;
    std::uint64_t tin_content_ = 0, points_content_ = 0;
    // The survey revision and TIN list the point payload was last compared for, and
    // whether that comparison found every point where it was (the TIN may be patched).
    std::optional<std::tuple<std::uint64_t, ListHandle>> points_checked_for_;
    bool tin_patch_allowed_ = false;
    // A build of the TIN edges from nothing runs beside the points' sync: the sync then
    // leaves the edge base alone (the build makes it from the points as they are).
    bool tin_building_ = false;
    bool points_recheck_due_ = false;
    bool tin_recheck_ = false;
    std::vector<PointPtr> released_points_;
    // The plane places a layer image must draw again since it was drawn at `since`.
    struct Damage {
        std::uint64_t since = 0;
        bool full = true;
        std::vector<QRectF> boxes;
        std::vector<QPointF> points;
        // Contours: for each entry, its place in the list the image was drawn from (-1:
        // new), when the list changed since; the image's list had prior_count entries.
        std::vector<long> prior;
        std::size_t prior_count = 0;
        bool moved = false;
        // Points: what each place of `points` showed or shows.
        std::vector<PointFootprint> footprints;
    };
    Damage damage_[kLayerCount];
    void sync_points_payload(const PaintFrameInputs& in);
    void take_points_patch(const PointsPatch& patch);
    // The contour paths and what they were made of, and the version of the contour image's
    // content.
    ContourPathBase contour_base_;
    std::uint64_t contours_content_ = 0;
    void note_contour_patch(const ContourPathPatch& patch);
    // canvas/contour_layer_patch.cpp: the contour image brought to patched paths by
    // redrawing the boxes the changed lines reach; false when it must be drawn whole.
    // With `later`, the drawing is handed back there to run beside other layers' redraws
    // (on a worker, while this thread waits) instead of being done here.
    bool redraw_contour_boxes(const PaintFrameInputs& in, const ImageKey& key, int bands,
                              std::function<void()>* later = nullptr);
    bool contours_plain() const;
    void note_rebuilt(LayerId id);
    // Frame rows to draw again in the layer image, or nothing when the whole image must be.
    std::optional<std::vector<std::pair<int, int>>> damaged_rows(LayerId id, const PaintFrameInputs& in,
                                                                 const ImageKey& key) const;
    void redraw_rows(LayerId id, const PaintFrameInputs& in, bool antialias,
                     const std::vector<std::pair<int, int>>& rows);
    // canvas/point_boxes.cpp: the point layer image brought to a patched payload by
    // redrawing the screen boxes that the labels and dots of the changed points reach;
    // false when rows or the whole image must be drawn instead.
    bool redraw_point_boxes(const PaintFrameInputs& in, bool antialias, const ImageKey& key);
    // Label heights of situational points (the TIN height under them), read on the
    // interface thread before the workers draw, and what they were read for.
    std::unordered_map<const Point*, double> display_heights_;
    std::uint64_t display_heights_hash_ = 0;
    std::optional<std::tuple<std::uint64_t, std::size_t, std::uint64_t, std::uint64_t, std::size_t>>
        display_heights_for_;

    std::deque<QImage> part_images_;  // stable addresses while parts are added
    // The TIN edge list's block boxes while a whole TIN image is drawn in bands: each band
    // walks only the blocks that reach its rows. Empty: every band walks the whole list.
    std::vector<TinEdgeList::BlockBox> tin_band_boxes_;
    void draw_contours_direct(QPainter& painter, const SceneState& state, const std::vector<ContourPathEntry>& paths,
                              std::size_t begin = 0, std::size_t end = static_cast<std::size_t>(-1),
                              const std::vector<QRectF>* within = nullptr);
    // The list parts a whole contour image is drawn in: [begin, end) of each.
    static std::vector<std::pair<std::size_t, std::size_t>> contour_parts(std::size_t count, int bands);
    // The point layer's options of the frame (the generated points hidden, the heights shown).
    PointLayerOptions point_options(const PaintFrameInputs& in);
    // walk_band >= 0: the band of point_walk_ the target is (its rows found by the shared walk).
    void draw_points_direct(QPainter& painter, const PaintFrameInputs& in, QImage* direct_target = nullptr,
                            int origin_y = 0, const std::vector<std::size_t>* candidates = nullptr,
                            int origin_x = 0, int walk_band = -1);
    // While a whole point image is drawn in bands: the points of each band, found in one
    // walk of the list shared by the workers before the bands start. Not ready otherwise.
    PointBandWalk point_walk_;
    bool point_walk_ready_ = false;
    void update_display_heights(const PaintFrameInputs& in);
    static ContourPathHandle contour_handle(const PaintFrameInputs& in);
    // The TIN edge and contour path builds of a frame, on threads of their own.
    struct GeometryBuilds {
        std::vector<std::future<void>> futures;
        bool tin = false, contours = false;
    };
    // Starts the stale ones; `before_points` (ahead of the points' sync) starts the TIN
    // edges only when there is no list to patch (after an Open), since a patch depends on
    // what the sync finds.
    GeometryBuilds start_geometry_builds(const PaintFrameInputs& in, bool before_points,
                                         const GeometryBuilds* running = nullptr);
    // Builds the stale geometry caches of the frame concurrently (beside those `started`);
    // `meanwhile` runs on the calling thread while the TIN edges or contour paths are
    // built, and must read neither.
    void warm_geometry_caches(const PaintFrameInputs& in, const std::function<void()>& meanwhile,
                              GeometryBuilds started);
    int bands_for(double dpr) const;
    ImageKey image_key(LayerId id, const PaintFrameInputs& in, double dpr, bool antialias) const;
    void prepare_layer_images(const PaintFrameInputs& in, double dpr, bool antialias, bool want[kLayerCount]);
    void draw_layer_bands(const PaintFrameInputs& in, bool antialias, const std::vector<LayerId>& stale, int bands);
    // One piece of a layer image: frame rows [top, bottom) when banded, else the list
    // part [begin, end) drawn into `part` (or the layer image itself when null).
    struct LayerJob {
        LayerId id;
        bool banded;
        int top, bottom;
        std::size_t begin, end;
        QImage* part;
    };
    std::vector<LayerJob> layer_jobs(const std::vector<LayerId>& stale, int bands);
    // The contour parts' jobs, the part with the most vertices first.
    void contour_part_jobs(std::vector<LayerJob>& jobs, int bands);
    void draw_layer_job(const PaintFrameInputs& in, bool antialias, const LayerJob& job);
    // Fills point_walk_ for the point bands among the jobs (two or more, in row order).
    void walk_point_bands_of(const PaintFrameInputs& in, const std::vector<LayerJob>& jobs);
    // The job's band in point_walk_, or -1.
    int point_walk_band(const LayerJob& job) const;
    // The jobs shared out to up to `threads` workers; the first failure is thrown once all
    // have ended.
    void draw_layer_jobs(const PaintFrameInputs& in, bool antialias, const std::vector<LayerJob>& jobs, int threads);
    void composite_parts(const std::vector<LayerJob>& jobs, int bands);
    // canvas/point_label_rows.cpp: the point layer image brought to a new label selection
    // by redrawing the rows of the labels selected before or after it; false when it must
    // be drawn whole.
    bool redraw_point_label_rows(const PaintFrameInputs& in, bool antialias, const ImageKey& key, int bands);
    std::optional<std::vector<char>> point_label_rows(const PaintFrameInputs& in);
    // Notes in the point layer image the rows and the box its selected labels reach.
    void note_label_region(LayerImage& li, const PaintFrameInputs& in);
    std::optional<std::vector<QRect>> changed_label_boxes(const std::optional<QRect>& before,
                                                          const std::optional<QRect>& after) const;
    // canvas/point_boxes.cpp: the plain label metrics of the view (the face is the
    // caller's), nothing when they cannot be told; and the boxes of the point layer image
    // drawn again from the points that reach them.
    std::optional<PointReach> plain_point_reach(const PaintFrameInputs& in, LabelFace& face) const;
    void draw_point_layer_boxes(const PaintFrameInputs& in, bool antialias, const PointReach& reach,
                                const std::vector<QRect>& boxes);
    bool draw_layer_image(QPainter& painter, LayerId id, const PaintFrameInputs& in, double dpr, bool antialias);
    // A strip a pan step uncovers of the TIN image, drawn from the edges of the cells it
    // meets (from tin_strip_grid_from edges; shorter lists are walked).
    void draw_tin_strip(QPainter& painter, const PaintFrameInputs& in, const QRectF& rect);
    TinEdgeGrid tin_grid_;
    std::optional<std::tuple<std::uint64_t, std::size_t, ListHandle>> tin_grid_for_;
    QImage tin_spare_;  // the other buffer of a pan step's shift

    // The area passes in their order, with the slope-fort preview between the first and
    // the grass passes.
    LayerImage area_image_;
    QImage area_spare_;  // the other buffer of a shift
    ImageKey area_image_key(const PaintFrameInputs& in, double dpr) const;
    bool has_area_passes() const;
    void draw_area_passes(QPainter& painter, const PaintFrameInputs& in, PaintPassReport& report,
                          bool with_fort_preview);
    void render_area_fills_layer(QPainter& painter, const PaintFrameInputs& in, PaintPassReport& report);
    // The whole image drawn by bands of rows at once; false when the passes cannot be.
    bool draw_area_passes_banded(QImage& image, const PaintFrameInputs& in, PaintPassReport& report, int bands);
    // A pan step by whole pixels: the image moved and the strips it uncovers drawn.
    bool shift_area_image(const PaintFrameInputs& in, const ImageKey& key, PaintPassReport& report);
};
