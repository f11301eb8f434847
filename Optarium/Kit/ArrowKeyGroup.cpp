/*
 * Makes the members below a container act as one Tab stop with key movement inside it. An event
 * filter on the container and the widgets below it sees a key press before the focused widget
 * does, finds that widget's index in members() and hands a new index to moveTo(). The list is
 * built afresh on each use, so members may come, go or move between presses. The focusChanged
 * signal records the last focused member, which tabStop() prefers and collapse() puts into a
 * caller's Tab chain.
 */
#include "Optarium/Kit/ArrowKeyGroup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>

#include <algorithm>

namespace Optarium::Kit {

ArrowKeyGroup::ArrowKeyGroup(QWidget *container, Qt::Orientations arrows, QScrollArea *scroll,
                             QObject *parent)
    : QObject(parent), m_container(container), m_arrows(arrows), m_scroll(scroll)
{
    // The members hear their keys first (a button would take an arrow for Tab); members made
    // later are caught as they are added.
    if (container)
        watch(container);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // `now` is null when no widget has the focus any more, so isMember() has to accept null.
        if (isMember(now))
            m_last = now;
    });
}

QList<QWidget *> ArrowKeyGroup::members() const
{
    QList<QWidget *> out;
    if (!m_container)
        return out;
    for (QWidget *w : m_container->findChildren<QWidget *>()) {
        // Visibility relative to the container lets the list be built while the container itself
        // is still hidden.
        if (isMember(w) && w->isVisibleTo(m_container))
            out.append(w);
    }
    const QWidget *content = m_container;
    // Only equal tops make a line: members at (40, 0), (0, 24) and (0, 0) come out as (0, 0), (40,
    // 0), (0, 24).
    std::stable_sort(out.begin(), out.end(), [content](const QWidget *a, const QWidget *b) {
        const QPoint pa = a->mapTo(content, QPoint()), pb = b->mapTo(content, QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return out;
}

QWidget *ArrowKeyGroup::preferredStop(const QList<QWidget *> &listed) const
{
    return listed.isEmpty() ? nullptr : listed.first();
}

int ArrowKeyGroup::pageStep(const QWidget *) const
{
    return 0;
}

QWidget *ArrowKeyGroup::tabStop() const
{
    const QList<QWidget *> listed = members();
    // The pointer clears itself when the member is destroyed; the list check also drops one that
    // is now hidden.
    if (m_last && listed.contains(m_last.data()))
        return m_last;
    return preferredStop(listed);
}

QList<QWidget *> ArrowKeyGroup::collapse(const QList<QWidget *> &stops) const
{
    QList<QWidget *> out;
    QWidget *stop = nullptr;
    bool added = false;
    for (QWidget *w : stops) {
        if (!isMember(w)) {
            out.append(w);
        } else if (!added) {
            if (!stop)
                stop = tabStop();
            // With no member shown there is no stop, and the caller's own first member stays in
            // the chain.
            out.append(stop ? stop : w);
            added = true;
        }
    }
    return out;
}

void ArrowKeyGroup::moveTo(int index)
{
    const QList<QWidget *> listed = members();
    if (listed.isEmpty())
        return;
    // Clamping stops movement at the ends instead of wrapping: from index 0, Up asks for -1 and
    // stays at 0.
    QWidget *member = listed.at(std::clamp(index, 0, int(listed.size()) - 1));
    member->setFocus(Qt::OtherFocusReason);
    if (m_scroll)
        m_scroll->ensureWidgetVisible(member, 0, 4);
}

void ArrowKeyGroup::watch(QWidget *widget)
{
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        watch(child);
}

bool ArrowKeyGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            watch(child);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    QWidget *focus = QApplication::focusWidget();
    // A key press the focused widget ignores travels on to its parents, which are filtered too;
    // acting only at the focused widget keeps one press from counting twice.
    if (watched != focus || !isMember(focus))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const QList<QWidget *> listed = members();
    const int at = int(listed.indexOf(focus));
    const bool vertical = m_arrows.testFlag(Qt::Vertical);
    const bool horizontal = m_arrows.testFlag(Qt::Horizontal);
    const int page = pageStep(focus);
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        if (!(key->key() == Qt::Key_Up ? vertical : horizontal))
            return false;
        moveTo(at - 1);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Right:
        if (!(key->key() == Qt::Key_Down ? vertical : horizontal))
            return false;
        moveTo(at + 1);
        return true;
    case Qt::Key_Home:
        moveTo(0);
        return true;
    case Qt::Key_End:
        moveTo(int(listed.size()) - 1);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (page <= 0)
            return false;
        moveTo(key->key() == Qt::Key_PageUp ? at - page : at + page);
        return true;
    default:
        return false;
    }
}

} // namespace Optarium::Kit
