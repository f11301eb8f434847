/*
 * Moves the keyboard focus through the rows of the brand sidebar with the arrow, Home, End and
 * Page keys. An event filter sits on the scroll content and the widgets below it; a key press on
 * the focused row becomes an index into rows(), and moveTo() clamps it, focuses that row and
 * scrolls it into view. The list is gathered anew for each use, so added, hidden or moved rows
 * need no bookkeeping. The application's focus signal records the last focused row for tabStop().
 */
#include "Optarium/Browser/BrandListKeys.h"

#include "Optarium/Browser/BrandSidebar.h"
#include "Optarium/Browser/HoverRow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace Optarium {

// The scroll area is looked up by name once, so the sidebar must have created it before this
// object.
BrandListKeys::BrandListKeys(BrandSidebar *sidebar)
    : QObject(sidebar), m_sidebar(sidebar),
      m_scroll(sidebar->findChild<QAbstractScrollArea *>(u"brandScroll"_s))
{
    // The rows hear their keys first (a button would take Down for Tab); rows made later
    // are caught as they are added.
    if (auto *area = qobject_cast<QScrollArea *>(m_scroll); area && area->widget())
        watch(area->widget());
    // Also catches focus gained by mouse or Tab. Focus that leaves the list keeps the remembered
    // row.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (isRow(now))
            m_last = now;
    });
}

bool BrandListKeys::isRow(const QWidget *widget) const
{
    if (!widget || !qobject_cast<const HoverRow *>(widget))
        return false;
    const QString name = widget->objectName();
    return (name == u"allBrandsRow"_s || name.startsWith(u"brandRow:"_s)) &&
           m_sidebar->isAncestorOf(widget);
}

QList<QWidget *> BrandListKeys::rows() const
{
    QList<QWidget *> out;
    const QWidget *content = m_scroll ? static_cast<QScrollArea *>(m_scroll)->widget() : nullptr;
    if (!content)
        return out;
    for (QWidget *w : content->findChildren<QWidget *>()) {
        if (isRow(w) && w->isVisibleTo(content))
            out.append(w);
    }
    // findChildren() follows the object tree, not the screen. Mapping to the content widget makes
    // rows from different parents comparable by height.
    std::stable_sort(out.begin(), out.end(), [content](const QWidget *a, const QWidget *b) {
        return a->mapTo(content, QPoint()).y() < b->mapTo(content, QPoint()).y();
    });
    return out;
}

// Prefers the last focused row while it is still listed, then the topmost selected brand, then the
// first row; null for an empty list.
QWidget *BrandListKeys::tabStop() const
{
    const QList<QWidget *> listed = rows();
    if (m_last && listed.contains(m_last.data()))
        return m_last;
    const BrandSidebar::OptionalKeySet &selection = m_sidebar->selection();
    for (QWidget *row : listed) {
        const QString name = row->objectName();
        // The key is the rest of the name after the prefix: "brandRow:abc" is looked up as "abc".
        if (selection && name.startsWith(u"brandRow:"_s) &&
            selection->contains(name.mid(int(qstrlen("brandRow:")))))
            return row;
    }
    return listed.isEmpty() ? nullptr : listed.first();
}

void BrandListKeys::moveTo(int index, Qt::FocusReason reason)
{
    const QList<QWidget *> listed = rows();
    if (listed.isEmpty())
        return;
    // Out-of-range targets stop at the ends: with 5 rows, -1 becomes 0 and 7 becomes 4.
    QWidget *row = listed.at(std::clamp(index, 0, int(listed.size()) - 1));
    row->setFocus(reason);
    if (auto *area = qobject_cast<QScrollArea *>(m_scroll))
        area->ensureWidgetVisible(row, 0, 4);
}

void BrandListKeys::watch(QWidget *widget)
{
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        watch(child);
}

bool BrandListKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        // A child may still be under construction at this point, so it is only watched; whether it
        // is a row is decided at the key press.
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            watch(child);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    QWidget *focus = QApplication::focusWidget();
    // An unhandled key press travels on to the parent widgets, which are watched too; only its
    // arrival at the focused row counts.
    if (watched != focus || !isRow(focus))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const QList<QWidget *> listed = rows();
    const int at = int(listed.indexOf(focus));
    // One row less than fits, so a row of context remains: a viewport of 300 and rows of 30 give
    // 9. The two max() calls rule out a division by zero and a step below 1.
    const int page =
        std::max(1, (m_scroll->viewport()->height() / std::max(1, focus->height())) - 1);
    switch (key->key()) {
    case Qt::Key_Up:
        // Handled even at the first row, where the clamp keeps the focus in place, so the key does
        // not go on to the button.
        moveTo(at - 1, Qt::OtherFocusReason);
        return true;
    case Qt::Key_Down:
        moveTo(at + 1, Qt::OtherFocusReason);
        return true;
    case Qt::Key_Home:
        moveTo(0, Qt::OtherFocusReason);
        return true;
    case Qt::Key_End:
        moveTo(int(listed.size()) - 1, Qt::OtherFocusReason);
        return true;
    case Qt::Key_PageUp:
        moveTo(at - page, Qt::OtherFocusReason);
        return true;
    case Qt::Key_PageDown:
        moveTo(at + page, Qt::OtherFocusReason);
        return true;
    default:
        return false;
    }
}

} // namespace Optarium
