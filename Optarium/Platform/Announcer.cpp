/*
 * Passes messages to Kit::announce, using the active window when the caller names none; that can
 * still be null when no window is active.
 */
#include "Optarium/Platform/Announcer.h"

#include "Optarium/Kit/Announcement.h"

#include <QApplication>
#include <QWidget>

namespace Optarium::Platform {

void AccessibleAnnouncer::announce(const QString &message, QWidget *window)
{
    QWidget *target = window ? window : QApplication::activeWindow();
    Kit::announce(target, message);
}

Announcer *AccessibleAnnouncer::shared()
{
    static AccessibleAnnouncer instance;
    return &instance;
}

} // namespace Optarium::Platform
