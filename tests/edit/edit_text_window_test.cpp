// Edit text through the real main window and canvas (offscreen): a drawing text picked
// and typed into, a point label's height and name, the keys that insert nothing, and the
// undo entries each finished edit leaves.
#include "app/main_window.h"
#include "edit/edit_tools.h"
#include "canvas/drawing_widget.h"
#include "common/canvas_events.h"
#include "common/project_window.h"
#include "edit/edit_text_gui.h"
#include "model/element_keys.h"
#include "app/editing_registry_gui.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"
#include "surface/contour_generation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace ek = element_keys;

namespace {

// Fixture for these tests: a real main window with its canvas and two named points. The helpers
// send key events to the canvas the way a user's typing would, then the tests read the result back
// from the project's points, drawing elements and undo stack. Setup writes straight into the
// model, so the undo stack is still empty when a test starts editing.
struct Window : ProjectWindow {
    Window()
    {
        mw.language = QStringLiteral("English");
        // SW has to stay first, because tests read it as points[0]. Both heights are 0, the value
        // the refusal cases expect to find untouched.
        mw.project().points.assign({make_point("SW", -20, -20, 0), make_point("NE", 20, 20, 0)});
    }
    DrawElementPtr text(const QString& t, double e, double n)
    {
        // The element is added without a command and so leaves no undo entry. Position is stored
        // as easting, then northing.
        auto el = std::make_shared<DrawElement>(
            ek::type_text, DataMap{{ek::position, DataValue::pair(e, n)}, {ek::text, DataValue(t)}});
        mw.project().draw_elements.push_back(el);
        // The element went into the model behind the scene's back, so the cached selectable
        // objects are dropped before a pick or a key lookup relies on them.
        w->scene()._invalidate_selectable_scene_cache();
        return el;
    }
    void key(int k, const QString& t = QString())
    {
        // sendEvent delivers synchronously, so the edit has already taken effect when this
        // returns. Only the press is sent, with no modifiers, and keys such as Left or Return
        // carry an empty text.
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, t);
        QApplication::sendEvent(w, &e);
    }
    void type(const QString& s)
    {
        // The key code is 0, so the editor can learn the character only from the event's text. One
        // event is sent per UTF-16 unit.
        for (const QChar c : s)
            key(0, QString(c));
    }
    // Edit text started with exactly this key selected: editing begins at once.
    void edit(const SceneObjectKey& key)
    {
        // The whole selection is replaced, because editing begins at once only when a single
        // editable text is selected. With nothing selected the tool would wait in its "target"
        // stage.
        w->selection().selected_scene_object_keys = {key};
        run_cad_edit_text(mw);
        // A failed ASSERT leaves only this helper. The calling test records the failure but
        // carries on with its next line.
        ASSERT_TRUE(w->tools().is(ToolId::edit_text));
        ASSERT_EQ(w->tools().get<EditTextTool>().edit_text_stage.value_or(QString()), QStringLiteral("editing"));
    }
    // Names of the undo entries in stack order, oldest first, so one comparison checks both how
    // many entries an edit left and their order.
    std::vector<QString> history() const
    {
        std::vector<QString> names;
        for (const auto& c : mw.project().undo_stack)
            names.push_back(c->name());
        return names;
    }
    // Screen point just inside the start of a text object.
    QPoint inside(const SceneObjectKey& key)
    {
        // The object is looked up at call time, so the point reflects the text as it is now. Call
        // this again after an edit that may change the layout.
        const auto o = w->scene()._get_scene_object_by_key(key);
        EXPECT_TRUE(o);
        // Screen y grows downwards, so (3, -3) moves right and up from the anchor: (100, 200)
        // gives (103, 197). EXPECT does not stop the helper, hence the null check before the
        // dereference.
        return o ? (o->anchor + QPointF(3, -3)).toPoint() : QPoint();
    }
};

// The uid is cast to qint64 so that the key part has the integer type used for draw keys
// throughout these tests.
SceneObjectKey draw_key(const DrawElementPtr& e) { return scene_key("draw", {qint64(e->uid)}); }
SceneObjectKey label_key(const char* name, const char* part) { return scene_key("point_label", {QString(name), QString(part)}); }

// Each contour level with the sum of its vertex coordinates: moves when a patch redraws it.
std::vector<std::pair<double, double>> contour_digest(const MainWindow& mw)
{
    // The digest is meant for showing a difference. Moves that cancel out could give equal sums,
    // so equal digests would not prove that the contours are the same.
    std::vector<std::pair<double, double>> out;
    for (const ElevationContour& c : mw.project().elevation_contours) {
        double sum = 0.0;
        for (const auto& line : c.polylines)
            for (const auto& v : line)
                sum += v.x() + v.y();
        out.emplace_back(c.elevation, sum);
    }
    return out;
}

// The element must have a text entry, since the result of find is dereferenced unchecked. The
// two-part leader below has none and is read through its edit target instead.
QString text_of(const DrawElementPtr& e) { return e->data.find(ek::text)->as_text(); }

} // namespace

// A plain text is addressed by its bare uid, and adding a part makes the key invalid. The leader
// is the reverse: it holds two texts, so the bare uid is refused and the part has to say which one
// is meant.
TEST(EditText, TargetsFollowTheElementTypeAndPart)
{
    Window s;
    const DrawElementPtr plain = s.text("A", 0, 0);
    auto leader = std::make_shared<DrawElement>(
        QStringLiteral("Coord_Leader"), DataMap{{ek::north_text, DataValue(QStringLiteral("N 1"))},
                                                {ek::east_text, DataValue(QStringLiteral("E 2"))}});
    s.mw.project().draw_elements.push_back(leader);
    const qint64 lid = qint64(leader->uid);
    EXPECT_TRUE(is_editable_text_key(s.w->workbench(), draw_key(plain)));
    EXPECT_FALSE(is_editable_text_key(s.w->workbench(), scene_key("draw", {qint64(plain->uid), QStringLiteral("text")})));
    EXPECT_FALSE(is_editable_text_key(s.w->workbench(), scene_key("draw", {lid})));
    // The target is fetched here, not just tested, to show that the part selects the matching
    // field: north_text must read "N 1" and not "E 2".
    const auto north = editable_text_target(s.w->workbench(), scene_key("draw", {lid, QStringLiteral("north_text")}));
    ASSERT_TRUE(north);
    EXPECT_EQ(north->get_text(), QStringLiteral("N 1"));
    EXPECT_FALSE(is_editable_text_key(s.w->workbench(), scene_key("draw", {lid, QStringLiteral("label")})));
    // The remaining refusals are a uid that no element has, a label key without a part, and a
    // label of a point that does not exist.
    EXPECT_FALSE(is_editable_text_key(s.w->workbench(), scene_key("draw", {qint64(999999)})));
    EXPECT_FALSE(is_editable_text_key(s.w->workbench(), scene_key("point_label", {QStringLiteral("SW")})));
    EXPECT_FALSE(is_editable_text_key(s.w->workbench(), label_key("nobody", "name")));
    EXPECT_TRUE(is_editable_text_key(s.w->workbench(), label_key("SW", "desc")));
}

TEST(EditText, HeightTextsParseWithCommaAndIgnoreEmptyOnes)
{
    // Surrounding blanks are dropped and the comma counts as a decimal separator. The result is
    // optional, so an empty one would fail this comparison.
    EXPECT_EQ(parse_label_height(QStringLiteral(" 123,5 ")), 123.5);
    EXPECT_EQ(parse_label_height(QStringLiteral("-0.25")), -0.25);
    // These hold no digit yet, so they give an empty result and not an error. The caller can thus
    // tell "nothing entered" from "not a number".
    for (const char* none : {"", "-", ".", "-.", "  "})
        EXPECT_FALSE(parse_label_height(QString::fromLatin1(none))) << none;
    // These throw. "nan" and "inf" are listed because common number parsers accept them, and "12m"
    // because a parser that stops at the first bad character would return 12.
    for (const char* bad : {"abc", "1,2,3", "nan", "inf", "12m"})
        EXPECT_THROW(parse_label_height(QString::fromLatin1(bad)), std::runtime_error) << bad;
}

// Picked with a click: the caret starts before the first character, the text changes in
// the model with every key, Esc gives the old text back and records nothing.
TEST(EditText, DrawingTextChangesLiveAndEscRestoresIt)
{
    Window s;
    const DrawElementPtr e = s.text(QStringLiteral("Road"), 0, 0);
    // Nothing is selected, so the tool starts by asking for a target.
    run_cad_edit_text(s.mw);
    EXPECT_EQ(s.w->tools().get<EditTextTool>().edit_text_stage.value_or(QString()), QStringLiteral("target"));
    EXPECT_EQ(s.status(), QStringLiteral("Select text to edit"));
    canvas_press_release(s.w, Qt::LeftButton, s.inside(draw_key(e)));
    ASSERT_EQ(s.w->tools().get<EditTextTool>().edit_text_stage.value_or(QString()), QStringLiteral("editing"));
    EXPECT_EQ(s.w->tools().get<EditTextTool>().edit_text_cursor_index, 0);
    s.type(QStringLiteral("A "));
    // No Enter has been sent: the element in the model already holds the typed text. The caret
    // stood at 0, so "A " goes in front of "Road".
    EXPECT_EQ(text_of(e), QStringLiteral("A Road"));
    s.key(Qt::Key_Escape);
    EXPECT_FALSE(s.w->tools().is(ToolId::edit_text));
    EXPECT_EQ(text_of(e), QStringLiteral("Road"));
    EXPECT_TRUE(s.mw.project().undo_stack.empty());
}

TEST(EditText, EnterCommitsOneEntryThatUndoesAndRedoes)
{
    Window s;
    const DrawElementPtr e = s.text(QStringLiteral("ab"), 0, 0);
    s.edit(draw_key(e));
    // Trace: two Rights put the caret at 2 in "ab", Backspace leaves "a", X gives "aX", two Lefts
    // return to 0, and Insert removes the "a", leaving "X".
    s.key(Qt::Key_Right);
    s.key(Qt::Key_Right);
    s.key(Qt::Key_Backspace);
    s.type(QStringLiteral("X"));
    s.key(Qt::Key_Left);
    s.key(Qt::Key_Left);
    s.key(Qt::Key_Insert);  // deletes like Delete
    EXPECT_EQ(text_of(e), QStringLiteral("X"));
    s.key(Qt::Key_Return);
    // All the keystrokes together make one entry, so a single undo goes from "X" straight back to
    // "ab".
    EXPECT_EQ(s.history(), std::vector<QString>{QStringLiteral("Edit text")}); // named in the window's language
    s.mw.undo_last_action();
    EXPECT_EQ(text_of(e), QStringLiteral("ab"));
    s.mw.redo_last_action();
    EXPECT_EQ(text_of(e), QStringLiteral("X"));
}

// Control characters never go in (a Ctrl+C arrives with the text U+0003), Tab passes the
// key on, composed input arrives as an input-method event; a double click selects all.
TEST(EditText, ControlKeysInsertNothingAndComposedTextGoesIn)
{
    Window s;
    const DrawElementPtr e = s.text(QStringLiteral("abc"), 0, 0);
    s.edit(draw_key(e));
    EXPECT_TRUE(s.w->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(s.w->inputMethodQuery(Qt::ImEnabled).toBool());
    // All are sent with Key_C, so the character in the text has to decide. 0x1f is the last code
    // before the space, and 0x00 arrives as a string of length one, which a plain emptiness check
    // would let through.
    for (const ushort c : {ushort(0x03), ushort(0x00), ushort(0x1f), ushort(0x7f), ushort(0x09)})
        s.key(Qt::Key_C, QString(QChar(c)));
    EXPECT_EQ(text_of(e), QStringLiteral("abc"));
    QInputMethodEvent im;
    im.setCommitString(QStringLiteral("文字"));
    QApplication::sendEvent(s.w, &im);
    EXPECT_EQ(text_of(e), QStringLiteral("文字abc"));
    // The caret moves past the whole committed string, from 0 to 2, as it would after two typed
    // characters.
    EXPECT_EQ(s.w->tools().get<EditTextTool>().edit_text_cursor_index, 2);
    // An input method uses this rectangle to place its candidate window, so it must follow the
    // caret: after two characters it lies right of the point 3 px from the text's start.
    const QRect caret = s.w->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint start = s.inside(draw_key(e));
    EXPECT_GT(caret.left(), start.x());
    QMouseEvent dbl(QEvent::MouseButtonDblClick, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.w, &dbl);
    // With everything selected, one character replaces all five.
    s.type(QStringLiteral("Z"));
    EXPECT_EQ(text_of(e), QStringLiteral("Z"));
    s.key(Qt::Key_Enter);
    // Input-method support is on only while editing. Once the editor ends, the canvas must stop
    // accepting composed text.
    EXPECT_FALSE(s.w->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(s.mw.project().undo_stack.size(), 1u);
}

// The selection follows a renamed point as well (survey 12835 of the undo-history run
// kept a selection naming no point after a rename, and its undo).
TEST(EditText, RenameRefusesEmptyAndTakenNamesAndCarriesTheLabelOffset)
{
    Window s;
    // A non-zero offset is needed: looking up a missing name gives (0, 0), which could not be told
    // from an offset that was lost.
    s.w->scene()._set_point_label_offset(QStringLiteral("SW"), QPointF(1.5, -2.0));
    // NE belongs to the other point, and the blank counts as empty. Both rounds use the same
    // window, so a refused rename must also leave the editor able to start again.
    for (const char* name : {"NE", " "}) {
        s.edit(label_key("SW", "name"));
        // Two Deletes from caret 0 remove "SW", so what is typed next is the entire new name.
        s.key(Qt::Key_Delete);
        s.key(Qt::Key_Delete);
        s.type(QString::fromLatin1(name));
        s.key(Qt::Key_Return);
        EXPECT_EQ(s.mw.project().points[0]->name, QStringLiteral("SW")) << name;
        EXPECT_TRUE(s.mw.project().undo_stack.empty()) << name;
    }
    s.edit(label_key("SW", "name"));
    s.type(QStringLiteral("1"));
    // The selection is replaced while the editor is open. It holds the point, its label and an
    // unrelated point, so the rename has to rewrite two keys, leave the third alone and keep the
    // order.
    const std::vector<SceneObjectKey> selected{scene_key("point", {QStringLiteral("SW")}), label_key("SW", "name"),
                                               scene_key("point", {QStringLiteral("NE")})};
    s.w->selection().selected_scene_object_keys = selected;
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.mw.project().points[0]->name, QStringLiteral("1SW"));
    EXPECT_EQ(s.w->project()._point_label_offsets_world.value(QStringLiteral("1SW")), QPointF(1.5, -2.0));
    EXPECT_FALSE(s.w->project()._point_label_offsets_world.contains(QStringLiteral("SW")));
    const std::vector<SceneObjectKey> renamed{scene_key("point", {QStringLiteral("1SW")}), label_key("1SW", "name"),
                                              scene_key("point", {QStringLiteral("NE")})};
    EXPECT_EQ(s.w->selection().selected_scene_object_keys, renamed);
    // The rename is one entry that covers the name, the label offset and the selection, so one
    // undo must restore all three.
    s.mw.undo_last_action();
    EXPECT_EQ(s.mw.project().points[0]->name, QStringLiteral("SW"));
    EXPECT_EQ(s.w->project()._point_label_offsets_world.value(QStringLiteral("SW")), QPointF(1.5, -2.0));
    EXPECT_EQ(s.w->selection().selected_scene_object_keys, selected);
}

// A refused commit ends the editor with its reason left on the status line.
TEST(EditText, RefusalsStayOnTheStatusLineAfterTheEditorStops)
{
    struct Case {
        const char* language;
        const char* part;
        const char* typed; // after the old text is deleted
        const char* refusal;
    };
    // Height refusals are checked in three languages and name refusals in English. The language is
    // set before editing starts.
    const Case cases[] = {
        {"Русский", "height", "abc", "Высота должна быть числом."},
        {"English", "height", "abc", "The height must be a number."},
        {"中國人", "height", "abc", "高程必須是數字。"},
        {"English", "name", "NE", "A point with this name already exists."},
        {"English", "name", " ", "The point name cannot be empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.typed);
        // A new window per case keeps a status text or language from one case out of the next.
        Window s;
        s.mw.language = QString::fromUtf8(c.language);
        s.edit(label_key("SW", c.part));
        // More presses than the old text needs: "SW" is gone after two, and the rest must do
        // nothing at the end of the text.
        for (int i = 0; i < 8; ++i)
            s.key(Qt::Key_Delete);
        s.type(QString::fromUtf8(c.typed));
        s.key(Qt::Key_Return);
        EXPECT_FALSE(s.w->tools().is(ToolId::edit_text));
        // The status is read after the tool has ended, so stopping the editor must not overwrite
        // the reason.
        EXPECT_EQ(s.status(), QString::fromUtf8(c.refusal));
        EXPECT_EQ(s.mw.project().points[0]->name, QStringLiteral("SW"));
        EXPECT_EQ(s.mw.project().points[0]->height, 0.0);
        EXPECT_TRUE(s.mw.project().undo_stack.empty());
    }
}

// Undo while a copied text is being edited: the edit ends as Esc ends it, the copy goes,
// and the copy can still be redone.
TEST(EditText, UndoDuringAnEditEndsItAndKeepsTheRedo)
{
    Window s;
    const DrawElementPtr e = s.text(QStringLiteral("ab"), 0, 0);
    s.w->selection().selected_scene_object_keys = {draw_key(e)};
    s.mw.edit_copy_action->trigger();
    ASSERT_TRUE(s.w->tools().is(ToolId::edit_copy));
    // The first click sets the base point, the second places the copy, and the right click
    // finishes without placing another. That leaves two elements and one undo entry.
    canvas_press_release(s.w, Qt::LeftButton, s.at(0, 0));
    canvas_press_release(s.w, Qt::LeftButton, s.at(10, 5));
    canvas_press_release(s.w, Qt::RightButton, s.at(15, 15));
    ASSERT_EQ(s.mw.project().draw_elements.size(), 2u);
    ASSERT_EQ(s.mw.project().undo_stack.size(), 1u);
    // This pointer keeps the copy alive after undo takes it out of the project, and lets the test
    // check that redo brings back the same object.
    const DrawElementPtr copy = s.mw.project().draw_elements[1];
    s.edit(draw_key(copy));
    s.type(QStringLiteral("Q"));
    EXPECT_EQ(text_of(copy), QStringLiteral("Qab"));

    // Two things happen in order: the open edit is cancelled, taking "Qab" back to "ab", then the
    // copy is undone. Had the edit been committed instead, it would have become the entry to undo
    // and cleared the way to redo the copy.
    s.mw.undo_last_action();
    EXPECT_FALSE(s.w->tools().is(ToolId::edit_text));
    EXPECT_EQ(s.mw.project().draw_elements.vec(), std::vector<DrawElementPtr>{e});
    EXPECT_TRUE(s.mw.project().undo_stack.empty());
    ASSERT_EQ(s.mw.project().redo_stack.size(), 1u);
    s.key(Qt::Key_Return); // the editor is gone: nothing is committed
    EXPECT_TRUE(s.mw.project().undo_stack.empty());
    s.mw.redo_last_action();
    ASSERT_EQ(s.mw.project().draw_elements.size(), 2u);
    EXPECT_EQ(s.mw.project().draw_elements[1], copy);
    EXPECT_EQ(text_of(copy), QStringLiteral("ab"));
    EXPECT_EQ(text_of(e), QStringLiteral("ab"));

    // Redo too ends an edit first; the committed edit is named in the window's language.
    s.edit(draw_key(e));
    s.type(QStringLiteral("Z"));
    s.key(Qt::Key_Return);
    s.mw.undo_last_action();
    EXPECT_EQ(s.status(), QStringLiteral("Undone: Edit text"));
    s.edit(draw_key(copy));
    s.type(QStringLiteral("W"));
    // The redo stack holds the undone "Zab" edit. The "W" typed into the copy is dropped first
    // without an entry, since a new entry would invalidate that redo.
    s.mw.redo_last_action();
    EXPECT_FALSE(s.w->tools().is(ToolId::edit_text));
    EXPECT_EQ(text_of(copy), QStringLiteral("ab"));
    EXPECT_EQ(text_of(e), QStringLiteral("Zab"));
    EXPECT_TRUE(s.mw.project().redo_stack.empty());
}

// A TIN vertex's height goes through the point-height command: the contours are patched
// in a second entry and two undos give back the exact stored height.
TEST(EditText, HeightEditPatchesContoursAndUndoesExactly)
{
    Window s;
    // The vertex in the middle is shared by all four triangles, so changing its height affects the
    // whole surface.
    const PointPtr c = make_point("C", 0, 0, 123.456);
    std::vector<PointPtr> ring{make_point("A", -10, -10, 120), make_point("B", -10, 10, 121),
                               make_point("D", 10, 10, 122), make_point("E", 10, -10, 121.5)};
    s.mw.project().points.assign({ring[0], ring[1], ring[2], ring[3], c});
    std::vector<TinTriangle> tin;
    // Builds a fan around C: A-B, B-D, D-E and, through the modulo, E-A.
    for (int i = 0; i < 4; ++i)
        tin.push_back(TinTriangle{{ring[std::size_t(i)], ring[std::size_t((i + 1) % 4)], c}});
    s.w->project().completed_contours = std::vector<std::vector<PointPtr>>{ring};
    // The contours must be generated before the next line moves the triangles away.
    s.mw.project().elevation_contours = generate_elevation_contours(tin, 0.5);
    s.mw.project().tin_triangles = std::move(tin);
    const auto contours_before = contour_digest(s.mw);

    s.edit(label_key("C", "height"));
    // The editor shows two decimals while the model keeps 123.456. The checks below depend on this
    // difference.
    EXPECT_EQ(s.w->tools().get<EditTextTool>().edit_text_buffer, QStringLiteral("123.46"));
    // The caret is at 0, so the buffer becomes "abc123.46", which is not a number, and the commit
    // is refused.
    s.type(QStringLiteral("abc"));
    s.key(Qt::Key_Return);
    EXPECT_EQ(c->height, 123.456);
    EXPECT_TRUE(s.mw.project().undo_stack.empty());

    s.edit(label_key("C", "height"));
    // Parsing the shown "123.46" and storing it would shift the height by 0.004, so unchanged text
    // must not be written back.
    s.key(Qt::Key_Return);  // unchanged text: the stored decimals stay
    EXPECT_EQ(c->height, 123.456);
    EXPECT_TRUE(s.mw.project().undo_stack.empty());

    s.edit(label_key("C", "height"));
    // Six presses, one for each character of "123.46".
    for (int i = 0; i < 6; ++i)
        s.key(Qt::Key_Delete);
    s.type(QStringLiteral("123,5"));
    EXPECT_EQ(c->height, 123.456);  // a label is written only at commit
    s.key(Qt::Key_Return);
    EXPECT_EQ(c->height, 123.5);
    // The height entry comes first and the contour patch second, so undo takes back the contours
    // before the height. These names are Russian although the window's language is English.
    EXPECT_EQ(s.history(), (std::vector<QString>{QStringLiteral("Изменить высоту"),
                                                 QStringLiteral("Обновить горизонтали (локально)")}));
    EXPECT_NE(contour_digest(s.mw), contours_before);
    s.mw.undo_last_action();
    s.mw.undo_last_action();
    // Compared exactly: a height restored from the displayed text would be 123.46.
    EXPECT_EQ(c->height, 123.456);
}
