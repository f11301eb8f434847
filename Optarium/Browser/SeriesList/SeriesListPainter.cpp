// Painting of the series list's rows: brand headers, share bars, series rows and open
// cards with their focal rulers and lens lines. It reads the laid-out rows and the motion
// the view keeps and changes nothing but its caches; apart from the view so that what a
// row looks like is read in one place, away from the events that decide when it is painted.
#include "Optarium/Browser/SeriesList/SeriesListPrivate.h"

#include "Optarium/Browser/SeriesList/FocalRuler.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"

#include "core/Fmt.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Optarium {

using namespace Qt::Literals::StringLiterals;
using namespace SeriesListStyle;
using LensCore::BrandGroup;
using LensCore::SeriesGroup;

namespace {

// Seconds the dots' spring takes to come to rest. paintCard adds it to the time until which `tick`
// keeps the frames running for a card's ruler.
const double dotSettle = Kit::springSettleSeconds(dotSpring, 0.001);

} // namespace

// Paints one row at `top`, which the caller gives and which need not be the row's own top in the
// list, so a header can also be drawn elsewhere. The row's indices point into `groups`, so the
// rows must have been listed from the groups held now.
void SeriesListView::Private::paintItem(QPainter &p, int index, int top)
{
    const Item &item = list.at(index);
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
        const bool last = index + 1 == list.size() || list.at(index + 1).kind == Kind::Brand ||
                          list.at(index + 1).kind == Kind::Card;
        // The check for the last row comes first because `at` does not check its index. QRect's
        // bottom() is the last line inside the rectangle, so the separator lies within this row's
        // height.
        if (!last)
            p.fillRect(QRect(inset, r.bottom(), contentWidth(), 1), Kit::color(Kit::Color::Border));
        break;
    }
    case Kind::Card: {
        const SeriesGroup &group = groups.at(item.group).series.at(item.series);
        // The card goes by the series key, not by the row's own "card:" key: its motion and its
        // ruler's start are stored under the series key.
        paintCard(p, r, group, group.id);
        break;
    }
    }
}

// Measures every text first, lets `brandHeaderRoom` share out the width, then draws from both
// ends: name, series count and lens count from the left, the format pills flush with the right
// inset.
void SeriesListView::Private::paintBrandHeader(QPainter &p, const QRect &r, const BrandGroup &group,
                                               bool large)
{
    const SeriesListMetrics &mm = m();
    const int lineH = large ? mm.brandLargeLine : mm.brandLine;
    // Has to agree with brandHeaderHeight. With a 20-point line the small header is 8 + 20 + 2 + 8
    // = 38 high; the text starts at 12 and ends at 32, which leaves the 2 below and the row
    // padding.
    const int top = r.top() + rowPad + (large ? 4 : 8);
    const qreal cy = top + lineH / 2.0;
    qreal x = inset;
    // QRect's right() is one less than the true edge, hence the 1: a row 400 wide has right() 399,
    // and the content ends at 382, which is 400 less the inset.
    const qreal right = r.right() - inset + 1;

    const BrandFormatCounts counts = brandFormatCounts(group);
    const QString countText = QString::number(group.series.size()) + u" series"_s;
    const QString lensText = QString::number(group.lensCount()) + u" lenses"_s;
    QString sphText;
    QString anaText;
    qreal pillsWidth = 0;
    if (counts.spherical > 0) {
        sphText = QString::number(counts.spherical) + u" spherical"_s;
        pillsWidth += texts.badgeSize(sphText, Kit::Pill::Kind::Sph).width();
    }
    if (counts.anamorphic > 0) {
        anaText = QString::number(counts.anamorphic) + u" anamorphic"_s;
        // The gap of 8 counts only between two pills, as in the drawing below. Pills of 80 and 100
        // take 188; a single one takes just its own width.
        pillsWidth +=
            (pillsWidth > 0 ? 8 : 0) + texts.badgeSize(anaText, Kit::Pill::Kind::Ana).width();
    }
    const QSizeF countSize = texts.badgeSize(countText, std::nullopt);
    const qreal lensWidth = texts.widthOf(SeriesListFace::LensCount, lensText);
    const SeriesListFace nameFace = large ? SeriesListFace::BrandLarge : SeriesListFace::Brand;
    const BrandHeaderRoom room = brandHeaderRoom(right - x, texts.widthOf(nameFace, group.name),
                                                 countSize.width(), lensWidth, pillsWidth);
    p.setPen(Kit::color(Kit::Color::Fg));
    // Moves on by the width the name really took, not by the room it was given, so the count badge
    // follows a short name closely.
    x += texts.drawElided(p, nameFace, x, cy - lineH / 2.0, lineH, group.name, room.name) + 8;
    texts.drawCount(p, QPointF(x, std::round(cy - countSize.height() / 2)), countText);
    x += countSize.width() + 8;
    p.setPen(Kit::color(Kit::Color::Fg3));
    // With no room left for it the lens count is dropped whole; the name is the text that gets
    // cut.
    if (room.lenses > 0)
        texts.drawLine(p, SeriesListFace::LensCount, x, cy - lineH / 2.0, lineH, lensText);
    // Starts so far left that the last pill ends at the right edge: with the edge at 382 and 188
    // points of pills, the first starts at 194. This holds only while both passes use the same
    // sizes and gap.
    qreal px = right - pillsWidth;
    if (!sphText.isEmpty()) {
        const QSizeF s = texts.badgeSize(sphText, Kit::Pill::Kind::Sph);
        texts.drawPill(p, QPointF(px, std::round(cy - s.height() / 2)), sphText,
                       Kit::Pill::Kind::Sph);
        px += s.width() + 8;
    }
    if (!anaText.isEmpty()) {
        const QSizeF s = texts.badgeSize(anaText, Kit::Pill::Kind::Ana);
        texts.drawPill(p, QPointF(px, std::round(cy - s.height() / 2)), anaText,
                       Kit::Pill::Kind::Ana);
    }
}

// Draws each share bar as label, count, bar and series count on one line. Bars and their motion
// are paired by index and there are three motions, so `bars` must not grow beyond three without
// `barMotion` and barsHeight.
void SeriesListView::Private::paintBars(QPainter &p, const QRect &r)
{
    const SeriesListMetrics &mm = m();
    // Follows barsHeight: with 16-point lines the rows start at 10, 31 and 52 and end at 68, in a
    // row 78 high.
    qreal y = r.top() + rowPad + 6;
    const qreal left = inset;
    const qreal right = r.right() - inset + 1;
    for (int i = 0; i < bars.size(); ++i) {
        const BarRow &row = bars.at(i);
        const QRectF line(left, y, right - left, mm.barsLine);
        p.setPen(Kit::color(row.labelColor));
        texts.drawLine(p, SeriesListFace::Bars, left, y, mm.barsLine, row.label);
        p.setPen(Kit::color(Kit::Color::Fg2));
        texts.drawLine(p, SeriesListFace::Bars, left + 92, y, mm.barsLine,
                       QString::number(row.count));
        p.setPen(Kit::color(Kit::Color::Fg3));
        const QString series = QString::number(row.series) + u" series"_s;
        texts.drawLine(p, SeriesListFace::Bars, right - texts.widthOf(SeriesListFace::Bars, series),
                       y, mm.barsLine, series);
        const qreal barLeft = left + 92 + 48 + 10;
        // What remains between the count's column and the 84 points kept for the series text. In a
        // list 400 wide the bar runs from 168 to 288, so it is 120 long; in a very narrow one it
        // is zero rather than negative.
        const qreal barWidth = std::max<qreal>(0, right - 84 - 10 - barLeft);
        const qreal cy = line.center().y();
        const QRectF track(barLeft, cy - 1.5, barWidth, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(Kit::color(Kit::Color::Muted));
        p.drawRoundedRect(track, 1.5, 1.5);
        // Until `retargetBars` has first set the bar, `shown` is negative and the true fraction is
        // drawn instead.
        const double shown = barMotion[i].shown < 0 ? row.fraction() : barMotion[i].shown;
        const qreal w = barWidth * std::clamp(shown, 0.0, 1.0);
        if (w > 0) {
            p.setBrush(Kit::color(row.barColor));
            // The horizontal radius is at most half the width, so a bar 1 point wide gets 0.5 and
            // still ends round.
            p.drawRoundedRect(QRectF(barLeft, cy - 1.5, w, 3), std::min<qreal>(1.5, w / 2), 1.5);
        }
        // The painter is not saved here, so the brush is cleared lest a later outline be filled
        // with the bar's colour.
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
    // A title that fits is drawn on the first line alone. The extra point of width in the
    // rectangles keeps rounding from clipping a text that fills the line exactly.
    if (fm.horizontalAdvance(text) <= r.width()) {
        p.drawText(QRectF(r.left(), r.top(), r.width() + 1, lineH),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    // A single word longer than the line is broken inside the word instead of running out of the
    // rectangle.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Only the first line is laid out, to learn where the text breaks; everything after the break
    // becomes the second line.
    QTextLine first = layout.createLine();
    first.setLineWidth(r.width());
    layout.endLayout();
    const int cut = first.textLength();
    // The space at the break would otherwise count towards the second line's width or shift its
    // start.
    const QString head = text.left(cut).trimmed();
    const QString tail = fm.elidedText(text.mid(cut).trimmed(), Qt::ElideMiddle, r.width());
    p.drawText(QRectF(r.left(), r.top(), r.width() + 1, lineH), Qt::AlignLeft | Qt::AlignVCenter,
               head);
    p.drawText(QRectF(r.left(), r.top() + lineH, r.width() + 1, lineH),
               Qt::AlignLeft | Qt::AlignVCenter, tail);
}

// Draws the arrow turned clockwise about its own center: 0 points right, 90 points down. The
// painter moves to the center before it turns; the other way round the arrow would swing about the
// painter's origin.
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

// Stacks the row's lines from the top, with `y` moving past each line and its gap. A change to a
// line or gap here must be matched in seriesHeight, or the text no longer fits the measured row.
void SeriesListView::Private::paintSeries(QPainter &p, const QRect &r, const SeriesGroup &group)
{
    const SeriesListMetrics &mm = m();
    const qreal left = inset;
    const qreal right = r.right() - inset + 1;
    qreal y = r.top() + rowPad + 4;

    // Line 1: chevron, title, count badge.
    const QString count = seriesCountText(group);
    // The box depends on the number of characters, not on the digits themselves, so counts of
    // equal length line up down the list.
    const int countW = texts.countBoxWidth(count.size());
    const qreal room = right - left - chevronSide - 8 - 8 - countW;
    // The reference lasts only until the next insertion into `seriesInfo`, so it is handed
    // straight to `titleWraps` and not used again below.
    SeriesInfo &info = infoOf(group);
    const bool twoLines = titleWraps(group, info);
    const int line1 = std::max(twoLines ? 2 * mm.titleLine : mm.titleLine, mm.countHeight);
    const qreal cy1 = y + line1 / 2.0;
    // `cardValue` answers 1 for a key without motion, which is right for an open card but not for
    // a closed row, so closed rows are sorted out first. A closing card has left `expanded` but is
    // still in `cards`, so its arrow turns back gradually.
    const double open = std::clamp(
        expanded.contains(group.id) || cards.contains(group.id) ? cardValue(group.id) : 0.0, 0.0,
        1.0);
    // The color changes at once with the state while the angle follows the card: at 0.5 the arrow
    // stands at 45 degrees. It is centered on the title's first line even when the title has two.
    drawChevron(p, QPointF(left + chevronSide / 2.0, y + mm.titleLine / 2.0),
                Kit::color(expanded.contains(group.id) ? Kit::Color::Indigo : Kit::Color::Fg3),
                90 * open);
    p.setPen(Kit::color(Kit::Color::Fg));
    if (twoLines)
        drawTwoLines(
            p, QRectF(left + chevronSide + 8, y + (line1 - 2 * mm.titleLine) / 2.0, room, line1),
            mm.title, group.title(), mm.titleLine);
    else
        texts.drawLine(p, SeriesListFace::Title, left + chevronSide + 8, cy1 - mm.titleLine / 2.0,
                       mm.titleLine, group.title());
    texts.drawCount(p, QPointF(right - countW, std::round(cy1 - mm.countHeight / 2.0)), count);
    y += line1 + 6;

    // Line 2: format pill, focal span, fastest aperture.
    const int line2 = seriesLine2(mm);
    const qreal cy2 = y + line2 / 2.0;
    qreal x = left + 20;
    const PillText pill = seriesPill(group);
    const QSizeF pillSize = texts.badgeSize(pill.text, pill.kind);
    texts.drawPill(p, QPointF(x, std::round(cy2 - pillSize.height() / 2.0)), pill.text, pill.kind);
    x += pillSize.width() + 8;
    p.setPen(Kit::color(Kit::Color::Fg));
    x += texts.drawElided(p, SeriesListFace::Span, x, cy2 - mm.spanLine / 2.0, mm.spanLine,
                          seriesFocalSpanText(group.lenses), right - x) +
         8;
    const QString aperture = seriesFastestApertureText(group.lenses);
    // A span that filled the line leaves `x` 8 points past the edge, so the aperture is left out
    // instead of being drawn with a negative width.
    if (!aperture.isEmpty() && x < right) {
        p.setPen(Kit::color(Kit::Color::Fg2));
        texts.drawElided(p, SeriesListFace::Span, x, cy2 - mm.spanLine / 2.0, mm.spanLine, aperture,
                         right - x);
    }
    y += line2;

    // Line 3: mounts.
    const QString &mounts = mountsOf(group);
    // A series without mounts gets neither the line nor the gap above it.
    if (!mounts.isEmpty()) {
        y += 6;
        p.setPen(Kit::color(Kit::Color::Fg3));
        texts.drawElided(p, SeriesListFace::Mounts, left + 20, y, mm.mountsLine, mounts,
                         right - left - 20);
    }
}

// Draws an open card: the box, the focal ruler, then one line per visible lens. The first visible
// painting of a card also starts its ruler's animation, so painting here can set the frame timer
// going.
void SeriesListView::Private::paintCard(QPainter &p, const QRect &r, const SeriesGroup &group,
                                        const QString &key)
{
    const CardGeometry &g = cardGeometryOf(group);
    // Clamped because a spring may run past its end, which would push the card below its place. A
    // card still at zero returns before its ruler's start is noted, so the marks do not begin
    // unseen.
    const double v = std::clamp(cardValue(key), 0.0, 1.0);
    if (v <= 0)
        return;
    p.save();
    // Fades in while it slides down from under its row.
    p.setClipRect(QRect(0, r.top(), r.width(), r.height()));
    p.setOpacity(v);
    // At 0.75 a card 200 high sits 50 points above its final place, and the clip hides that part
    // from the series row above. The half points are taken back for the box and for the content's
    // corner.
    const QRectF card(inset + 0.5, r.top() + rowPad - (1 - v) * g.height + 0.5, g.width - 1,
                      g.height - 1);
    Kit::paintRoundedBox(p, card.adjusted(-0.5, -0.5, 0.5, 0.5), 10, Kit::color(Kit::Color::Card),
                         Kit::color(Kit::Color::Border));
    const qreal left = card.left() - 0.5;
    const qreal top = card.top() - 0.5;
    const qreal width = g.width;
    // The entry stays until the card has closed, so repaints and scrolling do not replay the
    // marks.
    if (!rulerShownAt.contains(key)) {
        if (Kit::animationsEnabled()) {
            // Adds the dots' time and the bars' time although they overlap, so the frames outlast
            // both. For ten lenses that is 400 ms of delays, the spring's settling and 580 ms for
            // the bars.
            const qint64 end = now() + 1000 * (0.05 + 0.035 * group.all.size()) + 1000 * dotSettle +
                               rulerBarDelayMs + rulerBarMs;
            rulerShownAt.insert(key, {now(), end});
            startFrames();
        } else {
            // A start 100 seconds back puts the marks past their delays at once, and the end of 0
            // gives `tick` no reason to keep running.
            rulerShownAt.insert(key, {now() - 100000, 0});
        }
    }
    paintRuler(p, QRectF(left + 14, top + 16, width - 28, FocalRuler::height), group, key);
    const qreal dividerY = top + 16 + FocalRuler::height + 4;
    p.fillRect(QRectF(left, dividerY, width, 1), Kit::color(Kit::Color::Muted));

    const SeriesListMetrics &mm = m();
    const QRect visibleArea = p.clipBoundingRect().toAlignedRect();
    for (qsizetype i = 0; i < group.lenses.size(); ++i) {
        const qreal lineTop = top + g.lineTops[i];
        const qreal lineBottom = top + g.lineTops[i + 1];
        // Lines wholly outside the clip, such as those still above the row while the card slides
        // in, are skipped before their texts and strips are asked for.
        if (lineBottom < visibleArea.top() || lineTop > visibleArea.bottom())
            continue;
        const auto &lens = group.lenses.at(i);
        const bool pressedLine = pressed.what == Target::What::Line && pressed.lensId == lens->id();
        p.save();
        // setOpacity replaces the old value, so the card's own fade is multiplied in: a pressed
        // line in a card at 0.5 is drawn at 0.3. The restore below comes before the separator,
        // which is therefore not dimmed.
        if (pressedLine)
            p.setOpacity(p.opacity() * 0.6);
        const qreal x0 = left + 12;
        const qreal x1 = left + width - 12;
        qreal y = lineTop + 9;
        p.setPen(Kit::color(Kit::Color::Fg));
        // The same for every line of the card, since it also sets the width of the dimension
        // strips, whose cache is kept for a single width.
        const qreal textRoom = x1 - x0 - 10 - chevronSide;
        const qreal titleW = texts.drawElided(p, SeriesListFace::LineTitle, x0, y, mm.lineTitleLine,
                                              lensLineTitle(*lens), textRoom);
        if (!lens->apertureText().isEmpty() && titleW + 8 < textRoom) {
            p.setPen(Kit::color(Kit::Color::Fg2));
            texts.drawElided(p, SeriesListFace::LineAperture, x0 + titleW + 8, y, mm.lineTitleLine,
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

// Draws the axis with its ticks, then the group's lenses as dots or bars. paintCard must have
// entered `key` in `rulerShownAt` before, as the marks' progress is counted from that time.
void SeriesListView::Private::paintRuler(QPainter &p, const QRectF &r, const SeriesGroup &group,
                                         const QString &key)
{
    // The range belongs to the list, not to the group, so equal focal lengths stand at the same
    // place in every card.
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
        p.drawText(QRectF(x - w / 2 - 1, r.top() + 15 - tickMetrics.height() / 2, w + 2,
                          tickMetrics.height()),
                   Qt::AlignCenter, label);
    }
    const bool anamorphic = group.isAnamorphic();
    const QColor color = Kit::color(anamorphic ? Kit::Color::AnaMark : Kit::Color::SphMark);
    const QColor outline = Kit::color(Kit::Color::Card);
    const double since = (now() - rulerShownAt.value(key).first) / 1000.0;
    const qreal cy = r.top() + 0.5;
    for (const FocalRuler::Mark &mark : ruler.marks(group.all)) {
        if (mark.dot()) {
            // The dots appear one after another, 35 ms apart: the one with index 4 starts at 0.05
            // + 0.14 = 0.19 seconds.
            const double delay = 0.05 + mark.index * 0.035;
            const double k = since <= delay ? 0.0 : Kit::springStep(dotSpring, since - delay);
            if (k <= 0)
                continue;
            // Grows from a fifth of its size. The progress is not clamped here, so a spring that
            // overshoots to 1.05 shows as a scale of 1.04; only the opacity is held to 1.
            const qreal scale = 0.2 + 0.8 * k;
            p.save();
            p.setOpacity(p.opacity() * std::clamp(k, 0.0, 1.0));
            p.translate(r.left() + mark.x0, cy);
            p.scale(scale, scale);
            p.setPen(QPen(outline, 2));
            p.setBrush(color);
            // The outline is stroked over the fill, half of it outside the 9-point square.
            p.drawRoundedRect(QRectF(-4.5, -4.5, 9, 9), 2, 2);
            p.restore();
        } else {
            // The bars wait 80 ms and then grow together. At 330 ms the ease is given 250 / 500 =
            // 0.5; `easeOut` clamps, so later repaints draw the full bar.
            const double t = since - rulerBarDelayMs / 1000.0;
            const double k = t <= 0 ? 0.0 : easeOut(t * 1000.0 / rulerBarMs);
            // A very short range still gets 4 points, spread about its middle: marks at 100 and
            // 102 give a bar from 99 to 103. Only the width grows, so the bar opens from its left
            // end.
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
