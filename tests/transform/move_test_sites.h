#pragma once
// The sites of the Move window tests: a window with an open project and helpers for
// canvas clicks, a small relief surface with its TIN and contours, and the project as
// its file would hold it.
#include "transform/transform_tools.h"
#include "common/project_window.h"
#include "model/element_keys.h"
#include "project/project_document.h"
#include "project/project_operations.h"
#include "selection/scene_object_key.h"
#include "surface/contour_generation.h"

#include <QApplication>
#include <QKeyEvent>

#include <cmath>

struct Site : ProjectWindow {
    Site() { mw.language = QStringLiteral("English"); }
    DrawElementPtr line(QPointF a, QPointF b)
    {
        auto e = std::make_shared<DrawElement>(
            element_keys::type_line,
            DataMap{{element_keys::p1, DataValue::pair(a.x(), a.y())}, {element_keys::p2, DataValue::pair(b.x(), b.y())}});
        mw.project().draw_elements.push_back(e);
        w->scene()._invalidate_selectable_scene_cache();
        return e;
    }
    void click(QPoint pos, Qt::MouseButton b = Qt::LeftButton) { canvas_press_release(w, b, pos); }
    void key(int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    QPointF screen(double e, double n) const { return w->_build_scene_state().to_screen_coords(e, n); }
    QPointF world(QPointF s) const { return *w->tools().get<TransformTool>().screen_to_world(s, w->_build_scene_state()); }
    void select(std::vector<SceneObjectKey> keys) { w->selection().selected_scene_object_keys = std::move(keys); }
};

// Relief site: a 20 x 20 m square of height 0 with the peak "7" (10 m) in its middle,
// one boundary around it, four triangles, contours every metre, and a drawing line that
// ends at (12, 3).
struct ReliefSite : Site {
    PointPtr a = make_point("A", -10, 0, 0), b = make_point("B", -10, 20, 0), c = make_point("C", 10, 20, 0),
             d = make_point("D", 10, 0, 0), peak = make_point("7", 0, 10, 10);
    ReliefSite()
    {
        mw.project().points.assign({a, b, c, d, peak});
        w->project().completed_contours = std::vector<std::vector<PointPtr>>{{a, b, c, d}};
        std::vector<TinTriangle> tin;
        for (const auto& [p, q] : std::vector<std::pair<PointPtr, PointPtr>>{{a, b}, {b, c}, {c, d}, {d, a}})
            tin.push_back(TinTriangle{{p, q, peak}});
        mw.project().elevation_contours = generate_elevation_contours(tin, 1.0);
        mw.project().tin_triangles = std::move(tin);
        line(QPointF(4, 8), QPointF(12, 3));
    }
    const ElevationContour* level(double z) const
    {
        for (const ElevationContour& c : mw.project().elevation_contours)
            if (std::abs(c.elevation - z) < 1e-9)
                return &c;
        return nullptr;
    }
};

// The whole project as the file would hold it.
inline QByteArray document_of(const MainWindow& mw)
{
    return project::write_project_document(project::collect_project_model(mw), project::WriteForm::Save,
                                           QStringLiteral("2026-01-01 00:00:00"));
}
