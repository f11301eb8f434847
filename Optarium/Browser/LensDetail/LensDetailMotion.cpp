/*
 * Carries a column of widgets from an old layout to a new one on a single spring that runs from 0
 * to 1. The caller takes positions() before the change, lays the column out, and hands both to
 * start(), which sorts the items into shifts and fades. Each spring value goes through place(),
 * which moves and fades them, reports to the callback, and clears both lists at 1.
 */
#include "Optarium/Browser/LensDetail/LensDetailMotion.h"

#include "Optarium/Kit/Spring.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <cmath>

namespace Optarium {

DetailColumnMotion::DetailColumnMotion(std::function<void(qreal, bool)> follow, QObject *parent)
    : QObject(parent), m_follow(std::move(follow)),
      m_spring(new Kit::SpringAnimation(Kit::Spring{0.5, 0.85}, this))
{
    // Set before the connection is made, so this first value cannot reach place() and the
    // callback.
    m_spring->jumpTo(1.0);
    connect(m_spring, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { place(v.toReal()); });
}

QHash<QWidget *, int> DetailColumnMotion::positions(const QList<QWidget *> &items)
{
    QHash<QWidget *, int> out;
    // Hidden items are left out; their absence from the map is what makes start() fade them in.
    for (QWidget *item : items)
        if (item->isVisible())
            out.insert(item, item->y());
    return out;
}

void DetailColumnMotion::start(const QList<QWidget *> &items, const QHash<QWidget *, int> &before)
{
    // The lists are added to, not cleared, so a move still under way needs finish() first.
    for (QWidget *item : items) {
        if (!item->isVisible())
            continue;
        const auto was = before.constFind(item);
        if (was == before.cend()) {
            // The item must be the effect's parent: place() finds the widget to clear through it.
            auto *effect = new QGraphicsOpacityEffect(item);
            effect->setOpacity(0);
            item->setGraphicsEffect(effect);
            m_fades.append(effect);
        } else if (*was != item->y()) {
            // An item that stood at 120 and is now at 80 gets target 80 and offset 40. It is drawn
            // at 120 for progress 0, at 100 for 0.5, and at 76 for an overshoot of 1.1.
            m_shifts.append({item, item->y(), *was - item->y()});
            item->installEventFilter(this);
        }
    }
    place(0);
    m_spring->jumpTo(0.0);
    m_spring->animateTo(1.0);
}

void DetailColumnMotion::place(qreal progress)
{
    m_progress = progress;
    // The spring's last value is exactly 1; an overshoot on the way is not the end.
    const bool done = progress == 1.0;
    // Without the flag, eventFilter() would take these moves for a layout pass and make them the
    // new targets.
    m_placing = true;
    for (const auto &shift : std::as_const(m_shifts)) {
        if (shift.widget)
            shift.widget->move(shift.widget->x(),
                               shift.target + int(std::lround(shift.offset * (1 - progress))));
    }
    m_placing = false;
    const qreal opacity = qBound<qreal>(0, progress, 1);
    for (const auto &fade : std::as_const(m_fades)) {
        if (!fade)
            continue;
        // Removing the effect deletes it, and the QPointer in the list turns null.
        if (done)
            static_cast<QWidget *>(fade->parent())->setGraphicsEffect(nullptr);
        else
            fade->setOpacity(opacity);
    }
    m_follow(progress, done);
    if (done) {
        for (const auto &shift : std::as_const(m_shifts))
            if (shift.widget)
                shift.widget->removeEventFilter(this);
        m_shifts.clear();
        m_fades.clear();
    }
}

void DetailColumnMotion::finish()
{
    // After a completed move this holds, so a further call does not report the end again.
    if (m_progress == 1.0 && m_shifts.isEmpty() && m_fades.isEmpty())
        return;
    m_spring->stop();
    m_spring->jumpTo(1.0);
    place(1.0);
}

bool DetailColumnMotion::eventFilter(QObject *watched, QEvent *event)
{
    // A layout pass moved a shifting item: that is its new home; keep the spring's offset.
    if (event->type() == QEvent::Move && !m_placing) {
        for (auto &shift : m_shifts) {
            if (shift.widget != watched)
                continue;
            // With offset 40 at progress 0.5, a layout that puts the item at 90 makes 90 the
            // target and draws it at 110.
            shift.target = shift.widget->y();
            m_placing = true;
            shift.widget->move(shift.widget->x(),
                               shift.target + int(std::lround(shift.offset * (1 - m_progress))));
            m_placing = false;
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Optarium
