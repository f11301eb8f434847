/*
 * Shows content in a popup next to a control and fits that popup into the accessibility tree.
 * popUp records the anchor, and place uses it again whenever the frame changes size or the control
 * moves. Any hide, by whatever route, emits closed and schedules the deletion, so a frame serves
 * for one showing and holders need a guarded pointer. For accessibility, one factory supplies the
 * interfaces of both frames and hosts, and both sides use accessibleHost to agree on who belongs
 * to whom.
 */
#include "Optarium/Browser/Toolbar/PopoverFrame.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Palette.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace Optarium {

namespace {

// Qt hands the press that closed a popup on to the widget under it; over the opener that
// would open the popup again.
class OpenerGuard final : public QObject
{
public:
    // Owned by the popup and gone with it; the opener is held weakly because it may be destroyed
    // first.
    OpenerGuard(QWidget *popup, QWidget *opener) : QObject(popup), m_popup(popup), m_opener(opener)
    {
        popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_popup && event->type() == QEvent::MouseButtonPress) {
            const auto *press = static_cast<QMouseEvent *>(event);
            // An open popup also receives presses outside itself, so the comparison is made in
            // global coordinates.
            const QPoint global = press->globalPosition().toPoint();
            bool overOpener = false;
            if (m_opener && m_opener->isVisible()) {
                const QRect frame(m_opener->mapToGlobal(QPoint(0, 0)), m_opener->size());
                overOpener = frame.contains(global);
            }
            // Set on every press, both ways, so that a press elsewhere is still handed on after an
            // earlier one over the opener.
            m_popup->setAttribute(Qt::WA_NoMouseReplay, overOpener);
        }
        // The press is only looked at; the popup must still get it to close itself.
        return false;
    }

private:
    QWidget *m_popup;
    QPointer<QWidget> m_opener;
};

// Dynamic property that marks a widget as host; the factory and accessibleHost both read it.
constexpr char hostProperty[] = "optariumPopoverHost";

QList<PopoverFrame *> openPopovers(QWidget *host)
{
    QList<PopoverFrame *> open;
    for (PopoverFrame *frame : host->findChildren<PopoverFrame *>()) {
        // The search covers the whole subtree, so it also finds frames whose nearest host is a
        // nested one; the second test leaves those to that host.
        if (frame->isVisible() && frame->accessibleHost() == host)
            open.append(frame);
    }
    return open;
}

// A host: its own children, then its open popovers.
class HostAccessible final : public QAccessibleWidget
{
public:
    explicit HostAccessible(QWidget *host) : QAccessibleWidget(host) {}

    int childCount() const override
    {
        // Qt's own list leaves out children that are windows, so a frame is not counted twice.
        return QAccessibleWidget::childCount() + int(openPopovers(widget()).size());
    }

    QAccessibleInterface *child(int index) const override
    {
        // Frames are numbered after the host's own children: with three of those and one open
        // frame, index 3 is the frame and index 4 gives null. indexOfChild must use the same
        // numbering.
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        const QList<PopoverFrame *> open = openPopovers(widget());
        return index - own < open.size()
                   ? QAccessible::queryAccessibleInterface(open.at(index - own))
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && child->object()) {
            // The cast gives null for anything but a frame, and null is not in the list, so other
            // children fall through to Qt's own lookup.
            const qsizetype at =
                openPopovers(widget()).indexOf(qobject_cast<PopoverFrame *>(child->object()));
            if (at >= 0)
                return QAccessibleWidget::childCount() + int(at);
        }
        return QAccessibleWidget::indexOfChild(child);
    }
};

class PopoverAccessible final : public QAccessibleWidget
{
public:
    explicit PopoverAccessible(PopoverFrame *frame) : QAccessibleWidget(frame, QAccessible::Dialog)
    {}

    QAccessibleInterface *parent() const override
    {
        const QWidget *host = static_cast<PopoverFrame *>(widget())->accessibleHost();
        return host ? QAccessible::queryAccessibleInterface(const_cast<QWidget *>(host))
                    : QAccessibleWidget::parent();
    }
};

// Returning null leaves the object to Qt's other factories, so ordinary widgets keep their usual
// interfaces.
QAccessibleInterface *popoverFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1StringView(PopoverFrame::staticMetaObject.className()))
        return new PopoverAccessible(static_cast<PopoverFrame *>(widget));
    if (object->property(hostProperty).toBool())
        return new HostAccessible(widget);
    return nullptr;
}

void installPopoverFactory()
{
    // A static local is initialised once, so the factory is installed a single time however many
    // frames and hosts call this.
    static const bool installed = [] {
        QAccessible::installFactory(popoverFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void closeWithoutReopening(QWidget *popup, QWidget *opener)
{
    new OpenerGuard(popup, opener);
}

PopoverFrame::PopoverFrame(QWidget *content, QWidget *opener)
    : QFrame(opener, Qt::Popup), m_content(content), m_opener(opener), m_focusReturn(opener)
{
    installPopoverFactory();
    // hideEvent schedules the deletion, which covers a plain hide as well as a close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    // Leaves one pixel on each side for the border that paintEvent draws.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    // The size of its content, also when that shrinks while shown.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
    closeWithoutReopening(this, opener);
}

void PopoverFrame::hostPopovers(QWidget *host)
{
    installPopoverFactory();
    host->setProperty(hostProperty, true);
    // Qt keeps an interface once it is made; one made before the property was set would not list
    // the popovers.
    Kit::forgetAccessibleInterface(host);
}

QWidget *PopoverFrame::accessibleHost() const
{
    if (!m_opener)
        return nullptr;
    // Starts at the opener itself, which may be a host, and ends at its window, so a host beyond
    // that window is not found.
    for (QWidget *w = m_opener; w; w = w->parentWidget()) {
        if (w->property(hostProperty).toBool())
            return w;
        if (w->isWindow())
            return w;
    }
    return nullptr;
}

QPoint PopoverFrame::placement(const QRect &anchor, const QSize &size, const QRect &screen)
{
    // QRect's right and bottom lie one pixel inside the edge, hence the + 1 here and below. For an
    // anchor at (100, 50) sized 40 x 30 and a frame 200 wide, x is 119 + 1 - 100 = 20 and y is 79
    // + 1 + 6 = 86.
    int x = anchor.center().x() + 1 - size.width() / 2;
    int y = anchor.bottom() + 1 + gap;
    if (!screen.isEmpty()) {
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow; a frame wider than the screen starts at its left edge.
        x = std::clamp(x, screen.left(),
                       std::max(screen.left(), screen.right() + 1 - size.width()));
        // Moves above only if the whole frame fits there; with too little room on both sides it
        // stays below.
        if (y + size.height() > screen.bottom() + 1 &&
            anchor.top() - gap - size.height() >= screen.top())
            y = anchor.top() - gap - size.height();
    }
    return QPoint(x, y);
}

void PopoverFrame::popUp(const QRect &anchor)
{
    m_anchor = anchor;
    // place needs the final size to centre the frame and to choose a side.
    adjustSize();
    place();
    show();
}

void PopoverFrame::popUp(QWidget *anchor)
{
    m_anchorWidget = anchor;
    // The control moves with the widgets around it as well as on its own.
    for (QWidget *w = anchor; w && !w->isWindow(); w = w->parentWidget())
        w->installEventFilter(this);
    popUp(QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()));
}

bool PopoverFrame::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_anchorWidget &&
        m_anchorWidget->isVisible() && !m_anchor.isNull()) {
        // Any watched ancestor may have moved, so the anchor is worked out afresh from the
        // control, not from the event.
        m_anchor = QRect(m_anchorWidget->mapToGlobal(QPoint(0, 0)), m_anchorWidget->size());
        place();
    }
    return QFrame::eventFilter(watched, event);
}

void PopoverFrame::place()
{
    // An anchor centred off every screen falls back to the opener's screen; with no screen at all
    // the area is empty and placement applies no limits.
    QScreen *screen = QGuiApplication::screenAt(m_anchor.center());
    if (!screen && parentWidget())
        screen = parentWidget()->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    move(placement(m_anchor, size(), area));
}

void PopoverFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Also while it is being shown: the layout may set its final size only then.
    if (!m_anchor.isNull())
        place();
}

void PopoverFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Kit::color(Kit::Color::Pop));
    p.setPen(Kit::color(Kit::Color::Border));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void PopoverFrame::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
    // Deferred, because the hide can run inside close, and keyPressEvent is then still executing
    // on this frame.
    deleteLater();
}

void PopoverFrame::keyPressEvent(QKeyEvent *event)
{
    if (!event->matches(QKeySequence::Cancel)) {
        QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
    // Named before the close, so the closing popup hands the focus straight to it.
    const QPointer<QWidget> target = m_focusReturn;
    if (target && target->isVisible())
        target->setFocus(Qt::PopupFocusReason);
    close();
    // Handlers of closed have run by now and may have hidden or deleted the target, so the guarded
    // pointer is tested again.
    if (target && target->isVisible() && QApplication::focusWidget() != target) {
        // The popup may have taken the activation with it; the focus then follows it back.
        if (!target->isActiveWindow())
            target->activateWindow();
        target->setFocus(Qt::PopupFocusReason);
    }
}

void PopoverFrame::changeEvent(QEvent *event)
{
    // The colours are looked up at each paint, so a repaint is enough to follow the palette.
    if (event->type() == QEvent::PaletteChange)
        update();
    QFrame::changeEvent(event);
}

} // namespace Optarium
