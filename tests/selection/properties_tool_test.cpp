// Select › Properties as a tool on a plain workbench and a plain view: the view lays a
// drawn line, a drawn text and a survey point at fixed screen places (the point in the
// colour the view draws it), its hit test finds the object whose grip is within 10 px,
// and the Select and Properties tools share one registry over it, so a pick of the
// Select tool is what Properties opens on. Expected colours are the fixture's own.
#include "app/dialog_service.h"
#include "common/mode_tool_view.h"
#include "model/element_keys.h"
#include "selection/properties_dialog.h"
#include "selection/properties_tool.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"
#include "selection/select_tool.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

namespace ek = element_keys;
constexpr double kE = 7400000.0, kN = 6172000.0;
const QPointF kLineAt(100, 100), kTextAt(400, 300), kPointAt(700, 500), kNothingAt(250, 450);

class DialogBench : public PlainBench {
public:
    ScriptedDialogService dialogs;
    DialogService* dialog_service() override { return &dialogs; }
};

class PickView : public ModeToolView {
public:
    using ModeToolView::ModeToolView;
    std::vector<std::shared_ptr<SceneObject>> objects;
    std::shared_ptr<const SceneObject> hit_test(const QPointF& s) override
    {
        for (const auto& o : objects)
            for (const QPointF& g : o->control_points)
                if (std::hypot(g.x() - s.x(), g.y() - s.y()) <= 10.0)
                    return o;
        return nullptr;
    }
    std::shared_ptr<const SceneObject> object_of(const SceneObjectKey& key, const SceneState&) override
    {
        for (const auto& o : objects)
            if (o->key == key)
                return o;
        return nullptr;
    }
};

struct Site {
    DialogBench bench;
    ToolRegistry tools{&bench, std::make_unique<PickView>(bench), std::make_unique<PlainLineEditView>(bench)};
    PickView& view = static_cast<PickView&>(tools.view());
    DrawElementPtr line, text;
    SceneObjectKey point_key = scene_key("point", {QStringLiteral("P1")});

    Site()
    {
        bench.project().points.push_back(make_point("P1", kN, kE, 150.25));
        line = element(ek::type_line, {{ek::p1, DataValue::pair(kE, kN)},
                                       {ek::p2, DataValue::pair(kE + 20, kN)},
                                       {"color", DataList{DataValue(0), DataValue(0), DataValue(255)}}});
        text = element(ek::type_text, {{ek::position, DataValue::pair(kE + 5, kN + 5)},
                                       {ek::text, DataValue(QStringLiteral("Road"))},
                                       {"color", DataList{DataValue(0), DataValue(128), DataValue(0)}}});
        lay(scene_key("draw", {qint64(line->uid)}), "line", kLineAt, std::nullopt);
        lay(scene_key("draw", {qint64(text->uid)}), "text", kTextAt, std::nullopt);
        lay(point_key, "point", kPointAt, QColor(200, 10, 10));
    }
    DrawElementPtr element(const QString& type, DataMap data)
    {
        auto e = std::make_shared<DrawElement>(type, std::move(data));
        bench.project().draw_elements.push_back(e);
        return e;
    }
    void lay(const SceneObjectKey& key, const char* shape, QPointF at, std::optional<QColor> pen)
    {
        auto o = std::make_shared<SceneObject>();
        o->key = key;
        o->shape = QString::fromLatin1(shape);
        o->control_points = {at};
        o->pen_color = pen;
        view.objects.push_back(o);
    }
    void pick(QPointF at)
    {
        QMouseEvent e(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        tools.get<SelectTool>().press(e);
    }
    // Opens Properties with `answer` filling the dialog; gives the dialog's result code.
    void open(std::function<int(EditSelectPropertiesDialog&)> answer)
    {
        bench.dialogs.dialog_answers.push_back([answer](QDialog* d) {
            auto* p = dynamic_cast<EditSelectPropertiesDialog*>(d);
            return p ? answer(*p) : int(QDialog::Rejected);
        });
        tools.get<PropertiesTool>().open();
    }
    std::size_t history() { return bench.project().undo_stack.size(); }
};

DataValue rgb(int r, int g, int b) { return DataValue(DataList{DataValue(r), DataValue(g), DataValue(b)}); }

} // namespace

// A pick of the Select tool is what the dialog opens on: the one object under the press,
// its kind and the colour it has (a drawn element's own, a survey point's as the view
// draws it). A press on nothing empties the selection, and Properties then only says how
// to select.
TEST(PropertiesTool, APickOpensTheDialogForTheObjectUnderIt)
{
    struct Case {
        const char* what;
        QPointF at;
        const char* kind;
        const char* colour;
    };
    for (const Case c : {Case{"line", kLineAt + QPointF(4, -3), "linear", "RGB(0, 0, 255)"},
                         Case{"text", kTextAt + QPointF(-6, 2), "text", "RGB(0, 128, 0)"},
                         Case{"survey point", kPointAt, "linear", "RGB(200, 10, 10)"}}) {
        SCOPED_TRACE(c.what);
        Site s;
        s.tools.get<SelectTool>().enter();
        s.pick(c.at);
        ASSERT_EQ(s.tools.get<PropertiesTool>().targets().targets.size(), 1u);
        int opened = 0;
        s.open([&](EditSelectPropertiesDialog& d) {
            ++opened;
            EXPECT_EQ(d.info_label->text(), "Выбрано объектов: 1; не поддерживается для изменения: 0");
            EXPECT_EQ(d.type_combo->currentData().toString(), QString::fromLatin1(c.kind));
            EXPECT_EQ(d.color_button->text(), QString::fromLatin1(c.colour));
            return int(QDialog::Rejected);
        });
        EXPECT_EQ(opened, 1);
        EXPECT_TRUE(s.bench.informations.empty());

        s.pick(kNothingAt);
        EXPECT_TRUE(s.view.sel.selected_scene_object_keys.empty());
        s.open([&](EditSelectPropertiesDialog&) { return ++opened, int(QDialog::Accepted); });
        EXPECT_EQ(opened, 1);
        ASSERT_EQ(s.bench.informations.size(), 1u);
        EXPECT_EQ(s.bench.informations[0].first, "Свойства");
        EXPECT_EQ(s.bench.informations[0].second, "Выберите объекты командой «Выбор», затем откройте «Свойства».");
        EXPECT_EQ(s.history(), 0u);
    }
}

// One "Применить" over a drawn line and a survey point is one undo entry: the line's data
// and the point's override take the colour; undo gives both back at once, redo again.
TEST(PropertiesTool, AChangeOfTwoPickedObjectsIsOneUndoEntry)
{
    Site s;
    s.tools.get<SelectTool>().enter();
    s.pick(kLineAt);
    s.pick(kPointAt);
    ASSERT_EQ(s.view.sel.selected_scene_object_keys.size(), 2u);
    s.open([](EditSelectPropertiesDialog& d) {
        EXPECT_EQ(d.color_button->text(), "Различные");
        d._set_current_color(QColor(255, 0, 0));
        return int(QDialog::Accepted);
    });
    ASSERT_EQ(s.history(), 1u);
    EXPECT_EQ(s.bench.project().undo_stack.back()->name(), "Свойства выбранных объектов");
    EXPECT_TRUE(s.bench.project().project_dirty);
    const auto check = [&](const DataValue& line_colour, bool point_restyled) {
        EXPECT_EQ(*s.line->data.find("color"), line_colour);
        const DataMap* record = s.bench.project().scene_object_style_overrides.find(s.point_key);
        if (point_restyled) {
            ASSERT_TRUE(record);
            EXPECT_EQ(*record, (DataMap{{"color", rgb(255, 0, 0)}}));
        } else {
            EXPECT_FALSE(record);
        }
        EXPECT_EQ(*s.text->data.find("color"), rgb(0, 128, 0)); // not selected
    };
    check(rgb(255, 0, 0), true);
    ASSERT_TRUE(s.bench.undo_last());
    check(rgb(0, 0, 255), false);
    EXPECT_TRUE(s.bench.project().scene_object_style_overrides.empty());
    ASSERT_TRUE(s.bench.redo_last());
    check(rgb(255, 0, 0), true);
    EXPECT_EQ(s.history(), 1u);
}

// Esc in the dialog, like its "Отмена", drops every field the user changed: nothing is
// written and nothing recorded, and the selection stays for the next try.
TEST(PropertiesTool, EscOrCancelInTheDialogChangesNothing)
{
    for (const char* end : {"Esc", "Отмена"}) {
        SCOPED_TRACE(end);
        Site s;
        s.tools.get<SelectTool>().enter();
        s.pick(kLineAt);
        s.pick(kPointAt);
        const DataMap line_before = s.line->data;
        s.open([&](EditSelectPropertiesDialog& d) {
            d._set_current_color(QColor(255, 0, 0));
            d.width_spin->setValue(0.7);
            d.setResult(QDialog::Accepted); // so that only the end itself can reject
            if (std::string(end) == "Esc") {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&d, &esc);
            } else {
                EXPECT_EQ(d.cancel_button->text(), QString::fromUtf8(end));
                d.cancel_button->click();
            }
            return d.result();
        });
        EXPECT_EQ(s.bench.dialogs.count("dialog"), 1);
        EXPECT_EQ(s.history(), 0u);
        EXPECT_EQ(s.line->data, line_before);
        EXPECT_TRUE(s.bench.project().scene_object_style_overrides.empty());
        EXPECT_FALSE(s.bench.project().project_dirty);
        EXPECT_EQ(s.view.sel.selected_scene_object_keys.size(), 2u);
    }
}
