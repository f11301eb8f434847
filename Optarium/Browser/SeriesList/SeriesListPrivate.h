#pragma once

#include "Optarium/Browser/SeriesList/SeriesListLayout.h"
#include "Optarium/Browser/SeriesList/SeriesListTexts.h"
#include "Optarium/Browser/SeriesList/SeriesListView.h"
#include "Optarium/Browser/SeriesList/SeriesText.h"
#include "Optarium/Kit/Spring.h"
#include "Optarium/Store/CatalogStore.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTextLayout>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

namespace Optarium {

class OnScreenBrands;

namespace Kit {
class ViewSettings;
}

// The state of the series list, shared by the units that implement it: the view's events
// (SeriesListView.cpp), row heights (SeriesListHeights.cpp), painting (SeriesListPainter.cpp),
// motion (SeriesListMotion.cpp) and what screen readers see (SeriesListAccessible.cpp). The
// pure row arithmetic is SeriesListLayout, the text caches SeriesListTexts.

// Sizes and motion of the rows, shared by layout and painting.
namespace SeriesListStyle {

// Horizontal inset of the rows and cards from the list's edges, and the list's own
// padding above and below every row.
inline constexpr int inset = 18;
inline constexpr int rowPad = 4;
inline constexpr int cardBottom = 8;
inline constexpr int chevronSide = 14;

inline const Kit::Spring listSpring{0.3, 0.85};
inline const Kit::Spring dotSpring{0.4, 0.6};
inline constexpr qint64 barDelayMs = 70;
inline constexpr qint64 barMs = 450;
inline constexpr qint64 rulerBarDelayMs = 80;
inline constexpr qint64 rulerBarMs = 500;
inline constexpr int frameMs = 16;

inline int seriesLine2(const SeriesListMetrics &m)
{
    return std::max(m.pillHeight, m.spanLine);
}

// Brand header heights: 8 above (4 for the large one), 2 below.
inline int brandHeaderHeight(const SeriesListMetrics &m, bool prominent)
{
    return (prominent ? 4 + m.brandLargeLine : 8 + m.brandLine) + 2 + 2 * rowPad;
}

inline int barsHeight(const SeriesListMetrics &m)
{
    return 6 + 3 * m.barsLine + 2 * 5 + 6 + 2 * rowPad;
}

// The list's ease-out, clamped to [0, 1].
double easeOut(double t);

} // namespace SeriesListStyle

// A card's opening: 0 closed, 1 open, following the list spring from `from` to `to`.
struct CardMotion
{
    double from = 0;
    double to = 1;
    qint64 start = 0;
    double value = 1;
    bool settled = true;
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

// What a press landed on.
struct SeriesListTarget
{
    enum class What { None, Series, Line, Mark } what = What::None;
    QString key;    // series key
    QString lensId; // for a line or a mark
    bool operator==(const SeriesListTarget &) const = default;
};

struct SeriesListView::Private
{
    using Kind = SeriesListLayout::Kind;
    using Item = SeriesListLayout::Item;
    using Target = SeriesListTarget;

    explicit Private(SeriesListView *view);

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
    qint64 readRevision = -1;
    double focalLow = 2;
    double focalHigh = 1500;
    Units units;
    QList<BarRow> bars;

    SeriesListLayout list;
    int layoutWidth = -1;

    SeriesListTexts texts;
    // Caches that survive publications: by series key, by lens id.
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
    QHash<QString, SeriesInfo> seriesInfo;
    // Dimension strips laid out for the current units, colours and width, by lens id.
    QHash<QString, std::shared_ptr<QTextLayout>> strips;
    qreal stripWidth = -1;
    QHash<QString, CardGeometry> cardGeometry;

    // Motion, keyed by row key so that a publication does not replay it.
    QHash<QString, CardMotion> cards;
    // When each open card's ruler was first painted, and when its marks have landed.
    QHash<QString, std::pair<qint64, qint64>> rulerShownAt;
    std::array<BarMotion, 3> barMotion;
    QHash<QString, std::optional<QString>> pendingReveal;
    QElapsedTimer clock;
    QTimer *frame = nullptr;
    QTimer *relayoutTimer = nullptr;
    bool dataDirty = true;
    // Something besides the open cards changed: every row is listed and measured again.
    // A card that opens or closes only adds or removes its own row.
    bool rowsDirty = true;

    // Row key to brand key of the rows reported on screen.
    QHash<QString, QString> reported;

    Target pressed;

    const SeriesListMetrics &m() { return texts.metrics(); }
    qint64 now() const { return clock.elapsed(); }
    int width() const { return q->viewport()->width(); }
    int contentWidth() const { return std::max(0, width() - 2 * SeriesListStyle::inset); }
    int scrollY() const { return q->verticalScrollBar()->value(); }

    // The view (SeriesListView.cpp).
    // Returns whether the store published new results since the last read.
    bool readStore();
    void rebuildItems();
    void updateCards();
    QSet<QString> cardKeys() const;
    void dropCardMotion(const QSet<QString> &listed);
    void reportVisibility();
    // With `rows` false, only the open cards changed.
    void scheduleRelayout(bool rows = true);
    void relayout();
    Target targetAt(const QPoint &viewportPos);
    void activate(const Target &target);
    void moveCurrent(int step);
    std::optional<QRect> lensRect(const QString &lensId, bool mark);

    // Row heights (SeriesListHeights.cpp).
    // With `cardsOnly`, the other rows keep the heights of the last full pass.
    void layout(bool cardsOnly = false);
    int heightOf(const Item &item);
    int seriesHeight(const LensCore::SeriesGroup &group);
    SeriesInfo &infoOf(const LensCore::SeriesGroup &group);
    const QString &mountsOf(const LensCore::SeriesGroup &group);
    bool titleWraps(const LensCore::SeriesGroup &group, SeriesInfo &info);
    const CardGeometry &cardGeometryOf(const LensCore::SeriesGroup &group);
    const QTextLayout &stripOf(const LensCore::Lens &lens, qreal width);

    // Motion (SeriesListMotion.cpp).
    void retargetBars();
    void syncExpanded(const QSet<QString> &now);
    double cardValue(const QString &seriesKey) const;
    void startFrames();
    void tick();

    // Painting (SeriesListPainter.cpp).
    void paintItem(QPainter &p, int index, int top);
    void paintBrandHeader(QPainter &p, const QRect &r, const LensCore::BrandGroup &group,
                          bool large);
    void paintBars(QPainter &p, const QRect &r);
    void paintSeries(QPainter &p, const QRect &r, const LensCore::SeriesGroup &group);
    void paintCard(QPainter &p, const QRect &r, const LensCore::SeriesGroup &group,
                   const QString &key);
    void paintRuler(QPainter &p, const QRectF &r, const LensCore::SeriesGroup &group,
                    const QString &key);

    // The rows a keyboard or a screen reader reaches (SeriesListAccessible.cpp): brand
    // headers, series rows and the lens lines of open cards. Ids: the row key, or "lens:"
    // and the lens id.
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
    void notifyFocus();
    // Tells a reader that the series row `key` opened or closed its card.
    void notifyExpanded(const QString &key);
    QString current; // the keyboard's row
    QHash<QString, QAccessible::Id> accessibleRows;
    QAccessibleInterface *accessibleRow(const QString &id);
    void retireAccessibleRows(bool all);
};

} // namespace Optarium
