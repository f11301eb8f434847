/*
 * Paints the large title, blending an old text into the new one, and the compact header, whose
 * parts are fitted into a single row. FadingTitle holds the old text in m_from from setTitle()
 * until setFade() reports done; a null m_from hands the painting back to KitLabel.
 * StickyLensHeader copies its texts out of the lens in set() and works out the row afresh in
 * arrange() for each paint and each rectangle asked for, so no cached layout can fall behind its
 * width.
 */
#include "Optarium/Browser/LensDetail/LensDetailTitles.h"

#include "Optarium/Browser/LensDetail/LensDetailContent.h"
#include "Optarium/Kit/AccessibleRole.h"

#include "Optarium/Kit/CountBox.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

FadingTitle::FadingTitle(QWidget *parent)
    : KitLabel(QString(), Color::Fg, Kit::monoFont(24, QFont::Bold), parent)
{
    setObjectName(u"detailTitle"_s);
    setWordWrap(true);
}

void FadingTitle::setTitle(const QString &title, bool fade)
{
    // The same title again leaves a running fade as it is.
    if (title == text())
        return;
    // Reads the old text before setText() replaces it. The fade starts at 0, so a paint that comes
    // before the first setFade() still shows the old title.
    m_from = fade ? text() : QString();
    m_fade = 0;
    setText(title);
}

void FadingTitle::setFade(qreal progress, bool done)
{
    if (m_from.isNull())
        return;
    // Held to 0..1 because it serves as an opacity, while the progress handed in may overshoot.
    m_fade = qBound<qreal>(0, progress, 1);
    if (done)
        m_from = QString();
    update();
}

void FadingTitle::paintEvent(QPaintEvent *event)
{
    if (m_from.isNull()) {
        KitLabel::paintEvent(event);
        return;
    }
    // A plain-text label draws its text as the style's item text, so the two layers
    // wrap exactly as the label itself would.
    QPainter p(this);
    // Both layers share the label's rectangle, alignment and wrapping. That rectangle is laid out
    // for the new text, since text() has already changed.
    const int flags = int(alignment()) | Qt::TextWordWrap;
    p.setOpacity(1 - m_fade);
    style()->drawItemText(&p, contentsRect(), flags, palette(), isEnabled(), m_from,
                          foregroundRole());
    p.setOpacity(m_fade);
    style()->drawItemText(&p, contentsRect(), flags, palette(), isEnabled(), text(),
                          foregroundRole());
}

StickyLensHeader::StickyLensHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"stickyLensHeader"_s);
}

void StickyLensHeader::set(const LensCore::Lens &lens)
{
    m_series = lens.seriesName();
    m_focal = LensDetailContent::focalOrName(lens);
    m_aperture = lens.apertureText();
    m_pill = LensDetailContent::pillText(lens);
    m_kind = lens.isAnamorphic() ? Kit::Pill::Kind::Ana : Kit::Pill::Kind::Sph;
    Kit::setSpokenName(this, LensDetailContent::title(lens));
    update();
}

// Applies to the next paint as a whole; an unchanged value costs no repaint.
void StickyLensHeader::setOpacity(qreal opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

QSize StickyLensHeader::sizeHint() const
{
    // The tallest of the three parts with 9 above and below, and 1 more for the line at the bottom
    // edge. It depends on the texts, so the height has to be asked for again after set().
    const qreal content = std::max({QFontMetricsF(seriesFont()).height(),
                                    qreal(Kit::CountBox::sizeFor(m_focal).height()),
                                    qreal(Kit::Pill::sizeFor(m_pill, false).height())});
    return QSize(300, int(std::ceil(9 + content + 9 + 1)));
}

// With the pill's left edge at 190 and 38 taken by the aperture, the room is 190 - 4 - 16 - 38 =
// 132. A name of 100 and a box of 50 give the name 132 - 8 - 50 = 74 and leave the box whole. A
// box of 120 presses the name to its floor of 44 and is itself cut to 132 - 52 = 80.
StickyLensHeader::Arrangement StickyLensHeader::arrange() const
{
    Arrangement a;
    const qreal mid = (height() - 1) / 2.0;
    const QSizeF pill = Kit::Pill::sizeFor(m_pill, false);
    // The pill is placed first, 50 in from the right edge; everything else has to fit to its left.
    a.pill = QRectF(QPointF(width() - 50 - pill.width(), mid - pill.height() / 2), pill);

    const QFontMetricsF sf(seriesFont()), af(apertureFont());
    const qreal apertureWidth = m_aperture.isEmpty() ? 0 : 8 + af.horizontalAdvance(m_aperture);
    // Room for the series name, its gap and the box together.
    const qreal room = qMax<qreal>(0, a.pill.left() - 4 - 16 - apertureWidth);
    QSizeF box = Kit::CountBox::sizeFor(m_focal);
    // The series name gives way first, down to a third of the room; then the box, which
    // draws its text elided to the width it gets.
    const qreal seriesFloor = qMin(sf.horizontalAdvance(m_series), room / 3);
    a.series = sf.elidedText(m_series, Qt::ElideRight, qMax(seriesFloor, room - 8 - box.width()));
    // A name elided to nothing gives up its gap of 8 as well.
    const qreal seriesWidth = a.series.isEmpty() ? 0 : sf.horizontalAdvance(a.series) + 8;
    box.setWidth(qMin(box.width(), qMax<qreal>(0, room - seriesWidth)));
    a.box = QRectF(QPointF(16 + seriesWidth, mid - box.height() / 2), box);
    return a;
}

void StickyLensHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set ahead of the first fill, so the background fades together with the text on it.
    p.setOpacity(m_opacity);
    p.fillRect(rect(), Kit::color(Color::Bg));
    const qreal rowHeight = height() - 1;
    const Arrangement a = arrange();
    Kit::Pill::paint(p, a.pill, m_pill, m_kind, false);
    const QFontMetricsF sf(seriesFont()), af(apertureFont());
    p.setFont(seriesFont());
    p.setPen(Kit::color(Color::Fg));
    // One wider than measured, since drawText() clips to its rectangle and a rounded width could
    // cut the last glyph.
    p.drawText(QRectF(16, 0, sf.horizontalAdvance(a.series) + 1, rowHeight),
               Qt::AlignLeft | Qt::AlignVCenter, a.series);
    Kit::CountBox::paint(p, a.box, m_focal);
    if (!m_aperture.isEmpty()) {
        p.setFont(apertureFont());
        p.setPen(Kit::color(Color::Fg3));
        // Follows the box as arranged, so it moves left with a narrowed name or box; arrange() has
        // already set its width aside.
        p.drawText(QRectF(a.box.right() + 8, 0, af.horizontalAdvance(m_aperture) + 1, rowHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, m_aperture);
    }
    p.fillRect(QRectF(0, height() - 1, width(), 1), Kit::color(Color::Border, 0.55));
}

} // namespace Optarium
