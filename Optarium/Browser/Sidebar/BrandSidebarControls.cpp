/*
 * Measures and paints the controls at the head of the sidebar and sets their accessible names. The
 * lockup compares its width with fullWidth() on each paint to choose between logo and text or the
 * logo alone. The checkbox toggle keeps two inputs apart: setOn() changes its tooltip and spoken
 * state at once, while setReveal() drives its look frame by frame.
 */
#include "Optarium/Browser/Sidebar/BrandSidebarControls.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"

#include <QPainter>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

SidebarLockup::SidebarLockup(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"sidebarLockup"_s);
    setAccessibleName(tr("Optarium by vantrel"));
    Kit::setAccessibleRole(this, QAccessible::StaticText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Logo 26, gap 8, then the wider of the two text lines, rounded up: a 70.2-pixel line gives 105.
// paintEvent() starts the text at 34, the same 26 + 8, so the two must change together.
int SidebarLockup::fullWidth() const
{
    const QFontMetricsF t(titleFont()), m(makerFont());
    return int(
        std::ceil(26 + 8 + qMax(t.horizontalAdvance(title()), m.horizontalAdvance(maker()))));
}

void SidebarLockup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = height();
    // The minimum size hint lets a layout squeeze the lockup to 30 pixels, just the size of the
    // logo drawn alone.
    if (width() < fullWidth()) {
        Kit::paintImage(p, QRectF(0, (h - 30) / 2, 30, 30), u"Logo"_s);
        return;
    }
    Kit::paintImage(p, QRectF(0, (h - 26) / 2, 26, 26), u"Logo"_s);
    const QFontMetricsF t(titleFont()), m(makerFont());
    const qreal textHeight = t.height() + 1 + m.height();
    const qreal top = (h - textHeight) / 2;
    p.setFont(titleFont());
    p.setPen(Kit::color(Color::Fg));
    // drawText() with a point places the baseline, hence the added ascent.
    p.drawText(QPointF(34, top + t.ascent()), title());
    p.setFont(makerFont());
    p.setPen(Kit::color(Color::Fg2));
    p.drawText(QPointF(34, top + t.height() + 1 + m.ascent()), maker());
}

SidebarTextButton::SidebarTextButton(const QString &text, const QString &help, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setToolTip(help);
    setAccessibleName(text);
    setAccessibleDescription(help);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize SidebarTextButton::sizeHint() const
{
    // Must be the font paintEvent() uses, or the text no longer fits the hint.
    const QFontMetricsF fm(Kit::font(11, QFont::DemiBold));
    return QSize(int(std::ceil(fm.horizontalAdvance(text()))) + 2, int(std::ceil(fm.height())));
}

void SidebarTextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(Kit::font(11, QFont::DemiBold));
    p.setPen(Kit::color(Color::Indigo, isDown() ? 0.6 : 1.0));
    p.drawText(rect(), Qt::AlignCenter, text());
}

CheckboxModeButton::CheckboxModeButton(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(u"brandCheckboxesButton"_s);
    setAccessibleName(tr("Brand checkboxes"));
    setFixedSize(22, 18);
    setFocusPolicy(Qt::TabFocus);
    // Sets the first tooltip and the collapsed state, which the field's default alone would not.
    setOn(false);
}

void CheckboxModeButton::setOn(bool on)
{
    m_on = on;
    setToolTip(on ? tr("Hide the checkboxes") : tr("Pick several brands with checkboxes"));
    // It shows and hides the checkboxes with "All" and "None": a reader hears it expand and
    // collapse as it does.
    Kit::setAccessibleExpanded(this, on);
    update();
}

void CheckboxModeButton::setReveal(qreal reveal)
{
    // The value comes from a spring and can pass 1, while the opacity and colour mix below expect
    // 0 to 1.
    m_reveal = qBound<qreal>(0, reveal, 1);
    update();
}

void CheckboxModeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_reveal > 0)
        Kit::paintRoundedBox(p, rect(), 5, Kit::color(Color::Indigo, 0.15 * m_reveal), QColor());
    const qreal side = Kit::symbolSide(11);
    Kit::paintIcon(
        p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), u"checklist"_s,
        Kit::mix(Kit::color(Color::Fg3), Kit::color(Color::Indigo), m_reveal), QFont::DemiBold);
}

} // namespace Optarium
