/*
 * Lays out widgets in one line and hides those that do not fit. The arithmetic sits in measure and
 * place, which see only sizes and roles; the layout overrides collect these through children, and
 * setGeometry applies the resulting frames. The set m_parked records which widgets the row itself
 * hid, which tells them from widgets hidden by their owner, so whatever hides or shows a child
 * here must keep that set in step.
 */
#include "Optarium/Browser/Toolbar/OverflowRow.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Optarium {

namespace {

// Spacing counts between neighbours only: three children 40 wide with a spacing of 6 need 120 + 2
// * 6 = 132.
qreal neededWidth(const QList<OverflowRow::Child> &children, const QList<int> &indices,
                  qreal spacing)
{
    qreal width = 0;
    for (int i : indices)
        width += children.at(i).ideal.width();
    if (indices.size() > 1)
        width += spacing * qreal(indices.size() - 1);
    return width;
}

} // namespace

QSize OverflowRow::measure(std::optional<int> proposedWidth, const QList<Child> &children,
                           qreal spacing)
{
    int height = 0;
    qreal width = 0;
    for (const Child &c : children) {
        height = std::max(height, c.ideal.height());
        width += c.ideal.width();
    }
    if (children.size() > 1)
        width += spacing * qreal(children.size() - 1);
    // Rounded up, because a width cut to whole pixels could fall short of what place needs: two
    // children of 30 with a spacing of 6.5 need 66.5, and at 66 one would be dropped.
    return QSize(proposedWidth ? *proposedWidth : int(std::ceil(width)), height);
}

QList<QRect> OverflowRow::place(const QRect &bounds, const QList<Child> &children, qreal spacing)
{
    QList<int> pinned, normal, more;
    for (int i = 0; i < children.size(); ++i) {
        switch (children.at(i).role) {
        case OverflowRole::pinned:
            pinned.append(i);
            break;
        case OverflowRole::normal:
            normal.append(i);
            break;
        case OverflowRole::more:
            more.append(i);
            break;
        }
    }
    QList<int> shown = pinned + normal;
    const qreal available = bounds.width();
    if (available < neededWidth(children, shown, spacing)) {
        // The `more` children join before anything is dropped, so their own width is counted. With
        // 150 available, a spacing of 10, three normal children of 50 and a `more` of 20, the row
        // needs 170, then 200 with `more`; dropping the last normal child leaves 140, which fits.
        shown += more;
        // Once the rest fits, the test fails for the remaining children and they stay. Pinned and
        // `more` children are not candidates, so a very narrow row can still run past its bounds.
        for (auto it = normal.crbegin(); it != normal.crend(); ++it) {
            if (available < neededWidth(children, shown, spacing))
                shown.removeOne(*it);
        }
    }

    QList<QRect> frames;
    frames.reserve(children.size());
    qreal x = bounds.x();
    const qreal middle = bounds.y() + bounds.height() / 2.0;
    // Goes in child order, whatever order `shown` has; only membership in that list matters.
    for (int i = 0; i < children.size(); ++i) {
        const QSize ideal = children.at(i).ideal;
        if (!shown.contains(i)) {
            frames.append(QRect(parkedAt, ideal));
            continue;
        }
        // The position is rounded for each child while x stays fractional, so rounding does not
        // add up along the row: with children of 30 and a spacing of 6.5 they start at 0, 37 and
        // 73.
        frames.append(QRect(
            QPoint(int(std::lround(x)), int(std::lround(middle - ideal.height() / 2.0))), ideal));
        x += ideal.width() + spacing;
    }
    return frames;
}

OverflowRow::OverflowRow(qreal spacing, QWidget *parent) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

OverflowRow::~OverflowRow()
{
    // Deletes the layout items only; the widgets belong to their parent widget.
    for (const Entry &e : std::as_const(m_entries))
        delete e.item;
}

void OverflowRow::addWidget(QWidget *widget, OverflowRole role)
{
    // Makes the widget a child of the layout's parent widget, which isPlaced relies on.
    addChildWidget(widget);
    m_entries.append({new QWidgetItem(widget), role});
    invalidate();
}

void OverflowRow::addItem(QLayoutItem *item)
{
    m_entries.append({item, OverflowRole::normal});
    invalidate();
}

void OverflowRow::setRole(QWidget *widget, OverflowRole role)
{
    for (Entry &e : m_entries) {
        if (e.item->widget() == widget && e.role != role) {
            e.role = role;
            invalidate();
        }
    }
}

OverflowRole OverflowRow::role(QWidget *widget) const
{
    for (const Entry &e : m_entries) {
        if (e.item->widget() == widget)
            return e.role;
    }
    return OverflowRole::normal;
}

bool OverflowRow::isPlaced(QWidget *widget) const
{
    // A widget hidden by its owner may keep its last geometry inside the row, so the geometry
    // alone would not tell.
    return widget && !widget->isHidden() && widget->parentWidget() == parentWidget() &&
           widget->geometry().topLeft() != parkedAt && indexOf(widget) >= 0;
}

int OverflowRow::count() const
{
    return int(m_entries.size());
}

QLayoutItem *OverflowRow::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).item : nullptr;
}

QLayoutItem *OverflowRow::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    QLayoutItem *item = m_entries.takeAt(index).item;
    // The row hid this widget, and once it is out of the layout no later pass would show it again.
    if (QWidget *w = item->widget(); w && m_parked.remove(w))
        w->show();
    invalidate();
    return item;
}

Qt::Orientations OverflowRow::expandingDirections() const
{
    return {};
}

QList<OverflowRow::Child> OverflowRow::children(QList<QLayoutItem *> *items) const
{
    QList<Child> out;
    for (const Entry &e : m_entries) {
        // A child the row parked is hidden by the row, not by its owner: it still counts.
        QWidget *w = e.item->widget();
        const bool parked = w && m_parked.contains(w);
        if (e.item->isEmpty() && !parked)
            continue;
        // A widget item reports an empty size while its widget is hidden, so a parked widget is
        // asked directly; otherwise it would seem to need no room and come back too early.
        out.append({parked ? w->sizeHint() : e.item->sizeHint(), e.role});
        if (items)
            items->append(e.item);
    }
    return out;
}

QSize OverflowRow::sizeHint() const
{
    return measure(std::nullopt, children(nullptr), m_spacing);
}

QSize OverflowRow::minimumSize() const
{
    // A zero width lets the window shrink the row below its content, which is when children get
    // parked.
    return QSize(0, measure(0, children(nullptr), m_spacing).height());
}

void OverflowRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    QList<QLayoutItem *> items;
    // The two lists are filled together, so frames.at(i) belongs to items.at(i) even where hidden
    // children were skipped.
    const QList<Child> kids = children(&items);
    const QList<QRect> frames = place(rect, kids, m_spacing);
    for (int i = 0; i < items.size(); ++i) {
        // Straight to the widget: a layout item would clip a frame outside the row.
        QWidget *w = items.at(i)->widget();
        if (!w) {
            items.at(i)->setGeometry(frames.at(i));
            continue;
        }
        w->setGeometry(frames.at(i));
        // Parked out of sight is hidden too, so neither Tab nor a screen reader finds it.
        const bool parked = frames.at(i).topLeft() == parkedAt;
        if (parked && !m_parked.contains(w)) {
            // Recorded before the hide, so a pass that the hide sets off still counts the child.
            m_parked.insert(w);
            w->hide();
        } else if (!parked && m_parked.remove(w)) {
            w->show();
        }
    }
}

} // namespace Optarium
