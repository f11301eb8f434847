/*
 * Works out which characters of a changed figure move, and paints the tiles with those characters
 * rolling from the old value to the new. set() keeps the outgoing tiles in m_from when asked to
 * roll, setRoll() then feeds the progress until done, and paintEvent() pairs old and new values by
 * index. An empty m_from means that nothing rolls. The height calculation and the painting use the
 * same columns, tile height and gap of 8, so they have to change together.
 */
#include "Optarium/Browser/LensDetail/LensDetailTiles.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Typography.h"

#include <QPainter>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

// Of equal length, "T1.8" to "T2.8" gives kept 0, out 1, in 1, kept 2, kept 3. Of unequal length,
// "1.5 kg" to "1.25 kg" keeps the first 2 characters, sends out 4 ("5 kg") and brings in 5 ("25
// kg").
QList<RollRun> rollRuns(const QString &from, const QString &to)
{
    QList<RollRun> runs;
    // Drops empty runs, so "9" becoming "95" yields a kept and an in run but no out run.
    const auto add = [&](RollRun::Part part, qsizetype at, qsizetype count) {
        if (count > 0)
            runs.append({part, at, count});
    };
    if (from.size() == to.size()) {
        // Column by column (the values are in a monospaced face).
        for (qsizetype i = 0; i < to.size(); ++i) {
            if (from.at(i) == to.at(i)) {
                add(RollRun::Part::kept, i, 1);
            } else {
                add(RollRun::Part::out, i, 1);
                add(RollRun::Part::in, i, 1);
            }
        }
        return runs;
    }
    qsizetype prefix = 0;
    while (prefix < from.size() && prefix < to.size() && from.at(prefix) == to.at(prefix))
        ++prefix;
    add(RollRun::Part::kept, 0, prefix);
    add(RollRun::Part::out, prefix, from.size() - prefix);
    add(RollRun::Part::in, prefix, to.size() - prefix);
    return runs;
}

namespace {

// Text of `from` giving way to `to` at `progress` (0..1, may overshoot a little): the
// characters that differ roll upwards, the old ones out, the new ones in from below; the
// rest stay put. Used for the stat values, whose numbers count up as a lens changes.
void paintRolling(QPainter &p, const QRectF &line, const QString &from, const QString &to,
                  qreal progress)
{
    const QFontMetricsF fm(p.font());
    const qreal rise = line.height() * 0.6;
    // Only the opacity is held to 0..1. The offsets take `progress` as it comes, so at 1.05 the
    // new characters stand 0.05 of the rise above their resting place.
    const qreal in = qBound<qreal>(0, progress, 1);
    // Centres the font's line in `line`, so the roll ends where paintEvent() draws the resting
    // text with AlignVCenter.
    const qreal baseline = line.top() + (line.height() - fm.height()) / 2 + fm.ascent();
    const auto draw = [&](const QString &text, qsizetype at, qsizetype count, qreal dy,
                          qreal opacity) {
        if (count <= 0 || opacity <= 0)
            return;
        p.save();
        p.setOpacity(p.opacity() * opacity);
        p.drawText(QPointF(line.left() + fm.horizontalAdvance(text.left(at)), baseline + dy),
                   text.mid(at, count));
        p.restore();
    };
    for (const RollRun &run : rollRuns(from, to)) {
        switch (run.part) {
        case RollRun::Part::kept:
            draw(to, run.at, run.count, 0, 1);
            break;
        case RollRun::Part::out:
            // At progress 0.25 the old characters are 0.15 of the line height up at opacity 0.75,
            // the new ones 0.45 below their place at 0.25.
            draw(from, run.at, run.count, -rise * progress, 1 - in);
            break;
        case RollRun::Part::in:
            draw(to, run.at, run.count, rise * (1 - progress), in);
            break;
        }
    }
}

} // namespace

StatTileGrid::StatTileGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"detailTiles"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StatTileGrid::set(const QList<LensDetailContent::Tile> &tiles, bool roll)
{
    // Equal tiles leave a running roll alone, so a repeated render with the same figures does not
    // cut it short.
    if (tiles == m_tiles)
        return;
    // Has to come before m_tiles is replaced. Without `roll` the emptied list also ends a roll in
    // progress.
    m_from = roll ? m_tiles : QList<LensDetailContent::Tile>();
    m_tiles = tiles;
    QStringList spoken;
    for (const auto &tile : tiles)
        spoken.append(tile.label + u": "_s + tile.value);
    Kit::setSpokenName(this, spoken.join(u", "_s));
    updateGeometry();
    update();
}

void StatTileGrid::setRoll(qreal progress, bool done)
{
    if (m_from.isEmpty())
        return;
    m_roll = progress;
    // With the old tiles gone, paintEvent() compares each value with itself and draws it at rest.
    if (done)
        m_from.clear();
    update();
}

// Padding of 10, the label, a gap of 3, the value at full size and 10 again; paintEvent() places
// its text by the same numbers.
qreal StatTileGrid::tileHeight()
{
    return 10 + QFontMetricsF(Kit::font(11.5)).height() + 3 +
           QFontMetricsF(Kit::monoFont(17, QFont::Bold)).height() + 10;
}

int StatTileGrid::heightForWidth(int width) const
{
    const int cols = columns(width);
    // Rounds up to whole rows: width 320 gives 328 / 158 = 2 columns, so 3 tiles take (3 + 1) / 2
    // = 2 rows, as 4 do.
    const int rows = int((m_tiles.size() + cols - 1) / cols);
    return int(std::ceil(rows * tileHeight() + (rows - 1) * 8));
}

void StatTileGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int cols = columns(width());
    const qreal w = (width() - (cols - 1) * 8.0) / cols;
    const qreal h = tileHeight();
    const QFont labelFont = Kit::font(11.5);
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        const auto &tile = m_tiles.at(i);
        const QRectF r((i % cols) * (w + 8), (i / cols) * (h + 8), w, h);
        Kit::paintRoundedBox(p, r, 10, Kit::color(Color::Card), Kit::color(Color::Border));
        const QRectF inner = r.adjusted(12, 10, -12, -10);
        p.setFont(labelFont);
        p.setPen(Kit::color(Kit::specLabelColor(tile.label).value_or(Color::Fg3)));
        const QFontMetricsF lf(labelFont);
        p.drawText(QRectF(inner.left(), inner.top(), inner.width(), lf.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   lf.elidedText(tile.label, Qt::ElideRight, inner.width()));
        // One line; shrinks down to 0.7 of its size before it truncates.
        QFont valueFont = Kit::monoFont(17, QFont::Bold);
        // For 150 of room and a natural width of 200 the size becomes floor(17 * 0.75) = 12. The
        // 0.7 limit alone would give 11, which the outer qMax raises to 12; what is still too wide
        // is elided below.
        const qreal natural = QFontMetricsF(valueFont).horizontalAdvance(tile.value);
        if (natural > inner.width() && natural > 0)
            valueFont.setPixelSize(
                qMax(12, int(std::floor(17 * qMax(0.7, inner.width() / natural)))));
        const QFontMetricsF vf(valueFont);
        p.setFont(valueFont);
        p.setPen(Kit::color(Color::Fg));
        // Keeps the height of the unshrunk font, so a shrunk value stays centred on the same line
        // as its neighbours.
        const QRectF line(inner.left(), inner.top() + lf.height() + 3, inner.width(),
                          QFontMetricsF(Kit::monoFont(17, QFont::Bold)).height());
        // A tile with no predecessor at its index is compared with itself and so does not roll.
        const QString from = i < m_from.size() ? m_from.at(i).value : tile.value;
        // Both values have to fit at full size, because paintRolling() neither shrinks nor elides.
        if (from != tile.value && natural <= inner.width() &&
            QFontMetricsF(valueFont).horizontalAdvance(from) <= inner.width()) {
            p.save();
            // Keeps the moving characters inside the tile's border.
            p.setClipRect(r.adjusted(1, 1, -1, -1));
            paintRolling(p, line, from, tile.value, m_roll);
            p.restore();
            continue;
        }
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   vf.elidedText(tile.value, Qt::ElideRight, inner.width()));
    }
}

} // namespace Optarium
