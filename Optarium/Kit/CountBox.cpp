/*
 * Draws a short text in an outlined box, either as a widget or through static helpers that need no
 * widget. Both ways go through the same font, padding and minimum size, so sizeFor() matches what
 * paint() draws.
 */
#include "Optarium/Kit/CountBox.h"

#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Typography.h"

#include <QEvent>
#include <QPainter>

namespace Optarium::Kit {

namespace {
constexpr QMarginsF padding(5, 0, 5, 0);
constexpr qreal minWidth = 22;
constexpr qreal minHeight = 20;
constexpr qreal radius = 4;

TextBoxLook boxLook()
{
    // Built anew for each paint, so a changed palette colour shows at the next repaint; the
    // invalid QColor stands for no fill.
    const CountBox::Look l = CountBox::look();
    return {CountBox::font(), l.text, QColor(), l.border, radius, padding};
}

} // namespace

CountBox::Look CountBox::look()
{
    return {color(Color::Fg2), color(Color::Fg3)};
}

QFont CountBox::font()
{
    return monoFont(11, QFont::Medium);
}

QSize CountBox::sizeFor(const QString &text)
{
    return textBoxSize(font(), padding, text, QSizeF(minWidth, minHeight));
}

void CountBox::paint(QPainter &painter, const QRectF &rect, const QString &text)
{
    paintTextBox(painter, rect, boxLook(), text);
}

QRectF CountBox::paint(QPainter &painter, const QPointF &topLeft, const QString &text)
{
    // The box is sized to its text, and the returned rectangle tells the caller where to continue
    // beside it.
    const QRectF rect(topLeft, QSizeF(sizeFor(text)));
    paint(painter, rect, text);
    return rect;
}

CountBox::CountBox(QWidget *parent) : CountBox(QString(), parent) {}

CountBox::CountBox(const QString &text, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_text = text;
    setAccessibleName(text);
}

void CountBox::setText(const QString &text)
{
    replaceShownText(*this, m_text, text);
}

QSize CountBox::sizeHint() const
{
    return sizeFor(m_text);
}

QSize CountBox::minimumSizeHint() const
{
    // Equal to the hint, so a layout does not squeeze the box below its text.
    return sizeHint();
}

void CountBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_text);
}

void CountBox::changeEvent(QEvent *event)
{
    // The colours are looked up while painting, so a repaint is enough to take on a new palette.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace Optarium::Kit
