#include "Optarium/Kit/Motion.h"

#include <QPointF>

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

} // namespace Optarium::Kit
