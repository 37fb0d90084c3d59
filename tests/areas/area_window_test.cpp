// The vegetation capture in the real window: its store, undo and redo are the window's
// history steps with their status messages; a failed undo of a moved record keeps it.
#include "app/main_window.h"
#include "common/isolated_settings.h"
#include "app/settings_document.h"
#include "areas/area_capture_tool.h"
#include "areas/area_commands.h"
#include "canvas/drawing_widget.h"
#include "surface/main_window_surface_host.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTemporaryDir>

namespace {

class NoView : public CanvasToolView {
public:
    std::optional<QPointF> pick_world(const QPoint&) override { return std::nullopt; }
    std::shared_ptr<DrawElementHost> draw_host() override { return nullptr; }
};

PointPtr make_point(const char* name, double e, double n)
{
    auto p = std::make_shared<Point>();
    p->name = QString::fromLatin1(name);
    p->east = e;
    p->north = n;
    p->height = 100.0;
    return p;
}

} // namespace

TEST(AreaCaptureWindow, StoreUndoAndRedoAreTheWindowsSteps)
{
    IsolatedSettings settings;
    QTemporaryDir tmp;
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(tmp.path());
    {
        MainWindow w;
        w.resize(1200, 800);
        w.show();
        const PointPtr p1 = make_point("1", 412000, 6172000), p2 = make_point("2", 412010, 6172000),
                       p3 = make_point("3", 412010, 6172010);
        w.project().points.assign({p1, p2, p3});
        w.drawing_widget->fit_to_content();
        Workbench& wb = surface_host(w);
        NoView view;
        auto tool = make_area_capture_tool(&wb, view, "forest");
        ASSERT_TRUE(tool->begin());
        for (const PointPtr& p : {p1, p2, p3, p1}) {
            const std::optional<QPointF> s = wb.canvas()->world_to_screen({p->north, p->east});
            ASSERT_TRUE(s);
            const QMouseEvent e(QEvent::MouseButtonPress, *s, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            EXPECT_TRUE(tool->press(e));
        }
        ASSERT_EQ(w.project().forest_areas.size(), 1u);
        EXPECT_EQ(w.project().forest_areas[0].contour, (std::vector<PointPtr>{p1, p2, p3}));
        EXPECT_EQ(w.statusBar->currentMessage(), "Выполнено: Лес высокоствольный");
        w.undo_last_action();
        EXPECT_TRUE(w.project().forest_areas.empty());
        EXPECT_EQ(w.statusBar->currentMessage(), "Отменено: Лес высокоствольный");
        w.redo_last_action();
        ASSERT_EQ(w.project().forest_areas.size(), 1u);
        EXPECT_EQ(w.project().forest_areas[0].contour[0], p1);

        // Deleting is its own step; after it the store's undo finds another record at its
        // place and refuses, keeping the list.
        AreaSymbolRecord other;
        other.contour = {p3, p2, p1};
        w.project().forest_areas.push_back(other);
        ASSERT_TRUE(delete_area_by_index_with_undo(wb, 0, "forest_areas"));
        // The window's status title of the step.
        EXPECT_EQ(w.statusBar->currentMessage(), "Выполнено: Удалить площадной знак");
        ASSERT_EQ(w.project().forest_areas.size(), 1u);
        w.project().undo_stack.pop_back(); // drop the delete, so the store's undo sees the foreign record
        w.undo_last_action();
        EXPECT_TRUE(w.statusBar->currentMessage().startsWith("Ошибка отмены: Лес высокоствольный"));
        ASSERT_EQ(w.project().forest_areas.size(), 1u);
        EXPECT_EQ(w.project().forest_areas[0].contour, other.contour);
    }
    QDir::setCurrent(cwd);
}
