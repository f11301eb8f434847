/*
 * Builds, fills and paints the pane for one lens. The fixed widgets are made in the constructor
 * and refilled by render(), which also adds chips and source cards when a lens needs more of them.
 * A chip's click goes to setCurrentId(), which renders the new lens, lays the column out at once
 * and starts one spring; each spring step passes through placeColumn(), which moves, fades and
 * rolls what changed. Catalog signals go through a scheduled render, unit changes render directly,
 * and both first end a running move through finishColumn(). The compact header has its own
 * animation, started by the scroll position.
 */
#include "Optarium/Browser/LensDetailView.h"

#include "Optarium/Browser/CoalescedCall.h"
#include "Optarium/Browser/KitLabel.h"
#include "Optarium/Store/CatalogStore.h"

#include "Optarium/Kit/CountBox.h"
#include "Optarium/Kit/FlowLayout.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/LinkOpener.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Pill.h"
#include "Optarium/Kit/Spring.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Kit/ViewSettings.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;
namespace Content = Optarium::LensDetailContent;

namespace Optarium {

namespace {

const QString notPublished = QStringLiteral("Not published");

QFont tracked(QFont font, qreal tracking)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

KitLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *label = new KitLabel(text.toUpper(), Color::Fg3,
                               tracked(Kit::font(11.5, QFont::DemiBold), 0.8), parent);
    // The capitals are only for the eye; assistive tools get the text as it was written.
    label->setAccessibleName(text);
    return label;
}

// Height of `text` wrapped into `width` with `font`.
qreal wrappedHeight(const QString &text, const QFont &font, qreal width)
{
    const QFontMetricsF fm(font);
    // The box is practically unlimited in height so only the width makes the text wrap, and at
    // least 1 wide so a squeezed layout still gives a usable measure.
    const QRectF r = fm.boundingRect(QRectF(0, 0, qMax<qreal>(1, width), 1e6),
                                     Qt::TextWordWrap | Qt::AlignLeft, text);
    // Never less than one line, so an empty text still takes up a row's height.
    return qMax(r.height(), fm.height());
}

// Text of `from` giving way to `to` at `progress` (0..1, may overshoot a little): the
// characters that differ roll upwards, the old ones out, the new ones in from below; the
// rest stay put. Used for the stat values, whose numbers count up as a lens changes.
void paintRolling(QPainter &p, const QRectF &line, const QString &from, const QString &to,
                  qreal progress)
{
    const QFontMetricsF fm(p.font());
    const qreal rise = line.height() * 0.6;
    // Opacity needs the bounded value; the positions use the raw progress, so a spring's overshoot
    // carries the characters slightly past their place and back.
    const qreal in = qBound<qreal>(0, progress, 1);
    // Centres the text vertically in the line, as the tile's ordinary drawing does, so the value
    // doesn't jump when the roll ends.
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
    if (from.size() == to.size()) {
        // Column by column (the values are in a monospaced face).
        for (qsizetype i = 0; i < to.size(); ++i) {
            // The same index means the same horizontal place in both texts. From "1.20 m" to "1.35
            // m" only the "20" and "35" roll, while "1." and " m" are drawn once at full opacity.
            if (from.at(i) == to.at(i)) {
                draw(to, i, 1, 0, 1);
            } else {
                draw(from, i, 1, -rise * progress, 1 - in);
                draw(to, i, 1, rise * (1 - progress), in);
            }
        }
        return;
    }
    // With different lengths the columns no longer line up, so the shared start stays and the two
    // tails roll as a whole: from "1.2 kg" to "1.25 kg", "1.2" stays, " kg" leaves and "5 kg"
    // comes in. If one text begins with the other, one tail is empty and draw() skips it.
    qsizetype prefix = 0;
    while (prefix < from.size() && prefix < to.size() && from.at(prefix) == to.at(prefix))
        ++prefix;
    draw(to, 0, prefix, 0, 1);
    draw(from, prefix, from.size() - prefix, -rise * progress, 1 - in);
    draw(to, prefix, to.size() - prefix, rise * (1 - progress), in);
}

// The four stat tiles in adaptive columns of at least 150, 8 apart.
class TileGrid final : public QWidget
{
public:
    explicit TileGrid(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"detailTiles"_s);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // With `roll`, changed values roll from the old ones as setRoll() runs from 0 to 1.
    void set(const QList<Content::Tile> &tiles, bool roll = false)
    {
        if (tiles == m_tiles)
            return;
        // Old values are matched to new ones by position in the list. An empty m_from means that
        // nothing rolls. m_roll is not reset here: setCurrentId() calls placeColumn(0) after
        // rendering, which sets it to the start.
        m_from = roll ? m_tiles : QList<Content::Tile>();
        m_tiles = tiles;
        QStringList spoken;
        for (const auto &tile : tiles)
            spoken.append(tile.label + u": "_s + tile.value);
        setAccessibleName(spoken.join(u", "_s));
        updateGeometry();
        update();
    }
    const QList<Content::Tile> &tiles() const { return m_tiles; }

    void setRoll(qreal progress, bool done)
    {
        if (m_from.isEmpty())
            return;
        m_roll = progress;
        // Dropping the old values ends the roll, so later calls return early until set() stores
        // new ones.
        if (done)
            m_from.clear();
        update();
    }

    // n columns need n * 158 - 8, since the last one has no gap after it; adding 8 to the width
    // first makes the division exact. A width of 308 gives 2 columns, 307 gives 1. The lower bound
    // of 1 also protects the divisions by this count in heightForWidth() and paintEvent().
    static int columns(int width) { return qMax(1, (width + 8) / (150 + 8)); }
    static qreal tileHeight()
    {
        return 10 + QFontMetricsF(Kit::font(11.5)).height() + 3 +
               QFontMetricsF(Kit::monoFont(17, QFont::Bold)).height() + 10;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int cols = columns(width);
        // Rounds up, so a part-filled row counts as a row: 4 tiles in 3 columns give (4 + 2) / 3 =
        // 2 rows. The row count must agree with the placing by i / cols in paintEvent().
        const int rows = int((m_tiles.size() + cols - 1) / cols);
        return int(std::ceil(rows * tileHeight() + (rows - 1) * 8));
    }
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

protected:
    void paintEvent(QPaintEvent *) override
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
            // The width at full size decides both the shrinking and the roll. With 100 of room, a
            // value 125 wide gets 17 * 0.8, rounded down to 13; one 200 wide stops at the lower
            // limit of 12 and is elided.
            const qreal natural = QFontMetricsF(valueFont).horizontalAdvance(tile.value);
            if (natural > inner.width() && natural > 0)
                valueFont.setPixelSize(
                    qMax(12, int(std::floor(17 * qMax(0.7, inner.width() / natural)))));
            const QFontMetricsF vf(valueFont);
            p.setFont(valueFont);
            p.setPen(Kit::color(Color::Fg));
            // The line keeps the height of the full-size font, so a shrunken value is centred in
            // the same band and the height from tileHeight() still holds.
            const QRectF line(inner.left(), inner.top() + lf.height() + 3, inner.width(),
                              QFontMetricsF(Kit::monoFont(17, QFont::Bold)).height());
            // A tile without an old counterpart falls back to its own value and so doesn't roll.
            // Both texts must also fit at full size, because paintRolling() neither shrinks nor
            // elides.
            const QString from = i < m_from.size() ? m_from.at(i).value : tile.value;
            if (from != tile.value && natural <= inner.width() &&
                QFontMetricsF(valueFont).horizontalAdvance(from) <= inner.width()) {
                p.save();
                // Characters on their way in or out reach beyond the text line; the clip keeps
                // them inside the tile's border.
                p.setClipRect(r.adjusted(1, 1, -1, -1));
                paintRolling(p, line, from, tile.value, m_roll);
                p.restore();
                continue;
            }
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                       vf.elidedText(tile.value, Qt::ElideRight, inner.width()));
        }
    }

private:
    QList<Content::Tile> m_tiles;
    QList<Content::Tile> m_from;
    qreal m_roll = 1;
};

// A chip belongs to a position in the row rather than to a lens: render() refills it through
// set(), so its id can change while the widget stays.
class SiblingChip final : public QAbstractButton
{
public:
    explicit SiblingChip(QWidget *parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::TabFocus);
        setProperty(Kit::ownFocusRingProperty, true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    static QFont chipFont() { return Kit::monoFont(13, QFont::Medium); }

    // With `blend`, the current look follows setBlend() from the old state to the new one.
    void set(const QString &lensId, const QString &label, bool current, bool blend = false)
    {
        m_lensId = lensId;
        // The two flags being equal means that no blend is running. A blended change keeps the old
        // state here until setBlend() is done; a plain one makes both equal at once, so the chip
        // jumps to its new look.
        m_wasCurrent = blend ? m_current : current;
        m_current = current;
        setObjectName(u"siblingChip:"_s + lensId);
        // Kept apart from the button's text, where an "&" from the catalog would make a
        // keyboard shortcut.
        if (label != m_label) {
            m_label = label;
            setAccessibleName(label);
            updateGeometry();
        }
        setAccessibleDescription(current ? tr("Shown") : QString());
        update();
    }
    const QString &lensId() const { return m_lensId; }
    const QString &label() const { return m_label; }
    bool isCurrent() const { return m_current; }

    void setBlend(qreal progress, bool done)
    {
        if (m_wasCurrent == m_current)
            return;
        // Bounded because this is a mixing ratio for colours, where a spring's overshoot has no
        // meaning.
        m_blend = qBound<qreal>(0, progress, 1);
        if (done)
            m_wasCurrent = m_current;
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(chipFont());
        // Leaves 10 on each side and 6 above and below the centred label. Rounding up keeps
        // fractional font metrics from cutting it off.
        return QSize(int(std::ceil(fm.horizontalAdvance(m_label))) + 20,
                     int(std::ceil(fm.height())) + 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // How current the chip looks: 1 current, 0 not, in between while the lens changes.
        const qreal on = m_wasCurrent == m_current ? (m_current ? 1.0 : 0.0)
                                                   : (m_current ? m_blend : 1 - m_blend);
        Kit::paintRoundedBox(p, rect(), 7,
                             Kit::mix(Kit::color(Color::Card), Kit::color(Color::Sel), on),
                             Kit::mix(Kit::color(Color::Border), Kit::color(Color::Indigo, 0.6),
                                      on));
        p.setFont(chipFont());
        p.setPen(Kit::mix(Kit::color(Color::Fg), Kit::color(Color::Primary), on));
        p.drawText(rect(), Qt::AlignCenter, m_label);
        if (hasFocus())
            Kit::paintRoundedBox(p, rect(), 7, QColor(), Kit::color(Color::Indigo));
    }

private:
    QString m_lensId;
    QString m_label;
    bool m_current = false;
    bool m_wasCurrent = false;
    qreal m_blend = 1;
};

// One row of the lens data: the label, and the value (wrapping, right-aligned) or "Not
// published"; a divider under every row but the last.
class SpecRowWidget final : public QWidget
{
public:
    explicit SpecRowWidget(QWidget *parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    static QFont labelFont() { return Kit::font(14); }
    static QFont valueFont() { return Kit::monoFont(13); }
    static QFont missingFont()
    {
        QFont f = Kit::font(13);
        f.setItalic(true);
        return f;
    }

    // With `fade`, a changed value cross-fades from the old one as setFade() runs to 1.
    void set(const Content::SpecRow &row, bool last, bool fade = false)
    {
        if (row == m_row && last == m_last)
            return;
        // Cross-fades only when this row keeps its label and changes its value. The label is drawn
        // once, without a fade, so a row that gets another label has to change at once.
        m_from = fade && row.label == m_row.label && row.value != m_row.value
                     ? std::optional<Content::SpecRow>(m_row)
                     : std::nullopt;
        m_row = row;
        m_last = last;
        setObjectName(u"specRow:"_s + row.label);
        setAccessibleName(row.label + u": "_s + row.value.value_or(notPublished));
        updateGeometry();
        update();
    }
    const Content::SpecRow &row() const { return m_row; }

    void setFade(qreal progress, bool done)
    {
        if (!m_from)
            return;
        m_fade = qBound<qreal>(0, progress, 1);
        if (done)
            m_from.reset();
        update();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QRectF value = valueRect(m_row, width);
        // The taller of label and value, with 10 above and below and 1 for the divider: a label 17
        // high beside a value wrapped to 32 gives 53, or 52 in the last row. Only the new value
        // counts, so the row has its final height from the start of a fade.
        return int(std::ceil(10 + qMax(QFontMetricsF(labelFont()).height(), value.height()) +
                             10 + (m_last ? 0 : 1)));
    }
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QFontMetricsF lf(labelFont());
        p.setFont(labelFont());
        p.setPen(Kit::color(Kit::specLabelColor(m_row.label).value_or(Color::Fg2)));
        p.drawText(QPointF(14, 10 + lf.ascent()), m_row.label);
        // Both layers are painted over each other with opacities that add up to 1. Each is placed
        // by its own valueRect(), so the old value stays where it was unless the row's width
        // changes.
        if (m_from) {
            p.save();
            p.setOpacity(1 - m_fade);
            paintValue(p, *m_from);
            p.setOpacity(m_fade);
            paintValue(p, m_row);
            p.restore();
        } else {
            paintValue(p, m_row);
        }
        // The divider starts at the label's edge and runs to the right edge of the card, in the
        // extra pixel that heightForWidth() adds.
        if (!m_last)
            p.fillRect(QRectF(14, height() - 1, width() - 14, 1), Kit::color(Color::Muted));
    }

private:
    void paintValue(QPainter &p, const Content::SpecRow &row) const
    {
        const QFontMetricsF lf(labelFont());
        const QRectF value = valueRect(row, width());
        if (row.value) {
            p.setFont(valueFont());
            p.setPen(Kit::color(Color::Fg));
            // Aligned with the label's first baseline.
            const qreal shift = lf.ascent() - QFontMetricsF(valueFont()).ascent();
            p.drawText(value.translated(0, shift), Qt::AlignRight | Qt::TextWordWrap,
                       *row.value);
        } else {
            p.setFont(missingFont());
            p.setPen(Kit::color(Color::Fg3));
            // The italic face has its own ascent, so the shift is worked out again to put it on
            // the label's baseline.
            const qreal shift = lf.ascent() - QFontMetricsF(missingFont()).ascent();
            p.drawText(value.translated(0, shift), Qt::AlignRight, notPublished);
        }
    }

    // Measures for both heightForWidth() and paintValue(), so the height asked for and the text
    // drawn come from the same wrapping. In a width of 300 with a label 100 wide, the value may
    // start at 134 and use up to 152; one 90 wide gets a box of 91 starting at 195, and one 200
    // wide fills the 152 and wraps.
    static QRectF valueRect(const Content::SpecRow &row, int width)
    {
        const qreal labelWidth = QFontMetricsF(labelFont()).horizontalAdvance(row.label);
        const qreal left = 14 + labelWidth + 12 + 8;
        // At least 40, however much of the row the label takes, so the width for wrapping never
        // reaches zero or turns negative.
        const qreal available = qMax<qreal>(40, width - 14 - left);
        const QFont font = row.value ? valueFont() : missingFont();
        const QString text = row.value.value_or(notPublished);
        const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
        // The spare pixel keeps a value that just fits from wrapping because of rounding.
        const qreal w = qMin(natural + 1, available);
        return QRectF(width - 14 - w, 10, w, wrappedHeight(text, font, w));
    }

    Content::SpecRow m_row;
    // Holds the old row only during a cross-fade; being empty is what tells setFade() and
    // paintEvent() that there is none.
    std::optional<Content::SpecRow> m_from;
    qreal m_fade = 1;
    bool m_last = false;
};

// The rounded card behind the rows of lens data.
class SpecCard final : public QWidget
{
public:
    explicit SpecCard(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"specCard"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }

protected:
    // The rows paint no background, so this box shows through behind them.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Kit::paintRoundedBox(p, rect(), 12, Kit::color(Color::Card), Kit::color(Color::Border));
    }
};

// A card for one source, reused by position as the shown lens changes. It can be clicked, focused
// and opened only while its card has a url.
class SourceCardButton final : public QAbstractButton
{
public:
    explicit SourceCardButton(QWidget *parent) : QAbstractButton(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_card.url)
                Kit::openLink(*m_card.url);
        });
    }

    void set(const QString &sourceId, const Content::SourceCard &card)
    {
        // Set before the comparison, because a reused button can get a different source whose card
        // has equal contents.
        setObjectName(u"sourceCard:"_s + sourceId);
        if (card == m_card)
            return;
        m_card = card;
        setAccessibleName(card.title);
        setAccessibleDescription(card.host ? card.subtitle + u", "_s + tr("Open") : card.subtitle);
        // A reused button may go from a card with a url to one without, so enabling, cursor and
        // focus policy are set in both directions each time.
        setEnabled(card.url.has_value());
        setCursor(card.url ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFocusPolicy(card.url ? Qt::TabFocus : Qt::NoFocus);
        setProperty(Kit::ownFocusRingProperty, true);
        setToolTip(card.url ? card.url->toDisplayString() : QString());
        update();
    }
    const Content::SourceCard &card() const { return m_card; }

    QSize sizeHint() const override
    {
        const qreal text = QFontMetricsF(Kit::font(14, QFont::DemiBold)).height() + 2 +
                           QFontMetricsF(Kit::font(12)).height();
        // The 34 of the icon or the two text lines, whichever is taller, plus 10 above and below.
        // The smallest height is therefore 54, and text 40 high gives 60.
        return QSize(300, int(std::ceil(qMax<qreal>(34, text) + 20)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        Kit::paintRoundedBox(p, r, 10, Kit::color(Color::Card), Kit::color(Color::Border));
        const QRectF icon(10, (r.height() - 34) / 2, 34, 34);
        Kit::paintRoundedBox(p, icon, 8, Kit::color(Color::Sel), QColor());
        const qreal side = Kit::symbolSide(15);
        Kit::paintIcon(p, QRectF(icon.center().x() - side / 2, icon.center().y() - side / 2, side,
                                 side),
                       m_card.document ? u"doc.text"_s : u"globe"_s, Kit::color(Color::Indigo));

        // The trailing end is laid out first, as it decides how much room the texts get. In a card
        // 300 wide this starts at 290; with "Open" 29 and the arrow 12 wide, that part takes 44
        // and begins at 246, the text must end at 234, and from 56 on it has 178.
        qreal right = r.width() - 10;
        if (m_card.host) {
            const QFont openFont = Kit::monoFont(12, QFont::Medium);
            const QFontMetricsF of(openFont);
            const qreal arrow = Kit::symbolSide(12);
            const QString open = tr("Open");
            const qreal w = of.horizontalAdvance(open) + 3 + arrow;
            const qreal x = right - w;
            p.setFont(openFont);
            p.setPen(Kit::color(Color::Indigo));
            p.drawText(QRectF(x, 0, of.horizontalAdvance(open), r.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, open);
            Kit::paintIcon(p, QRectF(right - arrow, (r.height() - arrow) / 2, arrow, arrow),
                           u"arrow.up.right"_s, Kit::color(Color::Indigo), QFont::Medium);
            right = x - 12;
        }
        const qreal left = icon.right() + 12;
        const QFont titleFont = Kit::font(14, QFont::DemiBold);
        const QFont subtitleFont = Kit::font(12);
        const QFontMetricsF tf(titleFont), sf(subtitleFont);
        const qreal top = (r.height() - (tf.height() + 2 + sf.height())) / 2;
        const qreal w = qMax<qreal>(0, right - left);
        p.setFont(titleFont);
        p.setPen(Kit::color(Color::Fg));
        p.drawText(QPointF(left, top + tf.ascent()),
                   tf.elidedText(m_card.title, Qt::ElideRight, w));
        p.setFont(subtitleFont);
        p.setPen(Kit::color(Color::Fg3));
        p.drawText(QPointF(left, top + tf.height() + 2 + sf.ascent()),
                   sf.elidedText(m_card.subtitle, Qt::ElideRight, w));
        if (hasFocus())
            Kit::paintRoundedBox(p, r, 10, QColor(), Kit::color(Color::Indigo));
    }

private:
    Content::SourceCard m_card;
};

// The compact header shown once the page is scrolled down: series name, focal (or name) in
// a count box, aperture, and the optics pill at the trailing end, clear of the close button.
class StickyHeader final : public QWidget
{
public:
    explicit StickyHeader(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"stickyLensHeader"_s);
    }

    static QFont seriesFont() { return Kit::monoFont(14, QFont::Bold); }
    static QFont apertureFont() { return Kit::monoFont(11.5); }

    void set(const LensCore::Lens &lens)
    {
        m_series = lens.seriesName();
        m_focal = Content::focalOrName(lens);
        m_aperture = lens.apertureText();
        m_pill = Content::pillText(lens);
        m_kind = lens.isAnamorphic() ? Kit::Pill::Kind::Ana : Kit::Pill::Kind::Sph;
        setAccessibleName(Content::title(lens));
        update();
    }

    QSize sizeHint() const override
    {
        // The tallest of the three parts sets the height, with 9 above and below and 1 for the
        // bottom line. placeSticky() uses this height both as the header's size and as the
        // distance it slides.
        const qreal content = std::max({QFontMetricsF(seriesFont()).height(),
                                    qreal(Kit::CountBox::sizeFor(m_focal).height()),
                                    qreal(Kit::Pill::sizeFor(m_pill, false).height())});
        return QSize(300, int(std::ceil(9 + content + 9 + 1)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_opacity);
        p.fillRect(rect(), Kit::color(Color::Bg));
        const qreal rowHeight = height() - 1;
        const qreal mid = rowHeight / 2;
        const QSizeF pill = Kit::Pill::sizeFor(m_pill, false);
        // Keeps 50 free at the trailing end. The close button is 22 wide and set in by the page's
        // padding of 16, so it reaches 38 from the edge and leaves a gap of 12.
        const qreal pillX = width() - 50 - pill.width();
        Kit::Pill::paint(p, QRectF(QPointF(pillX, mid - pill.height() / 2), pill), m_pill, m_kind,
                         false);

        // The series name gives way first.
        const QSizeF box = Kit::CountBox::sizeFor(m_focal);
        const QFontMetricsF sf(seriesFont()), af(apertureFont());
        const qreal apertureWidth = m_aperture.isEmpty() ? 0 : 8 + af.horizontalAdvance(m_aperture);
        // What is left for the series name once the other parts have their full width. With the
        // pill at 300, a box 40 wide and 40 for the aperture with its gap, this is 300 - 4 - 16 -
        // 8 - 40 - 40 = 192. It can turn negative in a narrow pane, hence the lower bound of 0
        // below.
        const qreal room = pillX - 4 - 16 - 8 - box.width() - apertureWidth;
        const QString series = sf.elidedText(m_series, Qt::ElideRight, qMax<qreal>(0, room));
        qreal x = 16;
        p.setFont(seriesFont());
        p.setPen(Kit::color(Color::Fg));
        p.drawText(QRectF(x, 0, sf.horizontalAdvance(series) + 1, rowHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, series);
        x += sf.horizontalAdvance(series) + 8;
        Kit::CountBox::paint(p, QRectF(QPointF(x, mid - box.height() / 2), box), m_focal);
        x += box.width();
        if (!m_aperture.isEmpty()) {
            p.setFont(apertureFont());
            p.setPen(Kit::color(Color::Fg3));
            p.drawText(QRectF(x + 8, 0, af.horizontalAdvance(m_aperture) + 1, rowHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, m_aperture);
        }
        p.fillRect(QRectF(0, height() - 1, width(), 1), Kit::color(Color::Border, 0.55));
    }

private:
    QString m_series;
    QString m_focal;
    QString m_aperture;
    QString m_pill;
    Kit::Pill::Kind m_kind = Kit::Pill::Kind::Sph;
    qreal m_opacity = 1;

public:
    void setOpacity(qreal opacity)
    {
        // placeSticky() passes the opacity on each call, also for a plain resize; an unchanged
        // value needs no repaint.
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        update();
    }
};

// The pane's title, whose text cross-fades when the lens changes inside the pane.
class FadingTitle final : public KitLabel
{
public:
    explicit FadingTitle(QWidget *parent)
        : KitLabel(QString(), Color::Fg, Kit::monoFont(24, QFont::Bold), parent)
    {
        setObjectName(u"detailTitle"_s);
        setWordWrap(true);
    }

    void setTitle(const QString &title, bool fade)
    {
        if (title == text())
            return;
        // A null m_from means no fade. With a fade, m_fade starts at 0, so the old title is still
        // the one seen until placeColumn() moves it on.
        m_from = fade ? text() : QString();
        m_fade = 0;
        // The label takes on the new text at once, and with it the new size; during the fade both
        // titles are painted into the space meant for the new one.
        setText(title);
    }

    void setFade(qreal progress, bool done)
    {
        if (m_from.isNull())
            return;
        m_fade = qBound<qreal>(0, progress, 1);
        if (done)
            m_from = QString();
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (m_from.isNull()) {
            KitLabel::paintEvent(event);
            return;
        }
        // A plain-text label draws its text as the style's item text, so the two layers
        // wrap exactly as the label itself would.
        QPainter p(this);
        const int flags = int(alignment()) | Qt::TextWordWrap;
        p.setOpacity(1 - m_fade);
        style()->drawItemText(&p, contentsRect(), flags, palette(), isEnabled(), m_from,
                              foregroundRole());
        p.setOpacity(m_fade);
        style()->drawItemText(&p, contentsRect(), flags, palette(), isEnabled(), text(),
                              foregroundRole());
    }

private:
    QString m_from;
    qreal m_fade = 1;
};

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
        // Centres icon, gap and text as one block: in a height of 400 with text 20 high the icon
        // starts at (400 - 40 - 12 - 20) / 2 = 164.
        const qreal top = (height() - side - 12 - textHeight) / 2;
        Kit::paintIcon(p, QRectF((width() - side) / 2, top, side, side),
                       u"camera.metering.unknown"_s, Kit::color(Color::Fg3));
        p.setFont(font);
        p.setPen(Kit::color(Color::Fg2));
        p.drawText(QRectF(0, top + side + 12, width(), textHeight), Qt::AlignCenter,
                   tr("Lens not found"));
    }
};

} // namespace

// The pane's widgets and the state of its animations. The widgets belong to their Qt parents and
// the pointers here only refer to them; renderCall is the one object owned through this struct.
struct LensDetailView::Private
{
    QWidget *page = nullptr;
    KitLabel *brand = nullptr;
    FadingTitle *title = nullptr;
    KitLabel *variant = nullptr;
    TileGrid *tiles = nullptr;
    QWidget *siblingBlock = nullptr;
    QWidget *siblingFlow = nullptr;
    // Grows to the longest series shown so far. Chips that aren't needed are hidden, not deleted,
    // which keeps the pointers caught by their click handlers valid.
    QList<SiblingChip *> chips;
    QList<SpecRowWidget *> specRows;
    QWidget *specBlock = nullptr;
    QWidget *sourceBlock = nullptr;
    QVBoxLayout *sourceList = nullptr;
    QList<SourceCardButton *> sources;
    StickyHeader *sticky = nullptr;
    NotFound *notFound = nullptr;
    Kit::EaseAnimation *stickyAnimation = nullptr;
    // From 0, fully out of sight above the pane, to 1, fully in place.
    qreal stickyProgress = 0;
    std::unique_ptr<CoalescedCall> renderCall;

    // The column's move to another lens of the series: each item that changes place starts
    // `offset` away from where the layout puts it (`target`) and springs home; items that
    // were hidden fade in. Layout passes during the move update the targets.
    struct Shift
    {
        QPointer<QWidget> widget;
        int target = 0;
        int offset = 0;
    };
    Kit::SpringAnimation *columnSpring = nullptr;
    QList<Shift> shifts;
    // An effect belongs to the widget it is set on and can be deleted with it, hence the guarded
    // pointers.
    QList<QPointer<QGraphicsOpacityEffect>> fades;
    qreal columnProgress = 1;
    // True while the pane itself moves items, so eventFilter() doesn't mistake such a move for a
    // new position from the layout.
    bool placing = false;

    // The items that move on their own when the lens changes. All have the page as parent, the
    // three header labels too since their layout is not a widget, so their y() values share one
    // coordinate system. Chips, rows and source cards travel with their block.
    QList<QWidget *> columnItems() const
    {
        return {brand, title, variant, tiles, siblingBlock, specBlock, sourceBlock};
    }
};

LensDetailView::LensDetailView(CatalogStore *store, Kit::ViewSettings *settings,
                               const QString &lensId, QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>())
    , m_store(store)
    , m_settings(settings)
    , m_currentId(lensId)
    , m_scroll(new QScrollArea(this))
{
    setObjectName(u"lensDetailView"_s);
    d->renderCall = std::make_unique<CoalescedCall>(this, [this] { render(); });
    m_scroll->setObjectName(u"detailScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);

    auto *page = new QWidget;
    d->page = page;
    page->setObjectName(u"detailPage"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    // The header's three labels sit in a layout of their own because they are 4 apart, not 18 like
    // the sections.
    column->setSpacing(18);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    d->brand = new KitLabel(QString(), Color::Indigo, tracked(Kit::font(12, QFont::DemiBold), 0.8),
                            page);
    d->brand->setObjectName(u"detailBrand"_s);
    d->title = new FadingTitle(page);
    d->variant = new KitLabel(QString(), Color::Fg2, Kit::font(14), page);
    d->variant->setObjectName(u"detailVariant"_s);
    d->variant->setWordWrap(true);
    header->addWidget(d->brand);
    header->addWidget(d->title);
    header->addWidget(d->variant);
    column->addLayout(header);

    d->tiles = new TileGrid(page);
    column->addWidget(d->tiles);

    // Makes a section as one widget, so hiding it takes the title, the contents and the column's
    // spacing away together. The layout is returned for the caller to add the contents.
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
    siblingLayout->addWidget(d->siblingFlow);

    auto [specs, specLayout] = block(tr("Specifications"), u"specSection"_s);
    d->specBlock = specs;
    auto *card = new SpecCard(specs);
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
    // Takes up the spare height when the contents are shorter than the view, so the sections stay
    // at the top instead of spreading out.
    column->addStretch(1);

    m_scroll->setWidget(page);
    // QScrollArea::setWidget() turns this property on, so it has to be switched off after that
    // call for the pane's own background to show through.
    page->setAutoFillBackground(false);

    // This and the compact header are children of the pane, not of the page, so they don't scroll
    // with the contents.
    d->notFound = new NotFound(this);
    d->notFound->hide();
    d->sticky = new StickyHeader(this);
    d->sticky->hide();
    d->stickyAnimation = new Kit::EaseAnimation(180, this);
    // Set before the signal is connected, so the starting value doesn't reach placeSticky() while
    // the pane is still being built. The column spring below follows the same order.
    d->stickyAnimation->jumpTo(0.0);
    connect(d->stickyAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) {
                d->stickyProgress = v.toReal();
                placeSticky();
            });

    d->columnSpring = new Kit::SpringAnimation(Kit::Spring{0.5, 0.85}, this);
    d->columnSpring->jumpTo(1.0);
    connect(d->columnSpring, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { placeColumn(v.toReal()); });

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &LensDetailView::updateScrolled);
    connect(store, &CatalogStore::byIDChanged, this, &LensDetailView::scheduleRender);
    connect(store, &CatalogStore::bySeriesChanged, this, &LensDetailView::scheduleRender);
    connect(store, &CatalogStore::sourcesChanged, this, &LensDetailView::scheduleRender);
    // The settings may be null; the pane then keeps the default units and has nothing to listen
    // to. Other settings keys are ignored, as only these three are read by units().
    if (settings) {
        connect(settings, &Kit::ViewSettings::changed, this, [this](const QString &key) {
            if (key == u"unitDist"_s || key == u"unitWeight"_s || key == u"unitDim"_s)
                render();
        });
    }
    // The title signal sent by this first render has no listeners yet, so the owner has to read
    // navigationTitle() after construction.
    render();
}

// Defined here because the unique_ptr needs the complete Private type to delete it.
LensDetailView::~LensDetailView() = default;

Content::Units LensDetailView::units() const
{
    Content::Units units;
    if (m_settings) {
        // Passes the struct's own default as the fallback, so the default units are kept in one
        // place.
        units.dist = m_settings->string(u"unitDist"_s, units.dist);
        units.weight = m_settings->string(u"unitWeight"_s, units.weight);
        units.dim = m_settings->string(u"unitDim"_s, units.dim);
    }
    return units;
}

void LensDetailView::showLens(const QString &lensId)
{
    m_currentId = lensId;
    render();
    // Scrolling up can make updateScrolled() start the header's slide out. The jump to 0 therefore
    // comes afterwards, so the new lens starts without a header still leaving.
    m_scroll->verticalScrollBar()->setValue(0);
    m_scrolled = false;
    d->stickyAnimation->jumpTo(0.0);
    d->stickyProgress = 0;
    placeSticky();
}

void LensDetailView::setCurrentId(const QString &lensId)
{
    // Must come before positions are read: during a move y() gives a place on the way, not the one
    // from the layout. This matters when a second chip is clicked before the first move has ended.
    finishColumn();
    // Without a visible column, a known lens and a real change there is nothing to animate; the
    // plain render below also handles an id that isn't in the catalog.
    const bool animate = Kit::animationsEnabled() && isVisible() && m_scroll->isVisible() &&
                         m_store->byID().contains(lensId) && lensId != m_currentId;
    if (!animate) {
        m_currentId = lensId;
        render();
        return;
    }
    // Only visible items are noted. One that is missing here but visible after rendering, such as
    // a variant line the previous lens didn't have, is later recognised as new and fades in.
    QHash<QWidget *, int> before;
    for (QWidget *item : d->columnItems())
        if (item->isVisible())
            before.insert(item, item->y());
    // Copied before rendering because the argument can refer to the clicked chip's own id, which
    // render() assigns anew. Don't read lensId after the next call.
    m_currentId = lensId;
    render(true);

    // Lay the column out for the new lens now, so each item knows where it goes.
    QLayout *column = d->page->layout();
    // A page still sized for the previous lens could be too short, and the layout would squeeze
    // the items and give wrong targets. It is only made taller here, never shorter.
    const int needed = column->totalHeightForWidth(d->page->width());
    if (d->page->height() < needed)
        d->page->resize(d->page->width(), needed);
    // Lays out now instead of on a later event; otherwise the y() values read below would still be
    // the old ones.
    column->activate();
    for (QWidget *item : d->columnItems()) {
        if (!item->isVisible())
            continue;
        const auto was = before.constFind(item);
        if (was == before.cend()) {
            // The item becomes the effect's parent, which placeColumn() relies on to find the
            // widget when it removes the effect.
            auto *effect = new QGraphicsOpacityEffect(item);
            effect->setOpacity(0);
            item->setGraphicsEffect(effect);
            d->fades.append(effect);
        } else if (*was != item->y()) {
            // The offset is the old place minus the new one. A block going from 300 to 260 has
            // target 260 and offset 40: it is shown at 300 at progress 0, at 280 at 0.5 and at 260
            // at 1; an overshoot to 1.05 puts it at 258.
            d->shifts.append({item, item->y(), *was - item->y()});
            item->installEventFilter(this);
        }
    }
    // Puts the items back at their old places before control returns to the event loop, so the
    // finished layout isn't seen before the move starts.
    placeColumn(0);
    d->columnSpring->jumpTo(0.0);
    d->columnSpring->animateTo(1.0);
}

// Applies one step of the move to everything that takes part, from 0 for the old look to 1 for the
// new. Parts that have no change stored return early from their own setters.
void LensDetailView::placeColumn(qreal progress)
{
    d->columnProgress = progress;
    // The spring's last value is exactly 1; an overshoot on the way is not the end.
    const bool done = progress == 1.0;
    d->placing = true;
    for (const auto &shift : std::as_const(d->shifts)) {
        if (shift.widget)
            shift.widget->move(shift.widget->x(),
                               shift.target + int(std::lround(shift.offset * (1 - progress))));
    }
    d->placing = false;
    const qreal opacity = qBound<qreal>(0, progress, 1);
    for (const auto &fade : std::as_const(d->fades)) {
        if (!fade)
            continue;
        // Removing the effect deletes it, so the item is painted directly again once it is fully
        // visible.
        if (done)
            static_cast<QWidget *>(fade->parent())->setGraphicsEffect(nullptr);
        else
            fade->setOpacity(opacity);
    }
    d->title->setFade(progress, done);
    d->tiles->setRoll(progress, done);
    for (SiblingChip *chip : std::as_const(d->chips))
        chip->setBlend(progress, done);
    for (SpecRowWidget *row : std::as_const(d->specRows))
        row->setFade(progress, done);
    if (done) {
        // At progress 1 the items already stand on their targets, so from here on the layout alone
        // places them and the filter is no longer needed.
        for (const auto &shift : std::as_const(d->shifts))
            if (shift.widget)
                shift.widget->removeEventFilter(this);
        d->shifts.clear();
        d->fades.clear();
    }
}

// Takes a running move straight to its end state. It is called before contents are replaced
// without animation and before a new move, since shifts and fades describe one move only.
void LensDetailView::finishColumn()
{
    if (d->columnProgress == 1.0 && d->shifts.isEmpty() && d->fades.isEmpty())
        return;
    d->columnSpring->stop();
    d->columnSpring->jumpTo(1.0);
    // Called directly so the end state doesn't depend on the spring reporting its jump. If it does
    // report it, this second pass finds the lists empty and changes nothing.
    placeColumn(1.0);
}

bool LensDetailView::eventFilter(QObject *watched, QEvent *event)
{
    // A layout pass moved a shifting item: that is its new home; keep the spring's offset.
    if (event->type() == QEvent::Move && !d->placing) {
        for (auto &shift : d->shifts) {
            if (shift.widget != watched)
                continue;
            // If an item with offset 40 is at progress 0.5 and the layout puts it at 300, its
            // target becomes 300 and it is moved to 320, so it keeps gliding towards the new
            // place. The flag around move() stops that call from coming back in here as another
            // layout move.
            shift.target = shift.widget->y();
            d->placing = true;
            shift.widget->move(shift.widget->x(),
                               shift.target +
                                   int(std::lround(shift.offset * (1 - d->columnProgress))));
            d->placing = false;
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LensDetailView::scheduleRender()
{
    d->renderCall->schedule();
}

// Refills the pane from the catalog for m_currentId. With `animated`, the parts keep their old
// values for placeColumn() to blend from; that is meant for setCurrentId(), which starts the
// spring afterwards.
void LensDetailView::render(bool animated)
{
    // A render that is still scheduled would only repeat this one, as the contents are read afresh
    // here.
    d->renderCall->cancel();
    if (!animated)
        finishColumn();
    const LensCore::LensPtr lens = m_store->byID().value(m_currentId);
    m_scroll->setVisible(bool(lens));
    d->notFound->setVisible(!lens);
    // An id without a lens leaves the hidden page as it was and clears the window title. The
    // signal is sent only if there was a title, so repeated renders stay silent.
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
    d->brand->setAccessibleName(l.brandName());
    d->title->setTitle(Content::title(l), animated);
    const QString variant = l.d().variant.value_or(QString());
    d->variant->setText(variant);
    // An empty label would still add the header's spacing; hidden, it takes no room.
    d->variant->setVisible(!variant.isEmpty());
    d->tiles->set(Content::tiles(l, u), animated);

    // A series key that isn't in the catalog's map falls back to a list of just this lens, which
    // is below the two needed for the section to show.
    const CatalogStore::LensList siblings =
        m_store->bySeries().value(l.d().seriesKey, CatalogStore::LensList{lens});
    d->siblingBlock->setVisible(siblings.size() >= 2);
    if (siblings.size() >= 2) {
        while (d->chips.size() < siblings.size()) {
            auto *chip = new SiblingChip(d->siblingFlow);
            d->siblingFlow->layout()->addWidget(chip);
            // The id is read at the time of the click, because the chip may have been refilled for
            // another lens since it was connected.
            connect(chip, &QAbstractButton::clicked, this,
                    [this, chip] { setCurrentId(chip->lensId()); });
            d->chips.append(chip);
        }
        for (qsizetype i = 0; i < d->chips.size(); ++i) {
            SiblingChip *chip = d->chips.at(i);
            const bool used = i < siblings.size();
            if (used) {
                const LensCore::Lens &s = *siblings.at(i);
                chip->set(s.id(), Content::siblingText(s), s.id() == l.id(), animated);
            }
            chip->setVisible(used);
        }
    }

    const QList<Content::SpecRow> rows = Content::specRows(l, u);
    for (qsizetype i = 0; i < rows.size() && i < d->specRows.size(); ++i)
        d->specRows.at(i)->set(rows.at(i), i + 1 == rows.size(), animated);

    const QStringList ids = Content::sourceIds(l);
    d->sourceBlock->setVisible(!ids.isEmpty());
    // Counts the cards in use, not the ids gone through, so an id without a source leaves no gap.
    // With ids a, b and c, where b is unknown, a and c take the first two buttons and any further
    // buttons are hidden below.
    qsizetype used = 0;
    for (const QString &id : ids) {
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

    d->sticky->set(l);
    // The header's height depends on its contents, so it is placed again after they change.
    placeSticky();
    const QString title = Content::title(l);
    // Sent last, when the pane already shows the new lens, so a slot that reads the pane back
    // finds it up to date. A change of units leaves the title as it is and sends nothing.
    if (title != m_title) {
        m_title = title;
        Q_EMIT navigationTitleChanged(m_title);
    }
}

void LensDetailView::updateScrolled()
{
    // At exactly 96 the header is still out; it comes in from 97. This runs on each scroll step,
    // but only crossing the threshold starts an animation.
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
    d->sticky->setVisible(found && d->stickyProgress > 0.001);
    d->sticky->setOpacity(qBound<qreal>(0, d->stickyProgress, 1));
    // Slides down from just above the pane: with a height of 40 and progress 0.25 the top is at
    // -30, and at 1 it is at 0. Opacity follows the same progress.
    d->sticky->setGeometry(0, int(std::round(-h * (1 - d->stickyProgress))), width(), h);
    // The header has to stay above the scroll area, which fills the whole pane.
    d->sticky->raise();
}

void LensDetailView::resizeEvent(QResizeEvent *event)
{
    // The pane has no layout of its own; its children are placed by hand here so that they can
    // overlap.
    m_scroll->setGeometry(rect());
    d->notFound->setGeometry(rect());
    placeSticky();
    QWidget::resizeEvent(event);
}

void LensDetailView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The only fill behind the page, as neither the viewport nor the page paints its own
    // background.
    p.fillRect(rect(), Kit::color(Color::Bg));
}

} // namespace Optarium
