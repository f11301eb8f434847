#include "Optarium/Browser/HoverRow.h"

#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Spring.h"

#include <QEvent>
#include <QPainter>

namespace Optarium {

HoverRow::HoverRow(QWidget *parent)
    : QAbstractButton(parent)
    , m_hoverAnimation(new Kit::EaseAnimation(150, this))
    , m_selectionAnimation(new Kit::EaseAnimation(180, this))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_hover = v.toReal();
        update();
    });
    connect(m_selectionAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) {
                m_selection = v.toReal();
                update();
            });
}

void HoverRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    m_selectionAnimation->animateTo(selected ? 1.0 : 0.0);
    update();
}

QRectF HoverRow::contentRect() const
{
    return QRectF(rect()).adjusted(horizontalPadding, verticalPadding, -horizontalPadding,
                                   -verticalPadding);
}

void HoverRow::enterEvent(QEnterEvent *event)
{
    m_hoverAnimation->animateTo(1.0);
    QAbstractButton::enterEvent(event);
}

void HoverRow::leaveEvent(QEvent *event)
{
    m_hoverAnimation->animateTo(0.0);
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
    if (hasFocus())
        Kit::paintRoundedBox(p, r, 7, QColor(), Kit::color(Color::Indigo, 0.7));
    paintContent(p, contentRect());
}

} // namespace Optarium
