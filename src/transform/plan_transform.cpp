/*
 * Maps plan positions and angles under a shift, rotation, scaling or reflection. The factories
 * store only what their kind needs, cosine and sine serving as the turn of a rotation or the unit
 * axis of a reflection, and the mapping methods branch on the kind. Fields a kind does not use
 * keep their neutral defaults.
 */
#include "transform/plan_transform.h"

#include <cmath>

namespace {
constexpr double kDeg = M_PI / 180.0;
}

double wrap_degrees_180(double deg)
{
    // fmod keeps the sign and leaves a magnitude below 360, so one correction is enough: 270
    // becomes -90, and -180 becomes 180.
    double r = std::fmod(deg, 360.0);
    if (r <= -180.0)
        r += 360.0;
    else if (r > 180.0)
        r -= 360.0;
    return r;
}

PlanTransform PlanTransform::translation(QPointF delta)
{
    PlanTransform t;
    t.delta_ = delta;
    return t;
}

PlanTransform PlanTransform::rotation(QPointF base, double angle_deg)
{
    PlanTransform t;
    t.kind_ = Kind::rotate;
    t.origin_ = base;
    t.angle_ = angle_deg;
    t.c_ = std::cos(angle_deg * kDeg);
    t.s_ = std::sin(angle_deg * kDeg);
    return t;
}

PlanTransform PlanTransform::scaling(QPointF base, double k)
{
    PlanTransform t;
    t.kind_ = Kind::scale;
    t.origin_ = base;
    t.factor_ = k;
    return t;
}

PlanTransform PlanTransform::reflection(QPointF p1, QPointF p2)
{
    PlanTransform t;
    t.kind_ = Kind::reflect;
    t.origin_ = p1;
    const double dx = p2.x() - p1.x(), dy = p2.y() - p1.y();
    const double len2 = dx * dx + dy * dy;
    // The limit is on the squared length, so points closer than about 1e-9 count as coincident and
    // nothing is divided by a vanishing length.
    if (len2 > 1e-18) {
        const double len = std::sqrt(len2);
        t.c_ = dx / len;
        t.s_ = dy / len;
    }
    t.angle_ = std::atan2(t.s_, t.c_) / kDeg;
    return t;
}

QPointF PlanTransform::position(QPointF p) const
{
    const double dx = p.x() - origin_.x(), dy = p.y() - origin_.y();
    switch (kind_) {
    case Kind::translate:
        return p + delta_;
    case Kind::rotate:
        return QPointF(origin_.x() + dx * c_ - dy * s_, origin_.y() + dx * s_ + dy * c_);
    case Kind::scale:
        return QPointF(origin_.x() + factor_ * dx, origin_.y() + factor_ * dy);
    case Kind::reflect: {
        // With an east-west axis, an offset of (3, 2) has along 3 and across 2, and maps to (3,
        // -2).
        const double along = dx * c_ + dy * s_, across = -dx * s_ + dy * c_;
        // origin + along u - across v, v = (-s, c)
        return QPointF(origin_.x() + along * c_ + across * s_, origin_.y() + along * s_ - across * c_);
    }
    }
    return p;
}

double PlanTransform::plan_angle(double theta) const
{
    if (kind_ == Kind::rotate)
        return theta + angle_;
    // With the axis at 90 degrees, 30 becomes 150.
    if (kind_ == Kind::reflect)
        return wrap_degrees_180(2.0 * angle_ - theta);
    return theta;
}

double PlanTransform::screen_angle(double theta) const
{
    if (kind_ == Kind::rotate)
        return theta - angle_;
    if (kind_ == Kind::reflect)
        return wrap_degrees_180(-(2.0 * angle_ + theta));
    return theta;
}
