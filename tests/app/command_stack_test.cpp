/*
 * Exercises how MainWindow runs, records, undoes, redoes and repeats commands, and what each
 * outcome leaves in the undo and redo stacks, the dirty flag, the status bar and the debug log.
 * Small commands defined here append to and pop from project().points, fail on request or report
 * that they applied nothing, so a test can produce the outcome it needs. The CommandStack fixture
 * makes a fresh window inside a temporary working directory, and the log is read back from there.
 * The last tests check the log switch, the log writer and RollbackGuard without a window.
 */
#include "app/command.h"
#include "common/isolated_settings.h"
#include "app/debug_log.h"
#include "app/errors.h"
#include "app/main_window.h"
#include "app/settings_document.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>

#include <stdexcept>
#include <vector>

namespace {

// Adds a point; can be told to fail in execute (after a partial change it reverts
// itself, as every command must) or in undo.
class AddPointCommand : public Command {
public:
    // With fail_execute set, redo fails as well, because redo calls execute() again. An empty
    // description makes the window show className() as the title.
    AddPointCommand(MainWindow* w, QString name, bool fail_execute = false, bool fail_undo = false,
                    QString description = QString())
        : Command(std::move(description)), w_(w), name_(std::move(name)), fail_execute_(fail_execute),
          fail_undo_(fail_undo)
    {
    }
    void execute() override
    {
        ++executions;
        w_->project().points.push_back(make_point(name_, 1, 2, 3));
        // Armed right after the push, so the throw below pops the new point and the model is as it
        // was before the call.
        RollbackGuard guard([this] { w_->project().points.pop_back(); });
        if (fail_execute_)
            throw DataError(QStringLiteral("bad height"));
        // Has to come after the last step that can throw. Without it the guard would pop the point
        // on success too.
        guard.commit();
    }
    void undo() override
    {
        // Throws before touching the points, so after a failed undo the point is still in the
        // project.
        if (fail_undo_)
            throw std::runtime_error("undo broke");
        // Removes the last point whatever its name is. That is right only while undos run in the
        // reverse order of executions.
        w_->project().points.pop_back();
    }
    QString className() const override { return QStringLiteral("AddPointCommand"); }
    int executions = 0;

private:
    MainWindow* w_;
    QString name_;
    bool fail_execute_;
    bool fail_undo_;
};

// Returns normally but raises applied_nothing, so execute_command reports false and records
// nothing even though no exception was thrown.
class NothingCommand : public Command {
public:
    using Command::Command;
    void execute() override { applied_nothing = true; }
};

// Applies nothing and says why on the status bar, as a refused TIN commit does.
class RefusingCommand : public Command {
public:
    RefusingCommand(MainWindow* w) : Command(QStringLiteral("Отказ")), w_(w) {}
    void execute() override
    {
        // The text goes up before execute() returns, so anything the window wrote afterwards would
        // replace it. The 8000 ms timeout leaves it visible long enough for the test to read.
        w_->statusBar->showMessage(QStringLiteral("Пересекающиеся рёбра"), 8000);
        applied_nothing = true;
    }

private:
    MainWindow* w_;
};

// As a view command it counts as a success, yet adds no undo entry, leaves the project clean and
// does not touch the status text.
class FakePan : public Command {
public:
    void execute() override { ++runs; }
    bool isViewCommand() const override { return true; }
    int runs = 0;
};

// Keeps the order of the points, so comparing with a list checks the sequence as well as the
// content.
QStringList names(const MainWindow& w)
{
    QStringList out;
    for (const auto& p : w.project().points)
        out << p->name;
    return out;
}

// Sets TSK_DEBUG_IO for one scope and puts the earlier state back at the end. A null value unsets
// the variable, while "" sets it to an empty string; these are separate cases for the tests below.
struct EnvGuard {
    QByteArray old;
    // Tells a variable that was unset from one that was set but empty, since qgetenv returns an
    // empty array for both.
    bool had;
    explicit EnvGuard(const char* value) : old(qgetenv("TSK_DEBUG_IO")), had(qEnvironmentVariableIsSet("TSK_DEBUG_IO"))
    {
        if (value)
            qputenv("TSK_DEBUG_IO", value);
        else
            qunsetenv("TSK_DEBUG_IO");
    }
    ~EnvGuard()
    {
        if (had)
            qputenv("TSK_DEBUG_IO", old);
        else
            qunsetenv("TSK_DEBUG_IO");
    }
};

} // namespace

// Gives each test its own window and empty history. The working directory belongs to the whole
// process, so it has to be switched here and switched back in TearDown.
class CommandStack : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        old_cwd = QDir::currentPath();
        // Done before the window is built, so that files written to the current directory, such as
        // the debug log, land in tmp and not in the folder the tests were started from.
        QDir::setCurrent(tmp.path());
        w = std::make_unique<MainWindow>();
    }
    void TearDown() override
    {
        // The window goes first, while the temporary directory is still current. The old directory
        // is restored before the tmp member deletes its folder.
        w.reset();
        QDir::setCurrent(old_cwd);
    }
    QString status() const { return w->statusBar->currentMessage(); }
    QString log_text() const
    {
        // A missing log gives an empty string, the same as an empty log, and the switched-off test
        // relies on that.
        QFile f(QDir(tmp.path()).filePath(QStringLiteral("edgeflip_debug.log")));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

    // Declared ahead of the window so that it exists before SetUp builds the window and is
    // destroyed after it.
    IsolatedSettings settings;
    QTemporaryDir tmp;
    QString old_cwd;
    std::unique_ptr<MainWindow> w;
};

TEST_F(CommandStack, ExecuteUndoRedoWalkTheHistory)
{
    EXPECT_FALSE(w->can_undo());
    EXPECT_TRUE(w->execute_command(std::make_unique<AddPointCommand>(w.get(), "1", false, false, "Создать точку")));
    EXPECT_TRUE(w->execute_command(std::make_unique<AddPointCommand>(w.get(), "2", false, false, "Создать точку")));
    EXPECT_EQ(names(*w), QStringList({"1", "2"}));
    EXPECT_TRUE(w->project().project_dirty);
    EXPECT_EQ(status(), QStringLiteral("Выполнено: Создать точку"));

    // Cleared by hand to show that undo marks the project dirty by itself, and that the flag is
    // not just left over from the two executions.
    w->project().project_dirty = false;
    w->undo_last_action();
    EXPECT_EQ(names(*w), QStringList({"1"}));
    EXPECT_TRUE(w->project().project_dirty);
    EXPECT_TRUE(w->can_redo());
    EXPECT_EQ(status(), QStringLiteral("Отменено: Создать точку"));

    w->redo_last_action();
    EXPECT_EQ(names(*w), QStringList({"1", "2"}));
    // Redo puts the command back on the undo stack, so the count returns to 2.
    EXPECT_EQ(w->project().undo_stack.size(), 2u);
    EXPECT_FALSE(w->can_redo());
    EXPECT_EQ(status(), QStringLiteral("Возвращено: Создать точку"));

    // A new recording after an undo makes redo impossible.
    w->undo_last_action();
    EXPECT_TRUE(w->can_redo());
    w->execute_command(std::make_unique<AddPointCommand>(w.get(), "3"));
    EXPECT_FALSE(w->can_redo());
    EXPECT_EQ(names(*w), QStringList({"1", "3"}));
}

TEST_F(CommandStack, EmptyHistoryDoesNothing)
{
    // Known text put up first, so the check below passes only if the empty undo writes its own
    // message.
    w->statusBar->showMessage(QStringLiteral("keep"));
    w->undo_last_action();
    EXPECT_EQ(status(), QStringLiteral("Нечего отменять")); // not the last step's line
    w->redo_last_action();
    EXPECT_EQ(status(), QStringLiteral("Нечего возвращать"));
    EXPECT_FALSE(w->project().project_dirty);
}

TEST_F(CommandStack, FailedExecuteIsNotRecordedAndLeavesTheModel)
{
    w->execute_command(std::make_unique<AddPointCommand>(w.get(), "1"));
    w->undo_last_action(); // one entry on redo
    w->project().project_dirty = false;
    // The point "1" is already undone and "bad" is rolled back by its guard, so the model is
    // empty. The redo entry survives, because a failed command does not clear redo the way a
    // recorded one does.
    EXPECT_FALSE(w->execute_command(std::make_unique<AddPointCommand>(w.get(), "bad", true, false, "Изменить высоту")));
    EXPECT_TRUE(names(*w).isEmpty());
    EXPECT_TRUE(w->project().undo_stack.empty());
    EXPECT_EQ(w->project().redo_stack.size(), 1u);
    EXPECT_FALSE(w->project().project_dirty);
    EXPECT_EQ(status(), QStringLiteral("Ошибка при выполнении: Изменить высоту (DataError: bad height)"));
}

TEST_F(CommandStack, FailedUndoDropsTheCommandAndShowsTheError)
{
    w->execute_command(std::make_unique<AddPointCommand>(w.get(), "1", false, false, "A"));
    w->execute_command(std::make_unique<AddPointCommand>(w.get(), "2", false, true, "B"));
    w->project().project_dirty = false;
    // B leaves the undo stack (2 to 1) but does not move to redo, and the dirty flag stays clear.
    w->undo_last_action();
    EXPECT_EQ(w->project().undo_stack.size(), 1u);
    EXPECT_FALSE(w->can_redo());
    EXPECT_FALSE(w->project().project_dirty);
    EXPECT_TRUE(status().startsWith(QStringLiteral("Ошибка отмены: B (")));
    EXPECT_TRUE(status().contains(QStringLiteral("undo broke")));
    // the next undo takes the command below it
    w->undo_last_action();
    // Only the stacks and the status are checked here. B threw before its pop, so "2" was still
    // the last point and A's undo removed that one instead of "1".
    EXPECT_TRUE(w->project().undo_stack.empty());
    EXPECT_EQ(w->project().redo_stack.size(), 1u);
    EXPECT_EQ(status(), QStringLiteral("Отменено: A"));
}

TEST_F(CommandStack, FailedRedoDropsTheCommand)
{
    auto cmd = std::make_unique<AddPointCommand>(w.get(), "1", false, false, "A");
    AddPointCommand* raw = cmd.get();
    w->execute_command(std::move(cmd));
    w->undo_last_action();
    // make the next execution fail
    struct Flip : AddPointCommand {
        using AddPointCommand::AddPointCommand;
    };
    w->project().redo_stack.clear();
    (void)raw;
    // Placed on the redo stack directly, without a first run. Redo calls its execute(), which adds
    // the point, throws and rolls back, and the command then ends up on neither stack.
    w->project().redo_stack.push_back(std::make_unique<AddPointCommand>(w.get(), "x", true, false, "B"));
    w->redo_last_action();
    EXPECT_TRUE(w->project().undo_stack.empty());
    EXPECT_TRUE(w->project().redo_stack.empty());
    EXPECT_TRUE(names(*w).isEmpty());
    EXPECT_EQ(status(), QStringLiteral("Ошибка возврата: B (DataError: bad height)"));
}

TEST_F(CommandStack, StatusTextsInThreeLanguages)
{
    struct Case { const char* language; QStringList expected; };
    // Expected texts follow the order of the steps in the loop: executed, undone, redone, failed,
    // executed with another title, executed without a description.
    const std::vector<Case> cases = {
        {"Русский", {"Выполнено: Изменить высоту", "Отменено: Изменить высоту", "Возвращено: Изменить высоту",
                     "Ошибка при выполнении: Изменить высоту (DataError: bad height)", "Выполнено: Показать всё",
                     "Выполнено: AddPointCommand"}},
        {"English", {"Completed: Edit height", "Undone: Edit height", "Redone: Edit height",
                     "Failed: Edit height (DataError: bad height)", "Completed: Fit view",
                     "Completed: AddPointCommand"}},
        {"中國人", {"已完成：修改高程", "已撤銷：修改高程", "已重做：修改高程",
                  "執行失敗：修改高程 (DataError: bad height)", "已完成：適配視圖", "已完成：AddPointCommand"}},
    };
    // One window serves all languages and its history keeps growing, which does no harm because
    // only the status text is compared. Changing w->language is enough, as the language is looked
    // up when a message is made.
    for (const auto& c : cases) {
        w->language = QString::fromUtf8(c.language);
        QStringList got;
        w->execute_command(std::make_unique<AddPointCommand>(w.get(), "1", false, false, "Изменить высоту"));
        got << status();
        w->undo_last_action();
        got << status();
        w->redo_last_action();
        got << status();
        w->execute_command(std::make_unique<AddPointCommand>(w.get(), "2", true, false, "Изменить высоту"));
        got << status();
        w->execute_command(std::make_unique<AddPointCommand>(w.get(), "3", false, false, "Показать всё"));
        got << status();
        // Without a description the title is the class name, which stays untranslated in all three
        // languages.
        w->execute_command(std::make_unique<AddPointCommand>(w.get(), "4"));
        got << status();
        EXPECT_EQ(got, c.expected) << c.language;
    }
    // The language is still the Chinese one from the last case. A null command gets a general word
    // in the current language.
    EXPECT_EQ(w->_command_status_title(nullptr), QStringLiteral("命令"));
    w->language = QStringLiteral("English");
    EXPECT_EQ(w->_command_status_title(nullptr), QStringLiteral("Command"));
    w->_notify_command_status(QStringLiteral("undo_start"), nullptr);
    EXPECT_EQ(status(), QStringLiteral("Undoing: Command"));
    // An unknown phase leaves the previous message standing.
    w->_notify_command_status(QStringLiteral("no_such_phase"), nullptr);
    EXPECT_EQ(status(), QStringLiteral("Undoing: Command"));
}

TEST_F(CommandStack, ViewAndEmptyCommandsAreNotRecorded)
{
    auto pan = std::make_unique<FakePan>();
    FakePan* raw = pan.get();
    w->statusBar->showMessage(QStringLiteral("before"));
    // Keep the object alive to read its counter: the executor drops view commands.
    EXPECT_TRUE(w->execute_command(std::unique_ptr<Command>(new FakePan())));
    (void)raw;
    EXPECT_TRUE(w->project().undo_stack.empty());
    EXPECT_FALSE(w->project().project_dirty);
    EXPECT_EQ(status(), QStringLiteral("before"));

    // Returns false, unlike the view command above, though neither of them is recorded.
    EXPECT_FALSE(w->execute_command(std::make_unique<NothingCommand>(QStringLiteral("Пусто"))));
    EXPECT_TRUE(w->project().undo_stack.empty());
    EXPECT_FALSE(w->project().project_dirty);
    EXPECT_FALSE(status().startsWith(QStringLiteral("Выполнено")));
}

TEST_F(CommandStack, AppliedNothingKeepsTheCommandsOwnMessage)
{
    // The refusal text must outlast execute_command, so the window may not write a completion
    // message after a command that applied nothing.
    EXPECT_FALSE(w->execute_command(std::make_unique<RefusingCommand>(w.get())));
    EXPECT_TRUE(w->project().undo_stack.empty());
    EXPECT_EQ(status(), QStringLiteral("Пересекающиеся рёбра"));
}

TEST_F(CommandStack, ManualRecordingAndNames)
{
    // The change is made by hand and the command is then recorded without being executed. If
    // recording ran it, there would be two points and the undo below would leave one behind.
    w->project().points.push_back(make_point("m", 0, 0, 0));
    w->record_undo_after_manual_execute(std::make_unique<AddPointCommand>(w.get(), "m"));
    EXPECT_EQ(w->project().undo_stack.size(), 1u);
    EXPECT_TRUE(w->project().project_dirty);
    EXPECT_EQ(status(), QStringLiteral("Выполнено: AddPointCommand"));
    w->undo_last_action();
    EXPECT_TRUE(w->project().points.empty());

    Command plain;
    EXPECT_EQ(plain.name(), QStringLiteral("Command"));
    Command described(QStringLiteral("Удалить точки"));
    EXPECT_EQ(described.name(), QStringLiteral("Удалить точки"));
}

TEST_F(CommandStack, RepeatLastCommand)
{
    w->invoke_repeat_last_command(); // nothing stored: nothing happens
    int bound_calls = 0;
    // Callbacks may take no argument or take the window. When the third argument is left out,
    // last_command_supports_redo becomes false.
    w->set_last_command(QStringLiteral("Линия"), std::function<void()>([&] { ++bound_calls; }));
    w->invoke_repeat_last_command();
    EXPECT_EQ(bound_calls, 1);
    EXPECT_EQ(w->last_command_name, QStringLiteral("Линия"));
    EXPECT_FALSE(w->last_command_supports_redo);

    MainWindow* got = nullptr;
    w->set_last_command(QStringLiteral("Полярный"), std::function<void(MainWindow*)>([&](MainWindow* mw) { got = mw; }),
                        true);
    w->invoke_repeat_last_command();
    EXPECT_EQ(got, w.get());
    EXPECT_TRUE(w->last_command_supports_redo);

    // A starter that registers itself again while it runs.
    int again = 0;
    std::function<void()> self;
    // The stored callback is replaced while it is running, so the repeat must not depend on the
    // stored copy staying alive during the call. Registering does not run anything: two repeats
    // give again == 2.
    self = [&] { ++again; w->set_last_command(QStringLiteral("Снова"), self); };
    w->set_last_command(QStringLiteral("Снова"), self);
    w->invoke_repeat_last_command();
    w->invoke_repeat_last_command();
    EXPECT_EQ(again, 2);

    // Storing an empty function is allowed, and repeating it does nothing instead of throwing
    // std::bad_function_call.
    w->set_last_command(QStringLiteral("Пусто"), std::function<void()>());
    EXPECT_FALSE(static_cast<bool>(w->last_command_function));
    w->invoke_repeat_last_command();
}

TEST_F(CommandStack, DiagnosticLinesWhenSwitchedOn)
{
    // Spaces and upper case around the value are accepted, so this switches the log on.
    EnvGuard env(" Yes ");
    w->execute_command(std::make_unique<AddPointCommand>(w.get(), "1", false, false, "A"));
    w->execute_command(std::make_unique<AddPointCommand>(w.get(), "2", true, false, "B"));
    w->undo_last_action();
    w->redo_last_action();
    w->execute_command(std::make_unique<AddPointCommand>(w.get(), "3", false, true, "C"));
    w->undo_last_action();
    // A failed execute writes its error line and no stack sizes. A good redo logs sizes but no
    // [EXEC] line. C's failed undo logs the error first, then undo=1, because C has already been
    // dropped from 2 entries.
    const QString expected = QStringLiteral(
        "[EXEC] A executed\n"
        "[STACK] push -> undo=1 redo=0\n"
        "[EXEC][ERR] B: DataError: bad height\n"
        "[UNDO] sizes -> undo=0 redo=1\n"
        "[REDO] sizes -> undo=1 redo=0\n"
        "[EXEC] C executed\n"
        "[STACK] push -> undo=2 redo=0\n"
        "[UNDO][ERR] C: std::runtime_error: undo broke\n"
        "[UNDO] sizes -> undo=1 redo=0\n");
    EXPECT_EQ(log_text(), expected);
}

TEST_F(CommandStack, NoDiagnosticLinesWhenSwitchedOff)
{
    // Not one of the accepted words, so the execution writes no log.
    EnvGuard env("enabled");
    w->execute_command(std::make_unique<AddPointCommand>(w.get(), "1"));
    EXPECT_TRUE(log_text().isEmpty());
}

TEST(DebugLog, SwitchValues)
{
    struct Case { const char* value; bool on; };
    const std::vector<Case> cases = {{"1", true},   {"on", true},     {" Yes ", true}, {"TRUE", true},
                                     {"true\n", true}, {"2", false},  {"enabled", false}, {"", false},
                                     {"0", false},  {"no", false},    {nullptr, false}};
    for (const auto& c : cases) {
        // A new guard in each pass restores the variable before the next value is set, so the
        // cases do not affect one another.
        EnvGuard env(c.value);
        EXPECT_EQ(is_debug_io_enabled(), c.on) << (c.value ? c.value : "(unset)");
    }
}

TEST(DebugLog, WritesExactlyAndIgnoresBadPaths)
{
    QTemporaryDir tmp;
    EnvGuard env("1");
    const QString path = QDir(tmp.path()).filePath(QStringLiteral("t.log"));
    debug_log(path, QStringLiteral("первая"));
    // The second call appends, and neither call adds a line break of its own: the file holds the
    // two pieces joined, as UTF-8.
    debug_log(path, QStringLiteral(" строка\n"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("первая строка\n"));
    // A path that cannot be opened is ignored without an exception, and the missing folders are
    // not created.
    EXPECT_NO_THROW(debug_log(QDir(tmp.path()).filePath(QStringLiteral("missing/dir/x.log")), QStringLiteral("x")));
    EXPECT_FALSE(QFile::exists(QDir(tmp.path()).filePath(QStringLiteral("missing/dir/x.log"))));
}

TEST(RollbackGuardTest, RevertsUnlessCommitted)
{
    int value = 0;
    try {
        value = 5;
        // Unwinding destroys the guard before the handler is entered, so the value is back to 0 by
        // then.
        RollbackGuard g([&] { value = 0; });
        throw std::runtime_error("x");
    } catch (...) {
    }
    EXPECT_EQ(value, 0);
    {
        value = 5;
        RollbackGuard g([&] { value = 0; });
        // After commit the guard's destructor leaves the value at 5.
        g.commit();
    }
    EXPECT_EQ(value, 5);
}
