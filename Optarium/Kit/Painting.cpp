#include "Optarium/Kit/Painting.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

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

FocusRing::FocusRing(QWidget *widget) : QObject(widget), m_widget(widget)
{
    widget->installEventFilter(this);
}

bool FocusRing::isVisible() const
{
    return m_keyboard && m_widget->hasFocus();
}

bool FocusRing::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            m_keyboard = true;
            break;
        case Qt::ActiveWindowFocusReason:
            break;
        default:
            m_keyboard = false;
        }
    } else if (event->type() == QEvent::FocusOut &&
               static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason) {
        m_keyboard = false;
    }
    return false;
}

} // namespace Optarium::Kit
