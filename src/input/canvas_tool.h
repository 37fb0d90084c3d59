#pragma once
// One canvas interaction as an object: its picks and stage are its members, and the
// canvas forwards input to it while it is the active tool. A tool reaches the project,
// the executor, the texts and the status bar through the workbench, and the canvas only
// through CanvasToolView, so that it runs without a window (tests feed it synthesized
// events through a plain workbench and a plain view).
#include "app/menu_texts.h"
#include "app/workbench.h"

#include <QPoint>
#include <QPointF>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

class DrawElementHost;
class QKeyEvent;
class QMouseEvent;

// What a tool asks of the canvas.
class CanvasToolView {
public:
    virtual ~CanvasToolView() = default;
    // Where a click lands, as (east, north): the snap, else the free point under the
    // cursor; nothing without survey points.
    virtual std::optional<QPointF> pick_world(const QPoint& screen_pos) = 0;
    // Asks for a repaint of the previews.
    virtual void repaint() {}
    // The drawing elements as the element commands see them.
    virtual std::shared_ptr<DrawElementHost> draw_host() = 0;
};

class CanvasTool {
public:
    // The workbench may be null (a canvas without a window): the tool then makes nothing.
    CanvasTool(Workbench* workbench, CanvasToolView& view) : workbench_(workbench), view_(view) {}
    virtual ~CanvasTool() = default;
    CanvasTool(const CanvasTool&) = delete;
    CanvasTool& operator=(const CanvasTool&) = delete;

    virtual void start() {}
    virtual void stop() {}
    // Input; true when the tool consumed the event.
    virtual bool press(const QMouseEvent& event) { return false; }
    virtual bool move(const QMouseEvent& event) { return false; }
    virtual bool release(const QMouseEvent& event) { return false; }
    virtual bool double_click(const QMouseEvent& event) { return false; }
    virtual bool key(const QKeyEvent& event) { return false; }

    Workbench* workbench() const { return workbench_; }
    CanvasToolView& view() const { return view_; }

protected:
    QString tr(const Tr3& text) const;
    void status(const QString& text) const;
    void status(const Tr3& text) const { status(tr(text)); }

private:
    Workbench* workbench_;
    CanvasToolView& view_;
};

// The text with each placeholder replaced ({n}, {r}, {c}, {label}).
QString fill_placeholders(QString text, std::initializer_list<std::pair<const char*, QString>> values);
