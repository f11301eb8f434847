#include "Optarium/Browser/InnerCorner.h"

#include "Optarium/Kit/Palette.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Optarium {

InnerCorner::InnerCorner(qreal radius, QWidget *parent) : QWidget(parent), m_radius(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int side = int(std::ceil(radius + 1));
    setFixedSize(side, side);
}

QSize InnerCorner::sizeHint() const
{
    const int side = int(std::ceil(m_radius + 1));
    return QSize(side, side);
}

// The quarter circle of centre (c, c) and radius r from angle π to 3π/2, y down: from
// (0.5, c) up and round to (c, 0.5).
QPainterPath InnerCorner::arcPath(qreal radius)
{
    const qreal c = radius + 0.5;
    QPainterPath path(QPointF(0.5, c));
    // Qt's angles run counter-clockwise with y up; 180° to 90° is the top-left quarter.
    path.arcTo(QRectF(c - radius, c - radius, 2 * radius, 2 * radius), 180, -90);
    return path;
}

QPainterPath InnerCorner::fillPath(qreal radius)
{
    const qreal c = radius + 0.5;
    QPainterPath path(QPointF(0, 0));
    path.lineTo(0, c);
    path.lineTo(0.5, c);
    path.arcTo(QRectF(c - radius, c - radius, 2 * radius, 2 * radius), 180, -90);
    path.lineTo(c, 0);
    path.closeSubpath();
    return path;
}

void InnerCorner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(fillPath(m_radius), Kit::color(Kit::Color::Pop));
    p.setPen(QPen(Kit::color(Kit::Color::Border, 0.55), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arcPath(m_radius));
}

void InnerCorner::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace Optarium
