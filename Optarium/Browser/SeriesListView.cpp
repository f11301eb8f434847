/*
 * Lays out, paints and operates a scrolling list of brand headers, series rows and folding cards.
 * A change in the store or the unit settings marks the data dirty and starts a zero-delay timer;
 * the relayout it triggers copies the results, rebuilds the item list, sums the heights and
 * reports the rows on screen. Painting, hit testing, the keyboard and the screen reader objects
 * read those same items. A frame timer moves cards and bars and lays out again while card heights
 * change. Items index the copied groups, so they must be rebuilt whenever the groups are replaced.
 */
#include "Optarium/Browser/SeriesListView.h"

#include "Optarium/Browser/FocalRuler.h"
#include "Optarium/Browser/ListReveal.h"
#include "Optarium/Browser/OnScreenBrands.h"
#include "Optarium/Browser/SeriesText.h"
#include "Optarium/Kit/CountBox.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Pill.h"
#include "Optarium/Kit/Spring.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Store/CatalogStore.h"

#include "core/Fmt.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStaticText>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace Optarium {

using namespace Qt::Literals::StringLiterals;
using LensCore::BrandGroup;
using LensCore::SeriesGroup;

namespace {

// Horizontal inset of the rows and cards from the list's edges, and the list's own
// padding above and below every row.
constexpr int inset = 18;
constexpr int rowPad = 4;
// Space under an open card, standing where other rows have a second `rowPad`: a card item is
// `rowPad`, the card and these 8 tall.
constexpr int cardBottom = 8;
// Width kept free for the chevron. Measuring and painting both subtract it, so the two must go on
// using the same constant, or text wraps differently from the height reserved for it.
constexpr int chevronSide = 14;

const Kit::Spring listSpring{0.3, 0.85};
const Kit::Spring dotSpring{0.4, 0.6};
constexpr qint64 barDelayMs = 70;
constexpr qint64 barMs = 450;
constexpr qint64 rulerBarDelayMs = 80;
constexpr qint64 rulerBarMs = 500;
constexpr int frameMs = 16;
// How long the springs run; the card counts as open (for its reveal) a little earlier.
const double listSettle = Kit::springSettleSeconds(listSpring, 0.001);
const double listLogicalEnd = Kit::springSettleSeconds(listSpring, 0.01);
const double dotSettle = Kit::springSettleSeconds(dotSpring, 0.001);

enum class Kind { Prominent, Bars, Empty, Brand, Series, Card };

// One row of the layout. `group` and `series` are indexes into `Private::groups`, -1 where the
// kind has none, so items go stale as soon as the groups are replaced. `height` stays 0 until
// `layout` fills it.
struct Item
{
    Kind kind = Kind::Bars;
    int group = -1;
    int series = -1;
    int height = 0;
    QString key;
};

// Fonts and the line heights derived from them; rebuilt when the fonts change.
struct Metrics
{
    QFont title = Kit::font(15, QFont::DemiBold);
    QFont brand = Kit::monoFont(14, QFont::Bold);
    QFont brandLarge = Kit::monoFont(20, QFont::Bold);
    QFont lensCount = Kit::monoFont(11.5);
    QFont span = Kit::monoFont(12.5);
    QFont mounts = Kit::monoFont(11);
    QFont bars = Kit::monoFont(11);
    QFont lineTitle = Kit::monoFont(13.5, QFont::Bold);
    QFont lineAperture = Kit::monoFont(12.5);
    QFont strip = Kit::monoFont(11);
    QFont stripBold = Kit::monoFont(11, QFont::DemiBold);
    QFont tick = Kit::monoFont(9);
    QFont empty = Kit::font(13);

    // Members are initialised in declaration order, so these line heights must stay below the
    // fonts they measure.
    int titleLine = lineOf(title);
    int spanLine = lineOf(span);
    int mountsLine = lineOf(mounts);
    int barsLine = lineOf(bars);
    int lineTitleLine = lineOf(lineTitle);
    int stripLine = lineOf(strip);
    int pillHeight = Kit::Pill::sizeFor(u"Sph"_s, false).height();
    int countHeight = Kit::CountBox::sizeFor(u"0"_s).height();
    int brandLine = std::max({lineOf(brand), countHeight, pillHeight});
    int brandLargeLine = std::max({lineOf(brandLarge), countHeight, pillHeight});

    // Rounds up so that a line does not get less than its font's height: 16.2 becomes 17.
    static int lineOf(const QFont &f) { return int(std::ceil(QFontMetricsF(f).height())); }
};

int seriesLine2(const Metrics &m)
{
    return std::max(m.pillHeight, m.spanLine);
}

// Brand header heights: 8 above (4 for the large one), 2 below.
int brandHeaderHeight(const Metrics &m, bool prominent)
{
    // With a brand line of 20 the normal header is 8 + 20 + 2 and twice 4 of padding, 38 in all.
    // paintBrandHeader places its line by the same 8 or 4, and scrollContentsBy repeats the sum
    // for its band.
    return (prominent ? 4 + m.brandLargeLine : 8 + m.brandLine) + 2 + 2 * rowPad;
}

int barsHeight(const Metrics &m)
{
    // 6 above, three lines with two gaps of 5, 6 below and the padding: with lines of 14 that is 6
    // + 42 + 10 + 6 + 8 = 72. paintBars steps down by the same 6 and 5.
    return 6 + 3 * m.barsLine + 2 * 5 + 6 + 2 * rowPad;
}

double easeOut(double t)
{
    // Built once, on the first call. Progress outside 0 to 1 is clamped, so a motion that has run
    // out keeps its end value.
    static const QEasingCurve curve = Kit::easeOutCurve();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

// A card's opening: 0 closed, 1 open, following the list spring from `from` to `to`.
struct CardMotion
{
    double from = 0;
    double to = 1;
    qint64 start = 0;
    double value = 1;
    bool settled = true;
    // Set when an opening card is far enough along to be scrolled to. A closing card starts with
    // it set, as it has nothing to reveal.
    bool revealed = false;
};

// One share bar: `shown` stays negative until the bar is first displayed.
struct BarMotion
{
    double shown = -1;
    double from = 0;
    double to = 0;
    qint64 start = 0; // the delay included
};

// Geometry of an open card's content, relative to the card's top-left corner.
struct CardGeometry
{
    int width = 0;
    int height = 0;            // without the padding below
    std::vector<int> lineTops; // one per visible lens, plus the end
};

struct Target
{
    enum class What { None, Series, Line, Mark } what = What::None;
    QString key;    // series key
    QString lensId; // for a line or a mark
    // All three fields take part, so a press and its release match only on the same row, line or
    // mark.
    bool operator==(const Target &) const = default;
};

// Texts shaped once per font and kept: drawing a row does not lay its texts out again.
// Plain text always, so a catalog name such as "<b>" shows as typed.
class ShapedTexts
{
public:
    struct Entry
    {
        QStaticText text;
        qreal width = 0;
    };

    // Looks the text up by its characters alone, not by font, so one instance must serve one font;
    // Private keeps one per face. The returned reference holds only until the next call, which may
    // insert or clear.
    const Entry &get(const QFont &font, const QString &s)
    {
        auto it = m_entries.find(s);
        if (it == m_entries.end()) {
            if (m_entries.size() > 8192)
                m_entries.clear();
            Entry e;
            e.text.setTextFormat(Qt::PlainText);
            e.text.setPerformanceHint(QStaticText::ModerateCaching);
            e.text.setText(s);
            e.text.prepare(QTransform(), font);
            e.width = e.text.size().width();
            it = m_entries.insert(s, std::move(e));
        }
        return *it;
    }

    // The text cut at the right end to fit `room`, kept per text and room.
    const Entry &elided(const QFont &font, const QString &s, qreal room)
    {
        // Rooms are rounded to quarter points for the key: 100.1 and 100.05 both give 400 and
        // share one cut, 100.3 gives 401. The bar keeps the number apart from the text.
        const QString key = QString::number(qRound(room * 4)) + u'|' + s;
        auto it = m_elided.constFind(key);
        if (it == m_elided.cend()) {
            if (m_elided.size() > 4096)
                m_elided.clear();
            it = m_elided.insert(key, QFontMetricsF(font).elidedText(s, Qt::ElideRight, room));
        }
        return get(font, *it);
    }

    void clear()
    {
        m_entries.clear();
        m_elided.clear();
    }

private:
    QHash<QString, Entry> m_entries;
    QHash<QString, QString> m_elided;
};

// Each value indexes `shaped`, and `Count` gives that array its size, so it has to stay last.
enum class Face {
    Title,
    Brand,
    BrandLarge,
    LensCount,
    Span,
    Mounts,
    Bars,
    LineTitle,
    LineAperture,
    Tick,
    Count
};

} // namespace

struct SeriesListView::Private
{
    SeriesListView *q = nullptr;
    QPointer<CatalogStore> store;
    QPointer<OnScreenBrands> onScreen;
    QPointer<Kit::ViewSettings> settings;
    ListReveal *reveal = nullptr;

    // What the store published, as last laid out.
    CatalogStore::BrandGroups groups;
    CatalogStore::LensList visible;
    QSet<QString> expanded;
    std::optional<QString> prominent;
    bool noBrandPicked = false;
    // Below zero until the first read, which makes readStore take the results whatever the store's
    // revision is.
    qint64 readRevision = -1;
    double focalLow = 2;
    double focalHigh = 1500;
    Units units;
    // Three rows in a fixed order; `barMotion` is matched to them by index. Empty while there has
    // been no store to read.
    QList<BarRow> bars;

    std::vector<Item> items;
    std::vector<int> tops;     // running sums: tops[i] is item i's top, tops.back() the total
    std::vector<int> headerOf; // per item, the index of its section's brand header or -1
    // Starts at -1, a width no viewport has, so the first layout counts as a change of width.
    int layoutWidth = -1;

    std::optional<Metrics> metrics;
    std::array<ShapedTexts, size_t(Face::Count)> shaped;
    // Pills and count badges of the current appearance, drawn once per text and blitted.
    QHash<QString, QPixmap> badges;
    qreal badgeRatio = 0;
    // Caches that survive publications: by series key, by lens id, by count text length.
    // What a series row needs that no publication changes: its title's natural width and
    // its mounts line. References into it last only until the next insertion.
    // The title's width is first estimated from cached advances of its characters; the
    // shaped width is measured only when the estimate is too close to a row's room to
    // decide the wrap (negative until then, or when the title cannot be estimated).
    // A row's height needs only whether it has a mounts line; the line's text is made
    // when the row is first painted or described, so a new catalog lays out without it.
    struct SeriesInfo
    {
        qreal titleAdvance = -1;
        qreal titleEstimate = -1;
        bool hasMounts = false;
        std::optional<QString> mounts;
    };
    QHash<char16_t, qreal> charAdvance; // negative: not estimated from the title font alone
    QHash<QString, SeriesInfo> seriesInfo;
    // Dimension strips laid out for the current units, colours and width, by lens id.
    QHash<QString, std::shared_ptr<QTextLayout>> strips;
    qreal stripWidth = -1;
    QHash<int, int> countWidth;
    QHash<QString, CardGeometry> cardGeometry;

    // Motion, keyed by row key so that a publication does not replay it.
    QHash<QString, CardMotion> cards;
    // When each open card's ruler was first painted, and when its marks have landed.
    QHash<QString, std::pair<qint64, qint64>> rulerShownAt;
    std::array<BarMotion, 3> barMotion;
    // Series opened by activate and not yet scrolled to, each with the row key of its brand
    // header, or none under the large header.
    QHash<QString, std::optional<QString>> pendingReveal;
    QElapsedTimer clock;
    QTimer *frame = nullptr;
    QTimer *relayoutTimer = nullptr;
    // Set when the store's data must be read again. A relayout without it reuses the items and
    // only measures and places them.
    bool dataDirty = true;

    // Row key to brand key of the rows reported on screen.
    QHash<QString, QString> reported;

    Target pressed;

    const Metrics &m()
    {
        if (!metrics)
            metrics.emplace();
        return *metrics;
    }
    qint64 now() const { return clock.elapsed(); }
    const QPixmap &badge(const QString &text, std::optional<Kit::Pill::Kind> pill);
    // Draw a count badge or a pill with its top-left corner at `at`; return its width.
    qreal drawCount(QPainter &p, const QPointF &at, const QString &text);
    qreal drawPill(QPainter &p, const QPointF &at, const QString &text, Kit::Pill::Kind kind);
    QSizeF badgeSize(const QString &text, std::optional<Kit::Pill::Kind> pill);
    const QFont &fontOf(Face face);
    qreal widthOf(Face face, const QString &text)
    {
        return shaped[size_t(face)].get(fontOf(face), text).width;
    }
    // Draws one line of text from `x`, centred in the line [top, top + lineH); returns its width.
    qreal drawLine(QPainter &p, Face face, qreal x, qreal top, qreal lineH, const QString &text);
    // The same, cut at the right end to `room` when wider.
    qreal drawElided(QPainter &p, Face face, qreal x, qreal top, qreal lineH, const QString &text,
                     qreal room);
    int width() const { return q->viewport()->width(); }
    int contentWidth() const { return std::max(0, width() - 2 * inset); }
    int scrollY() const { return q->verticalScrollBar()->value(); }

    void readStore();
    void rebuildItems();
    // With `cardsOnly`, the other rows keep the heights of the last full pass.
    void layout(bool cardsOnly = false);
    int heightOf(const Item &item);
    int seriesHeight(const SeriesGroup &group);
    int countBoxWidth(qsizetype length);
    SeriesInfo &infoOf(const SeriesGroup &group);
    const QString &mountsOf(const SeriesGroup &group);
    qreal estimateAdvance(const QString &title);
    bool titleWraps(const SeriesGroup &group, SeriesInfo &info);
    const CardGeometry &cardGeometryOf(const SeriesGroup &group);
    int itemAt(int docY) const;
    std::optional<int> pinnedHeader(int *offset) const;
    void reportVisibility();
    void scheduleRelayout();
    void relayout();
    void startFrames();
    void tick();
    void syncExpanded(const QSet<QString> &now);
    double cardValue(const QString &seriesKey) const;
    Target targetAt(const QPoint &viewportPos);
    void activate(const Target &target);

    // The rows a keyboard or a screen reader reaches: brand headers, series rows and the
    // lens lines of open cards. Ids: the row key, or "lens:" and the lens id.
    struct Row
    {
        // Note: the text of an empty result, read but not focused.
        enum Role { Header, Series, Line, Note } role = Series;
        QString id;
        QString lensId;
        int item = -1;
    };
    std::vector<Row> rows();
    std::optional<Row> rowById(const QString &id);
    std::optional<QRect> rowArea(const Row &row);
    QString rowName(const Row &row);
    QString rowDescription(const Row &row);
    void activateRow(const Row &row);
    void moveCurrent(int step);
    void notifyFocus();
    QString current; // the keyboard's row
    QHash<QString, QAccessible::Id> accessibleRows;
    QAccessibleInterface *accessibleRow(const QString &id);
    void retireAccessibleRows(bool all);
    std::optional<QRect> lensRect(const QString &lensId, bool mark);

    void paintItem(QPainter &p, int index, int top);
    void paintBrandHeader(QPainter &p, const QRect &r, const BrandGroup &group, bool large);
    void paintBars(QPainter &p, const QRect &r);
    void paintSeries(QPainter &p, const QRect &r, const SeriesGroup &group);
    void paintCard(QPainter &p, const QRect &r, const SeriesGroup &group, const QString &key);
    void paintRuler(QPainter &p, const QRectF &r, const SeriesGroup &group, const QString &key);
    const QTextLayout &stripOf(const LensCore::Lens &lens, qreal width);
};

// Counts are cached under "c|" and the text, pills under the number of their kind, so equal texts
// of two kinds stay apart. The pixmaps are sized for one pixel ratio: when it changes, as on a
// move to another screen, they are dropped and drawn again. The reference lasts until the next
// call.
const QPixmap &SeriesListView::Private::badge(const QString &text,
                                              std::optional<Kit::Pill::Kind> pill)
{
    const qreal ratio = q->viewport()->devicePixelRatioF();
    if (ratio != badgeRatio) {
        badges.clear();
        badgeRatio = ratio;
    }
    const QString key = (pill ? QString::number(int(*pill)) : u"c"_s) + u'|' + text;
    auto it = badges.find(key);
    if (it == badges.end()) {
        if (badges.size() > 4096)
            badges.clear();
        const QSize size = pill ? Kit::Pill::sizeFor(text, false) : Kit::CountBox::sizeFor(text);
        // At ratio 2 a badge of 40 by 18 points gets 80 by 36 pixels; setting the ratio on the
        // pixmap keeps painting and drawing in points.
        QPixmap pixmap(size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        if (pill)
            Kit::Pill::paint(painter, QPointF(0, 0), text, *pill, false);
        else
            Kit::CountBox::paint(painter, QPointF(0, 0), text);
        painter.end();
        it = badges.insert(key, pixmap);
    }
    return *it;
}

QSizeF SeriesListView::Private::badgeSize(const QString &text, std::optional<Kit::Pill::Kind> pill)
{
    // Measuring draws the badge as well, so a caller that asks for the size first finds it ready
    // when it paints.
    return badge(text, pill).deviceIndependentSize();
}

qreal SeriesListView::Private::drawCount(QPainter &p, const QPointF &at, const QString &text)
{
    const QPixmap &pixmap = badge(text, std::nullopt);
    p.drawPixmap(at, pixmap);
    return pixmap.deviceIndependentSize().width();
}

qreal SeriesListView::Private::drawPill(QPainter &p, const QPointF &at, const QString &text,
                                        Kit::Pill::Kind kind)
{
    const QPixmap &pixmap = badge(text, kind);
    p.drawPixmap(at, pixmap);
    return pixmap.deviceIndependentSize().width();
}

const QFont &SeriesListView::Private::fontOf(Face face)
{
    const Metrics &mm = m();
    switch (face) {
    case Face::Title:
        return mm.title;
    case Face::Brand:
        return mm.brand;
    case Face::BrandLarge:
        return mm.brandLarge;
    case Face::LensCount:
        return mm.lensCount;
    case Face::Span:
        return mm.span;
    case Face::Mounts:
        return mm.mounts;
    case Face::Bars:
        return mm.bars;
    case Face::LineTitle:
        return mm.lineTitle;
    case Face::LineAperture:
        return mm.lineAperture;
    case Face::Tick:
    case Face::Count:
        break;
    }
    return mm.tick;
}

// Draws with the pen already set on the painter, so the caller sets the colour first. Text 16 high
// in a line of 20 starts 2 below `top`.
qreal SeriesListView::Private::drawLine(QPainter &p, Face face, qreal x, qreal top, qreal lineH,
                                        const QString &text)
{
    const QFont &font = fontOf(face);
    const ShapedTexts::Entry &e = shaped[size_t(face)].get(font, text);
    p.setFont(font);
    p.drawStaticText(QPointF(x, top + (lineH - e.text.size().height()) / 2), e.text);
    return e.width;
}

qreal SeriesListView::Private::drawElided(QPainter &p, Face face, qreal x, qreal top, qreal lineH,
                                          const QString &text, qreal room)
{
    // The full text is measured first, so the cache of cut texts is asked only for those that do
    // not fit. Callers advance by the returned width, which is that of the text as drawn, and 0
    // when there is no room.
    if (widthOf(face, text) <= room)
        return drawLine(p, face, x, top, lineH, text);
    if (room <= 0)
        return 0;
    const QFont &font = fontOf(face);
    const ShapedTexts::Entry &e = shaped[size_t(face)].elided(font, text, room);
    p.setFont(font);
    p.drawStaticText(QPointF(x, top + (lineH - e.text.size().height()) / 2), e.text);
    return e.width;
}

// Reads in two steps. Brand choice, focal range and expanded set are taken on each call; the
// groups and bars only when the store's revision has moved, so opening a card copies no results.
// Without a store the last state stands.
void SeriesListView::Private::readStore()
{
    if (!store)
        return;
    noBrandPicked = store->brands() && store->brands()->isEmpty();
    if (focalLow != store->focalLow() || focalHigh != store->focalHigh())
        cardGeometry.clear();
    focalLow = store->focalLow();
    focalHigh = store->focalHigh();
    // Has to come before the revision check, or opening and closing cards would be missed while
    // the results stay the same.
    syncExpanded(store->expanded());

    // Opening a card or picking brands publishes nothing new: the counts stand.
    if (store->visibleRevision() == readRevision && readRevision >= 0)
        return;
    // Fresh results replace `groups` while the items still index the old ones; relayout follows
    // with rebuildItems before anything reads them.
    readRevision = store->visibleRevision();
    cardGeometry.clear();
    groups = store->visibleGroups();
    visible = store->visible();
    bars = shareBars(groups);
    const qint64 t = now();
    const bool animate = Kit::animationsEnabled();
    // A bar at 0.40 that should show 0.25 keeps 0.40 for the 70 ms delay and then eases over 450
    // ms. On the first read, or with animations off, it takes its value at once.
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

// Compares the new expanded set with the one last seen and starts a motion for each difference. An
// opened card without an entry in `cards` counts as fully open, which is why opening without
// animation comes down to removing the entry.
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
        // Closing cards still have an entry: one caught at 0.3 opens again from 0.3, while a card
        // with no entry starts from 0.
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
        // The entry keeps the card in the item list while it shrinks; tick erases it at 0 and the
        // row goes with it.
        cards.insert(key, {from, 0.0, t, from, false, true});
        startFrames();
    }
    // Replaced last, because both loops compare against the old set.
    expanded = next;
}

// A missing entry means 1, open without motion, and says nothing about whether the card exists.
// Callers check `expanded` or `cards` first, or already hold a card item.
double SeriesListView::Private::cardValue(const QString &seriesKey) const
{
    const auto it = cards.constFind(seriesKey);
    return it == cards.cend() ? 1.0 : it->value;
}

// Builds the flat order the rest of the class walks: large header if any, bars, empty text, then
// each brand's header and series, with a card right behind its series. rows relies on that last
// neighbourhood. Heights are left at 0 and `tops` still describes the old items, so a layout must
// follow.
void SeriesListView::Private::rebuildItems()
{
    prominent.reset();
    const auto single = store ? store->singleBrandKey() : std::nullopt;
    // The large header needs both: one group in the results, and that group being the store's
    // single brand.
    if (groups.size() == 1 && single && groups.constFirst().id == *single)
        prominent = *single;
    items.clear();
    items.reserve(groups.size() * 2 + 4);
    QSet<QString> listed;
    const bool anyCard = !expanded.isEmpty() || !cards.isEmpty();
    if (prominent)
        items.push_back({Kind::Prominent, 0, -1, 0, u"header:"_s + *prominent});
    items.push_back({Kind::Bars, -1, -1, 0, u"bars"_s});
    if (visible.isEmpty())
        items.push_back({Kind::Empty, -1, -1, 0, u"empty"_s});
    for (int g = 0; g < groups.size(); ++g) {
        const BrandGroup &brand = groups.at(g);
        if (!prominent || *prominent != brand.id)
            items.push_back({Kind::Brand, g, -1, 0, u"brand:"_s + brand.id});
        for (int s = 0; s < brand.series.size(); ++s) {
            const QString &key = brand.series.at(s).id;
            items.push_back({Kind::Series, g, s, 0, key});
            if (!anyCard)
                continue;
            if (cards.contains(key))
                listed.insert(key);
            // A closing card stays until its motion ends.
            if (expanded.contains(key) || cards.contains(key))
                items.push_back({Kind::Card, g, s, 0, u"card:"_s + key});
        }
    }
    // Motion of cards whose series left the results is dropped with them.
    for (auto it = cards.begin(); it != cards.end();) {
        if (listed.contains(it.key())) {
            ++it;
        } else {
            rulerShownAt.remove(it.key());
            it = cards.erase(it);
        }
    }
    // Each item points at the header above it, and a header at itself. Bars, header, series, card,
    // header, series give -1, 1, 1, 1, 4, 4. Items under the large header get -1, so that one is
    // not pinned.
    headerOf.assign(items.size(), -1);
    int header = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind == Kind::Brand)
            header = int(i);
        else if (items[i].kind == Kind::Prominent || items[i].kind == Kind::Bars)
            header = -1;
        else if (items[i].kind == Kind::Series && prominent &&
                 groups.at(items[i].group).id == *prominent)
            header = -1;
        headerOf[i] = header;
    }
    retireAccessibleRows(false);
}

int SeriesListView::Private::countBoxWidth(qsizetype length)
{
    // The badge's font is monospaced: its width depends on the length alone.
    const auto it = countWidth.constFind(int(length));
    if (it != countWidth.cend())
        return *it;
    // A count such as "3/7" is measured as "000", and the result is shared by texts of three
    // characters.
    const int w = Kit::CountBox::sizeFor(QString(length, u'0')).width();
    countWidth.insert(int(length), w);
    return w;
}

// Sum of cached per-character advances; -1 when a character needs shaping or another font
// (surrogates, marks, controls, characters the title font lacks).
qreal SeriesListView::Private::estimateAdvance(const QString &title)
{
    qreal sum = 0;
    std::optional<QFontMetricsF> fm;
    for (const QChar c : title) {
        auto it = charAdvance.constFind(c.unicode());
        if (it == charAdvance.cend()) {
            if (!fm)
                fm.emplace(m().title);
            const bool plain = !c.isSurrogate() && !c.isMark() &&
                               c.category() != QChar::Other_Control &&
                               c.category() != QChar::Other_Format && fm->inFont(c);
            // The refusal is cached too, as -1, and makes the whole title count as not estimable.
            it = charAdvance.insert(c.unicode(), plain ? fm->horizontalAdvance(c) : -1.0);
        }
        if (*it < 0)
            return -1;
        sum += *it;
    }
    return sum;
}

SeriesListView::Private::SeriesInfo &SeriesListView::Private::infoOf(const SeriesGroup &group)
{
    auto it = seriesInfo.find(group.id);
    if (it == seriesInfo.end()) {
        SeriesInfo info;
        // Taken from the title and from `group.all`, not from the filtered lenses, so an entry
        // outlives new results and is dropped only with a new catalog or font.
        info.titleEstimate = estimateAdvance(group.title());
        // The joined names are empty exactly when no lens names a mount.
        info.hasMounts = std::any_of(group.all.begin(), group.all.end(), [](const auto &lens) {
            const QStringList &mounts = lens->mounts();
            return std::any_of(mounts.begin(), mounts.end(),
                               [](const QString &mount) { return !mount.isEmpty(); });
        });
        it = seriesInfo.insert(group.id, std::move(info));
    }
    return *it;
}

const QString &SeriesListView::Private::mountsOf(const SeriesGroup &group)
{
    SeriesInfo &info = infoOf(group);
    // The joined text is made on the first call and kept even when empty, so a series without
    // mounts is settled once.
    if (!info.mounts)
        info.mounts = info.hasMounts ? seriesMountNames(group.all).join(u" · "_s) : QString();
    return *info.mounts;
}

namespace {

qsizetype digits(qsizetype n)
{
    qsizetype d = 1;
    while (n >= 10)
        n /= 10, ++d;
    return d;
}

// Length of seriesCountText without building it.
qsizetype countLength(const SeriesGroup &group)
{
    // Must agree with seriesCountText: 12 of 40 gives "12/40" and 2 + 1 + 2 = 5. A different
    // length would reserve the wrong badge width.
    const auto n = group.lenses.size();
    const auto m = group.all.size();
    return n < m ? digits(n) + 1 + digits(m) : digits(m);
}

} // namespace

bool SeriesListView::Private::titleWraps(const SeriesGroup &group, SeriesInfo &info)
{
    // What the title gets after the chevron, two gaps of 8 and the count badge. paintSeries
    // computes the same room and asks this method again, so the painted lines match the height.
    const int room = contentWidth() - chevronSide - 8 - 8 - countBoxWidth(countLength(group));
    if (info.titleAdvance < 0 && info.titleEstimate >= 0) {
        // Kerning moves a line of Latin text by a few points at most: far from the room,
        // the estimate decides.
        const qreal margin = 4 + 0.15 * info.titleEstimate;
        // For a room of 340: an estimate of 200 has a margin of 34 and is taken to fit, one of 420
        // has 67 and is taken to wrap, one of 320 has 52 and is too close, so it is measured
        // below.
        if (info.titleEstimate + margin < room)
            return false;
        if (info.titleEstimate - margin > room)
            return true;
    }
    // Measured at most once per cached entry and kept, since the width does not depend on the
    // room.
    if (info.titleAdvance < 0)
        info.titleAdvance = QFontMetricsF(m().title).horizontalAdvance(group.title());
    return info.titleAdvance > room;
}

int SeriesListView::Private::seriesHeight(const SeriesGroup &group)
{
    const Metrics &mm = m();
    SeriesInfo &info = infoOf(group);
    const int titleLines = titleWraps(group, info) ? 2 : 1;
    // Follows paintSeries step by step. With a title line of 19, a badge of 18 and a second line
    // of 20 it is 8 + 4 + 19 + 6 + 20 + 4 = 61; mounts of 14 add 20.
    int h = 2 * rowPad + 4 + std::max(titleLines * mm.titleLine, mm.countHeight) + 6 +
            seriesLine2(mm) + 4;
    if (info.hasMounts)
        h += 6 + mm.mountsLine;
    return h;
}

// Stacks the ruler, the divider and one block per listed lens, and keeps the result by series id.
// An entry counts only for the same width and number of lenses. The reference lasts until the next
// insertion or clearing.
const CardGeometry &SeriesListView::Private::cardGeometryOf(const SeriesGroup &group)
{
    const int cardWidth = contentWidth();
    auto it = cardGeometry.find(group.id);
    if (it != cardGeometry.end() && it->width == cardWidth &&
        int(it->lineTops.size()) == group.lenses.size() + 1)
        return *it;
    const Metrics &mm = m();
    CardGeometry g;
    g.width = cardWidth;
    // The ruler starts 16 down; 4 below it comes the divider, 1 high, and then the first lens.
    // paintCard uses the same offsets.
    int y = 16 + int(FocalRuler::height) + 4 + 1;
    // The strip wraps to a second line when it does not fit beside the chevron.
    const qreal room = cardWidth - 24 - 10 - chevronSide;
    for (qsizetype i = 0; i < group.lenses.size(); ++i) {
        const auto &lens = group.lenses.at(i);
        // stripOf keeps strips for one width at a time. This room equals paintCard's `textRoom`,
        // (width - 24) - 10 - 14, so measuring and painting share the cached strips and do not
        // clear each other's.
        const int lines = std::clamp(stripOf(*lens, room).lineCount(), 1, 2);
        g.lineTops.push_back(y);
        // With a title of 18 and a strip of 14 a lens takes 53, or 67 when its strip wraps. The
        // extra 1 between two lenses is for the separator.
        y += 9 + mm.lineTitleLine + 3 + lines * mm.stripLine + 9;
        if (i + 1 < group.lenses.size())
            y += 1;
    }
    // One entry more than there are lenses, so that the bottom of lens `i` is `lineTops[i + 1]`
    // for the last one too.
    g.lineTops.push_back(y);
    g.height = y;
    return *cardGeometry.insert(group.id, g);
}

int SeriesListView::Private::heightOf(const Item &item)
{
    const Metrics &mm = m();
    switch (item.kind) {
    case Kind::Prominent:
        return brandHeaderHeight(mm, true);
    case Kind::Bars:
        return barsHeight(mm);
    case Kind::Empty: {
        const QRectF text =
            QFontMetricsF(mm.empty).boundingRect(QRectF(0, 0, std::max(1, contentWidth()), 10000),
                                                 Qt::TextWordWrap, emptyListText(noBrandPicked));
        return 2 * rowPad + 20 + int(std::ceil(text.height())) + 20;
    }
    case Kind::Brand:
        return brandHeaderHeight(mm, false);
    case Kind::Series:
        return seriesHeight(groups.at(item.group).series.at(item.series));
    case Kind::Card: {
        const SeriesGroup &group = groups.at(item.group).series.at(item.series);
        // The clamp keeps a spring that passes 1 from making the row taller than the card. A card
        // of 150 at 0.5 is (150 + 8 + 4) / 2 = 81 high.
        const double v = std::clamp(cardValue(group.id), 0.0, 1.0);
        return int(std::lround((cardGeometryOf(group).height + cardBottom + rowPad) * v));
    }
    }
    return 0;
}

// Sums the heights into `tops` and sets the scroll range from the total. A changed width forces a
// full pass even when only cards were asked for, since titles may wrap differently.
void SeriesListView::Private::layout(bool cardsOnly)
{
    if (width() != layoutWidth) {
        layoutWidth = width();
        cardGeometry.clear();
        cardsOnly = false;
    }
    tops.assign(items.size() + 1, 0);
    int y = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!cardsOnly || items[i].kind == Kind::Card)
            items[i].height = heightOf(items[i]);
        tops[i] = y;
        y += items[i].height;
    }
    // The extra last entry is the total height, which targetAt uses as the end of the list.
    tops[items.size()] = y;
    QScrollBar *bar = q->verticalScrollBar();
    const int viewportHeight = q->viewport()->height();
    // Content of 1000 in a viewport of 400 scrolls from 0 to 600. A smaller range can move the
    // position and call scrollContentsBy at once, so `tops` has to be complete by now.
    bar->setRange(0, std::max(0, y - viewportHeight));
    bar->setPageStep(viewportHeight);
    bar->setSingleStep(20);
}

int SeriesListView::Private::itemAt(int docY) const
{
    if (items.empty())
        return -1;
    // Finds the first top beyond `docY` and steps back one; the total is left out of the search.
    // With tops 0, 40, 100 and total 160, 99 gives item 1 and 500 gives item 2. Positions outside
    // the list thus yield the nearest item, and a caller that cares tests the end itself.
    const auto it = std::upper_bound(tops.begin(), tops.end() - 1, docY);
    return std::clamp(int(it - tops.begin()) - 1, 0, int(items.size()) - 1);
}

// The header pinned over the top of the list, if any, and how far the next section's
// header pushes it up (a non-positive offset).
std::optional<int> SeriesListView::Private::pinnedHeader(int *offset) const
{
    // The header of the topmost visible item is pinned once that header has left its own place.
    // `offset` is written only when a header is returned.
    const int y = scrollY();
    const int top = itemAt(y);
    if (top < 0 || headerOf[top] < 0)
        return std::nullopt;
    const int header = headerOf[top];
    if (tops[header] >= y && header == top)
        return std::nullopt; // sitting in its own place
    const int h = items[header].height;
    int push = 0;
    for (size_t i = top + 1; i < items.size(); ++i) {
        if (tops[i] - y >= h)
            break;
        if (items[i].kind == Kind::Brand) {
            // A pinned header of 38 with the next one 30 below the top is moved up by 8.
            push = std::min(0, tops[i] - y - h);
            break;
        }
    }
    *offset = push;
    return header;
}

void SeriesListView::Private::reportVisibility()
{
    // Works out the full set of rows on screen, then tells `onScreen` the differences from the
    // last report. A pinned header counts as on screen although its own place has scrolled away.
    QHash<QString, QString> now;
    const int y0 = scrollY();
    const int y1 = y0 + q->viewport()->height();
    const auto brandOf = [&](const Item &item) { return groups.at(item.group).id; };
    int offset = 0;
    if (const auto pinned = pinnedHeader(&offset);
        pinned && items[*pinned].height + offset > 0 && q->isVisible())
        now.insert(items[*pinned].key, brandOf(items[*pinned]));
    // A hidden list (the lens table shown instead) has no rows on screen.
    if (!q->isVisible())
        now.clear();
    else if (!items.empty() && y1 > y0) {
        for (int i = itemAt(y0); i < int(items.size()) && tops[i] < y1; ++i) {
            const Item &item = items[i];
            if (item.kind != Kind::Brand && item.kind != Kind::Series && item.kind != Kind::Card)
                continue;
            if (item.height <= 0)
                continue;
            // More than a twentieth of the row must show: of a row 100 high, 6 points count and 5
            // do not.
            const int shown = std::min(y1, tops[i] + item.height) - std::max(y0, tops[i]);
            if (double(shown) / item.height > 0.05)
                now.insert(item.key, brandOf(item));
        }
    }
    if (!onScreen) {
        reported = now;
        return;
    }
    const QPointer<OnScreenBrands> target = onScreen;
    // Rows that left are withdrawn before new ones are announced. A key that now belongs to
    // another brand is announced again with that brand.
    for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
        if (!now.contains(it.key()))
            target->setRow(it.key(), it.value(), false);
    }
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (reported.value(it.key()) != it.value())
            target->setRow(it.key(), it.value(), true);
    }
    reported = now;
}

void SeriesListView::Private::scheduleRelayout()
{
    dataDirty = true;
    if (!relayoutTimer->isActive())
        relayoutTimer->start();
}

void SeriesListView::Private::relayout()
{
    relayoutTimer->stop();
    if (dataDirty) {
        // The order matters: the items are built from the groups just read, and heights and
        // visibility from the items.
        readStore();
        rebuildItems();
        dataDirty = false;
        // Screen readers read the rows again.
        if (QAccessible::isActive()) {
            QAccessibleEvent event(q, QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&event);
        }
    }
    layout();
    reportVisibility();
    q->viewport()->update();
    // Cards that opened with nothing left to animate reveal themselves now.
    for (auto it = pendingReveal.begin(); it != pendingReveal.end();) {
        const auto card = cards.constFind(it.key());
        // Entries wait while their card is still on its way. Scrolling earlier would aim at a card
        // that is not yet at its height.
        if (card != cards.cend() && !card->settled && !card->revealed) {
            ++it;
            continue;
        }
        // Key and header are copied out and the entry erased before the call, so nothing that the
        // call sets off can meet it again.
        const QString key = it.key();
        const auto header = it.value();
        it = pendingReveal.erase(it);
        reveal->reveal(key, {u"card:"_s + key}, header);
    }
}

void SeriesListView::Private::startFrames()
{
    if (!frame->isActive())
        frame->start();
}

// One animation frame: moves cards and bars to the current time, then does the least layout work
// that fits. Positions come from the elapsed time, not from counting frames, so a late frame skips
// ahead. When nothing is left to move, the timer stops until startFrames.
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
            // At the end the exact target is taken, because the tests for 0 and 1 elsewhere need
            // it and the spring only comes near.
            c.value = done ? c.to : c.from + (c.to - c.from) * Kit::springStep(listSpring, s);
            c.settled = done;
            heights = true;
            busy = busy || !done;
            // The reveal follows once the card is as good as open.
            if (c.to == 1 && !c.revealed && (done || s >= listLogicalEnd)) {
                // relayout may read the store and insert into `cards`, which this loop is walking,
                // so the reveal is left for the next turn of the event loop.
                c.revealed = true;
                if (pendingReveal.contains(it.key()))
                    QTimer::singleShot(0, q, [this] { relayout(); });
            }
        }
        if (c.settled && c.to == 0) {
            rulerShownAt.remove(it.key());
            // A closed card ends here; its item is still listed until rebuildItems runs after the
            // loops.
            it = cards.erase(it);
            erased = true;
            continue;
        }
        ++it;
    }
    for (BarMotion &b : barMotion) {
        if (t >= b.start) {
            const double k = easeOut(double(t - b.start) / barMs);
            // Lands on `to` exactly, so the comparison below can end the motion.
            b.shown = k >= 1 ? b.to : b.from + (b.to - b.from) * k;
        }
        busy = busy || b.shown != b.to;
    }
    for (const auto &shown : std::as_const(rulerShownAt)) {
        // Rulers have no state that advances here: painting derives their marks from the clock, so
        // frames must go on until the last has landed.
        if (t < shown.second)
            busy = true;
    }
    if (erased)
        rebuildItems();
    // An erased card shifts the indexes and needs a full pass; changed heights need the cards
    // alone. Bars and rulers keep their height and are merely repainted.
    if (erased) {
        layout();
        reportVisibility();
    } else if (heights) {
        layout(true);
        reportVisibility();
    }
    q->viewport()->update();
    if (!busy)
        frame->stop();
}

// The list as screen readers see it: its rows are painted, so each row is a small interface
// of its own, registered on first request and looked up again by its id.
class SeriesRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // Holds the view and a row id, not an index, and looks the row up on request. It therefore
    // outlives rebuilds, and once the row is gone it reports itself invalid.
    SeriesRowAccessible(SeriesListView *view, QString id) : m_view(view), m_id(std::move(id)) {}

    bool isValid() const override { return m_view && m_view->d->rowById(m_id).has_value(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        const auto row = m_view ? m_view->d->rowById(m_id) : std::nullopt;
        if (!row)
            return {};
        if (t == QAccessible::Name)
            return m_view->d->rowName(*row);
        if (t == QAccessible::Description)
            return m_view->d->rowDescription(*row);
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        const auto row = m_view ? m_view->d->rowById(m_id) : std::nullopt;
        const auto area = row ? m_view->d->rowArea(*row) : std::nullopt;
        if (!area)
            return {};
        return QRect(m_view->viewport()->mapToGlobal(area->topLeft()), area->size());
    }

    QAccessible::Role role() const override
    {
        const auto row = m_view ? m_view->d->rowById(m_id) : std::nullopt;
        using Row = SeriesListView::Private::Row;
        // Headers and the empty text are there to be read; series rows and lens lines act like
        // buttons. Whether a row can take focus and offers the press action follows from this
        // role.
        return row && (row->role == Row::Header || row->role == Row::Note) ? QAccessible::StaticText
                                                                           : QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        // Checked first, since the answers below assume a live view and a listed row.
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.focusable = role() == QAccessible::Button;
        st.focused = m_view->hasFocus() && m_view->d->current == m_id;
        const auto area = rect();
        st.offscreen = !area.intersects(
            QRect(m_view->viewport()->mapToGlobal(QPoint(0, 0)), m_view->viewport()->size()));
        if (const auto row = m_view->d->rowById(m_id);
            row && row->role == SeriesListView::Private::Row::Series) {
            st.expandable = true;
            st.expanded = m_view->d->expanded.contains(m_id);
        }
        return st;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast picks the action base of this object; with two bases its address may differ
        // from that of the interface itself.
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }

    QStringList actionNames() const override
    {
        return role() == QAccessible::Button ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        if (name != pressAction() || !m_view)
            return;
        // Goes the same way as the keyboard, so an opened series is also scrolled into view.
        if (const auto row = m_view->d->rowById(m_id))
            m_view->d->activateRow(*row);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<SeriesListView> m_view;
    QString m_id;
};

class SeriesListAccessible final : public QAccessibleWidget
{
public:
    explicit SeriesListAccessible(SeriesListView *view) : QAccessibleWidget(view, QAccessible::List)
    {}

    SeriesListView *view() const { return static_cast<SeriesListView *>(widget()); }

    // Children are the entries of rows, in that order. child, indexOfChild and notifyFocus count
    // in it too, so they must all keep using rows.
    int childCount() const override { return int(view()->d->rows().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const auto all = view()->d->rows();
        if (index < 0 || size_t(index) >= all.size())
            return nullptr;
        return view()->d->accessibleRow(all[index].id);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto all = view()->d->rows();
        for (size_t i = 0; i < all.size(); ++i) {
            // Compares only rows that already have an interface; asking accessibleRow here would
            // create one for each row searched.
            if (view()->d->accessibleRows.contains(all[i].id) &&
                QAccessible::accessibleInterface(view()->d->accessibleRows.value(all[i].id)) ==
                    child)
                return int(i);
        }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint p = view()->viewport()->mapFromGlobal(QPoint(x, y));
        for (const auto &row : view()->d->rows()) {
            const auto area = view()->d->rowArea(row);
            if (area && area->contains(p))
                return view()->d->accessibleRow(row.id);
        }
        return nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        // A row that went with the last publication is no longer where the focus is.
        if (!view()->hasFocus() || !view()->d->rowById(view()->d->current))
            return nullptr;
        return view()->d->accessibleRow(view()->d->current);
    }
};

// A row that is gone (or the whole list) leaves the screen reader's cache with it: the
// reader hears that it is destroyed and its id no longer answers, instead of rows that
// pile up for the life of the window.
void SeriesListView::Private::retireAccessibleRows(bool all)
{
    if (accessibleRows.isEmpty())
        return;
    QSet<QString> listed;
    if (!all) {
        for (const Row &row : rows())
            listed.insert(row.id);
    }
    for (auto it = accessibleRows.begin(); it != accessibleRows.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        const QAccessible::Id id = it.value();
        // The id leaves the hash first, then the reader is told while the interface still exists,
        // and the deletion comes last.
        it = accessibleRows.erase(it);
        if (QAccessibleInterface *row = QAccessible::accessibleInterface(id)) {
            if (QAccessible::isActive()) {
                QAccessibleEvent event(row, QAccessible::ObjectDestroyed);
                QAccessible::updateAccessibility(&event);
            }
            QAccessible::deleteAccessibleInterface(id);
        }
    }
}

QAccessibleInterface *SeriesListView::Private::accessibleRow(const QString &id)
{
    auto it = accessibleRows.constFind(id);
    // Registering hands the interface to Qt's cache, which owns it from then on;
    // retireAccessibleRows has it deleted.
    if (it == accessibleRows.cend())
        it = accessibleRows.insert(
            id, QAccessible::registerAccessibleInterface(new SeriesRowAccessible(q, id)));
    return QAccessible::accessibleInterface(*it);
}

void SeriesListView::Private::notifyFocus()
{
    if (!QAccessible::isActive() || current.isEmpty())
        return;
    const auto all = rows();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].id == current) {
            QAccessibleEvent event(q, QAccessible::Focus);
            // The child index counts in rows, so it leads a reader to the same row through child.
            event.setChild(int(i));
            QAccessible::updateAccessibility(&event);
            return;
        }
    }
}

namespace {

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1StringView(SeriesListView::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new SeriesListAccessible(static_cast<SeriesListView *>(object));
    return nullptr;
}

} // namespace

// The two timers must exist before readUnits and relayout, which start or stop them, and the clock
// must run before the first read, which takes times from it. The closing relayout runs directly,
// so rows and rectangles can be asked for as soon as the constructor returns.
SeriesListView::SeriesListView(CatalogStore *store, OnScreenBrands *onScreen,
                               Kit::ViewSettings *settings, QWidget *parent)
    : QAbstractScrollArea(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->store = store;
    d->onScreen = onScreen;
    d->settings = settings;
    d->clock.start();
    // Gets a lookup, not a rectangle, so it can ask where a row is at the moment it needs it.
    d->reveal = new ListReveal(
        this, [this](const QString &key) { return rowRect(key); }, this);
    d->frame = new QTimer(this);
    d->frame->setTimerType(Qt::PreciseTimer);
    d->frame->setInterval(frameMs);
    connect(d->frame, &QTimer::timeout, this, [this] { d->tick(); });
    // Every store signal of one change lands in one relayout on the next turn.
    d->relayoutTimer = new QTimer(this);
    d->relayoutTimer->setSingleShot(true);
    d->relayoutTimer->setInterval(0);
    connect(d->relayoutTimer, &QTimer::timeout, this, [this] { d->relayout(); });

    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Every paint fills its whole region, which also lets a scroll move pixels.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(u"seriesList"_s);
    setFocusPolicy(Qt::StrongFocus);
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAccessibleName(u"Series"_s);

    if (store) {
        const auto dirty = [this] { d->scheduleRelayout(); };
        connect(store, &CatalogStore::visibleGroupsChanged, this, dirty);
        connect(store, &CatalogStore::visibleChanged, this, dirty);
        connect(store, &CatalogStore::brandsChanged, this, dirty);
        connect(store, &CatalogStore::expandedChanged, this, dirty);
        connect(store, &CatalogStore::focalLowChanged, this, dirty);
        connect(store, &CatalogStore::focalHighChanged, this, dirty);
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
            u.dist = d->settings->string(u"unitDist"_s, u.dist);
            u.weight = d->settings->string(u"unitWeight"_s, u.weight);
            u.dim = d->settings->string(u"unitDim"_s, u.dim);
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
    d->relayout();
}

SeriesListView::~SeriesListView()
{
    // Done while `d` still stands, because retiring rows reads it and a reader may ask the view
    // during the events.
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
    keys.reserve(qsizetype(d->items.size()));
    for (const Item &item : d->items)
        keys.append(item.key);
    return keys;
}

std::optional<QRect> SeriesListView::rowRect(const QString &rowKey) const
{
    // A linear search that gives the place as last laid out; for a moving card the height is its
    // current, partial one. The scroll position does not enter.
    for (size_t i = 0; i < d->items.size(); ++i) {
        if (d->items[i].key == rowKey)
            return QRect(0, d->tops[i], viewport()->width(), d->items[i].height);
    }
    return std::nullopt;
}

// Finds the rectangle of a lens in the viewport, from the first card that has it. Lines exist for
// the listed lenses alone, while marks are built from `group.all`, filtered out or not. The places
// are those of a fully open card, whatever its motion.
std::optional<QRect> SeriesListView::Private::lensRect(const QString &lensId, bool mark)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        if (item.kind != Kind::Card)
            continue;
        const SeriesGroup &group = groups.at(item.group).series.at(item.series);
        const int top = tops[i] + rowPad - scrollY();
        if (mark) {
            const FocalRuler ruler{focalLow, focalHigh, double(contentWidth() - 28)};
            for (const FocalRuler::Mark &mk : ruler.marks(group.all)) {
                if (mk.lensId != lensId)
                    continue;
                // The 14 is the ruler's inset in the card. A bar from 100 to 130 has its centre at
                // 18 + 14 + 115 = 147 and spans 132 to 162.
                const double cx = inset + 14 + (mk.dot() ? mk.x0 : (mk.x0 + mk.x1) / 2);
                // A bar is at least 4 wide, as paintRuler draws it; dots and bars both get a
                // height of 22 around the baseline.
                const double w = mk.dot() ? 22 : std::max(mk.x1 - mk.x0, 4.0);
                return QRectF(cx - w / 2, top + 16 + 0.5 - 11, w, 22).toAlignedRect();
            }
            continue;
        }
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

// Decides what a point would act on. The pinned header comes first, as it covers the rows beneath
// it, and takes no clicks itself. In a card the marks are tried before the lines.
Target SeriesListView::Private::targetAt(const QPoint &pos)
{
    int offset = 0;
    if (const auto pinned = pinnedHeader(&offset)) {
        if (pos.y() < items[*pinned].height + offset)
            return {};
    }
    const int i = itemAt(pos.y() + scrollY());
    // itemAt answers with the last item for points below the list, so the end is tested here.
    if (i < 0 || pos.y() + scrollY() >= tops.back())
        return {};
    const Item &item = items[i];
    if (item.kind == Kind::Series)
        return {Target::What::Series, item.key, {}};
    // A card in motion takes no clicks, since its lines are not yet where lensRect places them.
    if (item.kind != Kind::Card || cardValue(groups.at(item.group).series.at(item.series).id) < 1)
        return {};
    const SeriesGroup &group = groups.at(item.group).series.at(item.series);
    const QList<FocalRuler::Mark> marks =
        FocalRuler{focalLow, focalHigh, double(contentWidth() - 28)}.marks(group.all);
    // The ruler's origin: 14 in from the card, its baseline 16 below the card's top.
    const QPointF rulerOrigin(inset + 14, tops[i] + rowPad - scrollY() + 16);
    // Half a point is added to test the centre of the pixel under the pointer.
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
        // Badges and strips carry their colours with them, so they are dropped and made again when
        // next needed.
        d->badges.clear();
        d->strips.clear();
        viewport()->update();
        break;
    case QEvent::FontChange:
        // Each of these holds something measured in the old fonts. The next relayout measures
        // afresh, and the metrics come back on first use.
        d->metrics.reset();
        for (auto &cache : d->shaped)
            cache.clear();
        d->seriesInfo.clear();
        d->charAdvance.clear();
        d->strips.clear();
        d->countWidth.clear();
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
    // Resizing changes no data, so the items stand and are laid out again without reading the
    // store.
    d->layout();
    d->reportVisibility();
    viewport()->update();
}

void SeriesListView::scrollContentsBy(int, int dy)
{
    d->reportVisibility();
    const int h = viewport()->height();
    // A jump of half the viewport or more leaves little to reuse, and during animation the content
    // changes as well as moves, so both repaint everything.
    if (dy == 0 || std::abs(dy) >= h / 2 || d->frame->isActive()) {
        viewport()->update();
        return;
    }
    // Move the pixels and paint only the strip that came in, plus the pinned header's band,
    // which stays put while the rows move under it (and what it left behind when moving up).
    viewport()->scroll(0, dy);
    // The first part repeats the pinned header's height plus 1: with a brand line of 20 and a
    // scroll of 30 it is 20 + 10 + 8 + 1 + 30 = 69.
    const int band = d->m().brandLine + 10 + 2 * rowPad + 1 + std::abs(dy);
    viewport()->update(QRect(0, 0, viewport()->width(), band));
}

void SeriesListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Only remembered here; the release decides. A pressed line is drawn paler, hence the repaint.
    d->pressed = d->targetAt(event->position().toPoint());
    if (d->pressed.what == Target::What::Line)
        viewport()->update();
    event->accept();
}

void SeriesListView::mouseMoveEvent(QMouseEvent *event)
{
    // Leaving a pressed line cancels the press for good, also when the pointer comes back. Presses
    // on series rows and marks are judged at the release alone.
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
    // Cleared before anything acts, so a handler of `lensChosen` does not find a press still
    // standing.
    const Target pressed = std::exchange(d->pressed, {});
    const Target released = d->targetAt(event->position().toPoint());
    event->accept();
    if (pressed.what == Target::What::Line)
        viewport()->update();
    if (pressed.what == Target::What::None || !(pressed == released))
        return;
    d->activate(released);
}

// Mouse, keyboard and screen readers meet here. Lens lines and marks are only announced through
// the signal; a series row is toggled in the store, whose change signal later brings the relayout.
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
    // A series outside the expanded set is about to open. The request is stored before the toggle,
    // so it is already waiting when the relayout comes, and it carries the key of the brand header
    // above the row for the reveal.
    if (!expanded.contains(key)) {
        std::optional<QString> header;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].kind == Kind::Series && items[i].key == key) {
                if (headerOf[i] >= 0)
                    header = items[headerOf[i]].key;
                break;
            }
        }
        pendingReveal.insert(key, header);
    }
    store->toggleExpanded(key);
}

// Derives the reachable rows from the items on each call, so the two cannot fall out of step. The
// bars are left out.
std::vector<SeriesListView::Private::Row> SeriesListView::Private::rows()
{
    std::vector<Row> out;
    out.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        if (item.kind == Kind::Brand || item.kind == Kind::Prominent) {
            out.push_back({Row::Header, item.key, {}, int(i)});
        } else if (item.kind == Kind::Empty) {
            out.push_back({Row::Note, item.key, {}, int(i)});
        } else if (item.kind == Kind::Series) {
            out.push_back({Row::Series, item.key, {}, int(i)});
        } else if (item.kind == Kind::Card && expanded.contains(items[i - 1].key)) {
            // The item before a card is its series, so `i - 1` is valid here. A card that is
            // closing is still painted but has no lines to reach.
            for (const auto &lens : groups.at(item.group).series.at(item.series).lenses)
                out.push_back({Row::Line, u"lens:"_s + lens->id(), lens->id(), int(i)});
        }
    }
    return out;
}

std::optional<SeriesListView::Private::Row> SeriesListView::Private::rowById(const QString &id)
{
    for (const Row &row : rows()) {
        if (row.id == id)
            return row;
    }
    return std::nullopt;
}

std::optional<QRect> SeriesListView::Private::rowArea(const Row &row)
{
    if (row.role == Row::Line)
        return lensRect(row.lensId, false);
    // The result is in viewport coordinates. The guard covers a row that was kept from an earlier,
    // longer item list.
    if (row.item < 0 || size_t(row.item) >= items.size())
        return std::nullopt;
    return QRect(0, tops[row.item] - scrollY(), width(), items[row.item].height);
}

QString SeriesListView::Private::rowName(const Row &row)
{
    if (row.item < 0 || size_t(row.item) >= items.size())
        return {};
    const Item &item = items[row.item];
    if (row.role == Row::Note)
        return emptyListText(noBrandPicked);
    if (row.role == Row::Header) {
        const BrandGroup &brand = groups.at(item.group);
        return brand.name + u", "_s + QString::number(brand.series.size()) + u" series, "_s +
               QString::number(brand.lensCount()) + u" lenses"_s;
    }
    const SeriesGroup &group = groups.at(item.group).series.at(item.series);
    if (row.role == Row::Series)
        return group.spokenTitle();
    for (const auto &lens : group.lenses) {
        if (lens->id() == row.lensId) {
            const QString aperture = lens->apertureText();
            return aperture.isEmpty() ? lensLineTitle(*lens)
                                      : lensLineTitle(*lens) + u' ' + aperture;
        }
    }
    return {};
}

QString SeriesListView::Private::rowDescription(const Row &row)
{
    if (row.item < 0 || size_t(row.item) >= items.size() || row.role == Row::Header ||
        row.role == Row::Note)
        return {};
    const Item &item = items[row.item];
    const SeriesGroup &group = groups.at(item.group).series.at(item.series);
    if (row.role == Row::Series) {
        // The focal span and aperture cover the listed lenses, the mounts the whole series. Parts
        // without a text are removed afterwards, so no empty places remain between the commas.
        QStringList parts{seriesCountText(group), seriesPill(group).text,
                          seriesFocalSpanText(group.lenses),
                          seriesFastestApertureText(group.lenses), mountsOf(group)};
        parts.removeAll(QString());
        return parts.join(u", "_s);
    }
    for (const auto &lens : group.lenses) {
        // `simplified` shrinks the three spaces between the parts to one for reading aloud.
        if (lens->id() == row.lensId)
            return plainText(lensDimensionStrip(*lens, units)).simplified();
    }
    return {};
}

void SeriesListView::Private::activateRow(const Row &row)
{
    if (row.role == Row::Series)
        activate({Target::What::Series, row.id, {}});
    else if (row.role == Row::Line)
        activate({Target::What::Line, {}, row.lensId});
}

// Moves the keyboard's row by `step` among series rows and lens lines. With no current row, Down
// starts at the first and Up at the last. A large step is clamped to the ends: from index 3 of 10
// rows, 1000000 goes to index 9.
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
    at = at < 0 ? (step > 0 ? 0 : int(all.size()) - 1)
                : std::clamp(at + step, 0, int(all.size()) - 1);
    current = all[at].id;
    // Keep the row in view, below the pinned header.
    if (const auto area = rowArea(all[at])) {
        // Room for a pinned header is kept at the top: a row at 10 under a band of 38 scrolls by
        // 28. At the bottom 1 is added because QRect::bottom is the last pixel inside: 420 in a
        // viewport of 400 scrolls by 21.
        const int headerBand = brandHeaderHeight(m(), false);
        QScrollBar *bar = q->verticalScrollBar();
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
        d->moveCurrent(-1000000);
        break;
    case Qt::Key_End:
        d->moveCurrent(1000000);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (const auto row = d->rowById(d->current))
            d->activateRow(*row);
        break;
    default:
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
    // Qt has already marked the widget hidden when this arrives, so the report withdraws what was
    // on screen.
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
        d->current.clear();
        for (const auto &row : d->rows()) {
            const auto area = d->rowArea(row);
            // Picks the first reachable row that is not wholly above the viewport.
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
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

QSize SeriesListView::sizeHint() const
{
    return {520, 640};
}

void SeriesListView::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    const QRect clip = event->rect();
    // Comes before the empty check, because the viewport is declared opaque and its whole region
    // must be filled.
    p.fillRect(clip, Kit::color(Kit::Color::Bg));
    if (d->items.empty())
        return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int y0 = d->scrollY();
    const int y1 = y0 + viewport()->height();
    // Starts at the row under the top of the clip and ends below it, so a small update paints few
    // rows however long the list is.
    for (int i = d->itemAt(y0 + clip.top()); i < int(d->items.size()) && d->tops[i] < y1; ++i) {
        if (d->tops[i] - y0 > clip.bottom())
            break;
        d->paintItem(p, i, d->tops[i] - y0);
    }
    // Drawn over the rows but before the pinned header, which then covers a ring that reaches
    // under it.
    if (hasFocus() && !d->current.isEmpty()) {
        if (const auto row = d->rowById(d->current); row && d->rowArea(*row)) {
            const QRectF area(*d->rowArea(*row));
            // Lines take the ring just inside their edges; full-width rows have it pulled in to 18
            // - 6.5 = 11.5 from each side.
            const QRectF ring = row->role == Private::Row::Line
                                    ? area.adjusted(2, 2, -2, -2)
                                    : area.adjusted(inset - 6.5, 1.5, -inset + 6.5, -1.5);
            p.setPen(QPen(Kit::color(Kit::Color::Indigo, 0.7), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(ring, 6, 6);
        }
    }
    // Painted last, on its own background, so the rows passing beneath do not show through.
    int offset = 0;
    if (const auto pinned = d->pinnedHeader(&offset)) {
        const Item &item = d->items[*pinned];
        const QRect r(0, offset, viewport()->width(), item.height);
        p.fillRect(r, Kit::color(Kit::Color::Bg));
        d->paintBrandHeader(p, r, d->groups.at(item.group), false);
        p.fillRect(QRect(0, r.bottom(), r.width(), 1), Kit::color(Kit::Color::Border));
    }
}

void SeriesListView::Private::paintItem(QPainter &p, int index, int top)
{
    const Item &item = items[index];
    const QRect r(0, top, width(), item.height);
    switch (item.kind) {
    case Kind::Prominent:
        paintBrandHeader(p, r, groups.at(item.group), true);
        break;
    case Kind::Bars:
        paintBars(p, r);
        break;
    case Kind::Empty:
        p.setFont(m().empty);
        p.setPen(Kit::color(Kit::Color::Fg2));
        p.drawText(r.adjusted(inset, rowPad + 20, -inset, -rowPad - 20),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, emptyListText(noBrandPicked));
        break;
    case Kind::Brand:
        paintBrandHeader(p, r, groups.at(item.group), false);
        break;
    case Kind::Series: {
        paintSeries(p, r, groups.at(item.group).series.at(item.series));
        // The list's separator, except above a card or the next section's header.
        const bool last = size_t(index) + 1 == items.size() ||
                          items[index + 1].kind == Kind::Brand ||
                          items[index + 1].kind == Kind::Card;
        if (!last)
            p.fillRect(QRect(inset, r.bottom(), contentWidth(), 1), Kit::color(Kit::Color::Border));
        break;
    }
    case Kind::Card: {
        const SeriesGroup &group = groups.at(item.group).series.at(item.series);
        paintCard(p, r, group, group.id);
        break;
    }
    }
}

void SeriesListView::Private::paintBrandHeader(QPainter &p, const QRect &r, const BrandGroup &group,
                                               bool large)
{
    const Metrics &mm = m();
    const int lineH = large ? mm.brandLargeLine : mm.brandLine;
    const int top = r.top() + rowPad + (large ? 4 : 8);
    const qreal cy = top + lineH / 2.0;
    qreal x = inset;
    // QRect::right is the last pixel inside, so 1 is added to get the edge. A viewport of 520
    // gives 520 - 18 = 502.
    const qreal right = r.right() - inset + 1;

    const BrandFormatCounts counts = brandFormatCounts(group);
    const QString countText = QString::number(group.series.size()) + u" series"_s;
    const QString lensText = QString::number(group.lensCount()) + u" lenses"_s;
    QString sphText;
    QString anaText;
    // Includes the gap of 8 between two pills, but not the 8 before them, which brandHeaderRoom
    // adds.
    qreal pillsWidth = 0;
    if (counts.spherical > 0) {
        sphText = QString::number(counts.spherical) + u" spherical"_s;
        pillsWidth += badgeSize(sphText, Kit::Pill::Kind::Sph).width();
    }
    if (counts.anamorphic > 0) {
        anaText = QString::number(counts.anamorphic) + u" anamorphic"_s;
        pillsWidth += (pillsWidth > 0 ? 8 : 0) + badgeSize(anaText, Kit::Pill::Kind::Ana).width();
    }
    const QSizeF countSize = badgeSize(countText, std::nullopt);
    const qreal lensWidth = widthOf(Face::LensCount, lensText);
    const Face nameFace = large ? Face::BrandLarge : Face::Brand;
    // The parts are measured before anything is drawn, since the room for the name depends on what
    // stands to its right.
    const BrandHeaderRoom room = brandHeaderRoom(right - x, widthOf(nameFace, group.name),
                                                 countSize.width(), lensWidth, pillsWidth);
    p.setPen(Kit::color(Kit::Color::Fg));
    // Advances by the width drawn, so after a shortened name the badge follows directly.
    x += drawElided(p, nameFace, x, cy - lineH / 2.0, lineH, group.name, room.name) + 8;
    // Rounded, so the bitmap starts on a whole point and is not smeared over two.
    drawCount(p, QPointF(x, std::round(cy - countSize.height() / 2)), countText);
    x += countSize.width() + 8;
    p.setPen(Kit::color(Kit::Color::Fg3));
    if (room.lenses > 0)
        drawLine(p, Face::LensCount, x, cy - lineH / 2.0, lineH, lensText);
    qreal px = right - pillsWidth;
    if (!sphText.isEmpty()) {
        const QSizeF s = badgeSize(sphText, Kit::Pill::Kind::Sph);
        drawPill(p, QPointF(px, std::round(cy - s.height() / 2)), sphText, Kit::Pill::Kind::Sph);
        px += s.width() + 8;
    }
    if (!anaText.isEmpty()) {
        const QSizeF s = badgeSize(anaText, Kit::Pill::Kind::Ana);
        drawPill(p, QPointF(px, std::round(cy - s.height() / 2)), anaText, Kit::Pill::Kind::Ana);
    }
}

void SeriesListView::Private::paintBars(QPainter &p, const QRect &r)
{
    const Metrics &mm = m();
    qreal y = r.top() + rowPad + 6;
    const qreal left = inset;
    const qreal right = r.right() - inset + 1;
    for (int i = 0; i < bars.size(); ++i) {
        const BarRow &row = bars.at(i);
        const QRectF line(left, y, right - left, mm.barsLine);
        p.setPen(Kit::color(row.labelColor));
        drawLine(p, Face::Bars, left, y, mm.barsLine, row.label);
        p.setPen(Kit::color(Kit::Color::Fg2));
        drawLine(p, Face::Bars, left + 92, y, mm.barsLine, QString::number(row.count));
        p.setPen(Kit::color(Kit::Color::Fg3));
        const QString series = QString::number(row.series) + u" series"_s;
        drawLine(p, Face::Bars, right - widthOf(Face::Bars, series), y, mm.barsLine, series);
        // Columns: the count starts 92 in and gets 48, then a gap of 10; on the right 84 go to the
        // series text and 10 to a gap. With 18 and 502 as edges the track starts at 168 and is 240
        // wide, and a share of 0.25 fills 60.
        const qreal barLeft = left + 92 + 48 + 10;
        const qreal barWidth = std::max<qreal>(0, right - 84 - 10 - barLeft);
        const qreal cy = line.center().y();
        const QRectF track(barLeft, cy - 1.5, barWidth, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(Kit::color(Kit::Color::Muted));
        p.drawRoundedRect(track, 1.5, 1.5);
        const double shown = barMotion[i].shown < 0 ? row.fraction() : barMotion[i].shown;
        const qreal w = barWidth * std::clamp(shown, 0.0, 1.0);
        if (w > 0) {
            p.setBrush(Kit::color(row.barColor));
            p.drawRoundedRect(QRectF(barLeft, cy - 1.5, w, 3), std::min<qreal>(1.5, w / 2), 1.5);
        }
        p.setBrush(Qt::NoBrush);
        y += mm.barsLine + 5;
    }
}

namespace {

// Up to two lines of plain text, wrapped at words; what the second line cannot hold is cut
// out of its middle.
void drawTwoLines(QPainter &p, const QRectF &r, const QFont &font, const QString &text, int lineH)
{
    const QFontMetricsF fm(font);
    p.setFont(font);
    // titleWraps may have decided from an estimate, so the width is measured once more and a title
    // that fits stays on one line.
    if (fm.horizontalAdvance(text) <= r.width()) {
        p.drawText(QRectF(r.left(), r.top(), r.width() + 1, lineH),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(r.width());
    layout.endLayout();
    // The characters the first line took. Spaces at the break are trimmed on both sides, so
    // neither line starts or ends with one.
    const int cut = first.textLength();
    const QString head = text.left(cut).trimmed();
    const QString tail = fm.elidedText(text.mid(cut).trimmed(), Qt::ElideMiddle, r.width());
    p.drawText(QRectF(r.left(), r.top(), r.width() + 1, lineH), Qt::AlignLeft | Qt::AlignVCenter,
               head);
    p.drawText(QRectF(r.left(), r.top() + lineH, r.width() + 1, lineH),
               Qt::AlignLeft | Qt::AlignVCenter, tail);
}

void drawChevron(QPainter &p, const QPointF &center, const QColor &color, qreal degrees)
{
    p.save();
    p.translate(center);
    p.rotate(degrees);
    const qreal side = Kit::symbolSide(12);
    Kit::paintIcon(p, QRectF(-side / 2, -side / 2, side, side), u"chevron.right"_s, color,
                   QFont::DemiBold);
    p.restore();
}

} // namespace

// Draws up to three lines at the offsets seriesHeight adds up; a change to a gap here has to be
// made there as well.
void SeriesListView::Private::paintSeries(QPainter &p, const QRect &r, const SeriesGroup &group)
{
    const Metrics &mm = m();
    const qreal left = inset;
    const qreal right = r.right() - inset + 1;
    qreal y = r.top() + rowPad + 4;

    // Line 1: chevron, title, count badge.
    const QString count = seriesCountText(group);
    const int countW = countBoxWidth(count.size());
    const qreal room = right - left - chevronSide - 8 - 8 - countW;
    SeriesInfo &info = infoOf(group);
    const bool twoLines = titleWraps(group, info);
    const int line1 = std::max(twoLines ? 2 * mm.titleLine : mm.titleLine, mm.countHeight);
    const qreal cy1 = y + line1 / 2.0;
    // Without an open or moving card this is 0, because cardValue alone would answer 1. The turn
    // follows the motion, while the colour changes at once with the expanded set.
    const double open = std::clamp(
        expanded.contains(group.id) || cards.contains(group.id) ? cardValue(group.id) : 0.0, 0.0,
        1.0);
    drawChevron(p, QPointF(left + chevronSide / 2.0, y + mm.titleLine / 2.0),
                Kit::color(expanded.contains(group.id) ? Kit::Color::Indigo : Kit::Color::Fg3),
                90 * open);
    p.setPen(Kit::color(Kit::Color::Fg));
    if (twoLines)
        drawTwoLines(
            p, QRectF(left + chevronSide + 8, y + (line1 - 2 * mm.titleLine) / 2.0, room, line1),
            mm.title, group.title(), mm.titleLine);
    else
        drawLine(p, Face::Title, left + chevronSide + 8, cy1 - mm.titleLine / 2.0, mm.titleLine,
                 group.title());
    drawCount(p, QPointF(right - countW, std::round(cy1 - mm.countHeight / 2.0)), count);
    y += line1 + 6;

    // Line 2: format pill, focal span, fastest aperture.
    const int line2 = seriesLine2(mm);
    const qreal cy2 = y + line2 / 2.0;
    qreal x = left + 20;
    const PillText pill = seriesPill(group);
    const QSizeF pillSize = badgeSize(pill.text, pill.kind);
    drawPill(p, QPointF(x, std::round(cy2 - pillSize.height() / 2.0)), pill.text, pill.kind);
    x += pillSize.width() + 8;
    p.setPen(Kit::color(Kit::Color::Fg));
    x += drawElided(p, Face::Span, x, cy2 - mm.spanLine / 2.0, mm.spanLine,
                    seriesFocalSpanText(group.lenses), right - x) +
         8;
    const QString aperture = seriesFastestApertureText(group.lenses);
    if (!aperture.isEmpty() && x < right) {
        p.setPen(Kit::color(Kit::Color::Fg2));
        drawElided(p, Face::Span, x, cy2 - mm.spanLine / 2.0, mm.spanLine, aperture, right - x);
    }
    y += line2;

    // Line 3: mounts.
    const QString &mounts = mountsOf(group);
    if (!mounts.isEmpty()) {
        y += 6;
        p.setPen(Kit::color(Kit::Color::Fg3));
        drawElided(p, Face::Mounts, left + 20, y, mm.mountsLine, mounts, right - left - 20);
    }
}

// Paints the card as if fully open, shifted up and clipped to its row, so a moving card needs no
// geometry of its own. It also starts the ruler's clock, which paintRuler reads under the same
// key.
void SeriesListView::Private::paintCard(QPainter &p, const QRect &r, const SeriesGroup &group,
                                        const QString &key)
{
    const CardGeometry &g = cardGeometryOf(group);
    const double v = std::clamp(cardValue(key), 0.0, 1.0);
    if (v <= 0)
        return;
    p.save();
    // Fades in while it slides down from under its row.
    p.setClipRect(QRect(0, r.top(), r.width(), r.height()));
    p.setOpacity(v);
    // A card 200 high at 0.25 sits 150 above its final place, and the clip hides what lies over
    // its row.
    const QRectF card(inset + 0.5, r.top() + rowPad - (1 - v) * g.height + 0.5, g.width - 1,
                      g.height - 1);
    Kit::paintRoundedBox(p, card.adjusted(-0.5, -0.5, 0.5, 0.5), 10, Kit::color(Kit::Color::Card),
                         Kit::color(Kit::Color::Border));
    const qreal left = card.left() - 0.5;
    const qreal top = card.top() - 0.5;
    const qreal width = g.width;
    if (!rulerShownAt.contains(key)) {
        if (Kit::animationsEnabled()) {
            // A time by which the last mark has landed: for 10 lenses 50 + 350 ms of staggered
            // starts, then the dot's settling time and 580 ms for the bars. The parts are added
            // up, so the end is rather late than early.
            const qint64 end = now() + 1000 * (0.05 + 0.035 * group.all.size()) + 1000 * dotSettle +
                               rulerBarDelayMs + rulerBarMs;
            rulerShownAt.insert(key, {now(), end});
            startFrames();
        } else {
            // Without animation the start lies 100 seconds back, so the marks appear finished, and
            // the end 0 asks for no frames.
            rulerShownAt.insert(key, {now() - 100000, 0});
        }
    }
    paintRuler(p, QRectF(left + 14, top + 16, width - 28, FocalRuler::height), group, key);
    const qreal dividerY = top + 16 + FocalRuler::height + 4;
    p.fillRect(QRectF(left, dividerY, width, 1), Kit::color(Kit::Color::Muted));

    const Metrics &mm = m();
    const QRect visibleArea = p.clipBoundingRect().toAlignedRect();
    for (qsizetype i = 0; i < group.lenses.size(); ++i) {
        const qreal lineTop = top + g.lineTops[i];
        const qreal lineBottom = top + g.lineTops[i + 1];
        if (lineBottom < visibleArea.top() || lineTop > visibleArea.bottom())
            continue;
        const auto &lens = group.lenses.at(i);
        const bool pressedLine = pressed.what == Target::What::Line && pressed.lensId == lens->id();
        p.save();
        // Multiplied, so a pressed line in a fading card keeps the card's own opacity.
        if (pressedLine)
            p.setOpacity(p.opacity() * 0.6);
        const qreal x0 = left + 12;
        const qreal x1 = left + width - 12;
        qreal y = lineTop + 9;
        p.setPen(Kit::color(Kit::Color::Fg));
        const qreal textRoom = x1 - x0 - 10 - chevronSide;
        const qreal titleW =
            drawElided(p, Face::LineTitle, x0, y, mm.lineTitleLine, lensLineTitle(*lens), textRoom);
        if (!lens->apertureText().isEmpty() && titleW + 8 < textRoom) {
            p.setPen(Kit::color(Kit::Color::Fg2));
            drawElided(p, Face::LineAperture, x0 + titleW + 8, y, mm.lineTitleLine,
                       lens->apertureText(), textRoom - titleW - 8);
        }
        y += mm.lineTitleLine + 3;
        stripOf(*lens, textRoom).draw(&p, QPointF(x0, y));
        drawChevron(p, QPointF(x1 - chevronSide / 2.0, (lineTop + lineBottom) / 2.0),
                    Kit::color(Kit::Color::Fg3), 0);
        p.restore();
        if (i + 1 < group.lenses.size())
            p.fillRect(QRectF(left + 12, lineBottom, width - 12, 1), Kit::color(Kit::Color::Muted));
    }
    p.restore();
}

// Strips are kept by lens id for one width; another width empties the cache. The layouts sit
// behind shared pointers, so a reference survives insertions, though not a clearing.
const QTextLayout &SeriesListView::Private::stripOf(const LensCore::Lens &lens, qreal width)
{
    if (width != stripWidth) {
        strips.clear();
        stripWidth = width;
    }
    auto it = strips.find(lens.id());
    if (it != strips.end())
        return **it;
    const Metrics &mm = m();
    QString text;
    QList<QTextLayout::FormatRange> formats;
    // A copy, since its spaces are changed below. The replacement keeps the length, so the ranges
    // counted in characters still fit the text.
    for (TextRun run : lensDimensionStrip(lens, units)) {
        // A line breaks between the parts, never inside one ("L 110 mm · 4.33 in").
        if (run.text != u"   "_s)
            run.text.replace(u' ', QChar::Nbsp);
        QTextLayout::FormatRange range;
        range.start = int(text.size());
        range.length = int(run.text.size());
        range.format.setForeground(Kit::color(run.color, run.opacity));
        if (run.semibold)
            range.format.setFontWeight(QFont::DemiBold);
        formats.append(range);
        text += run.text;
    }
    auto layout = std::make_shared<QTextLayout>(text, mm.strip);
    layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    // At most two lines; what a third would hold is left out.
    for (int n = 0; n < 2; ++n) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, n * mm.stripLine));
    }
    layout->endLayout();
    return **strips.insert(lens.id(), layout);
}

void SeriesListView::Private::paintRuler(QPainter &p, const QRectF &r, const SeriesGroup &group,
                                         const QString &key)
{
    const FocalRuler ruler{focalLow, focalHigh, r.width()};
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), Kit::color(Kit::Color::Border));
    p.setFont(m().tick);
    const QFontMetricsF tickMetrics(m().tick);
    for (const FocalRuler::Tick &tick : ruler.ticks()) {
        const qreal x = r.left() + tick.x;
        p.fillRect(QRectF(x - 0.5, r.top() + 0.5, 1, 5), Kit::color(Kit::Color::Fg3));
        const QString label = LensCore::Fmt::num(tick.value, 2);
        const qreal w = tickMetrics.horizontalAdvance(label);
        p.setPen(Kit::color(Kit::Color::Fg3));
        // The label's box is 2 wider than its text, to allow for rounding, and is centred under
        // its tick, 15 below the ruler's top.
        p.drawText(QRectF(x - w / 2 - 1, r.top() + 15 - tickMetrics.height() / 2, w + 2,
                          tickMetrics.height()),
                   Qt::AlignCenter, label);
    }
    const bool anamorphic = group.isAnamorphic();
    const QColor color = Kit::color(anamorphic ? Kit::Color::AnaMark : Kit::Color::SphMark);
    const QColor outline = Kit::color(Kit::Color::Card);
    // Seconds since paintCard first painted this ruler; the entry is in place because paintCard
    // inserts it beforehand.
    const double since = (now() - rulerShownAt.value(key).first) / 1000.0;
    const qreal cy = r.top() + 0.5;
    for (const FocalRuler::Mark &mark : ruler.marks(group.all)) {
        if (mark.dot()) {
            // Dots appear one after another: the one with index 3 starts at 0.05 + 0.105 = 0.155
            // seconds.
            const double delay = 0.05 + mark.index * 0.035;
            const double k = since <= delay ? 0.0 : Kit::springStep(dotSpring, since - delay);
            if (k <= 0)
                continue;
            const qreal scale = 0.2 + 0.8 * k;
            p.save();
            // The opacity is clamped while the scale is not, so a spring that passes 1 may swell
            // the dot a little.
            p.setOpacity(p.opacity() * std::clamp(k, 0.0, 1.0));
            p.translate(r.left() + mark.x0, cy);
            p.scale(scale, scale);
            p.setPen(QPen(outline, 2));
            p.setBrush(color);
            // The outline is stroked over the fill, half of it outside the 9-point square.
            p.drawRoundedRect(QRectF(-4.5, -4.5, 9, 9), 2, 2);
            p.restore();
        } else {
            const double t = since - rulerBarDelayMs / 1000.0;
            const double k = t <= 0 ? 0.0 : easeOut(t * 1000.0 / rulerBarMs);
            // A bar from 100 to 102 is widened to 4 around its centre and starts at 99. It grows
            // rightwards from 1% of its width; bars start together, after 80 ms.
            const qreal full = std::max(mark.x1 - mark.x0, 4.0);
            const qreal w = full * (0.01 + 0.99 * k);
            const qreal x = r.left() + (mark.x0 + mark.x1) / 2 - full / 2;
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(x, cy - 2.5, w, 5), std::min<qreal>(2.5, w / 2), 2.5);
            p.setBrush(Qt::NoBrush);
        }
    }
}

} // namespace Optarium
