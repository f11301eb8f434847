#include "Optarium/Kit/Pill.h"

#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Typography.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace Optarium::Kit {

namespace {

constexpr qreal padX = 6;
constexpr qreal padY = 2;
constexpr qreal radius = 4;

Color tint(Pill::Kind kind)
{
    switch (kind) {
    case Pill::Kind::Sph:
        return Color::Sph;
    case Pill::Kind::Ana:
        return Color::Ana;
    case Pill::Kind::Neutral:
        break;
    }
    return Color::Fg2;
}

} // namespace

Pill::Look Pill::look(Kind kind)
{
    const Color t = tint(kind);
    if (kind == Kind::Neutral)
        return {color(t), QColor(Qt::transparent), color(Color::Border)};
    return {color(t), color(t, 0.13), color(t, 0.5)};
}

QFont Pill::font(bool mono)
{
    return mono ? monoFont(10.5, QFont::Medium) : Kit::font(11.5, QFont::Medium);
}

QSize Pill::sizeFor(const QString &text, bool mono)
{
    const QFontMetricsF fm(font(mono));
    return QSize(int(std::ceil(fm.horizontalAdvance(text) + 2 * padX)),
                 int(std::ceil(fm.height() + 2 * padY)));
}

void Pill::paint(QPainter &painter, const QRectF &rect, const QString &text, Kind kind, bool mono)
{
    const Look l = look(kind);
    paintRoundedBox(painter, rect, radius, l.fill, l.border);
    painter.save();
    const QFont f = font(mono);
    painter.setFont(f);
    painter.setPen(l.text);
    const QRectF textRect = rect.adjusted(padX, padY, -padX, -padY);
    const QString shown = QFontMetricsF(f).elidedText(text, Qt::ElideRight, textRect.width() + 0.5);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

QRectF Pill::paint(QPainter &painter, const QPointF &topLeft, const QString &text, Kind kind,
                   bool mono)
{
    const QRectF rect(topLeft, QSizeF(sizeFor(text, mono)));
    paint(painter, rect, text, kind, mono);
    return rect;
}

Pill::Pill(QWidget *parent) : Pill(QString(), Kind::Neutral, false, parent) {}

Pill::Pill(const QString &text, Kind kind, bool mono, QWidget *parent)
    : QWidget(parent), m_text(text), m_kind(kind), m_mono(mono)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void Pill::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void Pill::setKind(Kind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    update();
}

void Pill::setMono(bool mono)
{
    if (mono == m_mono)
        return;
    m_mono = mono;
    updateGeometry();
    update();
}

QSize Pill::sizeHint() const
{
    return sizeFor(m_text, m_mono);
}

QSize Pill::minimumSizeHint() const
{
    return sizeHint();
}

void Pill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_text, m_kind, m_mono);
}

void Pill::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace Optarium::Kit
