/*
 * Turns a click into a request for the opposite state and leaves m_pinned alone until setPinned is
 * called, which also changes the tooltip and spoken name.
 */
#include "Optarium/Browser/Sidebar/SidebarPinButton.h"

#include "Optarium/Kit/AccessibleRole.h"

using namespace Qt::Literals::StringLiterals;

namespace Optarium {

SidebarPinButton::SidebarPinButton(QWidget *parent)
    : ChromeIconButton(u"sidebar.left"_s, 12, QSize(28, 28), 7, 0.25, parent)
{
    setObjectName(u"sidebarPinButton"_s);
    // Starts at false so that setPinned(true) passes its equality check and sets the first texts.
    m_pinned = false;
    setPinned(true);
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT pinRequested(!m_pinned); });
}

void SidebarPinButton::setPinned(bool pinned)
{
    if (pinned == m_pinned)
        return;
    m_pinned = pinned;
    setToolTip(pinned ? tr("Collapse sidebar") : tr("Keep sidebar open"));
    Kit::setSpokenName(this, pinned ? tr("Collapse sidebar") : tr("Pin sidebar"));
}

} // namespace Optarium
