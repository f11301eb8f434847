#include "Optarium/Kit/AccessibleEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <QtGui/private/qguiapplication_p.h>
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

void maskThenPass(QAccessibleEvent *event)
{
    if (QAccessibleInterface *part = focusedPart(event)) {
        QAccessibleEvent about(part, event->type());
        pass(&about);
        return;
    }
    mask(event);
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
