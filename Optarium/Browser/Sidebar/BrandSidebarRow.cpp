/*
 * Draws one row of the brand list: an optional checkbox, the name, the count and a bar for brands
 * on screen. set() takes the whole state, returns early if nothing changed, and discards only the
 * cached text that a change affects; paintContent() rebuilds that on the next paint. The checkbox
 * reveal and the presence are pushed in from outside, while the bar has its own spring, started by
 * set() when the mark changes.
 */
#include "Optarium/Browser/Sidebar/BrandSidebarRow.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Spring.h"
#include "Optarium/Kit/Typography.h"

#include <QPainter>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

namespace {

constexpr qreal countFontSize = 11;

} // namespace

BrandRow::BrandRow(const QString &key, QWidget *parent) : HoverRow(parent), m_key(key)
{
    // BrandListKeys recognises rows by these names and cuts the key back out of the part after
    // "brandRow:".
    setObjectName(key.isEmpty() ? u"allBrandsRow"_s : u"brandRow:"_s + key);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(rowHeight());
}

int BrandRow::rowHeight()
{
    // Rounded up to whole pixels, so a line of 15.3 takes 16 plus the padding above and below.
    return int(std::ceil(QFontMetricsF(Kit::font(13)).height())) + 2 * verticalPadding;
}

void BrandRow::set(const QString &name, qint64 count, bool chosen, bool checkboxes, bool checked,
                   bool marked)
{
    // In checkbox mode the box shows the choice, so the highlight is left off.
    const bool selectedLook = chosen && !checkboxes;
    // The selected look is compared with the base class's state because setSelected() is also
    // called from outside, as the sidebar does for "All brands".
    if (name == m_name && count == m_count && checkboxes == m_checkboxes && checked == m_checked &&
        marked == m_marked && selectedLook == isSelected())
        return;
    // A width of -1 marks the elided name as stale. It has to be reset here, since paintContent()
    // compares only width and weight and would miss a new name of the same width.
    if (name != m_name)
        m_elidedFor = {-1, 0};
    if (count != m_count)
        m_countText.clear();
    m_name = name;
    m_count = count;
    m_checkboxes = checkboxes;
    m_checked = checked;
    if (marked != m_marked) {
        m_marked = marked;
        animateMark(marked ? 1.0 : 0.0);
    }
    setSelected(selectedLook);
    // Read as the row reads: the name, then the count.
    Kit::setSpokenName(this, tr("%1, %2").arg(name, QString::number(count)));
    Kit::setSpokenDescription(this, checkboxes ? (checked ? tr("Checked") : tr("Unchecked"))
                                               : (selectedLook ? tr("Selected") : QString()));
    update();
}

void BrandRow::setPresence(qreal presence)
{
    if (presence == m_presence)
        return;
    m_presence = presence;
    update();
}

void BrandRow::setCheckReveal(qreal reveal)
{
    if (reveal == m_checkReveal)
        return;
    m_checkReveal = reveal;
    update();
}

void BrandRow::paintContent(QPainter &p, const QRectF &rect)
{
    // Fonts and metrics are made once: a sidebar paints dozens of rows per frame.
    static const QFont countFont = Kit::monoFont(countFontSize);
    // Being static, these are shared by all rows and stay as the first paint made them.
    static const QFont nameFonts[2] = {Kit::font(13), Kit::font(13, QFont::Medium)};
    static const QFontMetricsF countMetrics(countFont);
    static const QFontMetricsF nameMetrics[2] = {QFontMetricsF(nameFonts[0]),
                                                 QFontMetricsF(nameFonts[1])};
    static const qreal checkSide = Kit::symbolSide(13);

    const bool selected = isSelected();
    const qreal presence = qBound<qreal>(0, m_presence, 1);
    p.save();
    // A row with no lenses is dimmed, and presence scales that further: count 0 at presence 0.5
    // gives 0.225.
    p.setOpacity((m_count == 0 ? 0.45 : 1.0) * presence);
    QRectF r = rect;
    const qreal reveal = qBound<qreal>(0, m_checkReveal, 1);
    if (reveal > 0) {
        // The box comes in from the row's leading edge and the name makes room.
        const qreal travel = r.left() + checkSide;
        // At reveal 0 the box lies wholly left of the row. With a left edge of 8 and a side of 16
        // the travel is 24, so the box starts at -4 halfway and at 8 when done.
        p.save();
        p.setOpacity(p.opacity() * reveal);
        Kit::paintIcon(p,
                       QRectF(r.left() - travel * (1 - reveal), r.center().y() - checkSide / 2,
                              checkSide, checkSide),
                       m_checked ? u"checkmark.square.fill"_s : u"square"_s,
                       Kit::color(m_checked ? Color::Indigo : Color::Fg3));
        p.restore();
        // Uses the unclamped value, so the name follows the spring past its end while the box
        // stops at its place.
        r.setLeft(r.left() + (checkSide + 7) * m_checkReveal);
    }
    // Empty means stale, as set() leaves it after a new count. The width is needed before the name
    // is laid out, because the name gets what the count leaves over.
    if (m_countText.isEmpty()) {
        m_countText = QString::number(m_count);
        m_countWidth = countMetrics.horizontalAdvance(m_countText);
    }
    p.setFont(countFont);
    // The count brightens with the mark's own spring.
    p.setPen(selected ? Kit::color(Color::PrimaryFg, 0.75)
                      : Kit::mix(Kit::color(Color::Fg3), Kit::color(Color::Fg2),
                                 qBound<qreal>(0, m_markValue, 1)));
    p.drawText(QRectF(r.right() - m_countWidth, r.top(), m_countWidth, r.height()),
               Qt::AlignRight | Qt::AlignVCenter, m_countText);
    // Indexes both font arrays. The name turns medium as soon as the mark is set, while the bar is
    // still growing.
    const int weight = m_marked ? 1 : 0;
    const QRectF nameRect(r.left(), r.top(), r.width() - m_countWidth - 8, r.height());
    if (m_elidedFor != std::pair(nameRect.width(), weight)) {
        m_elidedFor = {nameRect.width(), weight};
        m_elided = nameMetrics[weight].elidedText(m_name, Qt::ElideRight, nameRect.width());
    }
    p.setFont(nameFonts[weight]);
    p.setPen(Kit::color(selected ? Color::PrimaryFg : Color::Fg));
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, m_elided);
    p.restore();

    // Drawn after the restore, so the bar escapes the dimming of an empty row and follows only its
    // own value and the presence.
    const qreal mark = m_markValue;
    if (mark > 0.001) {
        // Grows from the middle of the row: a mark of 0.5 gives 14 * 0.65 = 9.1 pixels, a full one
        // 14.
        const qreal h = 14 * (0.3 + 0.7 * mark);
        p.save();
        p.setOpacity(qBound(0.0, mark, 1.0) * presence);
        Kit::paintRoundedBox(p, QRectF(0, height() / 2.0 - h / 2, 3, h), 1.5,
                             Kit::color(Color::Indigo), QColor());
        p.restore();
    }
}

void BrandRow::animateMark(qreal target)
{
    // The spring is made at the first change that can be seen moving, so rows whose mark never
    // changes on screen carry no animation object.
    if (!m_mark) {
        if (!isVisible() || !Kit::animationsEnabled()) {
            m_markValue = target;
            update();
            return;
        }
        m_mark = new Kit::SpringAnimation(Kit::Spring{0.28, 0.85}, this);
        // Starts from the value now painted, and before the connection, so the bar does not jump.
        m_mark->jumpTo(m_markValue);
        connect(m_mark, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_markValue = v.toReal();
            update();
        });
    }
    m_mark->animateTo(target);
}

} // namespace Optarium
