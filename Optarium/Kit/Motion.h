#pragma once

#include <QEasingCurve>

namespace Optarium::Kit {

// When off, every spring and ease lands on its end value at once. Tests switch it off so
// that what they read never depends on a frame clock.
bool animationsEnabled();
void setAnimationsEnabled(bool enabled);

// The ease-out of the windows: the cubic Bézier (0, 0, 0.58, 1). Qt's OutCubic is a
// different, visibly steeper curve.
QEasingCurve easeOutCurve();

} // namespace Optarium::Kit
