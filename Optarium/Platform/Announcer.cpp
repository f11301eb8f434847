#include "Optarium/Platform/Announcer.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>

namespace Optarium::Platform {

void AccessibleAnnouncer::announce(const QString &message, QWidget *window)
{
    if (message.isEmpty())
        return;
    QWidget *target = window ? window->window() : QApplication::activeWindow();
    if (!target || !QAccessible::isActive())
        return;
    // Qt has no announcement call; an alert on the window carries the text as its name.
    target->setAccessibleDescription(message);
    QAccessibleEvent event(target, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

Announcer *AccessibleAnnouncer::shared()
{
    static AccessibleAnnouncer instance;
    return &instance;
}

} // namespace Optarium::Platform
