#include "Optarium/Kit/Keyboard.h"

#include "Optarium/Kit/Palette.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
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
#include <vector>

namespace Optarium::Kit {

namespace {

// The ring drawn around a focused button that has none of its own.
class FocusRing final : public QFocusFrame
{
public:
    using QFocusFrame::QFocusFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QWidget *target = widget();
        if (!target)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color(Color::Indigo, 0.8), 2));
        p.setBrush(Qt::NoBrush);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        const qreal radius = std::min<qreal>(7, r.height() / 2);
        p.drawRoundedRect(r, radius, radius);
    }
};

class KeyboardHabits final : public QObject
{
public:
    explicit KeyboardHabits(QObject *parent) : QObject(parent)
    {
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget *, QWidget *now) { follow(now); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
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
        case QEvent::FocusIn: {
            // Tab into a scroll area shows the control it lands on, wherever the area was
            // scrolled (Qt does so only when the scroll area itself moves the focus).
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (auto *widget = qobject_cast<QWidget *>(watched);
                widget && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
                revealInScrollAreas(widget);
            break;
        }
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

    void follow(QWidget *now)
    {
        auto *button = qobject_cast<QAbstractButton *>(now);
        const bool wanted = button && !button->property(ownFocusRingProperty).toBool();
        if (!wanted) {
            if (m_ring)
                m_ring->setWidget(nullptr);
            return;
        }
        // The ring lives among the button's siblings; it is made again when those go.
        if (!m_ring)
            m_ring = new FocusRing(nullptr);
        m_ring->setWidget(button);
    }

    QPointer<FocusRing> m_ring;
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
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget);
        button && button->autoExclusive() && !button->isChecked()) {
        // A one-of-several group is one stop: its checked button, or its first without one.
        const QWidget *parent = button->parentWidget();
        const auto siblings =
            parent ? parent->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly)
                   : QList<QAbstractButton *>();
        for (const QAbstractButton *other : siblings) {
            if (other != button && other->autoExclusive() && other->isChecked() &&
                other->isVisible())
                return false;
        }
        for (const QAbstractButton *other : siblings) {
            if (other->autoExclusive() && other->isVisible())
                return other == button;
        }
    }
    return true;
}

bool actsOnPress(const QKeyEvent *event)
{
    return !event->isAutoRepeat();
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
