#include "Optarium/Kit/CountBox.h"

#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Typography.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace Optarium::Kit {

namespace {
constexpr qreal padX = 5;
constexpr qreal minWidth = 22;
constexpr qreal minHeight = 20;
constexpr qreal radius = 4;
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
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(qMax(minWidth, fm.horizontalAdvance(text) + 2 * padX))),
                 int(std::ceil(qMax(minHeight, fm.height()))));
}

void CountBox::paint(QPainter &painter, const QRectF &rect, const QString &text)
{
    const Look l = look();
    paintRoundedBox(painter, rect, radius, QColor(), l.border);
    painter.save();
    const QFont f = font();
    painter.setFont(f);
    painter.setPen(l.text);
    const QRectF textRect = rect.adjusted(padX, 0, -padX, 0);
    const QString shown = QFontMetricsF(f).elidedText(text, Qt::ElideRight, textRect.width() + 0.5);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

QRectF CountBox::paint(QPainter &painter, const QPointF &topLeft, const QString &text)
{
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
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize CountBox::sizeHint() const
{
    return sizeFor(m_text);
}

QSize CountBox::minimumSizeHint() const
{
    return sizeHint();
}

void CountBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_text);
}

void CountBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace Optarium::Kit
