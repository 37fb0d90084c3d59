/*
 * Shows the program's modal boxes, file pickers and input prompts through Qt, and provides a
 * scripted double that opens no window. The real message boxes pass through show_box, which builds
 * the box, relabels its buttons and blocks until an answer comes. The scripted service appends
 * each request to calls and then takes its answer from the front of a queue. Some queues are
 * shared: open, save and directory requests draw on file_answers, text and item prompts on
 * text_answers, integer and double prompts on number_answers. Answers must therefore be queued in
 * the order in which the code under test will ask.
 */
#include "app/dialog_service.h"

#include <QAbstractButton>
#include <QDialog>
#include <QInputDialog>
#include <QPushButton>

namespace {

// Does nothing when service.translate is empty, so the box keeps the texts Qt gave it. A button
// kind that has no row in the table also keeps Qt's text, so a newly used kind needs a row here.
void localize_buttons(QMessageBox& box, const DialogService& service)
{
    if (!service.translate)
        return;
    struct Label {
        QMessageBox::StandardButton button;
        const char* ru;
        const char* en;
        const char* zh;
    };
    static const Label labels[] = {
        {QMessageBox::Ok, "OK", "OK", "確定"},
        {QMessageBox::Yes, "Да", "Yes", "是"},
        {QMessageBox::No, "Нет", "No", "否"},
        {QMessageBox::Cancel, "Отмена", "Cancel", "取消"},
        {QMessageBox::Save, "Сохранить", "Save", "保存"},
        {QMessageBox::Discard, "Не сохранять", "Discard", "不保存"},
        {QMessageBox::Close, "Закрыть", "Close", "關閉"},
    };
    for (const auto& l : labels) {
        // button() returns null for a kind that this box does not have, so the loop can try every
        // row whatever set of buttons was asked for.
        if (QAbstractButton* b = box.button(l.button))
            b->setText(service.translate(QString::fromUtf8(l.ru), QString::fromUtf8(l.en), QString::fromUtf8(l.zh)));
    }
}

// The four real box methods share this path and differ only in the icon. The box lives on the
// stack and is gone when the answer is returned.
QMessageBox::StandardButton show_box(const DialogService& service, QMessageBox::Icon icon, QWidget* parent,
                                     const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // NoButton means that the caller has no preference, and Qt then picks the default button
    // itself.
    if (default_button != QMessageBox::NoButton)
        box.setDefaultButton(default_button);
    // The buttons exist once the constructor has run, and exec() shows them, so the relabelling
    // has to stand between the two.
    localize_buttons(box, service);
    const int r = box.exec();
    // exec() reports the clicked button as an int. The cast holds because the box is given
    // standard buttons only; a custom button would return a value outside the enum.
    return static_cast<QMessageBox::StandardButton>(r);
}

} // namespace

// Passes *this along so that show_box can reach the translate function of this service.
DialogService::Button DialogService::warning(QWidget* parent, const QString& title, const QString& text,
                                             Buttons buttons, Button default_button)
{
    return show_box(*this, QMessageBox::Warning, parent, title, text, buttons, default_button);
}

DialogService::Button DialogService::critical(QWidget* parent, const QString& title, const QString& text,
                                              Buttons buttons, Button default_button)
{
    return show_box(*this, QMessageBox::Critical, parent, title, text, buttons, default_button);
}

DialogService::Button DialogService::information(QWidget* parent, const QString& title, const QString& text,
                                                 Buttons buttons, Button default_button)
{
    return show_box(*this, QMessageBox::Information, parent, title, text, buttons, default_button);
}

DialogService::Button DialogService::question(QWidget* parent, const QString& title, const QString& text,
                                              Buttons buttons, Button default_button)
{
    return show_box(*this, QMessageBox::Question, parent, title, text, buttons, default_button);
}

QString DialogService::get_open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                          const QString& filter, QString* selected_filter)
{
    // Cancelling gives a null string, which callers test before they use the path. selected_filter
    // may be null when the chosen filter is of no interest.
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, selected_filter);
}

QStringList DialogService::get_open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                               const QString& filter, QString* selected_filter)
{
    // Cancelling gives an empty list here, not a list with one empty name.
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter, selected_filter);
}

QString DialogService::get_save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                          const QString& filter, QString* selected_filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selected_filter);
}

QString DialogService::get_existing_directory(QWidget* parent, const QString& caption, const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QString DialogService::get_text(QWidget* parent, const QString& title, const QString& label,
                                const QString& text, bool* ok, QLineEdit::EchoMode mode)
{
    // The argument order changes on the way: Qt wants the echo mode before the initial text and ok
    // last. Cancelling returns a null string and sets ok to false.
    return QInputDialog::getText(parent, title, label, mode, text, ok);
}

QString DialogService::get_item(QWidget* parent, const QString& title, const QString& label,
                                const QStringList& items, int current, bool editable, bool* ok)
{
    // On cancel Qt returns the item that was current at the start, so the text alone does not tell
    // acceptance from cancelling; ok does.
    return QInputDialog::getItem(parent, title, label, items, current, editable, ok);
}

int DialogService::get_int(QWidget* parent, const QString& title, const QString& label, int value,
                           int min_value, int max_value, int step, bool* ok)
{
    // Cancelling returns the initial value, so ok is the only sign that the user confirmed it.
    return QInputDialog::getInt(parent, title, label, value, min_value, max_value, step, ok);
}

double DialogService::get_double(QWidget* parent, const QString& title, const QString& label, double value,
                                 double min_value, double max_value, int decimals, bool* ok)
{
    // Takes the number of decimals where get_int takes a step. Cancelling returns the initial
    // value here too.
    return QInputDialog::getDouble(parent, title, label, value, min_value, max_value, decimals, ok);
}

int DialogService::exec_dialog(QDialog* dialog)
{
    // A null dialog counts as rejected, so callers handle it like a cancelled one.
    return dialog ? dialog->exec() : QDialog::Rejected;
}

// ---- scripted answers for tests ----

int ScriptedDialogService::count(const QString& kind) const
{
    // Compares the kind exactly. Unlike last(), an empty kind is no wildcard here and matches only
    // calls recorded with an empty kind.
    int n = 0;
    for (const auto& c : calls)
        if (c.kind == kind)
            ++n;
    return n;
}

// Searches from the newest call backwards; an empty kind accepts the newest call of whatever kind.
// The pointer refers to the entry inside calls, not to a copy, so it must not outlive that entry.
const ScriptedDialogService::Call* ScriptedDialogService::last(const QString& kind) const
{
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (kind.isEmpty() || it->kind == kind)
            return &*it;
    return nullptr;
}

// Answers in a fixed order: a queued answer, the default button, Ok for a plain notice, Cancel,
// No, and at last NoButton. With an empty queue and no default, Yes|No gives No and Ok|Cancel
// gives Cancel, so an unscripted question is declined and not confirmed.
DialogService::Button ScriptedDialogService::box(const QString& kind, QWidget* parent, const QString& title,
                                                 const QString& text, Buttons buttons, Button default_button)
{
    // Keeps only whether there was a parent, not the pointer, so the record stays usable after the
    // widget is destroyed.
    calls.push_back({kind, title, text, parent != nullptr, buttons, default_button});
    // The queued answer is returned as it is, without a check that the box offered that button.
    if (!box_answers.empty()) {
        Button b = box_answers.front();
        box_answers.pop_front();
        return b;
    }
    if (default_button != QMessageBox::NoButton)
        return default_button;
    // This compares the whole set, so Ok together with another button does not match and goes on
    // to the tests below. An empty set counts as Ok because Qt shows an Ok button in such a box.
    if (buttons == QMessageBox::Ok || buttons == QMessageBox::NoButton)
        return QMessageBox::Ok;
    if (buttons.testFlag(QMessageBox::Cancel))
        return QMessageBox::Cancel;
    if (buttons.testFlag(QMessageBox::No))
        return QMessageBox::No;
    // Reached for sets such as Save|Discard, which have neither Cancel nor No.
    return QMessageBox::NoButton;
}

DialogService::Button ScriptedDialogService::warning(QWidget* parent, const QString& title, const QString& text,
                                                     Buttons buttons, Button default_button)
{
    // The kind string is what tests pass to count() and last(), so changing it breaks their
    // lookups.
    return box(QStringLiteral("warning"), parent, title, text, buttons, default_button);
}

DialogService::Button ScriptedDialogService::critical(QWidget* parent, const QString& title, const QString& text,
                                                      Buttons buttons, Button default_button)
{
    return box(QStringLiteral("critical"), parent, title, text, buttons, default_button);
}

DialogService::Button ScriptedDialogService::information(QWidget* parent, const QString& title,
                                                         const QString& text, Buttons buttons,
                                                         Button default_button)
{
    return box(QStringLiteral("information"), parent, title, text, buttons, default_button);
}

DialogService::Button ScriptedDialogService::question(QWidget* parent, const QString& title, const QString& text,
                                                      Buttons buttons, Button default_button)
{
    return box(QStringLiteral("question"), parent, title, text, buttons, default_button);
}

namespace {
// Removes and returns the front of a queue, or returns the fallback and leaves the queue alone
// when it is empty.
template <typename T>
T take(std::deque<T>& q, const T& fallback)
{
    if (q.empty())
        return fallback;
    // Copied before the pop, because pop_front destroys the element that front() refers to.
    T v = q.front();
    q.pop_front();
    return v;
}
} // namespace

// Directory, filter and selected filter are neither recorded nor used, and the caller's
// selected_filter stays unchanged. An empty queue gives a null string, the same result as a
// cancelled picker.
QString ScriptedDialogService::get_open_file_name(QWidget* parent, const QString& caption, const QString&,
                                                  const QString&, QString*)
{
    calls.push_back({QStringLiteral("open"), caption, QString(), parent != nullptr, {}, QMessageBox::NoButton});
    return take(file_answers, QString());
}

// Has a queue of its own, since one answer is a whole list of paths; an empty queue gives an empty
// list.
QStringList ScriptedDialogService::get_open_file_names(QWidget* parent, const QString& caption, const QString&,
                                                       const QString&, QString*)
{
    calls.push_back({QStringLiteral("open_many"), caption, QString(), parent != nullptr, {}, QMessageBox::NoButton});
    return take(files_answers, QStringList());
}

QString ScriptedDialogService::get_save_file_name(QWidget* parent, const QString& caption, const QString&,
                                                  const QString&, QString*)
{
    calls.push_back({QStringLiteral("save"), caption, QString(), parent != nullptr, {}, QMessageBox::NoButton});
    // Takes from the same queue as the open and directory requests, so an answer left over from
    // one of them would be returned here.
    return take(file_answers, QString());
}

QString ScriptedDialogService::get_existing_directory(QWidget* parent, const QString& caption, const QString&)
{
    calls.push_back({QStringLiteral("directory"), caption, QString(), parent != nullptr, {}, QMessageBox::NoButton});
    return take(file_answers, QString());
}

// A null string in the queue plays a cancelled prompt, and so does an empty queue. A queued
// QString("") is empty but not null, so it counts as confirmed empty text and sets ok to true. The
// initial text is not used as a fallback.
QString ScriptedDialogService::get_text(QWidget* parent, const QString& title, const QString& label,
                                        const QString&, bool* ok, QLineEdit::EchoMode)
{
    calls.push_back({QStringLiteral("text"), title, label, parent != nullptr, {}, QMessageBox::NoButton});
    QString answer = take(text_answers, QString());
    if (ok)
        *ok = !answer.isNull();
    return answer.isNull() ? QString() : answer;
}

QString ScriptedDialogService::get_item(QWidget* parent, const QString& title, const QString& label,
                                        const QStringList&, int, bool, bool* ok)
{
    calls.push_back({QStringLiteral("item"), title, label, parent != nullptr, {}, QMessageBox::NoButton});
    // The answer is not compared with the offered items, so a test can return a text that is not
    // in the list.
    QString answer = take(text_answers, QString());
    if (ok)
        *ok = !answer.isNull();
    return answer.isNull() ? QString() : answer;
}

// The limits and the step are ignored: a queued 500 comes back as 500 even when the maximum is
// 100. With an empty queue the initial value is returned and ok is false, as after a cancel.
int ScriptedDialogService::get_int(QWidget* parent, const QString& title, const QString& label, int value,
                                   int, int, int, bool* ok)
{
    calls.push_back({QStringLiteral("int"), title, label, parent != nullptr, {}, QMessageBox::NoButton});
    // Read before take() removes the number; tested afterwards, the last queued number would look
    // like a cancel.
    const bool have = !number_answers.empty();
    if (ok)
        *ok = have;
    // The queue holds doubles, and the cast drops the fraction: 2.9 becomes 2.
    return have ? static_cast<int>(take(number_answers, 0.0)) : value;
}

double ScriptedDialogService::get_double(QWidget* parent, const QString& title, const QString& label,
                                         double value, double, double, int, bool* ok)
{
    calls.push_back({QStringLiteral("double"), title, label, parent != nullptr, {}, QMessageBox::NoButton});
    const bool have = !number_answers.empty();
    if (ok)
        *ok = have;
    // Returns the queued number unrounded, since the number of decimals is ignored as well.
    return have ? take(number_answers, 0.0) : value;
}

int ScriptedDialogService::exec_dialog(QDialog* dialog)
{
    // There is no parent argument here, so the flag comes from the dialog's own parent widget. A
    // null dialog is recorded with an empty title and no parent.
    calls.push_back({QStringLiteral("dialog"), dialog ? dialog->windowTitle() : QString(), QString(),
                     dialog && dialog->parentWidget() != nullptr, {}, QMessageBox::NoButton});
    if (dialog_answers.empty())
        return QDialog::Rejected;
    // Moved out and popped before it runs, so an answer that opens another dialog meets the next
    // entry of the queue and not itself.
    auto answer = std::move(dialog_answers.front());
    dialog_answers.pop_front();
    // The answer gets the dialog itself and can fill in its fields before returning the result
    // code. An empty function stands for a rejected dialog.
    return answer ? answer(dialog) : QDialog::Rejected;
}
