#pragma once

#include "tests/app/support/AccessibleEventRecorder.h"

#include <QAccessible>
#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>

// The notification nodes a reader finds showing in `window`, by name: what a review of the
// window reads.
inline QStringList showingNotifications(QWidget *window)
{
    QStringList found;
    const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        if (!node || node->state().invisible)
            return;
        if (node->role() == QAccessible::Notification)
            found.append(node->text(QAccessible::Name));
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return found;
}

inline bool isNotification(QObject *object)
{
    QAccessibleInterface *node = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    return node && node->role() == QAccessible::Notification;
}

// The names under which notification nodes appeared in `events`, as a reader that keeps each
// node's name from its name changes hears them appear: one for each message said.
inline QStringList notificationsSaid(const QList<HeardEvent> &events)
{
    QHash<const QObject *, QString> names;
    QStringList said;
    for (const HeardEvent &event : events) {
        if (!isNotification(event.object))
            continue;
        if (event.type == QAccessible::NameChanged)
            names[event.object] = event.text;
        else if (event.type == QAccessible::ObjectShow)
            said.append(names.value(event.object));
    }
    return said;
}
