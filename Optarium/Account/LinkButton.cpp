/*
 * Paints a title as a flat clickable link, with press feedback and a focus ring. Size and drawing
 * both use the raw title, not the button's text().
 */
#include "Optarium/Account/LinkButton.h"

#include "Optarium/Account/AccountText.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/PressFeedback.h"
#include "Optarium/Kit/Typography.h"

#include <QPainter>

namespace Optarium::Account {

LinkButton::LinkButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent), m_title(title), m_press(Kit::PressFeedback::forIconButton(this)),
      m_focusRing(new Kit::FocusRing(this))
{
    setText(buttonText(title));
    setAccessibleName(title);
    setFont(Kit::font(13, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The 4 extra points leave 2 on each side of the centred title: a title 100 wide and 16 high
    // gives 104 by 20.
    return {metrics.horizontalAdvance(m_title) + 4, metrics.height() + 4};
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_press->apply(painter, QRectF(rect()));
    painter.setPen(Kit::color(Kit::Color::Indigo, isEnabled() ? 1.0 : 0.5));
    painter.drawText(rect(), Qt::AlignCenter, m_title);
    if (m_focusRing->isVisible()) {
        painter.setPen(QPen(Kit::color(Kit::Color::Indigo, 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset is half the pen's width of 1.5, so the whole stroke falls inside the widget
        // and is not clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
}

} // namespace Optarium::Account
