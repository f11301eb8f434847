#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <ostream>

// One accessibility event as the platform's bridge is handed it, copied out: what the bridge
// tells every client on the user's accessibility bus.
struct HeardEvent
{
    QAccessible::Event type = QAccessible::InvalidEvent;
    QPointer<QObject> object;
    QString objectName; // as it was when the event was sent
    int position = -1;  // where a text change or a selection starts
    int selectionEnd = -1;
    int cursor = -1; // the caret the event reports (text events)
    QString removed;
    QString inserted;
    QVariant value;           // of a value change
    QString text;             // the node's name or description, as it was, for a change of either
    QAccessible::Id node = 0; // the node a focus event is about

    static HeardEvent of(QAccessibleEvent *event);
    // The texts the event carries, every one of them.
    QStringList texts() const;
    // Whether any of those texts holds any of `characters`.
    bool carriesAnyOf(const QString &characters) const;
};
void PrintTo(const HeardEvent &event, std::ostream *out);

// Hands `event` to the platform's bridge, as QAccessible::updateAccessibility does when no
// update handler is installed: what a test's handler does when there is none below it.
void sendToPlatformBridge(QAccessibleEvent *event);

// Accessibility on as a screen reader's bridge turns it on, and every event the platform's
// bridge is handed from now until the end of the recording kept in `heard`. Records below
// every update handler: what it hears is what leaves the application, after whatever the
// handlers did to an event, and nothing while a handler holds events back.
class AccessibleEventRecording
{
public:
    AccessibleEventRecording();
    ~AccessibleEventRecording();
    AccessibleEventRecording(const AccessibleEventRecording &) = delete;
    AccessibleEventRecording &operator=(const AccessibleEventRecording &) = delete;

    // Whether the platform's bridges were loaded, the recorder among them.
    bool recording() const;
    QList<HeardEvent> heard() const;
    // The events about `object` alone.
    QList<HeardEvent> heardAbout(const QObject *object) const;
    void clear();
};
