#pragma once

#include <QEasingCurve>

class QWidget;

namespace Optarium::Kit {

// When off, every spring and ease lands on its end value at once. Tests switch it off so
// that what they read never depends on a frame clock.
bool animationsEnabled();
void setAnimationsEnabled(bool enabled);

// The ease-out of the windows: the cubic Bézier (0, 0, 0.58, 1). Qt's OutCubic is a
// different, visibly steeper curve.
QEasingCurve easeOutCurve();

// Shows `widget` and its children at `opacity` (clamped to 0..1) for a fade. The opacity
// effect exists only while the widget is see-through: it renders the widget into a pixmap on
// every paint, which a widget at rest must not pay for. From 0.99 up the effect is removed.
void setFadeOpacity(QWidget *widget, qreal opacity);
// The opacity `widget` is shown at: its fade effect's, else 1.
qreal fadeOpacity(const QWidget *widget);

} // namespace Optarium::Kit
