// The point layer after a change of the label selection: selected label parts are drawn
// in the selection colour, and at 10^6 points a window selection would redraw 3 x 10^6
// label parts, most of them unchanged. Only the rows that the labels selected before or
// after the change reach are drawn again, in bands of the layer image as a whole redraw
// draws them, so every pixel comes out as a whole redraw makes it.
#include "canvas/paint_pipeline.h"
#include "canvas/point_label_font.h"

#include <algorithm>
#include <cmath>

namespace {

// The plain label size of the point layer (render_points).
double label_pixels(const PaintFrameInputs& in)
{
    const double denom = survey_scale_denominator(in.survey_scale);
    const double h = 1.6 * (std::isfinite(denom) ? denom : 1000.0) / 1000.0;
    return point_label_pixel_size(h, std::max(in.state.scale, 1e-6));
}

// Runs [top, bottom) of the flagged rows, long runs cut so that the workers share them.
std::vector<std::pair<int, int>> row_runs(const std::vector<char>& flagged, int bands)
{
    const int rows = static_cast<int>(flagged.size());
    std::size_t count = 0;
    for (char f : flagged)
        count += f != 0;
    const int piece = std::max(16, static_cast<int>(count / std::size_t(std::max(1, 2 * bands))) + 1);
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < rows;) {
        if (!flagged[std::size_t(y)]) {
            ++y;
            continue;
        }
        int end = y;
        while (end < rows && flagged[std::size_t(end)] && end - y < piece)
            ++end;
        runs.emplace_back(y, end);
        y = end;
    }
    return runs;
}

} // namespace

std::optional<std::vector<char>> PaintPipeline::point_label_rows(const PaintFrameInputs& in)
{
    if (!redraw_changed_label_rows || !hooks.selected_label_rows || !in.state.valid)
        return std::nullopt;
    // Labels of a layout of their own may lie anywhere about their point.
    if (hooks.layout_point_label_segments_screen && hooks.has_custom_point_label_layouts())
        return std::nullopt;
    try {
        std::optional<std::vector<char>> rows = hooks.selected_label_rows(in.state, label_pixels(in));
        if (rows && rows->size() != static_cast<std::size_t>(layer_images_[kPoints].image.height()))
            return std::nullopt;
        return rows;
    } catch (...) {
        return std::nullopt;
    }
}

void PaintPipeline::note_label_region(LayerImage& li, const PaintFrameInputs& in)
{
    li.label_box.reset();
    if (redraw_changed_label_rows && hooks.selected_label_box && in.state.valid &&
        !(hooks.layout_point_label_segments_screen && hooks.has_custom_point_label_layouts())) {
        try {
            li.label_box = hooks.selected_label_box(in.state, points_content_);
        } catch (...) {
            li.label_box.reset();
        }
    }
    if (!li.label_box) {
        li.label_rows = point_label_rows(in);
        return;
    }
    // The rows of the box: a box of labels is one of rows too.
    li.label_rows = std::vector<char>(static_cast<std::size_t>(std::max(0, li.image.height())), 0);
    const QRect b = li.label_box->intersected(QRect(0, 0, li.image.width(), li.image.height()));
    if (!b.isEmpty())
        std::fill(li.label_rows->begin() + b.top(), li.label_rows->begin() + b.bottom() + 1, char(1));
}

// The boxes the labels selected before and after a change reach, when both are known and
// together small enough that their points cost less than the rows they lie on.
std::optional<std::vector<QRect>> PaintPipeline::changed_label_boxes(const std::optional<QRect>& before,
                                                                     const std::optional<QRect>& after) const
{
    if (!before || !after || !redraw_changed_point_boxes)
        return std::nullopt;
    const LayerImage& li = layer_images_[kPoints];
    const QRect frame(0, 0, li.image.width(), li.image.height());
    std::vector<QRect> boxes;
    for (const QRect& b : {before->intersected(frame), after->intersected(frame)})
        if (!b.isEmpty())
            boxes.push_back(b);
    if (boxes.size() == 2 && boxes[0].adjusted(-1, -1, 1, 1).intersects(boxes[1]))
        boxes = {boxes[0].united(boxes[1])};
    long long area = 0;
    for (const QRect& b : boxes)
        area += static_cast<long long>(b.width()) * b.height();
    if (area * 2 > static_cast<long long>(frame.width()) * frame.height())
        return std::nullopt;
    return boxes;
}

bool PaintPipeline::redraw_point_label_rows(const PaintFrameInputs& in, bool antialias, const ImageKey& key,
                                            int bands)
{
    LayerImage& li = layer_images_[kPoints];
    if (!li.valid || !li.label_rows || li.key.selection == key.selection)
        return false;
    ImageKey drawn = li.key;
    drawn.selection = key.selection;
    if (!(drawn == key) || li.image.devicePixelRatio() != 1.0)
        return false;
    const std::optional<std::vector<char>> rows_before = li.label_rows;
    const std::optional<QRect> box_before = li.label_box;
    note_label_region(li, in);
    std::optional<std::vector<char>> now = li.label_rows;
    li.label_rows = rows_before;
    const std::optional<QRect> box_now = li.label_box;
    li.label_box = box_before;
    if (!now || now->size() != li.label_rows->size())
        return false;
    const auto keep_redrawn = [&] {
        li.key = key;
        li.state = in.state;
        li.label_rows = std::move(now);
        li.label_box = box_now;
        ++label_row_redraws;
    };
    if (const std::optional<std::vector<QRect>> boxes = changed_label_boxes(box_before, box_now)) {
        if (!boxes->empty()) {
            LabelFace face(plain_point_label_font(in));
            const std::optional<PointReach> reach = plain_point_reach(in, face);
            if (!reach)
                return false;
            try {
                draw_point_layer_boxes(in, antialias, *reach, *boxes);
            } catch (...) {
                li.valid = false;  // some boxes show the new selection, some the old
                throw;
            }
        }
        keep_redrawn();
        ++label_box_redraws;
        return true;
    }
    std::vector<char> changed = *now;
    for (std::size_t y = 0; y < changed.size(); ++y)
        changed[y] = changed[y] || (*li.label_rows)[y];
    // The bands of a redraw read the structural cache when generated points are hidden.
    if (!in.switches.structure_lines && in.structural_lines && !in.structural_lines->empty())
        get_structural_cache(in.structural_lines);
    std::vector<LayerJob> jobs;
    for (const auto& [top, bottom] : row_runs(changed, bands))
        jobs.push_back({kPoints, true, top, bottom, 0, 0, nullptr});
    li.image.bits();  // detached here: the workers write into views of its rows
    try {
        draw_layer_jobs(in, antialias, jobs, bands);
    } catch (...) {
        li.valid = false;  // some rows show the new selection, some the old
        throw;
    }
    keep_redrawn();
    return true;
}
