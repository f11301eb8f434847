// The series list as a widget: it owns the state, reads the store, turns its signals into
// one relayout per change, and answers scrolling, clicks, keys and focus. What a row is and
// where it lies (SeriesListLayout), how tall it is (SeriesListHeights.cpp), how it is painted
// (SeriesListPainter.cpp), how it moves (SeriesListMotion.cpp) and what screen readers see
// (SeriesListAccessible.cpp) live in units of their own.
#include "Optarium/Browser/SeriesList/SeriesListView.h"

#include "Optarium/Browser/OnScreenBrands.h"
#include "Optarium/Browser/SeriesList/FocalRuler.h"
#include "Optarium/Browser/SeriesList/ListReveal.h"
#include "Optarium/Browser/SeriesList/SeriesListAccessible.h"
#include "Optarium/Browser/SeriesList/SeriesListPrivate.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/ViewSettings.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Optarium {

using namespace Qt::Literals::StringLiterals;
using namespace SeriesListStyle;
using LensCore::SeriesGroup;
using Item = SeriesListLayout::Item;
using Kind = SeriesListLayout::Kind;
using Target = SeriesListTarget;

// The scroll area base is constructed before this object, so its viewport already exists to give
// the badges their pixel ratio.
SeriesListView::Private::Private(SeriesListView *view) : q(view), texts(view->viewport()) {}

// Returns true only when new groups were read. The focal range and the expanded set are taken over
// in either case, so a false result can still call for a card update.
bool SeriesListView::Private::readStore()
{
    if (!store)
        return false;
    // Distinguishes a brand choice that is present but empty from no choice at all.
    noBrandPicked = store->brands() && store->brands()->isEmpty();
    // Compared before the new range is stored below; afterwards the change could no longer be
    // seen.
    if (focalLow != store->focalLow() || focalHigh != store->focalHigh())
        cardGeometry.clear();
    focalLow = store->focalLow();
    focalHigh = store->focalHigh();
    syncExpanded(store->expanded());

    // Opening a card or picking brands publishes nothing new: the counts stand.
    if (store->visibleRevision() == readRevision && readRevision >= 0)
        return false;
    // From here on the publication is new, and geometry kept for the old groups must not be used
    // with it.
    readRevision = store->visibleRevision();
    cardGeometry.clear();
    groups = store->visibleGroups();
    visible = store->visible();
    bars = shareBars(groups);
    retargetBars();
    return true;
}

// Builds all rows from the groups read last. A brand is prominent only when it is the single group
// listed and also the store's single brand, so a search that happens to leave one group does not
// count.
void SeriesListView::Private::rebuildItems()
{
    prominent.reset();
    const auto single = store ? store->singleBrandKey() : std::nullopt;
    if (groups.size() == 1 && single && groups.constFirst().id == *single)
        prominent = *single;
    dropCardMotion(list.rebuild(groups, prominent, visible.isEmpty(), cardKeys()));
    retireAccessibleRows(false);
}

// The lighter path for unchanged groups: rows stay and only the set of cards among them is
// replaced.
void SeriesListView::Private::updateCards()
{
    dropCardMotion(list.setCards(cardKeys()));
    retireAccessibleRows(false);
}

QSet<QString> SeriesListView::Private::cardKeys() const
{
    // A closing card stays until its motion ends.
    QSet<QString> withCard = expanded;
    // With A expanded and B closing, the result holds both: B has left expanded but still has an
    // entry in cards.
    for (auto it = cards.cbegin(); it != cards.cend(); ++it)
        withCard.insert(it.key());
    return withCard;
}

// Motion of cards whose series left the results is dropped with them.
void SeriesListView::Private::dropCardMotion(const QSet<QString> &listed)
{
    for (auto it = cards.begin(); it != cards.end();) {
        if (listed.contains(it.key())) {
            ++it;
        } else {
            // Removed before the erase, which destroys the key this line reads.
            rulerShownAt.remove(it.key());
            it = cards.erase(it);
        }
    }
}

// Collects the rows now on screen with their brand ids and tells the receiver only the differences
// from the last report. It depends on scroll position and row positions, so it runs after a layout
// or a scroll.
void SeriesListView::Private::reportVisibility()
{
    QHash<QString, QString> now;
    const auto add = [&](int index) {
        const Item &item = list.at(index);
        now.insert(item.key, groups.at(item.group).id);
    };
    // A hidden list (the lens table shown instead) has no rows on screen.
    if (q->isVisible()) {
        const int y0 = scrollY();
        // A pinned header counts while part of it shows: 40 high at offset -39 leaves one pixel,
        // at -40 none.
        if (const auto pinned = list.pinnedHeader(y0);
            pinned && list.at(pinned->item).height + pinned->offset > 0)
            add(pinned->item);
        for (const int index : list.onScreen(y0, y0 + q->viewport()->height()))
            add(index);
    }
    // Without a receiver the rows are still recorded.
    if (!onScreen) {
        reported = now;
        return;
    }
    const QPointer<OnScreenBrands> target = onScreen;
    // Rows that left are reported first, under the brand id they were announced with.
    for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
        if (!now.contains(it.key()))
            target->setRow(it.key(), it.value(), false);
    }
    // A row that kept its key but moved to another brand is announced again with the new id.
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (reported.value(it.key()) != it.value())
            target->setRow(it.key(), it.value(), true);
    }
    // Replaced last, since both loops compare against the previous report.
    reported = now;
}

// Requests add up until the relayout: once one of them asks for new rows, a later one for cards
// alone does not take that back.
void SeriesListView::Private::scheduleRelayout(bool rows)
{
    dataDirty = true;
    rowsDirty = rowsDirty || rows;
    // A running timer is left alone, so a burst of signals ends in a single relayout.
    if (!relayoutTimer->isActive())
        relayoutTimer->start();
}

// Brings the widget up to date in a fixed order: store, rows, positions, visibility report,
// repaint. Later steps use the results of earlier ones.
void SeriesListView::Private::relayout()
{
    // A direct call does the work of a waiting one, so the timer need not fire too.
    relayoutTimer->stop();
    bool cardsOnly = false;
    if (dataDirty) {
        // Read before the choice of path, because this also updates the expanded set the cards are
        // made from.
        const bool published = readStore();
        cardsOnly = !published && !rowsDirty;
        if (cardsOnly)
            updateCards();
        else
            rebuildItems();
        dataDirty = false;
        rowsDirty = false;
        // Screen readers read the rows again.
        if (QAccessible::isActive()) {
            QAccessibleEvent event(q, QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&event);
        }
    }
    layout(cardsOnly);
    reportVisibility();
    q->viewport()->update();
    // Cards that opened with nothing left to animate reveal themselves now.
    for (auto it = pendingReveal.begin(); it != pendingReveal.end();) {
        // A card still opening keeps its request for a later relayout; one that is settled,
        // already revealed or without motion is handled now.
        const auto card = cards.constFind(it.key());
        if (card != cards.cend() && !card->settled && !card->revealed) {
            ++it;
            continue;
        }
        // Key and header are copied out because the erase destroys the entry.
        const QString key = it.key();
        const auto header = it.value();
        it = pendingReveal.erase(it);
        reveal->reveal(key, {u"card:"_s + key}, header);
    }
}

// Creates the timers and the reveal helper first, as the signal handlers and the closing relayout
// use them. Store and settings may each be null; their connections are then left out.
SeriesListView::SeriesListView(CatalogStore *store, OnScreenBrands *onScreen,
                               Kit::ViewSettings *settings, QWidget *parent)
    : QAbstractScrollArea(parent), d(std::make_unique<Private>(this))
{
    d->store = store;
    d->onScreen = onScreen;
    d->settings = settings;
    d->clock.start();
    // The helper asks for a row's place by key each time, so it gets the position after the latest
    // layout.
    d->reveal = new ListReveal(
        this, [this](const QString &key) { return rowRect(key); }, this);
    d->frame = new QTimer(this);
    // A coarse timer may drift by several percent, which would show as uneven motion.
    d->frame->setTimerType(Qt::PreciseTimer);
    d->frame->setInterval(frameMs);
    connect(d->frame, &QTimer::timeout, this, [this] { d->tick(); });
    // Every store signal of one change lands in one relayout on the next turn.
    d->relayoutTimer = new QTimer(this);
    d->relayoutTimer->setSingleShot(true);
    d->relayoutTimer->setInterval(0);
    connect(d->relayoutTimer, &QTimer::timeout, this, [this] { d->relayout(); });

    setFrameShape(QFrame::NoFrame);
    // Rows are as wide as the viewport, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // paintEvent fills the background itself.
    viewport()->setAutoFillBackground(false);
    // Every paint fills its whole region, which also lets a scroll move pixels.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(u"seriesList"_s);
    setFocusPolicy(Qt::StrongFocus);
    installSeriesListAccessibility();
    setAccessibleName(u"Series"_s);

    if (store) {
        const auto dirty = [this] { d->scheduleRelayout(); };
        connect(store, &CatalogStore::visibleGroupsChanged, this, dirty);
        connect(store, &CatalogStore::visibleChanged, this, dirty);
        connect(store, &CatalogStore::brandsChanged, this, dirty);
        // Expanding changes no groups, so this asks for cards only.
        connect(store, &CatalogStore::expandedChanged, this,
                [this] { d->scheduleRelayout(false); });
        connect(store, &CatalogStore::focalLowChanged, this, dirty);
        connect(store, &CatalogStore::focalHighChanged, this, dirty);
        // Caches that depend on catalog data are emptied before the relayout that would read them.
        connect(store, &CatalogStore::lensesChanged, this, [this] {
            // A new catalog: titles and mounts of a key may have changed.
            d->seriesInfo.clear();
            d->strips.clear();
            d->cardGeometry.clear();
            d->scheduleRelayout();
        });
    }
    if (settings) {
        const auto readUnits = [this] {
            Units u;
            // A setting that is missing leaves the default unit in place.
            u.dist = d->settings->string(u"unitDist"_s, u.dist);
            u.weight = d->settings->string(u"unitWeight"_s, u.weight);
            u.dim = d->settings->string(u"unitDim"_s, u.dim);
            // Equal units need no new strips, geometry or layout.
            if (u == d->units)
                return;
            d->units = u;
            d->strips.clear();
            d->cardGeometry.clear();
            d->scheduleRelayout();
        };
        readUnits();
        connect(settings, &Kit::ViewSettings::changed, this, [readUnits](const QString &key) {
            if (key == u"unitDist"_s || key == u"unitWeight"_s || key == u"unitDim"_s)
                readUnits();
        });
    }
    // Laid out at once, so rows can be asked for as soon as the constructor returns; a relayout
    // that readUnits has scheduled is absorbed here.
    d->relayout();
}

// Runs while the private part is still whole: accessible rows are retired first, then the rows
// last reported are removed from the receiver.
SeriesListView::~SeriesListView()
{
    d->retireAccessibleRows(true);
    if (d->onScreen) {
        const QPointer<OnScreenBrands> target = d->onScreen;
        for (auto it = d->reported.cbegin(); it != d->reported.cend(); ++it)
            target->removeRow(it.key());
    }
}

ListReveal *SeriesListView::reveal() const
{
    return d->reveal;
}

QStringList SeriesListView::rowKeys() const
{
    QStringList keys;
    keys.reserve(d->list.size());
    for (const Item &item : d->list.items())
        keys.append(item.key);
    return keys;
}

// In content coordinates, without the scroll offset, unlike lensRect, whose rectangles are
// relative to the viewport. A key that is not listed gives no value.
std::optional<QRect> SeriesListView::rowRect(const QString &rowKey) const
{
    for (int i = 0; i < d->list.size(); ++i) {
        if (d->list.at(i).key == rowKey)
            return QRect(0, d->list.top(i), viewport()->width(), d->list.at(i).height);
    }
    return std::nullopt;
}

// Searches the open cards for a lens and returns its ruler mark or its line, in viewport
// coordinates. Marks are made from all lenses of the series and lines from its lenses list, so the
// two searches need not find the same lenses.
std::optional<QRect> SeriesListView::Private::lensRect(const QString &lensId, bool mark)
{
    for (int i = 0; i < list.size(); ++i) {
        const Item &item = list.at(i);
        if (item.kind != Kind::Card)
            continue;
        const SeriesGroup &group = groups.at(item.group).series.at(item.series);
        const int top = list.top(i) + rowPad - scrollY();
        if (mark) {
            // The ruler is inset 14 from the content on both sides, hence 28 less.
            const FocalRuler ruler{focalLow, focalHigh, double(contentWidth() - 28)};
            for (const FocalRuler::Mark &mk : ruler.marks(group.all)) {
                if (mk.lensId != lensId)
                    continue;
                const double cx = inset + 14 + (mk.dot() ? mk.x0 : (mk.x0 + mk.x1) / 2);
                // A bar from 100 to 140 gives a width of 40 around 120; a very short one still
                // gets 4, and a dot 22 around its point.
                const double w = mk.dot() ? 22 : std::max(mk.x1 - mk.x0, 4.0);
                return QRectF(cx - w / 2, top + 16 + 0.5 - 11, w, 22).toAlignedRect();
            }
            continue;
        }
        // lineTops holds one entry more than there are lines, so the last line also finds its end
        // at l + 1.
        const CardGeometry &g = cardGeometryOf(group);
        for (qsizetype l = 0; l < group.lenses.size(); ++l) {
            if (group.lenses.at(l)->id() == lensId)
                return QRect(inset, top + g.lineTops[l], contentWidth(),
                             g.lineTops[l + 1] - g.lineTops[l]);
        }
    }
    return std::nullopt;
}

std::optional<QRect> SeriesListView::lensLineRect(const QString &lensId) const
{
    return d->lensRect(lensId, false);
}

std::optional<QRect> SeriesListView::rulerMarkRect(const QString &lensId) const
{
    return d->lensRect(lensId, true);
}

// Finds what lies under a viewport position, testing from the topmost layer down: pinned header,
// then row, and inside a card ruler marks before lens lines.
SeriesListTarget SeriesListView::Private::targetAt(const QPoint &pos)
{
    if (const auto pinned = list.pinnedHeader(scrollY())) {
        // The header hides the rows below it: 40 high at offset -12, it makes the top 28 pixels
        // inert.
        if (pos.y() < list.at(pinned->item).height + pinned->offset)
            return {};
    }
    const int i = list.itemAt(pos.y() + scrollY());
    // Positions below the last row belong to no item.
    if (i < 0 || pos.y() + scrollY() >= list.total())
        return {};
    const Item &item = list.at(i);
    if (item.kind == Kind::Series)
        return {Target::What::Series, item.key, {}};
    // A card that is not fully open takes no clicks, since its contents are still moving.
    if (item.kind != Kind::Card || cardValue(groups.at(item.group).series.at(item.series).id) < 1)
        return {};
    const SeriesGroup &group = groups.at(item.group).series.at(item.series);
    const QList<FocalRuler::Mark> marks =
        FocalRuler{focalLow, focalHigh, double(contentWidth() - 28)}.marks(group.all);
    // The ruler's origin: 14 in from the card, its baseline 16 below the card's top.
    const QPointF rulerOrigin(inset + 14, list.top(i) + rowPad - scrollY() + 16);
    // The half pixel aims at the centre of the pixel that was hit.
    if (const auto hit = FocalRuler::markAt(marks, QPointF(pos) + QPointF(0.5, 0.5) - rulerOrigin))
        return {Target::What::Mark, group.id, marks.at(*hit).lensId};
    for (const auto &lens : group.lenses) {
        if (const auto r = lensRect(lens->id(), false); r && r->contains(pos))
            return {Target::What::Line, group.id, lens->id()};
    }
    return {};
}

bool SeriesListView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        // Colours leave all sizes as they are, so a repaint is enough.
        d->texts.clearColours();
        d->strips.clear();
        viewport()->update();
        break;
    case QEvent::FontChange:
        // Text sizes change with the font, so whatever was measured from it goes and the rows are
        // laid out again.
        d->texts.clearFonts();
        d->seriesInfo.clear();
        d->strips.clear();
        d->cardGeometry.clear();
        d->scheduleRelayout();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::event(event);
}

void SeriesListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Done at once, not scheduled, so the next paint already has the new width. The store is not
    // read again.
    d->layout();
    d->reportVisibility();
    viewport()->update();
}

// Small scrolls move the pixels already drawn. In a viewport 600 high, a step of 80 does so, while
// one of 300 or more repaints everything, as does any step while the frame timer runs, because
// animated rows change anyway.
void SeriesListView::scrollContentsBy(int, int dy)
{
    d->reportVisibility();
    const int h = viewport()->height();
    if (dy == 0 || std::abs(dy) >= h / 2 || d->frame->isActive()) {
        viewport()->update();
        return;
    }
    // Move the pixels and paint only the strip that came in, plus the pinned header's band,
    // which stays put while the rows move under it (and what it left behind when moving up).
    viewport()->scroll(0, dy);
    const int band = d->m().brandLine + 10 + 2 * rowPad + 1 + std::abs(dy);
    viewport()->update(QRect(0, 0, viewport()->width(), band));
}

void SeriesListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Only remembered here; the action waits for the release over the same target.
    d->pressed = d->targetAt(event->position().toPoint());
    if (d->pressed.what == Target::What::Line)
        viewport()->update();
    event->accept();
}

void SeriesListView::mouseMoveEvent(QMouseEvent *event)
{
    // Leaving a pressed line cancels the press for good, so coming back before the release does
    // not choose it. Other targets are compared only on release.
    if (d->pressed.what == Target::What::Line &&
        !(d->targetAt(event->position().toPoint()) == d->pressed)) {
        d->pressed = {};
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void SeriesListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // Cleared before anything is activated, so no press outlives its release.
    const Target pressed = std::exchange(d->pressed, {});
    const Target released = d->targetAt(event->position().toPoint());
    event->accept();
    if (pressed.what == Target::What::Line)
        viewport()->update();
    // Two empty targets are equal as well, so None has to be ruled out separately.
    if (pressed.what == Target::What::None || !(pressed == released))
        return;
    d->activate(released);
}

// Carries out a click or a key press: lens lines and marks emit the lens, a series is expanded or
// collapsed.
void SeriesListView::Private::activate(const Target &target)
{
    if (target.what == Target::What::Line || target.what == Target::What::Mark) {
        Q_EMIT q->lensChosen(target.lensId);
        return;
    }
    if (target.what != Target::What::Series || !store)
        return;
    // toggleSeries: an opening click reveals the card once it has opened.
    const QString key = target.key;
    // Still the state before the toggle, so a missing key means the card is about to open.
    if (!expanded.contains(key)) {
        std::optional<QString> header;
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i).kind == Kind::Series && list.at(i).key == key) {
                // A negative index means the row stands under no header; the reveal then gets
                // none.
                if (list.headerOf(i) >= 0)
                    header = list.at(list.headerOf(i)).key;
                break;
            }
        }
        // Noted before the toggle, so the relayout that the store's signal brings finds it.
        pendingReveal.insert(key, header);
    }
    store->toggleExpanded(key);
}

// Turns a keyboard row into the target a click would give. Headers and notes do nothing, and a
// line needs only its lens id.
void SeriesListView::Private::activateRow(const Row &row)
{
    if (row.role == Row::Series)
        activate({Target::What::Series, row.id, {}});
    else if (row.role == Row::Line)
        activate({Target::What::Line, {}, row.lensId});
}

// Moves the keyboard row by step among series and lens lines, clamped to the ends. With five rows
// and the fourth current, a step of 1000000 gives the fifth.
void SeriesListView::Private::moveCurrent(int step)
{
    std::vector<Row> all = rows();
    std::erase_if(all, [](const Row &r) { return r.role == Row::Header || r.role == Row::Note; });
    if (all.empty())
        return;
    int at = -1;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].id == current)
            at = int(i);
    }
    // Without a current row, a step down starts at the first row and a step up at the last.
    at = at < 0 ? (step > 0 ? 0 : int(all.size()) - 1)
                : std::clamp(at + step, 0, int(all.size()) - 1);
    current = all[at].id;
    // Keep the row in view, below the pinned header.
    if (const auto area = rowArea(all[at])) {
        const int headerBand = brandHeaderHeight(m(), false);
        QScrollBar *bar = q->verticalScrollBar();
        // A row at 20 under a header band of 40 scrolls the list back by 20.
        if (area->top() < headerBand)
            bar->setValue(bar->value() + area->top() - headerBand);
        else if (area->bottom() > q->viewport()->height())
            bar->setValue(bar->value() + area->bottom() - q->viewport()->height() + 1);
    }
    q->viewport()->update();
    notifyFocus();
}

void SeriesListView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        d->moveCurrent(1);
        break;
    case Qt::Key_Up:
        d->moveCurrent(-1);
        break;
    case Qt::Key_Home:
        // Larger than any real list, so the clamp in moveCurrent decides where it ends.
        d->moveCurrent(-1000000);
        break;
    case Qt::Key_End:
        d->moveCurrent(1000000);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A press that is not to be acted on is still accepted below, so it does not travel on to
        // the parent.
        if (!Kit::actsOnPress(event))
            break;
        if (const auto row = d->rowById(d->current))
            d->activateRow(*row);
        break;
    default:
        // Other keys, such as Page Up and Page Down, keep the scroll area's own behaviour.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SeriesListView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    d->reportVisibility();
}

void SeriesListView::hideEvent(QHideEvent *event)
{
    QAbstractScrollArea::hideEvent(event);
    // Once isVisible is false, the report finds no rows and withdraws those announced before.
    d->reportVisibility();
}

void SeriesListView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Focus stands on a row the keys reach: the one it left, while it is still there, else
    // the first in view. Headers and the empty-result text are read, never stood on; with
    // nothing listed there is no row.
    using Row = Private::Row;
    const auto reachable = [](const Row &row) {
        return row.role == Row::Series || row.role == Row::Line;
    };
    if (const auto kept = d->rowById(d->current); !kept || !reachable(*kept)) {
        // Stays empty when no row qualifies, and paintEvent then draws no focus ring.
        d->current.clear();
        for (const auto &row : d->rows()) {
            const auto area = d->rowArea(row);
            if (reachable(row) && area && area->bottom() > 0) {
                d->current = row.id;
                break;
            }
        }
    }
    d->notifyFocus();
    viewport()->update();
}

void SeriesListView::focusOutEvent(QFocusEvent *event)
{
    // The current row is kept for the next focusInEvent; the repaint only takes the ring away.
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

QSize SeriesListView::sizeHint() const
{
    return {520, 640};
}

// Paints in layers: background, rows, focus ring, and last the pinned header, which must cover
// both rows and ring.
void SeriesListView::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    const QRect clip = event->rect();
    // Comes before the return for an empty list, because an opaque viewport is not cleared by Qt.
    p.fillRect(clip, Kit::color(Kit::Color::Bg));
    if (d->list.isEmpty())
        return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int y0 = d->scrollY();
    const int y1 = y0 + viewport()->height();
    const SeriesListLayout &list = d->list;
    // Starts at the row under the top of the clip and stops past its bottom, so a narrow update
    // paints few rows.
    for (int i = list.itemAt(y0 + clip.top()); i < list.size() && list.top(i) < y1; ++i) {
        if (list.top(i) - y0 > clip.bottom())
            break;
        d->paintItem(p, i, list.top(i) - y0);
    }
    if (hasFocus() && !d->current.isEmpty()) {
        if (const auto row = d->rowById(d->current); row && d->rowArea(*row)) {
            const QRectF area(*d->rowArea(*row));
            // A lens line's ring lies 2 inside its area; other rows have theirs 6.5 outside the
            // content margin on the left and right.
            const QRectF ring = row->role == Private::Row::Line
                                    ? area.adjusted(2, 2, -2, -2)
                                    : area.adjusted(inset - 6.5, 1.5, -inset + 6.5, -1.5);
            p.setPen(QPen(Kit::color(Kit::Color::Indigo, 0.7), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(ring, 6, 6);
        }
    }
    if (const auto pinned = list.pinnedHeader(y0)) {
        const Item &item = list.at(pinned->item);
        const QRect r(0, pinned->offset, viewport()->width(), item.height);
        // Filled first, or the rows passing underneath would show through the header.
        p.fillRect(r, Kit::color(Kit::Color::Bg));
        d->paintBrandHeader(p, r, d->groups.at(item.group), false);
        // bottom() is the header's own last pixel row, so the border adds no height.
        p.fillRect(QRect(0, r.bottom(), r.width(), 1), Kit::color(Kit::Color::Border));
    }
}

} // namespace Optarium
