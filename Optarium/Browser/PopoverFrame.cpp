/*
 * Shows a content widget in a popup frame next to an anchor rectangle. popUp sizes the frame,
 * finds the screen and asks placement for a position before showing it. Hiding emits closed and
 * schedules deletion, so a frame serves for one showing. An event filter keeps the press that
 * closes the popup from reaching its opener.
 */
#include "Optarium/Browser/PopoverFrame.h"

#include "Optarium/Kit/Palette.h"

#include <QBoxLayout>
#include <QGuiApplication>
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
    // Owned by the popup and destroyed with it. The opener is held in a QPointer because it may go
    // away first.
    OpenerGuard(QWidget *popup, QWidget *opener) : QObject(popup), m_popup(popup), m_opener(opener)
    {
        popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_popup && event->type() == QEvent::MouseButtonPress) {
            const auto *press = static_cast<QMouseEvent *>(event);
            const QPoint global = press->globalPosition().toPoint();
            bool overOpener = false;
            if (m_opener && m_opener->isVisible()) {
                const QRect frame(m_opener->mapToGlobal(QPoint(0, 0)), m_opener->size());
                overOpener = frame.contains(global);
            }
            // Set anew on each press, so a press elsewhere is still replayed to the widget under
            // it.
            m_popup->setAttribute(Qt::WA_NoMouseReplay, overOpener);
        }
        return false;
    }

private:
    QWidget *m_popup;
    QPointer<QWidget> m_opener;
};

} // namespace

void closeWithoutReopening(QWidget *popup, QWidget *opener)
{
    new OpenerGuard(popup, opener);
}

PopoverFrame::PopoverFrame(QWidget *content, QWidget *opener)
    : QFrame(opener, Qt::Popup), m_content(content)
{
    // hideEvent already schedules the deletion, so closing must not delete the frame as well.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    // Leaves one pixel on each side for the border drawn in paintEvent.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(content);
    closeWithoutReopening(this, opener);
}

QPoint PopoverFrame::placement(const QRect &anchor, const QSize &size, const QRect &screen)
{
    // QRect::center rounds down: an anchor at 100 with width 40 has center 119, so adding 1 gives
    // the middle, 120. A popover 200 wide then starts at 20.
    int x = anchor.center().x() + 1 - size.width() / 2;
    int y = anchor.bottom() + 1 + gap;
    if (!screen.isEmpty()) {
        // The inner max keeps the clamp bounds in order when the popover is wider than the screen;
        // it then starts at the left edge.
        x = std::clamp(x, screen.left(),
                       std::max(screen.left(), screen.right() + 1 - size.width()));
        // Moves above the anchor only if it overflows below and fits above; otherwise it stays
        // below.
        if (y + size.height() > screen.bottom() + 1 &&
            anchor.top() - gap - size.height() >= screen.top())
            y = anchor.top() - gap - size.height();
    }
    return QPoint(x, y);
}

void PopoverFrame::popUp(const QRect &anchor)
{
    // Must come first, since placement works from the final size.
    adjustSize();
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    // An anchor centred off every screen falls back to the parent's screen. With none, the empty
    // area turns off the limits in placement.
    if (!screen && parentWidget())
        screen = parentWidget()->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    move(placement(anchor, size(), area));
    show();
}

void PopoverFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Kit::color(Kit::Color::Pop));
    p.setPen(Kit::color(Kit::Color::Border));
    // The half-pixel inset centres the one-pixel line on the edge pixels.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void PopoverFrame::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
    deleteLater();
}

void PopoverFrame::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QFrame::changeEvent(event);
}

} // namespace Optarium
