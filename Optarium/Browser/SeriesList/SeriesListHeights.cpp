// How tall each row of the series list is for the current fonts, width and units: series
// titles that wrap, mounts lines, and the lens lines of open cards with their dimension
// strips. Measuring is where a publication's cost lies, so its caches (by series key and by
// lens id, surviving publications) sit together here, apart from the painting that reads them.
#include "Optarium/Browser/SeriesList/SeriesListPrivate.h"

#include "Optarium/Browser/SeriesList/FocalRuler.h"
#include "Optarium/Kit/Palette.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace Optarium {

using namespace Qt::Literals::StringLiterals;
using namespace SeriesListStyle;
using LensCore::SeriesGroup;

SeriesListView::Private::SeriesInfo &SeriesListView::Private::infoOf(const SeriesGroup &group)
{
    auto it = seriesInfo.find(group.id);
    if (it == seriesInfo.end()) {
        SeriesInfo info;
        info.titleEstimate = texts.estimateAdvance(group.title());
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
    const auto n = group.lenses.size();
    const auto m = group.all.size();
    return n < m ? digits(n) + 1 + digits(m) : digits(m);
}

} // namespace

bool SeriesListView::Private::titleWraps(const SeriesGroup &group, SeriesInfo &info)
{
    const int room = contentWidth() - chevronSide - 8 - 8 - texts.countBoxWidth(countLength(group));
    if (info.titleAdvance < 0 && info.titleEstimate >= 0) {
        // Kerning moves a line of Latin text by a few points at most: far from the room,
        // the estimate decides.
        const qreal margin = 4 + 0.15 * info.titleEstimate;
        if (info.titleEstimate + margin < room)
            return false;
        if (info.titleEstimate - margin > room)
            return true;
    }
    if (info.titleAdvance < 0)
        info.titleAdvance = QFontMetricsF(m().title).horizontalAdvance(group.title());
    return info.titleAdvance > room;
}

int SeriesListView::Private::seriesHeight(const SeriesGroup &group)
{
    const SeriesListMetrics &mm = m();
    SeriesInfo &info = infoOf(group);
    const int titleLines = titleWraps(group, info) ? 2 : 1;
    int h = 2 * rowPad + 4 + std::max(titleLines * mm.titleLine, mm.countHeight) + 6 +
            seriesLine2(mm) + 4;
    if (info.hasMounts)
        h += 6 + mm.mountsLine;
    return h;
}

const CardGeometry &SeriesListView::Private::cardGeometryOf(const SeriesGroup &group)
{
    const int cardWidth = contentWidth();
    auto it = cardGeometry.find(group.id);
    if (it != cardGeometry.end() && it->width == cardWidth &&
        int(it->lineTops.size()) == group.lenses.size() + 1)
        return *it;
    const SeriesListMetrics &mm = m();
    CardGeometry g;
    g.width = cardWidth;
    int y = 16 + int(FocalRuler::height) + 4 + 1;
    // The strip wraps to a second line when it does not fit beside the chevron.
    const qreal room = cardWidth - 24 - 10 - chevronSide;
    for (qsizetype i = 0; i < group.lenses.size(); ++i) {
        const auto &lens = group.lenses.at(i);
        const int lines = std::clamp(stripOf(*lens, room).lineCount(), 1, 2);
        g.lineTops.push_back(y);
        y += 9 + mm.lineTitleLine + 3 + lines * mm.stripLine + 9;
        if (i + 1 < group.lenses.size())
            y += 1;
    }
    g.lineTops.push_back(y);
    g.height = y;
    return *cardGeometry.insert(group.id, g);
}

int SeriesListView::Private::heightOf(const Item &item)
{
    const SeriesListMetrics &mm = m();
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
        const double v = std::clamp(cardValue(group.id), 0.0, 1.0);
        return int(std::lround((cardGeometryOf(group).height + cardBottom + rowPad) * v));
    }
    }
    return 0;
}

void SeriesListView::Private::layout(bool cardsOnly)
{
    if (width() != layoutWidth) {
        layoutWidth = width();
        cardGeometry.clear();
        cardsOnly = false;
    }
    const int y = list.measure([this](const Item &item) { return heightOf(item); }, cardsOnly);
    QScrollBar *bar = q->verticalScrollBar();
    const int viewportHeight = q->viewport()->height();
    bar->setRange(0, std::max(0, y - viewportHeight));
    bar->setPageStep(viewportHeight);
    bar->setSingleStep(20);
}

const QTextLayout &SeriesListView::Private::stripOf(const LensCore::Lens &lens, qreal width)
{
    if (width != stripWidth) {
        strips.clear();
        stripWidth = width;
    }
    auto it = strips.find(lens.id());
    if (it != strips.end())
        return **it;
    const SeriesListMetrics &mm = m();
    QString text;
    QList<QTextLayout::FormatRange> formats;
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
    // At most two lines; an ellipsis ends the second when there is more.
    auto layout = layoutClamped(text, formats, mm.strip, width, 2, mm.stripLine);
    return **strips.insert(lens.id(), layout);
}

} // namespace Optarium
