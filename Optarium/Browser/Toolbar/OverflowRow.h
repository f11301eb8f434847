#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSet>
#include <QSize>

#include <optional>

namespace Optarium {

// How a child of an OverflowRow behaves when the row is too narrow.
enum class OverflowRole {
    pinned, // always shown
    normal, // shown while there is room; dropped from the end first
    more,   // shown only when something had to be dropped
};

// A one-line row of controls that may not all fit. Children that do not fit are not
// removed: they are parked far outside the visible area at their ideal size and hidden (out
// of the Tab chain and of the accessibility tree), so a chip keeps its state (and a panel it
// opened stays open) while it is out of sight, and shows again when there is room.
//
// Every pass measures again; nothing is cached between passes. Widgets hidden by their owner
// take no part (an owner hides a child while the row has it placed).
class OverflowRow final : public QLayout
{
    Q_OBJECT
public:
    struct Child
    {
        QSize ideal;
        OverflowRole role = OverflowRole::normal;
    };

    // Where parked children go: far enough that no screen shows them.
    static constexpr QPoint parkedAt{-100000, -100000};

    // The row's size for the children; the proposed width wins when there is one.
    static QSize measure(std::optional<int> proposedWidth, const QList<Child> &children,
                         qreal spacing);
    // Frames of the children, in child order, for the row's bounds. A parked child's frame
    // starts at parkedAt.
    static QList<QRect> place(const QRect &bounds, const QList<Child> &children, qreal spacing);

    explicit OverflowRow(qreal spacing, QWidget *parent = nullptr);
    ~OverflowRow() override;

    void addWidget(QWidget *widget, OverflowRole role);
    void setRole(QWidget *widget, OverflowRole role);
    OverflowRole role(QWidget *widget) const;
    qreal rowSpacing() const { return m_spacing; }
    // Whether the last pass placed the widget in the row (false when parked or hidden).
    bool isPlaced(QWidget *widget) const;

    // A child added without a role is normal.
    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Entry
    {
        QLayoutItem *item;
        OverflowRole role;
    };
    QList<Child> children(QList<QLayoutItem *> *items) const;

    qreal m_spacing;
    QList<Entry> m_entries;
    QSet<QWidget *> m_parked;
};

} // namespace Optarium
