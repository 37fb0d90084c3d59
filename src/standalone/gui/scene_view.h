#pragma once
// The standalone shell's 3D view: draws a Scene3D with a small renderer of its own
// (one vertex buffer per item, made once, in coordinates minus the scene's origin; all
// line items share one batch),
// turns the turntable with the left button dragged and zooms with the wheel. Presses
// are announced with the button number (1 left, 2 right) and the position.
#include "standalone/gui/scene3d.h"

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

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
    // 800 x 600 until a layout says otherwise.
    QSize sizeHint() const override { return QSize(800, 600); }

signals:
    void pressed(int button, QPointF position);

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Buffers;
    struct LineBatch;
    Buffers& buffers_of(const SceneItem& item);
    double pixels_per_metre() const; // at the centre of the view
    float marker_size(const SceneItem& item, const Buffers& b) const;
    int mesh_level(const Buffers& b) const;
    void draw_item(const SceneItem& item, const QMatrix4x4& mvp);
    void draw_lines(const QMatrix4x4& mvp);
    void fill_line_level(int level);
    void draw_guides(const QMatrix4x4& mvp);
    void drop_stale_buffers();

    Scene3D scene_;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    std::unordered_map<int, std::unique_ptr<Buffers>> buffers_;
    std::unique_ptr<LineBatch> lines_;
    double height_px_ = 600;
    int buffers_made_ = 0;
    bool gl_ready_ = false;
    QPoint last_drag_;
};

} // namespace standalone
