/*
 * Shapes, measures and draws single lines of text and small badges, and keeps the results so that
 * a repeated string is looked up instead of made again. Text goes through fontOf to the cache of
 * its face, which holds shaped strings and, apart from them, the shortened form of strings that
 * were too wide; badges go through pixmaps kept for one pixel ratio. Text entries do not record
 * their font, so clearFonts must follow a font change. References returned by these caches hold
 * only until a later call inserts or clears. layoutClamped stands apart and caches nothing between
 * calls.
 */
#include "Optarium/Browser/SeriesList/SeriesListTexts.h"

#include "Optarium/Kit/CountBox.h"
#include "Optarium/Kit/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Optarium {

using namespace Qt::Literals::StringLiterals;

namespace {

// Rounded up, so a font 18.2 high gets a line of 19 and loses no part of a pixel row.
int lineOf(const QFont &f)
{
    return int(std::ceil(QFontMetricsF(f).height()));
}

// Lays out at most `maxLines` lines; the last one `lastWidth` wide.
void fillLines(QTextLayout &layout, qreal width, qreal lastWidth, int maxLines, qreal lineHeight)
{
    layout.beginLayout();
    for (int n = 0; n < maxLines; ++n) {
        QTextLine line = layout.createLine();
        // An invalid line means the text is used up, so a short text gets fewer than maxLines
        // lines.
        if (!line.isValid())
            break;
        line.setLineWidth(n + 1 < maxLines ? width : lastWidth);
        line.setPosition(QPointF(0, n * lineHeight));
    }
    layout.endLayout();
}

// Where the laid-out lines end in the text.
qsizetype laidOutEnd(const QTextLayout &layout)
{
    // Without lines there is no last index to ask for.
    if (layout.lineCount() == 0)
        return 0;
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    return last.textStart() + last.textLength();
}

// Returns the layout before any line exists: formats and wrap mode must be set first, since
// fillLines decides the breaks.
std::shared_ptr<QTextLayout> wrappedLayout(const QString &text,
                                           const QList<QTextLayout::FormatRange> &formats,
                                           const QFont &font)
{
    auto layout = std::make_shared<QTextLayout>(text, font);
    layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    return layout;
}

} // namespace

// Lays out the whole text first; only when that is cut does it look for the longest prefix that
// still fits with an ellipsis, trying shorter ones until the ellipsis itself lands in a line.
std::shared_ptr<QTextLayout> layoutClamped(const QString &text,
                                           const QList<QTextLayout::FormatRange> &formats,
                                           const QFont &font, qreal width, int maxLines,
                                           qreal lineHeight)
{
    width = std::max<qreal>(1, width);
    auto layout = wrappedLayout(text, formats, font);
    layout->setCacheEnabled(true);
    fillLines(*layout, width, width, maxLines, lineHeight);
    if (laidOutEnd(*layout) >= text.size())
        return layout;

    // The last line stretched to hold the rest shows where the room before an ellipsis ends;
    // from there characters go until the shortened text fits.
    const QChar ellipsis(u'…');
    const auto probe = wrappedLayout(text, formats, font);
    // The lines before the last are as wide as above, so they break at the same places and the
    // probe's last line starts where the real one does.
    fillLines(*probe, width, 1e6, maxLines, lineHeight);
    // With a width of 200 and an ellipsis 12 wide, the kept text may reach 188.
    const qreal room = width - QFontMetricsF(font).horizontalAdvance(ellipsis);
    // The cursor counts from the start of the whole text. It is the gap nearest to the room, so it
    // can lie slightly past it; the loop makes up for that.
    qsizetype keep = probe->lineAt(probe->lineCount() - 1)
                         .xToCursor(std::max<qreal>(0, room), QTextLine::CursorBetweenCharacters);
    for (keep = std::min(keep, laidOutEnd(*layout)); keep >= 0; --keep) {
        // Cutting here would split a surrogate pair and leave half a character.
        if (keep > 0 && text.at(keep - 1).isHighSurrogate())
            continue;
        QString shown = text.left(keep);
        // "Macro lens" cut after the space becomes "Macro…", with no gap before the ellipsis.
        while (!shown.isEmpty() && shown.back().isSpace())
            shown.chop(1);
        QList<QTextLayout::FormatRange> kept;
        for (QTextLayout::FormatRange range : formats) {
            if (range.start >= shown.size())
                continue;
            // With 10 characters shown, a range from 6 of length 8 is cut to 4, ends at 10 and
            // grows to 5, which covers the ellipsis at index 10.
            range.length = int(std::min<qsizetype>(range.length, shown.size() - range.start));
            // The ellipsis takes the look of the text it cuts.
            if (range.start + range.length == shown.size())
                ++range.length;
            kept.append(range);
        }
        auto cut = wrappedLayout(shown + ellipsis, kept, font);
        cut->setCacheEnabled(true);
        fillLines(*cut, width, width, maxLines, lineHeight);
        // The ellipsis has index shown.size(), so it was laid out only if the lines end beyond
        // that.
        if (laidOutEnd(*cut) > shown.size())
            return cut;
    }
    return layout;
}

// Members are initialised in declaration order: the fonts come before the heights measured from
// them, and pillHeight and countHeight before the brand lines, which take the tallest of text,
// count and pill.
SeriesListMetrics::SeriesListMetrics()
    : title(Kit::font(15, QFont::DemiBold)), brand(Kit::monoFont(14, QFont::Bold)),
      brandLarge(Kit::monoFont(20, QFont::Bold)), lensCount(Kit::monoFont(11.5)),
      span(Kit::monoFont(12.5)), mounts(Kit::monoFont(11)), bars(Kit::monoFont(11)),
      lineTitle(Kit::monoFont(13.5, QFont::Bold)), lineAperture(Kit::monoFont(12.5)),
      strip(Kit::monoFont(11)), stripBold(Kit::monoFont(11, QFont::DemiBold)),
      tick(Kit::monoFont(9)), empty(Kit::font(13)), titleLine(lineOf(title)),
      spanLine(lineOf(span)), mountsLine(lineOf(mounts)), barsLine(lineOf(bars)),
      lineTitleLine(lineOf(lineTitle)), stripLine(lineOf(strip)),
      pillHeight(Kit::Pill::sizeFor(u"Sph"_s, false).height()),
      countHeight(Kit::CountBox::sizeFor(u"0"_s).height()),
      brandLine(std::max({lineOf(brand), countHeight, pillHeight})),
      brandLargeLine(std::max({lineOf(brandLarge), countHeight, pillHeight}))
{}

// The key is the text alone, so one cache must be used with one font until it is cleared.
const SeriesListTexts::Shaped::Entry &SeriesListTexts::Shaped::get(const QFont &font,
                                                                   const QString &s)
{
    auto it = m_entries.find(s);
    if (it == m_entries.end()) {
        // A full cache is dropped whole, which also ends the life of entries returned earlier.
        if (m_entries.size() > 8192)
            m_entries.clear();
        Entry e;
        e.text.setTextFormat(Qt::PlainText);
        e.text.setPerformanceHint(QStaticText::ModerateCaching);
        e.text.setText(s);
        // Preparing with the font comes before asking for the size, which would otherwise be
        // measured in another font.
        e.text.prepare(QTransform(), font);
        e.width = e.text.size().width();
        it = m_entries.insert(s, std::move(e));
    }
    return *it;
}

// The key holds the room in quarter pixels: 100.0 and 100.1 both give 400 and share a result,
// 100.2 gives 401.
const SeriesListTexts::Shaped::Entry &SeriesListTexts::Shaped::elided(const QFont &font,
                                                                      const QString &s, qreal room)
{
    const QString key = QString::number(qRound(room * 4)) + u'|' + s;
    auto it = m_elided.constFind(key);
    if (it == m_elided.cend()) {
        if (m_elided.size() > 4096)
            m_elided.clear();
        it = m_elided.insert(key, QFontMetricsF(font).elidedText(s, Qt::ElideRight, room));
    }
    // Rooms that cut a text at the same place share one shaped entry.
    return get(font, *it);
}

void SeriesListTexts::Shaped::clear()
{
    m_entries.clear();
    m_elided.clear();
}

// Built on first use and again after clearFonts, which invalidates references to the old fonts.
const SeriesListMetrics &SeriesListTexts::metrics()
{
    if (!m_metrics)
        m_metrics.emplace();
    return *m_metrics;
}

const QFont &SeriesListTexts::fontOf(SeriesListFace face)
{
    const SeriesListMetrics &m = metrics();
    switch (face) {
    case SeriesListFace::Title:
        return m.title;
    case SeriesListFace::Brand:
        return m.brand;
    case SeriesListFace::BrandLarge:
        return m.brandLarge;
    case SeriesListFace::LensCount:
        return m.lensCount;
    case SeriesListFace::Span:
        return m.span;
    case SeriesListFace::Mounts:
        return m.mounts;
    case SeriesListFace::Bars:
        return m.bars;
    case SeriesListFace::LineTitle:
        return m.lineTitle;
    case SeriesListFace::LineAperture:
        return m.lineAperture;
    case SeriesListFace::Tick:
    case SeriesListFace::Count:
        break;
    }
    return m.tick;
}

// Measuring shapes and keeps the text, so drawing it afterwards finds it ready.
qreal SeriesListTexts::widthOf(SeriesListFace face, const QString &text)
{
    return m_shaped[size_t(face)].get(fontOf(face), text).width;
}

qreal SeriesListTexts::drawShaped(QPainter &p, SeriesListFace face, qreal x, qreal top, qreal lineH,
                                  const Shaped::Entry &e)
{
    // The painter needs the font the text was prepared with, or the static text is laid out anew.
    p.setFont(fontOf(face));
    // A text 16 high in a line of 20 starts 2 below top.
    p.drawStaticText(QPointF(x, top + (lineH - e.text.size().height()) / 2), e.text);
    return e.width;
}

qreal SeriesListTexts::drawLine(QPainter &p, SeriesListFace face, qreal x, qreal top, qreal lineH,
                                const QString &text)
{
    return drawShaped(p, face, x, top, lineH, m_shaped[size_t(face)].get(fontOf(face), text));
}

// Returns the width really drawn: the full text's, the shortened text's, or 0 when there is no
// room.
qreal SeriesListTexts::drawElided(QPainter &p, SeriesListFace face, qreal x, qreal top, qreal lineH,
                                  const QString &text, qreal room)
{
    if (widthOf(face, text) <= room)
        return drawLine(p, face, x, top, lineH, text);
    if (room <= 0)
        return 0;
    return drawShaped(p, face, x, top, lineH,
                      m_shaped[size_t(face)].elided(fontOf(face), text, room));
}

const QPixmap &SeriesListTexts::badge(const QString &text, std::optional<Kit::Pill::Kind> pill)
{
    const qreal ratio = m_device->devicePixelRatioF();
    // Pixmaps hold device pixels, so a new ratio makes the kept ones unusable.
    if (ratio != m_badgeRatio) {
        m_badges.clear();
        m_badgeRatio = ratio;
    }
    // Counts start with "c" and pills with their kind's number, so equal texts do not collide.
    const QString key = (pill ? QString::number(int(*pill)) : u"c"_s) + u'|' + text;
    auto it = m_badges.find(key);
    if (it == m_badges.end()) {
        if (m_badges.size() > 4096)
            m_badges.clear();
        const QSize size = pill ? Kit::Pill::sizeFor(text, false) : Kit::CountBox::sizeFor(text);
        // At ratio 2 a badge of 30 by 18 gets 60 by 36 pixels, while painting below stays in
        // logical units.
        QPixmap pixmap(size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        if (pill)
            Kit::Pill::paint(painter, QPointF(0, 0), text, *pill, false);
        else
            Kit::CountBox::paint(painter, QPointF(0, 0), text);
        // Ended before the insert, so the hash shares the finished pixmap instead of copying one
        // still being painted.
        painter.end();
        it = m_badges.insert(key, pixmap);
    }
    return *it;
}

// Taken from the pixmap itself, so it matches what drawCount and drawPill return even where a
// fractional ratio rounds the size.
QSizeF SeriesListTexts::badgeSize(const QString &text, std::optional<Kit::Pill::Kind> pill)
{
    return badge(text, pill).deviceIndependentSize();
}

qreal SeriesListTexts::drawCount(QPainter &p, const QPointF &at, const QString &text)
{
    const QPixmap &pixmap = badge(text, std::nullopt);
    p.drawPixmap(at, pixmap);
    return pixmap.deviceIndependentSize().width();
}

qreal SeriesListTexts::drawPill(QPainter &p, const QPointF &at, const QString &text,
                                Kit::Pill::Kind kind)
{
    const QPixmap &pixmap = badge(text, kind);
    p.drawPixmap(at, pixmap);
    return pixmap.deviceIndependentSize().width();
}

int SeriesListTexts::countBoxWidth(qsizetype length)
{
    // The badge's font is monospaced: its width depends on the length alone.
    const auto it = m_countWidth.constFind(int(length));
    if (it != m_countWidth.cend())
        return *it;
    // Zeros stand in for the text: length 3 is measured as "000".
    const int w = Kit::CountBox::sizeFor(QString(length, u'0')).width();
    m_countWidth.insert(int(length), w);
    return w;
}

// Adds up single characters, so kerning between neighbours is not counted. An empty title gives 0.
qreal SeriesListTexts::estimateAdvance(const QString &title)
{
    qreal sum = 0;
    std::optional<QFontMetricsF> fm;
    for (const QChar c : title) {
        auto it = m_charAdvance.constFind(c.unicode());
        if (it == m_charAdvance.cend()) {
            // Font metrics are made only when a character is not cached yet.
            if (!fm)
                fm.emplace(metrics().title);
            const bool plain = !c.isSurrogate() && !c.isMark() &&
                               c.category() != QChar::Other_Control &&
                               c.category() != QChar::Other_Format && fm->inFont(c);
            // The refusal is kept as -1, so such a character is tested once.
            it = m_charAdvance.insert(c.unicode(), plain ? fm->horizontalAdvance(c) : -1.0);
        }
        if (*it < 0)
            return -1;
        sum += *it;
    }
    return sum;
}

// Drops what was measured or shaped with the old fonts; metrics are built again on the next
// request.
void SeriesListTexts::clearFonts()
{
    m_metrics.reset();
    for (auto &cache : m_shaped)
        cache.clear();
    m_charAdvance.clear();
    m_countWidth.clear();
}

} // namespace Optarium
