#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QGraphicsOpacityEffect;
class QWidget;

namespace Optarium {

namespace Kit {
class SpringAnimation;
}

// The detail column's move to another lens of the series: each item that changes place starts
// `offset` away from where the layout puts it (`target`) and springs home; items that were
// hidden fade in. Layout passes during the move update the targets. Apart from the pane,
// which decides when the column moves; this only carries the move out, and tells the pane's
// parts that change with the lens (title, tiles, chips, rows) how far it has come.
class DetailColumnMotion final : public QObject
{
public:
    // `follow` hears each step: the spring's progress (it may overshoot 1 on the way) and
    // whether it is the last.
    DetailColumnMotion(std::function<void(qreal progress, bool done)> follow, QObject *parent);

    // Where the visible items stand, taken before the column changes.
    static QHash<QWidget *, int> positions(const QList<QWidget *> &items);
    // Springs `items`, already laid out for the new lens, from the places in `before`.
    void start(const QList<QWidget *> &items, const QHash<QWidget *, int> &before);
    // Puts everything in its final place at once; nothing when no move is under way.
    void finish();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place(qreal progress);

    struct Shift
    {
        QPointer<QWidget> widget;
        int target = 0;
        int offset = 0;
    };
    std::function<void(qreal, bool)> m_follow;
    Kit::SpringAnimation *m_spring;
    QList<Shift> m_shifts;
    QList<QPointer<QGraphicsOpacityEffect>> m_fades;
    qreal m_progress = 1;
    bool m_placing = false;
};

} // namespace Optarium
