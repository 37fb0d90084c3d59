#pragma once
// A seeded, reproducible run of random edits through the real main window (offscreen):
// after every edit its history entries are undone and the project must read exactly as
// before, then redone and read exactly as after. A failing run is shrunk to a short
// sequence that can be replayed from its printed form.
#include "app/main_window.h"
#include "canvas/canvas_types.h"

#include <QByteArray>
#include <QEvent>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <utility>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

class ScriptedDialogService;

namespace undo_history {

// The project as Save writes it (the camera left out: view changes are never history)
// and the state around it that the file does not hold: which objects the lists share,
// the locked edges and the boundary records.
struct Snapshot {
    QByteArray document;
    QString outside;
    std::vector<PointPtr> points; // kept alive, so identity stays comparable
    std::vector<DrawElementPtr> elements;
    bool dirty = false;
};

Snapshot take_snapshot(MainWindow& w);
// Empty when both hold the same project; otherwise the first difference, by key path.
// With ignore_header the project header ("project_info") is left out.
QString first_difference(const Snapshot& expected, const Snapshot& actual, bool ignore_header = false);
// Invariants every state of the model keeps; one text per broken rule. The relief
// rules (TIN vertices listed, contours on their levels) only when `relief` is set.
// Crossing TIN edges are looked for unless `tin_edges` is false (after a merge, which
// keeps overlapping TINs as they are).
std::vector<QString> broken_invariants(MainWindow& w, bool relief = true, bool tin_edges = true);

// The survey every run starts from: a jittered grid with rows on a straight line,
// duplicates, heights on contour levels and a stray point at (0, 0).
struct Survey {
    int nx = 0;
    int ny = 0;
    double east0 = 0.0;
    double north0 = 0.0;
    double spacing = 0.0;
    QString text; // the TXT import file
};
Survey make_survey(std::uint64_t seed);
QString grid_name(int i, int j);

// What a step may do to the history.
enum class StepKind {
    command, // records entries, or refuses and leaves the project as it was
    outside, // changes the project without history (allowed where the program says so)
    save,    // writes the file: no entry, the same project, clean
    readonly, // reads the project (exports, print, autosave): nothing changes
    rewind,  // walks the history itself
};

class Driver;

struct Action {
    const char* name;
    int weight; // 0: only in the fixed opening
    StepKind kind;
    // arg: the step's own number (it also seeds rng)
    std::function<void(Driver&, std::mt19937_64&, std::uint64_t arg)> run;
};
// Shared by the action files: a whole number in [0, n), a chance in percent, and an
// action that needs no step argument.
inline int below(std::mt19937_64& rng, int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<std::uint64_t>(n)); }
inline bool chance(std::mt19937_64& rng, int percent) { return below(rng, 100) < percent; }
inline std::function<void(Driver&, std::mt19937_64&, std::uint64_t)> plain(void (*f)(Driver&, std::mt19937_64&))
{
    return [f](Driver& d, std::mt19937_64& rng, std::uint64_t) { f(d, rng); };
}

const std::vector<Action>& actions();
// The actions of the CAD drawing tools (history_actions_drawing.cpp).
std::vector<Action> drawing_actions();
// Style overrides and hidden keys laid on records (history_actions_scene.cpp).
std::vector<Action> scene_actions();
// DXF export, PDF print and autosave (history_actions_output.cpp).
std::vector<Action> output_actions();
// Editing > Delete by picks and of a selection (history_actions_delete.cpp).
std::vector<Action> delete_actions();
// The survey annotations (history_actions_annotations.cpp).
std::vector<Action> annotation_actions();
// Trim to line and Extend to line on the canvas (history_actions_edit_trim.cpp).
std::vector<Action> edit_trim_actions();
// The Linear and Angular dimension tools (history_actions_dimensions.cpp).
std::vector<Action> dimension_actions();
// Grip drags of dimensions (history_actions_dimensions.cpp); also in runs of dimension
// steps only (dimension_history_test.cpp).
std::vector<Action> dimension_drag_actions();
// Edge flip, contour smoothing and Merge projects (history_actions_surface_edit.cpp).
std::vector<Action> surface_edit_actions();
// The COGO point modes and line tools (history_actions_cogo.cpp).
std::vector<Action> cogo_actions();
// Grip drags of selected objects in Select mode (history_actions_grip.cpp).
std::vector<Action> grip_actions();
// CAD tools > Delete CAD element (history_actions_delete_element.cpp).
std::vector<Action> delete_element_actions();
// Editing > Connect, Smooth polyline and Split, and the selection they start from.
std::vector<Action> connect_actions();
// Editing > Move of a selection or of one picked object (history_actions_move.cpp).
std::vector<Action> move_actions();
// A key the transforms act on: a drawing element, structural line, contour polyline or survey point.
std::optional<SceneObjectKey> movable_key(MainWindow& w, std::mt19937_64& rng);
// Editing > Rotate and Scale of a selection or of one picked object (history_actions_rotate_scale.cpp);
// in the mixed table, and more often in runs of their own (rotate_scale_history_test.cpp).
std::vector<Action> rotate_scale_actions();
// Editing > Copy and Mirror of a selection or of one picked object (history_actions_copy_mirror.cpp);
// also drawn more often in runs of their own (copy_mirror_history_test.cpp).
std::vector<Action> copy_mirror_actions();
// Click and window selection and the draw-order buckets (history_actions_selection.cpp).
std::vector<Action> selection_actions();
// Editing > Offset by the cursor, Enter and the d field (history_actions_edit_offset.cpp).
std::vector<Action> edit_offset_actions();
// Editing > Edit text of drawing texts and point labels (history_actions_edit_text.cpp); also
// in runs of text steps only (edit_text_history_test.cpp).
std::vector<Action> edit_text_actions();
// Placing point signs from the Symbols menu (history_actions_signs.cpp).
std::vector<Action> sign_actions();
// Vegetation area captures and deletions (history_actions_areas.cpp).
std::vector<Action> area_actions();
// Adds an action (tests plant faulty ones with weight 0).
void add_action(Action action);
int action_index(const QString& name);

struct Step {
    int action = 0;
    std::uint64_t arg = 0;
};

struct Failure {
    int step = -1; // -1: the closing walk through the whole history
    QString action;
    QString category; // kind of check, stable while shrinking
    QString detail;
};

// The main window of one run and what the actions need to reach it.
class Driver {
public:
    explicit Driver(std::uint64_t survey_seed);
    ~Driver();

    MainWindow& window() { return *window_; }
    ScriptedDialogService& dialogs() { return *dialogs_; }
    const Survey& survey() const { return survey_; }
    QString new_file_path(const QString& suffix);

    // Frames the surveyed site (not the stray point) on the canvas.
    void view_site();
    QPoint screen_of(double east, double north);
    void click(Qt::MouseButton button, const QPoint& pos);
    void move(const QPoint& pos);
    // One event of a left-button drag on the canvas (press, move with the button held,
    // release); a press that begins a grip drag counts as a grip click.
    void drag_event(QEvent::Type type, const QPoint& pos);
    void key(int key, const QString& text = QString());
    // A position on the site, free or (now and then) on a survey point.
    QPoint somewhere(std::mt19937_64& rng);
    void left_click_point(const PointPtr& p);
    // A right click whose context menu is answered by the item with this text.
    void right_click_choosing(const QString& item_text);
    // Whether a left click since the last call pressed a grip (a drag began), and reset.
    bool take_grip_clicked() { return std::exchange(grip_clicked_, false); }
    // The first point of the list with this name.
    PointPtr point_named(const QString& name) const;
    PointPtr grid_point(int i, int j) const { return point_named(grid_name(i, j)); }
    // Lets pending events and single-shot timers run to their end.
    void settle();

private:
    void settle_layout();

    QTemporaryDir dir_;
    Survey survey_;
    std::unique_ptr<MainWindow> window_;
    ScriptedDialogService* dialogs_ = nullptr;
    int files_ = 0;
    bool grip_clicked_ = false;
};

struct RunOptions {
    bool final_walk = true; // undo all and redo all at the end
};

// How often each action ran and how often it recorded history entries.
struct RunStats {
    std::map<QString, int> tried;
    std::map<QString, int> recorded;
    int total_recorded() const;
};

// Runs the steps on a fresh window; the first failure, if any.
std::optional<Failure> run_steps(std::uint64_t survey_seed, const std::vector<Step>& steps,
                                 const RunOptions& options = {}, RunStats* stats = nullptr);

// The fixed opening (survey import, boundaries sharing an edge and nested, a whole
// build) followed by `count` random steps drawn from the seed.
std::vector<Step> random_steps(std::uint64_t seed, int count);
// A shorter sequence that fails the same way (same category and action).
std::vector<Step> shrink(std::uint64_t survey_seed, std::vector<Step> steps, const Failure& failure);

QString format_steps(const std::vector<Step>& steps);
std::vector<Step> parse_steps(const QString& text);

} // namespace undo_history
