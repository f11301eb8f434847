/*
 * Turns a new list of brand rows into positions and, when asked, into motion. place() finishes
 * whatever still moves, compares the old and new lists, lets RowMoves::plan choose the rows worth
 * moving and keeps them as m_motions. The spring then drives step(), which sets position and
 * presence for each frame and clears the motions at exactly 1. Retired rows stay alive while
 * m_listed or m_motions holds them; sweep() runs after each change to either and removes the rest.
 */
#include "Optarium/Browser/Sidebar/BrandSidebarRowStack.h"

#include "Optarium/Kit/Spring.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace Optarium {

QList<RowMoves::Move> RowMoves::plan(const QList<std::optional<int>> &listedWere,
                                     const QList<int> &leavingAt, const QRect &visibleBand,
                                     int pitch)
{
    // One pitch is added above and below, so a row just out of view can still slide in. With a
    // pitch of 30 and a band of 0 to 299, a row at 329 counts as near and one at 330 does not.
    const QRect band = visibleBand.adjusted(0, -pitch, 0, pitch);
    const auto near = [&](int y) { return band.intersects(QRect(0, y, 1, pitch)); };
    QList<Move> moves;
    for (qsizetype i = 0; i < listedWere.size(); ++i) {
        const int to = int(i * pitch);
        const std::optional<int> was = listedWere.at(i);
        // A row that crosses the band from far outside also moves if either end is near; a row
        // already in its place needs no motion.
        if (was && *was != to && (near(*was) || near(to)))
            moves.append({Kind::stay, i, *was, to});
        else if (!was && near(to))
            moves.append({Kind::enter, i, to, to});
    }
    for (qsizetype i = 0; i < leavingAt.size(); ++i) {
        if (near(leavingAt.at(i)))
            moves.append({Kind::leave, i, leavingAt.at(i), leavingAt.at(i)});
    }
    return moves;
}

BrandRowStack::BrandRowStack(QWidget *parent)
    : QWidget(parent), m_spring(new Kit::SpringAnimation(Kit::Spring{0.3, 0.85}, this))
{
    setObjectName(u"brandRows"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
    m_spring->jumpTo(1.0);
    connect(m_spring, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { step(v.toReal()); });
}

int BrandRowStack::targetTop(const BrandRow *row) const
{
    // An unlisted row has no target, so its present position is returned.
    const qsizetype i = m_listed.indexOf(const_cast<BrandRow *>(row));
    return i < 0 ? row->y() : int(i * pitch());
}

void BrandRowStack::retire(BrandRow *row)
{
    // A row still listed or in motion survives this sweep and goes after a later place() or step()
    // lets go of it.
    row->setEnabled(false);
    m_retired.insert(row);
    sweep();
}

void BrandRowStack::place(const QList<BrandRow *> &listed, bool animated, const QRect &visibleBand)
{
    if (listed == m_listed && m_motions.isEmpty())
        return;
    // Rows in flight snap to their ends first, so the positions read below as starting points are
    // settled ones. It must run before m_listed is replaced.
    step(1.0);
    m_spring->stop();
    const QList<BrandRow *> before = m_listed;
    m_listed = listed;
    const QSet<BrandRow *> listedSet(listed.cbegin(), listed.cend());
    if (!animated || before.isEmpty()) {
        for (BrandRow *row : findChildren<BrandRow *>(Qt::FindDirectChildrenOnly)) {
            if (!listedSet.contains(row)) {
                row->hide();
                row->setPresence(1);
            }
        }
        for (qsizetype i = 0; i < listed.size(); ++i) {
            BrandRow *row = listed.at(i);
            row->setGeometry(0, int(i * pitch()), width(), BrandRow::rowHeight());
            row->setPresence(1);
            row->show();
        }
        setFixedHeight(heightFor(listed.size()));
        sweep();
        return;
    }
    const QSet<BrandRow *> beforeSet(before.cbegin(), before.cend());
    QList<std::optional<int>> listedWere;
    listedWere.reserve(listed.size());
    for (BrandRow *row : listed) {
        // A row hidden earlier has no meaningful old position, so it counts as entering.
        const bool was = beforeSet.contains(row) && row->isVisible();
        listedWere.append(was ? std::optional(row->y()) : std::nullopt);
    }
    QList<BrandRow *> leaving;
    QList<int> leavingAt;
    for (BrandRow *row : before) {
        if (listedSet.contains(row) || !row->isVisible())
            continue;
        leaving.append(row);
        leavingAt.append(row->y());
    }
    QSet<BrandRow *> goingOut;
    for (const RowMoves::Move &move : RowMoves::plan(listedWere, leavingAt, visibleBand, pitch())) {
        const bool leaves = move.kind == RowMoves::Kind::leave;
        BrandRow *row = leaves ? leaving.at(move.index) : listed.at(move.index);
        m_motions.append({row, move.from, move.to, move.kind});
        if (leaves)
            goingOut.insert(row);
    }
    // Every listed row takes its final place here; step(0.0) below puts only the moving ones back
    // at their start. Rows without a motion have thereby jumped.
    for (qsizetype i = 0; i < listed.size(); ++i) {
        BrandRow *row = listed.at(i);
        row->setGeometry(0, int(i * pitch()), width(), BrandRow::rowHeight());
        row->setPresence(1);
        row->show();
    }
    for (BrandRow *row : std::as_const(leaving))
        if (!goingOut.contains(row))
            row->hide();
    // The stack keeps the taller height until the rows have settled.
    m_finalHeight = heightFor(listed.size());
    setFixedHeight(qMax(height(), m_finalHeight));
    sweep();
    if (m_motions.isEmpty()) {
        setFixedHeight(m_finalHeight);
        return;
    }
    // Sets the first frame before the spring runs, so no row is seen at its final place first.
    step(0.0);
    m_spring->jumpTo(0.0);
    m_spring->animateTo(1.0);
}

void BrandRowStack::resizeEvent(QResizeEvent *event)
{
    for (BrandRow *row : findChildren<BrandRow *>(Qt::FindDirectChildrenOnly))
        row->resize(width(), BrandRow::rowHeight());
    QWidget::resizeEvent(event);
}

void BrandRowStack::step(qreal progress)
{
    if (m_motions.isEmpty())
        return;
    // The spring's last value is exactly 1; an overshoot on the way is not the end.
    const bool done = progress == 1.0;
    // Entering and leaving rows use the bounded value, so they never pass the edge or exceed full
    // presence. Staying rows use the raw one: from 0 to 64 at 1.05 gives 67, a slight overshoot.
    const qreal in = qBound<qreal>(0, progress, 1);
    for (const Motion &m : std::as_const(m_motions)) {
        BrandRow *row = m.row;
        // The guarded pointer is null once the row has been destroyed.
        if (!row)
            continue;
        switch (m.kind) {
        case RowMoves::Kind::stay:
            row->move(0, int(std::lround(m.from + (m.to - m.from) * progress)));
            break;
        case RowMoves::Kind::enter:
            row->move(int(std::lround(-width() * (1 - in))), m.to);
            row->setPresence(in);
            break;
        case RowMoves::Kind::leave:
            row->move(int(std::lround(-width() * in)), m.from);
            row->setPresence(1 - in);
            if (done) {
                // Hidden first, then reset to the leading edge and full presence, ready to be
                // listed again.
                row->hide();
                row->move(0, m.from);
                row->setPresence(1);
            }
            break;
        }
    }
    if (done) {
        // Cleared before the sweep, which would otherwise still find the departed rows in use.
        m_motions.clear();
        setFixedHeight(m_finalHeight);
        sweep();
    }
}

void BrandRowStack::sweep()
{
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        BrandRow *row = *it;
        const bool moving = std::any_of(m_motions.cbegin(), m_motions.cend(),
                                        [row](const Motion &m) { return m.row == row; });
        if (moving || m_listed.contains(row)) {
            ++it;
            continue;
        }
        row->hide();
        row->deleteLater();
        it = m_retired.erase(it);
    }
}

} // namespace Optarium
