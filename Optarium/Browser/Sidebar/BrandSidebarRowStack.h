#pragma once

#include "Optarium/Browser/Sidebar/BrandSidebarRow.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QWidget>

#include <optional>

namespace Optarium::Kit {
class SpringAnimation;
}

namespace Optarium {

// Which rows of a stack move when the listed rows change, without widgets. Only rows within a
// pitch of the visible band move (or come in, or go out); the others jump to their places,
// or hide at once, so a long list costs no more per frame than a short one.
struct RowMoves
{
    enum class Kind { stay, enter, leave };
    struct Move
    {
        Kind kind = Kind::stay;
        // Into `listedWere` for stay and enter, into `leavingAt` for leave.
        qsizetype index = 0;
        int from = 0;
        int to = 0;
        bool operator==(const Move &) const = default;
    };

    // `listedWere`: for each listed row in its new order (the i-th goes to i * pitch), where
    // it stood if it was shown before. `leavingAt`: where each shown row that is listed no
    // more stands.
    static QList<Move> plan(const QList<std::optional<int>> &listedWere,
                            const QList<int> &leavingAt, const QRect &visibleBand, int pitch);
};

// The brand rows, one under the other, 2 apart. When the listed brands change the rows that
// stay spring to their new places, new rows come in from the leading edge with a fade and
// rows that are no longer listed go out the same way. Rows far from the visible part of the
// list jump, so a long list costs no more per frame than a short one.
// The stack owns its rows: a row whose brand is gone is handed back with retire() and
// deleted here once no placement or motion refers to it, so nothing walks a deleted row.
// Apart from the sidebar, which decides which rows are listed; the stack decides where each
// goes and how it gets there.
class BrandRowStack final : public QWidget
{
public:
    static constexpr int spacing = 2;

    explicit BrandRowStack(QWidget *parent);

    static int pitch() { return BrandRow::rowHeight() + spacing; }
    static int heightFor(qsizetype rows) { return rows ? int(rows * pitch() - spacing) : 0; }

    // Where a listed row ends up, in this widget.
    int targetTop(const BrandRow *row) const;

    // Takes back a row the sidebar has no brand for any more. It can no longer be clicked
    // and leaves as any row that is no longer listed.
    void retire(BrandRow *row);

    // Shows `listed` in this order and hides every other row. `visibleBand` is the part of
    // this widget in view (for which rows move rather than jump).
    void place(const QList<BrandRow *> &listed, bool animated, const QRect &visibleBand);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Motion
    {
        QPointer<BrandRow> row;
        int from = 0;
        int to = 0;
        RowMoves::Kind kind = RowMoves::Kind::stay;
    };

    void step(qreal progress);

    // Deletes the retired rows that neither the placement nor a motion refers to. Later,
    // not now: the row may be the one whose click is being handled.
    void sweep();

    Kit::SpringAnimation *m_spring;
    QList<BrandRow *> m_listed;
    QList<Motion> m_motions;
    QSet<BrandRow *> m_retired;
    int m_finalHeight = 0;
};

} // namespace Optarium
