/*
 * Builds the brand column and keeps its rows in step with the catalog store and the current
 * selection. Clicks reach clickBrand() or apply(), which change m_state, refresh at once and emit
 * selectionChanged if the value differs from before. Store signals go through scheduleRefresh()
 * instead, so the rebuild runs later; a change of manufacturers first prunes the selection.
 * refresh() alone works out the listed keys, rows, counts and marks, and refreshMarks() runs it
 * before deciding whether to scroll. Checkbox mode has its own path, where a spring feeds
 * revealCheckboxes() with values that are passed on to the rows.
 */
#include "Optarium/Browser/Sidebar/BrandSidebar.h"

#include "Optarium/Browser/ChromeIconButton.h"
#include "Optarium/Browser/CoalescedCall.h"
#include "Optarium/Browser/KitLabel.h"
#include "Optarium/Browser/OnScreenBrands.h"
#include "Optarium/Browser/Sidebar/BrandSidebarControls.h"
#include "Optarium/Browser/Sidebar/BrandSidebarRow.h"
#include "Optarium/Browser/Sidebar/BrandSidebarRowStack.h"
#include "Optarium/Browser/Sidebar/SearchField.h"
#include "Optarium/Store/CatalogStore.h"

#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Spring.h"
#include "Optarium/Kit/Typography.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

// The store must not be null, because refresh() at the end reads it at once. onScreen may be null,
// and the marks are then worked out from an empty key set.
BrandSidebar::BrandSidebar(CatalogStore *store, OnScreenBrands *onScreen, QWidget *parent)
    : QWidget(parent), m_store(store), m_onScreen(onScreen), m_gear(new SettingsGearButton(this)),
      m_search(new SearchField(store, this)), m_scroll(new QScrollArea(this)),
      m_scrollAnimation(new Kit::SpringAnimation(Kit::Spring{0.35, 0.85}, this)),
      m_checkAnimation(new Kit::SpringAnimation(Kit::Spring{0.25, 0.85}, this)),
      m_refreshCall(std::make_unique<CoalescedCall>(this, [this] { refresh(); }))
{
    setObjectName(u"brandSidebar"_s);
    setAccessibleName(tr("Brands"));
    connect(m_gear, &QAbstractButton::clicked, this, &BrandSidebar::settingsRequested);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 12);
    header->setSpacing(8);
    header->addWidget(new SidebarLockup(this), 1);
    header->addSpacing(4);
    header->addWidget(m_gear);
    column->addLayout(header);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 6);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    auto *content = new QWidget;
    content->setObjectName(u"brandList"_s);
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(10, 4, 10, 10);
    m_rows->setSpacing(2);

    auto *sectionHeader = new QHBoxLayout;
    sectionHeader->setContentsMargins(8, 6, 12, 4);
    sectionHeader->setSpacing(10);
    auto *brandsLabel =
        new KitLabel(tr("Brands"), Color::Fg3, Kit::font(11, QFont::DemiBold), content);
    brandsLabel->setObjectName(u"brandsHeader"_s);
    sectionHeader->addWidget(brandsLabel);
    sectionHeader->addStretch(1);
    m_allNone = new QWidget(content);
    auto *allNone = new QHBoxLayout(m_allNone);
    allNone->setContentsMargins(0, 0, 0, 0);
    allNone->setSpacing(8);
    auto *all = new SidebarTextButton(tr("All"), tr("Check every brand"), m_allNone);
    all->setObjectName(u"brandsAllButton"_s);
    auto *none = new SidebarTextButton(tr("None"), tr("Uncheck every brand"), m_allNone);
    none->setObjectName(u"brandsNoneButton"_s);
    allNone->addWidget(all);
    allNone->addWidget(none);
    m_allNone->hide();
    sectionHeader->addWidget(m_allNone);
    auto *checkboxButton = new CheckboxModeButton(content);
    m_checkboxButton = checkboxButton;
    sectionHeader->addWidget(checkboxButton);
    m_rows->addLayout(sectionHeader);
    connect(all, &QAbstractButton::clicked, this, &BrandSidebar::selectAll);
    connect(none, &QAbstractButton::clicked, this, &BrandSidebar::selectNone);
    connect(checkboxButton, &QAbstractButton::clicked, this,
            [this] { setCheckboxes(!m_state.checkboxes); });

    // The empty key gives this row the object name "allBrandsRow", by which BrandListKeys accepts
    // it as a member.
    m_allRow = new BrandRow(QString(), content);
    m_allRow->setAccessibleName(tr("All brands"));
    connect(m_allRow, &QAbstractButton::clicked, this, [this] { apply(std::nullopt, false); });
    m_rows->addWidget(m_allRow);
    m_rowStack = new BrandRowStack(content);
    m_rows->addWidget(m_rowStack);
    m_rows->addStretch(1);

    // BrandListKeys finds the scroll area by this name.
    m_scroll->setObjectName(u"brandScroll"_s);
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both would paint the palette's window colour over the sidebar's own.
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_scroll->verticalScrollBar()->setValue(v.toInt()); });
    // Set before the connections below, so the starting value does not run revealCheckboxes()
    // during construction.
    m_checkAnimation->jumpTo(0.0);
    connect(m_checkAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { revealCheckboxes(v.toReal()); });
    // The last valueChanged arrives while the animation still counts as running. This further call
    // sees it stopped, so the fade effect is dropped and, with the mode off, "All" and "None" are
    // hidden.
    connect(m_checkAnimation, &QAbstractAnimation::finished, this,
            [this] { revealCheckboxes(m_checkAnimation->currentValue().toReal()); });

    connect(store, &CatalogStore::revisionChanged, this, &BrandSidebar::scheduleRefresh);
    connect(store, &CatalogStore::loadedChanged, this, &BrandSidebar::scheduleRefresh);
    connect(store, &CatalogStore::brandListChanged, this, &BrandSidebar::scheduleRefresh);
    connect(store, &CatalogStore::manufacturersChanged, this, &BrandSidebar::dropVanishedBrands);
    if (onScreen)
        connect(onScreen, &OnScreenBrands::keysChanged, this, &BrandSidebar::refreshMarks);
    refresh();
}

BrandSidebar::~BrandSidebar() = default;

BrandSidebar::KeySet BrandSidebar::catalogBrands() const
{
    KeySet keys;
    for (const auto &brand : m_store->brandList())
        keys.insert(brand.stableKey);
    return keys;
}

void BrandSidebar::setSelection(const OptionalKeySet &selection)
{
    m_state.selection = selection;
    refresh();
}

void BrandSidebar::setShowsOnScreen(bool shows)
{
    if (m_showsOnScreen == shows)
        return;
    m_showsOnScreen = shows;
    refresh();
}

// Returns null for a brand that has no row, which includes a listed brand whose batch has not been
// made yet.
QWidget *BrandSidebar::rowFor(const QString &key) const
{
    return key.isEmpty() ? m_allRow : m_rowByKey.value(key);
}

// The mode is stored and the rows refreshed before the reveal starts, so they already hold their
// checkbox state when the boxes slide in. A hidden sidebar jumps to the end value. The direct call
// at the end brings the buttons and rows in line even if the animation has reported no value.
void BrandSidebar::setCheckboxes(bool on)
{
    m_state.checkboxes = on;
    static_cast<CheckboxModeButton *>(m_checkboxButton)->setOn(on);
    refresh();
    if (isVisible())
        m_checkAnimation->animateTo(on ? 1.0 : 0.0);
    else
        m_checkAnimation->jumpTo(on ? 1.0 : 0.0);
    revealCheckboxes(m_checkAnimation->currentValue().toReal());
}

void BrandSidebar::revealCheckboxes(qreal reveal)
{
    m_checkReveal = reveal;
    static_cast<CheckboxModeButton *>(m_checkboxButton)->setReveal(reveal);
    // "All" and "None" come in from the trailing edge with a fade, and go out the same way.
    const qreal in = qBound<qreal>(0, reveal, 1);
    // When the mode is switched off the buttons must outlive it until the fade ends: at a reveal
    // of 0.4 they are still shown while the spring runs, and hidden once it stops.
    const bool settled = m_checkAnimation->state() != QAbstractAnimation::Running;
    m_allNone->setVisible(m_state.checkboxes || (!settled && in > 0));
    if (settled || in >= 1) {
        // Removing the effect also deletes it, which is why the other branch looks it up each time
        // and makes a new one when there is none.
        m_allNone->setGraphicsEffect(nullptr);
        m_allNone->layout()->setContentsMargins(0, 0, 0, 0);
    } else {
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_allNone->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(m_allNone);
            m_allNone->setGraphicsEffect(fade);
        }
        fade->setOpacity(in);
        const int width = m_allNone->layout()->sizeHint().width();
        m_allNone->layout()->setContentsMargins(int(std::lround(width * (1 - in))), 0, 0, 0);
    }
    // The rows get the unclamped value, and "All brands" gets none because it is not in
    // m_rowByKey.
    for (BrandRow *row : std::as_const(m_rowByKey))
        row->setCheckReveal(reveal);
}

void BrandSidebar::clickBrand(const QString &key, Qt::KeyboardModifiers modifiers)
{
    // The row of a brand a sync has just removed, clicked before the list caught up.
    const KeySet brands = catalogBrands();
    if (!brands.contains(key))
        return;
    // A copy, because click() changes m_state in place and the comparison below needs the old
    // value.
    const OptionalKeySet before = m_state.selection;
    m_state.click(key, m_listedKeys, modifiers, brands);
    // Runs before the signal, so a slot that reads listedKeys() or shownMarks() finds them already
    // matching the new selection.
    refresh();
    // Only a change is committed: the commit closes every open card.
    if (m_state.selection != before)
        Q_EMIT selectionChanged(m_state.selection);
}

void BrandSidebar::selectAll()
{
    apply(std::nullopt, false);
}

void BrandSidebar::selectNone()
{
    apply(KeySet(), false);
}

void BrandSidebar::apply(const OptionalKeySet &selection, bool keepAnchor)
{
    const OptionalKeySet before = m_state.selection;
    m_state.apply(selection, keepAnchor, catalogBrands());
    refresh();
    if (m_state.selection != before)
        Q_EMIT selectionChanged(m_state.selection);
}

void BrandSidebar::dropVanishedBrands()
{
    // The store drops chosen brands a new catalog lacks from its own filter (all brands when
    // none is left); the same rule here keeps the two in step. Nothing is announced: the
    // store already holds this value.
    const auto &makers = m_store->manufacturers();
    const auto gone = [&](const QString &key) { return !makers.contains(key); };
    auto &state = m_state;
    // The anchor and its base can name a vanished brand that the selection does not, so they are
    // pruned before the early returns.
    if (state.anchor && gone(*state.anchor))
        state.anchor.reset();
    state.anchorBase.removeIf(gone);
    if (!state.selection || state.selection->isEmpty())
        return;
    KeySet kept = *state.selection;
    // removeIf() returns the number of keys removed; zero means that the selection still stands
    // and needs no refresh.
    if (!kept.removeIf(gone))
        return;
    // If {A, B} loses B, {A} stays. If it loses both, the value becomes absent, meaning every
    // brand, and not the empty set, which would mean none.
    state.selection = kept.isEmpty() ? OptionalKeySet() : OptionalKeySet(std::move(kept));
    scheduleRefresh();
}

void BrandSidebar::scheduleRefresh()
{
    m_refreshCall->schedule();
}

void BrandSidebar::refresh()
{
    // This run does the work of a pending one, so that is dropped. It has to come first: an
    // unfinished batch below schedules the next turn, and a later cancel would lose it.
    m_refreshCall->cancel();
    // Until the store has loaded the counts are empty, so each brand reads 0 and so does the
    // total.
    const QHash<QString, qint64> counts =
        m_store->loaded() ? m_store->facetCounts(Facet::brand) : QHash<QString, qint64>();
    qint64 total = 0;
    for (const qint64 n : counts)
        total += n;
    const auto &selection = m_state.selection;
    const QList<LensCore::RawManufacturer> listed =
        listedBrands(m_store->brandList(), counts, selection);

    QStringList keys;
    keys.reserve(listed.size());
    for (const auto &brand : listed)
        keys.append(brand.stableKey);

    // Rows are kept per brand and re-placed only when the catalog's brand order changes.
    // Missing rows are made a batch per event-loop turn, so a new catalog with a hundred
    // brands never holds a frame; the rest follow on the next turns.
    QStringList order;
    for (const auto &brand : m_store->brandList())
        order.append(brand.stableKey);
    // A listed key that the catalog order lacks goes at the end, so that it gets a row too.
    for (const QString &key : std::as_const(keys)) {
        if (!order.contains(key))
            order.append(key);
    }
    if (order != m_rowOrder) {
        constexpr int rowsPerTurn = 24;
        int made = 0;
        bool complete = true;
        QHash<QString, BrandRow *> kept;
        for (const QString &key : std::as_const(order)) {
            // Taking rows out of the old hash leaves only those whose brand has gone from the
            // order, and these are retired after the loop.
            BrandRow *row = m_rowByKey.take(key);
            if (!row) {
                if (made == rowsPerTurn) {
                    complete = false;
                    // Skips only the missing row. Leaving the loop here would strand existing rows
                    // further down in the old hash, and they would be retired though their brands
                    // are still in the catalog.
                    continue;
                }
                ++made;
                row = new BrandRow(key, m_rowStack);
                // revealCheckboxes() reaches only rows that exist when it runs, so a new one must
                // be given the current value.
                row->setCheckReveal(m_checkReveal);
                connect(row, &QAbstractButton::clicked, this,
                        [this, key] { clickBrand(key, QGuiApplication::keyboardModifiers()); });
            }
            kept.insert(key, row);
        }
        for (BrandRow *row : std::as_const(m_rowByKey))
            m_rowStack->retire(row);
        m_rowByKey = std::move(kept);
        // An unfinished order is stored as empty, so the next run finds a difference and makes the
        // next batch. Sixty new brands take three runs, making 24, 24 and 12 rows.
        m_rowOrder = complete ? order : QStringList();
        if (!complete)
            scheduleRefresh();
    }

    // Holds the full list, including brands whose row is still to come, because clickBrand()
    // passes it on for its range and refreshMarks() takes its index from it.
    m_listedKeys = keys;
    m_marks = marks(m_showsOnScreen, selection, m_onScreen ? m_onScreen->keys() : KeySet());
    // The checkbox arguments stay false, so "All brands" is highlighted in checkbox mode too when
    // there is no selection.
    m_allRow->set(tr("All brands"), total, !selection, false, false, false);
    m_allRow->setSelected(!selection);
    QHash<QString, QString> names;
    for (const auto &brand : listed)
        names.insert(brand.stableKey, brand.displayName);
    // Listed brands without a row yet are left out here. The size comparison below then turns
    // animation off until the batches are complete.
    QList<BrandRow *> listedRows;
    listedRows.reserve(keys.size());
    for (const QString &key : std::as_const(keys))
        if (BrandRow *row = m_rowByKey.value(key))
            listedRows.append(row);
    // The list moves only when the listed brands change in a sidebar on screen.
    const bool animate =
        isVisible() && Kit::animationsEnabled() && listedRows.size() == keys.size();
    // The visible part of the list in the row stack's own coordinates. Scrolled to 200 with the
    // stack at 60 in the content, the band starts at 140.
    const QRect band(QPoint(0, m_scroll->verticalScrollBar()->value() - m_rowStack->y()),
                     m_scroll->viewport()->size());
    m_rowStack->place(listedRows, animate, band);
    for (auto it = m_rowByKey.cbegin(); it != m_rowByKey.cend(); ++it) {
        const QString &key = it.key();
        BrandRow *row = it.value();
        // Unlisted rows stay in the hash with their last values, ready for when their brand is
        // listed again.
        if (!names.contains(key))
            continue;
        const bool chosen = selection && selection->contains(key);
        // Without a selection each box reads checked while chosen stays false, so outside checkbox
        // mode only "All brands" is highlighted.
        const bool checked = !selection || chosen;
        row->set(names.value(key), counts.value(key), chosen, m_state.checkboxes, checked,
                 m_marks.contains(key));
    }
}

void BrandSidebar::refreshMarks()
{
    // Kept because refresh() overwrites m_marks; followIndex() needs both sets to tell which way
    // the view moved.
    const KeySet before = m_marks;
    refresh();
    if (m_marks == before)
        return;
    const auto index = followIndex(m_listedKeys, m_marks, before);
    if (!index)
        return;
    // The brand can be listed before its row is made, in which case there is nothing to scroll to.
    const BrandRow *row = m_rowByKey.value(m_listedKeys.at(*index));
    if (!row)
        return;
    // Scroll only as far as needed to show the row.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int viewport = m_scroll->viewport()->height();
    // The stack's offset turns its coordinates into those of the scrolled content, which the bar's
    // value is measured in.
    const int top = m_rowStack->y() + m_rowStack->targetTop(row);
    const int bottom = top + row->height();
    // With a viewport of 400 scrolled to 100, a row at 520 to 550 gives 150, a row starting at 80
    // gives 80, and a row at 200 to 230 leaves the list where it is.
    int target = bar->value();
    if (top < target)
        target = top;
    else if (bottom > target + viewport)
        target = bottom - viewport;
    if (target != bar->value()) {
        // Starts from where the bar really is, since the user may have scrolled since the last
        // animation.
        m_scrollAnimation->jumpTo(bar->value());
        m_scrollAnimation->animateTo(qBound(bar->minimum(), target, bar->maximum()));
    }
}

void BrandSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // This fill shows behind the list because the scroll viewport and its content do not fill
    // their own backgrounds.
    p.fillRect(rect(), Kit::color(Color::Pop));
}

} // namespace Optarium
