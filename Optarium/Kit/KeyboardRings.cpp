#include "Optarium/Kit/KeyboardRings.h"

#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Painting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace Optarium::Kit {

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

namespace {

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

void revealInScrollAreas(QWidget *widget)
{
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(w);
        // The content itself (a page that scrolls by keys) keeps its place.
        if (area && area->widget() && area->widget() != widget &&
            area->widget()->isAncestorOf(widget))
            area->ensureWidgetVisible(widget, 0, 4);
    }
}

} // namespace

KeyboardRings::KeyboardRings(QObject *parent) : QObject(parent)
{
    connect(qApp, &QApplication::focusChanged, this, [this] { showRing(); });
}

KeyboardRings::~KeyboardRings() = default;

bool KeyboardRings::onKeyboard(const QWidget *widget)
{
    return inputWindow(widget)->property(onKeyboardProperty).toBool();
}

QWidget *KeyboardRings::ringTarget() const
{
    return m_ring && m_ring->isVisible() ? m_ring->parentWidget() : nullptr;
}

void KeyboardRings::forgetLastInput()
{
    m_lastKeyboard.reset();
    m_lastWindow = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets())
        setOnKeyboard(window, false);
}

void KeyboardRings::observe(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        // A window that opens takes the state of the input that opened it, also when it
        // is one kept hidden between visits (Settings, About). One coming back from
        // being minimized (a spontaneous show) shows what it showed.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow() &&
                                                             widget->windowType() != Qt::Popup &&
                                                             !event->spontaneous())
            setOnKeyboard(widget, m_lastKeyboard.value_or(false));
        break;
    case QEvent::WindowActivate:
        // Back because the last key or click closed another window of the application,
        // hidden or deleted with it (a question that deletes itself on close): that input
        // is the user's state here too. Otherwise it shows what it showed.
        if (auto *widget = qobject_cast<QWidget *>(watched);
            widget && widget->isWindow() && widget->windowType() != Qt::Popup && m_lastKeyboard &&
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
}

void KeyboardRings::noteInput(QWidget *widget, bool keyboard)
{
    QWidget *window = inputWindow(widget);
    m_lastWindow = window;
    m_lastKeyboard = keyboard;
    setOnKeyboard(window, keyboard);
}

void KeyboardRings::setOnKeyboard(QWidget *window, bool keyboard)
{
    if (window->property(onKeyboardProperty) == QVariant(keyboard))
        return;
    window->setProperty(onKeyboardProperty, keyboard);
    // The focused control's ring comes or goes with no focus change.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || inputWindow(focus) != window)
        return;
    focus->update();
    for (FocusRing *own : focus->findChildren<FocusRing *>(QString(), Qt::FindDirectChildrenOnly))
        Q_EMIT own->changed();
    showRing();
}

// The kit's ring, on the focused button that has none of its own.
void KeyboardRings::showRing()
{
    auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    const bool wanted = button && !button->property(ownFocusRingProperty).toBool() &&
                        KeyboardRings::onKeyboard(button);
    show(wanted ? button : nullptr);
}

void KeyboardRings::show(QWidget *target)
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

} // namespace Optarium::Kit
