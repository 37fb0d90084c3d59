#pragma once
// The non-modal question of Build TIN with several boundaries: the whole project, or
// boundaries picked on the canvas while the dialog hides itself.
#include <QDialog>
#include <QString>

#include <utility>
#include <vector>

class QWidget;
class Workbench;
class QFontMetrics;
class QLabel;
class QRadioButton;
class QToolButton;

// Breaks the text into lines no wider than max_width (words that fit nowhere are cut
// with "-"); the text unchanged for an empty text or a width of 0 or less.
QString wrap_paragraph_hyphenated(const QString& text, const QFontMetrics& fm, int max_width);

class TinBuildScopeDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* MODE_ALL = "all";
    static constexpr const char* MODE_SELECTED = "selected";

    // Over the workbench's dialog parent.
    TinBuildScopeDialog(Workbench* bench, int contour_count);
    // (is_partial, positions).
    std::pair<bool, std::vector<int>> get_result() const;

    Workbench* _bench = nullptr;
    int _contour_count = 0;
    std::vector<int> _picked_indices;
    QString _result_mode = QString::fromLatin1(MODE_ALL);
    std::vector<int> _result_indices;

    QLabel* intro_label = nullptr;
    QRadioButton* radio_all = nullptr;
    QRadioButton* radio_selected = nullptr;
    QToolButton* pick_button = nullptr;

    void _on_pick_clicked();
    void _on_pick_finished(const std::vector<int>& positions);
    void _on_ok();
    void _update_tooltip();

private:
    QString t(const char* ru, const char* en, const char* zh) const;
};
