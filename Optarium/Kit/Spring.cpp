/*
 * Evaluates springs in closed form and uses them to drive QVariantAnimation. setSpring turns the
 * settle time into the animation's duration; on each frame interpolated() turns progress back into
 * seconds and springStep() turns those into a position between the two end values. Both animation
 * classes send animateTo and jumpTo through the same two templates, and startTowards falls back to
 * jumpTo when there is nothing to animate.
 */
#include "Optarium/Kit/Spring.h"

#include "Optarium/Kit/Motion.h"

#include <QSignalBlocker>

#include <cmath>
#include <numbers>

namespace Optarium::Kit {

namespace {

// Bounds the search in springSettleSeconds, so a very slow spring is cut off here and lands on its
// end value.
constexpr qreal maxSettleSeconds = 5.0;

// Deviation from 1 that the spring can still reach after `t` (an envelope for the
// oscillating case, the exact value otherwise).
qreal remaining(const Spring &s, qreal t)
{
    const qreal w0 = 2 * std::numbers::pi / s.response;
    const qreal z = s.dampingFraction;
    // An oscillating spring passes through 1 before it settles, so its exact deviation would reach
    // zero too early; the envelope only decays.
    if (z < 1.0)
        return std::exp(-z * w0 * t) / std::sqrt(1 - z * z);
    return std::abs(1.0 - springStep(s, t));
}

bool valid(const Spring &s)
{
    return s.response > 0 && s.dampingFraction > 0 && std::isfinite(s.response) &&
           std::isfinite(s.dampingFraction);
}

template <typename Animation>
void startTowards(Animation *a, const QVariant &target)
{
    // With no current value yet, `from` equals `target` and the call becomes a jump. A run that is
    // interrupted keeps its position but not its velocity, since springStep starts at rest.
    const QVariant from = a->currentValue().isValid() ? a->currentValue() : target;
    a->stop();
    if (!animationsEnabled() || a->duration() <= 0 || from == target) {
        a->jumpTo(target);
        return;
    }
    {
        // A stopped animation sits at its end: new key values would report the target at
        // once, a frame before the run starts from `from`.
        const QSignalBlocker quiet(a);
        a->setStartValue(from);
        a->setEndValue(target);
    }
    a->start();
}

template <typename Animation>
void jump(Animation *a, const QVariant &value)
{
    a->stop();
    // A zero-length run sets the value and emits valueChanged once.
    const int duration = a->duration();
    a->setDuration(0);
    a->setStartValue(value);
    a->setEndValue(value);
    a->start();
    // Left at zero, the duration would make every later animateTo jump.
    a->setDuration(duration);
}

} // namespace

qreal springStep(const Spring &s, qreal t)
{
    // An unusable spring counts as already arrived at any time after zero, which also keeps a zero
    // response out of the division below.
    if (!valid(s) || t <= 0)
        return t <= 0 ? 0.0 : 1.0;
    const qreal w0 = 2 * std::numbers::pi / s.response;
    const qreal z = s.dampingFraction;
    if (z < 1.0) {
        const qreal wd = w0 * std::sqrt(1 - z * z);
        return 1 - std::exp(-z * w0 * t) * (std::cos(wd * t) + z * w0 / wd * std::sin(wd * t));
    }
    // Critical damping needs its own form: wd above and r1 - r2 below would both be zero here.
    if (z == 1.0)
        return 1 - std::exp(-w0 * t) * (1 + w0 * t);
    const qreal r = w0 * std::sqrt(z * z - 1);
    const qreal r1 = -z * w0 + r;
    const qreal r2 = -z * w0 - r;
    // x(t) = 1 + c1 e^{r1 t} + c2 e^{r2 t} with x(0) = 0, x'(0) = 0.
    const qreal c1 = r2 / (r1 - r2);
    const qreal c2 = -r1 / (r1 - r2);
    return 1 + c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

qreal springSettleSeconds(const Spring &s, qreal tolerance)
{
    if (!valid(s))
        return 0;
    // The default spring falls below 0.0005 after about 0.789 s, which setSpring rounds to 789 ms.
    for (qreal t = 0; t < maxSettleSeconds; t += 0.001) {
        if (remaining(s, t) < tolerance)
            return t;
    }
    return maxSettleSeconds;
}

SpringAnimation::SpringAnimation(QObject *parent) : SpringAnimation(Spring{}, parent) {}

SpringAnimation::SpringAnimation(Spring spring, QObject *parent) : QVariantAnimation(parent)
{
    setSpring(spring);
}

void SpringAnimation::setSpring(Spring spring)
{
    m_spring = spring;
    setDuration(qMax(1, qRound(springSettleSeconds(spring) * 1000)));
}

void SpringAnimation::animateTo(const QVariant &target)
{
    startTowards(this, target);
}

void SpringAnimation::jumpTo(const QVariant &value)
{
    jump(this, value);
}

QVariant SpringAnimation::interpolated(const QVariant &from, const QVariant &to,
                                       qreal progress) const
{
    // At the settle time the step is only within the tolerance of 1, so the exact end value is
    // returned instead.
    if (progress >= 1.0)
        return to;
    const qreal seconds = progress * duration() / 1000.0;
    return QVariantAnimation::interpolated(from, to, springStep(m_spring, seconds));
}

EaseAnimation::EaseAnimation(int milliseconds, QObject *parent) : QVariantAnimation(parent)
{
    setDuration(milliseconds);
    setEasingCurve(easeOutCurve());
}

void EaseAnimation::animateTo(const QVariant &target)
{
    startTowards(this, target);
}

void EaseAnimation::jumpTo(const QVariant &value)
{
    jump(this, value);
}

} // namespace Optarium::Kit
