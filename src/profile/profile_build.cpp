/*
 * Runs the profile computation stage by stage and stops at the first stage that yields nothing, so
 * a build returns either a drawing or one failure code. Nothing is kept between calls: the TIN
 * index lives only for the build that made it. The smaller functions turn project texts and point
 * heights into starting values, and the one for the sheet name also serves the build itself.
 */
#include "profile/profile_build.h"

#include "profile/profile_computation.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

ProfileBuildResult build_profile_sheet(const std::vector<TinTriangle>& tin_triangles, const ProfileSelection& sel,
                                       const ProfileDrawingSettings& settings)
{
    ProfileBuildResult r;
    auto fail = [&r](ProfileBuildFailure f) {
        r.failure = f;
        return r;
    };
    if (tin_triangles.empty())
        return fail(ProfileBuildFailure::no_tin);
    const std::optional<TINIndex> index = build_tin_index(tin_triangles);
    if (!index)
        return fail(ProfileBuildFailure::no_index);
    const std::vector<EastNorth>& line = sel.polyline_points;
    if (line.size() < 2 || sel.original_flags.size() != line.size())
        return fail(ProfileBuildFailure::bad_line);
    const std::optional<PolylineProjection> proj = project_point_to_polyline(sel.start_click_world, line);
    if (!proj)
        return fail(ProfileBuildFailure::no_start);
    // True means in the stored vertex order. The click's projection becomes the first point of the
    // oriented line, which then follows the longer remainder.
    const bool forward = compute_go_forward_by_remaining_length(line, proj->segment, proj->t, proj->point);
    const OrientedLine o =
        orient_polyline_from_projection(line, sel.original_flags, proj->segment, proj->t, proj->point, forward);
    if (o.points.size() < 2)
        return fail(ProfileBuildFailure::too_short);
    // Turn flags must come from the oriented points: orientation can reverse, cut and thin the
    // line, so the selection's indices no longer fit.
    const ProfileWalk walk = compute_profile_points(*index, o.points, compute_turn_vertex_flags(o.points, o.flags));
    // Only a line that never meets the surface fails here; one that leaves it midway still gives a
    // sheet, with reached_end false.
    if (walk.points.empty())
        return fail(ProfileBuildFailure::outside_surface);
    const std::vector<int> ordinates = select_ordinate_indices(walk.points, settings.ordinate_step_m);
    ProfileDrawingSettings s = settings;
    s.profile_name = profile_sheet_name(settings.profile_name);
    r.drawing = build_profile_drawing(walk.points, ordinates, s);
    r.reached_end = walk.reached_end;
    return r;
}

int initial_horizontal_scale(const QString& survey_scale)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(survey_scale.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return 1000;
    // Clamping comes before the cast so that the value fits an int: "2500.7" gives 2500, "0.4" and
    // "-5" give 1.
    return static_cast<int>(std::clamp(std::trunc(v), 1.0, 1000000.0));
}

std::pair<double, double> initial_levels(const std::vector<PointPtr>& points)
{
    if (points.empty())
        return {0.0, 10.0};
    double lo = INFINITY, hi = -INFINITY;
    for (const PointPtr& p : points) {
        if (!p || !std::isfinite(p->height))
            return {0.0, 10.0};
        lo = std::min(lo, p->height);
        hi = std::max(hi, p->height);
    }
    // No margin is added, so equal heights give two equal levels.
    return {lo, hi};
}

QString suggested_profile_file_name(const QString& profile_name)
{
    QString base = profile_name.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("profile");
    base.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return base + QStringLiteral(".dxf");
}

QString profile_sheet_name(const QString& profile_name)
{
    const QString t = profile_name.trimmed();
    return t.isEmpty() ? QStringLiteral("Продольный профиль") : t;
}
