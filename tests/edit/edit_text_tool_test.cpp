// Edit text as a tool on a plain workbench and a plain view: the view keeps a selection,
// the active tool id and the input-method switch, and lays one text object (a drawing
// text or a point label part) at a fixed place on screen, which its hit test finds.
#include "common/mode_tool_view.h"
#include "edit/edit_text_gui.h"
#include "edit/edit_tools.h"
#include "model/element_keys.h"
#include "model/scene_state.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"
#include "selection/selection.h"

#include <QFont>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

namespace ek = element_keys;
constexpr double kE = 7400000.0, kN = 6172000.0;
const QPointF kAnchor(120.0, 240.0); // where the text object stands, in pixels

class TextView : public ModeToolView {
public:
    using ModeToolView::ModeToolView;
    bool input_method = false;
    std::optional<SceneObjectKey> laid; // the key of the one text object on screen
    void set_input_method_enabled(bool on) override { input_method = on; }
    SceneState scene_state() const override
    {
        SceneState s;
        s.valid = true;
        s.scale = 10.0;
        s.width = 800;
        s.height = 600;
        return s;
    }
    std::shared_ptr<const SceneObject> object_of(const SceneObjectKey& key, const SceneState&) override
    {
        if (!laid || key != *laid)
            return nullptr;
        auto o = std::make_shared<SceneObject>();
        o->key = key;
        o->shape = QStringLiteral("text");
        o->anchor = kAnchor;
        o->font_px = 14.0;
        return o;
    }
    // The text is hit within 40 px right of its anchor and 12 px above it.
    std::shared_ptr<const SceneObject> hit_test(const QPointF& s) override
    {
        const QPointF d = s - kAnchor;
        if (!laid || d.x() < -2 || d.x() > 40 || d.y() < -12 || d.y() > 2)
            return nullptr;
        return object_of(*laid, scene_state());
    }
};

struct Site {
    PlainBench bench;
    TextView view{bench};
    EditTextTool tool{&bench, view};

    Site()
    {
        bench.project().points.push_back(make_point("SW", kN, kE, 150.25));
        bench.project().points.push_back(make_point("NE", kN + 40, kE + 40, 151.0));
    }
    DrawElementPtr text(const QString& t)
    {
        auto e = std::make_shared<DrawElement>(
            ek::type_text, DataMap{{ek::position, DataValue::pair(kE + 5, kN + 5)}, {ek::text, DataValue(t)}});
        bench.project().draw_elements.push_back(e);
        view.laid = scene_key("draw", {qint64(e->uid)});
        return e;
    }
    SceneObjectKey label(const char* name, const char* part)
    {
        view.laid = scene_key("point_label", {QString::fromLatin1(name), QString::fromLatin1(part)});
        return *view.laid;
    }
    void key(int k, const QString& t = QString())
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, t);
        tool.key(e);
    }
    void type(const QString& s)
    {
        for (const QChar c : s)
            key(Qt::Key_A, QString(c));
    }
    bool press(QPointF at, Qt::MouseButton b = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonPress, at, b, b, Qt::NoModifier);
        return tool.press(e);
    }
    QString stage() const { return tool.edit_text_stage.value_or(QString()); }
    QString status() const { return bench.status_messages.empty() ? QString() : bench.status_messages.back().text; }
    std::size_t history() { return bench.project().undo_stack.size(); }
};

QString text_of(const DrawElementPtr& e) { return e->data.find(ek::text)->as_text(); }

} // namespace

// A selected text is edited at once and changes live; Enter and the right button commit
// one undoable entry, Esc puts the old text back and records nothing. Each end leaves the
// mode, the input method and the prompt.
TEST(EditTextTool, ASelectedTextIsTypedIntoAndEachEndCommitsOrRestores)
{
    struct Case {
        const char* end;
        bool committed;
    };
    for (const Case c : {Case{"Return", true}, Case{"right button", true}, Case{"Esc", false}}) {
        SCOPED_TRACE(c.end);
        Site s;
        const DrawElementPtr e = s.text(QStringLiteral("Road"));
        s.view.sel.selected_scene_object_keys = {*s.view.laid};
        s.tool.start_text();
        EXPECT_EQ(s.view.active, ToolId::edit_text);
        EXPECT_EQ(s.stage(), QStringLiteral("editing"));
        EXPECT_TRUE(s.view.input_method);
        EXPECT_TRUE(s.tool.caret_timer->isActive());
        s.type(QStringLiteral("A "));
        s.key(Qt::Key_Right);
        s.key(Qt::Key_Delete); // "A Road" with the caret after "A R": the "o" goes
        EXPECT_EQ(text_of(e), QStringLiteral("A Rad"));

        if (std::string(c.end) == "Return")
            s.key(Qt::Key_Return);
        else if (std::string(c.end) == "Esc")
            s.key(Qt::Key_Escape);
        else
            EXPECT_TRUE(s.press(kAnchor + QPointF(300, 0), Qt::RightButton));
        EXPECT_EQ(s.view.active, ToolId::none);
        EXPECT_FALSE(s.tool.edit_text_stage);
        EXPECT_FALSE(s.view.input_method);
        EXPECT_FALSE(s.tool.caret_timer->isActive());
        EXPECT_TRUE(s.tool.edit_text_buffer.isEmpty());
        EXPECT_EQ(s.status(), QString());
        EXPECT_EQ(text_of(e), c.committed ? QStringLiteral("A Rad") : QStringLiteral("Road"));
        ASSERT_EQ(s.history(), c.committed ? 1u : 0u);
        if (c.committed) {
            EXPECT_EQ(s.bench.project().undo_stack.back()->name(), QStringLiteral("Редактировать текст"));
            ASSERT_TRUE(s.bench.undo_last());
            EXPECT_EQ(text_of(e), QStringLiteral("Road"));
            ASSERT_TRUE(s.bench.redo_last());
            EXPECT_EQ(text_of(e), QStringLiteral("A Rad"));
        }
    }
}

// Without one selected text the tool waits for a pick: a press on nothing says so and
// keeps waiting, a press on the text begins the edit there. The caret then follows the
// presses along the text, a double click selects all of it, and composed input replaces
// the selection; the input method's caret box moves on with it.
TEST(EditTextTool, APickBeginsTheEditAndTheCaretFollowsPressesAndComposedInput)
{
    Site s;
    const DrawElementPtr e = s.text(QStringLiteral("Road"));
    // A selected key that names no text: the tool waits for a pick over an empty selection.
    s.view.sel.selected_scene_object_keys = {scene_key("draw", {qint64(999999)})};
    s.tool.start_text();
    EXPECT_EQ(s.stage(), QStringLiteral("target"));
    EXPECT_TRUE(s.view.sel.empty());
    EXPECT_EQ(s.status(), QStringLiteral("Выберите текст для редактирования"));
    EXPECT_FALSE(s.tool.input_method_query(Qt::ImEnabled));

    EXPECT_TRUE(s.press(kAnchor + QPointF(200, 0)));
    EXPECT_EQ(s.stage(), QStringLiteral("target"));
    EXPECT_EQ(s.status(), QStringLiteral("Текст не найден."));

    EXPECT_TRUE(s.press(kAnchor + QPointF(3, -3)));
    ASSERT_EQ(s.stage(), QStringLiteral("editing"));
    EXPECT_EQ(s.view.sel.selected_scene_object_keys, std::vector<SceneObjectKey>{*s.view.laid});
    EXPECT_EQ(s.tool.edit_text_cursor_index, 0);
    EXPECT_EQ(s.tool.input_method_query(Qt::ImEnabled).value_or(QVariant()).toBool(), true);

    // Far right of the text: after its last character; left of the anchor: before the first.
    s.press(kAnchor + QPointF(500, 0));
    EXPECT_EQ(s.tool.edit_text_cursor_index, 4);
    s.press(kAnchor + QPointF(-30, 0));
    EXPECT_EQ(s.tool.edit_text_cursor_index, 0);
    const QRect before = s.tool.input_method_query(Qt::ImCursorRectangle).value_or(QVariant()).toRect();

    QMouseEvent dbl(QEvent::MouseButtonDblClick, kAnchor + QPointF(3, -3), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    EXPECT_TRUE(s.tool.double_click(dbl));
    const std::optional<std::pair<int, int>> all = s.tool._selected_range();
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, std::make_pair(0, 4));
    QInputMethodEvent im;
    im.setCommitString(QStringLiteral("文字"));
    EXPECT_TRUE(s.tool.input_method_event(im));
    EXPECT_EQ(text_of(e), QStringLiteral("文字"));
    EXPECT_EQ(s.tool.edit_text_cursor_index, 2);
    const QRect after = s.tool.input_method_query(Qt::ImCursorRectangle).value_or(QVariant()).toRect();
    EXPECT_EQ(after.top(), before.top());
    EXPECT_GT(after.left(), before.left());
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.history(), 1u);
}

// A point label is written only at its commit: a name carries the label offset and the
// selected keys of the point to the new name (undo carries them back), a height goes
// through the point-height command, a refusal stays on the status line and records nothing.
TEST(EditTextTool, PointLabelsAreWrittenAtTheCommitAndRefusalsStayOnTheStatusLine)
{
    Site s;
    const PointPtr sw = s.bench.project().points[0];
    s.bench.project().set_point_label_offset(QStringLiteral("SW"), QPointF(1.5, -2.0));
    const std::vector<SceneObjectKey> selected{scene_key("point", {QStringLiteral("SW")}),
                                               scene_key("point", {QStringLiteral("NE")})};
    s.bench.selection = selected;
    s.view.sel.selected_scene_object_keys = {s.label("SW", "name")};
    s.tool.start_text();
    s.type(QStringLiteral("1"));
    EXPECT_EQ(sw->name, QStringLiteral("SW"));
    s.key(Qt::Key_Return);
    EXPECT_EQ(sw->name, QStringLiteral("1SW"));
    EXPECT_EQ(s.bench.project()._point_label_offsets_world.value(QStringLiteral("1SW")), QPointF(1.5, -2.0));
    EXPECT_FALSE(s.bench.project()._point_label_offsets_world.contains(QStringLiteral("SW")));
    EXPECT_EQ(s.bench.selection, (std::vector<SceneObjectKey>{scene_key("point", {QStringLiteral("1SW")}),
                                                               scene_key("point", {QStringLiteral("NE")})}));
    ASSERT_TRUE(s.bench.undo_last());
    EXPECT_EQ(sw->name, QStringLiteral("SW"));
    EXPECT_EQ(s.bench.selection, selected);

    struct Refusal {
        const char* part;
        const char* typed;
        const char* text;
    };
    for (const Refusal r : {Refusal{"height", "abc", "Высота должна быть числом."},
                            Refusal{"name", "NE", "Точка с таким именем уже есть."},
                            Refusal{"name", " ", "Имя точки не может быть пустым."}}) {
        SCOPED_TRACE(r.typed);
        const std::size_t history = s.history();
        s.view.sel.selected_scene_object_keys = {s.label("SW", r.part)};
        s.tool.start_text();
        for (int i = 0; i < 8; ++i)
            s.key(Qt::Key_Delete);
        s.type(QString::fromLatin1(r.typed));
        s.key(Qt::Key_Return);
        EXPECT_EQ(s.view.active, ToolId::none);
        EXPECT_EQ(s.status(), QString::fromUtf8(r.text));
        EXPECT_EQ(sw->name, QStringLiteral("SW"));
        EXPECT_EQ(sw->height, 150.25);
        EXPECT_EQ(s.history(), history);
    }

    // "150.25" as the label shows it; "1" typed before it gives 1150.25.
    s.view.sel.selected_scene_object_keys = {s.label("SW", "height")};
    s.tool.start_text();
    EXPECT_EQ(s.tool.edit_text_buffer, QStringLiteral("150.25"));
    s.type(QStringLiteral("1"));
    EXPECT_EQ(sw->height, 150.25);
    const std::size_t history = s.history();
    s.key(Qt::Key_Return);
    EXPECT_EQ(sw->height, 1150.25);
    ASSERT_GT(s.history(), history);
    while (s.history() > history)
        ASSERT_TRUE(s.bench.undo_last());
    EXPECT_EQ(sw->height, 150.25);
}
