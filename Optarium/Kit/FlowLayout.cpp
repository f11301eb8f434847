/*
 * Lays children out in rows, with the arithmetic kept in two static functions that know nothing of
 * widgets. measure() gives the size for a width and serves the size hint and heightForWidth();
 * place() gives the rectangles that setGeometry() applies. Both must wrap by the same rule, or the
 * height reserved would not fit the rows drawn.
 */
#include "Optarium/Kit/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <limits>

namespace Optarium::Kit {

QSize FlowLayout::measure(const QList<QSize> &sizes, std::optional<int> width, int spacing)
{
    // An open width becomes the largest 64-bit value, so no child ever passes it.
    const qint64 available = width ? *width : std::numeric_limits<qint64>::max();
    qint64 x = 0, y = 0, rowHeight = 0, widest = 0;
    for (const QSize &s : sizes) {
        // With three children 40 wide, width 100 and spacing 6, the second ends at 86 and fits;
        // the third would end at 132 and wraps. At 20 high, the two rows make 46.
        if (x > 0 && x + s.width() > available) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        // Taken before the spacing is added, so the gap after the last child is not counted.
        widest = qMax(widest, x + s.width());
        x += s.width() + spacing;
        rowHeight = qMax<qint64>(rowHeight, s.height());
    }
    return QSize(width ? *width : int(widest), int(y + rowHeight));
}

QList<QRect> FlowLayout::place(const QList<QSize> &sizes, const QRect &bounds, int spacing)
{
    QList<QRect> rects;
    rects.reserve(sizes.size());
    const qint64 left = bounds.left();
    // QRect's right() is one less than left + width.
    const qint64 right = qint64(bounds.left()) + bounds.width();
    qint64 x = left, y = bounds.top(), rowHeight = 0;
    for (const QSize &s : sizes) {
        if (x > left && x + s.width() > right) {
            y += rowHeight + spacing;
            x = left;
            rowHeight = 0;
        }
        // A child wider than a whole line is narrowed to it.
        rects.append(
            QRect(int(x), int(y), int(std::min<qint64>(s.width(), right - x)), s.height()));
        // Advances by the full width even if the child was narrowed: 130 in a line of 100 puts x
        // at 136, so the next child wraps.
        x += s.width() + spacing;
        rowHeight = qMax<qint64>(rowHeight, s.height());
    }
    return rects;
}

FlowLayout::FlowLayout(int spacing, QWidget *parent) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, and takeAt() hands each over to be deleted here; it returns null
    // once the list is empty.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::setSpacing(int spacing)
{
    m_spacing = spacing;
    invalidate();
}

int FlowLayout::spacing() const
{
    return m_spacing;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Qt walks a layout by index until it gets null, so an index past the end has to be answered
    // that way.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

QList<QSize> FlowLayout::visibleSizes() const
{
    QList<QSize> sizes;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            sizes.append(item->sizeHint());
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // A width smaller than the margins counts as 0, which puts each child of nonzero width on its
    // own row.
    const int inner = qMax(0, width - m.left() - m.right());
    return measure(visibleSizes(), inner, m_spacing).height() + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    return measure(visibleSizes(), std::nullopt, m_spacing).grownBy(m);
}

QSize FlowLayout::minimumSize() const
{
    // The layout takes whatever width it is given (a wider child is narrowed to the line
    // rather than widening its container); the height then follows from heightForWidth.
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    QList<QLayoutItem *> shown;
    QList<QSize> sizes;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // Hidden children are left out of both lists alike, so index i means the same child in
        // `shown` and `rects`.
        shown.append(item);
        sizes.append(item->sizeHint());
    }
    const QList<QRect> rects = place(sizes, inner, m_spacing);
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown.at(i)->setGeometry(rects.at(i));
}

} // namespace Optarium::Kit
