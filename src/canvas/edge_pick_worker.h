#pragma once
// The nearest interior TIN edge to a click, searched off the interface thread on copies:
// the worker never reads the model or the canvas and reports by one queued signal.
#include "canvas/paint_layers.h"

#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QTransform>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

// One interior edge and the click's distance to it in pixels; valid = false for "none".
struct EdgePickResult {
    bool valid = false;
    double distance = 0.0;
    EdgeCandidate edge;
};
Q_DECLARE_METATYPE(EdgePickResult)

// Three (east, north) vertices.
using EdgePickTriangle = std::array<QPointF, 3>;

// Distance from c to the closed segment a-b (to a for a zero-length segment).
double point_segment_distance(const QPointF& c, const QPointF& a, const QPointF& b);

// The search itself, in pixels: candidates in their order when given (non-empty), else
// the edge table of the triangles, only edges of exactly two triangles near the click.
// The first edge at the smallest distance not above tol wins; valid = false for none.
EdgePickResult pick_interior_edge(const QPointF& screen_pos, const QTransform& transform,
                                  const std::vector<EdgePickTriangle>& tris, double tol,
                                  const std::vector<EdgeCandidate>* candidates);

class QThread;

// The canvas's edge pick in flight: its thread and worker while one runs (the window
// stops the thread at exit), and the generation that tells the current pick's report
// from a late one.
struct EdgePickRun {
    QThread* thread = nullptr;
    QObject* worker = nullptr;
    bool busy = false;
    quint64 generation = 0;
};

class EdgePickWorker : public QObject {
    Q_OBJECT
public:
    EdgePickWorker(const QPointF& screen_pos, const QTransform& transform, std::vector<EdgePickTriangle> tris_numeric,
                   double tol_px, std::optional<std::vector<EdgeCandidate>> candidates = std::nullopt);

    const QPointF screen_pos;
    const QTransform transform;
    const std::vector<EdgePickTriangle> tris;
    const double tol;  // at least 1.0
    const std::optional<std::vector<EdgeCandidate>> candidates;  // none for an empty list

public slots:
    // Emits exactly one of the two signals.
    void run();

signals:
    void finished(const EdgePickResult& result);
    void failed(const QString& message);
};
