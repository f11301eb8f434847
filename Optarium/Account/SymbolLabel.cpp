/*
 * Paints a symbol and a text as one widget, without child labels. Measuring and painting share
 * padding() and textRect(), so the height a layout is given matches what paintEvent draws. Setters
 * that can change the size call updateGeometry(); those that change only the look just repaint.
 */
#include "Optarium/Account/SymbolLabel.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Typography.h"

#include <QFontMetrics>
#include <QPainter>

namespace Optarium::Account {

SymbolLabel::SymbolLabel(QWidget *parent)
    : QWidget(parent), m_font(Kit::font(12, QFont::Medium)),
      m_color([] { return Kit::color(Kit::Color::Fg3); })
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SymbolLabel::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void SymbolLabel::setText(const QString &text)
{
    m_text = text;
    Kit::setSpokenName(this, text);
    updateGeometry();
    update();
}

void SymbolLabel::setCapsule(bool capsule)
{
    m_capsule = capsule;
    updateGeometry();
    update();
}

QMargins SymbolLabel::padding() const
{
    return m_capsule ? QMargins(8, 4, 8, 4) : QMargins();
}

// The width for a single line, even when wrapping is on. With the default symbol of 12, a capsule
// and a text 100 wide it is 8 + 12 + 5 + 100 + 8 + 1 = 134.
QSize SymbolLabel::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    const QMargins pad = padding();
    const int symbol = qCeil(m_symbolSize);
    return {pad.left() + symbol + gap + metrics.horizontalAdvance(m_text) + pad.right() + 1,
            pad.top() + qMax(symbol, metrics.height()) + pad.bottom()};
}

// Without wrapping the label refuses to become narrower than its line. With wrapping it may shrink
// to 12 + 5 + 40 = 57 at the default symbol size.
QSize SymbolLabel::minimumSizeHint() const
{
    if (!m_wrap)
        return sizeHint();
    return {qCeil(m_symbolSize) + gap + 40, sizeHint().height()};
}

// The 10000 is only a height that wrapped text will not reach. An empty text still gets one line
// of height, and the width never drops below 1.
QRect SymbolLabel::textRect(int width) const
{
    const QMargins pad = padding();
    const int left = pad.left() + qCeil(m_symbolSize) + gap;
    const int available = qMax(1, width - left - pad.right());
    const QFontMetrics metrics(m_font);
    const QRect bounds =
        metrics.boundingRect(QRect(0, 0, available, 10000), m_wrap ? Qt::TextWordWrap : 0, m_text);
    return {left, pad.top(), available, qMax(bounds.height(), metrics.height())};
}

int SymbolLabel::heightForWidth(int width) const
{
    return textRect(width).height() + padding().top() + padding().bottom();
}

void SymbolLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_capsule) {
        const QRectF box = QRectF(rect());
        Kit::paintRoundedBox(painter, box, box.height() / 2, Kit::color(Kit::Color::Card),
                             QColor());
    }
    const QRect text = textRect(width());
    const QFontMetrics metrics(m_font);
    const qreal side = m_symbolSize;
    // The symbol is centred on the first line, not on the whole text, so it stays at the top when
    // the text wraps. With a top of 4, a line height of 16 and a side of 12, it spans 6 to 18.
    const qreal lineMiddle = text.top() + metrics.height() / 2.0;
    Kit::paintIcon(painter, QRectF(padding().left(), lineMiddle - side / 2, side, side), m_symbol,
                   m_color());
    painter.setFont(m_font);
    // Without a text colour of its own the text takes the symbol's. Both are functions called on
    // each paint, so a repaint picks up a changed palette.
    painter.setPen(m_textColor ? m_textColor() : m_color());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | (m_wrap ? Qt::TextWordWrap : 0), m_text);
}

} // namespace Optarium::Account
