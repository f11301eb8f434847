// Motion of the series list: cards that open and close on the list's spring, share bars
// that ease to new fractions, and the frame timer that drives both until they settle. Keyed
// by row key, so a publication that keeps a row keeps its motion. Apart from the view so
// that the timing is read in one place; animations off, every change lands at once.
#include "Optarium/Browser/SeriesList/SeriesListPrivate.h"

#include "Optarium/Kit/Motion.h"

#include <QEasingCurve>
#include <QTimer>

#include <algorithm>

namespace Optarium {

using namespace SeriesListStyle;

namespace {

// How long the springs run; the card counts as open (for its reveal) a little earlier.
const double listSettle = Kit::springSettleSeconds(listSpring, 0.001);
const double listLogicalEnd = Kit::springSettleSeconds(listSpring, 0.01);

} // namespace

double SeriesListStyle::easeOut(double t)
{
    static const QEasingCurve curve = Kit::easeOutCurve();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

void SeriesListView::Private::retargetBars()
{
    const qint64 t = now();
    const bool animate = Kit::animationsEnabled();
    for (int i = 0; i < 3; ++i) {
        BarMotion &b = barMotion[i];
        const double f = bars.at(i).fraction();
        if (b.shown < 0 || !animate) {
            b = {f, f, f, t};
        } else if (f != b.to) {
            // The delay holds the current width; the ease then runs from there.
            const double at = b.shown;
            b = {at, at, f, t + barDelayMs};
            startFrames();
        }
    }
}

void SeriesListView::Private::syncExpanded(const QSet<QString> &next)
{
    const bool animate = Kit::animationsEnabled();
    const qint64 t = now();
    for (const QString &key : next) {
        if (expanded.contains(key))
            continue;
        if (!animate) {
            cards.remove(key);
            continue;
        }
        // A card that is still closing reopens from where it is.
        const auto it = cards.constFind(key);
        const double from = it == cards.cend() ? 0.0 : it->value;
        cards.insert(key, {from, 1.0, t, from, false, false});
        startFrames();
    }
    for (const QString &key : std::as_const(expanded)) {
        if (next.contains(key))
            continue;
        pendingReveal.remove(key);
        if (!animate) {
            cards.remove(key);
            rulerShownAt.remove(key);
            continue;
        }
        const double from = cardValue(key);
        cards.insert(key, {from, 0.0, t, from, false, true});
        startFrames();
    }
    // Told once the rows answer with the new state.
    const QSet<QString> changed = (next - expanded) + (expanded - next);
    expanded = next;
    for (const QString &key : changed)
        notifyExpanded(key);
}

double SeriesListView::Private::cardValue(const QString &seriesKey) const
{
    const auto it = cards.constFind(seriesKey);
    return it == cards.cend() ? 1.0 : it->value;
}

void SeriesListView::Private::startFrames()
{
    if (!frame->isActive())
        frame->start();
}

void SeriesListView::Private::tick()
{
    const qint64 t = now();
    bool busy = false;
    bool heights = false;
    bool erased = false;
    for (auto it = cards.begin(); it != cards.end();) {
        CardMotion &c = it.value();
        if (!c.settled) {
            const double s = (t - c.start) / 1000.0;
            const bool done = s >= listSettle;
            c.value = done ? c.to : c.from + (c.to - c.from) * Kit::springStep(listSpring, s);
            c.settled = done;
            heights = true;
            busy = busy || !done;
            // The reveal follows once the card is as good as open.
            if (c.to == 1 && !c.revealed && (done || s >= listLogicalEnd)) {
                c.revealed = true;
                if (pendingReveal.contains(it.key()))
                    QTimer::singleShot(0, q, [this] { relayout(); });
            }
        }
        if (c.settled && c.to == 0) {
            rulerShownAt.remove(it.key());
            it = cards.erase(it);
            erased = true;
            continue;
        }
        ++it;
    }
    for (BarMotion &b : barMotion) {
        if (t >= b.start) {
            const double k = easeOut(double(t - b.start) / barMs);
            b.shown = k >= 1 ? b.to : b.from + (b.to - b.from) * k;
        }
        busy = busy || b.shown != b.to;
    }
    for (const auto &shown : std::as_const(rulerShownAt)) {
        if (t < shown.second)
            busy = true;
    }
    if (erased)
        updateCards();
    if (erased || heights) {
        layout(true);
        reportVisibility();
    }
    q->viewport()->update();
    if (!busy)
        frame->stop();
}

} // namespace Optarium
