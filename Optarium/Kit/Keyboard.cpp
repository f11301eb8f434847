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
#include <QTextEdit>
#include <QTimer>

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
        const auto held = m_held.constFind(event->key());
        if (held == m_held.cend() || held->event != event || held->timestamp != event->timestamp())
            return true;
        return held->acts;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            notePress(key);
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && !isModifierKey(key->key()))
                noteInput(widget, true);
            auto *button = qobject_cast<QAbstractButton *>(watched);
            const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                modifiers == Qt::NoModifier && button->hasFocus() && button->isEnabled()) {
                if (actsOnPress(key))
                    button->animateClick();
                return true;
            }
            break;
        }
        case QEvent::KeyRelease:
            noteRelease(static_cast<QKeyEvent *>(event));
            break;
        case QEvent::ShortcutOverride:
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
            m_held.clear();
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
        default:
            break;
        }
        return false;
    }

private:
    struct Held
    {
        const QKeyEvent *event = nullptr;
        quint64 timestamp = 0;
        bool acts = true;
    };

    // Seen once at the window and again at each widget it is handed to: classified the
    // first time.
    void notePress(const QKeyEvent *event)
    {
        const int key = event->key();
        const quint64 at = event->timestamp();
        const auto held = m_held.constFind(key);
        if (held != m_held.cend() && held->event == event && held->timestamp == at)
            return;
        // A repeat: marked so; or pressed again with no release since; or pressed at the
        // instant of its release (an X server's repeat, unmarked when Qt read the release
        // alone). Synthesized events carry no time.
        const auto released = m_released.constFind(key);
        const bool repeat = event->isAutoRepeat() || held != m_held.cend() ||
                            (at != 0 && released != m_released.cend() && *released == at);
        m_held.insert(key, {event, at, !repeat});
    }

    void noteRelease(const QKeyEvent *event)
    {
        if (event->isAutoRepeat())
            return;
        m_held.remove(event->key());
        m_released.insert(event->key(), event->timestamp());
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

    QPointer<RingFrame> m_ring;
    // The keys down now, by key.
    QHash<int, Held> m_held;
    // When each key was last released.
    QHash<int, quint64> m_released;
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

void closeWithKeys(QWidget *window)
{
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape)};
    keys += QKeySequence::keyBindings(QKeySequence::Close);
    // Some desktops' Close is Ctrl+F4 alone; Ctrl+W is what users reach for.
    if (const QKeySequence w(Qt::CTRL | Qt::Key_W); !keys.contains(w))
        keys.append(w);
    auto *close = new QAction(window);
    close->setShortcuts(keys);
    // Only while the window itself is active: a dialog it opens is another window.
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
    window->addAction(close);
}

} // namespace Optarium::Kit
