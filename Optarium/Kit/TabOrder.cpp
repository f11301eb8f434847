#include "Optarium/Kit/Keyboard.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace Optarium::Kit {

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

} // namespace Optarium::Kit
