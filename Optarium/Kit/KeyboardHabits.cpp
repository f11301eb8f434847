#include "Optarium/Kit/Keyboard.h"

#include "Optarium/Kit/KeyTruth.h"
#include "Optarium/Kit/KeyboardRings.h"
#include "Optarium/Kit/Painting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qwindow_p.h>
#include <QtGui/qpa/qwindowsysteminterface_p.h>

#include <chrono>
#include <optional>

namespace Optarium::Kit {

namespace {

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

KeyTruth::Kind kindOf(QEvent::Type type)
{
    return type == QEvent::KeyPress ? KeyTruth::Kind::press : KeyTruth::Kind::release;
}

// Sees every key the platform sends as it is handed to the application: before Qt's
// accessibility bridge (an application event filter) holds it for a screen reader, and before
// Qt drops it at a window a modal window blocks, as it does with the release of the key that
// opened the modal window.
class PlatformKeys final : public QWindowSystemEventHandler
{
public:
    explicit PlatformKeys(KeyTruth &truth) : m_truth(truth) {}

    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent *event) override
    {
        if (event->type == QWindowSystemInterfacePrivate::Key) {
            const auto *key = static_cast<QWindowSystemInterfacePrivate::KeyEvent *>(event);
            if (key->keyType == QEvent::KeyPress || key->keyType == QEvent::KeyRelease) {
                // Where Qt sends it; it drops a key for no window, or for one a modal window
                // blocks, before anything sees it.
                QWindow *window =
                    key->nullWindow() ? QGuiApplication::focusWindow() : key->window.data();
                const auto kind = kindOf(key->keyType);
                m_truth.original(kind, key->key, key->timestamp, key->repeat, monotonicMs(),
                                 window);
                if (!window || QWindowPrivate::get(window)->blockedByModalWindow)
                    m_truth.delivered(kind, key->key, key->timestamp);
            }
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }

private:
    KeyTruth &m_truth;
};

class KeyboardHabits final : public QObject
{
public:
    explicit KeyboardHabits(QObject *parent) : QObject(parent)
    {
        QWindowSystemInterfacePrivate::installWindowSystemEventHandler(&m_platformKeys);
        // Another handler was there first: the platform's keys are taken as they reach the
        // application instead.
        m_seesPlatform = QWindowSystemInterfacePrivate::eventHandler == &m_platformKeys;
    }

    ~KeyboardHabits() override
    {
        if (m_seesPlatform)
            QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(&m_platformKeys);
    }

    QWidget *ringTarget() const { return m_rings.ringTarget(); }

    // The press being handed on now, as classed at its first look; one not seen (sent before
    // the habits were installed) acts unless marked as a repeat.
    bool acts(const QKeyEvent *event) const
    {
        const auto state = m_keys.constFind(event->key());
        if (state == m_keys.cend() || !state->isEvent(event))
            return true;
        return state->acts;
    }

    void forgetLastInput()
    {
        m_rings.forgetLastInput();
        m_truth.releaseAll();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            auto *widget = qobject_cast<QWidget *>(watched);
            look(key, watched);
            if (widget && !isModifierKey(key->key()))
                m_rings.noteInput(widget, true);
            if (widget && keepsRepeatFrom(key, widget))
                return true;
            auto *button = qobject_cast<QAbstractButton *>(watched);
            const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                modifiers == Qt::NoModifier && button->hasFocus() && button->isEnabled()) {
                if (actsOnPress(key))
                    animateClick(button);
                return true;
            }
            if (button && takesSpaceDuringClick(key, button))
                return true;
            break;
        }
        case QEvent::KeyRelease: {
            auto *key = static_cast<QKeyEvent *>(event);
            look(key, watched);
            // The release of a Space the kit turned into a click.
            if (key->key() == Qt::Key_Space && !key->isAutoRepeat() && m_spaceTaken &&
                qobject_cast<QWidget *>(watched)) {
                m_spaceTaken = false;
                return true;
            }
            break;
        }
        case QEvent::ShortcutOverride:
            // A key that a shortcut takes reaches no widget as a press.
            if (auto *widget = qobject_cast<QWidget *>(watched);
                widget && !isModifierKey(static_cast<QKeyEvent *>(event)->key()))
                m_rings.noteInput(widget, true);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            if (auto *widget = qobject_cast<QWidget *>(watched))
                m_rings.noteInput(widget, false);
            break;
        case QEvent::ApplicationDeactivate:
            // Keys released while another application has the keyboard are never seen.
            m_truth.releaseAll();
            break;
        case QEvent::ApplicationStateChange:
            if (static_cast<QApplicationStateChangeEvent *>(event)->applicationState() !=
                Qt::ApplicationActive)
                m_truth.releaseAll();
            break;
        default:
            m_rings.observe(watched, event);
            break;
        }
        return false;
    }

private:
    // The key event being handed on now, seen at its window and again at each widget it is
    // handed to: classed at its first look.
    struct KeyState
    {
        const QKeyEvent *event = nullptr;
        QEvent::Type type = QEvent::None;
        quint64 eventAt = 0;
        bool acts = true;
        bool reachedWidget = false;
        // Where the press that acted went.
        QPointer<QWidget> origin;

        bool isEvent(const QKeyEvent *e) const
        {
            return event == e && type == e->type() && eventAt == e->timestamp();
        }
    };

    // Classes a key event at its first look. The platform's own carries its time and was
    // classed as it arrived; a copy a screen reader's bridge hands on later (no time, not
    // spontaneous) takes the class of what it copies; a key a test or the code sends
    // straight to a widget acts unless marked.
    void look(const QKeyEvent *event, QObject *watched)
    {
        KeyState &state = m_keys[event->key()];
        const auto kind = kindOf(event->type());
        const quint64 at = event->timestamp();
        auto *widget = qobject_cast<QWidget *>(watched);
        // An event's first look is at its window, or at a widget it is sent to straight.
        const bool first = !widget || !state.isEvent(event);
        if (first) {
            state.event = event;
            state.type = event->type();
            state.eventAt = at;
            state.reachedWidget = false;
            if (kind == KeyTruth::Kind::press && event->key() == Qt::Key_Space)
                m_spaceTaken = false;
            if (at != 0) {
                const std::optional<bool> known = m_truth.originalActs(kind, event->key(), at);
                state.acts = known ? *known
                                   : m_truth.original(kind, event->key(), at, event->isAutoRepeat(),
                                                      monotonicMs(), windowOf(watched));
            } else if (!event->spontaneous()) {
                // A bridge hands its copy on to the window the original went to; one sent
                // straight to a widget copies nothing.
                state.acts = m_truth.copy(kind, event->key(), event->isAutoRepeat(),
                                          widget ? nullptr : watched);
            } else {
                state.acts = !event->isAutoRepeat();
            }
            state.acts = state.acts && kind == KeyTruth::Kind::press && !event->isAutoRepeat();
        }
        if (!widget || state.reachedWidget)
            return;
        // The platform's own reached a widget: no bridge took it, no copy will come.
        state.reachedWidget = true;
        if (at != 0)
            m_truth.delivered(kind, event->key(), at);
        // The first widget a press reaches is where it acts; a press that does not act leaves
        // where the key acted as it was.
        if (kind == KeyTruth::Kind::press && state.acts)
            state.origin = widget;
    }

    static QWindow *windowOf(QObject *watched)
    {
        if (auto *widget = qobject_cast<QWidget *>(watched))
            return widget->window()->windowHandle();
        return qobject_cast<QWindow *>(watched);
    }

    // Qt restarts a click still showing rather than clicking again, so the second of two quick
    // presses was lost: it clicks again once the first click is made, unless that click took
    // the button away or put a modal window in front of it.
    static void animateClick(QAbstractButton *button)
    {
        if (oweClick(button))
            return;
        button->setProperty(clicksOwedProperty, 1);
        showClick(button);
    }

    // A click is still showing: one more is owed.
    static bool oweClick(QAbstractButton *button)
    {
        const int owed = button->property(clicksOwedProperty).toInt();
        if (owed <= 0 || !button->isDown())
            return false;
        button->setProperty(clicksOwedProperty, owed + 1);
        return true;
    }

    static void showClick(QAbstractButton *button)
    {
        connect(
            button, &QAbstractButton::clicked, button,
            [button] {
                const int owed = button->property(clicksOwedProperty).toInt() - 1;
                const bool reachable = button->isEnabled() && button->isVisible() &&
                                       !QGuiApplicationPrivate::instance()->isWindowBlocked(
                                           button->window()->windowHandle());
                button->setProperty(clicksOwedProperty, reachable ? owed : 0);
                if (reachable && owed > 0)
                    showClick(button);
            },
            Qt::SingleShotConnection);
        button->animateClick();
    }

    // Space during a click Return started: Qt would fold its click into the one showing (the
    // button is down already, and the click clears that before Space's release), so the kit
    // owes it and keeps its press and release from the button.
    bool takesSpaceDuringClick(const QKeyEvent *event, QAbstractButton *button)
    {
        if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier ||
            !button->hasFocus() || !button->isEnabled() || !actsOnPress(event) || !oweClick(button))
            return false;
        m_spaceTaken = true;
        return true;
    }

    // A held Space, Return or Enter acts once, where it was pressed: its repeats reach
    // nothing else (a field a popover gave the focus to, the button of a dialog it opened),
    // and no button, which Space's unmarked release and press would press again. A held
    // Escape acts once, and its repeats reach nothing.
    bool keepsRepeatFrom(const QKeyEvent *event, QWidget *widget) const
    {
        switch (event->key()) {
        case Qt::Key_Escape:
            return !acts(event);
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
            break;
        default:
            return false;
        }
        if (acts(event))
            return false;
        const auto state = m_keys.constFind(event->key());
        return qobject_cast<QAbstractButton *>(widget) || state == m_keys.cend() ||
               state->origin != widget;
    }

    static constexpr char clicksOwedProperty[] = "kitClicksOwed";

    KeyTruth m_truth;
    PlatformKeys m_platformKeys{m_truth};
    bool m_seesPlatform = false;
    KeyboardRings m_rings;
    // The key event being handed on now, by key.
    QHash<int, KeyState> m_keys;
    // A Space press the kit turned into a click: its release is kept from the button too.
    bool m_spaceTaken = false;
};

QPointer<KeyboardHabits> installed;

} // namespace

void installKeyboardHabits()
{
    if (installed || !qApp)
        return;
    installed = new KeyboardHabits(qApp);
    qApp->installEventFilter(installed);
}

bool keyboardHabitsInstalled()
{
    return installed;
}

bool onKeyboard(const QWidget *widget)
{
    return widget && installed && KeyboardRings::onKeyboard(widget);
}

void forgetLastInput()
{
    if (installed)
        installed->forgetLastInput();
}

FocusRings focusRingsOn(const QWidget *widget)
{
    FocusRings rings;
    if (!widget)
        return rings;
    if (const auto *own = widget->findChild<FocusRing *>(QString(), Qt::FindDirectChildrenOnly))
        rings.own = own->isVisible();
    rings.kit = installed && installed->ringTarget() == widget;
    return rings;
}

bool actsOnPress(const QKeyEvent *event)
{
    return !event->isAutoRepeat() && (!installed || installed->acts(event));
}

} // namespace Optarium::Kit
