/*
 * Asks which surface contours a TIN build should cover and returns the answer to a caller that
 * waits for it. resolve_tin_build_scope settles the cases of no contour and one contour itself;
 * for more it shows the non-modal TinBuildScopeDialog and runs a local event loop, so the drawing
 * stays usable meanwhile. The pick button hides the dialog and starts the canvas pick, whose
 * callbacks either bring the dialog back with the picked positions or reject it. OK stores mode
 * and positions before accepting, because the waiting function reads them from the accepted
 * signal. Positions index the project's completed contours and hold only while that list is
 * unchanged.
 */
#include "surface/tin_build_scope_dialog.h"
#include "canvas/mode_canvas.h"

#include "app/runtime_bootstrap.h"

#include "app/light_theme.h"
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "surface/boundary_tools_gui.h"
#include "input/mode_services.h"
#include "surface/main_window_surface_host.h"

#include <algorithm>

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

// Greedy wrap by measured pixel width. A word that doesn't fit after the current line moves to a
// new one, and it is cut with a hyphen only when it is too wide for an empty line. With 10 px per
// character and max_width 60, "to hyphens" gives "to", then "hyphe-" (five letters and the hyphen
// fill 60), then "ns". Cuts follow width alone, not syllables.
QString wrap_paragraph_hyphenated(const QString& text, const QFontMetrics& fm, int max_width)
{
    if (text.isEmpty() || max_width <= 0)
        return text;
    QString norm = text;
    // The pair must be replaced before the lone carriage return, or each Windows line end would
    // turn into two breaks and add a blank line.
    norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    norm.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const int space = fm.horizontalAdvance(QLatin1Char(' '));
    QStringList out;
    for (const QString& para : norm.split(QLatin1Char('\n'))) {
        const QStringList words = para.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (words.isEmpty()) {
            // A blank paragraph stays as an empty line, so the spacing of the source text
            // survives.
            out << QString();
            continue;
        }
        QString line;
        auto fits = [&](const QString& w) {
            const int used = line.isEmpty() ? 0 : fm.horizontalAdvance(line) + space;
            return fm.horizontalAdvance(w) <= max_width - used;
        };
        for (QString word : words) {
            // Each pass either places the word, flushes the current line, or shortens the word, so
            // the loop ends; a flushed line makes the same word be tried again on an empty one.
            while (!word.isEmpty()) {
                if (fits(word)) {
                    line = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
                    word.clear();
                } else if (!line.isEmpty()) {
                    out << line;
                    line.clear();
                } else {
                    int k = 0;
                    // Keeps the largest prefix that fits together with its hyphen; i stops before
                    // the full length, so at least one character is left for the next line.
                    for (int i = 1; i < word.size(); ++i)
                        if (fm.horizontalAdvance(word.left(i) + QLatin1Char('-')) <= max_width)
                            k = i;
                    // Not even one character and a hyphen fit. The word is then taken whole on an
                    // overlong line; cutting off zero characters would loop forever.
                    if (k == 0) {
                        line = word;
                        word.clear();
                    } else {
                        out << word.left(k) + QLatin1Char('-');
                        word = word.mid(k);
                    }
                }
            }
        }
        if (!line.isEmpty())
            out << line;
    }
    return out.join(QLatin1Char('\n'));
}

// Without a workbench there is no current language to ask for, so the Russian text is used.
QString TinBuildScopeDialog::t(const char* ru, const char* en, const char* zh) const
{
    return _bench ? _bench->tr(QString::fromUtf8(ru), QString::fromUtf8(en), QString::fromUtf8(zh)) : QString::fromUtf8(ru);
}

TinBuildScopeDialog::TinBuildScopeDialog(Workbench* bench, int contour_count)
    : QDialog(bench ? bench->dialog_parent() : nullptr), _bench(bench), _contour_count(contour_count)
{
    // Starts as the whole project, 0 to contour_count - 1, in line with the radio button checked
    // by default.
    for (int i = 0; i < contour_count; ++i)
        _result_indices.push_back(i);
    setProperty("skip_dialog_theme_filter", true);
    apply_light_theme_to_window(this);
    setStyleSheet(QStringLiteral(
        "QDialog { background-color: #f5f5f5; }"
        // Radio buttons on the dialog's own colour: on a transparent background Fusion draws
        // the mark of the unchosen one in transparent ink.
        "QLabel, QRadioButton { color: #222222; background: transparent; font-size: 9pt; }"
        "QRadioButton { spacing: 6px; background-color: #f5f5f5; }"
        "QPushButton { color: #000000; background-color: #e0e0e0; border: 1px solid #aaaaaa; padding: 4px 12px; "
        "min-height: 24px; }"
        "QPushButton:hover { background-color: #d0d0d0; }"
        "QPushButton:disabled { color: #777777; background-color: #eeeeee; }"
        "QDialogButtonBox QPushButton { padding: 4px 16px; min-height: 22px; }"
        "QDialogButtonBox QPushButton:hover { background-color: #d0d0d0; }"
        "QToolButton#tinScopePickBtn { background-color: #e0e0e0; border: 1px solid #aaaaaa; padding: 2px; }"
        "QToolButton#tinScopePickBtn:hover { background-color: #d0d0d0; }"
        "QToolButton#tinScopePickBtn:disabled { background-color: #eeeeee; }"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(t("Построить/перестроить TIN — область", "Build/Rebuild TIN — scope", "構建/重建 TIN — 範圍"));
    // Must not block the main window, since contours are picked by clicking in the drawing while
    // this dialog still exists.
    setWindowModality(Qt::NonModal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);
    const QString intro = t("TIN и горизонтали: весь проект или выбранные контуры. Вне выбора поверхность не меняется.",
                            "TIN and contours: entire project or selected contours. Unselected areas are unchanged.",
                            "TIN 和等高線：整個專案或選定輪廓。未選區域不變。");
    intro_label = new QLabel(intro, this);
    intro_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Qt's own wrapping is off because the text gets explicit line breaks further down, once the
    // final width is known.
    intro_label->setWordWrap(false);
    layout->addWidget(intro_label);
    layout->addSpacing(10);
    radio_all = new QRadioButton(t("Построить/перестроить все (весь проект)", "Build/Rebuild all (entire project)",
                                   "構建/重建全部（整個專案）"),
                                 this);
    radio_all->setChecked(true);
    layout->addWidget(radio_all);
    auto* row_widget = new QWidget(this);
    auto* row = new QHBoxLayout(row_widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    radio_selected = new QRadioButton(t("Выбрать контур(ы) в чертеже", "Select contour(s) on drawing", "在圖面上選擇輪廓"),
                                      row_widget);
    radio_selected->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    row->addWidget(radio_selected);
    row->addStretch();
    pick_button = new QToolButton(row_widget);
    pick_button->setObjectName(QStringLiteral("tinScopePickBtn"));
    pick_button->setFixedSize(28, 28);
    const int icon = std::max(16, 28 - 8);
    pick_button->setIconSize(QSize(icon, icon));
    {
        const QString icon_path = find_resource_file(QStringLiteral("icons/edit/select.svg"));
        QSvgRenderer svg;
        // If the icon is missing or can't be parsed, the button simply stays without a picture.
        if (!icon_path.isEmpty() && svg.load(icon_path) && svg.isValid()) {
            QPixmap pm(icon, icon);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            svg.render(&p);
            p.end();
            pick_button->setIcon(QIcon(pm));
        }
    }
    row->addWidget(pick_button);
    layout->addWidget(row_widget);
    layout->addSpacing(10);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);

    // The two radio buttons have different parents (the dialog and the row widget), so Qt's
    // automatic exclusivity would not link them; the group does.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(radio_all, 0);
    group->addButton(radio_selected, 1);
    auto sync = [this] { pick_button->setEnabled(radio_selected->isChecked()); };
    connect(radio_all, &QRadioButton::toggled, this, sync);
    connect(radio_selected, &QRadioButton::toggled, this, sync);
    // No toggled signal has arrived since the connections were made, so the pick button's first
    // state is set by hand.
    sync();
    _update_tooltip();
    connect(pick_button, &QToolButton::clicked, this, [this] { _on_pick_clicked(); });
    connect(box, &QDialogButtonBox::accepted, this, [this] { _on_ok(); });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    layout->activate();
    // The pick row too: in English its radio text and button are wider than the first radio.
    const int content = std::max({radio_all->sizeHint().width(), box->sizeHint().width(), row->sizeHint().width()});
    // The intro is left out of the width calculation, as it is the text that gets wrapped to fit
    // the controls. The 24 added to the dialog's width is the left and right margin of 12 each.
    intro_label->setFixedWidth(content);
    row_widget->setFixedWidth(content);
    intro_label->setText(wrap_paragraph_hyphenated(intro, intro_label->fontMetrics(), content));
    setFixedWidth(content + 24);
    setMaximumWidth(content + 24);
}

std::pair<bool, std::vector<int>> TinBuildScopeDialog::get_result() const
{
    return {_result_mode == QLatin1String(MODE_SELECTED), _result_indices};
}

void TinBuildScopeDialog::_update_tooltip()
{
    QString tip = t("Выбрать контур(ы) на чертеже", "Select contour(s) on the drawing", "在圖面上選擇輪廓");
    const int n = static_cast<int>(_picked_indices.size());
    if (n == 1)
        tip += QLatin1Char('\n') + t("выбран 1 контур", "1 selected", "已選 1 個");
    else if (n > 1)
        tip += QLatin1Char('\n') + (_bench ? _bench->tr(QStringLiteral("выбрано: %1").arg(n), QStringLiteral("selected: %1").arg(n),
                                                   QStringLiteral("已選：%1").arg(n))
                                        : QStringLiteral("выбрано: %1").arg(n));
    pick_button->setToolTip(tip);
}

void TinBuildScopeDialog::_on_pick_clicked()
{
    if (!_bench)
        return;
    // Hiding neither accepts nor rejects, so the caller goes on waiting during the pick. The
    // callbacks hold a QPointer because the dialog may be destroyed before the pick ends.
    hide();
    QPointer<TinBuildScopeDialog> self(this);
    start_tin_build_contour_pick(
        *_bench, _picked_indices,
        [self](const std::vector<int>& positions) {
            if (self)
                self->_on_pick_finished(positions);
        },
        [self] {
            if (self)
                self->reject();
        });
}

void TinBuildScopeDialog::_on_pick_finished(const std::vector<int>& positions)
{
    // Sorted and without repeats: {3, 1, 3} becomes {1, 3}, so the count in the tooltip is the
    // number of distinct contours.
    std::vector<int> p = positions;
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    _picked_indices = p;
    // Also enables the pick button through the toggled signal if the other choice was checked.
    radio_selected->setChecked(true);
    _update_tooltip();
    show();
    raise();
    activateWindow();
}

void TinBuildScopeDialog::_on_ok()
{
    if (radio_all->isChecked()) {
        const bool yes =
            _bench && _bench->dialog_service()->question(
                       this, t("Построить/перестроить весь проект", "Build/Rebuild entire project", "構建/重建整個專案"),
                       t("Будет построена/перестроена TIN-поверхность и пересчитаны горизонтали по всему проекту.\n"
                         "Продолжить?",
                         "The TIN surface and contours will be built/rebuilt for the entire project.\nContinue?",
                         "將構建/重建整個專案的 TIN 表面和等高線。\n繼續嗎？"),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
        // Answering No, or having no workbench to ask through, leaves the dialog open with its
        // stored result untouched.
        if (!yes)
            return;
        _result_mode = QString::fromLatin1(MODE_ALL);
        _result_indices.clear();
        for (int i = 0; i < _contour_count; ++i)
            _result_indices.push_back(i);
        accept();
        return;
    }
    _result_mode = QString::fromLatin1(MODE_SELECTED);
    _result_indices = _picked_indices;
    // An empty pick is never accepted: the dialog stays open after the warning, so the user can
    // pick or switch to the whole project.
    if (_picked_indices.empty()) {
        if (_bench)
            _bench->dialog_service()->warning(this, t("Контуры не выбраны", "No contours selected", "未選擇輪廓"),
                                   t("Нажмите кнопку выбора □ справа и щёлкните внутри нужных контуров.\n"
                                     "ПКМ — меню (отмена / продолжить / завершить), Enter — завершить выбор.",
                                     "Click the select button □ on the right and click inside the desired contours.\n"
                                     "RMB — menu (undo / continue / finish), Enter — finish selection.",
                                     "請按右側選擇按鈕 □ 並在所需輪廓內部點擊。\n右鍵 — 菜單（撤銷/繼續/完成），Enter — 完成選擇。"));
        return;
    }
    accept();
}

// Returns nothing when there are no contours, when another question is pending, on cancel, or when
// the contours changed during the wait. The first field is true for a picked selection, so a
// single contour gives {false, {0}}, the whole project, without a dialog.
std::optional<TinBuildScope> resolve_tin_build_scope(MainWindow& window)
{
    DrawingWidget* dw = window.drawing_widget;
    const int n = dw ? static_cast<int>(dw->project().completed_contours.size()) : 0;
    if (n == 0)
        return std::nullopt;
    if (n == 1)
        return TinBuildScope{false, {0}};
    // One question at a time: a second Build TIN while the dialog waits is refused.
    static bool waiting = false;
    if (waiting)
        return std::nullopt;
    waiting = true;
    // Clears the flag on every way out, exceptions included; a flag left set would refuse all
    // later questions until the program restarts.
    struct Reset {
        ~Reset() { waiting = false; }
    } reset;
    // Taken before the wait and compared after it, because the event loop lets other commands edit
    // the project.
    const auto generation = dw->project().completed_contours.generation();

    std::optional<TinBuildScope> answer;
    QPointer<TinBuildScopeDialog> dlg = new TinBuildScopeDialog(&surface_host(window), n);
    // The dialog has to outlive its closing: it is still tested after the loop and deleted there.
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    QEventLoop loop;
    QObject::connect(dlg, &QDialog::accepted, &loop, [&] {
        const auto r = dlg->get_result();
        answer = TinBuildScope{r.first, r.second};
        loop.quit();
    });
    QObject::connect(dlg, &QDialog::rejected, &loop, [&] {
        answer.reset();
        loop.quit();
    });
    // The window going away ends the wait too.
    QObject::connect(dlg, &QObject::destroyed, &loop, &QEventLoop::quit);
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
    loop.exec();
    // Null when the dialog was destroyed during the wait, for example along with its parent
    // window.
    if (dlg) {
        // The dialog can end while the canvas pick is still active; the mode is left here so that
        // it doesn't outlast the question.
        if (window.drawing_widget && window.drawing_widget->tools().is(ToolId::tin_build_contour_pick))
            exit_tin_build_contour_pick_mode(mode_canvas(*window.drawing_widget), false);
        dlg->deleteLater();
    }
    // Boundaries changed meanwhile (New, Open, an undo): the positions no longer mean
    // what the user picked.
    if (answer && (!window.drawing_widget || window.drawing_widget->project().completed_contours.generation() != generation))
        answer.reset();
    return answer;
}
