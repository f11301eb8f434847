/*
 * Paints a vertical strip with a logo, a rule and a line of store text turned to read downwards.
 * Store signals schedule refresh, which passes the summary, its colour and the counts to the label
 * and then lays the label out again. The label measures its run with the fonts it paints with, and
 * the rail gives it that length as height, limited to the room below the rule.
 */
#include "Optarium/Browser/SidebarRail.h"

#include "Optarium/Browser/CoalescedCall.h"
#include "Optarium/Kit/Icons.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Store/CatalogStore.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Optarium::Kit::Color;

namespace Optarium {

namespace {

const QString partGap = u"   "_s;
constexpr int labelWidth = 22;
constexpr int logoTop = 14;
constexpr int logoSide = 22;
constexpr int stackSpacing = 16;

QFont mainFont()
{
    return Kit::monoFont(16, QFont::DemiBold);
}

QFont partFont()
{
    return Kit::monoFont(13, QFont::Medium);
}

} // namespace

VerticalLabel::VerticalLabel(QWidget *parent) : QWidget(parent)
{
    // Mouse events over the text go to the rail beneath, as if the label weren't there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

qreal VerticalLabel::partOpacity(qsizetype index)
{
    return std::max(0.8 - 0.18 * double(index), 0.35);
}

void VerticalLabel::setContent(const QString &text, Kit::Color color, const QList<Part> &trailing)
{
    // refresh runs for store changes that may leave the label as it was; equal content then costs
    // no repaint and no new accessible name.
    if (text == m_text && color == m_color && trailing == m_trailing)
        return;
    m_text = text;
    m_color = color;
    m_trailing = trailing;
    // Screen readers get the parts separated by commas instead of the painted gap, as in "Name, 5
    // series, 3 spherical".
    QString spoken = text;
    for (const Part &part : trailing)
        spoken += u", "_s + part.text;
    setAccessibleName(spoken);
    updateGeometry();
    update();
}

qreal VerticalLabel::length() const
{
    qreal width = QFontMetricsF(mainFont()).horizontalAdvance(m_text);
    const QFontMetricsF parts(partFont());
    for (const Part &part : m_trailing)
        width += parts.horizontalAdvance(partGap + part.text);
    return width;
}

QSize VerticalLabel::sizeHint() const
{
    return QSize(labelWidth, int(std::ceil(length())));
}

void VerticalLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal run = length();
    const QFontMetricsF main(mainFont());
    // Turned a quarter clockwise about the centre: the run's start is at the top.
    p.translate(width() / 2.0, height() / 2.0);
    // From here on x runs down the widget and y across it. With a run of 200 in a label 200 high,
    // x = -100 is the top edge and x = 100 the bottom.
    p.rotate(90);
    const qreal baseline = (main.ascent() - main.descent()) / 2.0;
    qreal x = -run / 2.0;
    p.setFont(mainFont());
    p.setPen(Kit::color(m_color));
    p.drawText(QPointF(x, baseline), m_text);
    // Each piece starts where the one before ended, so the advance must be taken with the font
    // that piece was drawn in.
    x += main.horizontalAdvance(m_text);
    const QFontMetricsF parts(partFont());
    p.setFont(partFont());
    for (qsizetype i = 0; i < m_trailing.size(); ++i) {
        const QString text = partGap + m_trailing.at(i).text;
        p.setPen(Kit::color(m_trailing.at(i).color, partOpacity(i)));
        p.drawText(QPointF(x, baseline), text);
        x += parts.horizontalAdvance(text);
    }
}

SidebarRail::SidebarRail(CatalogStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_label(new VerticalLabel(this))
    , m_refresh(std::make_unique<CoalescedCall>(this, [this] { refresh(); }))
{
    setObjectName(u"sidebarRail"_s);
    m_label->setObjectName(u"railLabel"_s);
    const auto schedule = [this] { m_refresh->schedule(); };
    connect(store, &CatalogStore::brandsChanged, this, schedule);
    connect(store, &CatalogStore::revisionChanged, this, schedule);
    connect(store, &CatalogStore::lensesChanged, this, schedule);
    // Fills the label at once, without waiting for a first store signal.
    refresh();
}

SidebarRail::~SidebarRail() = default;

QList<VerticalLabel::Part> SidebarRail::seriesCountsSummary(const QList<LensCore::BrandGroup> &groups,
                                                            const QString &brandKey)
{
    const auto group = std::find_if(groups.cbegin(), groups.cend(),
                                    [&](const LensCore::BrandGroup &g) { return g.id == brandKey; });
    // A chosen brand may have no group in the list; the label then shows the summary alone.
    if (group == groups.cend())
        return {};
    const qsizetype total = group->series.size();
    const qsizetype anamorphic = std::count_if(group->series.cbegin(), group->series.cend(),
                                               [](const auto &s) { return s.isAnamorphic(); });
    // Whatever isn't anamorphic counts as spherical, so the two add up to the total: 5 series with
    // 2 anamorphic leave 3 spherical.
    const qsizetype spherical = total - anamorphic;
    QList<VerticalLabel::Part> parts{{QString::number(total) + u" series"_s, Color::Fg2}};
    if (spherical >= 1)
        parts.append({QString::number(spherical) + u" spherical"_s, Color::Sph});
    if (anamorphic >= 1)
        parts.append({QString::number(anamorphic) + u" anamorphic"_s, Color::Ana});
    return parts;
}

void SidebarRail::refresh()
{
    m_refresh->cancel();
    const auto single = m_store->singleBrandKey();
    m_label->setContent(m_store->brandSummary(), m_store->brands() ? Color::Fg : Color::Fg2,
                        single ? seriesCountsSummary(m_store->groups(), *single)
                               : QList<VerticalLabel::Part>());
    // New content changes the label's length but not the rail's size, so no resize event would
    // come; without this call the label would keep its old height.
    resizeEvent(nullptr);
}

void SidebarRail::resizeEvent(QResizeEvent *)
{
    const int top = logoTop + logoSide + stackSpacing + 1 + stackSpacing;
    const int length = int(std::ceil(m_label->length()));
    // The text starts at 14 + 22 + 16 + 1 + 16 = 69. A rail 300 high leaves 231 for it, and one
    // shorter than 69 leaves 0, never a negative height.
    m_label->setGeometry((width() - labelWidth) / 2, top, labelWidth,
                         qMin(length, qMax(0, height() - top)));
}

void SidebarRail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Kit::color(Color::Pop));
    const qreal cx = width() / 2.0;
    Kit::paintImage(p, QRectF(cx - logoSide / 2.0, logoTop, logoSide, logoSide), u"Logo"_s);
    // Drawn at y = 52 and one pixel high, the same 1 that resizeEvent adds when it works out the
    // label's top.
    p.fillRect(QRectF(cx - 11, logoTop + logoSide + stackSpacing, 22, 1),
               Kit::color(Color::Border, 0.7));
}

} // namespace Optarium
