/*
 * Provides the shared background of a clickable row: a hover tint, a selection fill and a focus
 * ring, with the content left to paintContent(). Pointer and selection changes go through
 * animate(), which moves m_hover or m_selection toward 0 or 1 and repaints; paintEvent() uses both
 * as opacities.
 */
#include "Optarium/Browser/HoverRow.h"

#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Spring.h"

#include <QEvent>
#include <QPainter>

namespace Optarium {

HoverRow::HoverRow(QWidget *parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    // Tab reaches the row, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setProperty(Kit::ownFocusRingProperty, true);
}

// The animations are made on first use: a sidebar builds a hundred rows at once, and most
// never change.
void HoverRow::animate(Kit::EaseAnimation *&animation, int ms, qreal &value, qreal target)
{
    if (!animation) {
        // While no animation exists, a hidden row or disabled animations make the value jump
        // straight to its target.
        if (!isVisible() || !Kit::animationsEnabled()) {
            value = target;
            update();
            return;
        }
        animation = new Kit::EaseAnimation(ms, this);
        // Starts from the present value, which earlier jumps may have set: a row selected while
        // hidden fades out from 1, not from 0.
        animation->jumpTo(value);
        // The lambda keeps a reference to value, so callers must pass a member of this row, never
        // a local.
        connect(animation, &QVariantAnimation::valueChanged, this, [this, &value](const QVariant &v) {
            value = v.toReal();
            update();
        });
    }
    animation->animateTo(target);
}

void HoverRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    animate(m_selectionAnimation, 180, m_selection, selected ? 1.0 : 0.0);
    update();
}

QRectF HoverRow::contentRect() const
{
    return QRectF(rect()).adjusted(horizontalPadding, verticalPadding, -horizontalPadding,
                                   -verticalPadding);
}

void HoverRow::enterEvent(QEnterEvent *event)
{
    animate(m_hoverAnimation, 150, m_hover, 1.0);
    QAbstractButton::enterEvent(event);
}

void HoverRow::leaveEvent(QEvent *event)
{
    animate(m_hoverAnimation, 150, m_hover, 0.0);
    QAbstractButton::leaveEvent(event);
}

void HoverRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QAbstractButton::changeEvent(event);
}

void HoverRow::paintEvent(QPaintEvent *)
{
    using Kit::Color;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    // The hover tint sits under the selection fill, so a selected row stays "qvPrimary"
    // while hovered.
    if (m_hover > 0)
        Kit::paintRoundedBox(p, r, 7, Kit::color(Color::Muted, m_hover), QColor());
    if (m_selection > 0)
        Kit::paintRoundedBox(p, r, 7, Kit::color(Color::Primary, m_selection), QColor());
    if (hasFocus()) {
        // Two wide, so it still shows on the selection fill.
        p.setPen(QPen(Kit::color(Color::Indigo, 0.85), 2));
        p.setBrush(Qt::NoBrush);
        // The 2-wide pen is centred on its path, so an inset of 1 keeps the ring inside the row;
        // radius 6 follows the fill's 7 at that inset.
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 6, 6);
    }
    paintContent(p, contentRect());
}

} // namespace Optarium
