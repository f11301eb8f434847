/*
 * Draws the lens data as a card of rows, with the label on the left and a value on the right that
 * wraps when it is long. set() stores a row and can keep the previous one for a cross-fade, which
 * setFade() drives and ends. heightForWidth() and paintValue() both measure through valueRect(),
 * so the height a row asks for fits what it paints.
 */
#include "Optarium/Browser/LensDetail/LensDetailSpecs.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

namespace {

const QString notPublished = QStringLiteral("Not published");

// Height of `text` wrapped into `width` with `font`.
qreal wrappedHeight(const QString &text, const QFont &font, qreal width)
{
    // The height of 1e6 leaves room for any number of lines, and the width is at least 1. An empty
    // text still gets the height of one line.
    const QFontMetricsF fm(font);
    const QRectF r = fm.boundingRect(QRectF(0, 0, qMax<qreal>(1, width), 1e6),
                                     Qt::TextWordWrap | Qt::AlignLeft, text);
    return qMax(r.height(), fm.height());
}

} // namespace

SpecRowWidget::SpecRowWidget(QWidget *parent) : QWidget(parent)
{
    // Makes a layout ask heightForWidth(), since a narrower row may wrap its value onto more
    // lines.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QFont SpecRowWidget::missingFont()
{
    QFont f = Kit::font(13);
    f.setItalic(true);
    return f;
}

void SpecRowWidget::set(const LensDetailContent::SpecRow &row, bool last, bool fade)
{
    if (row == m_row && last == m_last)
        return;
    // Must run before m_row is overwritten. Only a changed value under the same label fades; a
    // widget given another label switches at once.
    m_from = fade && row.label == m_row.label && row.value != m_row.value
                 ? std::optional<LensDetailContent::SpecRow>(m_row)
                 : std::nullopt;
    m_row = row;
    m_last = last;
    setObjectName(u"specRow:"_s + row.label);
    Kit::setSpokenName(this, row.label + u": "_s + row.value.value_or(notPublished));
    updateGeometry();
    update();
}

void SpecRowWidget::setFade(qreal progress, bool done)
{
    if (!m_from)
        return;
    m_fade = qBound<qreal>(0, progress, 1);
    // Dropping the old row sends paintEvent() back to painting a single value.
    if (done)
        m_from.reset();
    update();
}

int SpecRowWidget::heightForWidth(int width) const
{
    // Measures the new row even during a fade, so the height does not change as the fade runs. A
    // label 16 high beside a value of 32 gives 10 + 32 + 10 + 1 = 53, or 52 for the last row,
    // which has no separator.
    const QRectF value = valueRect(m_row, width);
    return int(std::ceil(10 + qMax(QFontMetricsF(labelFont()).height(), value.height()) + 10 +
                         (m_last ? 0 : 1)));
}

void SpecRowWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFontMetricsF lf(labelFont());
    p.setFont(labelFont());
    p.setPen(Kit::color(Kit::specLabelColor(m_row.label).value_or(Color::Fg2)));
    p.drawText(QPointF(14, 10 + lf.ascent()), m_row.label);
    if (m_from) {
        p.save();
        // The two opacities add up to 1, so one value gives way to the other.
        p.setOpacity(1 - m_fade);
        paintValue(p, *m_from);
        p.setOpacity(m_fade);
        paintValue(p, m_row);
        p.restore();
    } else {
        paintValue(p, m_row);
    }
    // Fills the extra unit of height that heightForWidth() adds for rows other than the last.
    if (!m_last)
        p.fillRect(QRectF(14, height() - 1, width() - 14, 1), Kit::color(Color::Muted));
}

void SpecRowWidget::paintValue(QPainter &p, const LensDetailContent::SpecRow &row) const
{
    const QFontMetricsF lf(labelFont());
    const QRectF value = valueRect(row, width());
    if (row.value) {
        p.setFont(valueFont());
        p.setPen(Kit::color(Color::Fg));
        // Aligned with the label's first baseline.
        const qreal shift = lf.ascent() - QFontMetricsF(valueFont()).ascent();
        // A label ascent of 13 and a value ascent of 12 move the text down by 1.
        p.drawText(value.translated(0, shift), Qt::AlignRight | Qt::TextWordWrap, *row.value);
    } else {
        p.setFont(missingFont());
        p.setPen(Kit::color(Color::Fg3));
        const qreal shift = lf.ascent() - QFontMetricsF(missingFont()).ascent();
        p.drawText(value.translated(0, shift), Qt::AlignRight, notPublished);
    }
}

QRectF SpecRowWidget::valueRect(const LensDetailContent::SpecRow &row, int width)
{
    const qreal labelWidth = QFontMetricsF(labelFont()).horizontalAdvance(row.label);
    const qreal left = 14 + labelWidth + 12 + 8;
    // With a width of 300 and a label of 80, left is 114 and 172 remain. A value 100 wide then
    // gets 101 and starts at 185. The floor of 40 keeps a usable column when the label takes
    // nearly everything.
    const qreal available = qMax<qreal>(40, width - 14 - left);
    const QFont font = row.value ? valueFont() : missingFont();
    const QString text = row.value.value_or(notPublished);
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
    // The extra 1 keeps rounding from wrapping a text that just fits.
    const qreal w = qMin(natural + 1, available);
    return QRectF(width - 14 - w, 10, w, wrappedHeight(text, font, w));
}

SpecCard::SpecCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"specCard"_s);
    auto *column = new QVBoxLayout(this);
    // No margins or spacing: the rows bring their own padding and separators, and gaps would break
    // the lines between them.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

void SpecCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Kit::paintRoundedBox(p, rect(), 12, Kit::color(Color::Card), Kit::color(Color::Border));
}

} // namespace Optarium
