// Built with QT_STATICPLUGIN (see the CMake file): the recorder is a bridge plugin linked into
// the test binary, found by Qt's plugin loader as a platform bridge is.
#include "tests/app/support/AccessibleEventRecorder.h"

#include <QAccessibleBridge>
#include <QAccessibleBridgePlugin>
#include <QtPlugin>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>

namespace {

// Shared by the whole process because Qt creates the bridge, and a recording has no link to it.
// Only one recording can run at a time: a second would clear what the first has heard, and the end
// of either stops both.
bool armed = false;
QList<HeardEvent> recorded;

} // namespace

// Copies what the event says while it is still alive, as it belongs to the sender. The event's
// type decides which subclass it is cast to, and fields that the type does not carry keep their
// defaults.
HeardEvent HeardEvent::of(QAccessibleEvent *event)
{
    HeardEvent heard;
    heard.type = event->type();
    heard.object = event->object();
    if (heard.object)
        heard.objectName = heard.object->objectName();
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        heard.position = inserted->changePosition();
        heard.cursor = inserted->cursorPosition();
        heard.inserted = inserted->textInserted();
        break;
    }
    case QAccessible::TextRemoved: {
        auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        heard.position = removed->changePosition();
        heard.cursor = removed->cursorPosition();
        heard.removed = removed->textRemoved();
        break;
    }
    // An update replaces text, so it fills both `removed` and `inserted`.
    case QAccessible::TextUpdated: {
        auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        heard.position = updated->changePosition();
        heard.cursor = updated->cursorPosition();
        heard.removed = updated->textRemoved();
        heard.inserted = updated->textInserted();
        break;
    }
    case QAccessible::TextCaretMoved:
        heard.cursor = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
        break;
    case QAccessible::TextSelectionChanged: {
        auto *selection = static_cast<QAccessibleTextSelectionEvent *>(event);
        heard.cursor = selection->cursorPosition();
        // A selection from 2 to 5 is kept as position 2 and selectionEnd 5.
        heard.position = selection->selectionStart();
        heard.selectionEnd = selection->selectionEnd();
        break;
    }
    case QAccessible::ValueChanged:
        heard.value = static_cast<QAccessibleValueChangeEvent *>(event)->value();
        break;
    case QAccessible::Focus:
        // The interface can be missing or no longer valid; `node` then stays 0.
        if (QAccessibleInterface *node = event->accessibleInterface(); node && node->isValid())
            heard.node = QAccessible::uniqueId(node);
        break;
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
        // The event says only that the text changed, so the text is read from the node now, before
        // it can change again.
        if (QAccessibleInterface *node = event->accessibleInterface(); node && node->isValid())
            heard.text =
                node->text(event->type() == QAccessible::NameChanged ? QAccessible::Name
                                                                     : QAccessible::Description);
        break;
    default:
        break;
    }
    return heard;
}

namespace {

class RecordingBridge final : public QAccessibleBridge
{
public:
    void setRootObject(QAccessibleInterface *) override {}
    void notifyAccessibilityUpdate(QAccessibleEvent *event) override
    {
        // The bridge outlives each recording, so events that arrive between recordings are dropped
        // here.
        if (armed)
            recorded.append(HeardEvent::of(event));
    }
};

class AccessibleEventRecorderPlugin final : public QAccessibleBridgePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QAccessibleBridgeFactoryInterface" FILE
                          "AccessibleEventRecorder.json")

public:
    QAccessibleBridge *create(const QString &) override
    {
        // The pointer also serves recording() as the sign that Qt has loaded this plugin.
        made = new RecordingBridge;
        return made;
    }

    // Qt keeps the bridges it loads to the end and never deletes them: kept here too, they
    // are no leak.
    static inline QAccessibleBridge *made = nullptr;
};

// Null when there is no platform integration yet or it offers no accessibility; callers then skip
// their step.
QPlatformAccessibility *platformAccessibility()
{
    QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}

} // namespace

// Registers the plugin during static initialisation, so it is known before Qt looks for bridges.
Q_IMPORT_PLUGIN(AccessibleEventRecorderPlugin)

void sendToPlatformBridge(QAccessibleEvent *event)
{
    if (QPlatformAccessibility *platform = platformAccessibility())
        platform->notifyAccessibilityUpdate(event);
}

// Goes through removed, inserted and value in that order and leaves out empty ones; an unset value
// converts to an empty string.
QStringList HeardEvent::texts() const
{
    QStringList texts;
    for (const QString &text : {removed, inserted, value.toString()}) {
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

// One shared character is enough: "xy" matches an inserted "axe". An event without texts, or an
// empty `characters`, gives false.
bool HeardEvent::carriesAnyOf(const QString &characters) const
{
    const QStringList all = texts();
    return std::any_of(all.cbegin(), all.cend(), [&](const QString &text) {
        return std::any_of(text.cbegin(), text.cend(),
                           [&](QChar c) { return characters.contains(c); });
    });
}

// GoogleTest calls this to show an event in a failure message.
void PrintTo(const HeardEvent &event, std::ostream *out)
{
    *out << "event " << int(event.type) << " about \"" << event.objectName.toStdString() << "\" at "
         << event.position << ", caret " << event.cursor;
    // Tests for null rather than empty, so a string that was set but is empty is still printed,
    // unlike one never set.
    if (!event.removed.isNull())
        *out << ", removed \"" << event.removed.toStdString() << '"';
    if (!event.inserted.isNull())
        *out << ", inserted \"" << event.inserted.toStdString() << '"';
    if (event.value.isValid())
        *out << ", value \"" << event.value.toString().toStdString() << '"';
    if (!event.text.isEmpty())
        *out << ", text \"" << event.text.toStdString() << '"';
}

// Clears and arms before accessibility goes on, so events sent while it comes up are recorded as
// well.
AccessibleEventRecording::AccessibleEventRecording()
{
    recorded.clear();
    armed = true;
    if (QPlatformAccessibility *platform = platformAccessibility()) {
        // The bridges load at the first event or root object.
        platform->initialize();
        platform->setActive(true);
    }
    // Sets the state that QAccessible::isActive() reports, which recording() checks.
    QAccessible::setActive(true);
}

AccessibleEventRecording::~AccessibleEventRecording()
{
    // Disarmed first, so nothing sent while accessibility goes off is recorded.
    armed = false;
    recorded.clear();
    QAccessible::setActive(false);
    if (QPlatformAccessibility *platform = platformAccessibility())
        platform->setActive(false);
}

bool AccessibleEventRecording::recording() const
{
    // `made` stays set once the plugin has loaded, so it is isActive() that tells whether
    // accessibility is on now.
    return QAccessible::isActive() && AccessibleEventRecorderPlugin::made;
}

QList<HeardEvent> AccessibleEventRecording::heard() const
{
    // Returns a copy, which later events and clear() leave as it is.
    return recorded;
}

// Compares with the tracked pointer, which is null once its object is destroyed. Events about a
// destroyed object are therefore no longer found by its old address, so ask while it is alive.
QList<HeardEvent> AccessibleEventRecording::heardAbout(const QObject *object) const
{
    QList<HeardEvent> about;
    std::copy_if(recorded.cbegin(), recorded.cend(), std::back_inserter(about),
                 [&](const HeardEvent &event) { return event.object == object; });
    return about;
}

void AccessibleEventRecording::clear()
{
    // Leaves the recording armed, so a test can drop the events of its setup and go on listening.
    recorded.clear();
}

#include "AccessibleEventRecorder.moc"
