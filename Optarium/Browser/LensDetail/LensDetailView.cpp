/*
 * Builds the detail page of a lens once and refills it when the lens, the catalogue or a unit
 * changes. render() fills the widgets from the store; store signals reach it through a coalesced
 * call, unit changes and navigation directly. showLens() starts over at the top without motion,
 * while setCurrentId() leaves the scroll bar alone and lets DetailColumnMotion drive the moves and
 * cross-fades. The compact header, the focus ring and the "not found" notice are children of the
 * view laid over the scroll area, so they are placed by hand.
 */
#include "Optarium/Browser/LensDetail/LensDetailView.h"

#include "Optarium/Browser/CoalescedCall.h"
#include "Optarium/Browser/KitLabel.h"
#include "Optarium/Browser/LensDetail/LensDetailMotion.h"
#include "Optarium/Browser/LensDetail/LensDetailSiblings.h"
#include "Optarium/Browser/LensDetail/LensDetailSources.h"
#include "Optarium/Browser/LensDetail/LensDetailSpecs.h"
#include "Optarium/Browser/LensDetail/LensDetailTiles.h"
#include "Optarium/Browser/LensDetail/LensDetailTitles.h"
#include "Optarium/Store/CatalogStore.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/FlowLayout.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Spring.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Kit/ViewSettings.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;
namespace Content = Optarium::LensDetailContent;

namespace Optarium {

namespace {

// Takes the font by value and returns the changed copy; the tracking is an absolute distance, not
// a percentage.
QFont tracked(QFont font, qreal tracking)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

KitLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *label = new KitLabel(text.toUpper(), Color::Fg3,
                               tracked(Kit::font(11.5, QFont::DemiBold), 0.8), parent);
    // The capitals are for the eye only: assistive tools get the text as it was written.
    label->setAccessibleName(text);
    return label;
}

// "Lens not found".
class NotFound final : public QWidget
{
public:
    explicit NotFound(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"lensNotFound"_s);
        setAccessibleName(tr("Lens not found"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal side = 40;
        const QFont font = Kit::font(17, QFont::Bold);
        const qreal textHeight = QFontMetricsF(font).height();
        // Centres icon, gap of 12 and text as one group: at height 200 with a text height of 20
        // the icon starts at (200 - 40 - 12 - 20) / 2 = 64.
        const qreal top = (height() - side - 12 - textHeight) / 2;
        Kit::paintIcon(p, QRectF((width() - side) / 2, top, side, side),
                       u"camera.metering.unknown"_s, Kit::color(Color::Fg3));
        p.setFont(font);
        p.setPen(Kit::color(Color::Fg2));
        p.drawText(QRectF(0, top + side + 12, width(), textHeight), Qt::AlignCenter,
                   tr("Lens not found"));
    }
};

// The page's focus ring, drawn over the scroll area's edge: the page has no frame of its own.
class PageRing final : public QWidget
{
public:
    PageRing(QWidget *page, QWidget *parent)
        : QWidget(parent), m_page(page), m_keyboard(new Kit::FocusRing(page))
    {
        // The ring covers the whole pane, so without this it would take the clicks and the wheel
        // meant for the page.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
        connect(m_keyboard, &Kit::FocusRing::changed, this, qOverload<>(&QWidget::update));
    }

    // Called from the view's event filter on FocusIn and FocusOut. Qt moves the focus before it
    // sends either event, so hasFocus() already gives the new state.
    void follow()
    {
        setVisible(m_page->hasFocus());
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Only while the user is on the keyboard, as the kit's other rings.
        if (!m_keyboard->isVisible())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Kit::color(Color::Indigo, 0.8), 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path; the inset of 1 keeps the whole stroke inside
        // the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }

private:
    QWidget *m_page;
    Kit::FocusRing *m_keyboard;
};

} // namespace

// The widgets and motion state behind the view. The widgets are owned by their Qt parents, so the
// raw pointers here are never deleted through this struct.
struct LensDetailView::Private
{
    QWidget *page = nullptr;
    KitLabel *brand = nullptr;
    FadingTitle *title = nullptr;
    KitLabel *variant = nullptr;
    StatTileGrid *tiles = nullptr;
    QWidget *siblingBlock = nullptr;
    QWidget *siblingFlow = nullptr;
    // A pool that only grows: render() reuses the chips for other lenses and hides the surplus.
    QList<SiblingChip *> chips;
    SiblingChipKeys *chipKeys = nullptr;
    QList<SpecRowWidget *> specRows;
    QWidget *specBlock = nullptr;
    QWidget *sourceBlock = nullptr;
    QVBoxLayout *sourceList = nullptr;
    // Pooled in the same way as the chips; a button's index is its place among the sources found,
    // not among the lens's ids.
    QList<SourceCardButton *> sources;
    StickyLensHeader *sticky = nullptr;
    PageRing *ring = nullptr;
    NotFound *notFound = nullptr;
    Kit::EaseAnimation *stickyAnimation = nullptr;
    // The slide of the compact header: 0 is fully above the top edge, 1 fully in place.
    // placeSticky() turns it into position and opacity.
    qreal stickyProgress = 0;
    std::unique_ptr<CoalescedCall> renderCall;
    DetailColumnMotion *columnMotion = nullptr;

    // The items whose positions are compared before and after a change of lens. Both calls in
    // setCurrentId() use this one list, so a new section of the column belongs here too.
    QList<QWidget *> columnItems() const
    {
        return {brand, title, variant, tiles, siblingBlock, specBlock, sourceBlock};
    }
};

// `store` has to be valid, as it is used without a check; `settings` may be null, and the units
// then keep their defaults.
LensDetailView::LensDetailView(CatalogStore *store, Kit::ViewSettings *settings,
                               const QString &lensId, QWidget *parent)
    : QWidget(parent), d(std::make_unique<Private>()), m_store(store), m_settings(settings),
      m_currentId(lensId), m_scroll(new QScrollArea(this))
{
    setObjectName(u"lensDetailView"_s);
    d->renderCall = std::make_unique<CoalescedCall>(this, [this] { render(); });
    m_scroll->setObjectName(u"detailScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area sizes the page to its viewport's width, which together with the hidden
    // horizontal bar leaves only vertical scrolling.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the page fills itself, so the background painted by paintEvent()
    // shows through.
    m_scroll->viewport()->setAutoFillBackground(false);

    // Has no parent yet; setWidget() further down hands it to the scroll area, once its layout is
    // in place.
    auto *page = new QWidget;
    d->page = page;
    page->setObjectName(u"detailPage"_s);
    // The page is a stop of its own, so the keys scroll it also when it holds nothing to
    // stand on (no chips, no sources); what it leaves goes on to the scroll area.
    page->setFocusPolicy(Qt::TabFocus);
    page->setAccessibleName(tr("Lens details"));
    Kit::setAccessibleRole(page, QAccessible::Pane);
    // Never wider than the pane: a text too long for a line wraps or is cut short inside it.
    page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(18);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    d->brand =
        new KitLabel(QString(), Color::Indigo, tracked(Kit::font(12, QFont::DemiBold), 0.8), page);
    d->brand->setObjectName(u"detailBrand"_s);
    d->brand->setWordWrap(true);
    d->title = new FadingTitle(page);
    d->variant = new KitLabel(QString(), Color::Fg2, Kit::font(14), page);
    d->variant->setObjectName(u"detailVariant"_s);
    d->variant->setWordWrap(true);
    auto *brandRow = new QHBoxLayout;
    // Only the brand's row gives up room at its right end; the title and the variant below keep
    // the full width.
    brandRow->setContentsMargins(0, 0, closeButtonRoom, 0);
    brandRow->addWidget(d->brand);
    header->addLayout(brandRow);
    header->addWidget(d->title);
    header->addWidget(d->variant);
    column->addLayout(header);

    d->tiles = new StatTileGrid(page);
    column->addWidget(d->tiles);

    // Adds a titled section at the end of the column, so the order of the calls is the order on
    // the page. Returns the section, which render() can hide with its title, and the layout for
    // its content.
    const auto block = [&](const QString &title, const QString &name) {
        auto *w = new QWidget(page);
        w->setObjectName(name);
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        // The section title sits 8 closer to what follows than the column spacing.
        l->setSpacing(10);
        l->addWidget(sectionTitle(title, w));
        column->addWidget(w);
        return std::pair(w, l);
    };
    auto [siblings, siblingLayout] = block(tr("In this series"), u"siblingSection"_s);
    d->siblingBlock = siblings;
    d->siblingFlow = new QWidget(siblings);
    d->siblingFlow->setObjectName(u"siblingChips"_s);
    auto *flow = new Kit::FlowLayout(6, d->siblingFlow);
    flow->setContentsMargins(0, 0, 0, 0);
    d->chipKeys = new SiblingChipKeys(d->siblingFlow);
    siblingLayout->addWidget(d->siblingFlow);

    auto [specs, specLayout] = block(tr("Specifications"), u"specSection"_s);
    d->specBlock = specs;
    auto *card = new SpecCard(specs);
    // The rows are made once and refilled by render(), which passes over any row beyond the last
    // widget. More rows of data need a higher count here.
    for (int i = 0; i < 15; ++i) {
        auto *row = new SpecRowWidget(card);
        d->specRows.append(row);
        card->layout()->addWidget(row);
    }
    specLayout->addWidget(card);

    auto [sources, sourceLayout] = block(tr("Sources"), u"sourceSection"_s);
    d->sourceBlock = sources;
    d->sourceList = new QVBoxLayout;
    d->sourceList->setSpacing(8);
    sourceLayout->addLayout(d->sourceList);
    column->addStretch(1);

    m_scroll->setWidget(page);
    // Has to follow setWidget(), which switches the page's background fill on.
    page->setAutoFillBackground(false);

    d->notFound = new NotFound(this);
    d->notFound->hide();
    d->sticky = new StickyLensHeader(this);
    d->sticky->hide();
    // The header lies over the page; the wheel scrolls what it covers.
    d->sticky->installEventFilter(this);
    d->ring = new PageRing(page, this);
    page->installEventFilter(this);
    // Whatever takes focus inside the page is scrolled into view, clear of the header.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // The signal covers the whole application, and `now` is null when no widget has the focus.
        // The page itself is left out, so tabbing onto it does not move the scroll position.
        if (now && now != d->page && d->page->isAncestorOf(now))
            m_scroll->ensureWidgetVisible(now, 0, d->sticky->sizeHint().height() + 8);
    });
    d->stickyAnimation = new Kit::EaseAnimation(180, this);
    d->stickyAnimation->jumpTo(0.0);
    // Connected after jumpTo(), so setting the start value does not call placeSticky() from here.
    connect(d->stickyAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        d->stickyProgress = v.toReal();
        placeSticky();
    });

    // The parts that change with the lens follow the column's spring.
    d->columnMotion = new DetailColumnMotion(
        [this](qreal progress, bool done) {
            // One progress drives all the parts, which keeps them in step with the moving column.
            // The title and the tiles ignore it when they hold no old value, and drop that value
            // on `done`.
            d->title->setFade(progress, done);
            d->tiles->setRoll(progress, done);
            for (SiblingChip *chip : std::as_const(d->chips))
                chip->setBlend(progress, done);
            for (SpecRowWidget *row : std::as_const(d->specRows))
                row->setFade(progress, done);
        },
        this);

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &LensDetailView::updateScrolled);
    // One catalogue update can raise several of these signals; going through scheduleRender()
    // gathers them into fewer renders.
    connect(store, &CatalogStore::byIDChanged, this, &LensDetailView::scheduleRender);
    connect(store, &CatalogStore::bySeriesChanged, this, &LensDetailView::scheduleRender);
    connect(store, &CatalogStore::sourcesChanged, this, &LensDetailView::scheduleRender);
    if (settings) {
        connect(settings, &Kit::ViewSettings::changed, this, [this](const QString &key) {
            // The keys that units() reads. A further unit has to be added in both places, or its
            // change would not show until some other render.
            if (key == u"unitDist"_s || key == u"unitWeight"_s || key == u"unitDim"_s)
                render();
        });
    }
    // Comes last because render() touches nearly every widget made above.
    render();
}

// Defined here, where Private is complete, as the unique_ptr needs for deleting it.
LensDetailView::~LensDetailView() = default;

Content::Units LensDetailView::units() const
{
    Content::Units units;
    if (m_settings) {
        // The current default is passed as the fallback, so a key that is not set leaves the unit
        // as Content::Units defines it.
        units.dist = m_settings->string(u"unitDist"_s, units.dist);
        units.weight = m_settings->string(u"unitWeight"_s, units.weight);
        units.dim = m_settings->string(u"unitDim"_s, units.dim);
    }
    return units;
}

QWidget *LensDetailView::page() const
{
    return d->page;
}

SiblingChipKeys *LensDetailView::siblingKeys() const
{
    return d->chipKeys;
}

// The page comes first, ahead of the stops within it; the chip keys get to reduce the chips' share
// of the list through collapse().
QList<QWidget *> LensDetailView::tabStops() const
{
    QList<QWidget *> stops;
    if (Kit::isTabStop(d->page))
        stops.append(d->page);
    return stops + d->chipKeys->collapse(Kit::tabStops(d->page));
}

// Switches at once, with no cross-fade, and also resets what setCurrentId() leaves alone: the
// scroll position, the compact header and the chip that Tab returns to.
void LensDetailView::showLens(const QString &lensId)
{
    m_currentId = lensId;
    // A fresh pane: Tab enters the chips on the shown lens again.
    d->chipKeys->forgetLast();
    render();
    m_scroll->verticalScrollBar()->setValue(0);
    // Moving the scroll bar may have run updateScrolled() and set the header sliding out. These
    // lines bring flag, animation and progress to rest at 0 together, and place the header without
    // waiting for the animation to report.
    m_scrolled = false;
    d->stickyAnimation->jumpTo(0.0);
    d->stickyProgress = 0;
    placeSticky();
}

void LensDetailView::setCurrentId(const QString &lensId)
{
    // Ends a motion still under way, so the positions taken below are resting places and not
    // points along the way.
    d->columnMotion->finish();
    // Motion needs something on screen to start from and a known, different lens to go to. In the
    // other cases a plain render is enough, and it also covers an id missing from the store.
    const bool animate = Kit::animationsEnabled() && isVisible() && m_scroll->isVisible() &&
                         m_store->byID().contains(lensId) && lensId != m_currentId;
    if (!animate) {
        m_currentId = lensId;
        render();
        return;
    }
    // Has to be taken before render(), which changes the heights and the visibility of the items.
    const QHash<QWidget *, int> before = DetailColumnMotion::positions(d->columnItems());
    m_currentId = lensId;
    render(true);

    // Lay the column out for the new lens now, so each item knows where it goes.
    QLayout *column = d->page->layout();
    const int needed = column->totalHeightForWidth(d->page->width());
    // Only grows the page: if 820 is needed and it is 700 tall, it becomes 820 now; if 600 is
    // needed it stays at 700 and the stretch at the column's end takes up the rest.
    if (d->page->height() < needed)
        d->page->resize(d->page->width(), needed);
    // Applies the new geometry at once, so start() finds the items at their destinations and can
    // compare them with `before`.
    column->activate();
    d->columnMotion->start(d->columnItems(), before);
}

void LensDetailView::scheduleRender()
{
    d->renderCall->schedule();
}

// Fills the widgets from the store for m_currentId. With `animated` the parts keep their old
// values to fade from, and the caller has to start the column motion afterwards.
void LensDetailView::render(bool animated)
{
    // This render already covers whatever a waiting one would have shown.
    d->renderCall->cancel();
    if (!animated)
        d->columnMotion->finish();
    const LensCore::LensPtr lens = m_store->byID().value(m_currentId);
    m_scroll->setVisible(bool(lens));
    d->notFound->setVisible(!lens);
    // The other widgets keep their last content, hidden with the scroll area. A later store signal
    // renders again and brings the page back if the lens has turned up.
    if (!lens) {
        d->sticky->hide();
        if (!m_title.isEmpty()) {
            m_title.clear();
            Q_EMIT navigationTitleChanged(m_title);
        }
        return;
    }
    const LensCore::Lens &l = *lens;
    const Content::Units u = units();

    d->brand->setText(l.brandName().toUpper());
    // Gives the name in its own spelling, since the label shows it in capitals.
    Kit::setSpokenName(d->brand, l.brandName());
    d->title->setTitle(Content::title(l), animated);
    const QString variant = l.d().variant.value_or(QString());
    d->variant->setText(variant);
    d->variant->setVisible(!variant.isEmpty());
    d->tiles->set(Content::tiles(l, u), animated);

    // A series missing from the store counts as this lens alone, which hides the section below.
    const CatalogStore::LensList siblings =
        m_store->bySeries().value(l.d().seriesKey, CatalogStore::LensList{lens});
    d->siblingBlock->setVisible(siblings.size() >= 2);
    if (siblings.size() >= 2) {
        while (d->chips.size() < siblings.size()) {
            auto *chip = new SiblingChip(d->siblingFlow);
            d->siblingFlow->layout()->addWidget(chip);
            // Asks the chip for its id at the moment of the click: chips are reused, so an id
            // captured here would go stale with the next series.
            connect(chip, &QAbstractButton::clicked, this,
                    [this, chip] { setCurrentId(chip->lensId()); });
            d->chips.append(chip);
        }
        // Going from 5 siblings to 3 sets chips 0 to 2 and hides 3 and 4.
        for (qsizetype i = 0; i < d->chips.size(); ++i) {
            SiblingChip *chip = d->chips.at(i);
            const bool used = i < siblings.size();
            if (used) {
                const LensCore::Lens &s = *siblings.at(i);
                chip->set(s.id(), Content::siblingText(s), Content::siblingName(s),
                          s.id() == l.id(), animated);
            }
            chip->setVisible(used);
        }
    }

    const QList<Content::SpecRow> rows = Content::specRows(l, u);
    // `last` goes by the number of rows, so the divider is left off below the final one.
    for (qsizetype i = 0; i < rows.size() && i < d->specRows.size(); ++i)
        d->specRows.at(i)->set(rows.at(i), i + 1 == rows.size(), animated);

    const QStringList ids = Content::sourceIds(l);
    d->sourceBlock->setVisible(!ids.isEmpty());
    qsizetype used = 0;
    for (const QString &id : ids) {
        // An id the store does not hold uses up no button: of three ids with the middle one
        // unknown, buttons 0 and 1 are filled and the rest are hidden. sourcesChanged leads to
        // another render once the sources change.
        const auto source = m_store->sources().constFind(id);
        if (source == m_store->sources().cend())
            continue;
        if (used == d->sources.size()) {
            auto *button = new SourceCardButton(d->sourceBlock);
            d->sourceList->addWidget(button);
            d->sources.append(button);
        }
        SourceCardButton *button = d->sources.at(used++);
        button->set(id, Content::sourceCard(*source));
        button->show();
    }
    for (qsizetype i = used; i < d->sources.size(); ++i)
        d->sources.at(i)->hide();

    // Set before placeSticky(), which takes the header's height from a size hint that depends on
    // these texts.
    d->sticky->set(l);
    placeSticky();
    const QString title = Content::title(l);
    // Announced only on a change, since unit and catalogue updates also pass through here. m_title
    // is stored first, so a receiver that asks the view back finds the new title.
    if (title != m_title) {
        m_title = title;
        Q_EMIT navigationTitleChanged(m_title);
    }
}

// Acts only when the threshold is crossed, so continued scrolling does not start the animation
// over at each step.
void LensDetailView::updateScrolled()
{
    const bool scrolled = m_scroll->verticalScrollBar()->value() > stickyThreshold;
    if (scrolled == m_scrolled)
        return;
    m_scrolled = scrolled;
    d->stickyAnimation->animateTo(scrolled ? 1.0 : 0.0);
}

void LensDetailView::placeSticky()
{
    const bool found = m_store->byID().contains(m_currentId);
    const int h = d->sticky->sizeHint().height();
    // Hidden rather than merely transparent near 0, so it cannot take mouse events there.
    d->sticky->setVisible(found && d->stickyProgress > 0.001);
    d->sticky->setOpacity(qBound<qreal>(0, d->stickyProgress, 1));
    d->sticky->setGeometry(0, int(std::round(-h * (1 - d->stickyProgress))), width(), h);
    d->sticky->raise();
    // Raised after the header, so the focus ring stays in front of it.
    d->ring->raise();
}

void LensDetailView::keyPressEvent(QKeyEvent *event)
{
    // The scroll area takes the arrows and the page keys itself; what it leaves to its
    // parent here are the ends.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Accepting the event keeps Home and End from travelling on to the parent. While the notice
    // replaces the page there is nothing to scroll, so they go to the base class.
    if (m_scroll->isVisible() && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        bar->triggerAction(event->key() == Qt::Key_Home ? QAbstractSlider::SliderToMinimum
                                                        : QAbstractSlider::SliderToMaximum);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool LensDetailView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == d->sticky && event->type() == QEvent::Wheel) {
        // Returning true ends the event here; otherwise the header would pass the unused wheel on
        // to its parent as well.
        QCoreApplication::sendEvent(m_scroll->viewport(), event);
        return true;
    }
    // The ring only watches: the event goes on to the page, which still handles its own focus.
    if (watched == d->page &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        d->ring->follow();
    return QWidget::eventFilter(watched, event);
}

// No layout manages these children, so each one laid over the pane has to be given its size here.
void LensDetailView::resizeEvent(QResizeEvent *event)
{
    m_scroll->setGeometry(rect());
    d->ring->setGeometry(rect());
    d->notFound->setGeometry(rect());
    placeSticky();
    QWidget::resizeEvent(event);
}

void LensDetailView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Kit::color(Color::Bg));
}

} // namespace Optarium
