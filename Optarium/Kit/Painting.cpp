/*
 * Shared drawing and measuring for rounded boxes, one-line tags and focus rings. textBoxSize and
 * paintTextBox belong together: a box sized by the first with the same font and padding shows its
 * whole text in the second. The painting functions save and restore the painter, so callers keep
 * their pen, brush and font. FocusRing decides when a ring is due, while paintFocusRing only draws
 * one.
 */
#include "Optarium/Kit/Painting.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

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
        // The radius shrinks with the inset so the line stays parallel to the fill's edge: radius
        // 4 becomes 3.5. A radius under 0.5 gives square corners.
        const qreal inner = qMax<qreal>(0, radius - 0.5);
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), inner, inner);
    }
    painter.restore();
}

QSize textBoxSize(const QFont &font, const QMarginsF &padding, const QString &text,
                  const QSizeF &minimum)
{
    const QFontMetricsF fm(font);
    const qreal padX = padding.left() + padding.right();
    const qreal padY = padding.top() + padding.bottom();
    // The minimum applies to the whole box, padding included, and to width and height separately.
    return QSize(int(std::ceil(qMax(minimum.width(), fm.horizontalAdvance(text) + padX))),
                 int(std::ceil(qMax(minimum.height(), fm.height() + padY))));
}

void paintTextBox(QPainter &painter, const QRectF &rect, const TextBoxLook &look,
                  const QString &text)
{
    paintRoundedBox(painter, rect, look.radius, look.fill, look.border);
    painter.save();
    painter.setFont(look.font);
    painter.setPen(look.text);
    const QRectF textRect = rect.marginsRemoved(look.padding);
    // Half a point of slack so a text measured to fit is not elided by rounding.
    const QString shown =
        QFontMetricsF(look.font).elidedText(text, Qt::ElideRight, textRect.width() + 0.5);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

void replaceShownText(QWidget &widget, QString &shown, const QString &text)
{
    if (text == shown)
        return;
    // Stored before the geometry and repaint requests, so a widget that measures and draws from
    // `shown` answers them with the new text.
    shown = text;
    Kit::setSpokenName(&widget, text);
    widget.updateGeometry();
    widget.update();
}

bool roundedRectContains(const QRectF &rect, qreal radius, const QPointF &point)
{
    QPainterPath path;
    // Points in the cut-off corners are outside: with radius 8 on a 20 by 20 box at the origin,
    // (1, 1) is not contained.
    path.addRoundedRect(rect, radius, radius);
    return path.contains(point);
}

void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(color(Color::Indigo, 0.8), 2));
    painter.setBrush(Qt::NoBrush);
    // A 2-point line centred 1 point inside covers the outermost 2 points of the rectangle, so
    // nothing is painted beyond it.
    const qreal inner = qMax<qreal>(0, radius - 1);
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), inner, inner);
    painter.restore();
}

// The widget is the parent and deletes the ring with itself, so the plain m_widget pointer does
// not outlive it.
FocusRing::FocusRing(QWidget *widget) : QObject(widget), m_widget(widget)
{
    widget->setProperty(ownFocusRingProperty, true);
}

bool FocusRing::isVisible() const
{
    // Worked out afresh on each call, so a paintEvent can ask directly and nothing has to be kept
    // in step.
    return m_widget->hasFocus() && onKeyboard(m_widget);
}

} // namespace Optarium::Kit
