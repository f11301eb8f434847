#pragma once

#include <QVariantAnimation>

namespace Optarium::Kit {

// A spring given as the platform describes it: the time of one undamped oscillation
// (`response`, seconds) and the damping fraction (1 = critically damped, below 1 overshoots).
struct Spring
{
    qreal response = 0.5;
    qreal dampingFraction = 0.825;

    bool operator==(const Spring &) const = default;
};

// Position of a spring released at 0 with no velocity towards 1, after `seconds`
// (ω = 2π / response). Underdamped springs overshoot 1 before they settle.
qreal springStep(const Spring &spring, qreal seconds);

// Time after which the step stays within `tolerance` of 1; the animation's duration.
qreal springSettleSeconds(const Spring &spring, qreal tolerance = 0.0005);

// A QVariantAnimation whose progress follows a spring's step response instead of an
// easing curve. Works for every type QVariantAnimation interpolates (qreal, QPointF,
// QRectF, QColor, …); it ends exactly on the end value.
class SpringAnimation : public QVariantAnimation
{
    Q_OBJECT
public:
    explicit SpringAnimation(QObject *parent = nullptr);
    explicit SpringAnimation(Spring spring, QObject *parent = nullptr);

    Spring spring() const { return m_spring; }
    void setSpring(Spring spring);

    // Moves from the current value (or `target` when there is none yet) to `target`,
    // restarting a running animation from where it is. Lands at once, emitting
    // valueChanged, when animations are off.
    void animateTo(const QVariant &target);
    // Jumps to `value` without animating.
    void jumpTo(const QVariant &value);

protected:
    QVariant interpolated(const QVariant &from, const QVariant &to, qreal progress) const override;

private:
    Spring m_spring;
};

// A plain ease-out animation (easeOutCurve) of `milliseconds`, with the same animateTo /
// jumpTo and the same instant landing when animations are off.
class EaseAnimation : public QVariantAnimation
{
    Q_OBJECT
public:
    explicit EaseAnimation(int milliseconds, QObject *parent = nullptr);

    void animateTo(const QVariant &target);
    void jumpTo(const QVariant &value);
};

} // namespace Optarium::Kit
