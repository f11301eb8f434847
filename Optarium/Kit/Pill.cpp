/*
 * Draws a small tag through static helpers that the widget itself also uses, so a painted tag and
 * a Pill widget come out alike. A kind gives the colours through look, and the mono flag gives the
 * font; boxLook joins both into the description that paintTextBox draws. Size depends on the text
 * and the mono flag but not on the kind, which decides what each setter has to refresh.
 */
#include "Optarium/Kit/Pill.h"

#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Typography.h"

#include <QEvent>
#include <QPainter>

namespace Optarium::Kit {

namespace {

constexpr QMarginsF padding(6, 2, 6, 2);
constexpr qreal radius = 4;

Color tint(Pill::Kind kind)
{
    // Without a default case, compilers can warn when a new kind is not handled. Neutral falls out
    // to Fg2 below.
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

TextBoxLook boxLook(Pill::Kind kind, bool mono)
{
    const Pill::Look l = Pill::look(kind);
    return {Pill::font(mono), l.text, l.fill, l.border, radius, padding};
}

} // namespace

Pill::Look Pill::look(Kind kind)
{
    const Color t = tint(kind);
    // The transparent fill has alpha 0, so paintRoundedBox skips it and whatever lies behind shows
    // through.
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
    // Padding adds 12 to the text's width and 4 to the font's height.
    return textBoxSize(font(mono), padding, text);
}

void Pill::paint(QPainter &painter, const QRectF &rect, const QString &text, Kind kind, bool mono)
{
    paintTextBox(painter, rect, boxLook(kind, mono), text);
}

QRectF Pill::paint(QPainter &painter, const QPointF &topLeft, const QString &text, Kind kind,
                   bool mono)
{
    // Uses the size a widget would ask for, and the returned rect lets a caller place the next
    // item beside the tag.
    const QRectF rect(topLeft, QSizeF(sizeFor(text, mono)));
    paint(painter, rect, text, kind, mono);
    return rect;
}

Pill::Pill(QWidget *parent) : Pill(QString(), Kind::Neutral, false, parent) {}

Pill::Pill(const QString &text, Kind kind, bool mono, QWidget *parent)
    : QWidget(parent), m_text(text), m_kind(kind), m_mono(mono)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Set here because replaceShownText updates the name only when the text later changes.
    setAccessibleName(text);
}

void Pill::setText(const QString &text)
{
    replaceShownText(*this, m_text, text);
}

void Pill::setKind(Kind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    // The kind changes colours only, so no new layout is asked for.
    update();
}

void Pill::setMono(bool mono)
{
    if (mono == m_mono)
        return;
    m_mono = mono;
    // The two fonts measure differently, so the layout must ask for the size again.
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
