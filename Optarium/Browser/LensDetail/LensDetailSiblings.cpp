/*
 * Paints the chips of the sibling lenses and decides where the arrow-key group is entered. set()
 * stores the new state and, for a blend, keeps the old one beside it. setBlend() then feeds in the
 * progress that paintEvent() mixes the two looks by, until the last step makes both states equal.
 */
#include "Optarium/Browser/LensDetail/LensDetailSiblings.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"

#include <QPainter>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

SiblingChip::SiblingChip(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setProperty(Kit::ownFocusRingProperty, true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SiblingChip::set(const QString &lensId, const QString &label, const QString &name,
                      bool current, bool blend)
{
    m_lensId = lensId;
    // Without a blend both states match and the chip counts as settled. With one, m_blend still
    // holds its last value, so setBlend() has to follow before the next paint for the old look to
    // show.
    m_wasCurrent = blend ? m_current : current;
    m_current = current;
    setObjectName(u"siblingChip:"_s + lensId);
    // Kept apart from the button's text, where an "&" from the catalog would make a
    // keyboard shortcut.
    if (label != m_label) {
        m_label = label;
        updateGeometry();
    }
    Kit::setSpokenName(this, name);
    Kit::setSpokenDescription(this, current ? tr("Shown") : QString());
    update();
}

void SiblingChip::setBlend(qreal progress, bool done)
{
    if (m_wasCurrent == m_current)
        return;
    // The progress may overshoot 1 on the way; the clamp keeps the colour mix between its two
    // ends.
    m_blend = qBound<qreal>(0, progress, 1);
    if (done)
        m_wasCurrent = m_current;
    update();
}

QSize SiblingChip::sizeHint() const
{
    // The 20 added to the width is the same 20 that paintEvent() takes off before eliding, so a
    // chip at its hinted size shows its whole label.
    const QFontMetricsF fm(chipFont());
    return QSize(int(std::ceil(fm.horizontalAdvance(m_label))) + 20,
                 int(std::ceil(fm.height())) + 12);
}

void SiblingChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // How current the chip looks: 1 current, 0 not, in between while the lens changes.
    const qreal on =
        m_wasCurrent == m_current ? (m_current ? 1.0 : 0.0) : (m_current ? m_blend : 1 - m_blend);
    // With m_blend at 0.25, the chip becoming current has 0.25 here and the one losing that state
    // 0.75.
    Kit::paintRoundedBox(p, rect(), 7,
                         Kit::mix(Kit::color(Color::Card), Kit::color(Color::Sel), on),
                         Kit::mix(Kit::color(Color::Border), Kit::color(Color::Indigo, 0.6), on));
    p.setFont(chipFont());
    p.setPen(Kit::mix(Kit::color(Color::Fg), Kit::color(Color::Primary), on));
    // A chip narrowed to the pane's width shows that its name goes on.
    p.drawText(rect(), Qt::AlignCenter,
               QFontMetricsF(chipFont()).elidedText(m_label, Qt::ElideRight, width() - 20));
    // Painted last, so the focus ring covers the border drawn on the same rectangle.
    if (hasFocus())
        Kit::paintRoundedBox(p, rect(), 7, QColor(), Kit::color(Color::Indigo));
}

SiblingChipKeys::SiblingChipKeys(QWidget *chips)
    : Kit::ArrowKeyGroup(chips, Qt::Horizontal | Qt::Vertical, nullptr, chips), m_chips(chips)
{}

bool SiblingChipKeys::isMember(const QWidget *widget) const
{
    // Chips count at any depth below the container; other widgets in it stay out of the group.
    return qobject_cast<const SiblingChip *>(widget) && m_chips->isAncestorOf(widget);
}

QWidget *SiblingChipKeys::preferredStop(const QList<QWidget *> &listed) const
{
    // As a group of choices is entered on the one chosen.
    for (QWidget *w : listed) {
        // The cast needs every listed widget to be one that isMember() accepts. During a blend
        // isCurrent() already gives the new state, so the group is entered on the new lens's chip.
        if (static_cast<SiblingChip *>(w)->isCurrent())
            return w;
    }
    return Kit::ArrowKeyGroup::preferredStop(listed);
}

} // namespace Optarium
