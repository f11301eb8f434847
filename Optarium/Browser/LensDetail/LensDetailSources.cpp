/*
 * Shows one source as a card that paints itself and opens its link on a click. set() stores the
 * card and derives the spoken text, enabled state, cursor, focus and tooltip from it; the click
 * handler and paintEvent() read the stored card later. The link decides how the card behaves and
 * the host whether "Open" is painted, which agree because sourceCard() sets both or neither.
 */
#include "Optarium/Browser/LensDetail/LensDetailSources.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/LinkOpener.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Typography.h"

#include <QPainter>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

SourceCardButton::SourceCardButton(QWidget *parent) : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Reads the card at the time of the click, so this one connection serves whatever set() stores
    // later.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_card.url)
            Kit::openLink(*m_card.url);
    });
}

void SourceCardButton::set(const QString &sourceId, const LensDetailContent::SourceCard &card)
{
    // Comes before the early return because two sources with different ids can have equal cards.
    setObjectName(u"sourceCard:"_s + sourceId);
    if (card == m_card)
        return;
    m_card = card;
    Kit::setSpokenName(this, card.title);
    Kit::setSpokenDescription(this,
                              card.host ? card.subtitle + u", "_s + tr("Open") : card.subtitle);
    // A card without a link is disabled and leaves the Tab order, so neither mouse nor keyboard
    // can click it.
    setEnabled(card.url.has_value());
    setCursor(card.url ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(card.url ? Qt::TabFocus : Qt::NoFocus);
    setProperty(Kit::ownFocusRingProperty, true);
    setToolTip(card.url ? card.url->toDisplayString() : QString());
    update();
}

QSize SourceCardButton::sizeHint() const
{
    // Two text lines with 2 between them, or the icon's 34 if that is more, plus 10 above and
    // below: lines of 20 and 16 make 38, so the card is 58 high.
    const qreal text = QFontMetricsF(Kit::font(14, QFont::DemiBold)).height() + 2 +
                       QFontMetricsF(Kit::font(12)).height();
    return QSize(300, int(std::ceil(qMax<qreal>(34, text) + 20)));
}

void SourceCardButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    Kit::paintRoundedBox(p, r, 10, Kit::color(Color::Card), Kit::color(Color::Border));
    const QRectF icon(10, (r.height() - 34) / 2, 34, 34);
    Kit::paintRoundedBox(p, icon, 8, Kit::color(Color::Sel), QColor());
    const qreal side = Kit::symbolSide(15);
    Kit::paintIcon(p,
                   QRectF(icon.center().x() - side / 2, icon.center().y() - side / 2, side, side),
                   m_card.document ? u"doc.text"_s : u"globe"_s, Kit::color(Color::Indigo));

    // The edge the texts may reach. In a card 300 wide it starts at 290; an "Open" mark 50 wide
    // moves it to 240, less a gap of 12, so 228. The texts begin at 56, which leaves them 172.
    qreal right = r.width() - 10;
    if (m_card.host) {
        const QFont openFont = Kit::monoFont(12, QFont::Medium);
        const QFontMetricsF of(openFont);
        const qreal arrow = Kit::symbolSide(12);
        const QString open = tr("Open");
        const qreal w = of.horizontalAdvance(open) + 3 + arrow;
        const qreal x = right - w;
        p.setFont(openFont);
        p.setPen(Kit::color(Color::Indigo));
        p.drawText(QRectF(x, 0, of.horizontalAdvance(open), r.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, open);
        Kit::paintIcon(p, QRectF(right - arrow, (r.height() - arrow) / 2, arrow, arrow),
                       u"arrow.up.right"_s, Kit::color(Color::Indigo), QFont::Medium);
        right = x - 12;
    }
    const qreal left = icon.right() + 12;
    const QFont titleFont = Kit::font(14, QFont::DemiBold);
    const QFont subtitleFont = Kit::font(12);
    const QFontMetricsF tf(titleFont), sf(subtitleFont);
    // Centres the two lines as one block. Drawing at a point places the baseline, so each line's
    // ascent is added to its top below.
    const qreal top = (r.height() - (tf.height() + 2 + sf.height())) / 2;
    // Held at 0, as a very narrow card would make the difference negative.
    const qreal w = qMax<qreal>(0, right - left);
    p.setFont(titleFont);
    p.setPen(Kit::color(Color::Fg));
    p.drawText(QPointF(left, top + tf.ascent()), tf.elidedText(m_card.title, Qt::ElideRight, w));
    p.setFont(subtitleFont);
    p.setPen(Kit::color(Color::Fg3));
    p.drawText(QPointF(left, top + tf.height() + 2 + sf.ascent()),
               sf.elidedText(m_card.subtitle, Qt::ElideRight, w));
    // Painted last, so the ring lies over the card's border.
    if (hasFocus())
        Kit::paintRoundedBox(p, r, 10, QColor(), Kit::color(Color::Indigo));
}

} // namespace Optarium
