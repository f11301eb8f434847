/*
 * A push button that paints its own face: a card-coloured box, a border that shows the active
 * state, a focus ring and a centred label. PressFeedback and FocusRing are children of the button
 * and supply the press scale and the ring's visibility when paintEvent asks. Sizing and painting
 * both pass the label through visibleText and use labelFont, so they must stay in step for the
 * text to fit.
 */
#include "Optarium/Kit/QVButton.h"

#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/PressFeedback.h"
#include "Optarium/Kit/Typography.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace Optarium::Kit {

namespace {

constexpr qreal padX = 12;
constexpr qreal padY = 8;
constexpr qreal radius = 8;

QString visibleText(const QString &text)
{
    // What QPushButton shows: "&&" is one ampersand, a single "&" marks the mnemonic.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the marker and keeps the character after it: "&Save" gives "Save" and "A && B"
        // gives "A & B". A lone "&" at the very end has nothing to mark and is kept.
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

} // namespace

QVButton::QVButton(QWidget *parent) : QVButton(QString(), parent) {}

QVButton::QVButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent), m_press(PressFeedback::forTextButton(this)),
      m_focusRing(new FocusRing(this))
{
    // Tab reaches the button, while a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QVButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // Only the border colour depends on this, so the size stays valid.
    update();
}

QFont QVButton::labelFont()
{
    return Kit::font(14, QFont::Medium);
}

QColor QVButton::borderColor(bool active)
{
    return active ? color(Color::Indigo, 0.6) : color(Color::Border);
}

QSize QVButton::sizeFor(const QString &text)
{
    const QFontMetricsF fm(labelFont());
    // Measures the text without its mnemonic markers, which would otherwise add width that is
    // never drawn. Padding adds 24 across and 16 down.
    return QSize(int(std::ceil(fm.horizontalAdvance(visibleText(text)) + 2 * padX)),
                 int(std::ceil(fm.height() + 2 * padY)));
}

QSize QVButton::sizeHint() const
{
    return sizeFor(text());
}

QSize QVButton::minimumSizeHint() const
{
    return sizeHint();
}

void QVButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    if (!isEnabled())
        p.setOpacity(0.5);
    // Comes before any drawing so that box, ring and label shrink together, and after the disabled
    // opacity, which it multiplies rather than replaces.
    m_press->apply(p, r);
    paintRoundedBox(p, r, radius, color(Color::Card), borderColor(m_active));
    if (m_focusRing->isVisible()) {
        // Keyboard focus only (clicks do not focus): a second, stronger inner ring.
        paintRoundedBox(p, r.adjusted(1, 1, -1, -1), radius - 1, QColor(),
                        color(Color::Indigo, 0.8));
    }
    p.setFont(labelFont());
    // A caller's own text colour (a destructive action's red) wins over the default.
    p.setPen(testAttribute(Qt::WA_SetPalette) && palette().isBrushSet(QPalette::Active, QPalette::ButtonText)
                 ? palette().color(QPalette::ButtonText)
                 : color(Color::Fg));
    const QRectF textRect = r.adjusted(padX, padY, -padX, -padY);
    // Drawn without Qt's mnemonic flag, ampersands would appear literally, so the markers are
    // removed first. The extra 0.5 keeps rounding from eliding a label that fits.
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetricsF(labelFont())
                   .elidedText(visibleText(text()), Qt::ElideRight, textRect.width() + 0.5));
}

void QVButton::changeEvent(QEvent *event)
{
    // Enabling or disabling changes the opacity used in paintEvent, and a palette change can alter
    // the label's colour.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        update();
    QPushButton::changeEvent(event);
}

} // namespace Optarium::Kit
