#include "Optarium/Kit/AccessibleEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qspiaccessiblebridge_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace Optarium::Kit {

namespace {

// The handler installed before ours; without one, the events go to the platform's bridge.
QAccessible::UpdateHandler next = nullptr;

// The texts Qt's text events carry have no setters: reached as a subclass reaches them.
struct InsertedText : QAccessibleTextInsertEvent
{
    static QString QAccessibleTextInsertEvent::*text() { return &InsertedText::m_text; }
};
struct RemovedText : QAccessibleTextRemoveEvent
{
    static QString QAccessibleTextRemoveEvent::*text() { return &RemovedText::m_text; }
};
struct UpdatedText : QAccessibleTextUpdateEvent
{
    static QString QAccessibleTextUpdateEvent::*removed() { return &UpdatedText::m_oldText; }
    static QString QAccessibleTextUpdateEvent::*inserted() { return &UpdatedText::m_text; }
};

// How a field shows what is typed in it.
struct Showing
{
    enum { text, masked, nothing } shown = text;
    QChar mask;
};

// The character a line edit masks with, asked of the style as the line edit asks for it.
QChar maskCharacter(const QWidget *widget)
{
    QStyleOptionFrame option;
    if (widget)
        option.initFrom(widget);
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const QChar mask(
        style ? style->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, widget) : 0);
    return mask.isNull() ? QChar(u'*') : mask;
}

Showing showingOf(const QAccessibleEvent *event)
{
    const auto *edit = qobject_cast<const QLineEdit *>(event->object());
    if (edit && edit->echoMode() == QLineEdit::NoEcho)
        return {Showing::nothing, QChar()};
    // PasswordEchoOnEdit shows the text to the eye while it is edited, but it is a password
    // all the same: its events are masked too.
    bool hidden = edit && edit->echoMode() != QLineEdit::Normal;
    if (!hidden) {
        QAccessibleInterface *node = event->accessibleInterface();
        hidden = node && node->isValid() && node->state().passwordEdit;
    }
    if (!hidden)
        return {};
    return {Showing::masked, maskCharacter(qobject_cast<const QWidget *>(event->object()))};
}

QString heard(const Showing &showing, const QString &text)
{
    switch (showing.shown) {
    case Showing::text:
        return text;
    case Showing::masked:
        // One mask character per UTF-16 unit, as the line edit draws it: positions and
        // lengths stay those of the text.
        return QString(text.size(), showing.mask);
    case Showing::nothing:
        break;
    }
    return QString();
}

// Rewrites, in place, the text an event carries about a field that hides it. Caret and
// selection events carry offsets only, and name and description changes nothing: a client
// reads those through the field's interface, whose value is masked.
void mask(QAccessibleEvent *event)
{
    const QAccessible::Event type = event->type();
    if (type != QAccessible::TextInserted && type != QAccessible::TextRemoved &&
        type != QAccessible::TextUpdated && type != QAccessible::ValueChanged)
        return;
    const Showing showing = showingOf(event);
    if (showing.shown == Showing::text)
        return;
    switch (type) {
    case QAccessible::TextInserted: {
        auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        inserted->*InsertedText::text() = heard(showing, inserted->textInserted());
        break;
    }
    case QAccessible::TextRemoved: {
        auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        removed->*RemovedText::text() = heard(showing, removed->textRemoved());
        break;
    }
    case QAccessible::TextUpdated: {
        auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        updated->*UpdatedText::removed() = heard(showing, updated->textRemoved());
        updated->*UpdatedText::inserted() = heard(showing, updated->textInserted());
        break;
    }
    case QAccessible::ValueChanged: {
        // Qt's line edit sends none, but a value that is the field's text would be heard.
        auto *changed = static_cast<QAccessibleValueChangeEvent *>(event);
        if (changed->value().isValid())
            changed->setValue(heard(showing, changed->value().toString()));
        break;
    }
    default:
        break;
    }
}

void pass(QAccessibleEvent *event)
{
    if (next) {
        next(event);
        return;
    }
    // Where QAccessible::updateAccessibility sends an event when no handler is installed.
    if (QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration()) {
        if (QPlatformAccessibility *bridge = platform->accessibility())
            bridge->notifyAccessibilityUpdate(event);
    }
}

// The node an event about a widget that stands for nodes of its own is told about, if any.
QAccessibleInterface *focusedPart(QAccessibleEvent *event)
{
    const QAccessible::Event type = event->type();
    if (type != QAccessible::Focus && type != QAccessible::NameChanged &&
        type != QAccessible::DescriptionChanged)
        return nullptr;
    const QObject *object = event->object();
    if (!object || !object->property(focusOnChildProperty).toBool())
        return nullptr;
    QAccessibleInterface *node = event->accessibleInterface();
    QAccessibleInterface *part = node && node->isValid() ? node->focusChild() : nullptr;
    return part && part != node && part->isValid() ? part : nullptr;
}

// The AT-SPI bridge the events go to, when they go to one and it is on the bus.
QSpiAccessibleBridge *spiBridge()
{
    QPlatformIntegration *platform = next ? nullptr : QGuiApplicationPrivate::platformIntegration();
    auto *bridge =
        platform ? dynamic_cast<QSpiAccessibleBridge *>(platform->accessibility()) : nullptr;
    return bridge && bridge->dBusConnection().isConnected() ? bridge : nullptr;
}

// An object event as the AT-SPI bridge sends its own: from the node's path on the bridge's
// connection, with the application's root as the last argument.
void sendObjectEvent(QSpiAccessibleBridge *bridge, QAccessibleInterface *node,
                     const QString &member, const QString &kind, int detail, const QVariant &value)
{
    if (!node || !node->isValid())
        return;
    const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");
    const QString path = node->role() == QAccessible::Application
                             ? root
                             : QStringLiteral("/org/a11y/atspi/accessible/") +
                                   QString::number(QAccessible::uniqueId(node));
    QDBusConnection connection = bridge->dBusConnection();
    QDBusArgument application;
    application.beginStructure();
    application << connection.baseService() << QDBusObjectPath(root);
    application.endStructure();
    QDBusMessage signal =
        QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), member);
    signal << kind << detail << 0 << QVariant::fromValue(QDBusVariant(value))
           << QVariant::fromValue(application);
    connection.send(signal);
}

// A state as a reader holds it (AT-SPI's name for it), the states of Qt's that make it, and
// whether it holds when they are clear (enabled, showing): as Qt's bridge answers GetState.
struct SpiState
{
    const char *name;
    bool (*of)(const QAccessible::State &);
    bool whenClear = false;
};

const SpiState spiStates[] = {
    {"active", [](const QAccessible::State &s) { return bool(s.active); }},
    {"editable", [](const QAccessible::State &s) { return bool(s.editable); }},
    {"enabled", [](const QAccessible::State &s) { return bool(s.disabled); }, true},
    {"sensitive", [](const QAccessible::State &s) { return bool(s.disabled); }, true},
    {"selected", [](const QAccessible::State &s) { return bool(s.selected); }},
    {"focused", [](const QAccessible::State &s) { return bool(s.focused); }},
    {"pressed", [](const QAccessible::State &s) { return bool(s.pressed); }},
    {"checked", [](const QAccessible::State &s) { return bool(s.checked); }},
    {"indeterminate", [](const QAccessible::State &s) { return bool(s.checkStateMixed); }},
    {"read-only", [](const QAccessible::State &s) { return bool(s.readOnly); }},
    {"is-default", [](const QAccessible::State &s) { return bool(s.defaultButton); }},
    {"expandable", [](const QAccessible::State &s) { return bool(s.expandable); }},
    {"expanded", [](const QAccessible::State &s) { return bool(s.expanded); }},
    {"collapsed", [](const QAccessible::State &s) { return bool(s.collapsed); }},
    {"busy", [](const QAccessible::State &s) { return bool(s.busy); }},
    {"animated", [](const QAccessible::State &s) { return s.marqueed || s.animated; }},
    {"showing", [](const QAccessible::State &s) { return s.invisible || s.offscreen; }, true},
    {"visible", [](const QAccessible::State &s) { return s.invisible || s.offscreen; }, true},
    {"resizable", [](const QAccessible::State &s) { return bool(s.sizeable); }},
    {"focusable", [](const QAccessible::State &s) { return bool(s.focusable); }},
    {"selectable", [](const QAccessible::State &s) { return s.selectable || s.extSelectable; }},
    {"visited", [](const QAccessible::State &s) { return bool(s.traversed); }},
    {"multiselectable", [](const QAccessible::State &s) { return bool(s.multiSelectable); }},
    {"modal", [](const QAccessible::State &s) { return bool(s.modal); }},
    {"multi-line", [](const QAccessible::State &s) { return bool(s.multiLine); }},
};

// The states Qt's bridge sends of a state change itself: one kind of change per event, the
// first of these that changed (an active change only of a window).
QList<QLatin1StringView> sentByTheBridge(const QAccessible::State &changed,
                                         QAccessibleInterface *node)
{
    if (changed.checked)
        return {QLatin1StringView("checked")};
    if (changed.active)
        return node->role() == QAccessible::Window ? QList{QLatin1StringView("active")}
                                                   : QList<QLatin1StringView>{};
    if (changed.disabled)
        return {QLatin1StringView("enabled"), QLatin1StringView("sensitive")};
    return {};
}

// Qt 6.4's bridge sends a name or description change with the node, not the text, as the
// event's value, which a reader (Orca 43) cannot read and drops; and of a state change it
// sends one kind only (checked, a window's active, or enabled), so an expansion is never heard.
// A reader's client keeps a copy of each node's states and changes only the state an event
// names: every state the change touches goes out here, as the bridge would send it, each as
// its own event (a disclosure's collapsed beside its expanded). True when the event needs no
// more.
bool tellOnTheBus(QAccessibleEvent *event)
{
    const QAccessible::Event type = event->type();
    if (type != QAccessible::NameChanged && type != QAccessible::DescriptionChanged &&
        type != QAccessible::StateChanged)
        return false;
    QSpiAccessibleBridge *bridge = spiBridge();
    QAccessibleInterface *node = bridge ? event->accessibleInterface() : nullptr;
    if (!node || !node->isValid())
        return false;
    if (type == QAccessible::StateChanged) {
        const QAccessible::State changed =
            static_cast<QAccessibleStateChangeEvent *>(event)->changedStates();
        const QList<QLatin1StringView> sent = sentByTheBridge(changed, node);
        const QAccessible::State now = node->state();
        for (const SpiState &state : spiStates) {
            const QLatin1StringView name(state.name);
            if (!state.of(changed) || sent.contains(name))
                continue;
            sendObjectEvent(bridge, node, QStringLiteral("StateChanged"), name,
                            state.of(now) != state.whenClear ? 1 : 0, 0);
        }
        return false;
    }
    const bool name = type == QAccessible::NameChanged;
    sendObjectEvent(bridge, node, QStringLiteral("PropertyChange"),
                    name ? QStringLiteral("accessible-name")
                         : QStringLiteral("accessible-description"),
                    0, node->text(name ? QAccessible::Name : QAccessible::Description));
    return true;
}

void maskThenPass(QAccessibleEvent *event)
{
    if (QAccessibleInterface *part = focusedPart(event)) {
        QAccessibleEvent about(part, event->type());
        if (!tellOnTheBus(&about))
            pass(&about);
        return;
    }
    mask(event);
    if (!tellOnTheBus(event))
        pass(event);
}

} // namespace

void installAccessibleEventMask()
{
    static const bool installed = [] {
        next = QAccessible::installUpdateHandler(&maskThenPass);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace Optarium::Kit
