/*
 * Draws a ring of spokes whose bright one moves on with a timer. Showing the widget starts the
 * timer, hiding it stops it, and a tick advances m_step and asks for a repaint.
 */
#include "Optarium/Account/BusySpinner.h"

#include "Optarium/Kit/Motion.h"

#include <QPainter>
#include <QtMath>

namespace Optarium::Account {

namespace {
constexpr int spokes = 12;
}

BusySpinner::BusySpinner(int size, Kit::Color color, QWidget *parent)
    : QWidget(parent), m_size(size), m_color(color)
{
    setFixedSize(size, size);
    setAccessibleName(tr("Loading"));
    // In whole numbers 1000 / 12 is 83 ms, so a full turn takes 12 × 83 = 996 ms.
    m_timer.setInterval(1000 / spokes);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (Kit::animationsEnabled())
        m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal radius = m_size / 2.0;
    const qreal inner = radius * 0.45;
    QPen pen;
    pen.setWidthF(qMax(1.5, m_size / 10.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < spokes; ++i) {
        // The spoke at m_step is the brightest; the ones behind it fade out.
        const int age = (m_step - i + spokes) % spokes;
        // With m_step 2, spoke 2 has age 0 and gets 1.0; spoke 3 has age (2 - 3 + 12) % 12 = 11
        // and gets 0.25.
        pen.setColor(Kit::color(m_color, 1.0 - 0.75 * age / (spokes - 1)));
        painter.setPen(pen);
        const qreal angle = 2 * M_PI * i / spokes - M_PI / 2;
        const QPointF direction(qCos(angle), qSin(angle));
        // Half the pen width is left out so that the round cap ends at the radius.
        painter.drawLine(direction * inner, direction * (radius - pen.widthF() / 2));
    }
}

} // namespace Optarium::Account
