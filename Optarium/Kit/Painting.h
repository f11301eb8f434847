#pragma once

#include <QColor>
#include <QRectF>
#include <Qt>

class QPainter;

namespace Optarium::Kit {

// A rounded rectangle with an optional fill and an optional 1-point border drawn inside the
// shape (an invalid or fully clear colour draws nothing). Antialiased; restores the painter.
void paintRoundedBox(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill,
                     const QColor &border);

// The same shape as a path, for hit testing (a chip's hover area) and clipping.
bool roundedRectContains(const QRectF &rect, qreal radius, const QPointF &point);

// Whether a control shows its focus ring after gaining focus for `reason`: keyboard moves
// show it; a window turning active keeps what was there before.
bool keyboardFocus(Qt::FocusReason reason, bool before);

} // namespace Optarium::Kit
