#include "Optarium/Kit/Painting.h"

#include <QPainter>
#include <QPainterPath>

namespace Optarium::Kit {

void paintRoundedBox(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill,
                     const QColor &border)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (fill.isValid() && fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, radius, radius);
    }
    if (border.isValid() && border.alpha() > 0) {
        // The stroke's centre runs half a point inside, so the line stays within the shape.
        QPen pen(border, 1.0);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal inner = qMax<qreal>(0, radius - 0.5);
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), inner, inner);
    }
    painter.restore();
}

bool roundedRectContains(const QRectF &rect, qreal radius, const QPointF &point)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path.contains(point);
}

bool keyboardFocus(Qt::FocusReason reason, bool before)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    case Qt::ActiveWindowFocusReason:
        return before;
    default:
        return false;
    }
}

} // namespace Optarium::Kit
