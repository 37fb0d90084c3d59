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
    std::optional<std::vector<char>> now = point_label_rows(in);
    if (!now || now->size() != li.label_rows->size())
        return false;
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
    li.key = key;
    li.state = in.state;
    li.label_rows = std::move(now);
    ++label_row_redraws;
    return true;
}
