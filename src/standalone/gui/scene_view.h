#pragma once
// The standalone shell's 3D view: draws a Scene3D with a small renderer of its own
// (one vertex buffer per item, made once, in coordinates minus the scene's origin; all
// line items share one batch),
// turns the turntable with the left button dragged and zooms with the wheel. Presses
// are announced with the button number (1 left, 2 right) and the position.
// Detail finer than a few pixels is left out (markers thinned, the mesh merged, lines
// simplified), more of it while the view moves; the full frame follows when it settles.
#include "standalone/gui/scene3d.h"

#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QTimer>

#include <memory>
#include <unordered_map>

class QOpenGLShaderProgram;
class QOpenGLBuffer;

namespace standalone {

class SceneView : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    explicit SceneView(QWidget* parent = nullptr);
    ~SceneView() override;

    Scene3D& scene() { return scene_; }
    const Scene3D& scene() const { return scene_; }

    // Draws one frame now and waits until the GL has finished it (benchmarks).
    void render_now();
    // Buffers made so far (each item's once, the line batch once per change of lines).
    int buffers_made() const { return buffers_made_; }
    // What the last frame drew of the scene's markers, mesh and lines.
    struct FrameCounts {
        int markers = 0;
        int triangles = 0;
        int segments = 0;
    };
    const FrameCounts& last_frame() const { return last_frame_; }
    // Turns the turntable as a drag of the left button by (dx, dy) pixels does: the view
    // moves, and settles on its own after a short pause.
    void turn(double dx, double dy);
    bool moving() const { return moving_; }
    // Ends a movement now and asks for the full frame.
    void settle();
    // Whether the moving view's lines are being made (or recoloured) ahead, a slice per
    // turn of the event loop after a settled frame, so that the first frame of a drag
    // finds them.
    bool preparing() const { return prep_timer_.isActive(); }
    // Whether opaque lines are drawn on the program's workers and laid over the frame
    // (see LineRaster) rather than handed to the GL segment by segment: on by itself on
    // a software GL, where each segment costs the interface thread more than drawing it
    // does here. Set before the first frame to choose.
    bool lines_on_workers() const { return lines_on_workers_; }
    void set_lines_on_workers(bool on);
    // 800 x 600 until a layout says otherwise.
    QSize sizeHint() const override { return QSize(800, 600); }

signals:
    void pressed(int button, QPointF position);

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Buffers;
    struct LineLevel;
    struct KeptPoints;
    struct LineBatch;
    struct MergePrep;
    Buffers& buffers_of(const SceneItem& item);
    double pixels_per_metre() const; // at the centre of the view
    float marker_size(const SceneItem& item, const Buffers& b) const;
    int mesh_level(const Buffers& b) const;
    int marker_level(const Buffers& b) const;
    void start_moving();
    void draw_item(const SceneItem& item, const QMatrix4x4& mvp);
    void draw_lines(const QMatrix4x4& mvp);
    const std::vector<std::vector<std::size_t>>& kept_points(int level);
    template <class F>
    void for_each_simplified_line(int level, F&& f);
    LineLevel& line_level(int level);
    LineLevel& merged_lines(int level);
    int moving_line_level() const;
    bool merged_current(int level) const;
    bool prep_current(int level) const;
    // Makes the merge being made, its lines simplified and then merged, each step a few
    // milliseconds on the workers: all of it, or else its next step, a slice short
    // enough that the window answers. True when done.
    bool advance_prep(bool whole);
    void finish_prep();
    bool merge_without_deleted(int level);
    void fill_merged(LineLevel& m);
    void color_merged(LineLevel& m);
    void prepare_moving_lines();
    void prepare_step();
    void fill_batch(LineLevel& l, const std::vector<float>& pos, const std::vector<float>& col);
    void mirror_colors(LineLevel& l, int first_vertex, const std::vector<float>& col);
    bool draw_lines_from_workers(const LineLevel& l, const QMatrix4x4& mvp);
    void draw_guides(const QMatrix4x4& mvp);
    // Positions in the scene's items of those drawn one by one (all but lines).
    const std::vector<std::size_t>& unbatched_items();
    void drop_stale_buffers();

    Scene3D scene_;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    std::unordered_map<int, std::unique_ptr<Buffers>> buffers_;
    std::unique_ptr<LineBatch> lines_;
    struct Overlay;
    std::unique_ptr<Overlay> overlay_; // the lines drawn on the workers and their quad
    bool lines_on_workers_ = false;
    bool lines_choice_made_ = false;
    double height_px_ = 600;
    int buffers_made_ = 0;
    bool gl_ready_ = false;
    bool moving_ = false;
    QTimer settle_timer_;
    std::unique_ptr<MergePrep> prep_;
    QTimer prep_timer_;
    FrameCounts last_frame_;
    std::vector<std::size_t> unbatched_;
    int unbatched_revision_ = -1;
    std::size_t unbatched_of_ = 0; // items in the scene when they were listed
    QPoint last_drag_;
};

} // namespace standalone
