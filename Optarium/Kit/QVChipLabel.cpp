/*
 * Draws a chip, an optional icon, text and an optional chevron on a rounded box, and tracks
 * whether the pointer is over that shape. One measuring helper serves both the size hint and
 * painting, so the reserved width and the drawn content agree. Setters store the new state first
 * and then ask for a new layout and repaint. Hover and active changes each run their own
 * animation, whose progress value is blended into the colours at every paint.
 */
#include "Optarium/Kit/QVChipLabel.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Spring.h"
#include "Optarium/Kit/Typography.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Kit {

namespace {

constexpr qreal padX = 11;
constexpr int chipHeight = 32;
constexpr qreal radius = 10;
constexpr qreal spacing = 5;
constexpr qreal iconPointSize = 11;
constexpr qreal chevronPointSize = 9;
constexpr qreal chevronOpacity = 0.7;

// Active text is heavier, so measuring and drawing must pass the same flag or the label would be
// elided or off centre.
QFont textFont(bool active)
{
    return font(13, active ? QFont::DemiBold : QFont::Medium);
}

// Widths of the three parts, where 0 means the part is absent and takes no gap either.
struct Parts
{
    qreal icon = 0;
    qreal text = 0;
    qreal chevron = 0;
    qreal width() const
    {
        int n = 0;
        qreal w = 0;
        for (qreal part : {icon, text, chevron}) {
            if (part > 0) {
                w += part;
                ++n;
            }
        }
        // Gaps lie only between parts that are present: widths 14, 40 and 12 give 66 + 2 * 5 = 76.
        // The qMax keeps an empty chip at 0 instead of -5.
        return w + spacing * qMax(0, n - 1);
    }
};

Parts partsFor(const QString &text, const QString &icon, bool chevron, bool active)
{
    Parts parts;
    if (!icon.isEmpty())
        parts.icon = symbolSide(iconPointSize);
    if (!text.isEmpty())
        parts.text = QFontMetricsF(textFont(active)).horizontalAdvance(text);
    if (chevron)
        parts.chevron = symbolSide(chevronPointSize);
    return parts;
}

} // namespace

QVChipLabel::Look QVChipLabel::look(bool active, bool hovering)
{
    // Active wins over hovering, so an active chip has one resting look.
    if (active)
        return {color(Color::Sph), color(Color::SphMark, 0.12), color(Color::SphMark, 0.55)};
    return {color(hovering ? Color::Fg : Color::Fg2), color(hovering ? Color::Muted : Color::Card),
            color(Color::Border, 0.8)};
}

QSize QVChipLabel::sizeFor(const QString &text, const QString &icon, bool chevron, bool active)
{
    // Rounded up, since cutting off a fraction would leave the text too little room. Parts of 76
    // give 76 + 22 = 98 pixels.
    return QSize(int(std::ceil(partsFor(text, icon, chevron, active).width() + 2 * padX)),
                 chipHeight);
}

QVChipLabel::QVChipLabel(QWidget *parent) : QVChipLabel(QString(), false, false, QString(), parent)
{}

QVChipLabel::QVChipLabel(const QString &text, bool active, bool chevron, const QString &icon,
                         QWidget *parent)
    : QWidget(parent), m_text(text), m_icon(icon), m_active(active), m_chevron(chevron),
      m_hoverAnimation(new EaseAnimation(150, this)),
      m_activeAnimation(new EaseAnimation(200, this)), m_activeProgress(active ? 1.0 : 0.0)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without tracking, moves arrive only while a button is held, and hover could not follow the
    // rounded corners.
    setMouseTracking(true);
    m_hoverAnimation->jumpTo(0.0);
    // Starts at the end value, so a chip built active shows its active look at once instead of
    // fading in.
    m_activeAnimation->jumpTo(m_activeProgress);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_hoverProgress = v.toReal();
        update();
    });
    connect(m_activeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_activeProgress = v.toReal();
        update();
    });
    setAccessibleName(!text.isEmpty() ? text : icon);
}

void QVChipLabel::contentChanged()
{
    Kit::setSpokenName(this, !m_text.isEmpty() ? m_text : m_icon);
    updateGeometry();
    update();
}

void QVChipLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    contentChanged();
}

void QVChipLabel::setActive(bool active)
{
    if (active == m_active)
        return;
    // Must be set before contentChanged(), because the size hint reads it. The font weight
    // switches immediately while the colours fade.
    m_active = active;
    m_activeAnimation->animateTo(active ? 1.0 : 0.0);
    // The weight changes the text's width.
    contentChanged();
}

void QVChipLabel::setChevron(bool chevron)
{
    if (chevron == m_chevron)
        return;
    m_chevron = chevron;
    contentChanged();
}

void QVChipLabel::setIcon(const QString &name)
{
    if (name == m_icon)
        return;
    m_icon = name;
    contentChanged();
}

void QVChipLabel::setHovering(bool hovering)
{
    // Every pointer move calls this; the early return keeps the running animation from being
    // restarted each time.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_hoverAnimation->animateTo(hovering ? 1.0 : 0.0);
}

// Blends in two stages: rest towards hover, then that result towards active. With hover at 1 and
// active at 0.25, the chip is a quarter of the way from the hover look to the active one. At full
// active progress hover no longer shows.
QVChipLabel::Look QVChipLabel::currentLook() const
{
    const Look rest = look(false, false);
    const Look hover = look(false, true);
    const Look active = look(true, false);
    const Look idle{mix(rest.foreground, hover.foreground, m_hoverProgress),
                    mix(rest.fill, hover.fill, m_hoverProgress),
                    mix(rest.border, hover.border, m_hoverProgress)};
    return {mix(idle.foreground, active.foreground, m_activeProgress),
            mix(idle.fill, active.fill, m_activeProgress),
            mix(idle.border, active.border, m_activeProgress)};
}

QSize QVChipLabel::sizeHint() const
{
    return sizeFor(m_text, m_icon, m_chevron, m_active);
}

QSize QVChipLabel::minimumSizeHint() const
{
    return sizeHint();
}

bool QVChipLabel::shapeContains(const QPointF &point) const
{
    return roundedRectContains(QRectF(rect()), radius, point);
}

void QVChipLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look l = currentLook();
    const QRectF r(rect());
    paintRoundedBox(p, r, radius, l.fill, l.border);

    const Parts parts = partsFor(m_text, m_icon, m_chevron, m_active);
    const qreal room = r.width() - 2 * padX;
    // Centres the content in spare width and otherwise starts at the padding. At width 122 with
    // parts of 76, room is 100 and x is 11 + 12 = 23.
    qreal x = padX + qMax<qreal>(0, (room - parts.width()) / 2);
    const qreal cy = r.center().y();
    if (parts.icon > 0) {
        paintIcon(p, QRectF(x, cy - parts.icon / 2, parts.icon, parts.icon), m_icon, l.foreground,
                  QFont::DemiBold);
        x += parts.icon + spacing;
    }
    if (parts.text > 0) {
        // Reserves the chevron and its gap first, so a narrow chip shortens the text and not the
        // chevron. The extra 0.5 below keeps rounding from eliding text that just fits.
        const qreal textRoom =
            r.width() - padX - x - (parts.chevron > 0 ? parts.chevron + spacing : 0);
        const QFont f = textFont(m_active);
        p.setFont(f);
        p.setPen(l.foreground);
        p.drawText(QRectF(x, 0, textRoom + 0.5, r.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(f).elidedText(m_text, Qt::ElideRight, textRoom + 0.5));
        // Advances by the space really used, which keeps the chevron next to elided text.
        x += qMin(parts.text, textRoom) + spacing;
    }
    if (parts.chevron > 0) {
        QColor c = l.foreground;
        c.setAlphaF(c.alphaF() * chevronOpacity);
        paintIcon(p, QRectF(x, cy - parts.chevron / 2, parts.chevron, parts.chevron),
                  u"chevron.down"_s, c, QFont::Bold);
    }
}

void QVChipLabel::changeEvent(QEvent *event)
{
    // Colours are looked up during painting, so a repaint is enough to adopt a new palette.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

void QVChipLabel::enterEvent(QEnterEvent *event)
{
    // The pointer can enter through a corner outside the rounded shape; hover then waits for a
    // move that reaches it.
    setHovering(shapeContains(event->position()));
    QWidget::enterEvent(event);
}

void QVChipLabel::leaveEvent(QEvent *event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void QVChipLabel::mouseMoveEvent(QMouseEvent *event)
{
    setHovering(shapeContains(event->position()));
    // Let the owning button see the move too.
    event->ignore();
}

} // namespace Optarium::Kit
