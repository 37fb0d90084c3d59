#pragma once
// One plan transform of the editing commands: where a position goes, and what becomes
// of the angles and sizes that records keep next to their positions. Plan angles are
// degrees counter-clockwise from east (arc ends, point-sign turns, the rotation of most
// elements); screen angles are degrees clockwise on screen (texts, annotation marks,
// point labels). Sizes (radii, text heights, block scales) follow factor().
#include <QPointF>

class PlanTransform {
public:
    enum class Kind { translate, rotate, scale, reflect };

    PlanTransform() = default; // the identity (a translation by nothing)
    static PlanTransform translation(QPointF delta);
    // About base, counter-clockwise on the plan.
    static PlanTransform rotation(QPointF base, double angle_deg);
    // About base by k > 0.
    static PlanTransform scaling(QPointF base, double k);
    // About the axis through p1 and p2; an east-west axis through p1 when they coincide.
    static PlanTransform reflection(QPointF p1, QPointF p2);

    Kind kind() const { return kind_; }
    bool is_translation() const { return kind_ == Kind::translate; }
    bool reflects() const { return kind_ == Kind::reflect; }
    // Angles change (rotation, reflection).
    bool turns() const { return kind_ == Kind::rotate || kind_ == Kind::reflect; }
    // Sizes change (a scaling whose factor is not 1).
    bool sizes() const { return kind_ == Kind::scale && factor_ != 1.0; }

    QPointF position(QPointF en) const;
    // Rotation: + angle; reflection: 2 phi - theta brought into (-180, 180]; else unchanged.
    double plan_angle(double theta) const;
    // Rotation: - angle; reflection: -(2 phi + theta) brought into (-180, 180]; else unchanged.
    double screen_angle(double theta) const;
    double size(double s) const { return s * factor_; }
    double factor() const { return factor_; }

    QPointF displacement() const { return delta_; }    // translation
    QPointF origin() const { return origin_; }         // rotation and scale base, first axis point
    double angle_degrees() const { return angle_; }    // rotation angle; reflection: phi
    QPointF axis_direction() const { return QPointF(c_, s_); } // reflection: unit axis

private:
    Kind kind_ = Kind::translate;
    QPointF delta_, origin_;
    double angle_ = 0.0, c_ = 1.0, s_ = 0.0, factor_ = 1.0;
};

// An angle in degrees brought into (-180, 180].
double wrap_degrees_180(double deg);
