#include "Optarium/Account/DrawnTabOrder.h"

#include <QChildEvent>
#include <QLayout>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace Optarium::Account {

namespace {

bool isTabStop(const QWidget *widget)
{
    // A widget with a focus proxy hands its focus on; the proxy is the stop.
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy();
}

void collect(QWidget *widget, QWidget *root, QList<QWidget *> &stops);

void collectLayout(QLayout *layout, QWidget *root, QList<QWidget *> &stops,
                   QSet<QWidget *> &visited)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *child = item->widget()) {
            visited.insert(child);
            collect(child, root, stops);
        } else if (QLayout *inner = item->layout()) {
            collectLayout(inner, root, stops, visited);
        }
    }
}

void collect(QWidget *widget, QWidget *root, QList<QWidget *> &stops)
{
    if (widget != root && widget->isWindow())
        return;
    if (isTabStop(widget))
        stops.append(widget);
    QSet<QWidget *> visited;
    if (QLayout *layout = widget->layout())
        collectLayout(layout, root, stops, visited);
    // Children outside any layout (a scroll area's viewport, a page not yet laid out) in
    // the order they were made.
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !visited.contains(child))
            collect(child, root, stops);
    }
}

class DrawnTabOrder final : public QObject
{
public:
    explicit DrawnTabOrder(QWidget *root) : QObject(root), m_root(root) { watch(root); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            // Not yet whole: only watched, ordered once it is polished.
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
                watch(child);
            break;
        case QEvent::ChildPolished:
            reorder();
            break;
        case QEvent::Polish:
            if (watched == m_root)
                reorder();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watch(QWidget *widget)
    {
        if (widget != m_root && widget->isWindow())
            return;
        widget->installEventFilter(this);
        for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            watch(child);
    }

    void reorder()
    {
        if (!m_root)
            return;
        const QList<QWidget *> stops = drawnTabStops(m_root);
        for (qsizetype i = 1; i < stops.size(); ++i)
            QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
        // A widget that hands its focus to a child of its own (a web view to its page) is
        // reached by Tab too, at its own place in the chain. Setting the proxy again puts it
        // back in front of its children, which now stand where they are drawn; inner ones
        // first, so an outer one follows them.
        const QList<QWidget *> all = m_root->findChildren<QWidget *>();
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            QWidget *widget = *it;
            QWidget *proxy = widget->focusProxy();
            if (proxy && widget->isAncestorOf(proxy) && widget->window() == m_root->window())
                widget->setFocusProxy(proxy);
        }
    }

    QPointer<QWidget> m_root;
};

} // namespace

QList<QWidget *> drawnTabStops(QWidget *root)
{
    QList<QWidget *> stops;
    if (root)
        collect(root, root, stops);
    return stops;
}

void keepDrawnTabOrder(QWidget *root)
{
    new DrawnTabOrder(root);
}

} // namespace Optarium::Account
