/*
 * Paints an icon as a button with press feedback and a keyboard focus ring. The setters store a
 * value and ask for a repaint; paintEvent() then applies the feedback, calls the virtual
 * paintLabel() and draws the ring on top. Colours are looked up at paint time, so a palette change
 * needs only a repaint.
 */
#include "Optarium/Kit/IconPressButton.h"

#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/PressFeedback.h"

#include <QEvent>
#include <QPainter>

namespace Optarium::Kit {

IconPressButton::IconPressButton(QWidget *parent) : IconPressButton(QString(), 13, parent) {}

IconPressButton::IconPressButton(const QString &symbol, qreal symbolPointSize, QWidget *parent)
    : QAbstractButton(parent), m_press(PressFeedback::forIconButton(this)),
      m_focusRing(new FocusRing(this)), m_symbol(symbol), m_symbolPointSize(symbolPointSize)
{
    // Clicks do not take focus, so the focus ring shows only for keyboard users.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Makes Qt repaint on pointer enter and leave, which a subclass with a hover look relies on.
    setAttribute(Qt::WA_Hover);
}

void IconPressButton::setSymbol(const QString &name)
{
    m_symbol = name;
    update();
}

void IconPressButton::setSymbolPointSize(qreal pointSize)
{
    m_symbolPointSize = pointSize;
    // The symbol's size does not enter sizeHint(), so no new layout is needed, unlike in
    // setFrameSize().
    update();
}

void IconPressButton::setSymbolWeight(QFont::Weight weight)
{
    m_symbolWeight = weight;
    update();
}

void IconPressButton::setSymbolColor(Color color)
{
    m_symbolColor = color;
    update();
}

void IconPressButton::setFrameSize(const QSize &size)
{
    m_frameSize = size;
    updateGeometry();
    update();
}

QSize IconPressButton::sizeHint() const
{
    return m_frameSize;
}

void IconPressButton::paintLabel(QPainter &painter, const QRectF &rect)
{
    paintSymbol(painter, rect, color(m_symbolColor));
}

void IconPressButton::paintSymbol(QPainter &painter, const QRectF &rect, const QColor &c) const
{
    // A point size of 13 gives a box 14.95 on a side, centred in the button.
    const qreal side = symbolSide(m_symbolPointSize);
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    paintIcon(painter, box, m_symbol, c, m_symbolWeight);
}

void IconPressButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    // Saving here and restoring before the ring keeps the dimming and the press scaling off the
    // ring.
    p.save();
    if (!isEnabled())
        p.setOpacity(0.45);
    m_press->apply(p, r);
    paintLabel(p, r);
    p.restore();
    // Over the label: a subclass's face (a filled square) would hide it.
    if (m_focusRing->isVisible())
        paintFocusRing(p, r, 7);
}

void IconPressButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

} // namespace Optarium::Kit
