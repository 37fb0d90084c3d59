// Layout of the profile sheet: profile area with level scale and title above y = 0,
// the six-row table below it. Positions taken from chainages and heights are whole
// millimetres; the rest of the sheet is fixed in millimetres.
#include "profile/profile_sheet.h"

#include "model/numbers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

const QString kSection = QStringLiteral("Section");
const QString kRelief = QStringLiteral("Real_Relief");
constexpr double kRouteY = -77.5;

struct RowTitle {
    const char* text;
    double y;
};

constexpr RowTitle kRowTitles[] = {
    {"Тип сечения", -7.0},
    {"Уклон (‰) / Длина (м)", -17.0},
    {"Проектные отметки (м)", -29.5},
    {"Черные отметки (м)", -44.5},
    {"Расстояния (м)", -57.0},
    {"Пикетаж", -70.0},
    {"План трассы", -82.0},
};

constexpr double kRowLines[] = {-10.0, -20.0, -35.0, -50.0, -60.0};

struct RoutePoint {
    double chainage;
    QString label;
    bool turn;
    bool end_point; // a "т." label
};

std::vector<int> clean_indices(const std::vector<int>& indices, std::size_t count)
{
    std::set<int> s;
    for (int i : indices)
        if (i >= 0 && static_cast<std::size_t>(i) < count)
            s.insert(i);
    return {s.begin(), s.end()};
}

// Whole centimetres of the chainage as its two-decimal text reads.
long long centimetres(double chainage_m) { return std::llround(round_decimals(chainage_m, 2) * 100.0); }

QString whole(double v) { return QString::number(static_cast<long long>(std::trunc(v))); }

class SheetBuilder {
public:
    SheetBuilder(const std::vector<ProfilePoint>& pts, const std::vector<int>& ords, const ProfileDrawingSettings& s)
        : pts_(pts), ords_(clean_indices(ords, pts.size())), s_(s)
    {
        h_ = s.h_scale > 0 ? s.h_scale : 1000.0;
        v_ = s.v_scale > 0 ? s.v_scale : 200.0;
        bottom_ = s.bottom_level_m;
        total_ = pts.back().chainage_m;
        L_ = _round_mm(total_ * 1000.0 / h_);
        const double raw = (s.top_level_m - bottom_) * 1000.0 / v_;
        bands_ = static_cast<int>(std::floor(std::max(0.0, raw) / 10.0)) + 1;
        H_ = 10.0 * bands_;
    }

    ProfileDrawing build()
    {
        rect(0, 0, L_, H_);
        title();
        level_scale();
        table();
        relief();
        ordinates();
        line(0.0, kRouteY, L_, kRouteY, 0.3);
        chainage_ticks();
        route_plan();
        // A title above a low frame is kept inside the box (its 5-mm name line and 5 mm more).
        d_.bbox = {-71.0, -95.0, L_ + 5.0, std::max(H_, title_base() + 15.0) + 5.0};
        return std::move(d_);
    }

private:
    double x_mm(double chainage) const { return _round_mm(chainage * 1000.0 / h_); }
    double y_mm(double height) const { return _round_mm((height - bottom_) * 1000.0 / v_); }
    double end_label_x() const { return std::max(0.0, L_ - 1.0); }

    void line(double x1, double y1, double x2, double y2, double lw = 0.1)
    {
        d_.primitives.emplace_back(LinePrim{kSection, x1, y1, x2, y2, lw});
    }
    void rect(double x, double y, double w, double h, double lw = 0.1, bool filled = false)
    {
        d_.primitives.emplace_back(RectPrim{kSection, x, y, w, h, lw, filled});
    }
    void text(double x, double y, const QString& t, double height, const char* align = "left", double rot = 0.0)
    {
        d_.primitives.emplace_back(TextPrim{kSection, x, y, t, height, rot, true, QString::fromLatin1(align)});
    }

    // The three title lines stand 30, 36 and 40 mm below the frame's top; a frame of 40 mm
    // or less would put them into the table, so there they stand above the frame instead,
    // the lowest 5 mm over its top, in the same order and spacing.
    double title_base() const { return H_ > 40.0 ? H_ - 40.0 : H_ + 5.0; }

    void title()
    {
        const QString name = s_.profile_name.trimmed();
        const double x = L_ / 2.0, base = title_base();
        text(x, base + 10.0, name.isEmpty() ? QStringLiteral("Продольный профиль") : name, 5.0, "center");
        text(x, base + 4.0, QStringLiteral("Гор. масштаб 1:") + whole(h_), 3.0, "center");
        text(x, base, QStringLiteral("Вер. масштаб 1:") + whole(v_), 3.0, "center");
    }

    // Alternating 10-mm bands left of the frame, the lowest white, and their levels.
    void level_scale()
    {
        rect(-2.0, 0.0, 2.0, H_);
        for (int k = 0; k < bands_; ++k) {
            const double y0 = 10.0 * k;
            if (k % 2 == 1)
                rect(-2.0, y0, 2.0, 10.0, 0.0, true);
            line(-2.0, y0, 0.0, y0);
        }
        line(-2.0, H_, 0.0, H_);
        for (int i = 1; i <= bands_; ++i)
            text(-3.5, 10.0 * i, fixed(bottom_ + 10.0 * i * v_ / 1000.0, 2), 2.5, "right");
    }

    void table()
    {
        rect(-65.0, -90.0, 65.0, 90.0);
        rect(0.0, -90.0, L_, 90.0);
        for (double y : kRowLines)
            line(-65.0, y, L_, y);
        line(0.0, 0.0, 0.0, -90.0);
        for (const RowTitle& t : kRowTitles)
            text(-62.0, t.y, QString::fromUtf8(t.text), 3.0);
    }

    void relief()
    {
        PolylinePrim p{kRelief, {}, false, 0.4};
        p.points.reserve(pts_.size());
        for (const ProfilePoint& s : pts_)
            p.points.push_back({x_mm(s.chainage_m), y_mm(s.z_m)});
        d_.primitives.emplace_back(std::move(p));
    }

    const ProfilePoint& ord(std::size_t m) const { return pts_[static_cast<std::size_t>(ords_[m])]; }

    // Ordinate lines, ground heights (row 4), distances and separators (row 5).
    void ordinates()
    {
        const std::size_t n = ords_.size();
        for (std::size_t m = 0; m < n; ++m)
            line(x_mm(ord(m).chainage_m), y_mm(ord(m).z_m), x_mm(ord(m).chainage_m), 0.0);
        for (std::size_t m = 0; m < n; ++m) {
            const double shift = m == 0 ? 3.5 : (m + 1 == n ? -1.0 : 0.0);
            text(x_mm(ord(m).chainage_m) + shift, -44.0, fixed(ord(m).z_m, 2), 2.5, "center", 90.0);
        }
        for (std::size_t m = 0; m + 1 < n; ++m) {
            const double xa = x_mm(ord(m).chainage_m), xb = x_mm(ord(m + 1).chainage_m);
            text((xa + xb) / 2.0, -56.0, fixed(ord(m + 1).chainage_m - ord(m).chainage_m, 2), 2.5, "center");
        }
        for (std::size_t m = 1; m + 1 < n; ++m)
            line(x_mm(ord(m).chainage_m), -50.0, x_mm(ord(m).chainage_m), -60.0);
    }

    // Ticks at every 100 m, every turn vertex and the end. Labels are read in centimetres,
    // so ticks whose chainages round to the same centimetre are one tick; the start and the
    // end take the place of a tick they fall on.
    void chainage_ticks()
    {
        std::map<long long, double> marks; // centimetres -> chainage of the tick
        marks.emplace(0LL, 0.0);
        for (long long k = 1; 100.0 * static_cast<double>(k) <= total_ + 1e-6; ++k)
            marks.emplace(centimetres(100.0 * static_cast<double>(k)), 100.0 * static_cast<double>(k));
        for (const ProfilePoint& p : pts_)
            if (p.is_turn_vertex)
                marks.emplace(centimetres(p.chainage_m), round_decimals(p.chainage_m, 6));
        const long long end_key = centimetres(total_);
        if (end_key != 0)
            marks[end_key] = round_decimals(total_, 6);
        for (const auto& [key, ch] : marks) {
            const double x = x_mm(ch);
            line(x, -60.0, x, -63.0);
            if (key == 0)
                text(1.0, -69.0, _pk_label(ch), 3.0, "left");
            else if (key == end_key)
                text(end_label_x(), -69.0, _pk_label(ch), 3.0, "right");
            else
                text(x, -69.0, _pk_label(ch), 3.0, "center");
        }
    }

    std::vector<RoutePoint> route_points() const
    {
        std::vector<RoutePoint> r{{0.0, QStringLiteral("т.1"), false, true}};
        for (const ProfilePoint& p : pts_)
            if (p.is_turn_vertex)
                r.push_back({p.chainage_m, QStringLiteral("Уг.%1").arg(r.size() + 1), true, false});
        r.push_back({total_, QStringLiteral("т.%1").arg(r.size() + 1), false, true});
        return r;
    }

    // Route points with their circles and labels, leg lengths, turn angles (the route line
    // itself is drawn before the chainage ticks).
    void route_plan()
    {
        const std::vector<RoutePoint> route = route_points();
        for (const RoutePoint& p : route) {
            const double x = x_mm(p.chainage);
            if (p.turn)
                d_.primitives.emplace_back(CirclePrim{kSection, x, kRouteY, 0.75, 0.1});
            if (p.end_point && std::abs(p.chainage) < 1e-6)
                text(1.0, -82.5, p.label, 3.0, "left");
            else if (p.end_point && std::abs(p.chainage - total_) < 0.001)
                text(end_label_x(), -82.5, p.label, 3.0, "right");
            else
                text(x, -82.5, p.label, 3.0, "center");
        }
        for (std::size_t i = 0; i + 1 < route.size(); ++i)
            text((x_mm(route[i].chainage) + x_mm(route[i + 1].chainage)) / 2.0, -75.5,
                 fixed(route[i + 1].chainage - route[i].chainage, 2), 2.5, "center");
        for (std::size_t i = 1; i + 1 < pts_.size(); ++i)
            if (pts_[i].is_turn_vertex)
                turn_angle(i);
    }

    void turn_angle(std::size_t i)
    {
        const ProfilePoint &a = pts_[i - 1], &b = pts_[i], &c = pts_[i + 1];
        const auto d = compute_left_deflection_angle_deg(EastNorth(a.east, a.north), EastNorth(b.east, b.north),
                                                         EastNorth(c.east, c.north));
        if (!d)
            return;
        const bool left = d->side > 0;
        const double x = x_mm(b.chainage_m), rad = 30.0 * M_PI / 180.0;
        line(x, kRouteY, x + 10.0 * std::cos(rad), kRouteY + (left ? 1.0 : -1.0) * 10.0 * std::sin(rad));
        text(x + 8.5, left ? -76.2 : -81.3, fixed(d->angle_deg, 2) + QStringLiteral("°"), 2.5, "left");
    }

    const std::vector<ProfilePoint>& pts_;
    std::vector<int> ords_;
    const ProfileDrawingSettings& s_;
    double h_ = 1000.0, v_ = 200.0, bottom_ = 0.0, total_ = 0.0, L_ = 0.0, H_ = 10.0;
    int bands_ = 1;
    ProfileDrawing d_;
};

} // namespace

double _round_mm(double v) { return std::nearbyint(v); }

// The chainage is rounded to centimetres before it is split, so the label agrees with
// the two-decimal leg lengths (299.996 is ПК3, not ПК2+100.00).
QString _pk_label(double chainage_m)
{
    if (!std::isfinite(chainage_m))
        return QStringLiteral("ПК") + fixed(chainage_m, 2);
    const long long cm = centimetres(chainage_m);
    const long long n = floor_div(static_cast<std::int64_t>(cm), std::int64_t(10000));
    const long long rest = cm - 10000 * n;
    const QString head = QStringLiteral("ПК") + QString::number(n);
    if (rest == 0)
        return head;
    return head + QStringLiteral("+") + fixed(static_cast<double>(rest) / 100.0, 2);
}

ProfileDrawing build_profile_drawing(const std::vector<ProfilePoint>& profile_points,
                                     const std::vector<int>& ordinate_indices, const ProfileDrawingSettings& settings)
{
    if (profile_points.size() < 2)
        return {};
    return SheetBuilder(profile_points, ordinate_indices, settings).build();
}
