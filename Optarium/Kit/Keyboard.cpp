#include "Optarium/Kit/Keyboard.h"

#include "Optarium/Kit/Painting.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStyleHints>
#include <QTextEdit>
#include <QTimer>
#include <QtGui/private/qguiapplication_p.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace Optarium::Kit {

namespace {

// The ring over a button that has none of its own, while it has focus from the keyboard. It
// lies inside the button, above it: a ring around it, among its siblings, was clipped by a
// parent as tight as the button and covered by the button itself, leaving a stray line below.
// A QFocusFrame, so a screen reader does not count it among the button's children.
class RingFrame final : public QFocusFrame
{
public:
    explicit RingFrame(QWidget *target) : QFocusFrame(target) {}

    void follow()
    {
        setGeometry(parentWidget()->rect());
        raise();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // As round as the kit's roundest boxes (chips, radius 10), so it stays inside them.
        paintFocusRing(p, QRectF(rect()), std::min<qreal>(10, height() / 2.0));
    }
};

// The window whose user an input belongs to: a popup (a menu, a popover) counts as the window
// it opened from.
QWidget *inputWindow(const QWidget *widget)
{
    QWidget *window = widget->window();
    while (window->windowType() == Qt::Popup && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

constexpr char onKeyboardProperty[] = "kitOnKeyboard";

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

class KeyboardHabits final : public QObject
{
public:
    explicit KeyboardHabits(QObject *parent) : QObject(parent)
    {
        connect(qApp, &QApplication::focusChanged, this, [this] { showRing(); });
    }

    QWidget *ringTarget() const
    {
        return m_ring && m_ring->isVisible() ? m_ring->parentWidget() : nullptr;
    }

    // The press being handed on now, as classified when it was first seen; a press not seen
    // (sent before the habits were installed) acts unless marked as a repeat.
    bool acts(const QKeyEvent *event) const
    {
        const auto state = m_keys.constFind(event->key());
        if (state == m_keys.cend() || state->event != event || state->eventAt != event->timestamp())
            return true;
        return state->acts;
    }

    void forgetLastInput()
    {
        m_lastKeyboard.reset();
        m_lastWindow = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets())
            setOnKeyboard(window, false);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            auto *widget = qobject_cast<QWidget *>(watched);
            notePress(key, widget);
            if (widget && !isModifierKey(key->key()))
                noteInput(widget, true);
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
            break;
        }
        case QEvent::KeyRelease:
            noteRelease(static_cast<QKeyEvent *>(event));
            break;
        case QEvent::ShortcutOverride:
            notePlatformPress(static_cast<QKeyEvent *>(event));
            // A key that a shortcut takes reaches no widget as a press.
            if (auto *widget = qobject_cast<QWidget *>(watched);
                widget && !isModifierKey(static_cast<QKeyEvent *>(event)->key()))
                noteInput(widget, true);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            if (auto *widget = qobject_cast<QWidget *>(watched))
                noteInput(widget, false);
            break;
        case QEvent::ApplicationDeactivate:
            // Keys released while another application has the keyboard are never seen.
            for (KeyState &state : m_keys)
                state.down = false;
            break;
        case QEvent::Show:
            // A window that opens takes the state of the input that opened it, also when it
            // is one kept hidden between visits (Settings, About). One coming back from
            // being minimized (a spontaneous show) shows what it showed.
            if (auto *widget = qobject_cast<QWidget *>(watched);
                widget && widget->isWindow() && widget->windowType() != Qt::Popup &&
                !event->spontaneous())
                setOnKeyboard(widget, m_lastKeyboard.value_or(false));
            break;
        case QEvent::WindowActivate:
            // Back because the last key or click closed another window of the application,
            // hidden or deleted with it (a question that deletes itself on close): that input
            // is the user's state here too. Otherwise it shows what it showed.
            if (auto *widget = qobject_cast<QWidget *>(watched);
                widget && widget->isWindow() && widget->windowType() != Qt::Popup &&
                m_lastKeyboard &&
                (!m_lastWindow || (m_lastWindow != widget && !m_lastWindow->isVisible())))
                setOnKeyboard(widget, *m_lastKeyboard);
            showRing();
            break;
        case QEvent::FocusIn: {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (!widget)
                break;
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Tab into a scroll area shows the control it lands on, wherever the area was
            // scrolled (Qt does so only when the scroll area itself moves the focus).
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
                revealInScrollAreas(widget);
            showRing();
            break;
        }
        case QEvent::Resize:
            if (m_ring && watched == m_ring->parentWidget())
                m_ring->follow();
            break;
        case QEvent::Polish:
            // The scroll area itself is never where the user wants to be; the controls in it
            // are, and focusing one scrolls it into view.
            if (auto *area = qobject_cast<QScrollArea *>(watched))
                area->setFocusPolicy(Qt::NoFocus);
            break;
        case QEvent::Hide:
        case QEvent::WindowBlocked:
        case QEvent::WindowDeactivate:
            // Keys released in a window that is gone or left, or that a modal window now
            // blocks (Qt drops those), are never seen either.
            if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow())
                forgetKeysOf(widget);
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A press as the platform sent it: its moment, and whether it acts.
    struct PlatformPress
    {
        quint64 at = 0;
        bool acts = true;
    };

    // What is known of one key.
    struct KeyState
    {
        // The press being handed on now, seen once at the window and again at each widget
        // it is handed to: classified the first time.
        const QKeyEvent *event = nullptr;
        quint64 eventAt = 0;
        bool acts = true;
        bool reachedWidget = false;
        // Presses the platform sent that have not arrived as presses yet, classified when
        // sent (see notePlatformPress).
        QList<PlatformPress> coming;
        // Pressed with no release since, and when; how long the hold's repeats have been
        // apart.
        bool down = false;
        bool repeating = false;
        quint64 pressedAt = 0;
        quint64 longestGap = 0;
        // When it was last released, by the platform's clock (0: not known).
        quint64 releasedAt = 0;
        // Where the press that acted went, and the window it was pressed in.
        QPointer<QWidget> origin;
        QPointer<QWidget> window;
    };

    // The longest a platform waits before repeating a held key (its delay), and never
    // longer. Between repeats: about twice the repeat interval, or twice the longest gap this
    // hold has shown (a busy server repeats late). While a reader's bridge hides the release
    // of each repeat, a busy machine's repeats come later still.
    quint64 repeatGap(const KeyState &state) const
    {
        const quint64 longest = m_bridged ? 2000 : 1000;
        if (!state.repeating)
            return longest;
        const int rate = QGuiApplication::styleHints()->keyboardAutoRepeatRate();
        const quint64 interval = rate > 0 ? 1000 / quint64(rate) : longest;
        return std::min(longest, 2 * std::max(interval, state.longestGap));
    }

    // Whether a press of `state`'s key at `at` repeats it, and notes it as pressed.
    // A repeat: marked so; or pressed at the instant of its release (an X server's repeat,
    // unmarked when Qt read the release alone); or pressed again with no release since,
    // within the platform's repeat cadence. Synthesized events carry no time, so no cadence.
    bool classify(KeyState &state, quint64 at, bool marked) const
    {
        const bool timed = at != 0 && state.pressedAt != 0;
        const quint64 gap = timed && at > state.pressedAt ? at - state.pressedAt : 0;
        const bool repeat = marked || (at != 0 && state.releasedAt == at) ||
                            (state.down && (!timed || gap <= repeatGap(state)));
        if (repeat && state.repeating)
            state.longestGap = std::max(state.longestGap, gap);
        if (!repeat)
            state.longestGap = 0;
        state.repeating = repeat;
        state.down = true;
        state.pressedAt = at;
        return repeat;
    }

    // Every press is offered as a shortcut first, at the moment the platform sends it and
    // with its time. The press itself may come later and without its time: a screen reader's
    // bridge holds each key until the reader lets it through, then hands on a copy.
    void notePlatformPress(const QKeyEvent *event)
    {
        const quint64 at = event->timestamp();
        if (at == 0 || isModifierKey(event->key()))
            return;
        KeyState &state = m_keys[event->key()];
        // Offered again at each widget, and on to the press itself.
        if ((!state.coming.isEmpty() && state.coming.constLast().at == at) ||
            (state.event && state.eventAt == at))
            return;
        // A press the bridge still holds after longer than it ever holds one was kept by the
        // reader (or taken by a shortcut): no copy of it comes, and the next copy is of a later
        // press. A reader keeps the release with the press, so a key whose last press was kept
        // is up.
        while (!state.coming.isEmpty() && at > state.coming.constFirst().at + keptAfter) {
            if (state.coming.takeFirst().at == state.pressedAt) {
                state.down = false;
                state.repeating = false;
            }
        }
        // The platform repeats only the key pressed last: after another, this one is pressed anew.
        if (m_lastPressed != event->key()) {
            state.down = false;
            state.repeating = false;
        }
        m_lastPressed = event->key();
        if (state.coming.size() >= 64)
            state.coming.removeFirst();
        state.coming.append({at, !classify(state, at, event->isAutoRepeat())});
    }

    void notePress(const QKeyEvent *event, QWidget *widget)
    {
        KeyState &state = m_keys[event->key()];
        const quint64 at = event->timestamp();
        if (state.event == event && state.eventAt == at) {
            noteOrigin(state, widget);
            return;
        }
        state.event = event;
        state.eventAt = at;
        state.reachedWidget = false;
        // Classified when the platform sent it: the press itself, or a copy without its time.
        while (!state.coming.isEmpty() && at != 0 && state.coming.constFirst().at != at)
            state.coming.removeFirst();
        if (at != 0)
            m_bridged = false;
        else if (!state.coming.isEmpty())
            m_bridged = true;
        if (!state.coming.isEmpty()) {
            state.acts = state.coming.takeFirst().acts && !event->isAutoRepeat();
        } else {
            state.acts = !classify(state, at, event->isAutoRepeat());
        }
        noteOrigin(state, widget);
    }

    // The first widget a press reaches is where it acts; a press that does not act leaves
    // where the key acted as it was.
    static void noteOrigin(KeyState &state, QWidget *widget)
    {
        if (!widget || state.reachedWidget)
            return;
        state.reachedWidget = true;
        state.window = widget->window();
        if (state.acts)
            state.origin = widget;
    }

    void noteRelease(const QKeyEvent *event)
    {
        KeyState &state = m_keys[event->key()];
        // The next press is another event, wherever it is made.
        state.event = nullptr;
        if (event->isAutoRepeat())
            return;
        if (event->timestamp() != 0) {
            state.releasedAt = event->timestamp();
            state.down = false;
        } else if (state.coming.isEmpty()) {
            // A copy without its time, or a synthesized release. The release of a repeat
            // when the platform has sent a press of the key since; when it has not yet, a
            // key that was repeating stays held for the repeat cadence, which no hand
            // pressing again is as quick as.
            state.down = state.repeating && state.pressedAt != 0;
        }
    }

    // A key still held sends its repeats on; one whose presses are all in is forgotten. Not
    // while a reader's bridge hands keys on: it hides the time of a repeat's release, so a key
    // forgotten there would make its next repeat a new press that acts in the window now in
    // front. A release Qt dropped costs at most a press within the repeat cadence.
    void forgetKeysOf(const QWidget *window)
    {
        if (m_bridged)
            return;
        for (KeyState &state : m_keys) {
            if (state.window == window && state.coming.isEmpty())
                state.down = false;
        }
    }

    // Qt restarts a click still showing rather than clicking again, so the second of two quick
    // presses was lost: it clicks again once the first click is made, unless that click took
    // the button away or put a modal window in front of it.
    static void animateClick(QAbstractButton *button)
    {
        const int owed = button->property(clicksOwedProperty).toInt();
        if (owed > 0 && button->isDown()) {
            button->setProperty(clicksOwedProperty, owed + 1);
            return;
        }
        button->setProperty(clicksOwedProperty, 1);
        showClick(button);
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

    // A held Space, Return or Enter acts once, where it was pressed: its repeats reach
    // nothing else (a field a popover gave the focus to, the button of a dialog it opened),
    // and no button, which Space's unmarked release and press would press again.
    bool keepsRepeatFrom(const QKeyEvent *event, QWidget *widget) const
    {
        switch (event->key()) {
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

    void noteInput(QWidget *widget, bool keyboard)
    {
        QWidget *window = inputWindow(widget);
        m_lastWindow = window;
        m_lastKeyboard = keyboard;
        setOnKeyboard(window, keyboard);
    }

    void setOnKeyboard(QWidget *window, bool keyboard)
    {
        if (window->property(onKeyboardProperty) == QVariant(keyboard))
            return;
        window->setProperty(onKeyboardProperty, keyboard);
        // The focused control's ring comes or goes with no focus change.
        QWidget *focus = QApplication::focusWidget();
        if (!focus || inputWindow(focus) != window)
            return;
        focus->update();
        for (FocusRing *own :
             focus->findChildren<FocusRing *>(QString(), Qt::FindDirectChildrenOnly))
            Q_EMIT own->changed();
        showRing();
    }

    static void revealInScrollAreas(QWidget *widget)
    {
        for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
            auto *area = qobject_cast<QScrollArea *>(w);
            // The content itself (a page that scrolls by keys) keeps its place.
            if (area && area->widget() && area->widget() != widget &&
                area->widget()->isAncestorOf(widget))
                area->ensureWidgetVisible(widget, 0, 4);
        }
    }

    // The kit's ring, on the focused button that has none of its own.
    void showRing()
    {
        auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        const bool wanted =
            button && !button->property(ownFocusRingProperty).toBool() && onKeyboard(button);
        show(wanted ? button : nullptr);
    }

    void show(QWidget *target)
    {
        if (!target) {
            if (m_ring)
                m_ring->hide();
            return;
        }
        // The ring goes with the button it was in; it is made again for the next.
        if (!m_ring)
            m_ring = new RingFrame(target);
        else if (m_ring->parentWidget() != target)
            m_ring->setParent(target);
        m_ring->follow();
        m_ring->show();
    }

    // Longer than Qt's bridge holds a key for the reader's answer (it waits 100 ms for it).
    static constexpr quint64 keptAfter = 250;
    static constexpr char clicksOwedProperty[] = "kitClicksOwed";

    QPointer<RingFrame> m_ring;
    // What is known of each key, by key.
    QHash<int, KeyState> m_keys;
    // Whether presses come as a screen reader's bridge hands them on: late, without their time.
    bool m_bridged = false;
    // The key the platform sent the last press of.
    int m_lastPressed = 0;
    // Which the last key or click was (none yet: unset), and the window it went to; that
    // window may be gone since, deleted as it closed.
    std::optional<bool> m_lastKeyboard;
    QPointer<QWidget> m_lastWindow;
};

QPointer<KeyboardHabits> installed;

// Waits for a screen's first show, then focuses its first control a turn later.
class FirstFocus final : public QObject
{
public:
    explicit FirstFocus(QWidget *screen) : QObject(screen), m_screen(screen)
    {
        if (screen->isVisible())
            later();
        else
            screen->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_screen && event->type() == QEvent::Show) {
            m_screen->removeEventFilter(this);
            later();
        }
        return false;
    }

private:
    // A screen whose controls are not laid out yet (or still coming) is tried again for a
    // moment.
    void later()
    {
        QTimer::singleShot(m_tries ? 30 : 0, this, [this] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (tabStops(m_screen).isEmpty() && m_screen->isVisible() && ++m_tries < 10) {
                later();
                return;
            }
            focusFirstControl(m_screen);
            deleteLater();
        });
    }

    QWidget *m_screen;
    int m_tries = 0;
};

// Holds a screen's focus on the screen itself from its first show; Tab from there enters it.
class FocusHold final : public QObject
{
public:
    explicit FocusHold(QWidget *screen) : QObject(screen), m_screen(screen)
    {
        screen->installEventFilter(this);
        if (screen->isVisible())
            later();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_screen)
            return false;
        if (event->type() == QEvent::Show && !m_taken) {
            later();
        } else if (event->type() == QEvent::KeyPress && m_screen->hasFocus()) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
            const auto others = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
            if (tab && others == Qt::NoModifier) {
                const bool back =
                    key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
                const QList<QWidget *> stops = tabStops(m_screen);
                if (!stops.isEmpty()) {
                    (back ? stops.last() : stops.first())
                        ->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
                    return true;
                }
            }
        }
        return false;
    }

private:
    // The screen it replaces hides after it shows, and hiding hands its focus on.
    void later()
    {
        m_taken = true;
        QTimer::singleShot(0, this, [this] {
            if (m_screen->isVisible())
                m_screen->setFocus(Qt::OtherFocusReason);
        });
    }

    QWidget *m_screen;
    bool m_taken = false;
};

bool isField(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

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
    return widget && installed && inputWindow(widget)->property(onKeyboardProperty).toBool();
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

bool isTabStop(const QWidget *widget)
{
    if (!widget || !widget->isVisible() || !widget->isEnabled() ||
        (widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
        return false;
    if (widget->focusProxy())
        return false;
    // Inside every ancestor's rectangle up to the window: nothing parked or slid away. What
    // a scroll area holds counts as inside it: focus scrolls it into view.
    QRect area = widget->rect();
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        area.translate(w->pos());
        const auto *scroll = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
        area = scroll && scroll->viewport() == parent ? parent->rect()
                                                      : area.intersected(parent->rect());
        if (area.isEmpty())
            return false;
    }
    return true;
}

bool actsOnPress(const QKeyEvent *event)
{
    return !event->isAutoRepeat() && (!installed || installed->acts(event));
}

namespace {

// `stops` (descendants of `base`) in reading order. The stops inside a scroll area are one
// block placed where its viewport stands and ordered by their place in its content, so a
// scrolled list neither moves its rows ahead of what stands above it nor after what follows.
QList<QWidget *> readingOrder(const QWidget *base, const QList<QWidget *> &stops, bool horizontal)
{
    // A scroll area's content can be a stop itself (a page that scrolls by keys): it comes
    // before what it holds, and is no descendant of itself to be placed among them.
    if (const auto self = std::find(stops.cbegin(), stops.cend(), base); self != stops.cend()) {
        QList<QWidget *> rest = stops;
        rest.removeAt(self - stops.cbegin());
        return QList<QWidget *>{*self} + readingOrder(base, rest, horizontal);
    }
    struct Block
    {
        QRect frame;
        QList<QWidget *> members;
        // The content the members are ordered in; none for a lone stop.
        const QWidget *content = nullptr;
    };
    std::vector<Block> blocks;
    QHash<const QWidget *, size_t> blockOfViewport;
    for (QWidget *w : stops) {
        // The outermost scroll area between `base` and the stop.
        const QWidget *viewport = nullptr;
        const QWidget *content = nullptr;
        for (const QWidget *p = w->parentWidget(); p && p != base; p = p->parentWidget()) {
            const auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget());
            if (!area || area->viewport() != p)
                continue;
            viewport = p;
            const auto *scroll = qobject_cast<const QScrollArea *>(area);
            const QWidget *inner = scroll ? scroll->widget() : nullptr;
            content = inner && (inner == w || inner->isAncestorOf(w)) ? inner : p;
        }
        if (!viewport) {
            blocks.push_back({QRect(w->mapTo(base, QPoint(0, 0)), w->size()), {w}, nullptr});
            continue;
        }
        auto at = blockOfViewport.constFind(viewport);
        if (at == blockOfViewport.cend()) {
            at = blockOfViewport.insert(viewport, blocks.size());
            blocks.push_back(
                {QRect(viewport->mapTo(base, QPoint(0, 0)), viewport->size()), {}, content});
        }
        blocks[*at].members.append(w);
    }

    std::stable_sort(blocks.begin(), blocks.end(), [](const Block &a, const Block &b) {
        return a.frame.center().y() < b.frame.center().y();
    });
    if (horizontal) {
        std::stable_sort(blocks.begin(), blocks.end(),
                         [](const Block &a, const Block &b) { return a.frame.x() < b.frame.x(); });
    } else {
        // Lines: a block whose middle lies within the first block of the current line joins it.
        std::vector<int> line(blocks.size());
        int current = -1;
        int lineBottom = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (current < 0 || blocks[i].frame.center().y() > lineBottom) {
                ++current;
                lineBottom = blocks[i].frame.bottom();
            }
            line[i] = current;
        }
        std::vector<size_t> order(blocks.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if (line[a] != line[b])
                return line[a] < line[b];
            return blocks[a].frame.x() < blocks[b].frame.x();
        });
        std::vector<Block> sorted;
        sorted.reserve(blocks.size());
        for (size_t i : order)
            sorted.push_back(std::move(blocks[i]));
        blocks = std::move(sorted);
    }
    QList<QWidget *> out;
    out.reserve(stops.size());
    for (const Block &b : blocks)
        out += b.content ? readingOrder(b.content, b.members, horizontal) : b.members;
    return out;
}

} // namespace

QList<QWidget *> tabStops(const QWidget *container, bool horizontal)
{
    QList<QWidget *> stops;
    for (QWidget *w : container->findChildren<QWidget *>()) {
        if (!w->isWindow() && isTabStop(w))
            stops.append(w);
    }
    return readingOrder(container, stops, horizontal);
}

void focusFirstControlOnShow(QWidget *screen)
{
    if (screen)
        new FirstFocus(screen);
}

void holdFocusOnShow(QWidget *screen)
{
    if (screen)
        new FocusHold(screen);
}

void focusFirstControl(QWidget *screen)
{
    if (!screen || !screen->isVisible())
        return;
    const QWidget *focus = screen->window()->focusWidget();
    if (focus && screen->isAncestorOf(focus) && focus->isVisible())
        return;
    const QList<QWidget *> stops = tabStops(screen);
    // Its first field, else its first button.
    const auto field = std::find_if(stops.cbegin(), stops.cend(), isField);
    if (field != stops.cend())
        (*field)->setFocus(Qt::OtherFocusReason);
    else if (!stops.isEmpty())
        stops.first()->setFocus(Qt::OtherFocusReason);
}

namespace {

// Watches the window `owner` lies in, whichever it is now: the owner may be built apart and
// put into its window later.
class EscapeKey final : public QObject
{
public:
    EscapeKey(QWidget *owner, std::function<bool()> act)
        : QObject(owner), m_owner(owner), m_act(std::move(act))
    {
        owner->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_owner &&
            (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
            follow();
        if (watched != m_window || event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Escape alone, as a shortcut on Escape matched it.
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier ||
            !m_owner->isVisible() || !m_owner->isEnabled() || !m_act())
            return false;
        key->accept();
        return true;
    }

private:
    void follow()
    {
        QWidget *window = m_owner->window();
        if (window == m_window)
            return;
        if (m_window && m_window != m_owner)
            m_window->removeEventFilter(this);
        m_window = window;
        if (window != m_owner)
            window->installEventFilter(this);
    }

    QWidget *m_owner;
    QPointer<QWidget> m_window;
    std::function<bool()> m_act;
};

} // namespace

void onEscape(QWidget *owner, std::function<bool()> act)
{
    new EscapeKey(owner, std::move(act));
}

void closeWithKeys(QWidget *window)
{
    // Escape as a key press the reader hears first; the rest carry modifiers and stay
    // shortcuts.
    onEscape(window, [window] { return window->close(); });
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    // Some desktops' Close is Ctrl+F4 alone; Ctrl+W is what users reach for.
    if (const QKeySequence w(Qt::CTRL | Qt::Key_W); !keys.contains(w))
        keys.append(w);
    keys.removeAll(QKeySequence(Qt::Key_Escape));
    auto *close = new QAction(window);
    close->setShortcuts(keys);
    // Only while the window itself is active: a dialog it opens is another window.
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
    window->addAction(close);
}

} // namespace Optarium::Kit
