/*
 * Draws the brand column of the browser and keeps a selection of brand keys in which nullopt
 * stands for all brands and an empty set for none. Clicks change that selection through
 * BrandSelection, then refresh() rebuilds counts, marks and rows from the store, and
 * selectionChanged goes out only if the value differs. Store signals are gathered into one
 * deferred refresh(), while a change of the brands on screen refreshes at once and may scroll the
 * list. The rows are kept per brand key by the sidebar, and RowStack places, animates and deletes
 * them. A vanished brand's row must therefore pass through retire() before the next place() drops
 * it.
 */
#include "Optarium/Browser/BrandSidebar.h"

#include "Optarium/Browser/ChromeIconButton.h"
#include "Optarium/Browser/CoalescedCall.h"
#include "Optarium/Browser/HoverRow.h"
#include "Optarium/Browser/KitLabel.h"
#include "Optarium/Browser/OnScreenBrands.h"
#include "Optarium/Browser/SearchField.h"
#include "Optarium/Store/CatalogStore.h"

#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Spring.h"
#include "Optarium/Kit/Typography.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPointer>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

// Selection rules ------------------------------------------------------------------------

BrandSelection::OptionalKeySet BrandSelection::apply(const OptionalKeySet &s, bool keepAnchor,
                                                     const KeySet &catalogBrands)
{
    // Only the anchor is cleared. anchorBase may keep an old value, because click() reads it only
    // when an anchor is set, and it writes both together.
    if (!keepAnchor)
        anchor.reset();
    // A set that covers the whole catalog becomes nullopt, so "all brands" has a single form and
    // comparisons of selections hold. With catalog {A, B, C}, choosing all three gives nullopt,
    // while the empty set stays an empty set as long as the catalog has brands.
    selection = s && *s != catalogBrands ? s : std::nullopt;
    return selection;
}

// Works out the new selection from the old one, the modifiers and the order of the listed rows. It
// changes state only; the caller refreshes and announces.
void BrandSelection::click(const QString &key, const QStringList &listedKeys,
                           Qt::KeyboardModifiers modifiers, const KeySet &catalogBrands)
{
    // A Shift click joins the anchor's base set with every listed row from the anchor to the
    // clicked one. It leaves anchor and base alone, so a further Shift click replaces the range
    // rather than adding to it. In rows A to E, a click on B sets base {B}; Shift on D gives {B,
    // C, D}, and Shift on A then gives {A, B}.
    if (modifiers & Qt::ShiftModifier && anchor) {
        const qsizetype a = listedKeys.indexOf(*anchor);
        const qsizetype k = listedKeys.indexOf(key);
        // If the anchor or the clicked brand is not in the list there is no range to take. The
        // click then counts as one without Shift and sets a new anchor.
        if (a >= 0 && k >= 0) {
            KeySet range = anchorBase;
            for (qsizetype i = qMin(a, k); i <= qMax(a, k); ++i)
                range.insert(listedKeys.at(i));
            apply(range, true, catalogBrands);
            return;
        }
    }
    KeySet working;
    if (checkboxes) {
        // With checkboxes, nullopt shows every box checked, so the first click has to take one
        // brand out of the full set. With catalog {A, B, C}, a click on B gives {A, C}, and a
        // second click gives the full set again, which apply() turns into nullopt.
        working = selection.value_or(catalogBrands);
        if (!working.remove(key))
            working.insert(key);
    } else if (modifiers & Qt::ControlModifier) {
        // Here nullopt starts from an empty set instead: a Control click while all brands are
        // shown picks just that brand rather than leaving it out.
        working = selection.value_or(KeySet());
        if (!working.remove(key))
            working.insert(key);
    } else {
        working = {key};
    }
    anchor = key;
    // Without checkboxes an emptied selection falls back to all brands, as when Control takes out
    // the last chosen one. With checkboxes it stays empty, since every box can be unchecked.
    const OptionalKeySet result =
        working.isEmpty() && !checkboxes ? OptionalKeySet() : OptionalKeySet(working);
    const OptionalKeySet applied = apply(result, true, catalogBrands);
    // The base is taken from the applied value. When that has become nullopt the base is empty, so
    // the next Shift click selects just the range and not the whole catalog.
    anchorBase = applied.value_or(KeySet());
}

// Keeps the catalog's order and lists brands with a count above zero. Chosen brands stay even at
// zero, or the user could not unselect them in the list. Empty counts, as before the store has
// loaded, leave only the chosen brands.
QList<LensCore::RawManufacturer>
BrandSidebar::listedBrands(const QList<LensCore::RawManufacturer> &brandList,
                           const QHash<QString, qint64> &counts, const OptionalKeySet &selection)
{
    QList<LensCore::RawManufacturer> out;
    for (const auto &brand : brandList) {
        if ((!counts.isEmpty() && counts.value(brand.stableKey) > 0) ||
            (selection && selection->contains(brand.stableKey)))
            out.append(brand);
    }
    return out;
}

// Marks are given when all brands or at least two are selected. With a single brand chosen, or
// none, the mark would tell the user nothing new, so the set is empty.
BrandSidebar::KeySet BrandSidebar::marks(bool showsOnScreen, const OptionalKeySet &selection,
                                         const KeySet &onScreen)
{
    if (showsOnScreen && (!selection || selection->size() >= 2))
        return onScreen;
    return {};
}

// Picks the listed row the sidebar should bring into view after the marks have changed: the last
// marked row when the marks moved down, otherwise the first. Marks going from rows 3–6 to 4–7 give
// 7, and from 3–6 to 2–5 give 2. It returns nullopt when no listed row is marked.
std::optional<qsizetype> BrandSidebar::followIndex(const QStringList &listedKeys,
                                                   const KeySet &now, const KeySet &before)
{
    // Finds the first and last listed index whose key is in the set, or nullopt when none is. Gaps
    // between the two don't matter.
    const auto span = [&](const KeySet &keys) -> std::optional<std::pair<qsizetype, qsizetype>> {
        std::optional<std::pair<qsizetype, qsizetype>> out;
        for (qsizetype i = 0; i < listedKeys.size(); ++i) {
            if (!keys.contains(listedKeys.at(i)))
                continue;
            out = out ? std::pair(out->first, i) : std::pair(i, i);
        }
        return out;
    };
    const auto n = span(now);
    if (!n)
        return std::nullopt;
    const auto p = span(before);
    // A move of either end is enough, so marks that grow both ways count as moving down: 3–6 to
    // 2–7 gives 7. Without earlier marks there is no direction and the first row is taken.
    const bool movedDown = p && (p->second < n->second || p->first < n->first);
    return movedDown ? n->second : n->first;
}

// Pieces -----------------------------------------------------------------------------------

namespace {

constexpr qreal countFontSize = 11;

// Logo and product name, or the logo alone when the two do not fit.
class SidebarLockup final : public QWidget
{
public:
    explicit SidebarLockup(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"sidebarLockup"_s);
        setAccessibleName(tr("Optarium by vantrel"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    static QFont titleFont() { return Kit::monoFont(11, QFont::Bold); }
    static QFont makerFont() { return Kit::monoFont(9.5, QFont::DemiBold); }
    static QString title() { return u"Optarium"_s; }
    static QString maker() { return u"by vantrel"_s; }

    int fullWidth() const
    {
        const QFontMetricsF t(titleFont()), m(makerFont());
        // The 26 of the logo and the 8 of the gap add up to the text's x of 34 in paintEvent().
        // Change them together, or the test for the narrow form no longer matches what is drawn.
        return int(std::ceil(26 + 8 +
                             qMax(t.horizontalAdvance(title()), m.horizontalAdvance(maker()))));
    }
    QSize sizeHint() const override { return QSize(fullWidth(), 30); }
    // Far below sizeHint(), so that a layout may squeeze the widget to the bare logo instead of
    // forcing the sidebar to stay wide.
    QSize minimumSizeHint() const override { return QSize(30, 30); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal h = height();
        if (width() < fullWidth()) {
            Kit::paintImage(p, QRectF(0, (h - 30) / 2, 30, 30), u"Logo"_s);
            return;
        }
        Kit::paintImage(p, QRectF(0, (h - 26) / 2, 26, 26), u"Logo"_s);
        const QFontMetricsF t(titleFont()), m(makerFont());
        const qreal textHeight = t.height() + 1 + m.height();
        const qreal top = (h - textHeight) / 2;
        p.setFont(titleFont());
        p.setPen(Kit::color(Color::Fg));
        // drawText() with a point takes the baseline, so the ascent is added to the top of each
        // line. The two lines, 1 apart, are centred as one block.
        p.drawText(QPointF(34, top + t.ascent()), title());
        p.setFont(makerFont());
        p.setPen(Kit::color(Color::Fg2));
        p.drawText(QPointF(34, top + t.height() + 1 + m.ascent()), maker());
    }
};

// "All" / "None": small indigo text buttons.
class TextButton final : public QAbstractButton
{
public:
    TextButton(const QString &text, const QString &help, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setToolTip(help);
        setAccessibleName(text);
        setAccessibleDescription(help);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the button, but a mouse click does not move the keyboard focus to it.
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override
    {
        // Has to be the font that paintEvent() uses, since the width is measured from it.
        const QFontMetricsF fm(Kit::font(11, QFont::DemiBold));
        return QSize(int(std::ceil(fm.horizontalAdvance(text()))) + 2,
                     int(std::ceil(fm.height())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(Kit::font(11, QFont::DemiBold));
        p.setPen(Kit::color(Color::Indigo, isDown() ? 0.6 : 1.0));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The checklist toggle of the section header.
class CheckboxModeButton final : public QAbstractButton
{
public:
    explicit CheckboxModeButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(u"brandCheckboxesButton"_s);
        setAccessibleName(tr("Brand checkboxes"));
        setFixedSize(22, 18);
        setFocusPolicy(Qt::TabFocus);
        setOn(false);
    }
    // Switches the tooltip and the accessible description at once. The painted look does not
    // depend on this call: it follows setReveal(), which the sidebar feeds as its spring runs.
    void setOn(bool on)
    {
        m_on = on;
        setToolTip(on ? tr("Hide the checkboxes") : tr("Pick several brands with checkboxes"));
        setAccessibleDescription(on ? tr("Shown") : tr("Hidden"));
        update();
    }
    // The look between off (0) and on (1) while the mode changes.
    void setReveal(qreal reveal)
    {
        m_reveal = qBound<qreal>(0, reveal, 1);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_reveal > 0)
            Kit::paintRoundedBox(p, rect(), 5, Kit::color(Color::Indigo, 0.15 * m_reveal),
                                 QColor());
        const qreal side = Kit::symbolSide(11);
        Kit::paintIcon(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                       u"checklist"_s,
                       Kit::mix(Kit::color(Color::Fg3), Kit::color(Color::Indigo), m_reveal),
                       QFont::DemiBold);
    }

private:
    bool m_on = false;
    qreal m_reveal = 0;
};

} // namespace

// One row: optional checkbox symbol, name, count, and the on-screen mark at its leading edge.
class BrandSidebar::Row final : public HoverRow
{
public:
    // An empty key makes the "All brands" row, and any other key makes a brand's row.
    Row(const QString &key, QWidget *parent)
        : HoverRow(parent), m_key(key)
    {
        setObjectName(key.isEmpty() ? u"allBrandsRow"_s : u"brandRow:"_s + key);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(rowHeight());
    }

    // Static, so that RowStack can work out positions and heights without having a row.
    static int rowHeight()
    {
        return int(std::ceil(QFontMetricsF(Kit::font(13)).height())) + 2 * verticalPadding;
    }

    const QString &key() const { return m_key; }

    void set(const QString &name, qint64 count, bool chosen, bool checkboxes, bool checked,
             bool marked)
    {
        // With checkboxes the box shows the state, so a chosen row loses its selected background
        // and isSelected() stays false for it.
        const bool selectedLook = chosen && !checkboxes;
        if (name == m_name && count == m_count && checkboxes == m_checkboxes &&
            checked == m_checked && marked == m_marked && selectedLook == isSelected())
            return;
        // The cached name is looked up by width and weight only, so a new name of the same width
        // would go on showing the old text. The impossible width of -1 forces a new elision in the
        // next paint.
        if (name != m_name)
            m_elidedFor = {-1, 0};
        // An empty text tells paintContent() to format and measure the count again.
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
        setAccessibleName(tr("%1, %2").arg(name, QString::number(count)));
        setAccessibleDescription(checkboxes ? (checked ? tr("Checked") : tr("Unchecked"))
                                            : (selectedLook ? tr("Selected") : QString()));
        update();
    }

    qint64 count() const { return m_count; }
    bool marked() const { return m_marked; }
    bool checked() const { return m_checked; }

    // How far the row has come in (1) or gone (0) while the list changes.
    void setPresence(qreal presence)
    {
        if (presence == m_presence)
            return;
        m_presence = presence;
        update();
    }
    // How far the check boxes have slid in while checkbox mode turns on or off.
    void setCheckReveal(qreal reveal)
    {
        if (reveal == m_checkReveal)
            return;
        m_checkReveal = reveal;
        update();
    }

protected:
    // Paints from the trailing edge inwards: the count takes its measured width, and the name is
    // elided into what remains after the box and a gap of 8. The mark comes last and outside that
    // content area, at the widget's own left edge.
    void paintContent(QPainter &p, const QRectF &rect) override
    {
        // Fonts and metrics are made once: a sidebar paints dozens of rows per frame.
        static const QFont countFont = Kit::monoFont(countFontSize);
        static const QFont nameFonts[2] = {Kit::font(13), Kit::font(13, QFont::Medium)};
        static const QFontMetricsF countMetrics(countFont);
        static const QFontMetricsF nameMetrics[2] = {QFontMetricsF(nameFonts[0]),
                                                     QFontMetricsF(nameFonts[1])};
        static const qreal checkSide = Kit::symbolSide(13);

        const bool selected = isSelected();
        const qreal presence = qBound<qreal>(0, m_presence, 1);
        p.save();
        // A count of zero dims box, count and name together. Presence is multiplied in so that a
        // dimmed row also fades smoothly as it enters or leaves.
        p.setOpacity((m_count == 0 ? 0.45 : 1.0) * presence);
        QRectF r = rect;
        const qreal reveal = qBound<qreal>(0, m_checkReveal, 1);
        if (reveal > 0) {
            // The box comes in from the row's leading edge and the name makes room.
            const qreal travel = r.left() + checkSide;
            // At reveal 0 the box lies just outside the widget and at 1 it stands at the content's
            // left edge. With that edge at 10 and a box 16 wide, travel is 26 and x goes from -16
            // over -3 at one half to 10.
            p.save();
            // QPainter::setOpacity() replaces the value rather than multiplying it, so the row's
            // own opacity has to be included.
            p.setOpacity(p.opacity() * reveal);
            Kit::paintIcon(p,
                           QRectF(r.left() - travel * (1 - reveal),
                                  r.center().y() - checkSide / 2, checkSide, checkSide),
                           m_checked ? u"checkmark.square.fill"_s : u"square"_s,
                           Kit::color(m_checked ? Color::Indigo : Color::Fg3));
            p.restore();
            // Uses the value before clamping, so the name follows a spring that runs past 1, while
            // the box stops at its place.
            r.setLeft(r.left() + (checkSide + 7) * m_checkReveal);
        }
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
        const int weight = m_marked ? 1 : 0;
        const QRectF nameRect(r.left(), r.top(), r.width() - m_countWidth - 8, r.height());
        // Eliding is done again only when the width or the weight has changed. A marked name is
        // set in the medium weight and is wider, so the same width can cut it at another letter.
        if (m_elidedFor != std::pair(nameRect.width(), weight)) {
            m_elidedFor = {nameRect.width(), weight};
            m_elided = nameMetrics[weight].elidedText(m_name, Qt::ElideRight, nameRect.width());
        }
        p.setFont(nameFonts[weight]);
        p.setPen(Kit::color(selected ? Color::PrimaryFg : Color::Fg));
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, m_elided);
        // Restored before the mark is painted, so that a row dimmed for a zero count still shows
        // its mark at full strength.
        p.restore();

        const qreal mark = m_markValue;
        if (mark > 0.001) {
            // The mark grows as it fades in, around the row's middle: 4.2 high near 0 and 14 at 1.
            // The height is not clamped, so a spring value of 1.1 gives about 15, while the
            // opacity stops at 1.
            const qreal h = 14 * (0.3 + 0.7 * mark);
            p.save();
            p.setOpacity(qBound(0.0, mark, 1.0) * presence);
            Kit::paintRoundedBox(p, QRectF(0, height() / 2.0 - h / 2, 3, h), 1.5,
                                 Kit::color(Color::Indigo), QColor());
            p.restore();
        }
    }

private:
    // The spring is made at the first mark change of a visible row with animations on. Until then
    // the value is simply set, so rows that have never needed one carry no animation object.
    void animateMark(qreal target)
    {
        if (!m_mark) {
            if (!isVisible() || !Kit::animationsEnabled()) {
                m_markValue = target;
                update();
                return;
            }
            m_mark = new Kit::SpringAnimation(Kit::Spring{0.28, 0.85}, this);
            // Starts the spring from the look now painted. This comes before the connect, so that
            // setting the start value causes no extra update.
            m_mark->jumpTo(m_markValue);
            connect(m_mark, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                m_markValue = v.toReal();
                update();
            });
        }
        m_mark->animateTo(target);
    }

    QString m_key;
    QString m_name;
    qint64 m_count = -1;
    QString m_countText;
    qreal m_countWidth = 0;
    QString m_elided;
    std::pair<qreal, int> m_elidedFor{-1, 0};
    bool m_checkboxes = false;
    bool m_checked = false;
    bool m_marked = false;
    Kit::SpringAnimation *m_mark = nullptr;
    qreal m_markValue = 0;
    qreal m_presence = 1;
    qreal m_checkReveal = 0;
};

// The brand rows, one under the other, 2 apart. When the listed brands change the rows that
// stay spring to their new places, new rows come in from the leading edge with a fade and
// rows that are no longer listed go out the same way. Rows far from the visible part of the
// list jump, so a long list costs no more per frame than a short one.
// The stack owns its rows: a row whose brand is gone is handed back with retire() and
// deleted here once no placement or motion refers to it, so nothing walks a deleted row.
class BrandSidebar::RowStack final : public QWidget
{
public:
    static constexpr int spacing = 2;

    // The spring carries one progress from 0 to 1 for the whole stack, and step() turns it into
    // positions for each motion. It starts at 1, which means settled.
    explicit RowStack(QWidget *parent)
        : QWidget(parent), m_spring(new Kit::SpringAnimation(Kit::Spring{0.3, 0.85}, this))
    {
        setObjectName(u"brandRows"_s);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFixedHeight(0);
        m_spring->jumpTo(1.0);
        connect(m_spring, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &v) { step(v.toReal()); });
    }

    static int pitch() { return Row::rowHeight() + spacing; }
    // There is no spacing after the last row: three rows at a pitch of 30 take 88. Zero rows are
    // handled apart, as the formula would give -2.
    static int heightFor(qsizetype rows) { return rows ? int(rows * pitch() - spacing) : 0; }

    // Where a listed row ends up, in this widget.
    int targetTop(const Row *row) const
    {
        const qsizetype i = m_listed.indexOf(const_cast<Row *>(row));
        return i < 0 ? row->y() : int(i * pitch());
    }

    // Takes back a row the sidebar has no brand for any more. It can no longer be clicked
    // and leaves as any row that is no longer listed.
    void retire(Row *row)
    {
        // The row may still be in the placement when it is retired. sweep() then leaves it alone
        // until the next place() has dropped it and any leaving motion is over.
        row->setEnabled(false);
        m_retired.insert(row);
        sweep();
    }

    // Shows `listed` in this order and hides every other row. `visibleBand` is the part of
    // this widget in view (for which rows move rather than jump).
    void place(const QList<Row *> &listed, bool animated, const QRect &visibleBand)
    {
        // Most refreshes change only texts or marks and end here. If a motion is running, even the
        // same list goes on and lands the rows at once.
        if (listed == m_listed && m_motions.isEmpty())
            return;
        // Lands a motion still under way before a new one is worked out: leaving rows are hidden,
        // the final height is set and m_motions is emptied. The positions read below are then
        // settled ones.
        step(1.0);
        m_spring->stop();
        const QList<Row *> before = m_listed;
        m_listed = listed;
        const QSet<Row *> listedSet(listed.cbegin(), listed.cend());
        if (!animated || before.isEmpty()) {
            // Goes over all child rows and not just the earlier placement, so that every row
            // outside the new list ends up hidden and with full presence, ready to be listed
            // again.
            for (Row *row : findChildren<Row *>(Qt::FindDirectChildrenOnly)) {
                if (!listedSet.contains(row)) {
                    row->hide();
                    row->setPresence(1);
                }
            }
            for (qsizetype i = 0; i < listed.size(); ++i) {
                Row *row = listed.at(i);
                row->setGeometry(0, int(i * pitch()), width(), Row::rowHeight());
                row->setPresence(1);
                row->show();
            }
            setFixedHeight(heightFor(listed.size()));
            sweep();
            return;
        }
        const QSet<Row *> beforeSet(before.cbegin(), before.cend());
        // Widened by one row on each side, so that rows just outside the view also move and no gap
        // shows at its edges.
        const QRect band = visibleBand.adjusted(0, -pitch(), 0, pitch());
        const auto near = [&](int y) { return band.intersects(QRect(0, y, 1, pitch())); };
        for (qsizetype i = 0; i < listed.size(); ++i) {
            Row *row = listed.at(i);
            const int to = int(i * pitch());
            // Visibility counts too: a row that was listed but is not showing comes in as a new
            // one.
            const bool was = beforeSet.contains(row) && row->isVisible();
            // The row's old y has to be read here, before setGeometry() below puts it at its
            // target. Being near at either end is enough, so a row moving into or out of view
            // glides while one far off at both ends jumps.
            if (was && row->y() != to && (near(row->y()) || near(to)))
                m_motions.append({row, row->y(), to, Motion::Kind::stay});
            else if (!was && near(to))
                m_motions.append({row, to, to, Motion::Kind::enter});
            row->setGeometry(0, to, width(), Row::rowHeight());
            row->setPresence(1);
            row->show();
        }
        for (Row *row : before) {
            if (listedSet.contains(row) || !row->isVisible())
                continue;
            if (near(row->y()))
                m_motions.append({row, row->y(), row->y(), Motion::Kind::leave});
            else
                row->hide();
        }
        // The stack keeps the taller height until the rows have settled.
        m_finalHeight = heightFor(listed.size());
        // Shrinking at once would cut off the leaving rows at the bottom. step() sets the final
        // height when the progress reaches 1.
        setFixedHeight(qMax(height(), m_finalHeight));
        sweep();
        if (m_motions.isEmpty()) {
            setFixedHeight(m_finalHeight);
            return;
        }
        // The loop above has already put the rows at their targets, so this takes the moving ones
        // back to their starts before anything is painted.
        step(0.0);
        m_spring->jumpTo(0.0);
        m_spring->animateTo(1.0);
    }

protected:
    // Only the size is changed. The position belongs to place() and step(), and setting it here
    // would disturb a running motion.
    void resizeEvent(QResizeEvent *event) override
    {
        for (Row *row : findChildren<Row *>(Qt::FindDirectChildrenOnly))
            row->resize(width(), Row::rowHeight());
        QWidget::resizeEvent(event);
    }

private:
    struct Motion
    {
        enum class Kind { stay, enter, leave };
        QPointer<Row> row;
        int from = 0;
        int to = 0;
        Kind kind = Kind::stay;
    };

    // Applies one progress value to every motion. It does nothing without motions, so a late value
    // from the spring does no harm.
    void step(qreal progress)
    {
        if (m_motions.isEmpty())
            return;
        // The spring's last value is exactly 1; an overshoot on the way is not the end.
        const bool done = progress == 1.0;
        // Entering and leaving rows use the clamped value, so they neither slide past the edge nor
        // get a presence outside 0 to 1. Staying rows use the raw one and may overshoot: from 60
        // to 90 at 1.1 gives 93.
        const qreal in = qBound<qreal>(0, progress, 1);
        for (const Motion &m : std::as_const(m_motions)) {
            Row *row = m.row;
            if (!row)
                continue;
            switch (m.kind) {
            case Motion::Kind::stay:
                row->move(0, int(std::lround(m.from + (m.to - m.from) * progress)));
                break;
            case Motion::Kind::enter:
                // Slides in from a full width to the left: in a stack 200 wide, x is -200 at 0,
                // -100 at one half and 0 at the end.
                row->move(int(std::lround(-width() * (1 - in))), m.to);
                row->setPresence(in);
                break;
            case Motion::Kind::leave:
                row->move(int(std::lround(-width() * in)), m.from);
                row->setPresence(1 - in);
                if (done) {
                    // Hidden first, then put back to x 0 and full presence, so the row looks
                    // normal if its brand is listed again.
                    row->hide();
                    row->move(0, m.from);
                    row->setPresence(1);
                }
                break;
            }
        }
        if (done) {
            // Cleared before sweep(), which keeps every row a motion still refers to.
            m_motions.clear();
            setFixedHeight(m_finalHeight);
            sweep();
        }
    }

    // Deletes the retired rows that neither the placement nor a motion refers to. Later,
    // not now: the row may be the one whose click is being handled.
    void sweep()
    {
        // A row waits while it is listed or moving. The iterator comes from erase() when a row is
        // removed, since the old one is no longer valid then.
        for (auto it = m_retired.begin(); it != m_retired.end();) {
            Row *row = *it;
            const bool moving = std::any_of(m_motions.cbegin(), m_motions.cend(),
                                            [row](const Motion &m) { return m.row == row; });
            if (moving || m_listed.contains(row)) {
                ++it;
                continue;
            }
            row->hide();
            row->deleteLater();
            it = m_retired.erase(it);
        }
    }

    Kit::SpringAnimation *m_spring;
    QList<Row *> m_listed;
    QList<Motion> m_motions;
    // Rows given back by the sidebar and waiting for deletion. They are no longer in the sidebar's
    // map, so this set is what leads to their deletion.
    QSet<Row *> m_retired;
    int m_finalHeight = 0;
};

// The sidebar --------------------------------------------------------------------------

BrandSidebar::BrandSidebar(CatalogStore *store, OnScreenBrands *onScreen, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_onScreen(onScreen)
    , m_gear(new SettingsGearButton(this))
    , m_search(new SearchField(store, this))
    , m_scroll(new QScrollArea(this))
    , m_scrollAnimation(new Kit::SpringAnimation(Kit::Spring{0.35, 0.85}, this))
    , m_checkAnimation(new Kit::SpringAnimation(Kit::Spring{0.25, 0.85}, this))
    , m_refreshCall(std::make_unique<CoalescedCall>(this, [this] { refresh(); }))
{
    setObjectName(u"brandSidebar"_s);
    setAccessibleName(tr("Brands"));
    connect(m_gear, &QAbstractButton::clicked, this, &BrandSidebar::settingsRequested);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 12);
    header->setSpacing(8);
    header->addWidget(new SidebarLockup(this), 1);
    header->addSpacing(4);
    header->addWidget(m_gear);
    column->addLayout(header);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 6);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    // Made without a parent, because QScrollArea::setWidget() below takes ownership of it.
    auto *content = new QWidget;
    content->setObjectName(u"brandList"_s);
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(10, 4, 10, 10);
    m_rows->setSpacing(2);

    auto *sectionHeader = new QHBoxLayout;
    sectionHeader->setContentsMargins(8, 6, 12, 4);
    sectionHeader->setSpacing(10);
    auto *brandsLabel = new KitLabel(tr("Brands"), Color::Fg3, Kit::font(11, QFont::DemiBold),
                                     content);
    brandsLabel->setObjectName(u"brandsHeader"_s);
    sectionHeader->addWidget(brandsLabel);
    sectionHeader->addStretch(1);
    m_allNone = new QWidget(content);
    auto *allNone = new QHBoxLayout(m_allNone);
    allNone->setContentsMargins(0, 0, 0, 0);
    allNone->setSpacing(8);
    auto *all = new TextButton(tr("All"), tr("Check every brand"), m_allNone);
    all->setObjectName(u"brandsAllButton"_s);
    auto *none = new TextButton(tr("None"), tr("Uncheck every brand"), m_allNone);
    none->setObjectName(u"brandsNoneButton"_s);
    allNone->addWidget(all);
    allNone->addWidget(none);
    m_allNone->hide();
    sectionHeader->addWidget(m_allNone);
    auto *checkboxButton = new CheckboxModeButton(content);
    m_checkboxButton = checkboxButton;
    sectionHeader->addWidget(checkboxButton);
    m_rows->addLayout(sectionHeader);
    connect(all, &QAbstractButton::clicked, this, &BrandSidebar::selectAll);
    connect(none, &QAbstractButton::clicked, this, &BrandSidebar::selectNone);
    connect(checkboxButton, &QAbstractButton::clicked, this,
            [this] { setCheckboxes(!m_state.checkboxes); });

    m_allRow = new Row(QString(), content);
    m_allRow->setAccessibleName(tr("All brands"));
    connect(m_allRow, &QAbstractButton::clicked, this, [this] { apply(std::nullopt, false); });
    m_rows->addWidget(m_allRow);
    m_rowStack = new RowStack(content);
    m_rows->addWidget(m_rowStack);
    // Takes up the spare height when the list is shorter than the view, so the rows stay at the
    // top.
    m_rows->addStretch(1);

    m_scroll->setObjectName(u"brandScroll"_s);
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both would paint the palette's window colour over the sidebar's own.
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_scroll->verticalScrollBar()->setValue(v.toInt()); });
    m_checkAnimation->jumpTo(0.0);
    connect(m_checkAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { revealCheckboxes(v.toReal()); });
    // During valueChanged the animation still counts as running, so revealCheckboxes() would not
    // take its settled path. This last call does, removing the fade and hiding the buttons when
    // the mode is off.
    connect(m_checkAnimation, &QAbstractAnimation::finished, this,
            [this] { revealCheckboxes(m_checkAnimation->currentValue().toReal()); });

    connect(store, &CatalogStore::revisionChanged, this, &BrandSidebar::scheduleRefresh);
    connect(store, &CatalogStore::loadedChanged, this, &BrandSidebar::scheduleRefresh);
    connect(store, &CatalogStore::brandListChanged, this, &BrandSidebar::scheduleRefresh);
    // Connected directly and not through scheduleRefresh(), so that the selection is corrected at
    // once and only the redrawing waits.
    connect(store, &CatalogStore::manufacturersChanged, this, &BrandSidebar::dropVanishedBrands);
    // onScreen may be null, and the sidebar then shows no marks. The store is used without such a
    // check and has to be there.
    if (onScreen)
        connect(onScreen, &OnScreenBrands::keysChanged, this, &BrandSidebar::refreshMarks);
    refresh();
}

// Defined here, where CoalescedCall is a complete type, as std::unique_ptr needs to delete it.
BrandSidebar::~BrandSidebar() = default;

BrandSidebar::KeySet BrandSidebar::catalogBrands() const
{
    KeySet keys;
    for (const auto &brand : m_store->brandList())
        keys.insert(brand.stableKey);
    return keys;
}

// Takes the value as given: it emits no signal, leaves the anchor alone and does not turn a full
// set into nullopt as apply() would.
void BrandSidebar::setSelection(const OptionalKeySet &selection)
{
    m_state.selection = selection;
    refresh();
}

void BrandSidebar::setShowsOnScreen(bool shows)
{
    if (m_showsOnScreen == shows)
        return;
    m_showsOnScreen = shows;
    refresh();
}

// Gives null for an unknown key, and also for a brand whose row has not been made yet because
// refresh() works in batches.
QWidget *BrandSidebar::rowFor(const QString &key) const
{
    return key.isEmpty() ? m_allRow : m_rowByKey.value(key);
}

void BrandSidebar::setCheckboxes(bool on)
{
    m_state.checkboxes = on;
    static_cast<CheckboxModeButton *>(m_checkboxButton)->setOn(on);
    // Gives the rows the new mode before the boxes begin to move, so the selected look and the
    // accessible texts change at once.
    refresh();
    if (isVisible())
        m_checkAnimation->animateTo(on ? 1.0 : 0.0);
    else
        m_checkAnimation->jumpTo(on ? 1.0 : 0.0);
    // Called directly so that "All" and "None" follow the new mode right away, whether the spring
    // has just started or has jumped.
    revealCheckboxes(m_checkAnimation->currentValue().toReal());
}

void BrandSidebar::revealCheckboxes(qreal reveal)
{
    // Remembered for rows that refresh() makes later, so a new row starts with the same box
    // position as its neighbours.
    m_checkReveal = reveal;
    static_cast<CheckboxModeButton *>(m_checkboxButton)->setReveal(reveal);
    // "All" and "None" come in from the trailing edge with a fade, and go out the same way.
    const qreal in = qBound<qreal>(0, reveal, 1);
    const bool settled = m_checkAnimation->state() != QAbstractAnimation::Running;
    // Shown whenever the mode is on. When it goes off the buttons stay until the spring has
    // brought them out, and are hidden once it has settled.
    m_allNone->setVisible(m_state.checkboxes || (!settled && in > 0));
    if (settled || in >= 1) {
        // Passing nullptr deletes the effect, so the buttons are painted directly again as soon as
        // the fade is over.
        m_allNone->setGraphicsEffect(nullptr);
        m_allNone->layout()->setContentsMargins(0, 0, 0, 0);
    } else {
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_allNone->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(m_allNone);
            m_allNone->setGraphicsEffect(fade);
        }
        fade->setOpacity(in);
        const int width = m_allNone->layout()->sizeHint().width();
        m_allNone->layout()->setContentsMargins(int(std::lround(width * (1 - in))), 0, 0, 0);
    }
    for (Row *row : std::as_const(m_rowByKey))
        row->setCheckReveal(reveal);
}

void BrandSidebar::clickBrand(const QString &key, Qt::KeyboardModifiers modifiers)
{
    // The row of a brand a sync has just removed, clicked before the list caught up.
    const KeySet brands = catalogBrands();
    if (!brands.contains(key))
        return;
    const OptionalKeySet before = m_state.selection;
    // Uses m_listedKeys from the last refresh(), which is the order the user saw when clicking, so
    // a Shift range covers the rows that were shown.
    m_state.click(key, m_listedKeys, modifiers, brands);
    refresh();
    // Only a change is committed: the commit closes every open card.
    if (m_state.selection != before)
        Q_EMIT selectionChanged(m_state.selection);
}

void BrandSidebar::selectAll()
{
    apply(std::nullopt, false);
}

void BrandSidebar::selectNone()
{
    // An empty set, not nullopt: nothing is chosen, whereas nullopt would choose everything.
    apply(KeySet(), false);
}

void BrandSidebar::apply(const OptionalKeySet &selection, bool keepAnchor)
{
    const OptionalKeySet before = m_state.selection;
    m_state.apply(selection, keepAnchor, catalogBrands());
    // Refreshed before the signal goes out, so that a receiver finds the rows already showing the
    // new selection.
    refresh();
    if (m_state.selection != before)
        Q_EMIT selectionChanged(m_state.selection);
}

void BrandSidebar::dropVanishedBrands()
{
    // The store drops chosen brands a new catalog lacks from its own filter (all brands when
    // none is left); the same rule here keeps the two in step. Nothing is announced: the
    // store already holds this value.
    const auto &makers = m_store->manufacturers();
    const auto gone = [&](const QString &key) { return !makers.contains(key); };
    auto &state = m_state;
    if (state.anchor && gone(*state.anchor))
        state.anchor.reset();
    state.anchorBase.removeIf(gone);
    // All brands and no brands name no key that could have vanished, so both stay as they are.
    if (!state.selection || state.selection->isEmpty())
        return;
    KeySet kept = *state.selection;
    // removeIf() returns how many keys it removed, and zero means there is nothing to redraw. With
    // B gone, {A, B} becomes {A}, while {B} becomes empty and so turns into all brands below.
    if (!kept.removeIf(gone))
        return;
    state.selection = kept.isEmpty() ? OptionalKeySet() : OptionalKeySet(std::move(kept));
    scheduleRefresh();
}

void BrandSidebar::scheduleRefresh()
{
    m_refreshCall->schedule();
}

void BrandSidebar::refresh()
{
    // This run covers whatever a pending call would have done. It stands at the top so that the
    // call scheduled below for the next batch of rows is not cancelled.
    m_refreshCall->cancel();
    const QHash<QString, qint64> counts =
        m_store->loaded() ? m_store->facetCounts(Facet::brand) : QHash<QString, qint64>();
    qint64 total = 0;
    for (const qint64 n : counts)
        total += n;
    const auto &selection = m_state.selection;
    const QList<LensCore::RawManufacturer> listed =
        listedBrands(m_store->brandList(), counts, selection);

    QStringList keys;
    keys.reserve(listed.size());
    for (const auto &brand : listed)
        keys.append(brand.stableKey);

    // Rows are kept per brand and re-placed only when the catalog's brand order changes.
    // Missing rows are made a batch per event-loop turn, so a new catalog with a hundred
    // brands never holds a frame; the rest follow on the next turns.
    QStringList order;
    for (const auto &brand : m_store->brandList())
        order.append(brand.stableKey);
    for (const QString &key : std::as_const(keys)) {
        if (!order.contains(key))
            order.append(key);
    }
    if (order != m_rowOrder) {
        constexpr int rowsPerTurn = 24;
        int made = 0;
        bool complete = true;
        QHash<QString, Row *> kept;
        for (const QString &key : std::as_const(order)) {
            // take() moves each row that is still wanted out of the old map. What remains after
            // the loop belongs to brands that are gone, and is retired.
            Row *row = m_rowByKey.take(key);
            if (!row) {
                if (made == rowsPerTurn) {
                    complete = false;
                    // Goes on instead of stopping, because existing rows further down still have
                    // to be taken over. Left in the old map, they would be retired.
                    continue;
                }
                ++made;
                row = new Row(key, m_rowStack);
                row->setCheckReveal(m_checkReveal);
                // The key is captured by value, so the handler does not depend on the loop's
                // variable.
                connect(row, &QAbstractButton::clicked, this, [this, key] {
                    clickBrand(key, QGuiApplication::keyboardModifiers());
                });
            }
            kept.insert(key, row);
        }
        for (Row *row : std::as_const(m_rowByKey))
            m_rowStack->retire(row);
        m_rowByKey = std::move(kept);
        // An empty order makes the next refresh() enter this block again and create more rows.
        // Sixty new brands take three turns, with 24, 24 and 12 rows.
        m_rowOrder = complete ? order : QStringList();
        if (!complete)
            scheduleRefresh();
    }

    m_listedKeys = keys;
    m_marks = marks(m_showsOnScreen, selection, m_onScreen ? m_onScreen->keys() : KeySet());
    // Passed as without checkboxes in either mode: this row has no box, so it keeps the selected
    // look whenever all brands are chosen.
    m_allRow->set(tr("All brands"), total, !selection, false, false, false);
    m_allRow->setSelected(!selection);
    QHash<QString, QString> names;
    for (const auto &brand : listed)
        names.insert(brand.stableKey, brand.displayName);
    // Keys whose rows are still to be made are left out here, though m_listedKeys already holds
    // them.
    QList<Row *> listedRows;
    listedRows.reserve(keys.size());
    for (const QString &key : std::as_const(keys))
        if (Row *row = m_rowByKey.value(key))
            listedRows.append(row);
    // The list moves only when the listed brands change in a sidebar on screen.
    const bool animate = isVisible() && Kit::animationsEnabled() && listedRows.size() == keys.size();
    // The viewport in the stack's own coordinates: scrolled to 300 with the stack at y 60, the
    // band begins at 240.
    const QRect band(QPoint(0, m_scroll->verticalScrollBar()->value() - m_rowStack->y()),
                     m_scroll->viewport()->size());
    // Comes before the rows are set, so that a row just shown counts as visible and its mark can
    // spring in.
    m_rowStack->place(listedRows, animate, band);
    for (auto it = m_rowByKey.cbegin(); it != m_rowByKey.cend(); ++it) {
        const QString &key = it.key();
        Row *row = it.value();
        // A row that is not listed keeps its old texts, so one that is sliding out does not change
        // on its way.
        if (!names.contains(key))
            continue;
        const bool chosen = selection && selection->contains(key);
        const bool checked = !selection || chosen;
        row->set(names.value(key), counts.value(key), chosen, m_state.checkboxes, checked,
                 m_marks.contains(key));
    }
}

void BrandSidebar::refreshMarks()
{
    // Copied first, since refresh() overwrites m_marks and followIndex() needs both to tell the
    // direction.
    const KeySet before = m_marks;
    refresh();
    if (m_marks == before)
        return;
    const auto index = followIndex(m_listedKeys, m_marks, before);
    if (!index)
        return;
    const Row *row = m_rowByKey.value(m_listedKeys.at(*index));
    // The brand may be listed while its row still waits for a later batch, and then there is
    // nothing to scroll to.
    if (!row)
        return;
    // Scroll only as far as needed to show the row.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int viewport = m_scroll->viewport()->height();
    // Takes the row's final place, so the scroll ends in the right spot even if the rows are still
    // moving.
    const int top = m_rowStack->y() + m_rowStack->targetTop(row);
    const int bottom = top + row->height();
    // With a view 400 high scrolled to 100, a row from 480 to 510 needs 110 and one starting at 40
    // needs 40. A row that is wholly in view leaves the value as it is.
    int target = bar->value();
    if (top < target)
        target = top;
    else if (bottom > target + viewport)
        target = bottom - viewport;
    if (target != bar->value()) {
        // Starts from the bar's present value, because the user may have scrolled since the last
        // animation and the list would otherwise jump back.
        m_scrollAnimation->jumpTo(bar->value());
        m_scrollAnimation->animateTo(qBound(bar->minimum(), target, bar->maximum()));
    }
}

void BrandSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Kit::color(Color::Pop));
}

} // namespace Optarium
