/*
 * Holds the process-wide animation switch and fades widgets through a QGraphicsOpacityEffect. The
 * effect itself is the only record of a fade: setFadeOpacity installs, adjusts or removes it, and
 * fadeOpacity reads it back.
 */
#include "Optarium/Kit/Motion.h"

#include <QGraphicsOpacityEffect>
#include <QPointF>
#include <QWidget>

#include <algorithm>

namespace Optarium::Kit {

namespace {
bool g_animations = true;
}

bool animationsEnabled()
{
    return g_animations;
}

void setAnimationsEnabled(bool enabled)
{
    g_animations = enabled;
}

QEasingCurve easeOutCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

void setFadeOpacity(QWidget *widget, qreal opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (opacity >= 0.99) {
        // Removing the effect also deletes it, and fadeOpacity then reports 1.0, even if 0.995 was
        // asked for.
        if (effect)
            widget->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        // A widget has room for one effect, and installing ours would delete the other. The fade
        // is skipped and fadeOpacity stays at 1.0.
        if (widget->graphicsEffect())
            return; // someone else's effect stays
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

qreal fadeOpacity(const QWidget *widget)
{
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

} // namespace Optarium::Kit
