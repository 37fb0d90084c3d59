#include "standalone/gui/scene_view.h"

#include "canvas/workers.h"
#include "standalone/gui/line_raster.h"
#include "standalone/gui/scene_detail.h"

#include <QMouseEvent>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QWheelEvent>

#include <cmath>
#include <map>

namespace standalone {

struct SceneView::Buffers {
    QOpenGLBuffer vertices{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer indices{QOpenGLBuffer::IndexBuffer};
    int vertex_count = 0;
    int index_count = 0;
    double spacing = 0; // the mean plan distance between neighbouring points, metres
    // Markers drawn at thinning level k: the first thinned[k] vertices (see thinning_order).
    std::vector<int> thinned;
    // A mesh's coarser faces, level k merging its vertices in cells of spacing x 2^k.
    std::map<int, std::pair<std::unique_ptr<QOpenGLBuffer>, int>> coarse;
};

// Every line item in one buffer of segments with a colour per vertex, for each level of
// detail: a survey's 10^5 contours are one draw call, and a new colour rewrites only its
// own line's part.
struct SceneView::LineLevel {
    struct Range {
        int id;
        int first; // vertex
        int count;
        Rgba color;
    };
    QOpenGLBuffer positions{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer colors{QOpenGLBuffer::VertexBuffer};
    std::vector<Range> ranges;
    std::vector<int> owners; // of a merged level: the line (id) that made each segment first
    // Of a merged level: the merge it was made by, kept so that deleting lines remakes
    // it from the cells and segments they took part in rather than from every line.
    std::unique_ptr<MergedSegments::Build> made;
    int vertex_count = 0;
    // What the buffers hold, kept when the lines are drawn on the workers.
    std::vector<float> ends, end_colors;
    bool opaque = true;
    int revision = -1;       // of the scene's lines
    int color_revision = -1; // of the scene, when the colours were last compared
};

// The points each line keeps at one level, by item position (none for other items),
// simplified again only for lines that came since: a deleted contour leaves the other
// 10^5 as they were. Items keep their order and ids only grow, so the ids of the
// positions before and after a change are matched in one walk.
struct SceneView::KeptPoints {
    int items_revision = -1;
    std::vector<int> ids;
    std::vector<std::vector<std::size_t>> kept;
};

struct SceneView::LineBatch {
    KeptPoints kept[kLineLevels];
    LineLevel levels[kLineLevels];
    LineLevel merged[kLineLevels]; // a moving view's lines, their ends merged by cells
};

// The moving view's merged lines of one level being made ahead, for the scene's items as
// they were when they were begun.
struct SceneView::MergePrep {
    MergePrep(int level, int items_revision) : level(level), items_revision(items_revision) {}
    int level, items_revision;
    // Once the lines are simplified; it reads the kept points of its level, which are
    // made again only when items come or go, and then this is begun again.
    std::unique_ptr<MergedSegments::Build> build;
    bool merged_all = false;
};

// The lines drawn on the workers, and what lays them over the frame: a quad over their
// pixels that writes their colour and depth.
struct SceneView::Overlay {
    LineRaster raster;
    std::unique_ptr<QOpenGLShaderProgram> program;
    GLuint textures[2] = {0, 0}; // colours, depths
    int width = 0, height = 0;
};

namespace {

// Detail finer than this many pixels is left out, of a settled frame and of one drawn
// while the view moves: a software GL pays 150-250 ns of the interface thread per
// primitive, and a survey seen whole puts several on one pixel.
struct Detail {
    double marker_cell, mesh_cell, line_tolerance;
};
constexpr Detail kSettled{3.0, 3.0, 1.5};
constexpr Detail kMoving{6.0, 6.0, 6.0};
constexpr int kMarkerLevels = 10;
constexpr int kMeshLevels = 6;
constexpr int kSettleMilliseconds = 200;
// The moving view keeps a stretch of several lines once, whatever their colours, in the
// colour of the line that made it first: drawn again at the same depth, the others
// would lose the depth test to it. So a pick recolours segments and merges nothing.
constexpr Rgba kOneKey{1, 1, 1, 1};

const char* const kVertex = R"(
attribute vec3 position;
attribute vec4 vertex_color;
uniform mat4 mvp;
uniform float point_size;
uniform vec4 color;
uniform float per_vertex;
varying vec4 v_color;
void main()
{
    gl_Position = mvp * vec4(position, 1.0);
    gl_PointSize = point_size;
    v_color = mix(color, vertex_color, per_vertex);
}
)";
const char* const kFragment = R"(
varying vec4 v_color;
void main() { gl_FragColor = v_color; }
)";

const char* const kOverlayVertex = R"(
attribute vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
// The depth comes in 24 bits as three bytes, high first.
const char* const kOverlayFragment = R"(
uniform sampler2D colors;
uniform sampler2D depths;
uniform vec2 size;
void main()
{
    vec2 at = gl_FragCoord.xy / size;
    vec4 c = texture2D(colors, at);
    if (c.a == 0.0)
        discard;
    vec3 d = floor(texture2D(depths, at).rgb * 255.0 + 0.5);
    gl_FragDepth = (d.r * 65536.0 + d.g * 256.0 + d.b) / 16777215.0;
    gl_FragColor = c;
}
)";

// Mesa's software rasterizers, whose line setup runs on the calling thread.
bool software_gl(const QByteArray& renderer)
{
    const QByteArray r = renderer.toLower();
    return r.contains("llvmpipe") || r.contains("softpipe") || r.contains("software rasterizer");
}

// Lines of the ground grid and the three axes, around the local origin, sized to the
// scene.
std::vector<float> guide_lines(const std::optional<std::array<double, 6>>& bounds, bool axes)
{
    double half = 500.0;
    if (bounds)
        half = std::max({std::fabs((*bounds)[0]), std::fabs((*bounds)[3]), std::fabs((*bounds)[1]),
                         std::fabs((*bounds)[4]), 1.0});
    const double z = bounds ? (*bounds)[2] : 0.0;
    std::vector<float> v;
    if (axes) {
        const float a = float(half * 0.5);
        v = {0, 0, float(z), a, 0, float(z), 0, 0, float(z), 0, a, float(z), 0, 0, float(z), 0, 0, float(z) + a};
        return v;
    }
    const int n = 10;
    for (int i = -n; i <= n; ++i) {
        const float t = float(half * i / n), h = float(half);
        v.insert(v.end(), {t, -h, float(z), t, h, float(z), -h, t, float(z), h, t, float(z)});
    }
    return v;
}

// The points the line items at the given positions keep within `tolerance`, simplified
// on the workers: 10^5 contours take a quarter of the time.
void simplify_lines(const std::vector<SceneItem>& items, const std::vector<std::size_t>& at, double tolerance,
                    std::vector<std::vector<std::size_t>>& kept)
{
    const int parts = 4 * canvas_worker_count();
    const std::size_t chunk = (at.size() + std::size_t(parts) - 1) / std::size_t(parts);
    run_parts_on_workers(parts, [&](int part) {
        const std::size_t end = std::min(at.size(), std::size_t(part + 1) * chunk);
        for (std::size_t k = std::size_t(part) * chunk; k < end; ++k)
            kept[at[k]] = simplified_line(items[at[k]].points, tolerance);
    });
}

} // namespace

SceneView::SceneView(QWidget* parent) : QOpenGLWidget(parent)
{
    QSurfaceFormat f = format();
    f.setDepthBufferSize(24);
    f.setStencilBufferSize(8);
    setFormat(f);
    setFocusPolicy(Qt::StrongFocus); // keys reach the view ("interactive")
    resize(800, 600);
    settle_timer_.setSingleShot(true);
    settle_timer_.setInterval(kSettleMilliseconds);
    connect(&settle_timer_, &QTimer::timeout, this, &SceneView::settle);
    prep_timer_.setInterval(0);
    connect(&prep_timer_, &QTimer::timeout, this, &SceneView::prepare_step);
}

SceneView::~SceneView()
{
    if (gl_ready_ && context()) {
        makeCurrent();
        buffers_.clear();
        lines_.reset();
        program_.reset();
        if (overlay_)
            glDeleteTextures(2, overlay_->textures);
        overlay_.reset();
        doneCurrent();
    }
}

void SceneView::initializeGL()
{
    initializeOpenGLFunctions();
    program_ = std::make_unique<QOpenGLShaderProgram>();
    gl_ready_ = program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertex)
             && program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragment)
             && (program_->bindAttributeLocation("position", 0), program_->bindAttributeLocation("vertex_color", 1),
                    program_->link());
    if (!lines_choice_made_)
        lines_on_workers_ = !context()->isOpenGLES()
                         && software_gl(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

void SceneView::set_lines_on_workers(bool on)
{
    lines_choice_made_ = true;
    if (on == lines_on_workers_)
        return;
    lines_on_workers_ = on;
    // Made again with (or without) what the workers draw from.
    if (lines_)
        for (LineLevel* set : {lines_->levels, lines_->merged})
            for (int k = 0; k < kLineLevels; ++k)
                set[k].revision = -1;
}

SceneView::Buffers& SceneView::buffers_of(const SceneItem& item)
{
    auto it = buffers_.find(item.id);
    if (it != buffers_.end())
        return *it->second;
    auto b = std::make_unique<Buffers>();
    if (const auto* box = scene_.box_of(item.id); box && *box && !item.points.empty())
        b->spacing = std::sqrt(((**box)[3] - (**box)[0]) * ((**box)[4] - (**box)[1]) / double(item.points.size()));
    // Markers go in thinning order; every other kind keeps its points' order.
    ThinningOrder thin;
    if (item.kind == ItemKind::markers) {
        thin = thinning_order(item.points, b->spacing, kMarkerLevels);
        b->thinned = thin.counts;
    }
    const Vertex3& o = scene_.origin();
    std::vector<float> v;
    v.reserve(item.points.size() * 3);
    for (std::size_t i = 0; i < item.points.size(); ++i) {
        const Vertex3& p = item.points[thin.order.empty() ? i : thin.order[i]];
        v.insert(v.end(), {float(p[0] - o[0]), float(p[1] - o[1]), float(p[2] - o[2])});
    }
    b->vertices.create();
    b->vertices.bind();
    b->vertices.allocate(v.data(), int(v.size() * sizeof(float)));
    b->vertex_count = int(item.points.size());
    if (!item.faces.empty()) {
        std::vector<GLuint> idx;
        idx.reserve(item.faces.size() * 3);
        for (const auto& f : item.faces)
            if (std::all_of(f.begin(), f.end(), [&](int k) { return k >= 0 && std::size_t(k) < item.points.size(); }))
                idx.insert(idx.end(), {GLuint(f[0]), GLuint(f[1]), GLuint(f[2])});
        b->indices.create();
        b->indices.bind();
        b->indices.allocate(idx.data(), int(idx.size() * sizeof(GLuint)));
        b->index_count = int(idx.size()) / 3 * 3;
    }
    ++buffers_made_;
    return *buffers_.emplace(item.id, std::move(b)).first->second;
}

void SceneView::drop_stale_buffers()
{
    for (auto it = buffers_.begin(); it != buffers_.end();)
        it = scene_.item(it->first) ? std::next(it) : buffers_.erase(it);
}

double SceneView::pixels_per_metre() const
{
    const double view_height = 2.0 * scene_.camera.distance * std::tan(scene_.camera.fov * M_PI / 360.0);
    return std::max(1.0, height_px_) / std::max(view_height, 1e-9);
}

float SceneView::marker_size(const SceneItem& item, const Buffers& b) const
{
    // A marker about half the mean spacing of its points on the screen, from a pixel up
    // to its own size: 10^5 points seen whole keep the surface between them visible.
    if (!(b.spacing > 0))
        return item.size;
    return float(std::clamp(0.5 * b.spacing * pixels_per_metre(), 1.0, double(item.size)));
}

int SceneView::mesh_level(const Buffers& b) const
{
    // A half-transparent mesh of one colour shows no detail finer than a few pixels.
    const double px = (moving_ ? kMoving : kSettled).mesh_cell;
    return cell_level(b.spacing, pixels_per_metre(), px, kMeshLevels);
}

int SceneView::marker_level(const Buffers& b) const
{
    // Markers closer than a few pixels on the screen show nothing more than one of them.
    const double px = (moving_ ? kMoving : kSettled).marker_cell;
    return std::min(cell_level(b.spacing, pixels_per_metre(), px, kMarkerLevels), int(b.thinned.size()) - 1);
}

// Simplified within a pixel and a half at the centre of the view; while it moves,
// coarser, and the lines' ends merged by cells of that size.
int SceneView::moving_line_level() const { return line_level_for(kMoving.line_tolerance / pixels_per_metre()); }

void SceneView::draw_lines(const QMatrix4x4& mvp)
{
    if (!lines_)
        lines_ = std::make_unique<LineBatch>();
    const int level = moving_ ? moving_line_level() : line_level_for(kSettled.line_tolerance / pixels_per_metre());
    LineLevel& l = moving_ && level > 0 ? merged_lines(level) : line_level(level);
    if (l.vertex_count == 0)
        return;
    last_frame_.segments = l.vertex_count / 2;
    if (draw_lines_from_workers(l, mvp))
        return;
    program_->setUniformValue("mvp", mvp);
    program_->setUniformValue("per_vertex", 1.0f);
    l.colors.bind();
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(1);
    l.positions.bind();
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_LINES, 0, l.vertex_count);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    program_->setUniformValue("per_vertex", 0.0f);
}

const std::vector<std::vector<std::size_t>>& SceneView::kept_points(int level)
{
    KeptPoints& c = lines_->kept[level];
    const std::vector<SceneItem>& items = scene_.items();
    if (c.items_revision == scene_.items_revision() && c.kept.size() == items.size())
        return c.kept;
    std::vector<int> ids(items.size());
    std::vector<std::vector<std::size_t>> kept(items.size());
    std::vector<std::size_t> fresh;
    std::size_t before = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        ids[i] = items[i].id;
        if (items[i].kind != ItemKind::line || items[i].points.size() < 2)
            continue;
        while (before < c.ids.size() && c.ids[before] < ids[i])
            ++before;
        if (before < c.ids.size() && c.ids[before] == ids[i])
            kept[i] = std::move(c.kept[before]);
        else
            fresh.push_back(i);
    }
    simplify_lines(items, fresh, line_level_tolerance(level), kept);
    c.ids = std::move(ids);
    c.kept = std::move(kept);
    c.items_revision = scene_.items_revision();
    return c.kept;
}

template <class F>
void SceneView::for_each_simplified_line(int level, F&& f)
{
    const std::vector<SceneItem>& items = scene_.items();
    const std::vector<std::vector<std::size_t>>& kept = kept_points(level);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!kept[i].empty())
            f(items[i], kept[i]);
}

SceneView::LineLevel& SceneView::line_level(int level)
{
    LineLevel& l = lines_->levels[level];
    if (l.revision != scene_.lines_revision()) {
        const Vertex3& o = scene_.origin();
        std::vector<float> pos, col;
        l.ranges.clear();
        for_each_simplified_line(level, [&](const SceneItem& s, const std::vector<std::size_t>& kept) {
            const int first = int(pos.size() / 3);
            for (std::size_t i = 0; i + 1 < kept.size(); ++i)
                for (std::size_t k : {kept[i], kept[i + 1]}) {
                    const Vertex3& p = s.points[k];
                    pos.insert(pos.end(), {float(p[0] - o[0]), float(p[1] - o[1]), float(p[2] - o[2])});
                }
            const int count = int(pos.size() / 3) - first;
            for (int k = 0; k < count; ++k)
                col.insert(col.end(), s.color.begin(), s.color.end());
            l.ranges.push_back({s.id, first, count, s.color});
        });
        fill_batch(l, pos, col);
    }
    // New colours only come with a new revision of the scene: a turn of the camera
    // checks none of the lines.
    if (l.color_revision != scene_.revision()) {
        l.colors.bind();
        for (LineLevel::Range& r : l.ranges) {
            const SceneItem* s = scene_.item(r.id);
            if (!s || s->color == r.color)
                continue;
            r.color = s->color;
            std::vector<float> col;
            col.reserve(std::size_t(r.count) * 4);
            for (int k = 0; k < r.count; ++k)
                col.insert(col.end(), r.color.begin(), r.color.end());
            l.colors.write(int(r.first * 4 * sizeof(float)), col.data(), int(col.size() * sizeof(float)));
            mirror_colors(l, r.first, col);
        }
        l.color_revision = scene_.revision();
    }
    return l;
}

bool SceneView::merged_current(int level) const { return lines_->merged[level].revision == scene_.lines_revision(); }

bool SceneView::prep_current(int level) const
{
    return prep_ && prep_->level == level && prep_->items_revision == scene_.items_revision();
}

bool SceneView::advance_prep(bool whole)
{
    if (!prep_->build) {
        const std::vector<SceneItem>& items = scene_.items();
        const double tolerance = line_level_tolerance(prep_->level);
        const std::vector<std::vector<std::size_t>>& kept = kept_points(prep_->level);
        std::vector<MergedSegments::LineRef> lines;
        lines.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!kept[i].empty())
                lines.push_back({&items[i].points, &kept[i], kOneKey, items[i].id});
        prep_->build = std::make_unique<MergedSegments::Build>(tolerance, std::move(lines));
        if (!whole)
            return false;
    }
    if (!whole)
        return prep_->build->step();
    while (!prep_->build->step()) {
    }
    return true;
}

SceneView::LineLevel& SceneView::merged_lines(int level)
{
    // Made again when a line comes or goes, mostly ahead (prepare_moving_lines); what is
    // left is made now. A new colour (a pick) only recolours the segments.
    LineLevel& m = lines_->merged[level];
    if (!merged_current(level)) {
        if (merge_without_deleted(level)) {
            if (prep_ && prep_->level == level) {
                prep_.reset();
                prep_timer_.stop();
            }
        } else {
            if (!prep_current(level))
                prep_ = std::make_unique<MergePrep>(level, scene_.items_revision());
            advance_prep(true);
            finish_prep();
        }
    }
    if (m.color_revision != scene_.revision())
        color_merged(m);
    return m;
}

void SceneView::color_merged(LineLevel& m)
{
    std::vector<float> col;
    col.reserve(m.owners.size() * 8);
    for (int id : m.owners) {
        const SceneItem* s = scene_.item(id);
        const Rgba c = s ? s->color : kOneKey;
        for (int end = 0; end < 2; ++end)
            col.insert(col.end(), c.begin(), c.end());
    }
    m.colors.bind();
    m.colors.allocate(col.data(), int(col.size() * sizeof(float)));
    mirror_colors(m, 0, col);
    m.color_revision = scene_.revision();
}

void SceneView::finish_prep()
{
    prep_timer_.stop();
    LineLevel& m = lines_->merged[prep_->level];
    m.made = std::move(prep_->build);
    fill_merged(m);
    prep_.reset();
}

bool SceneView::merge_without_deleted(int level)
{
    LineLevel& m = lines_->merged[level];
    if (!m.made)
        return false;
    // The merge's lines are the line items of two points or more, in the scene's order,
    // whose ids only grow: one walk finds those gone, and any that came.
    const std::vector<MergedSegments::LineRef>& merged = m.made->lines();
    std::vector<int> gone;
    std::size_t j = 0;
    for (const SceneItem& s : scene_.items()) {
        if (s.kind != ItemKind::line || s.points.size() < 2)
            continue;
        while (j < merged.size() && merged[j].owner < s.id)
            gone.push_back(int(j++));
        if (j >= merged.size() || merged[j].owner != s.id)
            return false;
        ++j;
    }
    while (j < merged.size())
        gone.push_back(int(j++));
    if (!m.made->drop_lines(gone))
        return false;
    fill_merged(m);
    return true;
}

void SceneView::fill_merged(LineLevel& m)
{
    const MergedSegments::Merged& merged = m.made->result();
    const Vertex3& o = scene_.origin();
    std::vector<float> pos;
    pos.reserve(merged.ends.size() * 3);
    for (const Vertex3& p : merged.ends)
        pos.insert(pos.end(), {float(p[0] - o[0]), float(p[1] - o[1]), float(p[2] - o[2])});
    m.owners = merged.owners;
    fill_batch(m, pos, {});
    color_merged(m);
}

void SceneView::prepare_moving_lines()
{
    if (!lines_ || moving_)
        return;
    const int level = moving_line_level();
    if (level <= 0)
        return;
    // Merged and only recoloured since (a pick): the colours follow in a slice.
    if (merged_current(level) && lines_->merged[level].color_revision == scene_.revision())
        return;
    if (!merged_current(level) && !prep_current(level))
        prep_ = std::make_unique<MergePrep>(level, scene_.items_revision());
    if (!prep_timer_.isActive())
        prep_timer_.start();
}

void SceneView::prepare_step()
{
    if (!gl_ready_ || !context() || !lines_) {
        prep_timer_.stop();
        return;
    }
    if (!prep_) {
        const int level = moving_line_level();
        if (level > 0 && merged_current(level)) {
            makeCurrent();
            color_merged(lines_->merged[level]);
            doneCurrent();
        }
        prep_timer_.stop();
        return;
    }
    // The scene changed since they were begun: begun again.
    if (!prep_current(prep_->level))
        prep_ = std::make_unique<MergePrep>(prep_->level, scene_.items_revision());
    // Only deletions since the last merge: remade from it in one slice.
    if (!prep_->build) {
        makeCurrent();
        const bool remade = merge_without_deleted(prep_->level);
        doneCurrent();
        if (remade) {
            prep_.reset();
            prep_timer_.stop();
            return;
        }
    }
    // The lines merged in slices, and the buffer made in one of its own.
    if (!prep_->merged_all) {
        prep_->merged_all = advance_prep(false);
        return;
    }
    makeCurrent();
    finish_prep();
    doneCurrent();
}

void SceneView::fill_batch(LineLevel& l, const std::vector<float>& pos, const std::vector<float>& col)
{
    for (QOpenGLBuffer* b : {&l.positions, &l.colors})
        if (!b->isCreated())
            b->create();
    l.positions.bind();
    l.positions.allocate(pos.data(), int(pos.size() * sizeof(float)));
    l.colors.bind();
    l.colors.allocate(col.data(), int(col.size() * sizeof(float)));
    l.vertex_count = int(pos.size() / 3);
    l.revision = scene_.lines_revision();
    l.ends.clear();
    l.end_colors.clear();
    if (lines_on_workers_) {
        l.ends = pos;
        mirror_colors(l, 0, col);
    }
    if (l.vertex_count > 0)
        ++buffers_made_;
}

void SceneView::mirror_colors(LineLevel& l, int first_vertex, const std::vector<float>& col)
{
    if (!lines_on_workers_)
        return;
    const std::size_t at = std::size_t(first_vertex) * 4;
    if (l.end_colors.size() < at + col.size())
        l.end_colors.resize(at + col.size());
    std::copy(col.begin(), col.end(), l.end_colors.begin() + std::ptrdiff_t(at));
    l.opaque = true;
    for (std::size_t k = 3; k < l.end_colors.size() && l.opaque; k += 4)
        l.opaque = l.end_colors[k] >= 1.0f;
}

bool SceneView::draw_lines_from_workers(const LineLevel& l, const QMatrix4x4& mvp)
{
    // Lines seen through one another are blended in the GL's order: left to it.
    if (!lines_on_workers_ || !l.opaque || l.ends.size() != std::size_t(l.vertex_count) * 3
        || l.end_colors.size() != std::size_t(l.vertex_count) * 4)
        return false;
    if (!overlay_) {
        overlay_ = std::make_unique<Overlay>();
        overlay_->program = std::make_unique<QOpenGLShaderProgram>();
        if (!overlay_->program->addShaderFromSourceCode(QOpenGLShader::Vertex, kOverlayVertex)
            || !overlay_->program->addShaderFromSourceCode(QOpenGLShader::Fragment, kOverlayFragment)
            || (overlay_->program->bindAttributeLocation("position", 0), !overlay_->program->link())) {
            lines_on_workers_ = false;
            return false;
        }
        glGenTextures(2, overlay_->textures);
        for (GLuint t : overlay_->textures) {
            glBindTexture(GL_TEXTURE_2D, t);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }
    Overlay& o = *overlay_;
    const qreal dpr = devicePixelRatioF();
    const int w = int(width() * dpr), h = int(height() * dpr);
    o.raster.draw(l.ends, l.end_colors, mvp.constData(), w, h);
    const int r0 = o.raster.first_row(), r1 = o.raster.end_row();
    const int c0 = o.raster.first_column(), c1 = o.raster.end_column();
    if (r1 <= r0)
        return true;
    // Only the span that holds lines goes to the GL, and the quad covers only it.
    const std::vector<std::uint32_t>* images[2] = {&o.raster.colors(), &o.raster.depths()};
    for (int k = 0; k < 2; ++k) {
        glActiveTexture(GLenum(GL_TEXTURE0 + k));
        glBindTexture(GL_TEXTURE_2D, o.textures[k]);
        if (o.width != w || o.height != h)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
        glTexSubImage2D(GL_TEXTURE_2D, 0, c0, r0, c1 - c0, r1 - r0, GL_RGBA, GL_UNSIGNED_BYTE,
                        images[k]->data() + std::size_t(r0) * std::size_t(w) + std::size_t(c0));
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    o.width = w;
    o.height = h;
    const float x0 = 2.0f * float(c0) / float(w) - 1.0f, x1 = 2.0f * float(c1) / float(w) - 1.0f;
    const float y0 = 2.0f * float(r0) / float(h) - 1.0f, y1 = 2.0f * float(r1) / float(h) - 1.0f;
    const float quad[] = {x0, y0, x1, y0, x1, y1, x0, y1};
    o.program->bind();
    o.program->setUniformValue("colors", 0);
    o.program->setUniformValue("depths", 1);
    o.program->setUniformValue("size", QVector2D(float(w), float(h)));
    QOpenGLBuffer::release(QOpenGLBuffer::VertexBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisableVertexAttribArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    program_->bind();
    return true;
}

void SceneView::draw_item(const SceneItem& item, const QMatrix4x4& mvp)
{
    if (item.points.empty() || item.kind == ItemKind::line)
        return;
    Buffers& b = buffers_of(item);
    b.vertices.bind();
    program_->setUniformValue("mvp", mvp);
    program_->setUniformValue("color", QVector4D(item.color[0], item.color[1], item.color[2], item.color[3]));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    switch (item.kind) {
    case ItemKind::markers: {
        const float size = marker_size(item, b);
        // Points of one pixel skip the software GL's stage for sized points.
        if (size <= 1.0f)
            glDisable(0x8642);
        program_->setUniformValue("point_size", size);
        const int level = marker_level(b);
        const int count = level > 0 ? b.thinned[std::size_t(level)] : b.vertex_count;
        glDrawArrays(GL_POINTS, 0, count);
        last_frame_.markers += count;
        glEnable(0x8642);
        break;
    }
    case ItemKind::mesh:
        if (b.index_count > 0) {
            const int level = mesh_level(b);
            int count = b.index_count;
            if (level == 0) {
                b.indices.bind();
            } else {
                auto& c = b.coarse[level];
                if (!c.first) {
                    const auto faces = clustered_faces(item.points, item.faces, b.spacing * std::pow(2.0, level));
                    std::vector<GLuint> idx;
                    idx.reserve(faces.size() * 3);
                    for (const auto& f : faces)
                        idx.insert(idx.end(), {GLuint(f[0]), GLuint(f[1]), GLuint(f[2])});
                    c.first = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::IndexBuffer);
                    c.first->create();
                    c.first->bind();
                    c.first->allocate(idx.data(), int(idx.size() * sizeof(GLuint)));
                    c.second = int(idx.size());
                }
                c.first->bind();
                count = c.second;
            }
            // Half-transparent: blended, without hiding what lies behind.
            glDepthMask(GL_FALSE);
            glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
            last_frame_.triangles += count / 3;
            glDepthMask(GL_TRUE);
        }
        break;
    case ItemKind::polygon:
        // Any simple or crossing outline: the fan's coverage counted in the stencil,
        // then the odd cells filled.
        glEnable(GL_STENCIL_TEST);
        glClear(GL_STENCIL_BUFFER_BIT);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_FALSE);
        glStencilFunc(GL_ALWAYS, 0, 1);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
        glDrawArrays(GL_TRIANGLE_FAN, 0, b.vertex_count);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilFunc(GL_EQUAL, 1, 1);
        glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
        glDrawArrays(GL_TRIANGLE_FAN, 0, b.vertex_count);
        glDisable(GL_STENCIL_TEST);
        break;
    default:
        break;
    }
    glDisableVertexAttribArray(0);
}

const std::vector<std::size_t>& SceneView::unbatched_items()
{
    // Walked once per change of the scene, not per frame: a survey's 10^5 lines are in
    // the batch, and the items left are few.
    if (unbatched_revision_ != scene_.revision() || unbatched_of_ != scene_.items().size()) {
        unbatched_.clear();
        const std::vector<SceneItem>& items = scene_.items();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].kind != ItemKind::line)
                unbatched_.push_back(i);
        unbatched_revision_ = scene_.revision();
        unbatched_of_ = items.size();
    }
    return unbatched_;
}

void SceneView::draw_guides(const QMatrix4x4& mvp)
{
    bool grid = false, axes = false;
    for (std::size_t i : unbatched_items()) {
        grid = grid || scene_.items()[i].kind == ItemKind::grid;
        axes = axes || scene_.items()[i].kind == ItemKind::axes;
    }
    const auto bounds = scene_.local_bounds();
    QOpenGLBuffer::release(QOpenGLBuffer::VertexBuffer);
    program_->setUniformValue("mvp", mvp);
    glEnableVertexAttribArray(0);
    if (grid) {
        const std::vector<float> v = guide_lines(bounds, false);
        program_->setUniformValue("color", QVector4D(0.45f, 0.45f, 0.45f, 1.0f));
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, v.data());
        glDrawArrays(GL_LINES, 0, GLsizei(v.size() / 3));
    }
    if (axes) {
        const std::vector<float> v = guide_lines(bounds, true);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, v.data());
        const QVector4D colors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0.4f, 1, 1}};
        for (int k = 0; k < 3; ++k) {
            program_->setUniformValue("color", colors[k]);
            glDrawArrays(GL_LINES, 2 * k, 2);
        }
    }
    glDisableVertexAttribArray(0);
}

void SceneView::paintGL()
{
    glClearColor(0.17f, 0.17f, 0.17f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (!gl_ready_)
        return;
    drop_stale_buffers();
    last_frame_ = {};
    glEnable(GL_DEPTH_TEST);
    glEnable(0x8642); // GL_PROGRAM_POINT_SIZE: marker sizes come from the shader
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const qreal dpr = devicePixelRatioF();
    height_px_ = height() * dpr;
    const QMatrix4x4 mvp = scene_.view_projection(int(width() * dpr), int(height() * dpr));
    program_->bind();
    program_->setUniformValue("point_size", 1.0f);
    program_->setUniformValue("per_vertex", 0.0f);
    glVertexAttrib4f(1, 1, 1, 1, 1);
    draw_guides(mvp);
    // Opaque items first, the half-transparent mesh over them; the lines, opaque, in one
    // batch with the first pass.
    draw_lines(mvp);
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i : unbatched_items())
            if (const SceneItem& s = scene_.items()[i]; (s.color[3] < 1.0f) == (pass == 1))
                draw_item(s, mvp);
    program_->release();
    // The first frame of a drag after a change finds the moving view's lines made.
    prepare_moving_lines();
}

void SceneView::render_now()
{
    makeCurrent();
    if (!context())
        return;
    paintGL();
    context()->functions()->glFinish();
    doneCurrent();
}

void SceneView::mousePressEvent(QMouseEvent* event)
{
    last_drag_ = event->pos();
    const int button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 2
                     : event->button() == Qt::MiddleButton ? 3 : 0;
    emit pressed(button, event->localPos());
}

void SceneView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint d = event->pos() - last_drag_;
    last_drag_ = event->pos();
    turn(d.x(), d.y());
}

void SceneView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && moving_)
        settle();
}

void SceneView::wheelEvent(QWheelEvent* event)
{
    scene_.zoom(event->angleDelta().y() > 0 ? 1.2 : 0.8);
    start_moving();
}

void SceneView::turn(double dx, double dy)
{
    scene_.camera.azimuth -= dx * 0.5;
    scene_.camera.elevation = std::clamp(scene_.camera.elevation + dy * 0.5, -89.0, 89.0);
    start_moving();
}

void SceneView::start_moving()
{
    moving_ = true;
    settle_timer_.start();
    update();
}

void SceneView::settle()
{
    settle_timer_.stop();
    moving_ = false;
    update();
}

} // namespace standalone
